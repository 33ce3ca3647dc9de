/*
 * Keeps a horizontal strip of buttons in step with the manager's controllers. A change message
 * from the manager runs updateButtons, which fits the number of buttons to the number of
 * controllers and then binds them by index; each button listens to its own controller for a new
 * name. A click hands the button's controller to the editor and moves the tick, while a
 * right-click leads through a menu and a question to the deletion. Buttons hold their controllers
 * by weak reference, since a controller can be deleted while its button still stands.
 */
#include "controllers/ControllersList.h"
#include "ui/ShowThroughBoxes.h"

#include "controllers/ControllerEditor.h"
#include "controllers/ControllerIcons.h"
#include "controllers/ControllerManager.h"
#include "controllers/NewControllerMenu.h"
#include "engine/UserPrompts.h"
#include "ui/WidgetPrompts.h"

ControllersList::ControllerListButton::ControllerListButton (ControllersList& o, const juce::String& name)
    : FlatButton (name),
      owner (o)
{
}

ControllersList::ControllerListButton::~ControllerListButton()
{
    // The weak reference is null when the controller went first, and then there is nothing to
    // unregister from.
    if (auto* c = controller.get())
        c->removeChangeListener (this);
}

void ControllersList::ControllerListButton::setController (QvController* newController)
{
    // Leaving the previous controller first keeps one registration per button, also when
    // updateButtons passes the same controller again.
    if (auto* previous = controller.get())
        previous->removeChangeListener (this);

    controller = newController;

    if (newController != nullptr)
    {
        setButtonText (newController->getName());
        newController->addChangeListener (this);
    }
}

void ControllersList::ControllerListButton::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (auto* c = controller.get())
        setButtonText (c->getName());
}

void ControllersList::ControllerListButton::mouseDown (const juce::MouseEvent& e)
{
    auto* c = controller.get();

    // A right press on a live controller stops before FlatButton sees it, so it opens the menu
    // without also counting as a click.
    if (! e.mods.isRightButtonDown() || c == nullptr)
    {
        FlatButton::mouseDown (e);
        return;
    }

    juce::PopupMenu menu;
    menu.addItem (1, TRANS ("Remove Controller"));

    // The menu shows without waiting: the button or its controller may be gone by the answer.
    WidgetPrompts::get().showMenuAsync (menu, juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                                        [safeThis = juce::Component::SafePointer<ControllerListButton> (this)] (int choice)
                                        {
                                            if (choice == 1 && safeThis != nullptr)
                                                if (auto* stillThere = safeThis->controller.get())
                                                    safeThis->owner.removeControllerAfterAsking (*stillThere);
                                        });
}

//==============================================================================
ControllersList::ControllersList (ControllerManager& m, DataModule* dm, ControllerEditor& e)
    : manager (m),
      dataModule (dm),
      editor (e)
{
    setName ("controllerList");

    viewport.setName ("viewport");
    viewport.setScrollBarsShown (false, true);
    // The false leaves the grid with this class: it is a member, and the viewport must not delete
    // it.
    viewport.setViewedComponent (&grid, false);
    addAndMakeVisible (viewport);

    grid.setName ("grid");
    grid.setColumnsFirst();
    grid.setCellSize (40, 40);

    auto image = ControllerIcons::createDrawable (ControllerIcons::Id::add);
    addButton.setImages (image.get());
    addButton.setEdgeIndent (30.0f);
    addButton.setColour (IconButton::backgroundColourId, juce::Colour (0xffb2b2b2));
    addButton.addListener (this);
    grid.addAndMakeVisible (addButton);

    manager.addChangeListener (this);
    // Registering brings no message for controllers that already exist, so the first buttons are
    // made here.
    updateButtons();
}

ControllersList::~ControllersList()
{
    manager.removeChangeListener (this);
    viewport.setViewedComponent (nullptr, false);
    buttons.clear();
}

void ControllersList::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateButtons();
}

void ControllersList::updateButtons()
{
    while (buttons.size() < manager.getNumControllers())
    {
        auto* button = buttons.add (new ControllerListButton (*this, "Button" + juce::String (buttons.size())));
        button->addListener (this);
        grid.addAndMakeVisible (button);
    }

    while (buttons.size() > manager.getNumControllers())
    {
        grid.removeChildComponent (buttons.getLast());
        buttons.removeLast();
    }

    // Buttons belong to positions, not to controllers: when the second of three controllers goes,
    // the last button is deleted and the second one takes over what was the third controller.
    for (int i = 0; i < buttons.size(); ++i)
    {
        auto* c = manager.getController (i);
        buttons[i]->setController (c);
        // Without the null test an empty slot would be ticked whenever the editor has no
        // controller.
        buttons[i]->setToggleState (c != nullptr && c == editor.getController(), juce::dontSendNotification);
    }

    // New buttons were added after the add button; bringing it to the front makes it the last
    // child again, and so the last cell.
    addButton.toFront (false);
    resized();
}

void ControllersList::removeControllerAfterAsking (QvController& controller)
{
    // The question shows without waiting: the controller may be gone by the answer.
    manager.getUserPrompts().askOkCancelAsync (TRANS (removeTitle), TRANS (removeMessage (controller.getName())), {}, {},
                                               [target = juce::WeakReference<QvController> (&controller)] (bool yes)
                                               {
                                                   if (auto* stillThere = target.get(); stillThere != nullptr && yes)
                                                       stillThere->deleteController();
                                               });
}

void ControllersList::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff212125));
}

void ControllersList::resized()
{
    viewport.setBounds (getLocalBounds());

    // At a steady height of 60 a cell is 84 by 60, so six children in one row make a grid 504
    // wide. At height 0, as during construction, the old cell size stays, and the jmax calls keep
    // the divisions away from zero.
    const int h = getHeight();

    if (h > 0)
        grid.setCellSize ((int) (h * 1.4), h);

    const int rows = juce::jmax (1, grid.getHeight() / juce::jmax (1, grid.getCellHeight()));
    const int columns = juce::jmax (1, (grid.getNumChildComponents() + rows - 1) / rows);
    grid.setBounds (0, 0, columns * grid.getCellWidth(), h);
}

void ControllersList::buttonClicked (juce::Button* button)
{
    if (button == &addButton)
    {
        if (dataModule != nullptr)
        {
            auto& box = ShowThroughBoxes::launchCallOut (std::make_unique<NewControllerMenu> (manager, *dataModule),
                                                                addButton.getScreenBounds(), nullptr);
            box.toFront (true);
        }

        return;
    }

    for (auto* b : buttons)
    {
        if (b == button)
        {
            editor.setController (b->getController());

            // The ticks are set without notification, so changing them does not come back here as
            // clicks.
            for (auto* other : buttons)
                other->setToggleState (other == b, juce::dontSendNotification);

            return;
        }
    }
}
