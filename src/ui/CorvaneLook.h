#pragma once

#include "ui/OrvelleLookAndFeel.h"

/** The application's default look-and-feel, a member of the application object that
    installs it as the framework's default and uninstalls it at shutdown. It differs
    from its base only in the main window's title bar, which shows the three logo dots
    instead of a title. Message thread.
*/
class CorvaneLook  : public OrvelleLookAndFeel
{
public:
    CorvaneLook();
    ~CorvaneLook() override;

    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h,
                                     int titleSpaceX, int titleSpaceW, const juce::Image* icon,
                                     bool drawTitleTextOnLeft) override;

    /** The three dots of the main window's title bar. */
    virtual void drawMainWindowLogo (juce::DocumentWindow&, juce::Graphics&, int w, int h,
                                     int titleSpaceX, int titleSpaceW, const juce::Image* icon,
                                     bool drawTitleTextOnLeft);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneLook)
};
