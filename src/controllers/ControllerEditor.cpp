/*
 * Shows one controller at a time: a list of its controls on the left and, on the right, one of two
 * editors that share the same area, chosen by mapMode. The controller and the manager both report
 * changes to changeListenerCallback(), which runs refresh(), the place where the parts are brought
 * in line with the controller and the mode. The controller is held weakly, so the methods ask for
 * it afresh and cope with none. In create mode refresh() also replaces the input editor, which is
 * owned here but displayed inside the control editor.
 */
#include "controllers/ControllerEditor.h"
#include "ui/ShowThroughBoxes.h"

#include "controllers/ControlEditor.h"
#include "controllers/ControlListItem.h"
#include "controllers/ControlMapEditor.h"
#include "controllers/ControllerIcons.h"
#include "controllers/ControllerInputEditor.h"
#include "controllers/ControllerManager.h"
#include "controllers/ControllerMap.h"
#include "controllers/ControllerMapListComp.h"
#include "ui/WidgetPrompts.h"
#include "ui/paintListBoxRow.h"

namespace
{
    const juce::Colour green (0xff99eb3f);
    const juce::Colour lightBlue (0xff29aae1);
    const juce::Colour buttonGrey (0xffb2b2b2);

    void launchCallOut (std::unique_ptr<juce::Component> content, juce::Component& pointAt)
    {
        // The anchor area is given in screen coordinates, not relative to this editor.
        auto& box = ShowThroughBoxes::launchCallOut (std::move (content), pointAt.getScreenBounds(), nullptr);
        // True also asks for the keyboard focus, so the box can be typed into at once.
        box.toFront (true);
    }
}

ControllerEditor::ControllerEditor (ControllerManager& m, DataModule* dm)
    : manager (m),
      dataModule (dm)
{
    setName ("controllerEditor");

    controlList.setName ("ControllerList");
    controlList.setModel (this);
    controlList.setRowHeight (rowHeight);
    controlList.setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff565759));
    addAndMakeVisible (controlList);

    controlEditor = std::make_unique<ControlEditor> (*this);
    addAndMakeVisible (*controlEditor);

    controlMapEditor = std::make_unique<ControlMapEditor> (*this);
    // Added without being shown, because mapMode starts as false; setMapMode() makes it visible.
    // The same goes for mapButton below.
    addChildComponent (*controlMapEditor);

    modeButton.setButtonText ("Map Controls");
    modeButton.setColour (IconButton::backgroundColourId, green);
    modeButton.setColour (IconButton::backgroundOnColourId, lightBlue);
    modeButton.addListener (this);
    addAndMakeVisible (modeButton);

    const std::pair<IconButton*, int> addButtons[] = { { &newButtonButton, QvControl::button },
                                                       { &newKnobButton, QvControl::knob },
                                                       { &newFaderButton, QvControl::fader } };

    for (auto [button, style] : addButtons)
    {
        auto image = ControllerIcons::createForStyle (style);
        button->setImages (image.get());
        button->setColour (IconButton::backgroundColourId, buttonGrey);
        button->addListener (this);
        addAndMakeVisible (*button);
    }

    settingsButton.setButtonText ("Controller Settings");
    settingsButton.setColour (IconButton::backgroundColourId, buttonGrey);
    settingsButton.addListener (this);
    addAndMakeVisible (settingsButton);

    mapButton.setColour (IconButton::backgroundColourId, green);
    mapButton.addListener (this);
    addChildComponent (mapButton);

    manager.addChangeListener (this);
    setEnabled (false);
    // setSize() leads to resized(), which dereferences controlEditor and controlMapEditor, so it
    // has to come after both are made.
    setSize (900, 700);
}

ControllerEditor::~ControllerEditor()
{
    // The listeners go first, so no change message can reach refresh() while the parts are being
    // taken down.
    manager.removeChangeListener (this);

    if (auto* c = controller.get())
        c->removeChangeListener (this);

    // The list calls back into this object as its model, so the link is cut before the members
    // those callbacks use are destroyed.
    controlList.setModel (nullptr);
    dropInputEditor();
    controlMapEditor->setControl (nullptr);
    controlEditor->setControl (nullptr);
}

// Any style other than knob or fader gives the button for adding buttons, so the result is a valid
// reference for every number.
IconButton& ControllerEditor::getAddButton (int style) noexcept
{
    switch (style)
    {
        case QvControl::knob:   return newKnobButton;
        case QvControl::fader:  return newFaderButton;
        default:                return newButtonButton;
    }
}

void ControllerEditor::setController (QvController* newController)
{
    // The previous controller may have been deleted meanwhile; the weak reference then reads as
    // null and there is nothing to unregister from.
    if (auto* previous = controller.get())
        previous->removeChangeListener (this);

    controller = newController;

    if (newController != nullptr)
        newController->addChangeListener (this);

    setEnabled (newController != nullptr);

    if (newController == nullptr)
    {
        controlMapEditor->setControl (nullptr);
        controlEditor->setControl (nullptr);
        refresh();
        return;
    }

    auto* first = newController->getControl (0);
    refresh();

    if (first != nullptr)
    {
        controlMapEditor->setControl (first);
        controlEditor->setControl (first);
        // Has to follow refresh(): its updateContent() has told the list how many rows the new
        // controller has, and a row the list does not know of can't be selected.
        controlList.selectRow (0);
    }
    else
    {
        controlMapEditor->setControl (nullptr);
        controlEditor->setControl (nullptr);
    }
}

// Swaps what is visible, then lets refresh() set the texts. Going back to create mode thereby
// builds a new input editor, while entering map mode leaves the present one in place, hidden with
// its parent.
void ControllerEditor::setMapMode (bool shouldBeInMapMode)
{
    mapMode = shouldBeInMapMode;

    // The casts give the list one element type; the buttons and the control editor have only their
    // Component base in common here.
    for (auto* c : { (juce::Component*) &newButtonButton, (juce::Component*) &newKnobButton,
                     (juce::Component*) &newFaderButton, (juce::Component*) controlEditor.get() })
        c->setVisible (! mapMode);

    mapButton.setVisible (mapMode);
    controlMapEditor->setVisible (mapMode);
    refresh();
}

// Undoes what refresh() set up, in reverse of its use: the panel leaves its parent, the control
// editor forgets its plain pointer, the panel stops following its control, and only then is it
// deleted. Deleting it earlier would leave the control editor with a dangling pointer.
void ControllerEditor::dropInputEditor()
{
    if (inputEditor == nullptr)
        return;

    controlEditor->removeChildComponent (inputEditor.get());
    controlEditor->setInputEditor (nullptr);

    // The panel is held as a plain Component, so one that is not a ControllerInputEditor skips
    // this step.
    if (auto* input = dynamic_cast<ControllerInputEditor*> (inputEditor.get()))
        input->setControl (nullptr);

    inputEditor.reset();
}

void ControllerEditor::refresh()
{
    // Without a notification, because a click message would arrive in buttonClicked() and flip the
    // mode again.
    modeButton.setToggleState (mapMode, juce::dontSendNotification);

    if (mapMode)
    {
        modeButton.setButtonText ("Edit Hardware");
        mapButton.setButtonText (manager.getActiveMapName());
    }
    else
    {
        modeButton.setButtonText ("Map Controls");
    }

    auto* c = controller.get();
    setEnabled (c != nullptr);

    // Reached also when the controller was deleted while shown, since the weak reference then
    // reads as null.
    if (c == nullptr)
    {
        dropInputEditor();
        controlMapEditor->setControl (nullptr);
        controlEditor->setControl (nullptr);
    }
    else if (! mapMode)
    {
        // A fresh editor every time: the controller's kind decides what it shows.
        dropInputEditor();
        inputEditor = c->createInputEditor();

        if (inputEditor != nullptr)
        {
            controlEditor->addAndMakeVisible (*inputEditor);
            controlEditor->setInputEditor (inputEditor.get());
        }
    }

    // Keeps the user's selection across a refresh: with row 2 selected, control 2 is handed to
    // both editors again. It comes after the input editor was replaced, so the new one is in place
    // by then.
    if (c != nullptr && c->getNumControls() > 0)
    {
        const int row = controlList.getSelectedRow();

        if (auto* selected = c->getControl (row))
        {
            controlEditor->setControl (selected);
            controlMapEditor->setControl (selected);
        }
    }

    // updateContent() makes the list ask for the row count and row components again; the repaint
    // covers changes that leave the count as it was, such as a new name.
    controlList.updateContent();
    controlList.repaint();
}

void ControllerEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // refresh() sets this text only in map mode, so here the name is kept current in create mode
    // too, while the button is hidden.
    if (source == &manager)
        mapButton.setButtonText (manager.getActiveMapName());

    refresh();
}

void ControllerEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff2a2a2a));
}

// At the initial 900 by 700, the list takes 225 pixels and the editors the other 675, all starting
// below the 32 pixel button row. The map button and the first add button both start at x = 198;
// they can share the place because setMapMode() shows one or the other.
void ControllerEditor::resized()
{
    const int w = getWidth(), h = getHeight();

    settingsButton.setBounds (0, 0, 96, 32);
    modeButton.setBounds (settingsButton.getRight() + 2, 0, 96, 32);
    newButtonButton.setBounds (modeButton.getRight() + 4, 0, 64, 32);
    newKnobButton.setBounds (newButtonButton.getRight(), 0, 64, 32);
    newFaderButton.setBounds (newKnobButton.getRight(), 0, 64, 32);
    mapButton.setBounds (modeButton.getRight() + 4, 0, 96, 32);

    const int listWidth = (int) (w * 0.25);
    controlList.setBounds (0, 32, listWidth, h - 32);
    controlEditor->setBounds (listWidth, 32, w - listWidth, h - 32);
    controlMapEditor->setBounds (listWidth, 32, w - listWidth, h - 32);
}

//==============================================================================
int ControllerEditor::getNumRows()
{
    auto* c = controller.get();
    return c != nullptr ? c->getNumControls() : 0;
}

void ControllerEditor::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    auto* c = controller.get();
    auto* control = c != nullptr ? c->getControl (row) : nullptr;
    paintListBoxRow (control != nullptr ? control->getName() : juce::String ("error"), row, g, width, height,
                     rowIsSelected, juce::Colours::transparentBlack, juce::Colours::transparentBlack, rowHeight + 6);
}

// The list hands back a row's old component for reuse, or null for a new row, and owns what is
// returned. A component of another type is therefore deleted here before it is replaced; deleting
// null does nothing.
juce::Component* ControllerEditor::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    auto* item = dynamic_cast<ControlListItem*> (existing);

    if (item == nullptr)
    {
        delete existing;
        item = new ControlListItem (*this);
    }

    if (auto* c = controller.get())
        item->setControl (c->getControl (row));

    return item;
}

void ControllerEditor::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    auto* c = controller.get();
    auto* control = c != nullptr ? c->getControl (row) : nullptr;

    if (control == nullptr)
        return;

    // Any click shows the control in both editors, so the hidden one already has it when the mode
    // changes.
    controlEditor->setControl (control);
    controlMapEditor->setControl (control);

    if (! (e.mods.isRightButtonDown() && mapMode))
        return;

    juce::PopupMenu menu;
    menu.addItem (1, TRANS ("Clear Mapping"));
    // The menu shows without waiting: the editor or the control may be gone by the answer.
    WidgetPrompts::get().showMenuAsync (menu, juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                                        [safeThis = juce::Component::SafePointer<ControllerEditor> (this),
                                         clicked = juce::WeakReference<QvControl> (control)] (int choice)
                                        {
                                            if (choice != 1 || safeThis == nullptr)
                                                return;

                                            // The active map is looked up when the answer comes,
                                            // so the mapping is cleared in the map active then,
                                            // not the one active at the click.
                                            if (auto* map = safeThis->manager.getActiveMap())
                                                if (auto* stillThere = clicked.get())
                                                    map->removeAssignmentsOfControl (stillThere);
                                        });
}

void ControllerEditor::buttonClicked (juce::Button* button)
{
    auto* c = controller.get();

    // Without a controller no button does anything, the mode button included.
    if (c == nullptr)
        return;

    if (button == &newButtonButton)
        c->createControl (QvControl::button);
    else if (button == &newKnobButton)
        c->createControl (QvControl::knob);
    else if (button == &newFaderButton)
        c->createControl (QvControl::fader);
    else if (button == &modeButton)
        setMapMode (! mapMode);
    else if (button == &settingsButton)
    {
        // A controller may return no settings component, in which case no box opens.
        if (auto settings = c->createSettingsComponent())
            launchCallOut (std::move (settings), settingsButton);
    }
    else if (button == &mapButton)
        launchCallOut (std::make_unique<ControllerMapListComp> (manager), mapButton);
}
