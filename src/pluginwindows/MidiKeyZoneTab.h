#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "pluginwindows/MidiPropertiesBinding.h"
#include "ui/IconButton.h"

class DataModule;

/** Edits the key zone of one set of MIDI properties: on/off, the zone as text, and
    its lower and upper notes learnt from the next note played ("Set Lower", "Set
    Upper"), or reset with "Clear". In the MIDI panel the zone learns from the MIDI
    that reaches the processor; in global mode from every MIDI input. The learn
    state lives in the zone: one learn at a time, which the tab ends when it goes.
    Message thread only.
*/
class MidiKeyZoneTab : public juce::Component,
                       public juce::Button::Listener
{
public:
    MidiKeyZoneTab();
    ~MidiKeyZoneTab() override;

    /** Properties stored elsewhere; with isOwnerAlive, the tab asks it before every use
        and edits nothing once it fails (a cue deleted under its page). */
    void setMidiProperties (MidiProperties* properties, std::function<bool()> isOwnerAlive = {});
    void setProcessor (QvProcessorBase* processor);
    MidiProperties* getMidiProperties() const noexcept  { return binding.get(); }

    /** Learns from every MIDI input through the MIDI handler of the data module. */
    void useGlobalLearn (DataModule* dataModule);

    void refresh();
    void setExpanded (bool expanded);

    /** "C-1" for 0, "C4" for 60, "G9" for 127. */
    static juce::String getNoteName (int note);

    IconButton& getOnOffButton() noexcept           { return keyZoneButton; }
    juce::TextButton& getLowerButton() noexcept     { return keyZoneStartButton; }
    juce::TextButton& getUpperButton() noexcept     { return keyZoneEndButton; }
    juce::TextButton& getClearButton() noexcept     { return keyZoneClearButton; }
    juce::Label& getZoneLabel() noexcept            { return labelActiveZone; }

    void buttonClicked (juce::Button*) override;
    void resized() override;
    void paint (juce::Graphics&) override;

private:
    void toggleLearn (juce::TextButton& button, juce::TextButton& other, int mode);
    MidiLearnerSender* chooseLearner (MidiProperties& properties);

    MidiPropertiesBinding binding;
    bool globalLearn = false;
    DataModule* dataModule = nullptr;

    IconButton keyZoneButton { "keyZoneButton", {} };
    juce::Label keyZoneLabel { "keyZoneLabel", "Key Zone" };
    juce::Label labelActiveZone { "labelActiveZone", "G-1 to G9" };
    juce::TextButton keyZoneStartButton { "Set Lower" };
    juce::TextButton keyZoneEndButton { "Set Upper" };
    juce::TextButton keyZoneClearButton { "Clear" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiKeyZoneTab)
};
