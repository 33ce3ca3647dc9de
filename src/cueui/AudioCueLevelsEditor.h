#pragma once

#include "cueui/AudioCueLevelChannel.h"
#include "cueui/CueEditorContentBase.h"

/** The "Levels" page of an audio cue: a master strip and one strip for each of the
    output pairs 1/2, 3/4, 5/6 and 7/8 of the audio-cue engine, over the cue's level
    matrix. A pair strip shows the first output of its pair and writes both. Message
    thread.
*/
class AudioCueLevelsEditor  : public CueEditorContentBase
{
public:
    AudioCueLevelsEditor (Cue* cueToEdit, DataModule* dataModule);
    ~AudioCueLevelsEditor() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void updateFromCue() override;

    AudioCueLevelChannel& getMaster() const noexcept            { return *master; }
    /** The pair strips 1/2, 3/4, 5/6 and 7/8 as 0 to 3. */
    AudioCueLevelChannel& getPairStrip (int index) const        { return *channels[(size_t) index]; }

private:
    std::vector<std::unique_ptr<AudioCueLevelChannel>> channels;
    std::unique_ptr<AudioCueLevelChannel> master;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioCueLevelsEditor)
};
