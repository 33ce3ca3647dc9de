#include "cues/AudioCue.h"

#include "app/DataModule.h"
#include "cues/AudioCueEngine.h"
#include "cues/AudioCueFileReader.h"
#include "cues/AudioCuePlayer.h"
#include "cues/CueList.h"
#include "engine/Identifiers.h"
#include "engine/InputChecks.h"

#include <cmath>
#include <limits>
#include <utility>

AudioCue::AudioCue()
    : CueAction (audioCueTypeId),
      levels (std::make_unique<AudioCueLevelMatrix>())
{
    setDefaultName();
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

void AudioCue::playerOpened()
{
    getDuration();
    getNumChannels();
}

bool AudioCue::takeFileHoldsLessNotice()
{
    auto* p = getLoadedPlayer();

    if (p == nullptr || p->getDeclaredLengthSeconds() <= p->getLengthSeconds() || toldHoldsLessFor == audioFileName)
        return false;

    toldHoldsLessFor = audioFileName;
    return true;
}

juce::String AudioCue::describeFileHoldingLess() const
{
    auto* p = getLoadedPlayer();
    const auto held = p != nullptr ? p->getLengthSeconds() : 0.0;
    const auto declared = p != nullptr ? p->getDeclaredLengthSeconds() : 0.0;

    return "The file \"" + audioFileName + "\" of \"" + getDisplayName() + "\" holds less than its header gives: "
           + juce::String (held, 2) + " s of sound, where its header gives " + juce::String (declared, 2)
           + " s. The cue plays the " + juce::String (held, 2) + " s it holds.";
}

void AudioCue::fileLengthRead (const juce::String& path, double seconds)
{
    // A player that has the file since knows better, and another file is another length.
    if (path != audioFileName || getLoadedPlayer() != nullptr)
        return;

    fileLength = seconds;
    getDuration();
    setDirty();
    sendChangeMessage();
}

void AudioCue::changeListenerCallback (juce::ChangeBroadcaster*)
{
    sendChangeMessage();
}

AudioCuePlayer* AudioCue::getLoadedPlayer() const
{
    auto* p = getPlayer();
    return p != nullptr && p->isLoaded() ? p : nullptr;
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
    fileLength.reset();
    toldHoldsLessFor.clear();   // a file given again is told of again
    setName (nameFromPath (path));   // named first, so that a failure to play names the cue

    if (engine != nullptr && engine->assignPlayer (*this) && getPlayer() != nullptr)
    {
        // Known once the player has opened the file: its change message brings them.
        audioFileDuration = 0;
        numChannels = 1;
    }

    getDuration();
    getNumChannels();
    sendChangeMessage();
}

juce::String AudioCue::nameFromPath (const juce::String& path)
{
    const auto start = juce::jmax (path.lastIndexOfChar ('\\'), path.lastIndexOfChar ('/')) + 1;
    const auto end = path.lastIndexOfChar ('.');

    return start < end ? path.substring (start, end) : path.substring (start);
}

bool AudioCue::isOfferedSoundFile (const juce::String& path)
{
    const auto extension = AudioCueFileReader::extensionOf (path);

    return extension.equalsIgnoreCase (".wav") || extension.equalsIgnoreCase (".aif")
        || extension.equalsIgnoreCase (".aiff");
}

juce::String AudioCue::describeRefusedFiles (const juce::StringArray& paths)
{
    if (paths.isEmpty())
        return {};

    const auto& first = paths[0];
    const auto others = paths.size() - 1;
    auto text = "\"" + first.substring (juce::jmax (first.lastIndexOfChar ('/'), first.lastIndexOfChar ('\\')) + 1) + "\"";

    if (others > 0)
        text << " and " << others << (others == 1 ? " other file" : " other files");

    return text + (others > 0 ? " were" : " was") + " not taken: audio cues play \".wav\", \".aif\" and \".aiff\" files.";
}

void AudioCue::setDefaultName()
{
    setDefaultNameText ("Audio Cue");
}

//==============================================================================
void AudioCue::play()
{
    if (auto* p = getPlayer())
    {
        if (! p->isLoaded() && ! p->isOpening())
            p->loadCueFile();

        p->play();
        return;
    }

    // Without a player the cue is fired through its list, which assigns one.
    if (auto* list = getRootCueList())
        list->fireCue (this, false);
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
    recuePlayer();
}

void AudioCue::setOutPoint (double seconds)
{
    outPoint = seconds;
    recuePlayer();
}

void AudioCue::setLooping (bool shouldLoop)
{
    looping = shouldLoop;
    recuePlayer();
    edited();
}

void AudioCue::recuePlayer()
{
    // The next GO starts at once from the new points.
    if (auto* p = getPlayer())
        if (p->getCue() == this)
            p->recue();
}

void AudioCue::setStopOthers (bool shouldStopOthers)
{
    stopOthers = shouldStopOthers;
    edited();
}

//==============================================================================
void AudioCue::prepareToFire (DataModule* dataModule)
{
    CueAction::prepareToFire (dataModule);
    startAsked = false;

    if (dataModule != nullptr)
        if (auto* engine = dataModule->getAudioCueEngine())
            engine->assignPlayer (*this);
}

bool AudioCue::runStep (CueListManager*, DataModule* dataModule)
{
    setDirty();
    auto* p = getPlayer();
    auto* engine = dataModule != nullptr ? dataModule->getAudioCueEngine() : nullptr;

    // Its file is still coming, its player given to a cue that could play: it runs on,
    // and its start waits with the file.
    if (p == nullptr)
    {
        if (engine == nullptr || ! engine->isWaitingForFile (*this))
            return true;

        if (! std::exchange (startAsked, true))
            engine->playCue (*this);

        return false;
    }

    // Once a firing: a start stopped before it sounded (Stop All) stays stopped.
    if (! startAsked && (p->isCued() || p->isOpening()) && engine != nullptr)
    {
        startAsked = true;
        engine->playCue (*this);
    }

    return ! p->isActive();
}

std::unique_ptr<Cue> AudioCue::clone() const
{
    auto copy = std::make_unique<AudioCue>();
    copyStateTo (*copy);
    return copy;
}

//==============================================================================
std::optional<double> AudioCue::getFileLength() const
{
    // A player that has let the cue go (played to the end) knew it, and the file is the same.
    if (auto* p = getLoadedPlayer())
        fileLength = p->getLengthSeconds();

    return fileLength;
}

double AudioCue::getEndTimeSeconds() const
{
    if (const auto length = getFileLength())
        return outPoint > 0.0 ? juce::jmin (*length, outPoint) : *length;

    return outPoint > 0.0 ? outPoint : (double) audioFileDuration / 1000.0;
}

juce::int64 AudioCue::getDuration() const
{
    // No player has opened the file yet (or could): its length is not known.
    const auto length = getFileLength();

    if (! length.has_value())
        return audioFileDuration;

    // An out point beyond the end of the file plays only to the end.
    const auto end = outPoint > 0.0 ? juce::jmin (outPoint, *length) : *length;
    // Converting a length beyond the 64-bit range (or NaN) would be undefined.
    const auto ms = (end - inPoint) * 1000.0;
    constexpr auto longest = (double) std::numeric_limits<juce::int64>::max();
    audioFileDuration = ms >= longest ? std::numeric_limits<juce::int64>::max()
                                      : ms > 0.0 ? (juce::int64) ms : 0;
    return audioFileDuration;
}

float AudioCue::getProgress() const
{
    // A stopped player keeps its position for the next start; the row then shows the
    // cue's length again, not the time that was left at the stop.
    auto* p = getPlayer();
    return p != nullptr && p->isHoldingASound() ? (float) p->getProgress() : 0.0f;
}

int AudioCue::getNumChannels() const
{
    if (auto* p = getLoadedPlayer())
        numChannels = p->getNumChannels();

    return numChannels;
}

//==============================================================================
void AudioCue::saveToTree (juce::ValueTree& tree) const
{
    CueAction::saveToTree (tree);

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

void AudioCue::loadFromTree (const juce::ValueTree& tree, bool freshUid)
{
    CueAction::loadFromTree (tree, freshUid);

    audioFileName = tree.getProperty (IDs::AudioFileName, juce::String()).toString();
    fileLength.reset();

    // Stored values as the setters and the pages allow them; a damaged one reads as
    // missing (a negative in point plays from 0, as setInPoint stores it).
    constexpr auto maxSeconds = (double) InputChecks::maxStoredTimeMs / 1000.0;
    audioFileDuration = InputChecks::readWholeNumberOr (tree.getProperty (IDs::AudioFileDuration), 0,
                                                        InputChecks::maxStoredTimeMs, 0);
    inPoint = InputChecks::readNumberOr (tree.getProperty (IDs::AudioInPoint), 0.0, maxSeconds, 0.0);
    outPoint = InputChecks::readNumberOr (tree.getProperty (IDs::AudioOutPoint), 0.0, maxSeconds, 0.0);
    stopOthers = (bool) tree.getProperty (IDs::StopOthers, false);
    looping = (bool) tree.getProperty (IDs::Looping, false);

    const auto levelTree = tree.getChildWithName (IDs::AudioCueLevels);

    if (levelTree.isValid())
        levels->loadFromTree (levelTree);
}
