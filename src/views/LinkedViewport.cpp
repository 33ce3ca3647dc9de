/*
 * Keeps a viewport's scroll position equal to that of its sources. A change of a source's visible
 * area posts a change message, and changeListenerCallback then copies x, y or both, depending on
 * which slots hold the sender.
 */
#include "views/LinkedViewport.h"

LinkedViewport::LinkedViewport() = default;

LinkedViewport::~LinkedViewport()
{
    // With one viewport in both slots, the first call keeps the listener and the second removes
    // it.
    setHorizontalSource (nullptr);
    setVerticalSource (nullptr);
}

void LinkedViewport::follow (juce::Component::SafePointer<LinkedViewport>& slot, LinkedViewport* source)
{
    auto* old = slot.getComponent();
    // Filled before the test below, so that old is compared with the sources followed from now on.
    slot = source;

    // One viewport may be the source of both directions: it keeps its listener then.
    if (old != nullptr && old != horizontalSource.getComponent() && old != verticalSource.getComponent())
        old->removeChangeListener (this);

    if (source != nullptr)
        source->addChangeListener (this);
}

void LinkedViewport::setHorizontalSource (LinkedViewport* source)
{
    follow (horizontalSource, source);
}

void LinkedViewport::setVerticalSource (LinkedViewport* source)
{
    follow (verticalSource, source);
}

void LinkedViewport::visibleAreaChanged (const juce::Rectangle<int>&)
{
    sendChangeMessage();   // posts nothing when no one listens
}

void LinkedViewport::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto position = getViewPosition();

    if (source == horizontalSource.getComponent())
        position.x = horizontalSource->getViewPositionX();

    if (source == verticalSource.getComponent())
        position.y = verticalSource->getViewPositionY();

    if (position != getViewPosition())
        setViewPosition (position);
}
