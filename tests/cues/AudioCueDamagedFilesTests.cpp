// Damaged and hostile sound files, each given to an audio cue through its page, a drop
// on its list and a saved project, and fired by GO, a MIDI trigger, MIDI Show Control
// and OSC over UDP, on a data module playing into a virtual device. The program stays
// up and answers, the cue is refused with one line naming the file and why, or plays
// sound that is finite and within full scale at the device's outputs; the engine and
// every processor's gains stay finite.

#include "controllers/OSCTestRig.h"
#include "cues/AudioCueTestFiles.h"
#include "cues/DamagedSoundFiles.h"

#include "cues/CueList.h"
#include "cues/CueListManager.h"
#include "cueui/AudioCueSourceEditor.h"
#include "cueui/AudioCueThumbnail.h"
#include "cueui/CueListUiItem.h"
#include "engine/MidiHandler.h"
#include "engine/MidiInputDevice.h"
#include "engine/VirtualAudioDeviceType.h"

#include <limits>
#include <sys/stat.h>
#include <thread>

using namespace DamagedSoundFiles;
using QvProjectTestRig::pumpUntil;

namespace
{
    // Builds sound files byte by byte from tables of rows, hands them to a cue in a ShowRig and
    // fires it while a tap at the device's outputs measures what comes out. A row carries its own
    // verdict: a phrase the refusal must contain, or none when the cue has to sound.
    // giveEachAndFire walks the rows, and after each file a good cue must still sound. Cue lists
    // advance only when the test ticks them, so firing and waiting go together in ShowRig::fire.
    // The fixture adds nothing to its base, from which the tests take their folder.
    class AudioCueDamagedFilesTest : public QvProjectTestRig::ProjectTest {};

    /** Stands at the device's outputs: the largest magnitude heard, and whether anything
        not finite came out. */
    struct OutputWatch  : VirtualAudioDeviceType::Device::Tap
    {
        void fillInputs (float* const*, int, int) override {}

        // Works on a local peak and frame count and publishes them once at the end of the block.
        // The fields are atomic because the tests read them while the device goes on playing.
        void outputsRendered (const float* const* outputs, int numOutputs, int numSamples) override
        {
            auto largest = peak.load();

            juce::int64 framesSounding = 0;

            for (int i = 0; i < numSamples; ++i)
            {
                // A frame counts once however many outputs carry sound: eight sounding channels in
                // one frame add 1, not 8, so the total can be compared with a length in time. A
                // NaN differs from 0 and so counts as sounding too.
                auto sounds = false;

                for (int c = 0; c < numOutputs; ++c)
                {
                    const auto s = outputs[c][i];
                    sounds = sounds || s != 0.0f;

                    // Values that are not finite raise the flag and stay out of the peak. An
                    // infinity let into it would hide how loud the rest of the sound was.
                    if (! std::isfinite (s))
                        notFinite = true;
                    else
                        largest = juce::jmax (largest, std::abs (s));
                }

                framesSounding += sounds ? 1 : 0;
            }

            peak = largest;
            sounding += framesSounding;
            // Counted last, so that whoever sees the block count move on also finds that block's
            // peak and sounding frames already stored.
            ++blocks;
        }

        // The block count is left running on purpose: waits compare it with an earlier reading.
        // With 500 read before and the count set back to 0, a wait for more than 502 would last
        // five hundred blocks instead of three.
        void reset()        { peak = 0.0f; notFinite = false; sounding = 0; }

        std::atomic<float> peak { 0.0f };
        std::atomic<juce::int64> sounding { 0 };   // frames in which any output was not silent
        std::atomic<bool> notFinite { false };
        std::atomic<juce::int64> blocks { 0 };
    };

    /** A project on a virtual device of eight outputs, node 159 wired to them, a MIDI
        input the lists listen to, MIDI Show Control on and an OSC controller on UDP. */
    struct ShowRig : QvProjectTestRig::Rig
    {
        // The device has to be open before attach(), which looks up the current device to put the
        // tap on it.
        ShowRig()
        {
            openVirtualDevice ("Virtual 8 Channels", 0, 8, 256);
            attach();
        }

        ~ShowRig()
        {
            // The watch is a member and is destroyed before the base class, so the device must let
            // go of it here, or it could call a tap that no longer exists. The device is looked up
            // afresh rather than taken from the stored pointer.
            if (auto* d = currentDevice())
                d->setTap (nullptr);
        }

        VirtualAudioDeviceType::Device* currentDevice() const
        {
            // Null when no device is open or when the current one is of another type. The tests
            // assert on the stored result before they fire anything.
            return dynamic_cast<VirtualAudioDeviceType::Device*> (core().getCurrentAudioDevice());
        }

        /** The tap, the wires, the MIDI input, MIDI Show Control and the OSC controller;
            again after a project was loaded, which replaces what it holds. */
        void attach()
        {
            device = currentDevice();

            if (device != nullptr)
                device->setTap (&watch);

            // Output n of the cue engine goes to channel n of the output node, for the eight
            // channels of the device, so the tap hears each cue channel apart and unmixed.
            for (int ch = 0; ch < 8; ++ch)
                router().setConnection (AudioCueEngine::nodeId, 2, ch, ch, false);   // the output node

            manager().stopRunning();    // the test ticks
            // A loaded project may already have brought an input with id 10. It is used again if
            // so, and a new one is added only when the lookup finds none.
            input = dynamic_cast<MidiInputDevice*> (dm->getMidiHandler().getDeviceById (10));

            if (input == nullptr)
                input = dm->getMidiHandler().addInputDevice (-1, 10, "Keys", true);

            manager().setMidiShowControl (true, 127);

            for (int i = 0; i < manager().getNumCueLists(); ++i)
            {
                // A loaded list may already name device 10. Going by way of 0 makes the second
                // call a change of device in either case.
                manager().getCueList (i)->setMidiTriggerDevice (0);
                manager().getCueList (i)->setMidiTriggerDevice (10);
            }

            auto& controllers = *dm->getControllerManagerObject();
            // The manager takes ownership and the rig keeps a plain pointer. The cast is sound
            // because the object handed over on this same line is an OSCcontroller.
            osc = static_cast<OSCcontroller*> (controllers.addController (std::make_unique<OSCcontroller> (controllers)));
            // The port is chosen at run time and can differ after each attach(), so fire() has to
            // send to the stored value. A port of 0 means there is none to send to.
            oscPort = OSCTestRig::listenOnFreePort (*osc);
        }

        CueListManager& manager() const     { return *dm->getCueListManager(); }
        AudioCueEngine& engine() const      { return *dm->getAudioCueEngine(); }

        /** The list "1" with cue "7", an audio cue with a MIDI trigger, as a user sets
            one up; its file comes later. */
        AudioCue& makeList()
        {
            // Clearing does away with the earlier lists and their cues, so a reference returned by
            // an earlier call must not be used after this one. MIDI Show Control is switched on
            // again next, so that the msc trigger does not depend on what clearing leaves behind.
            manager().clear();
            manager().setMidiShowControl (true, 127);
            auto* list = manager().addNewCueList();
            list->setListNumber ("1");
            list->setMidiTriggerDevice (10);
            auto* cue = static_cast<AudioCue*> (list->addSubCue (std::make_unique<AudioCue>(), -1, false));
            cue->setNumber ("7");
            // Channel 1, note 60 is the message that fire() sends for the midi trigger; the two
            // have to stay the same. In the same way list "1" and cue "7" are the numbers that the
            // msc and osc triggers name.
            cue->getMidiTrigger().setMessage (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
            cue->setMidiTriggerActive (true);
            return *cue;
        }

        CueList& list() const               { return *manager().getCueList (0); }
        // Looked up at each call, since a drop puts another cue in first place and a project load
        // replaces them all. Null when the list is empty or its first cue is of another kind.
        AudioCue* cue() const               { return dynamic_cast<AudioCue*> (list().getSubCue (0)); }

        void sendMidi (const juce::MidiMessage& m)
        {
            // The message comes in on a thread other than the test's, as it does from a real MIDI
            // input. The join only means that the handler has returned; what it leaves to the
            // message loop happens later, in the waits of fire().
            std::thread ([this, m] { input->handleIncomingMidiMessage (nullptr, m); }).join();
        }

        enum class Trigger { go, midi, msc, osc };

        /** Fires the cue and runs the list until it is done; false when it was not fired
            or did not end in time. */
        bool fire (Trigger how)
        {
            auto& l = list();
            auto* target = cue();
            // With no current cue, the first wait below can only be met by this firing. Otherwise
            // the target left current by the firing before would satisfy it at once.
            l.setCurrentCue (nullptr);

            switch (how)
            {
                case Trigger::go:
                    l.setNextCue (target);
                    l.goNext();
                    break;

                case Trigger::midi:
                    sendMidi (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
                    break;

                case Trigger::msc:
                {
                    // In MIDI Show Control the bytes after F0 7F are the device ID, the sub-ID 2,
                    // the command format and the command, here 1 for GO. Then follow the cue
                    // number and the list number in ASCII with a zero between them: cue 7 of list
                    // 1, as makeList() numbers them.
                    const juce::uint8 go[] = { 0xf0, 0x7f, 5, 2, 1, 1, '7', 0, '1', 0xf7 };
                    sendMidi (juce::MidiMessage (go, (int) sizeof (go)));
                    break;
                }

                case Trigger::osc:
                    // A sent datagram has not yet arrived. This only reports whether it could be
                    // sent; the controller receives it while the waits below pump messages.
                    if (! OSCTestRig::send (oscPort, juce::OSCMessage ("/Cue/Recall", (juce::int32) 1, juce::String ("7"))))
                        return false;
                    break;
            }

            // The lists' own running was stopped in attach(), so each pass of the wait ticks them.
            // A refused cue must become the current cue as well: the tests require a true result
            // for refused files too.
            if (! pumpUntil ([&] { manager().tickAllLists(); return l.getCurrentCue() == target; }))
                return false;

            // Returns only when no cue in the list is running, so what the watch holds afterwards
            // covers the whole run. A cue that never ends makes this time out and the firing fail.
            return pumpUntil ([&] { manager().tickAllLists(); return l.getNumRunningCues() == 0; });
        }

        /** Every gain of the engine and of the processors in the graph is a number. */
        bool gainsAreFinite() const
        {
            // Nodes whose processor is not one of the program's own kind have no such gains and
            // are passed over.
            for (int i = 0; i < router().getNumNodes(); ++i)
                if (auto* p = dynamic_cast<QvProcessorBase*> (router().getNode (i)->getProcessor()))
                    if (! std::isfinite (p->getInputGain()) || ! std::isfinite (p->getOutputGain()))
                        return false;

            return true;
        }

        // Borrowed, not owned, and valid only until the device or the project is replaced;
        // attach() then fetches it anew. The same goes for the input and the OSC controller below.
        VirtualAudioDeviceType::Device* device = nullptr;
        OutputWatch watch;
        MidiInputDevice* input = nullptr;
        OSCcontroller* osc = nullptr;
        int oscPort = 0;
    };

    // One row of a table: a description for the trace, the file's name, how its bytes are made and
    // what the cue must do with it. The description is a bare pointer, so its text has to outlive
    // the row.
    struct Damage
    {
        const char* what;
        juce::String fileName;
        // Builds the content when the file is written, so a table holds no file contents itself.
        // An empty function stands for a FIFO, which has no bytes to write.
        std::function<juce::MemoryBlock()> bytes;
        const char* refusal;    // nullptr: it plays
        double heldSeconds = 0.0;   // > 0: it holds this much, less than its header gives
    };

    constexpr auto holdsLessText = "holds less than its header gives";

    // The samples are 16-bit whatever the header is told, so other bits or format tags give a
    // header that disagrees with its sound. With 0 channels the data is made for one, so that the
    // file still has bytes of sound.
    juce::MemoryBlock shortWav (int channels, juce::uint32 rate, int bits, int formatTag = 1)
    {
        Wav w;
        w.formatTag = formatTag;
        w.channels = channels;
        w.rate = rate;
        w.bits = bits;
        w.data = pcm16 (juce::jmax (1, channels), 400);
        return w.bytes();
    }

    /** 64-bit floats in a pattern of sound values and hostile ones: NaN, infinities,
        1e3 and 1e300, which no float can hold. */
    juce::MemoryBlock hostileDoubles (int numFrames, bool bigEndian = false)
    {
        // The first and last of the eight values are ordinary sound, so the cue can still be
        // heard. The second to fourth are not finite, the next two lie far above full scale, and
        // the seventh becomes an infinity when narrowed to float.
        const double pattern[] = { 0.5, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity(), 1.0e3, -1.0e3, 1.0e300, -0.25 };
        juce::MemoryOutputStream out;

        for (int i = 0; i < numFrames; ++i)
        {
            if (bigEndian)
                out.writeDoubleBigEndian (pattern[i % 8]);
            else
                out.writeDouble (pattern[i % 8]);
        }

        return out.getMemoryBlock();
    }

    /** A WAV of a quiet sine with one more chunk before its sound. */
    juce::MemoryBlock wavWith (const char* chunkName, juce::MemoryBlock content)
    {
        Wav w;
        w.data = pcm16 (1, 4000);
        w.chunks.push_back ({ chunkName, std::move (content) });
        return w.bytes();
    }

    // The header's frame count is set apart from the data. Here both are 4000, which leaves the
    // added chunk as the only oddity.
    juce::MemoryBlock aiffWith (const char* chunkName, juce::MemoryBlock content)
    {
        Aiff a;
        a.frames = 4000;
        a.data = pcm16BigEndian (4000);
        a.chunks.push_back ({ chunkName, std::move (content), true });
        return a.bytes();
    }

    /** Text that ends inside a three-byte UTF-8 sequence. */
    juce::MemoryBlock cutUtf8()
    {
        // The length is given because the bytes are no complete string: "<a>x" and 0xE2 make 5.
        // That last byte announces two more, so a decoder that trusts it reads past the end of the
        // chunk.
        return textBytes ("<a>x\xe2", 5);
    }

    // A claim of 0 leaves the true size in place, so one caller can make either size wrong alone,
    // or neither.
    juce::MemoryBlock rf64 (juce::uint64 riffClaim, juce::uint64 dataClaim)
    {
        Wav w;
        w.rf64 = true;
        w.rf64RiffClaim = riffClaim;
        w.rf64DataClaim = dataClaim;
        w.data = pcm16 (1, 4000);
        return w.bytes();
    }

    // A lost page leaves a gap in the stream, a changed body no longer fits its checksum, and a
    // wrong checksum sits on a page whose sound is intact. A decoder can meet each of them in a
    // different place.
    enum class PageHarm { lost, bodyChanged, crcWrong };

    /** A short Ogg of many pages, the middle page of whose sound is lost or damaged. */
    juce::MemoryBlock oggWithMiddlePage (PageHarm harm)
    {
        // Noise at the highest quality: half a second fills several pages.
        juce::OggVorbisAudioFormat format;
        juce::MemoryBlock bytes;
        {
            // The writer owns the stream and completes the file when it is destroyed. The braces
            // end its life before the bytes are split into pages; without them the last pages
            // could be missing.
            std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (bytes, false), 44100.0, 1, 16, {}, 10));
            juce::AudioBuffer<float> noise (1, 22050);
            juce::Random random (7);

            // nextFloat() gives 0 up to 1, so the noise lies between -0.2 and 0.2, well below full
            // scale even after lossy coding. The fixed seed makes it the same at each run.
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample (0, i, 0.4f * (random.nextFloat() - 0.5f));

            writer->writeFromAudioSampleBuffer (noise, 0, noise.getNumSamples());
        }

        auto pages = oggPageBytes (bytes);
        // An Ogg page header holds its granule position as 8 little-endian bytes from byte 6 on.
        const auto granuleOf = [] (const juce::MemoryBlock& page) { return juce::ByteOrder::littleEndianInt64 (static_cast<const char*> (page.getData()) + 6); };
        // The pages with the Vorbis headers have granule position 0, so the first one above 0
        // belongs to the sound. Harm to a header page would test something else: a stream that
        // cannot be opened at all.
        const auto sound = std::find_if (pages.begin(), pages.end(), [&] (const auto& page) { return granuleOf (page) > 0; });
        // Counted among the sound pages only: of six, the one with index 3. Sound remains before
        // and after it, so the decoder has to find its way back into the stream.
        const auto middle = sound + (pages.end() - sound) / 2;

        // Byte 22 is the first of the four checksum bytes in an Ogg page header. The mask is not
        // zero, so the exclusive-or in the last case is sure to change it, while the body stays as
        // it was.
        if (harm == PageHarm::lost)
            pages.erase (middle);
        else if (harm == PageHarm::bodyChanged)
            *middle = oggPageWithDamagedBody (*middle);
        else
            static_cast<juce::uint8*> (middle->getData())[22] ^= 0x81;

        return joinedPages (pages);
    }

    /** A short FLAC whose middle frame's CRC-16 is wrong. */
    juce::MemoryBlock flacWithAWrongFrameCrc()
    {
        juce::FlacAudioFormat format;
        auto bytes = written (format, 1, 44100.0, 22050, 16);
        // At 4096 samples a frame, 22050 samples make six frames, and the fourth is picked. There
        // are good frames on both sides of it.
        const auto frames = flacFrames (bytes);
        const auto& middle = frames[frames.size() / 2];
        // A FLAC frame ends with its two CRC bytes, so its last byte belongs to the CRC and not to
        // the sound. The exclusive-or with a value that is not zero always changes it.
        static_cast<juce::uint8*> (bytes.getData())[middle.at + middle.size - 1] ^= 0x5a;
        return bytes;
    }

    // Rows with a phrase must be refused with it, and rows with nullptr must be heard. Only rows
    // that give a held length expect the notice that the file holds less than its header gives;
    // any other warning on a playing row fails the test.
    std::vector<Damage> damages()
    {
        // The largest signed 64-bit number. Adding even the size of a chunk header to it
        // overflows, which is what these two RF64 rows are about.
        constexpr auto most = (juce::uint64) std::numeric_limits<juce::int64>::max();

        return {
            { "WAV whose iXML the framework's parser loops on", "loop.wav",
              [] { return wavWith ("iXML", textBytes ("<i u=\"\"><?" "?>>")); }, nullptr },
            { "WAV whose axml the framework's parser loops on", "loopa.wav",
              [] { return wavWith ("axml", textBytes ("<i u=\"\"><?" "?>>")); }, nullptr },
            { "WAV whose iXML nests 30000 deep", "deep.wav",
              [] { return wavWith ("iXML", textBytes (juce::String::repeatedString ("<a>", 30000))); }, nullptr },
            { "WAV whose 5-byte iXML ends inside a UTF-8 sequence", "cut8.wav", [] { return wavWith ("iXML", cutUtf8()); }, nullptr },
            { "WAV whose LIST INFO title ends inside a UTF-8 sequence", "info.wav",
              []
              {
                  juce::MemoryOutputStream list;
                  list.write ("INFOINAM", 8);
                  // The title is 5 bytes long but 6 are written: RIFF pads a chunk of odd length
                  // with a zero that its size does not count.
                  list.writeInt (5);
                  list.write ("<a>x\xe2\0", 6);
                  return wavWith ("LIST", list.getMemoryBlock());
              }, nullptr },
            { "AIFF whose marker name ends inside a UTF-8 sequence", "marker.aiff",
              []
              {
                  // One marker: the count, its id, its position and a name with a length byte in
                  // front. Length byte and name come to 6 bytes, an even number, so no padding is
                  // needed.
                  juce::MemoryOutputStream mark;
                  mark.writeShortBigEndian (1);
                  mark.writeShortBigEndian (1);
                  mark.writeIntBigEndian (0);
                  mark.writeByte (5);
                  mark.write ("<a>x\xe2", 5);
                  return aiffWith ("MARK", mark.getMemoryBlock());
              }, nullptr },
            { "AIFF with an empty category chunk", "cate.aiff", [] { return aiffWith ("cate", {}); }, nullptr },
            { "RF64 claiming 2^63-1 bytes of sound", "huge.wav", [=] { return rf64 (0, most); }, nullptr, 4000.0 / 44100.0 },
            { "RF64 whose RIFF claims 2^63-1 bytes", "hugeriff.wav", [=] { return rf64 (most, 0); }, nullptr },
            { "RF64 of true sizes", "true.wav", [] { return rf64 (0, 0); }, nullptr },
            { "FLAC frames of fewer channels than the stream info", "frames.flac",
              [] { return flacWithFewerChannelsInItsFrames (12000); }, nullptr },
            { "AIFF sound chunk before a COMM of 0 bits", "zero.aiff",
              [] { Aiff a; a.bits = 0; a.frames = 1000; a.data = pcm16BigEndian (1000); a.soundChunkFirst = true; return a.bytes(); },
              "0 bits per sample" },
            { "WAV of 2000 channels", "crowd.wav", [] { return shortWav (2000, 44100, 16); }, "2000 channels" },
            { "WAV with a second fmt chunk of 2000 channels after its data", "second.wav",
              [] { Wav w; w.data = pcm16 (1, 4000); w.secondFmtChannels = 2000; return w.bytes(); },
              "format chunk comes after its sound data" },
            { "AIFF of 2000 channels of 24 bits: frames of 6000 bytes", "crowd.aiff",
              [] { Aiff a; a.channels = 2000; a.bits = 24; a.frames = 2; a.data = pcm16BigEndian (6000); return a.bytes(); },
              "2000 channels" },
            { "WAV of 0 bits", "nobits.wav", [] { return shortWav (1, 44100, 0); }, "frame size is 0" },
            { "WAV at 768001 Hz", "edge.wav", [] { return shortWav (1, 768001u, 16); }, "sample rate of 768001 Hz" },
            { "WAV at 10^9 Hz", "fast.wav", [] { return shortWav (1, 1000000000u, 16); }, "sample rate of 1000000000 Hz" },
            { "WAV at 500 Hz", "slow.wav", [] { return shortWav (1, 500, 16); }, "sample rate of 500 Hz" },
            { "WAV of 12 bits in 16-bit containers", "twelve.wav", [] { Wav w; w.bits = 12; w.data = pcm16 (1, 4000); return w.bytes(); }, nullptr },
            { "float WAV of 16-bit samples", "float16.wav", [] { return shortWav (1, 44100, 16, 3); }, "marked as float" },
            { "extensible float WAV of 16-bit samples", "ext16.wav",
              [] { Wav w; w.formatTag = 0xfffe; w.extensibleFloat = true; w.data = pcm16 (1, 400); return w.bytes(); },
              "marked as float" },
            { "AIFC fl32 of 16 bits", "fl16.aiff",
              [] { Aiff a; a.aifc = true; a.compression = "fl32"; a.frames = 400; a.data = pcm16BigEndian (400); return a.bytes(); },
              "marked as float" },
            { "64-bit float WAV of NaN, infinities, 1e3 and 1e300", "double.wav",
              [] { Wav w; w.formatTag = 3; w.bits = 64; w.data = hostileDoubles (4000); return w.bytes(); }, nullptr },
            { "AIFC fl64 of NaN, infinities, 1e3 and 1e300", "double.aiff",
              []
              {
                  Aiff a;
                  a.aifc = true;
                  a.compression = "fl64";
                  a.bits = 64;
                  a.frames = 4000;
                  // The samples are written big-endian, as AIFF stores them. In the wrong order
                  // the pattern would no longer hold the values the row names.
                  a.data = hostileDoubles (4000, true);
                  return a.bytes();
              }, nullptr },
            { "WAV streamed: RIFF and data sizes 0xFFFFFFFF", "stream.wav",
              [] { Wav w; w.data = pcm16 (1, 4000); w.riffSize = 0xffffffffu; w.dataSize = 0xffffffffu; return w.bytes(); }, nullptr },
            { "WAV of a recording never finished: RIFF and data sizes 0", "unfinished.wav",
              [] { Wav w; w.data = pcm16 (1, 4000); w.riffSize = 0; w.dataSize = 0; return w.bytes(); }, nullptr },
            { "WAV cut off before its data size was written: data size 0, RIFF size right", "cutoff.wav",
              [] { Wav w; w.data = pcm16 (1, 4000); w.dataSize = 0; return w.bytes(); }, nullptr },
            { "WAV with an empty chunk of an unknown name before its format", "emptyfirst.wav",
              []
              {
                  Wav w;
                  w.data = pcm16 (1, 4000);
                  auto bytes = w.bytes();
                  // Eight bytes, a name and a size of 0, go in at byte 12, straight after "RIFF",
                  // its size and "WAVE".
                  bytes.insert ("none\0\0\0\0", 8, 12);
                  // The RIFF size counts what follows its first 8 bytes and has to grow with the
                  // insertion, or the empty chunk would not be the only oddity. With 8000 bytes of
                  // sound the file is now 8052 bytes long and the field says 8044. Copying the
                  // number as it lies in memory needs a little-endian machine.
                  const auto riff = (juce::uint32) bytes.getSize() - 8;
                  std::memcpy (static_cast<char*> (bytes.getData()) + 4, &riff, 4);
                  return bytes;
              }, nullptr },
            { "MPEG layer 3 in a WAV", "mp3.wav", [] { return shortWav (1, 44100, 16, 0x55); }, "WAV format 0x0055 (MPEG layer 3)" },
            { "WAV of 0 channels: frames of 0 bytes", "none.wav", [] { return shortWav (0, 44100, 16); }, "frame size is 0" },
            { "WAV of 10 channels", "ten.wav", [] { return shortWav (10, 44100, 16); }, "10 channels" },
            { "AIFF whose frame count, read unsigned, is 2^32 - 5", "negative.aiff",
              [] { Aiff a; a.frames = 0xfffffffbu; a.data = pcm16BigEndian (4000); return a.bytes(); }, nullptr },
            { "WAV whose bext chunk after its sound claims 4 GB", "bext.wav",
              [] { Wav w; w.data = pcm16 (1, 4000); w.bextClaim = 0xf0000000u; return w.bytes(); }, nullptr },
            { "WAV whose bext chunk before its sound claims 4 GB", "bextfirst.wav",
              []
              {
                  Wav w;
                  w.data = pcm16 (1, 400);
                  w.chunks.push_back ({ "bext", textBytes ("short", 6) });
                  auto bytes = w.bytes();
                  const juce::uint32 claim = 0xf0000000u;
                  // The added chunk starts at byte 36, after 12 bytes of RIFF header and 24 of
                  // format chunk, and its size follows its 4-byte name. With the false claim the
                  // data chunk lies inside it and is not found, so the file is refused; the same
                  // claim after the sound, in the row above, does no harm.
                  std::memcpy (static_cast<char*> (bytes.getData()) + 36 + 4, &claim, 4);
                  return bytes;
              }, "damaged or is no WAV file" },
            { "Ogg with a page of its sound lost", "lost.ogg", [] { return oggWithMiddlePage (PageHarm::lost); }, nullptr },
            { "Ogg with a page whose body is changed", "body.ogg", [] { return oggWithMiddlePage (PageHarm::bodyChanged); }, nullptr },
            { "Ogg with a page whose CRC field alone is wrong", "crc.ogg", [] { return oggWithMiddlePage (PageHarm::crcWrong); }, nullptr },
            { "FLAC with a frame whose CRC-16 is wrong", "crc.flac", [] { return flacWithAWrongFrameCrc(); }, nullptr },
            { "Ogg at 4x10^9 Hz", "fast.ogg", [] { return oggWithRate (4000000000u, 20000); }, "sample rate of 4000000000 Hz" },
            { "float WAV of NaN, infinities, 1e3 and 1e38", "hostile.wav",
              [] { Wav w; w.formatTag = 3; w.bits = 32; w.data = hostileFloats (4000); return w.bytes(); }, nullptr },
            { "WAV cut short", "cut.wav",
              [] { Wav w; w.data = pcm16 (1, 3000); w.claimedDataBytes = 12000; return w.bytes(); }, nullptr, 3000.0 / 44100.0 },
            { "FIFO named like a WAV", "pipe.wav", nullptr, "not a regular file" },
        };
    }

    /** Files whose headers the framework's readers went wrong on while the program hid
        only some of their chunks: each is read by the program alone now. */
    std::vector<Damage> headerDamages()
    {
        std::vector<Damage> rows;

        const std::pair<const char*, std::function<juce::MemoryBlock()>> contents[] = {
            { "looping", [] { return textBytes ("<i u=\"\"><?" "?>>"); } },
            { "deep", [] { return textBytes (juce::String::repeatedString ("<a>", 30000)); } },
            { "cut", [] { return cutUtf8(); } } };

        const std::pair<Container, const char*> containers[] = {
            { Container::riff, "WAV" }, { Container::rf64, "RF64" }, { Container::form, "AIFF" } };

        static juce::StringArray names;   // the rows keep pointers to their text

        // Three containers, three texts and three cuts make 27 rows. A chunk header is 8 bytes, a
        // name and a size of 4 each: the declared end falls inside the name after 1 byte, between
        // name and size after 4, and one byte short of the whole header after 7.
        for (const auto& [container, containerName] : containers)
            for (const auto& [contentName, content] : contents)
                for (const auto into : { 1, 4, 7 })
                {
                    // Adding more names later may move the String objects, but not the text they
                    // point to, so pointers already in the rows stay good. The array must only
                    // grow while rows are in use.
                    names.add (juce::String (containerName) + " whose " + contentName + " iXML chunk header its declared end cuts after "
                               + juce::String (into) + " bytes");
                    const auto fileName = "cut-" + juce::String (containerName) + "-" + contentName + "-" + juce::String (into)
                                        + (container == Container::form ? ".aiff" : ".wav");

                    // The lambda runs long after these loops and their local tables are gone, so
                    // it takes copies of the container and the text maker, not references to them.
                    rows.push_back ({ names[names.size() - 1].toRawUTF8(), fileName,
                                      [c = container, text = content, into]
                                      {
                                          const Chunk chunk { "iXML", text(), c == Container::form };
                                          juce::MemoryBlock file;

                                          if (c == Container::form)
                                          {
                                              Aiff a;
                                              a.frames = 4000;
                                              a.data = pcm16BigEndian (4000);
                                              // The chunk goes after the sound, which stays whole:
                                              // with its header cut off, the file must still play.
                                              a.chunksAfter.push_back (chunk);
                                              file = a.bytes();
                                          }
                                          else
                                          {
                                              Wav w;
                                              w.rf64 = c == Container::rf64;
                                              w.data = pcm16 (1, 4000);
                                              w.chunksAfter.push_back (chunk);
                                              file = w.bytes();
                                          }

                                          // The iXML chunk is the last thing in the file, so its
                                          // start is the file's size less the chunk's: 8 bytes of
                                          // header, the content and a padding byte when that is
                                          // odd. For the cut text this is 8 + 5 + 1 = 14.
                                          const auto chunkBytes = 8 + chunk.content.getSize() + (chunk.content.getSize() & 1);
                                          return withDeclaredEndInside (file, c, file.getSize() - chunkBytes, into);
                                      }, nullptr });
                }

        // A format chunk with which the framework's WAV reader divides INT_MIN by -1.
        const auto division = []
        {
            Wav w;
            w.bits = 72;
            // Read as signed 32-bit numbers, this rate is -1 and the byte rate below is INT_MIN.
            // Their quotient, 2^31, is one more than an int can hold, and on x86 such a division
            // stops the process. The refusal gives the rate as it reads unsigned, 4294967295.
            w.rate = 0xffffffffu;
            w.byteRate = 0x80000000u;
            return w;
        };

        rows.push_back ({ "WAV whose format chunk divides INT_MIN by -1", "division.wav",
                          [=] { auto w = division(); w.data = pcm16 (1, 4000); return w.bytes(); },
                          "sample rate of 4294967295 Hz" });
        rows.push_back ({ "WAV whose second format chunk divides INT_MIN by -1", "division2.wav",
                          [=]
                          {
                              Wav w;
                              w.data = pcm16 (1, 4000);
                              // The file's first format chunk is sound, and this one follows it
                              // before the data. The expected refusal names this chunk's rate, so
                              // a later format chunk has to be checked like the first.
                              w.chunks.push_back ({ "fmt ", division().formatContent (1) });
                              return w.bytes();
                          },
                          "sample rate of 4294967295 Hz" });
        rows.push_back ({ "WAV of 72 bits", "bits72.wav",
                          [] { Wav w; w.bits = 72; w.data = pcm16 (1, 4000); return w.bytes(); }, "72 bits per sample" });
        // 4800 samples of 2 bytes are the 9600 bytes present. The cue must last 4800 / 44100 s,
        // about 0.109 s, whatever the claim.
        rows.push_back ({ "WAV whose data chunk claims 4 GB in 9.6 kB", "4gb.wav",
                          [] { Wav w; w.data = pcm16 (1, 4800); w.claimedDataBytes = 0xfffffff0u; return w.bytes(); },
                          nullptr, 4800.0 / 44100.0 });
        rows.push_back ({ "WAV whose header says 3 s and whose sound stops at 0.2 s", "short.wav",
                          [] { Wav w; w.data = pcm16 (1, 8820); w.claimedDataBytes = 3 * 44100 * 2; return w.bytes(); },
                          nullptr, 0.2 });
        rows.push_back ({ "FLAC whose stream info claims 2^32 + 100 frames", "long.flac",
                          []
                          {
                              juce::FlacAudioFormat flac;
                              auto bytes = written (flac, 1, 44100.0, 12000, 16);
                              auto* info = static_cast<juce::uint8*> (bytes.getData()) + 8;   // after "fLaC" and its block header
                              // The total in a FLAC stream info has 36 bits: the low half of byte
                              // 13 and bytes 14 to 17. Setting that half to 1 adds 2^32, and the
                              // four bytes add 100. A reader that keeps only 32 bits would take
                              // the file for 100 frames long. The upper half belongs to the bit
                              // depth and is kept.
                              info[13] = (juce::uint8) ((info[13] & 0xf0) | 0x01);
                              const juce::uint8 low[] = { 0, 0, 0, 100 };
                              std::memcpy (info + 14, low, 4);
                              return bytes;
                          },
                          nullptr, 12000.0 / 44100.0 });
        // A FLAC or Ogg stream is as long as the frames or packets it holds, whatever its
        // stream info or its last page says.
        const auto flac20000 = []
        {
            juce::FlacAudioFormat flac;
            return written (flac, 1, 44100.0, 20000, 16);
        };

        const auto oggOf12000 = []
        {
            juce::OggVorbisAudioFormat ogg;
            return written (ogg, 1, 44100.0, 12000, 16);
        };

        const auto cutFlac = [=] { const auto whole = flac20000(); return juce::MemoryBlock (whole.getData(), whole.getSize() / 2); };
        // How many frames survive a cut at half the bytes depends on how well each was compressed,
        // so the expected length comes from decoding the cut file with libFLAC itself. Being
        // static, it is worked out once.
        static const auto cutFlacFrames = decodedByLibFlac (cutFlac()).getNumSamples();
        rows.push_back ({ "FLAC cut at half its bytes", "half.flac", cutFlac, nullptr, cutFlacFrames / 44100.0 });
        // The stream info claims 2000000 frames, some 45 s, while the 20000 present last 0.45 s.
        rows.push_back ({ "FLAC whose stream info gives 100 times its frames", "hundred.flac",
                          [=] { return flacWithTotal (flac20000(), 2000000); }, nullptr, 20000.0 / 44100.0 });

        // The first two positions lie far beyond the 12000 frames of sound, so the notice is
        // expected. The third is negative and claims nothing more than there is: the file must
        // play without a word.
        for (const auto& [granule, name, claimsMore] : { std::tuple<juce::int64, const char*, bool> { std::numeric_limits<juce::int64>::max(), "2^63 - 1", true },
                                                         { 1ll << 40, "2^40", true },
                                                         { -2, "-2", false } })
        {
            names.add (juce::String ("Ogg whose last granule position is ") + name);
            const auto bytes = [=] { return oggWithLastGranule (oggOf12000(), granule); };
            // The expected length comes from vorbisfile decoding the same altered bytes. The size
            // of the names array makes each file name different, since it grows by one in each
            // pass.
            rows.push_back ({ names[names.size() - 1].toRawUTF8(), "granule" + juce::String (names.size()) + ".ogg", bytes, nullptr,
                              claimsMore ? decodedByVorbisfile (bytes()).getNumSamples() / 44100.0 : 0.0 });
        }

        // 32767 is the largest signed 16-bit number. One frame would take 65534 bytes and the file
        // has 8000 of sound, so not even one is complete; the refusal must still speak of the
        // channels.
        rows.push_back ({ "WAV of 32767 channels", "many.wav",
                          [] { Wav w; w.channels = 32767; w.data = pcm16 (1, 4000); return w.bytes(); }, "32767 channels" });
        rows.push_back ({ "AIFF of 32767 channels", "many.aiff",
                          [] { Aiff a; a.channels = 32767; a.frames = 2; a.data = pcm16BigEndian (4000); return a.bytes(); },
                          "32767 channels" });
        return rows;
    }

    juce::File writeDamage (const Damage& d, const juce::File& folder)
    {
        auto file = folder.getChildFile (d.fileName);

        // Opening a FIFO for reading waits until something opens it for writing, and here nothing
        // does. The program therefore has to recognise it without such an open, or the test would
        // hang.
        if (d.bytes == nullptr)
            EXPECT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
        else
            EXPECT_TRUE (file.replaceWithData (d.bytes().getData(), d.bytes().getSize()));

        return file;
    }

    enum class WayIn { page, drop, project };

    using Trigger = ShowRig::Trigger;

    /** Gives each file to a cue each of these ways and fires it with each trigger: it
        is refused in one line at every firing, or plays finite sound within full scale
        (one that holds less than its header gives says so once, and is as long as what
        it holds). A good cue sounds after each file. */
    void giveEachAndFire (ShowRig& rig, const juce::File& folder, const std::vector<Damage>& rows,
                          const std::vector<std::pair<WayIn, const char*>>& ways,
                          const std::vector<std::pair<Trigger, const char*>>& triggers)
    {
        // Still up and answering: a sound file plays as before.
        const auto good = AudioCueTestFiles::write (folder, "good", AudioCueTestFiles::Kind::wav, 1, 48000.0, 4800);
        // A failed ASSERT in here leaves only this lambda, so the rows that follow are still
        // tried.
        const auto goodCueSounds = [&]
        {
            SCOPED_TRACE ("a good cue after it");
            auto& cue = rig.makeList();
            rig.prompts.warnings.clear();
            cue.setAudioFile (rig.dm.get(), good.getFullPathName());

            // The cue the new list replaced fades out in the next block the device plays: a GO
            // in that block would be heard over its tail.
            const auto blocksBefore = rig.watch.blocks.load();
            EXPECT_TRUE (pumpUntil ([&] { return rig.watch.blocks.load() > blocksBefore + 2; }));
            rig.watch.reset();
            ASSERT_TRUE (rig.fire (ShowRig::Trigger::go));
            EXPECT_TRUE (rig.prompts.warnings.isEmpty()) << rig.prompts.warnings.joinIntoString ("\n");
            // The file's own peak, which shows that the cue passed at unchanged gain. A gain
            // spoilt by the damaged file, or the tail of another cue added to it, would move the
            // value.
            EXPECT_NEAR (rig.watch.peak.load(), 0.1f, 1.0e-6f);
        };

        for (const auto& damage : rows)
        {
            SCOPED_TRACE (damage.what);
            const auto file = writeDamage (damage, folder);
            const auto offered = AudioCue::isOfferedSoundFile (file.getFullPathName());
            const auto holdsLess = damage.heldSeconds > 0.0;

            for (const auto& [way, wayName] : ways)
            {
                SCOPED_TRACE (wayName);

                if (way != WayIn::project && ! offered)
                    continue;   // the page and the drop refuse it for its extension (tested apart)

                // This reference is good only until the drop removes the cue or the project way
                // clears the lists. What follows the three ways asks rig.cue() instead.
                auto& made = rig.makeList();
                rig.prompts.warnings.clear();

                if (way == WayIn::page)
                {
                    AudioCueSourceEditor page (&made, rig.dm.get());
                    page.useChosenFile (file);
                    // Loading goes on after the choice, so the wait comes while the page still
                    // exists, and before the warnings are counted.
                    AudioCueTestFiles::EngineRig::waitForFile (made);
                }
                else if (way == WayIn::drop)
                {
                    // Onto the prepared cue's row: a new cue in front of it, which then goes.
                    CueListUiItem row (&made);
                    row.filesDropped ({ file.getFullPathName() }, 0);
                    ASSERT_EQ (rig.list().getNumSubCues(), 2);
                    auto* dropped = dynamic_cast<AudioCue*> (rig.list().getSubCue (0));
                    ASSERT_NE (dropped, nullptr);
                    AudioCueTestFiles::EngineRig::waitForFile (*dropped);
                    // Removes the prepared cue and leaves the dropped one alone at index 0, where
                    // rig.cue() looks.
                    rig.list().removeSubCue (1, true);
                    // The dropped cue comes without the number and the MIDI trigger that
                    // makeList() gives, and fire() addresses it by just these.
                    dropped->setNumber ("7");
                    dropped->getMidiTrigger().setMessage (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
                    dropped->setMidiTriggerActive (true);
                }
                else
                {
                    // The cast picks the overload that takes an engine, and none is given. The cue
                    // only has to carry the file's name into the saved project; the warnings
                    // expected further down for this way are 0 before the first firing.
                    made.setAudioFile (static_cast<AudioCueEngine*> (nullptr), file.getFullPathName());
                    const auto project = folder.getChildFile ("show.rack2");
                    ASSERT_TRUE (rig.saveAs (project));
                    // With the lists emptied before loading, whatever is found afterwards came out
                    // of the saved project.
                    rig.manager().clear();
                    ASSERT_TRUE (rig.project().loadProject (project));
                    rig.attach();
                    ASSERT_NE (rig.cue(), nullptr);
                    ASSERT_EQ (rig.cue()->getAudioFileName(), file.getFullPathName());
                }

                ASSERT_NE (rig.cue(), nullptr);
                rig.cue()->setInPoint (0.05);   // a FLAC decoder then seeks into a frame
                EXPECT_EQ (rig.prompts.warnings.size(), (damage.refusal != nullptr || holdsLess) && way != WayIn::project ? 1 : 0)
                    << rig.prompts.warnings.joinIntoString ("\n");
                // Counts the notice over loading and all firings together. By page or drop it
                // comes on loading, so the count starts at 1 and must stay there; from a project
                // it starts at 0 and the first firing adds the 1.
                auto toldHoldsLess = rig.prompts.warnings.joinIntoString ("\n").contains (holdsLessText) ? 1 : 0;

                for (const auto& [how, triggerName] : triggers)
                {
                    SCOPED_TRACE (triggerName);
                    rig.prompts.warnings.clear();
                    rig.watch.reset();
                    const auto blocksBefore = rig.watch.blocks.load();

                    // A failure here leaves the whole function, so the remaining rows are not
                    // tried: a cue that never ended would spoil their results as well.
                    ASSERT_TRUE (rig.fire (how));

                    // The device played on meanwhile and heard only numbers within full scale.
                    EXPECT_TRUE (pumpUntil ([&] { return rig.watch.blocks.load() > blocksBefore + 2; }));
                    EXPECT_FALSE (rig.watch.notFinite.load());
                    // Holds for the rows with samples of 1000 and more too, so the limiting has to
                    // happen before the device's outputs.
                    EXPECT_LE (rig.watch.peak.load(), 1.0f);
                    EXPECT_TRUE (rig.gainsAreFinite());

                    if (damage.refusal != nullptr)
                    {
                        // The warnings were emptied before this firing, so a refused file must be
                        // reported again each time, not only the first. The count is asserted
                        // because the next line reads the first entry.
                        ASSERT_EQ (rig.prompts.warnings.size(), 1);
                        const auto& said = rig.prompts.warnings[0];
                        EXPECT_TRUE (said.startsWith ("Audio Cue|The sound of \"")) << said;
                        EXPECT_TRUE (said.contains (file.getFullPathName())) << said;
                        EXPECT_TRUE (said.contains (damage.refusal)) << said;
                        EXPECT_FALSE (said.containsAnyOf ("\r\n")) << said;
                        // Either the cue has no player or the player has nothing loaded; both
                        // count as refused.
                        EXPECT_FALSE (rig.cue()->getPlayer() != nullptr && rig.cue()->getPlayer()->isLoaded());
                    }
                    else
                    {
                        // A file that holds less than its header gives says so once, on loading.
                        for (const auto& said : rig.prompts.warnings)
                        {
                            EXPECT_TRUE (holdsLess && said.contains (holdsLessText)) << said;
                            EXPECT_FALSE (said.containsAnyOf ("\r\n")) << said;
                            ++toldHoldsLess;
                        }

                        EXPECT_GT (rig.watch.peak.load(), 0.0f);   // it was heard
                    }
                }

                if (damage.refusal == nullptr)
                {
                    // Checked after the last trigger, so a notice repeated at a later firing makes
                    // this 2 and fails.
                    EXPECT_EQ (toldHoldsLess, holdsLess ? 1 : 0);
                }

                // The cue is as long as the sound its file holds, from its in point.
                if (holdsLess)
                {
                    // For 4000 frames at 44100 Hz, 90.7 ms less the in point of 50 leaves 40.7 ms.
                    // The 1.5 ms allow for rounding to whole milliseconds.
                    EXPECT_NEAR ((double) rig.cue()->getDuration(), (damage.heldSeconds - 0.05) * 1000.0, 1.5);
                }
            }

            // Run while the file still exists. It makes a new list first, so the cue that used the
            // file is gone before the file is deleted.
            goodCueSounds();
            file.deleteFile();
        }

        goodCueSounds();
    }
}

TEST_F (AudioCueDamagedFilesTest, EachIsRefusedInOneLineOrPlaysFiniteSoundWhicheverWayItCameAndWasFired)
{
    ShowRig rig;
    ASSERT_NE (rig.device, nullptr);
    // Needed here and not in the next test, because only this one fires by OSC.
    ASSERT_NE (rig.oscPort, 0);

    // Each offered file goes through 3 ways and 4 triggers, so it is fired 12 times by a cue made
    // anew for each way.
    giveEachAndFire (rig, folder, damages(), { { WayIn::page, "page" }, { WayIn::drop, "drop" }, { WayIn::project, "project" } },
                     { { Trigger::go, "GO" }, { Trigger::midi, "MIDI" }, { Trigger::msc, "MSC" }, { Trigger::osc, "OSC" } });
}

TEST_F (AudioCueDamagedFilesTest, HeadersTheFrameworkWentWrongOnAreReadByTheProgramAloneAndFiredByGo)
{
    ShowRig rig;
    ASSERT_NE (rig.device, nullptr);

    // The second GO fires a cue that has already run once: a refusal has to come again and a
    // notice of missing sound must not.
    giveEachAndFire (rig, folder, headerDamages(), { { WayIn::page, "page" }, { WayIn::project, "project" } },
                     { { Trigger::go, "GO" }, { Trigger::go, "GO again" } });
}

TEST_F (AudioCueDamagedFilesTest, AFileHoldingLessThanItsHeaderGivesPlaysWhatItHoldsShowsThatLengthAndSaysSoOnce)
{
    ShowRig rig;
    ASSERT_NE (rig.device, nullptr);

    // Each header says 3 s; the sound stops after about 0.2 s.
    juce::FlacAudioFormat flacFormat;
    juce::OggVorbisAudioFormat oggFormat;
    const auto flac3s = written (flacFormat, 1, 44100.0, 3 * 44100, 16);
    const auto frames3s = flacFrames (flac3s);
    // The cut below needs the third frame. Reading it from a shorter list would be out of bounds.
    ASSERT_GT (frames3s.size(), 3u);

    struct Case { const char* what; const char* fileName; juce::MemoryBlock bytes; juce::int64 held; };
    // The held lengths are in frames at 44100 Hz. The FLAC cut halfway through its third frame
    // keeps two whole ones, 2 x 4096 = 8192 frames or 0.186 s. For the Ogg the number comes from
    // vorbisfile decoding the same altered bytes.
    const std::vector<Case> cases {
        { "WAV whose data chunk says 3 s", "short.wav",
          [] { Wav w; w.data = pcm16 (1, 8820); w.claimedDataBytes = 3 * 44100 * 2; return w.bytes(); }(), 8820 },
        { "FLAC whose stream info says 3 s", "short.flac", flacWithTotal (written (flacFormat, 1, 44100.0, 8820, 16), 3 * 44100), 8820 },
        { "FLAC of 3 s cut inside its third frame", "cut.flac",
          juce::MemoryBlock (flac3s.getData(), frames3s[2].at + frames3s[2].size / 2), 2 * 4096 },
        { "Ogg whose last page says 3 s", "short.ogg", oggWithLastGranule (written (oggFormat, 1, 44100.0, 8820, 16), 3 * 44100),
          decodedByVorbisfile (oggWithLastGranule (written (oggFormat, 1, 44100.0, 8820, 16), 3 * 44100)).getNumSamples() },
    };

    const auto deviceRate = rig.device->getCurrentSampleRate();
    const auto blockSize = rig.device->getCurrentBufferSizeSamples();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = folder.getChildFile (c.fileName);
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        const auto heldSeconds = (double) c.held / 44100.0;

        auto& cue = rig.makeList();
        rig.prompts.warnings.clear();
        cue.setAudioFile (rig.dm.get(), file.getFullPathName());
        AudioCueTestFiles::EngineRig::waitForFile (cue);

        ASSERT_EQ (rig.prompts.warnings.size(), 1) << rig.prompts.warnings.joinIntoString ("\n");
        const auto said = rig.prompts.warnings[0];
        EXPECT_TRUE (said.startsWith ("Audio Cue|")) << said;
        EXPECT_TRUE (said.contains (holdsLessText)) << said;
        EXPECT_TRUE (said.contains (file.getFullPathName())) << said;
        // Two decimals, as the message shows them: 8820 frames give "0.20 s" and 8192 give "0.19
        // s".
        EXPECT_TRUE (said.contains (juce::String (heldSeconds, 2) + " s")) << said;
        EXPECT_TRUE (said.contains ("3.00 s")) << said;

        // Its length, its row's time and its waveform are those of the sound it holds.
        EXPECT_EQ (cue.getDuration(), (juce::int64) (heldSeconds * 1000.0));
        EXPECT_NEAR (cue.getEndTimeSeconds(), heldSeconds, 1.0e-9);
        AudioCueThumbnail waveform (&cue, rig.dm.get());
        waveform.updateSource();
        // The waveform gets its length some time after updateSource(), so it is awaited before it
        // is compared.
        EXPECT_TRUE (pumpUntil ([&] { return waveform.getLength() > 0.0; }));
        EXPECT_NEAR (waveform.getLength(), heldSeconds, 1.0e-3);

        for (const auto* firing : { "first GO", "second GO" })
        {
            SCOPED_TRACE (firing);
            rig.prompts.warnings.clear();
            rig.watch.reset();
            const auto blocksBefore = rig.watch.blocks.load();
            ASSERT_TRUE (rig.fire (ShowRig::Trigger::go));
            // Read straight after the run, before the next wait lets more blocks go by that would
            // count towards its length.
            const auto blocksRun = rig.watch.blocks.load() - blocksBefore;
            EXPECT_TRUE (pumpUntil ([&] { return rig.watch.sounding.load() > 0; }));

            // What it holds was heard, and nothing more was said.
            EXPECT_NEAR ((double) rig.watch.sounding.load(), heldSeconds * deviceRate, 0.01 * deviceRate);
            // For the second GO this shows that the notice given on loading is not repeated.
            EXPECT_TRUE (rig.prompts.warnings.isEmpty()) << rig.prompts.warnings.joinIntoString ("\n");
            EXPECT_EQ (cue.getDuration(), (juce::int64) (heldSeconds * 1000.0));

            // Its run, which holds back what follows it, ended with its sound, by the
            // device's clock long before the 3 s the header gives.
            EXPECT_LT ((double) blocksRun * blockSize / deviceRate, 1.5);
        }
    }
}
