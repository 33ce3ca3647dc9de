#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Paints, at once, what a closed dialog or plug-in window leaves bare on the program's
    other windows. Without a compositor the X server shows the exposed area only when the
    windows below paint it, and the next messages (a load after an open dialog, say) may
    keep the loop busy long enough to leave the dialog's picture standing there.

    Message thread. The closing window must be hidden already.
*/
namespace RepaintUnder
{
    /** Every showing top-level window that overlaps the screen area paints it now. */
    void screenArea (juce::Rectangle<int> area);

    /** Every showing top-level window paints now: after a modal box that is gone already. */
    void allWindows();

    /** Repaints every window when it goes out of scope: put one around a modal loop. */
    struct AfterModal
    {
        AfterModal() = default;
        ~AfterModal()   { allWindows(); }
        JUCE_DECLARE_NON_COPYABLE (AfterModal)
    };

    /** Hides the window and paints what it covered. */
    void hideAndRepaint (juce::Component& window);
}
