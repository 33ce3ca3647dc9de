#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "controllers/ControlListener.h"
#include "controllers/ControlTransform.h"

#include <atomic>

class QvController;

/** One physical element of a hardware controller: a knob, a fader, a button or a plain
    control. Its controller turns hardware messages into raw values and hands them to
    handleIncomingValue(); the control shapes them with its own transform and passes the
    result to its listeners, the assignments of the active map first among them. Stored
    maps find it again by its id.

    Message thread, except sendValue(), which feedback may call on the thread that
    reported a parameter change; a control that goes away first stops the assignments
    listening to it from reaching it and waits for such calls to end.
*/
class QvControl  : public juce::ChangeBroadcaster
{
public:
    enum Style { knob = 0, fader = 1, button = 2 };

    explicit QvControl (QvController& owner);
    ~QvControl() override;

    /** Hands a feedback value to the hardware. Any thread. */
    virtual void sendValue (float value) = 0;

    /** "Name", "id", "ControlStyle" and the transform in a child "ControlTransform". */
    virtual void saveToTree (juce::ValueTree& element);
    /** Each key falls back to the current value; the transform keeps what its element
        lacks. */
    virtual void loadFromTree (const juce::ValueTree& element);

    void setName (const juce::String& newName);
    void setStyle (int newStyle);
    void addListener (ControlListener* listener);
    void removeListener (ControlListener* listener);

    /** Flips the learn flag (the learn buttons of the editors). */
    void toggleLearning();
    /** The controllers clear the flag once they have taught the control a message. */
    void setLearning (bool shouldLearn);

    /** Shapes the raw value, stores it, tells the listeners last to first, then offers
        the control to learn mode. */
    void handleIncomingValue (float rawValue);

    const juce::String& getName() const noexcept        { return name; }
    int getStyle() const noexcept                       { return style; }
    bool isButton() const noexcept                      { return style == button; }
    int getId() const noexcept                          { return id; }
    float getValue() const noexcept                     { return currentValue; }
    bool isLearning() const noexcept                    { return learning; }
    ControlTransform& getTransform() noexcept           { return transform; }
    QvController& getController() const noexcept        { return controller; }
    int getNumListeners() const noexcept                { return listeners.size(); }

    /** Makes the control unreachable for feedback on other threads and waits for such
        feedback under way; its controller calls it before deleting it, while the
        control is still whole. */
    void stopFeedback();

    /** The framework's approximate millisecond counter plus a random number below
        300000: how controls, controllers and maps draw their ids. */
    static int drawNewId();

private:
    ControlTransform transform;
    QvController& controller;
    float currentValue = 0.0f;
    juce::Array<ControlListener*> listeners;
    int style = knob;
    juce::String name;
    bool learning = false;
    int id;

    JUCE_DECLARE_WEAK_REFERENCEABLE (QvControl)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QvControl)
};
