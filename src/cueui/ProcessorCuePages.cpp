#include "cueui/CueKindPages.h"

std::unique_ptr<juce::Component> CueKindPages::createProcessorPage (int cueTypeId, const juce::String& title,
                                                             Cue* cue, DataModule* dataModule)
{
    juce::ignoreUnused (cueTypeId, title, cue, dataModule);
    return {};
}
