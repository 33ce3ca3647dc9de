/*
 * Lays out a master strip and a row of output pair strips and fills them from the cue's level
 * matrix. The strips write their own moves to the matrix; this page only reads it, in
 * updateFromCue.
 */
#include "cueui/AudioCueLevelsEditor.h"

#include "cues/AudioCue.h"

AudioCueLevelsEditor::AudioCueLevelsEditor (Cue* cueToEdit, DataModule* dm)
    : CueEditorContentBase (cueToEdit, dm)
{
    master = std::make_unique<AudioCueLevelChannel> (AudioCueLevelChannel::masterIndex, dm, cueToEdit);
    master->setComponentID ("GrandMaster");
    addAndMakeVisible (*master);

    // Steps by two, so i is the pair's first entry, while the name counts from 1: i = 2 gives
    // "3/4".
    for (int i = 0; i < AudioCueLevelMatrix::numChannels; i += 2)
    {
        auto strip = std::make_unique<AudioCueLevelChannel> (i, dm, cueToEdit);
        strip->setComponentID ("ChMaster" + juce::String (i));
        strip->setChannelName (juce::String (i + 1) + "/" + juce::String (i + 2));
        addAndMakeVisible (*strip);
        channels.push_back (std::move (strip));
    }

    setSize (600, 400);

    if (dynamic_cast<AudioCue*> (cue.get()) != nullptr)
        updateFromCue();
}

AudioCueLevelsEditor::~AudioCueLevelsEditor()
{
    master.reset();
    channels.clear();
}

void AudioCueLevelsEditor::resized()
{
    if (master == nullptr)
        return;

    const auto h = getHeight();
    master->setBounds (4, 4, 52, h - 8);
    // The first pair strip starts at 4 + 52 + 29 = 85, and the next ones at 129, 173 and 217.
    auto x = master->getRight() + 29;

    for (auto& strip : channels)
    {
        strip->setBounds (x, 4, 52, h - 8);
        x += 44;
    }
}

void AudioCueLevelsEditor::updateFromCue()
{
    auto* audioCue = dynamic_cast<AudioCue*> (cue.get());

    if (audioCue == nullptr)
        return;

    const auto& matrix = audioCue->getLevelMatrix();
    master->setValue (matrix.getMasterLevel());

    for (size_t k = 0; k < channels.size(); ++k)
    {
        // Strip 3 shows entry 6; an entry the matrix does not have shows as gain 0.
        const auto entry = 2 * (int) k;
        channels[k]->setValue (entry < matrix.getNumChannelLevels() ? matrix.getChannelLevel (entry) : 0.0);
    }
}
