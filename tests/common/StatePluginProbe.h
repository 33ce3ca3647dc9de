#pragma once

// What the test plug-in "Corvane Test State" counts of a host's requests for its state,
// read in the host's own process through the functions its library exports.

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
        if (handle != nullptr)
        {
            requestsFunction = reinterpret_cast<Count> (dlsym (handle, TestPluginPaths::stateRequestsFunction));
            onProcessingFunction = reinterpret_cast<Count> (
                dlsym (handle, TestPluginPaths::stateRequestsOnProcessingThreadFunction));
        }
    }

    ~StatePluginProbe()
    {
        if (handle != nullptr)
            dlclose (handle);
    }

    bool isValid() const noexcept   { return requestsFunction != nullptr && onProcessingFunction != nullptr; }

    /** The number an instance's counts go by: its fixed "Instance" parameter. */
    static int instanceOf (const juce::AudioProcessor& plugin)
    {
        auto* p = plugin.getParameters()[TestPluginPaths::stateInstanceParameter];
        return p != nullptr ? juce::roundToInt (p->getValue() * (float) TestPluginPaths::stateMaxInstance) : -1;
    }

    /** getStateInformation calls of the instance, or of all for -1. */
    int requests (int instance) const               { return isValid() ? requestsFunction (instance) : -1; }
    /** Of those, the ones made on a thread that had run the instance's processBlock. */
    int requestsOnProcessingThread (int instance) const
    {
        return isValid() ? onProcessingFunction (instance) : -1;
    }

private:
    using Count = int (*) (int);
    void* handle = nullptr;
    Count requestsFunction = nullptr, onProcessingFunction = nullptr;

    JUCE_DECLARE_NON_COPYABLE (StatePluginProbe)
};

#endif
