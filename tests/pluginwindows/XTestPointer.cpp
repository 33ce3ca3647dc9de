// The X11 declarations JUCE keeps to itself; this must come before any JUCE header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "pluginwindows/XTestPointer.h"

#include <dlfcn.h>

namespace XTestPointer
{
namespace
{
    // Loaded at run time: the test programs do not link the extension's library. A
    // connection of its own keeps its round trips from reading the framework's events.
    struct Connection
    {
        Connection()
        {
            // Each early return below leaves display null, and that null is the one sign
            // isAvailable() reads, so a missing library, a missing symbol and a refused connection
            // all look alike to callers.
            handle = ::dlopen ("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);

            if (handle == nullptr)
                return;

            motion = reinterpret_cast<Motion> (::dlsym (handle, "XTestFakeMotionEvent"));
            button = reinterpret_cast<Button> (::dlsym (handle, "XTestFakeButtonEvent"));
            auto query = reinterpret_cast<Query> (::dlsym (handle, "XTestQueryExtension"));

            if (motion == nullptr || button == nullptr || query == nullptr)
                return;

            // Opened only after all three symbols are found, so a non-null display also means that
            // motion and button can be called.
            display = juce::X11Symbols::getInstance()->xOpenDisplay (nullptr);
            int eventBase = 0, errorBase = 0, major = 0, minor = 0;

            // The library can be present while the server lacks the extension. The query then
            // returns 0 and display goes back to null; the four out values are needed only for the
            // call.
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

        void flush()    { juce::X11Symbols::getInstance()->xFlush (display); }

        using Motion = int (*) (::Display*, int, int, int, unsigned long);
        using Button = int (*) (::Display*, unsigned int, int, unsigned long);
        using Query = int (*) (::Display*, int*, int*, int*, int*);

        void* handle = nullptr;
        Motion motion = nullptr;
        Button button = nullptr;
        ::Display* display = nullptr;
        juce::Point<int> position;
    };

    Connection& connection()
    {
        static Connection c;
        return c;
    }

    // Steps one pixel right of the last moveTo() target and back, for instance 300 to 301 to 300,
    // so the pointer ends where it was sent. Before the first moveTo() that target is the origin.
    void nudge()
    {
        auto& c = connection();
        c.motion (c.display, -1, c.position.x + 1, c.position.y, 0);
        c.motion (c.display, -1, c.position.x, c.position.y, 0);
        c.flush();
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
    c.motion (c.display, -1, screenPosition.x, screenPosition.y, 0);
    c.flush();
    return true;
}

bool click()
{
    if (! isAvailable())
        return false;

    auto& c = connection();
    c.button (c.display, 1, True, 0);
    // The last argument is a delay in milliseconds, so the server lets 20 ms pass between press
    // and release.
    c.button (c.display, 1, False, 20);
    c.flush();
    return true;
}

bool pumpUntil (const std::function<bool()>& condition)
{
    // The counter is an unsigned 32-bit value, so the difference below stays right even if it
    // wraps during the wait.
    const auto start = juce::Time::getMillisecondCounter();

    // The condition is tested before the first pump, so one that already holds returns without
    // handling any message.
    for (int round = 1; ! condition(); ++round)
    {
        if (juce::Time::getMillisecondCounter() - start > 5000)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        // Forty rounds of 5 ms make this about every 200 ms.
        if (round % 40 == 0 && isAvailable())
            nudge();
    }

    return true;
}

bool clickOn (juce::Component& component)
{
    // The message loop runs during the wait and may delete the component, so it is held by a
    // pointer that turns null. A deletion ends the wait at once, and the last line then returns
    // false without clicking.
    juce::Component::SafePointer<juce::Component> target (&component);

    if (! moveTo (centreOf (component)))
        return false;

    const auto mouse = juce::Desktop::getInstance().getMainMouseSource();

    if (! pumpUntil ([&] { return target == nullptr || mouse.getComponentUnderMouse() == target.getComponent(); }))
        return false;

    return target != nullptr && click();
}

juce::Point<int> centreOf (juce::Component& component)
{
    const auto logical = component.getScreenBounds().getCentre().toFloat();
    // A logical centre of (100, 50) at scale 1.5 gives (150, 75). Rounding comes after the
    // scaling, so its error is not multiplied.
    const auto scale = component.getDesktopScaleFactor();
    return (logical * scale).roundToInt();
}
}
