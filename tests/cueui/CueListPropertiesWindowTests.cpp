// The cue-list settings on real lists of the data module's cue-list manager and its
// MIDI handler's real input devices: writing through, the device menu and MIDI Show
// Control shared by every list.

#include "cueui/CuePageTestRig.h"

#include "cues/CueListManager.h"
#include "cueui/CueListPropertiesWindow.h"
#include "engine/AudioCore.h"
#include "engine/MidiHandler.h"
#include "engine/MidiInputDevice.h"

using namespace DataModuleTestRig;
using CuePageTestRig::settle;
using CuePageTestRig::child;

namespace
{
    // Gives each entry as its id and text, such as "11:Keys", so a single comparison covers ids,
    // texts and order.
    juce::StringArray itemsOf (const juce::PopupMenu& menu)
    {
        juce::StringArray items;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            items.add (juce::String (it.getItem().itemID) + ":" + it.getItem().text);

        return items;
    }

    // The manager and the MIDI handler are references into the rig's data module, so rig has to
    // stay the first member.
    struct SettingsTest : SettingsFolderTest
    {
        ModelTestRig::RigBase<ScriptedPrompts> rig { false };
        CueListManager& manager = *rig.dm->getCueListManager();
        MidiHandler& midi = rig.dm->getAudioCore()->getMidiHandler();
    };

    using CueListPropertiesWindowTest = SettingsTest;
}

// Each control is changed as a user would change it and the list itself is then read, so the test
// covers the write and not only the control's own display.
TEST_F (CueListPropertiesWindowTest, ControlsWriteThroughToTheList)
{
    auto* list = manager.addNewCueList();
    list->setName ("Main");
    list->setListNumber ("2");

    CueListPropertiesWindow settings (list, rig.dm.get());
    EXPECT_EQ (settings.getBounds(), juce::Rectangle<int> (0, 0, 250, 330));

    auto* name = child<juce::TextEditor> (settings, "nameEditor");
    auto* number = child<juce::TextEditor> (settings, "numberEditor");
    ASSERT_NE (name, nullptr);
    ASSERT_NE (number, nullptr);
    EXPECT_EQ (name->getText(), "Main");
    EXPECT_EQ (number->getText(), "2");

    name->selectAll();
    name->insertTextAtCaret ("Second");
    settle();
    EXPECT_EQ (list->getName(), "Second");

    number->selectAll();
    number->insertTextAtCaret ("7");
    settle();
    EXPECT_EQ (list->getListNumber(), "7");
    // The manager must find the list under the new number as well, so the number has to reach more
    // than the text field.
    EXPECT_EQ (manager.getCueListByNumber ("7"), list);

    auto* armedOnly = child<juce::ToggleButton> (settings, "toggleMidiArm");
    ASSERT_NE (armedOnly, nullptr);
    EXPECT_EQ (armedOnly->getButtonText(), "Only Trigg On Midi When Armed");
    // The starting value is read and not assumed. One click must invert it and a second must bring
    // it back.
    const bool before = list->isArmedMidiOnly();
    armedOnly->triggerClick();
    settle();
    EXPECT_NE (list->isArmedMidiOnly(), before);
    armedOnly->triggerClick();
    settle();
    EXPECT_EQ (list->isArmedMidiOnly(), before);
}

// The id and the switch are set in a window on the first list, which is closed before a window on
// the second is opened. The values can therefore only come from the manager.
TEST_F (CueListPropertiesWindowTest, MidiShowControlIsSharedByEveryList)
{
    auto* first = manager.addNewCueList();
    auto* second = manager.addNewCueList();

    {
        CueListPropertiesWindow settings (first, rig.dm.get());
        // The slider reports a new value asynchronously by default, so settle() below has to run
        // before the manager is asked.
        child<juce::Slider> (settings, "sliderMSCid")->setValue (42.0);
        child<juce::ToggleButton> (settings, "mscEnableButton")->triggerClick();
        settle();
    }

    EXPECT_EQ (manager.getMidiShowControlId(), 42);
    EXPECT_TRUE (manager.isMidiShowControlOn());

    CueListPropertiesWindow other (second, rig.dm.get());
    EXPECT_EQ ((int) child<juce::Slider> (other, "sliderMSCid")->getValue(), 42);
    EXPECT_TRUE (child<juce::ToggleButton> (other, "mscEnableButton")->getToggleState());
    EXPECT_EQ (child<juce::Slider> (other, "sliderMSCid")->getMaximum(), 127.0);
}

TEST_F (CueListPropertiesWindowTest, TheDeviceMenuOffersEnabledInputsAndStoresTheChoice)
{
    // Clears the inputs the handler may already have, so that the menu's content does not depend
    // on the machine.
    midi.removeAllInputDevices();
    auto* enabled = midi.addInputDevice (-1, 11, "Keys", true);
    midi.addInputDevice (-1, 12, "Pads", false);
    ASSERT_NE (enabled, nullptr);

    auto* list = manager.addNewCueList();
    CueListPropertiesWindow settings (list, rig.dm.get());
    EXPECT_EQ (settings.getDeviceNameText(), "No Device Selected");
    // The disabled input "Pads" is left out, and "Not Connected" comes first with the id -1.
    EXPECT_EQ (itemsOf (settings.createDeviceMenu()), DataModuleTestRig::list ({ "-1:Not Connected", "11:Keys" }));

    settings.applyDeviceChoice (11);
    EXPECT_EQ (list->getMidiTriggerDeviceId(), 11);
    EXPECT_EQ (settings.getDeviceNameText(), "Keys");

    // A popup menu returns 0 when it is closed without a choice, so 0 must leave the stored device
    // as it is.
    settings.applyDeviceChoice (0);
    EXPECT_EQ (list->getMidiTriggerDeviceId(), 11);

    settings.applyDeviceChoice (CueListPropertiesWindow::notConnectedItem);
    // Not connected is stored as device id 0, which differs from the id -1 the menu uses for it.
    EXPECT_EQ (list->getMidiTriggerDeviceId(), 0);
    EXPECT_EQ (settings.getDeviceNameText(), "No Device Selected");

    // An id that no input has is told apart from 0: the list keeps the 99 and the window says the
    // device was not found.
    list->setMidiTriggerDevice (99);
    CueListPropertiesWindow missing (list, rig.dm.get());
    EXPECT_EQ (missing.getDeviceNameText(), "Device Not Found");
}

// The settings window outlives its list here. The controls are used after the deletion, and the
// test passes if none of them touches the deleted list and the end is reached.
TEST_F (CueListPropertiesWindowTest, AGoneListLeavesTheControlsWithoutEffect)
{
    auto* list = manager.addNewCueList();
    CueListPropertiesWindow settings (list, rig.dm.get());
    rig.prompts.answerYes = true;
    manager.deleteCueList (0);
    ASSERT_EQ (manager.getNumCueLists(), 0);

    child<juce::TextEditor> (settings, "nameEditor")->insertTextAtCaret ("x");
    child<juce::ToggleButton> (settings, "toggleMidiArm")->triggerClick();
    settings.applyDeviceChoice (11);
    settle();
    SUCCEED();
}
