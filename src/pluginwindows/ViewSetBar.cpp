/*
 * Shows the window manager's view sets as a strip of buttons and, on demand, as a grid in a
 * call-out, with button i standing for set i in both. Clicks recall a set, and right clicks open a
 * menu whose answer runs through runMenuItem into the shared runSetItem. The bar follows the
 * manager's change messages, while the grid refreshes itself after its own actions. When sets are
 * added or removed, rebuildButtons has to match the button count before updateButtons sets names
 * and the lit button.
 */
#include "pluginwindows/ViewSetBar.h"
#include "ui/ShowThroughBoxes.h"

#include "pluginwindows/PluginWindowManager.h"
#include "ui/CorvaneIcons.h"
#include "ui/ThemeColours.h"
#include "ui/WidgetPrompts.h"

namespace
{
    const char* const recallTooltip = "Recall View Set, right click for options";

    void setIcon (IconButton& button, CorvaneIcons::Id id)
    {
        auto icon = CorvaneIcons::createDrawable (id);
        button.setImages (icon.get());
    }

    // Shared by the bar and the grid: rename, renumber, clone and delete of one set; then
    // done, which the owner uses to update its buttons. The name boxes show without
    // waiting: their answer does nothing once the owner or the set is gone.
    void runSetItem (juce::Component& owner, PluginWindowManager& windows, int itemId, int index,
                     std::function<void()> done)
    {
        auto* set = windows.getViewSet (index);

        // With no set at the index nothing happens, and done is not called either.
        if (set == nullptr)
            return;

        // Both are held weakly because the name boxes answer later, when the component or the set
        // may have been deleted.
        const juce::Component::SafePointer<juce::Component> safeOwner (&owner);
        const juce::WeakReference<ViewSet> target (set);
        // A plain pointer for the later answer to copy; it is used only after the owner is found
        // alive, so the manager has to outlive the owner.
        auto* windowsOfOwner = &windows;

        // Rename and renumber return at once and leave done to their answer; clone and delete
        // finish here and reach the done call at the end.
        switch (itemId)
        {
            case ViewSetBar::renameItem:
                WidgetPrompts::get().askForNameAsync ({ "Rename View Set", "View Set Name:" }, set->getName(),
                                                      [safeOwner, target, done] (bool accepted, const juce::String& name)
                {
                    auto* s = target.get();

                    if (! accepted || safeOwner == nullptr || s == nullptr)
                        return;

                    s->setName (name);
                    done();
                });
                return;

            case ViewSetBar::renumberItem:
                WidgetPrompts::get().askForNameAsync ({ "Change View Set Number", "New number:" }, juce::String (index + 1),
                                                      [safeOwner, target, windowsOfOwner, done] (bool accepted, const juce::String& number)
                {
                    auto* s = target.get();

                    if (! accepted || safeOwner == nullptr || s == nullptr)
                        return;

                    // Not a number, or beyond the list: the set goes to the end.
                    const int n = number.trim().containsOnly ("0123456789") ? number.getIntValue() : 0;
                    // Typed numbers start at 1 and list indices at 0: "3" passes 2, while "-2",
                    // "x" or an empty answer give n = 0 and pass -1.
                    windowsOfOwner->moveViewSet (s, n - 1);
                    done();
                });
                return;

            case ViewSetBar::cloneItem:
                windows.copyViewSet (set);
                break;

            case ViewSetBar::deleteItem:
                windows.removeViewSet (set);
                break;

            default:
                return;
        }

        done();
    }
}

//==============================================================================
ViewSetBar::ViewSetBar (PluginWindowManager* manager, juce::ApplicationCommandManager* commands)
    : windowManager (manager),
      commandManager (commands)
{
    setName ("viewSetBar");

    toggleButton.setComponentID ("viewToggleButton");
    addButton.setComponentID ("addViewSetButton");
    dropDownButton.setComponentID ("dropDownButton");
    toggleButton.setName ("viewToggleButton");
    addButton.setName ("addViewSetButton");
    dropDownButton.setName ("dropDownButton");

    setIcon (toggleButton, CorvaneIcons::Id::editor);
    setIcon (addButton, CorvaneIcons::Id::add);
    setIcon (dropDownButton, CorvaneIcons::Id::options);
    toggleButton.setColour (IconButton::backgroundColourId, ThemeColours::alert);
    addButton.setColour (IconButton::backgroundColourId, ThemeColours::green);

    // A button either triggers its command or reports to buttonClicked. Doing both would act twice
    // on one click, so toggling would cancel itself out.
    if (commandManager != nullptr)
    {
        toggleButton.setCommandToTrigger (commandManager, PluginWindowManager::toggleAllPluginWindowsCommand, true);
        addButton.setCommandToTrigger (commandManager, PluginWindowManager::addViewSetCommand, true);
    }
    else
    {
        toggleButton.addListener (this);
        addButton.addListener (this);
    }

    // This button has no command, so it reports to buttonClicked in both cases.
    dropDownButton.addListener (this);

    addAndMakeVisible (toggleButton);
    addAndMakeVisible (addButton);
    addAndMakeVisible (dropDownButton);

    if (windowManager != nullptr)
        windowManager->addChangeListener (this);

    rebuildButtons();
    updateButtons();
    // Changing the size calls resized, which lays the buttons out again for the real width; the
    // call inside rebuildButtons ran while the bar still had no size.
    setSize (600, 400);
}

ViewSetBar::~ViewSetBar()
{
    // The manager would otherwise call a deleted bar on its next change, so it must still exist at
    // this point.
    if (windowManager != nullptr)
        windowManager->removeChangeListener (this);
}

void ViewSetBar::rebuildButtons()
{
    // Keeps the buttons that can stay: going from five sets to three drops the last two, going
    // back adds two at the end. This works because a button holds nothing of its set but texts,
    // which are rewritten below. Without a manager the count is 0 and all set buttons go.
    const int numSets = windowManager != nullptr ? windowManager->getNumViewSets() : 0;

    while (viewSetButtons.size() > numSets)
        viewSetButtons.removeLast();

    while (viewSetButtons.size() < numSets)
    {
        auto* button = viewSetButtons.add (new FlatButton ("button", {}, juce::translate (recallTooltip)));
        button->setColour (juce::TextButton::buttonOnColourId, ThemeColours::highlight);
        button->addListener (this);
        // The button listener only reports clicks; the mouse listener brings the button's mouse
        // events to mouseUp, which needs them for the right-click menu.
        button->addMouseListener (this, false);
        addAndMakeVisible (button);
    }

    for (int i = 0; i < numSets; ++i)
    {
        viewSetButtons.getUnchecked (i)->setButtonText (windowManager->getViewSet (i)->getName());
        viewSetButtons.getUnchecked (i)->setCornerText (juce::String (i + 1));
    }

    // New buttons have no bounds until the layout runs.
    resized();

    // They stay above set buttons that reach under them.
    toggleButton.toFront (false);
    dropDownButton.toFront (false);
}

void ViewSetBar::updateButtons()
{
    if (windowManager == nullptr)
        return;

    for (int i = 0; i < viewSetButtons.size(); ++i)
    {
        auto* button = viewSetButtons.getUnchecked (i);

        if (auto* set = windowManager->getViewSet (i))
            button->setButtonText (set->getName());

        // No notification, since a click message would reach buttonClicked and recall a set during
        // a mere refresh.
        button->setToggleState (false, juce::dontSendNotification);
    }

    // The array gives null for an index out of range, so without a valid current set no button is
    // lit.
    if (auto* current = viewSetButtons[windowManager->getCurrentViewSetIndex()])
        current->setToggleState (true, juce::dontSendNotification);
}

void ViewSetBar::showAllViewSets()
{
    if (windowManager == nullptr)
        return;

    auto grid = std::make_unique<ViewSetGrid> (windowManager);
    // The first call only fixes the width; the second derives the height from it and from the
    // buttons the grid's constructor has made.
    grid->setSize (getWidth(), 400);
    grid->setSize (getWidth(), ViewSetGrid::getHeightFor (grid->getWidth(), grid->getNumButtons()));

    // A bar that is not on screen has no useful screen bounds to attach to; the grid is then
    // deleted on return.
    if (isShowing())
        ShowThroughBoxes::launchCallOut (std::move (grid), getScreenBounds(), nullptr);
}

void ViewSetBar::runMenuItem (int itemId, int index)
{
    if (windowManager == nullptr)
        return;

    // The plain this is enough here, because the delayed answers in runSetItem check that the bar
    // still exists before they call done.
    runSetItem (*this, *windowManager, itemId, index, [this, itemId]
    {
        // A new name changes neither the number nor the order of the sets, so updateButtons alone
        // covers it.
        if (itemId != renameItem)
            rebuildButtons();

        updateButtons();
    });
}

void ViewSetBar::mouseUp (const juce::MouseEvent& e)
{
    // A click on the bar's own free area, with whichever mouse button, opens the grid; events from
    // set buttons go on to the menu below.
    if (e.eventComponent == this)
    {
        showAllViewSets();
        return;
    }

    if (! e.mods.isRightButtonDown())
        return;

    // Another kind of component casts to null, which is not in the array, so the index is -1.
    const int index = viewSetButtons.indexOf (dynamic_cast<FlatButton*> (e.eventComponent));

    if (index < 0)
        return;

    juce::PopupMenu menu;
    menu.addItem (renameItem, "Rename View Set");
    menu.addItem (renumberItem, "Renumber View Set");
    menu.addItem (cloneItem, "Clone View Set");
    menu.addItem (deleteItem, "Delete View Set");

    // The menu shows without waiting: the bar may be gone by the answer.
    WidgetPrompts::get().showMenuAsync (menu, juce::PopupMenu::Options().withTargetComponent (e.eventComponent).withMousePosition(),
                                        [safeThis = juce::Component::SafePointer<ViewSetBar> (this), index] (int chosen)
                                        {
                                            // The answer 0 means the menu was dismissed without a
                                            // choice.
                                            if (safeThis != nullptr && chosen != 0)
                                                safeThis->runMenuItem (chosen, index);
                                        });
}

void ViewSetBar::paint (juce::Graphics&)
{
}

void ViewSetBar::resized()
{
    const int w = getWidth(), h = getHeight();

    addButton.setBounds (0, 0, 31, 29);
    dropDownButton.setBounds (w - 62, 0, 31, 29);
    toggleButton.setBounds (w - 31, 0, 31, 29);

    // Set buttons start right of the add button and run on without a limit. In a bar 600 wide,
    // those past x = 538 reach under the two right-hand buttons, which rebuildButtons keeps in
    // front.
    for (int i = 0; i < viewSetButtons.size(); ++i)
        viewSetButtons.getUnchecked (i)->setBounds (31 + i * buttonWidth, 0, buttonWidth, h);
}

void ViewSetBar::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // A rename or move leaves the count alone and needs only the new names and the lit button; the
    // corner numbers belong to positions and stay right.
    if (windowManager != nullptr && viewSetButtons.size() != windowManager->getNumViewSets())
        rebuildButtons();

    updateButtons();
}

void ViewSetBar::buttonClicked (juce::Button* button)
{
    if (windowManager == nullptr)
        return;

    // The toggle and add buttons arrive here only when the bar has no command manager.
    if (button == &dropDownButton)
        showAllViewSets();
    else if (button == &toggleButton)
        windowManager->toggleAllPluginWindows();
    else if (button == &addButton)
        windowManager->addViewSet (true);
    else if (const int index = viewSetButtons.indexOf (dynamic_cast<FlatButton*> (button)); index >= 0)
        windowManager->recallViewSet (index);
}

//==============================================================================
ViewSetGridButton::ViewSetGridButton (int id, const juce::String& name, const juce::String& tooltip)
    : FlatButton (name, {}, tooltip),
      viewSetId (id)
{
}

void ViewSetGridButton::mouseDrag (const juce::MouseEvent& e)
{
    FlatButton::mouseDrag (e);

    // Drag events keep coming while the mouse moves, so the drag starts only if none is active.
    // Without a drag container among the parents nothing starts. The empty image makes JUCE use a
    // snapshot of the button.
    if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
        if (! container->isDragAndDropActive())
            container->startDragging (GridLayout::dragDescription, this, juce::ScaledImage(), false);
}

//==============================================================================
ViewSetGrid::ViewSetGrid (PluginWindowManager* manager)
    : windowManager (manager)
{
    setName ("viewSetGrid");
    setCellSize (cellWidth, cellHeight);
    resized();
    rebuildButtons();
}

ViewSetGrid::~ViewSetGrid() = default;

int ViewSetGrid::getHeightFor (int width, int numSets)
{
    // At least one column, which also avoids dividing by zero below when the width is smaller than
    // a cell.
    const int columns = juce::jmax (1, width / cellWidth);
    // Rounds up: with 4 columns, 8 sets give 11 / 4 = 2 rows and 9 give 12 / 4 = 3. No sets still
    // give one row.
    const int rows = juce::jmax (1, (numSets + columns - 1) / columns);
    return rows * cellHeight;
}

void ViewSetGrid::rebuildButtons()
{
    // Unlike the bar, the grid makes all its buttons anew, because each one takes its set's id at
    // construction and keeps it.
    removeAllChildren();
    buttons.clear();

    const int numSets = windowManager != nullptr ? windowManager->getNumViewSets() : 0;

    for (int i = 0; i < numSets; ++i)
    {
        auto* set = windowManager->getViewSet (i);
        auto* button = buttons.add (new ViewSetGridButton (set->getId(), "button", recallTooltip));
        button->setColour (juce::TextButton::buttonOnColourId, ThemeColours::highlight);
        button->addListener (this);
        button->addMouseListener (this, false);
        addAndMakeVisible (button);
        button->setButtonText (set->getName());
        button->setCornerText (juce::String (i + 1));
    }

    resized();
    updateButtons();
}

void ViewSetGrid::updateButtons()
{
    if (windowManager == nullptr)
        return;

    // Names go by position, so the button order must equal the manager's set order; itemMoved
    // keeps the two in step.
    for (int i = 0; i < buttons.size(); ++i)
    {
        if (auto* set = windowManager->getViewSet (i))
            buttons.getUnchecked (i)->setButtonText (set->getName());

        buttons.getUnchecked (i)->setToggleState (false, juce::dontSendNotification);
    }

    if (auto* current = buttons[windowManager->getCurrentViewSetIndex()])
        current->setToggleState (true, juce::dontSendNotification);
}

void ViewSetGrid::runMenuItem (int itemId, int index)
{
    if (windowManager == nullptr)
        return;

    runSetItem (*this, *windowManager, itemId, index, [this, itemId]
    {
        if (itemId != ViewSetBar::renameItem)
            rebuildButtons();

        updateButtons();
    });
}

void ViewSetGrid::mouseUp (const juce::MouseEvent& e)
{
    // Left clicks are left to buttonClicked, and the grid's free area has no action of its own.
    if (! e.mods.isRightButtonDown())
        return;

    const int index = buttons.indexOf (dynamic_cast<ViewSetGridButton*> (e.eventComponent));

    if (index < 0)
        return;

    juce::PopupMenu menu;
    menu.addItem (ViewSetBar::renameItem, "Rename View Set");
    menu.addItem (ViewSetBar::cloneItem, "Clone View Set");
    menu.addItem (ViewSetBar::deleteItem, "Delete View Set");

    // The call-out holding the grid may close before the menu answers, hence the safe pointer.
    WidgetPrompts::get().showMenuAsync (menu, juce::PopupMenu::Options().withTargetComponent (e.eventComponent).withMousePosition(),
                                        [safeThis = juce::Component::SafePointer<ViewSetGrid> (this), index] (int chosen)
                                        {
                                            if (safeThis != nullptr && chosen != 0)
                                                safeThis->runMenuItem (chosen, index);
                                        });
}

void ViewSetGrid::itemMoved (int from, int to)
{
    if (windowManager == nullptr)
        return;

    // The manager's list moves first, then the button array in the same way, so that updateButtons
    // again finds matching positions.
    if (auto* set = windowManager->getViewSet (from))
        windowManager->moveViewSet (set, to);

    // The target is held to the last place: with five buttons, a move to 7 ends at 4.
    if (from != to && juce::isPositiveAndBelow (from, buttons.size()))
        buttons.move (from, juce::jmin (to, buttons.size() - 1));

    updateButtons();
}

void ViewSetGrid::buttonClicked (juce::Button* button)
{
    if (auto* cell = dynamic_cast<ViewSetGridButton*> (button); cell != nullptr && windowManager != nullptr)
    {
        // Recalls by the id the button carries, so the right set is found even after cells have
        // moved.
        windowManager->recallViewSetById (cell->getViewSetId());
        // The grid has not registered for change messages, so it lights the new current set
        // itself.
        updateButtons();
    }
}
