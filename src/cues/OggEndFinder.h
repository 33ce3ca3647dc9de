#pragma once

#include "cues/PatchedInputStream.h"

#include <juce_core/juce_core.h>

#include <vorbis/codec.h>

#include <functional>
#include <vector>

/** Finds where an Ogg Vorbis stream's packets end, from the file's end without decoding
    it, and the granule positions its last pages are to say so that the framework's
    reader takes that end. Reads the file, so worker threads only.
*/
class OggEndFinder
{
public:
    /** The identification and setup headers of the Vorbis stream a file starts with,
        which say how long each of its packets' blocks is. */
    struct VorbisHeaders
    {
        VorbisHeaders();
        ~VorbisHeaders();

        /** False when the file does not start with a whole set of them. */
        bool read (juce::InputStream& in, juce::int64 maxBytes);

        vorbis_info info;
        vorbis_comment comment;
        int serial = 0;

        JUCE_DECLARE_NON_COPYABLE (VorbisHeaders)
    };

    /** Where an Ogg Vorbis stream ends by its packets, against what its last page says. */
    struct End
    {
        juce::int64 granule = -1;           // what the page of the last packet says of its end
        juce::int64 held = 0;               // where the packets come to
        std::vector<PatchedInputStream::Patch> patches;   // the last pages, saying `held`
    };

    /** The end of a Vorbis stream by its packets, found from the file's end: each
        packet's samples follow from its block size and its predecessor's, counted on
        from a granule position before the last packet (or from the stream's start). A
        last granule position within the last packet's samples of the count is taken (a
        stream may end inside its last block); one outside (the framework's reader takes
        32 bits of it, and a negative one as none) is replaced by the count in the pages
        a reader is shown. False when the file's end gives no answer within bounds, or
        ends with another stream's page, or once shouldGiveUp says so. */
    static bool find (juce::InputStream& file, VorbisHeaders& headers, juce::int64 maxGranule, End& result,
                      const std::function<bool()>& shouldGiveUp = {});

    /** The most bytes the headers and the search from the end read. */
    static constexpr juce::int64 maxScanBytes = 16 * 1024 * 1024;

    /** An Ogg Vorbis packet gives at most 4096 frames and takes at least a byte. */
    static constexpr juce::int64 maxFramesPerByte = 4096;
};
