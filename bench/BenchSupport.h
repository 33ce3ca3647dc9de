#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/VirtualAudioDeviceType.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

/** Small pieces every benchmark program shares. */
namespace BenchSupport
{
    using Clock = std::chrono::steady_clock;

    inline double ms (Clock::duration d)              { return std::chrono::duration<double, std::milli> (d).count(); }
    inline double msSince (Clock::time_point start)   { return ms (Clock::now() - start); }

    /** Runs the message loop for a while. */
    inline void pump (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    //==============================================================================
    /** An option's plain decimal number within the range; none for anything else. */
    inline juce::Optional<double> parseNumber (const juce::String& text, double lowest, double highest)
    {
        const auto t = text.trim();

        if (t.isEmpty() || ! t.containsOnly ("0123456789.") || t.indexOfChar ('.') != t.lastIndexOfChar ('.'))
            return {};

        const auto v = t.getDoubleValue();

        if (! std::isfinite (v) || v < lowest || v > highest)
            return {};

        return v;
    }

    /** A comma-separated list of whole numbers within the range, at least one; none if
        any item is bad. */
    inline juce::Optional<std::vector<int>> parseWholeNumbers (const juce::String& text, int lowest, int highest)
    {
        std::vector<int> values;

        for (auto& item : juce::StringArray::fromTokens (text, ",", {}))
        {
            const auto v = parseNumber (item, lowest, highest);

            if (! v.hasValue() || std::floor (*v) != *v)
                return {};

            values.push_back ((int) *v);
        }

        if (values.empty())
            return {};

        return values;
    }

    /** What a benchmark's command line asks for. */
    enum class Parsed { run, help, bad };

    /** main's exit code for a command line that asks for no run: 0 after --help, 2 after
        a bad option. */
    inline int exitCodeOf (Parsed parsed)     { return parsed == Parsed::bad ? 2 : 0; }

    /** Walks a benchmark's command line an option at a time; the word after an option is
        its value, taken when the option reads it. */
    class CommandLine
    {
    public:
        CommandLine (const char* programName, int argc, char** argv) : program (programName), count (argc), words (argv) {}

        /** Steps to the next option; false after the last. */
        bool next()
        {
            if (++index >= count)
                return false;

            current = words[index];
            valueGiven = index + 1 < count;
            currentValue = valueGiven ? juce::String (words[index + 1]) : juce::String();
            return true;
        }

        const juce::String& option() const      { return current; }
        bool hasValue() const                   { return valueGiven; }
        const juce::String& value() const       { return currentValue; }

        /** The value is used: the next option is the word after it. */
        void take()                             { ++index; }

        /** Takes the value as a plain decimal number within the range (a whole one when
            asked) into the target; false, taking nothing, when there is none such. */
        template <typename Number>
        bool number (double lowest, double highest, bool whole, Number& target)
        {
            const auto v = parseNumber (currentValue, lowest, highest);

            if (! valueGiven || ! v.hasValue() || (whole && std::floor (*v) != *v))
                return false;

            target = static_cast<Number> (*v);
            take();
            return true;
        }

        /** Takes the value as a comma-separated list of whole numbers within the range. */
        bool wholeNumbers (int lowest, int highest, std::vector<int>& target)
        {
            const auto v = parseWholeNumbers (currentValue, lowest, highest);

            if (! valueGiven || ! v.hasValue())
                return false;

            target = *v;
            take();
            return true;
        }

        /** Takes the value as one of the block sizes the Virtual device offers; when it is
            none, says so and gives false. */
        bool blockSize (int& target)
        {
            int size = 0;

            if (number (1, 8192, true, size) && VirtualAudioDeviceType::getBufferSizes().contains (size))
            {
                target = size;
                return true;
            }

            bad ("--block-size must be one of the Virtual device's sizes: 64, 128, 256, 512, 1024, 2048");
            return false;
        }

        /** Says on stderr what is wrong with the command line. */
        Parsed bad (const juce::String& message) const
        {
            std::fprintf (stderr, "%s: %s (--help lists the options)\n", program, message.toRawUTF8());
            return Parsed::bad;
        }

    private:
        const char* const program;
        const int count;
        char** const words;
        int index = 0;
        juce::String current, currentValue;
        bool valueGiven = false;
    };

    //==============================================================================
    /** The machine's one-minute load average, as the kernel prints it; other work on the
        machine shows in the tails, so the programs say how busy it was. */
    inline juce::String loadAverage()
    {
        return juce::File ("/proc/loadavg").loadFileAsString().upToFirstOccurrenceOf (" ", false, false);
    }

    /** The run's first line: the program, the machine's processors and how busy it is. */
    inline void printLoadAtStart (const char* programName)
    {
        std::printf ("%s: %d logical processors; load average at start: %s\n", programName, juce::SystemStats::getNumCpus(),
                     loadAverage().toRawUTF8());
    }

    /** The run's last line, after a blank line when asked. */
    inline void printLoadAtEnd (bool blankLineFirst)
    {
        std::printf ("%sload average at the end: %s\n", blankLineFirst ? "\n" : "", loadAverage().toRawUTF8());
    }

    /** The CPU time the whole process has used so far, every thread of it, in nanoseconds:
        what the graph's workers cost the machine, spinning included. */
    inline juce::int64 processCpuNs()
    {
        timespec t {};
        clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
        return (juce::int64) t.tv_sec * 1'000'000'000 + (juce::int64) t.tv_nsec;
    }

    /** Pushes the file's pages out of the page cache, as after a cold start. */
    inline void dropFromPageCache (const juce::File& file)
    {
        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY);

        if (fd < 0)
            return;

        ::fdatasync (fd);
        ::posix_fadvise (fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close (fd);
    }

    /** Opens the "Virtual Stereo" device, its two outputs (and its two inputs when asked),
        at the rate and block size (0: the one it has): what the device layer answered,
        empty when it opened. */
    inline juce::String openVirtualStereo (juce::AudioDeviceManager& devices, int blockSize, double rate = 48000.0,
                                           bool withInputs = false)
    {
        devices.getAvailableDeviceTypes();
        devices.setCurrentAudioDeviceType ("Virtual", true);

        auto setup = devices.getAudioDeviceSetup();
        setup.inputDeviceName = setup.outputDeviceName = "Virtual Stereo";
        setup.inputChannels.clear();
        setup.outputChannels.clear();
        setup.outputChannels.setRange (0, 2, true);

        if (withInputs)
            setup.inputChannels.setRange (0, 2, true);

        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
        setup.sampleRate = rate;

        if (blockSize > 0)
            setup.bufferSize = blockSize;

        const auto error = devices.setAudioDeviceSetup (setup, true);

        if (error.isEmpty() && devices.getCurrentAudioDevice() == nullptr)
            return "no device";

        return error;
    }

    /** A tone of the same level into every input, at the phase it had left off. */
    inline void fillWithTone (float* const* inputs, int numInputs, int numSamples, double& phase)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto v = 0.05f * (float) std::sin (phase);
            phase = std::fmod (phase + 0.0571, juce::MathConstants<double>::twoPi);

            for (int ch = 0; ch < numInputs; ++ch)
                inputs[ch][i] = v;
        }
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

    /** A WAV file of 16 bits with a tone per channel under a slow swell, so that its
        waveform has a shape. False when it cannot be written. */
    inline bool writeToneFile (const juce::File& file, double minutes, int channels, double rate)
    {
        file.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (file);

        if (! stream->openedOk())
            return false;

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned int) channels, 16, {}, 0));

        if (writer == nullptr)
            return false;

        stream.release();
        const auto total = (juce::int64) (minutes * 60.0 * rate);
        juce::AudioBuffer<float> block (channels, 65536);

        for (juce::int64 done = 0; done < total;)
        {
            const auto n = (int) juce::jmin ((juce::int64) block.getNumSamples(), total - done);

            for (int c = 0; c < channels; ++c)
            {
                auto* out = block.getWritePointer (c);
                const auto step = juce::MathConstants<double>::twoPi * (110.0 * (c + 1)) / rate;

                for (int i = 0; i < n; ++i)
                {
                    const auto t = (double) (done + i) / rate;
                    out[i] = (float) (0.8 * std::abs (std::sin (t * 0.3 + c)) * std::sin (step * (double) (done + i)));
                }
            }

            if (! writer->writeFromAudioSampleBuffer (block, 0, n))
                return false;

            done += n;
        }

        return true;
    }

    //==============================================================================
    /** Posts a message every millisecond from a thread of its own; each one, when the
        message thread gets to it, notes how long it waited. The longest wait is the
        longest stall of the message thread a user could notice. */
    class StallProbe  : private juce::Thread
    {
    public:
        using Clock = std::chrono::steady_clock;

        /** Made on the message thread, whose scheduling it reads. */
        StallProbe() : juce::Thread ("StallProbe")
        {
            const auto task = "/proc/self/task/" + std::to_string ((long) ::syscall (SYS_gettid));
            schedStatPath = task + "/schedstat";
            stackPath = task + "/stack";

            waits.reserve (1 << 20);
            startThread();
        }
        ~StallProbe() override                      { stopThread (1000); }

        /** Forgets what was noted and notes from now on. Message thread. */
        void begin()        { waits.clear(); measuring = true; }
        void end()          { measuring = false; }

        /** How long a message waited; how much of that the message thread ran, and how
            long it stood ready to run while other threads had the processors. The rest it
            slept: waiting for the X server, a lock or the disk. */
        struct Wait { Clock::time_point posted; double ms, ranMs, readyMs; };
        struct Figures { double longest, p99; int messages; };

        /** Of the waits of messages posted in [from, to), all when none is given. */
        Figures figures (Clock::time_point from = Clock::time_point::min(),
                         Clock::time_point to = Clock::time_point::max()) const
        {
            std::vector<double> sorted;

            for (auto& w : waits)
                if (w.posted >= from && w.posted < to)
                    sorted.push_back (w.ms);

            std::sort (sorted.begin(), sorted.end());

            if (sorted.empty())
                return { 0.0, 0.0, 0 };

            return { sorted.back(), sorted[(size_t) ((double) (sorted.size() - 1) * 0.99)], (int) sorted.size() };
        }

        /** Where the message thread was in the kernel while a message had waited 30 ms or
            more (its kernel stack's innermost calls, as /proc shows them), sampled every
            few milliseconds: a futex wait is a lock, a poll or socket read the X server. */
        struct Sample { Clock::time_point at; std::string where; };

        std::vector<Sample> samplesBetween (Clock::time_point from, Clock::time_point to) const
        {
            const std::lock_guard<std::mutex> guard (samplesLock);
            std::vector<Sample> found;

            for (auto& sample : samples)
                if (sample.at >= from && sample.at < to)
                    found.push_back (sample);

            return found;
        }

        /** Each stall longer than the limit once, as its longest wait, in time order (a
            stall holds back every message posted during it); of the messages posted in
            [from, to), all when none is given. */
        std::vector<Wait> stallsOver (double limitMs, Clock::time_point from = Clock::time_point::min(),
                                      Clock::time_point to = Clock::time_point::max()) const
        {
            std::vector<Wait> stalls;

            for (auto& w : waits)
            {
                if (w.ms <= limitMs || w.posted < from || w.posted >= to)
                    continue;

                const auto sameStall = ! stalls.empty()
                                        && w.posted < stalls.back().posted + std::chrono::duration_cast<Clock::duration> (
                                                                                 std::chrono::duration<double, std::milli> (stalls.back().ms));

                if (! sameStall)
                    stalls.push_back (w);
            }

            return stalls;
        }

    private:
        void run() override
        {
            while (! threadShouldExit())
            {
                const auto posted = Clock::now();
                const auto before = schedStat();
                juce::MessageManager::callAsync ([this, posted, before]
                {
                    deliveredUpTo = posted.time_since_epoch().count();

                    if (measuring)
                    {
                        const auto now = schedStat();
                        waits.push_back ({ posted, std::chrono::duration<double, std::milli> (Clock::now() - posted).count(),
                                           now.ranMs - before.ranMs, now.readyMs - before.readyMs });
                    }
                });

                const auto waiting = posted - Clock::time_point (Clock::duration (deliveredUpTo.load()));

                if (measuring && waiting > std::chrono::milliseconds (30))
                {
                    const std::lock_guard<std::mutex> guard (samplesLock);

                    if (samples.size() < 100000)
                        samples.push_back ({ posted, kernelStack() });
                }
                juce::Thread::sleep (1);
            }
        }

        struct SchedStat { double ranMs = 0, readyMs = 0; };

        /** The message thread's time on a processor and in the run queue so far, as the
            kernel counts them. */
        SchedStat schedStat() const
        {
            SchedStat stat;
            unsigned long long ranNs = 0, readyNs = 0;

            if (auto* f = std::fopen (schedStatPath.c_str(), "r"))
            {
                if (std::fscanf (f, "%llu %llu", &ranNs, &readyNs) == 2)
                    stat = { (double) ranNs / 1.0e6, (double) readyNs / 1.0e6 };

                std::fclose (f);
            }

            return stat;
        }

        /** The innermost three calls of the message thread's kernel stack. */
        std::string kernelStack() const
        {
            std::string where;

            if (auto* f = std::fopen (stackPath.c_str(), "r"))
            {
                char line[256];

                for (int i = 0; i < 3 && std::fgets (line, sizeof (line), f) != nullptr; ++i)
                {
                    std::string call (line);
                    const auto start = call.find ("] ");
                    const auto end = call.find ('+');

                    if (start != std::string::npos && end != std::string::npos && end > start)
                        where += (where.empty() ? "" : " < ") + call.substr (start + 2, end - start - 2);
                }

                std::fclose (f);
            }

            return where.empty() ? "running" : where;
        }

        std::string schedStatPath, stackPath;
        std::atomic<Clock::rep> deliveredUpTo { Clock::now().time_since_epoch().count() };
        mutable std::mutex samplesLock;
        std::vector<Sample> samples;
        std::atomic<bool> measuring { false };
        std::vector<Wait> waits;   // message thread
    };
}
