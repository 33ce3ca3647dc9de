/*
 * Checks the MIDI settings that processMidi applies to a block in place: channel list and mute,
 * message filter, key zone, then transpose and channel change. Most stage tests turn small event
 * lists into a buffer, run it through and compare bytes and positions. Some settings carry state
 * from block to block, such as held notes, which decide whether a release may pass and which
 * note-offs are owed. The remaining tests cover MIDI learn, saving and loading, copying, change
 * messages, freedom from allocation, and edits made while another thread processes.
 */
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "common/AllocationCounter.h"
#include "engine/MidiProperties.h"

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace
{
    using Bytes = std::vector<int>;

    // One MIDI event in a form that can be written as a brace list and compared with ==. The
    // position counts too, so an event that moved within the block is a mismatch.
    struct Event
    {
        Bytes bytes;
        int position = 0;
        bool operator== (const Event& o) const  { return bytes == o.bytes && position == o.position; }
    };

    // Lets GoogleTest print events in hex when a comparison fails, instead of a dump of the
    // object's memory.
    std::ostream& operator<< (std::ostream& os, const Event& e)
    {
        os << "@" << e.position << " [";
        for (auto b : e.bytes)
            os << juce::String::toHexString (b) << " ";
        return os << "]";
    }

    // MidiBuffer sorts by position and keeps the order of events that share one, so lists written
    // in time order come back in that order.
    juce::MidiBuffer bufferOf (const std::vector<Event>& events)
    {
        juce::MidiBuffer buffer;
        for (const auto& e : events)
        {
            std::vector<juce::uint8> raw (e.bytes.begin(), e.bytes.end());
            buffer.addEvent (raw.data(), (int) raw.size(), e.position);
        }
        return buffer;
    }

    // Copies the bytes out, because the iterator's data pointer leads into the buffer itself.
    std::vector<Event> eventsOf (const juce::MidiBuffer& buffer)
    {
        std::vector<Event> events;
        for (const auto m : buffer)
            events.push_back ({ Bytes (m.data, m.data + m.numBytes), m.samplePosition });
        return events;
    }

    // processMidi changes the buffer in place, so what is read back is the output. Calling this
    // again with the same properties continues from the state the last block left, which the
    // held-note tests rely on.
    std::vector<Event> run (MidiProperties& properties, const std::vector<Event>& input)
    {
        auto buffer = bufferOf (input);
        properties.processMidi (buffer);
        return eventsOf (buffer);
    }

    // Channel n as the low nibble of a status byte.
    int ch (int status, int channel)    { return status | (channel - 1); }

    // Channels count from 1 to 16, so channel 16 gives status 0x9f. A velocity of 0 makes it a
    // release in MIDI terms, and the mute and filter rows use it that way.
    Event noteOn (int channel, int note, int velocity = 100, int position = 0)  { return { { ch (0x90, channel), note, velocity }, position }; }
    // The release velocity is fixed at 0, matching the note-offs that the keyboard state
    // generates; comparisons go byte by byte, so another value would fail.
    Event noteOff (int channel, int note, int position = 0)                     { return { { ch (0x80, channel), note, 0 }, position }; }
    Event cc (int channel, int number, int value, int position = 0)             { return { { ch (0xb0, channel), number, value }, position }; }
    Event program (int channel, int number)                                     { return { { ch (0xc0, channel), number } }; }
    Event pitchBend (int channel, int low, int high)                            { return { { ch (0xe0, channel), low, high } }; }
    Event polyAftertouch (int channel, int note, int value)                     { return { { ch (0xa0, channel), note, value } }; }
    Event midiClockByte()                                                               { return { { 0xf8 } }; }
    Event activeSense()                                                         { return { { 0xfe } }; }

    // Argument order is type, mode, range start, range end, number. Mode 0 compares with the
    // number, mode 1 with the range including both ends, and mode 2 takes the whole type.
    MidiFilterEntry entry (int type, int mode, int start, int end, int number)
    {
        return MidiFilterEntry (type, mode, start, end, number);
    }
}

// Every stage of processMidi, and their order, as rows: settings, what goes in,
// what comes out.
TEST (MidiProperties, ProcessMidiAppliesEachStageInOrder)
{
    // Each row gets a MidiProperties of its own, so settings and held notes do not leak from one
    // row into the next.
    struct Case
    {
        const char* name;
        std::function<void (MidiProperties&)> setUp;
        std::vector<Event> in, out;
    };

    // Transposed notes wrap round at 128: 127 + 1 gives 0, 1 - 2 gives 127, and 60 + 200 = 260
    // gives 4. Mute passes note-offs, note-ons with velocity 0, and the pedal controllers 64 and
    // 66 with values below 64, so nothing keeps sounding; controller 7 at 0 is not a release and
    // is held back. A program filter number counts from 1 while the byte counts from 0, so number
    // 1 removes program byte 0.
    const Case cases[] = {
        { "no settings pass everything", [] (MidiProperties&) {},
          { noteOn (2, 60), midiClockByte(), cc (16, 7, 1) }, { noteOn (2, 60), midiClockByte(), cc (16, 7, 1) } },

        { "channel list {1} keeps channel 1 only and no system messages",
          [] (MidiProperties& m) { m.setChannelEnabled (1, false, false); },
          { noteOn (1, 60), noteOn (2, 61), midiClockByte(), cc (1, 7, 3) }, { noteOn (1, 60), cc (1, 7, 3) } },

        { "channel list {3, 16}", [] (MidiProperties& m) { m.setChannels ({ 3, 16 }); },
          { noteOn (1, 60), noteOn (3, 61), noteOn (16, 62) }, { noteOn (3, 61), noteOn (16, 62) } },

        { "99 empties the list: all channels",
          [] (MidiProperties& m) { m.setChannelEnabled (3, false, false); m.setChannelEnabled (99, false, false); },
          { noteOn (2, 60), midiClockByte() }, { noteOn (2, 60), midiClockByte() } },

        { "mute lets releases through only", [] (MidiProperties& m) { m.setMute (true); },
          { noteOn (1, 60, 64), noteOn (1, 61, 0), noteOff (1, 62), cc (1, 64, 127), cc (1, 64, 0), cc (1, 66, 63),
            cc (1, 66, 64), cc (1, 7, 0), pitchBend (1, 0, 64), midiClockByte(), program (1, 3) },
          { noteOn (1, 61, 0), noteOff (1, 62), cc (1, 64, 0), cc (1, 66, 63) } },

        { "filter controller 7 single", [] (MidiProperties& m)
          { m.getFilterList().addEntry (entry (3, 0, 0, 127, 7)); m.getFilterList().setEnabled (true, false); },
          { cc (1, 7, 100), cc (1, 10, 100) }, { cc (1, 10, 100) } },

        { "filter controllers in range 0 to 127", [] (MidiProperties& m)
          { m.getFilterList().addEntry (entry (3, 1, 0, 127, 7)); m.getFilterList().setEnabled (true, false); },
          { cc (1, 0, 1), cc (1, 127, 1), noteOn (1, 60) }, { noteOn (1, 60) } },

        { "active sense whatever its mode", [] (MidiProperties& m)
          { m.getFilterList().addEntry (entry (7, 0, 5, 6, 99)); m.getFilterList().setEnabled (true, false); },
          { activeSense(), midiClockByte() }, { midiClockByte() } },

        { "program change 1 is the first program", [] (MidiProperties& m)
          { m.getFilterList().addEntry (entry (4, 0, 0, 127, 1)); m.getFilterList().setEnabled (true, false); },
          { program (1, 0), program (1, 1) }, { program (1, 1) } },

        { "note off type covers note-on velocity 0", [] (MidiProperties& m)
          { m.getFilterList().addEntry (entry (1, 2, 0, 0, 0)); m.getFilterList().setEnabled (true, false); },
          { noteOn (1, 60, 0), noteOff (1, 61), noteOn (1, 62) }, { noteOn (1, 62) } },

        { "a disabled filter removes nothing", [] (MidiProperties& m)
          { m.getFilterList().addEntry (entry (3, 2, 0, 0, 0)); },
          { cc (1, 7, 1) }, { cc (1, 7, 1) } },

        { "key zone 60 to 72", [] (MidiProperties& m)
          { m.getKeyZone().setLowerNote (60, false); m.getKeyZone().setUpperNote (72, false); m.getKeyZone().setEnabled (true, false); },
          { noteOn (1, 59), noteOn (1, 60), noteOn (1, 72), noteOn (1, 73), noteOff (1, 73), cc (1, 7, 1), polyAftertouch (1, 80, 1) },
          { noteOn (1, 60), noteOn (1, 72), cc (1, 7, 1), polyAftertouch (1, 80, 1) } },

        { "transpose +1 wraps 127 to 0 and leaves aftertouch", [] (MidiProperties& m)
          { m.getModifiers().setTranspose (1, false, false); m.getModifiers().setEnabled (true, false, false); },
          { noteOn (1, 127), noteOff (1, 60), polyAftertouch (1, 60, 9) }, { noteOn (1, 0), noteOff (1, 61), polyAftertouch (1, 60, 9) } },

        { "negative transpose wraps below 0", [] (MidiProperties& m)
          { m.getModifiers().setTranspose (-2, false, false); m.getModifiers().setEnabled (true, false, false); },
          { noteOn (1, 1), noteOn (1, 64) }, { noteOn (1, 127), noteOn (1, 62) } },

        { "transpose far out of range still gives a note", [] (MidiProperties& m)
          { m.getModifiers().setTranspose (200, false, false); m.getModifiers().setEnabled (true, false, false); },
          { noteOn (1, 60) }, { noteOn (1, 4) } },

        { "modifiers off change nothing", [] (MidiProperties& m)
          { m.getModifiers().setTranspose (5, false, false); m.getModifiers().setChannelChange (3, false, false); },
          { noteOn (1, 60) }, { noteOn (1, 60) } },

        { "channel change 10 moves channel messages only", [] (MidiProperties& m)
          { m.getModifiers().setChannelChange (10, false, false); m.getModifiers().setEnabled (true, false, false); },
          { noteOn (1, 60), cc (4, 7, 1), midiClockByte() }, { noteOn (10, 60), cc (10, 7, 1), midiClockByte() } },

        { "channels before channel change", [] (MidiProperties& m)
          { m.setChannelEnabled (1, true, false); m.getModifiers().setChannelChange (2, false, false);
            // Both notes would be on channel 2 if the change came first, and the list, which holds
            // only channel 1, would drop them.
            m.getModifiers().setEnabled (true, false, false); },
          { noteOn (1, 60), noteOn (2, 61) }, { noteOn (2, 60) } },

        { "filter before transpose", [] (MidiProperties& m)
          { m.getFilterList().addEntry (entry (0, 0, 0, 0, 61)); m.getFilterList().setEnabled (true, false);
            // Note 61 is removed under its incoming number, while 60 becomes 61 afterwards and
            // stays. The other way round, the note that became 61 would be the one removed.
            m.getModifiers().setTranspose (1, false, false); m.getModifiers().setEnabled (true, false, false); },
          { noteOn (1, 60), noteOn (1, 61) }, { noteOn (1, 61) } },

        { "key zone before transpose", [] (MidiProperties& m)
          { m.getKeyZone().setUpperNote (60, false); m.getKeyZone().setEnabled (true, false);
            // 60 lies inside the zone and then leaves as 72, above its upper edge. Testing the
            // zone after transposing would let neither note through.
            m.getModifiers().setTranspose (12, false, false); m.getModifiers().setEnabled (true, false, false); },
          { noteOn (1, 60), noteOn (1, 61) }, { noteOn (1, 72) } },

        { "thru leaves the MIDI as it is", [] (MidiProperties& m) { m.setMidiThru (true); },
          { noteOn (1, 60), midiClockByte() }, { noteOn (1, 60), midiClockByte() } },

        { "sample positions are kept", [] (MidiProperties& m) { m.setChannelEnabled (1, false, false); },
          { noteOn (1, 60, 100, 5), noteOn (2, 60, 100, 6), cc (1, 1, 1, 200) }, { noteOn (1, 60, 100, 5), cc (1, 1, 1, 200) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MidiProperties properties;
        c.setUp (properties);
        // Compares content, order, count and sample position in one go.
        EXPECT_EQ (run (properties, c.in), c.out);
    }
}

// A note that starts inside the zone would hang if the zone were narrowed before its release. The
// release is therefore let through while the note is held, on channels 1 to 12; 12 and 13 test the
// edge of that rule.
TEST (MidiProperties, KeyZoneLetsTheReleaseOfAHeldNoteThroughOnChannelsOneToTwelve)
{
    for (int channel : { 1, 12, 13 })
    {
        SCOPED_TRACE (channel);
        MidiProperties properties;
        auto& zone = properties.getKeyZone();
        zone.setEnabled (true, false);

        // The zone is still wide open, so note 75 passes and counts as held from here on.
        EXPECT_EQ (run (properties, { noteOn (channel, 75) }).size(), 1u);   // zone still 0 to 127

        // Now 75 lies outside, and only the memory of the held note can let its release pass.
        zone.setUpperNote (72, false);
        const auto out = run (properties, { noteOff (channel, 75) });

        if (channel <= 12)
            EXPECT_EQ (out, std::vector<Event> ({ noteOff (channel, 75) }));
        else
            EXPECT_TRUE (out.empty());
    }
}

TEST (MidiProperties, KeyZoneHeldTestLooksAtTheTransposedNote)
{
    MidiProperties properties;
    properties.getKeyZone().setEnabled (true, false);
    auto& modifiers = properties.getModifiers();
    modifiers.setTranspose (12, false, false);
    modifiers.setEnabled (true, false, false);

    // Leaves as 75 + 12 = 87, and it is under 87 that the note is remembered as held.
    EXPECT_EQ (run (properties, { noteOn (1, 75) }), std::vector<Event> ({ noteOn (1, 87) }));
    properties.getKeyZone().setUpperNote (72, false);
    // The release of 75 is outside the zone, but 87 is held, so it passes and is transposed to
    // match the note that is sounding.
    EXPECT_EQ (run (properties, { noteOff (1, 75) }), std::vector<Event> ({ noteOff (1, 87) }));

    // Held 127 + transpose lies outside 0..127: counts as not held.
    modifiers.setTranspose (60, false, false);
    properties.getKeyZone().setUpperNote (127, false);
    // 100 + 60 = 160 wraps to 32 on the way out, but the later held test uses 160 unwrapped and
    // finds no such note.
    run (properties, { noteOn (1, 100) });   // leaves as 32
    properties.getKeyZone().setUpperNote (72, false);
    EXPECT_TRUE (run (properties, { noteOff (1, 100) }).empty());
}

TEST (MidiProperties, AllNotesOffReleasesHeldNotesInTheNextBlockUnfiltered)
{
    for (bool emptyBlock : { false, true })
    {
        SCOPED_TRACE (emptyBlock);
        MidiProperties properties;
        // Leaves two notes held, which are the ones to be released later.
        run (properties, { noteOn (1, 60), noteOn (1, 64, 90, 3) });

        properties.requestAllNotesOff();
        ASSERT_TRUE (properties.takeAllNotesOffRequest());   // as the processing node does
        // Only queues the note-offs; they enter the MIDI when the next block is processed.
        properties.getKeyboardState().allNotesOff (0);
        EXPECT_FALSE (properties.isAllNotesOffRequested());

        // Filters of the next block do not touch the generated note-offs.
        properties.getFilterList().addEntry (entry (2, 2, 0, 0, 0));
        properties.getFilterList().setEnabled (true, false);

        const std::vector<Event> in = emptyBlock ? std::vector<Event>() : std::vector<Event> { cc (1, 7, 5, 10), noteOff (1, 60, 12) };
        // The owed note-offs join the surviving controller at position 10 and come after it; with
        // an empty block they go to position 0.
        const int at = emptyBlock ? 0 : 10;
        std::vector<Event> expected;

        if (! emptyBlock)
            expected.push_back (cc (1, 7, 5, 10));

        // Lowest note first, with no trace of where in the earlier block each note began.
        expected.push_back (noteOff (1, 60, at));
        expected.push_back (noteOff (1, 64, at));
        EXPECT_EQ (run (properties, in), expected);

        EXPECT_TRUE (run (properties, {}).empty());   // owed once only
    }
}

TEST (MidiProperties, ChannelTextAndChannelEdits)
{
    struct Case { juce::Array<int> channels; const char* text; };
    // No channel reads as All, a single one as the bare number. Two to four are listed in stored
    // order, each followed by a space, and from five on the text is Multiple.
    for (const auto& c : { Case { {}, "All" }, Case { { 5 }, "5" }, Case { { 3, 1 }, "3 1 " },
                           Case { { 1, 2, 3, 4 }, "1 2 3 4 " }, Case { { 1, 2, 3, 4, 5 }, "Multiple" } })
    {
        SCOPED_TRACE (c.text);
        MidiProperties properties;
        properties.setChannels (c.channels);
        EXPECT_EQ (properties.getChannelText(), c.text);
    }

    MidiProperties properties;
    properties.setChannelEnabled (4, false, false);
    // Adding channel 4 a second time must not store it twice.
    properties.setChannelEnabled (4, false, false);
    properties.setChannelEnabled (2, false, false);
    EXPECT_EQ (properties.getChannels(), juce::Array<int> ({ 4, 2 }));
    EXPECT_FALSE (properties.isAllNotesOffRequested());
    EXPECT_TRUE (properties.isChannelEnabled (2));
    // 99 stands for all channels here: false while the list names particular ones, true again once
    // the list is empty.
    EXPECT_FALSE (properties.isChannelEnabled (99));

    properties.setChannelEnabled (99, false, false);
    EXPECT_TRUE (properties.getChannels().isEmpty());
    EXPECT_TRUE (properties.isChannelEnabled (99));

    properties.setChannelEnabled (7, false, false);
    properties.clearChannels();
    // Channel 3 was never listed, so its note passes only if clearing brought back the state in
    // which each channel is let through.
    EXPECT_EQ (run (properties, { noteOn (3, 1) }).size(), 1u);
}

TEST (MidiProperties, FilterEntryDescriptions)
{
    struct Case { MidiFilterEntry e; const char* text; };
    // The last rows step outside the known values. Mode 7 adds nothing after the type name, and
    // type 9 has no name, so its text starts with the space before Number.
    const Case cases[] = {
        { entry (3, 0, 0, 127, 7), "Controller Number 7" },
        { entry (0, 1, 36, 48, 0), "Note On Message between 36 and 48" },
        { entry (5, 2, 0, 127, 0), "All Pitch Wheel messages" },
        { entry (2, 0, 0, 127, 60), "Note On & Off Number 60" },
        { entry (6, 2, 0, 127, 0), "All After Touch messages" },
        { entry (7, 0, 0, 127, 0), "Active Sense Number 0" },
        { entry (4, 7, 0, 127, 0), "Program Change" },
        { entry (9, 0, 0, 127, 3), " Number 3" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (c.e.getDescription(), c.text);
    }

    // A default entry is type 0, mode 0 and number 0, but its range already ends at 127.
    EXPECT_EQ (MidiFilterEntry().getDescription(), "Note On Number 0");
    EXPECT_EQ (MidiFilterEntry().rangeEnd.load(), 127);
}

TEST (MidiProperties, FilterEntriesOutsideTheTableMatchNothing)
{
    const auto message = juce::MidiMessage::controllerEvent (1, 7, 0);
    // Type and mode are taken as plain numbers, so values just past either end have to be
    // harmless. Mode 2 would otherwise match anything of its type.
    EXPECT_FALSE (entry (8, 2, 0, 127, 0).matches (message));
    EXPECT_FALSE (entry (-1, 2, 0, 127, 0).matches (message));
    EXPECT_FALSE (entry (3, 3, 0, 127, 7).matches (message));
    // In single mode the range is ignored: 7 matches although the range is 0 to 0.
    EXPECT_TRUE (entry (3, 0, 0, 0, 7).matches (message));
}

TEST (MidiProperties, FilterListEditsAndLookups)
{
    MidiProperties properties;
    auto& list = properties.getFilterList();
    list.addEntry (entry (3, 0, 0, 127, 7));
    list.addEntry (entry (0, 2, 0, 127, 0));

    EXPECT_EQ (list.getNumEntries(), 2);
    // An index outside the list gives a null pointer, on both sides, so callers have to test
    // before using it.
    EXPECT_EQ (list.getEntry (2), nullptr);
    EXPECT_EQ (list.getEntry (-1), nullptr);
    // The list has not been enabled yet. matchesAny looks at the entries alone; the switch matters
    // to processMidi.
    EXPECT_TRUE (list.matchesAny (juce::MidiMessage::controllerEvent (1, 7, 1)));
    EXPECT_FALSE (list.matchesAny (juce::MidiMessage::controllerEvent (1, 8, 1)));

    list.setEnabled (true, false);
    // The new number counts from the next block on, without removing and adding the entry again: 7
    // now passes and 8 is filtered.
    list.getEntry (0)->msgNumber = 8;   // the editor changes entries in place
    EXPECT_EQ (run (properties, { cc (1, 7, 1), cc (1, 8, 1) }), std::vector<Event> ({ cc (1, 7, 1) }));

    // An index outside the list is ignored instead of removing the nearest entry.
    list.removeEntry (5);
    EXPECT_EQ (list.getNumEntries(), 2);
    list.removeEntry (0);
    EXPECT_EQ (list.getNumEntries(), 1);
    // The later entry has moved down to index 0, so indices held from before a removal no longer
    // fit.
    EXPECT_EQ (list.getEntry (0)->messageType.load(), 0);
    list.clear();
    EXPECT_EQ (list.getNumEntries(), 0);
    // The list is still switched on, but without entries it removes nothing.
    EXPECT_EQ (run (properties, { cc (1, 8, 1) }).size(), 1u);
}

// Instead of refusing a value beyond the other edge, a setter drags that edge along. Lower 80
// lifts the upper edge from 72 to 80, and upper 10 then pulls the lower edge down from 80 to 10,
// so the zone never turns inside out.
TEST (MidiProperties, KeyZoneSettersKeepLowerAtOrBelowUpper)
{
    MidiProperties properties;
    auto& zone = properties.getKeyZone();
    zone.setUpperNote (72, false);
    zone.setLowerNote (80, false);
    EXPECT_EQ (zone.getLowerNote(), 80);
    EXPECT_EQ (zone.getUpperNote(), 80);
    zone.setUpperNote (10, false);
    EXPECT_EQ (zone.getLowerNote(), 10);
    EXPECT_EQ (zone.getUpperNote(), 10);
    zone.reset();
    EXPECT_EQ (zone.getLowerNote(), 0);
    EXPECT_EQ (zone.getUpperNote(), 127);
}

TEST (MidiProperties, KeyZoneLearnsNotesOnly)
{
    MidiProperties properties;
    auto& zone = properties.getKeyZone();
    zone.setLowerNote (40, false);
    zone.setUpperNote (50, false);

    // Only the kind of message counts, not the zone: note 60 is accepted although the zone is 40
    // to 50, since learning has to be able to widen it.
    EXPECT_TRUE (zone.acceptsMessage (juce::MidiMessage::noteOn (3, 60, (juce::uint8) 1)));
    EXPECT_TRUE (zone.acceptsMessage (juce::MidiMessage::noteOff (3, 60)));
    EXPECT_FALSE (zone.acceptsMessage (juce::MidiMessage::controllerEvent (1, 60, 1)));
    EXPECT_FALSE (zone.acceptsMessage (juce::MidiMessage::midiClock()));

    // Mode 1 sets the lower edge. 55 lies above the upper edge of 50, which is dragged up to 55.
    zone.messageLearned (juce::MidiMessage::noteOn (1, 55, (juce::uint8) 1), 1);
    EXPECT_EQ (zone.getLowerNote(), 55);
    EXPECT_EQ (zone.getUpperNote(), 55);
    // Mode 2 sets the upper edge, and 30 pulls the lower edge down from 55.
    zone.messageLearned (juce::MidiMessage::noteOn (1, 30, (juce::uint8) 1), 2);
    EXPECT_EQ (zone.getLowerNote(), 30);
    EXPECT_EQ (zone.getUpperNote(), 30);
    // The zone also checks for itself and ignores a controller here; the note with the unknown
    // mode 3 below changes nothing either.
    zone.messageLearned (juce::MidiMessage::controllerEvent (1, 90, 1), 2);
    zone.messageLearned (juce::MidiMessage::noteOn (1, 90, (juce::uint8) 1), 3);
    EXPECT_EQ (zone.getUpperNote(), 30);
}

TEST (MidiProperties, KeyZoneLearnsFromTheMidiReachingTheProcessor)
{
    MidiProperties properties;
    auto& zone = properties.getKeyZone();
    // The zone learns through the sender owned by these properties, which is fed by processMidi,
    // so no sender is passed in.
    zone.startLearning (MidiKeyZone::learnUpperNote, nullptr);
    EXPECT_TRUE (properties.getLearnSender().isLearning());

    // Clock passes over; the note, although the channel list removes it, is learned.
    properties.setChannelEnabled (2, true, false);
    run (properties, { midiClockByte() });
    EXPECT_TRUE (properties.getLearnSender().isLearning());
    // Arrives on channel 1 while the list allows only 2. It can be learned because the sender sees
    // the block before the channel list thins it out.
    run (properties, { noteOn (1, 64) });

    // The learned note is applied on the message thread, so the loop must run. The pump is limited
    // to about 500 turns of 10 ms and stops as soon as the note is there.
    for (int i = 0; i < 500 && zone.getUpperNote() != 64; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_EQ (zone.getUpperNote(), 64);
    EXPECT_FALSE (properties.getLearnSender().isLearning());
}

// Only the step from on to off owes a release, so that notes sent through by thru can be ended.
// Switching off what is already off owes nothing, and taking the flag clears it.
TEST (MidiProperties, ThruSwitchedOffOwesAReleaseOnce)
{
    MidiProperties properties;
    properties.setMidiThru (false);
    EXPECT_FALSE (properties.isThruOffPending());
    properties.setMidiThru (true);
    EXPECT_FALSE (properties.isThruOffPending());
    EXPECT_TRUE (properties.isMidiThru());
    properties.setMidiThru (false);
    EXPECT_TRUE (properties.isThruOffPending());
    EXPECT_TRUE (properties.takeThruOffPending());
    EXPECT_FALSE (properties.takeThruOffPending());
}

TEST (MidiProperties, ModifierChangesCanRequestNotesOff)
{
    MidiProperties properties;
    auto& modifiers = properties.getModifiers();
    modifiers.setTranspose (3, false, false);
    EXPECT_FALSE (properties.isAllNotesOffRequested());
    // The second argument asks for the release of held notes, the third for a change message. With
    // both false, as in the transpose call above, the value is simply stored.
    modifiers.setChannelChange (4, true, false);
    EXPECT_TRUE (properties.isAllNotesOffRequested());
    // The 3 is stored but has no effect while the modifiers are switched off, so code that works
    // out sounding notes has to use the effective value.
    EXPECT_EQ (modifiers.getEffectiveTranspose(), 0);
    modifiers.setEnabled (true, false, false);
    EXPECT_EQ (modifiers.getEffectiveTranspose(), 3);
}

namespace
{
    // Moves each setting away from its default, so that one forgotten in saving, loading or
    // copying shows. The channels are out of order on purpose: their order must survive as well.
    // Returns its argument so calls can be chained.
    MidiProperties& fillAll (MidiProperties& m)
    {
        m.setMute (true);
        m.setMidiThru (true);
        m.setChannels ({ 3, 1 });
        m.getModifiers().setEnabled (true, false, false);
        m.getModifiers().setTranspose (-5, false, false);
        m.getModifiers().setChannelChange (9, false, false);
        m.getKeyZone().setEnabled (true, false);
        m.getKeyZone().setUpperNote (90, false);
        m.getKeyZone().setLowerNote (20, false);
        m.getFilterList().setEnabled (true, false);
        m.getFilterList().addEntry (entry (3, 1, 10, 20, 7));
        m.getFilterList().addEntry (entry (4, 0, 0, 127, 2));
        return m;
    }
}

// These names and their nesting are the storage format. Renaming one in the code would make
// settings saved earlier unreadable, which a round trip alone would not show.
TEST (MidiProperties, TreeUsesTheStoredNamesInOrder)
{
    MidiProperties properties;
    juce::ValueTree element ("Plugin");
    fillAll (properties).saveToTree (element);

    EXPECT_TRUE ((bool) element["midiMute"]);
    EXPECT_TRUE ((bool) element["midiThru"]);
    ASSERT_EQ (element.getNumChildren(), 4);

    const char* childNames[] = { "midiChannels", "modifiers", "keyzone", "filter" };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (element.getChild (i).getType().toString(), childNames[i]);

    auto channels = element.getChild (0);
    EXPECT_EQ (channels.getNumProperties(), 2);
    // Channels are numbered by their place in the list, which is how 3 stays ahead of 1.
    EXPECT_EQ ((int) channels["index0"], 3);
    EXPECT_EQ ((int) channels["index1"], 1);

    auto modifiers = element.getChild (1);
    EXPECT_TRUE ((bool) modifiers["modifiersEnabled"]);
    EXPECT_EQ ((int) modifiers["transpose"], -5);
    EXPECT_EQ ((int) modifiers["channelChange"], 9);

    auto zone = element.getChild (2);
    EXPECT_TRUE ((bool) zone["keyZoneEnabled"]);
    EXPECT_EQ ((int) zone["upperNote"], 90);
    EXPECT_EQ ((int) zone["lowerNote"], 20);

    auto filter = element.getChild (3);
    EXPECT_TRUE ((bool) filter["filterEnabled"]);
    ASSERT_EQ (filter.getNumChildren(), 2);
    auto first = filter.getChild (0);
    EXPECT_EQ (first.getType().toString(), "filterEntry");
    EXPECT_EQ ((int) first["messageType"], 3);
    EXPECT_EQ ((int) first["filterMode"], 1);
    EXPECT_EQ ((int) first["rangeStart"], 10);
    EXPECT_EQ ((int) first["rangeEnd"], 20);
    EXPECT_EQ ((int) first["msgNumber"], 7);

    // With all channels open the child is still written, just without properties, so the element
    // keeps the same shape.
    juce::ValueTree empty ("Plugin");
    MidiProperties().saveToTree (empty);
    EXPECT_TRUE (empty.getChildWithName ("midiChannels").isValid());
    EXPECT_EQ (empty.getChildWithName ("midiChannels").getNumProperties(), 0);
}

TEST (MidiProperties, TreeRoundTripRestoresEverySetting)
{
    MidiProperties source;
    juce::ValueTree saved ("Plugin");
    fillAll (source).saveToTree (saved);

    MidiProperties loaded;
    loaded.loadFromTree (saved);
    // Saving the loaded object again and comparing the two trees covers each stored setting
    // without a getter for each.
    juce::ValueTree again ("Plugin");
    loaded.saveToTree (again);

    EXPECT_TRUE (saved.isEquivalentTo (again)) << again.toXmlString();
    // Loading restores lasting settings only; it must not set off a release of notes.
    EXPECT_FALSE (loaded.isThruOffPending());
    EXPECT_FALSE (loaded.isAllNotesOffRequested());
    EXPECT_EQ (loaded.getFilterList().getEntry (1)->msgNumber.load(), 2);
}

TEST (MidiProperties, LoadingReadsOnlyWhatTheElementHolds)
{
    MidiProperties properties;
    fillAll (properties);
    // Thru starts off here, so that reading it as on from the bare element is a visible change.
    properties.setMidiThru (false);
    properties.takeThruOffPending();

    juce::ValueTree bare ("Plugin");
    bare.setProperty ("midiThru", true, nullptr);
    properties.loadFromTree (bare);

    // A missing property reads as false, so mute goes off, while a missing child leaves its whole
    // section as it was.
    EXPECT_FALSE (properties.isMute());
    EXPECT_TRUE (properties.isMidiThru());
    EXPECT_EQ (properties.getChannels(), juce::Array<int> ({ 3, 1 }));
    EXPECT_EQ (properties.getModifiers().getTranspose(), -5);
    EXPECT_EQ (properties.getKeyZone().getLowerNote(), 20);
    EXPECT_EQ (properties.getFilterList().getNumEntries(), 2);

    juce::ValueTree element ("Plugin");
    juce::ValueTree channels ("midiChannels");
    channels.setProperty ("index0", 3, nullptr);
    // The same channel twice, to show that loading drops duplicates as setChannelEnabled does.
    channels.setProperty ("index1", 3, nullptr);
    element.appendChild (channels, nullptr);
    juce::ValueTree filter ("filter");
    juce::ValueTree filterEntry ("filterEntry");
    filterEntry.setProperty ("messageType", 3, nullptr);
    filterEntry.setProperty ("filterMode", 1, nullptr);
    filter.appendChild (filterEntry, nullptr);
    // A child of another type must be skipped and not turned into an entry with zero values.
    filter.appendChild (juce::ValueTree ("somethingElse"), nullptr);
    element.appendChild (filter, nullptr);
    juce::ValueTree zone ("keyzone");
    // The edges are stored the wrong way round. The lower one is applied first and pushes the
    // upper up to 100; then upper 50 pulls the lower back, so both end at 50.
    zone.setProperty ("lowerNote", 100, nullptr);
    zone.setProperty ("upperNote", 50, nullptr);
    element.appendChild (zone, nullptr);

    properties.loadFromTree (element);
    EXPECT_EQ (properties.getChannels(), juce::Array<int> ({ 3 }));
    // The filter child is present but lacks its switch, which therefore reads as off although it
    // was on before.
    EXPECT_FALSE (properties.getFilterList().isEnabled());
    // Loading replaces the two earlier entries instead of adding to them.
    ASSERT_EQ (properties.getFilterList().getNumEntries(), 1);
    EXPECT_EQ (properties.getFilterList().getEntry (0)->rangeEnd.load(), 0);   // missing reads 0, not 127
    EXPECT_EQ (properties.getKeyZone().getLowerNote(), 50);
    EXPECT_EQ (properties.getKeyZone().getUpperNote(), 50);
}

TEST (MidiProperties, CopiesTakeEverythingButTheOneShotFlags)
{
    MidiProperties source;
    fillAll (source);
    source.requestAllNotesOff();
    // Going from on to off raises the one-shot thru flag. Thru is switched on again so that the
    // copy also has a lasting value to take over.
    source.setMidiThru (false);
    source.setMidiThru (true);

    MidiProperties copy;
    copy.copyFrom (source, false);
    // Comparing saved trees covers the lasting settings; the one-shot flags are not part of them
    // and are checked separately below.
    juce::ValueTree a ("P"), b ("P");
    source.saveToTree (a);
    copy.saveToTree (b);
    EXPECT_TRUE (a.isEquivalentTo (b));
    EXPECT_FALSE (copy.isAllNotesOffRequested());
    EXPECT_FALSE (copy.isThruOffPending());

    MidiProperties partial;
    // The two selected parts bring over the modifiers and the key zone; the other four must keep
    // their defaults although the source differs in each.
    partial.copySelectedFrom (source, false, true, false, true, false, false);
    EXPECT_TRUE (partial.getChannels().isEmpty());
    EXPECT_EQ (partial.getModifiers().getChannelChange(), 9);
    EXPECT_EQ (partial.getKeyZone().getUpperNote(), 90);
    EXPECT_EQ (partial.getFilterList().getNumEntries(), 0);
    EXPECT_FALSE (partial.isMute());
    EXPECT_FALSE (partial.isMidiThru());
}

TEST (MidiProperties, ChangeMessagesOnlyWhereAsked)
{
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override  { ++count; }
        int count = 0;
    };

    struct Case { const char* name; std::function<void (MidiProperties&)> act; bool sends; };
    // Mute and adding a filter entry stay silent, so a caller that needs a redraw has to arrange
    // it. Removing an entry, resetting the zone and copySelectedFrom send without being asked, the
    // last even with nothing selected, while a removal that hits no entry does not.
    const Case cases[] = {
        { "channel notify", [] (MidiProperties& m) { m.setChannelEnabled (2, false, true); }, true },
        { "channel silent", [] (MidiProperties& m) { m.setChannelEnabled (2, false, false); }, false },
        { "mute", [] (MidiProperties& m) { m.setMute (true); }, false },
        { "filter add", [] (MidiProperties& m) { m.getFilterList().addEntry ({}); }, false },
        { "filter remove", [] (MidiProperties& m) { m.getFilterList().addEntry ({}); m.getFilterList().removeEntry (0); }, true },
        { "filter remove outside", [] (MidiProperties& m) { m.getFilterList().removeEntry (0); }, false },
        { "zone reset", [] (MidiProperties& m) { m.getKeyZone().reset(); }, true },
        { "zone notify", [] (MidiProperties& m) { m.getKeyZone().setLowerNote (3, true); }, true },
        { "transpose notify", [] (MidiProperties& m) { m.getModifiers().setTranspose (3, false, true); }, true },
        { "copy selected", [] (MidiProperties& m) { MidiProperties other; m.copySelectedFrom (other, false, false, false, false, false, false); }, true },
        { "load", [] (MidiProperties& m) { juce::ValueTree t ("P"); MidiProperties().saveToTree (t); m.loadFromTree (t); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MidiProperties properties;
        Counter counter;
        properties.addChangeListener (&counter);
        c.act (properties);
        // Delivers a pending change message right here, so no message loop is needed. JUCE merges
        // changes that are still pending, hence at most one call.
        properties.dispatchPendingMessages();
        EXPECT_EQ (counter.count, c.sends ? 1 : 0);
        // The counter is declared after the properties and so destroyed first; it has to be taken
        // off the listener list before that.
        properties.removeChangeListener (&counter);
    }
}

TEST (MidiProperties, ProcessMidiAllocatesNothingWithEveryStageOn)
{
    MidiProperties properties;
    fillAll (properties);
    // Muted, the note-ons and most controllers would be dropped early and the later stages would
    // have little to do.
    properties.setMute (false);
    // The notes below go round channels 1, 2 and 3, so the channel list has both something to keep
    // and something to remove.
    properties.setChannels ({ 1, 2 });

    juce::MidiBuffer buffer;
    buffer.ensureSize (4096);
    const auto refill = [&]
    {
        // Clearing keeps the memory of the buffer, so refilling it inside the counted part
        // allocates nothing itself.
        buffer.clear();
        for (int i = 0; i < 32; ++i)
        {
            buffer.addEvent (juce::MidiMessage::noteOn (1 + i % 3, 30 + i, (juce::uint8) 90), i);
            buffer.addEvent (juce::MidiMessage::controllerEvent (1, i, 5), i);
        }
        buffer.addEvent (juce::MidiMessage::midiClock(), 40);
    };

    refill();
    // The first block may still grow storage that is kept for later ones; the claim is about
    // steady running, so this block is not counted.
    properties.processMidi (buffer);   // warm up

    AllocationCounter::reset();
    {
        AllocationCounter::ScopedCounting counting;
        for (int block = 0; block < 50; ++block)
        {
            refill();
            properties.processMidi (buffer);
            // Releasing held notes in every tenth block brings the generated note-offs into the
            // measurement as well. The request is taken first, so it is cleared in each block even
            // when the second condition would have been enough.
            if (properties.takeAllNotesOffRequest() || block % 10 == 0)
                properties.getKeyboardState().allNotesOff (0);
        }
    }
    EXPECT_EQ (AllocationCounter::getCount(), 0);
}

// The message thread edits channels and filter entries while the audio thread
// processes: a controller 7 filter entry that is never touched must always hold.
TEST (MidiPropertiesStress, EditsWhileTheAudioThreadProcesses)
{
    // Shared by both threads without a lock in the test, so the protection has to come from the
    // properties themselves.
    MidiProperties properties;
    auto& list = properties.getFilterList();
    // Stays at index 0 throughout. The edits below add at the end, remove index 1 and change the
    // last entry, which is never the first because an entry was added just before.
    list.addEntry (entry (3, 0, 0, 127, 7));
    list.setEnabled (true, false);

    std::atomic<bool> leaked { false };
    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        juce::MidiBuffer buffer;
        buffer.ensureSize (1024);

        // Ends at the block limit or when the editing is finished, whichever comes first.
        for (int block = 0; block < 20000 && ! done; ++block)
        {
            buffer.clear();
            // A fresh controller 7 in each block: if the list were ever seen empty or half built
            // during an edit, it would slip through.
            buffer.addEvent (juce::MidiMessage::controllerEvent (1, 7, 1), 0);
            buffer.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1), 1);
            properties.processMidi (buffer);

            // Looks for the controller on any channel. The note-on is ignored, since the changing
            // channel list and note filters may rightly remove it.
            for (const auto m : buffer)
                if (m.numBytes == 3 && (m.data[0] & 0xf0) == 0xb0 && m.data[1] == 7)
                    leaked = true;
        }
    });

    for (int i = 0; i < 3000; ++i)
    {
        list.addEntry (entry (0, 0, 0, 127, i % 128));
        // Keeps the list at two to four entries after each pass, so it goes on growing and
        // shrinking instead of filling up once.
        if (list.getNumEntries() > 4)
            list.removeEntry (1);
        // Alternates between channels 1 and 2, so the channel list is edited alongside the filter.
        properties.setChannelEnabled (1 + i % 2, i % 3 == 0, false);
        // The pointer stays good while it is used because this thread is the only one that removes
        // entries.
        if (auto* e = list.getEntry (list.getNumEntries() - 1))
            e->msgNumber = i % 128;
    }

    // The flag is set before joining, as the audio thread would otherwise run on to its block
    // limit; the result is read only once that thread has ended.
    done = true;
    audio.join();
    EXPECT_FALSE (leaked.load());
}
