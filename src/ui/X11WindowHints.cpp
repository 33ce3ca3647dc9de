// The X11 declarations JUCE keeps to itself; this must come before any JUCE header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/X11WindowHints.h"

#if JUCE_LINUX || JUCE_BSD
 #include <X11/Xatom.h>
 #include <X11/keysym.h>
 #include <dlfcn.h>
#endif

namespace X11WindowHints
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
    ::Window windowOf (juce::Component& component)
    {
        // getPeer() finds the peer of the top-level component that contains this one, so a nested
        // component gives the window it is drawn in, not one of its own.
        if (auto* peer = component.getPeer())
            return (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();

        // 0 is never a valid X window, so callers test for it in place of a separate flag.
        return 0;
    }

    ::Window rootOf (::Display* display)
    {
        // The X calls go through the framework's table of loaded symbols, so this code uses the
        // same Xlib as the framework.
        auto* x = juce::X11Symbols::getInstance();
        return x->xRootWindow (display, x->xDefaultScreen (display));
    }

    /** f (display, window) under the X lock, or the fallback when the component has no
        window or there is no display. */
    template <typename Result, typename Function>
    Result withWindowOf (juce::Component& component, Result fallback, Function&& f)
    {
        // Both are fetched before the lock, as there is nothing to lock without a display. f
        // therefore never sees a zero window or a null display.
        const auto window = windowOf (component);
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();

        if (window == 0 || display == nullptr)
            return fallback;

        // Held until f returns, so a group of X calls isn't interleaved with those of another
        // thread. The lock nests on one thread, so f and the callers may take it again.
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        return f (display, window);
    }

    /** WM_TRANSIENT_FOR of a window, to another window or to the root (its whole group). */
    void writeTransientFor (::Display* display, ::Window window, ::Window owner)
    {
        // Xlib reads format 32 property data as an array of C longs, even where a long has 64
        // bits. A 32-bit variable here would make it read past the value.
        const long value = (long) owner;
        // Replacing means a window has one owner at a time: a second call, to another window or to
        // the root, drops the first.
        juce::X11Symbols::getInstance()->xChangeProperty (display, window, XA_WM_TRANSIENT_FOR, XA_WINDOW, 32,
                                                          PropModeReplace, (const unsigned char*) &value, 1);
        // Xlib buffers requests. Without the flush the change could wait until some later call
        // happens to send it.
        juce::X11Symbols::getInstance()->xFlush (display);
    }
}

bool setTransientFor (juce::Component& child, juce::Component& owner)
{
    const auto childWindow = windowOf (child);
    const auto ownerWindow = windowOf (owner);
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    // All is checked before anything is written, so a false return leaves both windows as they
    // were.
    if (childWindow == 0 || ownerWindow == 0 || display == nullptr)
        return false;

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    writeTransientFor (display, childWindow, ownerWindow);
    return true;
}

namespace
{
    /** The leader of the window's group, 0 when it belongs to none. */
    ::Window groupOf (::Display* display, ::Window window)
    {
        auto* x = juce::X11Symbols::getInstance();
        // Xlib allocates the structure and returns null for a window that has no hints set. The
        // caller must release it with xFree.
        auto* hints = x->xGetWMHints (display, window);

        if (hints == nullptr)
            return 0;

        // window_group means something only when its flag is set. The value is copied out here
        // because the structure is freed on the next line.
        const auto group = (hints->flags & WindowGroupHint) != 0 ? (::Window) hints->window_group : (::Window) 0;
        x->xFree (hints);
        return group;
    }

    /** Puts the windows into the group led by leader and marks child transient for it. */
    void joinGroupAsTransient (::Display* display, ::Window child, ::Window leader, std::initializer_list<::Window> members)
    {
        auto* x = juce::X11Symbols::getInstance();

        // The framework keeps the other hints (input, state, icon) and changes them in place.
        for (auto window : members)
        {
            // Setting the hints writes the whole structure, so the present ones are read first.
            // Starting from an empty structure would wipe the window's input, state and icon
            // hints.
            auto* hints = x->xGetWMHints (display, window);
            // A window without hints gets a fresh, zeroed structure. If that allocation fails too,
            // the window is skipped and the loop goes on.
            auto* made = hints == nullptr ? x->xAllocWMHints() : nullptr;

            if (auto* h = hints != nullptr ? hints : made)
            {
                // Or-ed in, so the flags of the other hints stay valid.
                h->flags |= WindowGroupHint;
                h->window_group = leader;
                x->xSetWMHints (display, window, h);
                // Frees either structure, read or allocated: both belong to Xlib's allocator, and
                // setting the hints has already copied the contents.
                x->xFree (h);
            }
        }

        // Comes after the loop, so the child already belongs to the group when it is declared
        // transient for it. The root as owner stands for that group.
        writeTransientFor (display, child, rootOf (display));
    }
}

bool setTransientForGroupOf (juce::Component& child, juce::Component& owner)
{
    const auto childWindow = windowOf (child);
    const auto ownerWindow = windowOf (owner);
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (childWindow == 0 || ownerWindow == 0 || display == nullptr)
        return false;

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    // The owner's window is both leader and member, so it names itself as its group's leader. A
    // group the owner belonged to before is replaced, unlike in setModalForGroupOf().
    joinGroupAsTransient (display, childWindow, ownerWindow, { ownerWindow, childWindow });
    return true;
}

bool setModalForGroupOf (juce::Component& child, juce::Component& member)
{
    const auto childWindow = windowOf (child);
    const auto memberWindow = windowOf (member);
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    // Two components inside one native window give the same handle, and a window can't be a modal
    // box over itself.
    if (childWindow == 0 || memberWindow == 0 || display == nullptr || childWindow == memberWindow)
        return false;

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    // An existing group is kept, so the box covers all its windows. If window 5 belongs to the
    // group led by 3, the child joins 3; if 5 has no group, 5 becomes the leader.
    auto leader = groupOf (display, memberWindow);

    if (leader == 0)
        leader = memberWindow;

    // The leader may be the member itself. Its hints are then written twice with the same value,
    // which changes nothing.
    joinGroupAsTransient (display, childWindow, leader, { leader, memberWindow, childWindow });

    // Read by the window manager when the window is mapped.
    auto* x = juce::X11Symbols::getInstance();
    // False creates the atom if no client has interned it yet, so the write below always has a
    // name to use.
    const auto modal = x->xInternAtom (display, "_NET_WM_STATE_MODAL", False);
    const auto state = x->xInternAtom (display, "_NET_WM_STATE", False);
    // Appending keeps the states already listed on the window, where replacing would drop them.
    // The data is one atom, again passed as a C long.
    x->xChangeProperty (display, childWindow, state, XA_ATOM, 32, PropModeAppend, (const unsigned char*) &modal, 1);
    x->xFlush (display);
    return true;
}

bool isModal (juce::Component& component)
{
    return withWindowOf (component, false, [] (::Display* display, ::Window window)
    {
        auto* x = juce::X11Symbols::getInstance();
        const auto modal = x->xInternAtom (display, "_NET_WM_STATE_MODAL", False);
        const auto state = x->xInternAtom (display, "_NET_WM_STATE", False);
        // Offset and length count 32-bit units, so at most the first 32 states are read.
        juce::XWindowSystemUtilities::GetXProperty property (display, window, state, 0, 32, false, XA_ATOM);

        if (! property.success || property.data == nullptr)
            return false;

        // Format 32 data comes back as C longs, so stepping through it as 32-bit integers would
        // misread it where a long has 64 bits.
        auto* atoms = reinterpret_cast<const unsigned long*> (property.data);

        for (unsigned long i = 0; i < property.numItems; ++i)
            if (atoms[i] == (unsigned long) modal)
                return true;

        return false;
    });
}

juce::uint64 getWindowGroup (juce::Component& component)
{
    return withWindowOf (component, (juce::uint64) 0, [] (::Display* display, ::Window window)
    {
        // 0 stands both for a window in no group and, through the fallback, for a component
        // without a window.
        return (juce::uint64) groupOf (display, window);
    });
}

bool isTransientForItsGroup (juce::Component& component)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    // A window can name the root as its owner and still have no group, so the group is tested as
    // well. This also covers a component without a window.
    if (display == nullptr || getWindowGroup (component) == 0)
        return false;

    // getTransientFor() takes the lock again, which is allowed on the same thread.
    juce::XWindowSystemUtilities::ScopedXLock xLock;
    // The root is the owner that joinGroupAsTransient() writes. A window with no owner gives 0,
    // which never equals the root.
    return getTransientFor (component) == (juce::uint64) rootOf (display);
}

juce::uint64 getTransientFor (juce::Component& child)
{
    return withWindowOf (child, (juce::uint64) 0, [] (::Display* display, ::Window window)
    {
        juce::XWindowSystemUtilities::GetXProperty property (display, window, XA_WM_TRANSIENT_FOR, 0, 1, false, XA_WINDOW);

        // A window without the property can still give a successful call with no items, so the
        // count is tested before the first item is read.
        if (! property.success || property.data == nullptr || property.numItems < 1)
            return (juce::uint64) 0;

        return (juce::uint64) *reinterpret_cast<const unsigned long*> (property.data);
    });
}

bool raiseToTop (juce::Component& component)
{
    return withWindowOf (component, false, [] (::Display* display, ::Window window)
    {
        auto* x = juce::X11Symbols::getInstance();

        // Zeroed, so the data fields not set below go out as 0.
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.send_event = True;
        event.xclient.display = display;
        event.xclient.window = window;
        event.xclient.message_type = x->xInternAtom (display, "_NET_RESTACK_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;        // as a pager asks: no focus-stealing rules apply
        event.xclient.data.l[1] = 0;        // no sibling: above every window of its layer
        // The stacking mode, read together with the sibling field: above, with no sibling, means
        // the top of the layer.
        event.xclient.data.l[2] = Above;

        // Sent to the root with the substructure masks, because that is where a window manager
        // listens for such requests. The window named in the event is the one to move.
        x->xSendEvent (display, rootOf (display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        x->xFlush (display);
        // True says that the request was sent. The window manager decides whether and when the
        // window rises, so getStackingIndex() may still give the old place right after.
        return true;
    });
}

int getStackingIndex (juce::Component& component)
{
    return withWindowOf (component, -1, [] (::Display* display, ::Window window)
    {
        auto* x = juce::X11Symbols::getInstance();
        const auto root = rootOf (display);

        // Up to the window's ancestor among the root's children: a window manager's frame.
        for (;;)
        {
            ::Window rootReturn = 0, parent = 0;
            ::Window* children = nullptr;
            unsigned int numChildren = 0;

            // Queries one level of the tree. A return of 0 means failure, for instance when the
            // window has gone.
            if (x->xQueryTree (display, window, &rootReturn, &parent, &children, &numChildren) == 0)
                return -1;

            // Only the parent matters here, but Xlib allocates the list of children on every pass,
            // so each pass must free it.
            if (children != nullptr)
                x->xFree (children);

            // Stops with window as the direct child of the root. With a frame in between, the
            // first pass moves from the window to the frame and the second finds the root as the
            // frame's parent. A parent of 0 means there is nothing further up.
            if (parent == root || parent == 0)
                break;

            window = parent;
        }

        ::Window rootReturn = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned int numChildren = 0;

        if (x->xQueryTree (display, root, &rootReturn, &parent, &children, &numChildren) == 0)
            return -1;

        // X lists children from the bottom to the top, so a higher index is further in front:
        // among {10, 20, 30}, window 30 gives 2. It stays -1 when the window is no longer in the
        // list.
        int index = -1;

        for (unsigned int i = 0; i < numChildren; ++i)
            if (children[i] == window)
                index = (int) i;

        if (children != nullptr)
            x->xFree (children);

        return index;
    });
}

std::optional<juce::Point<int>> getPlaceOnScreen (juce::Component& component)
{
    return withWindowOf (component, std::optional<juce::Point<int>>(), [] (::Display* display, ::Window window)
    {
        int x = 0, y = 0;
        ::Window child = 0;

        // Translates the window's own origin (0, 0) into root coordinates. For a framed window
        // this is the corner of the content, not of the frame. The call fails when the two are on
        // different screens.
        if (! juce::X11Symbols::getInstance()->xTranslateCoordinates (display, window, rootOf (display), 0, 0, &x, &y, &child))
            return std::optional<juce::Point<int>>();

        return std::optional<juce::Point<int>> (juce::Point<int> (x, y));
    });
}

namespace
{
    /** The shape extension's calls, from the library the framework also loads; none
        without it. */
    struct ShapeCalls
    {
        using CombineRectangles = void (*) (::Display*, ::Window, int, int, int, ::XRectangle*, int, int, int);
        using CombineMask = void (*) (::Display*, ::Window, int, int, int, ::Pixmap, int);

        static const ShapeCalls& get()
        {
            // Built on the first call and kept until the program ends, so the library is opened
            // once and the function pointers stay valid.
            static const ShapeCalls calls;
            return calls;
        }

        // Must stay the first member: members are initialised in the order they are declared, and
        // the two pointers below are looked up in it. If the library doesn't open, both are null.
        juce::DynamicLibrary library { "libXext.so.6" };
        CombineRectangles combineRectangles = (CombineRectangles) library.getFunction ("XShapeCombineRectangles");
        CombineMask combineMask = (CombineMask) library.getFunction ("XShapeCombineMask");
    };

    // The shape extension's values for the window's outer shape and for replacing the present
    // shape instead of combining with it.
    constexpr int shapeBounding = 0, shapeSet = 0;
}

bool setShape (juce::Component& component, const juce::RectangleList<int>& area)
{
    const auto& shape = ShapeCalls::get();

    // Both are required up front, so a window that can be given a shape can also be given its
    // whole area back.
    if (shape.combineRectangles == nullptr || shape.combineMask == nullptr)
        return false;

    auto* peer = component.getPeer();
    // The area is in the component's logical units, while the X server counts physical pixels.
    const auto scale = peer != nullptr ? peer->getPlatformScaleFactor() : 1.0;

    return withWindowOf (component, false, [&] (::Display* display, ::Window window)
    {
        if (area.isEmpty())
        {
            // A mask of 0 (no pixmap) removes the shape. An empty list of rectangles would instead
            // leave a window with no area at all, so this case needs its own call.
            shape.combineMask (display, window, shapeBounding, 0, 0, 0, shapeSet);
        }
        else
        {
            std::vector<::XRectangle> rectangles;

            for (auto r : area)
            {
                // Rounds outwards, so no pixel that is partly covered gets lost. At scale 1.5, x =
                // 1 with width 3 spans 1.5 to 6.0 and becomes x = 1 with width 5.
                const auto physical = (r.toDouble() * scale).getSmallestIntegerContainer();
                rectangles.push_back ({ (short) physical.getX(), (short) physical.getY(),
                                        (unsigned short) physical.getWidth(), (unsigned short) physical.getHeight() });
            }

            // The last argument, 0, promises no sorting of the rectangles. Claiming an order they
            // don't have could give an error or a wrong shape.
            shape.combineRectangles (display, window, shapeBounding, 0, 0, rectangles.data(),
                                     (int) rectangles.size(), shapeSet, 0);
        }

        juce::X11Symbols::getInstance()->xFlush (display);
        return true;
    });
}

juce::uint64 getWindowManagerCheck()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (display == nullptr)
        return 0;

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    auto* x = juce::X11Symbols::getInstance();
    const auto root = rootOf (display);
    // True looks the atom up without creating it. If no client has ever interned the name, no
    // window manager can have set the property.
    const auto check = x->xInternAtom (display, "_NET_SUPPORTING_WM_CHECK", True);

    if (check == None)
        return 0;

    juce::XWindowSystemUtilities::GetXProperty property (display, root, check, 0, 1, false, XA_WINDOW);

    if (! property.success || property.data == nullptr || property.numItems < 1)
        return 0;

    // The root's property outlives the manager that wrote it, so this value alone doesn't show
    // that one is running.
    const auto named = *reinterpret_cast<const unsigned long*> (property.data);

    // The window a running manager names names itself too; one that ended took it along.
    juce::XWindowSystemUtilities::GetXProperty own (display, (::Window) named, check, 0, 1, false, XA_WINDOW);

    // Requires the named window to carry the same property with its own id. A destroyed window, or
    // an id since reused by another program's window, fails this test.
    if (! own.success || own.data == nullptr || own.numItems < 1
         || *reinterpret_cast<const unsigned long*> (own.data) != named)
        return 0;

    return (juce::uint64) named;
}

namespace
{
    constexpr int keyPressEvent = 2, keyReleaseEvent = 3, buttonPressEvent = 4;   // X's names, which the framework's classes take

    /** A key event or a pointer button's press waiting in Xlib's queue, as the walk saw it. */
    struct WaitingKeyEvent
    {
        int type = 0;
        // Both stay 0 for a pointer button's press, of which only the type and time are noted.
        unsigned int keyCode = 0, state = 0;
        ::Time time = 0;
    };

    // Xlib calls these with its lock held: they may call no Xlib function.
    Bool noteKeyEvent (::Display*, XEvent* event, XPointer argument)
    {
        if (event->type == keyPressEvent || event->type == keyReleaseEvent)
            reinterpret_cast<std::vector<WaitingKeyEvent>*> (argument)->push_back ({ event->type, event->xkey.keycode,
                                                                                     event->xkey.state, event->xkey.time });
        else if (event->type == buttonPressEvent)
            reinterpret_cast<std::vector<WaitingKeyEvent>*> (argument)->push_back ({ event->type, 0, 0, event->xbutton.time });

        return False;     // looks at every event and takes none
    }

    /** Takes the key event at a place among the key events waiting. */
    struct TakeAt
    {
        // seen counts the key events met during one walk of the queue, so each search needs a new
        // TakeAt that starts at 0.
        int place = 0, seen = 0;
        // The event noted earlier, which the one found at that place must match before it is
        // removed.
        WaitingKeyEvent expected;
    };

    Bool isKeyEventAt (::Display*, XEvent* event, XPointer argument)
    {
        // Button presses and other events aren't counted, just as takeWaitingKeyPresses() leaves
        // them out when it works out the place.
        if (event->type != keyPressEvent && event->type != keyReleaseEvent)
            return False;

        auto& take = *reinterpret_cast<TakeAt*> (argument);

        // The count goes up for each key event, matching or not. With place 2, the events seen as
        // 0 and 1 are passed over and the third is compared.
        if (take.seen++ != take.place)
            return False;

        // The place alone isn't enough: if the queue has changed since it was noted, a different
        // key could be there, and it must stay.
        return event->type == take.expected.type && event->xkey.keycode == take.expected.keyCode
                 && event->xkey.time == take.expected.time ? True : False;
    }

    using CheckIfEvent = Bool (*) (::Display*, XEvent*, Bool (*) (::Display*, XEvent*, XPointer), XPointer);

    /** XCheckIfEvent, which the framework's table of X calls leaves out, from the library
        the framework loaded; none when it is not there. */
    CheckIfEvent checkIfEvent()
    {
        // Looked up once; a null result is remembered as well, so a missing function isn't
        // searched for again.
        static const auto function = []() -> CheckIfEvent
        {
            // RTLD_NOLOAD gives a handle only if the library is already loaded. A second copy of
            // Xlib would not know the display the framework opened.
            auto* library = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
            return library != nullptr ? reinterpret_cast<CheckIfEvent> (::dlsym (library, "XCheckIfEvent")) : nullptr;
        }();

        return function;
    }

    // The keypad's symbols form one unbroken range, so two comparisons are enough.
    bool isKeypadSymbol (KeySym sym)    { return sym >= XK_KP_Space && sym <= XK_KP_Equal; }

    /** The key press the framework makes of a key event: the symbol the keyboard gives
        the key code at the level its modifiers choose, turned into the framework's key
        code as its X11 key handling does; none for a modifier key or a symbol it does
        not pass on. Whichever key code gives the symbol, the press is the same. */
    std::optional<juce::KeyPress> keyPressOf (::Display* display, unsigned int keyCode, unsigned int state)
    {
        auto* x = juce::X11Symbols::getInstance();
        const bool shift = (state & ShiftMask) != 0;
        // Level 0 is the plain symbol and level 1 the shifted one, so Shift with the A key gives
        // 'A', not 'a'.
        auto sym = x->xkbKeycodeToKeysym (display, (::KeyCode) keyCode, 0, shift ? 1 : 0);

        // A key with no symbol of its own at the shifted level falls back to the plain one, so it
        // still gives a press while Shift is held.
        if (sym == NoSymbol && shift)
            sym = x->xkbKeycodeToKeysym (display, (::KeyCode) keyCode, 0, 0);

        // Num Lock gives the keypad's other level.
        if ((state & Mod2Mask) != 0 && isKeypadSymbol (x->xkbKeycodeToKeysym (display, (::KeyCode) keyCode, 0, 1)))
            sym = x->xkbKeycodeToKeysym (display, (::KeyCode) keyCode, 0, shift ? 0 : 1);

        if (sym == NoSymbol)
            return {};

        // Carries over Shift, Ctrl and Alt only. Num Lock has already had its effect on the symbol
        // and isn't passed on as a modifier.
        const auto mods = juce::ModifierKeys ((shift ? juce::ModifierKeys::shiftModifier : 0)
                                                | ((state & ControlMask) != 0 ? juce::ModifierKeys::ctrlModifier : 0)
                                                | ((state & Mod1Mask) != 0 ? juce::ModifierKeys::altModifier : 0));
        // Marks key codes that aren't characters. XK_Left is 0xff51; its low byte 0x51 alone would
        // be the code of 'Q', so the key becomes 0x10000051.
        constexpr int extended = 0x10000000;

        // Symbols in this block are function, editing, keypad and modifier keys. Characters are
        // handled after it.
        if ((sym & 0xff00) == 0xff00)
        {
            // Turns the keypad's keys into their main-keyboard equivalents first, so the second
            // switch needs no keypad cases. Operators and digits are characters already and return
            // at once.
            switch (sym)
            {
                case XK_KP_Enter:       sym = XK_Return;    break;
                case XK_KP_Insert:      sym = XK_Insert;    break;
                case XK_KP_Delete:      sym = XK_Delete;    break;
                case XK_KP_Left:        sym = XK_Left;      break;
                case XK_KP_Right:       sym = XK_Right;     break;
                case XK_KP_Up:          sym = XK_Up;        break;
                case XK_KP_Down:        sym = XK_Down;      break;
                case XK_KP_Home:        sym = XK_Home;      break;
                case XK_KP_End:         sym = XK_End;       break;
                case XK_KP_Page_Down:   sym = XK_Page_Down; break;
                case XK_KP_Page_Up:     sym = XK_Page_Up;   break;
                case XK_KP_Add:         return juce::KeyPress ('+', mods, '+');
                case XK_KP_Subtract:    return juce::KeyPress ('-', mods, '-');
                case XK_KP_Divide:      return juce::KeyPress ('/', mods, '/');
                case XK_KP_Multiply:    return juce::KeyPress ('*', mods, '*');
                default:
                    // The digits are consecutive in both sets, so the offset carries over: XK_KP_7
                    // is 7 past XK_KP_0 and gives '7'.
                    if (sym >= XK_KP_0 && sym <= XK_KP_9)
                        return juce::KeyPress ((int) ('0' + (sym - XK_KP_0)), mods, (juce::juce_wchar) ('0' + (sym - XK_KP_0)));
                    break;
            }

            switch (sym)
            {
                case XK_Left: case XK_Right: case XK_Up: case XK_Down: case XK_Page_Up: case XK_Page_Down:
                case XK_End: case XK_Home: case XK_Delete: case XK_Insert:
                    return juce::KeyPress ((int) (sym & 0xff) | extended, mods, 0);

                case XK_Tab: case XK_Return: case XK_Escape: case XK_BackSpace:
                    // The low byte of these symbols is the control character itself: XK_Return,
                    // 0xff0d, gives 0x0d. They need no extended mark.
                    return juce::KeyPress ((int) (sym & 0xff), mods, 0);

                case XK_ISO_Left_Tab:
                    return juce::KeyPress ((int) (XK_Tab & 0xff), mods, 0);

                default:
                    if (sym >= XK_F1 && sym <= XK_F35)
                        return juce::KeyPress ((int) (sym & 0xff) | extended, mods, 0);

                    // Modifier keys end here: Shift, Ctrl and Alt pressed by themselves give no
                    // key press.
                    return {};
            }
        }

        // A character: Latin-1 as its own symbol, the rest of Unicode marked as such.
        juce::juce_wchar character = 0;

        // Latin-1 symbols equal their character codes. Other Unicode symbols carry 0x01 in the top
        // byte, which is masked off: 0x01001e02 gives 0x1e02.
        if (sym >= 0x20 && sym < 0x100)
            character = (juce::juce_wchar) sym;
        else if ((sym & 0xff000000) == 0x01000000)
            character = (juce::juce_wchar) (sym & 0x00ffffff);

        // A symbol in neither form gives no press, and takeWaitingKeyPresses() then leaves its
        // event in the queue.
        if (character == 0)
            return {};

        // With Ctrl a character types none.
        return juce::KeyPress ((int) character, mods, mods.isCtrlDown() ? 0 : character);
    }
}

// Works in three passes: it notes the waiting key events without removing any, asks choose() about
// the presses and marks what goes, then removes the marked events one by one. Choosing is kept out
// of the queue walk because no Xlib call is allowed there, and keyPressOf() makes some.
juce::Array<juce::KeyPress> takeWaitingKeyPresses (const std::function<KeyChoice (const juce::KeyPress&)>& choose)
{
    juce::Array<juce::KeyPress> taken;
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const auto check = checkIfEvent();

    // Without a display or the Xlib call, choose() is never asked and every key is left to the
    // message loop.
    if (display == nullptr || check == nullptr)
        return taken;

    auto* x = juce::X11Symbols::getInstance();
    // Held over all three passes, so no other thread can read events and shift the noted places.
    // choose() runs under it too and should return quickly, as other threads that need X wait
    // meanwhile.
    const juce::XWindowSystemUtilities::ScopedXLock xLock;

    // What has come on the connection, read into the queue without waiting, and the key
    // events in it in their order.
    x->xEventsQueued (display, QueuedAfterReading);
    std::vector<WaitingKeyEvent> waiting;
    XEvent event;
    // noteKeyEvent() refuses every event, so this call removes nothing and leaves event unfilled.
    // Its result is of no use; the notes in waiting are.
    check (display, &event, noteKeyEvent, reinterpret_cast<XPointer> (&waiting));

    // One mark for each noted event, at the same index, so a release can be marked ahead of the
    // loop that reaches it.
    std::vector<bool> toTake (waiting.size(), false);

    for (size_t i = 0; i < waiting.size(); ++i)
    {
        const auto& e = waiting[i];

        // A click before a key goes first (on the show's Stop button, say): nothing behind it is taken.
        if (e.type == buttonPressEvent)
            break;

        // A release is never offered to choose(). It goes or stays with its press, as marked
        // below.
        if (e.type == keyReleaseEvent)
            continue;

        const auto key = keyPressOf (display, e.keyCode, e.state);

        // A modifier key's press stays for the message loop, which needs it to keep track of which
        // modifiers are down.
        if (! key.has_value())
            continue;

        const auto choice = choose (*key);

        if (choice == KeyChoice::stop)
            break;

        if (choice != KeyChoice::take)
            continue;

        toTake[i] = true;
        taken.add (*key);

        // Its release goes with it: the first of its key code after it that no other
        // press taken has claimed.
        auto release = waiting.size();

        // Releases already marked are passed over. For press, press, release, release of one key,
        // with both presses taken, the first claims index 2 and the second index 3.
        for (auto j = i + 1; j < waiting.size() && release == waiting.size(); ++j)
            if (waiting[j].type == keyReleaseEvent && waiting[j].keyCode == e.keyCode && ! toTake[j])
                release = j;

        if (release < waiting.size())
            toTake[release] = true;
    }

    // Off the queue in order: each place counted among the key events still there.
    int takenSoFar = 0, keyEventsBefore = 0;

    // For press a, release a, press b, release b with only b taken, the press is sought at place 2
    // - 0 and its release at 3 - 1. That is 2 both times, since removing the press moved the
    // release up by one.
    for (size_t i = 0; i < waiting.size(); ++i)
    {
        if (waiting[i].type == buttonPressEvent)
            continue;

        if (! toTake[i])
        {
            ++keyEventsBefore;
            continue;
        }

        // Places noted at the start shrink by one for each event already removed ahead of them,
        // hence the subtraction.
        TakeAt take { keyEventsBefore - takenSoFar, 0, waiting[i] };
        ++keyEventsBefore;

        if (! check (display, &event, isKeyEventAt, reinterpret_cast<XPointer> (&take)))
            break;      // not where it was: nothing more is taken

        ++takenSoFar;
    }

    return taken;
}
#else
// The stubs return what the X11 versions give without a window or a display, so callers need no
// platform test of their own.
bool setTransientFor (juce::Component&, juce::Component&)  { return false; }
bool setTransientForGroupOf (juce::Component&, juce::Component&) { return false; }
bool setModalForGroupOf (juce::Component&, juce::Component&)     { return false; }
bool isModal (juce::Component&)                                  { return false; }
juce::uint64 getTransientFor (juce::Component&)            { return 0; }
juce::uint64 getWindowGroup (juce::Component&)             { return 0; }
bool isTransientForItsGroup (juce::Component&)             { return false; }
bool raiseToTop (juce::Component&)                         { return false; }
int getStackingIndex (juce::Component&)                    { return -1; }
std::optional<juce::Point<int>> getPlaceOnScreen (juce::Component&) { return {}; }
bool setShape (juce::Component&, const juce::RectangleList<int>&) { return false; }
juce::uint64 getWindowManagerCheck()                       { return 0; }
// choose() is not called here, so a caller can't count on its being run.
juce::Array<juce::KeyPress> takeWaitingKeyPresses (const std::function<KeyChoice (const juce::KeyPress&)>&) { return {}; }
#endif
}
