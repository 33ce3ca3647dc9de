// The MIDI message editor: what it shows of a message, and the message each edit
// writes over the bound one.

#include <gtest/gtest.h>

#include "common/ChangeCounter.h"
#include "cueui/MidiMessageEditor.h"

namespace
{
    using Msg = juce::MidiMessage;

    // Bytes come out in lower case with a space between them. The low half of a channel message's
    // status byte is the channel minus one, so a note on for channel 3, note 60, velocity 64 reads
    // "92 3c 40".
    juce::String hexOf (const Msg& m)
    {
        return juce::String::toHexString (m.getRawData(), m.getRawDataSize());
    }

    // Looks at direct children only, and needs both the name and the type to match. A miss throws,
    // so the test fails with the missing name instead of using a null pointer.
    template <typename Type>
    Type& child (juce::Component& parent, const juce::String& name)
    {
        for (auto* c : parent.getChildren())
            if (c->getName() == name)
                if (auto* t = dynamic_cast<Type*> (c))
                    return *t;

        throw std::runtime_error (("no child " + name).toStdString());
    }

    // One digit for each type button, in the order of the list: "0010" means only the controller
    // button is on, and "0000" that the message is none of the four types.
    juce::String togglesOf (MidiMessageEditor& e)
    {
        juce::String on;

        for (auto* name : { "msgTypeNoteOn", "msgTypeNoteOff", "msgTypeController", "msgTypeProgramChange" })
            on << (child<juce::ToggleButton> (e, name).getToggleState() ? "1" : "0");

        return on;
    }
}

TEST (MidiMessageEditor, ShowsTheTypeNumberValueAndChannelOfTheBoundMessage)
{
    // A channel of 0 means that the combo has nothing selected, as for a system message, which has
    // no channel.
    struct Case { Msg message; const char* toggles; int number; int value; int channel; bool valueShown; };
    const Case cases[] = {
        { Msg(), "0000", 0, 0, 0, true },                                   // the empty system exclusive
        { Msg::noteOn (3, 60, (juce::uint8) 64), "1000", 60, 64, 3, true },
        { Msg::noteOn (2, 61, (juce::uint8) 0), "1000", 61, 0, 2, true },   // velocity 0 still reads as note on
        { Msg::noteOff (16, 5, (juce::uint8) 9), "0100", 5, 9, 16, true },
        { Msg::controllerEvent (10, 7, 100), "0010", 7, 100, 10, true },
        { Msg::programChange (1, 33), "0001", 33, 0, 1, false },
        { Msg::pitchWheel (4, 9000), "0000", 0, 0, 4, true },               // only the channel
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (hexOf (c.message));
        // The editor writes through the pointer it is given, so it gets a copy and the table row
        // stays as the reference for the last check.
        auto message = c.message;
        MidiMessageEditor editor;
        editor.setMessage (&message);

        EXPECT_EQ (togglesOf (editor), c.toggles);
        EXPECT_EQ ((int) child<juce::Slider> (editor, "msgNumberSlider").getValue(), c.number);
        EXPECT_EQ ((int) child<juce::Slider> (editor, "msgValueSlider").getValue(), c.value);
        EXPECT_EQ (child<juce::Slider> (editor, "msgValueSlider").isVisible(), c.valueShown);
        EXPECT_EQ (child<juce::ComboBox> (editor, "comboCh").getSelectedId(), c.channel);
        EXPECT_EQ (hexOf (message), hexOf (c.message));   // showing changes nothing
    }
}

// The steps build on one another: each starts from the message and the control values that the
// step before left behind.
TEST (MidiMessageEditor, EachEditWritesTheWholeMessageAndTellsItsListeners)
{
    auto message = Msg::noteOn (3, 60, (juce::uint8) 64);
    MidiMessageEditor editor;
    editor.setMessage (&message);
    ChangeCounter changes;
    editor.addChangeListener (&changes);

    // To a program change: two bytes on the same channel, no value.
    child<juce::ToggleButton> (editor, "msgTypeProgramChange").triggerClick();
    // triggerClick only posts the click, so the message is unchanged until the queue has run.
    // Slider and combo edits below notify synchronously and can be checked at once.
    deliverMessages();
    // Status c2 is a program change on channel 3, and 3c is the 60 that was the note number.
    EXPECT_EQ (hexOf (message), "c2 3c");
    EXPECT_EQ (togglesOf (editor), "0001");
    EXPECT_FALSE (child<juce::Slider> (editor, "msgValueSlider").isVisible());

    // To a controller, then channel 10.
    child<juce::ToggleButton> (editor, "msgTypeController").triggerClick();
    deliverMessages();
    child<juce::Slider> (editor, "msgValueSlider").setValue (100.0, juce::sendNotificationSync);
    EXPECT_EQ (hexOf (message), "b2 3c 64");
    EXPECT_TRUE (child<juce::Slider> (editor, "msgValueSlider").isVisible());

    // The count restarts so that earlier edits don't show in it. A change still queued from the
    // slider edit adds nothing either, since a JUCE change broadcaster merges pending messages
    // into one callback.
    changes.count = 0;
    child<juce::ComboBox> (editor, "comboCh").setSelectedId (10, juce::sendNotificationSync);
    EXPECT_EQ (hexOf (message), "b9 3c 64");
    deliverMessages();
    EXPECT_EQ (changes.count, 1);

    // A click on the type already shown rebuilds it from the controls.
    child<juce::ToggleButton> (editor, "msgTypeNoteOn").triggerClick();
    deliverMessages();
    child<juce::ToggleButton> (editor, "msgTypeNoteOn").triggerClick();
    deliverMessages();
    EXPECT_EQ (togglesOf (editor), "1000");
    EXPECT_EQ (hexOf (message), "99 3c 64");

    // The number slider moves a note's number only.
    child<juce::Slider> (editor, "msgNumberSlider").setValue (20.0, juce::sendNotificationSync);
    EXPECT_EQ (hexOf (message), "99 14 64");

    // The counter is declared after the editor and so destroyed before it; it has to be taken off
    // the list while it still exists.
    editor.removeChangeListener (&changes);
}

TEST (MidiMessageEditor, AHiddenValueStaysHiddenAndAGoneOwnerLeavesNothingBound)
{
    auto message = Msg::controllerEvent (1, 7, 64);
    MidiMessageEditor editor;
    // A controller message would normally show its value, so the two checks below prove that
    // hiding outlasts a later binding.
    editor.hideValue();
    editor.setMessage (&message);
    EXPECT_FALSE (child<juce::Slider> (editor, "msgValueSlider").isVisible());
    EXPECT_FALSE (child<juce::Label> (editor, "valueLabel").isVisible());

    bool alive = true;
    // The second argument is asked whether the message's owner still exists. It captures the flag
    // by reference, so changing the flag later is enough to end the binding.
    editor.setMessage (&message, [&] { return alive; });
    EXPECT_EQ (editor.getMessage(), &message);

    alive = false;
    child<juce::ToggleButton> (editor, "msgTypeNoteOn").triggerClick();
    deliverMessages();
    // The click finds the owner gone, drops the pointer and writes nothing. Had it written, the
    // message would now read "90 07 40".
    EXPECT_EQ (editor.getMessage(), nullptr);
    EXPECT_EQ (hexOf (message), "b0 07 40");

    // Without a message every control change is harmless.
    child<juce::Slider> (editor, "msgNumberSlider").setValue (3.0, juce::sendNotificationSync);
    child<juce::ComboBox> (editor, "comboCh").setSelectedId (4, juce::sendNotificationSync);
    editor.makeNoteOn();
    EXPECT_EQ (hexOf (message), "b0 07 40");
}

TEST (MidiMessageEditor, BuildsTheMessageOfEachEditFromTheControls)
{
    // The control's name also decides how it is operated. The value is left empty for type
    // buttons, which are only clicked; the last field is the complete message expected afterwards.
    struct Case { Msg start; const char* control; juce::var value; const char* written; };
    // Fields that an edit doesn't touch come from the controls. Program 9 on channel 5 turned into
    // a note on gives "94 09 00": the number stays 9, and the velocity is the 0 that the value
    // slider shows for a program change.
    const Case cases[] = {
        { Msg::noteOn (3, 60, (juce::uint8) 64), "msgTypeProgramChange", {}, "c2 3c" },
        { Msg::noteOn (3, 60, (juce::uint8) 64), "msgTypeNoteOff", {}, "82 3c 40" },
        { Msg::noteOff (1, 60, (juce::uint8) 0), "msgTypeController", {}, "b0 3c 00" },
        { Msg::programChange (5, 9), "msgTypeNoteOn", {}, "94 09 00" },
        { Msg::controllerEvent (1, 7, 100), "comboCh", 10, "b9 07 64" },
        { Msg::noteOff (1, 60, (juce::uint8) 0), "msgValueSlider", 100, "80 3c 64" },
        { Msg::noteOn (16, 60, (juce::uint8) 1), "msgNumberSlider", 127, "9f 7f 01" },
        { Msg::controllerEvent (2, 7, 100), "msgNumberSlider", 11, "b1 0b 64" },
        { Msg::programChange (2, 9), "msgNumberSlider", 10, "c1 0a" },
        { Msg(), "comboCh", 4, "f0 f7" },                                   // a system message keeps its status
        { Msg::pitchWheel (1, 0), "msgNumberSlider", 12, "e0 00 00" },      // no builder for other messages
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.control) + " on " + hexOf (c.start));
        auto message = c.start;
        MidiMessageEditor editor;
        editor.setMessage (&message);
        deliverMessages();   // the channel shown reaches the combo's listener first

        // The counter is attached only after the queue has run, so it counts the edit and not the
        // binding.
        ChangeCounter changes;
        editor.addChangeListener (&changes);
        const juce::String control (c.control);

        if (control.startsWith ("msgType"))
            child<juce::ToggleButton> (editor, control).triggerClick();
        else if (control == "comboCh")
            child<juce::ComboBox> (editor, control).setSelectedId ((int) c.value, juce::sendNotificationSync);
        else
            child<juce::Slider> (editor, control).setValue ((double) c.value, juce::sendNotificationSync);

        deliverMessages();
        EXPECT_EQ (hexOf (message), c.written);
        EXPECT_EQ (message.getTimeStamp(), 0.0);
        // No change is expected only where the bytes stay the same and the edit was not on the
        // channel combo. That is the pitch wheel row; the system exclusive row also keeps its
        // bytes, yet its channel edit is still announced once.
        EXPECT_EQ (changes.count, juce::String (c.written) == hexOf (c.start) && control != "comboCh" ? 0 : 1);
        editor.removeChangeListener (&changes);
    }
}

TEST (MidiMessageEditor, AMessageGoneBeforeTheChannelNotificationIsLeftAlone)
{
    // Binding shows the channel through the combo's asynchronous notification; the
    // message's owner may go away before it arrives.
    struct Owner { Msg message { Msg::noteOn (3, 60, (juce::uint8) 64) }; bool alive = true; };
    // The owner stays allocated to the end of the test and only its flag says it is gone, so the
    // message can still be read to see whether anything was written.
    auto owner = std::make_unique<Owner>();

    MidiMessageEditor editor;
    ChangeCounter changes;
    editor.addChangeListener (&changes);
    auto* o = owner.get();
    editor.setMessage (&o->message, [o] { return o->alive; });
    // The combo already shows channel 3 here, while its notification is still waiting in the
    // queue.
    EXPECT_EQ (child<juce::ComboBox> (editor, "comboCh").getSelectedId(), 3);

    o->alive = false;
    // The new message is on channel 16, so a late write of the shown channel 3 would be visible:
    // the status would turn from bf to b2.
    o->message = Msg::controllerEvent (16, 1, 2);
    deliverMessages();

    EXPECT_EQ (hexOf (o->message), "bf 01 02");
    // No control was touched, so it is the queued notification itself that finds the owner gone
    // and unbinds the message.
    EXPECT_EQ (editor.getMessage(), nullptr);
    EXPECT_EQ (changes.count, 0);
    editor.removeChangeListener (&changes);
}
