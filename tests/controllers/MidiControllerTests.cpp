// The MIDI controller: which messages a control takes, the values they give, what
// learning accepts, the feedback it sends, and the whole road through MIDI ports.

#include <gtest/gtest.h>

#include "ControllerTestRig.h"
#include "controllers/MidiController.h"
#include "engine/LoopbackMidiPortLayer.h"
#include "engine/MidiHandler.h"
#include "engine/MidiOutputDeviceList.h"

#if CORVANE_HAVE_TEST_PLUGINS

using namespace ControllerTestRig;
using QvProjectTestRig::pumpUntil;

namespace
{
    class MidiControllerTest : public QvProjectTestRig::ProjectTest {};

    using Msg = juce::MidiMessage;

    // Gives lower-case byte pairs parted by spaces, so a control change on channel 4 reads "b3 0b
    // 7f". The expected strings below depend on this exact form.
    juce::String hexOf (const Msg& m)
    {
        return juce::String::toHexString (m.getRawData(), m.getRawDataSize());
    }

    // The rig must stay declared above midi: members are built in order, and midi's initialiser
    // already asks the rig for its manager. The manager takes the controller as a unique_ptr, so
    // midi is only a reference into it.
    struct Fixture
    {
        Rig rig;
        MidiController& midi { *dynamic_cast<MidiController*> (rig.manager().addController (std::make_unique<MidiController> (rig.manager()))) };

        // Teaches the control directly with setMidiData, without the learning step that
        // learnMessage and the queue go through.
        MidiControl& control (int style, const Msg& taught)
        {
            auto* c = dynamic_cast<MidiControl*> (midi.createControl (style));
            c->setMidiData (taught);
            return *c;
        }
    };
}

TEST_F (MidiControllerTest, AControlMatchesItsChannelAndItsNoteProgramFirstDataByteOrAnyWheelPosition)
{
    Fixture f;
    auto& note = f.control (QvControl::button, Msg::noteOn (1, 60, (juce::uint8) 100));
    auto& program = f.control (QvControl::button, Msg::programChange (1, 5));
    auto& cc = f.control (QvControl::knob, Msg::controllerEvent (1, 7, 0));
    // Position 128 splits into a low seven bits of 0 and a high seven bits of 1. The controller
    // event (1, 0, 1) in the table carries the same two data bytes, so only its status byte can
    // tell it from this wheel.
    auto& wheel = f.control (QvControl::knob, Msg::pitchWheel (1, 128));   // d1 0, d2 1
    // Nothing is taught here, so the control still holds the empty SysEx "f0 f7". The SysEx row
    // checks that an incoming message starting with the same f0 is not taken for a match.
    auto& untaught = *dynamic_cast<MidiControl*> (f.midi.createControl (QvControl::knob));

    struct Case { MidiControl* control; Msg incoming; bool matches; };
    const Case cases[] = {
        { &note, Msg::noteOn (1, 60, (juce::uint8) 1), true },   { &note, Msg::noteOff (1, 60), true },
        { &note, Msg::noteOn (2, 60, (juce::uint8) 1), false },  { &note, Msg::noteOn (1, 61, (juce::uint8) 1), false },
        { &program, Msg::programChange (1, 6), true },            { &program, Msg::programChange (2, 5), false },
        { &cc, Msg::controllerEvent (1, 7, 99), true },           { &cc, Msg::controllerEvent (1, 8, 0), false },
        { &cc, Msg::controllerEvent (3, 7, 0), false },           { &cc, Msg::noteOn (1, 7, (juce::uint8) 1), false },
        { &wheel, Msg::pitchWheel (1, 128 * 90), true },          { &wheel, Msg::pitchWheel (1, 129), true },
        { &wheel, Msg::pitchWheel (1, 0), true },                 { &wheel, Msg::pitchWheel (1, 16383), true },
        { &wheel, Msg::pitchWheel (2, 128), false },              { &wheel, Msg::controllerEvent (1, 0, 1), false },
        { &untaught, Msg::controllerEvent (1, 7, 0), false },     { &untaught, Msg::createSysExMessage ("\x01", 1), false },
        { &untaught, Msg::midiClock(), false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (hexOf (c.control->getMidiData()) + " <- " + hexOf (c.incoming));
        EXPECT_EQ (c.control->matches (c.incoming), c.matches);
    }
}

TEST_F (MidiControllerTest, MatchingMessagesGiveTheirValues)
{
    Fixture f;
    auto& programButton = f.control (QvControl::button, Msg::programChange (1, 5));
    auto& programKnob = f.control (QvControl::knob, Msg::programChange (1, 0));
    auto& note = f.control (QvControl::knob, Msg::noteOn (1, 60, (juce::uint8) 1));
    auto& cc = f.control (QvControl::knob, Msg::controllerEvent (1, 7, 0));
    auto& wheel = f.control (QvControl::knob, Msg::pitchWheel (1, 0));
    auto& touch = f.control (QvControl::knob, Msg::channelPressureChange (1, 0));

    // A negative value means the message must leave the control where it was.
    struct Case { MidiControl* control; Msg incoming; float value; };
    const Case cases[] = {
        { &programButton, Msg::programChange (1, 5), 1.0f },      // the transform's output maximum
        { &programButton, Msg::programChange (1, 6), -1.0f },     // matches, does nothing
        { &programKnob, Msg::programChange (1, 64), 64.0f / 127.0f },
        { &note, Msg::noteOn (1, 60, (juce::uint8) 100), 100.0f / 127.0f },
        { &note, Msg::noteOn (1, 60, (juce::uint8) 0), 0.0f },
        { &note, Msg::noteOff (1, 60, (juce::uint8) 90), 0.0f },
        { &cc, Msg::controllerEvent (1, 7, 64), 64.0f / 127.0f },
        { &wheel, Msg::pitchWheel (1, 8192), 8192.0f / 16383.0f },  // the whole wheel spans 0 to 1
        { &wheel, Msg::pitchWheel (1, 16383), 1.0f },
        { &touch, Msg::channelPressureChange (1, 90), 0.0f },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (hexOf (c.incoming));
        // Several rows share one control, so each starts from a known value. Without this the
        // note's 100/127 would still stand when the velocity 0 row begins.
        c.control->handleIncomingValue (-1.0f);   // the input clamp makes it 0
        // Read after the reset and before the message, so the "does nothing" row compares with
        // what the control really held.
        const auto before = c.control->getValue();
        c.control->handleMessage (c.incoming);
        EXPECT_FLOAT_EQ (c.control->getValue(), c.value < 0.0f ? before : c.value);
    }
}

TEST_F (MidiControllerTest, ALearnedWheelFollowsEveryPositionOfItsTravel)
{
    Fixture f;
    auto& wheel = *dynamic_cast<MidiControl*> (f.midi.createControl (QvControl::knob));
    wheel.toggleLearning();
    // The message is passed in here and dealt with by handleQueuedMessages, so both calls are
    // needed before the control's state is looked at.
    f.midi.handleIncomingMidiMessage (nullptr, Msg::pitchWheel (5, 8192));   // taught at rest
    f.midi.handleQueuedMessages();
    ASSERT_FALSE (wheel.isLearning());

    // The positions cover both ends, both sides of the taught 8192 and the step where the low
    // seven bits roll over (127 to 129). 16382 and 16383 share the high data byte 127, so a value
    // taken from that byte alone would fail on one of them.
    for (int position : { 0, 1, 127, 129, 4095, 8191, 8193, 12345, 16382, 16383 })
    {
        SCOPED_TRACE (position);
        f.midi.handleIncomingMidiMessage (nullptr, Msg::pitchWheel (5, position));
        f.midi.handleQueuedMessages();
        EXPECT_FLOAT_EQ (wheel.getValue(), (float) position / 16383.0f);
    }

    // Another channel's wheel leaves it where it is.
    f.midi.handleIncomingMidiMessage (nullptr, Msg::pitchWheel (6, 0));
    f.midi.handleQueuedMessages();
    // The 1.0 is left from 16383, the last position in the loop, so a different last entry would
    // need a different value here.
    EXPECT_FLOAT_EQ (wheel.getValue(), 1.0f);
}

TEST_F (MidiControllerTest, LearningSkipsClockSensingAndTimeCodeAndTunesButtons)
{
    Fixture f;
    auto& knob = *dynamic_cast<MidiControl*> (f.midi.createControl (QvControl::knob));
    const juce::uint8 fullFrame[] = { 0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x01, 0x02, 0x03, 0x04, 0xF7 };

    for (auto& ignored : { Msg (0xFE), Msg (0xFF), Msg::midiClock(), Msg::quarterFrame (1, 2), Msg::songPositionPointer (16),
                           Msg (fullFrame, (int) sizeof (fullFrame)) })
    {
        SCOPED_TRACE (hexOf (ignored));
        // Set rather than toggled: a skipped message leaves the knob learning, and a toggle on the
        // next pass would turn that off.
        knob.setLearning (true);
        knob.learnMessage (ignored);
        EXPECT_TRUE (knob.isLearning());
        // "f0 f7" is JUCE's default message, which shows that nothing was stored from the skipped
        // one.
        EXPECT_EQ (hexOf (knob.getMidiData()), "f0 f7");
    }

    // The knob is still learning from the last pass of the loop. Channel 2 gives the status d1,
    // and the pressure 10 is 0a.
    knob.learnMessage (Msg::channelPressureChange (2, 10));
    EXPECT_FALSE (knob.isLearning());
    EXPECT_EQ (hexOf (knob.getMidiData()), "d1 0a");

    auto& programButton = *dynamic_cast<MidiControl*> (f.midi.createControl (QvControl::button));
    // A program change has no release message as a note has, and the button's transform becomes a
    // toggle when it learns one.
    programButton.learnMessage (Msg::programChange (1, 5));
    EXPECT_TRUE (programButton.getTransform().isToggle());

    auto& noteButton = *dynamic_cast<MidiControl*> (f.midi.createControl (QvControl::button));
    noteButton.learnMessage (Msg::noteOn (1, 40, (juce::uint8) 64));
    // The velocity taught becomes the input that counts as fully pressed: 64/127 is about 0.504.
    // The later press at 100/127, about 0.787, lies above it and so gives 1.0 instead of 0.787.
    EXPECT_FLOAT_EQ (noteButton.getTransform().getMaxInput(), 64.0f / 127.0f);
    noteButton.handleMessage (Msg::noteOn (1, 40, (juce::uint8) 100));
    EXPECT_FLOAT_EQ (noteButton.getValue(), 1.0f);

    // Through the queue: learned and handled in the same tick.
    auto& fader = *dynamic_cast<MidiControl*> (f.midi.createControl (QvControl::fader));
    fader.setLearning (true);
    // The clock comes first in the queue and must not use up the learning, which the controller
    // event behind it then ends.
    f.midi.handleIncomingMidiMessage (nullptr, Msg::midiClock());
    f.midi.handleIncomingMidiMessage (nullptr, Msg::controllerEvent (4, 11, 127));
    f.midi.handleQueuedMessages();
    EXPECT_EQ (hexOf (fader.getMidiData()), "b3 0b 7f");
    EXPECT_FLOAT_EQ (fader.getValue(), 1.0f);
}

TEST_F (MidiControllerTest, FeedbackCarriesTheValueInTheControlsMessage)
{
    Fixture f;
    struct Case { Msg taught; float value; const char* sent; };
    // Seven-bit values are scaled by 127: 0.25 gives 31.75, rounded to 32, which is 20 in hex. The
    // wheel is scaled by 16383: 0.5 gives 8191.5, rounded to 8192, sent low byte first as 00 40.
    // An empty string means that no message is made.
    const Case cases[] = {
        { Msg::controllerEvent (3, 7, 0), 0.5f, "b2 07 40" },             // 63.5 rounds to the even 64
        { Msg::controllerEvent (3, 7, 0), 1.0f, "b2 07 7f" },
        { Msg::noteOn (1, 60, (juce::uint8) 100), 0.5f, "90 3c 40" },
        { Msg::noteOff (2, 61, (juce::uint8) 0), 1.0f, "81 3d 7f" },
        { Msg::programChange (1, 3), 0.25f, "c0 20" },
        { Msg::pitchWheel (1, 0), 0.5f, "e0 00 40" },
        { Msg::pitchWheel (1, 0), 1.0f, "e0 7f 7f" },
        { Msg(), 0.5f, "" },
        { Msg::channelPressureChange (1, 5), 0.5f, "" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (hexOf (c.taught) + " " + juce::String (c.value));
        auto& control = f.control (QvControl::knob, c.taught);
        Msg sent;
        const bool made = control.createFeedbackMessage (c.value, sent);
        // When nothing is made, sent still holds the default "f0 f7", so the returned flag decides
        // whether its bytes count.
        EXPECT_EQ (made ? hexOf (sent) : juce::String(), juce::String (c.sent));
        EXPECT_EQ (hexOf (control.getMidiData()), hexOf (c.taught));   // never changed in place
    }
}

TEST_F (MidiControllerTest, ALearnedControlMovesAPluginThroughMidiPortsAndItsFeedbackLeavesOnTheOutput)
{
    // The layer and the collector stand outside the inner block, so they outlive the fixture and
    // the watcher that use them.
    LoopbackMidiPortLayer layer;
    // "Surface Feedback" is also listed as an input, so what the controller sends to the output of
    // that name comes back where the test can listen.
    layer.setInputNames ({ "Surface", "Surface Feedback" });
    layer.setOutputNames ({ "Surface Feedback" });

    struct Collector : juce::MidiInputCallback
    {
        void handleIncomingMidiMessage (juce::MidiInput*, const Msg& m) override
        {
            const juce::ScopedLock sl (lock);
            received.add (hexOf (m));
        }

        bool has (const juce::String& text)
        {
            const juce::ScopedLock sl (lock);
            return received.contains (text);
        }

        // Empties the list as it reads it, so a later check sees only what arrived since. has()
        // leaves the list as it is.
        juce::StringArray take()
        {
            const juce::ScopedLock sl (lock);
            return std::exchange (received, {});
        }

        // Guards received, which the MIDI callback fills while the test polls it.
        juce::CriticalSection lock;
        juce::StringArray received;
    } collector;

    {
        Fixture f;
        // The layer goes in before the devices are added, as "Surface" and "Surface Feedback" are
        // names that only it offers.
        MidiPortLayer::install (&layer);
        f.rig.openVirtual (2, 2);
        auto& handler = f.rig.dm->getMidiHandler();
        const int inputId = handler.getFirstFreeInputId (10);
        const int outputId = handler.getFirstFreeOutputId (64);
        ASSERT_NE (handler.addInputDevice (0, inputId, "Surface", true), nullptr);
        ASSERT_NE (handler.addOutputDevice (0, outputId, "Surface Feedback", true), nullptr);

        // Index 1 is "Surface Feedback" in the input names set above.
        auto watcher = layer.openInput (1, collector);
        ASSERT_NE (watcher, nullptr);
        watcher->start();

        auto* plugin = f.rig.loadStandalone (f.rig.params());
        ASSERT_NE (plugin, nullptr);

        f.midi.setInputDevice (inputId);
        f.midi.setOutputDevice (outputId);
        auto& knob = *dynamic_cast<MidiControl*> (f.midi.createControl (QvControl::knob));
        knob.toggleLearning();

        layer.inject ("Surface", Msg::controllerEvent (1, 20, 0));
        ASSERT_TRUE (pumpUntil ([&] { return ! knob.isLearning(); }));
        EXPECT_EQ (hexOf (knob.getMidiData()), "b0 14 00");

        ASSERT_NE (f.rig.manager().getActiveMap()->assign (knob, plugin->getControllableId(), 3), nullptr);
        // Assigning alone makes the knob send feedback. Waiting for it with take() also clears it
        // away before the next steps.
        ASSERT_TRUE (pumpUntil ([&] { return collector.take().contains ("b0 14 00"); }));   // the value it has now

        layer.inject ("Surface", Msg::controllerEvent (1, 20, 100));
        ASSERT_TRUE (pumpUntil ([&] { return std::abs (f.rig.parameter (*plugin, 3).getValue() - 100.0f / 127.0f) < 1.0e-6f; }));

        // The surface's own value is not sent back to it; a change made elsewhere is.
        f.rig.parameter (*plugin, 3).setValueNotifyingHost (0.5f);
        // 0.5 * 127 is 63.5, rounded to 64, or 40 in hex. The wait uses has() so that the messages
        // stay for the next check, which looks among them for 64 in hex, the 100 the surface sent.
        // An echo of that would have left before this later change.
        ASSERT_TRUE (pumpUntil ([&] { return collector.has ("b0 14 40"); }));
        EXPECT_FALSE (collector.take().contains ("b0 14 64"));

        // A removed output is looked up again and not used.
        handler.removeOutputDevice (handler.getOutputDeviceList().getDevice (0));
        // No expectation follows: the step passes if sending with the output gone returns
        // normally.
        knob.sendValue (0.5f);

        // The watcher goes first, as it delivers to the collector, and the controller lets go of
        // its input before the handler removes the devices. The layer is uninstalled last, while
        // it still exists, since install was given a pointer to a local object.
        watcher.reset();
        f.midi.detachInputDevice();
        handler.removeAllInputDevices();
        handler.removeAllOutputDevices();
        MidiPortLayer::install (nullptr);
    }
}

#endif
