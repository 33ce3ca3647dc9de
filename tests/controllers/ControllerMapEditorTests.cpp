// The map side of the controllers window: the target tree's colours and click zones,
// only-if-selected, map presets from a row, and the list of controller maps.
// Call-out boxes open on the desktop, so these run under Xvfb.

#include <gtest/gtest.h>

#include "app/CommandIDs.h"
#include "app/UiComponent.h"
#include "controllers/ControllerMapListComp.h"
#include "controllers/ControllerMapPresetListBox.h"
#include "controllers/ControlTransformationEditor.h"
#include "ControllersWindowTestRig.h"
#include "engine/QvProcessorBase.h"

#if CORVANE_HAVE_TEST_PLUGINS

using namespace ControllersWindowTestRig;

namespace
{
    // Lists the parameter ids mapped to one control as text, for example "0 1 3", or an empty text
    // when there are none. The ids are sorted as numbers, so the order of the clicks does not
    // matter. The target is not part of the text, so equal ids on two targets look the same.
    juce::String assignmentsOf (ControllerMap& map, const QvControl& control)
    {
        juce::Array<int> found;

        for (int i = 0; i < map.getNumAssignments(); ++i)
            if (auto* a = map.getAssignment (i); a != nullptr && a->isControl (&control))
                found.add (a->getParameterId());

        found.sort();
        juce::StringArray texts;

        for (auto id : found)
            texts.add (juce::String (id));

        return texts.joinIntoString (" ");
    }
}

TEST_F (ControllersWindowTest, TreeRowsAreColouredByWhoIsMappedThere)
{
    Fixture f;
    auto& a = f.surface.control (0);
    auto& b = f.surface.control (1);
    const auto p = f.params->getControllableId();
    f.map().assign (a, p, 1);
    f.map().assign (b, p, 2);
    f.map().assign (b, p, QvProcessorBase::audioMuteId);
    f.showInMapMode();
    f.editor().getControlMapEditor().setControl (&a);

    // A parameterId of -1 stands for a row that is not a single parameter, such as a group or the
    // plug-in itself. A null rowName is turned into an empty text before the search.
    struct Case { const char* name; int parameterId; const char* rowName; juce::uint32 colour; };
    const Case cases[] = {
        { "mine",                  1, nullptr,              0xff99eb3f },
        { "another control's",     2, nullptr,              0xff4e7820 },
        { "nobody's",              0, nullptr,              0xff282828 },
        { "group with mine",      -1, "Plugin Parameters",  0xfffca525 },
        { "group of another's",   -1, "Processing State",   0xff4e7820 },
        { "plug-in with mine",    -1, nullptr,              0xfffca525 },
    };

    // The current control wins over others. "Plugin Parameters" holds a's parameter 1 and b's
    // parameter 2 and takes the colour for a mapping of a's. The plug-in row does the same,
    // although b is also mapped to the mute in "Processing State". That group has b's mapping
    // alone and so gets the other control's colour.
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* item = f.tree().findItem (p, c.parameterId, c.rowName != nullptr ? c.rowName : "");
        ASSERT_NE (item, nullptr);
        EXPECT_EQ (item->getBackgroundColour().getARGB(), c.colour);
        // The colour is checked twice, once as the item reports it and once as a painted pixel, so
        // a row that paints something else than it reports is noticed.
        EXPECT_EQ (paintRow (*item).getPixelAt (57, 2).getARGB(), c.colour);
    }

    // A group with nothing mapped below it is the brightened row colour.
    f.map().removeAssignmentsOfControl (&b);
    // Removing b's assignments also removes its mapping to the mute, the one mapping in this
    // group.
    auto* state = f.tree().findItem (p, -1, "Processing State");
    EXPECT_EQ (paintRow (*state).getPixelAt (57, 2).getARGB(), 0xff595959u);

    // Only a leaf mapped to the current control shows the light "Map" box and the
    // "Transform" box.
    auto* mine = f.tree().findItem (p, 1);
    auto* other = f.tree().findItem (p, 0);
    EXPECT_EQ (paintRow (*mine).getPixelAt (4, 3).getARGB(), 0xff646464u);
    EXPECT_EQ (paintRow (*other).getPixelAt (4, 3).getARGB(), 0xff3c3c3cu);
    // 302 pixels from the left lies in the "Transform" box. The unmapped row shows the plain row
    // colour at the same spot, so the box is missing there and not just darker.
    EXPECT_EQ (paintRow (*mine).getPixelAt (400 - 98, 3).getARGB(), 0xff3c3c3cu);
    EXPECT_EQ (paintRow (*other).getPixelAt (400 - 98, 3).getARGB(), 0xff282828u);
}

TEST_F (ControllersWindowTest, MapZoneClicksMoveAddAndRemoveTheCurrentControlsMappings)
{
    Fixture f;
    auto& a = f.surface.control (0);
    const auto p = f.params->getControllableId();
    const auto chainId = f.rig.chains().getChain (0)->getControllableId();
    f.map().assign (a, p, 2);
    f.showInMapMode();
    f.editor().getControlMapEditor().setControl (&a);

    // Calls the row's handler directly with a made-up mouse press, so x alone decides which zone
    // is hit. A failed ASSERT_NE leaves just this lambda, and the check after the call still runs.
    auto click = [&] (const juce::String& id, int parameter, float x, juce::ModifierKeys mods)
    {
        auto* item = f.tree().findItem (id, parameter);
        ASSERT_NE (item, nullptr);
        item->itemClicked (pressAt (f.tree(), x, 5.0f, mods));
    };

    // The cases build on each other and must stay in this order. Starting from "2", a plain click
    // on 1 replaces it, shift adds 3 and ctrl adds 0, which gives "0 1 3". Clicking the mapped 3
    // again takes away just that one. The last plain click drops both 0 and 1 for 2. The presses
    // at 10, 40 and 55 hit the map zone, the one at 150 does not.
    struct Case { const char* name; int parameter; float x; juce::ModifierKeys mods; const char* after; };
    const Case cases[] = {
        { "plain click moves",            1,  10.0f, left,      "1" },
        { "shift adds",                   3,  10.0f, shiftLeft, "1 3" },
        { "ctrl adds",                    0,  40.0f, ctrlLeft,  "0 1 3" },
        { "again removes only that",      3,  10.0f, left,      "0 1" },
        { "outside the zone does nothing", 2, 150.0f, left,     "0 1" },
        { "plain click moves again",      2,  55.0f, left,      "2" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        click (p, c.parameter, c.x, c.mods);
        EXPECT_EQ (assignmentsOf (f.map(), a), juce::String (c.after));
    }

    // A target that follows only while selected takes a plain click as an addition.
    f.map().setSelectMode (chainId, true, true);
    // The same plain click would have dropped parameter 2 for an ordinary target. The select mode
    // has to be set before the click, since it decides between moving and adding.
    click (chainId, QvProcessorBase::audioMuteId, 10.0f, left);
    EXPECT_EQ (assignmentsOf (f.map(), a), "2 " + juce::String (QvProcessorBase::audioMuteId));

    // Without a control or an active map nothing is mapped.
    f.editor().getControlMapEditor().setControl (nullptr);
    EXPECT_FALSE (f.tree().isEnabled());
    // toggleMapping() is called directly, past the disabled tree, to show that it refuses on its
    // own when there is no current control. The count stays at 2: parameter 2 and the chain's
    // mute.
    f.tree().toggleMapping (p, 0, true);
    EXPECT_EQ (f.map().countAssignmentsOfControl (&a), 2);

    // A group's map zone opens and closes it.
    auto* group = f.tree().findItem (p, -1, "Plugin Parameters");
    // The current control is still null here, so opening and closing a group does not depend on
    // having one.
    const bool wasOpen = group->isOpen();
    group->itemClicked (pressAt (f.tree(), 10.0f, 5.0f, left));
    EXPECT_NE (group->isOpen(), wasOpen);
}

TEST_F (ControllersWindowTest, OnlyIfSelectedIsOfferedForProcessorsNotForProgramCommands)
{
    Fixture f;
    f.showInMapMode();
    const auto chainId = f.rig.chains().getChain (0)->getControllableId();

    // Finds a row and takes over its component as the concrete type, or gives null if there is
    // none. The lambda returns a value, so it can use EXPECT_NE but not ASSERT_NE, which needs a
    // void function; callers check the result themselves.
    auto parentOf = [&] (const juce::String& id, int parameter, const juce::String& name)
    {
        auto* item = f.tree().findItem (id, parameter, name);
        EXPECT_NE (item, nullptr);
        auto component = item != nullptr ? item->createItemComponent() : nullptr;
        return std::unique_ptr<ControllerMapParentItem> (dynamic_cast<ControllerMapParentItem*> (component.release()));
    };

    // The command branch is found with parameter 0, unlike the processor rows, which use -1.
    // Saving and loading presets works for both; following the selection is offered for the chain
    // and not for the commands.
    auto commands = parentOf ("ProgramActions", 0, "Corvane Commands");
    ASSERT_NE (commands, nullptr);
    EXPECT_FALSE (commands->getSelectedModeButton().isVisible());
    EXPECT_TRUE (commands->getSaveButton().isVisible());
    EXPECT_TRUE (commands->getLoadButton().isVisible());

    auto chain = parentOf (chainId, -1, "Strings");
    ASSERT_NE (chain, nullptr);
    EXPECT_TRUE (chain->getSelectedModeButton().isVisible());
    EXPECT_EQ (chain->getSelectedModeButton().getButtonText(), "Only If Selected");
    EXPECT_FALSE (chain->getSelectedModeButton().getToggleState());

    // One click has to change both the map's mode for this target and the button's own state, so
    // that the row shows what the map holds.
    chain->buttonClicked (&chain->getSelectedModeButton());
    EXPECT_TRUE (f.map().isSelectMode (chainId));
    EXPECT_TRUE (chain->getSelectedModeButton().getToggleState());

    chain->setSize (400, 24);
    // The buttons are laid out from the right edge: 400 less a margin of 5 and a width of 100 puts
    // the first at 295. The two square ones, 24 wide, follow to its left at 271 and 247.
    EXPECT_EQ (chain->getSelectedModeButton().getBounds(), juce::Rectangle<int> (295, 0, 100, 24));
    EXPECT_EQ (chain->getLoadButton().getBounds(), juce::Rectangle<int> (271, 0, 24, 24));
    EXPECT_EQ (chain->getSaveButton().getBounds(), juce::Rectangle<int> (247, 0, 24, 24));

    // A parameter row has no buttons.
    auto* leaf = f.tree().findItem (f.params->getControllableId(), 0);
    EXPECT_EQ (leaf->createItemComponent(), nullptr);
}

TEST_F (ControllersWindowTest, ProgramCommandMappingsAreSavedAndAppliedAsPresetsToo)
{
    Fixture f;
    // Must exist before the tree is searched for a command, because "ProgramActions" has no rows
    // to click without it.
    UiComponent ui (f.rig.dm);   // brings the program commands
    auto& a = f.surface.control (0);
    f.showInMapMode();
    f.editor().getControlMapEditor().setControl (&a);

    auto* command = f.tree().findItem ("ProgramActions", CommandIDs::midiPanic);
    ASSERT_NE (command, nullptr);
    ASSERT_TRUE (command->hasRealTarget());
    command->itemClicked (pressAt (f.tree(), 10.0f, 5.0f, left));
    ASSERT_TRUE (f.map().hasAssignment (&a, "ProgramActions", CommandIDs::midiPanic));

    // component owns the row and has to stay alive as long as the plain pointer row is used.
    auto component = f.tree().findItem ("ProgramActions", 0, "Corvane Commands")->createItemComponent();
    auto* row = dynamic_cast<ControllerMapParentItem*> (component.get());
    ASSERT_NE (row, nullptr);
    f.answers.nameAnswer = "Panic Button";
    row->buttonClicked (&row->getSaveButton());
    ASSERT_EQ (f.surface.getPresets().getNumPresets(), 1);

    // The mapping is removed after saving, so finding it again at the end proves that the preset
    // brought it back. setTarget() comes before applyPresetAt(), which takes just a row index and
    // relies on the target set there.
    f.map().removeAssignmentsOfControl (&a);
    f.surface.getPresets().setTarget ("ProgramActions");
    f.surface.getPresets().applyPresetAt (0);
    EXPECT_TRUE (f.map().hasAssignment (&a, "ProgramActions", CommandIDs::midiPanic));
}

TEST_F (ControllersWindowTest, APresetSavedFromAPluginRowIsAppliedFromItsPopUp)
{
    Fixture f;
    auto& a = f.surface.control (0);
    const auto p = f.params->getControllableId();
    f.map().assign (a, p, 1);
    f.showInMapMode();
    f.editor().getControlMapEditor().setControl (&a);

    auto* item = f.tree().findItem (p, -1, f.params->getName());
    ASSERT_NE (item, nullptr);
    auto component = item->createItemComponent();
    auto* row = dynamic_cast<ControllerMapParentItem*> (component.get());
    ASSERT_NE (row, nullptr);

    f.answers.nameAnswer = "Pads";
    row->buttonClicked (&row->getSaveButton());
    EXPECT_EQ (f.answers.names, juce::StringArray ("New Preset Name"));
    ASSERT_EQ (f.surface.getPresets().getNumPresets(), 1);

    f.map().removeAssignmentsOfControl (&a);
    row->setSize (400, 24);

    row->buttonClicked (&row->getLoadButton());
    ControllerMapPresetListBox* popUp = nullptr;
    // The call-out is looked for while messages are pumped, since it need not be there when
    // buttonClicked() returns. The lambda also stores what it finds, so popUp is set once the wait
    // succeeds.
    ASSERT_TRUE (pumpUntil ([&] { return (popUp = findCallOutContent<ControllerMapPresetListBox>()) != nullptr; }));
    EXPECT_EQ (popUp->getTargetId(), p);
    EXPECT_EQ (popUp->getList().getModel()->getNumRows(), 1);

    popUp->getList().getModel()->listBoxItemDoubleClicked (0, pressAt (*popUp, 5.0f, 5.0f, left));
    EXPECT_TRUE (f.map().hasAssignment (&a, p, 1));

}

TEST_F (ControllersWindowTest, TheTreeKeepsItsOpenRowsWhenItIsBuiltAgain)
{
    Fixture f;
    f.showInMapMode();
    const auto p = f.params->getControllableId();
    auto* group = f.tree().findItem (p, -1, "Plugin Parameters");
    ASSERT_NE (group, nullptr);
    // Opens the group and each of its parents up to the root, so the whole path to it is open
    // before the rebuild.
    for (auto* item = (juce::TreeViewItem*) group; item != nullptr; item = item->getParentItem())
        item->setOpen (true);

    f.rig.manager().createMap();   // a change message of the manager rebuilds the tree
    // A different pointer for the same row shows that the tree was built anew. After that group is
    // only compared and not followed, because the old item may be gone; the open state has to be
    // carried over to the new item.
    ASSERT_TRUE (pumpUntil ([&] { return f.tree().findItem (p, -1, "Plugin Parameters") != group; }));

    auto* rebuilt = f.tree().findItem (p, -1, "Plugin Parameters");
    ASSERT_NE (rebuilt, nullptr);
    EXPECT_TRUE (rebuilt->isOpen());
}

TEST_F (ControllersWindowTest, TheTransformZoneOfAMappedRowOpensThatAssignmentsTransform)
{
    Fixture f;
    auto& a = f.surface.control (0);
    const auto p = f.params->getControllableId();
    auto* assignment = f.map().assign (a, p, 1);
    ASSERT_NE (assignment, nullptr);
    f.showInMapMode();
    f.editor().getControlMapEditor().setControl (&a);

    auto clickRight = [&] (int parameter)
    {
        auto* item = f.tree().findItem (p, parameter);
        // The zone is measured from the right edge of the row, so the click is placed 50 pixels
        // inside the actual width and not at a fixed x.
        const float width = (float) item->getItemPosition (false).getWidth();
        item->itemClicked (pressAt (f.tree(), width - 50.0f, 5.0f, left));
    };

    clickRight (0);   // not mapped here: no "Transform" box
    // A call-out that must not appear needs a wait too. Without these 50 milliseconds the check
    // could pass merely because it ran too early.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (findCallOutContent<ControlTransformationEditor>(), nullptr);
    EXPECT_EQ (assignmentsOf (f.map(), a), "1");

    clickRight (1);
    ControlTransformationEditor* editor = nullptr;
    ASSERT_TRUE (pumpUntil ([&] { return (editor = findCallOutContent<ControlTransformationEditor>()) != nullptr; }));
    // Compares addresses, not values: the editor has to work on the assignment's own transform,
    // since changes to a copy would not reach the mapping.
    EXPECT_EQ (editor->getTransform(), &assignment->getTransform());
    EXPECT_EQ (assignmentsOf (f.map(), a), "1");   // the click did not unmap
}

//==============================================================================
TEST_F (ControllersWindowTest, TheMapListCreatesRenamesDuplicatesAndDeletesAfterAsking)
{
    Fixture f;
    auto& manager = f.rig.manager();
    ControllerMapListComp list (manager, nullptr);
    list.setSize (300, 340);
    auto& box = list.getList();

    // Looks a button up by its component name and hands it to the list's handler, so no mouse
    // events or message loop are involved.
    auto press = [&] (const char* name)
    {
        auto* button = list.findButton (name);
        ASSERT_NE (button, nullptr);
        list.buttonClicked (button);
    };

    press ("createbutton");
    EXPECT_EQ (manager.getNumMaps(), 2);
    EXPECT_EQ (manager.getActiveMapIndex(), 0);

    // Nothing selected: rename and duplicate do nothing.
    press ("renameButton");
    press ("duplicateButton");
    EXPECT_TRUE (f.answers.names.isEmpty());
    EXPECT_EQ (manager.getNumMaps(), 2);

    // A ListBox keeps its own row count, so it must be told about the new map before row 1 can be
    // selected.
    box.updateContent();
    box.selectRow (1);
    f.answers.nameAnswer = "Encore";
    press ("renameButton");
    EXPECT_EQ (manager.getMap (1)->getName(), "Encore");
    press ("duplicateButton");
    ASSERT_EQ (manager.getNumMaps(), 3);
    EXPECT_EQ (manager.getMap (2)->getName(), "Encore Copy");

    // Delete asks; "No" keeps the map.
    f.rig.prompts.okAnswer = false;
    press ("deleteButton");
    EXPECT_TRUE (f.rig.prompts.questions.contains ("Remove Controller Map ?|Do you want to delete the selected controller map?|Yes|No"));
    EXPECT_EQ (manager.getNumMaps(), 3);

    // "Yes" deletes the selected, not active, map and makes the first one active.
    manager.setActiveMap (2);
    // The maps are now the default, "Encore" and "Encore Copy", with row 1 selected and index 2
    // active. Deleting takes the selected "Encore", so "Encore Copy" moves up to index 1. The
    // active map becomes index 0 even though the one active before was not deleted.
    f.rig.prompts.okAnswer = true;
    press ("deleteButton");
    EXPECT_EQ (manager.getNumMaps(), 2);
    EXPECT_EQ (manager.getMap (1)->getName(), "Encore Copy");
    EXPECT_EQ (manager.getActiveMapIndex(), 0);

    // With no row selected nothing goes, and the first map is made active.
    manager.setActiveMap (1);
    box.deselectAllRows();
    press ("deleteButton");
    EXPECT_EQ (manager.getNumMaps(), 2);
    EXPECT_EQ (manager.getActiveMapIndex(), 0);

    // The last map stays.
    box.selectRow (1);
    // Two maps are left. This press removes the second, and the press with row 0 selected is
    // refused, which leaves one.
    press ("deleteButton");
    box.selectRow (0);
    press ("deleteButton");
    EXPECT_EQ (manager.getNumMaps(), 1);
}

TEST_F (ControllersWindowTest, ADoubleClickedMapBecomesActiveAndIsBlueInEveryOpenList)
{
    Fixture f;
    auto& manager = f.rig.manager();
    manager.addControllerMap ("Live");
    // Both lists exist before the active map changes, so the second shows whether a list follows a
    // change made in another.
    ControllerMapListComp first (manager, nullptr), second (manager, nullptr);

    // Paints one row, not selected, into an empty transparent image and reads a pixel near its
    // right end. A result of 0 means that nothing was painted there, so a row without the active
    // colour is told apart from a blue one.
    auto rowColour = [] (ControllerMapListComp& list, int row)
    {
        juce::Image image (juce::Image::ARGB, 200, 22, true);
        juce::Graphics g (image);
        list.paintListBoxItem (row, g, 200, 22, false);
        return image.getPixelAt (190, 11).getARGB();
    };

    EXPECT_EQ (rowColour (first, 0), 0xff379bc0u);
    EXPECT_EQ (rowColour (first, 1), 0u);

    first.listBoxItemDoubleClicked (1, pressAt (first, 5.0f, 5.0f, left));
    EXPECT_EQ (manager.getActiveMapIndex(), 1);

    for (auto* list : { &first, &second })
    {
        EXPECT_EQ (rowColour (*list, 1), 0xff379bc0u);
        EXPECT_EQ (rowColour (*list, 0), 0u);
    }

    // Row 7 does not exist, so the double click must leave the active map as it was.
    first.listBoxItemDoubleClicked (7, pressAt (first, 5.0f, 5.0f, left));
    EXPECT_EQ (manager.getActiveMapIndex(), 1);

    // The quick-assign button switches learn mode (here without a command manager).
    first.buttonClicked (first.findButton ("quickAssignButton"));
    EXPECT_TRUE (manager.isInLearnMode());
    manager.setLearnMode (false);
}

#endif
