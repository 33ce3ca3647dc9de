#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A viewport that follows the scroll position of other linked viewports, one source
    for each direction, so that the patch grid's labels scroll with its crosspoints.

    Every change of its visible area is broadcast; a follower copies the position on the
    next message cycle and only moves when the copied value differs from its own, so the
    echo from the other side stops after one exchange. Message thread only.
*/
class LinkedViewport  : public juce::Viewport,
                        public juce::ChangeBroadcaster,
                        public juce::ChangeListener
{
public:
    LinkedViewport();
    ~LinkedViewport() override;

    /** Follows the source's horizontal (or vertical) position from now on; none stops
        following. The source may be deleted first. */
    void setHorizontalSource (LinkedViewport* source);
    void setVerticalSource (LinkedViewport* source);

    LinkedViewport* getHorizontalSource() const noexcept     { return horizontalSource.getComponent(); }
    LinkedViewport* getVerticalSource() const noexcept       { return verticalSource.getComponent(); }

    void visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    void follow (juce::Component::SafePointer<LinkedViewport>& slot, LinkedViewport* source);

    juce::Component::SafePointer<LinkedViewport> horizontalSource;
    juce::Component::SafePointer<LinkedViewport> verticalSource;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinkedViewport)
};
