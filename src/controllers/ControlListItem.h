#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "controllers/ControlListener.h"
#include "controllers/QvControl.h"

class ControllerEditor;

/** One row of the control list in the controllers window, over the row's painted
    name: the control's style icon, a bar of the last value it delivered, and either
    its Learn button (create mode) or a "Mapped" badge when the active map assigns it
    (map mode). Clicks outside the Learn button go to the list. Message thread.
*/
class ControlListItem  : public juce::Component,
                         private juce::ChangeListener,
                         private juce::Button::Listener,
                         public ControlListener,
                         private juce::Timer
{
public:
    explicit ControlListItem (ControllerEditor& owner);
    ~ControlListItem() override;

    void setControl (QvControl* control);
    QvControl* getControl() const noexcept          { return control.get(); }

    void controlValueChanged (float value) override;

    float getLastValue() const noexcept             { return lastValue; }
    int getNumAssignments() const noexcept          { return numAssignments; }
    juce::TextButton& getLearnButton() noexcept     { return learnButton; }

    void paint (juce::Graphics&) override;
    void resized() override;

    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    void timerCallback() override {}
    void stopListening();

    ControllerEditor& owner;
    juce::WeakReference<QvControl> control;
    std::unique_ptr<juce::Drawable> icon;
    juce::TextButton learnButton { "Learn" };
    float lastValue = 0.0f;
    int numAssignments = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlListItem)
};
