// The OSC controller's panels: the "New OSC Controller" dialog of the controller
// manager, the settings of an existing controller (OK applying only what changed,
// Cancel dropping, Reconnect with the stored values, ports and addresses refused with
// a reason), the address editor with Learn and "Learn Name", and their screenshots in
// build/artifacts/. Needs a display (run under Xvfb).

#include <gtest/gtest.h>

#include "OSCTestRig.h"
#include "common/ScopedSetting.h"
#include "controllers/OSCcontrollerInputEditor.h"
#include "controllers/OSCcontrollerSettings.h"
#include "engine/Identifiers.h"
#include "ui/CorvaneLook.h"

#if CORVANE_HAVE_TEST_PLUGINS

using namespace ControllerTestRig;
using namespace OSCTestRig;
using QvProjectTestRig::pumpUntil;

namespace
{
    class OSCcontrollerPanelTest : public QvProjectTestRig::ProjectTest {};

    // Searches depth first: a child's own name is tested before its subtree, and that subtree
    // before the next sibling, so with duplicate names the first in that order wins. The parent's
    // own name is not tested, and no match gives nullptr.
    juce::Component* find (juce::Component& parent, const juce::String& name)
    {
        for (auto* c : parent.getChildren())
        {
            if (c->getName() == name)
                return c;

            if (auto* inner = find (*c, name))
                return inner;
        }

        return nullptr;
    }

    // Throws instead of handing back null, so a renamed child stops the test with its name in the
    // message rather than a crash on a null reference.
    template <typename Type>
    Type& child (juce::Component& parent, const juce::String& name)
    {
        // The cast gives null both when no child has the name and when the first one found is of
        // another type, so one check covers both cases.
        auto* typed = dynamic_cast<Type*> (find (parent, name));

        if (typed == nullptr)
            throw std::runtime_error (("no child " + name).toStdString());

        return *typed;
    }

    // The false keeps the editor from announcing a change, so the tests that use this rely on the
    // panel reading its fields when it is confirmed.
    void type (juce::Component& panel, const juce::String& field, const juce::String& text)
    {
        child<juce::TextEditor> (panel, field).setText (text, false);
    }

    /** Clicks OK as the user does, inside a modal window, and gives the window's result
        (-1 while it stays open). */
    struct ModalHost
    {
        // The window does not own the content, so the caller has to keep the panel alive longer
        // than the host. The tests do this by declaring the host after the panel.
        explicit ModalHost (juce::Component& content)
        {
            window.setContentNonOwned (&content, true);
            window.setUsingNativeTitleBar (false);
            window.addToDesktop();
            window.setVisible (true);
            // The last false keeps the modal manager from deleting the window on dismissal, which
            // matters because it is a member here and not a heap object.
            window.enterModalState (false, juce::ModalCallbackFunction::create ([this] (int r) { result = r; }), false);
        }

        ~ModalHost()
        {
            // With false the check also counts a window that is modal but covered by another modal
            // one.
            if (window.isCurrentlyModal (false))
                window.exitModalState (0);

            // Takes the panel out without deleting it, since it belongs to the test.
            window.clearContentComponent();
        }

        void click (juce::Button& button)
        {
            // triggerClick only posts the click. The first round of messages runs the button's
            // handler, and the second lets a modal callback queued by that handler write the
            // result, so a single round could still read -1.
            button.triggerClick();
            deliverMessages();
            deliverMessages();
        }

        juce::DialogWindow window { "OSC", juce::Colour (0xffd3d3d3), true, false };
        int result = -1;
    };

    juce::TextButton& okButtonOf (OSCcontrollerSettings& settings)
    {
        return child<OkCancelButtons> (settings, "okButtons").getOkButton();
    }

    // The assertion inside only leaves this helper, so a test whose picture cannot be opened is
    // marked as failed but carries on.
    void saveShot (juce::Component& c, const char* fileName)
    {
        auto folder = juce::File (CORVANE_BUILD_DIR).getChildFile ("artifacts");
        folder.createDirectory();
        auto shot = folder.getChildFile (fileName);
        // FileOutputStream appends to an existing file, so without the delete a new picture would
        // land behind the old one and viewers would keep showing the old.
        shot.deleteFile();
        juce::FileOutputStream out (shot);
        ASSERT_TRUE (out.openedOk());
        // The scale of 2 doubles both sides, so a component of 600 by 110 gives a picture of 1200
        // by 220 pixels.
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (c.createComponentSnapshot (c.getLocalBounds(), true, 2.0f), out));
    }
}

//==============================================================================
TEST_F (OSCcontrollerPanelTest, NewControllerDialogCreatesAConnectedControllerOnOkAndNothingOnCancel)
{
    Rig rig;
    auto& manager = rig.manager();
    const auto inPort = freeUdpPort(), outPort = freeUdpPort();

    // Takes the place of the user: it gets the dialog's content, and its return value is taken as
    // the dialog's result, 1 for OK and 0 for Cancel. The reference cast throws if the manager
    // shows any other kind of content.
    rig.prompts.answerDialog = [&] (juce::Component& content)
    {
        auto& settings = dynamic_cast<OSCcontrollerSettings&> (content);
        EXPECT_EQ (child<juce::TextEditor> (settings, "controllerName").getText(), "New OSC Controller");
        EXPECT_EQ (child<juce::TextEditor> (settings, "inputPortEdit").getText(), "8000");
        EXPECT_EQ (child<juce::TextEditor> (settings, "outputPortEdit").getText(), "8001");
        EXPECT_EQ (child<juce::TextEditor> (settings, "listenEdit").getText(), "127.0.0.1");
        EXPECT_FALSE (child<juce::TextButton> (settings, "saveButton").isVisible());
        EXPECT_FALSE (child<juce::Label> (settings, "labelInput").isVisible());

        type (settings, "controllerName", "Tablet");
        type (settings, "ipEdit", "127.0.0.1");
        // Free ports replace the defaults 8000 and 8001 because the receiver is expected to be
        // really connected afterwards, and a fixed port may be taken on the machine running the
        // test.
        type (settings, "inputPortEdit", juce::String (inPort));
        type (settings, "outputPortEdit", juce::String (outPort));
        return settings.confirm() ? 1 : 0;
    };

    manager.createOscController();
    ASSERT_EQ (manager.getNumControllers(), 1);
    auto* created = dynamic_cast<OSCcontroller*> (manager.getController (0));
    ASSERT_NE (created, nullptr);
    // Comparing the whole list shows that exactly one dialog was opened, not only that this title
    // came up.
    EXPECT_EQ (rig.prompts.dialogs, juce::StringArray ({ "New OSC Controller" }));
    EXPECT_EQ (manager.getNumControllers(), 1);
    EXPECT_EQ (created->getName(), "Tablet");
    EXPECT_EQ (created->getInPort(), inPort);
    EXPECT_EQ (created->getOutPort(), outPort);
    EXPECT_EQ (created->getListenAddress(), "127.0.0.1");
    EXPECT_TRUE (created->isReceiverConnected());
    EXPECT_TRUE (created->isSenderConnected());

    // Gives the Cancel result without touching the content. The count must stay at the one
    // controller made before.
    rig.prompts.answerDialog = [] (juce::Component&) { return 0; };
    manager.createOscController();
    EXPECT_EQ (manager.getNumControllers(), 1);

    // The kind is known to loading too.
    juce::ValueTree t (IDs::HardwareController);
    created->saveToTree (t);
    // The tree was saved with the same input port, so the first controller lets go of it before
    // another one is made from that tree.
    created->disconnectReceiver();
    EXPECT_NE (dynamic_cast<OSCcontroller*> (manager.createControllerFromTree (t)), nullptr);
}

TEST_F (OSCcontrollerPanelTest, OkRefusesBadPortsAndAddressesWithAReasonAndStaysOpen)
{
    Rig rig;
    auto* controller = static_cast<OSCcontroller*> (rig.manager().addController (std::make_unique<OSCcontroller> (rig.manager())));
    const auto port = listenOnFreePort (*controller);
    ASSERT_NE (port, 0);
    auto settings = controller->createSettingsComponent();
    auto& panel = dynamic_cast<OSCcontrollerSettings&> (*settings);
    // Declared after the settings so that it is destroyed first and takes the panel out of its
    // window while the panel still exists.
    ModalHost host (panel);

    struct { const char* field; const char* text; const char* reason; } cases[] =
    {
        { "inputPortEdit",  "0",            "Ports must be whole numbers from 1 to 65535." },
        { "inputPortEdit",  "65536",        "Ports must be whole numbers from 1 to 65535." },
        { "outputPortEdit", "80a",          "Ports must be whole numbers from 1 to 65535." },
        { "outputPortEdit", "",             "Ports must be whole numbers from 1 to 65535." },
        { "listenEdit",     "localhost",    "Listen on: enter an IPv4 address such as 127.0.0.1." },
        { "allowEdit",      "10.0.0.1 x",   "Accept only from: enter IPv4 addresses separated by commas." },
    };

    for (auto& c : cases)
    {
        // Fills the panel afresh for each case, so that only the field typed next is wrong. A "0"
        // left over from the first case would otherwise give the port reason for the later address
        // cases too.
        panel.setValues ("Renamed", "127.0.0.1", port, 9000, controller);
        type (panel, c.field, c.text);
        host.click (okButtonOf (panel));
        EXPECT_EQ (host.result, -1) << c.text;
        EXPECT_EQ (panel.getError(), c.reason);
        // "Renamed" is a valid name in each case, so a name that is still empty shows that the
        // checks come before the first value is applied.
        EXPECT_EQ (controller->getName(), "") << "nothing applied";
        EXPECT_EQ (controller->getInPort(), port);
    }

    // An empty host address is accepted, unlike an empty port. This OK also needs the listen and
    // allow fields to be back to usable values, which shows that setValues resets them after the
    // last refused case.
    panel.setValues ("Renamed", "", port, 9000, controller);
    host.click (okButtonOf (panel));
    EXPECT_EQ (host.result, 1);
    EXPECT_EQ (panel.getError(), "");
    EXPECT_EQ (controller->getName(), "Renamed");
}

TEST_F (OSCcontrollerPanelTest, OkReconnectsOnlyTheSideThatChangedAndReconnectUsesStoredValues)
{
    Rig rig;
    auto* controller = static_cast<OSCcontroller*> (rig.manager().addController (std::make_unique<OSCcontroller> (rig.manager())));
    auto& fader = *static_cast<OSCcontrol*> (controller->createControl (QvControl::fader));
    fader.setAddress ("/f");
    const auto port = listenOnFreePort (*controller);
    ASSERT_NE (port, 0);
    // Two oscdump processes on separate ports let the test tell where the feedback goes once the
    // output port changes.
    OscDump first, second;
    controller->setHostIp ("127.0.0.1");
    ASSERT_TRUE (controller->setOutPort (first.port));

    // Proves that the receiver works by moving the fader over the socket. Each call needs a value
    // the fader does not hold yet, hence 0.1, 0.2 and 0.3, as a repeated one would pass without
    // any message arriving. The exact comparison works because the same 32-bit float travels both
    // ways.
    auto listening = [&] (float value)
    {
        send (port, juce::OSCMessage (juce::OSCAddressPattern ("/f"), value));
        return pumpUntil ([&] { return fader.getValue() == value; });
    };

    // Only the name: both sides keep their sockets (a backlog would survive, and the
    // sender's local port stays).
    {
        OSCcontrollerSettings panel (rig.dm.get(), true);
        // Starting from the controller's own values leaves the name typed next as the only
        // difference that OK can find.
        panel.setValues (controller->getName(), controller->getHostIp(), controller->getInPort(), controller->getOutPort(), controller);
        type (panel, "controllerName", "Only Renamed");
        ASSERT_TRUE (panel.confirm());
        EXPECT_EQ (controller->getName(), "Only Renamed");
        EXPECT_TRUE (listening (0.1f));
    }

    // Typing a new port and pressing Reconnect keeps the old port.
    {
        OSCcontrollerSettings panel (rig.dm.get(), true);
        panel.setValues (controller->getName(), controller->getHostIp(), controller->getInPort(), controller->getOutPort(), controller);
        type (panel, "inputPortEdit", juce::String (freeUdpPort()));
        // The button acts on the controller directly and confirm is not called, so the typed port
        // stays in the field and is not applied.
        child<juce::TextButton> (panel, "connectButton").triggerClick();
        deliverMessages();
        EXPECT_EQ (controller->getInPort(), port);
        EXPECT_TRUE (controller->isReceiverConnected());
        EXPECT_TRUE (listening (0.2f));
        EXPECT_EQ (child<juce::Label> (panel, "labelInput").getText(), "Controller > Corvane: Listening");
        EXPECT_EQ (child<juce::Label> (panel, "labelOutput").getText(), "Corvane > Controller : Connected");
    }

    // Only the output port: the sender goes to the new port, the receiver stays.
    {
        OSCcontrollerSettings panel (rig.dm.get(), true);
        // The new port goes in through setValues instead of being typed. It is the one value here
        // that differs from the controller.
        panel.setValues (controller->getName(), controller->getHostIp(), controller->getInPort(), second.port, controller);
        ASSERT_TRUE (panel.confirm());
        EXPECT_EQ (controller->getOutPort(), second.port);
        EXPECT_TRUE (controller->isReceiverConnected());
        EXPECT_TRUE (listening (0.3f));

        // A datagram sent before oscdump listens is simply lost, so the value must wait until the
        // process has shown that it is receiving.
        ASSERT_TRUE (second.waitForMarker ("/ready"));
        fader.sendValue (0.5f);
        // A marker that arrives after the value shows that oscdump has got that far, so the lines
        // can be checked without a fixed delay.
        ASSERT_TRUE (second.waitForMarker ("/after"));
        // Only the start of the line is compared, which leaves room for the trailing zeros of a
        // printed float.
        EXPECT_TRUE (second.hasLineStartingWith ("/f f 0.5"));
    }

    // Cancel leaves everything as it was.
    {
        OSCcontrollerSettings panel (rig.dm.get(), true);
        // The address and the ports 1 and 2 are all valid, so it is Cancel that keeps them out and
        // not the checks made on OK.
        panel.setValues ("Cancelled", "10.1.1.1", 1, 2, controller);
        ModalHost host (panel);
        host.click (child<OkCancelButtons> (panel, "okButtons").getCancelButton());
        EXPECT_EQ (host.result, 0);
        EXPECT_EQ (controller->getName(), "Only Renamed");
        EXPECT_EQ (controller->getInPort(), port);
        EXPECT_EQ (controller->getHostIp(), "127.0.0.1");
    }
}

TEST_F (OSCcontrollerPanelTest, InputEditorFollowsItsControlAndLearns)
{
    Rig rig;
    auto* controller = static_cast<OSCcontroller*> (rig.manager().addController (std::make_unique<OSCcontroller> (rig.manager())));
    auto* control = static_cast<OSCcontrol*> (controller->createControl (QvControl::knob));
    const auto port = listenOnFreePort (*controller);
    ASSERT_NE (port, 0);
    // A void value stands for the setting being absent, so the editor shows its default, with the
    // rename button switched on.
    ScopedSetting absent (IDs::renameOSCLearn, juce::var());

    auto editorComponent = controller->createInputEditor();
    auto& editor = dynamic_cast<OSCcontrollerInputEditor&> (*editorComponent);
    EXPECT_EQ (editor.getWidth(), 600);
    // With no control set there is no address to edit, so the editor is disabled until setControl
    // is called.
    EXPECT_FALSE (editor.isEnabled());
    EXPECT_TRUE (child<juce::ToggleButton> (editor, "renameButton").getToggleState());

    editor.setControl (control);
    auto& field = child<juce::TextEditor> (editor, "editAddress");
    EXPECT_TRUE (editor.isEnabled());
    EXPECT_EQ (field.getText(), "/Corvane");

    // Typed text is stored normalised while the field keeps it as typed.
    field.setText ("/Mixer/Fader1/", true);
    // TextEditor posts its change notification, so the control only hears of the text once
    // messages are delivered.
    deliverMessages();
    EXPECT_EQ (control->getAddress(), "/Mixer/Fader1");
    // Writing the stored form back would get in the way of typing: the slash after "/Mixer" would
    // disappear before "Fader1" could follow it.
    EXPECT_EQ (field.getText(), "/Mixer/Fader1/");

    auto& learn = child<juce::TextButton> (editor, "learnButton");
    learn.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return learn.getToggleState(); }));
    EXPECT_TRUE (control->isLearning());

    ASSERT_TRUE (oscsend (port, "/page1/rotary3", "i", { "1" }));
    // Waits for both the text and the button, as either may be the last to follow the control. The
    // last part of the learned address becomes the control's name.
    ASSERT_TRUE (pumpUntil ([&] { return field.getText() == "/page1/rotary3" && ! learn.getToggleState(); }));
    EXPECT_EQ (control->getName(), "rotary3");

    auto& rename = child<juce::ToggleButton> (editor, "renameButton");
    rename.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return ! rename.getToggleState(); }));
    // The fallback is true, so false can only come from a value that the click has stored.
    EXPECT_FALSE (AppSettings::get().getBoolValue (IDs::renameOSCLearn, true));

    // A control that goes away reads as none.
    controller->removeControl (control);
    // The editor is not given a null control here. It has to find out for itself that the one it
    // was showing is gone.
    editor.controlChanged();
    EXPECT_FALSE (editor.isEnabled());
    EXPECT_EQ (field.getText(), "");
}

TEST_F (OSCcontrollerPanelTest, AStoredUnusablePortLoadsTheControllerWithItsAssignmentsShownAsNotListening)
{
    // JUCE does not take ownership of the default look, so it is declared before the components
    // that use it and the default is set back before it goes out of scope.
    CorvaneLook look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    // One port just below the range, one above it and a negative one. The trace names the value in
    // use when a check fails.
    for (auto storedPort : { juce::var (0), juce::var (70000), juce::var (-1) })
    {
        SCOPED_TRACE (storedPort.toString());
        Rig rig;
        // The chain gives the assignment a target whose gain can be watched at the end of the
        // pass.
        auto& chain = rig.addChain();
        auto& manager = rig.manager();
        auto* controller = static_cast<OSCcontroller*> (manager.addController (std::make_unique<OSCcontroller> (manager)));
        controller->setName ("Stage Tablet");
        auto* fader = static_cast<OSCcontrol*> (controller->createControl (QvControl::fader));
        fader->setAddress ("/Mixer/Fader1");
        ASSERT_NE (manager.getActiveMap()->assign (*fader, chain.getControllableId(), 0x3005), nullptr);

        juce::ValueTree project ("Project");
        manager.saveToTree (project);

        // The bad port is written into the saved tree because the controller's own setter refuses
        // such values. A ValueTree is a handle to shared data, so changing the loop's copy changes
        // the project.
        for (auto stored : project.getChildWithName (IDs::HardwareControllers))
            stored.setProperty (IDs::OSCInPort, storedPort, nullptr);

        // Loading into the same manager replaces its controllers, as the count of one shows, so
        // the earlier controller and fader pointers are not used from here on.
        manager.loadFromTree (project);
        ASSERT_EQ (manager.getNumControllers(), 1);
        auto* loaded = dynamic_cast<OSCcontroller*> (manager.getController (0));
        ASSERT_NE (loaded, nullptr);
        ASSERT_EQ (loaded->getNumControls(), 1);
        auto* control = dynamic_cast<OSCcontrol*> (loaded->getControl (0));
        EXPECT_EQ (control->getAddress(), "/Mixer/Fader1");
        ASSERT_NE (manager.getActiveMap(), nullptr);
        // The lookup uses the reloaded control, so it fails if the assignment was dropped or still
        // points to the control from before the load.
        EXPECT_TRUE (manager.getActiveMap()->hasAssignment (control, chain.getControllableId(), 0x3005));
        EXPECT_FALSE (loaded->isReceiverConnected());

        auto settings = loaded->createSettingsComponent();
        auto& panel = dynamic_cast<OSCcontrollerSettings&> (*settings);
        EXPECT_EQ (child<juce::Label> (panel, "labelInput").getText(), "Controller > Corvane: Not Connected (no input port is set)");

        // Each pass would write the same picture file, so only the first one takes it.
        if (storedPort == juce::var (0))
        {
            juce::DialogWindow window ("OSC Controller Settings", juce::Colour (0xffd3d3d3), true, true);
            window.setUsingNativeTitleBar (false);
            window.setContentNonOwned (&panel, true);
            window.setTopLeftPosition (100, 100);
            window.setVisible (true);
            // A component counts as showing only when all its parents are visible and it is on the
            // desktop, so the picture waits for that.
            ASSERT_TRUE (pumpUntil ([&] { return panel.isShowing(); }));
            deliverMessages();
            saveShot (panel, "osc-controller-settings-no-port.png");
            // The panel belongs to the settings pointer, so it is taken out before the window is
            // destroyed.
            window.clearContentComponent();
        }

        // A valid port typed in: it listens, and its control moves the chain again.
        const auto port = freeUdpPort();
        type (panel, "inputPortEdit", juce::String (port));
        // OK checks both ports, so the output port needs a valid number as well, although only the
        // input side is of interest here.
        type (panel, "outputPortEdit", juce::String (freeUdpPort()));
        ASSERT_TRUE (panel.confirm()) << panel.getError();
        ASSERT_TRUE (loaded->isReceiverConnected());
        // The panel is filled again so that its status label shows the connection made by the OK
        // just before.
        panel.setValues (loaded->getName(), loaded->getHostIp(), loaded->getInPort(), loaded->getOutPort(), loaded);
        EXPECT_EQ (child<juce::Label> (panel, "labelInput").getText(), "Controller > Corvane: Listening");

        ASSERT_TRUE (send (port, juce::OSCMessage (juce::OSCAddressPattern ("/Mixer/Fader1"), 0.5f)));
        // A fader value of 0.5 has to come out as a gain of exactly 2.0 on the chain, so the whole
        // path from socket to control to assignment works after the repair.
        ASSERT_TRUE (pumpUntil ([&] { return chain.getOutputGain() == 2.0f; }));
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST_F (OSCcontrollerPanelTest, LeavesScreenshotsOfTheSettingsAndTheInputEditor)
{
    CorvaneLook look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    {
        // The inner block ends the life of the rig, the panels and the windows before the default
        // look is set back.
        Rig rig;
        auto* controller = static_cast<OSCcontroller*> (rig.manager().addController (std::make_unique<OSCcontroller> (rig.manager())));
        controller->setName ("Stage Tablet");
        auto* control = static_cast<OSCcontrol*> (controller->createControl (QvControl::fader));
        control->setAddress ("/Mixer/Fader1");
        ASSERT_NE (listenOnFreePort (*controller), 0);
        controller->setHostIp ("127.0.0.1");
        controller->setOutPort (freeUdpPort());

        auto settings = controller->createSettingsComponent();
        auto& panel = dynamic_cast<OSCcontrollerSettings&> (*settings);
        // The refused port is typed on purpose, so that the picture shows the panel with its error
        // text.
        type (panel, "inputPortEdit", "0");
        EXPECT_FALSE (panel.confirm());

        juce::DialogWindow window ("OSC Controller Settings", juce::Colour (0xffd3d3d3), true, true);
        // A native title bar is drawn by the system and would be missing from a component
        // snapshot. JUCE's own is part of the component.
        window.setUsingNativeTitleBar (false);
        window.setContentNonOwned (&panel, true);
        window.setTopLeftPosition (100, 100);
        window.setVisible (true);
        ASSERT_TRUE (pumpUntil ([&] { return panel.isShowing(); }));
        deliverMessages();
        saveShot (panel, "osc-controller-settings.png");
        window.clearContentComponent();

        // As the "New OSC Controller" dialog: no controller, no status, no save button.
        OSCcontrollerSettings fresh (rig.dm.get(), false);
        // The window is used again for the second panel, which is why the first was taken out
        // before this.
        window.setContentNonOwned (&fresh, true);
        ASSERT_TRUE (pumpUntil ([&] { return fresh.isShowing(); }));
        deliverMessages();
        saveShot (fresh, "osc-new-controller.png");
        window.clearContentComponent();

        auto editorComponent = controller->createInputEditor();
        auto& editor = dynamic_cast<OSCcontrollerInputEditor&> (*editorComponent);
        editor.setControl (control);
        // The size is set before the editor goes into its window, because the window then fits
        // itself to the content.
        editor.setSize (600, 110);
        juce::DialogWindow editorWindow ("OSC Address", juce::Colour (0xff3b3b3b), true, true);
        editorWindow.setUsingNativeTitleBar (false);
        editorWindow.setContentNonOwned (&editor, true);
        editorWindow.setTopLeftPosition (100, 100);
        editorWindow.setVisible (true);
        ASSERT_TRUE (pumpUntil ([&] { return editor.isShowing(); }));
        deliverMessages();
        // Unlike the two pictures before, this one takes the whole window with its title bar.
        saveShot (editorWindow, "osc-controller-input-editor.png");
        editorWindow.clearContentComponent();
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

#endif
