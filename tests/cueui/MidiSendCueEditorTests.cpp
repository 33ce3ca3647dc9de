// The "Send Midi Message" page of a MIDI send cue on a real data module with loopback
// MIDI ports: the formats, the raw bytes, the target menu, learning from the inputs,
// the patch and bank editor, and the cue's messages reaching the output port.

#include "cueui/MidiCuePagesRig.h"

#include "cues/CueRunning.h"
#include "cues/MidiSendCue.h"
#include "cueui/MidiSendCueEditor.h"
#include "cueui/PatchBankEditor.h"

using namespace MidiCuePagesRig;

namespace
{
    // Joins the extra messages in the order they are stored, as in "b0 20 00,c0 00", so a
    // comparison covers both order and content.
    juce::String extrasOf (const MidiSendCue& cue)
    {
        juce::StringArray extras;

        for (int i = 0; i < cue.getNumExtraMessages(); ++i)
            extras.add (hexOf (*cue.getExtraMessage (i)));

        return extras.joinIntoString (",");
    }

    /** The names of the page's editors that show, of the three of the right side. */
    juce::String shownEditors (MidiSendCueEditor& page)
    {
        // A second visible editor would add its name after a comma, so comparing with a single
        // name also proves that the others are hidden. The raw field is an ordinary text editor
        // and is recognised by its component name; the other two are recognised by type.
        juce::StringArray shown;

        for (auto* child : page.getChildren())
            if (child->isVisible())
                if (dynamic_cast<MidiMessageEditor*> (child) != nullptr || dynamic_cast<PatchBankEditor*> (child) != nullptr
                     || child->getName() == "midiDataEditor")
                    shown.add (dynamic_cast<MidiMessageEditor*> (child) != nullptr ? "message"
                                 : dynamic_cast<PatchBankEditor*> (child) != nullptr ? "patchBank" : "raw");

        return shown.joinIntoString (",");
    }

    // The index in the list is also the number of the format in the cue, so 0 is a standard
    // message, 1 raw data and 2 a patch and bank change.
    void chooseFormat (MidiSendCueEditor& page, int index)
    {
        part<juce::ComboBox> (page, "comboCommandType").setSelectedItemIndex (index, juce::sendNotificationSync);
        PanelRig::deliver();
    }

    juce::String deviceText (MidiSendCueEditor& page)
    {
        return part<juce::Label> (page, "labelMidiOutput").getText();
    }

    // Searches by component name through whichever parent is passed, so it serves both the whole
    // page and a lone patch and bank editor.
    juce::Slider& slider (juce::Component& page, const char* name)    { return part<juce::Slider> (page, name); }
}

// Runs without a rig, since the conversion and the editor need just a cue. Musicians count
// programs from 1, while the MIDI data byte counts from 0, so 64 on the control is byte 63.
TEST (PatchBankEditor, ProgramControlOneTo128CarriesTheBytesZeroTo127BothWays)
{
    struct Case { int shown; int byte; };

    for (auto c : { Case { 1, 0 }, Case { 128, 127 }, Case { 64, 63 } })
    {
        SCOPED_TRACE (c.shown);
        EXPECT_EQ (PatchBankEditor::programByteForControlValue (c.shown), c.byte);
        EXPECT_EQ (PatchBankEditor::controlValueForProgramByte (c.byte), c.shown);

        // Written from the control into the cue...
        MidiSendCue cue;
        cue.setMessageFormat (MidiSendCue::patchAndBankChange);
        PatchBankEditor editor;
        editor.setCue (&cue);
        auto& program = slider (editor, "sliderPRG");
        // A slider sends nothing when it is set to the value it already has, and this one starts
        // at 1. Moving it elsewhere first makes sure that the next line is a real change, even for
        // the case of 1.
        program.setValue (c.shown == 1 ? 2 : 1, juce::sendNotificationSync);
        program.setValue (c.shown, juce::sendNotificationSync);
        // The bank's upper part is the main message, so the extras are its lower part at index 0
        // and the program change at index 1.
        ASSERT_EQ (cue.getNumExtraMessages(), 2);
        EXPECT_EQ (cue.getExtraMessage (1)->getProgramChangeNumber(), c.byte);

        // ...and read back from a stored cue into the control.
        MidiSendCue stored;
        stored.setMessageFormat (MidiSendCue::patchAndBankChange);
        // Built by hand in the layout the editor expects: controller 0 as the main message, then
        // controller 32, then the program change. The values 2 and 3 differ so that swapped bank
        // controls would be noticed.
        stored.setMidiData (juce::MidiMessage::controllerEvent (1, 0, 2));
        stored.addExtraMessage (std::make_unique<juce::MidiMessage> (juce::MidiMessage::controllerEvent (1, 32, 3)));
        stored.addExtraMessage (std::make_unique<juce::MidiMessage> (juce::MidiMessage::programChange (1, c.byte)));
        PatchBankEditor reader;
        reader.setCue (&stored);
        EXPECT_EQ (slider (reader, "sliderPRG").getValue(), c.shown);
        EXPECT_EQ (slider (reader, "sliderMSB").getValue(), 2);
        EXPECT_EQ (slider (reader, "sliderLSB").getValue(), 3);
    }

    // Out of range both ways stays a program byte.
    EXPECT_EQ (PatchBankEditor::programByteForControlValue (0), 0);
    // 200 would give byte 199 and is limited to 127. In the other direction 255 would give 256 and
    // is limited to 128.
    EXPECT_EQ (PatchBankEditor::programByteForControlValue (200), 127);
    EXPECT_EQ (PatchBankEditor::controlValueForProgramByte (255), 128);
}

TEST_F (MidiCuePageTest, ANewSendCueShowsTheStandardFormatTheEmptyMessageAndNoDevice)
{
    MidiCueRig rig;
    MidiSendCue cue;
    MidiSendCueEditor page (&cue, rig.dm.get());

    EXPECT_EQ (page.getWidth(), 600);
    EXPECT_EQ (page.getHeight(), 400);
    auto& format = part<juce::ComboBox> (page, "comboCommandType");
    EXPECT_EQ (format.getSelectedItemIndex(), 0);
    EXPECT_EQ (format.getText(), "Standard Midi Message");
    EXPECT_EQ (format.getNumItems(), 3);
    EXPECT_EQ (format.getItemText (1), "Raw Midi Data (Sysex)");
    EXPECT_EQ (format.getItemText (2), "Instrument Patch/Bank Change");
    EXPECT_EQ (shownEditors (page), "message");
    EXPECT_EQ (deviceText (page), "No Device Selected");
    EXPECT_EQ (part<juce::TextButton> (page, "learnButton").getButtonText(), "Learn");

    for (auto* name : { "msgTypeNoteOn", "msgTypeNoteOff", "msgTypeController", "msgTypeProgramChange" })
    {
        SCOPED_TRACE (name);
        // The empty message is none of the four kinds, so no button is lit.
        EXPECT_FALSE (part<juce::ToggleButton> (page, name).getToggleState());
    }

    EXPECT_EQ (part<juce::TextEditor> (page, "midiDataEditor").getBounds(), juce::Rectangle<int> (215, 24, 375, 88));
    // The field keeps its left edge and the margin of 10 at the right: 215 + 375 = 590 on a page
    // 600 wide, and 215 + 575 = 790 on one 800 wide.
    page.setSize (800, 400);
    EXPECT_EQ (part<juce::TextEditor> (page, "midiDataEditor").getWidth(), 575);
}

TEST_F (MidiCuePageTest, TheFormatChoiceSwitchesTheEditorAndOnlyPatchAndBankKeepsTheExtras)
{
    MidiCueRig rig;
    MidiSendCue cue;
    // In hex this is 90 3c 64: note-on for channel 1, note 60, velocity 100.
    cue.setMidiData (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    MidiSendCueEditor page (&cue, rig.dm.get());

    // A lone note on channel 1 shown as a patch change stays as it is until a control moves.
    chooseFormat (page, 2);
    EXPECT_EQ (cue.getMessageFormat(), 2);
    EXPECT_EQ (shownEditors (page), "patchBank");
    EXPECT_EQ (slider (page, "sliderMSB").getValue(), 0);
    EXPECT_EQ (slider (page, "sliderLSB").getValue(), 0);
    // A note holds no program, so the control shows its lowest value, 1, which stands for byte 0.
    EXPECT_EQ (slider (page, "sliderPRG").getValue(), 1);
    EXPECT_EQ (part<juce::ComboBox> (page, "comboCh").getSelectedItemIndex(), 0);
    EXPECT_EQ (hexOf (cue.getMidiData()), "90 3c 64");
    EXPECT_EQ (cue.getNumExtraMessages(), 0);

    // Moving one control writes all three messages. The note is replaced by bank select 5, and the
    // controls that weren't moved add their zeros as the two extras.
    slider (page, "sliderMSB").setValue (5, juce::sendNotificationSync);
    PanelRig::deliver();
    EXPECT_EQ (hexOf (cue.getMidiData()), "b0 00 05");
    EXPECT_EQ (extrasOf (cue), "b0 20 00,c0 00");

    // The raw format drops the extras and shows the message as text.
    chooseFormat (page, 1);
    EXPECT_EQ (shownEditors (page), "raw");
    EXPECT_EQ (cue.getNumExtraMessages(), 0);
    EXPECT_EQ (part<juce::TextEditor> (page, "midiDataEditor").getText(), "b0 00 05");

    // Back to a standard message: the bank select shows as controller 0.
    chooseFormat (page, 2);
    // The extras went with the raw format, so a control is moved to create them again. Otherwise
    // the next format change would have nothing to drop.
    slider (page, "sliderLSB").setValue (1, juce::sendNotificationSync);
    ASSERT_EQ (cue.getNumExtraMessages(), 2);
    chooseFormat (page, 0);
    EXPECT_EQ (shownEditors (page), "message");
    EXPECT_EQ (cue.getNumExtraMessages(), 0);
    // The main message keeps bank 5 from the first edit through all the format changes.
    EXPECT_EQ (hexOf (cue.getMidiData()), "b0 00 05");
    EXPECT_TRUE (part<juce::ToggleButton> (page, "msgTypeController").getToggleState());
    EXPECT_EQ (slider (page, "msgNumberSlider").getValue(), 0);
}

TEST_F (MidiCuePageTest, ThePatchAndBankEditorWritesThreeMessagesOnTheChosenChannel)
{
    MidiCueRig rig;
    MidiSendCue cue;
    // Channel 3 has the status nibble 2, which is why the messages below begin with b2 and c2.
    cue.setMidiData (juce::MidiMessage::noteOn (3, 60, (juce::uint8) 100));
    MidiSendCueEditor page (&cue, rig.dm.get());

    // Another channel than the control's: the refresh's channel choice writes at once.
    chooseFormat (page, 2);
    // The write follows from a notification that arrives later, so the test waits for the extras
    // instead of looking at once.
    ASSERT_TRUE (pumpUntil ([&] { return cue.getNumExtraMessages() == 2; }));
    EXPECT_EQ (hexOf (cue.getMidiData()), "b2 00 00");
    EXPECT_EQ (extrasOf (cue), "b2 20 00,c2 00");

    slider (page, "sliderPRG").setValue (128, juce::sendNotificationSync);
    slider (page, "sliderLSB").setValue (127, juce::sendNotificationSync);
    // Index 15 is channel 16, with the nibble f. All three messages have to move to it, and
    // program 128 goes out as byte 7f.
    part<juce::ComboBox> (page, "comboCh").setSelectedItemIndex (15, juce::sendNotificationSync);
    PanelRig::deliver();
    EXPECT_EQ (hexOf (cue.getMidiData()), "bf 00 00");
    EXPECT_EQ (extrasOf (cue), "bf 20 7f,cf 7f");
    EXPECT_EQ (slider (page, "sliderPRG").getValue(), 128);

    // Extras a loaded tree brought past the three stay.
    cue.addExtraMessage (std::make_unique<juce::MidiMessage> (juce::MidiMessage::noteOn (1, 1, (juce::uint8) 1)));
    // Just the program byte changes, from 7f to 00. The third extra keeps its own channel and
    // place.
    slider (page, "sliderPRG").setValue (1, juce::sendNotificationSync);
    EXPECT_EQ (extrasOf (cue), "bf 20 7f,cf 00,90 01 01");
}

TEST_F (MidiCuePageTest, RawBytesAreStoredOnReturnOrFocusLossAndKeptAsTyped)
{
    MidiCueRig rig;
    MidiSendCue cue;
    cue.setMessageFormat (MidiSendCue::rawData);
    MidiSendCueEditor page (&cue, rig.dm.get());
    auto& field = part<juce::TextEditor> (page, "midiDataEditor");
    // The empty message in raw form is a system exclusive start and end with nothing between them.
    EXPECT_EQ (field.getText(), "f0 f7");

    struct Case { const char* typed; const char* stored; bool byReturn; };
    // The cases run in order, so the second one still expects the bytes of the first. In the third
    // the spaces split the bytes in two, and the digits are paired up again: 9 0 becomes 90 and 3
    // C becomes 3c.
    for (auto c : { Case { "F0 7F 7F 06 02 F7", "f0 7f 7f 06 02 f7", true },
                    Case { "C0 05", "f0 7f 7f 06 02 f7", true },          // two bytes or fewer change nothing
                    Case { "9 0 3 C 4 0", "90 3c 40", false } })
    {
        SCOPED_TRACE (c.typed);
        field.setText (c.typed, true);

        if (c.byReturn)
            page.textEditorReturnKeyPressed (field);
        else
            page.textEditorFocusLost (field);

        PanelRig::deliver();
        EXPECT_EQ (cue.getMidiDataAsHex(), c.stored);
        // The field is left as typed even where the text was refused: "C0 05" stays visible while
        // the cue keeps its older bytes.
        EXPECT_EQ (field.getText(), c.typed);
    }

    // The next refresh shows the stored bytes in lower case.
    cue.setOutputId (0);
    // The target set above has nothing to do with the bytes; it just makes the cue announce a
    // change, so that the page refreshes.
    PanelRig::deliver();
    EXPECT_EQ (field.getText(), "90 3c 40");

    // In another format the field stores nothing.
    cue.setMessageFormat (MidiSendCue::standardMessage);
    PanelRig::deliver();
    field.setText ("F0 01 02 03 F7", false);
    page.textEditorReturnKeyPressed (field);
    // The typed text was complete and longer than two bytes, so the format alone is the reason it
    // isn't stored.
    EXPECT_EQ (cue.getMidiDataAsHex(), "90 3c 40");
}

TEST_F (MidiCuePageTest, TheOutputMenuOffersTheEnabledOutputsAndTheProcessorsThatTakeMidi)
{
    MidiCueRig rig;
    auto* chain = rig.chains().createChain ("Strings");
    ASSERT_NE (chain, nullptr);
    const auto chainItem = RoutingMenus::midiMenuItemId (chain->getId());
    MidiSendCue cue;
    MidiSendCueEditor page (&cue, rig.dm.get());
    auto& label = part<juce::Label> (page, "labelMidiOutput");

    // Dismissed: the items are there and nothing changes.
    page.mouseDown (BarTestHelpers::mouseDownOn (label, {}));
    ASSERT_EQ (rig.menu.menus, 1);
    // The devices keep their node ids and the chain gets its menu id. No output stands in the list
    // that isn't enabled in the rig.
    EXPECT_EQ (rig.menu.items, list ({ "Not Connected=-1", "Synth Out=64",
                                       "Strings MIDI Input =" + juce::String (chainItem) }));
    EXPECT_EQ (cue.getOutputId(), 0);
    EXPECT_EQ (headersOf (page.createOutputMenu()), list ({ "Other Plugins" }));

    struct Case { int answer; int outputId; juce::String shown; };
    // The cases run in order: dismissing the menu in the third keeps the chain chosen in the
    // second. "Not Connected" is answered as -1 but stored as 0, the cue's value for no target. A
    // processor is stored under its menu id, not its node id.
    for (auto c : { Case { (int) synthOutId, (int) synthOutId, "Synth Out" },
                    Case { chainItem, chainItem, "Strings" },
                    Case { 0, chainItem, "Strings" },
                    Case { RoutingMenus::notConnectedId, 0, "No Device Selected" } })
    {
        SCOPED_TRACE (c.answer);
        rig.menu.answer = c.answer;
        page.mouseDown (BarTestHelpers::mouseDownOn (label, {}));
        PanelRig::deliver();
        EXPECT_EQ (cue.getOutputId(), c.outputId);
        EXPECT_EQ (deviceText (page), c.shown);
    }

    // A click elsewhere on the page opens nothing; a target that has gone says so.
    const int menus = rig.menu.menus;
    page.mouseDown (BarTestHelpers::mouseDownOn (page, {}));
    EXPECT_EQ (rig.menu.menus, menus);

    rig.chains().removeChain (chain, false);
    PanelRig::deliver();
    // The cue held 0 before this. The id now belongs to a chain that no longer exists, which has
    // to read differently from having no target at all.
    cue.setOutputId (chainItem);
    PanelRig::deliver();
    EXPECT_EQ (deviceText (page), "Device Not Found");
}

TEST_F (MidiCuePageTest, LearnPassesOverClockAndSensingAndChoosesTheFormatByTheMessage)
{
    MidiCueRig rig;
    MidiSendCue cue;
    // Starts with three messages in the patch and bank format, so learning has to change the
    // format and drop the extras as well as replace the main message.
    cue.setMessageFormat (MidiSendCue::patchAndBankChange);
    cue.setMidiData (juce::MidiMessage::controllerEvent (1, 0, 2));
    cue.addExtraMessage (std::make_unique<juce::MidiMessage> (juce::MidiMessage::controllerEvent (1, 32, 1)));
    cue.addExtraMessage (std::make_unique<juce::MidiMessage> (juce::MidiMessage::programChange (1, 4)));
    cue.setOutputId ((int) synthOutId);
    MidiSendCueEditor page (&cue, rig.dm.get());
    auto& learn = part<juce::TextButton> (page, "learnButton");

    click (learn);
    EXPECT_EQ (learn.getButtonText(), "Listening..");
    EXPECT_TRUE (learn.getToggleState());

    // What devices stream all the time does not end the learn.
    for (int status : { 0xF8, 0xFA, 0xFC, 0xFE, 0xFF })
    {
        SCOPED_TRACE (status);
        // Each is a system real-time message of a single byte: clock, start, stop, active sensing
        // and reset.
        rig.play ("Keys", juce::MidiMessage (status));
    }

    // Nothing should happen here, so there is no condition to wait for and the time is fixed.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
    EXPECT_EQ (learn.getButtonText(), "Listening..");
    EXPECT_TRUE (rig.dm->getMidiHandler().getLearner().isLearning());
    EXPECT_EQ (hexOf (cue.getMidiData()), "b0 00 02");

    // The payload alone: createSysExMessage() puts f0 before it and f7 after it, so these four
    // bytes are learned as six.
    const juce::uint8 sysex[] = { 0x7e, 0x7f, 0x06, 0x01 };
    struct Case { juce::MidiMessage played; int format; const char* data; };
    // Notes, controllers and program changes have buttons in the message editor and are learned in
    // the standard format. The rest is kept as raw bytes. The status byte carries the channel less
    // one, so channel 16 gives 8f, and the centre of the pitch wheel, 8192, is 00 40 with the
    // lower seven bits first.
    const Case cases[] = {
        { juce::MidiMessage::noteOn (2, 62, (juce::uint8) 90), 0, "91 3e 5a" },
        { juce::MidiMessage::noteOff (16, 62, (juce::uint8) 0), 0, "8f 3e 00" },
        { juce::MidiMessage::controllerEvent (3, 7, 100), 0, "b2 07 64" },
        { juce::MidiMessage::programChange (1, 5), 0, "c0 05" },
        { juce::MidiMessage::createSysExMessage (sysex, 4), 1, "f0 7e 7f 06 01 f7" },
        { juce::MidiMessage::pitchWheel (1, 8192), 1, "e0 00 40" },
        { juce::MidiMessage::channelPressureChange (4, 20), 1, "d3 14" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.data);

        // The first case is caught by the learn still running from above. Each learned message
        // ends it, so later cases have to start it again.
        if (! learn.getToggleState())
            click (learn);

        rig.play ("Pads", c.played);
        // Waits for the caption and the bytes together, since either could be seen before the
        // other.
        ASSERT_TRUE (pumpUntil ([&] { return learn.getButtonText() == "Learn" && hexOf (cue.getMidiData()) == c.data; }));
        PanelRig::deliver();
        EXPECT_FALSE (learn.getToggleState());
        EXPECT_EQ (cue.getMessageFormat(), c.format);
        EXPECT_EQ (cue.getNumExtraMessages(), 0);
        // Learning replaces the message but must leave the chosen target alone.
        EXPECT_EQ (cue.getOutputId(), (int) synthOutId);
        EXPECT_EQ (shownEditors (page), c.format == 0 ? "message" : "raw");

        if (c.format == 1)
        {
            EXPECT_EQ (part<juce::TextEditor> (page, "midiDataEditor").getText(), c.data);
        }
    }

    // A second click stops the learn: nothing is learned after it.
    click (learn);
    EXPECT_EQ (learn.getButtonText(), "Listening..");
    click (learn);
    EXPECT_EQ (learn.getButtonText(), "Learn");
    EXPECT_FALSE (learn.getToggleState());
    rig.play ("Keys", juce::MidiMessage::noteOn (1, 10, (juce::uint8) 10));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
    // Still the message of the last case, so the note played after the second click went nowhere.
    EXPECT_EQ (hexOf (cue.getMidiData()), "d3 14");
}

TEST_F (MidiCuePageTest, AFiredCueReachesTheMidiOutputChosenOnThePage)
{
    MidiCueRig rig;
    rig.openVirtualDevice ("Virtual Stereo", 2, 2, 0);
    // Listens from before the first firing and collects all that arrives, which is why the learned
    // note further down is the fourth entry.
    PortListener synth (rig.ports, "Synth");

    MidiSendCue cue;
    MidiSendCueEditor page (&cue, rig.dm.get());
    rig.menu.answer = (int) synthOutId;
    page.mouseDown (BarTestHelpers::mouseDownOn (part<juce::Label> (page, "labelMidiOutput"), {}));
    PanelRig::deliver();
    // Stops here if the choice failed, as the waits below would then run out for no clear reason.
    ASSERT_EQ (cue.getOutputId(), (int) synthOutId);

    chooseFormat (page, 2);
    slider (page, "sliderMSB").setValue (1, juce::sendNotificationSync);
    slider (page, "sliderLSB").setValue (2, juce::sendNotificationSync);
    slider (page, "sliderPRG").setValue (128, juce::sendNotificationSync);
    // The channel is chosen last, so the messages already written have to be rewritten for it.
    // Index 4 is channel 5, with the nibble 4.
    part<juce::ComboBox> (page, "comboCh").setSelectedItemIndex (4, juce::sendNotificationSync);
    PanelRig::deliver();

    EXPECT_EQ (CueRunning::fireAndRun (cue, rig.dm.get()), 1);
    ASSERT_TRUE (pumpUntil ([&] { return synth.get().size() >= 3; }));
    // The order matters to an instrument: both halves of the bank number have to arrive before the
    // program change that uses them.
    EXPECT_EQ (synth.get(), list ({ "b4 00 01", "b4 20 02", "c4 7f" }));

    // A learned note goes out as learned.
    auto& learn = part<juce::TextButton> (page, "learnButton");
    // Learning turns the three messages into one, so the second firing adds a single entry to the
    // three already received.
    click (learn);
    rig.play ("Keys", juce::MidiMessage::noteOn (7, 64, (juce::uint8) 33));
    ASSERT_TRUE (pumpUntil ([&] { return learn.getButtonText() == "Learn"; }));
    PanelRig::deliver();
    EXPECT_EQ (CueRunning::fireAndRun (cue, rig.dm.get()), 1);
    ASSERT_TRUE (pumpUntil ([&] { return synth.get().size() >= 4; }));
    // Channel 7 gives the nibble 6, note 64 is 40 in hex and velocity 33 is 21.
    EXPECT_EQ (synth.get()[3], "96 40 21");
}

TEST_F (MidiCuePageTest, ADeletedCueLeavesThePageInert)
{
    MidiCueRig rig;
    auto cue = std::make_unique<MidiSendCue>();
    cue->setMidiData (juce::MidiMessage::controllerEvent (1, 7, 100));
    MidiSendCueEditor page (cue.get(), rig.dm.get());
    auto& learn = part<juce::TextButton> (page, "learnButton");
    // Learning is left on, so a message can arrive after the cue is gone.
    click (learn);
    ASSERT_EQ (learn.getButtonText(), "Listening..");

    cue.reset();

    // A message learned now, an edit in the message editor, a menu choice and a format
    // choice all find no cue.
    rig.play ("Keys", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1));
    // The learn still ends and the button returns to its normal caption, even though the learned
    // message has no cue to go to.
    ASSERT_TRUE (pumpUntil ([&] { return learn.getButtonText() == "Learn"; }));
    click (part<juce::ToggleButton> (page, "msgTypeNoteOn"));
    slider (page, "msgNumberSlider").setValue (3, juce::sendNotificationSync);
    // An answer is prepared so that a menu opened by mistake would also try to make a choice.
    rig.menu.answer = (int) synthOutId;
    page.mouseDown (BarTestHelpers::mouseDownOn (part<juce::Label> (page, "labelMidiOutput"), {}));
    chooseFormat (page, 2);
    slider (page, "sliderPRG").setValue (9, juce::sendNotificationSync);
    page.updateFromCue();
    PanelRig::deliver();

    EXPECT_EQ (rig.menu.menus, 0);
    // The message editor must have let go of the message as well, since it belonged to the deleted
    // cue.
    EXPECT_EQ (page.getMessageEditor().getMessage(), nullptr);
}
