#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A floating tool window over the main window (the cue-list windows derive from it):
    its own top-level window, kept above the main window, without a taskbar entry.
    On X11 it is never given the main window as native parent, which would embed it
    in there and clip it; it is made transient for the main window's window group
    instead, so that it minimises alone.
    Message thread.
*/
class ToolBoxStyleWindow  : public juce::DocumentWindow
{
public:
    /** Shown over the application's main window when there is one; owner stands in for
        that window where no application runs (tests, the gallery). Without either the
        window stays off the desktop. */
    ToolBoxStyleWindow (const juce::String& title, juce::Colour background, juce::Component* owner = nullptr);
    ~ToolBoxStyleWindow() override;

    int getDesktopWindowStyleFlags() const override;

    /** The tool-window style: never a taskbar entry, always semi-transparent, the
        title-bar bit inverted against the native title bar (framework flag values). */
    static int computeStyleFlags (bool dropShadow, bool nativeTitleBar, bool resizable);

    /** What X11 gets of those flags: the title-bar bit follows the native title bar,
        so the window manager adds no second title bar over the program's own. */
    static int adaptStyleFlagsForX11 (int flags, bool nativeTitleBar);

private:
    int getStyleFlags() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToolBoxStyleWindow)
};
