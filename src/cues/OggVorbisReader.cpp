#include "cues/OggVorbisReader.h"
#include "cues/DecodedRun.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

namespace
{
    constexpr int maxStretch = 4096;

    size_t readCallback (void* dest, size_t size, size_t count, void* source)
    {
        if (size == 0)
            return 0;

        const auto wanted = (int) std::min (size * count, (size_t) (1 << 20));
        return (size_t) std::max (0, static_cast<juce::InputStream*> (source)->read (dest, wanted)) / size;
    }

    int seekCallback (void* source, ogg_int64_t offset, int whence)
    {
        auto* in = static_cast<juce::InputStream*> (source);

        if (whence == SEEK_CUR)
            offset += in->getPosition();
        else if (whence == SEEK_END)
            offset += in->getTotalLength();

        return offset >= 0 && in->setPosition (offset) ? 0 : -1;
    }

    long tellCallback (void* source)
    {
        return (long) static_cast<juce::InputStream*> (source)->getPosition();
    }
}

struct OggVorbisReader::File
{
    ~File()
    {
        if (opened)
            ov_clear (&file);
    }

    OggVorbis_File file {};
    bool opened = false;
};

OggVorbisReader::OggVorbisReader (juce::InputStream* file)
    : juce::AudioFormatReader (file, "Ogg-Vorbis file"), vorbis (std::make_unique<File>())
{
    usesFloatingPointData = true;
    bitsPerSample = 32;
}

OggVorbisReader::~OggVorbisReader() = default;

std::unique_ptr<OggVorbisReader> OggVorbisReader::create (juce::InputStream* file)
{
    std::unique_ptr<OggVorbisReader> reader (new OggVorbisReader (file));
    ov_callbacks callbacks { readCallback, seekCallback, nullptr, tellCallback };

    if (! file->setPosition (0) || ov_open_callbacks (file, &reader->vorbis->file, nullptr, 0, callbacks) != 0)
        return {};

    reader->vorbis->opened = true;
    const auto* info = ov_info (&reader->vorbis->file, -1);

    if (info == nullptr || info->channels < 1)
        return {};

    reader->numChannels = (unsigned int) info->channels;
    reader->sampleRate = (double) info->rate;
    reader->lengthInSamples = std::max ((juce::int64) 0, (juce::int64) ov_pcm_total (&reader->vorbis->file, -1));
    reader->stretch.assign ((size_t) std::min (info->channels, 255), std::vector<float> ((size_t) maxStretch));
    return reader;
}

bool OggVorbisReader::decodeNext()
{
    gotStretch = false;

    // A hole goes on at the next good page; a few in a row are as many holes.
    for (int tries = 0; positioned && tries < 64; ++tries)
    {
        float** pcm = nullptr;
        int link = 0;
        const auto got = ov_read_float (&vorbis->file, &pcm, maxStretch, &link);

        if (got == OV_HOLE)
            continue;

        if (got <= 0 || pcm == nullptr)
            break;

        const auto* info = ov_info (&vorbis->file, link);
        const auto channels = info != nullptr ? info->channels : 0;
        const auto count = (int) std::min ((long) maxStretch, got);

        for (size_t c = 0; c < stretch.size(); ++c)
        {
            if ((int) c < channels && pcm[c] != nullptr)
                std::memcpy (stretch[c].data(), pcm[c], sizeof (float) * (size_t) count);
            else
                std::fill (stretch[c].begin(), stretch[c].begin() + count, 0.0f);
        }

        // Where the library has its position from the granules: after a hole, on.
        stretchEnd = (juce::int64) ov_pcm_tell (&vorbis->file);
        stretchStart = stretchEnd - count;
        gotStretch = true;
        return true;
    }

    positioned = false;
    return false;
}

bool OggVorbisReader::readSamples (int* const* dest, int numDest, int destOffset, juce::int64 start, int numSamples)
{
    const auto clear = [&] (int from, int count) { DecodedRun::clear (dest, numDest, destOffset, from, count); };

    int done = 0, stretches = 0;
    bool sought = false;

    while (done < numSamples)
    {
        const auto at = start + done;
        const auto wanted = numSamples - done;

        if (at < 0 || at >= lengthInSamples)
        {
            const auto n = at < 0 ? (int) std::min ((juce::int64) wanted, -at) : wanted;
            clear (done, n);
            done += n;
            continue;
        }

        if (gotStretch && at >= stretchStart && at < stretchEnd)
        {
            const auto n = (int) std::min ((juce::int64) wanted, stretchEnd - at);

            DecodedRun::copy (dest, numDest, destOffset, done, stretch, (int) stretch.size(), at - stretchStart, n);

            done += n;
            stretches = 0;
            continue;
        }

        // Lost before the stretch decoded after it: silence.
        if (gotStretch && positioned && at >= gapFrom && at < stretchStart)
        {
            const auto n = (int) std::min ((juce::int64) wanted, stretchStart - at);
            clear (done, n);
            done += n;
            continue;
        }

        if (positioned && (gotStretch || sought) && at >= stretchEnd && (sought || at - stretchEnd < maxStretch))
        {
            const auto before = stretchEnd;

            if (++stretches > maxStretchesToStart || ! decodeNext())
            {
                clear (done, wanted);
                break;
            }

            // Between the stretch before and this one: what a hole lost.
            gapFrom = std::min (before, stretchStart);

            continue;
        }

        if (sought || ov_pcm_seek (&vorbis->file, at) != 0)
        {
            positioned = false;
            gotStretch = false;
            clear (done, wanted);
            break;
        }

        sought = true;
        positioned = true;
        gotStretch = false;
        stretchStart = stretchEnd = gapFrom = at;
    }

    return true;
}
