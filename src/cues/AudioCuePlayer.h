#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "cues/AudioCueLevelMatrix.h"
#include "cues/AudioCueOpeningThread.h"
#include "cues/AudioCueStartClock.h"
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
    opens the file through AudioCueFileReader's checks, makes the stream (its own reader
    and a read-ahead ring of about half a second at the device rate), fills it and hands
    it back to the message thread with MessageManager::callAsync, which puts it live
    through an atomic pointer. So no file is opened or decoded on the message thread: a
    start asked for while the file is being opened happens when it arrives, and a
    failure is told through onOpenFailed.
    A loaded player keeps a standby stream cued at the in point: a start puts it live
    at once and asks for the next one in the background, so that after a sound has
    ended or been stopped the next start opens nothing. Each start takes a ticket of the
    engine's AudioCueStartClock, and the device thread begins the stream on the sample
    its group goes at. Streams that have been replaced are freed back on the message
    thread once neither of the other threads holds them.
    Each player has a streaming thread of its own ("AudioFileStreamingThread") that reads
    and resamples ahead into the ring, so a read that hangs (a share or a disk that stops
    answering) costs only this player: when one has not returned within the read-ahead,
    the player drops that sound (it plays silence), leaves the thread to return on its
    own, starts a fresh one and tells onReadStuck.
    A GO plays the file as it is on disk: every stream carries the identity of the file
    it was opened on (device, inode, size, modification time), a start compares the
    standby's with the path's and opens the file again when they differ, and a stream
    stops reading once its file has changed under it. The device thread (processBlock) only copies from the ring and adds with
    gain: it never allocates, reads the disk, locks or notifies. It marks the end of
    playback in an atomic flag, and a timer here turns that into one change message.
*/
class AudioCuePlayer  : public PlainAudioProcessor,
                        public juce::ChangeBroadcaster,
                        private juce::Timer
{
public:
    static constexpr int numOutputs = 8;

    /** Both threads are the engine's and must outlive the player. */
    AudioCuePlayer (juce::TimeSliceThread& streamingThread, AudioCueOpeningThread& openingThread,
                    std::shared_ptr<AudioCueStartClock> startClock);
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

    /** Message thread: a read of the playing file did not return within the read-ahead;
        the sound was dropped. The path is the file's. */
    std::function<void (AudioCuePlayer&, const juce::String& path)> onReadStuck;

    /** What tells one version of a file from another. */
    struct FileIdentity
    {
        juce::uint64 device = 0, inode = 0;
        juce::int64 size = -1, modifiedSeconds = 0, modifiedNanoseconds = 0;

        bool isValid() const noexcept   { return size >= 0; }
        bool operator== (const FileIdentity& o) const noexcept
        {
            return device == o.device && inode == o.inode && size == o.size
                && modifiedSeconds == o.modifiedSeconds && modifiedNanoseconds == o.modifiedNanoseconds;
        }
        bool operator!= (const FileIdentity& o) const noexcept   { return ! operator== (o); }

        /** stat of the path: invalid when there is no file. */
        static FileIdentity ofPath (const juce::String& path);
        /** fstat of an open descriptor. */
        static FileIdentity ofDescriptor (int fd);
    };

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
    /** Stops and drops the file; with releaseCue the binding ends as well. */
    void unload (bool releaseCue);

    /** Resumes when paused, else starts from the cue's in point; while the file is being
        opened, the start waits for it. With StartNotice::toOwner, onStarting is called
        just before the sound starts. */
    void play (StartNotice notice = StartNotice::none);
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
    /** A start waits for the file being opened. Message thread. */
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
    /** How long a read may take before the sound is dropped, in ms (the read-ahead's
        length unless a test shortens it). */
    void setStuckReadLimitMs (int ms) noexcept     { stuckReadLimitMs = ms; }

    /** Tests hold a read here: called before each read ahead (on an opening thread or a
        player's streaming thread), with the file's path. None by default; the caller keeps the function alive
        until no thread is inside it. */
    using ReadHook = std::function<void (const juce::String& path)>;
    static void setReadHookForTests (ReadHook* hook) noexcept;

    /** Streaming threads left behind in a read that did not return, all players. */
    static int getNumStreamingThreadsLeftBehind() noexcept;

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
    class Stream;
    struct Opening;
    struct Streamer;

    void startStreamer();
    void watchStreamer();
    bool isHeldByAStreamer (const Stream* s) const noexcept;
    void timerCallback() override;

    enum class KeepStandby { no, yes };

    /** What a stream was made for, to tell whether it still fits its cue. */
    struct Fit
    {
        juce::String path;
        const void* gains = nullptr;   // whose level matrix it plays with
        double inPoint = 0.0, outPoint = 0.0, deviceRate = 0.0;
        bool looping = false;

        bool operator== (const Fit& other) const noexcept
        {
            return path == other.path && gains == other.gains && inPoint == other.inPoint
                && outPoint == other.outPoint && deviceRate == other.deviceRate
                && looping == other.looping;
        }
    };

    Fit fitFor (const AudioCue& audioCue) const;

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

    static Stream* acquire (const std::atomic<Stream*>& source, std::atomic<Stream*>& hazard) noexcept;

    juce::TimeSliceThread& streamingThread;
    AudioCueOpeningThread& openingThread;
    const std::shared_ptr<AudioCueStartClock> clock;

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
    // The thread reading ahead now, and those left behind in a read that had not returned.
    std::shared_ptr<Streamer> streamer;
    std::vector<std::shared_ptr<Streamer>> abandoned;
    int stuckReadLimitMs = 0;   // 0: the read-ahead's length
    juce::uint64 startSerial = 0;
    std::unique_ptr<Stream> liveOwner;
    std::vector<std::unique_ptr<Stream>> retired;
    // Message thread: the stream the next start puts live, and the request for one.
    std::unique_ptr<Stream> standby;
    std::weak_ptr<Opening> standbyOnItsWay;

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
