#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The questions the shared widgets ask (name boxes and their right-click menus).
    They go through here so that tests can answer them without a click: by default
    the real alert windows and popup menus; a test installs its own answers with
    ScopedOverride.

    The program asks through the ...Async forms, which return at once: a show keeps
    running while a menu or box is open and may delete what opened it, so the answer
    must find out whether its component and its target are still there. Their defaults
    answer at once with askForName() and showMenu(), which prompts that answer without
    a window override. Message thread only.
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

    /** The name box's answer given at once, with the name as its first text: true and
        the editor's text in name on OK (Return); false and name untouched on Cancel
        (Escape). The real prompts ask only without waiting, and answer Cancel here. */
    virtual bool askForName (const NameBox& box, juce::String& name) = 0;

    /** The menu's answer given at once: the chosen item id, 0 when dismissed. The real
        prompts show menus only without waiting, and answer 0 here. */
    virtual int showMenu (const juce::PopupMenu& menu) = 0;

    /** Shows the menu where the options say without waiting; the chosen item id (0 when
        dismissed) reaches the callback. */
    virtual void showMenuAsync (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                                std::function<void (int itemId)> answer);

    /** The name box without waiting: the callback gets whether OK was pressed and the
        editor's text then (the name as given on Cancel). */
    virtual void askForNameAsync (const NameBox& box, const juce::String& name,
                                  std::function<void (bool accepted, const juce::String& name)> answer);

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

    /** The real name box without waiting; it deletes itself once answered. */
    static void launchNameBox (const NameBox& box, const juce::String& name,
                               std::function<void (bool accepted, const juce::String& name)> answer);

    /** An alert window with a message (may be empty), one text editor of that name and
        label, and OK (Return) and Cancel (Escape), shown without waiting with the keyboard
        in the editor; it deletes itself once answered. The name box is one of these. */
    static void launchTextBox (const juce::String& title, const juce::String& message, const juce::String& editorName,
                               const juce::String& label, const juce::String& text,
                               const juce::String& okText, const juce::String& cancelText,
                               juce::Component* associatedComponent,
                               std::function<void (bool accepted, const juce::String& text)> answer);

    /** Shows the box modally with the keyboard in its text editor of that name, so that
        typing goes into the name at once (the box itself would give it to a button).
        The callback (owned by the framework) and the deletion are those of
        Component::enterModalState. */
    static void showWithKeyboardIn (juce::AlertWindow& box, const juce::String& editorName,
                                    juce::ModalComponentManager::Callback* callback = nullptr,
                                    bool deleteWhenDismissed = false);
};
