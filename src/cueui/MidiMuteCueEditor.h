#pragma once

#include "cueui/CueEditorContentBase.h"

class MidiMuteCue;
class QvProcessorBase;

/** The "Midi Mute" page of a MIDI mute cue: every loaded plug-in, then every chain,
    coloured by what the cue does to its MIDI (red mute, green un-mute, plain untouched).
    A click steps a row through the three; two buttons mute all or clear all. The rows
    follow the rig at each refresh. Message thread.
*/
class MidiMuteCueEditor  : public CueEditorContentBase,
                           public juce::ListBoxModel,
                           public juce::Button::Listener
{
public:
    MidiMuteCueEditor (Cue* cue, DataModule* dataModule);
    ~MidiMuteCueEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void updateFromCue() override;

    int getNumRows() override;
    void paintListBoxItem (int rowNumber, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;

    void buttonClicked (juce::Button*) override;

    /** The plug-in or chain of a row; none past the rows. */
    QvProcessorBase* getRowProcessor (int row) const;

    juce::ListBox& getList() noexcept                   { return listBox; }
    juce::TextButton& getClearButton() noexcept         { return btnClear; }
    juce::TextButton& getMuteAllButton() noexcept       { return btnAll; }

    static constexpr juce::uint32 mutedColour = 0xffff097a;
    static constexpr juce::uint32 unmutedColour = 0xff99eb3f;

private:
    int getNumPlugins() const;
    int getNumChains() const;

    MidiMuteCue* muteCue = nullptr;

    juce::ListBox listBox { "listBox", nullptr };
    juce::TextButton btnClear, btnAll;
    juce::Label mutedLabel, notMutedLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMuteCueEditor)
};
