// One program of several that share the same processors: plays parallel chains of synthetic
// processors on the Virtual device or on JACK, once with the graph's workers and once on its
// own queue, and notes for each how steadily its callbacks came: the longest gap between the
// ends of two callbacks and the callbacks that came more than 1.5 periods after the one before.
// bench/share_bench.sh starts several of these at once on the same processors and prints one
// table of their figures. Run with --help for the options; bench/README.md says how to read them.

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include "BenchSupport.h"
#include "engine/AppSettings.h"
#include "engine/AudioCore.h"
#include "engine/Identifiers.h"
#include "engine/Router.h"

#include "SyntheticProcessor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <vector>

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
    using BenchSupport::Clock;
    using BenchSupport::Parsed;

    // The defaults stand for every option the command line leaves out. The list of modes is never
    // empty: main() reads its first entry before anything is played, and parseOptions() refuses an
    // empty list.
    struct Options
    {
        juce::String device = "virtual";    // or "jack": the server JACK_DEFAULT_SERVER names
        juce::String name = "A";            // the program's label in the figures
        double seconds = 20.0;              // each mode's measured time
        double settle = 2.0;                // after a mode switch, before the measurement
        int chains = 8;
        int processorsPerChain = 4;
        int biquads = 36;
        int blockSize = 64;
        juce::StringArray modes { "on", "off" };
        double startAtMs = 0;               // the system clock's ms since 1970; 0: at once
    };

    void printUsage()
    {
        std::printf (
            "share_bench [options]\n"
            "  --device virtual|jack  the Virtual device (default) or JACK's \"system\" (JACK_DEFAULT_SERVER names the server)\n"
            "  --name TEXT            the program's label in the figures (default A)\n"
            "  --seconds S            each mode's measured time (default 20)\n"
            "  --settle S             the time after a mode switch that is not measured (default 2)\n"
            "  --chains N             parallel chains from the inputs to the outputs (default 8)\n"
            "  --processors N         synthetic processors in series in each chain (default 4)\n"
            "  --biquads N            biquads per channel in each processor: the load (default 36)\n"
            "  --block-size N         the Virtual device's block size (default 64; JACK's is the server's)\n"
            "  --modes LIST           on (workers, as many as the processors allow), off (own queue), in that\n"
            "                         order, comma-separated (default on,off)\n"
            "  --start-at MS          begin the first mode at this time (ms since 1970, system clock), so that\n"
            "                         programs started together switch modes together (default: at once)\n"
            "  --quick                1 s per mode, 0.5 s to settle: a smoke test\n"
            "Prints one line per mode, starting \"share_bench result\", and after it one line per late callback,\n"
            "starting \"share_bench late\" (when its output was ready on the monotonic clock, and how long after\n"
            "the one before, and the gap past which a callback counts as late, in microseconds). Bad options\n"
            "end with exit code 2.\n");
    }

    // Fills o as it goes, so after a bad option o may already hold the values given before it.
    // main() therefore goes on only with Parsed::run.
    Parsed parseOptions (int argc, char** argv, Options& o)
    {
        BenchSupport::CommandLine args ("share_bench", argc, argv);

        // Options take effect in the order given, and a later one wins: "--seconds 5 --quick"
        // measures 1 s, while "--quick --seconds 5" measures 5 s after a settling time of 0.5 s.
        while (args.next())
        {
            const auto& arg = args.option();
            const auto& value = args.value();

            if (arg == "--help" || arg == "-h")     { printUsage(); return Parsed::help; }
            else if (arg == "--quick")               { o.seconds = 1.0; o.settle = 0.5; }
            else if (arg == "--seconds")             { if (! args.number (0.5, 3600.0, false, o.seconds))    return args.bad ("--seconds needs a number of seconds (0.5 to 3600)"); }
            else if (arg == "--settle")              { if (! args.number (0.2, 60.0, false, o.settle))       return args.bad ("--settle needs a number of seconds (0.2 to 60)"); }
            else if (arg == "--chains")              { if (! args.number (1, 64, true, o.chains))             return args.bad ("--chains needs a whole number (1 to 64)"); }
            else if (arg == "--processors")          { if (! args.number (1, 64, true, o.processorsPerChain)) return args.bad ("--processors needs a whole number (1 to 64)"); }
            else if (arg == "--biquads")             { if (! args.number (1, 1000, true, o.biquads))          return args.bad ("--biquads needs a whole number (1 to 1000)"); }
            else if (arg == "--start-at")            { if (! args.number (1.0, 1.0e14, false, o.startAtMs))   return args.bad ("--start-at needs a time in ms since 1970"); }
            else if (arg == "--block-size")
            {
                if (! args.blockSize (o.blockSize))
                    return Parsed::bad;
            }
            else if (arg == "--device")
            {
                if (! args.hasValue() || (value != "virtual" && value != "jack"))
                    return args.bad ("--device needs virtual or jack");

                o.device = value;
                args.take();
            }
            else if (arg == "--name")
            {
                // The result lines are key=value pairs parted by spaces, so a label with a space
                // or an equals sign would break them for whatever reads them.
                if (! args.hasValue() || value.isEmpty() || value.containsAnyOf (" \t\n="))
                    return args.bad ("--name needs a label without spaces");

                o.name = value;
                args.take();
            }
            else if (arg == "--modes")
            {
                // Spaces around the commas are trimmed off, but an empty entry is neither "on" nor
                // "off" and is refused below. Repeats are allowed: "on,off,on" plays three slots
                // and prints three results.
                auto modes = juce::StringArray::fromTokens (value, ",", {});
                modes.trim();

                if (! args.hasValue() || modes.isEmpty()
                     || std::any_of (modes.begin(), modes.end(), [] (const juce::String& m) { return m != "on" && m != "off"; }))
                    return args.bad ("--modes needs on, off or both, comma-separated");

                o.modes = modes;
                args.take();
            }
            else
            {
                return args.bad ("unknown option " + arg);
            }
        }

        return Parsed::run;
    }

    // The callback's time stamps and measure()'s start time both come from here, so they can be
    // subtracted from each other.
    juce::int64 nowNs()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds> (Clock::now().time_since_epoch()).count();
    }

    // Waits on the message thread while its messages are still delivered, which a plain sleep
    // would hold up. An end that has already passed returns at once.
    void pumpUntil (Clock::time_point end)
    {
        while (Clock::now() < end)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (end - Clock::now()).count();
            // Each turn of the loop runs 1 to 20 ms. The lower limit matters in the last fraction
            // of a millisecond, where left is rounded down to 0; the upper one has the clock
            // looked at again at least every 20 ms or so. The end can thus be overshot by about a
            // millisecond, or by as long as a message takes to handle.
            juce::MessageManager::getInstance()->runDispatchLoopUntil ((int) juce::jlimit ((juce::int64) 1, (juce::int64) 20, (juce::int64) left));
        }
    }

    //==============================================================================
    /** The device manager's second callback, called after the graph's in the same device
        callback: so it notes when each block's output was ready. Device thread, apart from
        begin() and end() on the message thread; nothing here locks or allocates there. */
    class BlockClock  : public juce::AudioIODeviceCallback
    {
    public:
        // Public because measure() prints the threshold too. At 64 samples and 48 kHz a period is
        // 1,333,333 ns, so a gap counts as late above 2,000,000 ns, or 2 ms.
        static constexpr double latePeriods = 1.5;

        // All the room is taken here, before the device calls back, so that the callback only
        // writes into existing elements: 1,048,576 gaps, about 23 minutes of 64-sample blocks at
        // 48 kHz, and 16,384 late callbacks.
        BlockClock()    { spacings.resize (1 << 20); lates.resize (1 << 14); }

        void audioDeviceAboutToStart (juce::AudioIODevice* device) override
        {
            // Taken from the device that was really opened, not from the options: JACK's server
            // sets its own block size and rate. For 64 samples at 48 kHz this gives about
            // 1,333,333 ns.
            periodNs = 1.0e9 * device->getCurrentBufferSizeSamples() / device->getCurrentSampleRate();
        }

        void audioDeviceStopped() override {}

        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                               int numSamples, const juce::AudioIODeviceCallbackContext&) override
        {
            // Added to the graph's output: silence.
            for (int ch = 0; ch < numOutputs; ++ch)
                if (outputs[ch] != nullptr)
                    juce::FloatVectorOperations::clear (outputs[ch], numSamples);

            // Taken before the bookkeeping below, so that its cost does not shift this callback's
            // own time stamp.
            const auto now = nowNs();
            // Stored in every callback, measured or not, so that the id is known by the end of the
            // settling time, when measure() reads it.
            deviceThreadId.store ((int) ::syscall (SYS_gettid), std::memory_order_relaxed);

            // The acquire pairs with the release in begin(): once this thread sees true, it also
            // sees the counters set back to zero.
            if (! measuring.load (std::memory_order_acquire))
            {
                // Zero means there is no earlier callback to measure from. Without it, the first
                // gap of a mode would reach back to the end of the mode before and take in the
                // switch between them.
                last = 0;
                return;
            }

            // The first measured callback only sets last, so five callbacks give four gaps.
            if (last != 0)
            {
                const auto n = count.load (std::memory_order_relaxed);

                // When the room is used up, further gaps are not stored, as growing the vector
                // would allocate on the device thread. The longest gap is still followed below.
                if (n < spacings.size())
                {
                    spacings[n] = now - last;
                    // The element is written before the count is raised with release order, so a
                    // reader that loads the count with acquire finds every gap below it complete.
                    // The late list works the same way.
                    count.store (n + 1, std::memory_order_release);
                }

                if ((double) (now - last) > latePeriods * periodNs)
                {
                    const auto k = numLate.load (std::memory_order_relaxed);

                    if (k < lates.size())
                    {
                        lates[k] = { now, now - last };
                        numLate.store (k + 1, std::memory_order_release);
                    }
                }

                // Strictly greater, so of several equally long gaps the first is the one reported.
                if (now - last > longestNs)
                {
                    longestNs = now - last;
                    longestEndNs = now;
                }
            }

            last = now;
        }

        /** Message thread. */
        void begin()
        {
            // These resets are only allowed while measuring is false and the device thread has
            // left its last measured callback, because longestNs and longestEndNs are plain
            // variables that it also writes. The switch is turned on last, which publishes them.
            count = 0;
            numLate = 0;
            longestNs = 0;
            longestEndNs = 0;
            measuring.store (true, std::memory_order_release);
        }

        // Only asks the device thread to stop: a callback that has already passed its check still
        // records its gap. That is why measure() waits a little before it calls read().
        void end()      { measuring.store (false, std::memory_order_release); }

        struct Figures
        {
            juce::int64 blocks = 0, late = 0;
            double longestGapMs = 0, p999Ms = 0, meanMs = 0;
            juce::int64 longestEndNs = 0;
        };

        /** After end(), once the device thread has been in at least one more callback. */
        Figures read() const
        {
            const auto n = count.load (std::memory_order_acquire);
            // Sorts a copy, and only the filled part: the rest of the vector is unused room or
            // gaps from an earlier, longer mode.
            std::vector<juce::int64> sorted (spacings.begin(), spacings.begin() + (std::ptrdiff_t) n);
            std::sort (sorted.begin(), sorted.end());

            Figures f;
            f.blocks = (juce::int64) n;
            // Counted from the stored gaps with the same test as in the callback, not taken from
            // numLate. The late list has less room, so this number can be higher than the number
            // of late lines printed.
            f.late = std::count_if (sorted.begin(), sorted.end(), [this] (juce::int64 s) { return (double) s > latePeriods * periodNs; });

            // With no gaps the figures stay zero; n - 1 would wrap round, as n is unsigned, and
            // the mean would divide by zero.
            if (n > 0)
            {
                f.longestGapMs = (double) longestNs / 1.0e6;
                // The index is rounded down. With 15,000 gaps, 14,999 * 0.999 is 14,984.001, so
                // element 14,984 is taken, and 15 gaps lie above it in the sorted order.
                f.p999Ms = (double) sorted[(size_t) ((double) (n - 1) * 0.999)] / 1.0e6;
                f.meanMs = (double) std::accumulate (sorted.begin(), sorted.end(), (juce::int64) 0) / (double) n / 1.0e6;
                f.longestEndNs = longestEndNs;
            }

            return f;
        }

        /** A late callback: when its output was ready (the steady clock, which is the
            system's monotonic one) and how long after the one before. */
        struct Late { juce::int64 endNs, gapNs; };

        /** After end(): the late callbacks of the measurement, as many as were kept. */
        std::vector<Late> readLates() const
        {
            return { lates.begin(), lates.begin() + (std::ptrdiff_t) numLate.load (std::memory_order_acquire) };
        }

        int getDeviceThreadId() const   { return deviceThreadId.load(); }
        double getPeriodNs() const      { return periodNs; }

    private:
        std::vector<juce::int64> spacings;
        std::atomic<size_t> count { 0 };
        std::vector<Late> lates;
        std::atomic<size_t> numLate { 0 };
        std::atomic<bool> measuring { false };
        std::atomic<int> deviceThreadId { 0 };
        juce::int64 last = 0;
        juce::int64 longestNs = 0, longestEndNs = 0;
        // The period of 64 samples at 48 kHz, until audioDeviceAboutToStart() puts the real one in
        // its place.
        double periodNs = 1.0e9 * 64 / 48000.0;
    };

    //==============================================================================
    /** A thread of this process as the system shows it: its scheduling, and its time on a
        processor and waiting in the run queue so far. */
    struct SystemThread
    {
        int tid = 0;
        juce::String name;
        int policy = -1, priority = 0;
        double ranMs = 0, waitedMs = 0;
    };

    // Reads one thread's state from /proc and the scheduler. For a thread that has ended, the
    // files read as empty: the name is then empty, the policy -1 and both times 0. The times are
    // totals since the thread began, so measure() takes two readings and subtracts.
    SystemThread readThread (int tid)
    {
        SystemThread t;
        t.tid = tid;
        const auto task = juce::File ("/proc/self/task").getChildFile (juce::String (tid));
        t.name = task.getChildFile ("comm").loadFileAsString().trim();

        sched_param param {};

        // The policy is kept even if the priority can't be read. A failed call leaves -1, which
        // schedulingText() shows as "?".
        if ((t.policy = sched_getscheduler (tid)) >= 0 && sched_getparam (tid, &param) == 0)
            t.priority = param.sched_priority;

        const auto stat = juce::StringArray::fromTokens (task.getChildFile ("schedstat").loadFileAsString(), " ", {});

        // The first two numbers in schedstat are the nanoseconds spent running and the nanoseconds
        // spent waiting to run; an empty file gives no tokens and leaves both at 0.
        if (stat.size() >= 2)
        {
            t.ranMs = (double) stat[0].getLargeIntValue() / 1.0e6;
            t.waitedMs = (double) stat[1].getLargeIntValue() / 1.0e6;
        }

        return t;
    }

    // Finds the workers by the start of their thread name, going through all of this process's
    // threads each time, so the list can differ between two calls. A thread that ends during the
    // search reads with an empty name and drops out.
    std::vector<SystemThread> workerThreads()
    {
        std::vector<SystemThread> found;

        for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        {
            auto t = readThread (task.getFileName().getIntValue());

            if (t.name.startsWith ("AudioProc"))
                found.push_back (t);
        }

        return found;
    }

    // Only the two real-time policies carry their priority in the text, for example "FIFO:70"; for
    // the others it has no meaning.
    juce::String schedulingText (int policy, int priority)
    {
        switch (policy)
        {
            case SCHED_FIFO:    return "FIFO:" + juce::String (priority);
            case SCHED_RR:      return "RR:" + juce::String (priority);
            case SCHED_OTHER:   return "OTHER";
            case SCHED_BATCH:   return "BATCH";
            case SCHED_IDLE:    return "IDLE";
            default:            return "?";
        }
    }

    //==============================================================================
    class Bench
    {
    public:
        explicit Bench (const Options& o) : options (o) {}

        ~Bench()
        {
            // The clock is destroyed before the core, being declared after it, so the device must
            // have let go of it by then.
            core.removeAudioCallback (&clock);
            core.closeAudioDevice();
        }

        bool openDevice()
        {
            core.getAvailableDeviceTypes();   // the types exist only once they are asked for
            auto setup = core.getAudioDeviceSetup();

            if (options.device == "virtual")
            {
                core.setCurrentAudioDeviceType ("Virtual", true);
                // Read again after the switch of type, so that the changes below start from the
                // setup belonging to the new type.
                setup = core.getAudioDeviceSetup();
                setup.inputDeviceName = setup.outputDeviceName = "Virtual Stereo";
                setup.bufferSize = options.blockSize;
                setup.sampleRate = 48000.0;
            }
            else
            {
                juce::AudioIODeviceType* jack = nullptr;

                for (auto* type : core.getAvailableDeviceTypes())
                    if (type->getTypeName() == "JACK")
                        jack = type;

                if (jack == nullptr)
                    return fail ("no JACK device type in this build");

                // JUCE wants a scan before a device type is asked for its names.
                jack->scanForDevices();

                if (! jack->getDeviceNames (false).contains ("system"))
                    return fail ("no JACK server (JACK_DEFAULT_SERVER names it)");

                core.setCurrentAudioDeviceType ("JACK", true);
                setup = core.getAudioDeviceSetup();
                setup.inputDeviceName = setup.outputDeviceName = "system";
            }

            // Cleared first, as the setup may carry other channels over; then exactly channels 0
            // and 1 are set, the two that buildChains() connects.
            setup.inputChannels.clear();
            setup.outputChannels.clear();
            setup.inputChannels.setRange (0, 2, true);
            setup.outputChannels.setRange (0, 2, true);
            // With these left true, JUCE would choose the channels itself and pass over the masks
            // set above.
            setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;

            const auto error = core.setAudioDeviceSetup (setup, true);

            // Both are checked, since a setup can come back without an error text and still leave
            // no device open.
            if (error.isNotEmpty() || core.getCurrentAudioDevice() == nullptr)
                return fail ("the device did not open: " + error);

            // Added only once the device is open, and after the graph's own callback, on which the
            // order described at BlockClock rests.
            core.addAudioCallback (&clock);
            return true;
        }

        /** Parallel chains of synthetic processors from the device inputs to its outputs:
            enough separate series that every worker finds some. */
        void buildChains()
        {
            auto& router = core.getRouter();
            // Runs on across the chains, so no two processors get the same seed: 8 chains of 4 use
            // 0 to 31.
            int seed = 0;

            for (int c = 0; c < options.chains; ++c)
            {
                juce::uint32 previous = 1;   // the input node

                for (int p = 0; p < options.processorsPerChain; ++p)
                {
                    auto node = router.addNode (std::make_unique<SyntheticProcessor> (options.biquads, p == 0, seed++));

                    for (int ch = 0; ch < 2; ++ch)
                        router.addConnection (previous, ch, node->nodeId, ch);

                    previous = node->nodeId;
                }

                // Every chain ends in the same two output channels, where the graph adds them up.
                for (int ch = 0; ch < 2; ++ch)
                    router.addConnection (previous, ch, 2, ch);   // the output node
            }
        }

        /** As the options page switches it, without closing the device: workers on, as
            many as the processors allow, or the own queue. */
        void setWorkers (bool on)
        {
            // Both settings are written while the audio is suspended. Only the first differs
            // between the modes; the 64 is an upper limit and stays the same.
            core.suspendAudio();
            AppSettings::get().setValue (IDs::UseMoreThreads, on);
            AppSettings::get().setValue ("NumberOfThreads", 64);
            core.resumeAudio();
        }

        /** Plays the modes in turn, each in its own slot of time from the start. */
        void run()
        {
            // One slot is the settling time and the measured time together. With the defaults of 2
            // s and 20 s, the first mode is measured from 2 to 22 s after the start and the second
            // from 24 to 44 s.
            const auto slot = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (options.settle + options.seconds));
            const auto settle = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (options.settle));
            auto start = Clock::now();

            if (options.startAtMs > 0)
            {
                // The wanted time is on the system clock, but the waiting is done on Clock, so
                // only the difference is carried over. A time already past gives a negative wait,
                // and the first mode begins at once.
                const auto wait = options.startAtMs - juce::Time::currentTimeMillis();

                if (wait > 60000)
                    std::fprintf (stderr, "share_bench: --start-at is more than a minute away: starting now\n");
                else if (wait > 0)
                    start += std::chrono::milliseconds ((juce::int64) wait);
            }

            pumpUntil (start);

            for (int m = 0; m < options.modes.size(); ++m)
            {
                const auto on = options.modes[m] == "on";
                // Counted from the common start, not from when the last mode finished, so small
                // delays don't add up and programs given the same start and the same times stay in
                // step. The 50 ms that measure() runs past its slot come out of the next mode's
                // settling time, which is at least 0.2 s.
                const auto slotStart = start + m * slot;
                pumpUntil (slotStart);
                setWorkers (on);
                pumpUntil (slotStart + settle);
                measure (on, slotStart + slot);
            }
        }

    private:
        void measure (bool on, Clock::time_point end)
        {
            auto& router = core.getRouter();
            const auto deviceTid = clock.getDeviceThreadId();
            // The counters below are running totals, so their values now are kept and subtracted
            // at the end. They are read before clock.begin(), which keeps the cost of searching
            // /proc out of the measured gaps.
            const auto deviceBefore = readThread (deviceTid);
            const auto workersBefore = workerThreads();
            const auto workAtStart = router.getTotalRenderWorkNs();
            const auto wakesAtStart = router.getWakeStats();
            const auto cpuAtStart = BenchSupport::processCpuNs();
            const auto startNs = nowNs();
            int samples = 0, engaged = 0;

            clock.begin();

            while (Clock::now() < end)
            {
                // Looks about every 20 ms whether the workers are engaged, which gives some 1,000
                // samples in 20 s. The percentage printed is thus an estimate from samples, not a
                // count over all callbacks.
                pumpUntil (juce::jmin (end, Clock::now() + std::chrono::milliseconds (20)));
                ++samples;
                engaged += router.areWorkersEngaged() ? 1 : 0;
            }

            clock.end();
            // The processor time and the router's counters are read straight after end(), before
            // the 50 ms wait, so that the work done in that wait is not counted in.
            const auto cpuNs = BenchSupport::processCpuNs() - cpuAtStart;
            const auto workNs = router.getTotalRenderWorkNs() - workAtStart;
            const auto wakes = router.getWakeStats();
            const auto releases = wakes.helpReleases - wakesAtStart.helpReleases;
            // At least 1, as is blocks below, so that a device that never called back gives zeros
            // and not a division by zero.
            const auto callbacks = (double) juce::jmax ((juce::uint64) 1, wakes.callbacks - wakesAtStart.callbacks);
            const auto engagedPieces = wakes.engagedPieces - wakesAtStart.engagedPieces;
            pumpUntil (Clock::now() + std::chrono::milliseconds (50));   // the callback in progress ends

            const auto f = clock.read();
            const auto deviceAfter = readThread (deviceTid);
            const auto workersAfter = workerThreads();
            const auto blocks = (double) juce::jmax ((juce::int64) 1, f.blocks);
            const auto period = clock.getPeriodNs();

            double workersRanMs = 0, workersWaitedMs = 0;
            juce::String workerScheduling;

            for (auto& w : workersAfter)
            {
                // Matched by thread id, as the two lists need not have the same order or length. A
                // worker that was not there before counts from zero; one that has ended since is
                // left out.
                auto before = std::find_if (workersBefore.begin(), workersBefore.end(), [&] (const SystemThread& b) { return b.tid == w.tid; });
                workersRanMs += w.ranMs - (before != workersBefore.end() ? before->ranMs : 0.0);
                workersWaitedMs += w.waitedMs - (before != workersBefore.end() ? before->waitedMs : 0.0);

                if (workerScheduling.isEmpty())
                    workerScheduling = schedulingText (w.policy, w.priority);
            }

            std::printf ("share_bench result name=%s device=%s mode=%s workers=%d period_us=%.1f blocks=%lld late=%lld "
                         "longest_gap_ms=%.2f p999_gap_ms=%.2f mean_gap_ms=%.3f longest_gap_at_s=%.2f load_pct=%.1f engaged_pct=%.0f "
                         "cpu_pct=%.1f device_sched=%s worker_sched=%s device_ran_ms=%.0f device_waited_ms=%.1f "
                         "workers_ran_ms=%.0f workers_waited_ms=%.1f let_go=%llu wakes_per_cb=%.3f engaged_alone=%llu/%llu\n",
                         options.name.toRawUTF8(), options.device.toRawUTF8(), on ? "on" : "off", router.getNumWorkerThreads(),
                         period / 1000.0, (long long) f.blocks, (long long) f.late, f.longestGapMs, f.p999Ms, f.meanMs,
                         f.longestEndNs > 0 ? (double) (f.longestEndNs - startNs) / 1.0e9 : 0.0,
                         100.0 * (double) workNs / (blocks * period), samples > 0 ? 100.0 * engaged / samples : 0.0,
                         100.0 * (double) cpuNs / (blocks * period),
                         schedulingText (deviceAfter.policy, deviceAfter.priority).toRawUTF8(),
                         workerScheduling.isEmpty() ? "none" : workerScheduling.toRawUTF8(),
                         deviceAfter.ranMs - deviceBefore.ranMs, deviceAfter.waitedMs - deviceBefore.waitedMs,
                         workersRanMs, workersWaitedMs, (unsigned long long) releases,
                         (double) (wakes.deviceWakeCalls - wakesAtStart.deviceWakeCalls) / callbacks,
                         (unsigned long long) (wakes.engagedPiecesAllOnDeviceThread - wakesAtStart.engagedPiecesAllOnDeviceThread),
                         (unsigned long long) engagedPieces);

            // Each late callback, so that the script can tell those in the machine's own
            // stalls from the rest.
            for (auto& l : clock.readLates())
                std::printf ("share_bench late name=%s mode=%s end_us=%lld gap_us=%lld late_after_us=%.0f\n", options.name.toRawUTF8(),
                             on ? "on" : "off", (long long) (l.endNs / 1000), (long long) (l.gapNs / 1000),
                             BlockClock::latePeriods * period / 1000.0);

            // Output to a pipe or file is held in a buffer, so without this a script would see a
            // mode's lines only later, or lose them if the program were killed.
            std::fflush (stdout);
        }

        // Always returns false, so that openDevice() can report a problem and give up in one
        // statement.
        bool fail (const juce::String& message)
        {
            std::fprintf (stderr, "share_bench: %s\n", message.toRawUTF8());
            return false;
        }

        const Options options;
        // Declared before the clock, so it is built first and destroyed last.
        AudioCore core { nullptr };
        BlockClock clock;
    };
}

//==============================================================================
int main (int argc, char** argv)
{
    Options options;

    // Asking for help ends here too, before any settings or device are touched.
    if (const auto parsed = parseOptions (argc, argv, options); parsed != Parsed::run)
        return BenchSupport::exitCodeOf (parsed);

    return BenchSupport::runWithScratchSettings ("share_bench", false, [&] (const juce::File&)
    {
        // Set before Bench builds its core, so that the first mode's choice is already in the
        // settings by then. setWorkers() writes it again at the start of each slot.
        AppSettings::get().setValue (IDs::UseMoreThreads, options.modes[0] == "on");
        AppSettings::get().setValue ("NumberOfThreads", 64);

        std::printf ("share_bench %s: %d usable processors, %s device, %d chains of %d processors of %d biquads; load average %s\n",
                     options.name.toRawUTF8(), AudioProcessorGraphMultiThreaded::getNumUsableProcessors(), options.device.toRawUTF8(),
                     options.chains, options.processorsPerChain, options.biquads, BenchSupport::loadAverage().toRawUTF8());
        std::fflush (stdout);

        Bench bench (options);

        if (! bench.openDevice())
            return 1;

        bench.buildChains();
        bench.run();
        return 0;
    });
}
