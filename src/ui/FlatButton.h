#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A flat text button with an optional small text in its lower right corner (a
    shortcut key, a count). Only the left mouse button clicks it, so subclasses can
    give the right button a menu. Message thread.
*/
class FlatButton  : public juce::TextButton
{
public:
    FlatButton (const juce::String& name, const juce::String& buttonText = {},
                const juce::String& tooltip = {});
    ~FlatButton() override;

    void setCornerText (const juce::String& text);
    const juce::String& getCornerText() const noexcept  { return cornerText; }

    void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;
    void mouseUp (const juce::MouseEvent&) override;
    void resized() override;

private:
    juce::String cornerText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlatButton)
};
