/*
 * Builds the editor page for cues that act on processors, other cues or MIDI muting, chosen by cue
 * type and page title. The type picks the case and the title picks the page within it; the caller
 * receives ownership of a new component. A pair that matches nothing yields null.
 */
#include "cueui/CueKindPages.h"

#include "cues/CueFactory.h"
#include "cueui/AudioRouteEditor.h"
#include "cueui/CueControlCueEditor.h"
#include "cueui/GainCueEditor.h"
#include "cueui/MidiMuteCueEditor.h"
#include "cueui/PluginSnapshotCueContent.h"
#include "cueui/PluginSnapshotFilterEditor.h"
#include "cueui/StateChangeEditor.h"

std::unique_ptr<juce::Component> CueKindPages::createProcessorPage (int cueTypeId, const juce::String& title,
                                                                    Cue* cue, DataModule* dataModule)
{
    switch (cueTypeId)
    {
        case CueFactory::pluginSnapshotCue:
            // Titles are compared exactly, case included, and untranslated; a title changed here
            // must change at the caller too.
            if (title == "Plugin Snapshot Settings")    return std::make_unique<PluginSnapshotCueContent> (cue, dataModule);
            if (title == "Snapshot Filter")             return std::make_unique<PluginSnapshotFilterEditor> (cue, dataModule);
            // Without the break, a snapshot cue asked for "Change Routing" would fall into the
            // next case and get an AudioRouteEditor.
            break;

        case CueFactory::audioRouteCue:
            if (title == "Change Routing")              return std::make_unique<AudioRouteEditor> (cue, dataModule);
            break;

        case CueFactory::gainChangeCue:
            if (title == "Change Gain")                 return std::make_unique<GainCueEditor> (cue, dataModule);
            break;

        case CueFactory::pluginStateCue:
            if (title == "Processing States")           return std::make_unique<StateChangeEditor> (cue, dataModule);
            break;

        case CueFactory::cueControlCue:
            if (title == "Control Cues")                return std::make_unique<CueControlCueEditor> (cue, dataModule);
            break;

        case CueFactory::midiMuteCue:
            if (title == "Midi Mute")                   return std::make_unique<MidiMuteCueEditor> (cue, dataModule);
            break;

        default:
            break;
    }

    return {};
}
