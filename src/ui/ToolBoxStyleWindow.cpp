#include "ui/ToolBoxStyleWindow.h"
#include "app/ApplicationWindow.h"
#include "app/Corvane2Application.h"
#include "ui/X11WindowHints.h"

using namespace juce;

ToolBoxStyleWindow::ToolBoxStyleWindow (const String& title, Colour background, Component* owner)
    : DocumentWindow (title, background, DocumentWindow::allButtons, false)
{
    if (owner == nullptr)
        owner = Corvane2Application::getMainWindow();

    if (owner == nullptr)
        return;

    // Top-level, not a child of the owner's native window (X11 would embed it there).
    // Not always on top: the window manager would then keep it above every dialog of
    // the program, and a box opened before it under it.
    addToDesktop (getStyleFlags());

    // Transient for the owner's group rather than the owner: it stays above the owner,
    // and minimising it does not take the owner, and every window of its, along.
    if (auto* top = owner->getTopLevelComponent())
        X11WindowHints::setTransientForGroupOf (*this, *top);
}

ToolBoxStyleWindow::~ToolBoxStyleWindow() = default;

int ToolBoxStyleWindow::computeStyleFlags (bool dropShadow, bool nativeTitleBar, bool resizable)
{
    int flags = ComponentPeer::windowAppearsOnTaskbar;

    if (dropShadow)
        flags |= ComponentPeer::windowHasDropShadow;

    if (nativeTitleBar)
    {
        flags |= ComponentPeer::windowHasTitleBar;

        if (resizable)
            flags |= ComponentPeer::windowIsResizable;
    }

    flags |= ComponentPeer::windowIsSemiTransparent;
    flags ^= ComponentPeer::windowAppearsOnTaskbar | ComponentPeer::windowHasTitleBar;
    return flags;
}

int ToolBoxStyleWindow::adaptStyleFlagsForX11 (int flags, bool nativeTitleBar)
{
    flags &= ~ComponentPeer::windowHasTitleBar;

    if (nativeTitleBar)
        flags |= ComponentPeer::windowHasTitleBar;

    return flags;
}

int ToolBoxStyleWindow::getStyleFlags() const
{
    const bool native = isUsingNativeTitleBar();
    // the framework's windows have a resizable corner or border exactly when resizable
    auto flags = computeStyleFlags (isDropShadowEnabled(), native, isResizable());

   #if JUCE_LINUX || JUCE_BSD
    flags = adaptStyleFlagsForX11 (flags, native);
   #endif

    return flags;
}

int ToolBoxStyleWindow::getDesktopWindowStyleFlags() const
{
    return getStyleFlags();
}
