#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Cue;
class DataModule;

/** The pages of the cue kinds, by family. Each returns the page of the given kind and
    title, or nothing when the family has no such page; the tabbed editor then shows an
    empty page. Message thread.
*/
namespace CueKindPages
{
    /** Global snapshot, controller map, view set, workspace, tempo and comment cues. */
    std::unique_ptr<juce::Component> createSimplePage (int cueTypeId, const juce::String& title,
                                                       Cue* cue, DataModule* dataModule);

    /** Plug-in snapshot, routing, gain, processing state, cue control and MIDI mute cues. */
    std::unique_ptr<juce::Component> createProcessorPage (int cueTypeId, const juce::String& title,
                                                          Cue* cue, DataModule* dataModule);

    /** Audio cues. */
    std::unique_ptr<juce::Component> createAudioPage (int cueTypeId, const juce::String& title,
                                                      Cue* cue, DataModule* dataModule);

    /** MIDI send and MIDI route cues. */
    std::unique_ptr<juce::Component> createMidiPage (int cueTypeId, const juce::String& title,
                                                     Cue* cue, DataModule* dataModule);
}
