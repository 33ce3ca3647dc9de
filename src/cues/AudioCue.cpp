#include "cues/AudioCue.h"

#include "app/DataModule.h"
#include "cues/AudioCueEngine.h"
#include "cues/AudioCuePlayer.h"
#include "engine/Identifiers.h"

AudioCue::AudioCue()
    : levels (std::make_unique<AudioCueLevelMatrix>())
{
}

AudioCue::~AudioCue()
{
    if (auto* p = getPlayer())
        p->unload (true);

    levels.reset();
    player = nullptr;
}

//==============================================================================
AudioCuePlayer* AudioCue::getPlayer() const
{
    return player.get();
}

void AudioCue::setPlayerReference (AudioCuePlayer* newPlayer)
{
    player = newPlayer;
}

void AudioCue::playerReleased()
{
    sendChangeMessage();
}

void AudioCue::changeListenerCallback (juce::ChangeBroadcaster*)
{
    sendChangeMessage();
}

//==============================================================================
void AudioCue::setAudioFile (DataModule* dataModule, const juce::String& path)
{
    setAudioFile (dataModule != nullptr ? dataModule->getAudioCueEngine() : nullptr, path);
}

void AudioCue::setAudioFile (AudioCueEngine* engine, const juce::String& path)
{
    if (auto* p = getPlayer())
        if (p->getCue() == this)
            p->unload (true);

    audioFileName = path;

    if (engine != nullptr)
        engine->assignPlayer (*this);

    name = nameFromPath (path);
    audioFileDuration = getDuration();

    if (auto* p = getPlayer())
        numChannels = p->getNumChannels();

    sendChangeMessage();
}

juce::String AudioCue::nameFromPath (const juce::String& path)
{
    const auto start = juce::jmax (path.lastIndexOfChar ('\\'), path.lastIndexOfChar ('/')) + 1;
    const auto end = path.lastIndexOfChar ('.');

    return start < end ? path.substring (start, end) : path.substring (start);
}

juce::String AudioCue::getDisplayName() const
{
    return name.isNotEmpty() ? name : juce::String ("Audio Cue");
}

//==============================================================================
void AudioCue::play()
{
    if (auto* p = getPlayer())
    {
        if (! p->isLoaded())
            p->loadCueFile();

        p->play();
    }
}

void AudioCue::pause()
{
    if (auto* p = getPlayer())
        p->pause();
}

bool AudioCue::isPaused() const
{
    auto* p = getPlayer();
    return p != nullptr && p->isPaused();
}

bool AudioCue::isPlayerActive() const
{
    auto* p = getPlayer();
    return p != nullptr && p->isActive();
}

double AudioCue::getPlayPosition() const
{
    auto* p = getPlayer();
    return p != nullptr ? p->getPlayPosition() : 0.0;
}

void AudioCue::setPlayPosition (double seconds)
{
    if (auto* p = getPlayer())
        p->setPlayPosition (seconds);
}

void AudioCue::setInPoint (double seconds)
{
    inPoint = seconds < 0.0 ? 0.0 : seconds;
}

void AudioCue::setOutPoint (double seconds)
{
    outPoint = seconds;
}

void AudioCue::setLooping (bool shouldLoop)
{
    looping = shouldLoop;
    sendChangeMessage();
}

void AudioCue::setStopOthers (bool shouldStopOthers)
{
    stopOthers = shouldStopOthers;
    sendChangeMessage();
}

//==============================================================================
double AudioCue::getEndTimeSeconds() const
{
    auto* p = getPlayer();
    const auto length = p != nullptr ? p->getLengthSeconds() : outPoint;

    if (outPoint > 0.0)
        return juce::jmin (length, outPoint);

    return p != nullptr ? length : (double) audioFileDuration / 1000.0;
}

juce::int64 AudioCue::getDuration() const
{
    auto* p = getPlayer();

    if (p == nullptr)
        return audioFileDuration;

    // An out point beyond the end of the file plays only to the end.
    const auto end = outPoint > 0.0 ? juce::jmin (outPoint, p->getLengthSeconds()) : p->getLengthSeconds();
    audioFileDuration = juce::jmax ((juce::int64) 0, (juce::int64) ((end - inPoint) * 1000.0));
    return audioFileDuration;
}

float AudioCue::getProgress() const
{
    auto* p = getPlayer();
    return p != nullptr ? (float) p->getProgress() : 0.0f;
}

int AudioCue::getNumChannels() const
{
    if (auto* p = getPlayer())
        numChannels = p->getNumChannels();

    return numChannels;
}

//==============================================================================
void AudioCue::saveToTree (juce::ValueTree& tree) const
{
    tree.setProperty (IDs::AudioFileName, audioFileName, nullptr);
    tree.setProperty (IDs::AudioFileDuration, audioFileDuration, nullptr);
    tree.setProperty (IDs::AudioInPoint, inPoint, nullptr);
    tree.setProperty (IDs::AudioOutPoint, outPoint, nullptr);
    tree.setProperty (IDs::StopOthers, stopOthers, nullptr);
    tree.setProperty (IDs::Looping, looping, nullptr);

    juce::ValueTree levelTree (IDs::AudioCueLevels);
    levels->saveToTree (levelTree);
    tree.appendChild (levelTree, nullptr);
}

void AudioCue::loadFromTree (const juce::ValueTree& tree)
{
    audioFileName = tree.getProperty (IDs::AudioFileName, juce::String()).toString();
    audioFileDuration = (juce::int64) tree.getProperty (IDs::AudioFileDuration, 0);
    // Stored points are checked as the setters check them: a negative in point plays from 0.
    inPoint = juce::jmax (0.0, (double) tree.getProperty (IDs::AudioInPoint, 0.0));
    outPoint = (double) tree.getProperty (IDs::AudioOutPoint, 0.0);
    stopOthers = (bool) tree.getProperty (IDs::StopOthers, false);
    looping = (bool) tree.getProperty (IDs::Looping, false);

    const auto levelTree = tree.getChildWithName (IDs::AudioCueLevels);

    if (levelTree.isValid())
        levels->loadFromTree (levelTree);
}
