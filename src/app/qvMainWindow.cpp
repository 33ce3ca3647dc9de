#include "app/qvMainWindow.h"

qvMainWindow::qvMainWindow()
    : juce::DocumentWindow ("Corvane", juce::Colour (0xFFD3D3D3), juce::DocumentWindow::allButtons, true)
{
    setTitleBarHeight (titleBarHeight);

    menuBarHeight = 20;
    menuBarX = 40;
    menuBarY = 2;
    menuBarWidth = 390;

    setBackgroundColour (juce::Colour (0xFF151515));
    repaint();

    // Below this the top bar's parts and the live view's times no longer fit; a screen
    // smaller than that still takes the whole window.
    auto smallest = juce::Rectangle<int> (minimumWidth, minimumHeight);

    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        smallest = smallest.getIntersection (display->userArea.withZeroOrigin());

    setResizeLimits (smallest.getWidth(), smallest.getHeight(), std::numeric_limits<int>::max() / 2,
                     std::numeric_limits<int>::max() / 2);
}

qvMainWindow::~qvMainWindow() = default;

juce::Rectangle<int> qvMainWindow::getMenuBarArea() const
{
    const auto top = (isFullScreen() || isKioskMode()) ? menuBarY : menuBarY + 4;
    return { menuBarX, top, menuBarWidth, menuBarHeight };
}

void qvMainWindow::resized()
{
    juce::DocumentWindow::resized();

    if (auto* maximise = getMaximiseButton())
        maximise->setToggleState (isFullScreen(), juce::dontSendNotification);

    if (auto* menuBar = getMenuBarComponent())
        menuBar->setBounds (getMenuBarArea());
}

juce::BorderSize<int> qvMainWindow::getContentComponentBorder()
{
    auto border = getBorderThickness();

    if (! isKioskMode())
        border.setTop (border.getTop() + (isUsingNativeTitleBar() ? 0 : getTitleBarHeight()));

    // In kiosk mode there is no title bar, but the menu bar keeps its place at the top:
    // the content starts below it, as it does below a maximised window's title bar.
    if (getMenuBarComponent() != nullptr)
        border.setTop (juce::jmax (border.getTop(), getMenuBarArea().getBottom() + 1));

    return border;
}
