#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ControllerManager;

/** The field of the status bar that shows the active controller map, or "Quick Assign"
    while the controllers learn. A right-click starts learning, any click while learning
    stops it, and a left click otherwise opens the list of maps in a call-out box.
    It keeps no copy of the manager's state: it repaints on the manager's change
    messages. Message thread.
*/
class ControllerMapBarComp  : public juce::Component,
                              public juce::ChangeListener
{
public:
    explicit ControllerMapBarComp (ControllerManager* manager);
    ~ControllerMapBarComp() override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void paint (juce::Graphics& g) override;
    void resized() override {}
    void mouseDown (const juce::MouseEvent& e) override;

    /** Acts as a click with these buttons and keys. */
    void handleClick (const juce::ModifierKeys& mods);

private:
    ControllerManager* manager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllerMapBarComp)
};
