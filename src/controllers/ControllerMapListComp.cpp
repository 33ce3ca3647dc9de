/*
 * Shows the manager's controller maps as a list with a row of buttons under it, and turns clicks
 * into calls on the manager. It keeps no copy of the maps: rows are looked up by index whenever
 * they are counted, painted or clicked. Edits come back through the manager's change message,
 * which refreshes the list, so the button handlers never update it themselves. Quick Assign runs
 * through the application's command when a command manager exists and through the click handler
 * otherwise.
 */
#include "controllers/ControllerMapListComp.h"

#include "app/CommandIDs.h"
#include "app/Corvane2Application.h"
#include "controllers/ControllerIcons.h"
#include "controllers/ControllerManager.h"
#include "engine/UserPrompts.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/paintListBoxRow.h"

namespace
{
    // The name is the key that ties a button to its action: buttonClicked() and findButton()
    // compare it exactly, case included, so "createbutton" has to keep its lower-case b.
    struct ButtonInfo { const char* name; const char* tooltip; ControllerIcons::Id icon; };

    const ButtonInfo buttonInfos[] = {
        { "createbutton",      "Create a new controller map",        ControllerIcons::Id::add },
        { "renameButton",      "Rename the selected controller map", ControllerIcons::Id::rename },
        { "deleteButton",      "Delete selected controller map",     ControllerIcons::Id::remove },
        { "duplicateButton",   "Duplicate selected controller map",  ControllerIcons::Id::duplicate },
        { "quickAssignButton", "Enable Quick Assign",                ControllerIcons::Id::learn },
        { "mapEditorButton",   "Open Map Editor",                    ControllerIcons::Id::mapEditor }
    };

    const juce::Colour activeRow (0xff379bc0);
}

// Without a command manager passed in, the application's own is used; that may be null as well, so
// later uses check for it.
ControllerMapListComp::ControllerMapListComp (ControllerManager& m, juce::ApplicationCommandManager* commandManager)
    : manager (m),
      commands (commandManager != nullptr ? commandManager : Corvane2Application::getCommandManager())
{
    setName ("controllerMapList");

    headLabel.setName ("headLabel");
    headLabel.setText ("Controller Maps:", juce::dontSendNotification);
    headLabel.setFont (OrvelleLookAndFeel::makeFont (17.0f));
    headLabel.setJustificationType (juce::Justification::centredLeft);
    headLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    headLabel.setEditable (false);
    addAndMakeVisible (headLabel);

    listBox.setName ("mapList");
    listBox.setModel (this);
    listBox.setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff282828));
    addAndMakeVisible (listBox);

    buttonBar.setName ("buttonBar");
    addAndMakeVisible (buttonBar);

    for (auto& info : buttonInfos)
    {
        auto* button = buttons.add (new IconButton (info.name, info.tooltip));
        auto image = ControllerIcons::createDrawable (info.icon);
        button->setImages (image.get());
        button->setColour (IconButton::backgroundColourId, juce::Colour (0xffb2b2b2));
        buttonBar.addAndMakeVisible (button);

        // Only one of the two routes is connected, so a click can't reach both the command and
        // buttonClicked().
        if (juce::String (info.name) == "quickAssignButton")
        {
            button->setOnColour (juce::Colour (0xff99eb3f));

            // The command keeps the tooltip and the ticked state; without a command
            // manager (a list on its own) the button switches learn mode itself.
            if (commands != nullptr)
                button->setCommandToTrigger (commands, CommandIDs::quickAssign, true);
            else
                button->addListener (this);
        }
        else
        {
            button->addListener (this);
        }
    }

    manager.addChangeListener (this);
    // Setting the size calls resized() at once, so it comes after the children are set up.
    setSize (300, 340);
}

ControllerMapListComp::~ControllerMapListComp()
{
    // The manager can outlive this component, so it must not keep a listener that is gone. The
    // list box likewise lets go of its model before the members are destroyed.
    manager.removeChangeListener (this);
    listBox.setModel (nullptr);
}

IconButton* ControllerMapListComp::findButton (const juce::String& name)
{
    for (auto* b : buttons)
        if (b->getName() == name)
            return b;

    return nullptr;
}

void ControllerMapListComp::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff454545));
}

void ControllerMapListComp::resized()
{
    // At the initial 300 by 340 the list covers y 25 to 302 and the button bar 305 to 337, leaving
    // 3 pixels between them and 3 below. Extra height goes to the list alone.
    const int w = getWidth(), h = getHeight();
    headLabel.setBounds (0, 0, 150, 24);
    listBox.setBounds (2, 25, w - 4, h - 63);
    buttonBar.setBounds (2, h - 35, w - 4, 32);
}

int ControllerMapListComp::getNumRows()
{
    return manager.getNumMaps();
}

void ControllerMapListComp::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    auto* map = manager.getMap (row);
    const auto text = map != nullptr ? map->getName() : juce::String ("Map");

    if (map != nullptr && map == manager.getActiveMap())
        paintListBoxRow (text, row, g, width, height, rowIsSelected, activeRow, juce::Colours::black);
    else
        paintListBoxRow (text, row, g, width, height, rowIsSelected);
}

void ControllerMapListComp::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    if (auto* map = manager.getMap (row))
        manager.setActiveMap (map);
}

void ControllerMapListComp::buttonClicked (juce::Button* button)
{
    const auto name = button->getName();
    // This is -1 when no row is selected, and it is handed to the manager unchanged.
    const int row = listBox.getSelectedRow();

    if (name == "createbutton")
    {
        manager.createMap();
    }
    else if (name == "renameButton")
    {
        manager.renameMap (row);
    }
    else if (name == "duplicateButton")
    {
        manager.duplicateMap (row);
    }
    else if (name == "deleteButton")
    {
        // The question shows without waiting: the map is found again, if it and the list
        // are still there. Without a selected map the answer only makes the first one
        // active, as deleting nothing does.
        auto* selected = manager.getMap (row);
        // hadMap tells apart two cases that both leave a null weak reference: nothing was
        // selected, or the selected map was deleted while the question was open. Only the first
        // goes on to deleteMap (-1).
        manager.getUserPrompts().askOkCancelAsync (TRANS (deleteTitle), TRANS (deleteMessage), TRANS ("Yes"), TRANS ("No"),
                                                   [safeThis = juce::Component::SafePointer<ControllerMapListComp> (this),
                                                    map = juce::WeakReference<ControllerMap> (selected), hadMap = selected != nullptr] (bool yes)
        {
            // The component is checked before its manager is reached, as the list may have closed
            // before the answer came.
            if (! yes || safeThis == nullptr)
                return;

            auto& m = safeThis->manager;

            if (! hadMap)
            {
                m.deleteMap (-1);
                return;
            }

            // The row may have shifted since the question was asked. If the map was at 2 and map 0
            // has gone, it is found at 1 and deleteMap (1) is called; if it has gone itself,
            // nothing matches and nothing is deleted. The return ends the loop as soon as the list
            // has changed.
            for (int i = 0; i < m.getNumMaps(); ++i)
            {
                if (m.getMap (i) == map.get() && map != nullptr)
                {
                    m.deleteMap (i);
                    return;
                }
            }
        });
    }
    else if (name == "quickAssignButton")
    {
        // Reached only when the button has no command to trigger.
        manager.toggleLearnMode();
    }
    else if (name == "mapEditorButton")
    {
        // The true asks for asynchronous invocation, so the command runs after this handler has
        // returned and the call-out box has been told to close.
        if (commands != nullptr)
            commands->invokeDirectly (CommandIDs::mapControllers, true);

        // Only a call-out box is closed: the list never hides a window it sits in.
        if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
            box->dismiss();
    }
}

void ControllerMapListComp::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // updateContent() picks up a new number of rows. The repaint covers changes that leave the
    // number alone, such as a rename or another map becoming active.
    listBox.updateContent();
    listBox.repaint();
}
