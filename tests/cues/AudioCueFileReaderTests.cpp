// Every kind of sound file the audio cues read, written here sample by sample (FLAC and
// Ogg Vorbis by the framework's writers and libFLAC's), whole and cut at half, and read
// back through the audio cues' reader: the frames there are, the samples written (or
// what the format's own decoder makes of them), and the length the header gave, from
// the start and from anywhere in the file; headers a recorder or a streaming writer
// left open, damaged Ogg pages and FLAC frames played past at their own time, how much
// an open reads, and the files that stay refused.

#include <gtest/gtest.h>

#include "cues/AudioCueFileReader.h"
#include "cues/AudioCueTestFiles.h"
#include "cues/DamagedSoundFiles.h"
#include "cues/OggPageWalk.h"
#include "cues/OggVorbisReader.h"

#include <cmath>
#include <limits>
#include <unistd.h>

using namespace DamagedSoundFiles;

namespace
{
    constexpr int numFrames = 24000;   // six FLAC frames, and so a cut one between others

    /** The sound written: a different sine on each channel, within 0.8 of full scale. */
    double soundAt (int channel, int frame)
    {
        // The second factor falls from 1.0 to about 0.703 over 97 frames and then jumps back, and
        // the 0.4 of phase sets the channels apart already at frame 0, where the first holds 0 and
        // the second about 0.31. Channels swapped, or a read a few frames out of place, therefore
        // show as a difference.
        return 0.8 * std::sin (0.013 * (channel + 1) * frame + 0.4 * channel) * (1.0 - 0.3 * (frame % 97) / 97.0);
    }

    // How `packed` stores a sample: the two integer kinds go through `quantised`, the unsigned one
    // with half the container's range added, and the two float kinds are written bit for bit. The
    // byte order is an argument of its own.
    enum class Coding { unsignedInt, signedInt, float32, float64 };

    /** A whole number of `bits` left-justified in its container, as the file holds it. */
    juce::int64 quantised (double x, int bits)
    {
        // Full scale is 2^(bits - 1). At 8 bits 0.5 gives 64, and 1.0 would give 128, which the
        // limit brings down to 127. The shift to the top of the container is made afterwards, in
        // `packed`.
        const auto top = (double) (1ll << (bits - 1));
        return (juce::int64) juce::jlimit (-top, top - 1.0, std::round (x * top));
    }

    /** The samples of `soundAt`, interleaved as a WAV or AIFF holds them. */
    juce::MemoryBlock packed (int channels, int bits, int containerBytes, Coding coding, bool bigEndian)
    {
        juce::MemoryOutputStream out;

        // Writes the low `bytes` bytes of the value, so what lies above them is dropped. 0x1234 in
        // two bytes goes out as 34 12, or as 12 34 when big-endian.
        const auto put = [&] (juce::uint64 value, int bytes)
        {
            for (int b = 0; b < bytes; ++b)
                out.writeByte ((char) (value >> (8 * (bigEndian ? bytes - 1 - b : b))));
        };

        // Frames on the outside and channels on the inside make the interleaving: all channels of
        // frame 0, then all of frame 1.
        for (int i = 0; i < numFrames; ++i)
        {
            for (int c = 0; c < channels; ++c)
            {
                const auto x = soundAt (c, i);

                if (coding == Coding::float32)
                {
                    const auto f = (float) x;
                    juce::uint32 raw;
                    // The float's bit pattern is copied into an integer of the same size, so that
                    // `put` can order its bytes as it does those of the integer kinds.
                    std::memcpy (&raw, &f, 4);
                    put (raw, 4);
                }
                else if (coding == Coding::float64)
                {
                    juce::uint64 raw;
                    std::memcpy (&raw, &x, 8);
                    put (raw, 8);
                }
                else
                {
                    // Cast to unsigned before the shift, so that a negative value is moved as its
                    // two's complement bits. With 12 bits in 2 bytes the shift is 4: 0.5 becomes
                    // 1024 and is stored as 16384, with the low four bits zero.
                    auto stored = (juce::uint64) quantised (x, bits) << (8 * containerBytes - bits);

                    // Unsigned samples have silence at the middle of the range: for one byte 128
                    // is added, so that 0 is stored as 128 and 127 as 255. A value of -128 wraps
                    // round to 0, which unsigned arithmetic allows.
                    if (coding == Coding::unsignedInt)
                        stored += 1ull << (8 * containerBytes - 1);

                    put (stored, containerBytes);
                }
            }
        }

        return out.getMemoryBlock();
    }

    /** A file as written, and what reading it must give. */
    struct Written
    {
        juce::MemoryBlock bytes;
        // Left at -1 for FLAC and Ogg, and it is this that tells the first test to take the number
        // of frames from the format's decoder and not from a count of bytes.
        juce::int64 soundStart = -1;    // WAV and AIFF: where the sound starts
        // Bytes of one frame over all its channels, to count the whole frames a cut file still
        // holds. Left at 0 where `soundStart` is -1, since it is not used there.
        int frameBytes = 0;
        int channels = 1;
        // Used as the tolerance of `compare` for the kinds that are not lossy: one step of the
        // stored sample, with 1.0e-7 added for the rounding to float.
        double step = 0.0;              // how far a sample read may be from the one written
        bool lossy = false;             // compared with what its own decoder makes of it
    };

    // Looks at every byte from 12 on for the chunk's name and does not go from chunk to chunk, so
    // the name must not turn up earlier in another chunk's body. The sound follows the name and
    // size, 8 bytes, and `extra` more: a data chunk at byte 36 gives 44. Returns -1 if the name is
    // not found.
    juce::int64 soundStartOf (const juce::MemoryBlock& file, const char* chunk, int extra)
    {
        auto* d = static_cast<const char*> (file.getData());

        for (size_t p = 12; p + 8 <= file.getSize(); ++p)
            if (std::memcmp (d + p, chunk, 4) == 0)
                return (juce::int64) p + 8 + extra;

        return -1;
    }

    // `bits` is the sample's size and `containerBytes` the room it takes in the file. For an
    // extensible file `bits` is the container's size, and `validBits`, when above 0, says how many
    // of them carry sound; these are then what the samples are quantised to and what the tolerance
    // comes from.
    Written wav (int formatTag, int channels, int bits, int containerBytes, Coding coding, int validBits = 0, bool rf64 = false,
                 bool extensibleFloat = false)
    {
        Wav w;
        w.formatTag = formatTag;
        w.channels = channels;
        // A plain WAV of 12 bits in 2 bytes is to say 12 in its header, while an extensible one
        // says its container's 32 and gives the 24 that count in `validBits`. Where the sample
        // fills its container both come to the same.
        w.bits = containerBytes * 8 == bits || formatTag == 0xfffe ? containerBytes * 8 : bits;
        w.validBits = validBits;
        w.extensibleFloat = extensibleFloat;
        w.rf64 = rf64;
        w.data = packed (channels, validBits > 0 ? validBits : bits, containerBytes, coding, false);

        Written file;
        file.bytes = w.bytes();
        // Must be taken from the finished bytes: where the data chunk begins depends on the chunks
        // and the kind of header that were written before it.
        file.soundStart = soundStartOf (file.bytes, "data", 0);
        file.frameBytes = channels * containerBytes;
        file.channels = channels;
        // One step of the sample, or of the float it is read as.
        file.step = (coding == Coding::float32 || coding == Coding::float64 ? 0.0
                                                                             : 1.0 / (double) (1ll << ((validBits > 0 ? validBits : bits) - 1)))
                    + 1.0e-7;
        return file;
    }

    // Two channels, in plain AIFF for "NONE" and in AIFC for any other compression name. The
    // samples are big-endian unless `littleEndian` is set, which the "sowt" case needs.
    Written aiff (const char* compression, int bits, Coding coding, bool littleEndian = false)
    {
        Aiff a;
        a.aifc = std::strcmp (compression, "NONE") != 0;
        a.compression = compression;
        a.channels = 2;
        a.bits = bits;
        a.frames = numFrames;
        // The bits are rounded up to whole bytes, (bits + 7) / 8, so 16 bits take 2 and 24 take 3.
        // The same sum must stand in `frameBytes` below, or the frames of a cut file would be
        // miscounted.
        a.data = packed (2, bits, (bits + 7) / 8, coding, ! littleEndian);

        Written file;
        file.bytes = a.bytes();
        // In an SSND chunk two 4-byte fields, the offset and the block size, stand between the
        // chunk's header and the sound, hence the 8 more than in a WAV.
        file.soundStart = soundStartOf (file.bytes, "SSND", 8);
        file.frameBytes = 2 * ((bits + 7) / 8);
        file.channels = 2;
        file.step = (coding == Coding::float32 || coding == Coding::float64 ? 0.0 : 1.0 / (double) (1ll << (bits - 1))) + 1.0e-7;
        return file;
    }

    /** Written by the framework's own writer of the format. */
    Written framework (juce::AudioFormat& format, int bits, int quality = 0)
    {
        Written file;
        file.channels = 2;
        // Vorbis does not give back the samples written, so its file is marked for comparison with
        // what its own decoder makes of it; for it `step` is then not used.
        file.lossy = dynamic_cast<juce::OggVorbisAudioFormat*> (&format) != nullptr;
        file.step = 1.0 / (double) (1ll << (bits - 1)) + 1.0e-7;

        // The stream writes straight into `file.bytes`. A writer that is created takes the stream
        // over and deletes it; when none is created the stream is still owned here, which is why
        // the branch below deletes it.
        auto* out = new juce::MemoryOutputStream (file.bytes, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (out, 44100.0, 2, bits, {}, quality));

        if (writer == nullptr)
        {
            delete out;
            ADD_FAILURE() << "no writer";
            return file;
        }

        juce::AudioBuffer<float> buffer (2, numFrames);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numFrames; ++i)
                buffer.setSample (c, i, (float) soundAt (c, i));

        writer->writeFromAudioSampleBuffer (buffer, 0, numFrames);
        // Destroying the writer finishes the file and deletes the stream, which gives `file.bytes`
        // its final size. It has to happen before the return, while the block the stream refers to
        // is still here.
        writer.reset();
        return file;
    }

    Written flac (int bits = 24)
    {
        juce::FlacAudioFormat format;
        return framework (format, bits);
    }

    // Asked for at 16 bits and quality index 8. The index counts in the format's own list of
    // qualities, so a lower one gives smaller pages' worth of bytes for the same sound.
    Written ogg()
    {
        juce::OggVorbisAudioFormat format;
        return framework (format, 16, 8);
    }

    bool isFlac (const juce::String& extension)     { return extension == ".flac"; }
    bool isOgg (const juce::String& extension)      { return extension == ".ogg"; }

    /** What the format's own decoder makes of the bytes, for the compressed ones. */
    juce::AudioBuffer<float> decoded (const juce::MemoryBlock& bytes, const juce::String& extension)
    {
        // Whatever is not ".flac" goes to the Vorbis decoder, so this may be called for the two
        // compressed extensions alone.
        return isFlac (extension) ? decodedByLibFlac (bytes) : decodedByVorbisfile (bytes);
    }

    // What `readThrough` hands back. When the file is refused `reader` is null and `whyNot` holds
    // the reason; callers must look at `reader` before anything else.
    struct Reading
    {
        std::unique_ptr<AudioCueFileReader> reader;
        juce::String whyNot;
        juce::AudioBuffer<float> samples;     // the whole length, and a block past it
    };

    // Puts the bytes on disk under `name`, opens them as a cue's file is opened, and reads from
    // frame 0 to past the end. A second call with the same name replaces the file, so a reader of
    // the earlier one should be finished with by then.
    Reading readThrough (const juce::File& folder, const juce::String& name, const juce::MemoryBlock& bytes)
    {
        const auto file = folder.getChildFile (name);
        // An EXPECT and not an ASSERT, because an ASSERT returns without a value and can stand
        // only in a function that returns void.
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        Reading r;
        r.reader = AudioCueFileReader::open (file, formats, r.whyNot);

        // A length the reader has got wrong could ask for an enormous buffer, so `samples` stays
        // empty from 240,000 frames on. The six-second sounds further down have 264,600 and are
        // past this limit, which is why their tests read for themselves.
        if (r.reader != nullptr && r.reader->lengthInSamples > 0 && r.reader->lengthInSamples < 10 * numFrames)
        {
            // The 512 frames added lie past the end of the sound; `compare` uses them to see that
            // nothing but silence is read there.
            r.samples.setSize ((int) r.reader->numChannels, (int) r.reader->lengthInSamples + 512);
            r.samples.clear();
            r.reader->read (&r.samples, 0, r.samples.getNumSamples(), 0, true, true);
        }

        return r;
    }

    /** The first `frames` frames read against the reference; "" when all are within the
        step. */
    juce::String compare (const juce::AudioBuffer<float>& read, juce::int64 frames, double step,
                          const std::function<double (int, int)>& reference)
    {
        // The test is written as not (diff <= step), so that a NaN is a fault; diff > step would
        // be false for it and let it through. `frames` must not exceed the buffer, and a buffer
        // without channels gives "", so callers check length and channels apart from this.
        for (int c = 0; c < read.getNumChannels(); ++c)
            for (int i = 0; i < (int) frames; ++i)
                if (const auto diff = std::abs ((double) read.getSample (c, i) - reference (c, i)); ! (diff <= step))
                    return "channel " + juce::String (c) + ", frame " + juce::String (i) + ": read "
                           + juce::String (read.getSample (c, i), 9) + ", wrote " + juce::String (reference (c, i), 9);

        // Past the end: silence.
        for (int c = 0; c < read.getNumChannels(); ++c)
            for (int i = (int) frames; i < read.getNumSamples(); ++i)
                if (read.getSample (c, i) != 0.0f)
                    return "channel " + juce::String (c) + ", frame " + juce::String (i) + " past the end is not silent";

        return {};
    }
}

// Each kind is made once and read twice, whole and with half its bytes. Files of plain samples are
// held against `soundAt` and a count of the bytes left; FLAC takes its length from libFLAC but its
// samples from `soundAt`; Vorbis takes both from its decoder.
TEST (AudioCueFileReader, ReadsEveryKindAsWrittenWholeAndCutAtHalfWithTheLengthItsHeaderGave)
{
    // `write` is a function so that a kind is written when its turn comes, within its own trace,
    // and not all nineteen while the table is built.
    struct Kind { const char* what; const char* extension; std::function<Written()> write; };
    // The arguments of `wav` are format tag, channels, bits, bytes per sample and coding. Thus (1,
    // 2, 20, 3) is stereo of 20 bits, each in the top of 3 bytes, and (0xfffe, 3, 32, 4, ..., 24)
    // is three channels with 24 valid bits in containers of 32.
    const std::vector<Kind> kinds {
        { "WAV 8-bit", ".wav", [] { return wav (1, 2, 8, 1, Coding::unsignedInt); } },
        { "WAV 12-bit in 16-bit containers", ".wav", [] { return wav (1, 2, 12, 2, Coding::signedInt); } },
        { "WAV 16-bit", ".wav", [] { return wav (1, 2, 16, 2, Coding::signedInt); } },
        { "WAV 20-bit in 24-bit containers", ".wav", [] { return wav (1, 2, 20, 3, Coding::signedInt); } },
        { "WAV 24-bit", ".wav", [] { return wav (1, 2, 24, 3, Coding::signedInt); } },
        { "WAV 32-bit integer", ".wav", [] { return wav (1, 2, 32, 4, Coding::signedInt); } },
        { "WAV 32-bit float", ".wav", [] { return wav (3, 2, 32, 4, Coding::float32); } },
        { "WAV 64-bit float", ".wav", [] { return wav (3, 2, 64, 8, Coding::float64); } },
        { "extensible WAV, 24 bits in 32-bit containers", ".wav", [] { return wav (0xfffe, 3, 32, 4, Coding::signedInt, 24); } },
        { "extensible WAV, 64-bit float", ".wav", [] { return wav (0xfffe, 2, 64, 8, Coding::float64, 0, false, true); } },
        { "RF64 16-bit", ".wav", [] { return wav (1, 2, 16, 2, Coding::signedInt, 0, true); } },
        { "AIFF 16-bit", ".aiff", [] { return aiff ("NONE", 16, Coding::signedInt); } },
        { "AIFF 24-bit", ".aiff", [] { return aiff ("NONE", 24, Coding::signedInt); } },
        { "AIFC sowt", ".aiff", [] { return aiff ("sowt", 16, Coding::signedInt, true); } },
        { "AIFC fl32", ".aiff", [] { return aiff ("fl32", 32, Coding::float32); } },
        { "AIFC fl64", ".aiff", [] { return aiff ("fl64", 64, Coding::float64); } },
        { "FLAC 16-bit", ".flac", [] { return flac (16); } },
        { "FLAC 24-bit", ".flac", [] { return flac (24); } },
        { "Ogg Vorbis", ".ogg", [] { return ogg(); } },
    };

    AudioCueTestFiles::TempFolder temp;

    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.what);
        const auto written = kind.write();
        const juce::String extension (kind.extension);

        for (const auto cut : { false, true })
        {
            SCOPED_TRACE (cut ? "cut at half" : "whole");
            // The cut is made by bytes, wherever it falls, so it may split a frame, a FLAC frame
            // or an Ogg page. The header stays as it was and goes on giving the full length.
            const auto bytes = cut ? juce::MemoryBlock (written.bytes.getData(), written.bytes.getSize() / 2) : written.bytes;
            const auto r = readThrough (temp.folder, juce::String ("kind") + extension, bytes);

            // Goes on to the next file after a refusal, so that one kind that fails does not hide
            // the result of those after it.
            if (r.reader == nullptr)
            {
                ADD_FAILURE() << r.whyNot;
                continue;
            }

            EXPECT_EQ ((int) r.reader->numChannels, written.channels);
            EXPECT_EQ (r.reader->sampleRate, 44100.0);

            // The frames there are: whole ones of the sound's bytes, or what the format's
            // own decoder gets out of the file.
            juce::int64 there = numFrames;
            juce::AudioBuffer<float> reference;

            if (written.soundStart >= 0)
            {
                // The division drops a frame that was cut through. Stereo of 16 bits with 44 bytes
                // of header is 96,044 bytes long; half is 48,022, which leaves 47,978 bytes of
                // sound and so 11,994 whole frames, with 2 bytes over.
                if (cut)
                    there = ((juce::int64) bytes.getSize() - written.soundStart) / written.frameBytes;
            }
            else
            {
                reference = decoded (bytes, extension);
                there = reference.getNumSamples();

                // Checks the reference itself: from the whole file the decoder has to give all
                // 24,000 frames, or the comparisons below would prove little.
                if (! cut)
                {
                    EXPECT_EQ (there, numFrames);
                }
            }

            // A floor that keeps the test from passing on next to nothing: more than 6,000 frames
            // of a cut file, and no fewer than 24,000 of a whole one.
            EXPECT_GT (there, cut ? numFrames / 4 : numFrames - 1);
            EXPECT_EQ (r.reader->lengthInSamples, there);

            // What the header gave: all that was written, so that the user is told. An
            // Ogg stream's header gives no length: it is as long as it is.
            EXPECT_EQ (r.reader->getDeclaredLength(), isOgg (extension) ? there : (juce::int64) numFrames);

            // The lossy kind is allowed 1.0e-6 from its decoder's output, and the others one step
            // of their own from the sound written. Both comparisons also take in the 512 frames
            // past the end.
            const auto fault = written.lossy
                ? compare (r.samples, there, 1.0e-6, [&] (int c, int i) { return (double) reference.getSample (c, i); })
                : compare (r.samples, there, written.step, soundAt);
            EXPECT_TRUE (fault.isEmpty()) << fault;
        }
    }
}

// All the cases hold the same 24,000 frames, and what changes is what their headers say or what
// stands around the sound. Two answers are checked apart: `lengthInSamples`, which must follow the
// sound, and `getDeclaredLength`, which must follow the header where it promised more.
TEST (AudioCueFileReader, HeadersLeftOpenOrUnusualAreReadToTheSoundTheFileHolds)
{
    // The change is made after the sound has been put in, so that a case can work out a size from
    // `w.data`, as the one with 400 frames too many does.
    const auto withWav = [] (const std::function<void (Wav&)>& change)
    {
        Wav w;
        w.channels = 2;
        w.data = packed (2, 16, 2, Coding::signedInt, false);
        change (w);
        return w.bytes();
    };

    // The sound is the same whatever `frames` says; the number goes into the header's frame count
    // alone.
    const auto withAiff = [] (juce::uint32 frames)
    {
        Aiff a;
        a.channels = 2;
        a.frames = frames;
        a.data = packed (2, 16, 2, Coding::signedInt, true);
        return a.bytes();
    };

    // The FORM size (and with it the sound chunk's) as a streaming writer leaves them.
    const auto withFormSize = [] (juce::MemoryBlock file, juce::uint32 size, bool soundSizeToo)
    {
        // `file` is a copy, so the caller's block is left as it was. AIFF sizes are big-endian,
        // and the FORM's stands at byte 4, after the name.
        auto* raw = static_cast<juce::uint8*> (file.getData());
        const auto put = [] (juce::uint8* at, juce::uint32 value) { for (int i = 0; i < 4; ++i) at[i] = (juce::uint8) (value >> (24 - 8 * i)); };
        put (raw + 4, size);

        // Finds the sound chunk by its name, as `soundStartOf` does, and overwrites the four bytes
        // after it. The search stops at the first match, since the samples that follow might
        // happen to hold the same four letters.
        if (soundSizeToo)
            for (size_t p = 12; p + 8 <= file.getSize(); ++p)
                if (std::memcmp (raw + p, "SSND", 4) == 0)
                {
                    put (raw + p + 4, size);
                    break;
                }

        return file;
    };

    // Encoded once and then changed in copies, so that the cases of each format differ in nothing
    // but their change.
    const auto flacBytes = flac (16).bytes;
    const auto oggBytes = ogg().bytes;

    // One packet of the encoder's longest blocks: how far a stream's own end may lie
    // inside its last block.
    constexpr juce::int64 packet = 2048;

    struct Case
    {
        const char* what;
        const char* extension;
        juce::MemoryBlock bytes;
        juce::int64 declared;           // what the header is to have said; -1: as long as it is
        // Stays 0 for WAV, AIFF and FLAC, whose lengths must be exact. The Ogg cases allow one
        // packet, because their last granule position, which would say where in the last packet
        // the sound ends, has been overwritten.
        juce::int64 tolerance = 0;      // frames the length may differ by from what was written
    };

    juce::MemoryBlock junk (64, true);
    // ID3v1 is 128 bytes that begin with "TAG". The 23 characters are copied without the
    // terminating zero, and the rest of the block stays zero.
    juce::MemoryBlock id3 (128, true);
    std::memcpy (id3.getData(), "TAGAfter the last frame", 23);
    // Comes to 32 bytes: 8 of name, four integers of 4, and 8 of zeros. The tag has this one part
    // and no items.
    juce::MemoryOutputStream ape;
    ape.write ("APETAGEX", 8);
    ape.writeInt (2000);
    ape.writeInt (32);
    ape.writeInt (0);
    ape.writeInt (0);
    ape.writeInt64 (0);

    const auto appended = [] (juce::MemoryBlock file, const juce::MemoryBlock& tail)
    {
        file.append (tail.getData(), tail.getSize());
        return file;
    };

    // For a data size of 0 the RIFF size is what can still tell the length. In the case with 400
    // frames too many it is 36 + 96,000 + 1,600 = 97,636, and (97,636 - 36) / 4 gives the 24,400
    // frames declared. The FLAC numbered from an hour in begins at frame 158,760,000 / 4096 =
    // 38,759, and the one from 2^35 at 8,388,608; neither may add to the length.
    const std::vector<Case> cases {
        { "WAV whose RIFF size is 0", ".wav", withWav ([] (Wav& w) { w.riffSize = 0; }), -1 },
        { "WAV whose RIFF size is 0xFFFFFFFF", ".wav", withWav ([] (Wav& w) { w.riffSize = 0xffffffffu; }), -1 },
        { "WAV streamed: RIFF and data sizes 0xFFFFFFFF", ".wav",
          withWav ([] (Wav& w) { w.riffSize = 0xffffffffu; w.dataSize = 0xffffffffu; }), -1 },
        { "WAV of a recording never finished: RIFF and data sizes 0", ".wav",
          withWav ([] (Wav& w) { w.riffSize = 0; w.dataSize = 0; }), -1 },
        { "WAV whose data size is 0 and whose RIFF size ends at the data chunk", ".wav",
          withWav ([] (Wav& w) { w.riffSize = 36; w.dataSize = 0; }), -1 },
        { "WAV cut off before its data size was written: data size 0, RIFF size right", ".wav",
          withWav ([] (Wav& w) { w.dataSize = 0; }), -1 },
        { "WAV whose data size is 0 and whose RIFF size covers 400 frames past the file's end", ".wav",
          withWav ([] (Wav& w) { w.dataSize = 0; w.riffSize = (juce::uint32) (36 + w.data.getSize() + 400 * 4); }), numFrames + 400 },
        { "WAV with an empty chunk of an unknown name before its format", ".wav", [&]
          {
              // The 8 bytes go in at 12, right after the RIFF header, so that the format chunk is
              // no longer the first one. The file has grown, so its RIFF size is written anew as
              // the file's size less 8; otherwise the case would test a wrong size as well.
              auto file = withWav ([] (Wav&) {});
              const char empty[] = { 'x', 'y', 'z', ' ', 0, 0, 0, 0 };
              file.insert (empty, 8, 12);
              auto* raw = static_cast<juce::uint8*> (file.getData());
              const auto riff = (juce::uint32) file.getSize() - 8;
              std::memcpy (raw + 4, &riff, 4);
              return file;
          }(), -1 },
        { "WAV with unknown chunks of odd, empty and large sizes", ".wav",
          withWav ([] (Wav& w)
          {
              // A chunk body of 3 bytes is followed by a pad byte in RIFF, which its size does not
              // count. A walk that forgets the pad looks for the next chunk one byte too early.
              w.chunks.push_back ({ "odd ", textBytes ("abc", 3) });
              w.chunks.push_back ({ "void", {} });
              // 70,000 bytes before the sound, more than a 16-bit size could hold, so the data
              // chunk lies far from the start of the file.
              w.chunks.push_back ({ "big ", juce::MemoryBlock (70000, true) });
          }), -1 },
        { "AIFF whose FORM size is 0", ".aiff", withFormSize (withAiff (numFrames), 0, false), -1 },
        { "AIFF whose FORM size is 0xFFFFFFFF", ".aiff", withFormSize (withAiff (numFrames), 0xffffffffu, false), -1 },
        { "AIFF streamed: FORM size, frame count and sound size 0", ".aiff", withFormSize (withAiff (0), 0, true), -1 },
        { "AIFF streamed: FORM and sound sizes 0xFFFFFFFF, frame count 0", ".aiff", withFormSize (withAiff (0), 0xffffffffu, true), -1 },
        { "AIFF whose frame count is 2^31", ".aiff", withAiff (0x80000000u), -1 },
        { "AIFF whose frame count is 0xFFFFFFFF", ".aiff", withAiff (0xffffffffu), -1 },
        { "FLAC whose stream info gives no total", ".flac", flacWithTotal (flacBytes, 0), -1 },
        { "FLAC whose stream info gives 100 times its frames", ".flac", flacWithTotal (flacBytes, 100 * numFrames), 100 * numFrames },
        { "FLAC whose stream info gives 2^36 - 1 frames", ".flac", flacWithTotal (flacBytes, (1ull << 36) - 1), (1ll << 36) - 1 },
        { "FLAC after four bytes of something else, whose stream info gives 100 times its frames", ".flac",
          [&] { auto file = flacWithTotal (flacBytes, 100 * numFrames); file.insert ("fLay", 4, 0); return file; }(), 100 * numFrames },
        { "FLAC recorded from an hour into a stream, its stream info giving no total", ".flac",
          flacWithTotal (flacNumberedFrom (flacBytes, 3600 * 44100 / 4096), 0), -1 },
        { "FLAC recorded from 2^35 frames into a stream, its stream info giving no total", ".flac",
          flacWithTotal (flacNumberedFrom (flacBytes, (1ull << 35) / 4096), 0), -1 },
        { "FLAC recorded from an hour into a stream, its total right", ".flac", flacNumberedFrom (flacBytes, 3600 * 44100 / 4096), -1 },
        { "FLAC with an ID3v1 tag after its frames", ".flac", appended (flacBytes, id3), -1 },
        { "FLAC with an APE tag after its frames", ".flac", appended (flacBytes, ape.getMemoryBlock()), -1 },
        { "FLAC with unknown bytes after its frames", ".flac", appended (flacBytes, junk), -1 },
        { "FLAC of variable block sizes", ".flac", flacWithVariableBlockSizes (flacBytes, 4096), -1 },
        { "FLAC of variable block sizes whose stream info gives 100 times its frames", ".flac",
          flacWithTotal (flacWithVariableBlockSizes (flacBytes, 4096), 100 * numFrames), 100 * numFrames },
        { "Ogg whose last granule position is 2^40", ".ogg", oggWithLastGranule (oggBytes, 1ll << 40), 1ll << 40, packet },
        { "Ogg whose last granule position is -2", ".ogg", oggWithLastGranule (oggBytes, -2), -1, packet },
        { "Ogg whose last granule position is 2^63 - 1", ".ogg",
          oggWithLastGranule (oggBytes, std::numeric_limits<juce::int64>::max()), std::numeric_limits<juce::int64>::max(), packet },
        { "Ogg whose last granule position is 100 times its frames", ".ogg",
          oggWithLastGranule (oggBytes, 100 * numFrames), 100 * numFrames, packet },
    };

    AudioCueTestFiles::TempFolder temp;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const juce::String extension (c.extension);
        const auto r = readThrough (temp.folder, juce::String ("case") + extension, c.bytes);

        if (r.reader == nullptr)
        {
            ADD_FAILURE() << r.whyNot;
            continue;
        }


        // The length is taken from the reader and held against the 24,000 frames written, within
        // the case's tolerance. It is printed on failure, since a wrong one often shows at once
        // which field was believed.
        const auto length = r.reader->lengthInSamples;
        EXPECT_LE (std::abs (length - numFrames), c.tolerance) << length;

        // A header that gave more than the sound is told of, with the length it gave.
        EXPECT_EQ (r.reader->getDeclaredLength(), c.declared < 0 ? length : c.declared);

        // The Ogg cases cannot be compared with `soundAt`, being lossy, and the decoder may end
        // elsewhere in the last packet than the reader does. The two lengths may therefore differ
        // by a packet, and the samples are compared as far as both go.
        if (isOgg (extension))
        {
            // The samples its own decoder gives, as far as it gives them.
            const auto reference = decodedByVorbisfile (c.bytes);
            EXPECT_LE (std::abs (reference.getNumSamples() - length), packet);
            const auto common = juce::jmin ((juce::int64) reference.getNumSamples(), length);
            auto read = r.samples;
            // Shortening the copy, with its content kept, takes away what lies past `common`;
            // `compare` would otherwise demand silence where the reader still has sound.
            read.setSize (read.getNumChannels(), (int) common, true);
            const auto fault = compare (read, common, 1.0e-6, [&] (int ch, int i) { return (double) reference.getSample (ch, i); });
            EXPECT_TRUE (fault.isEmpty()) << fault;
        }
        else
        {
            // One tolerance does for all of these because the WAV, AIFF and FLAC cases all hold
            // 16-bit samples: 1/32768 and a little for rounding.
            const auto fault = compare (r.samples, length, 1.0 / 32768.0 + 1.0e-7, soundAt);
            EXPECT_TRUE (fault.isEmpty()) << fault;
        }
    }
}

namespace
{
    /** The pages of an Ogg Vorbis stream of the framework's writer, made those of the
        stream `serial`: a sound of its own for each `pitch`. */
    std::vector<juce::MemoryBlock> vorbisStream (juce::uint32 serial, int channels, double pitch)
    {
        juce::OggVorbisAudioFormat format;
        juce::MemoryBlock bytes;
        // The writer takes this stream over and deletes it, and the stream writes into `bytes`;
        // the reset further down must come before `bytes` is split into pages.
        auto* out = new juce::MemoryOutputStream (bytes, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (out, 44100.0, (unsigned int) channels, 16, {}, 8));
        juce::AudioBuffer<float> buffer (channels, numFrames);

        // `pitch` picks which frame of `soundAt` is taken: at 1.7 frame 10 holds what frame 17
        // would. Streams of different pitch differ in nearly every frame, so a page played from
        // the wrong stream is noticed.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < numFrames; ++i)
                buffer.setSample (c, i, (float) soundAt (c, (int) (i * pitch)));

        writer->writeFromAudioSampleBuffer (buffer, 0, numFrames);
        writer.reset();
        return oggStreamPages (bytes, serial);
    }

    using Pages = std::vector<juce::MemoryBlock>;

    // From `from` up to but not including `to`, so (a, 0, 4) and (a, 4, a.size()) together are the
    // whole stream once.
    Pages pagesOf (const Pages& stream, size_t from, size_t to)
    {
        return { stream.begin() + (std::ptrdiff_t) from, stream.begin() + (std::ptrdiff_t) to };
    }

    // Takes the first list by value and adds the second's pages at its end, which lets a case be
    // written as a sum in the order its pages stand in the file.
    Pages operator+ (Pages first, const Pages& second)
    {
        first.insert (first.end(), second.begin(), second.end());
        return first;
    }

    /** The stream the fuzzing of the reader began from: a sine and noise on two
        channels, 30,000 frames at quality 6. */
    std::vector<juce::MemoryBlock> fuzzedStream()
    {
        juce::OggVorbisAudioFormat format;
        juce::MemoryBlock bytes;
        auto* out = new juce::MemoryOutputStream (bytes, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (out, 44100.0, 2, 16, {}, 6));
        juce::AudioBuffer<float> buffer (2, 30000);
        // The seed is fixed, so the noise, and with it the pages and where they divide, come out
        // the same on every run.
        juce::Random noise (91);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, 0.3f * (float) std::sin (0.01 * i + c) + 0.2f * (noise.nextFloat() - 0.5f));

        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
        writer.reset();
        // The pages can be taken apart after the reset alone: until then the writer may still hold
        // the last of the sound.
        return oggStreamPages (bytes, 0x171dbe0d);
    }

    /** A page of a stream that never began, shorter than the pages of sound. */
    juce::MemoryBlock strayOggPage()
    {
        juce::MemoryBlock noise (1000);
        juce::Random random (91);

        for (size_t i = 0; i < noise.getSize(); ++i)
            noise[i] = (char) random.nextInt (256);

        // Its number is 3 and it carries no flag that begins a stream, so nothing in the file has
        // introduced its serial. The granule position of 8000 is one the reader must not take for
        // a place in the sound.
        return oggPage (0x0d0d0d0d, 3, 0, 8000, noise);
    }

    // Bytes 6 to 13 of a page, little-endian: for Vorbis, the frames its stream has given by the
    // end of the last packet that ends on the page. The tests subtract two neighbours' positions
    // to get the frames a page holds. The block must have at least 14 bytes.
    juce::int64 granuleOf (const juce::MemoryBlock& page)
    {
        return (juce::int64) juce::ByteOrder::littleEndianInt64 (static_cast<const char*> (page.getData()) + 6);
    }

    // The channels are those of the first, and the second must have at least as many.
    juce::AudioBuffer<float> oneAfterTheOther (const juce::AudioBuffer<float>& first, const juce::AudioBuffer<float>& second)
    {
        juce::AudioBuffer<float> both (first.getNumChannels(), first.getNumSamples() + second.getNumSamples());

        for (int c = 0; c < both.getNumChannels(); ++c)
        {
            both.copyFrom (c, 0, first, c, 0, first.getNumSamples());
            both.copyFrom (c, first.getNumSamples(), second, c, 0, second.getNumSamples());
        }

        return both;
    }
}

// Pages of one or more streams are put together in the ways an Ogg file allows, and the table says
// what is to be heard. Streams that follow one another are played on if they have the same
// channels; of streams that run side by side, the first is played.
TEST (AudioCueFileReader, AnOggPlaysTheWholePagesOfItsVorbisStreams)
{
    const auto a = vorbisStream (0x0a0a0a0a, 2, 1.0);
    const auto b = vorbisStream (0x0b0b0b0b, 2, 1.7);
    const auto mono = vorbisStream (0x0c0c0c0c, 1, 0.6);
    // The cases take the streams apart by position, up to page 4 and beyond, so there must be
    // pages of sound on both sides of the places where they are divided.
    ASSERT_GE (a.size(), 7u);
    ASSERT_GE (b.size(), 7u);

    const auto wholeA = joinedPages (a);
    const auto decodedA = decodedByVorbisfile (wholeA);

    // Pages of streams that are no part of the sound: one of a stream never begun, and
    // those of a stream of another kind.
    const auto stray = strayOggPage();
    const auto other = [] (juce::uint32 sequence, juce::uint8 type)
    {
        // Eight bytes of each word are taken, which is its seven letters and the zero after them.
        // The callers give page 0 the flag 2, which begins a stream, and page 1 the flag 4, which
        // ends it.
        return Pages { oggPage (0x0e0e0e0e, sequence, type, 0, textBytes (sequence == 0 ? "fishead" : "fisbone", 8)) };
    };

    // The first pages of both streams come before all others, as Ogg wants of streams that run
    // side by side; a first page further on would mean a chained stream.
    auto interleaved = pagesOf (a, 0, 1) + pagesOf (b, 0, 1);

    // One page of each in turn. When `b` runs out the pages of `a` go on alone; pages of `b` past
    // the length of `a` would be left out.
    for (size_t i = 1; i < a.size(); ++i)
        interleaved = interleaved + pagesOf (a, i, i + 1) + (i < b.size() ? pagesOf (b, i, i + 1) : Pages());


    const auto cutA = juce::MemoryBlock (wholeA.getData(), wholeA.getSize() / 2);
    const auto noDecoderB = oggPageBytes (oggWithOverfullCodebook (joinedPages (b)));
    // The change to the codebook must leave the pages as many as before, since the case that uses
    // them takes its declared length from the last page of the unchanged stream.
    ASSERT_EQ (noDecoderB.size(), b.size());

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        // The frames and channels of this buffer are the expectation too, not just its samples.
        juce::AudioBuffer<float> heard;     // what it is to play
        juce::int64 declared = -1;          // the length it is said to give; -1: as long as it plays
    };

    // Where the second stream builds no decoder, its frames are known from its last page's granule
    // position alone. They count in the declared length, on top of what the first stream decodes
    // to, but not in the length that plays.
    const std::vector<Case> cases {
        { "whole", wholeA, decodedA },
        { "cut at half", cutA, decodedByVorbisfile (cutA) },
        { "chained to a second stream", joinedPages (a + b), oneAfterTheOther (decodedA, decodedByVorbisfile (joinedPages (b))) },
        { "chained to a stream of one channel", joinedPages (a + mono), decodedA },
        { "chained to a stream whose codebooks build no decoder", joinedPages (a + noDecoderB), decodedA,
          decodedA.getNumSamples() + granuleOf (b.back()) },
        { "multiplexed with a second Vorbis stream, its pages between the first's", joinedPages (interleaved), decodedA },
        { "after a stream of another kind begun before it", joinedPages (other (0, 2) + a + other (1, 4)), decodedA },
        { "with a page of a stream never begun inside", joinedPages (pagesOf (a, 0, 4) + Pages { stray } + pagesOf (a, 4, a.size())),
          decodedA },
    };

    AudioCueTestFiles::TempFolder temp;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto r = readThrough (temp.folder, "streams.ogg", c.bytes);

        if (r.reader == nullptr)
        {
            ADD_FAILURE() << r.whyNot;
            continue;
        }

        const auto length = (juce::int64) c.heard.getNumSamples();
        // Were the reference empty, everything after it would pass without having compared a
        // sample.
        ASSERT_GT (length, 0);
        EXPECT_EQ ((int) r.reader->numChannels, c.heard.getNumChannels());
        EXPECT_EQ (r.reader->lengthInSamples, length);
        EXPECT_EQ (r.reader->getDeclaredLength(), c.declared < 0 ? length : c.declared);

        // The comparisons below index both buffers with one count of frames and channels, so a
        // case that has already failed on either goes no further.
        if (r.reader->lengthInSamples != length || r.samples.getNumChannels() != c.heard.getNumChannels())
            continue;

        const auto fault = compare (r.samples, length, 1.0e-6, [&] (int ch, int i) { return (double) c.heard.getSample (ch, i); });
        EXPECT_TRUE (fault.isEmpty()) << fault;

        // From the middle, as a cue started there reads it.
        const auto from = length / 2 + 17;
        // From 12,017 in a stream of 24,000 frames, which has the reader look for a place inside
        // the sound after it has read to the end. The samples must be the same ones the reference
        // has there.
        juce::AudioBuffer<float> block (c.heard.getNumChannels(), 1000);
        r.reader->read (&block, 0, block.getNumSamples(), from, true, true);

        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            for (int i = 0; i < block.getNumSamples() && from + i < length; ++i)
                ASSERT_NEAR (block.getSample (ch, i), c.heard.getSample (ch, (int) from + i), 1.0e-6) << "frame " << from + i;
    }
}

// A file whose surviving sound has no time that can be worked out. The reader must keep the length
// that the last granule position gives and play silence over all of it, even though the decoder
// could produce some frames.
TEST (AudioCueFileReader, AnOggWhoseSoundIsDamagedRightAfterItsHeadersKeepsItsLengthAndPlaysNothingOutOfPlace)
{
    const auto a = fuzzedStream();
    ASSERT_GE (a.size(), 4u);

    // As fuzzing found it: the headers, a page of a stream never begun (one of the sound
    // made another stream's), a damaged page of the sound and its last page. The
    // decoder is shown the headers and the last page.
    const auto bytes = joinedPages (pagesOf (a, 0, 2) + Pages { oggPageOfStream (a[3], 0x05878bc9), oggPageWithDamagedBody (a[2]) }
                                    + pagesOf (a, a.size() - 1, a.size()));
    AudioCueTestFiles::TempFolder temp;
    const auto r = readThrough (temp.folder, "damaged.ogg", bytes);
    ASSERT_NE (r.reader, nullptr) << r.whyNot;

    // As long as the stream was. Its last page ends inside its last packet, and with the
    // pages before it lost nothing says by how much: its sound has no place that can be
    // known, and is not played out of place.
    ASSERT_EQ (r.reader->lengthInSamples, granuleOf (a.back()));
    // Shows that the silence asked for below is not for want of sound: the plain decoder does get
    // frames out of these bytes.
    ASSERT_GT (decodedByVorbisfile (bytes).getNumSamples(), 0);

    // Covers the 512 frames past the end as well, and asks for exact zeros, not merely for
    // something quiet.
    for (int ch = 0; ch < r.samples.getNumChannels(); ++ch)
        for (int i = 0; i < r.samples.getNumSamples(); ++i)
            ASSERT_EQ (r.samples.getSample (ch, i), 0.0f) << "frame " << i;
}

TEST (AudioCueFileReader, AnOggWhoseSetupHeaderBuildsNoDecoderIsRefusedAsDamaged)
{
    // The Vorbis library reads such a header, fails to build the decoder once, and builds
    // it from the codebooks it left unbuilt the next time, dividing by their size.
    const auto bytes = oggWithOverfullCodebook (joinedPages (vorbisStream (0x0a0a0a0a, 2, 1.0)));
    // An empty block would mean that no codebook could be changed, and the refusal below would
    // then be for another reason.
    ASSERT_GT (bytes.getSize(), 0u);

    AudioCueTestFiles::TempFolder temp;
    const auto r = readThrough (temp.folder, "setup.ogg", bytes);
    // The reader has to come to the refusal during the open, so that nothing goes on to decode
    // with such headers. The wording is checked too, as it is what the user is shown.
    EXPECT_EQ (r.reader, nullptr);
    EXPECT_TRUE (r.whyNot.endsWith ("is damaged: the headers of its sound do not decode")) << r.whyNot;
}

// The same sounds are written as 64-bit and as 32-bit floats and must be heard alike: NaN and the
// infinities as silence, values beyond full scale as plus or minus 1.
TEST (AudioCueFileReader, SixtyFourBitFloatsAreMadeSafeAsThirtyTwoBitOnesAre)
{
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // The three tables go together by position. The second writes 1.0e30 where the first has
    // 1.0e300, which no 32-bit float can hold, and 0 where 1.0e-300 is too small for one.
    const double values[] = { 0.5, -0.25, nan, inf, -inf, 1.0e300, -1.0e300, 2.0, 1.0e-300, -1.0 };
    const float asFloats[] = { 0.5f, -0.25f, (float) nan, (float) inf, (float) -inf, 1.0e30f, -1.0e30f, 2.0f, 0.0f, -1.0f };
    const float heardAs[] = { 0.5f, -0.25f, 0.0f, 0.0f, 0.0f, 1.0f, -1.0f, 1.0f, 0.0f, -1.0f };
    // Forty rounds of the ten values, so that each of them is met at many places in a block and
    // not just near the start.
    constexpr int count = 400;

    juce::MemoryOutputStream doubles, floats;

    for (int i = 0; i < count; ++i)
    {
        doubles.writeDouble (values[i % std::size (values)]);
        floats.writeFloat (asFloats[i % std::size (asFloats)]);
    }

    AudioCueTestFiles::TempFolder temp;

    // The two widths differ in the size given to the header and in the data; both have format tag
    // 3 and are held against the same list.
    for (auto [bits, data] : { std::pair<int, juce::MemoryBlock> { 64, doubles.getMemoryBlock() },
                               std::pair<int, juce::MemoryBlock> { 32, floats.getMemoryBlock() } })
    {
        SCOPED_TRACE (bits);
        Wav w;
        w.formatTag = 3;
        w.bits = bits;
        w.data = data;

        const auto r = readThrough (temp.folder, "floats.wav", w.bytes());
        ASSERT_NE (r.reader, nullptr) << r.whyNot;
        // An ASSERT, since the loop below reads `count` samples from a buffer sized by the
        // reader's own length.
        ASSERT_EQ (r.reader->lengthInSamples, count);

        for (int i = 0; i < count; ++i)
            ASSERT_EQ (r.samples.getSample (0, i), heardAs[i % std::size (heardAs)]) << i;
    }
}

// Each file has one thing that rules it out, and the message must say which. `reason` need only
// occur somewhere in it, so most cases give no more than the part that tells them apart.
TEST (AudioCueFileReader, RefusesWhatItCannotPlayWithAReasonNamingWhatTheFileIs)
{
    // Only the tag in the header is changed: the samples behind it are ordinary 16-bit ones, so
    // the refusal has to come from the tag.
    const auto coded = [] (int formatTag)
    {
        Wav w;
        w.formatTag = formatTag;
        w.data = pcm16 (1, 400);
        return w.bytes();
    };

    struct Case { const char* what; const char* fileName; juce::MemoryBlock bytes; const char* reason; };
    // Byte 44 of the extensible file is where the sub-format begins: 12 bytes of RIFF header, 8 of
    // chunk header and 24 of fields before it. The 40-bit and 24-bit float cases have 4,000 and
    // 2,400 bytes of sound, whole numbers of 5-byte and 3-byte samples, so their sizes give no
    // cause for refusal.
    const std::vector<Case> cases {
        { "MPEG layer 3 in a WAV", "mp3.wav", coded (0x55), "is refused: its sound is coded as WAV format 0x0055 (MPEG layer 3)" },
        { "ADPCM WAV", "adpcm.wav", coded (2), "WAV format 0x0002 (ADPCM)" },
        { "a coding of no known name", "odd.wav", coded (0x1234), "WAV format 0x1234," },
        { "extensible WAV of another sub-format", "ext.wav",
          [] { Wav w; w.formatTag = 0xfffe; w.data = pcm16 (1, 400); auto b = w.bytes(); static_cast<char*> (b.getData())[44] = 0x11; return b; }(),
          "WAV format 0x0011 (IMA ADPCM)" },
        { "AIFC ima4", "ima4.aiff",
          [] { Aiff a; a.aifc = true; a.compression = "ima4"; a.frames = 400; a.data = pcm16BigEndian (400); return a.bytes(); }(),
          "is refused: its sound is compressed as \"ima4\", which audio cues do not read" },
        { "WAV of 10 channels", "ten.wav",
          [] { Wav w; w.channels = 10; w.data = pcm16 (10, 400); return w.bytes(); }(),
          "it has 10 channels, more than the 8 outputs of the audio cues" },
        { "WAV of 40 bits", "forty.wav",
          [] { Wav w; w.bits = 40; w.data = pcm16 (5, 400); return w.bytes(); }(), "it has 40 bits per sample, not 1 to 32" },
        { "float WAV of 24-bit samples", "float24.wav",
          [] { Wav w; w.formatTag = 3; w.bits = 24; w.data = pcm16 (3, 400); return w.bytes(); }(),
          "it is marked as float but holds 24-bit samples" },
        { "WAV whose data chunk is empty, another chunk after it", "empty.wav",
          [] { Wav w; w.dataSize = 0; w.chunksAfter.push_back ({ "LIST", textBytes ("INFOISFT", 8) }); return w.bytes(); }(),
          "is refused: it holds no sound" },
        { "AIFF whose frame count is 0", "none.aiff",
          [] { Aiff a; a.frames = 0; a.data = pcm16BigEndian (400); return a.bytes(); }(), "it holds no sound" },
        { "an Ogg of Opus", "opus.ogg",
          joinedPages ({ oggPage (7, 0, 2, 0, textBytes ("OpusHead\x01\x02\x38\x01\x44\xac\0\0\0\0\0", 19)),
                         oggPage (7, 1, 0, 0, textBytes ("OpusTags", 8)), oggPage (7, 2, 4, 960, juce::MemoryBlock (100, true)) }),
          "is refused: its sound is Opus, which audio cues do not read" },
    };

    AudioCueTestFiles::TempFolder temp;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = temp.folder.getChildFile (c.fileName);
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        juce::String whyNot;
        EXPECT_EQ (AudioCueFileReader::open (file, formats, whyNot), nullptr);
        // The message begins with the full path in quotes, which is why the file is written here
        // and not through `readThrough`, which keeps the path to itself.
        EXPECT_TRUE (whyNot.startsWith ("the file \"" + file.getFullPathName() + "\" ")) << whyNot;
        EXPECT_TRUE (whyNot.contains (c.reason)) << whyNot;
        // The message has to stay on one line, whatever the file held.
        EXPECT_FALSE (whyNot.containsAnyOf ("\r\n")) << whyNot;
    }
}

namespace
{
    // 264,600 frames, enough for a start to lie many FLAC frames or Ogg pages away from the last
    // one read.
    constexpr int seekFrames = 6 * 44100;   // 6 s of stereo

    /** A different sine on each channel, within 0.8 of full scale, over `frames`. */
    juce::AudioBuffer<float> seekSound (int frames)
    {
        juce::AudioBuffer<float> sound (2, frames);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                sound.setSample (c, i, (float) soundAt (c, i));

        return sound;
    }

    /** Written by the framework's writer of the format. */
    juce::MemoryBlock writtenByFramework (juce::AudioFormat& format, const juce::AudioBuffer<float>& sound, int bits, int quality = 0)
    {
        juce::MemoryBlock bytes;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (bytes, false), 44100.0,
                                                                                 (unsigned int) sound.getNumChannels(), bits, {}, quality));
        writer->writeFromAudioSampleBuffer (sound, 0, sound.getNumSamples());
        // The stream holds a reference to `bytes` and completes it as it is deleted, so the writer
        // must go before the block is returned.
        writer.reset();
        return bytes;
    }

    /** The sound in FLAC frames of different sizes, one run after another. */
    juce::MemoryBlock flacOfMixedBlocks (const juce::AudioBuffer<float>& sound)
    {
        // Five runs of 264,600 / 5 = 52,920 frames, each encoded with a block size of its own. A
        // run need not be a whole number of blocks: 52,920 is 45 blocks of 1,152 and 1,080 frames
        // over, so odd sizes occur inside the file as well.
        const int sizes[] = { 1152, 4096, 192, 576, 4608 };
        std::vector<juce::MemoryBlock> runs;
        const auto run = sound.getNumSamples() / (int) std::size (sizes);

        for (size_t i = 0; i < std::size (sizes); ++i)
        {
            const auto from = (int) i * run;
            // The last run takes whatever the division left over, so that no frame is lost for a
            // length that five does not divide.
            const auto count = i + 1 == std::size (sizes) ? sound.getNumSamples() - from : run;
            juce::AudioBuffer<float> piece (sound.getNumChannels(), count);

            for (int c = 0; c < sound.getNumChannels(); ++c)
                piece.copyFrom (c, 0, sound, c, from, count);

            runs.push_back (encodedByLibFlac (piece, sizes[i]));
        }

        return flacOfVariableBlocks (runs);
    }

    struct SeekCase
    {
        const char* what;
        const char* extension;
        juce::MemoryBlock bytes;
    };

    // Frames of one size, of several, numbered by frame and by sample, and from 137,812 on
    // (158,760,000 / 1152) stand for the ways a reader may have to work out where a FLAC frame
    // lies. WAV, AIFF and Ogg go through the same starts.
    std::vector<SeekCase> seekCases()
    {
        const auto sound = seekSound (seekFrames);
        juce::WavAudioFormat wavFormat;
        juce::AiffAudioFormat aiffFormat;
        juce::FlacAudioFormat flacFormat;
        juce::OggVorbisAudioFormat oggFormat;

        return {
            { "FLAC of 192-frame blocks", ".flac", encodedByLibFlac (sound, 192) },
            { "FLAC of 1,152-frame blocks", ".flac", encodedByLibFlac (sound, 1152) },
            { "FLAC of 4,096-frame blocks", ".flac", encodedByLibFlac (sound, 4096) },
            { "FLAC of variable blocks", ".flac", flacOfMixedBlocks (sound) },
            { "FLAC of 1,152-frame blocks numbered as samples", ".flac", flacWithVariableBlockSizes (encodedByLibFlac (sound, 1152), 1152) },
            { "FLAC by the framework's writer", ".flac", writtenByFramework (flacFormat, sound, 24) },
            { "FLAC recorded from an hour into a stream", ".flac", flacNumberedFrom (encodedByLibFlac (sound, 1152), 3600 * 44100 / 1152) },
            { "WAV", ".wav", writtenByFramework (wavFormat, sound, 24) },
            { "AIFF", ".aiff", writtenByFramework (aiffFormat, sound, 16) },
            { "Ogg Vorbis", ".ogg", writtenByFramework (oggFormat, sound, 16, 6) },
        };
    }

    /** The starts a cue's reads take: spread over the file, in no order. */
    std::vector<juce::int64> startsOver (juce::int64 length)
    {
        std::vector<juce::int64> starts;

        // 37 and 60 have no common factor, so k takes each value from 0 to 59 once, jumping to and
        // fro. In 264,600 frames i = 1 gives k = 37 and a start of 163,170 + 261 = 163,431, and i
        // = 2 goes back to 62,216. The minimum keeps a start inside a short file.
        for (int i = 0; i < 60; ++i)
        {
            const auto k = (i * 37) % 60;
            starts.push_back (juce::jmin (length - 1, k * length / 60 + (k * 1031) % 997));
        }

        return starts;
    }
}

// First the read from frame 0 is made sure of, for the compressed kinds against their decoders;
// then it serves as the reference for reads from 60 other places. These must agree with it to the
// bit, since they come from the same reader.
TEST (AudioCueFileReader, EveryStartReadsTheFramesTheWholeReadGivesWhateverTheBlockSize)
{
    AudioCueTestFiles::TempFolder temp;

    for (const auto& c : seekCases())
    {
        SCOPED_TRACE (c.what);
        auto r = readThrough (temp.folder, juce::String ("seek") + c.extension, c.bytes);
        ASSERT_NE (r.reader, nullptr) << r.whyNot;
        const auto length = r.reader->lengthInSamples;
        EXPECT_EQ (length, seekFrames);

        // The whole read is what the format's own decoder makes of it.
        juce::AudioBuffer<float> whole (2, (int) length);
        r.reader->read (&whole, 0, (int) length, 0, true, true);

        // WAV and AIFF are left out because there is no separate decoder for them here; their
        // samples are checked in the first test.
        if (isFlac (c.extension) || isOgg (c.extension))
        {
            const auto reference = decoded (c.bytes, c.extension);
            ASSERT_EQ (reference.getNumSamples(), (int) length);
            const auto fault = compare (whole, length, 1.0e-6, [&] (int ch, int i) { return (double) reference.getSample (ch, i); });
            EXPECT_TRUE (fault.isEmpty()) << fault;
        }

        // Counts the starts that went wrong and keeps the first difference. One wrong start may
        // put thousands of frames out, and this way a kind fails with a single message.
        int wrong = 0;
        juce::String first;

        for (const auto start : startsOver (length))
        {
            // Two reads, the second going on from the first, as a cue's reads do.
            juce::AudioBuffer<float> block (2, 2000);
            // Cleared first, so that frames the reader leaves unwritten show as zeros and not as
            // what memory held.
            block.clear();
            r.reader->read (&block, 0, 700, start, true, true);
            // Goes on at start + 700, where the first read stopped, and fills the rest of the
            // block. A reader that loses its place between two reads is found out here.
            r.reader->read (&block, 700, 1300, start + 700, true, true);
            bool same = true;

            // `same` ends both loops at the first difference. Frames past the end of the sound are
            // not compared, as the whole read holds none there.
            for (int ch = 0; ch < 2 && same; ++ch)
                for (int i = 0; i < block.getNumSamples() && start + i < length && same; ++i)
                    if (block.getSample (ch, i) != whole.getSample (ch, (int) start + i))
                    {
                        same = false;

                        if (first.isEmpty())
                            first = "from " + juce::String (start) + ", frame " + juce::String (start + i) + " of channel " + juce::String (ch)
                                    + ": " + juce::String (block.getSample (ch, i), 9) + ", the whole read "
                                    + juce::String (whole.getSample (ch, (int) start + i), 9);
                    }

            wrong += same ? 0 : 1;
        }

        EXPECT_EQ (wrong, 0) << first;
    }
}

// Plays a cue through the engine and holds its output against a direct read at the same frame. A
// cue that starts a block late, a frame off or with a fade would differ from the first sample on.
TEST (AudioCueFileReader, ACueWithAnInPointIsHeardFromItsFirstFrameInEveryKindOfFile)
{
    AudioCueTestFiles::TempFolder temp;
    // 71 frames into a block of 192 or of 1,152, and 1,735 into one of 4,096, so the reader has to
    // decode from before the point and drop what it does not need.
    constexpr juce::int64 inPoint = 116423;   // 2.64 s, inside a frame of every block size

    for (const auto& c : seekCases())
    {
        SCOPED_TRACE (c.what);
        auto r = readThrough (temp.folder, juce::String ("whole") + c.extension, c.bytes);
        ASSERT_NE (r.reader, nullptr) << r.whyNot;
        juce::AudioBuffer<float> whole (2, 8192);
        r.reader->read (&whole, 0, whole.getNumSamples(), inPoint, true, true);

        // A second copy under another name, so that the engine opens a file of its own while the
        // first reader is still there.
        const auto file = temp.folder.getChildFile (juce::String ("cue") + c.extension);
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        AudioCueTestFiles::EngineRig rig;
        auto cue = rig.cueFor (file);
        // The point is given in seconds, and the engine must come back to the exact frame from
        // 116423 / 44100.0; being out by one frame would fail the comparison.
        cue->setInPoint ((double) inPoint / 44100.0);
        rig.engine.playCue (*cue);
        const auto out = rig.render (whole.getNumSamples());

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < whole.getNumSamples(); ++i)
                ASSERT_NEAR (out.getSample (ch, i), whole.getSample (ch, i), 1.0e-6) << "frame " << inPoint + i << " of channel " << ch;
    }
}

namespace
{
    /** The page with its header changed by `change` and its CRC made right. */
    juce::MemoryBlock withPageHeader (juce::MemoryBlock page, const std::function<void (juce::uint8*)>& change)
    {
        auto* d = static_cast<juce::uint8*> (page.getData());
        // The change comes first and the CRC after it, because the CRC covers the header as well.
        // Such a page passes its check, so the reader has to deal with what it says and cannot
        // drop it as damaged.
        change (d);
        setOggPageCrc (d);
        return page;
    }
}

// The decoder serves as the reference, but it plays the pages after the damage straight on from
// those before, while the reader has to keep them at their own time. The sound before is therefore
// compared frame for frame, and that after it with the difference in length taken off.
TEST (AudioCueFileReader, AnOggPlaysOnPastADamagedPageAsItsOwnDecoderDoesKeepingTheTimeOfWhatFollows)
{
    const auto sound = seekSound (seekFrames);
    juce::OggVorbisAudioFormat oggFormat;
    const auto pages = oggStreamPages (writtenByFramework (oggFormat, sound, 16, 6), 0x0a0a0a0a);
    ASSERT_GE (pages.size(), 20u);
    const auto whole = decodedByVorbisfile (joinedPages (pages));

    // A page in the middle, and one at three quarters.
    for (const auto k : { pages.size() / 2, pages.size() * 3 / 4 })
    {
        SCOPED_TRACE ("page " + juce::String ((int) k) + " of " + juce::String ((int) pages.size()));
        // `after` begins at k + 1, so the two lists joined lack page k. Each case puts its own
        // version of the page between them, or leaves it out.
        const auto before = pagesOf (pages, 0, k);
        const auto after = pagesOf (pages, k + 1, pages.size());
        Pages renumbered;

        for (size_t i = k; i < pages.size(); ++i)
            renumbered.push_back (withPageHeader (pages[i], [] (juce::uint8* d)
            {
                // Bytes 18 to 21 hold the page's number. Adding 5 to it from page k to the end
                // leaves one jump in the numbers, though no page is gone.
                const auto sequence = juce::ByteOrder::littleEndianInt (d + 18) + 5;

                for (int b = 0; b < 4; ++b)
                    d[18 + b] = (juce::uint8) (sequence >> (8 * b));
            }));

        struct Case { const char* what; juce::MemoryBlock bytes; };
        // In the second case byte 26, the count of the page's segments, is changed and the CRC is
        // not made right: the page's own idea of its length is then wrong. In the last the flag 4
        // is set and the CRC corrected, so it is a good page that claims to end the stream.
        const std::vector<Case> cases {
            { "one page whose body is damaged", joinedPages (before + Pages { oggPageWithDamagedBody (pages[k]) } + after) },
            { "one page whose header is damaged",
              [&] { auto page = pages[k]; static_cast<juce::uint8*> (page.getData())[26] ^= 3; return joinedPages (before + Pages { page } + after); }() },
            { "a page missing", joinedPages (before + after) },
            { "page numbers that jump, no page lost", joinedPages (before + renumbered) },
            { "an end-of-stream flag on a middle page",
              joinedPages (before + Pages { withPageHeader (pages[k], [] (juce::uint8* d) { d[5] |= 4; }) } + after) },
        };

        // The frames up to the page before, and from the page after on, are whole.
        const auto soundBefore = granuleOf (pages[k - 1]);
        // The position at the end of the page after, not at its start: the first packet there
        // overlaps one that may be lost, so that page's sound is not held to be whole.
        const auto soundAfter = granuleOf (pages[k + 1]);
        const auto pageFrames = granuleOf (pages[k]) - granuleOf (pages[k - 1]);
        AudioCueTestFiles::TempFolder temp;

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            const auto r = readThrough (temp.folder, "damaged.ogg", c.bytes);
            ASSERT_NE (r.reader, nullptr) << r.whyNot;
            const auto length = r.reader->lengthInSamples;
            const auto heard = decodedByVorbisfile (c.bytes);
            const auto played = (juce::int64) heard.getNumSamples();

            // As long as the whole file: the time of what follows is kept.
            EXPECT_EQ (length, (juce::int64) whole.getNumSamples());
            // The decoder may come out shorter, but by no more than the frames of the one page.
            EXPECT_LE (std::abs (length - played), pageFrames);

            // If the decoder gives 2,000 frames fewer, what the reader has at frame 10,000 is the
            // decoder's frame 8,000. With no frames lost the shift is 0 and both parts are
            // compared directly.
            const auto shift = length - played;
            juce::AudioBuffer<float> read (2, (int) length);
            r.reader->read (&read, 0, (int) length, 0, true, true);

            for (int ch = 0; ch < 2; ++ch)
            {
                for (int i = 0; i < (int) soundBefore; ++i)
                    ASSERT_NEAR (read.getSample (ch, i), heard.getSample (ch, i), 1.0e-6) << "frame " << i;

                for (auto i = soundAfter; i < length; ++i)
                    ASSERT_NEAR (read.getSample (ch, (int) i), heard.getSample (ch, (int) (i - shift)), 1.0e-6) << "frame " << i;
            }
        }
    }
}

namespace
{
    /** The decoder's longest packet: the first after a hole overlaps sound not its own. */
    constexpr juce::int64 longestOggPacket = 4096;

    /** Each start read as a cue's reads take it, 700 frames and then 1,300 going on,
        gives the frames of the whole read there. */
    void expectEachStartReadsAsTheWholeRead (juce::AudioFormatReader& reader, const juce::AudioBuffer<float>& whole,
                                             const std::vector<juce::int64>& starts)
    {
        // Each start is compared to the bit with the whole read. What lies before frame 0 or past
        // the end is left out: a start of -10 is compared from the block's frame 10 on.
        for (const auto start : starts)
        {
            SCOPED_TRACE ("from " + juce::String (start));
            juce::AudioBuffer<float> block (whole.getNumChannels(), 2000);
            // Without this a part the reader did not fill would hold whatever was in memory, and a
            // failure would change from run to run.
            block.clear();
            reader.read (&block, 0, 700, start, true, true);
            reader.read (&block, 700, 1300, start + 700, true, true);

            for (int ch = 0; ch < whole.getNumChannels(); ++ch)
                for (int i = (int) std::max ((juce::int64) 0, -start); i < block.getNumSamples() && start + i < whole.getNumSamples(); ++i)
                    ASSERT_EQ (block.getSample (ch, i), whole.getSample (ch, (int) start + i)) << "frame " << start + i << " of channel " << ch;
        }
    }
}

// Here the reference is the undamaged stream, so the test knows each frame's proper time. It works
// out from the pages' positions which stretches are lost, asks for silence there and the stream's
// own sound elsewhere, and then tries starts in and around the holes.
TEST (AudioCueFileReader, AnOggsLostOrDamagedPagesCostTheirOwnTimeAndEveryStartReadsAsTheWholeRead)
{
    // A minute of stereo, as a show's takes are; its pages hold about half a second each.
    juce::OggVorbisAudioFormat oggFormat;
    const auto pages = oggStreamPages (writtenByFramework (oggFormat, seekSound (60 * 44100), 16, 0), 0x0b0b0b0b);
    const auto intact = decodedByVorbisfile (joinedPages (pages));
    const auto n = pages.size();
    ASSERT_GE (n, 60u);

    // The last two leave the page in the file but make it fail its check: one changes what it
    // holds, the other the CRC field alone. The reader is to treat all three alike.
    enum class Harm { lost, bodyChanged, crcWrong };

    // Pages named in `harms` are changed or left out and all others go in as they are. A lost page
    // adds nothing and the numbers of those after it stay, so the gap can be seen in the file.
    const auto harmed = [&] (const std::vector<std::pair<size_t, Harm>>& harms)
    {
        Pages kept;

        for (size_t i = 0; i < n; ++i)
        {
            const auto h = std::find_if (harms.begin(), harms.end(), [i] (const auto& p) { return p.first == i; });

            if (h == harms.end())
                kept.push_back (pages[i]);
            else if (h->second == Harm::bodyChanged)
                kept.push_back (oggPageWithDamagedBody (pages[i]));
            else if (h->second == Harm::crcWrong)
                kept.push_back ([&] { auto page = pages[i]; static_cast<juce::uint8*> (page.getData())[22] ^= 0x81; return page; }());
        }

        return joinedPages (kept);
    };

    const auto run = [] (size_t from, size_t count, Harm harm)
    {
        std::vector<std::pair<size_t, Harm>> harms;

        for (size_t i = 0; i < count; ++i)
            harms.push_back ({ from + i, harm });

        return harms;
    };

    const auto mid = n / 2;
    struct Case { const char* what; std::vector<std::pair<size_t, Harm>> harms; };
    // In the last case the pages damaged are `mid`, mid + 2 and so on to mid + 10, by turns in the
    // body and in the CRC. Between each two stands one good page, so these are six short holes,
    // besides the long one of four pages.
    const std::vector<Case> cases {
        { "one page lost", run (mid, 1, Harm::lost) },
        { "one page's body changed", run (mid, 1, Harm::bodyChanged) },
        { "one page's CRC field alone wrong", run (mid, 1, Harm::crcWrong) },
        { "three pages apart: lost, body changed, CRC wrong",
          { { n / 4, Harm::lost }, { mid, Harm::bodyChanged }, { n * 3 / 4, Harm::crcWrong } } },
        { "ten pages: four in a row lost, then six every other one damaged",
          [&] { auto h = run (n / 3, 4, Harm::lost);
                for (size_t i = 0; i < 6; ++i) h.push_back ({ mid + 2 * i, i % 2 == 0 ? Harm::bodyChanged : Harm::crcWrong });
                return h; }() },
    };

    AudioCueTestFiles::TempFolder temp;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Each run of pages harmed loses the frames from the page before to its last page.
        std::vector<std::pair<juce::int64, juce::int64>> lost;

        // Neighbouring harmed pages are joined into one hole. With pages 20 to 23 lost it runs
        // from the position of page 19 up to that of page 23. The loop starts at 1, since a hole
        // needs a page before it to say where it begins.
        for (size_t i = 1; i < n; ++i)
        {
            const auto isHarmed = [&] (size_t k) { return std::any_of (c.harms.begin(), c.harms.end(), [k] (const auto& h) { return h.first == k; }); };

            if (isHarmed (i) && ! isHarmed (i - 1))
            {
                auto last = i;

                while (last + 1 < n && isHarmed (last + 1))
                    ++last;

                // The end is not part of the hole: the frame at that position is the first that
                // may be heard again.
                lost.push_back ({ granuleOf (pages[i - 1]), granuleOf (pages[last]) });
            }
        }

        const auto r = readThrough (temp.folder, "harmed.ogg", harmed (c.harms));
        ASSERT_NE (r.reader, nullptr) << r.whyNot;
        const auto length = r.reader->lengthInSamples;
        ASSERT_EQ (length, (juce::int64) intact.getNumSamples());

        juce::AudioBuffer<float> whole (2, (int) length);
        r.reader->read (&whole, 0, (int) length, 0, true, true);

        // Silence where the pages were, and the file's own sound at its own time elsewhere.
        for (int ch = 0; ch < 2; ++ch)
            for (juce::int64 i = 0; i < length; ++i)
            {
                // For each frame it is seen whether it lies in a hole or within a longest packet,
                // 4,096 frames, after one. In a hole it must be exactly 0; just after, it may be 0
                // or the stream's own sound; anywhere else it must be the stream's own.
                const auto inLost = std::any_of (lost.begin(), lost.end(), [i] (const auto& s) { return i >= s.first && i < s.second; });
                const auto afterLost = std::any_of (lost.begin(), lost.end(), [i] (const auto& s) { return i >= s.second && i < s.second + longestOggPacket; });
                const auto got = whole.getSample (ch, (int) i);
                const auto own = intact.getSample (ch, (int) i);

                if (inLost)
                {
                    ASSERT_EQ (got, 0.0f) << "frame " << i << " of channel " << ch << " where a page was lost";
                }
                else if (! (afterLost && got == 0.0f))
                {
                    ASSERT_NEAR (got, own, 1.0e-6) << "frame " << i << " of channel " << ch;
                }
            }

        // Reads from 20 starts, in the holes, at their edges and elsewhere, as the whole read.
        std::vector<juce::int64> starts;

        // Five places for each hole: before it, just inside, in the middle, just before its end
        // and after it. No more than ten are taken, so with three or more holes those of the first
        // two are used.
        for (const auto& [from, to] : lost)
            for (const auto at : { from - 300, from + 1, (from + to) / 2, to - 5, to + 700 })
                if (starts.size() < 10)
                    starts.push_back (at);

        // Fills up to twenty with starts over the whole file in no order. 7919 leaves 19 when
        // divided by 20, so the twentieths differ from one i to the next, and i * 311 moves each
        // off the even division.
        for (int i = 0; starts.size() < 20; ++i)
            starts.push_back ((i * 7919 + 13) % 20 * length / 20 + i * 311);

        expectEachStartReadsAsTheWholeRead (*r.reader, whole, starts);
    }
}

namespace
{
    /** A take at the framework's writer's lowest quality, whose pages hold a second of
        sound and more. */
    juce::MemoryBlock lowQualityOgg (double rate, int channels, double seconds)
    {
        const auto frames = (int) (rate * seconds);
        juce::AudioBuffer<float> sound (channels, frames);

        // A tone for each channel, 220 Hz and 110 Hz more for each one after, whose level moves
        // slowly between 0.12 and 0.6. The sound at one time thus differs from that at another.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                sound.setSample (c, i, (float) (0.6 * std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 110.0 * c) * i / rate)
                                                * (0.6 + 0.4 * std::sin (0.0003 * i))));

        juce::OggVorbisAudioFormat format;
        juce::MemoryBlock bytes;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (bytes, false), rate,
                                                                                 (unsigned int) channels, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (sound, 0, frames);
        writer.reset();
        return bytes;
    }

    /** The first page that carries sound. */
    size_t firstAudioPage (const std::vector<juce::MemoryBlock>& pages)
    {
        // Header pages have the position 0, and a page on which no packet ends has -1, so both are
        // passed over. Returns the number of pages when none carries sound.
        size_t first = 0;

        while (first < pages.size() && granuleOf (pages[first]) <= 0)
            ++first;

        return first;
    }
}

// At the edges there is no page on one side of the damage to measure from. Sound lost at the start
// must still leave the rest at its own time, and a lost last page takes its frames off the length,
// as nothing else in the file tells of them.
TEST (AudioCueFileReader, AnOggWhoseFirstOrLastPagesAreLostKeepsItsLengthAndPlaysWhatItHoldsAtItsTime)
{
    struct Take { const char* what; double rate; int channels; double seconds; };

    for (const auto& take : { Take { "20 s mono at 22.05 kHz", 22050.0, 1, 20.0 }, Take { "60 s stereo at 48 kHz", 48000.0, 2, 60.0 } })
    {
        SCOPED_TRACE (take.what);
        const auto pages = oggStreamPages (lowQualityOgg (take.rate, take.channels, take.seconds), 0x0c0c0c0c);
        const auto intact = decodedByVorbisfile (joinedPages (pages));
        const auto first = firstAudioPage (pages), n = pages.size();
        // The cases use first + 2 and n - 3, so there must be sound between the damage at the
        // start and that at the end.
        ASSERT_GE (n, first + 5);

        struct Case
        {
            const char* what;
            Pages pages;
            juce::int64 length;             // the frames it is to have
            // Within these bounds, less a longest packet at the start, the sound must be that of
            // the undamaged stream. Outside them silence is allowed as well.
            juce::int64 heardFrom, heardTo; // where its sound must be heard as it was
        };

        const auto without = [&] (std::initializer_list<size_t> lost)
        {
            Pages kept;

            for (size_t i = 0; i < n; ++i)
                if (std::find (lost.begin(), lost.end(), i) == lost.end())
                    kept.push_back (pages[i]);

            return kept;
        };

        // Works on a copy of all the pages and harms the first with sound in place, leaving the
        // file's order as it was.
        const auto withFirst = [&] (const std::function<void (juce::MemoryBlock&)>& harm)
        {
            auto kept = pages;
            harm (kept[first]);
            return kept;
        };

        const auto length = (juce::int64) intact.getNumSamples();
        // Positions at the end of the page after the first lost one, and of the page after that.
        // They are where sound must be heard again once the first page, or the first two, are
        // gone.
        const auto afterFirst = granuleOf (pages[first + 1]), afterSecond = granuleOf (pages[first + 2]);
        // With the page before the last gone the length stays, because the last page still gives
        // it, and the sound is sure up to page n - 3. With the last page gone the length is the
        // position of page n - 2, the furthest the file now tells of.
        const std::vector<Case> cases {
            { "its first audio page lost", without ({ first }), length, afterFirst, length },
            { "its first audio page's CRC field alone wrong",
              withFirst ([] (juce::MemoryBlock& page) { static_cast<juce::uint8*> (page.getData())[22] ^= 0x81; }), length, afterFirst, length },
            { "its first audio page cut short", withFirst ([] (juce::MemoryBlock& page) { page.setSize (page.getSize() / 2); }),
              length, afterFirst, length },
            { "its first two audio pages lost", without ({ first, first + 1 }), length, afterSecond, length },
            { "the page before its last lost", without ({ n - 2 }), length, 0, granuleOf (pages[n - 3]) },
            { "its last page lost", without ({ n - 1 }), granuleOf (pages[n - 2]), 0, granuleOf (pages[n - 2]) },
        };

        AudioCueTestFiles::TempFolder temp;

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            const auto r = readThrough (temp.folder, "edges.ogg", joinedPages (c.pages));
            ASSERT_NE (r.reader, nullptr) << r.whyNot;
            ASSERT_EQ (r.reader->lengthInSamples, c.length);

            juce::AudioBuffer<float> whole (take.channels, (int) c.length);
            r.reader->read (&whole, 0, (int) c.length, 0, true, true);

            // The sound as it was, or silence where it was lost; the first packet after a
            // hole overlaps sound not its own.
            int others = 0;

            // Three outcomes for a frame: the same as in the undamaged stream, silent, or
            // something else. The third is not allowed where the sound must be heard; elsewhere it
            // is counted in `others`, over all channels together, up to the frames of one longest
            // packet.
            for (int ch = 0; ch < take.channels; ++ch)
                for (int i = 0; i < (int) c.length; ++i)
                {
                    const auto got = whole.getSample (ch, i), own = intact.getSample (ch, i);
                    const auto same = std::abs (got - own) <= 2.0e-3f;

                    if (i >= c.heardFrom + longestOggPacket && i < c.heardTo)
                        ASSERT_TRUE (same) << "frame " << i << " of channel " << ch << ": " << got << " where it was " << own;
                    else if (! same && got != 0.0f)
                        ++others;
                }

            EXPECT_LE (others, longestOggPacket);

            // Sixty in points, among them at the damage, each as the whole read.
            std::vector<juce::int64> starts { 0, 1, afterFirst - 10, afterFirst + 3, afterSecond - 5, granuleOf (pages[n - 3]) - 7,
                                              granuleOf (pages[n - 2]) + 11, c.length - 900 };

            // Adds starts to the eight above until there are sixty. 53 is prime, so the 52 added
            // fall at different fifty-thirds of the length, forwards and backwards.
            for (int i = 0; starts.size() < 60; ++i)
                starts.push_back ((i * 7919 + 13) % 53 * c.length / 53);

            expectEachStartReadsAsTheWholeRead (*r.reader, whole, starts);
        }
    }
}

// Builds the Ogg reader directly on a page walk, without the file reader around it, to see what
// memory it holds. At the hole it may hold the sound around it, and two pages further on it must
// be back to one packet.
TEST (AudioCueFileReader, AnOggReaderHoldsForAHoleNoMoreThanItNeedsAndLetsItGoPastIt)
{
    const auto pages = oggStreamPages (lowQualityOgg (48000.0, 2, 30.0), 0x0d0d0d0d);
    const auto k = pages.size() / 2;
    ASSERT_GE (pages.size(), 8u);
    // All pages but the one in the middle, their numbers unchanged, so the walk can see that one
    // is missing.
    Pages kept (pages.begin(), pages.begin() + (std::ptrdiff_t) k);
    kept.insert (kept.end(), pages.begin() + (std::ptrdiff_t) k + 1, pages.end());
    const auto bytes = joinedPages (kept);

    juce::MemoryInputStream in (bytes, false);
    OggPageWalk walk (in);
    ASSERT_TRUE (walk.getRefusal().isEmpty()) << walk.getRefusal();
    // The reader's view gets a stream of its own on the same bytes, apart from the one the walk
    // reads. The reader is also given a pointer to the walk, which is declared first and so
    // outlives it.
    auto reader = OggVorbisReader::create (walk.createView (std::make_unique<juce::MemoryInputStream> (bytes, false)).release(), &walk);
    ASSERT_NE (reader, nullptr);

    // One packet's frames on each channel, and while at the hole what its page held.
    const auto packet = (size_t) 2 * 4096 * sizeof (float);
    // From the end of the page before to the end of the page after, as the frames at the start of
    // the next page may have to be held too.
    const auto hole = (size_t) (granuleOf (pages[k + 1]) - granuleOf (pages[k - 1]));
    const auto mostForTheHole = packet + (size_t) 2 * (hole + (size_t) longestOggPacket) * sizeof (float);
    juce::AudioBuffer<float> block (2, 1024);
    size_t most = 0;

    // Reads straight through in blocks of 1,024, as playing does, and notes the most held on the
    // way. Past the page k + 2 it must be exactly one packet, 2 * 4096 * 4 = 32,768 bytes.
    for (juce::int64 at = 0; at < reader->lengthInSamples; at += block.getNumSamples())
    {
        reader->read (&block, 0, block.getNumSamples(), at, true, true);
        most = std::max (most, reader->getBytesHeld());

        if (at > granuleOf (pages[k + 2]))
            ASSERT_EQ (reader->getBytesHeld(), packet) << "at frame " << at;
    }

    // If nothing beyond the packet had been held the hole would not have been met, and the upper
    // limit after this would prove nothing.
    EXPECT_GT (most, packet);
    EXPECT_LE (most, mostForTheHole);
}

// For files like these there is no agreed right answer, so the test asks for a steady one: the
// same frames from a new reader, on a second read, in a read of the whole and from 40 starts. More
// than half of the samples must also not be zero.
TEST (AudioCueFileReader, AMangledFileReadsTheSameFromEveryStartAndEveryTimeItIsRead)
{
    // FLAC whose stereo frames code their channels as the encoder found best (it changes
    // from frame to frame), then reordered, renumbered, repeated and dropped; Ogg whose
    // pages are repeated, moved, renumbered, reshaped and marked wrongly, their CRCs made
    // right; WAV whose sizes say other than the file holds.
    const auto sound = seekSound (3 * 44100);
    const auto flac = encodedByLibFlac (sound, 4096, 16, 5);
    // Within this test `numFrames` counts FLAC frames and hides the constant of the same name,
    // which counts frames of sound. 132,300 frames of sound in blocks of 4,096 need 33.
    const auto numFrames = flacFrames (flac).size();
    ASSERT_GE (numFrames, 30u);

    // Each entry pairs the frame to take with the number to write into it, at first the same. A
    // change can thus move, repeat or leave out a frame, or have it carry another's number, before
    // the file is built from the list.
    const auto frames = [&] (const std::function<void (std::vector<std::pair<size_t, juce::uint64>>&)>& change)
    {
        std::vector<std::pair<size_t, juce::uint64>> order;

        for (size_t i = 0; i < numFrames; ++i)
            order.push_back ({ i, (juce::uint64) i });

        change (order);
        return flacOfFrames (flac, order);
    };

    // Swaps whole entries, so the frames keep their own numbers but stand in the wrong order. The
    // changes that follow set `second` alone, so those frames stay where they are and claim
    // another place.
    const auto swapped = [] (auto& order) { std::swap (order[1], order[2]); std::swap (order[11], order[12]); };
    const auto renumbered = [] (auto& order) { order[5].second = 9; order[1].second = 3; };
    const auto farAhead = [] (auto& order) { order[6].second = 1000; };
    // Frame 7 is written over frame 8, which is thereby dropped, and frame 19 is put in once more
    // after itself; both repeats carry the number of the frame they copy.
    const auto repeatedAndDropped = [] (auto& order) { order[8] = order[7]; order.insert (order.begin() + 20, order[19]); };

    juce::OggVorbisAudioFormat oggFormat;
    const auto pages = oggStreamPages (writtenByFramework (oggFormat, sound, 16, 4), 0x0c0c0c0c);
    const auto n = pages.size();
    ASSERT_GE (n, 12u);

    // This and the next return a change for `withPageHeader`: the first writes the page's number
    // at byte 18, the second its granule position at byte 6, both little-endian.
    const auto sequence = [] (juce::uint32 number) { return [number] (juce::uint8* d) { for (int b = 0; b < 4; ++b) d[18 + b] = (juce::uint8) (number >> (8 * b)); }; };
    const auto granule = [] (juce::int64 g) { return [g] (juce::uint8* d) { for (int b = 0; b < 8; ++b) d[6 + b] = (juce::uint8) ((juce::uint64) g >> (8 * b)); }; };
    // Byte 26 counts the segments and their lengths follow from byte 27 on. Twenty bytes are moved
    // from the first to the second, so 100 and 50 become 80 and 70: the page is as long as before,
    // but its packets divide elsewhere. Above 235 the second is held at 255.
    const auto lacing = [] (juce::uint8* d) { if (d[26] >= 3 && d[27] > 20) { d[27] -= 20; d[28] = (juce::uint8) std::min (255, d[28] + 20); } };
    const auto ogg = [&] (const std::function<void (Pages&)>& change) { auto p = pages; change (p); return joinedPages (p); };

    Wav longer;
    longer.channels = 2;
    // 30,000 frames are there, and the claim of 4 * 90,000 bytes is for three times as many.
    longer.data = pcm16 (2, 30000);
    longer.claimedDataBytes = 4 * 90000;
    Wav odd = longer;
    odd.claimedDataBytes = 0;
    // Three bytes off the 120,000 leave 29,999 whole frames and one byte of another, which must
    // not be read as sound.
    odd.data.setSize (odd.data.getSize() - 3);
    odd.riffSize = (juce::uint32) 1000;

    struct Case { const char* what; const char* extension; juce::MemoryBlock bytes; };
    const std::vector<Case> cases {
        { "FLAC whose frames are out of order", ".flac", frames (swapped) },
        { "FLAC whose frames are numbered as others", ".flac", frames (renumbered) },
        { "FLAC with a frame numbered far ahead", ".flac", frames (farAhead) },
        { "FLAC with frames repeated and dropped", ".flac", frames (repeatedAndDropped) },
        { "FLAC with all of these", ".flac", frames ([&] (auto& o) { swapped (o); renumbered (o); farAhead (o); repeatedAndDropped (o); }) },
        { "Ogg with a page repeated", ".ogg", ogg ([] (Pages& p) { p.insert (p.begin() + 5, p[4]); }) },
        { "Ogg with a page moved back", ".ogg", ogg ([] (Pages& p) { const auto moved = p[9]; p.erase (p.begin() + 9); p.insert (p.begin() + 4, moved); }) },
        { "Ogg with a middle page's granule position changed", ".ogg", ogg ([&] (Pages& p) { p[6] = withPageHeader (p[6], granule (granuleOf (p[6]) * 3)); }) },
        { "Ogg with a page's number changed", ".ogg", ogg ([&] (Pages& p) { p[7] = withPageHeader (p[7], sequence (4000)); }) },
        { "Ogg with a middle page marked its stream's last", ".ogg", ogg ([&] (Pages& p) { p[5] = withPageHeader (p[5], [] (juce::uint8* d) { d[5] |= 4; }); }) },
        { "Ogg with a page's packets reshaped", ".ogg", ogg ([&] (Pages& p) { p[3] = withPageHeader (p[3], lacing); p[8] = withPageHeader (p[8], lacing); }) },
        { "Ogg with its first audio page's packets reshaped", ".ogg", ogg ([&] (Pages& p) { p[2] = withPageHeader (p[2], lacing); }) },
        { "WAV whose data chunk claims more than the file holds", ".wav", longer.bytes() },
        { "WAV cut inside a frame, its RIFF size short", ".wav", odd.bytes() },
    };

    AudioCueTestFiles::TempFolder temp;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = temp.folder.getChildFile (juce::String ("mangled") + c.extension);
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        juce::String whyNot;

        // A run read twice by a reader that has read nothing else, first of all.
        auto fresh = AudioCueFileReader::open (file, formats, whyNot);
        ASSERT_NE (fresh, nullptr) << whyNot;
        const auto length = fresh->lengthInSamples;
        const auto channels = (int) fresh->numChannels;
        // The run read first goes from 4,096 to 8,191, and this leaves at least as much sound
        // again after it.
        ASSERT_GT (length, 12288);
        juce::AudioBuffer<float> first (channels, 4096), again (channels, 4096);
        // The first thing this reader does is start away from frame 0, with nothing read before to
        // help it find its place. The second read then has to go back to where the first began.
        fresh->read (&first, 0, 4096, 4096, true, true);
        fresh->read (&again, 0, 4096, 4096, true, true);

        // The whole read, by another reader.
        auto reader = AudioCueFileReader::open (file, formats, whyNot);
        ASSERT_NE (reader, nullptr) << whyNot;
        juce::AudioBuffer<float> whole (channels, (int) length);
        reader->read (&whole, 0, (int) length, 0, true, true);

        // Counts samples that are not zero, over all channels. Without it a reader that gave
        // silence for the whole file would pass every comparison here.
        int heard = 0;

        for (int ch = 0; ch < channels; ++ch)
        {
            for (int i = 0; i < 4096; ++i)
            {
                ASSERT_EQ (again.getSample (ch, i), first.getSample (ch, i)) << "frame " << 4096 + i << " read again";
                ASSERT_EQ (first.getSample (ch, i), whole.getSample (ch, 4096 + i)) << "frame " << 4096 + i;
            }

            for (int i = 0; i < (int) length; ++i)
                heard += whole.getSample (ch, i) != 0.0f ? 1 : 0;
        }

        // What is left of the sound is heard, and from every start as the whole read.
        EXPECT_GT (heard, channels * length / 2);
        std::vector<juce::int64> starts;

        for (int i = 0; i < 40; ++i)
            starts.push_back ((i * 7919 + 101) % 47 * length / 47 + i);

        // Done with both readers, one that has read all of the file and one that has read a single
        // run, so that what a reader has come across earlier must not change what it plays.
        expectEachStartReadsAsTheWholeRead (*reader, whole, starts);
        expectEachStartReadsAsTheWholeRead (*fresh, whole, starts);
    }
}

// One byte in the middle frame is changed. The reader has to do better than the plain decoder
// here: silence for that frame alone, with the frame after it whole and at its own time.
TEST (AudioCueFileReader, AFlacFrameWhoseCrcIsWrongIsSilentItsWholeNeighboursHeardAndEveryStartReadsAsTheWholeRead)
{
    const auto sound = seekSound (seekFrames);
    AudioCueTestFiles::TempFolder temp;

    // libFLAC makes a frame that fails its CRC-16 silence, and loses the whole frame after it.
    struct Harm { const char* what; double where; };

    for (const auto harm : { Harm { "its CRC-16 alone", 1.0 }, Harm { "a byte of its body", 0.5 } })
        for (const auto blockSize : { 192, 1152, 4096 })
        {
            SCOPED_TRACE (juce::String (harm.what) + ", blocks of " + juce::String (blockSize));
            auto bytes = encodedByLibFlac (sound, blockSize);
            const auto frames = flacFrames (bytes);
            ASSERT_GE (frames.size(), 20u);
            const auto k = frames.size() / 2;
            // Takes the byte at the given part of the frame, but no further than its last. In a
            // frame of 1,000 bytes 0.5 gives byte 500, in its body, and 1.0 gives byte 999, the
            // second half of the CRC-16 that ends it.
            const auto byte = frames[k].at + std::min (frames[k].size - 1, (size_t) ((double) frames[k].size * harm.where));
            static_cast<juce::uint8*> (bytes.getData())[byte] ^= 0x5a;

            const auto r = readThrough (temp.folder, "crc.flac", bytes);
            ASSERT_NE (r.reader, nullptr) << r.whyNot;
            const auto length = r.reader->lengthInSamples;
            ASSERT_EQ (length, (juce::int64) seekFrames);
            juce::AudioBuffer<float> whole (2, (int) length);
            r.reader->read (&whole, 0, (int) length, 0, true, true);

            // Silence in the damaged frame's place, the sound as written everywhere else.
            const auto damagedFrom = (juce::int64) k * blockSize, damagedTo = damagedFrom + blockSize;

            // In blocks of 192 there are 1,379 frames, the middle one is 689, and silence is asked
            // for from 132,288 up to 132,480. Every other frame is held against the sound as
            // written, within one 16-bit step, and not against libFLAC's output.
            for (int ch = 0; ch < 2; ++ch)
                for (juce::int64 i = 0; i < length; ++i)
                {
                    if (i >= damagedFrom && i < damagedTo)
                        ASSERT_EQ (whole.getSample (ch, (int) i), 0.0f) << "frame " << i << " of channel " << ch;
                    else
                        ASSERT_NEAR (whole.getSample (ch, (int) i), soundAt (ch, (int) i), 1.0 / 32768.0 + 1.0e-7) << "frame " << i << " of channel " << ch;
                }

            // Starts in it, in the frame after and after that.
            expectEachStartReadsAsTheWholeRead (*r.reader, whole, { damagedFrom, damagedFrom + 1, damagedFrom + blockSize / 2, damagedTo - 1,
                                                                 damagedTo, damagedTo + 7, damagedTo + blockSize - 3,
                                                                 damagedTo + blockSize, damagedTo + 2 * blockSize + blockSize / 3 });
        }
}

namespace
{
    /** The bytes this process has read so far by its calls to read files. */
    juce::int64 bytesReadSoFar()
    {
        // The kernel's `rchar` counts what read calls have returned, also when it came from the
        // cache and not from the disk. Tests take the difference of two calls, which includes the
        // little this function reads itself.
        juce::StringArray lines;
        lines.addLines (juce::File ("/proc/self/io").loadFileAsString());

        for (const auto& line : lines)
            if (line.startsWith ("rchar:"))
                return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

        // There is no such file or line, as on a system other than Linux.
        return -1;
    }

    /** A long Ogg Vorbis stream: the pages of sound of a short one over and over, each
        numbered on and its granule position counted on, as one stream. */
    juce::MemoryBlock longOgg (juce::int64 bytesWanted, juce::int64& frames)
    {
        juce::OggVorbisAudioFormat oggFormat;
        const auto pages = oggStreamPages (writtenByFramework (oggFormat, seekSound (seekFrames), 16, 6), 0x0a0a0a0a);
        size_t headers = 0;

        // Counts the header pages, which have the position 0 and must stand in the long file once,
        // at its start.
        while (headers < pages.size() && granuleOf (pages[headers]) == 0)
            ++headers;

        // The frames of one copy, which is how far the positions move on from each copy to the
        // next.
        const auto run = granuleOf (pages.back());
        juce::MemoryOutputStream out;

        for (size_t i = 0; i < headers; ++i)
            out.write (pages[i].getData(), pages[i].getSize());

        juce::uint32 sequence = (juce::uint32) headers;
        juce::int64 copies = 0;

        // Goes on in whole copies until the size is reached, so the file comes out somewhat larger
        // than asked. `copies` then gives the number of frames.
        for (; (juce::int64) out.getDataSize() < bytesWanted; ++copies)
            for (size_t i = headers; i < pages.size(); ++i)
            {
                auto page = pages[i];
                auto* d = static_cast<juce::uint8*> (page.getData());
                // In the third copy, with `copies` at 2, a page that stood at g is given g + 2 *
                // run, so the positions rise through the file as in a single long take.
                const auto granule = granuleOf (pages[i]) + copies * run;

                for (int b = 0; b < 8; ++b)
                    d[6 + b] = (juce::uint8) (granule >> (8 * b));

                for (int b = 0; b < 4; ++b)
                    d[18 + b] = (juce::uint8) (sequence >> (8 * b));

                // The flag for a stream's last page is cleared in every copy, as it would
                // otherwise stand at each join. The CRC is made after this and the other changes,
                // since it covers all of them.
                d[5] &= (juce::uint8) ~4;
                ++sequence;
                setOggPageCrc (d);
                out.write (page.getData(), page.getSize());
            }

        // Its last page says it is.
        auto bytes = out.getMemoryBlock();
        // The end flag goes back onto the one page that is now last, and that page's CRC has to be
        // made again.
        const auto last = oggPages (bytes).back();
        static_cast<juce::uint8*> (bytes.getData())[last + 5] |= 4;
        setOggPageCrc (static_cast<juce::uint8*> (bytes.getData()) + last);
        frames = copies * run;
        return bytes;
    }

    // The peak over all channels; 0.01 is far below the sound written, and above it the block is
    // not silence.
    bool sounds (const juce::AudioBuffer<float>& block)
    {
        return block.getMagnitude (0, block.getNumSamples()) > 0.01f;
    }
}

// The open is measured by the bytes the process reads. It must stay small for a file of 84 MiB,
// yet give the full length, and damage that lies beyond what it looked at must be dealt with when
// playing gets there.
TEST (AudioCueFileReader, AnOggsOpenReadsAFewMegabytesWhateverItsSizeAndItsPagesAreCheckedAsTheyArePlayed)
{
    juce::int64 frames = 0;
    auto bytes = longOgg (84 * 1024 * 1024, frames);
    AudioCueTestFiles::TempFolder temp;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // A page damaged three quarters in, well past what the open walks.
    const auto pageAt = oggPages (bytes);
    const auto damaged = pageAt[pageAt.size() * 3 / 4];
    // The 27 bytes of a page's fixed header are all that `granuleOf` needs. It is taken before the
    // damage is done, as the place to read from further down.
    const auto damagedGranule = granuleOf (juce::MemoryBlock (static_cast<const char*> (bytes.getData()) + damaged, 27));
    // Byte 327 of the page lies in its body whatever its segment count: the header is 27 bytes and
    // at most 255 lengths. The CRC is left as it was, so the page fails its check.
    static_cast<juce::uint8*> (bytes.getData())[damaged + 27 + 300] ^= 0x5a;

    const auto file = temp.folder.getChildFile ("long.ogg");
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    // Lets go of the whole file's bytes now that they are on disk, before the readers are opened.
    bytes.reset();

    juce::String whyNot;
    const auto before = bytesReadSoFar();
    const auto reader = AudioCueFileReader::open (file, formats, whyNot);
    const auto read = bytesReadSoFar() - before;
    ASSERT_NE (reader, nullptr) << whyNot;
    // `before` would be -1 if the count could not be had, and the limit below would then hold
    // whatever was read.
    ASSERT_GT (before, 0);

    // What a second of a medium of 11 MB/s reads.
    EXPECT_LT (read, 11 * 1000 * 1000);
    EXPECT_EQ (reader->lengthInSamples, frames);

    // Past the damaged page the sound goes on, the same from wherever it is read.
    juce::AudioBuffer<float> afterDamage (2, 20000), again (2, 20000), elsewhere (2, 1000);
    // 8,192 frames past the damaged page's position, two of the longest packets, so that the
    // overlap after the hole is over.
    reader->read (&afterDamage, 0, afterDamage.getNumSamples(), damagedGranule + 8192, true, true);
    const auto beforeSeek = bytesReadSoFar();
    // A jump back to a third of the file, for the count of bytes a far start reads and so that the
    // reads after it must find their way back.
    reader->read (&elsewhere, 0, elsewhere.getNumSamples(), frames / 3, true, true);

    // A start far in reads some pages where the decoder looks for it, not the file.
    EXPECT_LT (bytesReadSoFar() - beforeSeek, 8 * 1000 * 1000);
    reader->read (&again, 0, 5000, damagedGranule + 8192, true, true);
    reader->read (&again, 5000, 15000, damagedGranule + 8192 + 5000, true, true);
    // The comparison that follows would also hold for two blocks of silence, so it is first made
    // sure that there is something to hear.
    EXPECT_TRUE (sounds (afterDamage));
    EXPECT_TRUE (sounds (elsewhere));

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < afterDamage.getNumSamples(); ++i)
            ASSERT_EQ (afterDamage.getSample (ch, i), again.getSample (ch, i)) << "frame " << i;

    // And so to its end.
    juce::AudioBuffer<float> end (2, 4096);
    reader->read (&end, 0, end.getNumSamples(), frames - 3 * 44100, true, true);
    EXPECT_TRUE (sounds (end));
}

// Nothing in the open tells this reader of the hole: it has to find it while playing. A reader
// that starts right behind the loss must place the sound as one that comes through it does.
TEST (AudioCueFileReader, AnOggPageLostPastWhatTheOpenWalksCostsItsOwnTimeFromWhereverItIsRead)
{
    juce::int64 frames = 0;
    auto bytes = longOgg (6 * 1024 * 1024, frames);

    // A page lost at five megabytes, past the walk of the open.
    const auto pageAt = oggPages (bytes);
    // The first page that begins at or after 5 MiB, as an index into the list of page starts.
    const auto lost = (size_t) (std::lower_bound (pageAt.begin(), pageAt.end(), (size_t) 5 * 1024 * 1024) - pageAt.begin());
    ASSERT_LT (lost + 1, pageAt.size());
    const auto granuleAt = [&] (size_t page) { return granuleOf (juce::MemoryBlock (static_cast<const char*> (bytes.getData()) + pageAt[page], 27)); };
    // Both positions must be taken before the page is removed, because `pageAt` holds places in
    // the bytes as they are now. The lost frames run from the one position up to the other.
    const auto lostFrom = granuleAt (lost - 1), lostTo = granuleAt (lost);
    bytes.removeSection (pageAt[lost], pageAt[lost + 1] - pageAt[lost]);

    AudioCueTestFiles::TempFolder temp;
    const auto file = temp.folder.getChildFile ("long.ogg");
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::String whyNot;

    // Starts just after the loss, each read first by a reader that has not played there.
    const std::vector<juce::int64> starts { lostFrom - 200, lostFrom + 10, lostTo - 20, lostTo + 300, lostTo + 5000 };
    std::vector<juce::AudioBuffer<float>> fromStart;

    for (const auto start : starts)
    {
        const auto reader = AudioCueFileReader::open (file, formats, whyNot);
        ASSERT_NE (reader, nullptr) << whyNot;
        // The reference stays good for this round alone: the next block added may move the others.
        auto& block = fromStart.emplace_back (2, 2000);
        block.clear();
        reader->read (&block, 0, 700, start, true, true);
        reader->read (&block, 700, 1300, start + 700, true, true);
    }

    // What a read from a second before plays through the loss.
    const auto reader = AudioCueFileReader::open (file, formats, whyNot);
    ASSERT_NE (reader, nullptr) << whyNot;
    EXPECT_EQ (reader->lengthInSamples, frames);
    const auto from = lostFrom - 44100;
    // 20,000 frames past the loss, which covers the last start: it begins 5,000 after the loss and
    // reads 2,000.
    juce::AudioBuffer<float> through (2, (int) (lostTo - from) + 20000);
    reader->read (&through, 0, through.getNumSamples(), from, true, true);

    // Exactly silent over the lost page's own frames, on both channels; the line after sees to it
    // that the rest is not silent too.
    EXPECT_EQ (through.getMagnitude (0, (int) (lostFrom - from), (int) (lostTo - lostFrom)), 0.0f);
    EXPECT_TRUE (sounds (through));

    for (size_t s = 0; s < starts.size(); ++s)
    {
        SCOPED_TRACE ("from " + juce::String (starts[s]));

        // The frame starts[s] lies starts[s] - from into the long read. The earliest start is 200
        // frames before the loss and the long read begins 44,100 before it, so the index is not
        // below 0.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < fromStart[s].getNumSamples(); ++i)
                ASSERT_EQ (fromStart[s].getSample (ch, i), through.getSample (ch, (int) (starts[s] - from) + i)) << "frame " << starts[s] + i;
    }
}

TEST (AudioCueFileReader, AFlacOfZerosIsRefusedAsNoFlacFileAfterAFewBytesWhateverItsSize)
{
    AudioCueTestFiles::TempFolder temp;
    const auto file = temp.folder.getChildFile ("zeros.flac");

    {
        // Creates the file and closes it at the end of the block, so that it exists and nothing
        // holds it open when it is stretched.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
    }

    // A preallocated copy: 2 GiB of zeros, sparse on disk.
    ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) 2 << 30), 0);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::String whyNot;
    const auto before = bytesReadSoFar();
    EXPECT_EQ (AudioCueFileReader::open (file, formats, whyNot), nullptr);
    // Less than 1 MiB of the 2 GiB: a search for a first frame through all the zeros would go far
    // beyond it.
    EXPECT_LT (bytesReadSoFar() - before, 1024 * 1024);
    EXPECT_TRUE (whyNot.endsWith ("is damaged or is no FLAC file")) << whyNot;
}

// A few bytes of a frame header may look like the start of one more frame. They must add nothing
// to the length, whichever frame they belong to and whatever the block size.
TEST (AudioCueFileReader, AFlacCutInsideAFrameHeaderIsAsLongAsItsLastWholeFrameAsItsOwnDecoderPlaysIt)
{
    const auto sound = seekSound (44100);
    AudioCueTestFiles::TempFolder temp;

    for (const auto blockSize : { 1152, 4096 })
    {
        const auto whole = encodedByLibFlac (sound, blockSize);
        const auto frames = flacFrames (whole);
        ASSERT_GT (frames.size(), 8u);

        // An early frame, the middle one and the last, each cut from 1 to 5 bytes in. The file
        // then holds the k frames before it whole and a piece of a header.
        for (const auto k : { (size_t) 3, frames.size() / 2, frames.size() - 1 })
            for (size_t into = 1; into <= 5; ++into)
            {
                SCOPED_TRACE (juce::String (blockSize) + "-frame blocks, cut " + juce::String ((int) into) + " bytes into frame "
                              + juce::String ((int) k));
                const juce::MemoryBlock cut (whole.getData(), frames[k].at + into);
                const auto heard = decodedByLibFlac (cut);
                // Holds the reference to a plain sum: the frames before k are all full ones, so k
                // = 3 in blocks of 1,152 must decode to 3,456. This also makes sure that libFLAC
                // itself drops the cut header.
                ASSERT_EQ (heard.getNumSamples(), (int) k * blockSize);

                const auto r = readThrough (temp.folder, "cut.flac", cut);
                ASSERT_NE (r.reader, nullptr) << r.whyNot;
                EXPECT_EQ (r.reader->lengthInSamples, (juce::int64) heard.getNumSamples());
                // The 512 frames read past the end are checked as well, so the bytes of the cut
                // header must not be heard as sound either.
                const auto fault = compare (r.samples, heard.getNumSamples(), 1.0e-6,
                                            [&] (int ch, int i) { return (double) heard.getSample (ch, i); });
                EXPECT_TRUE (fault.isEmpty()) << fault;
            }
    }
}
