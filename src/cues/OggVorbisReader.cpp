#include "cues/OggVorbisReader.h"
#include "cues/DecodedRun.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

namespace
{
    constexpr int maxStretch = 4096;

    /** Past this a damaged stream's granule position means nothing. */
    constexpr auto believableGranule = (juce::int64) 1 << 56;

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

std::unique_ptr<OggVorbisReader> OggVorbisReader::create (juce::InputStream* file, const std::vector<OggPageWalk::Hole>& walkedHoles,
                                                         std::shared_ptr<const std::vector<OggPageWalk::Hole>> holesFoundLater)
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

    for (const auto& hole : walkedHoles)
        reader->learnHole (hole);

    reader->holesFoundLater = std::move (holesFoundLater);
    return reader;
}

void OggVorbisReader::learnHole (const OggPageWalk::Hole& hole)
{
    // A break in the pages' numbers as positions in the sound, as the library counts them.
    const auto link = linkOf (hole.serial);

    if (link < 0 || hole.granuleBefore < 0 || hole.granuleBefore > believableGranule || hole.granuleAfter > believableGranule)
        return;

    const auto from = std::max ((juce::int64) 0, positionOf (hole.granuleBefore, link));
    const auto to = hole.granuleAfter >= 0 ? positionOf (hole.granuleAfter, link) : from + maxHeldFrames;
    learnHole (from, std::max (from, to));
}

int OggVorbisReader::linkOf (juce::uint32 serial) const
{
    const auto& vf = vorbis->file;

    if (vf.serialnos != nullptr && vf.pcmlengths != nullptr)
        for (int link = 0; link < vf.links; ++link)
            if ((juce::uint32) vf.serialnos[link] == serial)
                return link;

    return -1;
}

juce::int64 OggVorbisReader::positionOf (juce::int64 granule, int link) const
{
    // Each link counted from its own first granule, on from the links before it; a
    // damaged stream's counts may be anything.
    const auto& vf = vorbis->file;
    const auto limit = [] (ogg_int64_t v) { return juce::jlimit (-believableGranule, believableGranule, (juce::int64) v); };
    auto position = limit (granule) - limit (vf.pcmlengths[link * 2]);

    for (int i = 0; i < link; ++i)
        position = limit (position + limit (vf.pcmlengths[i * 2 + 1]));

    return position;
}

void OggVorbisReader::learnHole (juce::int64 from, juce::int64 to)
{
    const auto later = std::find_if (holes.begin(), holes.end(), [from] (const Hole& h) { return h.from >= from; });

    if (later != holes.end() && later->from == from)
    {
        later->to = std::max (later->to, to);
        return;
    }

    if (holes.size() < OggPageWalk::maxHoles)
        holes.insert (later, { from, to });
}

juce::int64 OggVorbisReader::seekTargetFor (juce::int64 position) const
{
    // Near a hole, from before it; and so on back over holes close behind one another, as
    // far as maxHolesSoughtPast of them (a stream numbered wrongly has one at every page).
    auto target = position;
    int passed = 0;

    for (auto h = holes.rbegin(); h != holes.rend() && passed < maxHolesSoughtPast; ++h)
        if (target >= h->from && target < h->to + maxStretch)
        {
            target = std::max ((juce::int64) 0, h->from - 1);
            ++passed;
        }

    return target;
}

void OggVorbisReader::take (float* const* pcm, int link, int count, int at)
{
    const auto* info = ov_info (&vorbis->file, link);
    const auto channels = info != nullptr ? info->channels : 0;

    for (size_t c = 0; c < stretch.size(); ++c)
    {
        auto& samples = stretch[c];

        if ((int) samples.size() < at + count)
            samples.resize ((size_t) std::min (maxHeldFrames + maxStretch, std::max (at + count, 2 * (int) samples.size())));

        if ((int) c < channels && pcm[c] != nullptr)
            std::memcpy (samples.data() + at, pcm[c], sizeof (float) * (size_t) count);
        else
            std::fill (samples.begin() + at, samples.begin() + at + count, 0.0f);
    }
}

void OggVorbisReader::placeHeld (juce::int64 before, int held, juce::int64 end, int firstAfterHole)
{
    const auto start = end - held;

    // Frames were lost: the first packet after them overlaps sound that is not its own.
    // None were, and what overlaps the sound before is left to it.
    const auto keep = start > before ? firstAfterHole : (int) std::min ((juce::int64) held, before - start);

    if (keep > 0)
        for (auto& samples : stretch)
            std::memmove (samples.data(), samples.data() + keep, sizeof (float) * (size_t) (held - keep));

    stretchStart = start + keep;
    stretchEnd = end;
    gotStretch = true;
}

bool OggVorbisReader::decodeNext()
{
    gotStretch = false;

    // What follows a hole is held in the stretch until a granule position says where it
    // ends; `before` is where the sound before the hole ended.
    const auto before = stretchEnd;
    bool holding = false;
    int held = 0, firstAfterHole = 0;

    for (int holesMet = 0; positioned && holesMet < 64;)
    {
        float** pcm = nullptr;
        int link = 0;
        const auto got = ov_read_float (&vorbis->file, &pcm, maxStretch, &link);

        if (got == OV_HOLE)
        {
            // A second hole before any granule position: what was held has no place.
            ++holesMet;
            holding = true;
            held = 0;
            firstAfterHole = 0;
            continue;
        }

        const auto counted = (juce::int64) ov_pcm_tell (&vorbis->file);

        if (got <= 0 || pcm == nullptr)
        {
            if (! holding || held == 0)
                break;

            // The stream ended with no position for them: where the library counts them.
            placeHeld (before, held, std::max (before, counted), firstAfterHole);
            return true;
        }

        const auto count = (int) std::min ((long) maxStretch, got);
        take (pcm, link, count, held);

        if (! holding)
        {
            // Where the library has its position from the granules, on.
            stretchEnd = counted;
            stretchStart = stretchEnd - count;
            gotStretch = true;
            return true;
        }

        if (firstAfterHole == 0)
            firstAfterHole = count;

        held += count;
        const auto& block = vorbis->file.vb;

        if (block.granulepos == -1)
        {
            if (held < maxHeldFrames)
                continue;

            placeHeld (before, held, counted, firstAfterHole);   // too long to hold: as counted
            return true;
        }

        // At a stream's last page the library counts on without its granule position, which
        // says where the held packets end.
        const auto atLastPage = block.eofflag != 0 && linkOf ((juce::uint32) vorbis->file.current_serialno) == link;
        const auto end = atLastPage ? juce::jlimit (before, std::max (before + held, lengthInSamples),
                                                    positionOf ((juce::int64) block.granulepos, link))
                                    : std::max (before, counted);
        placeHeld (before, held, end, firstAfterHole);

        if (stretchEnd - held != before)   // frames were lost, and a seek would misplace what follows
            learnHole (before, stretchEnd);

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

        // Near a hole the library's seek would misplace what follows it, as it does
        // when it plays on: decode through it from before it. Past the walk the holes
        // near are known once the seek has read there.
        auto target = seekTargetFor (at);
        auto failed = sought || ov_pcm_seek (&vorbis->file, target) != 0;

        if (! failed && holesFoundLater != nullptr && ! holesFoundLater->empty())
        {
            for (const auto& hole : *holesFoundLater)
                learnHole (hole);

            if (const auto nearer = seekTargetFor (at); nearer != target)
            {
                target = nearer;
                failed = ov_pcm_seek (&vorbis->file, target) != 0;
            }
        }

        if (failed)
        {
            positioned = false;
            gotStretch = false;
            clear (done, wanted);
            break;
        }

        sought = true;
        positioned = true;
        gotStretch = false;
        stretchStart = stretchEnd = gapFrom = target;
    }

    return true;
}
