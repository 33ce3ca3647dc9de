#include "cues/AudioCueStream.h"
#include "engine/FileCloser.h"

#include <cmath>
#include <limits>
#include <unistd.h>

namespace
{
    std::atomic<AudioCueStream::ReadHook*> readHook { nullptr };
}

void AudioCueStream::setReadHookForTests (ReadHook* hook) noexcept
{
    readHook.store (hook);
}

AudioCueStream* AudioCueStream::acquire (const std::atomic<AudioCueStream*>& source, std::atomic<AudioCueStream*>& hazard) noexcept
{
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
/** Reads the file from a position and pads with silence beyond the pass's end, for
    the resampler, which looks a few frames ahead. */
struct AudioCueStream::SegmentSource  : juce::AudioSource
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

//==============================================================================
AudioCueStream::AudioCueStream (std::unique_ptr<juce::AudioFormatReader> r, std::shared_ptr<const AudioCueLevelMatrix::Gains> g,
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

    if (resamplerNeeded())
    {
        segment = std::make_unique<SegmentSource> (*reader, numChannels);
        resampler = std::make_unique<juce::ResamplingAudioSource> (segment.get(), false, numChannels);
        resampler->setResamplingRatio (fileRate / deviceRate);
        resampler->prepareToPlay (chunkFrames, deviceRate);
        chunk.setSize (numChannels, chunkFrames);
    }

    beginPass (startFrame);
}

AudioCueStream::~AudioCueStream()
{
    resampler.reset();

    FileCloser::close (fd, identity.device);
}

void AudioCueStream::watchFile (int descriptor, const FileIdentity& id) noexcept
{
    fd = descriptor;
    identity = id;
}

void AudioCueStream::fill (int maxFrames)
{
    // With nothing to read, nothing asks the file system: a ring full of a file whose
    // share no longer answers keeps its thread free.
    if (writingDone.load (std::memory_order_relaxed) || fifo.getFreeSpace() <= 0)
        return;

    if (auto* hook = readHook.load())
        (*hook) (fit.path);

    // Written over in place, its header may no longer fit its bytes; renamed, moved,
    // chmod'ed or linked, the descriptor reads the same bytes on.
    if (fd >= 0 && ! FileIdentity::ofDescriptor (fd).hasSameContentAs (identity))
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

bool AudioCueStream::render (juce::AudioBuffer<float>& buffer, int numSamples, const AudioCueStartClock& clock,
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
            framesMissed.fetch_add (numSamples, std::memory_order_relaxed);
            return false;
        }
    }

    const auto offset = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, anchor + done - blockStart);
    auto wanted = (juce::int64) (numSamples - offset);

    if (! looping)
        wanted = juce::jmin (wanted, firstFrames - done);

    const auto ready = (int) juce::jmin (wanted, (juce::int64) fifo.getNumReady());

    if (ready < wanted)
    {
        underruns.fetch_add (1, std::memory_order_relaxed);
        framesMissed.fetch_add (wanted - ready, std::memory_order_relaxed);
    }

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

void AudioCueStream::startWith (juce::uint64 ticket, juce::int64 joinOffsetFrames) noexcept
{
    joinOffset = joinOffsetFrames;
    startTicket.store (ticket, std::memory_order_release);
}

double AudioCueStream::getPositionSeconds() const noexcept
{
    const auto done = consumed.load (std::memory_order_acquire);

    if (done < firstFrames || ! looping)
        return (double) startFrame / fileRate + (double) juce::jmin (done, firstFrames) / deviceRate;

    return (double) inFrame / fileRate + (double) ((done - firstFrames) % loopFrames) / deviceRate;
}

//==============================================================================
juce::int64 AudioCueStream::deviceFramesFor (juce::int64 fileFrames) const noexcept
{
    if (fileFrames <= 0)
        return 0;

    if (resamplerNeeded())
        return (juce::int64) std::llround ((double) fileFrames * deviceRate / fileRate);

    return fileFrames;
}

bool AudioCueStream::resamplerNeeded() const noexcept
{
    return ! juce::approximatelyEqual (fileRate, deviceRate);
}

void AudioCueStream::beginPass (juce::int64 fromFrame)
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

void AudioCueStream::write (int n)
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

void AudioCueStream::readInto (int ringStart, int count)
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
