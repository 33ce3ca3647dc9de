#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

/** The start-up splash: the program's image with the version line, shown centred and
    always on top until it deletes itself after its minimum time or at a mouse click
    (see Corvane2Application::initialise), or as soon as the show opened at the start is
    up, whichever comes first: it must not hide the show's lists from the operator.
    Message thread.
*/
class QvSplashScreen  : public juce::SplashScreen
{
public:
    QvSplashScreen();
    ~QvSplashScreen() override;

    void resized() override;

    static constexpr int imageWidth = 585;
    static constexpr int imageHeight = 316;

    /** From now on the splash also deletes itself, at its next look (every 50 ms), once
        the condition holds: the main window and the show opened at the start are up. */
    void leaveOnceTheShowIsUp (std::function<bool()> showIsUp);

    /** "Version: 2.1.2 Compiled 4 Jun 2018" with the build's date. */
    static juce::String getVersionLine();

    /** The splash image, drawn by the program itself (imageWidth x imageHeight, opaque). */
    static juce::Image createImage();

private:
    std::unique_ptr<juce::Label> versionLabel;
    std::unique_ptr<juce::Label> secondLabel;

    struct ShowWatch;
    std::unique_ptr<ShowWatch> showWatch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QvSplashScreen)
};
