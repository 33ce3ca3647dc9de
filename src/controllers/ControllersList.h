#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "controllers/QvController.h"
#include "ui/FlatButton.h"
#include "ui/GridLayout.h"
#include "ui/IconButton.h"

class ControllerEditor;
class ControllerManager;
class DataModule;

/** The strip of controller buttons across the top of the controllers window, one per
    controller of the manager and an add button as the last cell; it scrolls sideways
    when they do not fit. A click shows that controller in the window's editor; a
    right-click offers to remove it. Message thread.
*/
class ControllersList  : public juce::Component,
                         private juce::ChangeListener,
                         private juce::Button::Listener
{
public:
    /** The button of one controller: its name, ticked while the editor shows it. */
    class ControllerListButton  : public FlatButton,
                                  private juce::ChangeListener
    {
    public:
        ControllerListButton (ControllersList& owner, const juce::String& name);
        ~ControllerListButton() override;

        void setController (QvController* controller);
        QvController* getController() const noexcept     { return controller.get(); }

        void mouseDown (const juce::MouseEvent&) override;

    private:
        void changeListenerCallback (juce::ChangeBroadcaster*) override;

        ControllersList& owner;
        juce::WeakReference<QvController> controller;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllerListButton)
    };

    ControllersList (ControllerManager& manager, DataModule* dataModule, ControllerEditor& editor);
    ~ControllersList() override;

    /** One button per controller of the manager, ticks after the editor, the add button
        last. */
    void updateButtons();

    int getNumButtons() const noexcept                          { return buttons.size(); }
    ControllerListButton* getButton (int index) const noexcept  { return buttons[index]; }
    IconButton& getAddButton() noexcept                         { return addButton; }
    GridLayout& getGrid() noexcept                              { return grid; }
    juce::Viewport& getViewport() noexcept                      { return viewport; }

    /** Asks first ("Remove Controller"), then deletes the controller. */
    void removeControllerAfterAsking (QvController& controller);

    static constexpr const char* removeTitle = "Remove Controller";
    static juce::String removeMessage (const juce::String& controllerName)
    {
        return "Do you want to remove the controller " + controllerName + "?";
    }

    void paint (juce::Graphics&) override;
    void resized() override;

    void buttonClicked (juce::Button*) override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    ControllerManager& manager;
    DataModule* dataModule;
    ControllerEditor& editor;
    juce::Viewport viewport;
    GridLayout grid;
    IconButton addButton { "add", "Click to add a new controller" };
    juce::OwnedArray<ControllerListButton> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllersList)
};
