#pragma once

#include "cueui/CueEditorContentBase.h"

class PluginContainer;
class PluginSnapshot;
class PluginSnapshotCue;

/** The "Snapshot Filter" page of a plug-in snapshot cue: one row per parameter of the
    cue's plug-in, pink for "Don't Recall" and green for "Recall"; a click switches a
    row. Rows show only while the cue's plug-in and snapshot both exist. Message thread.
*/
class PluginSnapshotFilterEditor  : public CueEditorContentBase,
                                    public juce::ListBoxModel,
                                    public juce::Button::Listener
{
public:
    PluginSnapshotFilterEditor (Cue* cue, DataModule* dataModule);
    ~PluginSnapshotFilterEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void updateFromCue() override;

    int getNumRows() override;
    void paintListBoxItem (int rowNumber, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void selectedRowsChanged (int) override {}

    void buttonClicked (juce::Button*) override;

    juce::ListBox& getFilterList() noexcept             { return filterList; }
    juce::TextButton& getClearButton() noexcept         { return btnClear; }
    juce::TextButton& getFilterAllButton() noexcept     { return btnAll; }

    static constexpr juce::uint32 dontRecallColour = 0xffff097a;
    static constexpr juce::uint32 recallColour = 0xff99eb3f;

private:
    juce::WeakReference<PluginContainer> plugin;
    juce::WeakReference<PluginSnapshot> snapshot;
    PluginSnapshotCue* snapshotCue = nullptr;

    juce::ListBox filterList { "filterList", nullptr };
    juce::Label filterLabel;
    juce::TextButton btnClear, btnAll;
    juce::Label dontRecallLabel, recallLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginSnapshotFilterEditor)
};
