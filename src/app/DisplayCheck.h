#pragma once

#include <juce_core/juce_core.h>

/** Whether the X display named by DISPLAY accepts a connection. The framework ends the
    process with a segmentation fault when it has no display, so the program asks first
    and, without one, says so and ends with an error code.

    Runs before the framework is started; any thread.
*/
namespace DisplayCheck
{
    /** True when a connection to the display could be opened (and was closed again). */
    bool canConnectToDisplay();

    /** The one line the program prints on standard error when it has no display. */
    juce::String noDisplayMessage (const juce::String& programName);

    /** Exit code of a start without a display. */
    inline constexpr int noDisplayExitCode = 2;
}
