#include "cueui/AudioCueWaveformReader.h"

#include "cues/AudioCueFileReader.h"
#include "engine/ThreadName.h"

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
    std::atomic<AudioCueWaveformReader::ReadHook*> readHook { nullptr };
}

void AudioCueWaveformReader::setReadHookForTests (ReadHook* hook) noexcept
{
    readHook.store (hook);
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

    std::atomic<bool> stopped { false };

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
            const auto ok = self->source->read (destinations.data(), channels, start, num, false);
            l.lock();

            self->result = ok;
            self->answered = true;
            self->changed.notify_all();

            if (self->stopped.load())
                break;   // nobody waits for it any more
        }

        auto source = std::move (self->source);
        l.unlock();
        source.reset();   // closed here, where a close that waits holds nothing
    }
};

AudioCueWaveformReader::AudioCueWaveformReader (std::unique_ptr<juce::AudioFormatReader> source)
    : juce::AudioFormatReader (nullptr, source != nullptr ? source->getFormatName() : juce::String()),
      shared (std::make_shared<Shared>())
{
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
    return shared->stopped.load();
}

bool AudioCueWaveformReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                          juce::int64 startSampleInFile, int numSamples)
{
    const auto silence = [&]
    {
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
    shared->start = startSampleInFile;
    shared->numSamples = numSamples;
    shared->numChannels = numDestChannels;
    shared->answered = false;
    shared->asked = true;
    shared->changed.notify_all();

    if (! shared->changed.wait_for (l, std::chrono::milliseconds (readLimitMs), [&] { return shared->answered; }))
    {
        shared->stopped = true;
        return silence();
    }

    for (int c = 0; c < numDestChannels; ++c)
        if (destChannels[c] != nullptr)
            std::memcpy (destChannels[c] + startOffsetInDestBuffer, shared->samples[(size_t) c].data(), sizeof (int) * (size_t) numSamples);

    return shared->result;
}
