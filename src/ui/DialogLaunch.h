#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Opens the program's dialog windows above every window of the program, with the
    keyboard, on the first try. A window manager stacks a new window where it likes (a
    dialog of the controllers window opened under it, or under a cue-list window); a
    window that is modal for the program's window group is kept above all of them.
    Message thread.
*/
namespace DialogLaunch
{
    /** The window a dialog opened now comes from: the innermost open box that is a
        window of its own and no temporary one (a call-out or menu closes as the dialog
        opens), else the window that has the keyboard, else the fallback's window. */
    juce::Component* windowItComesFrom (juce::Component* fallback);

    /** Whether the box has a field that takes typing and gets the keyboard when it opens,
        laid out or not yet: the characters typed for it as it opens go there. */
    bool hasFieldToTypeInto (const juce::Component& box);

    /** Creates the dialog the options describe, centred over the window it comes from,
        marks it modal for that window's group and shows it modally above that window with
        the keyboard; it deletes itself when closed. Returns the dialog. The show's keys
        pressed meanwhile act between these steps (ShowThroughBoxes). */
    juce::DialogWindow* launchAbove (juce::DialogWindow::LaunchOptions& options);

    /** Shows a window made on the desktop but not yet shown as launchAbove() shows its
        dialog (centred over the window it comes from when it is a top-level window), with
        the keyboard in its first field, the show's keys looked for between the steps. The
        caller makes it modal. */
    void showAbove (juce::Component& window, juce::Component* fallback);

    /** For the few seconds a box takes to open, puts it back where it is now whenever the
        framework or the window manager has it elsewhere (a box the framework believed at
        the screen's top-left corner while the manager framed it), until a mouse button
        is pressed. A box opened from it meanwhile is centred over where it is kept.
        launchAbove() and showAbove() do it; for a box the framework shows itself (its
        questions and messages), called once it shows. */
    void keepWherePlaced (juce::Component& box);

    /** Once the box's window has the keyboard, its first field that takes typing (top
        left first) gets it, so that typed letters land there and not on the show's keys.
        A field the box focused itself keeps it. A window not yet mapped cannot take the
        keyboard: it is tried again for a few seconds. The keys typed for the box until
        then are kept and typed into the field once it has the keyboard (see
        keepKeyForOpeningBox()); the show's keys through boxes look at the box from now on. */
    void giveKeyboardToFirstField (juce::Component& box);

    /** Keeps a key pressed in a box (or handed to it from a window it blocks) whose first
        field is still waiting for the keyboard; giveKeyboardToFirstField() hands the kept
        keys on to the field in order once it has it. False, and nothing kept, for any
        other key. The show's keys through boxes ask first (the panic and the stop key never). */
    bool keepKeyForOpeningBox (const juce::KeyPress& key, juce::Component* origin);

    /** While a modal box with a window of its own is open and the program has the
        keyboard, the box is brought back in front whenever another window of the
        program covers it (a window restored later): a covered modal box blocks every
        click without being seen. Once started it looks for as long as the program runs. */
    void keepModalBoxInFront();
}
