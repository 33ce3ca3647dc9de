/*
 * Carries a hardware value from a controller to whatever listens to the control.
 * handleIncomingValue() shapes and stores the value, calls the listeners and then informs learn
 * mode, while the setters change the description and broadcast a change message. Teardown has its
 * own order: stopFeedback() detaches the listening assignments and waits for feedback on other
 * threads before the object may go.
 */
#include "controllers/QvControl.h"

#include "controllers/ControlAssignment.h"
#include "controllers/ControllerManager.h"
#include "controllers/QvController.h"
#include "engine/Identifiers.h"
#include "engine/InputChecks.h"

// The random part runs from 0 to 299999, so a counter of 5000000 gives an id from 5000000 to
// 5299999. It spreads ids drawn within the same millisecond but does not compare them with ids in
// use.
int QvControl::drawNewId()
{
    return (int) juce::Time::getApproximateMillisecondCounter() + juce::Random::getSystemRandom().nextInt (300000);
}

QvControl::QvControl (QvController& owner)
    : controller (owner),
      id (drawNewId())
{
}

QvControl::~QvControl()
{
    // By now the derived part is destroyed, which is why the controller calls stopFeedback()
    // earlier; this call covers a control deleted in another way.
    stopFeedback();
    masterReference.clear();
}

void QvControl::stopFeedback()
{
    // Feedback on another thread reaches a control only through a listening
    // assignment: those let go of it first, then walks still under way are waited for.
    for (auto* listener : listeners)
        if (auto* assignment = dynamic_cast<ControlAssignment*> (listener))
            assignment->controlGoingAway (*this);

    QvControllable::waitForFeedbackOnOtherThreads();
}

void QvControl::saveToTree (juce::ValueTree& element)
{
    element.setProperty (IDs::Name, name, nullptr);
    element.setProperty (IDs::id, (juce::int64) id, nullptr);
    element.setProperty (IDs::ControlStyle, style, nullptr);

    juce::ValueTree transformElement (IDs::ControlTransform);
    transform.saveToTree (transformElement);
    element.appendChild (transformElement, nullptr);
}

void QvControl::loadFromTree (const juce::ValueTree& element)
{
    if (! element.isValid())
        return;

    name = element.getProperty (IDs::Name, name).toString();
    // Ids above the int range wrap in the cast: a stored 3000000000 becomes -1294967296.
    id = (int) InputChecks::readInt64 (element.getProperty (IDs::id), (juce::int64) id);
    style = element.getProperty (IDs::ControlStyle, style);
    transform.loadFromTree (element.getChildWithName (IDs::ControlTransform));
    sendChangeMessage();
}

void QvControl::setName (const juce::String& newName)
{
    name = newName;
    sendChangeMessage();
}

void QvControl::setStyle (int newStyle)
{
    style = newStyle;
    sendChangeMessage();
}

void QvControl::addListener (ControlListener* listener)
{
    // A listener is held once at most, so it hears each value once and a single removeListener()
    // call is enough.
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);

    sendChangeMessage();
}

void QvControl::removeListener (ControlListener* listener)
{
    listeners.removeFirstMatchingValue (listener);
    sendChangeMessage();
}

void QvControl::toggleLearning()
{
    learning = ! learning;
    sendChangeMessage();
}

void QvControl::setLearning (bool shouldLearn)
{
    learning = shouldLearn;
    sendChangeMessage();
}

void QvControl::handleIncomingValue (float rawValue)
{
    const auto shaped = transform.shapeInput (rawValue);
    // Stored before the walk so that a listener calling getValue() sees the new value.
    currentValue = shaped;

    // Last to first; a listener may remove listeners, and the walk goes on from the
    // new last one.
    for (int i = listeners.size(); --i >= 0;)
    {
        // With three listeners, if the call at index 2 removes two of them, the next index 1 is
        // pulled back to 0. If it removes all, the minimum is -1 and the walk ends.
        i = juce::jmin (i, listeners.size() - 1);

        if (i < 0)
            break;

        listeners.getUnchecked (i)->controlValueChanged (shaped);
    }

    if (auto* manager = controller.getManager())
        if (manager->isInLearnMode())
            manager->controlMoved (*this);
}
