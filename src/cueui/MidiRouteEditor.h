#pragma once

#include "cueui/PluginCueEditorContentBase.h"
#include "pluginwindows/IOBandSeperator.h"
#include "pluginwindows/MidiModifiersTab.h"

class MidiRouteCue;
class Router;

/** The "Midi Routing" page of a MIDI route cue: chooses the target processor and
    captures its MIDI settings and connections into the cue, edits the stored
    connections, channels, mute, thru and modifiers, and sets the five recall flags.

    It edits the cue's stored MIDI properties and patch in place, and refreshes on the
    change messages of the cue and of the stored properties. The stored patch is no
    broadcaster: the page refreshes itself after editing it. Message thread.
*/
class MidiRouteEditor  : public PluginCueEditorContentBase,
                         public juce::Button::Listener,
                         public juce::ComboBox::Listener
{
public:
    MidiRouteEditor (Cue* cue, DataModule* dataModule);
    ~MidiRouteEditor() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void updateFromCue() override;

    /** Captures the selected processor's MIDI settings and connections into the cue. */
    void processorSelectionChanged() override;

    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;

    /** The texts of the input, output and channel labels. */
    void updateRoutingTexts();

    /** The menu a click on the input, output or channel label opens. */
    juce::PopupMenu createMenuFor (juce::Label& label);
    /** Applies the choice from that menu (0 dismissed), then refreshes the page, as the
        click does once its menu has closed. */
    void applyMenuResult (juce::Label& label, int itemId);

    juce::Label& getInputLabel() noexcept               { return inputLabel; }
    juce::Label& getOutputLabel() noexcept              { return outputLabel; }
    juce::Label& getChannelLabel() noexcept             { return channelLabel; }
    juce::ComboBox& getProcessorCombo() noexcept        { return processorCombo; }
    MidiModifiersTab& getModifiersTab() noexcept        { return modifiersTab; }

    static constexpr int notConnectedId = -1;

private:
    MidiRouteCue* getRouteCue() const;
    Router* getRouter() const;
    void applyInputChoice (MidiRouteCue& routeCue, int itemId);
    void applyOutputChoice (MidiRouteCue& routeCue, int itemId);
    void applyChannelChoice (MidiRouteCue& routeCue, int itemId);

    IOBandSeperator inputsBand { "Inputs" };
    IOBandSeperator outputsBand { "Outputs" };
    juce::Label inputLabel { "midiInputLabel", "Not Connected" };
    juce::Label channelCaption { "ChLabelLabel", "Ch:" };
    juce::Label channelLabel { "ChLabel", "All" };
    juce::TextButton muteButton { "midiMuteButton" };
    juce::Label outputLabel { "midiOutputLabel", "Not Connected" };
    juce::ToggleButton thruToggle { "midiThruCheck" };
    MidiModifiersTab modifiersTab;
    juce::ToggleButton routingRecallToggle { "recallPatchBtn" };
    juce::ToggleButton modifiersRecallToggle { "recallModBtn" };
    juce::ToggleButton filterRecallToggle { "recallFilterBtn" };
    juce::ToggleButton zonesRecallToggle { "recallZonesBtn" };
    juce::Label recallCaption { "new label", "Cue Should Recall:" };
    juce::ComboBox processorCombo { "comboPlugin" };
    juce::Label processorCaption { "new label", "Processor:" };
    juce::TextButton captureButton { "btnGetSettings" };
    juce::ToggleButton muteRecallToggle { "recallMuteBtn" };

    bool listeningToProperties = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiRouteEditor)
};
