// The MIDI send cue: its hexadecimal text, its stored form, and its messages reaching
// a node of a real data module's graph with one block, played by the virtual device.

#include "app/DataModuleTestRig.h"
#include "cues/CueKindIdentifiers.h"
#include "cues/CueRunning.h"
#include "cues/MidiSendCue.h"
#include "engine/GraphTestProcessors.h"

#include <mutex>

using namespace DataModuleTestRig;

namespace
{
    // Groups the text by single bytes, which gives lower-case pairs with spaces between them, such
    // as "b0 00 03".
    juce::String hexOf (const juce::MidiMessage& m)
    {
        return juce::String::toHexString (m.getRawData(), m.getRawDataSize(), 1);
    }

    /** Keeps the MIDI of every block that held some, as hexadecimal text per message. */
    struct BlockRecorder : GraphTest::TestProcessor
    {
        BlockRecorder() : TestProcessor (0, 0, true, false) {}

        // Adds one entry per block that holds MIDI, with its messages joined by commas and each
        // followed by "@" and its sample position. Blocks without MIDI add nothing, so the number
        // of entries is the number of blocks that carried messages.
        void render (juce::AudioBuffer<float>&, juce::MidiBuffer& midi) override
        {
            if (midi.isEmpty())
                return;

            juce::StringArray block;

            for (const auto m : midi)
                block.add (hexOf (m.getMessage()) + "@" + juce::String (m.samplePosition));

            // The text is built before the lock is taken, so the lock covers only the append. The
            // test reads the same array from its own thread through get(), which returns a copy.
            const std::lock_guard<std::mutex> g (mutex);
            midiBlocks.add (block.joinIntoString (","));
        }

        juce::StringArray get() const   { const std::lock_guard<std::mutex> g (mutex); return midiBlocks; }

        mutable std::mutex mutex;
        juce::StringArray midiBlocks;
    };

    using MidiSendCueTest = SettingsFolderTest;
}

TEST (MidiSendCue, HexTextGivesMoreThanTwoBytesAndLeavesShorterTextAlone)
{
    MidiSendCue fresh;
    EXPECT_EQ (fresh.getMidiDataAsHex(), "f0 f7");
    EXPECT_EQ (fresh.getDefaultName(), "Send Midi Data");

    struct Case { const char* text; const char* result; };
    // Each cue starts with the note-on 90 3c 40, so that result after a shorter text means the
    // message was left alone. "C0 05" is only two bytes, and the five digits of "F07F0" make only
    // two whole ones.
    const Case cases[] = { { "F0 7F 7F 06 02 F7", "f0 7f 7f 06 02 f7" },
                           { "C0 05", "90 3c 40" },
                           { "9 0 3 C 4 0", "90 3c 40" },
                           { "F07F0", "90 3c 40" },
                           { "", "90 3c 40" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        MidiSendCue cue;
        cue.setMidiData (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 64));
        // The message has to change in place: a reference taken from getMidiData before the call
        // must still refer to the cue's message afterwards.
        auto* bound = &cue.getMidiData();
        cue.setMidiDataFromHex (c.text);
        EXPECT_EQ (cue.getMidiDataAsHex(), c.result);
        EXPECT_EQ (&cue.getMidiData(), bound);
    }
}

TEST (MidiSendCue, StoredFormKeepsEverythingAndSkipsShortExtras)
{
    MidiSendCue cue;
    cue.setOutputId (-2);
    // Chosen before the extras are added, because changing to another format drops them.
    cue.setMessageFormat (MidiSendCue::patchAndBankChange);
    cue.setMidiData (juce::MidiMessage::controllerEvent (1, 0, 3));
    cue.addExtraMessage (std::make_unique<juce::MidiMessage> (juce::MidiMessage::controllerEvent (1, 32, 1)));
    cue.setExtraMessage (std::make_unique<juce::MidiMessage> (juce::MidiMessage::programChange (1, 5)), -1);
    cue.setExtraMessage (std::make_unique<juce::MidiMessage> (juce::MidiMessage::programChange (1, 7)), 1);
    // The three calls above leave two extras, with program change 7 in slot 1. Asking for a slot
    // past the end gives null.
    ASSERT_EQ (cue.getNumExtraMessages(), 2);
    EXPECT_EQ (cue.getExtraMessage (1)->getProgramChangeNumber(), 7);
    EXPECT_EQ (cue.getExtraMessage (2), nullptr);

    juce::ValueTree tree ("QVCue");
    cue.saveToTree (tree);
    // The id is stored as an unsigned 32-bit number, so -2 is written as 4294967296 - 2 =
    // 4294967294 and has to come back as -2.
    EXPECT_EQ ((juce::int64) tree[IDs::outputId], (juce::int64) 4294967294);

    std::unique_ptr<Cue> holder;
    auto* copy = CueRunning::cloneOf (cue, holder);
    ASSERT_NE (copy, nullptr);
    EXPECT_NE (copy->getUid(), cue.getUid());
    EXPECT_EQ (copy->getOutputId(), -2);
    // Compared with the plain number, so renumbering the enum shows up here.
    EXPECT_EQ (copy->getMessageFormat(), 2);
    EXPECT_EQ (hexOf (copy->getMidiData()), "b0 00 03");
    ASSERT_EQ (copy->getNumExtraMessages(), 2);
    EXPECT_EQ (hexOf (*copy->getExtraMessage (1)), "c0 07");

    // Any other format drops the extras.
    copy->setMessageFormat (MidiSendCue::rawData);
    EXPECT_EQ (copy->getNumExtraMessages(), 0);

    // One-byte entries load as nothing: "MidiData" as F0 F7, an extra is skipped and the
    // next one moves up; saving again writes it as "Extra0".
    auto extras = tree.getChildWithName (IDs::ExtraMessages);
    extras.setProperty ("Extra0", juce::var (juce::MemoryBlock ("\xc0", 1)), nullptr);
    tree.setProperty (IDs::MidiData, juce::var (juce::MemoryBlock ("\x90", 1)), nullptr);
    MidiSendCue loaded;
    loaded.loadFromTree (tree, false);
    EXPECT_EQ (loaded.getMidiDataAsHex(), "f0 f7");
    ASSERT_EQ (loaded.getNumExtraMessages(), 1);
    EXPECT_EQ (hexOf (*loaded.getExtraMessage (0)), "c0 07");

    juce::ValueTree again ("QVCue");
    loaded.saveToTree (again);
    EXPECT_TRUE (again.getChildWithName (IDs::ExtraMessages).hasProperty ("Extra0"));
    EXPECT_FALSE (again.getChildWithName (IDs::ExtraMessages).hasProperty ("Extra1"));

    // A cue without extras still writes an empty ExtraMessages child. Reading a tree that lacks it
    // gives no extras, and a missing output id reads as 0.
    MidiSendCue empty;
    juce::ValueTree emptyTree ("QVCue");
    empty.saveToTree (emptyTree);
    EXPECT_TRUE (emptyTree.getChildWithName (IDs::ExtraMessages).isValid());
    MidiSendCue bare;
    bare.loadFromTree (juce::ValueTree ("QVCue"), false);
    EXPECT_EQ (bare.getNumExtraMessages(), 0);
    EXPECT_EQ (bare.getOutputId(), 0);
}

TEST_F (MidiSendCueTest, AFiringsMessagesLeaveTheNodeTogetherInOneBlockInOrder)
{
    Rig rig;
    rig.openVirtual ("Virtual Stereo", 2, 2);
    auto recorderOwner = std::make_unique<BlockRecorder>();
    // The router takes over the recorder, so the test keeps a plain pointer for reading it.
    auto* recorder = recorderOwner.get();
    const juce::uint32 nodeId = 4321;
    ASSERT_NE (rig.router().addNode (std::move (recorderOwner), nodeId), nullptr);

    MidiSendCue cue;
    cue.setMessageFormat (MidiSendCue::patchAndBankChange);
    cue.setMidiData (juce::MidiMessage::controllerEvent (1, 0, 2));
    cue.addExtraMessage (std::make_unique<juce::MidiMessage> (juce::MidiMessage::controllerEvent (1, 32, 1)));
    cue.addExtraMessage (std::make_unique<juce::MidiMessage> (juce::MidiMessage::programChange (1, 9)));
    // The node's id in the graph doubles as the cue's output id, which is how the messages find
    // the recorder.
    cue.setOutputId ((int) nodeId);

    // Wait for the node to render before firing, so the firing lands in one block.
    ASSERT_TRUE (pumpUntil ([recorder] { return recorder->blocks.load() > 2; }));
    EXPECT_EQ (CueRunning::fireAndRun (cue, rig.dm.get()), 1);
    ASSERT_TRUE (pumpUntil ([recorder] { return recorder->get().size() >= 1; }));
    // A single entry means a single block. The main message comes first and the extras follow in
    // the order they were added, each at sample 0; controller 32 appears as hexadecimal 20.
    EXPECT_EQ (recorder->get(), juce::StringArray ("b0 00 02@0,b0 20 01@0,c0 09@0"));

    // No device chosen: nothing is sent, and the cue still completes and ends.
    MidiSendCue nowhere;
    nowhere.setPostWait (50);
    EXPECT_EQ (CueRunning::fireAndRun (nowhere, rig.dm.get()), 1);
    // After these two further ticks the post wait of 50 is over and the cue is no longer active.
    nowhere.advance (nullptr, rig.dm.get());
    nowhere.advance (nullptr, rig.dm.get());
    EXPECT_FALSE (nowhere.isActive());

    // Lets a few more blocks render before counting, so that a message sent by mistake would have
    // reached the recorder. The one entry is still the first cue's.
    const auto blocksBefore = recorder->blocks.load();
    ASSERT_TRUE (pumpUntil ([&] { return recorder->blocks.load() > blocksBefore + 2; }));
    EXPECT_EQ (recorder->get().size(), 1);
}
