#include "cues/OggVorbisReader.h"
#include "cues/DecodedRun.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

namespace
{
    // A packet gives at most this many frames, and the library hands over one packet a call.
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

    juce::int64 believable (juce::int64 v)
    {
        return juce::jlimit (-OggPageWalk::believableGranule, OggPageWalk::believableGranule, v);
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

std::unique_ptr<OggVorbisReader> OggVorbisReader::create (juce::InputStream* file, const OggPageWalk* walk,
                                                         std::shared_ptr<const std::vector<OggPageWalk::Hole>> holesFoundLater)
{
    static const std::vector<OggPageWalk::Link> noLinks;
    static const std::vector<OggPageWalk::Hole> noHoles;
    const auto& walkedLinks = walk != nullptr ? walk->getLinks() : noLinks;
    const auto& walkedHoles = walk != nullptr ? walk->getHoles() : noHoles;

    std::unique_ptr<OggVorbisReader> reader (new OggVorbisReader (file));
    ov_callbacks callbacks { readCallback, seekCallback, nullptr, tellCallback };
    auto& vf = reader->vorbis->file;

    if (! file->setPosition (0) || ov_open_callbacks (file, &vf, nullptr, 0, callbacks) != 0)
        return {};

    reader->vorbis->opened = true;
    const auto* info = ov_info (&vf, -1);

    if (info == nullptr || info->channels < 1)
        return {};

    reader->numChannels = (unsigned int) info->channels;
    reader->sampleRate = (double) info->rate;
    reader->stretch.assign ((size_t) std::min (info->channels, 255), std::vector<float> ((size_t) maxStretch));

    // Each stream as the library counts it, and where the walk found its sound begins.
    juce::int64 decoderStart = 0, offset = 0;
    int longestBlock = 0;

    for (long i = 0; i < std::max (1L, ov_streams (&vf)); ++i)
    {
        Link link;
        link.serial = (juce::uint32) ov_serialnumber (&vf, (int) i);
        link.decoderStart = decoderStart;
        link.decoderLength = std::max ((juce::int64) 0, believable ((juce::int64) ov_pcm_total (&vf, (int) i)));
        link.start = decoderStart + offset;

        const auto walked = std::find_if (walkedLinks.begin(), walkedLinks.end(),
                                          [&] (const OggPageWalk::Link& l) { return l.serial == link.serial; });

        if (walked != walkedLinks.end())
        {
            link.placed = true;
            link.soundFrom = believable (walked->soundFrom);
            offset += juce::jlimit ((juce::int64) 0, OggPageWalk::believableGranule, walked->decoderFrom - walked->soundFrom);
        }

        link.offset = offset;
        decoderStart = believable (decoderStart + link.decoderLength);

        if (auto* linkInfo = ov_info (&vf, (int) i))
            longestBlock = std::max (longestBlock, vorbis_info_blocksize (linkInfo, 1));

        reader->links.push_back (link);
    }

    reader->lengthInSamples = std::max ((juce::int64) 0, believable (decoderStart + offset));
    reader->maxHeldFrames = 255 * (juce::int64) std::max (longestBlock, maxStretch) / 2 + maxStretch;

    for (const auto& hole : walkedHoles)
        reader->learnHole (hole);

    reader->inRuns = walk != nullptr && walk->foundDamage();

    reader->holesFoundLater = std::move (holesFoundLater);
    return reader;
}

size_t OggVorbisReader::getBytesHeld() const noexcept
{
    size_t bytes = 0;

    for (const auto* samples : { &stretch, &held })
        for (const auto& channel : *samples)
            bytes += channel.capacity() * sizeof (float);

    return bytes;
}

int OggVorbisReader::linkOf (juce::uint32 serial) const
{
    for (size_t i = 0; i < links.size(); ++i)
        if (links[i].serial == serial)
            return (int) i;

    return -1;
}

int OggVorbisReader::linkAt (juce::int64 position) const
{
    int link = 0;

    for (size_t i = 1; i < links.size() && links[i].start <= position; ++i)
        link = (int) i;

    return link;
}

juce::int64 OggVorbisReader::positionOf (juce::int64 granule, int link) const
{
    const auto& l = links[(size_t) link];
    return believable (believable (granule) - l.soundFrom + l.start);
}

juce::int64 OggVorbisReader::toDecoder (juce::int64 position) const
{
    // Before where the library counts the stream from lie its pages lost: from there.
    const auto& l = links[(size_t) linkAt (position)];
    return std::max (l.decoderStart, position - l.offset);
}

void OggVorbisReader::learnHole (const OggPageWalk::Hole& hole)
{
    // A break in the pages' numbers as positions in the sound.
    const auto link = linkOf (hole.serial);

    if (link < 0 || ! links[(size_t) link].placed || hole.granuleBefore < 0)
        return;

    const auto from = std::max (links[(size_t) link].start, positionOf (hole.granuleBefore, link));
    const auto linkEnd = (size_t) link + 1 < links.size() ? links[(size_t) link + 1].start : lengthInSamples;

    if (hole.beforeLastPage)
        learnHole (Hole { from, std::max (from, linkEnd), true });
    else
        learnHole (Hole { from, std::max (from, hole.granuleAfter >= 0 ? positionOf (hole.granuleAfter, link) : from + maxHeldFrames), false });
}

void OggVorbisReader::learnHole (const Hole& hole)
{
    const auto later = std::find_if (holes.begin(), holes.end(), [&] (const Hole& h) { return h.from >= hole.from; });

    if (later != holes.end() && later->from == hole.from)
    {
        later->to = std::max (later->to, hole.to);
        later->silent = later->silent || hole.silent;
        return;
    }

    if (holes.size() < OggPageWalk::maxHoles)
        holes.insert (later, hole);
}

const OggVorbisReader::Hole* OggVorbisReader::holeEndingAfter (juce::int64 position) const
{
    for (const auto& h : holes)
        if (h.to > position && h.from <= position + maxStretch)
            return &h;

    return nullptr;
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

void OggVorbisReader::take (Samples& into, float* const* pcm, int link, int count, int at)
{
    const auto* info = ov_info (&vorbis->file, link);
    const auto channels = info != nullptr ? info->channels : 0;
    into.resize (stretch.size());

    for (size_t c = 0; c < into.size(); ++c)
    {
        auto& samples = into[c];

        if ((int) samples.size() < at + count)
            samples.resize ((size_t) (at + count));

        if ((int) c < channels && pcm[c] != nullptr)
            std::memcpy (samples.data() + at, pcm[c], sizeof (float) * (size_t) count);
        else
            std::fill (samples.begin() + at, samples.begin() + at + count, 0.0f);
    }
}

void OggVorbisReader::placeHeld (juce::int64 before, int numHeld, juce::int64 end, int firstAfterHole)
{
    const auto start = end - numHeld;

    // Frames were lost: the first packet after them overlaps sound that is not its own.
    // None were, and what overlaps the sound before is left to it.
    const auto keep = start > before ? firstAfterHole : (int) std::min ((juce::int64) numHeld, before - start);

    if (keep > 0)
        for (auto& samples : held)
            std::memmove (samples.data(), samples.data() + keep, sizeof (float) * (size_t) (numHeld - keep));

    run = &held;
    stretchStart = start + keep;
    stretchEnd = end;
    gotStretch = true;
}

bool OggVorbisReader::decodeNext()
{
    gotStretch = false;

    // What follows a hole is held until the library's count jumps to a granule position,
    // which says where it ends, or reaches where the walk says the hole ends; `before` is
    // where the sound before the hole ended.
    const auto before = stretchEnd;
    bool holding = false;
    int numHeld = 0, firstAfterHole = 0, heldLink = -1;
    juce::int64 holdLimit = maxHeldFrames, holeEnd = -1;

    for (int holesMet = 0; positioned && holesMet < 64;)
    {
        const auto tellBefore = (juce::int64) ov_pcm_tell (&vorbis->file);
        float** pcm = nullptr;
        int link = 0;
        const auto got = ov_read_float (&vorbis->file, &pcm, maxStretch, &link);

        if (got == OV_HOLE)
        {
            // A second hole before any position: what was held has no place.
            ++holesMet;
            holding = true;
            numHeld = 0;
            firstAfterHole = 0;
            heldLink = -1;
            const auto* hole = holeEndingAfter (before);
            holeEnd = hole != nullptr ? hole->to : -1;
            holdLimit = hole != nullptr ? std::min (maxHeldFrames, hole->to - hole->from + maxStretch) : maxHeldFrames;
            continue;
        }

        const auto& l = links[(size_t) juce::jlimit (0, (int) links.size() - 1, link)];
        const auto end = (juce::int64) ov_pcm_tell (&vorbis->file) + l.offset;

        if (got <= 0 || pcm == nullptr)
        {
            if (! holding || numHeld == 0)
                break;

            // The stream ended with no position for them: where the library counts them.
            placeHeld (before, numHeld, std::max (before, end), firstAfterHole);
            return true;
        }

        const auto count = (int) std::min ((long) maxStretch, got);

        // What was held is of a stream's last page, which has no place: the next
        // stream's packets are their own.
        if (holding && heldLink >= 0 && link != heldLink)
        {
            holding = false;
            numHeld = 0;
        }

        if (! holding)
        {
            take (stretch, pcm, link, count, 0);
            run = &stretch;
            Samples().swap (held);   // past the hole: what was held for it goes
            stretchEnd = end;
            stretchStart = end - count;
            gotStretch = true;
            return true;
        }

        take (held, pcm, link, count, numHeld);
        heldLink = link;

        if (firstAfterHole == 0)
            firstAfterHole = count;

        numHeld += count;

        // The library puts its count right at a page's granule position: what was held
        // ends there. Past where the hole ends, or past what a hole can hold, the count
        // was right.
        const auto placedByPosition = end - l.offset != tellBefore + got;

        if (placedByPosition || (holeEnd >= 0 && end >= holeEnd) || numHeld >= holdLimit)
        {
            placeHeld (before, numHeld, std::max (before, end), firstAfterHole);
            return true;
        }
    }

    positioned = false;
    return false;
}

bool OggVorbisReader::seekTo (juce::int64 target)
{
    positioned = ov_pcm_seek (&vorbis->file, toDecoder (target)) == 0;
    gotStretch = false;
    stretchStart = stretchEnd = gapFrom = target;
    return positioned;
}

bool OggVorbisReader::readSamples (int* const* dest, int numDest, int destOffset, juce::int64 start, int numSamples)
{
    const auto clear = [&] (int from, int count) { DecodedRun::clear (dest, numDest, destOffset, from, count); };

    int done = 0, stretches = 0;
    bool sought = false;

    while (done < numSamples)
    {
        const auto at = start + done;
        auto wanted = numSamples - done;

        if (at < 0 || at >= lengthInSamples)
        {
            const auto n = at < 0 ? (int) std::min ((juce::int64) wanted, -at) : wanted;
            clear (done, n);
            done += n;
            continue;
        }

        // A stream's last page after a hole: silence to the stream's end.
        const auto silent = std::find_if (holes.begin(), holes.end(), [at] (const Hole& h) { return h.silent && at >= h.from && at < h.to; });

        if (silent != holes.end())
        {
            const auto n = (int) std::min ((juce::int64) wanted, silent->to - at);
            clear (done, n);
            done += n;
            continue;
        }

        // A damaged stream: its run that holds `at` is decoded from the run's start (or
        // from before a hole near it), the position read before or not, so that what a
        // position gives is the first stretch from there that ends past it.
        if (inRuns)
        {
            const auto index = at / blockFrames;
            wanted = (int) std::min ((juce::int64) wanted, (index + 1) * blockFrames - at);

            if (index != block || at < blockReached)
            {
                block = index;
                blockReached = index * blockFrames;
                blockStretches = 0;
                seekTo (seekTargetFor (blockReached));
            }
        }

        const auto reached = [&] (int n)
        {
            done += n;
            blockReached = at + n;
        };

        if (gotStretch && at >= stretchStart && at < stretchEnd)
        {
            const auto n = (int) std::min ((juce::int64) wanted, stretchEnd - at);

            DecodedRun::copy (dest, numDest, destOffset, done, *run, (int) run->size(), at - stretchStart, n);

            reached (n);
            stretches = 0;
            continue;
        }

        // Lost before the stretch decoded after it: silence.
        if (gotStretch && positioned && at < stretchStart && (inRuns || at >= gapFrom))
        {
            const auto n = (int) std::min ((juce::int64) wanted, stretchStart - at);
            clear (done, n);
            reached (n);
            continue;
        }

        if (positioned && (gotStretch || sought || inRuns) && at >= stretchEnd && (inRuns || sought || at - stretchEnd < maxStretch))
        {
            const auto before = stretchEnd;

            if (++(inRuns ? blockStretches : stretches) > maxStretchesToStart || ! decodeNext())
            {
                positioned = false;
                clear (done, wanted);

                if (! inRuns)
                    break;

                reached (wanted);
                continue;
            }

            // Between the stretch before and this one: what a hole lost.
            gapFrom = std::min (before, stretchStart);

            continue;
        }

        if (inRuns)   // the run's decode has ended
        {
            clear (done, wanted);
            reached (wanted);
            continue;
        }

        // Near a hole the library's seek would misplace what follows it, as it does
        // when it plays on: decode through it from before it. Past the walk the holes
        // near are known once the seek has read there.
        auto target = seekTargetFor (at);

        if (sought || ! seekTo (target))
        {
            positioned = false;
            clear (done, wanted);
            break;
        }

        if (holesFoundLater != nullptr && ! holesFoundLater->empty())
        {
            for (const auto& hole : *holesFoundLater)
                learnHole (hole);

            if (const auto nearer = seekTargetFor (at); nearer != target && ! seekTo (target = nearer))
            {
                clear (done, wanted);
                break;
            }
        }

        sought = true;
    }

    return true;
}
