/*
 * Chooses the editor page for a MIDI cue from its type id and the page's title together, and gives
 * an empty pointer for a pair it does not know.
 */
#include "cueui/CueKindPages.h"

#include "cues/CueFactory.h"
#include "cueui/MidiRouteEditor.h"
#include "cueui/MidiRouteKeyFilter.h"
#include "cueui/MidiSendCueEditor.h"

std::unique_ptr<juce::Component> CueKindPages::createMidiPage (int cueTypeId, const juce::String& title,
                                                             Cue* cue, DataModule* dataModule)
{
    // The title is matched as literal, untranslated text, so a page renamed where titles are
    // listed needs the same new text here.
    if (cueTypeId == CueFactory::midiSendCue && title == "Send Midi Message")
        return std::make_unique<MidiSendCueEditor> (cue, dataModule);

    if (cueTypeId == CueFactory::midiRouteCue && title == "Midi Routing")
        return std::make_unique<MidiRouteEditor> (cue, dataModule);

    if (cueTypeId == CueFactory::midiRouteCue && title == "Key Zones & Filter")
        return std::make_unique<MidiRouteKeyFilter> (cue, dataModule);

    return {};
}
