#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The strip that tells the operator what went wrong while a show runs (a cue refused,
    a sound that cannot be played), without stopping the show: it takes neither the
    keyboard nor the mouse from the program's windows, so GO and the panic key act while
    it shows.

    It is a window of its own above the others that the window manager does not manage
    and that ignores keys, so it never gets the keyboard by being shown. A click on it
    closes it; the click would hand it the window system's focus, so it gives the focus
    back to the component that had it. A notice that arrives while one shows takes its
    place and is counted ("3 notices"); the strip hides itself hideAfterMs after the
    latest one.

    Message thread only.
*/
class NoticeWindow  : public juce::Component,
                      private juce::Timer
{
public:
    static constexpr int width = 480;
    static constexpr int hideAfterMs = 12000;

    NoticeWindow();
    ~NoticeWindow() override;

    /** Shows the notice at the top centre of the screen area, or replaces the one
        showing with it and counts it. */
    void show (const juce::String& title, const juce::String& message, juce::Rectangle<int> screenArea);

    /** Hides the strip; the next notice starts a new count. */
    void dismiss();

    juce::String getTitle() const           { return title; }
    juce::String getMessage() const         { return message; }
    /** The notices since the strip was last hidden, the one shown included. */
    int getCount() const noexcept           { return count; }

    /** The text of the count, empty for a single notice. */
    static juce::String countText (int numNotices);

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    void timerCallback() override;
    int heightFor (const juce::String& text) const;
    juce::Rectangle<float> messageArea() const;

    juce::String title, message;
    int count = 0;
    juce::Component::SafePointer<juce::Component> focusBeforeClick;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoticeWindow)
};
