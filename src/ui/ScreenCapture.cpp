// The X11 declarations JUCE keeps to itself; this must come before any JUCE header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/ScreenCapture.h"

#include <algorithm>
#include <vector>

namespace ScreenCapture
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
    // The bits of a colour channel in the server's pixel format, as 0..255.
    juce::uint8 channel (unsigned long pixel, unsigned long mask)
    {
        if (mask == 0)
            return 0;

        int shift = 0;

        while (((mask >> shift) & 1) == 0)
            ++shift;

        const auto maximum = mask >> shift;
        return (juce::uint8) (((pixel & mask) >> shift) * 255 / maximum);
    }

    using WindowRect = juce::Rectangle<int>;

    // The window's ancestor that is a child of the root: a window manager may have
    // put our window into a frame of its own.
    ::Window findTopLevel (::Display* display, ::Window window, ::Window root)
    {
        auto* x11 = juce::X11Symbols::getInstance();

        for (;;)
        {
            ::Window rootReturn = 0, parent = 0, *children = nullptr;
            unsigned int numChildren = 0;

            if (x11->xQueryTree (display, window, &rootReturn, &parent, &children, &numChildren) == 0)
                return 0;

            if (children != nullptr)
                x11->xFree (children);

            if (parent == root || parent == 0)
                return window;

            window = parent;
        }
    }

    // Our own desktop windows that take no mouse clicks: the drop shadows the framework
    // lays along a window's edges, which hide nothing of a neighbour worth the name.
    std::vector<::Window> findOwnShadows()
    {
        std::vector<::Window> shadows;
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
        {
            auto* c = desktop.getComponent (i);
            bool clicks = false, childClicks = false;
            c->getInterceptsMouseClicks (clicks, childClicks);

            if (! clicks && ! childClicks)
                if (auto* peer = c->getPeer())
                    shadows.push_back ((::Window) peer->getNativeHandle());
        }

        return shadows;
    }

    // Whether a mapped window stacked above ours overlaps the area (screen pixels).
    bool isCovered (::Display* display, ::Window root, ::Window topLevel, WindowRect area)
    {
        const auto shadows = findOwnShadows();

        auto* x11 = juce::X11Symbols::getInstance();
        ::Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned int numChildren = 0;

        if (x11->xQueryTree (display, root, &rootReturn, &parent, &children, &numChildren) == 0)
            return true;

        bool above = false, covered = false;

        // Bottom to top: only the windows after ours can hide part of it.
        for (unsigned int i = 0; i < numChildren && ! covered; ++i)
        {
            if (children[i] == topLevel)
            {
                above = true;
                continue;
            }

            XWindowAttributes attributes {};

            if (! above || std::find (shadows.begin(), shadows.end(), children[i]) != shadows.end()
                 || x11->xGetWindowAttributes (display, children[i], &attributes) == 0
                 || attributes.map_state != IsViewable)
                continue;

            const WindowRect other (attributes.x, attributes.y,
                                    attributes.width + 2 * attributes.border_width,
                                    attributes.height + 2 * attributes.border_width);
            covered = other.intersects (area);
        }

        if (children != nullptr)
            x11->xFree (children);

        return covered || ! above;
    }
}

juce::Image grabComponentWindow (juce::Component& component)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    auto* peer = component.getPeer();

    if (display == nullptr || peer == nullptr || ! component.isShowing()
         || component.getWidth() <= 0 || component.getHeight() <= 0)
        return {};

    auto* x11 = juce::X11Symbols::getInstance();
    const auto scale = (float) component.getDesktopScaleFactor();
    const auto area = (component.getScreenBounds().toFloat() * scale).getSmallestIntegerContainer();
    const auto window = (::Window) peer->getNativeHandle();

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    const auto root = x11->xRootWindow (display, x11->xDefaultScreen (display));
    ::Window rootReturn = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;

    if (x11->xGetGeometry (display, root, &rootReturn, &x, &y, &width, &height, &border, &depth) == 0)
        return {};

    // Off the screen the window holds no pixels; a window above it would be in them.
    // Whole and uncovered, what the screen shows there is the window itself, with the
    // plug-in's own child windows as they appear (read from the screen, whatever the
    // depths of the windows involved).
    if (! WindowRect (0, 0, (int) width, (int) height).contains (area)
         || isCovered (display, root, findTopLevel (display, window, root), area))
        return {};

    auto* xImage = x11->xGetImage (display, root, area.getX(), area.getY(), (unsigned int) area.getWidth(),
                                   (unsigned int) area.getHeight(), AllPlanes, ZPixmap);

    if (xImage == nullptr)
        return {};

    juce::Image grabbed (juce::Image::RGB, area.getWidth(), area.getHeight(), false);

    {
        const juce::Image::BitmapData pixels (grabbed, juce::Image::BitmapData::writeOnly);

        for (int py = 0; py < area.getHeight(); ++py)
        {
            for (int px = 0; px < area.getWidth(); ++px)
            {
                const auto value = xImage->f.get_pixel (xImage, px, py);
                pixels.setPixelColour (px, py, juce::Colour (channel (value, xImage->red_mask),
                                                             channel (value, xImage->green_mask),
                                                             channel (value, xImage->blue_mask)));
            }
        }
    }

    x11->xDestroyImage (xImage);

    if (grabbed.getWidth() == component.getWidth() && grabbed.getHeight() == component.getHeight())
        return grabbed;

    return grabbed.rescaled (component.getWidth(), component.getHeight(), juce::Graphics::highResamplingQuality);
}
#else
juce::Image grabComponentWindow (juce::Component&)  { return {}; }
#endif
}
