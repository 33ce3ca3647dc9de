// The controllers' dialogs and editors: the MIDI settings as a new-controller dialog
// and as a controller's call-out, the menu that adds controllers, the MIDI input
// editor while the control learns, and the transformation editor per control style.

#include <gtest/gtest.h>

#include "app/DialogUserPrompts.h"
#include "app/UiComponent.h"
#include "controllers/ControlTransformationEditor.h"
#include "controllers/MidiController.h"
#include "controllers/MidiControllerInputEditor.h"
#include "controllers/MidiControllerSettings.h"
#include "controllers/NewControllerMenu.h"
#include "ControllerTestRig.h"
#include "engine/LoopbackMidiPortLayer.h"
#include "engine/MidiHandler.h"
#include "engine/MidiInputDeviceList.h"
#include "engine/MidiOutputDeviceList.h"
#include "ui/CorvaneLook.h"
#include "ui/ThemeColours.h"

#if CORVANE_HAVE_TEST_PLUGINS

using namespace ControllerTestRig;
using QvProjectTestRig::pumpUntil;

namespace
{
    class ControllerDialogTest : public QvProjectTestRig::ProjectTest {};

    using Msg = juce::MidiMessage;

    // An unset DISPLAY falls back to the empty default, so unset and set-but-empty both count as
    // having no display.
    bool hasDisplay()
    {
        return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
    }

    // toHexString puts a space between the bytes, so a note-on for channel 5, note 42, velocity 90
    // reads "94 2a 5a".
    juce::String hexOf (const Msg& m)
    {
        return juce::String::toHexString (m.getRawData(), m.getRawDataSize());
    }

    // Finds a descendant by component name and returns it as Type, so tests can reach widgets that
    // have no getter. It throws rather than returning null, which gtest reports as a failure of
    // the running test, and callers can use the reference without a check.
    template <typename Type>
    Type& child (juce::Component& parent, const juce::String& name)
    {
        // The lambda calls itself, so it needs a named std::function; an auto variable could not
        // be used inside its own initialiser.
        std::function<juce::Component* (juce::Component&)> find = [&] (juce::Component& c) -> juce::Component*
        {
            // Depth first: a child is tested before its own children, and its whole subtree before
            // the next sibling, so the first match in that order wins if a name occurs twice. The
            // parent itself is not tested.
            for (auto* k : c.getChildren())
            {
                if (k->getName() == name)
                    return k;

                if (auto* deeper = find (*k))
                    return deeper;
            }

            return nullptr;
        };

        // dynamic_cast turns a null pointer into null, so an unknown name and a widget of another
        // type both end in the exception below.
        auto* found = dynamic_cast<Type*> (find (parent));

        if (found == nullptr)
            throw std::runtime_error (("no child " + name).toStdString());

        return *found;
    }

    /** Writes the component, painted on the panel colour, to build/artifacts/. */
    void saveSnapshot (juce::Component& component, const juce::String& fileName)
    {
        CorvaneLook look;
        // The look is a local, so it must be taken off the component again before this function
        // returns; otherwise the component would keep a pointer to a destroyed look.
        component.setLookAndFeel (&look);
        juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
        {
            // The inner block ends the Graphics object before the image is written out. The
            // snapshot may have transparent areas, so the panel colour goes underneath first.
            juce::Graphics g (image);
            g.fillAll (ThemeColours::panelBackground);
            g.drawImageAt (component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f), 0, 0);
        }

        const auto folder = juce::File (CORVANE_BUILD_DIR).getChildFile ("artifacts");
        folder.createDirectory();
        const auto file = folder.getChildFile (fileName);
        // FileOutputStream appends to an existing file. Without the delete, a second run would put
        // the new PNG behind the old one.
        file.deleteFile();
        juce::FileOutputStream out (file);
        EXPECT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out)) << fileName;
        component.setLookAndFeel (nullptr);
    }

    /** A rig with two MIDI inputs and two MIDI outputs on the loopback ports. */
    struct DeviceRig
    {
        // The loopback layer gets its port names and is installed before the rig opens and the
        // devices are added. The device indices 0 and 1 match the order of the names given here.
        DeviceRig()
        {
            layer.setInputNames ({ "Surface", "Pads" });
            layer.setOutputNames ({ "Surface Lights", "Pads Lights" });
            MidiPortLayer::install (&layer);
            rig.openVirtual (2, 2);

            auto& handler = rig.dm->getMidiHandler();
            // Both lists start empty, so the ids and the number of entries in the combo boxes
            // depend only on the four devices added below.
            handler.removeAllInputDevices();
            handler.removeAllOutputDevices();
            surfaceIn = handler.getFirstFreeInputId (10);
            surfaceInDevice = handler.addInputDevice (0, surfaceIn, "Surface", true);
            // The search for the second id starts one past the first, to give the two inputs
            // distinct ids; the tests tell devices apart by id. The outputs do the same from 64.
            padsIn = handler.getFirstFreeInputId (surfaceIn + 1);
            handler.addInputDevice (1, padsIn, "Pads", true);
            surfaceOut = handler.getFirstFreeOutputId (64);
            handler.addOutputDevice (0, surfaceOut, "Surface Lights", true);
            padsOut = handler.getFirstFreeOutputId (surfaceOut + 1);
            handler.addOutputDevice (1, padsOut, "Pads Lights", true);
        }

        // Tears down while the rig still exists: first the map, then the devices, and last the
        // installed layer pointer, which refers to a member of this object and must not stay
        // behind.
        ~DeviceRig()
        {
            rig.manager().resetToDefaultMap();
            auto& handler = rig.dm->getMidiHandler();
            handler.removeAllInputDevices();
            handler.removeAllOutputDevices();
            MidiPortLayer::install (nullptr);
        }

        // The manager takes ownership through the unique_ptr, so the returned reference is good
        // only until the controller is removed from the manager.
        MidiController& addMidiController()
        {
            return *dynamic_cast<MidiController*> (rig.manager().addController (std::make_unique<MidiController> (rig.manager())));
        }

        // Declared before the rig, so it is destroyed after it: the rig never outlives the ports
        // it was opened on.
        LoopbackMidiPortLayer layer;
        Rig rig;
        int surfaceIn = 0, padsIn = 0, surfaceOut = 0, padsOut = 0;
        MidiInputDevice* surfaceInDevice = nullptr;
    };
}

//==============================================================================
TEST_F (ControllerDialogTest, TheNewMidiControllerDialogAddsTheControllerOnOkOnly)
{
    DeviceRig d;
    auto& manager = d.rig.manager();
    auto& prompts = d.rig.prompts;

    // The result is what the dialog is made to return: 1 for OK, 0 for Cancel. An empty device
    // name means the box is left alone, which differs from choosing "No Device Selected".
    struct Case { const char* name; int result; const char* input; const char* output; bool added; };
    const Case cases[] = {
        { "Desk", 1, "Pads", "Surface Lights", true },
        { "Dropped", 0, "Pads", "Pads Lights", false },
        { "Bare", 1, "No Device Selected", "No Device Selected", true },
        { "Untouched", 1, "", "", true },
    };

    // The expected device id for a box text: 0 for a box nobody touched, -1 for the entry "No
    // Device Selected". "Pads Lights" would also give -1, but it occurs only in the cancelled
    // case, where no ids are compared.
    auto idOf = [&] (const juce::String& device)
    {
        if (device == "Pads")            return d.padsIn;
        if (device == "Surface Lights")  return d.surfaceOut;
        return device.isEmpty() ? 0 : -1;
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int before = manager.getNumControllers();
        prompts.dialogs.clear();
        // Starts as true so that the check for a hidden Save button also fails if the dialog was
        // never asked.
        bool saveShown = true;

        // Plays the user: it gets the dialog's content, fills it in and returns the dialog's
        // result. It is set anew in each pass because it captures that pass's case and locals by
        // reference.
        prompts.answerDialog = [&] (juce::Component& content)
        {
            auto& settings = dynamic_cast<MidiControllerSettings&> (content);
            saveShown = settings.getSaveButton().isVisible();
            EXPECT_EQ (settings.getName(), "New Midi Controller");

            // The boxes offer "No Device Selected" and the enabled devices.
            auto& inputs = settings.getInputBox();
            EXPECT_EQ (inputs.getItemText (0), "No Device Selected");
            // JUCE reserves item id 0 for "nothing selected", so the explicit choice of no device
            // carries -1 and the two stay distinct.
            EXPECT_EQ (inputs.getItemId (0), -1);
            // Three entries: the "no device" one plus the inputs Surface and Pads.
            EXPECT_EQ (inputs.getNumItems(), 3);

            // Selects by text. A text that matches no entry, such as the empty one of "Untouched",
            // leaves the box as it was. The synchronous notification makes the choice known before
            // the dialog returns its result.
            auto select = [] (juce::ComboBox& box, const juce::String& text)
            {
                for (int i = 0; i < box.getNumItems(); ++i)
                    if (box.getItemText (i) == text)
                        box.setSelectedItemIndex (i, juce::sendNotificationSync);
            };

            settings.getNameEditor().setText (c.name);
            select (inputs, c.input);
            select (settings.getOutputBox(), c.output);
            return c.result;
        };

        // Counts change messages during the creation only. They arrive through the message queue,
        // hence the delivery before the counter is taken off, and that happens before the
        // assertions because a failing ASSERT leaves the test at once.
        ChangeCounter changes;
        manager.addChangeListener (&changes);
        manager.createMidiController();
        deliverMessages();
        manager.removeChangeListener (&changes);

        EXPECT_EQ (prompts.dialogs, juce::StringArray ("New Midi Controller"));
        EXPECT_FALSE (saveShown);
        ASSERT_EQ (manager.getNumControllers(), before + (c.added ? 1 : 0));

        if (! c.added)
        {
            // A cancelled dialog must not even announce a change, so listeners have nothing to
            // refresh.
            EXPECT_EQ (changes.count, 0);
            continue;
        }

        // New controllers are appended, so the old count is the index of the new one: with two
        // controllers before, the new one is at index 2.
        auto* made = dynamic_cast<MidiController*> (manager.getController (before));
        ASSERT_NE (made, nullptr);
        EXPECT_EQ (made->getName(), juce::String (c.name));

        EXPECT_EQ (made->getInputDeviceId(), idOf (c.input));
        EXPECT_EQ (made->getOutputDeviceId(), idOf (c.output));
        EXPECT_GT (changes.count, 0);
    }
}

TEST_F (ControllerDialogTest, TheSettingsCallOutShowsTheControllerAndAppliesOnlyOnOk)
{
    DeviceRig d;
    auto& midi = d.addMidiController();
    midi.setName ("Desk");
    midi.setInputDevice (d.surfaceIn);
    midi.setOutputDevice (d.padsOut);

    // Cancel has to come first: it leaves the controller as set up above, so the OK pass can
    // expect the same starting values.
    for (bool ok : { false, true })
    {
        SCOPED_TRACE (ok ? "OK" : "Cancel");
        auto component = midi.createSettingsComponent();
        auto& settings = dynamic_cast<MidiControllerSettings&> (*component);

        // Unlike the new-controller dialog, the call-out edits an existing controller and
        // therefore offers to save it.
        EXPECT_TRUE (settings.getSaveButton().isVisible());
        EXPECT_EQ (settings.getName(), "Desk");
        EXPECT_EQ (settings.getInputId(), d.surfaceIn);
        EXPECT_EQ (settings.getOutputId(), d.padsOut);

        settings.getNameEditor().setText ("Renamed");
        settings.getInputBox().setSelectedId (d.padsIn, juce::sendNotificationSync);
        // Id -1 is the "No Device Selected" entry; after OK it becomes the controller's output id,
        // while the input moves from Surface to Pads.
        settings.getOutputBox().setSelectedId (-1, juce::sendNotificationSync);

        auto& button = ok ? settings.getOkCancelButtons().getOkButton() : settings.getOkCancelButtons().getCancelButton();
        // triggerClick only posts the click, so the handler runs during the delivery below and not
        // here.
        button.triggerClick();
        deliverMessages();

        EXPECT_EQ (midi.getName(), ok ? "Renamed" : "Desk");
        EXPECT_EQ (midi.getInputDeviceId(), ok ? d.padsIn : d.surfaceIn);
        EXPECT_EQ (midi.getOutputDeviceId(), ok ? -1 : d.padsOut);
    }

    // A controller deleted while its call-out is open: OK only closes.
    {
        auto& doomed = d.addMidiController();
        auto component = doomed.createSettingsComponent();
        auto& settings = dynamic_cast<MidiControllerSettings&> (*component);
        // This destroys the controller, so the reference to it must not be used from here on; only
        // the settings component, which is owned separately, is still touched.
        d.rig.manager().removeController (&doomed);
        settings.getNameEditor().setText ("Gone");
        settings.getOkCancelButtons().getOkButton().triggerClick();
        // Save is clicked as well: the empty list of choosers below shows that it asks for no file
        // once the controller is gone, and the count of 1 is the first controller, still in place.
        settings.getSaveButton().triggerClick();
        deliverMessages();
        EXPECT_EQ (d.rig.manager().getNumControllers(), 1);
        EXPECT_EQ (d.rig.prompts.choosers.size(), 0);
    }

    // "Save To File" asks for a ".ctrl2" file and writes it.
    const auto file = folder.getChildFile ("desk.ctrl2");
    // This is the file the rig's prompts hand back when a chooser asks where to save.
    d.rig.prompts.fileToSave = file;
    auto component = midi.createSettingsComponent();
    dynamic_cast<MidiControllerSettings&> (*component).getSaveButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return file.existsAsFile(); }));
    juce::ValueTree stored;
    EXPECT_TRUE (QvController::readFile (file, stored).wasOk());
    // The OK pass above renamed the controller, so the file has to hold the new name.
    EXPECT_EQ (stored.getProperty ("ControllerName").toString(), "Renamed");
}

TEST_F (ControllerDialogTest, TheRealNewMidiControllerDialogEndsWithItsOkButton)
{
    if (! hasDisplay())
        GTEST_SKIP() << "modal dialog windows need a display";

    CorvaneLook look;
    // The default look is global and points at a local. The block below ends the windows and
    // components that use it before the default is reset and the look is destroyed.
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    {
        DeviceRig d;
        UiComponent ui (d.rig.dm);
        DialogUserPrompts prompts;
        prompts.setMainComponent (&ui);
        // Swaps the rig's scripted prompts for the real ones, so this test goes through an actual
        // modal window.
        d.rig.dm->setUserPrompts (&prompts);

        juce::String title;
        // Runs from a timer and looks for the modal window. Until its content is the settings
        // panel, it schedules itself again 20 ms later; once it is, it fills the panel in and
        // clicks OK. It is a std::function because it has to pass itself on.
        std::function<void()> act = [&]
        {
            auto* window = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent());
            auto* settings = window != nullptr ? dynamic_cast<MidiControllerSettings*> (window->getContentComponent()) : nullptr;

            if (settings == nullptr)
            {
                juce::Timer::callAfterDelay (20, act);
                return;
            }

            // The title is kept now because the window is gone by the time the test compares it.
            title = window->getName();
            settings->getNameEditor().setText ("Stage Left");
            settings->getInputBox().setSelectedId (d.surfaceIn, juce::sendNotificationSync);
            settings->getOutputBox().setSelectedId (d.surfaceOut, juce::sendNotificationSync);

            // The dialog as the user meets it.
            const auto folder = juce::File (CORVANE_BUILD_DIR).getChildFile ("artifacts");
            folder.createDirectory();
            const auto file = folder.getChildFile ("new-midi-controller-dialog.png");
            file.deleteFile();
            juce::FileOutputStream out (file);
            EXPECT_TRUE (out.openedOk()
                         && juce::PNGImageFormat().writeImageToStream (window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f), out));

            // The click is posted, so the window closes only after this function has returned and
            // no longer uses the window or its content.
            settings->getOkCancelButtons().getOkButton().triggerClick();
        };

        // The dialog shows without waiting: the controller is there once it closed.
        juce::Timer::callAfterDelay (20, act);
        // The timer is armed before the dialog opens, so the filling-in happens while the loop
        // below runs the messages.
        d.rig.manager().createMidiController();

        // Waits for both the new controller and the end of the modal window, at most 250 rounds of
        // 20 ms, about 5 seconds. A dialog that never closes thus ends in a failed assertion
        // instead of a hang.
        for (int i = 0; i < 250 && (d.rig.manager().getNumControllers() == 0 || juce::Component::getCurrentlyModalComponent() != nullptr); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        EXPECT_EQ (title, "New Midi Controller");
        ASSERT_EQ (d.rig.manager().getNumControllers(), 1);
        auto* made = dynamic_cast<MidiController*> (d.rig.manager().getController (0));
        ASSERT_NE (made, nullptr);
        EXPECT_EQ (made->getName(), "Stage Left");
        EXPECT_EQ (made->getInputDeviceId(), d.surfaceIn);
        EXPECT_EQ (made->getOutputDeviceId(), d.surfaceOut);

        // The prompts object is destroyed before the rig, since it was declared later, so the
        // device manager must let go of it first.
        d.rig.dm->setUserPrompts (nullptr);
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

//==============================================================================
TEST_F (ControllerDialogTest, TheNewControllerMenuRunsEachWayToAddAControllerAndClosesItsCallOut)
{
    DeviceRig d;
    auto& manager = d.rig.manager();
    auto& prompts = d.rig.prompts;

    // A controller file to load.
    const auto file = folder.getChildFile ("pads.ctrl2");
    {
        // The controller exists only to be written to the file. It is removed again, so the loop
        // starts with none and the loaded one can be told by its name and its single control.
        auto& pads = d.addMidiController();
        pads.setName ("Pads");
        pads.createControl (QvControl::button);
        ASSERT_TRUE (pads.saveToFile (file).wasOk());
        manager.removeController (&pads);
    }

    // Stands where the call-out box would: a modal parent that the menu is expected to end. The
    // override replaces JUCE's default reaction to input during a modal state, which brings the
    // modal component forward and plays an alert sound.
    struct Parent : juce::Component
    {
        void inputAttemptWhenModal() override {}
    };

    // The OSC row cancels its dialog, if it asks one.
    struct Case { const char* button; const char* asked; int answer; int added; };
    const Case cases[] = {
        { "newMidiController", "New Midi Controller", 1, 1 },
        { "loadControllerButton", "Load Controller From File|*.ctrl2", 1, 1 },
        { "newOSCcntroller", nullptr, 0, 0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.button);
        Parent parent;
        NewControllerMenu menu (manager, *d.rig.dm);
        parent.addAndMakeVisible (menu);
        parent.setSize (menu.getWidth(), menu.getHeight());

        prompts.dialogs.clear();
        prompts.choosers.clear();
        // Answers the file chooser, while answerDialog answers a dialog; both are set in each pass
        // because the rows take different ways.
        prompts.fileToOpen = file;
        prompts.answerDialog = [&c] (juce::Component&) { return c.answer; };

        // Marks "not ended yet". The menu is expected to end the parent with 0, so -2 cannot be
        // mistaken for that result.
        int ended = -2;
        // The last argument keeps JUCE from deleting the parent when the modal state ends; it
        // lives on the stack. The callback is delivered through the message queue, which is why
        // the test pumps until the result has changed.
        parent.enterModalState (false, juce::ModalCallbackFunction::create ([&] (int r) { ended = r; }), false);

        const int before = manager.getNumControllers();
        child<juce::TextButton> (menu, c.button).triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return ended != -2; }));

        EXPECT_EQ (ended, 0);
        EXPECT_EQ (manager.getNumControllers(), before + c.added);
        // A row uses one of the two logs, so the other adds an empty string. If both were used,
        // their entries would run together and the comparison would fail.
        const auto asked = prompts.dialogs.joinIntoString (",") + prompts.choosers.joinIntoString (",");

        if (c.asked != nullptr)
            EXPECT_EQ (asked, juce::String (c.asked));
        else
            EXPECT_TRUE (asked.isEmpty() || asked == "New OSC Controller") << asked;
    }

    // Index 0 came from the new-controller dialog, index 1 from the file, together with the one
    // button control saved into it.
    EXPECT_EQ (manager.getController (1)->getName(), "Pads");
    EXPECT_EQ (manager.getController (1)->getNumControls(), 1);
}

TEST_F (ControllerDialogTest, ThePanelsCarryTheirNamesTextsAndLayout)
{
    DeviceRig d;
    MidiControllerSettings settings (*d.rig.dm, true);
    // The last argument is the controller being edited. Null leaves the panel with values to show
    // but nothing to apply them to.
    settings.setValues ("Desk", d.surfaceIn, d.surfaceOut, nullptr);
    pumpUntil ([&] { return settings.getInputId() == d.surfaceIn; });

    EXPECT_EQ (settings.getBounds(), juce::Rectangle<int> (0, 0, 400, 300));
    // Both boxes keep 10 pixels free on each side of the 400-pixel panel: 10 + 380 + 10.
    EXPECT_EQ (child<juce::ComboBox> (settings, "cmbMidiInput").getBounds(), juce::Rectangle<int> (10, 80, 380, 24));
    EXPECT_EQ (child<juce::ComboBox> (settings, "cmbMidiOutput").getBounds(), juce::Rectangle<int> (10, 128, 380, 24));
    EXPECT_EQ (child<juce::Component> (settings, "okButtons").getBounds(), juce::Rectangle<int> (170, 255, 225, 38));
    EXPECT_EQ (child<juce::TextButton> (settings, "saveButton").getTooltip(),
               "Save the hardware setup to a file so you can use it again in other projects");
    saveSnapshot (settings, "midi-controller-settings.png");

    // Without a controller OK only closes.
    settings.getOkCancelButtons().getOkButton().triggerClick();
    deliverMessages();   // the click arrives; nothing must happen

    NewControllerMenu menu (d.rig.manager(), *d.rig.dm);
    // The first button starts 5 pixels from the left and the last ends at 333 + 152 = 485, 5
    // pixels from the right edge.
    EXPECT_EQ (menu.getBounds(), juce::Rectangle<int> (0, 0, 490, 45));
    EXPECT_EQ (child<juce::TextButton> (menu, "newMidiController").getBounds(), juce::Rectangle<int> (5, 7, 152, 32));
    EXPECT_EQ (child<juce::TextButton> (menu, "newOSCcntroller").getBounds(), juce::Rectangle<int> (162, 8, 152, 32));
    EXPECT_EQ (child<juce::TextButton> (menu, "loadControllerButton").getBounds(), juce::Rectangle<int> (333, 7, 152, 32));
    EXPECT_EQ (child<juce::TextButton> (menu, "loadControllerButton").getTooltip(), "Load a controller from file");
    saveSnapshot (menu, "new-controller-menu.png");
}

//==============================================================================
TEST_F (ControllerDialogTest, LearningWhileTheInputEditorIsShownShowsTheLearnedMessageAndUnticksLearn)
{
    DeviceRig d;
    auto& midi = d.addMidiController();
    midi.setInputDevice (d.surfaceIn);
    auto& knob = *dynamic_cast<MidiControl*> (midi.createControl (QvControl::knob));
    // Channel 1, controller number 7, value 0. The editor should show the 7 in its number slider
    // and have the controller type ticked.
    knob.setMidiData (Msg::controllerEvent (1, 7, 0));

    auto component = midi.createInputEditor();
    auto& editor = dynamic_cast<MidiControllerInputEditor&> (*component);
    EXPECT_FALSE (editor.isEnabled());
    editor.setControl (&knob);
    EXPECT_TRUE (editor.isEnabled());

    auto& messages = editor.getMessageEditor();
    auto& number = child<juce::Slider> (messages, "msgNumberSlider");
    auto& channel = child<juce::ComboBox> (messages, "comboCh");
    // The value slider stays hidden both for this controller message and for the learned note
    // further down.
    EXPECT_FALSE (child<juce::Slider> (messages, "msgValueSlider").isVisible());
    EXPECT_TRUE (child<juce::ToggleButton> (messages, "msgTypeController").getToggleState());
    EXPECT_EQ ((int) number.getValue(), 7);

    editor.getLearnButton().triggerClick();
    // The click is delivered later, and the note must not come in before the control is learning,
    // or it would not be taken as the new message. Hence the wait for both the control and the
    // button.
    ASSERT_TRUE (pumpUntil ([&] { return knob.isLearning() && editor.getLearnButton().getToggleState(); }));

    d.layer.inject ("Surface", Msg::noteOn (5, 42, (juce::uint8) 90));
    ASSERT_TRUE (pumpUntil ([&] { return ! knob.isLearning(); }));
    // Waited for separately: the control may stop learning before the editor has been told and
    // unticks its button.
    ASSERT_TRUE (pumpUntil ([&] { return ! editor.getLearnButton().getToggleState(); }));

    // 94 is the note-on status 90 plus channel 5 counted from 0, 2a is note 42 and 5a is velocity
    // 90.
    EXPECT_EQ (hexOf (knob.getMidiData()), "94 2a 5a");
    EXPECT_TRUE (child<juce::ToggleButton> (messages, "msgTypeNoteOn").getToggleState());
    EXPECT_FALSE (child<juce::ToggleButton> (messages, "msgTypeController").getToggleState());
    EXPECT_EQ ((int) number.getValue(), 42);
    ASSERT_TRUE (pumpUntil ([&] { return channel.getSelectedId() == 5; }));
    EXPECT_FALSE (child<juce::Slider> (messages, "msgValueSlider").isVisible());
    saveSnapshot (editor, "midi-controller-input-editor.png");

    // Edits go into the control's message in place.
    child<juce::ToggleButton> (messages, "msgTypeProgramChange").triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return knob.getMidiData().isProgramChange(); }));
    // The number and the channel are kept and the velocity is dropped: "94 2a 5a" becomes "c4 2a",
    // because a program change has one data byte.
    EXPECT_EQ (hexOf (knob.getMidiData()), "c4 2a");

    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 600, 160));
    EXPECT_EQ (editor.getLearnButton().getBounds(), juce::Rectangle<int> (305, 124, 87, 24));

    // The controller leaves the input device before the editor and the rig go out of scope.
    midi.detachInputDevice();
}

TEST_F (ControllerDialogTest, TheInputEditorLetsGoOfAControlThatIsDeleted)
{
    DeviceRig d;
    auto& midi = d.addMidiController();
    auto* knob = dynamic_cast<MidiControl*> (midi.createControl (QvControl::knob));
    knob->setMidiData (Msg::controllerEvent (1, 7, 0));

    MidiControllerInputEditor editor;
    editor.setControl (knob);
    // Removing the controller destroys its control too, so the knob pointer dangles from here on.
    // The two checks below show that the editor has dropped it.
    d.rig.manager().removeController (&midi);

    EXPECT_EQ (editor.getControl(), nullptr);
    // The message editor works on the control's message in place, so it has to let go of that
    // message along with the control.
    EXPECT_EQ (editor.getMessageEditor().getMessage(), nullptr);

    // Clicks after the deletion reach nothing.
    child<juce::ToggleButton> (editor.getMessageEditor(), "msgTypeNoteOn").triggerClick();
    editor.getLearnButton().triggerClick();
    // The slider notifies at once while the two clicks above wait in the queue; the delivery after
    // it makes sure that all three have run.
    child<juce::Slider> (editor.getMessageEditor(), "msgNumberSlider").setValue (12.0, juce::sendNotificationSync);
    deliverMessages();

    editor.setControl (nullptr);
    EXPECT_FALSE (editor.isEnabled());
}

//==============================================================================
TEST_F (ControllerDialogTest, TheTransformationEditorShowsTheFlagsOfEachControlStyle)
{
    Rig rig;
    auto& midi = *dynamic_cast<MidiController*> (rig.manager().addController (std::make_unique<MidiController> (rig.manager())));

    // The flags say which of the four buttons each style shows. Toggle goes with buttons only,
    // Relative and Curve with knobs and faders, Reverse with all three.
    struct Case { int style; const char* name; bool reverse, toggle, relative, curve; };
    const Case cases[] = {
        { QvControl::knob, "knob", true, false, true, true },
        { QvControl::fader, "fader", true, false, true, true },
        { QvControl::button, "button", true, true, false, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* control = midi.createControl (c.style);
        // Set before the editor sees the control, so the ticked Reverse button and the label of 64
        // show that the editor reads the transform when the control is set.
        control->getTransform().setReversed (true);
        control->getTransform().setMaxInput (0.5f);

        ControlTransformationEditor editor;
        // MIDI mode comes before the control, so the input slider already runs from 0 to 127 when
        // it takes over the limits.
        editor.setMidiMode (true);
        editor.setControl (control);

        EXPECT_EQ (editor.getReverseButton().isVisible(), c.reverse);
        EXPECT_EQ (editor.getToggleButton().isVisible(), c.toggle);
        EXPECT_EQ (editor.getRelativeButton().isVisible(), c.relative);
        EXPECT_EQ (editor.getCurveButton().isVisible(), c.curve);
        EXPECT_TRUE (editor.getReverseButton().getToggleState());

        // Hidden buttons keep their slots: four equal places with 3-pixel gaps.
        EXPECT_EQ (editor.getButtonBar().getBounds(), juce::Rectangle<int> (2, 24, 360, 32));
        // The third slot starts at 2 * 90 + 1 = 181, also for the button style, where Relative
        // itself is hidden.
        EXPECT_EQ (editor.getRelativeButton().getBounds().getX(), 2 * (87 + 3) + 1);

        EXPECT_EQ (editor.getInputLoLabel().getText(), "0");
        EXPECT_EQ (editor.getInputHiLabel().getText(), "64");   // 0.5 of 127, snapped to a step
        EXPECT_EQ (editor.getOutputHiLabel().getText(), "1.00");

        // The snapped thumb is written back when the slider's message arrives.
        ASSERT_TRUE (pumpUntil ([&] { return control->getTransform().getMaxInput() == 64.0f / 127.0f; }));

        // A click on a shown flag goes into the control's own transform.
        auto& flag = c.style == QvControl::button ? editor.getToggleButton() : editor.getCurveButton();
        flag.triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return c.style == QvControl::button ? control->getTransform().isToggle()
                                                                          : control->getTransform().isExponential(); }));
        EXPECT_TRUE (flag.getToggleState());

        saveSnapshot (editor, juce::String ("transformation-editor-") + c.name + ".png");
    }
}

TEST_F (ControllerDialogTest, TheTransformationEditorLabelsFollowTheScaleAndTypedLimitsStayInRange)
{
    Rig rig;
    auto& surface = rig.addController (1);
    auto& control = surface.control (0);

    // A MIDI control on the 0 to 127 scale, another kind's control on it, an assignment's transform.
    struct Case { bool midi; bool wideScale; const char* lo; const char* hi; const char* typedHi; };
    const Case cases[] = {
        { true, true, "0", "127", "127" },
        { false, true, "0.00", "127.00", "127.00" },
        { false, false, "0.00", "1.00", "1.00" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.midi ? "midi " : "") + (c.wideScale ? "0..127" : "0..1"));
        ControlTransform transform;
        ControlTransformationEditor editor;

        // MIDI mode labels the 0 to 127 scale with whole numbers. Setting the same range by hand
        // keeps two decimals, as in "127.00". Without either, the slider stays on 0 to 1.
        if (c.midi)
            editor.setMidiMode (true);
        else if (c.wideScale)
            editor.getInputLimitSlider().setRange (0.0, 127.0, 1.0);

        if (c.wideScale)
            editor.setControl (&control);
        else
            editor.setTransform (&transform);

        // The transform the editor writes to: the control's own in the first two cases, the local
        // one in the third.
        auto& edited = c.wideScale ? control.getTransform() : transform;
        EXPECT_EQ (editor.getInputLoLabel().getText(), c.lo);
        EXPECT_EQ (editor.getInputHiLabel().getText(), c.hi);

        // Typed text beyond the range stops at its end; the label then reads it back.
        editor.getInputHiLabel().setText ("200", juce::sendNotificationSync);
        EXPECT_EQ (editor.getInputHiLabel().getText(), c.typedHi);
        // The transform stores limits on a 0 to 1 scale whatever the slider shows, so 127 of 127
        // and 1.00 both become 1.
        EXPECT_FLOAT_EQ (edited.getMaxInput(), 1.0f);

        // A lower limit above the upper one stops at it.
        editor.getInputHiLabel().setText (c.wideScale ? "100" : "0.6", juce::sendNotificationSync);
        editor.getInputLoLabel().setText (c.wideScale ? "120" : "0.9", juce::sendNotificationSync);
        // On the wide scale 120 stops at 100, so both stored limits are 100 / 127, about 0.787. On
        // the unit scale 0.9 stops at 0.6.
        EXPECT_EQ (editor.getInputLimitSlider().getMinValue(), editor.getInputLimitSlider().getMaxValue());
        EXPECT_FLOAT_EQ (edited.getMinInput(), edited.getMaxInput());

        // Text that is no number reads as 0.
        editor.getInputLoLabel().setText ("loud", juce::sendNotificationSync);
        EXPECT_EQ (editor.getInputLoLabel().getText(), c.lo);
        EXPECT_FLOAT_EQ (edited.getMinInput(), 0.0f);

        // The first two cases share one control, so the limits go back to the full range for the
        // next pass, which expects to start from it.
        edited.setMinInput (0.0f);
        edited.setMaxInput (1.0f);
    }

    // Output thumbs at 0.2 and 0.8 map the whole input onto that range.
    ControlTransform transform;
    ControlTransformationEditor editor;
    editor.setTransform (&transform);
    editor.getOutputLimitSlider().setMinAndMaxValues (0.2, 0.8, juce::sendNotificationSync);
    EXPECT_EQ (editor.getOutputLoLabel().getText(), "0.20");
    EXPECT_EQ (editor.getOutputHiLabel().getText(), "0.80");
    EXPECT_NEAR (transform.shapeInput (0.0f), 0.2f, 1.0e-6f);
    EXPECT_NEAR (transform.shapeInput (1.0f), 0.8f, 1.0e-6f);
    // The output follows 0.2 + 0.6 * input here, so the middle of the input stays in the middle:
    // 0.2 + 0.3 = 0.5.
    EXPECT_NEAR (transform.shapeInput (0.5f), 0.5f, 1.0e-6f);
}

TEST_F (ControllerDialogTest, AnAssignmentsTransformShowsTheLinkedFlagsAndKeepsItsOwn)
{
    Rig rig;
    auto& surface = rig.addController (1);
    auto& control = surface.control (0);
    auto& chain = rig.addChain();
    auto* assignment = rig.manager().getActiveMap()->assign (control, chain.getControllableId(), 0x3004);
    ASSERT_NE (assignment, nullptr);
    auto& own = assignment->getTransform();
    // The assignment has its own transform, linked to the control's. The editor below is given the
    // assignment's and has to take the link into account.
    ASSERT_EQ (own.getLink(), &control.getTransform());
    control.getTransform().setRelative (true);

    ControlTransformationEditor editor;
    editor.setTransform (&own);

    // All four flags show; the linked Relative is ticked.
    for (auto* b : { &editor.getReverseButton(), &editor.getToggleButton(), &editor.getRelativeButton(), &editor.getCurveButton() })
        EXPECT_TRUE (b->isVisible()) << b->getName();

    EXPECT_TRUE (editor.getRelativeButton().getToggleState());

    // Unticking it leaves it ticked (the link's), and the assignment's own flag stays off.
    editor.getRelativeButton().triggerClick();
    deliverMessages();
    EXPECT_TRUE (editor.getRelativeButton().getToggleState());
    // isRelative reports only the assignment's own flag, so it is false even though the linked
    // transform keeps the button ticked.
    EXPECT_FALSE (own.isRelative());

    // Curve goes into the assignment's transform only.
    editor.getCurveButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return own.isExponential(); }));
    EXPECT_FALSE (control.getTransform().isExponential());

    // None: thumbs at 0 and 1, nothing ticked.
    editor.setTransform (nullptr);
    EXPECT_EQ (editor.getInputLimitSlider().getMinValue(), 0.0);
    EXPECT_EQ (editor.getInputLimitSlider().getMaxValue(), 1.0);
    EXPECT_EQ (editor.getOutputLimitSlider().getMinValue(), 0.0);
    EXPECT_EQ (editor.getOutputLimitSlider().getMaxValue(), 1.0);

    for (auto* b : { &editor.getReverseButton(), &editor.getToggleButton(), &editor.getRelativeButton(), &editor.getCurveButton() })
        EXPECT_FALSE (b->getToggleState()) << b->getName();
}

TEST_F (ControllerDialogTest, TheTransformationEditorOutlivesTheControllerOfItsControl)
{
    Rig rig;
    auto& midi = *dynamic_cast<MidiController*> (rig.manager().addController (std::make_unique<MidiController> (rig.manager())));
    auto* fader = midi.createControl (QvControl::fader);

    // Declared after the rig and never told about the deletion by the test: the editor has to
    // notice it by itself.
    ControlTransformationEditor editor;
    editor.setMidiMode (true);
    editor.setControl (fader);
    ASSERT_EQ (editor.getTransform(), &fader->getTransform());

    // Deleted while the editor is open, with a slider message still on its way.
    editor.getInputLimitSlider().setMinAndMaxValues (10.0, 90.0, juce::sendNotificationAsync);
    // The controller removes itself from the manager and is destroyed, so neither it nor the fader
    // may be used afterwards.
    midi.deleteController();
    EXPECT_EQ (rig.manager().getNumControllers(), 0);
    EXPECT_EQ (editor.getControl(), nullptr);
    EXPECT_EQ (editor.getTransform(), nullptr);

    // Every edit now reaches nothing.
    deliverMessages();
    editor.getCurveButton().triggerClick();
    editor.getOutputLimitSlider().setMinAndMaxValues (0.3, 0.7, juce::sendNotificationSync);
    editor.getInputLoLabel().setText ("20", juce::sendNotificationSync);
    deliverMessages();
    // Without a transform the slider and the labels still follow each other; only the writing back
    // stops.
    EXPECT_EQ (editor.getOutputLoLabel().getText(), "0.30");
    EXPECT_EQ (editor.getInputLoLabel().getText(), "20");
}

#endif
