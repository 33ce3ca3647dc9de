#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A label in a row component that hands presses, drags and moves on to the list
    around it (its grandparent), or to the row itself after passToParent(), so that
    clicking the text selects or drags the row. Double-clicks stay with the label, so
    an editable label still edits. Message thread.
*/
class PassMouseLabel  : public juce::Label
{
public:
    PassMouseLabel (const juce::String& componentName = {}, const juce::String& text = {});
    ~PassMouseLabel() override;

    void passToParent() noexcept                     { passToGrandparent = false; }
    bool passesToGrandparent() const noexcept        { return passToGrandparent; }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    bool passToGrandparent = true;

    juce::Component* getTarget() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PassMouseLabel)
};
