#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The main window's frame: the framework's document window with its own title bar,
    where the menu bar sits inside the title bar instead of below it. Message thread.
*/
class qvMainWindow  : public juce::DocumentWindow
{
public:
    qvMainWindow();
    ~qvMainWindow() override;

    void resized() override;
    juce::BorderSize<int> getContentComponentBorder() override;

    static constexpr int titleBarHeight = 23;
    /** The smallest size a user can give the window (less on a smaller screen). */
    static constexpr int minimumWidth = 800, minimumHeight = 600;

    /** Where the menu bar goes: at y 2 when maximised or in kiosk mode, 4 lower otherwise. */
    juce::Rectangle<int> getMenuBarArea() const;

private:
    int menuBarHeight = 20;
    int menuBarX = 40;
    int menuBarY = 2;
    int menuBarWidth = 390;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (qvMainWindow)
};
