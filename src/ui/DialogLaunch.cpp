#include "ui/DialogLaunch.h"
#include "ui/X11WindowHints.h"

namespace DialogLaunch
{
namespace
{
    bool isOwnerWindow (juce::Component* c)
    {
        if (c == nullptr || ! c->isOnDesktop() || ! c->isShowing())
            return false;

        auto* peer = c->getPeer();
        return peer != nullptr && (peer->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) == 0;
    }

    void forEachField (juce::Component& c, const std::function<void (juce::TextEditor&)>& f)
    {
        if (auto* field = dynamic_cast<juce::TextEditor*> (&c))
            f (*field);

        for (auto* child : c.getChildren())
            forEachField (*child, f);
    }

    juce::TextEditor* firstField (juce::Component& box)
    {
        juce::TextEditor* first = nullptr;
        juce::Point<int> firstAt;

        forEachField (box, [&] (juce::TextEditor& field)
        {
            if (field.isReadOnly() || ! field.isShowing() || ! field.getWantsKeyboardFocus() || ! field.isEnabled())
                return;

            const auto at = box.getLocalPoint (&field, juce::Point<int>());

            if (first == nullptr || at.y < firstAt.y || (at.y == firstAt.y && at.x < firstAt.x))
            {
                first = &field;
                firstAt = at;
            }
        });

        return first;
    }

    /** Waits for the box's window to take the keyboard, then hands it to the first field.
        It stays a few seconds: a focus event that comes late (the window manager's answer
        to an earlier request) gives the keyboard back to the window itself, and it is
        then handed on again. */
    class KeyboardToFirstField  : private juce::Timer
    {
    public:
        explicit KeyboardToFirstField (juce::Component& b) : box (&b)
        {
            tryOnce();
            startTimer (100);
        }

    private:
        void timerCallback() override
        {
            if (! tryOnce() || --ticksLeft <= 0)
                delete this;
        }

        /** False once there is nothing left to do: the box is gone. */
        bool tryOnce()
        {
            auto* b = box.getComponent();

            if (b == nullptr)
                return false;

            auto* peer = b->getPeer();

            if (peer == nullptr)
                return true;

            // A request made before the window manager took the window on is dropped, so
            // it is made again; not once the box has had the keyboard, nor while a box
            // opened later is in front of it: it would take the keyboard from that box.
            if (! peer->isFocused())
            {
                if (! hadKeyboard && b->isOnDesktop() && b->isShowing()
                      && ! b->isCurrentlyBlockedByAnotherModalComponent() && ++unfocusedTicks % 5 == 0)
                    b->toFront (true);

                return true;
            }

            hadKeyboard = true;

            // A field the box chose keeps the keyboard. Once handed over, only a late focus
            // event that gave it back to the window itself is undone: a control the user
            // clicked keeps it.
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            auto* focusedField = dynamic_cast<juce::TextEditor*> (focused);

            if (focusedField != nullptr && ! focusedField->isReadOnly() && b->isParentOf (focusedField))
                return true;

            if (handedOver && focused != nullptr && focused != b)
                return true;

            // A box lays its fields out as it shows: one may come a little later.
            auto* field = firstField (*b);

            if (field == nullptr)
                return true;

            field->grabKeyboardFocus();
            field->selectAll();
            handedOver = true;
            return true;
        }

        juce::Component::SafePointer<juce::Component> box;
        int ticksLeft = 50, unfocusedTicks = 0;
        bool handedOver = false, hadKeyboard = false;
    };

    /** Keeps the foremost modal box in front of every window of the program while the
        program has the keyboard: a window restored or raised later (a cue-list window
        after a reload) would cover it, and a covered modal box blocks every click
        without being seen. Once started it looks every 250 ms for as long as the program
        runs, so that no box opened just as another closed goes unwatched. */
    class ModalBoxInFront  : private juce::Timer,
                             private juce::DeletedAtShutdown
    {
    public:
        static void watch()
        {
            if (running == nullptr)
                running = new ModalBoxInFront();
        }

    private:
        ModalBoxInFront()               { startTimer (250); }
        ~ModalBoxInFront() override     { running = nullptr; }

        void timerCallback() override
        {
            auto* box = foremostBox();

            if (box == nullptr)
                return;

            // An activation request for a window that has the keyboard may be left
            // unanswered, and a window mapped later counts as newer: asked as a pager asks.
            if (anyWindowHasTheKeyboard() && isCovered (*box))
            {
                if (auto* peer = box->getPeer(); peer != nullptr && ! peer->isFocused())
                    box->toFront (true);

                X11WindowHints::raiseToTop (*box);
            }
        }

        static juce::Component* foremostBox()
        {
            auto* modal = juce::Component::getCurrentlyModalComponent();
            auto* top = modal != nullptr ? modal->getTopLevelComponent() : nullptr;
            return isOwnerWindow (top) ? top : nullptr;
        }

        static bool anyWindowHasTheKeyboard()
        {
            for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
                if (juce::ComponentPeer::getPeer (i)->isFocused())
                    return true;

            return false;
        }

        static bool isCovered (juce::Component& box)
        {
            const auto boxIndex = X11WindowHints::getStackingIndex (box);

            if (boxIndex < 0)
                return false;

            for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
            {
                auto& other = juce::ComponentPeer::getPeer (i)->getComponent();

                if (&other != &box && isOwnerWindow (&other) && X11WindowHints::getStackingIndex (other) > boxIndex)
                    return true;
            }

            return false;
        }

        static inline ModalBoxInFront* running = nullptr;
    };
}

juce::Component* windowItComesFrom (juce::Component* fallback)
{
    auto& modal = *juce::ModalComponentManager::getInstance();

    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        if (auto* box = modal.getModalComponent (i); box != nullptr && isOwnerWindow (box->getTopLevelComponent()))
            return box->getTopLevelComponent();

    if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        if (isOwnerWindow (focused->getTopLevelComponent()))
            return focused->getTopLevelComponent();

    if (fallback != nullptr && isOwnerWindow (fallback->getTopLevelComponent()))
        return fallback->getTopLevelComponent();

    return nullptr;
}

juce::DialogWindow* launchAbove (juce::DialogWindow::LaunchOptions& options)
{
    auto* owner = windowItComesFrom (options.componentToCentreAround);

    // Created on the desktop but not shown yet: the window manager reads the owner
    // when the window is mapped.
    auto* dialog = options.create();

    if (dialog == nullptr)
        return nullptr;

    if (owner != nullptr)
        X11WindowHints::setModalForGroupOf (*dialog, *owner);

    dialog->enterModalState (true, nullptr, true);
    dialog->toFront (true);
    giveKeyboardToFirstField (*dialog);
    keepModalBoxInFront();
    return dialog;
}

void showAbove (juce::Component& window, juce::Component* fallback)
{
    if (auto* owner = windowItComesFrom (fallback); owner != nullptr && owner != &window)
        X11WindowHints::setModalForGroupOf (window, *owner);

    window.setVisible (true);
    window.toFront (true);
    giveKeyboardToFirstField (window);
    keepModalBoxInFront();
}

void keepModalBoxInFront()
{
    ModalBoxInFront::watch();
}

void giveKeyboardToFirstField (juce::Component& box)
{
    new KeyboardToFirstField (box);
}
}
