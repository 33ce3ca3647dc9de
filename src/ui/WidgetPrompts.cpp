#include "ui/WidgetPrompts.h"
#include "ui/DialogLaunch.h"
#include "ui/RepaintUnder.h"
#include "ui/ShowThroughBoxes.h"

using namespace juce;

namespace
{
    class DialogWidgetPrompts  : public WidgetPrompts
    {
    public:
        // The program asks only through the forms that do not wait: these answer
        // "dismissed" and "Cancel" without a window.
        bool askForName (const NameBox&, String&) override      { return false; }
        int showMenu (const PopupMenu&) override                 { return 0; }

        void showMenuAsync (const PopupMenu& menu, const PopupMenu::Options& options,
                            std::function<void (int)> answer) override
        {
            // stays open while "Go Next" is clicked
            ShowThroughBoxes::showMenuAsync (menu, options, std::move (answer));
        }

        void askForNameAsync (const NameBox& box, const String& name,
                              std::function<void (bool, const String&)> answer) override
        {
            launchNameBox (box, name, std::move (answer));
        }
    };

    WidgetPrompts*& overridePrompts()
    {
        static WidgetPrompts* prompts = nullptr;
        return prompts;
    }
}

void WidgetPrompts::showMenuAsync (const PopupMenu& menu, const PopupMenu::Options&,
                                   std::function<void (int)> answer)
{
    const auto itemId = showMenu (menu);

    if (answer != nullptr)
        answer (itemId);
}

void WidgetPrompts::askForNameAsync (const NameBox& box, const String& name,
                                     std::function<void (bool, const String&)> answer)
{
    auto edited = name;
    const auto accepted = askForName (box, edited);

    if (answer != nullptr)
        answer (accepted, accepted ? edited : name);
}

WidgetPrompts& WidgetPrompts::get()
{
    static DialogWidgetPrompts dialogs;

    if (auto* p = overridePrompts())
        return *p;

    return dialogs;
}

WidgetPrompts::ScopedOverride::ScopedOverride (WidgetPrompts& prompts)
    : previous (std::exchange (overridePrompts(), &prompts))
{
}

WidgetPrompts::ScopedOverride::~ScopedOverride()
{
    overridePrompts() = previous;
}

void WidgetPrompts::showWithKeyboardIn (AlertWindow& box, const String& editorName,
                                        ModalComponentManager::Callback* callback, bool deleteWhenDismissed)
{
    auto* editor = box.getTextEditor (editorName);

    // The buttons come first in the box's focus order; the editor above them goes first
    // among equals, also when the window gets the focus back later.
    if (editor != nullptr)
    {
        editor->setExplicitFocusOrder (1);

        // The editor tells its text value of the offered name through the message queue,
        // and when that comes after keys already typed it puts the offered name back:
        // told at once, before any key can reach the editor.
        editor->getTextValue().getValueSource().sendChangeMessage (true);
    }

    // The show's keys pressed meanwhile act between the steps of the showing, not after them.
    ShowThroughBoxes::actOnShowKeysWaiting (box);
    box.enterModalState (true, callback, deleteWhenDismissed);
    ShowThroughBoxes::actOnShowKeysWaiting (box);
    DialogLaunch::keepWherePlaced (box);

    if (editor != nullptr)
    {
        editor->grabKeyboardFocus();

        // What is typed before the window manager gives the box the keyboard is kept for
        // the editor, not lost (nor a space taken for GO).
        DialogLaunch::giveKeyboardToFirstField (box);
    }
}

void WidgetPrompts::launchNameBox (const NameBox& box, const String& name,
                                   std::function<void (bool, const String&)> answer)
{
    launchTextBox (box.title, {}, "NameBox", box.label, name, box.okText, box.cancelText, nullptr, std::move (answer));
}

void WidgetPrompts::launchTextBox (const String& title, const String& message, const String& editorName,
                                   const String& label, const String& text, const String& okText, const String& cancelText,
                                   Component* associatedComponent, std::function<void (bool, const String&)> answer)
{
    // The framework deletes the box once it is dismissed.
    auto* window = std::make_unique<AlertWindow> (title, message, MessageBoxIconType::NoIcon, associatedComponent).release();
    window->addTextEditor (editorName, text, label, false);
    window->addButton (okText, 1, KeyPress (KeyPress::returnKey));
    window->addButton (cancelText, 0, KeyPress (KeyPress::escapeKey));

    // The framework calls back before it deletes the box, so the text can still be read.
    const Component::SafePointer<AlertWindow> safeWindow (window);
    showWithKeyboardIn (*window, editorName, ModalCallbackFunction::create ([safeWindow, editorName, text, answer] (int result)
    {
        auto typed = text;

        if (auto* w = safeWindow.getComponent())
        {
            if (result == 1)
                typed = w->getTextEditorContents (editorName);

            RepaintUnder::hideAndRepaint (*w);
        }

        if (answer != nullptr)
            answer (result == 1, typed);
    }), true);
}
