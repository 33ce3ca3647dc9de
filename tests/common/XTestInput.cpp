// The X11 declarations JUCE keeps to itself; this must come before any JUCE header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "common/TestWait.h"
#include "common/XTestInput.h"

#include <dlfcn.h>

namespace XTestInput
{
namespace
{
    // Loaded at run time: the test programs do not link the extension's library. A
    // connection of its own keeps its round trips from reading the framework's events.
    struct Connection
    {
        // Each early return leaves display null, which is how isAvailable() learns that some step
        // failed.
        Connection()
        {
            handle = ::dlopen ("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);

            if (handle == nullptr)
                return;

            motion = reinterpret_cast<Motion> (::dlsym (handle, "XTestFakeMotionEvent"));
            button = reinterpret_cast<Button> (::dlsym (handle, "XTestFakeButtonEvent"));
            key = reinterpret_cast<Key> (::dlsym (handle, "XTestFakeKeyEvent"));
            auto query = reinterpret_cast<Query> (::dlsym (handle, "XTestQueryExtension"));

            if (motion == nullptr || button == nullptr || key == nullptr || query == nullptr)
                return;

            // The framework loads the X library's calls as it opens its own connection.
            if (juce::XWindowSystem::getInstance()->getDisplay() == nullptr)
                return;

            // A null name opens the display that the DISPLAY variable names.
            display = juce::X11Symbols::getInstance()->xOpenDisplay (nullptr);
            int eventBase = 0, errorBase = 0, major = 0, minor = 0;

            // The client library may be installed while the server lacks the extension; the
            // connection is then given up again.
            if (display != nullptr && query (display, &eventBase, &errorBase, &major, &minor) == 0)
                close();
        }

        // Kept open until the process ends: the framework's X library is gone by the
        // time statics are destroyed.

        void close()
        {
            if (display != nullptr)
                juce::X11Symbols::getInstance()->xCloseDisplay (display);

            display = nullptr;
        }

        // A round trip: the server has made the events when it returns.
        void sync()     { juce::X11Symbols::getInstance()->xSync (display, False); }

        using Motion = int (*) (::Display*, int, int, int, unsigned long);
        using Button = int (*) (::Display*, unsigned int, int, unsigned long);
        using Key = int (*) (::Display*, unsigned int, int, unsigned long);
        using Query = int (*) (::Display*, int*, int*, int*, int*);

        // Not closed anywhere, as the function pointers below lead into this library.
        void* handle = nullptr;
        Motion motion = nullptr;
        Button button = nullptr;
        Key key = nullptr;
        ::Display* display = nullptr;
        juce::Point<int> position;
    };

    // Made on first use and then kept, so a failed attempt is not repeated later in the process.
    Connection& connection()
    {
        static Connection c;
        return c;
    }
}

bool isAvailable()
{
    return connection().display != nullptr;
}

bool moveTo (juce::Point<int> screenPosition)
{
    if (! isAvailable())
        return false;

    auto& c = connection();
    c.position = screenPosition;
    // Screen -1 means the one the pointer is on. The coordinates are the display's own pixels,
    // which centreOf() delivers; the last argument is a delay in milliseconds.
    c.motion (c.display, -1, screenPosition.x, screenPosition.y, 0);
    c.sync();
    return true;
}

// Presses and releases the left button wherever the pointer stands, so moveTo() comes first.
bool click()
{
    if (! isAvailable())
        return false;

    auto& c = connection();
    c.button (c.display, 1, True, 0);
    // The release follows the press by 20 ms.
    c.button (c.display, 1, False, 20);
    c.sync();
    return true;
}

bool clickOn (juce::Component& component)
{
    // Waiting below runs the message loop, and a message handled there may delete the component.
    juce::Component::SafePointer<juce::Component> target (&component);

    if (! moveTo (centreOf (component)))
        return false;

    const auto mouse = juce::Desktop::getInstance().getMainMouseSource();

    // The click must wait until the framework has seen the pointer arrive. A deleted target ends
    // the wait at once, and the line below then returns false. If a child covers the centre, the
    // mouse is over that child and the wait runs into its timeout.
    if (! TestWait::pumpUntil ([&] { return target == nullptr || mouse.getComponentUnderMouse() == target.getComponent(); }))
        return false;

    return target != nullptr && click();
}

bool pressKeys (std::initializer_list<unsigned long> keysyms)
{
    if (! isAvailable())
        return false;

    auto& c = connection();
    auto* x = juce::X11Symbols::getInstance();
    std::vector<unsigned int> codes;

    // All keys are looked up before the first is pressed, so an unknown one returns false without
    // leaving others held down.
    for (auto keysym : keysyms)
    {
        // A key code does not tell which level of the key is meant: "a" and "A" usually lie on the
        // same key, so a capital needs Shift given as a key of its own.
        const auto code = x->xKeysymToKeycode (c.display, (::KeySym) keysym);

        if (code == 0)
            return false;

        codes.push_back (code);
    }

    for (auto code : codes)
        c.key (c.display, code, True, 0);

    // Released in reverse, as a hand does with a shortcut: Control, Shift, S go down in this order
    // and S, Shift, Control come up.
    for (auto code = codes.rbegin(); code != codes.rend(); ++code)
        c.key (c.display, *code, False, 0);

    c.sync();
    return true;
}

// Like pressKeys(), but with key codes the caller already has, such as those from keyCodeOf() or
// giveSpareKeyCode().
bool pressKeyCodes (std::initializer_list<unsigned int> keyCodes)
{
    if (! isAvailable())
        return false;

    auto& c = connection();

    for (auto code : keyCodes)
        c.key (c.display, code, True, 0);

    for (auto code = std::rbegin (keyCodes); code != std::rend (keyCodes); ++code)
        c.key (c.display, *code, False, 0);

    c.sync();
    return true;
}

// 0 stands both for no connection and for a keysym that no key carries.
unsigned int keyCodeOf (unsigned long keysym)
{
    if (! isAvailable())
        return 0;

    return juce::X11Symbols::getInstance()->xKeysymToKeycode (connection().display, (::KeySym) keysym);
}

// Finds a key code without any keysym and assigns it the given one, so that a symbol the keyboard
// lacks can be typed. Returns 0 if nothing could be assigned.
unsigned int giveSpareKeyCode (unsigned long keysym)
{
    if (! isAvailable())
        return 0;

    using DisplayKeycodes = int (*) (::Display*, int*, int*);
    using GetMapping = ::KeySym* (*) (::Display*, ::KeyCode, int, int*);
    using ChangeMapping = int (*) (::Display*, int, int, ::KeySym*, int);
    // With RTLD_NOLOAD this only finds the library if the process has loaded it already; it never
    // brings in a copy.
    auto* library = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);

    if (library == nullptr)
        return 0;

    auto displayKeycodes = reinterpret_cast<DisplayKeycodes> (::dlsym (library, "XDisplayKeycodes"));
    auto getMapping = reinterpret_cast<GetMapping> (::dlsym (library, "XGetKeyboardMapping"));
    auto changeMapping = reinterpret_cast<ChangeMapping> (::dlsym (library, "XChangeKeyboardMapping"));

    if (displayKeycodes == nullptr || getMapping == nullptr || changeMapping == nullptr)
        return 0;

    auto& c = connection();
    int lowest = 0, highest = 0, perCode = 0;
    displayKeycodes (c.display, &lowest, &highest);
    auto* map = getMapping (c.display, (::KeyCode) lowest, highest - lowest + 1, &perCode);

    if (map == nullptr)
        return 0;

    // 0 can mark "none found", because X key codes start at 8.
    unsigned int spare = 0;

    // From the top: the keyboard's own keys sit low.
    for (int code = highest; code >= lowest && spare == 0; --code)
    {
        bool empty = true;

        // The map holds perCode entries for each code in turn: with a lowest code of 8 and 7
        // entries each, code 10 has entries 14 to 20.
        for (int i = 0; i < perCode; ++i)
            empty = empty && map[(code - lowest) * perCode + i] == NoSymbol;

        if (empty)
            spare = (unsigned int) code;
    }

    // Xlib allocated the map, so it goes back through XFree.
    juce::X11Symbols::getInstance()->xFree (map);

    if (spare == 0)
        return 0;

    ::KeySym syms[] = { (::KeySym) keysym, (::KeySym) keysym };
    // The same keysym fills the plain and the shifted level, so Shift makes no difference. The
    // change is made in the server's map, which other clients share, and nothing here undoes it.
    changeMapping (c.display, (int) spare, 2, syms, 1);
    c.sync();
    return spare;
}

juce::Point<int> centreOf (juce::Component& component)
{
    // Component coordinates are logical while the X server counts physical pixels: a centre at
    // (100, 50) with a scale of 2 becomes (200, 100). Rounding comes last, so that a fractional
    // scale loses no precision before it.
    const auto logical = component.getScreenBounds().getCentre().toFloat();
    const auto scale = component.getDesktopScaleFactor();
    return (logical * scale).roundToInt();
}
}
