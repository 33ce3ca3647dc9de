/*
 * Builds the "Source" or "Levels" page of an audio cue by its untranslated title, and gives an
 * empty pointer for another cue type or title.
 */
#include "cueui/CueKindPages.h"

#include "cueui/AudioCueLevelsEditor.h"
#include "cueui/AudioCueSourceEditor.h"
#include "cues/CueFactory.h"

std::unique_ptr<juce::Component> CueKindPages::createAudioPage (int cueTypeId, const juce::String& title,
                                                             Cue* cue, DataModule* dataModule)
{
    if (cueTypeId != CueFactory::audioCue)
        return {};

    if (title == "Source")
        return std::make_unique<AudioCueSourceEditor> (cue, dataModule);

    if (title == "Levels")
        return std::make_unique<AudioCueLevelsEditor> (cue, dataModule);

    return {};
}
