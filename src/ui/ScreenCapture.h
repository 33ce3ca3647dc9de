#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** What is on the screen where a component is: a plug-in's editor is mostly a native
    window of the plug-in's own that the component's own painting never shows.
    Message thread.
*/
namespace ScreenCapture
{
    /** The pixels of the showing component's own window where the component lies (its
        child windows included, such as a plug-in's native editor), at the component's
        size, read from the screen. An invalid image when it is not showing, when any
        part of it lies off the screen, when another window covers any part of it
        (the framework's drop shadows of our own windows aside), or without a display:
        what is taken never holds another window's pixels. */
    juce::Image grabComponentWindow (juce::Component& component);
}
