#pragma once

// What the test plug-in "Corvane Test State" counts of a host's requests for its state, and
// the parts of its state it never reports, read and changed in the host's own process
// through the functions its library exports (TestPluginPaths.h gives the whole contract).

#include <juce_audio_processors/juce_audio_processors.h>

#include "common/TestPluginFormats.h"

#include <dlfcn.h>

#if CORVANE_HAVE_TEST_PLUGINS

class StatePluginProbe
{
public:
    /** The library of one form; it is loaded here if no instance has loaded it yet, and
        kept loaded while the probe lives. */
    explicit StatePluginProbe (bool isVst3)
        : handle (dlopen (isVst3 ? TestPluginPaths::stateVst3Library : TestPluginPaths::stateVst, RTLD_NOW | RTLD_LOCAL))
    {
        if (handle == nullptr)
            return;

        find (requestsFunction, TestPluginPaths::stateRequestsFunction);
        find (onProcessingFunction, TestPluginPaths::stateRequestsOnProcessingThreadFunction);
        find (setsFunction, TestPluginPaths::stateSetsFunction);
        find (silentEditFunction, TestPluginPaths::stateSilentEditFunction);
        find (silentDriftFunction, TestPluginPaths::stateSilentDriftFunction);
        find (editHiddenFunction, TestPluginPaths::stateEditHiddenFunction);
        find (silentValueFunction, TestPluginPaths::stateSilentValueFunction);
        find (hiddenValueFunction, TestPluginPaths::stateHiddenValueFunction);
    }

    ~StatePluginProbe()
    {
        if (handle != nullptr)
            dlclose (handle);
    }

    /** Every function was found. */
    bool isValid() const noexcept
    {
        return requestsFunction != nullptr && onProcessingFunction != nullptr && setsFunction != nullptr
            && silentEditFunction != nullptr && silentDriftFunction != nullptr && editHiddenFunction != nullptr
            && silentValueFunction != nullptr && hiddenValueFunction != nullptr;
    }

    /** The number an instance goes by: its fixed "Instance" parameter. */
    static int instanceOf (const juce::AudioProcessor& plugin)
    {
        auto* p = plugin.getParameters()[TestPluginPaths::stateInstanceParameter];
        return p != nullptr ? juce::roundToInt (p->getValue() * (float) TestPluginPaths::stateMaxInstance) : -1;
    }

    // Counts of the instance, or of all for -1; -1 when the library lacks the function.
    /** getStateInformation calls. */
    int requests (int instance) const               { return call (requestsFunction, -1, instance); }
    /** Of those, the ones made on a thread that had run the instance's processBlock. */
    int requestsOnProcessingThread (int instance) const   { return call (onProcessingFunction, -1, instance); }
    /** setStateInformation calls that reached the instance. */
    int stateSets (int instance) const              { return call (setsFunction, -1, instance); }

    /** Sets the silent value kept in the instance's state (0 or more) without telling the
        host anything, as the editor's "Change state silently" does. */
    bool silentEdit (int instance, int value) const         { return call (silentEditFunction, 0, instance, value) == 1; }
    /** The block counter in the instance's state moves every block while on, unreported. */
    bool setSilentDrift (int instance, bool shouldDrift) const   { return call (silentDriftFunction, 0, instance, shouldDrift ? 1 : 0) == 1; }
    /** Soon after, the plug-in moves "Hidden" to value (0 to 1) and tells the host, on its
        own message thread, as its editor does. */
    bool editHidden (int instance, float value) const       { return call (editHiddenFunction, 0, instance, value) == 1; }

    /** What the instance holds now, whatever the host saw: -1 for no such instance. */
    int silentValue (int instance) const            { return call (silentValueFunction, -1, instance); }
    float hiddenValue (int instance) const          { return call (hiddenValueFunction, -1.0f, instance); }

private:
    template <typename Function>
    void find (Function& function, const char* name)
    {
        function = reinterpret_cast<Function> (dlsym (handle, name));
    }

    template <typename Result, typename... Args>
    static Result call (Result (*function) (Args...), Result missing, Args... args)
    {
        return function != nullptr ? function (args...) : missing;
    }

    void* handle = nullptr;
    int (*requestsFunction) (int) = nullptr;
    int (*onProcessingFunction) (int) = nullptr;
    int (*setsFunction) (int) = nullptr;
    int (*silentEditFunction) (int, int) = nullptr;
    int (*silentDriftFunction) (int, int) = nullptr;
    int (*editHiddenFunction) (int, float) = nullptr;
    int (*silentValueFunction) (int) = nullptr;
    float (*hiddenValueFunction) (int) = nullptr;

    JUCE_DECLARE_NON_COPYABLE (StatePluginProbe)
};

#endif
