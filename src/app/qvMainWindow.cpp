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

    return border;
}
