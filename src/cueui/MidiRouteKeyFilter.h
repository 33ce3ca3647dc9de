#pragma once

#include "cueui/CueEditorContentBase.h"
#include "pluginwindows/MidiFilterTab.h"
#include "pluginwindows/MidiKeyZoneTab.h"

class MidiRouteCue;

/** The "Key Zones & Filter" page of a MIDI route cue: the key-zone and filter tabs of
    the plug-in MIDI panel on the cue's stored MIDI properties, with the recall flags
    of the two. The stored properties are in no signal path, so the key zone learns
    from every MIDI input. It refreshes on the change messages of the cue and of the
    stored properties. Message thread.
*/
class MidiRouteKeyFilter  : public CueEditorContentBase,
                            public juce::Button::Listener
{
public:
    MidiRouteKeyFilter (Cue* cue, DataModule* dataModule);
    ~MidiRouteKeyFilter() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void updateFromCue() override;

    void buttonClicked (juce::Button*) override;

    MidiKeyZoneTab& getKeyZoneTab() noexcept        { return keyZoneTab; }
    MidiFilterTab& getFilterTab() noexcept          { return filterTab; }

private:
    MidiRouteCue* getRouteCue() const;

    MidiKeyZoneTab keyZoneTab;
    MidiFilterTab filterTab;
    juce::ToggleButton filterRecallToggle { "recallFilterBtn" };
    juce::ToggleButton zonesRecallToggle { "recallZonesBtn" };

    bool listeningToProperties = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiRouteKeyFilter)
};
