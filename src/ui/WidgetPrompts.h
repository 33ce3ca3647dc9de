#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The questions the shared widgets ask (name boxes and their right-click menus).
    They go through here so that tests can answer them without a click: by default
    the real alert windows and popup menus run modally; a test installs its own
    answers with ScopedOverride. Message thread only.
*/
class WidgetPrompts
{
public:
    virtual ~WidgetPrompts() = default;

    /** The texts of a name box: an alert window with one text editor named "NameBox". */
    struct NameBox
    {
        juce::String title;
        juce::String label;
        juce::String okText { "OK" };
        juce::String cancelText { "Cancel" };
    };

    /** Runs the name box with the name as its first text. True and the editor's
        text in name on OK (Return); false and name untouched on Cancel (Escape). */
    virtual bool askForName (const NameBox& box, juce::String& name) = 0;

    /** Shows the menu at the mouse and returns the chosen item id, 0 when dismissed. */
    virtual int showMenu (const juce::PopupMenu& menu) = 0;

    /** The prompts in force: a test's override, else the real dialogs. */
    static WidgetPrompts& get();

    /** Installs other prompts for its lifetime (tests). */
    class ScopedOverride
    {
    public:
        explicit ScopedOverride (WidgetPrompts& prompts);
        ~ScopedOverride();

    private:
        WidgetPrompts* previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedOverride)
    };

    /** The real name box, modal; what the default prompts run. */
    static bool runNameBox (const NameBox& box, juce::String& name);

    /** Shows the box modally with the keyboard in its text editor of that name, so that
        typing goes into the name at once (the box itself would give it to a button). */
    static void showWithKeyboardIn (juce::AlertWindow& box, const juce::String& editorName);
};
