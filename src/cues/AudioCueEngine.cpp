#include "cues/AudioCueEngine.h"

#include "cues/AudioCue.h"
#include "engine/Router.h"
#include "engine/UserPrompts.h"

#include <algorithm>

AudioCueEngine* AudioCueEngine::addToGraph (Router& router, ProcessorEnvironment* environment)
{
    auto engine = std::make_unique<AudioCueEngine> (environment);
    auto* raw = engine.get();

    if (router.addNode (std::move (engine), nodeId) == nullptr)
        return nullptr;

    return raw;
}

AudioCueEngine::AudioCueEngine (ProcessorEnvironment* environment)
    : QvProcessorBase (environment, BusesProperties().withOutput ("Output", juce::AudioChannelSet::discreteChannels (numOutputs), true))
{
    setId (nodeId);
    setColour (juce::Colour (0xff62ccca));
    setName ("Audio Cues", false);

    for (auto& p : players)
    {
        p = std::make_unique<AudioCuePlayer> (openingThread, identityCheck, clock, fileSystems);
        p->onOpenFailed = [this] (AudioCuePlayer& player, const juce::String& why)
        {
            if (auto* cue = dynamic_cast<AudioCue*> (player.getCue()))
                tellCannotPlay (*cue, why);
        };
        p->onStarting = [this] (AudioCuePlayer& player) { stopOthersFor (player); };
        p->onCameLate = [this] (AudioCuePlayer& player)
        {
            if (auto* cue = dynamic_cast<AudioCue*> (player.getCue()))
                tellUser ("Audio Cue", "The sound of \"" + cue->getDisplayName() + "\" came late: its file took longer than "
                                           + juce::String (juce::roundToInt (clock->getLateFileBound() * 1000.0))
                                           + " ms to open, so it joined the sounds fired with it where they had got to.");
        };
        p->onFileHoldsLess = [this] (AudioCuePlayer& player)
        {
            if (auto* cue = dynamic_cast<AudioCue*> (player.getCue()))
                tellUser ("Audio Cue", cue->describeFileHoldingLess());
        };
        p->onReadStuck = [this] (AudioCuePlayer& player, const juce::String& path)
        {
            const auto name = dynamic_cast<AudioCue*> (player.getCue()) != nullptr ? player.getCue()->getDisplayName()
                                                                                    : juce::String ("an audio cue");
            tellUser ("Audio Cue", "The sound of \"" + name + "\" stopped: reading its file \"" + path
                                       + "\" did not return, so it plays silence. The other sounds play on.");
        };
        p->onRanDry = [this] (AudioCuePlayer& player, const juce::String& path, int ms)
        {
            const auto name = dynamic_cast<AudioCue*> (player.getCue()) != nullptr ? player.getCue()->getDisplayName()
                                                                                    : juce::String ("an audio cue");
            tellUser ("Audio Cue", "The sound of \"" + name + "\" was silent for " + juce::String (ms)
                                       + " ms: reading its file \"" + path + "\" was slow. It plays on in time.");
        };
    }

    openingThread.start();
}

AudioCueEngine::~AudioCueEngine()
{
    for (auto i = players.size(); i > 0; --i)
        players[i - 1].reset();
}

AudioCueEngine::StartTogether::StartTogether (AudioCueEngine* e) noexcept
    : engine (e)
{
    if (engine != nullptr)
        engine->clock->beginTogether();
}

AudioCueEngine::StartTogether::~StartTogether()
{
    if (engine == nullptr)
        return;

    if (engine->clock->isInOutermostScope())
        engine->settleIdentityChecks();

    engine->clock->endTogether();
}

void AudioCueEngine::settleIdentityChecks()
{
    std::vector<std::shared_ptr<FileIdentityCheck::Request>> pending;

    for (auto& p : players)
        if (auto request = p->getPendingIdentityCheck())
            pending.push_back (std::move (request));

    if (pending.empty())
        return;

    FileIdentityCheck::waitForAnswers (pending, FileIdentityCheck::goWaitMs);

    for (auto& p : players)
        p->settleIdentityCheck();
}

//==============================================================================
bool AudioCueEngine::assignPlayer (AudioCue& cue)
{
    auto* player = cue.getPlayer();

    // Waiting for its file without a player, it goes on waiting; given another file or
    // other points meanwhile, it is assigned afresh.
    if (player == nullptr)
        if (auto* wait = findWait (cue))
        {
            if (wait->isFor (cue))
                return true;

            dropWait (*wait);
        }

    // A player freed when the cue's sound played to the end of its file is still
    // cued for it: taking it back opens nothing.
    if (player == nullptr)
        for (auto& p : players)
            if (p->getCue() == nullptr && p->holdsStandbyFor (cue))
                player = p.get();

    if (player == nullptr)
        player = findPlayerFor (cue);

    if (player == nullptr)
    {
        tellNoPlayerFor (cue);
        return false;
    }

    markUsed (player);
    const auto result = AudioCuePlayer::bindPlayerToCue (cue, player);

    if (result.failed() && cue.getAudioFileName().isNotEmpty())
        tellCannotPlay (cue, result.getErrorMessage());

    return true;
}

AudioCuePlayer* AudioCueEngine::findPlayerFor (const AudioCue& cue)
{
    if (auto* free = findFreePlayer())
        return free;

    if (auto* idle = findPlayerToReclaim())
    {
        idle->unload (true);
        return idle;
    }

    // A cue that waits for its file holds no player another cue needs: it waits on
    // without it, and takes one once its file has come.
    if (auto* waiting = findPlayerWaitingForItsFile(); waiting != nullptr && waiting->getCue() != &cue)
    {
        keepWait (waiting->giveUpWait());
        return waiting;
    }

    return nullptr;
}

AudioCuePlayer* AudioCueEngine::findPlayerWaitingForItsFile() const
{
    AudioCuePlayer* oldest = nullptr;
    juce::uint64 oldestUse = 0;

    for (size_t i = 0; i < players.size(); ++i)
        if (players[i]->isWaitingForItsFile() && (oldest == nullptr || lastUse[i] < oldestUse))
        {
            oldest = players[i].get();
            oldestUse = lastUse[i];
        }

    return oldest;
}

bool AudioCueEngine::isWaitingForFile (const AudioCue& cue) const
{
    return findWait (cue) != nullptr;
}

AudioCuePlayer::Wait* AudioCueEngine::findWait (const AudioCue& cue) const
{
    for (auto& w : waits)
        if (w->cue.get() == &cue)
            return w.get();

    return nullptr;
}

void AudioCueEngine::keepWait (std::shared_ptr<AudioCuePlayer::Wait> wait)
{
    wait->onFileCame = [this] (AudioCuePlayer::Wait& w) { waitEnded (w); };
    waits.push_back (std::move (wait));
}

void AudioCueEngine::dropWait (AudioCuePlayer::Wait& wait)
{
    wait.cancelStart (*clock);
    waits.erase (std::remove_if (waits.begin(), waits.end(), [&] (const auto& w) { return w.get() == &wait; }), waits.end());
}

void AudioCueEngine::waitEnded (AudioCuePlayer::Wait& wait)
{
    // Kept alive until the end here: it is taken out of the list meanwhile.
    std::shared_ptr<AudioCuePlayer::Wait> kept;

    for (auto& w : waits)
        if (w.get() == &wait)
            kept = w;

    if (kept == nullptr)
        return;

    if (auto* cue = dynamic_cast<AudioCue*> (wait.cue.get()))
    {
        if (! wait.fileOpened())
        {
            tellCannotPlay (*cue, wait.whyNotOpened());
        }
        else if (auto* player = findPlayerFor (*cue))
        {
            markUsed (player);
            player->takeUpWait (wait);
        }
        else
        {
            cue->fileLengthRead (cue->getAudioFileName(), wait.getFileLengthSeconds());
            tellNoPlayerFor (*cue);
        }

        cue->sendChangeMessage();   // its row shows it waits no longer
    }

    dropWait (wait);
}

void AudioCueEngine::tellNoPlayerFor (const AudioCue& cue) const
{
    int waitingOnAFolder = 0;
    juce::String folder;

    for (auto& p : players)
        if (const auto f = p->getFolderItWaitsFor(); f.isNotEmpty())
        {
            ++waitingOnAFolder;
            folder = folder.isEmpty() ? f : folder;
        }

    if (waitingOnAFolder == 0)
        tellUser ("Audio Cues", "All " + juce::String (numPlayers) + " audio cue players are sounding, so \""
                                    + cue.getDisplayName() + "\" cannot be played. Stop a sound first.");
    else
        tellUser ("Audio Cues", "All " + juce::String (numPlayers) + " audio cue players are taken, " + juce::String (waitingOnAFolder)
                                    + " of them by sounds waiting for their folder \"" + folder + "\" to answer, so \""
                                    + cue.getDisplayName() + "\" cannot be played. Stop a sound first.");
}

void AudioCueEngine::tellCannotPlay (const AudioCue& cue, const juce::String& why) const
{
    tellUser ("Audio Cue", "The sound of \"" + cue.getDisplayName() + "\" cannot be played: " + why + ".");
}

AudioCuePlayer* AudioCueEngine::findFreePlayer() const
{
    for (auto& p : players)
        if (p->getCue() == nullptr)
            return p.get();

    return nullptr;
}

AudioCuePlayer* AudioCueEngine::findPlayerToReclaim() const
{
    AudioCuePlayer* oldest = nullptr;
    juce::uint64 oldestUse = 0;

    for (size_t i = 0; i < players.size(); ++i)
    {
        // A cue fired and not finished keeps its player, also before it sounds (in its
        // pre-wait, or fired by the same GO).
        if (players[i]->isActive())
            continue;

        if (auto* owner = players[i]->getCue(); owner != nullptr && owner->isActive())
            continue;

        if (oldest == nullptr || lastUse[i] < oldestUse)
        {
            oldest = players[i].get();
            oldestUse = lastUse[i];
        }
    }

    return oldest;
}

void AudioCueEngine::markUsed (const AudioCuePlayer* player)
{
    for (size_t i = 0; i < players.size(); ++i)
        if (players[i].get() == player)
            lastUse[i] = ++useCounter;
}

void AudioCueEngine::playCue (AudioCue& cue)
{
    auto* player = cue.getPlayer();

    // Its file is still coming: the start waits with it, and the sounds started with it
    // wait for it as for any late member.
    if (player == nullptr)
        if (auto* wait = findWait (cue))
        {
            wait->askStart (*clock, openingThread);
            return;
        }

    if (player == nullptr || ! (player->isLoaded() || player->isOpening()))
    {
        if (! assignPlayer (cue))
            return;

        player = cue.getPlayer();

        if (player == nullptr)
            return;
    }

    markUsed (player);
    player->play (AudioCuePlayer::StartNotice::toOwner);   // the others stop in stopOthersFor, when the sound starts
}

void AudioCueEngine::stopOthersFor (AudioCuePlayer& player)
{
    auto* cue = dynamic_cast<AudioCue*> (player.getCue());

    if (cue == nullptr || ! cue->getStopOthers())
        return;

    // What was playing before this start's tick: the sounds the same GO started (also
    // those whose files came first) and those started since play on.
    for (auto& p : players)
    {
        if (p.get() == &player || p->getStartSerial() >= player.getStartSerial())
            continue;

        // A cue fired and not started yet (in its pre-wait, or later in this tick) keeps
        // its cued file: it starts after this one.
        if (! p->isActive() && p->getCue() != nullptr && p->getCue()->isActive())
            continue;

        p->stop();
    }
}

void AudioCueEngine::stopAllExcept (AudioCuePlayer* player)
{
    for (auto& p : players)
        if (p.get() != player)
            p->stop();
}

void AudioCueEngine::stopAll()
{
    stopAllExcept (nullptr);

    while (! waits.empty())
        dropWait (*waits.front());
}

void AudioCueEngine::tellUser (const juce::String& title, const juce::String& message) const
{
    // Said while a show runs: a notice, which leaves GO and the panic key to the operator.
    if (userPrompts != nullptr)
        userPrompts->showNotice (title, message);
}

//==============================================================================
void AudioCueEngine::prepareToPlay (double sampleRate, int blockSize)
{
    setRateAndBufferSizeDetails (sampleRate, blockSize);

    for (auto& p : players)
        p->prepareToPlay (sampleRate, blockSize);
}

void AudioCueEngine::releaseResources()
{
    clock->deviceStopped();
}

void AudioCueEngine::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    clock->beginBlock (buffer.getNumSamples(), getSampleRate());

    // The graph hands a node without inputs a cleared buffer: the players add into it.
    for (auto& p : players)
        p->processBlock (buffer, midi);
}
