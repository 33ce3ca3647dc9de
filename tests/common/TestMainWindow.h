#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A plain main window around a content component the test owns, at 1280 × 800 in the
    top left corner, for screenshots of the whole program's face. */
struct TestMainWindow : juce::DocumentWindow
{
    explicit TestMainWindow (juce::Component& content)
        : juce::DocumentWindow ("Corvane", juce::Colour (0xff151515), juce::DocumentWindow::allButtons, false)
    {
        setUsingNativeTitleBar (false);
        setContentNonOwned (&content, false);
        setBounds (0, 0, 1280, 800);
        addToDesktop();
        setVisible (true);
    }

    ~TestMainWindow() override      { clearContentComponent(); }
};
