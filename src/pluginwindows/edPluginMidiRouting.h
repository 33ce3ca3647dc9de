#pragma once

#include "pluginwindows/IOBandSeperator.h"
#include "pluginwindows/MidiFilterTab.h"
#include "pluginwindows/MidiKeyZoneTab.h"
#include "pluginwindows/MidiModifiersTab.h"
#include "pluginwindows/PluginEditorBase.h"
#include "ui/DrawableLedMeter.h"
#include "ui/PropertiesPanelBase.h"

class Router;

/** The content of the "MIDI" dock panel: where the current processor's MIDI comes
    from and goes to, which channels it takes, MIDI mute and thru, an activity light,
    and the modifiers, key zone and filter tabs. Chains are shown too; a chain member
    routes its MIDI through its chain and reads "Not supported" on both sides.

    It redraws on the selection's, the router's and the followed processor's MIDI
    properties' change messages. Message thread only; the light's registration
    takes the processor's meter lock.
*/
class edPluginMidiRouting : public PropertiesPanelBase,
                            public PluginEditorBase,
                            public juce::Button::Listener
{
public:
    edPluginMidiRouting (PluginWindowManager& windowManager, DataModule& dataModule, Router& router);
    ~edPluginMidiRouting() override;

    /** The panel's plain caption style (its tabs use it too): translated text, 15 px,
        centred left, not editable. */
    static void styleLabel (juce::Label& label, juce::Colour colour);

    juce::Label& getInputLabel() noexcept               { return midiInputLabel; }
    juce::Label& getOutputLabel() noexcept              { return midiOutputLabel; }
    juce::Label& getChannelLabel() noexcept             { return chLabel; }
    juce::TextButton& getMuteButton() noexcept          { return midiMuteButton; }
    juce::ToggleButton& getThruToggle() noexcept        { return midiThruCheck; }
    MidiModifiersTab& getModifiersTab() noexcept        { return modifiersTab; }
    MidiKeyZoneTab& getKeyZoneTab() noexcept            { return keyZoneTab; }
    MidiFilterTab& getFilterTab() noexcept              { return filterTab; }
    DrawableLedMeter& getActivityLight() noexcept       { return midiIndicator; }

    /** Builds the menu a click on the label opens (input, output or channel label). */
    juce::PopupMenu createMenuFor (juce::Label& label);
    /** Applies the choice from that menu as the click would; 0 is a dismissed menu. */
    void applyMenuResult (juce::Label& label, int itemId);

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void processorChanged (QvProcessorBase*) override;
    void channelsChanged (QvProcessorBase*) override;

    void buttonClicked (juce::Button*) override;
    void mouseDown (const juce::MouseEvent&) override;
    void resized() override;

    static constexpr int allChannelsItem = 99;

protected:
    void showProcessor() override;
    void showNoProcessor() override;
    void attachToProcessor() override;
    void detachFromProcessor() override;

private:
    void updateRoutingTexts();
    void bindTabs (QvProcessorBase* processor);
    void applyInputChoice (QvProcessorBase& processor, int itemId);
    void applyOutputChoice (QvProcessorBase& processor, int itemId);
    void applyChannelChoice (QvProcessorBase& processor, int itemId);
    static bool isAdding();

    Router& router;
    IOBandSeperator inputsBand { "Inputs" };
    IOBandSeperator outputsBand { "Outputs" };
    juce::Label midiInputLabel { "midiInputLabel", "Not Connected" };
    juce::Label chLabelLabel { "ChLabelLabel", "Ch:" };
    juce::Label chLabel { "ChLabel", "All" };
    juce::TextButton midiMuteButton { "Mute" };
    juce::Label midiOutputLabel { "midiOutputLabel", "Not Connected" };
    juce::ToggleButton midiThruCheck { "Midi thru" };
    MidiModifiersTab modifiersTab;
    MidiKeyZoneTab keyZoneTab;
    MidiFilterTab filterTab;
    DrawableLedMeter midiIndicator { true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (edPluginMidiRouting)
};
