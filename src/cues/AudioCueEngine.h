#pragma once

#include "cues/AudioCuePlayer.h"
#include "engine/QvProcessorBase.h"

#include <array>
#include <memory>
#include <vector>

class AudioCue;
class Router;
class UserPrompts;

/** The graph node "Audio Cues" (node id 159, no inputs, eight outputs) through which
    every audio cue is heard: the sum of sixteen players. The graph node owns it; the
    data module keeps only a pointer.

    The message thread assigns players to cues, starts and stops them. processBlock
    runs on the device thread (or a graph worker) and only has each player add its
    read-ahead frames into the buffer, so it neither allocates, locks nor reads the
    disk; each player's own streaming thread ("CueStream <n>") does the reading, the
    opening threads ("CueOpen <n>") open the files and fill their first read-ahead, and
    the checking threads ("CueCheck <n>", one for each file system) tell a GO whether a
    cued file is still the one it was opened on. All of them are counted under the file
    system of their file (FileSystemAccounting), so that one that stops answering costs
    only its own cues. The processing state of the processor base is not applied: the
    output is the plain sum. The starts asked for in one StartTogether scope (one tick of
    the cue lists) begin on one sample: see AudioCueStartClock.
*/
class AudioCueEngine  : public QvProcessorBase
{
public:
    static constexpr juce::uint32 nodeId = 159;
    static constexpr int numPlayers = 16;
    static constexpr int numOutputs = AudioCuePlayer::numOutputs;

    /** Makes the engine and adds it to the graph under its node id; the graph owns it.
        Returns the engine, or none when the graph refused the node. */
    static AudioCueEngine* addToGraph (Router& router, ProcessorEnvironment* environment);

    /** While one lives, the sounds started go together (nests); the cue lists' tick
        holds one. Its end waits, at most FileIdentityCheck::goWaitMs for all of them
        together, for the checks of the cued files started in it, so that on a disk that
        answers they sound in the first block after the tick. Message thread; the engine
        may be none. */
    class StartTogether
    {
    public:
        explicit StartTogether (AudioCueEngine* engine) noexcept;
        ~StartTogether();

    private:
        AudioCueEngine* engine = nullptr;
        JUCE_DECLARE_NON_COPYABLE (StartTogether)
    };

    explicit AudioCueEngine (ProcessorEnvironment* environment);
    ~AudioCueEngine() override;

    /** Where failures to play are told; none keeps them quiet. */
    void setUserPrompts (UserPrompts* prompts) noexcept   { userPrompts = prompts; }

    /** Binds a player to the cue, which loads its file: the cue's own player, else a
        free one, else the least recently used player that neither sounds nor belongs
        to a cue that has been fired and not finished (its cue loses it), else one whose
        cue has waited for its file past the late-file bound (that cue waits on without it,
        and takes a player once its file has come). False, and the user is told, when every player is taken so. A cue
        that waits for its file without a player goes on waiting. */
    bool assignPlayer (AudioCue& cue);
    /** The cue waits for its file without a player (it gave its player to a cue that
        could play). */
    bool isWaitingForFile (const AudioCue& cue) const;
    /** The first player whose cue is gone, or none. */
    AudioCuePlayer* findFreePlayer() const;
    /** Starts the cue's file from its in point; when the cue's "StopOthers" is set, the
        sound starting stops every player started before this start's tick (and those
        merely loaded or paused), never one started by the same tick or later. While the
        file is being opened, both wait until it is there. */
    void playCue (AudioCue& cue);
    void stopAllExcept (AudioCuePlayer* player);
    /** Stops every player (the "Stop All Audio Cues" command), and the starts of cues
        that wait for their files. */
    void stopAll();

    AudioCuePlayer& getPlayer (int index) const     { return *players[(size_t) index]; }
    /** Where sound files are opened, for the players and the waveforms. */
    AudioCueOpeningThread& getOpeningThread() noexcept    { return openingThread; }
    /** Where a file's identity is taken, off the message thread. */
    FileIdentityCheck& getIdentityCheck() noexcept        { return identityCheck; }
    /** The engine's threads held in calls on each file system. */
    FileSystemAccounting& getFileSystems() noexcept       { return *fileSystems; }

    AudioCueStartClock& getStartClock() noexcept            { return *clock; }

    /** "The sound of <cue> cannot be played: <why>." through the prompts. */
    void tellCannotPlay (const AudioCue& cue, const juce::String& why) const;

    bool hasAudioInputs() override                  { return false; }
    bool hasAudioOutputs() override                 { return true; }
    bool canReceiveMidi() override                  { return false; }
    bool canSendMidi() override                     { return false; }
    juce::String getControllableTypeId() override   { return "AudioCueEngine"; }

    void prepareToPlay (double sampleRate, int blockSize) override;
    /** The device has stopped: stops end at once from now on. */
    void releaseResources() override;
    int getNumPrograms() override                   { return 0; }
    /** Device thread. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

private:
    /** The end of a tick: its starts' file checks are waited for, briefly, and then go on. */
    void settleIdentityChecks();
    AudioCuePlayer* findPlayerToReclaim() const;
    /** A player whose cue waits for its file, holding no sound; the one used longest ago. */
    AudioCuePlayer* findPlayerWaitingForItsFile() const;
    /** A player for a cue: free, or one to reclaim, or one whose cue waits for its file
        (its wait is kept here). None when every player holds a sound. */
    AudioCuePlayer* findPlayerFor (const AudioCue& cue);
    void keepWait (std::shared_ptr<AudioCuePlayer::Wait> wait);
    void waitEnded (AudioCuePlayer::Wait& wait);
    AudioCuePlayer::Wait* findWait (const AudioCue& cue) const;
    void dropWait (AudioCuePlayer::Wait& wait);
    /** Every player holds a sound: says so, naming the folder that sounds wait for, if some do. */
    void tellNoPlayerFor (const AudioCue& cue) const;
    void markUsed (const AudioCuePlayer* player);
    void stopOthersFor (AudioCuePlayer& player);
    void tellUser (const juce::String& title, const juce::String& message) const;

    // Before the threads: jobs on the opening thread hold it too, and threads left
    // behind the file systems.
    std::shared_ptr<AudioCueStartClock> clock { std::make_shared<AudioCueStartClock>() };
    const std::shared_ptr<FileSystemAccounting> fileSystems { std::make_shared<FileSystemAccounting>() };
    AudioCueOpeningThread openingThread { fileSystems };
    FileIdentityCheck identityCheck { fileSystems };
    std::array<std::unique_ptr<AudioCuePlayer>, numPlayers> players;
    std::array<juce::uint64, numPlayers> lastUse {};   // message thread
    std::vector<std::shared_ptr<AudioCuePlayer::Wait>> waits;   // of cues that gave their players up, message thread
    juce::uint64 useCounter = 0;
    UserPrompts* userPrompts = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioCueEngine)
};
