// Plays chains of our test plug-ins on the Virtual device while the message thread edits the
// project as a user does on stage, and counts what the audio suffered: callbacks that ran
// past their block period, blocks the graph rendered as silence and heap allocations on the
// device thread, beside the same run without edits; then what a delay group's realignment
// costs a chain that plays on, and what the delay rings of a large delay group hold. Then times loading a project of many chains against
// creating the same plug-ins alone.
// Run with --help for the options; the README's "Benchmarks" section says how to read the output.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include "BenchProgram.h"
#include "BenchSupport.h"
#include "app/DataModule.h"
#include "app/QvProject.h"
#include "engine/AppSettings.h"
#include "engine/AudioCore.h"
#include "engine/ChainManager.h"
#include "engine/PluginContainer.h"
#include "engine/ProcessorChain.h"
#include "engine/Router.h"
#include "engine/VirtualAudioDeviceType.h"

#include "common/AllocationCounter.h"
#include "TestPluginPaths.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
    using BenchProgram::untilAnswered;
    using BenchSupport::Clock;
    using BenchSupport::Parsed;
    using BenchSupport::pump;

    // Holds one run's settings: parseOptions fills it in and Bench keeps a copy. printUsage spells
    // out the same defaults, so a number changed here has to be changed there too. At 64 samples
    // and 48 kHz a block lasts 1.33 ms, so the default 60 seconds come to about 45000 callbacks
    // per run.
    struct Options
    {
        double seconds = 60.0;      // each of the two playing runs
        int chains = 16;
        int blockSize = 64;
        int loadChains = 64;
        int pluginsPerChain = 4;
        int workers = 0;            // 0: own queue ("UseMoreThreads" off, the program's default)
        double lightSeconds = 10.0; // each run of the light-load comparison
        int lightRepeats = 3;
        bool edits = true;
        bool load = true;
        bool light = true;
        // At least one of the two has to stay true, which parseOptions enforces: Bench picks test
        // plug-ins with an index modulo the size of its list, and an empty list would mean a
        // division by zero.
        bool vst3 = true, vst2 = true;
    };

    // The text is itself the printf format, so a percent sign added to it would have to be
    // doubled. The limits are checked in parseOptions and the defaults are set in Options; nothing
    // ties them to this text, so the three places have to be kept in step by hand.
    void printUsage()
    {
        std::printf (
            "edit_bench [options]\n"
            "  --seconds S          length of the run with edits and of the run without (default 60)\n"
            "  --chains N           chains playing during the runs (default 16)\n"
            "  --block-size N       the Virtual device's block size: 64, 128, 256, 512, 1024 or 2048 (default 64)\n"
            "  --workers N          graph workers, 0 for the own queue (default 0, as the program starts)\n"
            "  --load-chains N      chains of the project that is loaded (default 64)\n"
            "  --plugins-per-chain N  plug-ins in each of them (default 4)\n"
            "  --skip-edits         no edits, no widened chain and no delay group\n"
            "  --skip-load          no project load\n"
            "  --skip-light         no light-load comparison of own queue and workers\n"
            "  --light-seconds S    each run of that comparison (default 10)\n"
            "  --light-repeats N    its interleaved runs of each mode (default 3)\n"
            "  --formats LIST       the test plug-ins' formats: vst3,vst2 (default), vst3 or vst2; the VST3\n"
            "                       test plug-in's own framework code allocates once per block\n"
            "  --quick              2 s runs, 1 s light-load runs and a project of 8 chains: a smoke test\n"
            "Bad options end the program with exit code 2.\n");
    }

    // Reads the arguments from left to right and writes into o as it goes, so a later option wins:
    // "--quick --seconds 5" plays 5 s runs, while "--seconds 5 --quick" plays 2 s runs. A bad
    // argument or --help ends the parsing at once and leaves o partly filled, so the caller may
    // use o only when the result is Parsed::run.
    Parsed parseOptions (int argc, char** argv, Options& o)
    {
        BenchSupport::CommandLine args ("edit_bench", argc, argv);

        while (args.next())
        {
            const auto& arg = args.option();

            if (arg == "--help" || arg == "-h")     { printUsage(); return Parsed::help; }
            else if (arg == "--skip-edits")          o.edits = false;
            else if (arg == "--skip-load")           o.load = false;
            else if (arg == "--skip-light")          o.light = false;
            else if (arg == "--light-seconds")       { if (! args.number (0.5, 3600.0, false, o.lightSeconds)) return args.bad ("--light-seconds needs a number of seconds (0.5 to 3600)"); }
            else if (arg == "--light-repeats")       { if (! args.number (1, 100, true, o.lightRepeats))        return args.bad ("--light-repeats needs a whole number (1 to 100)"); }
            else if (arg == "--formats")
            {
                // Spaces and empty entries are dropped before the names are compared, so "vst3,
                // vst2" in quotes or "vst3,,vst2" is accepted. The comparison is case-sensitive:
                // "VST3" counts as an unknown name.
                auto names = juce::StringArray::fromTokens (args.value(), ",", {});
                names.trim();
                names.removeEmptyStrings();
                o.vst3 = names.contains ("vst3");
                o.vst2 = names.contains ("vst2");
                // With the two known names taken out, whatever is left was not understood:
                // "vst3,abc" leaves "abc" and is refused below, although vst3 was already found.
                names.removeString ("vst3");
                names.removeString ("vst2");

                if (! args.hasValue() || ! names.isEmpty() || ! (o.vst3 || o.vst2))
                    return args.bad ("--formats needs vst3, vst2 or both, e.g. vst3,vst2");

                // The value is taken off the command line only after it has passed the checks;
                // without this step the next turn of the loop would read the list of formats as an
                // option of its own.
                args.take();
            }
            else if (arg == "--quick")               { o.seconds = 2.0; o.loadChains = 8; o.lightSeconds = 1.0; o.lightRepeats = 1; }
            else if (arg == "--seconds")             { if (! args.number (0.5, 3600.0, false, o.seconds))     return args.bad ("--seconds needs a number of seconds (0.5 to 3600)"); }
            else if (arg == "--chains")              { if (! args.number (1, 64, true, o.chains))               return args.bad ("--chains needs a whole number (1 to 64)"); }
            else if (arg == "--workers")             { if (! args.number (0, 64, true, o.workers))              return args.bad ("--workers needs a whole number (0 to 64)"); }
            else if (arg == "--load-chains")         { if (! args.number (1, 512, true, o.loadChains))          return args.bad ("--load-chains needs a whole number (1 to 512)"); }
            else if (arg == "--plugins-per-chain")   { if (! args.number (1, 16, true, o.pluginsPerChain))      return args.bad ("--plugins-per-chain needs a whole number (1 to 16)"); }
            else if (arg == "--block-size")
            {
                if (! args.blockSize (o.blockSize))
                    return Parsed::bad;
            }
            else
            {
                return args.bad ("unknown option " + arg);
            }
        }

        // Skipping the edits also skips the widened chain, the delay group and the delay rings, as
        // main runs those four behind the one flag. With all three flags off there would be
        // nothing to measure, which is treated as a mistake on the command line.
        if (! o.edits && ! o.load && ! o.light)
            return args.bad ("--skip-edits, --skip-load and --skip-light leave nothing to run");

        return Parsed::run;
    }

    //==============================================================================
    /** Stands at the device's jacks: a tone into every input, and for each callback its
        duration, whether the outputs were silent, and the heap allocations the device
        thread made. */
    class Meter  : public VirtualAudioDeviceType::Device::Tap
    {
    public:
        // The period is the time one block lasts, in nanoseconds, and is the limit above which a
        // callback counts as late: 64 samples at 48 kHz give 1333333 ns.
        explicit Meter (double periodNs) : period (periodNs) {}

        void setPeriod (double periodNs)    { period = periodNs; }

        /** A channel whose own silent blocks are counted too; -1 for none. */
        void setWatchedChannel (int channel) { watched = channel; }

        // Runs on the device thread before the block is rendered. Allocation counting is a
        // per-thread switch, so it is turned on from inside the callback, and again with each
        // block, because a reopened device may call from a different thread.
        void fillInputs (float* const* inputs, int numInputs, int numSamples) override
        {
            AllocationCounter::setCountingOnThisThread (true);
            BenchSupport::fillWithTone (inputs, numInputs, numSamples, phase);
            // The clock starts after the tone has been written, so the bench's own work on the
            // inputs is not charged to the callback.
            started = Clock::now();
        }

        void outputsRendered (const float* const* outputs, int numOutputs, int numSamples) override
        {
            // The time is taken before the outputs are searched for silence, so that scan does not
            // lengthen the measured callback either.
            const auto ns = (double) std::chrono::duration_cast<std::chrono::nanoseconds> (Clock::now() - started).count();
            bool silent = true;

            // Both loops stop at the first sample that is not zero, so a block with sound costs
            // next to nothing to check, and only a silent one is read to its end. The comparison
            // is exact: a very quiet signal still counts as sound.
            for (int ch = 0; ch < numOutputs && silent; ++ch)
                for (int i = 0; i < numSamples; ++i)
                    if (outputs[ch][i] != 0.0f)
                    {
                        silent = false;
                        break;
                    }

            blocks.fetch_add (1, std::memory_order_relaxed);
            totalNs.fetch_add ((juce::int64) ns, std::memory_order_relaxed);

            // A callback that takes exactly one period is still in time. At 64 samples and 48 kHz
            // one of 1.2 ms passes, and one of 1.4 ms is counted as late.
            if (ns > period.load (std::memory_order_relaxed))
                late.fetch_add (1, std::memory_order_relaxed);

            if (silent)
                silentBlocks.fetch_add (1, std::memory_order_relaxed);

            // A single channel can fall silent while the others play on, which the count of fully
            // silent blocks above would miss. The upper bound keeps a watched channel that the
            // device does not have from being read past the end of the array.
            if (const auto w = watched.load (std::memory_order_relaxed); w >= 0 && w < numOutputs)
                if (std::all_of (outputs[w], outputs[w] + numSamples, [] (float v) { return v == 0.0f; }))
                    silentWatched.fetch_add (1, std::memory_order_relaxed);

            // The callback is the only place that raises this maximum, so a plain load and store
            // are enough and no compare-and-exchange loop is needed.
            if (ns > longest.load (std::memory_order_relaxed))
                longest.store (ns, std::memory_order_relaxed);
        }

        // A plain copy of the counters for the message thread, which can keep it and compare it
        // with another run's after the meter has been reset. The order of the first six members
        // matters, because read() fills them by position; silentWatched is set by name afterwards.
        struct Counts
        {
            juce::int64 blocks = 0, late = 0, silent = 0, allocations = 0;
            double longestUs = 0, meanUs = 0;
            juce::int64 silentWatched = 0;   // blocks in which the watched channel was all zero
            double cpuUsPerBlock = 0;   // the process's, every thread; set by the caller
        };

        // Called from the message thread while the callbacks go on. The allocation counter lives
        // outside the meter and has to be cleared together with it, or allocations of the previous
        // run would be charged to the next. The watched channel and the period are settings and
        // are kept.
        void reset()
        {
            totalNs = 0;
            blocks = 0;
            late = 0;
            silentBlocks = 0;
            silentWatched = 0;
            longest = 0;
            AllocationCounter::reset();
        }

        // The counters are loaded one after another, so a callback that falls in between may show
        // in one figure and not yet in another. That is at most a matter of a block or so in runs
        // of hundreds or thousands. Nanoseconds become microseconds here, and with no blocks the
        // mean is reported as 0.
        Counts read() const
        {
            const auto n = blocks.load();
            Counts c { n, late.load(), silentBlocks.load(), AllocationCounter::getCount(), longest.load() / 1000.0,
                       n > 0 ? (double) totalNs.load() / 1000.0 / (double) n : 0.0 };
            c.silentWatched = silentWatched.load();
            return c;
        }

    private:
        // Atomic because the message thread sets it while callbacks compare against it.
        std::atomic<double> period;
        // The tone's phase carries over from block to block, so the sine goes on without a jump at
        // block borders. This and the start time below are touched by the two callback methods
        // alone and therefore need no atomics.
        double phase = 0;
        Clock::time_point started;
        std::atomic<juce::int64> blocks { 0 }, late { 0 }, silentBlocks { 0 }, silentWatched { 0 }, totalNs { 0 };
        std::atomic<int> watched { -1 };
        std::atomic<double> longest { 0 };
    };

    //==============================================================================
    class Bench
    {
    public:
        // The members are already built when the body runs, so the DataModule exists by then. The
        // prompts are handed over first, so that questions raised by closing or saving a project
        // reach the bench's answers. Audio is resumed after the project is closed, the same order
        // closeProject uses.
        explicit Bench (const Options& o) : options (o)
        {
            dm->setUserPrompts (&prompts);

            // The load sequence has no pauses of its own any more: pausedMs stays 0.

            dm->getProject()->doCloseProject();
            core().resumeAudio();
        }

        ~Bench()
        {
            // The members declared after dm, the meter among them, are destroyed before it, so the
            // device must let go of the tap here. The stored pointer is compared with the current
            // device before it is used, since a device replaced in the meantime must not be
            // touched.
            if (device != nullptr && device == core().getCurrentAudioDevice())
                device->setTap (nullptr);

            dm->getProject()->doCloseProject();
            core().closeAudioDevice();
            // The prompts belong to this object, and the DataModule may be held by others through
            // its reference count, so the pointer is taken back while it is still valid.
            dm->setUserPrompts (nullptr);
        }

        AudioCore& core() const             { return *dm->getAudioCore(); }
        Router& router() const              { return core().getRouter(); }
        ChainManager& chains() const        { return core().getChainManager(); }
        QvProject& project() const          { return *dm->getProject(); }

        // Both lists end up in the same order, VST3 before VST2, as far as the formats were
        // chosen. With both chosen, index 0 is the VST3 build and index 1 the VST2 build. The
        // latency plug-ins are not looked for once a gain plug-in is missing.
        bool describePlugins()
        {
            return describeFormats (TestPluginPaths::gainVst3, TestPluginPaths::gainVst, gains)
                && describeFormats (TestPluginPaths::latencyVst3, TestPluginPaths::latencyVst, latencies);
        }

        /** The test plug-in of each chosen format; false when one was not built. */
        bool describeFormats (const char* vst3Path, const char* vstPath, std::vector<juce::PluginDescription>& into)
        {
            for (auto [format, path] : { std::pair { "VST3", vst3Path }, std::pair { "VST", vstPath } })
            {
                if (! (juce::String (format) == "VST3" ? options.vst3 : options.vst2))
                    continue;

                auto d = describe (format, path);

                // An empty name is how a failed description shows. The bench stops there instead
                // of going on with fewer formats, because the figures would then be for another
                // mix of plug-ins than the one announced in the output.
                if (d.name.isEmpty())
                {
                    std::fprintf (stderr, "edit_bench: the test plug-in %s was not found (build the testplugins target)\n", path);
                    return false;
                }

                into.push_back (d);
            }

            return true;
        }

        // Has to succeed before any of the runs: they read the device's sample rate, and play uses
        // the meter that attachMeter creates here. The rate asked for is fixed at 48000 Hz, while
        // the block size comes from the options.
        bool openDevice()
        {
            auto& c = core();
            const auto error = BenchSupport::openVirtualStereo (c, options.blockSize, 48000.0, true);

            if (error.isNotEmpty() || c.getCurrentAudioDevice() == nullptr)
            {
                std::fprintf (stderr, "edit_bench: the Virtual device did not open: %s\n", error.toRawUTF8());
                return false;
            }

            return attachMeter();
        }

        /** The device may be reopened by a project load: the meter follows it. */
        bool attachMeter()
        {
            // Other device types have no tap, so the cast doubles as the check that the Virtual
            // device is the one in use.
            auto* current = dynamic_cast<VirtualAudioDeviceType::Device*> (core().getCurrentAudioDevice());

            if (current == nullptr)
                return false;

            if (device != current)
            {
                const auto periodNs = 1.0e9 * current->getCurrentBufferSizeSamples() / current->getCurrentSampleRate();

                // One meter serves for the whole program and moves from device to device, so its
                // counts and the watched channel survive a reopened device in the middle of a run.
                if (meter == nullptr)
                    meter = std::make_unique<Meter> (periodNs);

                meter->setPeriod (periodNs);

                // The tap is set last, when the meter is complete and knows its period, since the
                // device thread may call it from this moment on. The device does not get
                // ownership: the destructor takes the tap away before the meter goes.
                current->setTap (meter.get());
                device = current;
            }

            return true;
        }

        // Creates a chain, fills it with gain plug-ins and patches its first two channels from
        // node 1 and to node 2, straight through. A null result means that the chain itself could
        // not be made; the plug-ins' own results are not part of it.
        ProcessorChain* addRoutedChain (const juce::String& name, int numPlugins)
        {
            auto* chain = chains().createChain (name);

            if (chain == nullptr)
                return nullptr;

            // The starting format moves on by one with each chain, so the formats alternate within
            // a chain and from chain to chain. With both chosen, the first chain holds VST3 then
            // VST2 and the second VST2 then VST3, which spreads the load evenly.
            for (int i = 0; i < numPlugins; ++i)
                loadInto (*chain, gains[(size_t) ((chainCounter + i) % (int) gains.size())]);

            ++chainCounter;

            for (int ch = 0; ch < 2; ++ch)
            {
                router().setConnection (1, chain->getId(), ch, ch, true);
                router().setConnection (chain->getId(), 2, ch, ch, true);
            }

            return chain;
        }

        // Loads one plug-in and appends it, -1 standing for the end of the chain. The chain takes
        // ownership through the unique_ptr; the returned pointer is for looking only and becomes
        // invalid when the plug-in or its chain is removed. Null means the plug-in did not load,
        // and the chain is then unchanged.
        PluginContainer* loadInto (ProcessorChain& chain, const juce::PluginDescription& d)
        {
            auto* p = dm->loadPlugin (d, 0, false, &chain);

            if (p != nullptr)
                chain.insertProcessor (std::unique_ptr<QvProcessorBase> (p), -1);

            return p;
        }

        /** The two DSP load figures, sampled every 20 ms while a run plays: the status bar's
            (the graph's render work) and the device manager's (the whole callback, waiting
            for workers included); and the graph's render work per block. */
        struct Loads
        {
            // The first two are sums while play runs and become means at its end. They are
            // fractions, which runLightLoad multiplies by 100 for its table. The work per block is
            // not sampled but taken from the difference of a running total.
            double statusBar = 0, deviceManager = 0, workUsPerBlock = 0;
            int samples = 0;
        };

        /** Plays for the given time, editing all along or not at all. */
        Meter::Counts play (double seconds, bool edit, int& editsDone, Loads* loads = nullptr)
        {
            // Settle first: the device nodes follow the device, and the first blocks prepare.
            pump (300);
            attachMeter();
            // Reset comes after the settling time, so that blocks spent on preparing are in no
            // figure. The CPU and render-work totals cannot be reset and are noted as starting
            // values instead; both have to be read at this same point to cover the same blocks as
            // the meter.
            meter->reset();
            const auto cpuAtStart = BenchSupport::processCpuNs();
            const auto workAtStart = router().getTotalRenderWorkNs();

            // The deadline is checked once per turn of the loop, so a run overshoots by up to one
            // edit and one pump. The figures per block do not suffer, as they divide by the blocks
            // that were really played.
            const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (seconds));
            editsDone = 0;

            while (Clock::now() < end)
            {
                if (edit)
                {
                    // The step is the count before this edit, so the first one is step 0 and the
                    // sequence in editOnce starts at its beginning in each run. With the 20 ms
                    // pump after it, there are at most about 50 edits a second, and fewer when the
                    // edits themselves take long.
                    editOnce (editsDone++);
                    attachMeter();
                }

                pump (20);

                if (loads != nullptr)
                {
                    loads->statusBar += core().getCpuUsage();
                    // The qualified call goes past AudioCore's own getCpuUsage, read in the line
                    // above, to the base class's figure. Without the qualification both sums would
                    // hold the same number.
                    loads->deviceManager += core().juce::AudioDeviceManager::getCpuUsage();
                    ++loads->samples;
                }
            }

            auto counts = meter->read();
            // At least 1, so that a device that has stopped gives large figures and not a division
            // by zero.
            const auto blocks = (double) juce::jmax ((juce::int64) 1, counts.blocks);
            // Nanoseconds of all threads become microseconds per block: 4.5 s of CPU time over
            // 45000 blocks are 100 us per block. With several busy threads this can exceed the
            // block period.
            counts.cpuUsPerBlock = (double) (BenchSupport::processCpuNs() - cpuAtStart) / 1000.0 / blocks;

            if (loads != nullptr)
            {
                loads->workUsPerBlock = (double) (router().getTotalRenderWorkNs() - workAtStart) / 1000.0 / blocks;

                if (loads->samples > 0)
                {
                    loads->statusBar /= loads->samples;
                    loads->deviceManager /= loads->samples;
                }
            }

            return counts;
        }

        /** Closes the project as the program's close command does: audio runs on after. */
        void closeProject()
        {
            // The project is throwaway, so its changed mark is cleared before it is closed. Each
            // run ends with this, and the next one relies on it: the widened chain has to be the
            // only one feeding the outputs, and runLoad compares the number of chains with the
            // number it built.
            project().setChanged (false);
            project().doCloseProject();
            core().resumeAudio();
        }

        /** Switches the graph between its own queue (0) and workers, as the options page
            does, without closing the device. */
        void setWorkers (int numWorkers)
        {
            // Both settings change between suspend and resume, so no block is rendered while one
            // holds its new value and the other its old one. The thread count is kept at 1 or more
            // even when workers are off; 0 workers is expressed by the first setting alone.
            core().suspendAudio();
            AppSettings::get().setValue ("UseMoreThreads", numWorkers > 0);
            AppSettings::get().setValue ("NumberOfThreads", juce::jmax (1, numWorkers));
            core().resumeAudio();
        }

        /** Light loads, played in own-queue mode and with workers in turn, interleaved: what
            the workers cost the machine (the process's CPU time per block, every thread)
            and both DSP load figures. */
        bool runLightLoad()
        {
            struct Case { int chains, blockSize; };
            // When no worker count was given, one logical processor is left free for the device
            // thread: a machine with 8 asks for 7 workers.
            const auto workers = options.workers > 0 ? options.workers : juce::SystemStats::getNumCpus() - 1;
            bool allMet = true;

            // The first case is the load from the command line, the second a fixed one of fewer
            // chains and longer blocks. With the defaults this makes 2 loads x 3 repeats x 2 modes
            // = 12 runs of 10 s, plus 0.3 s of settling before each, so a little over two minutes.
            for (auto c : { Case { options.chains, options.blockSize }, Case { 6, 256 } })
            {
                if (! core().setBufferSize (c.blockSize))
                {
                    std::fprintf (stderr, "edit_bench: the Virtual device refused %d samples\n", c.blockSize);
                    return false;
                }

                attachMeter();

                for (int i = 0; i < c.chains; ++i)
                    if (addRoutedChain ("Light " + juce::String (i + 1), 2) == nullptr)
                        return false;

                std::printf ("\nLight load: %d chains of 2 test plug-ins at %d samples, own queue and %d workers asked, "
                             "%d interleaved runs of %.1f s each\n", c.chains, c.blockSize, workers, options.lightRepeats,
                             options.lightSeconds);

                struct Row { const char* name; int workers; std::vector<Meter::Counts> counts; std::vector<Loads> loads; };
                Row rows[] = { { "own queue", 0, {}, {} }, { "workers", workers, {}, {} } };

                // The modes take turns within each repeat instead of playing all runs of one
                // first, so a machine that slows down or gets busy along the way affects both
                // alike.
                for (int repeat = 0; repeat < options.lightRepeats; ++repeat)
                {
                    for (auto& row : rows)
                    {
                        setWorkers (row.workers);
                        int edits = 0;
                        Loads loads;
                        row.counts.push_back (play (options.lightSeconds, false, edits, &loads));
                        row.loads.push_back (loads);
                    }
                }

                // The last run played was in worker mode, so the mode chosen on the command line
                // is put back for whatever runs next.
                setWorkers (options.workers);

                const auto periodUs = 1.0e6 * c.blockSize / core().getCurrentSampleRate();
                // Takes the vector by value because it sorts it. An even number of runs gives the
                // mean of the two middle values: 1, 2, 4 and 8 give 3. The median keeps one
                // disturbed run from moving the result.
                const auto median = [] (std::vector<double> v)
                {
                    std::sort (v.begin(), v.end());
                    return v.empty() ? 0.0 : v.size() % 2 == 1 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
                };

                std::printf ("  %-10s %8s %6s %9s %12s %10s %9s %14s %15s\n", "mode", "blocks", "late", "cpu us", "callback us",
                             "work us", "cpu/own", "status bar %", "dev. manager %");
                // The rows are printed in order, own queue first, so ownCpu is set by the time a
                // ratio is worked out. The first row therefore shows 1.00x, and the second row
                // shows what the workers cost relative to it.
                double ownCpu = 0, workersCpu = 0;

                for (auto& row : rows)
                {
                    std::vector<double> cpu, callback, work, bar, manager;
                    juce::int64 blocks = 0, late = 0;

                    for (size_t i = 0; i < row.counts.size(); ++i)
                    {
                        cpu.push_back (row.counts[i].cpuUsPerBlock);
                        callback.push_back (row.counts[i].meanUs);
                        work.push_back (row.loads[i].workUsPerBlock);
                        bar.push_back (100.0 * row.loads[i].statusBar);
                        manager.push_back (100.0 * row.loads[i].deviceManager);
                        blocks += row.counts[i].blocks;
                        late += row.counts[i].late;
                    }

                    (row.workers == 0 ? ownCpu : workersCpu) = median (cpu);
                    std::printf ("  %-10s %8lld %6lld %9.1f %12.1f %10.1f %8.2fx %13.1f%% %14.1f%%\n", row.name, (long long) blocks,
                                 (long long) late, median (cpu), median (callback), median (work),
                                 ownCpu > 0 ? median (cpu) / ownCpu : 0.0, median (bar), median (manager));
                }

                std::printf ("  medians of the runs; cpu us = the process's CPU time per block (every thread); callback us = the\n"
                             "  device callback's mean length; work us = the graph's render work per block; status bar %% = that\n"
                             "  work against the block period (%.0f us); dev. manager %% = the callback against it, waiting included\n",
                             periodUs);

                const auto met = ownCpu > 0 && workersCpu <= 1.5 * ownCpu;
                allMet = allMet && met;
                printAim ("workers cost at most 1.5x the own queue's CPU time at this light load", met,
                          juce::String (ownCpu > 0 ? workersCpu / ownCpu : 0.0, 2) + "x");

                closeProject();
            }

            // The fixed case has left the device at 256 samples. runLoad may follow and takes its
            // block size from the device, so the one from the options is put back first.
            if (! core().setBufferSize (options.blockSize))
                return false;

            attachMeter();
            return true;
        }

        /** One of the edits a user makes while the show plays, in turn. */
        void editOnce (int step)
        {
            auto* chain = chains().getChain (step % juce::jmax (1, options.chains));

            switch (step % 7)
            {
                case 0:     // a plug-in loaded at the end of a chain
                    if (chain != nullptr)
                        addedPlugin = loadInto (*chain, gains[(size_t) (step / 7) % gains.size()]);
                    break;

                case 1:     // and removed again
                    // The pointer left by the step before is used once and then cleared. It is
                    // valid here because nothing between the two steps removes a plug-in. If a run
                    // ends between them, the plug-in stays in its chain and goes when the project
                    // is closed.
                    if (addedPlugin != nullptr)
                        dm->removePlugin (addedPlugin, false);

                    addedPlugin = nullptr;
                    break;

                case 2:     // a chain added, with a plug-in, routed in and out
                    addedChain = addRoutedChain ("Added " + juce::String (step), 1);
                    break;

                case 3:     // and removed again
                    // Held as a weak reference, so it reads as null if the chain has been deleted
                    // some other way, and the removal is then skipped.
                    if (addedChain != nullptr)
                        chains().removeChain (addedChain, false);

                    addedChain = nullptr;
                    break;

                case 4:     // a plug-in snapshot recalled
                    if (chain != nullptr && chain->getNumProcessors() > 0)
                    {
                        if (auto* p = dynamic_cast<PluginContainer*> (chain->getProcessor (0)))
                        {
                            auto& list = p->getSnapshotList();

                            // The first visit creates the two snapshots, and later ones find them
                            // in place, so from then on this edit is a recall and nothing else.
                            while (list.getNumSnapshots() < 2)
                            {
                                juce::String name ("Snapshot " + juce::String (list.getNumSnapshots() + 1));
                                list.createSnapshot (name);
                            }

                            // The quotient rises by one each time the sequence comes round, so the
                            // recalled snapshot alternates: step 4 recalls 0, step 11 recalls 1,
                            // step 18 recalls 0 again.
                            list.recallSnapshot (step / 7 % 2);
                        }
                    }
                    break;

                case 5:     // the project saved
                    // The first save of a run has no file yet and goes through save-as, which gets
                    // its file from the prompts that main prepared; later saves write to that
                    // file. Unlike runLoad, nothing waits for the answer here: the audio has to
                    // cope while play keeps pumping messages.
                    if (project().getProjectFile().existsAsFile())
                        project().saveProject();
                    else
                        project().saveProjectAs();
                    break;

                case 6:     // a chain's output unpatched, or patched again
                    if (chain != nullptr)
                    {
                        // Toggles the second channel only. The first one stays patched, so a chain
                        // treated this way can still be heard and does not by itself make a block
                        // silent.
                        if (router().isConnected (chain->getId(), 1, 2, 1))
                            router().removeConnectionAndNotify (chain->getId(), 1, 2, 1);
                        else
                            router().setConnection (chain->getId(), 2, 1, 1, true);
                    }
                    break;

                default:
                    break;
            }
        }

        bool runEdits()
        {
            std::printf ("\nPlaying %d chains of 2 test plug-ins (%s) on the Virtual device at %d samples, "
                         "%.1f s without edits, then %.1f s with them\n", options.chains, formatsText().toRawUTF8(), options.blockSize,
                         options.seconds, options.seconds);

            for (int i = 0; i < options.chains; ++i)
                if (addRoutedChain ("Chain " + juce::String (i + 1), 2) == nullptr)
                    return false;

            int editsIdle = 0, edits = 0;
            // The run without edits comes first and uses the same chains and plug-ins, so it is
            // the baseline for the second. In the other order the leftovers of the edits, such as
            // unpatched outputs, would be part of the baseline.
            const auto idle = play (options.seconds, false, editsIdle);
            const auto edited = play (options.seconds, true, edits);

            const auto periodUs = 1.0e6 * options.blockSize / core().getCurrentSampleRate();
            std::printf ("  %-16s %8s %8s %12s %8s %15s %14s %12s %9s\n", "run", "edits", "blocks", "late", "silent", "allocations",
                         "longest us", "callback us", "cpu us");

            for (auto [name, counts, n] : { std::tuple { "without edits", idle, editsIdle }, std::tuple { "with edits", edited, edits } })
            {
                std::printf ("  %-16s %8d %8lld %12lld %8lld %15lld %14.0f %12.1f %9.1f\n", name, n, (long long) counts.blocks,
                             (long long) counts.late, (long long) counts.silent, (long long) counts.allocations, counts.longestUs,
                             counts.meanUs, counts.cpuUsPerBlock);
            }

            std::printf ("  late = callbacks longer than the block period (%.0f us); silent = blocks whose outputs were all zero\n"
                         "  allocations = heap allocations on the device thread during the run: operator new, malloc, calloc,\n"
                         "    realloc and the aligned forms (plug-ins' own included)\n"
                         "  callback us = the callback's mean length; cpu us = the process's CPU time per block, every thread\n", periodUs);
            printAim ("no more late callbacks with edits than without", edited.late <= idle.late,
                      juce::String (edited.late) + " against " + juce::String (idle.late));
            printAim ("no silent block with edits but the one a busy chain is allowed", edited.silent <= 1 && idle.silent == 0,
                      juce::String (edited.silent) + " with edits, " + juce::String (idle.silent) + " without");
            // Per block: the VST3 test plug-in allocates once a block itself, and the edits
            // add and remove instances of it.
            const auto perBlock = [] (const Meter::Counts& c) { return c.blocks > 0 ? (double) c.allocations / (double) c.blocks : 0.0; };
            const auto aimText = options.vst3 ? "allocations per block with edits no more than the plug-ins' own (as without edits)"
                                              : "no allocation on the device thread, with edits or without";
            // With 16 chains of one VST3 and one VST2 plug-in, the run without edits makes about
            // 16 allocations per block. The edits may add a plug-in and a chain, so the limit
            // becomes 16 * 18 / 16 = 18. Without VST3 the plug-ins make none, and the limit is
            // zero.
            const auto allowed = options.vst3 ? perBlock (idle) * (options.chains + 2.0) / options.chains : 0.0;   // an added plug-in and chain
            printAim (aimText, options.vst3 ? perBlock (edited) <= allowed : edited.allocations == 0 && idle.allocations == 0,
                      juce::String (perBlock (edited), 2) + " against " + juce::String (perBlock (idle), 2) + " per block");

            // Back to an empty project for the next run, still playing.
            closeProject();
            return true;
        }

        /** A chain that a wide layout made 64 channels wide before it went back to stereo,
            with its delay compensation on: plug-ins inserted into it one after another while
            it plays. The chain alone feeds the outputs, so a block it misses is silent. */
        bool runWideChain()
        {
            constexpr int wideChannels = 64;
            auto* chain = addRoutedChain ("Wide", 1);

            if (chain == nullptr)
                return false;

            juce::AudioProcessor::BusesLayout wide, stereo;
            wide.inputBuses.add (juce::AudioChannelSet::discreteChannels (wideChannels));
            wide.outputBuses.add (juce::AudioChannelSet::discreteChannels (wideChannels));
            stereo.inputBuses.add (juce::AudioChannelSet::stereo());
            stereo.outputBuses.add (juce::AudioChannelSet::stereo());
            // Going wide first is what makes the case: the chain keeps the wider channel count
            // after it returns to stereo, as the figure printed below shows, so later insertions
            // meet a chain that is much wider than its layout.
            chain->applyChannelLayout (wide);
            chain->applyChannelLayout (stereo);

            // The routes are set once more because the layout has changed twice since
            // addRoutedChain made them; the run proves nothing unless the chain is connected when
            // it starts.
            for (int ch = 0; ch < 2; ++ch)
            {
                router().setConnection (1, chain->getId(), ch, ch, true);
                router().setConnection (chain->getId(), 2, ch, ch, true);
            }

            // 5 ms are 240 samples at 48 kHz. The time is set before the mode, so the delay starts
            // with its final length.
            chain->setManualDelayMs (5.0f);
            chain->setDelayMode (ProcessorChain::manualDelay);

            // Four per second of the chosen length, but no fewer than 8: the default 60 s give 240
            // insertions and the 2 s of --quick give 8. It is a count and not a time limit, so
            // slow loads make the run longer.
            const auto insertions = juce::jmax (8, (int) (options.seconds * 4.0));
            std::printf ("\nA chain widened to %d channels and back to stereo (%d channels kept), delay on: "
                         "%d plug-ins inserted one after another while it plays\n", wideChannels, chain->getMaxChannels(), insertions);

            // Heard before anything goes in: otherwise no silent block would prove nothing.
            int noEdits = 0;
            const auto before = play (0.5, false, noEdits);

            // play has already read its own counts; resetting here keeps the half second of
            // listening out of the figures for the insertions.
            meter->reset();
            double longestInsertMs = 0;
            std::vector<double> insertMs, chainPartMs;
            std::vector<PluginContainer*> inserted;

            for (int i = 0; i < insertions; ++i)
            {
                // As the program inserts: the new member is prepared, the chain is not.
                const auto started = Clock::now();

                if (auto* p = dm->loadPlugin (gains[(size_t) i % gains.size()], 0, false, chain))
                {
                    // Splits the time in two: up to here the plug-in is being created, which does
                    // not involve the chain, and from here the chain prepares it and takes it in.
                    // Only the second part depends on how wide the chain is.
                    const auto loaded = Clock::now();
                    chain->insertProcessor (std::unique_ptr<QvProcessorBase> (p), -1);
                    chainPartMs.push_back (std::chrono::duration<double, std::milli> (Clock::now() - loaded).count());
                    inserted.push_back (p);
                }

                insertMs.push_back (std::chrono::duration<double, std::milli> (Clock::now() - started).count());
                longestInsertMs = juce::jmax (longestInsertMs, insertMs.back());
                // Gives the device and the message loop some time between insertions, so that
                // blocks are played with each new set of plug-ins and not just with the last one.
                pump (20);
            }

            // Read before the plug-ins are taken out again, so that the removals do not count as
            // part of the insertions.
            const auto counts = meter->read();

            for (auto* p : inserted)
                dm->removePlugin (p, false);

            const auto median = [] (std::vector<double> v) { std::sort (v.begin(), v.end()); return v.empty() ? 0.0 : v[v.size() / 2]; };

            std::printf ("  %8s %8s %8s %18s %18s %18s\n", "blocks", "late", "silent", "median insertion", "of it the chain's", "longest insertion");
            std::printf ("  %8lld %8lld %8lld %15.2f ms %15.3f ms %15.1f ms\n", (long long) counts.blocks, (long long) counts.late,
                         (long long) counts.silent, median (insertMs), median (chainPartMs), longestInsertMs);
            std::printf ("  an insertion loads the plug-in, then the chain prepares it and takes it in (the chain's part)\n");
            std::printf ("  before the insertions: %lld silent of %lld blocks (the chain must be heard first)\n",
                         (long long) before.silent, (long long) before.blocks);
            printAim ("no silent block while plug-ins go into the widened chain", before.blocks > 0 && before.silent == 0 && counts.silent == 0,
                      juce::String (counts.silent) + " silent of " + juce::String (counts.blocks));

            closeProject();
            return true;
        }

        /** Two chains in one delay group, a tone into both: one chain's latency plug-in
            switches between 0 and its longest latency again and again, and the group moves
            the other chain's delay by as much each time. That chain alone feeds the right
            output, which must never fall silent. */
        bool runDelayGroup()
        {
            for (const auto& latencyType : latencies)
            {
                auto* switching = chains().createChain ("Switching");
                auto* untouched = chains().createChain ("Untouched");

                if (switching == nullptr || untouched == nullptr)
                    return false;

                auto* plugin = loadInto (*switching, latencyType);

                if (plugin == nullptr || loadInto (*untouched, gains.front()) == nullptr)
                    return false;

                // The test plug-in's latency is driven by its first parameter, which is
                // normalised: 0 stands for no latency and 1 for
                // TestPluginPaths::maxLatencySamples. It is set to 0 before the chains join the
                // group, so they start out with nothing to compensate.
                auto& latency = *plugin->getPlugin()->getParameters()[0];
                latency.setValue (0.0f);

                for (auto* chain : { switching, untouched })
                {
                    chain->setAdcGroup (1);
                    chain->setDelayMode (ProcessorChain::adcGroupDelay);
                }

                // The two chains are kept on separate channels, the switching one on the first and
                // the other on the second. Were they mixed, the switching chain's tone would cover
                // a gap in the other one.
                router().setConnection (1, switching->getId(), 0, 0, true);
                router().setConnection (switching->getId(), 2, 0, 0, true);
                router().setConnection (1, untouched->getId(), 1, 1, true);
                router().setConnection (untouched->getId(), 2, 1, 1, true);

                const auto switches = juce::jmax (4, (int) (options.seconds * 2.0));
                std::printf ("\nA delay group of two chains (%s latency plug-in): its latency switched %d times between 0 and %d "
                             "samples while the other chain plays on alone on the right output\n",
                             latencyType.pluginFormatName.toRawUTF8(), switches, TestPluginPaths::maxLatencySamples);

                // Played for a while first: the ring then holds more than the longest delay.
                int noEdits = 0;
                const auto before = play (0.5, false, noEdits);
                // Channel 1 carries the untouched chain alone. The count of fully silent blocks
                // would not show a gap there, because the other chain may still be sounding on
                // channel 0.
                meter->setWatchedChannel (1);
                meter->reset();
                double longestRealignMs = 0;
                int realigned = 0;

                for (int i = 0; i < switches; ++i)
                {
                    // Even turns go to the longest latency and odd ones back to 0, so each turn is
                    // a real change. The first one goes up from the 0 set above.
                    const auto samples = i % 2 == 0 ? TestPluginPaths::maxLatencySamples : 0;
                    const auto started = Clock::now();
                    latency.setValue ((float) samples / (float) TestPluginPaths::maxLatencySamples);

                    // The plug-in reports its latency from its own processing: wait for the group.
                    while (untouched->getDelaySamples() != TestPluginPaths::maxLatencySamples - samples
                            && Clock::now() - started < std::chrono::seconds (2))
                        pump (1);

                    if (untouched->getDelaySamples() == TestPluginPaths::maxLatencySamples - samples)
                        ++realigned;

                    longestRealignMs = juce::jmax (longestRealignMs, std::chrono::duration<double, std::milli> (Clock::now() - started).count());
                    // A quarter of a second of playing after each switch, about 187 blocks at 64
                    // samples and 48 kHz, so that a gap that follows a switch falls inside the
                    // measurement.
                    pump (250);
                }

                const auto counts = meter->read();
                // The watched channel survives a reset, so it is switched off by hand before the
                // meter goes on to the next run.
                meter->setWatchedChannel (-1);

                std::printf ("  %8s %10s %8s %8s %24s\n", "switches", "realigned", "blocks", "late", "silent (other chain)");
                std::printf ("  %8d %10d %8lld %8lld %24lld\n", switches, realigned, (long long) counts.blocks,
                             (long long) counts.late, (long long) counts.silentWatched);
                std::printf ("  longest wait from the switch to the realigned group: %.1f ms; before the switches: %lld silent of %lld blocks\n",
                             longestRealignMs, (long long) before.silent, (long long) before.blocks);
                printAim ("no silent block of the other chain while the group follows a latency switch",
                          realigned == switches && before.blocks > 0 && before.silent == 0 && counts.silentWatched == 0,
                          juce::String (counts.silentWatched) + " silent of " + juce::String (counts.blocks));

                closeProject();
            }

            return true;
        }

        /** What the delay rings of a large show cost: 32 chains of 64 channels in one delay
            group with a stereo chain whose latency plug-in sets the group's delay. Resident
            memory with the delay off, on at a delay of 0 and at 4096 samples, and the
            message thread's time to switch one chain's delay on. */
        bool runDelayRing()
        {
            constexpr int numChains = 32;
            constexpr int wideChannels = 64;
            constexpr int group = 2;

            // None of the chains in this run is patched to the device's nodes: it measures memory
            // and the time of calls, not sound. The latency plug-in of the first chosen format is
            // enough, as the size of the rings is the point.
            auto* slowest = chains().createChain ("Slowest");
            auto* plugin = slowest != nullptr && ! latencies.empty() ? loadInto (*slowest, latencies.front()) : nullptr;

            if (plugin == nullptr)
                return false;

            auto& latency = *plugin->getPlugin()->getParameters()[0];
            latency.setValue (0.0f);

            juce::AudioProcessor::BusesLayout wide;
            wide.inputBuses.add (juce::AudioChannelSet::discreteChannels (wideChannels));
            wide.outputBuses.add (juce::AudioChannelSet::discreteChannels (wideChannels));
            std::vector<ProcessorChain*> wideChains;

            for (int i = 0; i < numChains; ++i)
            {
                auto* chain = chains().createChain ("Wide " + juce::String (i + 1));

                if (chain == nullptr)
                    return false;

                chain->applyChannelLayout (wide);
                chain->setAdcGroup (group);
                wideChains.push_back (chain);
            }

            slowest->setAdcGroup (group);
            // The stereo chain's own delay is switched on before the first memory reading, so what
            // is added afterwards comes from the wide chains. These have joined the group by now
            // but still have their delay off.
            slowest->setDelayMode (ProcessorChain::adcGroupDelay);
            pump (500);
            const auto delayOff = residentBytes();

            double longestSwitchMs = 0, totalSwitchMs = 0;

            // Switched on one at a time with a short pump in between, so that each measurement
            // covers a single chain's call and not work queued up by the one before.
            for (auto* chain : wideChains)
            {
                const auto started = Clock::now();
                chain->setDelayMode (ProcessorChain::adcGroupDelay);
                const auto ms = std::chrono::duration<double, std::milli> (Clock::now() - started).count();
                longestSwitchMs = juce::jmax (longestSwitchMs, ms);
                totalSwitchMs += ms;
                pump (5);
            }

            pump (500);
            const auto atZero = residentBytes();
            const auto ringAtZero = wideChains.front()->getDelayLine().getRingSamples();

            latency.setValue (1.0f);
            const auto started = Clock::now();
            // Stops at the first chain that is not there yet. One chain of the group is not enough
            // to go by, since the memory reading is meant to be taken with the whole group at the
            // longest delay.
            auto allDelayed = [&]
            {
                for (auto* chain : wideChains)
                    if (chain->getDelaySamples() != TestPluginPaths::maxLatencySamples)
                        return false;

                return true;
            };

            while (! allDelayed() && Clock::now() - started < std::chrono::seconds (5))
                pump (5);

            // Asked again because the loop may also have ended on its 5 s limit. The result
            // decides the return value, so a group that did not follow makes the program end with
            // status 1 and not merely with a missed aim.
            const auto delayed = allDelayed();
            pump (500);
            const auto atLongest = residentBytes();
            const auto ringAtLongest = wideChains.front()->getDelayLine().getRingSamples();

            const auto mb = [] (juce::int64 bytes) { return (double) bytes / (1024.0 * 1024.0); };
            // Takes the first wide chain as the pattern for the rest, which were all set up alike.
            // 32 chains x 64 channels x 4 bytes make 8192 bytes for each sample of ring length, so
            // a ring of 4096 samples comes to 32 MB. The cast to 64 bits comes first so that the
            // product cannot overflow an int.
            const auto ringBytes = [&wideChains] (int ringSamples)
            {
                return (juce::int64) ringSamples * wideChains.front()->getDelayLine().getNumChannels()
                         * (juce::int64) sizeof (float) * (juce::int64) wideChains.size();
            };
            std::printf ("\nDelay rings: %d chains of %d channels in one delay group (%s latency plug-in in a stereo chain of the group)\n",
                         numChains, wideChannels, latencies.front().pluginFormatName.toRawUTF8());
            std::printf ("  %-44s %10.1f MB\n", "resident, delay off", mb (delayOff));
            std::printf ("  %-44s %10.1f MB  (+%.1f MB; rings of %d samples a channel, %.1f MB in all)\n", "resident, delay on at 0 samples",
                         mb (atZero), mb (atZero - delayOff), ringAtZero, mb (ringBytes (ringAtZero)));
            std::printf ("  %-44s %10.1f MB  (+%.1f MB; rings of %d samples a channel, %.1f MB in all)\n",
                         ("resident, delay on at " + juce::String (TestPluginPaths::maxLatencySamples) + " samples").toRawUTF8(),
                         mb (atLongest), mb (atLongest - delayOff), ringAtLongest, mb (ringBytes (ringAtLongest)));
            std::printf ("  %-44s %10.2f ms  (mean %.2f ms)\n", "switching one chain's delay on, longest",
                         longestSwitchMs, totalSwitchMs / numChains);
            printAim ("every chain of the group follows the slowest one", delayed,
                      delayed ? juce::String ("delay ") + juce::String (TestPluginPaths::maxLatencySamples) : juce::String ("not realigned"));

            closeProject();
            return delayed;
        }

        /** The process's resident memory, from the kernel's own count. */
        static juce::int64 residentBytes()
        {
            // Linux gives the figure as a number followed by "kB", and the conversion stops at the
            // first character that is not a digit: 204800 kB become 209715200 bytes, printed as
            // 200.0 MB. Where the file or the entry does not exist the result is 0.
            const auto status = juce::File ("/proc/self/status").loadFileAsString();
            const auto line = status.fromFirstOccurrenceOf ("VmRSS:", false, false).upToFirstOccurrenceOf ("\n", false, false);
            return line.trim().getLargeIntValue() * 1024;
        }

        bool runLoad()
        {
            const auto numPlugins = options.loadChains * options.pluginsPerChain;
            std::printf ("\nProject load: %d chains of %d test plug-ins (%s in turn), %d plug-ins\n",
                         options.loadChains, options.pluginsPerChain, formatsText().toRawUTF8(), numPlugins);

            // The plug-ins alone, made in one loop as the load makes them.
            auto& formats = dm->getPluginManager()->getFormatManager();
            std::vector<std::unique_ptr<juce::AudioPluginInstance>> alone;
            // Room is made before the clock starts, so the growing of the vector is not measured
            // as plug-in creation.
            alone.reserve ((size_t) numPlugins);
            // Rate and block size are taken from the open device, so the plug-ins made alone get
            // the same settings as the audio they would play in.
            const auto rate = core().getCurrentSampleRate();
            const auto block = core().getCurrentBufferSize();

            auto started = Clock::now();

            for (int i = 0; i < numPlugins; ++i)
            {
                juce::String error;
                alone.push_back (formats.createPluginInstance (gains[(size_t) i % gains.size()], rate, block, error));

                if (alone.back() == nullptr)
                {
                    std::fprintf (stderr, "edit_bench: a test plug-in could not be made: %s\n", error.toRawUTF8());
                    return false;
                }
            }

            const auto aloneMs = std::chrono::duration<double, std::milli> (Clock::now() - started).count();
            // Destroyed after the time has been taken and before the project is built, so the
            // plug-ins made alone neither lengthen the first figure nor take up memory during the
            // load.
            alone.clear();

            // The project, built and saved once.
            for (int c = 0; c < options.loadChains; ++c)
                if (addRoutedChain ("Load " + juce::String (c + 1), options.pluginsPerChain) == nullptr)
                    return false;

            pump (200);

            // Saving answers through a callback, so this waits for it. The project must be
            // completely written before it is closed, or there would be nothing to load.
            if (! untilAnswered ([this] (auto done) { project().saveProjectAs (done); }))
                return false;

            const auto file = project().getProjectFile();
            project().doCloseProject();
            // Lets whatever the closing left in the message queue run out before the clock starts,
            // so it is not charged to the load.
            pump (200);

            pausedMs = 0;
            started = Clock::now();
            // The clock runs until the load reports that it has finished, including the messages
            // handled on the way. Whether it worked is judged by the number of chains afterwards.
            untilAnswered ([this, &file] (auto done) { project().openProject (file, done); });
            const auto loadMs = std::chrono::duration<double, std::milli> (Clock::now() - started).count();
            const auto pauses = pausedMs;

            const auto loaded = chains().getNumChains();
            attachMeter();

            std::printf ("  %-44s %10.1f ms\n", "creating the plug-ins alone", aloneMs);
            std::printf ("  %-44s %10.1f ms  (%d chains loaded)\n", "loading the project", loadMs, loaded);
            std::printf ("  %-44s %10d ms\n", "  of which the load sequence's fixed pauses", pauses);

            // 1200 ms of loading against 1000 ms for the plug-ins alone give 1.20x and meet the
            // aim of 1.5x. A load that lost chains would look fast, which is why the aim also asks
            // for the full number.
            const auto ratio = aloneMs > 0 ? (loadMs - pauses) / aloneMs : 0.0;
            printAim ("the load takes at most 1.5x the plug-ins alone plus the fixed pauses", loaded == options.loadChains && ratio <= 1.5,
                      juce::String (ratio, 2) + "x");
            return loaded == options.loadChains;
        }

        juce::String formatsText() const
        {
            return options.vst3 && options.vst2 ? "VST3 and VST2" : options.vst3 ? "VST3" : "VST2";
        }

        // Only prints the verdict. A run that wants a miss to show in the exit status has to say
        // so in its return value, as runDelayRing does; the others can return true with an aim
        // missed.
        static void printAim (const juce::String& text, bool met, const juce::String& detail)
        {
            std::printf ("  [%-6s] %s: %s\n", met ? "met" : "MISSED", text.toRawUTF8(), detail.toRawUTF8());
        }

        juce::File projectFolder;
        BenchProgram::Prompts prompts;

    private:
        juce::PluginDescription describe (const juce::String& formatName, const juce::String& path)
        {
            return BenchProgram::describePlugin (*dm->getPluginManager(), formatName, path);
        }

        const Options options;
        // Declared after the prompts, so it is destroyed before them. The meter and the pointers
        // below are declared after it and are gone by the time it is destroyed.
        DataModule::Ptr dm { new DataModule() };
        // Filled by describePlugins and not changed afterwards. Several runs use them without
        // checking for an empty list, so describePlugins must have succeeded first.
        std::vector<juce::PluginDescription> gains, latencies;
        std::unique_ptr<Meter> meter;
        // Not owned. It records which device has the tap, so that attachMeter can be called as
        // often as needed and does its work only when the device is a different one.
        VirtualAudioDeviceType::Device* device = nullptr;
        PluginContainer* addedPlugin = nullptr;
        juce::WeakReference<ProcessorChain> addedChain;
        // Counts the routed chains over the life of the bench and is not set back when a project
        // is closed, so the starting format goes on alternating from one run to the next.
        int chainCounter = 0;
        int pausedMs = 0;
    };
}

//==============================================================================
int main (int argc, char** argv)
{
    Options options;

    // Done before any settings or audio are set up, so --help and bad options leave without
    // starting either.
    if (const auto parsed = parseOptions (argc, argv, options); parsed != Parsed::run)
        return BenchSupport::exitCodeOf (parsed);

    return BenchSupport::runWithScratchSettings ("edit_bench", false, [&] (const juce::File& home)
    {
        int status = 0;

        // Written before the Bench is built, so that its DataModule finds them from the start.
        // setWorkers writes the same two values later, while the device is open.
        AppSettings::get().setValue ("UseMoreThreads", options.workers > 0);
        AppSettings::get().setValue ("NumberOfThreads", juce::jmax (1, options.workers));

        std::printf ("edit_bench: %d logical processors, %s; load average at start: %s\n", juce::SystemStats::getNumCpus(),
                     options.workers > 0 ? (juce::String (options.workers) + " graph workers asked").toRawUTF8() : "graph on its own queue",
                     BenchSupport::loadAverage().toRawUTF8());

        {
            // The inner block ends the bench, and with it the project and the device, before the
            // closing load figure is printed and before the scratch settings are given up.
            Bench bench (options);
            bench.prompts.fileToSave = home.getChildFile ("edit_bench.rack2");

            // The conditions stop at the first failure: a run that could not be set up ends the
            // bench with status 1, and the ones after it are skipped. The chains it may have left
            // behind are cleared by the destructor.
            if (! bench.describePlugins() || ! bench.openDevice())
                status = 1;
            else if (options.edits && (! bench.runEdits() || ! bench.runWideChain() || ! bench.runDelayGroup()
                                     || ! bench.runDelayRing()))
                status = 1;
            else if (options.light && ! bench.runLightLoad())
                status = 1;
            else if (options.load && ! bench.runLoad())
                status = 1;
        }

        BenchSupport::printLoadAtEnd (true);
        return status;
    });
}
