#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "cues/AudioCueLevelMatrix.h"
#include "cues/AudioCueOpeningThread.h"
#include "cues/AudioCueStartClock.h"
#include "cues/AudioCueStream.h"
#include "cues/AudioCueStreamer.h"
#include "cues/FileIdentityCheck.h"
#include "engine/PlainAudioProcessor.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class AudioCue;
class Cue;

/** One playback voice of the audio-cue engine: plays the sound file of the audio cue
    bound to it between the cue's in point and end time, once or looping, and adds it
    to the engine's eight outputs with the gains of the cue's level matrix.

    The message thread loads, starts, pauses, stops and moves it. A load or a move asks
    the engine's opening thread (AudioCueOpeningThread) for a new stream: that thread
    opens the file through AudioCueFileReader's checks, makes the stream (AudioCueStream:
    its own reader and a read-ahead ring of about half a second at the device rate),
    fills it and hands it back to the message thread with MessageManager::callAsync,
    which puts it live through an atomic pointer. So no file is opened or decoded on the
    message thread: a start asked for while the file is being opened happens when it
    arrives, and a failure is told through onOpenFailed.
    A loaded player keeps a standby stream cued at the in point: a start puts it live
    and asks for the next one in the background, so that after a sound has ended or been
    stopped the next start opens nothing. A GO plays the file as it is on disk: every
    stream carries the identity of the file it was opened on (FileIdentity), and a start
    has the engine's FileIdentityCheck compare it with the path's on a thread of the
    file's file system: the same, the standby goes; changed, gone or not answering in
    time, the file is opened again and the start waits for it as for any file being
    opened (it joins the sounds started with it late, or fails with a notice). A stream
    also stops reading once its file has changed under it. Each start takes a ticket of
    the engine's AudioCueStartClock, and the device thread begins the stream on the
    sample its group goes at. Streams that have been replaced are freed back on the
    message thread once neither of the other threads holds them.
    The player's own streaming thread (AudioCueStreamer) reads and resamples ahead into
    the ring, so a read that hangs (a share or a disk that stops answering) costs only
    this player. A read that returns late (a disk busy with writing beside it) costs a
    gap: the ring runs dry, the sound goes on in time once the read is back, and
    onRanDry says for how long. One that has not returned within stuckReadMs makes the
    player drop that sound (it plays silence) and tell onReadStuck, and a fresh thread
    serves its next one.
    The device thread (processBlock) only copies from the ring and adds with gain: it
    never allocates, reads the disk, locks or notifies. It marks the end of playback in
    an atomic flag, and a timer here turns that into one change message.
*/
class AudioCuePlayer  : public PlainAudioProcessor,
                        public juce::ChangeBroadcaster,
                        private juce::Timer
{
public:
    static constexpr int numOutputs = 8;

    /** The opening thread and the identity check are the engine's and must outlive the
        player; the file systems are the engine's too, shared with its threads. */
    AudioCuePlayer (AudioCueOpeningThread& openingThread, FileIdentityCheck& identityCheck,
                    std::shared_ptr<AudioCueStartClock> startClock, std::shared_ptr<FileSystemAccounting> fileSystems);
    ~AudioCuePlayer() override;

    /** Message thread: opening the bound cue's file failed, and why (one line). */
    std::function<void (AudioCuePlayer&, const juce::String& why)> onOpenFailed;
    /** Message thread: a start asked for with StartNotice::toOwner is about to happen
        (at once or when the file has been opened); the engine stops the other players
        there when the cue asks for it. */
    std::function<void (AudioCuePlayer&)> onStarting;
    /** Message thread: a start's file came after the sounds started with it had gone;
        it has joined them where they had got to. */
    std::function<void (AudioCuePlayer&)> onCameLate;
    /** Message thread: the file just opened holds less sound than its header gives,
        and the bound cue has not told so yet for this file. */
    std::function<void (AudioCuePlayer&)> onFileHoldsLess;

    /** Message thread: a read of the playing file did not return within stuckReadMs;
        the sound was dropped. The path is the file's. */
    std::function<void (AudioCuePlayer&, const juce::String& path)> onReadStuck;
    /** Message thread: the playing sound ran dry for the milliseconds given (at least
        minDryMsTold), as a read of its file came back late, and plays on in time. */
    std::function<void (AudioCuePlayer&, const juce::String& path, int ms)> onRanDry;

    /** A read of the playing file that has not returned in this time ends the sound. */
    static constexpr int stuckReadMs = 3000;
    /** Gaps shorter than this (a loaded machine's) are not told. */
    static constexpr int minDryMsTold = 100;

    enum class StartNotice { none, toOwner };

    /** Changes the binding in both directions: the cue stops listening to its old
        player, takes the new one (or none), which loads the cue's file and is listened
        to. Message thread (the message-manager lock is taken around it). */
    static juce::Result bindPlayerToCue (AudioCue& cue, AudioCuePlayer* player);

    //==============================================================================
    /** Has the bound cue's file opened and cued at the in point, off the message
        thread; a standby that fits the cue already is kept, and nothing is opened.
        What the path alone shows fails at once (the result says why); what the file
        shows is told through onOpenFailed, and leaves the player unloaded. */
    juce::Result loadCueFile();
    /** The cue's in point, out point or looping changed: a new standby is cued in the
        background when the one there no longer fits. */
    void recue();
    /** Free since its cue's sound played to the end of the file, and still cued for it. */
    bool holdsStandbyFor (const AudioCue& audioCue) const;

private:
    struct Opening;

public:
    /** A cue's wait for its file, taken from the player it waited with (giveUpWait) so
        that the player can serve a cue that can play meanwhile: the file goes on being
        opened (or is opened again, if it was being checked), a start asked for waits with
        it, the start's group waits for it as for any member whose file is late, and once
        the file has come a player takes the wait up (takeUpWait) as though it had waited
        itself. The engine keeps it. Message thread. */
    struct Wait
    {
        juce::WeakReference<Cue> cue;
        bool startPending = false, tellOwner = false;
        juce::uint64 startTicket = 0, startSerial = 0;

        /** The file has come, or failed: fileOpened says which. */
        std::function<void (Wait&)> onFileCame;

        bool fileOpened() const noexcept;
        /** Why the file did not open, in one line. */
        juce::String whyNotOpened() const;
        /** The file's length in seconds, once it has opened. */
        double getFileLengthSeconds() const noexcept;
        /** Whether it is the wait of the cue as it is now: its file, points and levels. */
        bool isFor (const AudioCue& audioCue) const;
        /** A start of the cue is asked for (again): it joins the start clock's tick and its
            file is hurried. */
        void askStart (AudioCueStartClock& clock, AudioCueOpeningThread& openingThread);
        /** The start asked for is given up: the group waits no longer for it. */
        void cancelStart (AudioCueStartClock& clock);

    private:
        friend class AudioCuePlayer;
        std::shared_ptr<Opening> request, result;
    };

    /** Its cue fired has waited for its file past the start clock's late-file bound,
        holding no sound: the wait can be given to the engine, and the player to another
        cue. Message thread. */
    bool isWaitingForItsFile() const;
    /** Gives the cue's wait for its file to the caller and lets the cue go; the player is
        then free. */
    std::shared_ptr<Wait> giveUpWait();
    /** Binds the wait's cue with the file that has come for it, and starts it if its start
        waits. The player is free, or let go of before. */
    void takeUpWait (Wait& wait);

    /** The folder the sound playing waits for: it has run dry, a read of its file not
        back in time. Empty when it has not. Message thread. */
    juce::String getFolderItWaitsFor() const;
    /** Stops and drops the file; with releaseCue the binding ends as well. */
    void unload (bool releaseCue);

    /** Resumes when paused, else starts from the cue's in point; while the file is being
        opened or checked, the start waits for it. With StartNotice::toOwner, onStarting is
        called just before the sound starts. Within a start-together scope (a tick) the
        check of the cued file is waited for by settleIdentityCheck at the scope's end;
        outside one, here, for at most FileIdentityCheck::goWaitMs. */
    void play (StartNotice notice = StartNotice::none);
    /** The check a start waits for, none when it waits for none. Message thread. */
    std::shared_ptr<FileIdentityCheck::Request> getPendingIdentityCheck() const   { return identityCheckRequest; }
    /** The start goes on if its check has come back (the check's own message then finds
        nothing to do). Message thread. */
    void settleIdentityCheck();
    void pause();
    /** Stops where it is; the file and the cue stay. */
    void stop();

    void setPlayPosition (double seconds);
    double getPlayPosition() const;
    /** (position - in point) / (end time - in point), 0 when that span is empty. */
    double getProgress() const;
    double getLengthSeconds() const noexcept;
    juce::int64 getLengthMs() const noexcept;
    /** The length the file's header gives, at least getLengthSeconds. */
    double getDeclaredLengthSeconds() const noexcept;
    /** The file's channel count, 1 without a file. */
    int getNumChannels() const noexcept;

    bool isLoaded() const noexcept      { return loaded.load(); }
    bool isCued() const noexcept        { return cued.load(); }
    bool isPaused() const noexcept      { return paused.load(); }
    /** A new stream has been asked for and has not arrived yet. Message thread. */
    bool isOpening() const noexcept     { return openingStandby || openingLive; }
    /** A start waits for the check of its cued file. Message thread. */
    bool isCheckingFile() const noexcept { return identityCheckRequest != nullptr; }
    /** A start waits for the file being opened or checked. Message thread. */
    bool isStartPending() const noexcept { return startPending; }
    /** Paused, stopping, playing or about to start: the player holds a sound in some
        way. Message thread. */
    bool isActive() const noexcept;
    /** Playing, paused or about to start, but not being stopped: a position that means
        something to the operator. Message thread. */
    bool isHoldingASound() const noexcept               { return isActive() && ! stopping.load(); }

    Cue* getCue() const;
    /** Binds the cue; loads its file when it lives, else unloads keeping the binding. */
    juce::Result setCue (Cue* newCue);

    /** When each start was asked for: starts of one tick share the number (see
        AudioCueStartClock::takeStartSerial); 0 before the first. Message thread. */
    juce::uint64 getStartSerial() const noexcept  { return startSerial; }
    /** How long a read may take before the sound is dropped, in ms (stuckReadMs unless
        a test shortens it). */
    void setStuckReadLimitMs (int ms) noexcept     { stuckReadLimitMs = ms; }

    /** This player's streaming threads left behind in reads that have not returned. */
    int getNumStreamingThreadsLeftBehind() const noexcept  { return streamer.getNumLeftBehind(); }

    /** Blocks the device thread found less read ahead than it needed (for the benchmark). */
    juce::int64 getNumUnderruns() const noexcept  { return underruns.load(); }
    /** Frames read ahead and not yet played; 0 without a stream. Message thread. */
    int getNumFramesReadAhead() const;
    /** True when no stream is being opened and the next numFrames frames are read ahead,
        or all that is left of the sound, or there is no stream. Message thread. */
    bool isReadAheadReady (int numFrames) const;
    /** Frees replaced streams that no other thread holds any more; the timer calls it. */
    void collectGarbage();

    //==============================================================================
    const juce::String getName() const override         { return "AudioCuePlayer"; }
    void prepareToPlay (double sampleRate, int blockSize) override;
    /** Device thread: adds the sound into the buffer. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    int getNumPrograms() override                       { return 0; }

private:
    using Stream = AudioCueStream;
    using Fit = AudioCueStream::Fit;

    void watchStreamer();
    void watchDrySpell();
    bool isHeldByAStreamer (const Stream* s) const noexcept    { return streamer.isHolding (s); }
    void timerCallback() override;

    enum class KeepStandby { no, yes };

    Fit fitFor (const AudioCue& audioCue) const;
    /** The standby fits the start: it goes once the file is checked to be the same. */
    void startCheckedStandby (bool tellOwner);
    /** The start waits for a standby opened anew (one on its way, or one asked for now). */
    void waitForFileOpenedAgain();
    void identityChecked (const std::shared_ptr<FileIdentityCheck::Request>& request);
    /** A start that waited for its file has it now. */
    void startPendingWith (std::unique_ptr<Stream> stream, juce::int64 joinOffset);

    AudioCue* getAudioCue() const;
    std::shared_ptr<Opening> makeRequest() const;
    /** Asks the opening thread for a stream of the file from startSeconds; it replaces
        the live one when it arrives. */
    void requestStream (double startSeconds);
    /** Asks for a stream cued at the in point, for the next start. */
    void requestStandby (AudioCueOpeningThread::Urgency urgency, bool armsCue);
    /** Message thread: the opening thread is done with a request. */
    void openingFinished (Opening& done);
    void openingFailed (const juce::String& why);
    void takeFileDetails (const Opening& done);
    void unload (bool releaseCue, KeepStandby keep);
    void dropStandby();
    void cancelPendingStart();
    bool standbyFits() const;
    bool standbyOnItsWayFits() const;
    void startStream (std::unique_ptr<Stream> stream);
    void publish (std::unique_ptr<Stream> stream);
    void handleEndOfStream();
    void forgetFile() noexcept;

    AudioCueOpeningThread& openingThread;
    FileIdentityCheck& identityCheck;
    const std::shared_ptr<AudioCueStartClock> clock;
    const std::shared_ptr<FileSystemAccounting> fileSystems;

    // Written by the message thread, read by the device thread.
    std::atomic<bool> loaded { false }, cued { false }, paused { false }, playing { false };
    // Set by the message thread, cleared by the device thread: the next block is left out.
    std::atomic<bool> stopping { false };
    // Set by the device thread when the live stream has played its last frame.
    std::atomic<bool> endPending { false };
    std::atomic<bool> rateChanged { false };
    std::atomic<double> deviceRate { 44100.0 };
    std::atomic<juce::int64> underruns { 0 };

    // The stream the device and streaming threads play; each holds the one it uses in
    // its hazard slot, so the message thread frees only streams nobody holds.
    std::atomic<Stream*> live { nullptr };
    std::atomic<Stream*> deviceHolds { nullptr };
    AudioCueStreamer streamer;
    int stuckReadLimitMs = 0;   // 0: stuckReadMs
    // The live stream's dry spell as the timer last saw it.
    const Stream* dryStream = nullptr;
    juce::int64 dryMissedTold = 0, dryMissedSeen = 0;
    juce::uint64 startSerial = 0;
    std::unique_ptr<Stream> liveOwner;
    std::vector<std::unique_ptr<Stream>> retired;
    // Message thread: the stream the next start puts live, and the request for one.
    std::unique_ptr<Stream> standby;
    std::weak_ptr<Opening> standbyOnItsWay;
    // The standby a start has put aside while its file is checked, and the check.
    std::unique_ptr<Stream> standbyBeingChecked;
    std::shared_ptr<FileIdentityCheck::Request> identityCheckRequest;

    // Message thread.
    juce::WeakReference<Cue> cue;
    juce::WeakReference<AudioCueLevelMatrix> levels;
    juce::File file;
    double fileRate = 0.0;
    juce::int64 fileLength = 0, fileDeclaredLength = 0;
    int fileChannels = 0;
    double endTime = 0.0, inPoint = 0.0, outPoint = 0.0;
    bool looping = false;
    bool openingStandby = false, openingLive = false, startPending = false, tellOwnerAtStart = false;
    juce::uint64 startTicket = 0;   // of the start waiting for its file
    // The newest requests; earlier ones arriving late are dropped.
    juce::uint64 liveRequestCount = 0, standbyRequestCount = 0;
    juce::WeakReference<Cue> releasedCue;   // whose sound ended at the file's end here

    JUCE_DECLARE_WEAK_REFERENCEABLE (AudioCuePlayer)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioCuePlayer)
};
