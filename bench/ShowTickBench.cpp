// How steadily the cue tick runs during a show: the show of the end-to-end test (two cue
// lists; a group of an audio cue, a global snapshot cue, a plug-in snapshot cue fading
// over 1 s, a gain fade, a tempo cue and a MIDI send cue; cue control cues) played over
// and over on the Virtual device for 60 s, with the cue list shown in a window as a
// cue-list window holds it (toolbar, tree, editor, status bar), whose running rows repaint
// (when there is a display). A probe cue in a list of its own
// runs at every tick of the cue-list manager's own timer and notes the time; from that
// come the gaps between ticks and how late each action of the show started against its
// firing plus its pre-wait. Run with --help for the options.

#include <juce_gui_basics/juce_gui_basics.h>

#include "BenchSupport.h"
#include "TestPluginPaths.h"
#include "app/QvProject.h"
#include "app/ShowProject.h"
#include "cueui/CueListComponent.h"
#include "engine/LoopbackMidiPortLayer.h"
#include "engine/VirtualAudioDeviceType.h"
#include "plugins/PluginManager.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

namespace
{
    using Clock = std::chrono::steady_clock;

    struct Options
    {
        double seconds = 60.0;
        bool window = true;
    };

    enum class Parsed { run, help, bad };

    Parsed parseOptions (int argc, char** argv, Options& options)
    {
        auto bad = [] (const juce::String& message)
        {
            std::fprintf (stderr, "show_tick_bench: %s (--help lists the options)\n", message.toRawUTF8());
            return Parsed::bad;
        };

        for (int i = 1; i < argc; ++i)
        {
            const juce::String arg (argv[i]);

            if (arg == "--help")
            {
                std::printf ("show_tick_bench [--seconds S] [--no-window] [--quick]\n"
                             "  --seconds S   length of the run, 1 to 3600 (default 60)\n"
                             "  --no-window   no cue-list window, even with a display\n"
                             "  --quick       a 5 s run: the CTest smoke test\n");
                return Parsed::help;
            }

            if (arg == "--seconds")
            {
                if (i + 1 >= argc)
                    return bad ("--seconds needs a value");

                const juce::String value (argv[++i]);
                const auto s = value.getDoubleValue();

                if (! value.containsOnly ("0123456789.") || s < 1.0 || s > 3600.0)
                    return bad ("--seconds takes 1 to 3600");

                options.seconds = s;
            }
            else if (arg == "--no-window")  options.window = false;
            else if (arg == "--quick")      options.seconds = 5.0;
            else return bad ("unknown option " + arg);
        }

        return Parsed::run;
    }

    struct Figures
    {
        explicit Figures (std::vector<double> v) : count ((int) v.size())
        {
            if (v.empty())
                return;

            std::sort (v.begin(), v.end());
            median = v[v.size() / 2];
            p99 = v[std::min (v.size() - 1, (size_t) ((double) v.size() * 0.99))];
            worst = v.back();
        }

        int count = 0;
        double median = 0, p99 = 0, worst = 0;
    };

    /** Runs at every tick of its list and never ends: the tick's clock. */
    struct ProbeCue  : Cue
    {
        bool runStep (CueListManager*, DataModule*) override
        {
            if (onTick)
                onTick (Clock::now());

            return false;
        }

        std::function<void (Clock::time_point)> onTick;
    };

    class Bench  : private juce::Timer
    {
    public:
        explicit Bench (const Options& o) : options (o)
        {
            ports.setInputNames ({ TestHook::triggerPortName, TestHook::sendPortName });
            ports.setOutputNames ({ TestHook::triggerPortName, TestHook::sendPortName });
            MidiPortLayer::install (&ports);
            dm = new DataModule();
            dm->setMessageLoopPause ([] (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); });
            dm->getProject()->doCloseProject();
        }

        ~Bench() override
        {
            stopTimer();
            window.reset();

            if (dm != nullptr)
            {
                dm->getProject()->doCloseProject();
                dm->getAudioCore()->closeAudioDevice();
                dm = nullptr;
            }

            MidiPortLayer::install (nullptr);
            folder.deleteRecursively();
        }

        bool build()
        {
            const auto gain = describe (TestPluginPaths::gainVst3);
            const auto params = describe (TestPluginPaths::paramsVst3);

            if (gain.name.isEmpty() || params.name.isEmpty())
            {
                std::fprintf (stderr, "show_tick_bench: the test plug-ins were not found (build the testplugins target)\n");
                return false;
            }

            if (! openDevice())
                return false;

            folder = juce::File::createTempFile ("show_tick_bench");
            folder.createDirectory();
            const auto sound = ShowProject::writeSound (folder);
            const auto error = ShowProject::build (*dm, sound, gain, params, 0, show);

            if (error.isNotEmpty())
            {
                std::fprintf (stderr, "show_tick_bench: the show could not be built: %s\n", error.toRawUTF8());
                return false;
            }

            // What the show's first tick carries besides the engine: a recall of the whole rig.
            {
                auto& globals = *dm->getGlobalSnapshotList();
                std::vector<double> recalls;

                for (int i = 0; i < 6; ++i)
                {
                    const auto start = Clock::now();
                    globals.recallSnapshot (globals.getSnapshot (i % globals.getNumSnapshots()));
                    recalls.push_back (ms (Clock::now() - start));
                }

                const Figures r (recalls);
                std::printf ("one global snapshot recall of the rig, alone: median %.1f ms, longest %.1f ms\n", r.median, r.worst);
            }

            // The probe's list comes last, so it sees what the show's lists did in the same tick.
            auto& cues = *dm->getCueListManager();
            auto* probeList = cues.addNewCueList();
            probe = dynamic_cast<ProbeCue*> (probeList->addSubCue (std::make_unique<ProbeCue>(), -1, false));
            probe->onTick = [this] (Clock::time_point now) { tick (now); };
            probeList->fireCue (probe, false);

            for (int i = 0; i < show.show->getNumSubCues(); ++i)
                actions[show.show->getSubCue (i)] = {};

            if (options.window && juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
            {
                // what a cue-list window holds: toolbar, tree, editor and status bar
                window = std::make_unique<juce::DocumentWindow> ("Show", juce::Colours::darkgrey, 0, true);
                auto content = std::make_unique<CueListComponent> (dm->getCueListManager(), dm.get());
                content->setCueList (show.showList);
                content->setSize (1000, 720);
                window->setContentOwned (content.release(), true);
                window->setUsingNativeTitleBar (false);
                window->setVisible (true);
                std::printf ("cue list shown in a 1000 x 720 window (its rows repaint on the 150 ms poll)\n");
            }
            else
            {
                std::printf ("the cue list is not shown (--no-window, or no display)\n");
            }

            return true;
        }

        void run()
        {
            startTimer (cycleMs);
            timerCallback();
            juce::MessageManager::getInstance()->runDispatchLoopUntil ((int) (options.seconds * 1000.0));
            stopTimer();
        }

        void report() const
        {
            std::vector<double> gaps;

            for (size_t i = 1; i < ticks.size(); ++i)
                gaps.push_back (ms (ticks[i] - ticks[i - 1]));

            const Figures g (gaps);
            const auto lateTicks = std::count_if (gaps.begin(), gaps.end(), [] (double gap) { return gap > tickMs + 25.0; });
            std::printf ("\n%d ticks over %.0f s, %d show firings\n", (int) ticks.size(), options.seconds, firings);
            std::printf ("  gap between ticks: median %.2f ms, p99 %.2f ms, longest %.2f ms (aim 50, at most 75)\n",
                         g.median, g.p99, g.worst);
            std::printf ("  ticks more than 25 ms late: %d\n", (int) lateTicks);

            for (auto& late : this->lateTicks)
                std::printf ("    a gap of %.1f ms, ending %.0f ms after the show was fired%s\n", late.gap, late.sinceShow,
                             late.resetFired ? " (after the reset cue)" : "");

            std::printf ("  how late each action started (tick time - firing - pre-wait):\n");

            for (int i = 0; i < show.show->getNumSubCues(); ++i)
            {
                auto* cue = show.show->getSubCue (i);
                const Figures f (actions.at (cue));
                std::printf ("    %-4s %-40s pre-wait %4d ms: median %6.2f ms, longest %6.2f ms (%d starts)\n",
                             cue->getNumber().toRawUTF8(), cue->getDisplayName().substring (0, 40).toRawUTF8(),
                             (int) cue->getPreWait(), f.median, f.worst, f.count);
            }
        }

        bool sawEveryAction() const
        {
            return std::all_of (actions.begin(), actions.end(), [] (auto& a) { return ! a.second.empty(); });
        }

    private:
        static constexpr int cycleMs = 2000;        // the show, then the reset, then the show again
        static constexpr double tickMs = 50.0;

        static double ms (Clock::duration d)        { return std::chrono::duration<double, std::milli> (d).count(); }

        // Alternately the show and the reset, as a remote (OSC, GO) fires them: between ticks.
        void timerCallback() override
        {
            if (firingShow)
            {
                show.showList->fireCue (show.show, false);
                firedAt = Clock::now();
                ++firings;

                for (auto& a : actions)
                    progress[a.first] = {};
            }
            else
            {
                show.showList->fireCue (show.reset, false);
            }

            stopTimer();
            startTimer (firingShow ? 3000 : 1000);      // the show runs 2.6 s
            firingShow = ! firingShow;
        }

        void tick (Clock::time_point now)
        {
            if (! ticks.empty() && ms (now - ticks.back()) > tickMs + 25.0)
                lateTicks.push_back ({ ms (now - ticks.back()), firings > 0 ? ms (now - firedAt) : -1.0, firingShow });

            ticks.push_back (now);

            if (firings == 0)
                return;

            // A cue's action runs in the first tick that advances it with its pre-wait
            // already counted out (the first tick at all without a pre-wait).
            for (auto& a : actions)
            {
                auto* cue = a.first;
                auto& seen = progress[cue];

                if (! seen.actionSeen && cue->isStarted() && seen.preWaitElapsed >= cue->getPreWait()
                     && (seen.started || cue->getPreWait() == 0))
                {
                    seen.actionSeen = true;
                    a.second.push_back (ms (now - firedAt) - (double) cue->getPreWait());
                }

                seen.started = cue->isStarted();
                seen.preWaitElapsed = cue->getPreWaitElapsed();
            }
        }

        juce::PluginDescription describe (const juce::String& path)
        {
            auto* plugins = dm->getPluginManager();

            for (auto* format : plugins->getFormatManager().getFormats())
            {
                if (format->getName() == "VST3")
                {
                    juce::OwnedArray<juce::PluginDescription> found;
                    plugins->getKnownPluginList().scanAndAddFile (path, false, found, *format);

                    if (! found.isEmpty())
                        return *found[0];
                }
            }

            return {};
        }

        bool openDevice()
        {
            auto& c = *dm->getAudioCore();
            c.getAvailableDeviceTypes();
            c.setCurrentAudioDeviceType ("Virtual", true);

            auto setup = c.getAudioDeviceSetup();
            setup.inputDeviceName = setup.outputDeviceName = "Virtual Stereo";
            setup.inputChannels.clear();
            setup.outputChannels.clear();
            setup.inputChannels.setRange (0, 2, true);
            setup.outputChannels.setRange (0, 2, true);
            setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
            setup.sampleRate = 48000.0;

            const auto error = c.setAudioDeviceSetup (setup, true);

            if (error.isNotEmpty() || dynamic_cast<VirtualAudioDeviceType::Device*> (c.getCurrentAudioDevice()) == nullptr)
            {
                std::fprintf (stderr, "show_tick_bench: the Virtual device did not open: %s\n", error.toRawUTF8());
                return false;
            }

            c.resumeAudio();
            std::printf ("Virtual Stereo at %.0f Hz, %d-sample blocks\n", c.getCurrentAudioDevice()->getCurrentSampleRate(),
                         c.getCurrentAudioDevice()->getCurrentBufferSizeSamples());
            return true;
        }

        const Options options;
        LoopbackMidiPortLayer ports;
        DataModule::Ptr dm;
        juce::File folder;
        ShowProject::Show show;
        ProbeCue* probe = nullptr;
        std::unique_ptr<juce::DocumentWindow> window;

        std::vector<Clock::time_point> ticks;
        struct LateTick { double gap, sinceShow; bool resetFired; };
        std::vector<LateTick> lateTicks;
        std::map<Cue*, std::vector<double>> actions;
        struct Progress { bool started = false, actionSeen = false; juce::int64 preWaitElapsed = 0; };
        std::map<Cue*, Progress> progress;
        Clock::time_point firedAt;
        bool firingShow = true;
        int firings = 0;
    };
}

//==============================================================================
int main (int argc, char** argv)
{
    Options options;

    switch (parseOptions (argc, argv, options))
    {
        case Parsed::help:  return 0;
        case Parsed::bad:   return 2;
        case Parsed::run:   break;
    }

    // Windows on a display without a window manager need JUCE to act as an application.
    return BenchSupport::runWithScratchSettings ("show_tick_bench", true, [&] (const juce::File&)
    {
        int status = 0;

        std::printf ("show_tick_bench: %d logical processors; load average at start: %s\n",
                     juce::SystemStats::getNumCpus(), BenchSupport::loadAverage().toRawUTF8());

        {
            Bench bench (options);

            if (! bench.build())
            {
                status = 1;
            }
            else
            {
                bench.run();
                bench.report();

                if (! bench.sawEveryAction())
                {
                    std::fprintf (stderr, "show_tick_bench: not every action of the show started\n");
                    status = 1;
                }
            }
        }

        std::printf ("load average at the end: %s\n", BenchSupport::loadAverage().toRawUTF8());
        return status;
    });
}
