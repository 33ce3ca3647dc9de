#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <vector>

/** Something hardware controls can drive: a processor or the program's actions.

    It offers numbered parameters, describes them in a tree for the map editor and
    learn, takes control values for them, reports their current values, and tells the
    controls assigned to it when one of them changes (feedback to the hardware).

    The controller side (manager, assignments, transforms) lives above the engine, so
    this class talks to it through the three small interfaces nested here, which the
    controllers implement: Manager, Assignment and Mapping.

    Message thread, except parameterChanged() and sendBoolFeedback(), which run on the
    thread that reports the change (for plug-in parameters possibly an audio or editor
    thread). The assignment list is replaced whole on the message thread and read without
    a lock; a change waits until walks on other threads have left the old list, so an
    assignment that was removed is never called again once removeAssignment() returns.
*/
class QvControllable
{
public:
    /** The controller manager as a controllable sees it. Message thread, except
        targetChosen(), which may come from any thread that reports a change and must
        only record the target. An implementation clears masterReference first in its
        destructor, so that controllables destroyed meanwhile no longer reach it. */
    class Manager
    {
    public:
        virtual ~Manager() = default;

        virtual bool isInLearnMode() const = 0;

        /** Records the target and parameter as the pending learn target and tries to
            complete the learn pair. */
        virtual void targetChosen (QvControllable& target, int parameterId) = 0;

        /** Has the active map, when there is one, send the current value of every
            assigned parameter of the controllable with this id. */
        virtual void sendFeedbackFor (const juce::String& controllableId) = 0;

        /** Deletes, in every map, the assignments that target this controllable id. */
        virtual void removeAssignmentsOfControllable (const juce::String& controllableId) = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Manager)
    };

    /** One binding of a control to a parameter of this controllable, as feedback
        reaches it. It ignores parameter ids other than its own. sendFeedback() runs on
        the reporting thread: it must not block, allocate or touch message-thread state. */
    class Assignment
    {
    public:
        virtual ~Assignment() = default;
        virtual void sendFeedback (int parameterId, float value) = 0;
    };

    /** How an assignment's transform shapes a control value for the target. */
    class Mapping
    {
    public:
        virtual ~Mapping() = default;

        /** The on/off state a control value means, given the current state. */
        virtual bool mapToggle (float controlValue, bool currentState) = 0;

        /** The new normalised value for a continuous parameter. */
        virtual float mapContinuous (float controlValue, float currentValue) = 0;

        /** True when the target must ignore controls while it is not selected. */
        virtual bool isSelectMode() const = 0;
    };

    explicit QvControllable (juce::WeakReference<Manager> controllerManager);

    /** Deletes every map's assignments that target the cached controllable id. */
    virtual ~QvControllable();

    /** Appends this target's parameter nodes to the parent; never clears it. */
    virtual void fillParameterTree (juce::ValueTree& parent) = 0;
    virtual juce::String getControllableId() = 0;
    virtual juce::String getControllableTypeId() = 0;

    /** This object when its controllable id equals the id exactly, else nullptr. */
    virtual QvControllable* findControllable (const juce::String& controllableId);

    /** True when the id is one of this target's parameters, also when a rule makes it
        ignore the value; false for an id it does not know. */
    virtual bool setParameterFromControl (int parameterId, float value, Mapping& transform) = 0;

    /** The current value in the scale setParameterFromControl works in. */
    virtual float getParameterValue (int parameterId) = 0;

    /** Message thread. */
    void addAssignment (Assignment*);
    /** Message thread; returns once no other thread can still be calling it. */
    void removeAssignment (Assignment*);
    int getNumAssignments() const;

    /** Returns once every feedback walk running on another thread has finished. What a
        walk may reach (assignments, controls, controllers) calls this before it goes
        away, after making itself unreachable. Message thread. */
    static void waitForFeedbackOnOtherThreads() noexcept;

    /** Sends the value to every assignment, last first, then offers this target and
        parameter to a manager in learn mode. */
    void parameterChanged (int parameterId, float value);

    /** Sends 1.0 or 0.0 to every assignment, last first. No learn offer. */
    void sendBoolFeedback (int parameterId, bool state);

    /** Has the active map send the current values of all this target's assignments. */
    void sendAllFeedback();

    /** A "ControllerMapNode" naming the target, parameter id and display name. */
    static juce::ValueTree createMapNode (QvControllable* target, int parameterId, const juce::String& name);

    juce::WeakReference<Manager> getControllerManager() const   { return controllerManager; }

protected:
    /** Written by getControllableId(); read by the destructor, which can no longer
        call the virtual. */
    juce::String cachedControllableId;

private:
    using AssignmentList = std::vector<Assignment*>;

    void sendFeedbackToAll (int parameterId, float value);
    void replaceAssignments (std::unique_ptr<AssignmentList> newList);

    juce::WeakReference<Manager> controllerManager;
    std::atomic<AssignmentList*> assignments;

    // Feedback walks running on other threads than the message thread, over all targets.
    static std::atomic<int> walksOnOtherThreads;

    // Prepared here, so that a reporting thread can hand the manager a weak reference
    // to this target without allocating.
    JUCE_DECLARE_WEAK_REFERENCEABLE (QvControllable)
    JUCE_DECLARE_NON_COPYABLE (QvControllable)
};
