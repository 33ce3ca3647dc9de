#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Opens the program's dialog windows above the window they come from, with the
    keyboard, on the first try. A window manager stacks a new window where it likes (a
    dialog of the controllers window opened under it); a window that is transient for
    its owner is kept above it. Message thread.
*/
namespace DialogLaunch
{
    /** The window a dialog opened now comes from: the innermost open box that is a
        window of its own and no temporary one (a call-out or menu closes as the dialog
        opens), else the window that has the keyboard, else the fallback's window. */
    juce::Component* windowItComesFrom (juce::Component* fallback);

    /** Creates the dialog the options describe, marks it transient for the window it
        comes from and shows it modally above that window with the keyboard; it deletes
        itself when closed. Returns the dialog. */
    juce::DialogWindow* launchAbove (juce::DialogWindow::LaunchOptions& options);
}
