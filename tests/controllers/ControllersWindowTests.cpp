// The controllers window: the strip of controllers, the control list with its learn
// buttons, value bars and "Mapped" badges, the two modes, removing controls and
// controllers, and the commands that open it.

#include <gtest/gtest.h>

#include "app/CommandIDs.h"
#include "app/UiComponent.h"
#include "controllers/ControllerMapListComp.h"
#include "controllers/MidiController.h"
#include "controllers/MidiControllerInputEditor.h"
#include "controllers/MidiControllerSettings.h"
#include "controllers/NewControllerMenu.h"
#include "ControllersWindowTestRig.h"
#include "engine/LoopbackMidiPortLayer.h"
#include "engine/MidiHandler.h"

#if CORVANE_HAVE_TEST_PLUGINS

using namespace ControllersWindowTestRig;

namespace
{
    // Reads the names from the controller and not from the painted rows, so it shows the model's
    // state even before the list has refreshed. No controller gives an empty array.
    juce::StringArray rowNames (ControllerEditor& editor)
    {
        juce::StringArray names;

        if (auto* c = editor.getController())
            for (int i = 0; i < c->getNumControls(); ++i)
                names.add (c->getControl (i)->getName());

        return names;
    }

    // Samples the left end of the value bar: just right of the square at the row's start, near the
    // bottom edge. In a row 25 pixels high that is the point (30, 23). The result is 0 where
    // nothing has been painted, because the snapshot starts out transparent.
    juce::uint32 barPixel (ControlListItem& item)
    {
        return snapshotOf (item).getPixelAt (item.getHeight() + 5, item.getHeight() - 2).getARGB();
    }

    // Samples inside the badge, one row height in from the right edge and close to the top. Tests
    // compare it with the badge's green, so a change to the row's layout has to be followed here.
    juce::uint32 badgePixel (ControlListItem& item)
    {
        return snapshotOf (item).getPixelAt (item.getWidth() - item.getHeight(), 3).getARGB();
    }
}

// The surface starts with two knobs, so the three cases append at indexes 2, 3 and 4. Row 1 is
// selected beforehand, since row 0 is what setController picks by itself and would not show that
// the selection was kept.
TEST_F (ControllersWindowTest, AddButtonsAppendControlsNamedByStyleAndKeepTheSelectedRow)
{
    Fixture f;
    auto& editor = f.editor();
    EXPECT_FALSE (editor.isEnabled());   // no controller chosen yet

    editor.setController (&f.surface);
    EXPECT_TRUE (editor.isEnabled());
    EXPECT_EQ (editor.getControlList().getSelectedRow(), 0);
    EXPECT_EQ (editor.getControlEditor().getControl(), &f.surface.control (0));
    EXPECT_EQ (editor.getControlEditor().getNameEditor().getText(), "Knob");

    editor.getControlList().selectRow (1);
    struct Case { int style; const char* name; };
    for (auto c : { Case { QvControl::button, "Button" }, Case { QvControl::knob, "Knob" }, Case { QvControl::fader, "Fader" } })
    {
        SCOPED_TRACE (c.name);
        // The count before the click is also the index of the control that the click appends.
        const int before = f.surface.getNumControls();
        editor.buttonClicked (&editor.getAddButton (c.style));
        // The control is added during the click, but the list learns of it through a change
        // message, so the row count has to be waited for.
        ASSERT_TRUE (pumpUntil ([&] { return editor.getControlList().getModel()->getNumRows() == before + 1; }));
        EXPECT_EQ (rowNames (editor)[before], c.name);
        EXPECT_EQ (f.surface.getControl (before)->getStyle(), c.style);
        EXPECT_EQ (editor.getControlList().getSelectedRow(), 1);
    }

    // A controller with no controls: an empty list, nothing to edit, still enabled.
    auto& empty = f.rig.addController (0);
    // Whether the whole editor is enabled depends on having a controller; whether the control
    // editor is enabled depends on having a control. An empty controller separates the two.
    editor.setController (&empty);
    EXPECT_EQ (editor.getControlList().getModel()->getNumRows(), 0);
    EXPECT_EQ (editor.getControlEditor().getControl(), nullptr);
    EXPECT_FALSE (editor.getControlEditor().isEnabled());
    EXPECT_EQ (editor.getControlMapEditor().getControl(), nullptr);
    EXPECT_TRUE (editor.isEnabled());
}

TEST_F (ControllersWindowTest, RowsShowTheStyleLearnTheControlAndRenameAsTyped)
{
    Fixture f;
    auto& editor = f.editor();
    f.surface.control (1).setStyle (QvControl::button);
    editor.setController (&f.surface);

    auto* item = f.rowItem (0);
    ASSERT_NE (item, nullptr);
    EXPECT_TRUE (item->getLearnButton().isVisible());
    // The button is 50 wide with a gap of 2 to the right edge: in a row 300 wide it runs from 248
    // to 298.
    EXPECT_EQ (item->getLearnButton().getBounds(), juce::Rectangle<int> (item->getWidth() - 52, 0, 50, 25));

    // The control goes into learn mode during the click, while the button's lit state follows the
    // control's change message. That is why the first is checked at once and the second is waited
    // for.
    item->buttonClicked (&item->getLearnButton());
    EXPECT_TRUE (f.surface.control (0).isLearning());
    ASSERT_TRUE (pumpUntil ([&] { return item->getLearnButton().getToggleState(); }));

    f.surface.control (0).setLearning (false);
    ASSERT_TRUE (pumpUntil ([&] { return ! item->getLearnButton().getToggleState(); }));

    // Typing a name renames the control at once; an empty one is taken too.
    auto& name = editor.getControlEditor().getNameEditor();
    // The second argument makes the text editor tell its listeners, as typing does. They are told
    // asynchronously, hence the wait for the new name.
    name.setText ("Cutoff", true);
    EXPECT_TRUE (pumpUntil ([&] { return f.surface.control (0).getName() == "Cutoff"; }));
    name.setText ({}, true);
    EXPECT_TRUE (pumpUntil ([&] { return f.surface.control (0).getName().isEmpty(); }));

    // In map mode the Learn buttons go.
    editor.setMapMode (true);
    EXPECT_FALSE (f.rowItem (0)->getLearnButton().isVisible());
}

TEST_F (ControllersWindowTest, ValueBarsFollowAMidiControlDrivenThroughTheLoopbackPort)
{
    // Declared outside the block so that it outlives the fixture, whose MIDI handler opens its
    // ports through this layer.
    LoopbackMidiPortLayer layer;
    layer.setInputNames ({ "Surface" });
    layer.setOutputNames ({});

    {
        Fixture f;
        // Has to be in place before the input device is added, because the port named "Surface"
        // exists only in the loopback layer.
        MidiPortLayer::install (&layer);
        f.rig.openVirtual (2, 2);
        auto& handler = f.rig.dm->getMidiHandler();
        // The same id is given to the handler and to the controller; it is the link by which
        // messages from the port reach this controller.
        const int inputId = handler.getFirstFreeInputId (10);
        ASSERT_NE (handler.addInputDevice (0, inputId, "Surface", true), nullptr);

        auto& midi = *dynamic_cast<MidiController*> (f.rig.manager().addController (std::make_unique<MidiController> (f.rig.manager())));
        midi.setInputDevice (inputId);
        auto& fader = *dynamic_cast<MidiControl*> (midi.createControl (QvControl::fader));
        // Binds the fader to channel 1, controller 20. The 0 in this message is only a placeholder
        // value: the messages injected below match with 127 as well as with 0.
        fader.setMidiData (juce::MidiMessage::controllerEvent (1, 20, 0));

        f.editor().setController (&midi);
        auto* item = f.rowItem (0);
        ASSERT_NE (item, nullptr);
        EXPECT_EQ (barPixel (*item), 0u);

        // The 7-bit value is scaled to 0 to 1, so 127 arrives as exactly 1.0 and the equality test
        // is sound.
        layer.inject ("Surface", juce::MidiMessage::controllerEvent (1, 20, 127));
        ASSERT_TRUE (pumpUntil ([&] { return item->getLastValue() == 1.0f; }));
        EXPECT_EQ (barPixel (*item), 0xff379bc0u);
        // Samples the right end of the bar, left of the space kept for the buttons. With a row 400
        // wide and 25 high that is x = 322, a point that is coloured only when the bar is full.
        EXPECT_EQ (snapshotOf (*item).getPixelAt (item->getWidth() - 3 * item->getHeight() - 3, item->getHeight() - 2).getARGB(),
                   0xff379bc0u);   // full

        layer.inject ("Surface", juce::MidiMessage::controllerEvent (1, 20, 0));
        ASSERT_TRUE (pumpUntil ([&] { return item->getLastValue() == 0.0f; }));
        EXPECT_EQ (barPixel (*item), 0u);   // no bar at 0

        // Taken apart from the outside in: the editor lets go of the controller, the controller of
        // its device, and the handler of its ports, all while the layer is still installed. Only
        // then is the layer withdrawn, before the fixture itself goes.
        f.editor().setController (nullptr);
        midi.detachInputDevice();
        handler.removeAllInputDevices();
        MidiPortLayer::install (nullptr);
    }
}

TEST_F (ControllersWindowTest, AMidiControllerGetsItsInputEditorSettingsAndMidiScaledTransform)
{
    Fixture f;
    auto& midi = *dynamic_cast<MidiController*> (f.rig.manager().addController (std::make_unique<MidiController> (f.rig.manager())));
    auto* knob = midi.createControl (QvControl::knob);
    auto& editor = f.editor();
    auto& controlEditor = editor.getControlEditor();

    editor.setController (&midi);
    auto* input = dynamic_cast<MidiControllerInputEditor*> (editor.getInputEditor());
    ASSERT_NE (input, nullptr);
    // The input editor is a child of the control editor and sits at y = 32, pushing the transform
    // editor below it. For a kind without an input editor the transform editor takes that place
    // itself, as checked further down.
    EXPECT_EQ (input->getParentComponent(), &controlEditor);
    EXPECT_EQ (input->getControl(), knob);
    EXPECT_EQ (input->getY(), 32);
    EXPECT_EQ (controlEditor.getTransformEditor().getY(), input->getBottom());
    EXPECT_TRUE (controlEditor.getTransformEditor().isMidiMode());
    EXPECT_EQ (controlEditor.getTransformEditor().getControl(), knob);
    EXPECT_EQ (controlEditor.getTransformEditor().getInputLimitSlider().getMaximum(), 127.0);

    // Every refresh in create mode makes a fresh input editor for the selected control.
    juce::Component::SafePointer<juce::Component> first (input);
    // After this click input may be deleted, so it must not be used again. The safe pointer turns
    // null when the component goes, which a comparison of addresses could miss if the new editor
    // were allocated in the same place.
    editor.buttonClicked (&editor.getAddButton (QvControl::fader));
    ASSERT_TRUE (pumpUntil ([&] { return first == nullptr; }));
    // Still the knob: adding the fader leaves row 0 selected, and the new editor is made for the
    // selected control.
    EXPECT_EQ (dynamic_cast<MidiControllerInputEditor*> (editor.getInputEditor())->getControl(), knob);

    // Another kind: no MIDI scale for the labels, still 0 to 127 for the input limits.
    editor.setController (&f.surface);
    EXPECT_EQ (editor.getInputEditor(), nullptr);
    EXPECT_FALSE (controlEditor.getTransformEditor().isMidiMode());
    EXPECT_EQ (controlEditor.getTransformEditor().getInputLimitSlider().getMaximum(), 127.0);
    EXPECT_EQ (controlEditor.getTransformEditor().getInputLimitSlider().getInterval(), 1.0);
    EXPECT_EQ (controlEditor.getTransformEditor().getY(), 32);

    // The settings button opens the controller's settings; the add button the menu.
    editor.setController (&midi);
    // Call-out boxes are launched asynchronously, so their content is looked for while the message
    // loop runs. The first box is closed before the menu is opened.
    editor.buttonClicked (&editor.getSettingsButton());
    ASSERT_TRUE (pumpUntil ([&] { return findCallOutContent<MidiControllerSettings>() != nullptr; }));
    closeCallOuts();

    auto& strip = f.window->getList();
    strip.buttonClicked (&strip.getAddButton());
    ASSERT_TRUE (pumpUntil ([&] { return findCallOutContent<NewControllerMenu>() != nullptr; }));
}

TEST_F (ControllersWindowTest, MappedBadgesCountTheActiveMapsAssignmentsInMapModeOnly)
{
    Fixture f;
    auto& a = f.surface.control (0);
    const auto p = f.params->getControllableId();
    f.map().assign (a, p, 1);
    f.map().assign (a, p, 2);
    // Both assignments exist before the window shows the surface, so the first count comes from
    // building the rows and not from a change message.
    f.showInMapMode();

    auto* item = f.rowItem (0);
    ASSERT_NE (item, nullptr);
    EXPECT_EQ (item->getNumAssignments(), 2);
    EXPECT_EQ (badgePixel (*item), 0xff99eb3fu);
    EXPECT_EQ (f.rowItem (1)->getNumAssignments(), 0);
    // An unmapped row is only required not to be green, so the test does not depend on the row's
    // background colour.
    EXPECT_NE (badgePixel (*f.rowItem (1)), 0xff99eb3fu);

    // Mapping through the tree recounts (the control tells its change).
    f.tree().toggleMapping (p, 3, false);
    ASSERT_TRUE (pumpUntil ([&] { return item->getNumAssignments() == 3; }));

    // Another active map: its own assignments count.
    auto* other = f.rig.manager().createMap();
    // The row is looked up again on every poll from here on, so the check holds even if the
    // refresh replaces the row's component.
    f.rig.manager().setActiveMap (other);
    ASSERT_TRUE (pumpUntil ([&] { return f.rowItem (0)->getNumAssignments() == 0; }));

    // Going back to map 0 brings back its count of 3, which shows that switching maps hides
    // assignments without removing them.
    f.rig.manager().setActiveMap (0);
    ASSERT_TRUE (pumpUntil ([&] { return f.rowItem (0)->getNumAssignments() == 3; }));

    // Create mode draws no badge.
    f.editor().setMapMode (false);
    EXPECT_NE (badgePixel (*f.rowItem (0)), 0xff99eb3fu);
}

TEST_F (ControllersWindowTest, ClearMappingIsOfferedOnARightClickInMapModeOnly)
{
    Fixture f;
    auto& a = f.surface.control (0);
    auto& b = f.surface.control (1);
    const auto p = f.params->getControllableId();
    f.map().assign (a, p, 1);
    f.map().assign (b, p, 2);
    // Picks the first menu item in advance. If a menu came up where none is expected, the mapping
    // would be cleared and the count of 2 below would fail as well.
    f.answers.menuAnswer = 1;

    auto& editor = f.editor();
    editor.setController (&f.surface);
    auto& list = editor.getControlList();

    // In create mode a right-click still selects the control, but no menu is asked for.
    editor.listBoxItemClicked (1, pressAt (list, 5.0f, 30.0f, right));
    EXPECT_TRUE (f.answers.menus.isEmpty());
    EXPECT_EQ (editor.getControlEditor().getControl(), &b);
    EXPECT_EQ (f.map().getNumAssignments(), 2);

    editor.setMapMode (true);
    editor.listBoxItemClicked (0, pressAt (list, 5.0f, 5.0f, left));
    EXPECT_TRUE (f.answers.menus.isEmpty());
    EXPECT_EQ (editor.getControlMapEditor().getControl(), &a);

    editor.listBoxItemClicked (1, pressAt (list, 5.0f, 30.0f, right));
    // Compares the whole array, so it also proves that the left-click before it brought up no menu
    // and that this one had a single item.
    EXPECT_EQ (f.answers.menus, juce::StringArray ("Clear Mapping"));
    EXPECT_EQ (editor.getControlMapEditor().getControl(), &b);
    // The assignments are gone as soon as the click returns; only the badge waits for the change
    // message.
    EXPECT_EQ (f.map().countAssignmentsOfControl (&b), 0);
    EXPECT_EQ (f.map().countAssignmentsOfControl (&a), 1);
    ASSERT_TRUE (pumpUntil ([&] { return f.rowItem (1)->getNumAssignments() == 0; }));
}

TEST_F (ControllersWindowTest, RemoveControlAsksAndCancelKeepsIt)
{
    Fixture f;
    auto& editor = f.editor();
    editor.setController (&f.surface);
    auto& controlEditor = editor.getControlEditor();

    // The rig's prompts answer at once, so the question is asked and answered within buttonClicked
    // and the result can be checked on the next line.
    f.rig.prompts.okAnswer = false;
    controlEditor.buttonClicked (&controlEditor.getDeleteButton());
    EXPECT_TRUE (f.rig.prompts.questions.contains ("Remove Control|Do you want to remove the control Knob?||"));
    EXPECT_EQ (f.surface.getNumControls(), 2);
    EXPECT_NE (controlEditor.getControl(), nullptr);

    f.rig.prompts.okAnswer = true;
    controlEditor.buttonClicked (&controlEditor.getDeleteButton());
    EXPECT_EQ (f.surface.getNumControls(), 1);
    // The editor drops the control immediately, without waiting for the list to refresh, since the
    // control it was showing has been deleted.
    EXPECT_EQ (controlEditor.getControl(), nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return editor.getControlList().getModel()->getNumRows() == 1; }));
}

TEST_F (ControllersWindowTest, RemoveControllerAsksFirstAndEmptiesTheEditorThatShowedIt)
{
    Fixture f;
    auto& second = f.rig.addController (1);
    second.setName ("Pedals");
    // The name was set after the controller had been added, so the strip is told again before its
    // buttons are counted.
    f.rig.manager().sendChangeMessage();
    auto& strip = f.window->getList();
    ASSERT_TRUE (pumpUntil ([&] { return strip.getNumButtons() == 2; }));

    strip.buttonClicked (strip.getButton (0));
    EXPECT_EQ (f.editor().getController(), &f.surface);
    EXPECT_TRUE (strip.getButton (0)->getToggleState());
    EXPECT_FALSE (strip.getButton (1)->getToggleState());

    // A right-click offers the removal and asks before anything goes.
    f.answers.menuAnswer = 1;
    // The menu item is chosen but the question is refused, so this step shows that picking the
    // item alone removes nothing.
    f.rig.prompts.okAnswer = false;
    strip.getButton (0)->mouseDown (pressAt (*strip.getButton (0), 5.0f, 5.0f, right));
    EXPECT_EQ (f.answers.menus, juce::StringArray ("Remove Controller"));
    EXPECT_TRUE (f.rig.prompts.questions.contains ("Remove Controller|Do you want to remove the controller Surface?||"));
    EXPECT_EQ (f.rig.manager().getNumControllers(), 2);

    // Removing another controller leaves the editor and the ticks as they were.
    f.rig.prompts.okAnswer = true;
    // Button 1 stands for "Pedals", which the editor is not showing. Its mouseDown runs the menu,
    // the question and the removal, and the strip then drops the button on the change message.
    strip.getButton (1)->mouseDown (pressAt (*strip.getButton (1), 5.0f, 5.0f, right));
    ASSERT_TRUE (pumpUntil ([&] { return strip.getNumButtons() == 1; }));
    EXPECT_EQ (f.editor().getController(), &f.surface);
    EXPECT_TRUE (strip.getButton (0)->getToggleState());
    EXPECT_EQ (strip.getButton (0)->getButtonText(), "Surface");

    // Removing the shown one empties the editor.
    strip.getButton (0)->mouseDown (pressAt (*strip.getButton (0), 5.0f, 5.0f, right));
    // By now the strip has been rebuilt, so button 0 was fetched anew for this click and no
    // pointer from before the removal is kept.
    ASSERT_TRUE (pumpUntil ([&] { return strip.getNumButtons() == 0; }));
    EXPECT_EQ (f.rig.manager().getNumControllers(), 0);
    EXPECT_EQ (f.editor().getController(), nullptr);
    EXPECT_FALSE (f.editor().isEnabled());
    EXPECT_EQ (f.editor().getControlList().getModel()->getNumRows(), 0);
}

TEST_F (ControllersWindowTest, TheAddButtonStaysLastAndTheStripScrollsSideways)
{
    Fixture f;
    auto& strip = f.window->getList();
    auto& grid = strip.getGrid();
    EXPECT_EQ (grid.getCellHeight(), 60);
    EXPECT_EQ (grid.getCellWidth(), 84);

    for (int i = 0; i < 12; ++i)
        f.rig.addController (0).setName ("Unit " + juce::String (i + 1));

    f.rig.manager().sendChangeMessage();
    // The twelve units come after the fixture's own surface, which makes 13 buttons.
    ASSERT_TRUE (pumpUntil ([&] { return strip.getNumButtons() == 13; }));
    EXPECT_EQ (grid.getChildComponent (grid.getNumChildComponents() - 1), &strip.getAddButton());
    // The cells count from 0, so after 13 controllers the add button is in cell 13, at x = 1092.
    // The grid is 14 cells or 1176 wide, more than the window's 900, and that is what makes the
    // strip scroll.
    EXPECT_EQ (strip.getAddButton().getX(), 13 * 84);
    EXPECT_EQ (grid.getWidth(), 14 * 84);
    EXPECT_GT (grid.getWidth(), strip.getViewport().getViewWidth());
    // "Surface" has index 0, so the unit numbers and the button indexes agree: index 12 is "Unit
    // 12".
    EXPECT_EQ (strip.getButton (12)->getButtonText(), "Unit 12");
    EXPECT_EQ (strip.getButton (12)->getName(), "Button12");
}

TEST_F (ControllersWindowTest, TheModeButtonSwitchesSidesAndTheMapButtonNamesTheActiveMap)
{
    Fixture f;
    auto& editor = f.editor();
    editor.setMapMode (true);   // as "Map Controllers" opens it: still without a controller

    // The mode button names the side it leads to, not the one being shown: "Edit Hardware" in map
    // mode and "Map Controls" in create mode.
    EXPECT_EQ (editor.getModeButton().getButtonText(), "Edit Hardware");
    EXPECT_TRUE (editor.getMapButton().isVisible());
    EXPECT_EQ (editor.getMapButton().getButtonText(), "Default Controller Map");
    EXPECT_FALSE (editor.isEnabled());
    EXPECT_TRUE (editor.getControlMapEditor().isVisible());
    EXPECT_FALSE (editor.getControlEditor().isVisible());
    EXPECT_FALSE (editor.getAddButton (QvControl::knob).isVisible());

    f.rig.manager().addControllerMap ("Encore");
    f.rig.manager().setActiveMap (1);
    // The button's text follows the manager's change message, so it is waited for, while the
    // effects of setMapMode above are there at once.
    ASSERT_TRUE (pumpUntil ([&] { return editor.getMapButton().getButtonText() == "Encore"; }));

    editor.setController (&f.surface);
    EXPECT_EQ (editor.getControlMapEditor().getControlLabel().getText(), "Mapping For Knob");
    editor.buttonClicked (&editor.getModeButton());
    EXPECT_FALSE (editor.isMapMode());
    EXPECT_EQ (editor.getModeButton().getButtonText(), "Map Controls");
    EXPECT_FALSE (editor.getMapButton().isVisible());
    EXPECT_TRUE (editor.getAddButton (QvControl::fader).isVisible());
    EXPECT_TRUE (editor.getControlEditor().isVisible());

    // The map button opens the map list.
    editor.setMapMode (true);
    editor.buttonClicked (&editor.getMapButton());
    ASSERT_TRUE (pumpUntil ([&] { return findCallOutContent<ControllerMapListComp>() != nullptr; }));

    // Clearing the control directly on the map side changes its label straight away, with no
    // message loop in between.
    f.editor().getControlMapEditor().setControl (nullptr);
    EXPECT_EQ (editor.getControlMapEditor().getControlLabel().getText(), "No Control Selected");
}

TEST_F (ControllersWindowTest, EditAndMapControllersOpenTheDialogInTheirModes)
{
    Fixture f;
    UiComponent ui (f.rig.dm);

    struct Case { juce::CommandID command; bool mapMode; };
    for (auto c : { Case { CommandIDs::editControllers, false }, Case { CommandIDs::mapControllers, true } })
    {
        SCOPED_TRACE (c.mapMode ? "map" : "create");
        // perform only reports that the command was handled. The dialog may appear later, so the
        // desktop is searched until it is there.
        EXPECT_TRUE (ui.perform (juce::ApplicationCommandTarget::InvocationInfo (c.command)));

        juce::DialogWindow* dialog = nullptr;
        ASSERT_TRUE (pumpUntil ([&]
        {
            for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
                if (auto* d = dynamic_cast<juce::DialogWindow*> (juce::Desktop::getInstance().getComponent (i)))
                    if (d->getName() == "Hardware Controllers")
                        dialog = d;

            return dialog != nullptr;
        }));

        auto* window = dynamic_cast<ControllersWindow*> (dialog->getContentComponent());
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getEditor().isMapMode(), c.mapMode);
        EXPECT_TRUE (dialog->isCurrentlyModal());

        // Closing deletes the dialog and its content, so dialog and window must not be used after
        // the click. The safe pointer is what tells when it has really gone, before the next case
        // looks for a dialog of its own.
        juce::Component::SafePointer<juce::DialogWindow> open (dialog);
        window->buttonClicked (&window->getCloseButton());
        ASSERT_TRUE (pumpUntil ([&] { return open == nullptr; }));
    }
}

TEST_F (ControllersWindowTest, ADialogStillOpenWhenTheMainContentGoesIsClosedWithIt)
{
    Fixture f;
    auto ui = std::make_unique<UiComponent> (f.rig.dm);
    ui->showControllersWindow (true);

    // Assigned inside the polling loop and read after the UI has been destroyed, so it has to be a
    // pointer that turns null by itself when the dialog is deleted.
    juce::Component::SafePointer<juce::DialogWindow> open;
    ASSERT_TRUE (pumpUntil ([&]
    {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* d = dynamic_cast<juce::DialogWindow*> (juce::Desktop::getInstance().getComponent (i)))
                open = d;

        return open != nullptr;
    }));

    ui.reset();
    // Checked without running the message loop: the dialog must already be gone when the
    // destructor returns, not some time afterwards.
    EXPECT_EQ (open, nullptr);
    // Runs whatever is still queued while the fixture is alive, so a late message that touched the
    // deleted UI would show up in this test and not in a later one.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

TEST_F (ControllersWindowTest, TheMapListRunsQuickAssignAndMapControllersThroughTheCommands)
{
    Fixture f;
    juce::ApplicationCommandManager commands;
    UiComponent ui (f.rig.dm, &commands);
    // The commands look for their target from here. Without it, the list's buttons would have no
    // UiComponent to carry them out.
    commands.setFirstCommandTarget (&ui);

    // The box owns the list, and with no parent given it opens on the desktop. The list therefore
    // has to be found again through the open call-outs.
    juce::CallOutBox::launchAsynchronously (std::make_unique<ControllerMapListComp> (f.rig.manager(), &commands),
                                            { 100, 100, 20, 20 }, nullptr);
    ControllerMapListComp* list = nullptr;
    ASSERT_TRUE (pumpUntil ([&] { return (list = findCallOutContent<ControllerMapListComp>()) != nullptr; }));

    auto* quickAssign = list->findButton ("quickAssignButton");
    EXPECT_EQ (quickAssign->getCommandID(), CommandIDs::quickAssign);
    EXPECT_TRUE (quickAssign->getTooltip().contains ("Quick-Assign"));
    // triggerClick posts the click, so learn mode is waited for. It is switched off again before
    // the next button is tried.
    quickAssign->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return f.rig.manager().isInLearnMode(); }));
    f.rig.manager().setLearnMode (false);

    list->buttonClicked (list->findButton ("mapEditorButton"));
    juce::DialogWindow* dialog = nullptr;
    ASSERT_TRUE (pumpUntil ([&]
    {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* d = dynamic_cast<juce::DialogWindow*> (juce::Desktop::getInstance().getComponent (i)))
                dialog = d;

        // Waits for both halves: the dialog has opened and the call-out has closed. The list went
        // with its box, so it must not be used after this point.
        return dialog != nullptr && findCallOuts().isEmpty();
    }));

    auto* window = dynamic_cast<ControllersWindow*> (dialog->getContentComponent());
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->getEditor().isMapMode());

    juce::Component::SafePointer<juce::DialogWindow> open (dialog);
    window->buttonClicked (&window->getCloseButton());
    ASSERT_TRUE (pumpUntil ([&] { return open == nullptr; }));
}

TEST_F (ControllersWindowTest, AnOscControlDrivesItsRowsValueBar)
{
    Fixture f;
    juce::ValueTree probe ("Controller");
    probe.setProperty ("ControllerType", "OSC Controller", nullptr);

    // Binding to port 0 lets the system pick a free port. The socket is shut down again so that
    // the controller can bind that same number.
    juce::DatagramSocket portFinder;
    ASSERT_TRUE (portFinder.bindToPort (0, "127.0.0.1"));
    const int port = portFinder.getBoundPort();
    portFinder.shutdown();

    probe.setProperty ("ControllerName", "Tablet", nullptr);
    probe.setProperty ("OSCInPort", port, nullptr);
    probe.setProperty ("OSCOutPort", port + 1, nullptr);
    probe.setProperty ("OSChostIp", "127.0.0.1", nullptr);

    auto* osc = f.rig.manager().createControllerFromTree (probe);

    // The controller is made from its type name, so a null result here means that the kind cannot
    // be built; the test is then skipped and not failed.
    if (osc == nullptr)
        GTEST_SKIP() << "no \"OSC Controller\" kind is registered with the controller manager in this build";

    auto* fader = osc->createControl (QvControl::fader);
    ASSERT_NE (fader, nullptr);
    f.editor().setController (osc);
    auto* item = f.rowItem (0);
    ASSERT_NE (item, nullptr);

    // UDP: a datagram may be lost, so a few are sent, each waited for.
    bool moved = false;

    for (int attempt = 0; attempt < 3 && ! moved; ++attempt)
    {
        juce::ChildProcess send;
        // The message comes from a separate process, the oscsend command line tool, which has to
        // be installed for the test to pass. It sends a single float of 0.5 to the controller's
        // input port.
        ASSERT_TRUE (send.start (juce::StringArray { "oscsend", "127.0.0.1", juce::String (port), "/Corvane", "f", "0.5" }));
        send.waitForProcessToFinish (10000);
        // Any value above 0 counts as arrived. The loop ends with the first message that gets
        // through, and only three misses in a row fail the test.
        moved = pumpUntil ([&] { return item->getLastValue() > 0.0f; });
    }

    ASSERT_TRUE (moved);
    EXPECT_EQ (barPixel (*item), 0xff379bc0u);
}

#endif
