// The cue MIDI trigger editor and the text of a trigger message.

#include <gtest/gtest.h>

#include "app/ModelTestRig.h"

#include "common/ChangeCounter.h"
#include "cueui/MidiCuePagesRig.h"
#include "cues/CueList.h"
#include "cueui/CueMidiTriggerEditor.h"
#include "engine/MidiHandler.h"
#include "views/BarTestHelpers.h"

#include <atomic>
#include <thread>

namespace
{
    // Raw bytes allow messages that the framework's own factory functions are not meant to make,
    // such as a note cut short or a data byte above 127. The message takes its own copy of the
    // block.
    juce::MidiMessage fromBytes (std::initializer_list<int> bytes)
    {
        juce::MemoryBlock block;

        for (auto b : bytes)
            block.append (&b, 1);   // little-endian: the low byte

        return juce::MidiMessage (block.getData(), (int) block.getSize());
    }
}

// The text depends on the kind of message and its data bytes; the channel does not appear in it.
// Messages with status 0x90, 0x91 and 0x9F are all described as notes without a channel.
TEST (CueMidiTriggerEditor, DescribesEachKindOfTriggerMessage)
{
    struct Case { juce::MidiMessage message; const char* text; };
    // Note names repeat every twelve: 60 leaves 0, a C, 61 leaves 1, a C#, and 11 is a B. A
    // note-on with velocity 0 counts as a note-off. A default message is an empty sysex, F0 F7,
    // not a message without bytes. Note 128 is outside the MIDI range and has no name, which
    // leaves the brackets empty.
    const Case cases[] = {
        { fromBytes ({ 0x90, 0x3C, 0x40 }), "Note On 60 (C)" },
        { fromBytes ({ 0x90, 0x3C, 0x00 }), "Note Off 60 (C)" },
        { fromBytes ({ 0x80, 0x3C, 0x40 }), "Note Off 60 (C)" },
        { fromBytes ({ 0x91, 0x3D, 0x7F }), "Note On 61 (C#)" },
        { fromBytes ({ 0x9F, 0x0B, 0x01 }), "Note On 11 (B)" },
        { fromBytes ({ 0xB0, 0x07, 0x64 }), "Controller 7 - 100" },
        { fromBytes ({ 0xC0, 0x00 }), "Program Change 0" },
        { fromBytes ({ 0xCF, 0x7F }), "Program Change 127" },
        { fromBytes ({ 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7 }), "Sysex" },
        { fromBytes ({ 0xF0, 0x01, 0x02, 0x03, 0xF7 }), "No Message Set" },
        { juce::MidiMessage(), "No Message Set" },          // a trigger never learned
        { fromBytes ({ 0xE0, 0x00, 0x40 }), "Unknown Midi Message" },
        { fromBytes ({ 0xA0, 0x3C, 0x10 }), "Unknown Midi Message" },
        { fromBytes ({ 0xD0, 0x10 }), "Unknown Midi Message" },
        { fromBytes ({ 0xF8 }), "Unknown Midi Message" },
        { fromBytes ({ 0x90, 0x3C }), "Note Off 60 (C)" },   // a stored trigger cut short
        { fromBytes ({ 0x90, 0x80, 0x40 }), "Note On 128 ()" },
    };

    for (auto& c : cases)
    {
        // A failure then names the bytes of its case, as the loop alone would not tell which row
        // failed.
        SCOPED_TRACE (juce::String::toHexString (c.message.getRawData(), c.message.getRawDataSize()));
        EXPECT_EQ (describeMidiMessage (c.message), c.text);
    }
}

namespace
{
    /** Records the information boxes and warnings as "title|message". */
    struct TriggerPrompts : ModelTestRig::BasicPrompts
    {
        void showMessage (const juce::String& title, const juce::String& message) override
        {
            messages.add (title + "|" + message);
        }

        void showMessageWithButton (const juce::String& title, const juce::String& message,
                                    const juce::String& buttonText) override
        {
            // The button's text is kept in a list of its own, and the rest of the call is left to
            // the base class.
            buttons.add (buttonText);
            BasicPrompts::showMessageWithButton (title, message, buttonText);
        }

        juce::StringArray messages, buttons;
    };

    // The list is built after the data module of the base and destroyed before it. It owns both
    // cues; first and second are borrowed pointers.
    struct Rig : ModelTestRig::RigBase<TriggerPrompts>
    {
        Rig() : RigBase (false)
        {
            list.setNumber ("1");
            first = list.addSubCue (std::make_unique<Cue>(), -1, false);
            second = list.addSubCue (std::make_unique<Cue>(), -1, false);
            first->setNumber ("1");
            // The first cue has a name as well as a number because the duplicate warning quotes
            // both, as "1 Intro".
            first->setName ("Intro");
            second->setNumber ("2");
        }

        /** A message arriving at an input while a learn runs, from the MIDI input thread. */
        void play (const juce::MidiMessage& message)
        {
            // The learner is called from a real second thread. The join means its handler has
            // returned when play returns, but what the editor shows may still wait for the message
            // loop, so callers pump before they check.
            auto& learner = dm->getMidiHandler().getLearner();
            std::thread input ([&] { learner.handleIncomingMidiMessage (nullptr, message); });
            input.join();
        }

        CueList list { dm.get() };
        Cue* first = nullptr;
        Cue* second = nullptr;
    };

    // A missing or wrongly typed part throws with its name, so the test fails there with a clear
    // reason and callers can use the reference without a null check.
    template <typename Type>
    Type& part (juce::Component& editor, const juce::String& name)
    {
        auto* found = BarTestHelpers::findNamed<Type> (editor, name);

        if (found == nullptr)
            throw std::runtime_error (("no " + name).toStdString());

        return *found;
    }

    // This reads each child's own visible flag, which does not depend on the editor being on a
    // desktop. The names come in child order, so the expected texts depend on that order too.
    juce::String visiblePartsOf (CueMidiTriggerEditor& editor)
    {
        juce::StringArray shown;

        for (auto* child : editor.getChildren())
            if (child->isVisible())
                shown.add (child->getName());

        return shown.joinIntoString (",");
    }

    juce::String labelOf (CueMidiTriggerEditor& editor)
    {
        return part<juce::Label> (editor, "messageLabel").getText();
    }

    using TriggerEditorTest = ModelTestRig::SettingsFolderTest;
}

// The same toggle is clicked three times: refused without a device on the list, accepted with one,
// then switched off again.
TEST_F (TriggerEditorTest, SwitchesOnOnlyInAListWithATriggerInput)
{
    Rig rig;
    CueMidiTriggerEditor editor (rig.dm.get(), rig.second);
    EXPECT_EQ (editor.getWidth(), 600);
    EXPECT_EQ (visiblePartsOf (editor), "midiTriggerEnable");

    auto& toggle = part<juce::ToggleButton> (editor, "midiTriggerEnable");
    // The framework posts the click instead of running it at once, so nothing has happened until
    // the messages are delivered.
    toggle.triggerClick();
    deliverMessages();
    EXPECT_EQ (rig.prompts.messages, juce::StringArray ("No Midi Device Selected|No midi device has been selected for "
                                                        "this cue list. Please select a device in the menu at the lower right"));
    EXPECT_EQ (rig.prompts.buttons, juce::StringArray ("Ok"));
    // A click flips the toggle by itself, so the editor has to set it back when the list has no
    // device. The trigger stays inactive and the other parts stay hidden.
    EXPECT_FALSE (toggle.getToggleState());
    EXPECT_FALSE (rig.second->getMidiTrigger().isActive());
    EXPECT_EQ (visiblePartsOf (editor), "midiTriggerEnable");

    rig.list.setMidiTriggerDevice (7);
    toggle.triggerClick();
    deliverMessages();
    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_TRUE (rig.second->getMidiTrigger().isActive());
    // An active trigger must also be known to the list, so both are checked when it goes on and
    // again when it goes off.
    EXPECT_TRUE (rig.list.hasTrigger (&rig.second->getMidiTrigger()));
    EXPECT_EQ (visiblePartsOf (editor), "midiTriggerEnable,learnButton,messageLabel,editButton");
    EXPECT_EQ (labelOf (editor), "No Message Set");

    editor.setSize (300, 100);
    // At a width of 300 the label starts at 4 and is 294 wide, so it ends at 298 and leaves 2
    // pixels on the right.
    EXPECT_EQ (part<juce::Label> (editor, "messageLabel").getBounds(), juce::Rectangle<int> (4, 58, 294, 24));

    toggle.triggerClick();
    deliverMessages();
    EXPECT_FALSE (rig.second->getMidiTrigger().isActive());
    EXPECT_FALSE (rig.list.hasTrigger (&rig.second->getMidiTrigger()));
    EXPECT_EQ (visiblePartsOf (editor), "midiTriggerEnable");
    // The single message is the one from the refused click; switching on and off afterwards adds
    // none.
    EXPECT_EQ (rig.prompts.messages.size(), 1);
}

// The first cue already holds note 60. The second learns the same note after a run of system
// messages, then a controller that no other cue has.
TEST_F (TriggerEditorTest, LearnsPastClockAndSensingAndWarnsOfADuplicateButStoresIt)
{
    Rig rig;
    rig.list.setMidiTriggerDevice (7);
    rig.first->setMidiTriggerActive (true);
    rig.first->getMidiTrigger().setMessage (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    rig.second->setMidiTriggerActive (true);

    CueMidiTriggerEditor editor (rig.dm.get(), rig.second);
    auto& learn = part<juce::TextButton> (editor, "learnButton");
    learn.triggerClick();
    deliverMessages();
    EXPECT_EQ (learn.getButtonText(), "Listening..");
    EXPECT_TRUE (learn.getToggleState());

    // What devices send all the time does not end the learn.
    for (int status : { 0xF8, 0xFA, 0xFC, 0xFE, 0xFF })
    {
        SCOPED_TRACE (status);
        // These are one-byte messages: clock, start, stop, active sensing and reset.
        rig.play (juce::MidiMessage (status));
        // The learner has to be learning after the byte, at once or after some time in the message
        // loop. Delivering the messages then gives a wrong change of the button or label the
        // chance to show.
        ASSERT_TRUE (TestWait::pumpUntil ([&] { return rig.dm->getMidiHandler().getLearner().isLearning(); }));
        deliverMessages();
        EXPECT_EQ (learn.getButtonText(), "Listening..");
        EXPECT_EQ (labelOf (editor), "No Message Set");
    }

    // The velocity is 30 here and 100 in the first cue's trigger, yet it counts as a duplicate:
    // the velocity plays no part in the comparison.
    rig.play (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 30));
    // The button and the warning are read with no further wait, so they must have changed by the
    // time the label does.
    ASSERT_TRUE (TestWait::pumpUntil ([&] { return labelOf (editor) == "Note On 60 (C)"; }));
    EXPECT_EQ (learn.getButtonText(), "Learn");
    EXPECT_FALSE (learn.getToggleState());
    EXPECT_EQ (rig.prompts.warnings, juce::StringArray ("Duplicate Midi Trigger|This Midi message is already used to trigger cue: 1 Intro"));
    // The warning informs and does not refuse: the duplicate note is in the second cue's trigger
    // all the same.
    EXPECT_TRUE (rig.second->getMidiTrigger().getMessage().isNoteOn());
    EXPECT_EQ (rig.second->getMidiTrigger().getMessage().getNoteNumber(), 60);

    // A controller nobody uses: no warning.
    learn.triggerClick();
    deliverMessages();
    rig.play (juce::MidiMessage::controllerEvent (2, 7, 100));
    ASSERT_TRUE (TestWait::pumpUntil ([&] { return labelOf (editor) == "Controller 7 - 100"; }));
    // The count is still 1, the warning from the duplicate note.
    EXPECT_EQ (rig.prompts.warnings.size(), 1);
}

// A change made in the call-out must reach both the cue's trigger and the label of the editor
// underneath, and must remain after that editor is destroyed.
TEST_F (TriggerEditorTest, EditOpensTheMessageEditorWhoseChangesTheLabelFollows)
{
    Rig rig;
    rig.list.setMidiTriggerDevice (7);
    rig.second->setMidiTriggerActive (true);
    rig.second->getMidiTrigger().setMessage (juce::MidiMessage::noteOn (3, 60, (juce::uint8) 100));

    juce::Component host;
    host.setBounds (100, 100, 600, 400);
    // Held by pointer so that the test can destroy the editor while its host and the call-out are
    // still there.
    auto editor = std::make_unique<CueMidiTriggerEditor> (rig.dm.get(), rig.second);
    host.addAndMakeVisible (*editor);
    host.addToDesktop (0);
    host.setVisible (true);
    EXPECT_EQ (labelOf (*editor), "Note On 60 (C)");

    part<juce::TextButton> (*editor, "editButton").triggerClick();
    // The call-out does not open within the click, so it is awaited and then found by the type of
    // its content.
    ASSERT_TRUE (TestWait::pumpUntil ([] { return BarTestHelpers::findCallOutContent<MidiMessageEditor>() != nullptr; }));
    auto* messageEditor = BarTestHelpers::findCallOutContent<MidiMessageEditor>();
    // The message editor has to start from the stored message, a note-on on channel 3, and not
    // from defaults.
    EXPECT_TRUE (part<juce::ToggleButton> (*messageEditor, "msgTypeNoteOn").getToggleState());
    EXPECT_EQ (part<juce::ComboBox> (*messageEditor, "comboCh").getSelectedId(), 3);

    part<juce::ToggleButton> (*messageEditor, "msgTypeController").triggerClick();
    // Changing the kind keeps the channel and both data bytes: note 60 with velocity 100 on
    // channel 3 becomes controller 60 with value 100 on channel 3.
    ASSERT_TRUE (TestWait::pumpUntil ([&] { return labelOf (*editor) == "Controller 60 - 100"; }));
    const auto& stored = rig.second->getMidiTrigger().getMessage();
    EXPECT_TRUE (stored.isControllerOfType (60));
    EXPECT_EQ (stored.getChannel(), 3);

    // The editor going while its call-out is open takes the call-out with it.
    editor.reset();
    EXPECT_TRUE (TestWait::pumpUntil ([] { return BarTestHelpers::findCallOuts().isEmpty(); }));
    EXPECT_TRUE (rig.second->getMidiTrigger().getMessage().isControllerOfType (60));
}

TEST_F (TriggerEditorTest, DoesNothingOnceItsCueIsGone)
{
    Rig rig;
    rig.list.setMidiTriggerDevice (7);
    // A separate cue is added for removal, so the rig's first and second pointers stay valid.
    auto* cue = rig.list.addSubCue (std::make_unique<Cue>(), -1, false);
    CueMidiTriggerEditor editor (rig.dm.get(), cue);
    // The test does not use the cue pointer after this line. The editor is still there and has to
    // notice the loss itself.
    rig.list.removeSubCueObject (cue, true);

    // The learn and edit buttons are clicked too, although the trigger was never switched on. The
    // three clicks are posted, so refresh runs before them and they are handled in the delivery
    // that follows.
    part<juce::ToggleButton> (editor, "midiTriggerEnable").triggerClick();
    part<juce::TextButton> (editor, "learnButton").triggerClick();
    part<juce::TextButton> (editor, "editButton").triggerClick();
    editor.refresh();
    deliverMessages();
    EXPECT_TRUE (BarTestHelpers::findCallOuts().isEmpty());
    EXPECT_TRUE (rig.prompts.messages.isEmpty());
}

// This test sends its messages through a port instead of calling the learner directly, with a
// second thread streaming all through the learn.
TEST_F (TriggerEditorTest, LearnsANotePlayedOnceWhileTheDeviceStreamsClockAndActiveSensing)
{
    MidiCuePagesRig::MidiCueRig rig;
    CueList list (rig.dm.get());
    // The list listens to the same keyboard, "Keys", that the messages are sent from below.
    list.setMidiTriggerDevice ((int) MidiCuePagesRig::keysId);
    auto* cue = list.addSubCue (std::make_unique<Cue>(), -1, false);
    cue->setMidiTriggerActive (true);

    CueMidiTriggerEditor editor (rig.dm.get(), cue);
    auto& learn = part<juce::TextButton> (editor, "learnButton");
    MidiCuePagesRig::click (learn);
    ASSERT_EQ (learn.getButtonText(), "Listening..");

    // The keyboard streams clock and active sensing through its port all along.
    std::atomic<bool> streaming { true };
    // Both values are shared between the two threads, so they are atomic: the test clears the flag
    // and the device thread counts what it has sent.
    std::atomic<int> streamed { 0 };
    std::thread device ([&]
    {
        // The limit ends the thread even if the flag is never cleared: 20000 rounds of at least
        // 500 microseconds last 10 seconds or more.
        for (int i = 0; streaming.load() && i < 20000; ++i)
        {
            // Every eighth message, starting with the first, is active sensing; the seven between
            // are clock.
            rig.ports.inject ("Keys", juce::MidiMessage (i % 8 == 0 ? 0xFE : 0xF8));
            ++streamed;
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    // More than 200 messages take at least a tenth of a second. This is an expectation and not an
    // assertion, because returning from the test before the join would destroy a running thread
    // and end the program.
    EXPECT_TRUE (TestWait::pumpUntil ([&] { return streamed.load() > 200; }));
    EXPECT_EQ (learn.getButtonText(), "Listening..");
    EXPECT_EQ (labelOf (editor), "No Message Set");

    // One note, right behind a clock byte, as a player hits a key mid-beat.
    rig.ports.inject ("Keys", juce::MidiMessage (0xF8));
    rig.ports.inject ("Keys", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90));
    // The result is kept and checked after the join, for the same reason.
    const bool learned = TestWait::pumpUntil ([&] { return labelOf (editor) == "Note On 60 (C)"; });

    streaming = false;
    device.join();
    // With the device thread finished, nothing new is sent. Waiting for the port to empty and then
    // delivering the messages lets the checks below read a settled state.
    ASSERT_TRUE (rig.ports.waitUntilDelivered (5000));
    MidiCuePagesRig::PanelRig::deliver();

    EXPECT_TRUE (learned);
    EXPECT_EQ (learn.getButtonText(), "Learn");
    // The note ends the learn, and the stream that went on behind it must neither start it again
    // nor replace the stored note.
    EXPECT_FALSE (rig.dm->getMidiHandler().getLearner().isLearning());
    EXPECT_TRUE (cue->getMidiTrigger().getMessage().isNoteOn());
    EXPECT_EQ (cue->getMidiTrigger().getMessage().getNoteNumber(), 60);
}
