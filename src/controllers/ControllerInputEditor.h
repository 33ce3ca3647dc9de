#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "controllers/QvControl.h"

/** The common base of the panels that edit how one control is recognised in incoming
    data (a MIDI message, an OSC address). Each controller kind makes its own; the
    controllers window hands it the control it shows.

    The control is held weakly, so a control deleted while its editor is shown reads as
    none. Message thread.
*/
class ControllerInputEditor  : public juce::Component,
                               private juce::ChangeListener
{
public:
    ControllerInputEditor() = default;
    ~ControllerInputEditor() override;

    /** Stops following the previous control, follows this one (or none) and brings the
        panel up to date. */
    void setControl (QvControl* newControl);

    QvControl* getControl() const noexcept      { return control.get(); }

    /** Brings the panel up to date with the control, which may be none. */
    virtual void controlChanged() = 0;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    juce::WeakReference<QvControl> control;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllerInputEditor)
};
