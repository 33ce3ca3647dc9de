#include "ui/ShowThroughBoxes.h"
#include "ui/RepaintUnder.h"

using namespace juce;

namespace
{
    const Identifier letThroughProperty ("showControlThroughBoxes");

    const KeyPress panicKey (KeyPress::escapeKey, ModifierKeys::shiftModifier, 0);

    /** A plain character for a text field that takes typing: it types rather than acts. */
    bool typesInto (const Component* origin, const KeyPress& key)
    {
        auto* editor = dynamic_cast<const TextEditor*> (origin);

        if (editor == nullptr || editor->isReadOnly() || key.getTextCharacter() < ' ')
            return false;

        const auto mods = key.getModifiers();
        return ! (mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown());
    }

    Component* letThroughControlAt (Component* c)
    {
        for (; c != nullptr; c = c->getParentComponent())
            if (ShowThroughBoxes::isLetThrough (*c))
                return c;

        return nullptr;
    }

    class Watch  : public KeyListener,
                   public FocusChangeListener,
                   public MouseListener
    {
    public:
        explicit Watch (ApplicationCommandManager& c) : commands (c)
        {
            Desktop::getInstance().addFocusChangeListener (this);
            Desktop::getInstance().addGlobalMouseListener (this);
        }

        ~Watch() override
        {
            Desktop::getInstance().removeGlobalMouseListener (this);
            Desktop::getInstance().removeFocusChangeListener (this);

            for (auto& c : watched)
                if (auto* component = c.get())
                    component->removeKeyListener (this);
        }

        void watch (Component& c)
        {
            for (int i = watched.size(); --i >= 0;)
                if (watched.getReference (i) == nullptr)
                    watched.remove (i);

            if (! watched.contains (&c))
                watched.add (&c);

            c.addKeyListener (this);
        }

        bool handleKey (const KeyPress& key, Component* origin)
        {
            if (typesInto (origin, key))
                return false;

            const auto id = commands.getKeyMappings()->findCommandForKeyPress (key);

            if (id != 0)
                if (auto* info = commands.getCommandForID (id); info != nullptr && info->categoryName == ShowThroughBoxes::showCommandCategory)
                {
                    // A show command that cannot act now (no list armed) still never answers the box.
                    commands.getKeyMappings()->keyPressed (key, origin);
                    return true;
                }

            return key == panicKey;
        }

        // Keys reach the focused component first, then its parents up to the box: watched
        // on the focused one, the show's keys never reach a text field or button of the box.
        bool keyPressed (const KeyPress& key, Component* origin) override
        {
            return ShowThroughBoxes::isInsideOpenBox (origin) && handleKey (key, origin);
        }

        void globalFocusChanged (Component* focused) override
        {
            auto& modal = *ModalComponentManager::getInstance();

            for (int i = 0; i < modal.getNumModalComponents(); ++i)
                if (auto* box = modal.getModalComponent (i))
                    watch (*box);

            if (focused != nullptr && ShowThroughBoxes::isInsideOpenBox (focused))
                watch (*focused);
        }

        // A click that the modal state blocks reaches the desktop's listeners only.
        void mouseDown (const MouseEvent& e) override
        {
            auto* control = letThroughControlAt (e.eventComponent);

            if (control == nullptr || ! control->isCurrentlyBlockedByAnotherModalComponent())
                return;

            if (auto* button = dynamic_cast<Button*> (control))
                if (button->isEnabled())
                    button->triggerClick();
        }

    private:
        ApplicationCommandManager& commands;
        Array<WeakReference<Component>> watched;
    };

    /** The call-out and its content, deleted by the framework once it is dismissed. */
    class ShowThroughCallOut  : public ModalComponentManager::Callback,
                                private Timer
    {
    public:
        struct Box  : public CallOutBox
        {
            using CallOutBox::CallOutBox;

            bool canModalEventBeSentToComponent (const Component* target) override
            {
                return letThroughControlAt (const_cast<Component*> (target)) != nullptr;
            }
        };

        ShowThroughCallOut (std::unique_ptr<Component> c, Rectangle<int> area, Component* parent)
            : content (std::move (c)), callout (*content, area, parent)
        {
            callout.setVisible (true);
            callout.enterModalState (true, this);
            startTimer (200);
        }

        // What the call-out covered is painted at once, also while the loop is busy with
        // what its click started (a dialog opening).
        void modalStateFinished (int) override
        {
            RepaintUnder::hideAndRepaint (callout);
        }

        std::unique_ptr<Component> content;
        Box callout;

    private:
        // As the framework's own: a call-out goes when the program loses the foreground.
        void timerCallback() override
        {
            if (! Process::isForegroundProcess())
                callout.dismiss();
        }
    };

    std::unique_ptr<Watch>& installed()
    {
        static std::unique_ptr<Watch> watch;
        return watch;
    }
}

ShowThroughBoxes::ScopedInstall::ScopedInstall (ApplicationCommandManager& commands)
{
    jassert (installed() == nullptr);
    installed() = std::make_unique<Watch> (commands);
}

ShowThroughBoxes::ScopedInstall::~ScopedInstall()
{
    installed().reset();
}

void ShowThroughBoxes::letThrough (Component& control)
{
    control.getProperties().set (letThroughProperty, true);
}

bool ShowThroughBoxes::isLetThrough (const Component& control)
{
    return (bool) control.getProperties().getWithDefault (letThroughProperty, false);
}

CallOutBox& ShowThroughBoxes::launchCallOut (std::unique_ptr<Component> content, Rectangle<int> area, Component* parent)
{
    jassert (content != nullptr);
    return (new ShowThroughCallOut (std::move (content), area, parent))->callout;
}

void ShowThroughBoxes::watchKeysOf (Component& boxWindow)
{
    if (auto& watch = installed())
        watch->watch (boxWindow);
}

bool ShowThroughBoxes::isInsideOpenBox (const Component* component)
{
    if (component == nullptr)
        return false;

    auto& modal = *ModalComponentManager::getInstance();

    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        if (auto* box = modal.getModalComponent (i); box == component || (box != nullptr && box->isParentOf (component)))
            return true;

    return false;
}

bool ShowThroughBoxes::handleKeyInBox (const KeyPress& key, Component* origin)
{
    auto& watch = installed();
    return watch != nullptr && watch->handleKey (key, origin);
}
