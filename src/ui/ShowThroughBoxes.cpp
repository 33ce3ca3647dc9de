#include "ui/ShowThroughBoxes.h"
#include "ui/DialogLaunch.h"
#include "ui/RepaintUnder.h"
#include "ui/X11WindowHints.h"

using namespace juce;

namespace
{
    const Identifier letThroughProperty ("showControlThroughBoxes");
    const Identifier everyKeyProperty ("takesEveryKeyInBox");

    const KeyPress panicKey (KeyPress::escapeKey, ModifierKeys::shiftModifier, 0);
    const KeyPress plainEscape (KeyPress::escapeKey);

    /** A plain character for a text field that takes typing: it types rather than acts. */
    bool typesInto (const Component* origin, const KeyPress& key)
    {
        auto* editor = dynamic_cast<const TextEditor*> (origin);

        if (editor == nullptr || editor->isReadOnly() || key.getTextCharacter() < ' ')
            return false;

        const auto mods = key.getModifiers();
        return ! (mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown());
    }

    /** Return and Escape as they answer boxes, without modifiers (Shift+Escape is the panic key). */
    bool answersBoxes (const KeyPress& key)
    {
        return (key.isKeyCode (KeyPress::returnKey) || key.isKeyCode (KeyPress::escapeKey))
                 && ! key.getModifiers().isAnyModifierKeyDown();
    }

    /** A plain character, which a text field types. */
    bool typesCharacter (const KeyPress& key)
    {
        const auto mods = key.getModifiers();
        return key.getTextCharacter() >= ' ' && ! (mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown());
    }

    bool isTextFieldOrButton (const Component* c)
    {
        return dynamic_cast<const TextEditor*> (c) != nullptr || dynamic_cast<const Button*> (c) != nullptr;
    }

    bool takesEveryKey (const Component* c)
    {
        for (; c != nullptr; c = c->getParentComponent())
            if ((bool) c->getProperties().getWithDefault (everyKeyProperty, false))
                return true;

        return false;
    }

    /** Clicks on controls let through, counted so that a menu they closed can come back. */
    uint32 letThroughPresses = 0;

    Component* letThroughControlAt (Component* c)
    {
        for (; c != nullptr; c = c->getParentComponent())
            if (ShowThroughBoxes::isLetThrough (*c))
                return c;

        return nullptr;
    }

    /** What the watched components hold as their key listener: it hands the keys to the
        watch while one is installed. */
    KeyListener& keysToTheWatch();

    class Watch  : public KeyListener,
                   public FocusChangeListener,
                   public MouseListener
    {
    public:
        explicit Watch (ApplicationCommandManager& c) : commands (c)
        {
            Desktop::getInstance().addFocusChangeListener (this);
            Desktop::getInstance().addGlobalMouseListener (this);

            // From the start: a framework's box whose window takes the keyboard without the
            // framework noticing reports no focus change, and would go unwatched.
            DialogLaunch::keepModalBoxInFront();
        }

        // Touches no watched component: the watch ends at the quit, when some are going
        // (boxes, call-outs and menus still open) and a weak reference to one that was
        // watched while it went would point at freed memory.
        ~Watch() override
        {
            Desktop::getInstance().removeGlobalMouseListener (this);
            Desktop::getInstance().removeFocusChangeListener (this);
        }

        void watch (Component& c)
        {
            c.addKeyListener (&keysToTheWatch());
        }

        bool handleKey (const KeyPress& key, Component* origin)
        {
            if (redispatching || takesEveryKey (origin) || typesInto (origin, key))
                return false;

            if (key == plainEscape && isBoxField (origin))
                return closeBoxOf (*origin);

            if (answersBoxes (key))
                return answerReturnOrEscape (key, origin);

            if (isShowKey (key))
            {
                // A show command that cannot act now (no list armed) still never answers the
                // box. One typed while the box opened and handed on to it now acts now: it is
                // no typing for the field, which took what was.
                commands.getKeyMappings()->keyPressed (key, origin);
                return true;
            }

            return key == panicKey;
        }

        // Keys reach the focused component first, then its parents up to the box: watched
        // on the focused one, the show's keys never reach a text field or button of the box.
        // Outside boxes only Return and Escape are looked at; the windows' own key mappings
        // perform the rest.
        bool keyPressed (const KeyPress& key, Component* origin) override
        {
            // Typed for a box that opens: kept for its first field. The panic and the stop
            // key, whatever it is mapped to, act at once, and so do the show's keys that
            // type nothing there, in their turn among them.
            if (! redispatching && ! actsAtOnce (key) && ! actsInItsTurn (key) && DialogLaunch::keepKeyForOpeningBox (key, origin))
                return true;

            if (ShowThroughBoxes::isInsideOpenBox (origin))
                return handleKey (key, origin);

            // A text field takes Escape whatever the modifiers: the panic never reaches the
            // window's key mappings through one.
            if (! redispatching && actsAtOnce (key) && dynamic_cast<TextEditor*> (origin) != nullptr && ! takesEveryKey (origin))
            {
                commands.getKeyMappings()->keyPressed (key, origin);
                return true;
            }

            return ! redispatching && answersBoxes (key) && actOutsideBoxes (key, origin);
        }

        void globalFocusChanged (Component* focused) override
        {
            auto& modal = *ModalComponentManager::getInstance();

            for (int i = 0; i < modal.getNumModalComponents(); ++i)
                if (auto* box = modal.getModalComponent (i))
                    watch (*box);

            // everywhere, for Return and Escape
            if (focused != nullptr)
                watch (*focused);
        }

        // A click that the modal state blocks reaches the desktop's listeners only.
        void mouseDown (const MouseEvent& e) override
        {
            auto* control = letThroughControlAt (e.eventComponent);

            if (control == nullptr)
                return;

            ++letThroughPresses;

            if (! control->isCurrentlyBlockedByAnotherModalComponent())
                return;

            if (auto* button = dynamic_cast<Button*> (control))
                if (button->isEnabled())
                    button->triggerClick();
        }

        void actOnShowKeysWaiting (const Component& box)
        {
            const auto boxTypes = DialogLaunch::hasFieldToTypeInto (box);
            const auto everyKeyToTheBox = takesEveryKey (&box);

            const auto keys = X11WindowHints::takeWaitingKeyPresses ([&] (const KeyPress& key)
            {
                using Choice = X11WindowHints::KeyChoice;

                if (actsAtOnce (key))
                    return Choice::take;

                // What the box takes for itself stays for it: a character for its field,
                // Return and Escape for its buttons. It then does no show command, so the
                // show's keys after it may go first.
                if (everyKeyToTheBox || ! isShowKey (key) || answersBoxes (key) || (boxTypes && typesCharacter (key)))
                    return Choice::leave;

                return Choice::take;
            });

            for (auto& key : keys)
                commands.getKeyMappings()->keyPressed (key, nullptr);
        }

    private:
        /** The keys that act at once: the panic key and those of the command that has it
            by default. */
        Array<KeyPress> stopKeys() const
        {
            Array<KeyPress> keys { panicKey };
            auto& mappings = *commands.getKeyMappings();

            for (int i = 0; i < commands.getNumCommands(); ++i)
                if (auto* info = commands.getCommandForIndex (i); info != nullptr && info->defaultKeypresses.contains (panicKey))
                    for (auto& key : mappings.getKeyPressesAssignedToCommand (info->commandID))
                        keys.addIfNotAlreadyThere (key);

            return keys;
        }

        /** The panic key, or a key mapped to the command that has it by default (stopping
            every sound), also when the user moved that command to another key. */
        bool actsAtOnce (const KeyPress& key) const
        {
            return key == panicKey || stopKeys().contains (key);
        }

        /** A show key that neither types nor answers a box. */
        bool actsInItsTurn (const KeyPress& key) const
        {
            return isShowKey (key) && ! typesCharacter (key) && ! answersBoxes (key);
        }

        bool isShowKey (const KeyPress& key) const
        {
            const auto id = commands.getKeyMappings()->findCommandForKeyPress (key);
            auto* info = id != 0 ? commands.getCommandForID (id) : nullptr;
            return info != nullptr && info->categoryName == ShowThroughBoxes::showCommandCategory;
        }

        /** A text field of a box's own; the editor of a label (a name edited in place)
            keeps Escape, which ends the edit. */
        static bool isBoxField (const Component* c)
        {
            return dynamic_cast<const TextEditor*> (c) != nullptr
                     && dynamic_cast<const Label*> (c->getParentComponent()) == nullptr;
        }

        // A text field keeps Escape to itself: here it answers the box instead, as the box
        // itself does (its cancel or close), else the innermost box around the field goes.
        bool closeBoxOf (Component& field)
        {
            const WeakReference<Component> safeField (&field);

            for (auto* c = field.getParentComponent(); c != nullptr; c = c->getParentComponent())
            {
                const WeakReference<Component> safe (c);

                if (c->keyPressed (plainEscape) || safe == nullptr)
                    return true;

                if (c->isCurrentlyModal (false))
                    break;
            }

            if (safeField == nullptr)
                return true;

            auto& modal = *ModalComponentManager::getInstance();

            for (int i = 0; i < modal.getNumModalComponents(); ++i)
            {
                auto* box = modal.getModalComponent (i);

                if (box == nullptr || ! (box == &field || box->isParentOf (&field)))
                    continue;

                if (auto* callOut = dynamic_cast<CallOutBox*> (box))
                    callOut->dismiss();
                else
                    box->exitModalState (0);

                return true;
            }

            return false;
        }

        /** The focused component when the key travels from it through origin, else none. */
        static Component* focusedAlong (Component* origin)
        {
            auto* focused = Component::getCurrentlyFocusedComponent();
            return focused != nullptr && (focused == origin || origin->isParentOf (focused)) ? focused : nullptr;
        }

        // In a box, Return and Escape go their usual way first (a focused field or button,
        // the box's buttons, the box itself); a show command on them acts only when
        // nothing there took the key.
        bool answerReturnOrEscape (const KeyPress& key, Component* origin)
        {
            if (! isShowKey (key) || isTextFieldOrButton (focusedAlong (origin)))
                return false;

            auto* peer = origin->getPeer();

            if (peer == nullptr)
                return false;

            const WeakReference<Component> safeOrigin (origin);
            bool taken = false;
            {
                const ScopedValueSetter<bool> passOver (redispatching, true);
                taken = peer->handleKeyPress (key);
            }

            if (! taken)
                commands.getKeyMappings()->keyPressed (key, safeOrigin.get());

            return true;
        }

        // Outside boxes a focused text field or button keeps Return and Escape for itself;
        // anywhere else they are the show's.
        bool actOutsideBoxes (const KeyPress& key, Component* origin)
        {
            if (! isShowKey (key))
                return false;

            if (auto* focused = Component::getCurrentlyFocusedComponent(); isTextFieldOrButton (focused))
            {
                if (focused == origin)
                    static_cast<Component*> (focused)->keyPressed (key);

                return true;
            }

            commands.getKeyMappings()->keyPressed (key, origin);
            return true;
        }

        ApplicationCommandManager& commands;
        bool redispatching = false;
    };

    /** The call-out and its content, deleted by the framework once it is dismissed. */
    class ShowThroughCallOut  : public ModalComponentManager::Callback,
                                private Timer
    {
    public:
        struct Box  : public CallOutBox
        {
            Box (Component& content, Rectangle<int> area, Component* parent)
                : CallOutBox (content, area, parent)
            {
                auto& desktop = Desktop::getInstance();

                for (int i = 0; i < desktop.getNumComponents(); ++i)
                    if (auto* window = desktop.getComponent (i); window != this)
                        windowsAtOpen.push_back ({ window, window->getScreenBounds() });

                shapeToWhatIsDrawn();
            }

            void resized() override
            {
                CallOutBox::resized();
                shapeToWhatIsDrawn();
            }

            void moved() override
            {
                CallOutBox::moved();
                shapeToWhatIsDrawn();
            }

            bool canModalEventBeSentToComponent (const Component* target) override
            {
                return letThroughControlAt (const_cast<Component*> (target)) != nullptr;
            }

            // Besides a click elsewhere and Escape, the framework takes any notice from the
            // window manager about a window with a title bar for a drag of that title bar.
            // Managers send one, with nothing changed, after a click raised a window; on a
            // busy machine it comes after the box opened. The box goes only when a window
            // really moved.
            void inputAttemptWhenModal() override
            {
                if (answeringKey || ModifierKeys::currentModifiers.isAnyMouseButtonDown() || aWindowMoved())
                    CallOutBox::inputAttemptWhenModal();
            }

            bool keyPressed (const KeyPress& key) override
            {
                const ScopedValueSetter<bool> answering (answeringKey, true);
                return CallOutBox::keyPressed (key);
            }

        private:
            /** The call-out draws its bubble, arrow and shadow on a see-through window. With
                no compositing manager to show what is under it the screen shows black
                there, a black rectangle larger than the box: the window is then cut to
                what the box draws solid (its shadow left out, which would be black). */
            void shapeToWhatIsDrawn()
            {
                if (! isOnDesktop() || getWidth() <= 0 || getHeight() <= 0 || Desktop::canUseSemiTransparentWindows())
                    return;

                const auto drawn = createComponentSnapshot (getLocalBounds(), false, 1.0f);
                const Image::BitmapData pixels (drawn, Image::BitmapData::readOnly);
                RectangleList<int> solid;

                // The shadow is at most 70% opaque, the bubble and its edge more than 85%.
                for (int y = 0; y < drawn.getHeight(); ++y)
                {
                    for (int x = 0; x < drawn.getWidth();)
                    {
                        if (pixels.getPixelColour (x, y).getAlpha() < 192)
                        {
                            ++x;
                            continue;
                        }

                        const auto start = x;

                        while (x < drawn.getWidth() && pixels.getPixelColour (x, y).getAlpha() >= 192)
                            ++x;

                        solid.addWithoutMerging ({ start, y, x - start, 1 });
                    }
                }

                if (! solid.isEmpty())
                    X11WindowHints::setShape (*this, solid);
            }

            bool aWindowMoved() const
            {
                for (auto& [window, bounds] : windowsAtOpen)
                    if (window != nullptr && window->getScreenBounds() != bounds)
                        return true;

                return false;
            }

            std::vector<std::pair<Component::SafePointer<Component>, Rectangle<int>>> windowsAtOpen;
            bool answeringKey = false;
        };

        ShowThroughCallOut (std::unique_ptr<Component> c, Rectangle<int> area, Component* parent)
            : content (std::move (c)), callout (*content, area, parent)
        {
            callout.setVisible (true);
            callout.enterModalState (true, this);
            DialogLaunch::giveKeyboardToFirstField (callout);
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
        // The flag follows focus events, which a click on another window of the program
        // turns off and on again; asking the windows themselves rules out that moment.
        void timerCallback() override
        {
            if (! Process::isForegroundProcess() && ! anyWindowHasTheKeyboard())
                callout.dismiss();
        }

        static bool anyWindowHasTheKeyboard()
        {
            for (int i = ComponentPeer::getNumPeers(); --i >= 0;)
                if (ComponentPeer::getPeer (i)->isFocused())
                    return true;

            return false;
        }
    };

    std::unique_ptr<Watch>& installed()
    {
        static std::unique_ptr<Watch> watch;
        return watch;
    }

    struct KeysToTheWatch  : KeyListener
    {
        bool keyPressed (const KeyPress& key, Component* origin) override
        {
            auto& watch = installed();
            return watch != nullptr && watch->keyPressed (key, origin);
        }
    };

    // Never deleted: a component that outlives the watch (or the program's statics)
    // still holds a listener that is there, and that does nothing once uninstalled.
    KeyListener& keysToTheWatch()
    {
        static auto* const forwarder = new KeysToTheWatch();
        return *forwarder;
    }

    /** The presses on controls let through counted when a menu shows, to tell when it
        is answered whether one of them closed it. */
    struct PressesBefore
    {
        uint32 count = letThroughPresses;

        /** Dismissed with no item, by a press since it showed: the menu is to come back.
            The press reaches the desktop's listeners before the menu's answer is posted. */
        bool closedMenu (int itemId) const
        {
            return itemId == 0 && letThroughPresses != count && installed() != nullptr;
        }
    };

    /** A menu and how it was asked for, to show it again. */
    struct ShownMenu
    {
        PopupMenu menu;
        PopupMenu::Options options;
        Component::SafePointer<Component> target, parent;
        std::function<void (int)> answer;

        bool canShowAgain() const
        {
            return (options.getTargetComponent() == nullptr || target != nullptr)
                     && (options.getParentComponent() == nullptr || parent != nullptr)
                     && ! options.hasWatchedComponentBeenDeleted();
        }
    };

    void showMenu (std::shared_ptr<ShownMenu> shown)
    {
        auto copy = shown->menu;

        copy.showMenuAsync (shown->options, [shown, presses = PressesBefore()] (int itemId)
        {
            if (presses.closedMenu (itemId) && shown->canShowAgain())
            {
                showMenu (shown);
                return;
            }

            if (shown->answer != nullptr)
                shown->answer (itemId);
        });
    }

    /** The menu of a menu bar that opened last: the bar shows one at a time. */
    struct OpenBarMenu
    {
        Component::SafePointer<MenuBarComponent> bar;
        int index = -1;
        PressesBefore presses;
    };

    OpenBarMenu openBarMenu;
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

void ShowThroughBoxes::passEveryKeyTo (Component& box)
{
    box.getProperties().set (everyKeyProperty, true);
}

void ShowThroughBoxes::showMenuAsync (const PopupMenu& menu, const PopupMenu::Options& options,
                                      std::function<void (int)> answer)
{
    auto shown = std::make_shared<ShownMenu>();
    shown->menu = menu;
    shown->options = options;
    shown->target = options.getTargetComponent();
    shown->parent = options.getParentComponent();
    shown->answer = std::move (answer);
    showMenu (std::move (shown));
}

void ShowThroughBoxes::MenuBar::setMenuBarOf (DocumentWindow& window, MenuBarModel* model)
{
    window.setMenuBar (model);

    if (model != nullptr)
        window.setMenuBarComponent (std::make_unique<MenuBar> (model).release());
}

// The bar hears here, once its menu has gone, what was chosen in it.
void ShowThroughBoxes::MenuBar::handleCommandMessage (int itemId)
{
    const auto reopened = openBarMenu.bar == this && openBarMenu.presses.closedMenu (itemId) ? openBarMenu.index : -1;
    MenuBarComponent::handleCommandMessage (itemId);

    if (reopened >= 0 && isShowing())
        showMenu (reopened);
}

void ShowThroughBoxes::menuOpening (const PopupMenu::Options& options)
{
    auto* bar = dynamic_cast<MenuBar*> (options.getTargetComponent());

    if (bar == nullptr)
        return;

    // The bar shows a menu under its name, which is the target area; a submenu's lies elsewhere.
    const auto& names = bar->getChildren();

    for (int i = 0; i < names.size(); ++i)
    {
        if (bar->localAreaToGlobal (names.getUnchecked (i)->getBounds()) == options.getTargetScreenArea())
        {
            openBarMenu = { bar, i, {} };
            return;
        }
    }
}

void ShowThroughBoxes::watchKeysOf (Component& boxWindow)
{
    if (auto& watch = installed())
        watch->watch (boxWindow);
}

void ShowThroughBoxes::actOnShowKeysWaiting (const Component& box)
{
    if (auto& watch = installed())
        watch->actOnShowKeysWaiting (box);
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
