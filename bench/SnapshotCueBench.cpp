// What the snapshot cues cost the message thread, and whether their fades disturb the
// audio: one tick of a plug-in snapshot fade on a test plug-in with 2,000 parameters (and
// the final recall that ends it), and one global snapshot recall as its cue makes it, on
// a rig of chains of test gain plug-ins; then the callbacks that ran past their block
// period while the Virtual device plays that rig, with fades on the 50 ms tick all along
// and without them.
// Run with --help for the options; the README's "Benchmarks" section says how to read it.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include "BenchProgram.h"
#include "BenchSupport.h"
#include "app/DataModule.h"
#include "app/QvProject.h"
#include "cues/GlobalSnapshotCue.h"
#include "cues/PluginSnapshotCue.h"
#include "engine/AudioCore.h"
#include "engine/ChainManager.h"
#include "engine/PluginContainer.h"
#include "engine/PluginSnapshotList.h"
#include "engine/ProcessorChain.h"
#include "engine/Router.h"
#include "engine/VirtualAudioDeviceType.h"
#include "snapshots/GlobalSnapshotList.h"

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
    using BenchSupport::Clock;
    using BenchSupport::msSince;
    using BenchSupport::Parsed;
    using BenchSupport::pump;

    struct Options
    {
        // Applies to each of the two play() runs, so the default means two minutes of playing in
        // all.
        double seconds = 60.0;
        int fadeMs = 1000;
        int chains = 16;
        int blockSize = 64;
        bool vst3 = true;
        // Has no option of its own; only --quick changes it. It counts the timed fades, and
        // timeSceneRecalls() makes twice as many recalls: 40 by default, 6 with --quick.
        int rounds = 20;
    };

    void printUsage()
    {
        std::printf (
            "snapshot_cue_bench [options]\n"
            "  --seconds S      length of the run with fades and of the run without (default 60)\n"
            "  --fade-ms N      fade time of the plug-in snapshot cues, 50 to 60000 (default 1000)\n"
            "  --chains N       chains of two gain plug-ins in the rig (default 16)\n"
            "  --block-size N   the Virtual device's block size: 64, 128, 256, 512, 1024 or 2048 (default 64)\n"
            "  --format F       vst3 (default) or vst2\n"
            "  --quick          2 s runs and 3 timed fades: a smoke test\n"
            "Bad options end the program with exit code 2.\n");
    }

    // Options take effect in the order given, so a later one wins: "--quick --seconds 10" plays 10
    // s runs with 3 rounds, while "--seconds 10 --quick" plays 2 s runs. The first bad option ends
    // the parsing, and main() then leaves before any bench is made.
    Parsed parseOptions (int argc, char** argv, Options& o)
    {
        BenchSupport::CommandLine args ("snapshot_cue_bench", argc, argv);

        while (args.next())
        {
            const auto& arg = args.option();
            const auto& value = args.value();

            if (arg == "--help" || arg == "-h")     { printUsage(); return Parsed::help; }
            else if (arg == "--quick")              { o.seconds = 2.0; o.rounds = 3; }
            else if (arg == "--seconds")            { if (! args.number (1, 3600, true, o.seconds))   return args.bad ("--seconds needs a whole number of seconds (1 to 3600)"); }
            else if (arg == "--fade-ms")            { if (! args.number (50, 60000, true, o.fadeMs))  return args.bad ("--fade-ms needs a whole number (50 to 60000)"); }
            else if (arg == "--chains")             { if (! args.number (0, 64, true, o.chains))      return args.bad ("--chains needs a whole number (0 to 64)"); }
            else if (arg == "--block-size")
            {
                // The range check only parses the number; the device's own list decides. 100
                // passes the first test and fails the second.
                if (! args.number (1, 8192, true, o.blockSize) || ! VirtualAudioDeviceType::getBufferSizes().contains (o.blockSize))
                    return args.bad ("--block-size needs one of the Virtual device's sizes: 64, 128, 256, 512, 1024, 2048");
            }
            else if (arg == "--format")
            {
                if (! args.hasValue() || (value != "vst3" && value != "vst2"))
                    return args.bad ("--format needs vst3 or vst2");

                o.vst3 = value == "vst3";
                args.take();
            }
            else
            {
                return args.bad ("unknown option " + arg);
            }
        }

        return Parsed::run;
    }

    // Sorts its own copy of the times and picks entries by rank, without interpolating. An empty
    // list leaves every figure at 0, so printing it is still valid.
    struct Figures
    {
        explicit Figures (std::vector<double> times)
        {
            std::sort (times.begin(), times.end());
            count = times.size();

            if (count > 0)
            {
                // For an even count this is the upper of the two middle values: with 4 times it is
                // times[2].
                median = times[count / 2];
                // With 200 times this is index 198, the second largest. With 100 or fewer it is
                // the last index, so p99 equals the maximum; 20 times give 1980 / 100 = 19.
                p99 = times[std::min (count - 1, (count * 99) / 100)];
                worst = times.back();
            }
        }

        size_t count = 0;
        double median = 0, p99 = 0, worst = 0;
    };

    void printFigures (const char* what, const Figures& f)
    {
        std::printf ("  %-44s %6zu ticks  median %7.3f ms  p99 %7.3f ms  max %7.3f ms\n", what, f.count, f.median, f.p99, f.worst);
    }

    //==============================================================================
    /** Stands at the device's jacks: a tone into the inputs, and each callback's duration
        against the block period. */
    class Meter  : public VirtualAudioDeviceType::Device::Tap
    {
    public:
        explicit Meter (double periodNs) : period (periodNs) {}

        void fillInputs (float* const* inputs, int numInputs, int numSamples) override
        {
            BenchSupport::fillWithTone (inputs, numInputs, numSamples, phase);
            // Read after the tone is written, so making the test signal is not charged to the
            // callback.
            started = Clock::now();
        }

        void outputsRendered (const float* const*, int, int) override
        {
            const auto ns = (double) std::chrono::duration_cast<std::chrono::nanoseconds> (Clock::now() - started).count();
            blocks.fetch_add (1, std::memory_order_relaxed);

            // A callback that takes exactly the period is not late. At 64 samples and 48 kHz the
            // limit is about 1,333,333 ns.
            if (ns > period)
                late.fetch_add (1, std::memory_order_relaxed);

            // A separate load and store are enough while callbacks come one at a time; callbacks
            // running side by side would need a compare-and-exchange loop here.
            if (ns > longest.load (std::memory_order_relaxed))
                longest.store (ns, std::memory_order_relaxed);
        }

        void reset()
        {
            blocks = 0;
            late = 0;
            longest = 0;
        }

        juce::int64 getBlocks() const       { return blocks.load(); }
        juce::int64 getLate() const         { return late.load(); }
        double getLongestUs() const         { return longest.load() / 1000.0; }

    private:
        const double period;
        double phase = 0;
        // This and phase are plain fields because only the tap's two callbacks use them.
        Clock::time_point started;
        // Atomic because the callbacks write them while the message thread resets and reads them.
        // Each is a figure of its own and guards no other data, so relaxed order is enough in the
        // callbacks.
        std::atomic<juce::int64> blocks { 0 }, late { 0 };
        std::atomic<double> longest { 0 };
    };

    //==============================================================================
    class Bench
    {
    public:
        explicit Bench (const Options& o) : options (o)
        {
            dm->getProject()->doCloseProject();
            // The program's main content component makes the list; the bench has none.
            dm->createGlobalSnapshotList (nullptr);
            core().resumeAudio();
        }

        ~Bench()
        {
            // The device belongs to the audio core, so the kept pointer is compared with the
            // current device before it is used. The tap has to come off here because the meter is
            // destroyed with the members, before the data module is released.
            if (device != nullptr && device == core().getCurrentAudioDevice())
                device->setTap (nullptr);

            // The fade cues were pointed at the plug-in and its snapshots, so they go before the
            // project is closed.
            fades.clear();
            dm->getProject()->doCloseProject();
            core().closeAudioDevice();
        }

        AudioCore& core() const             { return *dm->getAudioCore(); }
        Router& router() const              { return core().getRouter(); }

        // Builds the rig in an order the later steps need: device and meter first, then the large
        // plug-in, the chains, and last the snapshots, which have to capture a complete rig. False
        // makes main() end with status 1; the destructor copes with a rig that is only partly
        // built.
        bool build()
        {
            const auto format = options.vst3 ? "VST3" : "VST";
            const auto many = describe (format, options.vst3 ? TestPluginPaths::manyParamsVst3 : TestPluginPaths::manyParamsVst);
            const auto gain = describe (format, options.vst3 ? TestPluginPaths::gainVst3 : TestPluginPaths::gainVst);

            // An empty name is how a plug-in that could not be described shows up here.
            if (many.name.isEmpty() || gain.name.isEmpty())
            {
                std::fprintf (stderr, "snapshot_cue_bench: the test plug-ins were not found (build the testplugins target)\n");
                return false;
            }

            if (! openDevice())
                return false;

            plugin = dm->loadPlugin (many, 0, true, nullptr);

            if (plugin == nullptr)
                return false;

            route (plugin->getId());

            for (int i = 0; i < options.chains; ++i)
            {
                auto* chain = core().getChainManager().createChain ("Chain " + juce::String (i + 1));

                if (chain == nullptr)
                    return false;

                for (int p = 0; p < 2; ++p)
                    if (auto* member = dm->loadPlugin (gain, 0, false, chain))
                        chain->insertProcessor (std::unique_ptr<QvProcessorBase> (member), -1);

                route (chain->getId());
            }

            const auto numParameters = plugin->getPlugin()->getParameters().size();
            std::printf ("rig: %s with %d parameters, %d chains of two %s gain plug-ins, %d-sample blocks at 48 kHz\n",
                         many.name.toRawUTF8(), numParameters, options.chains, format, options.blockSize);

            // Two plug-in snapshots far apart, each the target of a fading cue.
            for (auto [name, value] : { std::pair { "Low", 0.1f }, std::pair { "High", 0.9f } })
            {
                // The values must be in the plug-in before createSnapshot() captures them, and the
                // active snapshot is read straight afterwards because the cue is meant to get the
                // one just made. "Low" becomes fades[0] and "High" fades[1].
                setAllParameters (value);
                juce::String snapshotName (name);
                plugin->getSnapshotList().createSnapshot (snapshotName);

                auto cue = std::make_unique<PluginSnapshotCue>();
                cue->setProcessor (plugin);
                cue->setSnapshot (plugin->getSnapshotList().getActiveSnapshot());
                cue->setFadeTime (options.fadeMs);
                fades.push_back (std::move (cue));
            }

            // Two global snapshots of the whole rig, every gain set apart.
            auto& list = *dm->getGlobalSnapshotList();

            for (auto [name, value] : { std::pair { "Scene A", 0.2f }, std::pair { "Scene B", 0.8f } })
            {
                // Both calls are needed: the first reaches only the large plug-in, the second only
                // the members of the chains. After the second scene everything stands at 0.8, so
                // the first timed fade, to "Low", has a real distance to cover.
                setAllParameters (value);
                setGains (value);
                list.createSnapshot (name);

                auto cue = std::make_unique<GlobalSnapshotCue>();
                cue->setGlobalSnapshot (list.getActiveSnapshot());
                scenes.push_back (std::move (cue));
            }

            return true;
        }

        /** Fires each fade in turn and times every tick of it. */
        void timeFades()
        {
            std::vector<double> steps, recalls;

            for (int round = 0; round < options.rounds; ++round)
            {
                // Alternating the targets makes each fade start from the other one's end values.
                // Firing the same cue twice would fade between equal values.
                auto& cue = *fades[(size_t) (round % 2)];
                cue.prepareToFire (dm.get());

                // Nothing waits between ticks, so a fade's steps run back to back and the part
                // takes far less than the fades' nominal time.
                while (! cue.isActionDone())
                {
                    // Has to be read before advance(), which moves the run on. A tick that starts
                    // with the whole fade time elapsed is the one that makes the recall, and it is
                    // kept apart so that its cost does not distort the figures for the steps.
                    const bool last = cue.getRunElapsed() >= cue.getFadeTime();
                    const auto start = Clock::now();
                    cue.advance (nullptr, dm.get());
                    (last ? recalls : steps).push_back (msSince (start));
                }
            }

            std::printf ("\nmessage-thread time per tick (%d fades of %d ms, alternating between two snapshots):\n",
                         options.rounds, options.fadeMs);
            printFigures ("plug-in snapshot fade step", Figures (steps));
            printFigures ("plug-in snapshot final recall (program, chunk)", Figures (recalls));
            // A separate measurement made after the fades, to set beside the row above; it is not
            // cut out of those recall times.
            printFigures ("  of which the plug-in reading its chunk", Figures (timeOwnStateLoading (false)));
        }

        /** What the plug-ins themselves take to read back their state chunks, outside the
            host: the 2,000-parameter plug-in alone, or every plug-in of the rig in turn. */
        std::vector<double> timeOwnStateLoading (bool wholeRig)
        {
            // Starting with the large plug-in makes the list right for both uses: one instance
            // without wholeRig, and up to 33 with the default 16 chains of two.
            std::vector<juce::AudioPluginInstance*> instances { plugin->getPlugin() };
            auto& chains = core().getChainManager();

            if (wholeRig)
                for (int i = 0; i < chains.getNumChains(); ++i)
                    if (auto* chain = chains.getChain (i))
                        for (int p = 0; p < chain->getNumProcessors(); ++p)
                            if (auto* member = dynamic_cast<PluginContainer*> (chain->getProcessor (p)))
                                instances.push_back (member->getPlugin());

            // The chunks are fetched before any timing, so only the reading back is measured.
            // Entry i belongs to instances[i], and the two lists must stay in step.
            std::vector<juce::MemoryBlock> chunks;

            for (auto* instance : instances)
            {
                chunks.emplace_back();
                instance->getStateInformation (chunks.back());
            }

            std::vector<double> times;

            // Each round adds one time for all the instances together, so the printed row counts 5
            // ticks whatever the size of the rig.
            for (int round = 0; round < 5; ++round)
            {
                const auto start = Clock::now();

                for (size_t i = 0; i < instances.size(); ++i)
                    instances[i]->setStateInformation (chunks[i].getData(), (int) chunks[i].getSize());

                times.push_back (msSince (start));
            }

            return times;
        }

        void timeSceneRecalls()
        {
            std::vector<double> times;

            // Even rounds recall "Scene A" and odd ones "Scene B", so each recall has values to
            // change across the rig.
            for (int round = 0; round < options.rounds * 2; ++round)
            {
                auto& cue = *scenes[(size_t) (round % 2)];
                // Preparing the cue stays outside the measured time; only the single advance()
                // that makes the recall counts.
                cue.prepareToFire (dm.get());
                const auto start = Clock::now();
                cue.advance (nullptr, dm.get());
                times.push_back (msSince (start));
                // Lets messages queued by the recall run before the next one starts. Their cost is
                // not in the recall's time.
                pump (5);
            }

            printFigures ("global snapshot recall (whole rig)", Figures (times));
            printFigures ("  of which the plug-ins reading their chunks", Figures (timeOwnStateLoading (true)));
        }

        /** Plays for the time; with fades, one fade after the other runs on a 50 ms tick. */
        void play (bool withFades)
        {
            // Work left over from the previous part gets time to finish before the counters are
            // cleared.
            pump (300);
            meter->reset();

            const auto start = Clock::now();
            const auto end = start + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (options.seconds));
            int ticks = 0, fired = 0;
            PluginSnapshotCue* running = nullptr;

            while (Clock::now() < end)
            {
                // Due times are counted from the start and not from the previous tick, so delays
                // do not add up. If the third tick, due at 150 ms, is reached at 170 ms, the wait
                // is -20 ms; it becomes 1 ms, and the loop catches up while messages still run.
                const auto due = start + std::chrono::milliseconds (50 * (ticks + 1));
                const auto wait = std::chrono::duration_cast<std::chrono::milliseconds> (due - Clock::now()).count();
                pump ((int) juce::jmax ((juce::int64) 1, (juce::int64) wait));
                ++ticks;

                // The run without fades keeps the same tick and message pumping, so the two runs
                // differ only by the work of the cues.
                if (! withFades)
                    continue;

                // A new fade starts on the tick after the last one finished, and makes its first
                // advance in that same tick. The pointer is borrowed from fades, which keeps its
                // cues until the destructor.
                if (running == nullptr || running->isActionDone())
                {
                    running = fades[(size_t) (fired++ % 2)].get();
                    running->prepareToFire (dm.get());
                }

                running->advance (nullptr, dm.get());
            }

            std::printf ("  %-14s %8lld callbacks, %5lld late, longest %8.1f us, %d ticks, %d fades fired\n",
                         withFades ? "with fades" : "without fades", (long long) meter->getBlocks(),
                         (long long) meter->getLate(), meter->getLongestUs(), ticks, fired);
        }

        const Options options;

    private:
        juce::PluginDescription describe (const juce::String& formatName, const juce::String& path)
        {
            return BenchProgram::describePlugin (*dm->getPluginManager(), formatName, path);
        }

        bool openDevice()
        {
            auto& c = core();
            const auto error = BenchSupport::openVirtualStereo (c, options.blockSize, 48000.0, true);
            device = dynamic_cast<VirtualAudioDeviceType::Device*> (c.getCurrentAudioDevice());

            if (error.isNotEmpty() || device == nullptr)
            {
                std::fprintf (stderr, "snapshot_cue_bench: the Virtual device did not open: %s\n", error.toRawUTF8());
                return false;
            }

            // The period comes from the size and rate the device reports, not from the options, so
            // the limit fits what is really running. 64 samples at 48 kHz give 1.0e9 * 64 / 48000,
            // about 1.33 ms in nanoseconds.
            meter = std::make_unique<Meter> (1.0e9 * device->getCurrentBufferSizeSamples() / device->getCurrentSampleRate());
            device->setTap (meter.get());
            return true;
        }

        // Connects the processor between nodes 1 and 2, left to left and right to right. The large
        // plug-in and every chain are routed this way, so they run side by side and not one into
        // the next.
        void route (juce::uint32 id)
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                router().setConnection (1, id, ch, ch, true);
                router().setConnection (id, 2, ch, ch, true);
            }
        }

        void setAllParameters (float value)
        {
            // In JUCE, setValue() takes a normalised value from 0 to 1 and does not notify the
            // host's listeners as setValueNotifyingHost() would.
            for (auto* p : plugin->getPlugin()->getParameters())
                p->setValue (value);
        }

        void setGains (float value)
        {
            auto& chains = core().getChainManager();

            for (int i = 0; i < chains.getNumChains(); ++i)
                if (auto* chain = chains.getChain (i))
                    for (int p = 0; p < chain->getNumProcessors(); ++p)
                        if (auto* member = dynamic_cast<PluginContainer*> (chain->getProcessor (p)))
                            for (auto* parameter : member->getPlugin()->getParameters())
                                parameter->setValue (value);
        }

        // Declared first and so released last: the cues and the meter below are gone by then.
        DataModule::Ptr dm { new DataModule() };
        PluginContainer* plugin = nullptr;
        std::vector<std::unique_ptr<PluginSnapshotCue>> fades;
        std::vector<std::unique_ptr<GlobalSnapshotCue>> scenes;
        std::unique_ptr<Meter> meter;
        VirtualAudioDeviceType::Device* device = nullptr;
    };
}

//==============================================================================
int main (int argc, char** argv)
{
    Options options;

    if (const auto parsed = parseOptions (argc, argv, options); parsed != Parsed::run)
        return BenchSupport::exitCodeOf (parsed);

    return BenchSupport::runWithScratchSettings ("snapshot_cue_bench", false, [&] (const juce::File&)
    {
        int status = 0;

        BenchSupport::printLoadAtStart ("snapshot_cue_bench");

        {
            // The inner scope destroys the bench, and with it closes the audio device, before the
            // closing load figures are printed and the scratch settings are left.
            Bench bench (options);

            if (! bench.build())
            {
                status = 1;
            }
            else
            {
                bench.timeFades();
                bench.timeSceneRecalls();
                std::printf ("\ncallbacks past the block period, %.0f s each:\n", options.seconds);
                bench.play (false);
                // Comes last because its time may run out in the middle of a fade, which would
                // leave the parameters between two snapshots for anything measured after it.
                bench.play (true);
            }
        }

        BenchSupport::printLoadAtEnd (true);
        return status;
    });
}
