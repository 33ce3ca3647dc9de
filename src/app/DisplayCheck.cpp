/*
 * Tests the X display by opening and closing a real connection through an Xlib loaded just for
 * that, and words the error line from the same DISPLAY variable.
 */
#include "app/DisplayCheck.h"

#include <cstdlib>
#include <dlfcn.h>

bool DisplayCheck::canConnectToDisplay()
{
    const auto* name = std::getenv ("DISPLAY");

    // An empty DISPLAY counts as unset, so Xlib is not even loaded for it.
    if (name == nullptr || *name == 0)
        return false;

    // The framework loads Xlib at run time too; linking it here would tie the program to it.
    auto* xlib = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

    if (xlib == nullptr)
        return false;

    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);

    auto openDisplay = reinterpret_cast<OpenDisplay> (::dlsym (xlib, "XOpenDisplay"));
    auto closeDisplay = reinterpret_cast<CloseDisplay> (::dlsym (xlib, "XCloseDisplay"));
    auto connected = false;

    // Both functions are needed before connecting, so that an opened display can be closed again.
    if (openDisplay != nullptr && closeDisplay != nullptr)
    {
        if (auto* display = openDisplay (name))
        {
            connected = true;
            // Must come before dlclose(), as closeDisplay points into the library.
            closeDisplay (display);
        }
    }

    ::dlclose (xlib);
    return connected;
}

juce::String DisplayCheck::noDisplayMessage (const juce::String& programName)
{
    const auto* name = std::getenv ("DISPLAY");
    // Null becomes an empty string, so unset and empty DISPLAY read the same below.
    const juce::String display (name != nullptr ? juce::String::fromUTF8 (name) : juce::String());

    return programName + " needs a graphical display: "
             + (display.isEmpty() ? juce::String ("DISPLAY is not set")
                                  : "the display \"" + display + "\" refused the connection")
             + ". Start it from a desktop session or under Xvfb.";
}
