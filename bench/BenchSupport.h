#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

/** Small pieces every benchmark program shares. */
namespace BenchSupport
{
    /** The machine's one-minute load average, as the kernel prints it; other work on the
        machine shows in the tails, so the programs say how busy it was. */
    inline juce::String loadAverage()
    {
        return juce::File ("/proc/loadavg").loadFileAsString().upToFirstOccurrenceOf (" ", false, false);
    }

    /** The CPU time the whole process has used so far, every thread of it, in nanoseconds:
        what the graph's workers cost the machine, spinning included. */
    inline juce::int64 processCpuNs()
    {
        timespec t {};
        clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
        return (juce::int64) t.tv_sec * 1'000'000'000 + (juce::int64) t.tv_nsec;
    }

    /** The plug-in formats log every instance they make: not the benchmark's output. */
    struct QuietLogger  : juce::Logger
    {
        void logMessage (const juce::String&) override {}
    };

    /** Points HOME and XDG_CONFIG_HOME at a new temporary folder, so that a run never
        touches the user's settings or projects. Returns the folder, or none (with a line
        saying so) when it cannot be made; the caller deletes it at the end. */
    inline juce::File useScratchSettingsFolder (const char* programName)
    {
        const auto home = juce::File::createTempFile (programName);

        if (! home.getChildFile (".config").createDirectory())
        {
            std::fprintf (stderr, "%s: no temporary folder\n", programName);
            return {};
        }

        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        return home;
    }
}
