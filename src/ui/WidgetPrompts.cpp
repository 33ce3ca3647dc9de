#include "ui/WidgetPrompts.h"
#include "ui/RepaintUnder.h"

using namespace juce;

namespace
{
    class DialogWidgetPrompts  : public WidgetPrompts
    {
    public:
        bool askForName (const NameBox& box, String& name) override  { return runNameBox (box, name); }

        int showMenu (const PopupMenu& menu) override
        {
           #if JUCE_MODAL_LOOPS_PERMITTED
            auto copy = menu;
            return copy.show();
           #else
            ignoreUnused (menu);
            return 0;
           #endif
        }
    };

    WidgetPrompts*& overridePrompts()
    {
        static WidgetPrompts* prompts = nullptr;
        return prompts;
    }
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

void WidgetPrompts::showWithKeyboardIn (AlertWindow& box, const String& editorName)
{
    auto* editor = box.getTextEditor (editorName);

    if (editor == nullptr)
        return;

    // The buttons come first in the box's focus order; the editor above them goes first
    // among equals, also when the window gets the focus back later.
    editor->setExplicitFocusOrder (1);
    box.enterModalState (true);
    editor->grabKeyboardFocus();
}

bool WidgetPrompts::runNameBox (const NameBox& box, String& name)
{
   #if JUCE_MODAL_LOOPS_PERMITTED
    AlertWindow window (box.title, {}, MessageBoxIconType::NoIcon);
    window.addTextEditor ("NameBox", name, box.label, false);
    window.addButton (box.okText, 1, KeyPress (KeyPress::returnKey));
    window.addButton (box.cancelText, 0, KeyPress (KeyPress::escapeKey));
    showWithKeyboardIn (window, "NameBox");
    const auto answer = window.runModalLoop();
    RepaintUnder::hideAndRepaint (window);

    if (answer != 1)
        return false;

    name = window.getTextEditorContents ("NameBox");
    return true;
   #else
    ignoreUnused (box, name);
    return false;
   #endif
}
