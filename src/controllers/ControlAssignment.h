#pragma once

#include <juce_events/juce_events.h>

#include "controllers/ControlListener.h"
#include "controllers/ControlTransform.h"
#include "engine/QvControllable.h"

#include <atomic>

class QvControl;

/** One binding of a control to one parameter of one target, owned by a controller map.
    While its map is active it is attached: it listens to the control and forwards every
    value to the target, and it is registered with the target, which sends it feedback
    that it shapes back into a control value. Its transform is linked to the control's.

    Message thread, except sendFeedback(), which runs on the thread that reports the
    target's change. That path reads only the parameter id, the transform and the
    control it holds for feedback, which the control clears before it goes away.
*/
class ControlAssignment  : public juce::ChangeListener,
                           public ControlListener,
                           public QvControllable::Assignment
{
public:
    /** Links the transform to the control's and attaches at once. */
    ControlAssignment (QvControl& control, QvControllable& target, int parameterId);
    ~ControlAssignment() override;

    /** Listens to the control, registers with the target and sends the target's
        current value to the control; stops early when the control is gone. */
    void attach();
    /** Stops listening and leaves the target; nothing is sent. */
    void detach();
    bool isAttached() const noexcept                    { return attached; }

    void controlValueChanged (float value) override;
    void sendFeedback (int parameterId, float value) override;
    /** Sends the target's current value of the parameter. */
    void refreshFeedback();

    /** Nothing when the control is gone; otherwise "ControllerId", "ControllableId",
        "ParameterId", "selectMode" and the child "Transform". */
    void saveToTree (juce::ValueTree& element) const;
    /** Reads the ids (each falling back to the current one) and the transform. */
    void loadFromTree (const juce::ValueTree& element);

    bool isControl (const QvControl* control) const noexcept;
    bool targetsControllable (const juce::String& controllableId) const;
    bool matchesTarget (const juce::String& controllableId, int parameterId) const;
    bool matches (const QvControl* control, const juce::String& controllableId, int parameterId) const;

    QvControl* getControl() const;
    QvControllable* getTarget() const noexcept          { return target; }
    const juce::String& getControllableId() const       { return controllableId; }
    int getParameterId() const noexcept                 { return parameterId.load(); }
    ControlTransform& getTransform() noexcept           { return transform; }

    /** The control's destructor: feedback must no longer reach it. */
    void controlGoingAway (QvControl& control);

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

    juce::WeakReference<QvControl> control;
    QvControllable* target;
    juce::String controllableId;
    ControlTransform transform;
    std::atomic<int> parameterId;

    // The control as feedback on another thread sees it; null once the control goes.
    std::atomic<QvControl*> feedbackControl { nullptr };
    bool attached = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlAssignment)
};
