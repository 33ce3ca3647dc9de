#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** What is on the screen where a component is: a plug-in's editor is mostly a native
    window of the plug-in's own that the component's own painting never shows.
    Message thread.
*/
namespace ScreenCapture
{
    /** The screen's pixels under the showing component, at the component's size (the
        screen area is taken at the desktop scale, as the window system placed it); an
        invalid image when it is not showing, lies off the screen or there is no
        display. Windows covering it are in the picture, as on the screen. */
    juce::Image grabComponentArea (juce::Component& component);
}
