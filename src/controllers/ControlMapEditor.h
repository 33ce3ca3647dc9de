#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "controllers/ControllerMapTree.h"
#include "controllers/QvControl.h"

class ControllerEditor;

/** The map side of the controllers window: for the control chosen there, the whole
    target tree with every parameter coloured by its mapping, where clicks map and
    unmap the control. Disabled while no control is shown. Message thread.
*/
class ControlMapEditor  : public juce::Component,
                          private juce::ChangeListener
{
public:
    explicit ControlMapEditor (ControllerEditor& owner);
    ~ControlMapEditor() override;

    /** Follows the control (or none): its name in the heading, the tree's current
        control. */
    void setControl (QvControl* control);
    QvControl* getControl() const noexcept              { return control.get(); }

    ControllerMapTree& getTree() noexcept               { return mapTree; }
    juce::Label& getControlLabel() noexcept             { return controlLabel; }

    void resized() override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    ControllerEditor& editor;
    juce::WeakReference<QvControl> control;
    ControllerMapTree mapTree;
    juce::Label controlLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlMapEditor)
};
