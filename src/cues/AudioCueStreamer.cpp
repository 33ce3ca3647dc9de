#include "cues/AudioCueStreamer.h"

#include "engine/DebugLog.h"
#include "engine/ThreadName.h"

#include <algorithm>
#include <system_error>
#include <thread>

namespace
{
    std::atomic<int> threadNumbering { 0 };

    // A read of a few chunks takes milliseconds; one still going after this has most
    // likely met a file system that stopped answering.
    constexpr juce::uint32 handOverAfterMs = 100;
}

/** One streaming thread and what it shares with its streamer. The thread holds it for as
    long as it runs. */
struct AudioCueStreamer::Thread
{
    std::atomic<AudioCueStream*> current { nullptr };   // what to read ahead; set by the streamer
    std::atomic<AudioCueStream*> holds { nullptr };     // what the thread reads now (its hazard slot)
    std::atomic<juce::uint32> visitStartedMs { 0 };     // 0 while not reading
    std::atomic<bool> quit { false }, exited { false };
    juce::WaitableEvent wake, finished;
    std::thread thread;

    // Set before the thread is left behind; read by it when it returns.
    std::shared_ptr<FileSystemAccounting> fileSystems;
    std::atomic<bool> countedStuck { false };
    std::atomic<juce::uint64> device { 0 };
    juce::String path;   // message thread: what it was reading when left behind

    // Streams handed over when the player went while this thread still read one.
    std::vector<std::unique_ptr<AudioCueStream>> keptAlive;

    static void run (std::shared_ptr<Thread> self)
    {
        ThreadName::set (ThreadName::numbered ("CueStream", threadNumbering));

        while (! self->quit.load())
        {
            auto* s = AudioCueStream::acquire (self->current, self->holds);
            auto wait = 100;

            if (s != nullptr)
            {
                self->visitStartedMs.store (juce::jmax ((juce::uint32) 1, juce::Time::getMillisecondCounter()));
                s->fill (AudioCueStream::chunkFrames * 2);
                self->visitStartedMs.store (0);
                wait = s->isFull() ? 20 : 1;
            }

            self->holds.store (nullptr);
            self->wake.wait (wait);
        }

        // Left behind: its file system has one stuck call fewer now. Said to have ended
        // first: the streamer may count the call stuck meanwhile and then looks at that.
        self->exited.store (true);

        if (self->countedStuck.exchange (false) && self->fileSystems != nullptr)
            self->fileSystems->callReturned (self->device.load());

        self->finished.signal();
    }
};

AudioCueStreamer::AudioCueStreamer (std::shared_ptr<FileSystemAccounting> fs)
    : fileSystems (std::move (fs))
{
    startThread();
}

AudioCueStreamer::~AudioCueStreamer()
{
    stop();
}

void AudioCueStreamer::stop()
{
    if (current == nullptr)
        return;

    current->current.store (nullptr);
    current->quit.store (true);
    current->wake.signal();

    if (current->finished.wait (200))
    {
        current->thread.join();
        current.reset();
        return;
    }

    current->thread.detach();
    leftBehind.push_back (std::move (current));
}

void AudioCueStreamer::startThread()
{
    auto fresh = std::make_shared<Thread>();
    fresh->fileSystems = fileSystems;

    try
    {
        fresh->thread = std::thread (Thread::run, fresh);
        current = std::move (fresh);
    }
    catch (const std::system_error&)
    {
        // No thread to be had (the system's limit): the next read tries again.
        current = nullptr;
        writeToDebugLog ("CueStream thread could not be started");
    }
}

void AudioCueStreamer::read (AudioCueStream* stream)
{
    if (current == nullptr && stream != nullptr)
        startThread();

    if (current == nullptr)
        return;

    current->current.store (stream);

    if (stream != nullptr)
        current->wake.signal();

    handOverIfHeldUp();
}

void AudioCueStreamer::handOverIfHeldUp()
{
    if (current == nullptr)
        return;

    // A stream waiting behind a long read of another would run dry before that read is
    // judged stuck: the thread is let go to end after its read, and a fresh one reads it.
    const auto started = current->visitStartedMs.load();
    const auto* held = current->holds.load();
    auto* waiting = current->current.load();

    if (started == 0 || held == nullptr || waiting == nullptr || waiting == held
         || juce::Time::getMillisecondCounter() - started < handOverAfterMs)
        return;

    letGoCurrent (held);
}

void AudioCueStreamer::letGoCurrent (const AudioCueStream* inRead)
{
    // The stream waiting for it goes to the fresh thread, unless the old one came back
    // meanwhile and reads it already.
    auto* waiting = current->current.exchange (nullptr);
    current->quit.store (true);
    current->wake.signal();
    current->thread.detach();
    auto* old = current.get();
    leftBehind.push_back (std::move (current));
    startThread();

    if (waiting != nullptr && waiting != inRead && old->holds.load() != waiting)
        read (waiting);
}

bool AudioCueStreamer::isHolding (const AudioCueStream* stream) const noexcept
{
    if (current != nullptr && current->holds.load() == stream)
        return true;

    for (auto& t : leftBehind)
        if (t->holds.load() == stream)
            return true;

    return false;
}

int AudioCueStreamer::getNumLeftBehind() const noexcept
{
    return (int) std::count_if (leftBehind.begin(), leftBehind.end(), [] (const std::shared_ptr<Thread>& t) { return ! t->exited.load(); });
}

const AudioCueStream* AudioCueStreamer::leaveBehindIfStuck (int limitMs)
{
    // Threads left behind that have come back end; they hold nothing any more.
    leftBehind.erase (std::remove_if (leftBehind.begin(), leftBehind.end(), [] (const std::shared_ptr<Thread>& t)
                                      {
                                          if (! t->exited.load())
                                              return false;

                                          writeToDebugLog ("CueStream thread left behind has returned from \"" + t->path + "\"");
                                          return true;
                                      }),
                      leftBehind.end());

    handOverIfHeldUp();

    // One let go in a long read: counted under its file system once judged stuck.
    for (auto& t : leftBehind)
        countIfStuck (*t, limitMs);

    if (current == nullptr)
        return nullptr;

    const auto started = current->visitStartedMs.load();
    auto* s = current->holds.load();

    if (started == 0 || s == nullptr || juce::Time::getMillisecondCounter() - started < (juce::uint32) limitMs)
        return nullptr;

    // Counted under the file's file system until the read returns; the thread takes
    // itself out of the count then, whether this streamer still lives or not.
    countStuck (*current, s->fit.path);
    writeToDebugLog ("CueStream thread left behind, a read of \"" + s->fit.path + "\" did not return");
    letGoCurrent (s);
    return s;
}

void AudioCueStreamer::countIfStuck (Thread& t, int limitMs)
{
    const auto started = t.visitStartedMs.load();
    const auto* s = t.holds.load();

    if (t.countedStuck.load() || t.path.isNotEmpty() || started == 0 || s == nullptr
         || juce::Time::getMillisecondCounter() - started < (juce::uint32) limitMs)
        return;

    countStuck (t, s->fit.path);
}

void AudioCueStreamer::countStuck (Thread& t, const juce::String& path)
{
    t.path = path;
    t.device.store (fileSystems->fileSystemOf (path).device);
    fileSystems->callStuck (t.device.load(), t.visitStartedMs.load());
    t.countedStuck.store (true);

    // Come back meanwhile: the thread may not have seen the count, which then falls here.
    if (t.exited.load() && t.countedStuck.exchange (false))
        fileSystems->callReturned (t.device.load());
}

void AudioCueStreamer::keepAliveWhileHeld (std::vector<std::unique_ptr<AudioCueStream>>& streams)
{
    for (auto& t : leftBehind)
        if (! t->exited.load())
            for (auto& held : streams)
                if (held != nullptr && t->holds.load() == held.get())
                    t->keptAlive.push_back (std::move (held));
}
