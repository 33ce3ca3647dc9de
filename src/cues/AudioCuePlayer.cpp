#include "cues/AudioCuePlayer.h"

#include "cues/AudioCue.h"
#include "cues/AudioCueFileReader.h"
#include "engine/DebugLog.h"

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace
{
    // About half a second of sound at the device rate is kept read ahead per player.
    constexpr double readAheadSeconds = 0.5;
    constexpr int minRingFrames = 8192;
    // What one visit of the streaming thread reads at most, so that one player's
    // decoding does not hold up the others'.
    constexpr int chunkFrames = 4096;
    // What a file opened for a start that waits is filled with before it is handed over.
    constexpr int startFillFrames = 2 * chunkFrames;
    // How long a late file's hand-over to the device is reckoned to take, so that it
    // is made from about where the sounds started with it will be.
    constexpr double handOverSeconds = 0.05;
    // Streaming threads left behind in reads that never returned, at most this many for
    // all players: past it a stuck player waits for its own thread to come back.
    constexpr int maxStreamingThreadsLeftBehind = 16;
    std::atomic<int> streamingThreadsLeftBehind { 0 };
    std::atomic<AudioCuePlayer::ReadHook*> readHook { nullptr };

    /** Reads only the length of a cue's file, for a cue that lost its player before the
        player had opened the file, and hands it to the cue if it is still there. */
    struct LengthJob  : AudioCueOpeningThread::Job
    {
        juce::WeakReference<Cue> cue;
        juce::String path;

        void perform (juce::AudioFormatManager& formats) override
        {
            juce::String whyNot;   // said by the player that plays it, when one does

            if (auto reader = AudioCueFileReader::open (juce::File (path), formats, whyNot))
            {
                const auto seconds = reader->sampleRate > 0.0 ? (double) reader->lengthInSamples / reader->sampleRate : 0.0;

                juce::MessageManager::callAsync ([target = cue, p = path, seconds]
                {
                    if (auto* audioCue = dynamic_cast<AudioCue*> (target.get()))
                        audioCue->fileLengthRead (p, seconds);
                });
            }
        }

        juce::String describe() const override   { return "the length of \"" + path + "\""; }
    };
}

//==============================================================================
namespace
{
    AudioCuePlayer::FileIdentity identityFrom (const struct stat& info)
    {
        AudioCuePlayer::FileIdentity id;
        id.device = (juce::uint64) info.st_dev;
        id.inode = (juce::uint64) info.st_ino;
        id.size = (juce::int64) info.st_size;
        id.modifiedSeconds = (juce::int64) info.st_mtim.tv_sec;
        id.modifiedNanoseconds = (juce::int64) info.st_mtim.tv_nsec;
        return id;
    }
}

AudioCuePlayer::FileIdentity AudioCuePlayer::FileIdentity::ofPath (const juce::String& path)
{
    struct stat info {};
    return path.isNotEmpty() && ::stat (path.toRawUTF8(), &info) == 0 ? identityFrom (info) : FileIdentity();
}

AudioCuePlayer::FileIdentity AudioCuePlayer::FileIdentity::ofDescriptor (int fd)
{
    struct stat info {};
    return fd >= 0 && ::fstat (fd, &info) == 0 ? identityFrom (info) : FileIdentity();
}

//==============================================================================
/** One run through the file from a start frame: its own reader, a ring of frames at
    the device rate, and the counts that say where in the file a played frame lies.
    The file-opening thread makes and fills it before handing it over; after that only
    the streaming thread writes the ring and only the device thread reads it.
*/
class AudioCuePlayer::Stream
{
public:
    Stream (std::unique_ptr<juce::AudioFormatReader> r, std::shared_ptr<const AudioCueLevelMatrix::Gains> g,
            double rateOfDevice, juce::int64 start, juce::int64 in, juce::int64 end, bool shouldLoop)
        : reader (std::move (r)), gains (std::move (g)),
          fileRate (reader->sampleRate > 0 ? reader->sampleRate : rateOfDevice), deviceRate (rateOfDevice),
          numChannels (juce::jlimit (1, numOutputs, (int) reader->numChannels)),
          startFrame (start), inFrame (in), endFrame (end),
          ringFrames (juce::jmax (minRingFrames, (int) std::ceil (deviceRate * readAheadSeconds))),
          fifo (ringFrames + 1)
    {
        firstFrames = deviceFramesFor (endFrame - startFrame);
        loopFrames = deviceFramesFor (endFrame - inFrame);
        looping = shouldLoop && loopFrames > 0;

        ring.setSize (numChannels, ringFrames + 1);
        ring.clear();
        channels = ring.getArrayOfWritePointers();

        if (! juce::approximatelyEqual (fileRate, deviceRate))
        {
            segment = std::make_unique<SegmentSource> (*reader, numChannels);
            resampler = std::make_unique<juce::ResamplingAudioSource> (segment.get(), false, numChannels);
            resampler->setResamplingRatio (fileRate / deviceRate);
            resampler->prepareToPlay (chunkFrames, deviceRate);
            chunk.setSize (numChannels, chunkFrames);
        }

        beginPass (startFrame);
    }

    ~Stream()
    {
        resampler.reset();

        if (fd >= 0)
            ::close (fd);
    }

    /** Keeps the descriptor the file's identity was taken from, to tell when the file
        is written over in place: its header would no longer fit its bytes. */
    void watchFile (int descriptor, const FileIdentity& id) noexcept
    {
        fd = descriptor;
        identity = id;
    }

    /** Streaming thread (or the file-opening thread before the hand-over): reads up to
        maxFrames more into the ring. Nothing more is read once the file has changed. */
    void fill (int maxFrames)
    {
        if (auto* hook = readHook.load())
            (*hook) (fit.path);

        if (fd >= 0 && ! writingDone.load (std::memory_order_relaxed) && FileIdentity::ofDescriptor (fd) != identity)
        {
            fileChanged.store (true);
            writingDone.store (true);
        }

        int total = 0;

        while (total < maxFrames && ! writingDone.load (std::memory_order_relaxed))
        {
            const auto leftInPass = (firstPass ? firstFrames : loopFrames) - writtenInPass;

            if (leftInPass <= 0)
            {
                if (! looping)
                {
                    writingDone.store (true);
                    break;
                }

                firstPass = false;
                beginPass (inFrame);
                continue;
            }

            const auto free = fifo.getFreeSpace();

            if (free <= 0)
                break;

            const auto n = (int) juce::jmin ((juce::int64) (maxFrames - total), (juce::int64) free,
                                             leftInPass, (juce::int64) chunkFrames);
            write (n);
            writtenInPass += n;
            total += n;
        }
    }

    /** Device thread: adds the frames due in this block into the buffer's outputs and
        returns true when the stream has just played its last frame. The stream's first
        frame sounds on the sample its start ticket went at (plus its join offset), and
        every later frame that many samples on: frames due earlier (a late file joining
        the others, or read-ahead that fell short) are passed over, so the sound stays
        in step with those started with it. */
    bool render (juce::AudioBuffer<float>& buffer, int numSamples, const AudioCueStartClock& clock,
                 std::atomic<juce::int64>& underruns) noexcept
    {
        auto done = consumed.load (std::memory_order_relaxed);

        if (auto ticket = startTicket.load (std::memory_order_acquire); ticket != 0)
        {
            const auto released = clock.releaseSampleOf (ticket);

            if (released == AudioCueStartClock::notYet)
                return false;   // its group has not gone yet

            anchor = released + joinOffset - done;
            startTicket.compare_exchange_strong (ticket, 0);
        }

        const auto blockStart = clock.getBlockStart();
        const auto left = looping ? std::numeric_limits<juce::int64>::max() : firstFrames - done;
        const auto behind = juce::jmin (blockStart - (anchor + done), left);

        if (behind > 0)
        {
            const auto skipped = (int) juce::jmin (behind, (juce::int64) fifo.getNumReady());
            fifo.finishedRead (skipped);
            done += skipped;
            consumed.store (done, std::memory_order_release);

            if (skipped < behind)
            {
                underruns.fetch_add (1, std::memory_order_relaxed);
                return false;
            }
        }

        const auto offset = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, anchor + done - blockStart);
        auto wanted = (juce::int64) (numSamples - offset);

        if (! looping)
            wanted = juce::jmin (wanted, firstFrames - done);

        const auto ready = (int) juce::jmin (wanted, (juce::int64) fifo.getNumReady());

        if (ready < wanted)
            underruns.fetch_add (1, std::memory_order_relaxed);

        if (ready > 0)
        {
            int start1, size1, start2, size2;
            fifo.prepareToRead (ready, start1, size1, start2, size2);
            const auto outputs = juce::jmin (numOutputs, buffer.getNumChannels());

            for (int i = 0; i < outputs; ++i)
            {
                const auto gain = gains->getChannelGain (i);

                if (gain == 0.0f)
                    continue;

                auto* out = buffer.getWritePointer (i, offset);
                const auto* source = channels[i % numChannels];

                juce::FloatVectorOperations::addWithMultiply (out, source + start1, gain, size1);

                if (size2 > 0)
                    juce::FloatVectorOperations::addWithMultiply (out + size1, source + start2, gain, size2);
            }

            fifo.finishedRead (ready);
        }

        consumed.store (done + ready, std::memory_order_release);

        if (! looping && done + ready >= firstFrames && ! ended.load (std::memory_order_relaxed))
        {
            ended.store (true, std::memory_order_release);
            return true;
        }

        return false;
    }

    /** Message thread, before the device thread renders the stream (again): its first
        frame, or the next one after a pause, sounds where the ticket's group goes,
        joinOffsetFrames later. */
    void startWith (juce::uint64 ticket, juce::int64 joinOffsetFrames = 0) noexcept
    {
        joinOffset = joinOffsetFrames;
        startTicket.store (ticket, std::memory_order_release);
    }

    Fit fit;
    FileIdentity identity;   // of the file the stream was opened on

    /** The file position in seconds of the next frame to be played. */
    double getPositionSeconds() const noexcept
    {
        const auto done = consumed.load (std::memory_order_acquire);

        if (done < firstFrames || ! looping)
            return (double) startFrame / fileRate + (double) juce::jmin (done, firstFrames) / deviceRate;

        return (double) inFrame / fileRate + (double) ((done - firstFrames) % loopFrames) / deviceRate;
    }

    int getNumReady() const noexcept                { return fifo.getNumReady(); }
    bool isFull() const noexcept                    { return writingDone.load() || fifo.getFreeSpace() == 0; }
    bool isWritingDone() const noexcept             { return writingDone.load(); }
    bool hasEnded() const noexcept                  { return ended.load (std::memory_order_acquire); }
    bool hasStarted() const noexcept                { return consumed.load() > 0; }
    bool endsAtFileEnd() const noexcept             { return endFrame >= reader->lengthInSamples; }
    /** The file was written over after it was opened; reading stopped there. */
    bool hasFileChanged() const noexcept            { return fileChanged.load(); }
    double getDeviceRate() const noexcept           { return deviceRate; }

    juce::int64 startFrameInFile() const noexcept   { return startFrame; }
    juce::int64 endFrameInFile() const noexcept     { return endFrame; }

    std::unique_ptr<juce::AudioFormatReader> reader;

private:
    /** Reads the file from a position and pads with silence beyond the pass's end, for
        the resampler, which looks a few frames ahead. */
    struct SegmentSource  : juce::AudioSource
    {
        SegmentSource (juce::AudioFormatReader& r, int channelCount) : source (r), numChannels (channelCount) {}

        void prepareToPlay (int, double) override   {}
        void releaseResources() override            {}

        void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
        {
            const auto available = (int) juce::jlimit ((juce::int64) 0, (juce::int64) info.numSamples, limit - position);
            info.clearActiveBufferRegion();

            if (available > 0)
            {
                float* dest[numOutputs] = {};

                for (int c = 0; c < juce::jmin (numChannels, info.buffer->getNumChannels()); ++c)
                    dest[c] = info.buffer->getWritePointer (c, info.startSample);

                source.read (dest, juce::jmin (numChannels, info.buffer->getNumChannels()), position, available);
            }

            position += info.numSamples;
        }

        juce::AudioFormatReader& source;
        const int numChannels;
        juce::int64 position = 0, limit = 0;
    };

    juce::int64 deviceFramesFor (juce::int64 fileFrames) const noexcept
    {
        if (fileFrames <= 0)
            return 0;

        if (resamplerNeeded())
            return (juce::int64) std::llround ((double) fileFrames * deviceRate / fileRate);

        return fileFrames;
    }

    bool resamplerNeeded() const noexcept   { return ! juce::approximatelyEqual (fileRate, deviceRate); }

    void beginPass (juce::int64 fromFrame)
    {
        readPosition = fromFrame;
        writtenInPass = 0;

        if (segment != nullptr)
        {
            segment->position = fromFrame;
            segment->limit = endFrame;
            resampler->flushBuffers();
        }
    }

    void write (int n)
    {
        int start1, size1, start2, size2;
        fifo.prepareToWrite (n, start1, size1, start2, size2);

        if (resampler != nullptr)
        {
            resampler->getNextAudioBlock (juce::AudioSourceChannelInfo (&chunk, 0, n));

            for (int c = 0; c < numChannels; ++c)
            {
                juce::FloatVectorOperations::copy (channels[c] + start1, chunk.getReadPointer (c), size1);

                if (size2 > 0)
                    juce::FloatVectorOperations::copy (channels[c] + start2, chunk.getReadPointer (c, size1), size2);
            }
        }
        else
        {
            readInto (start1, size1);

            if (size2 > 0)
                readInto (start2, size2);
        }

        fifo.finishedWrite (size1 + size2);
    }

    void readInto (int ringStart, int count)
    {
        float* dest[numOutputs] = {};

        for (int c = 0; c < numChannels; ++c)
            dest[c] = channels[c] + ringStart;

        // A failed read (a file cut short on disk) leaves silence rather than old frames.
        if (! reader->read (dest, numChannels, readPosition, count))
            for (int c = 0; c < numChannels; ++c)
                juce::FloatVectorOperations::clear (dest[c], count);

        readPosition += count;
    }

    std::shared_ptr<const AudioCueLevelMatrix::Gains> gains;
    const double fileRate, deviceRate;
    const int numChannels;
    const juce::int64 startFrame, inFrame, endFrame;
    juce::int64 firstFrames = 0, loopFrames = 0;
    bool looping = false;

    const int ringFrames;
    juce::AudioBuffer<float> ring;
    float* const* channels = nullptr;
    juce::AbstractFifo fifo;

    // Streaming thread.
    std::unique_ptr<SegmentSource> segment;
    std::unique_ptr<juce::ResamplingAudioSource> resampler;
    juce::AudioBuffer<float> chunk;
    juce::int64 readPosition = 0, writtenInPass = 0;
    bool firstPass = true;
    std::atomic<bool> writingDone { false }, fileChanged { false };
    int fd = -1;

    // Set by the message thread while the device thread does not render the stream,
    // taken by the device thread; the join offset goes with it.
    std::atomic<juce::uint64> startTicket { AudioCueStartClock::atOnce };
    juce::int64 joinOffset = 0;

    // Device thread.
    juce::int64 anchor = 0;   // the sample on which frame 0 sounds (or would have)
    std::atomic<juce::int64> consumed { 0 };
    std::atomic<bool> ended { false };
};

//==============================================================================
/** One request to the opening thread: what to open and from where, made on the message
    thread; the stream or the reason it failed, made on the opening thread; handed back
    to the message thread, which alone looks at it then.
*/
struct AudioCuePlayer::Opening  : AudioCueOpeningThread::Job,
                                  std::enable_shared_from_this<Opening>
{
    enum class Purpose { standby, live };

    juce::WeakReference<AudioCuePlayer> player;
    Purpose purpose = Purpose::standby;
    juce::uint64 number = 0;
    juce::File file;
    Fit fit;
    double startSeconds = -1.0, inPoint = 0.0, outPoint = 0.0, deviceRate = 44100.0;
    bool looping = false;
    std::shared_ptr<const AudioCueLevelMatrix::Gains> gains;
    std::shared_ptr<const AudioCueStartClock> clock;

    // Message thread: the standby cues the player when it arrives.
    bool armsCue = false;
    // A start waiting for this standby; set by the message thread while the job waits.
    std::atomic<juce::uint64> startTicket { 0 };

    std::unique_ptr<Stream> stream;
    juce::String error;
    double fileRate = 0.0;
    juce::int64 fileLength = 0, fileDeclaredLength = 0;
    int fileChannels = 0;
    juce::int64 joinOffset = 0;

    /** Opening thread. */
    void perform (juce::AudioFormatManager& formats) override
    {
        open (formats);

        // The player looks at the result on the message thread, if it is still there;
        // the request, its stream and its reader are freed there too.
        juce::MessageManager::callAsync ([done = shared_from_this()]
        {
            if (auto* p = done->player.get(); p != nullptr && ! done->wasGivenUp)
                p->openingFinished (*done);
        });
    }

    /** Message thread: the file took too long. The player hears of it as of any file
        that cannot be opened, through a result of its own: perform may still be
        writing this one. */
    void givenUp() override
    {
        wasGivenUp = true;

        auto refusal = std::make_shared<Opening>();
        refusal->number = number;
        refusal->startSeconds = startSeconds;
        refusal->purpose = purpose;
        refusal->error = "the file \"" + file.getFullPathName() + "\" was still opening after "
                         + juce::String (AudioCueOpeningThread::jobTimeLimitMs / 1000) + " seconds";

        if (auto* p = player.get())
            p->openingFinished (*refusal);
    }

    bool wasGivenUp = false;   // message thread

    juce::String describe() const override   { return "opening \"" + file.getFullPathName() + "\""; }

    void open (juce::AudioFormatManager& formats)
    {
        // The identity is taken from a descriptor of its own, and the file the reader
        // opened is checked to be that one: replaced in between, it is opened again.
        std::unique_ptr<AudioCueFileReader> reader;
        int watched = -1;
        FileIdentity id;

        for (int attempt = 0; attempt < 3 && reader == nullptr; ++attempt)
        {
            watched = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            id = FileIdentity::ofDescriptor (watched);
            reader = AudioCueFileReader::open (file, formats, error);

            if (reader == nullptr)
                break;

            if (watched >= 0 && id.isValid() && FileIdentity::ofPath (file.getFullPathName()) == id)
                break;

            reader.reset();
            error = "the file \"" + file.getFullPathName() + "\" kept changing while it was being opened";

            if (watched >= 0)
                ::close (watched);

            watched = -1;
        }

        if (reader == nullptr)
        {
            if (watched >= 0)
                ::close (watched);

            return;
        }

        fileRate = reader->sampleRate;
        fileLength = reader->lengthInSamples;
        fileDeclaredLength = reader->getDeclaredLength();
        fileChannels = (int) reader->numChannels;

        const auto toFrame = [this] (double seconds)
        {
            if (! std::isfinite (seconds) || seconds <= 0.0)
                return (juce::int64) 0;

            return (juce::int64) juce::jmin ((double) fileLength, std::round (seconds * fileRate));
        };

        const auto end = outPoint > 0.0 ? juce::jlimit ((juce::int64) 0, fileLength, toFrame (outPoint)) : fileLength;
        const auto in = juce::jlimit ((juce::int64) 0, end, toFrame (inPoint));
        auto start = startSeconds < 0.0 ? in : juce::jlimit ((juce::int64) 0, end, toFrame (startSeconds));

        // The sounds started with this one have gone without it: it starts where they
        // will have got to by the time it is handed over, and joins them exactly there.
        if (const auto ticket = startTicket.load(); ticket != 0 && clock != nullptr)
        {
            const auto released = clock->getReleaseSample (ticket);

            if (released != AudioCueStartClock::notYet && fileRate > 0.0)
            {
                const auto lead = (juce::int64) (handOverSeconds * deviceRate);
                joinOffset = juce::jmax ((juce::int64) 0, clock->getNextBlockStart() - released + lead);
                auto fileOffset = (juce::int64) std::llround ((double) joinOffset * fileRate / deviceRate);

                if (looping && end > in)
                    fileOffset %= (end - in);

                start = juce::jmin (end, in + fileOffset);
            }
        }

        stream = std::make_unique<Stream> (std::move (reader), gains, deviceRate, start, in, end, looping);
        stream->fit = fit;
        stream->identity = id;
        stream->watchFile (watched, id);

        // A start that waits takes what it needs to begin; the streaming thread reads
        // the rest once it plays. A standby is filled in full: nothing fills it later.
        stream->fill (urgency == AudioCueOpeningThread::Urgency::start ? startFillFrames : std::numeric_limits<int>::max());
    }
};

//==============================================================================
/** A player's own streaming thread and what it shares with the player. The thread
    holds it for as long as it runs, and touches nothing of the player: it reads the
    stream the player hands it here. A thread left behind in a read that does not return
    keeps the stream it reads alive here, should the player go meanwhile.
*/
struct AudioCuePlayer::Streamer
{
    std::atomic<Stream*> current { nullptr };   // what to read ahead; set by the player
    std::atomic<Stream*> holds { nullptr };     // what the thread reads now (its hazard slot)
    std::atomic<juce::uint32> visitStartedMs { 0 };   // 0 while not reading
    std::atomic<bool> quit { false }, exited { false };
    juce::WaitableEvent wake, finished;
    std::thread thread;
    juce::String path;   // message thread: what it was reading when left behind

    // Streams the player handed over when it went while this thread still read one.
    std::vector<std::unique_ptr<Stream>> keptAlive;

    static void run (std::shared_ptr<Streamer> self)
    {
        juce::Thread::setCurrentThreadName ("AudioFileStreamingThread");

        while (! self->quit.load())
        {
            auto* s = acquire (self->current, self->holds);
            auto wait = 100;

            if (s != nullptr)
            {
                self->visitStartedMs.store (juce::jmax ((juce::uint32) 1, juce::Time::getMillisecondCounter()));

                s->fill (chunkFrames * 2);
                self->visitStartedMs.store (0);
                wait = s->isFull() ? 20 : 1;
            }

            self->holds.store (nullptr);
            self->wake.wait (wait);
        }

        self->exited.store (true);
        self->finished.signal();
    }
};

void AudioCuePlayer::setReadHookForTests (ReadHook* hook) noexcept
{
    readHook.store (hook);
}

int AudioCuePlayer::getNumStreamingThreadsLeftBehind() noexcept
{
    return streamingThreadsLeftBehind.load();
}

AudioCuePlayer::AudioCuePlayer (juce::TimeSliceThread& thread, AudioCueOpeningThread& opener,
                                std::shared_ptr<AudioCueStartClock> startClock)
    : PlainAudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::discreteChannels (numOutputs), true)),
      streamingThread (thread),
      openingThread (opener),
      clock (std::move (startClock))
{
    jassert (clock != nullptr);
    startStreamer();
}

AudioCuePlayer::~AudioCuePlayer()
{
    stopTimer();

    if (startPending)
        clock->memberLeft (startTicket);

    masterReference.clear();
    live.store (nullptr);

    if (streamer != nullptr)
    {
        streamer->current.store (nullptr);
        streamer->quit.store (true);
        streamer->wake.signal();

        if (streamer->finished.wait (200))
            streamer->thread.join();
        else
        {
            streamer->thread.detach();
            abandoned.push_back (std::move (streamer));
        }
    }

    // A thread still in a read keeps that stream: it frees it when it returns.
    std::vector<std::unique_ptr<Stream>> all;
    all.push_back (std::move (liveOwner));
    all.push_back (std::move (standby));

    for (auto& r : retired)
        all.push_back (std::move (r));

    for (auto& a : abandoned)
        if (! a->exited.load())
            for (auto& held : all)
                if (held != nullptr && a->holds.load() == held.get())
                    a->keptAlive.push_back (std::move (held));

    all.clear();
    retired.clear();
}

void AudioCuePlayer::startStreamer()
{
    streamer = std::make_shared<Streamer>();
    streamer->current.store (live.load());
    streamer->thread = std::thread (Streamer::run, streamer);
}

bool AudioCuePlayer::isHeldByAStreamer (const Stream* s) const noexcept
{
    if (streamer != nullptr && streamer->holds.load() == s)
        return true;

    for (auto& a : abandoned)
        if (a->holds.load() == s)
            return true;

    return false;
}

void AudioCuePlayer::watchStreamer()
{
    // Threads left behind that have come back end; they hold nothing any more.
    abandoned.erase (std::remove_if (abandoned.begin(), abandoned.end(), [] (const std::shared_ptr<Streamer>& a)
                                     {
                                         if (! a->exited.load())
                                             return false;

                                         writeToDebugLog ("AudioFileStreamingThread left behind has returned from \"" + a->path + "\"");
                                         --streamingThreadsLeftBehind;
                                         return true;
                                     }),
                     abandoned.end());

    if (streamer == nullptr)
    {
        if (streamingThreadsLeftBehind.load() < maxStreamingThreadsLeftBehind)
            startStreamer();

        return;
    }

    const auto started = streamer->visitStartedMs.load();
    auto* s = streamer->holds.load();

    if (started == 0 || s == nullptr)
        return;

    const auto limit = stuckReadLimitMs > 0 ? stuckReadLimitMs : (int) (readAheadSeconds * 1000.0);

    if (juce::Time::getMillisecondCounter() - started < (juce::uint32) limit)
        return;

    // The read has not returned for as long as the ring lasts: the sound is dropped (the
    // player falls silent), the thread is left to come back on its own, and a fresh one
    // reads for this player's next sound, unless too many are stuck already.
    const auto path = file.getFullPathName();
    const auto wasLive = s == liveOwner.get();
    streamer->path = path;
    streamer->quit.store (true);
    streamer->current.store (nullptr);
    streamer->thread.detach();
    abandoned.push_back (std::move (streamer));
    ++streamingThreadsLeftBehind;
    writeToDebugLog ("AudioFileStreamingThread left behind, a read of \"" + path + "\" did not return");

    if (wasLive)
    {
        playing = false;
        cued = false;
        paused = false;
        publish (nullptr);
    }

    if (streamingThreadsLeftBehind.load() < maxStreamingThreadsLeftBehind)
        startStreamer();

    if (! wasLive)
        return;

    sendChangeMessage();

    if (onReadStuck != nullptr)
        onReadStuck (*this, path);
}

//==============================================================================
juce::Result AudioCuePlayer::bindPlayerToCue (AudioCue& cue, AudioCuePlayer* player)
{
    const juce::MessageManagerLock lock;

    if (auto* old = cue.getPlayer())
        old->removeChangeListener (&cue);

    cue.setPlayerReference (player);

    if (player == nullptr)
        return juce::Result::ok();

    const auto result = player->setCue (&cue);
    player->addChangeListener (&cue);
    return result;
}

Cue* AudioCuePlayer::getCue() const
{
    return cue.get();
}

AudioCue* AudioCuePlayer::getAudioCue() const
{
    return dynamic_cast<AudioCue*> (cue.get());
}

juce::Result AudioCuePlayer::setCue (Cue* newCue)
{
    cue = newCue;

    if (newCue == nullptr)
    {
        unload (false);
        return juce::Result::ok();
    }

    return loadCueFile();
}

bool AudioCuePlayer::holdsStandbyFor (const AudioCue& audioCue) const
{
    return releasedCue.get() == &audioCue && standby != nullptr && standby->fit == fitFor (audioCue);
}

//==============================================================================
AudioCuePlayer::Fit AudioCuePlayer::fitFor (const AudioCue& audioCue) const
{
    Fit f;
    f.path = audioCue.getAudioFileName();
    f.gains = audioCue.getLevelMatrix().getSharedGains().get();
    f.inPoint = audioCue.getInPoint();
    f.outPoint = audioCue.getOutPoint();
    f.looping = audioCue.isLooping();
    f.deviceRate = deviceRate.load();
    return f;
}

bool AudioCuePlayer::standbyFits() const
{
    auto* audioCue = getAudioCue();
    return audioCue != nullptr && standby != nullptr && ! standby->hasStarted() && standby->fit == fitFor (*audioCue);
}

bool AudioCuePlayer::standbyOnItsWayFits() const
{
    auto* audioCue = getAudioCue();
    auto request = standbyOnItsWay.lock();
    return audioCue != nullptr && openingStandby && request != nullptr && request->fit == fitFor (*audioCue);
}

juce::Result AudioCuePlayer::loadCueFile()
{
    unload (false, KeepStandby::yes);
    paused = false;
    stopping = false;

    auto* audioCue = getAudioCue();

    if (audioCue == nullptr)
    {
        dropStandby();
        forgetFile();
        return juce::Result::fail ("no audio cue is bound to the player");
    }

    levels = &audioCue->getLevelMatrix();
    inPoint = audioCue->getInPoint();
    outPoint = audioCue->getOutPoint();
    looping = audioCue->isLooping();

    const auto path = audioCue->getAudioFileName();
    const auto whyNot = AudioCueFileReader::checkPath (path);

    if (whyNot.isNotEmpty())
    {
        dropStandby();
        forgetFile();
        return juce::Result::fail (whyNot);
    }

    releasedCue = nullptr;

    // The file is cued already, or on its way: nothing is opened again.
    if (standbyFits())
    {
        loaded = true;
        cued = true;
        endTime = outPoint > 0.0 ? juce::jmin (outPoint, getLengthSeconds()) : getLengthSeconds();
        startTimerHz (50);
        audioCue->playerOpened();
        return juce::Result::ok();
    }

    if (standbyOnItsWayFits())
    {
        if (auto request = standbyOnItsWay.lock())
            request->armsCue = true;

        return juce::Result::ok();
    }

    dropStandby();
    forgetFile();
    file = juce::File (path);
    requestStandby (AudioCueOpeningThread::Urgency::cue, true);
    return juce::Result::ok();
}

void AudioCuePlayer::recue()
{
    auto* audioCue = getAudioCue();

    if (audioCue == nullptr || ! (loaded.load() || openingStandby) || standbyFits() || standbyOnItsWayFits())
        return;

    // Cued or not, the player stays so: only the stream it would start with changes.
    standby.reset();
    requestStandby (AudioCueOpeningThread::Urgency::cue, cued.load());
}

void AudioCuePlayer::forgetFile() noexcept
{
    file = juce::File();
    fileRate = 0.0;
    fileLength = 0;
    fileDeclaredLength = 0;
    fileChannels = 0;
    endTime = 0.0;
}

void AudioCuePlayer::dropStandby()
{
    ++standbyRequestCount;
    openingStandby = false;
    standbyOnItsWay.reset();
    standby.reset();
}

void AudioCuePlayer::unload (bool releaseCue)
{
    unload (releaseCue, KeepStandby::no);
}

void AudioCuePlayer::unload (bool releaseCue, KeepStandby keep)
{
    stopping = true;
    playing = false;
    cued = false;
    paused = false;

    // A stream on its way is no longer wanted.
    ++liveRequestCount;
    openingLive = false;
    cancelPendingStart();

    if (keep == KeepStandby::no)
        dropStandby();

    publish (nullptr);

    if (releaseCue)
    {
        if (auto* audioCue = getAudioCue())
        {
            // Taken before the file was read: the cue still learns how long it is.
            if (! loaded.load() && audioCue->getDuration() == 0 && juce::File::isAbsolutePath (audioCue->getAudioFileName()))
            {
                auto job = std::make_shared<LengthJob>();
                job->owner = audioCue;
                job->cue = audioCue;
                job->path = audioCue->getAudioFileName();
                openingThread.add (std::move (job));
            }

            bindPlayerToCue (*audioCue, nullptr);
        }

        cue = nullptr;
    }

    loaded = false;
    stopTimer();
}

void AudioCuePlayer::cancelPendingStart()
{
    if (startPending)
        clock->memberLeft (startTicket);

    startPending = false;
    startTicket = 0;
    tellOwnerAtStart = false;

    if (auto request = standbyOnItsWay.lock())
        request->startTicket = 0;
}

//==============================================================================
std::shared_ptr<AudioCuePlayer::Opening> AudioCuePlayer::makeRequest() const
{
    auto request = std::make_shared<Opening>();
    request->player = const_cast<AudioCuePlayer*> (this);
    request->file = file;
    request->inPoint = inPoint;
    request->outPoint = outPoint;
    request->looping = looping;
    request->deviceRate = deviceRate.load();
    request->clock = clock;

    if (auto* audioCue = getAudioCue())
    {
        request->fit = fitFor (*audioCue);
        request->inPoint = audioCue->getInPoint();
        request->outPoint = audioCue->getOutPoint();
        request->looping = audioCue->isLooping();
    }

    if (auto* matrix = levels.get())
        request->gains = matrix->getSharedGains();
    else
        request->gains = std::make_shared<AudioCueLevelMatrix::Gains>();

    return request;
}

void AudioCuePlayer::requestStream (double startSeconds)
{
    auto request = makeRequest();
    request->purpose = Opening::Purpose::live;
    request->owner = this;
    request->urgency = AudioCueOpeningThread::Urgency::start;
    request->number = ++liveRequestCount;
    request->startSeconds = startSeconds;
    request->inPoint = inPoint;
    request->outPoint = outPoint;
    request->looping = looping;

    openingLive = true;
    openingThread.add (std::move (request));
}

void AudioCuePlayer::requestStandby (AudioCueOpeningThread::Urgency urgency, bool armsCue)
{
    auto request = makeRequest();
    request->purpose = Opening::Purpose::standby;
    request->owner = &standby;   // replaces only a standby waiting, never a move
    request->urgency = urgency;
    request->number = ++standbyRequestCount;
    request->armsCue = armsCue;
    request->startTicket = startPending ? startTicket : 0;

    openingStandby = true;
    standbyOnItsWay = request;
    openingThread.add (std::move (request));
}

void AudioCuePlayer::openingFinished (Opening& done)
{
    if (done.purpose == Opening::Purpose::live)
    {
        if (done.number != liveRequestCount)   // an earlier request, overtaken by a later one
            return;

        openingLive = false;

        if (done.stream == nullptr)
        {
            openingFailed (done.error);
            return;
        }

        takeFileDetails (done);
        publish (std::move (done.stream));   // sounds from the first block that sees it

        // The device rate changed while the stream was being made.
        if (! juce::approximatelyEqual (done.deviceRate, deviceRate.load()))
            rateChanged = true;

        sendChangeMessage();
        return;
    }

    if (done.number != standbyRequestCount)
        return;

    openingStandby = false;
    standbyOnItsWay.reset();

    // Freed meanwhile at the end of the file: the standby waits for its cue to come back.
    if (getAudioCue() == nullptr)
    {
        if (releasedCue != nullptr && done.stream != nullptr)
            standby = std::move (done.stream);

        return;
    }

    if (done.stream == nullptr)
    {
        // A sound that plays goes on; its next start will tell what is wrong.
        if (playing.load() && ! startPending)
            return;

        openingFailed (done.error);
        return;
    }

    takeFileDetails (done);
    loaded = true;
    startTimerHz (50);

    if (auto* audioCue = getAudioCue())
    {
        audioCue->playerOpened();

        if (audioCue->takeFileHoldsLessNotice() && onFileHoldsLess != nullptr)
            onFileHoldsLess (*this);
    }

    if (startPending)
    {
        const auto ticket = startTicket;
        const auto late = clock->hasGone (ticket);
        startPending = false;
        startTicket = 0;

        if (std::exchange (tellOwnerAtStart, false) && onStarting != nullptr)
            onStarting (*this);

        // Live before it counts as ready: the group may go in the very next block, and
        // this sound must be there to go with it.
        done.stream->startWith (ticket, done.joinOffset);
        startStream (std::move (done.stream));
        clock->memberReady (ticket);

        if (late && onCameLate != nullptr)
            onCameLate (*this);

        requestStandby (AudioCueOpeningThread::Urgency::cue, false);
        return;
    }

    standby = std::move (done.stream);

    if (done.armsCue && ! playing.load())
        cued = true;

    sendChangeMessage();
}

void AudioCuePlayer::takeFileDetails (const Opening& done)
{
    fileRate = done.fileRate;
    fileLength = done.fileLength;
    fileDeclaredLength = done.fileDeclaredLength;
    fileChannels = done.fileChannels;
    endTime = outPoint > 0.0 ? juce::jmin (outPoint, getLengthSeconds()) : getLengthSeconds();
}

void AudioCuePlayer::openingFailed (const juce::String& why)
{
    cancelPendingStart();
    playing = false;
    cued = false;
    dropStandby();
    ++liveRequestCount;
    openingLive = false;
    publish (nullptr);
    forgetFile();
    loaded = false;
    stopTimer();
    sendChangeMessage();

    if (onOpenFailed != nullptr)
        onOpenFailed (*this, why);
}

void AudioCuePlayer::publish (std::unique_ptr<Stream> stream)
{
    auto* raw = stream.get();

    if (liveOwner != nullptr)
        retired.push_back (std::move (liveOwner));

    liveOwner = std::move (stream);
    live.store (raw);
    endPending = false;

    if (streamer != nullptr)
    {
        streamer->current.store (raw);

        if (raw != nullptr)
            streamer->wake.signal();
    }

    collectGarbage();
}

void AudioCuePlayer::collectGarbage()
{
    const auto* heldByDevice = deviceHolds.load();

    retired.erase (std::remove_if (retired.begin(), retired.end(), [&] (const std::unique_ptr<Stream>& s)
                                   {
                                       return s.get() != heldByDevice && ! isHeldByAStreamer (s.get());
                                   }),
                   retired.end());
}

AudioCuePlayer::Stream* AudioCuePlayer::acquire (const std::atomic<Stream*>& source, std::atomic<Stream*>& hazard) noexcept
{
    // Announce the stream, then check it is still the live one: the message thread
    // replaces the pointer before it looks at the announcements, so a stream it frees
    // is never announced afterwards.
    auto* s = source.load();

    for (;;)
    {
        hazard.store (s);
        auto* again = source.load();

        if (again == s)
            return s;

        s = again;
    }
}

//==============================================================================
void AudioCuePlayer::play (StartNotice notice)
{
    const auto tellOwner = notice == StartNotice::toOwner;
    startSerial = clock->takeStartSerial();

    if (paused.load() && loaded.load() && liveOwner != nullptr && ! liveOwner->hasEnded())
    {
        if (tellOwner && onStarting != nullptr)
            onStarting (*this);

        // Goes on with the others that start in this tick.
        liveOwner->startWith (clock->join (true));
        paused = false;
        stopping = false;
        playing = true;
        sendChangeMessage();
        return;
    }

    paused = false;
    auto* audioCue = getAudioCue();

    if (audioCue == nullptr || ! (loaded.load() || isOpening()))
        return;

    inPoint = audioCue->getInPoint();
    outPoint = audioCue->getOutPoint();
    looping = audioCue->isLooping();
    endTime = outPoint > 0.0 ? juce::jmin (outPoint, getLengthSeconds()) : getLengthSeconds();

    // The standby plays only the file as it is now: saved again or replaced since it
    // was opened, the file is opened again.
    if (standbyFits() && standby->identity != FileIdentity::ofPath (audioCue->getAudioFileName()))
        standby.reset();

    // The standby stream, cued at the in point, starts in the device's next block.
    if (standbyFits())
    {
        if (tellOwner && onStarting != nullptr)
            onStarting (*this);

        cancelPendingStart();
        auto stream = std::move (standby);
        stream->startWith (clock->join (true));
        startStream (std::move (stream));
        requestStandby (AudioCueOpeningThread::Urgency::cue, false);   // for the next start
        return;
    }

    // The file is still being opened (or points have changed): the start waits for
    // it, and those started with it wait too, for a while.
    cancelPendingStart();
    startPending = true;
    startTicket = clock->join (false);
    tellOwnerAtStart = tellOwner;

    if (standbyOnItsWayFits())
    {
        if (auto request = standbyOnItsWay.lock())
            request->startTicket = startTicket;

        openingThread.hurry (&standby, AudioCueOpeningThread::Urgency::start);
    }
    else
    {
        standby.reset();
        requestStandby (AudioCueOpeningThread::Urgency::start, false);
    }

    sendChangeMessage();
}

void AudioCuePlayer::startStream (std::unique_ptr<Stream> stream)
{
    publish (std::move (stream));
    stopping = false;
    playing = true;
    cued = false;
    paused = false;
    sendChangeMessage();
}

void AudioCuePlayer::pause()
{
    paused = true;
    playing = false;
    loaded = true;
    cancelPendingStart();
    sendChangeMessage();
}

void AudioCuePlayer::stop()
{
    stopping = true;
    playing = false;
    cued = false;
    paused = false;
    cancelPendingStart();
    sendChangeMessage();
}

void AudioCuePlayer::setPlayPosition (double seconds)
{
    if (! loaded.load())
        return;

    requestStream (juce::jmax (0.0, std::isfinite (seconds) ? seconds : 0.0));
}

double AudioCuePlayer::getPlayPosition() const
{
    if (auto* s = liveOwner.get())
        return s->getPositionSeconds();

    return 0.0;
}

double AudioCuePlayer::getProgress() const
{
    const auto span = endTime - inPoint;

    if (span <= 0.0)
        return 0.0;

    return (getPlayPosition() - inPoint) / span;
}

double AudioCuePlayer::getLengthSeconds() const noexcept
{
    return fileRate > 0.0 ? (double) fileLength / fileRate : 0.0;
}

double AudioCuePlayer::getDeclaredLengthSeconds() const noexcept
{
    return fileRate > 0.0 ? (double) juce::jmax (fileLength, fileDeclaredLength) / fileRate : 0.0;
}

juce::int64 AudioCuePlayer::getLengthMs() const noexcept
{
    return (juce::int64) (getLengthSeconds() * 1000.0);
}

int AudioCuePlayer::getNumChannels() const noexcept
{
    return fileChannels > 0 ? fileChannels : 1;
}

bool AudioCuePlayer::isActive() const noexcept
{
    if (paused.load() || startPending)
        return true;

    // Only a running device ends a stop; without one there is no block to leave out.
    if (stopping.load() && clock->isDeviceRunning())
        return true;

    if (! playing.load())
        return false;

    auto* s = live.load();
    return s != nullptr && ! s->hasEnded();
}

int AudioCuePlayer::getNumFramesReadAhead() const
{
    auto* s = liveOwner.get();
    return s != nullptr ? s->getNumReady() : 0;
}

bool AudioCuePlayer::isReadAheadReady (int numFrames) const
{
    if (isOpening())
        return false;

    auto* s = liveOwner.get();
    return s == nullptr || s->isWritingDone() || s->getNumReady() >= numFrames;
}

//==============================================================================
void AudioCuePlayer::prepareToPlay (double sampleRate, int blockSize)
{
    setRateAndBufferSizeDetails (sampleRate, blockSize);

    if (sampleRate > 0.0 && ! juce::approximatelyEqual (sampleRate, deviceRate.exchange (sampleRate)))
        rateChanged = true;
}

void AudioCuePlayer::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (stopping.exchange (false))
        return;

    if (! playing.load() || paused.load())
        return;

    if (auto* s = acquire (live, deviceHolds))
        if (s->render (buffer, buffer.getNumSamples(), *clock, underruns))
            endPending.store (true);

    deviceHolds.store (nullptr);
}

void AudioCuePlayer::timerCallback()
{
    watchStreamer();

    if (endPending.exchange (false))
        handleEndOfStream();

    // Written over while it played: the rest is read from the file as it is now.
    if (! openingLive && liveOwner != nullptr && liveOwner->hasFileChanged() && playing.load() && ! liveOwner->hasEnded())
    {
        writeToDebugLog ("Audio cue file changed while playing: \"" + file.getFullPathName() + "\"");
        requestStream (getPlayPosition());
    }

    if (rateChanged.exchange (false))
    {
        // A new device rate: the sound goes on from where it is, read for the new rate,
        // and the next start is cued for it.
        if (! openingLive && loaded.load() && liveOwner != nullptr && ! liveOwner->hasEnded()
            && ! juce::approximatelyEqual (liveOwner->getDeviceRate(), deviceRate.load()))
            requestStream (getPlayPosition());

        recue();
    }

    collectGarbage();
}

void AudioCuePlayer::handleEndOfStream()
{
    auto* s = liveOwner.get();

    if (s == nullptr || ! s->hasEnded() || ! playing.load())
        return;

    playing = false;
    cued = false;
    paused = false;

    // Played to the end of the file: the cue lets the player go for other cues. It no
    // longer listens then, so it is told directly. The standby stays, so that the cue
    // starts at once should it get this player back.
    if (s->endsAtFileEnd() && ! looping)
    {
        auto* audioCue = getAudioCue();
        unload (true, KeepStandby::yes);
        releasedCue = audioCue;

        if (audioCue != nullptr)
            audioCue->playerReleased();
    }

    sendChangeMessage();
}
