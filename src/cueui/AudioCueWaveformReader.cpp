#include "cueui/AudioCueWaveformReader.h"

#include "cues/AudioCueFileReader.h"
#include "engine/ThreadName.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace
{
    std::atomic<int> threadNumbering { 0 };
    std::atomic<AudioCueWaveformReader::ReadHook*> readHook { nullptr }, fileReadHook { nullptr };
}

void AudioCueWaveformReader::setReadHookForTests (ReadHook* hook) noexcept
{
    readHook.store (hook);
}

void AudioCueWaveformReader::setFileReadHookForTests (ReadHook* hook) noexcept
{
    fileReadHook.store (hook);
}

/** What the reader and its thread share; the thread holds it until it ends. */
struct AudioCueWaveformReader::Shared
{
    std::mutex lock;
    std::condition_variable changed;
    std::unique_ptr<juce::AudioFormatReader> source;   // used and freed by the thread only

    // One read asked, under the lock.
    bool asked = false, answered = false, quit = false, result = false;
    juce::int64 start = 0;
    int numSamples = 0, numChannels = 0;
    std::vector<std::vector<int>> samples;   // the thread's; read by the reader once answered

    bool inRead = false;   // the thread is in a read, maybe one given up
    std::atomic<bool> late { false };      // a read given up has not come back yet
    std::atomic<bool> stopped { false };   // no source or no thread: silence for good
    std::shared_ptr<std::atomic<bool>> silenceGiven;

    static void run (std::shared_ptr<Shared> self)
    {
        ThreadName::set (ThreadName::numbered ("CueWave", threadNumbering));
        std::unique_lock<std::mutex> l (self->lock);

        for (;;)
        {
            self->changed.wait (l, [&] { return self->quit || self->asked; });

            if (self->quit)
                break;

            self->asked = false;
            self->inRead = true;
            const auto start = self->start;
            const auto num = self->numSamples;
            const auto channels = self->numChannels;

            if (self->samples.size() < (size_t) channels)
                self->samples.resize ((size_t) channels);

            std::vector<int*> destinations;

            for (int c = 0; c < channels; ++c)
            {
                auto& channel = self->samples[(size_t) c];

                if (channel.size() < (size_t) num)
                    channel.resize ((size_t) num);

                destinations.push_back (channel.data());
            }

            l.unlock();

            if (auto* hook = fileReadHook.load())
                (*hook)();

            const auto ok = self->source->read (destinations.data(), channels, start, num, false);
            l.lock();

            // A read come back late was given up by its asker: the next one is read again.
            self->inRead = false;
            self->late = false;
            self->result = ok;
            self->answered = true;
            self->changed.notify_all();
        }

        auto source = std::move (self->source);
        l.unlock();
        source.reset();   // closed here, where a close that waits holds nothing
    }
};

AudioCueWaveformReader::AudioCueWaveformReader (std::unique_ptr<juce::AudioFormatReader> source,
                                                std::shared_ptr<std::atomic<bool>> silenceGiven)
    : juce::AudioFormatReader (nullptr, source != nullptr ? source->getFormatName() : juce::String()),
      shared (std::make_shared<Shared>())
{
    shared->silenceGiven = std::move (silenceGiven);

    if (source != nullptr)
        AudioCueFileReader::copyDetails (*source, *this);

    shared->source = std::move (source);

    if (shared->source == nullptr)
        shared->stopped = true;

    try
    {
        std::thread (Shared::run, shared).detach();
    }
    catch (const std::system_error&)
    {
        // No thread to be had (the system's limit): the waveform stays silent.
        shared->stopped = true;
    }
}

AudioCueWaveformReader::~AudioCueWaveformReader()
{
    const std::lock_guard<std::mutex> l (shared->lock);
    shared->quit = true;
    shared->changed.notify_all();
}

bool AudioCueWaveformReader::hasStopped() const noexcept
{
    return shared->stopped.load() || shared->late.load();
}

bool AudioCueWaveformReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                          juce::int64 startSampleInFile, int numSamples)
{
    const auto silence = [&]
    {
        if (shared->silenceGiven != nullptr)
            shared->silenceGiven->store (true);

        for (int c = 0; c < numDestChannels; ++c)
            if (destChannels[c] != nullptr)
                std::memset (destChannels[c] + startOffsetInDestBuffer, 0, sizeof (int) * (size_t) juce::jmax (0, numSamples));

        return false;
    };

    if (auto* hook = readHook.load())
        (*hook)();

    if (numSamples <= 0)
        return true;

    if (shared->stopped.load())
        return silence();

    std::unique_lock<std::mutex> l (shared->lock);

    // The thread is still in a read given up: this one gives silence at once, and a read
    // after that one has come back is made again.
    if (shared->inRead || shared->asked)
        return silence();

    shared->start = startSampleInFile;
    shared->numSamples = numSamples;
    shared->numChannels = numDestChannels;
    shared->answered = false;
    shared->asked = true;
    shared->changed.notify_all();

    // A paint on the message thread waits only a little: a GO may be waiting behind it.
    const auto limit = juce::MessageManager::existsAndIsCurrentThread() ? messageThreadReadLimitMs : readLimitMs;

    if (! shared->changed.wait_for (l, std::chrono::milliseconds (limit), [&] { return shared->answered; }))
    {
        shared->late = true;
        return silence();
    }

    for (int c = 0; c < numDestChannels; ++c)
        if (destChannels[c] != nullptr)
            std::memcpy (destChannels[c] + startOffsetInDestBuffer, shared->samples[(size_t) c].data(), sizeof (int) * (size_t) numSamples);

    return shared->result;
}
