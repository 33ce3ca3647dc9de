#pragma once

#include "cueui/CueEditorContentBase.h"
#include "cueui/TimecodeEditor.h"

class PluginContainer;
class PluginSnapshotCue;

/** The "Plugin Snapshot Settings" page of a plug-in snapshot cue: the plug-in, which of
    its snapshots to recall, whether chunks are loaded and the fade time. It also hears
    the chosen plug-in's snapshot list, so snapshots made, renamed or deleted elsewhere
    show at once. Message thread.
*/
class PluginSnapshotCueContent  : public CueEditorContentBase,
                                  public juce::ComboBox::Listener,
                                  public juce::Button::Listener
{
public:
    PluginSnapshotCueContent (Cue* cue, DataModule* dataModule);
    ~PluginSnapshotCueContent() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void updateFromCue() override;
    void comboBoxChanged (juce::ComboBox*) override;
    void buttonClicked (juce::Button*) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;

    juce::ComboBox& getPluginCombo() noexcept           { return comboPlugin; }
    juce::ComboBox& getSnapshotCombo() noexcept         { return comboSnapshot; }
    juce::ToggleButton& getNoChunkToggle() noexcept     { return chunkModeNoChunk; }
    TimecodeEditor& getFadeTimeEditor() noexcept        { return editFadeTime; }
    /** The plug-in whose snapshot list the page hears; none. */
    PluginContainer* getListenedPlugin() const          { return listenedPlugin.get(); }

private:
    void fillPluginCombo();
    void fillSnapshotCombo();
    void updateChunkToggle();
    PluginContainer* getSelectedPlugin() const;
    void listenToSnapshotsOf (PluginContainer* plugin);

    PluginSnapshotCue* snapshotCue = nullptr;
    juce::WeakReference<PluginContainer> listenedPlugin;

    juce::ComboBox comboPlugin;
    juce::Label chunkLabel;
    juce::ToggleButton chunkModeNoChunk;
    TimecodeEditor editFadeTime { "editFadeTime" };
    juce::Label labelFadeTime;
    juce::ComboBox comboSnapshot;
    juce::Label pluginLabel, snapshotLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginSnapshotCueContent)
};
