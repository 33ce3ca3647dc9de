/*
 * Shows a short notice in a small window of its own near the top of a given screen area, without
 * taking the keyboard. A call to show() replaces the text, counts the notices that arrived while
 * the window was up and restarts the hiding timer. The timer and a click both end in dismiss(),
 * which hides the window but keeps it for the next notice. A click also hands the focus back to
 * the component that had it before the press.
 */
#include "ui/NoticeWindow.h"

#include "ui/ThemeColours.h"

namespace
{
    constexpr int margin = 16;
    constexpr int titleTop = 8;
    constexpr int titleHeight = 20;
    constexpr int gap = 4;
    constexpr int bottom = 10;
    constexpr int maxMessageHeight = 120;
    constexpr int topOffset = 36;      // below the main window's title and menu bars

    const juce::Colour background { 0xf0262629 };

    juce::Font titleFont()      { return juce::Font (15.0f, juce::Font::bold); }
    juce::Font messageFont()    { return juce::Font (14.0f); }

    // Both the measuring in heightFor() and the drawing in paint() go through here, so the lines
    // break at the same places as long as the width is the same.
    juce::TextLayout layoutOf (const juce::String& text, float width)
    {
        juce::AttributedString attributed;
        attributed.append (text, messageFont(), ThemeColours::lightGrey);
        attributed.setWordWrap (juce::AttributedString::byWord);

        juce::TextLayout layout;
        layout.createLayout (attributed, width);
        return layout;
    }
}

NoticeWindow::NoticeWindow()
{
    setName ("notice");
    setOpaque (true);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    // The height is provisional; show() sets the one that fits the message.
    setSize (width, 60);
}

NoticeWindow::~NoticeWindow()
{
    stopTimer();
}

// Empty for a single notice, so paint() reserves no room for a count; three notices give "3
// notices".
juce::String NoticeWindow::countText (int numNotices)
{
    return numNotices > 1 ? juce::String (numNotices) + " " + TRANS ("notices") : juce::String();
}

juce::Rectangle<float> NoticeWindow::messageArea() const
{
    return { (float) margin, (float) (titleTop + titleHeight + gap),
             (float) (getWidth() - 2 * margin), (float) (getHeight() - titleTop - titleHeight - gap - bottom) };
}

// The fixed parts add up to 8 + 20 + 4 + 10 = 42 pixels. A text 50.3 high is rounded up to 51 and
// gives a window of 93, from which messageArea() takes the same 42 off again. The limits of 16 and
// 120 keep the window between 58 and 162.
int NoticeWindow::heightFor (const juce::String& text) const
{
    const auto textHeight = (int) std::ceil (layoutOf (text, (float) (width - 2 * margin)).getHeight());
    return titleTop + titleHeight + gap + juce::jlimit (16, maxMessageHeight, textHeight) + bottom;
}

void NoticeWindow::show (const juce::String& newTitle, const juce::String& newMessage, juce::Rectangle<int> screenArea)
{
    title = newTitle;
    message = newMessage;
    // Has to be read before setVisible() below: a window still showing means the earlier notice
    // was not dismissed, so the count goes on; otherwise it starts again at 1.
    count = isVisible() ? count + 1 : 1;

    // An empty area falls back to the bounds of all displays together.
    const auto area = screenArea.isEmpty() ? juce::Desktop::getInstance().getDisplays().getTotalBounds (true) : screenArea;
    setBounds (area.getCentreX() - width / 2, area.getY() + topOffset, width, heightFor (message));

    // Done for the first notice only, since dismiss() hides the window without taking it off the
    // desktop.
    if (! isOnDesktop())
    {
        // Not managed by the window manager, so never given the focus when it maps;
        // keys typed meanwhile go on to the window that has the focus.
        addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
        setAlwaysOnTop (true);
    }

    setVisible (true);
    // The false keeps the window from becoming active as it comes to the front.
    toFront (false);
    repaint();
    // Starting a running timer begins its interval anew, so a later notice gets its full time.
    startTimer (hideAfterMs);
}

void NoticeWindow::dismiss()
{
    stopTimer();
    count = 0;
    setVisible (false);
}

void NoticeWindow::timerCallback()
{
    dismiss();
}

void NoticeWindow::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    g.fillAll (background);

    g.setColour (ThemeColours::orange);
    g.fillRect (bounds.withWidth (5));
    g.setColour (ThemeColours::outline);
    g.drawRect (bounds, 1);

    const auto counted = countText (count);
    g.setFont (messageFont());
    // Measured with the message font set just above, the one the count is drawn in; the 12 extra
    // pixels separate it from the title.
    const auto countWidth = counted.isEmpty() ? 0 : g.getCurrentFont().getStringWidth (counted) + 12;

    g.setColour (ThemeColours::text);
    g.setFont (titleFont());
    // The title ends where the count begins. The 20 pixels taken off leave room for the 10 pixel
    // cross and a gap of 10 before it.
    g.drawFittedText (title, margin, titleTop, getWidth() - 2 * margin - countWidth - 20, titleHeight,
                      juce::Justification::centredLeft, 1, 0.9f);

    if (countWidth > 0)
    {
        g.setColour (ThemeColours::orange);
        g.setFont (messageFont());
        g.drawText (counted, getWidth() - margin - 20 - countWidth, titleTop, countWidth, titleHeight,
                    juce::Justification::centredRight, false);
    }

    // the close cross, top right
    const auto cross = juce::Rectangle<float> ((float) (getWidth() - margin - 10), (float) titleTop + 5.0f, 10.0f, 10.0f);
    g.setColour (ThemeColours::lightGrey);
    g.drawLine ({ cross.getTopLeft(), cross.getBottomRight() }, 1.5f);
    g.drawLine ({ cross.getTopRight(), cross.getBottomLeft() }, 1.5f);

    const auto area = messageArea();
    layoutOf (message, area.getWidth()).draw (g, area);
}

void NoticeWindow::mouseDown (const juce::MouseEvent&)
{
    // The window system hands this window its focus with the press, before the focused
    // component hears of it: keep that component to give it the keyboard back.
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        focusBeforeClick = focused;
}

void NoticeWindow::mouseUp (const juce::MouseEvent&)
{
    dismiss();

    // Gives null when nothing had the focus at the press or that component has been deleted since.
    if (auto* previous = focusBeforeClick.getComponent())
    {
        // The component's window must be active again before the component itself can receive
        // keys, hence the peer first.
        if (auto* peer = previous->getPeer())
            peer->grabFocus();

        previous->grabKeyboardFocus();
    }

    // Forgotten after each click, so a later one cannot return the focus to an outdated component.
    focusBeforeClick = nullptr;
}
