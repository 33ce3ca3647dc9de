#pragma once

#include <juce_core/juce_core.h>
#include <juce_gui_basics/juce_gui_basics.h>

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

    /** What a benchmark's main does around its work: a scratch settings folder (exit code
        1 when it cannot be made), JUCE's GUI set up (acting as an application where
        windows must show on a bare display), the formats' log kept quiet; afterwards the
        folder is removed. The body gets the folder and returns the exit code. */
    template <typename Body>
    int runWithScratchSettings (const char* programName, bool actAsApplication, Body&& body)
    {
        const auto home = useScratchSettingsFolder (programName);

        if (home == juce::File())
            return 1;

        int status = 0;

        {
            if (actAsApplication)
                juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

            juce::ScopedJuceInitialiser_GUI juceInitialiser;
            QuietLogger quiet;
            juce::Logger::setCurrentLogger (&quiet);
            status = body (home);
            juce::Logger::setCurrentLogger (nullptr);
        }

        home.deleteRecursively();
        return status;
    }
}
