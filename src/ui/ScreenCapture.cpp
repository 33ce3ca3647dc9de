// The X11 declarations JUCE keeps to itself; this must come before any JUCE header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/ScreenCapture.h"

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
}

juce::Image grabComponentArea (juce::Component& component)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (display == nullptr || ! component.isShowing() || component.getWidth() <= 0 || component.getHeight() <= 0)
        return {};

    auto* x11 = juce::X11Symbols::getInstance();
    const auto scale = (float) component.getDesktopScaleFactor();
    const auto area = (component.getScreenBounds().toFloat() * scale).getSmallestIntegerContainer();

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    const auto root = x11->xRootWindow (display, x11->xDefaultScreen (display));
    ::Window rootReturn = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;

    if (x11->xGetGeometry (display, root, &rootReturn, &x, &y, &width, &height, &border, &depth) == 0)
        return {};

    // The server refuses a rectangle that leaves the screen.
    const auto visible = area.getIntersection ({ 0, 0, (int) width, (int) height });

    if (visible != area)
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

    if (area.getWidth() == component.getWidth() && area.getHeight() == component.getHeight())
        return grabbed;

    return grabbed.rescaled (component.getWidth(), component.getHeight(), juce::Graphics::highResamplingQuality);
}
#else
juce::Image grabComponentArea (juce::Component&)    { return {}; }
#endif
}
