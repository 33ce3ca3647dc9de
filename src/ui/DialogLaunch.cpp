#include "ui/DialogLaunch.h"
#include "ui/ShowThroughBoxes.h"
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

    /** A field that takes typing and the keyboard, shown with the box (visible within
        it, the box itself on the screen or not yet). */
    bool takesTyping (juce::TextEditor& field, const juce::Component& box)
    {
        if (field.isReadOnly() || ! field.getWantsKeyboardFocus() || ! field.isEnabled())
            return false;

        for (const juce::Component* c = &field; c != nullptr && c != &box; c = c->getParentComponent())
            if (! c->isVisible())
                return false;

        return true;
    }

    juce::TextEditor* firstField (juce::Component& box)
    {
        juce::TextEditor* first = nullptr;
        juce::Point<int> firstAt;

        forEachField (box, [&] (juce::TextEditor& field)
        {
            if (! field.isShowing() || ! takesTyping (field, box))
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

    /** The box's field to type into that has the keyboard, if one has. */
    juce::TextEditor* focusedFieldOf (juce::Component& box)
    {
        auto* field = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
        return field != nullptr && ! field->isReadOnly() && box.isParentOf (field) ? field : nullptr;
    }

    /** Keeps a box where it was placed while it opens. The window manager frames a window
        it maps, and for a moment the framed window stands at the screen's top-left corner;
        the framework reads its window's place whenever it hears of it, and when it reads
        it then and the manager, having already been asked for the place it then gives
        the window, tells it nothing more, the framework believes the box at the corner
        and asks for that with its next paint or resize. Once the box is anywhere else
        than where it was placed, by the framework's belief or by the X server's, it is
        put back; not once a mouse button is down (the user moves it), and only for the
        few seconds a box takes to open. */
    class StaysWherePlaced  : private juce::Timer
    {
    public:
        explicit StaysWherePlaced (juce::Component& b) : box (&b), placed (b.getScreenPosition())
        {
            keeping().push_back (this);
            startTimer (40);
        }

        ~StaysWherePlaced() override
        {
            auto& all = keeping();
            all.erase (std::remove (all.begin(), all.end(), this), all.end());
        }

        /** Where the window stands once open: where it is kept while it opens (the
            framework may have it elsewhere meanwhile), else where it is. */
        static juce::Rectangle<int> placeOf (juce::Component& window)
        {
            for (auto* k : keeping())
                if (k->box == &window)
                    return window.getScreenBounds().withPosition (k->placed);

            return window.getScreenBounds();
        }

    private:
        static std::vector<StaysWherePlaced*>& keeping()
        {
            static std::vector<StaysWherePlaced*> all;
            return all;
        }

        void timerCallback() override
        {
            auto* b = box.getComponent();

            if (b == nullptr || --ticksLeft <= 0 || corrections >= 5 || ! b->isOnDesktop()
                  || juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown())
            {
                delete this;
                return;
            }

            if (b->getScreenPosition() != placed)
            {
                b->setTopLeftPosition (placed);
                ++corrections;
                ticksAway = 0;
                return;
            }

            // The framework has it right but the window stands elsewhere: asked again
            // (through a place next to it, as the framework asks only for a change).
            const auto onScreen = X11WindowHints::getPlaceOnScreen (*b);
            const auto logical = onScreen.has_value()
                                    ? juce::Desktop::getInstance().getDisplays().physicalToLogical (*onScreen)
                                    : placed;

            if (logical.getDistanceFrom (placed) <= 2)
                ticksAway = 0;
            else if (++ticksAway >= 3)
            {
                b->setTopLeftPosition (placed.translated (0, 1));
                b->setTopLeftPosition (placed);
                ++corrections;
                ticksAway = 0;
            }
        }

        juce::Component::SafePointer<juce::Component> box;
        juce::Point<int> placed;
        int ticksLeft = 75, corrections = 0, ticksAway = 0;
    };

    /** The framework puts a box on the desktop before it has its size and place, and then
        asks the window manager for each in turn. Whenever it hears of its window it reads
        where the window is at that moment: before the manager has carried out the later
        requests, or while it frames the window, that is an earlier or passing geometry,
        which the framework takes for the box's own and asks for once more with its first
        paint (or a resize of its content): the box opened at the screen's top-left corner.
        Centred over the window it comes from and made anew on the desktop, its window
        starts with its size and place in one request, and it is painted once at once, so
        that its first paint asks for the place it has. It is centred over where the window
        it comes from is kept while that window still opens, not over where the framework
        believes it for the moment (a title bar's height low, or at the corner, as the
        manager frames it); inside the screen, as the framework centres a box. */
    void placeOver (juce::TopLevelWindow& box, juce::Component* owner)
    {
        if (owner != nullptr)
        {
            const auto area = StaysWherePlaced::placeOf (*owner);
            const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (area);
            auto bounds = box.getBounds().withCentre (area.getCentre());

            if (display != nullptr)
                bounds = bounds.constrainedWithin (display->userArea.reduced (12));

            box.setBounds (bounds);
        }

        if (box.isOnDesktop())
        {
            box.removeFromDesktop();
            box.addToDesktop();
            ShowThroughBoxes::actOnShowKeysWaiting (box);
        }

        if (auto* peer = box.getPeer())
        {
            peer->repaint (box.getLocalBounds());
            peer->performAnyPendingRepaintsNow();
        }
    }

    /** Waits for the box's window to take the keyboard, then hands it to the first field.
        It stays a few seconds: a focus event that comes late (the window manager's answer
        to an earlier request) gives the keyboard back to the window itself, and it is
        then handed on again.

        Until the field has the keyboard, the keys typed for the box (the framework hands
        the box every key pressed in a window it blocks) are kept, and handed on to the
        field in order once it has it: the window manager focuses a new window some time
        after it opens, and keys typed meanwhile would otherwise be lost, or a space act as
        GO in the window under the box. */
    class KeyboardToFirstField  : private juce::Timer,
                                  private juce::FocusChangeListener,
                                  private juce::KeyListener
    {
    public:
        explicit KeyboardToFirstField (juce::Component& b) : box (&b)
        {
            opening().push_back (this);
            juce::Desktop::getInstance().addFocusChangeListener (this);

            // Keys are kept until a later look finds the field with the keyboard: what
            // opens the box may still move the keyboard after this.
            tryOnce();
            keeping = true;
            startTimer (50);
        }

        ~KeyboardToFirstField() override
        {
            for (auto& field : listenedTo)
                if (auto* f = field.getComponent())
                    f->removeKeyListener (this);

            juce::Desktop::getInstance().removeFocusChangeListener (this);
            auto& all = opening();
            all.erase (std::remove (all.begin(), all.end(), this), all.end());
        }

        /** The one waiting to hand the keyboard to a field of the box the component lies
            in, as long as that box has a field to type into (a box of buttons alone keeps
            nothing); none once it has handed over. */
        static KeyboardToFirstField* keepingFor (juce::Component* c)
        {
            if (c == nullptr)
                return nullptr;

            for (auto* k : opening())
            {
                auto* b = k->box.getComponent();

                if (k->keeping && b != nullptr && (b == c || b->isParentOf (c)) && b->isShowing() && hasFieldToTypeInto (*b))
                    return k;
            }

            return nullptr;
        }

        /** Keeps the key while no field of the box has the keyboard; once one has it,
            hands on what was kept before and keeps nothing more (false). */
        bool keepUnlessAFieldHasIt (const juce::KeyPress& key)
        {
            auto* b = box.getComponent();

            if (b != nullptr && b->getPeer() != nullptr && b->getPeer()->isFocused() && focusedFieldOf (*b) != nullptr)
            {
                handOnKeptKeys();
                return false;
            }

            kept.push_back (key);
            return true;
        }

        static inline bool handingOn = false;

    private:
        static std::vector<KeyboardToFirstField*>& opening()
        {
            static std::vector<KeyboardToFirstField*> all;
            return all;
        }

        void timerCallback() override
        {
            if (! tryOnce() || --ticksLeft <= 0)
            {
                delete this;
                return;
            }

            // A box whose window does not take the keyboard keeps no more keys after a
            // while, and the show's keys act through it again; what it kept still goes to
            // its field should the field get the keyboard.
            if (keeping && ++ticksKeeping >= 40)
                keeping = false;
        }

        // A key that reaches a field of the box straight (the framework gave it the
        // keyboard before this looked) comes after the keys kept before it.
        bool keyPressed (const juce::KeyPress&, juce::Component*) override
        {
            if (! kept.empty() && ! handingOn)
                handOnKeptKeys();

            return false;
        }

        // The show's keys through boxes look at each field from now on, not only once the
        // framework tells of the field's focus (later, in a message of its own): a field
        // that has the keyboard before that takes Escape whatever the modifiers, the panic
        // key too. Handed to the watch after this listens, so that the watch asks first.
        void listenToFields (juce::Component& b)
        {
            forEachField (b, [this] (juce::TextEditor& field)
            {
                if (std::find (listenedTo.begin(), listenedTo.end(), &field) == listenedTo.end())
                {
                    field.addKeyListener (this);
                    ShowThroughBoxes::watchKeysOf (field);
                    listenedTo.emplace_back (&field);
                }
            });
        }

        // As soon as the window has the keyboard, not at the next look.
        void globalFocusChanged (juce::Component*) override
        {
            tryOnce();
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

            listenToFields (*b);

            // A request made before the window manager took the window on is dropped, so
            // it is made again; not once the box has had the keyboard, nor while a box
            // opened later is in front of it: it would take the keyboard from that box.
            if (! peer->isFocused())
            {
                if (! hadKeyboard && b->isOnDesktop() && b->isShowing()
                      && ! b->isCurrentlyBlockedByAnotherModalComponent() && ++unfocusedTicks % 10 == 0)
                    b->toFront (true);

                return true;
            }

            hadKeyboard = true;

            // A field the box chose keeps the keyboard. Once handed over, only a late focus
            // event that gave it back to the window itself is undone: a control the user
            // clicked keeps it.
            auto* focused = juce::Component::getCurrentlyFocusedComponent();

            if (focusedFieldOf (*b) != nullptr)
                return handOnKeptKeys();

            if (handedOver && focused != nullptr && focused != b)
                return handOnKeptKeys();

            // A box lays its fields out as it shows: one may come a little later.
            auto* field = firstField (*b);

            if (field == nullptr)
                return true;

            field->grabKeyboardFocus();
            field->selectAll();
            handedOver = true;

            if (field->hasKeyboardFocus (false))
                return handOnKeptKeys();

            return true;
        }

        /** The keys kept while the box opened, to the component that now has the keyboard,
            as if typed there. Always true. */
        bool handOnKeptKeys()
        {
            keeping = false;
            const auto keys = std::exchange (kept, {});

            for (auto& key : keys)
            {
                auto* b = box.getComponent();
                auto* peer = b != nullptr ? b->getPeer() : nullptr;

                // the box answered by a key kept before this one
                if (peer == nullptr || ! b->isShowing())
                    break;

                const juce::ScopedValueSetter<bool> handing (handingOn, true);
                peer->handleKeyPress (key);
            }

            return true;
        }

        juce::Component::SafePointer<juce::Component> box;
        std::vector<juce::KeyPress> kept;
        std::vector<juce::Component::SafePointer<juce::Component>> listenedTo;
        int ticksLeft = 100, unfocusedTicks = 0, ticksKeeping = 0;
        bool handedOver = false, hadKeyboard = false, keeping = true;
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

bool hasFieldToTypeInto (const juce::Component& box)
{
    bool found = false;
    forEachField (const_cast<juce::Component&> (box), [&] (juce::TextEditor& field) { found = found || takesTyping (field, box); });
    return found;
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

    // Not shown yet: the window manager reads the owner when the window is mapped.
    if (auto* content = options.content.get())
        ShowThroughBoxes::actOnShowKeysWaiting (*content);

    auto* dialog = options.create();

    if (dialog == nullptr)
        return nullptr;

    ShowThroughBoxes::actOnShowKeysWaiting (*dialog);
    placeOver (*dialog, owner);

    if (owner != nullptr)
        X11WindowHints::setModalForGroupOf (*dialog, *owner);

    ShowThroughBoxes::actOnShowKeysWaiting (*dialog);
    dialog->enterModalState (true, nullptr, true);
    ShowThroughBoxes::actOnShowKeysWaiting (*dialog);
    dialog->toFront (true);
    keepWherePlaced (*dialog);
    giveKeyboardToFirstField (*dialog);
    keepModalBoxInFront();
    return dialog;
}

void showAbove (juce::Component& window, juce::Component* fallback)
{
    auto* owner = windowItComesFrom (fallback);

    if (owner == &window)
        owner = nullptr;

    ShowThroughBoxes::actOnShowKeysWaiting (window);

    if (auto* box = dynamic_cast<juce::TopLevelWindow*> (&window))
        placeOver (*box, owner);

    if (owner != nullptr)
        X11WindowHints::setModalForGroupOf (window, *owner);

    ShowThroughBoxes::actOnShowKeysWaiting (window);
    window.setVisible (true);
    ShowThroughBoxes::actOnShowKeysWaiting (window);
    window.toFront (true);
    keepWherePlaced (window);
    giveKeyboardToFirstField (window);
    keepModalBoxInFront();
}

void keepWherePlaced (juce::Component& box)
{
    new StaysWherePlaced (box);
}

void keepModalBoxInFront()
{
    ModalBoxInFront::watch();
}

void giveKeyboardToFirstField (juce::Component& box)
{
    ShowThroughBoxes::watchKeysOf (box);
    new KeyboardToFirstField (box);
}

bool keepKeyForOpeningBox (const juce::KeyPress& key, juce::Component* origin)
{
    if (KeyboardToFirstField::handingOn)
        return false;

    auto* keeper = KeyboardToFirstField::keepingFor (origin);

    if (keeper == nullptr)
        return false;

    return keeper->keepUnlessAFieldHasIt (key);
}
}
