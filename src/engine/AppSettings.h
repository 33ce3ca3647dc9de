#pragma once

#include <juce_core/juce_core.h>

/** The program's settings as the engine reads them.
    The application installs its "settings.xml" file at start-up; until then (and in
    tests) an in-memory set stands in, so every reader gets its stated default.
    Message thread, except where a caller says otherwise; the set itself locks.
*/
namespace AppSettings
{
    /** The installed settings, or the in-memory stand-in. */
    juce::PropertySet& get();

    /** Installs the application's settings; nullptr returns to the stand-in.
        The caller keeps ownership and must uninstall before deleting it. */
    void install (juce::PropertySet* settings);
}
