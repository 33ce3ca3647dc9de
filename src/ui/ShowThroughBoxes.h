#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Keeps GO and the panic key live while any box, question, dialog or menu of the
    program is open. The framework's boxes stay modal (their answers arrive through the
    modal callbacks), but what the show needs passes them by:

    - a click on a control marked with letThrough() (the "Go Next" button) clicks it at
      once; the box stays as it was, keeping the keyboard;
    - a key that the command manager maps to a cue command ("Fire Next Cue", the steps,
      "Stop All Audio Cues") invokes that command and never reaches the box; Shift+Escape,
      the panic key, never answers a box, also when nothing is mapped to it. The show's
      keys act in the order they were pressed, also while a box is being built and
      opens; but what the box takes for itself (a character for its field, Return and
      Escape) is kept for it, and typed into its first field once that has the keyboard.
      The panic key and any key mapped to the command that has it by default ("Stop All
      Audio Cues") always act.

    A plain character typed into a text field of a box stays with the field, so that a
    name can hold a space while space is GO. Return and Escape keep answering boxes: a
    show command on one of them acts only when the focused control is no text field or
    button and nothing in the box takes the key. A box marked with passEveryKeyTo() (the
    shortcut editor's key box) gets every key, the show's too.

    Every box is covered without knowing of it: keys are watched on whatever takes the
    keyboard inside an open box (through the desktop's focus listener) and on the popup
    menus' windows (handed over by the look-and-feel); clicks the modal state blocks
    reach the desktop's mouse listener. The application installs it once, around its
    command manager. Message thread only.
*/
class ShowThroughBoxes
{
public:
    /** The command category whose keys act through boxes. */
    static constexpr const char* showCommandCategory = "Cue Lists";

    /** Installs the pass-through for its lifetime, with the command manager whose key
        mappings say which keys are the show's and whose targets perform them. */
    class ScopedInstall
    {
    public:
        explicit ScopedInstall (juce::ApplicationCommandManager& commands);
        ~ScopedInstall();

    private:
        JUCE_DECLARE_NON_COPYABLE (ScopedInstall)
    };

    /** Marks a control that a click reaches while a box is open. */
    static void letThrough (juce::Component& control);
    static bool isLetThrough (const juce::Component& control);

    /** CallOutBox::launchAsynchronously() for a call-out that stays open while a control
        let through is clicked (the framework's closes on any click elsewhere); the
        call-out owns the content and deletes itself when dismissed. */
    static juce::CallOutBox& launchCallOut (std::unique_ptr<juce::Component> content, juce::Rectangle<int> area,
                                            juce::Component* parent = nullptr);

    /** Marks a box that gets every key pressed in it, the show's keys too. */
    static void passEveryKeyTo (juce::Component& box);

    /** PopupMenu::showMenuAsync() for a menu that stays open while a control let through
        is clicked: the framework's closes on any click elsewhere, so it is shown again
        where it was, and the answer comes only from the last showing. Not shown again
        once its target or parent component is gone. */
    static void showMenuAsync (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                               std::function<void (int itemId)> answer);

    /** The framework's menu bar, whose menus stay open while a control let through is
        clicked: the menu such a click closed opens again under its name. */
    class MenuBar  : public juce::MenuBarComponent
    {
    public:
        using MenuBarComponent::MenuBarComponent;

        /** Gives the window this bar for the model, as DocumentWindow::setMenuBar() gives
            it the framework's; none for no model. */
        static void setMenuBarOf (juce::DocumentWindow& window, juce::MenuBarModel* model);

        /** @internal */
        void handleCommandMessage (int itemId) override;
    };

    /** Tells the pass-through that a popup menu window opens with these options (the
        look-and-feel hands them over), so that a MenuBar's menu can open again. */
    static void menuOpening (const juce::PopupMenu::Options& options);

    /** Watches the keys of a box window that never takes the keyboard itself (a popup
        menu's), or of a box from the moment it opens (the keys pressed in a window it
        blocks are handed to it), not only from the next change of focus; nothing when
        not installed. */
    static void watchKeysOf (juce::Component& boxWindow);

    /** Whether the component is an open box or inside one. */
    static bool isInsideOpenBox (const juce::Component* component);

    /** The show's keys pressed while the message thread is busy building the box and not
        yet read act now, in the order they were pressed: they are taken off the display's
        connection and performed. What the box takes for itself (a character when it has a
        field to type into, Return and Escape) stays for it, as does every other key, in
        order; the panic and the stop key always act. Called between the steps of a box's
        building, with the box or its content, so that a show key waits for no more than
        one of them; nothing when not installed. */
    static void actOnShowKeysWaiting (const juce::Component& box);

    /** What the watch does with a key pressed in an open box: true when it was the
        show's (performed, or the panic key with nothing mapped), which the box then never
        sees. False when not installed. */
    static bool handleKeyInBox (const juce::KeyPress& key, juce::Component* origin);

    ShowThroughBoxes() = delete;
};
