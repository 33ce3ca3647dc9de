// How steadily the cue tick and the message thread run during a show: the show of the
// end-to-end test (two cue lists; a group of an audio cue, a global snapshot cue, a
// plug-in snapshot cue fading over 1 s, a gain fade, a tempo cue and a MIDI send cue; cue
// control cues) and its reset, then a group of 17 audio cues (one more than there are
// players), then an audio cue fired with a 4 s gain fade, played over and over on the
// Virtual device for 60 s, with the cue list shown in a window as a cue-list window holds
// it (toolbar, tree, editor showing the audio cue, status bar), whose running rows repaint
// (when there is a display). A probe cue in a list of its own runs at every tick of the
// cue-list manager's own timer and notes the time; from that come the gaps between ticks,
// how late each action started against its firing plus its pre-wait, and how long the
// 4 s fade took. A probe thread posts a message every millisecond: the longest any waited
// is the longest stall of the message thread. Run with --help for the options.
//
// With --backup it runs only the backup cases instead: shows of P plug-ins whose state is
// N bytes (the test state VST3, "Corvane Test State") or of the test gain VST3, with C audio
// cues, saved; then an unchanged tick, three ticks after an edit each (the longest any of
// them held the message thread, from the probe), the close's check, and the show's open
// and save. The biggest show is also saved with two stored global snapshots, opened and
// compared with what was saved.

#include <juce_gui_basics/juce_gui_basics.h>

#include "BenchProgram.h"
#include "BenchSupport.h"
#include "TestPluginPaths.h"
#include "app/AutoSave.h"
#include "app/ProjectFile.h"
#include "app/QvProject.h"
#include "app/ShowProject.h"
#include "app/UiComponent.h"
#include "cues/AudioCue.h"
#include "cues/AudioCuePlayer.h"
#include "cues/CueFactory.h"
#include "cues/CueList.h"
#include "cues/CueListManager.h"
#include "cueui/CueEditorArea.h"
#include "cueui/CueEditorBase.h"
#include "cueui/CueListComponent.h"
#include "cueui/CueListUi.h"
#include "cueui/CueListUiItem.h"
#include "engine/Identifiers.h"
#include "engine/LoopbackMidiPortLayer.h"
#include "engine/VirtualAudioDeviceType.h"
#include "plugins/PluginManager.h"
#include "snapshots/GlobalSnapshotList.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

namespace
{
    using BenchSupport::Clock;
    using BenchSupport::ms;
    using BenchSupport::Parsed;

    struct Options
    {
        double seconds = 60.0;
        double songMinutes = 5.0;
        bool window = true;
        bool mainWindow = false;
        bool backup = false;
        int backupCase = 0;     // 0: all
    };

    Parsed parseOptions (int argc, char** argv, Options& options)
    {
        BenchSupport::CommandLine args ("show_tick_bench", argc, argv);

        while (args.next())
        {
            const auto& arg = args.option();

            if (arg == "--help")
            {
                std::printf ("show_tick_bench [--seconds S] [--song-minutes M] [--no-window] [--main-window] [--quick] [--backup]\n"
                             "  --seconds S        length of the run, 1 to 3600 (default 60)\n"
                             "  --song-minutes M   length of the sound fired with the fade, 0.05 to 30 (default 5)\n"
                             "  --no-window        no cue-list window, even with a display\n"
                             "  --main-window      the program's main window too (chains, live view, panels)\n"
                             "  --quick            one round of the scenes (12.5 s) with a 30 s song: the CTest smoke test\n"
                             "  --backup           the backup cases alone: a tick's longest hold, the close's check, open and save\n"
                             "  --case N           with --backup: only case N, 1 to 6, in the order listed\n");
                return Parsed::help;
            }

            if (arg == "--case")                { if (! args.number (1, 6, true, options.backupCase))           return args.bad ("--case takes 1 to 6"); }
            else if (arg == "--seconds")        { if (! args.number (1.0, 3600.0, false, options.seconds))      return args.bad ("--seconds takes 1 to 3600"); }
            else if (arg == "--song-minutes")   { if (! args.number (0.05, 30.0, false, options.songMinutes))   return args.bad ("--song-minutes takes 0.05 to 30"); }
            else if (arg == "--no-window")      options.window = false;
            else if (arg == "--main-window")    options.mainWindow = true;
            else if (arg == "--quick")          { options.seconds = 12.5; options.songMinutes = 0.5; }     // one round
            else if (arg == "--backup")         options.backup = true;
            else                                return args.bad ("unknown option " + arg);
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
            dm->getProject()->doCloseProject();
        }

        ~Bench() override
        {
            stopTimer();
            window.reset();
            mainWindow.reset();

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

            const auto hasDisplay = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();

            // The main content makes the global snapshot list, so it comes before the show.
            if (options.mainWindow && hasDisplay)
            {
                mainWindow = std::make_unique<juce::DocumentWindow> ("Corvane 2", juce::Colours::darkgrey, 0, true);
                auto content = std::make_unique<UiComponent> (dm, &commands);
                content->setSize (1280, 760);
                mainWindow->setContentOwned (content.release(), true);
                mainWindow->setUsingNativeTitleBar (false);
                mainWindow->setVisible (true);
            }

            folder = juce::File::createTempFile ("show_tick_bench");
            folder.createDirectory();
            const auto sound = ShowProject::writeSound (folder);
            const auto error = ShowProject::build (*dm, sound, gain, params, 0, show);

            if (error.isNotEmpty())
            {
                std::fprintf (stderr, "show_tick_bench: the show could not be built: %s\n", error.toRawUTF8());
                return false;
            }

            // The sound fired with the fade is a song: stereo at 44.1 kHz, so it resamples.
            const auto song = folder.getChildFile ("song.wav");

            if (! BenchSupport::writeToneFile (song, options.songMinutes, 2, 44100.0))
            {
                std::fprintf (stderr, "show_tick_bench: the song could not be written\n");
                return false;
            }

            if (! addSoundScenes (sound, song))
                return false;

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

            for (auto& scene : scenes)
                for (int i = 0; i < scene.group->getNumSubCues(); ++i)
                    actions[scene.group->getSubCue (i)] = {};

            if (mainWindow != nullptr)
                std::printf ("the main window is shown too (1280 x 760)\n");

            if (options.window && hasDisplay)
            {
                // what a cue-list window holds: toolbar, tree, editor and status bar
                window = std::make_unique<juce::DocumentWindow> ("Show", juce::Colours::darkgrey, 0, true);
                auto content = std::make_unique<CueListComponent> (dm->getCueListManager(), dm.get());
                auto* shown = content.get();
                content->setCueList (show.showList);
                content->setSize (1000, 720);
                window->setContentOwned (content.release(), true);
                window->setUsingNativeTitleBar (false);
                window->setVisible (true);

                // The audio cue fired with the fade is the one the editor shows, as when the
                // operator has just set it up.
                juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
                auto& tree = shown->getTree();

                if (auto* root = tree.getRootCueItem())
                {
                    if (auto* groupItem = root->findItemForCue (soundAndFade))
                        groupItem->setOpen (true);

                    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

                    // as a click on its row selects it and tells the editor
                    if (auto* item = root->findItemForCue (loneSound))
                        item->setSelected (true, true);

                    tree.notifySelectionListeners();
                }

                juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
                auto* edited = shown->getEditorArea().getEditor();
                std::printf ("cue list shown in a 1000 x 720 window (its rows repaint on the 150 ms poll); the editor shows %s\n",
                             edited != nullptr && edited->getCue() == loneSound ? "the audio cue fired with the fade"
                                                                                 : "another cue (the selection failed)");
            }
            else
            {
                std::printf ("the cue list is not shown (--no-window, or no display)\n");
            }

            return true;
        }

        void run()
        {
            stalls.begin();
            runStart = Clock::now();
            timerCallback();

            // The program's own loop, which waits for the next message rather than polling
            // the queue every millisecond; it ends at the end of the run.
            juce::Timer::callAfterDelay ((int) (options.seconds * 1000.0), [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
            juce::MessageManager::getInstance()->runDispatchLoop();
            stopTimer();
            stalls.end();
            runEnd = Clock::now();
        }

        void report() const
        {
            std::vector<double> gaps;

            for (size_t i = 1; i < ticks.size(); ++i)
                gaps.push_back (ms (ticks[i] - ticks[i - 1]));

            const Figures g (gaps);
            const auto lateTicks = std::count_if (gaps.begin(), gaps.end(), [] (double gap) { return gap > tickMs + 25.0; });
            std::printf ("\n%d ticks over %.0f s, %d rounds of the scenes\n", (int) ticks.size(), options.seconds, rounds);
            std::printf ("  gap between ticks: median %.2f ms, p99 %.2f ms, longest %.2f ms (aim 50, at most 75)\n",
                         g.median, g.p99, g.worst);
            std::printf ("  ticks more than 25 ms late: %d\n", (int) lateTicks);

            for (auto& late : this->lateTicks)
                std::printf ("    a gap of %.1f ms, ending %.0f ms after \"%s\" was fired\n", late.gap, late.sinceFiring,
                             late.scene.toRawUTF8());

            const auto all = stalls.figures (runStart, runEnd);
            const auto over = stalls.stallsOver (stallLimitMs, runStart, runEnd);
            std::printf ("\nmessage thread (a message posted every 1 ms, %d of them): longest wait %.1f ms, p99 %.2f ms; "
                         "stalls over %.0f ms: %d (aim none)\n", all.messages, all.longest, all.p99, stallLimitMs, (int) over.size());

            for (auto& stall : over)
            {
                // by the scene fired last before it ended: a firing holds back what was posted just before it
                const auto end = stall.posted + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double, std::milli> (stall.ms));
                const auto* fired = lastFiringBefore (end);
                std::printf ("    %.1f ms (the message thread ran %.1f ms, stood ready %.1f ms, slept the rest), "
                             "ending %.0f ms after \"%s\" was fired\n",
                             stall.ms, stall.ranMs, stall.readyMs, fired != nullptr ? ms (end - fired->at) : -1.0,
                             fired != nullptr ? fired->scene->label : "nothing");

                // where it was meanwhile, in the kernel
                std::map<std::string, int> where;

                for (auto& sample : stalls.samplesBetween (stall.posted, end))
                    ++where[sample.where];

                for (auto& w : where)
                    std::printf ("        %3d x %s\n", w.second, w.first.c_str());
            }

            std::printf ("  the longest wait after each scene, until the next one:\n");

            for (auto& scene : scenes)
            {
                double longest = 0.0, p99 = 0.0;

                for (size_t i = 0; i < firings.size(); ++i)
                {
                    if (firings[i].scene != &scene)
                        continue;

                    // from just before the firing: what was posted then waits for it
                    const auto justBefore = std::chrono::milliseconds (2);
                    const auto to = i + 1 < firings.size() ? firings[i + 1].at - justBefore : runEnd;
                    const auto f = stalls.figures (firings[i].at - justBefore, to);
                    longest = std::max (longest, f.longest);
                    p99 = std::max (p99, f.p99);
                }

                std::printf ("    %-26s longest %6.1f ms, p99 %5.2f ms\n", scene.label, longest, p99);
            }

            std::printf ("\n  how late each action started (tick time - firing - pre-wait):\n");

            for (auto& scene : scenes)
            {
                for (int i = 0; i < scene.group->getNumSubCues(); ++i)
                {
                    auto* cue = scene.group->getSubCue (i);

                    // Of the 17 sounds, the first and the last tell it all.
                    if (&scene == sounds17Scene && i != 0 && i != scene.group->getNumSubCues() - 1)
                        continue;

                    const Figures f (actions.at (cue));
                    std::printf ("    %-5s %-40s pre-wait %4d ms: median %6.2f ms, longest %6.2f ms (%d starts)\n",
                                 cue->getNumber().toRawUTF8(), cue->getDisplayName().substring (0, 40).toRawUTF8(),
                                 (int) cue->getPreWait(), f.median, f.worst, f.count);
                }
            }

            const Figures fade (fadeTimes);
            std::printf ("\n  the %d ms gain fade fired with an audio cue took (its first step to its last tick, %d ticks): "
                         "median %.0f ms, longest %.0f ms (%d fades)\n",
                         (int) fadeMs, (int) (fadeMs / (juce::int64) tickMs), fade.median, fade.worst, fade.count);
            std::printf ("  the 17 sounds: at most %d players sounded at once (of %d)\n", mostSounding, AudioCueEngine::numPlayers);
        }

        bool sawEveryAction() const
        {
            // The 17th sound is refused: the engine has 16 players.
            return std::all_of (actions.begin(), actions.end(), [this] (auto& a) { return ! a.second.empty() || a.first == refusedSound; });
        }

    private:
        static constexpr double tickMs = 50.0;
        static constexpr double stallLimitMs = 50.0;
        static constexpr juce::int64 fadeMs = 4000;

        struct Scene
        {
            const char* label;
            CueGroup* group;
            int nextAfterMs;    // until the next scene
        };

        struct Firing
        {
            const Scene* scene;
            Clock::time_point at;
        };

        /** The two scenes of sound added to the show's list: 17 audio cues fired at once,
            and one audio cue fired with a long gain fade on the bus it plays through. */
        bool addSoundScenes (const juce::File& sound, const juce::File& song)
        {
            auto& list = *show.showList;

            auto addAudio = [&] (CueGroup& group, const juce::String& number, const juce::File& file) -> AudioCue*
            {
                auto* cue = dynamic_cast<AudioCue*> (group.addSubCue (CueFactory::createCue (CueFactory::audioCue), -1, false));

                if (cue != nullptr)
                {
                    cue->setNumber (number);
                    cue->setAudioFile (dm.get(), file.getFullPathName());
                }

                return cue;
            };

            sounds17 = dynamic_cast<CueGroup*> (list.addSubCue (CueFactory::createCue (CueFactory::group), -1, false));
            soundAndFade = dynamic_cast<CueGroup*> (list.addSubCue (CueFactory::createCue (CueFactory::group), -1, false));

            if (sounds17 == nullptr || soundAndFade == nullptr)
                return false;

            sounds17->setNumber ("3");
            sounds17->setName ("17 Sounds");

            for (int i = 1; i <= AudioCueEngine::numPlayers + 1; ++i)
                if ((refusedSound = addAudio (*sounds17, "3." + juce::String (i), sound)) == nullptr)
                    return false;

            soundAndFade->setNumber ("4");
            soundAndFade->setName ("Sound And Fade");
            loneSound = addAudio (*soundAndFade, "4.1", song);
            fade = dynamic_cast<GainChangeCue*> (soundAndFade->addSubCue (CueFactory::createCue (CueFactory::gainChangeCue), -1, false));

            if (loneSound == nullptr || fade == nullptr)
                return false;

            fade->setNumber ("4.2");
            fade->setProcessor (show.bus);
            fade->setInputGain (1.0f);
            fade->setOutputGain (0.7f);
            fade->setFadeTime (fadeMs);

            scenes = { { "Show", show.show, 3000 },
                       { "Reset", show.reset, 1000 },
                       { "17 Sounds", sounds17, 3000 },
                       { "Sound And Fade", soundAndFade, (int) fadeMs + 1000 } };
            sounds17Scene = &scenes[2];
            return true;
        }

        // The scenes in turn, as a remote (OSC, GO) fires them: between ticks.
        void timerCallback() override
        {
            auto& scene = scenes[nextScene];
            firings.push_back ({ &scene, Clock::now() });
            scene.group->getRootCueList()->fireCue (scene.group, false);

            if (nextScene == 0)
                ++rounds;

            for (int i = 0; i < scene.group->getNumSubCues(); ++i)
                progress[scene.group->getSubCue (i)] = {};

            if (scene.group == soundAndFade)
                fadeSeen = {};

            stopTimer();
            startTimer (scene.nextAfterMs);
            nextScene = (nextScene + 1) % scenes.size();
        }

        const Firing* lastFiringBefore (Clock::time_point t) const
        {
            const Firing* last = nullptr;

            for (auto& f : firings)
                if (f.at <= t)
                    last = &f;

            return last;
        }

        void tick (Clock::time_point now)
        {
            if (firings.empty())
                return;

            const auto* fired = &firings.back();

            if (! ticks.empty() && ms (now - ticks.back()) > tickMs + 25.0)
                lateTicks.push_back ({ ms (now - ticks.back()), ms (now - fired->at), fired->scene->label });

            ticks.push_back (now);

            int sounding = 0;

            for (int i = 0; i < AudioCueEngine::numPlayers; ++i)
                if (dm->getAudioCueEngine()->getPlayer (i).isActive())
                    ++sounding;

            mostSounding = std::max (mostSounding, sounding);

            // A cue's action runs in the first tick that advances it with its pre-wait
            // already counted out (the first tick at all without a pre-wait).
            for (int i = 0; i < fired->scene->group->getNumSubCues(); ++i)
            {
                auto* cue = fired->scene->group->getSubCue (i);
                auto& seen = progress[cue];

                if (! seen.actionSeen && cue->isStarted() && seen.preWaitElapsed >= cue->getPreWait()
                     && (seen.started || cue->getPreWait() == 0))
                {
                    seen.actionSeen = true;
                    actions[cue].push_back (ms (now - fired->at) - (double) cue->getPreWait());
                }

                seen.started = cue->isStarted();
                seen.preWaitElapsed = cue->getPreWaitElapsed();
            }

            // The fade: from the tick that runs its first step to the one that ends it.
            if (fired->scene->group == soundAndFade)
            {
                if (! fadeSeen.started && fade->getRunElapsed() > 0)
                {
                    fadeSeen.started = true;
                    fadeSeen.start = now;
                }
                else if (fadeSeen.started && ! fadeSeen.done && fade->isActionDone())
                {
                    fadeSeen.done = true;
                    fadeTimes.push_back (ms (now - fadeSeen.start));
                }
            }
        }

        juce::PluginDescription describe (const juce::String& path)
        {
            return BenchProgram::describePlugin (*dm->getPluginManager(), "VST3", path);
        }

        bool openDevice()
        {
            auto& c = *dm->getAudioCore();
            const auto error = BenchSupport::openVirtualStereo (c, 0, 48000.0, true);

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
        CueGroup* sounds17 = nullptr;
        CueGroup* soundAndFade = nullptr;
        AudioCue* refusedSound = nullptr;
        AudioCue* loneSound = nullptr;
        GainChangeCue* fade = nullptr;
        std::vector<Scene> scenes;
        const Scene* sounds17Scene = nullptr;
        size_t nextScene = 0;
        ProbeCue* probe = nullptr;
        juce::ApplicationCommandManager commands;
        std::unique_ptr<juce::DocumentWindow> mainWindow, window;
        BenchSupport::StallProbe stalls;
        Clock::time_point runStart, runEnd;

        std::vector<Clock::time_point> ticks;
        struct LateTick { double gap, sinceFiring; juce::String scene; };
        std::vector<LateTick> lateTicks;
        std::vector<Firing> firings;
        std::map<Cue*, std::vector<double>> actions;
        struct Progress { bool started = false, actionSeen = false; juce::int64 preWaitElapsed = 0; };
        std::map<Cue*, Progress> progress;
        struct FadeProgress { bool started = false, done = false; Clock::time_point start; };
        FadeProgress fadeSeen;
        std::vector<double> fadeTimes;
        int rounds = 0, mostSounding = 0;
    };

    //==============================================================================
    /** The backup cases: what a tick holds the message thread for, what the close's
        check costs, and what the show's size costs its open and save. */
    class BackupBench
    {
    public:
        struct Case
        {
            int plugins;
            int stateKb;            // 0: the test gain VST3
            int cues;
            int storedSnapshots = 0;
        };

        BackupBench()
        {
            folder = juce::File::createTempFile ("show_backup_bench");
            folder.createDirectory();
            sound = ShowProject::writeSound (folder);
        }

        ~BackupBench()      { folder.deleteRecursively(); }

        bool run (const Case& c)
        {
            DataModule::Ptr dm = new DataModule();
            auto& project = *dm->getProject();
            project.doCloseProject();

            if (dm->getGlobalSnapshotList() == nullptr)
                dm->createGlobalSnapshotList (nullptr);

            auto* plugins = dm->getPluginManager();
            const auto type = BenchProgram::describePlugin (*plugins, "VST3", c.stateKb > 0 ? TestPluginPaths::stateVst3 : TestPluginPaths::gainVst3);

            if (type.name.isEmpty())
            {
                std::fprintf (stderr, "show_tick_bench: the test VST3 was not found (build the testplugins target)\n");
                return false;
            }

            for (int i = 0; i < c.plugins; ++i)
            {
                auto* plugin = dm->loadPlugin (type, 0, true, nullptr);

                if (plugin == nullptr)
                    return fail ("a plug-in did not load");

                // The test state plug-in's state is as many kB as its parameter says.
                if (c.stateKb > 0)
                    plugin->getPlugin()->getParameters()[TestPluginPaths::stateKbParameter]
                        ->setValueNotifyingHost ((float) c.stateKb / (float) TestPluginPaths::stateMaxKb);
            }

            auto* list = dm->getCueListManager()->addNewCueList();
            list->setName ("Show");

            for (int i = 0; i < c.cues; ++i)
                if (auto* cue = dynamic_cast<AudioCue*> (list->addSubCue (CueFactory::createCue (CueFactory::audioCue), -1, false)))
                    cue->setAudioFile (dm.get(), sound.getFullPathName());

            for (int i = 0; i < c.storedSnapshots; ++i)
                dm->getGlobalSnapshotList()->createSnapshot ("Scene " + juce::String (i + 1));

            juce::MemoryBlock oneState;
            plugins->getPlugin (0)->getPlugin()->getStateInformation (oneState);
            const auto stateKb = (double) oneState.getSize() / 1024.0;
            const auto tail = juce::String::formatted (" plugins %d state-kb %.1f cues %d", c.plugins, stateKb, c.cues);

            // What asking every plug-in for its state costs alone, and copying the bytes.
            std::vector<double> asking, copying;
            // The slowest single plug-in's answer to a state request: the floor of any turn.
            double slowestAnswer = 0;

            for (int r = 0; r < 3; ++r)
            {
                auto start = Clock::now();
                juce::OwnedArray<juce::MemoryBlock> states;

                for (int i = 0; i < plugins->getNumPlugins(); ++i)
                {
                    const auto asked = Clock::now();
                    plugins->getPlugin (i)->getPlugin()->getStateInformation (*states.add (new juce::MemoryBlock()));
                    slowestAnswer = std::max (slowestAnswer, ms (Clock::now() - asked));
                }

                asking.push_back (ms (Clock::now() - start));
                start = Clock::now();
                juce::OwnedArray<juce::MemoryBlock> copies;

                for (auto* state : states)
                    copies.add (new juce::MemoryBlock (*state));

                copying.push_back (ms (Clock::now() - start));
            }

            const auto file = folder.getChildFile ("Show.rack2");
            AutoSave::getBackupFolder (file).deleteRecursively();
            file.deleteFile();

            std::vector<double> saves, saveHolds;

            for (int r = 0; r < 3; ++r)
            {
                const auto start = Clock::now();
                stalls.begin();

                if (! BenchProgram::untilAnswered ([&] (auto done) { project.doSaveProject (file, true, false, [done] (juce::Result r) { done (r.wasOk()); }); }))
                    return fail ("the save failed");

                stalls.end();
                saveHolds.push_back (stalls.figures().longest);
                saves.push_back (ms (Clock::now() - start));
            }

            std::printf ("  %s: file %.1f MB; asking every plug-in for its state alone %.1f ms, copying those states %.1f ms\n",
                         describe (c).toRawUTF8(), (double) file.getSize() / (1024.0 * 1024.0),
                         Figures (asking).median, Figures (copying).median);

            // The open of what was saved, which makes it the project's file.
            std::vector<double> opens;
            bool equal = true;
            const auto read = ProjectFile::read (file);

            for (int r = 0; r < (c.storedSnapshots > 0 ? 1 : 3); ++r)
            {
                project.doCloseProject();
                const auto start = Clock::now();

                if (! project.loadProject (file))
                    return fail ("the show did not open");

                while (project.isLoading())
                    juce::MessageManager::getInstance()->runDispatchLoopUntil (2);

                opens.push_back (ms (Clock::now() - start));

                PluginSnapshot::StatePass pass;
                const auto reopened = project.makeStoredTree (pass, QvProject::TreeFor::save);
                // What the show holds: every plug-in's state and snapshot list, the stored
                // snapshots, the current state, the chains and the tempo.
                bool same = plugins->getNumPlugins() == c.plugins;

                for (const auto& type : { IDs::GlobalSnapshots, IDs::GlobalSnapshot, IDs::Chains, IDs::TempoAndSync })
                    same = same && ProjectFile::digestOf (read.tree.getChildWithName (type)) == ProjectFile::digestOf (reopened.getChildWithName (type));

                const auto savedPlugins = read.tree.getChildWithName (IDs::Plugins), openedPlugins = reopened.getChildWithName (IDs::Plugins);
                same = same && savedPlugins.getNumChildren() == openedPlugins.getNumChildren();

                for (int i = 0; same && i < savedPlugins.getNumChildren(); ++i)
                    same = ProjectFile::digestOf (savedPlugins.getChild (i).getChildWithName (IDs::Plugin))
                             == ProjectFile::digestOf (openedPlugins.getChild (i).getChildWithName (IDs::Plugin));

                // Anything else the reopened show writes otherwise, once.
                if (r == 0 && ProjectFile::digestsOf (reopened).whole != ProjectFile::digestsOf (read.tree).whole)
                    for (const auto& child : read.tree)
                        if (const auto other = reopened.getChildWithName (child.getType()); ProjectFile::digestOf (child) != ProjectFile::digestOf (other))
                            printFirstDifference (child, other, "");

                equal = equal && same;
            }

            auto& autoSave = project.getAutoSave();
            const auto backups = [&file] { return AutoSave::findBackups (file).size(); };

            // An edit of a plug-in: its state moves, nothing else does.
            int edits = 0;
            const auto editAPlugin = [&]
            {
                plugins->getPlugin (0)->getPlugin()->getParameters()[0]
                    ->setValueNotifyingHost (0.013f * (float) ++edits);   // never a value it had
            };

            // A show that only stood there: no file.
            runTick (autoSave);
            const bool unchangedWroteNone = backups() == 0;

            std::vector<double> holds, wholeTicks, checks;

            for (int r = 0; r < 3; ++r)
            {
                editAPlugin();
                const auto start = Clock::now();
                holds.push_back (runTick (autoSave));
                wholeTicks.push_back (ms (Clock::now() - start));
            }

            const bool editedWrote = backups() == 3;

            for (int r = 0; r < 3; ++r)
            {
                editAPlugin();
                // The longest the check held the message thread, as the probe saw it.
                stalls.begin();
                const bool changed = BenchProgram::untilAnswered ([&] (auto done) { project.checkForChanges (done); });
                stalls.end();
                checks.push_back (stalls.figures().longest);

                if (! changed)
                    return fail ("an edited show did not count as changed");
            }

            // The tree made in one go from states already captured, as a tick spreads it.
            std::vector<double> lastPasses;

            for (int r = 0; r < 3; ++r)
            {
                PluginSnapshot::StatePass pass;

                for (int i = 0; i < plugins->getNumPlugins(); ++i)
                    pass.capture (*plugins->getPlugin (i));

                const auto start = Clock::now();
                const auto tree = project.makeStoredTree (pass, QvProject::TreeFor::save);
                lastPasses.push_back (ms (Clock::now() - start));
            }

            std::printf ("  the tree of what the model holds made in one go, states captured (a tick spreads it over passes): %.1f ms\n",
                         Figures (lastPasses).median);
            std::printf ("backup-tick longest-ms %.1f close-check-ms %.1f%s save-hold-ms %.1f slowest-answer-ms %.2f\n",
                         Figures (holds).median, Figures (checks).median, tail.toRawUTF8(),
                         Figures (saveHolds).median, slowestAnswer);
            std::printf ("  ticks: longest holds %.1f / %.1f / %.1f ms, each tick %.0f ms to its file's end, %d plug-ins asked;"
                         " an unchanged tick wrote %s; each edited tick wrote one (%s)\n",
                         holds[0], holds[1], holds[2], Figures (wholeTicks).median, autoSave.getNumAskedInLastTick(),
                         unchangedWroteNone ? "no file" : "A FILE", editedWrote ? "yes" : "NO");

            std::printf ("show-size open-ms %.1f save-ms %.1f%s\n", Figures (opens).median, Figures (saves).median, tail.toRawUTF8());
            std::printf ("  opened with %s plug-in states, snapshots, current state, chains and tempo as saved\n",
                         equal ? "the same" : "OTHER");

            project.doCloseProject();
            dm = nullptr;
            return equal && unchangedWroteNone && editedWrote;
        }

        juce::String describe (const Case& c) const
        {
            return juce::String (c.plugins) + (c.stateKb > 0 ? juce::String (" test state VST3 of ")
                                                                  + juce::String (c.stateKb) + " kB"
                                                             : " test gain VST3")
                     + ", " + juce::String (c.cues) + " audio cues"
                     + (c.storedSnapshots > 0 ? ", " + juce::String (c.storedSnapshots) + " stored global snapshots" : juce::String());
        }

    private:
        /** Where two trees first differ, for a show that opened other than it was saved. */
        static void printFirstDifference (const juce::ValueTree& a, const juce::ValueTree& b, const juce::String& path)
        {
            const auto here = path + "/" + a.getType().toString();

            for (int i = 0; i < juce::jmax (a.getNumChildren(), b.getNumChildren()); ++i)
            {
                const auto x = a.getChild (i), y = b.getChild (i);

                if (! x.isValid() || ! y.isValid() || ProjectFile::digestOf (x) != ProjectFile::digestOf (y))
                {
                    if (x.isValid() && y.isValid() && x.getType() == y.getType())
                        return printFirstDifference (x, y, here);

                    std::printf ("  after the open, %s child %d differs\n", here.toRawUTF8(), i);
                    return;
                }
            }

            for (int i = 0; i < a.getNumProperties(); ++i)
            {
                const auto name = a.getPropertyName (i);

                if (! ProjectFile::isNoEdit (a, name) && ! (a[name] == b[name]))
                    std::printf ("  after the open the show writes %s \"%s\" otherwise: %s / %s\n", here.toRawUTF8(), name.toString().toRawUTF8(),
                                 a[name].toString().substring (0, 40).toRawUTF8(), b[name].toString().substring (0, 40).toRawUTF8());
            }
        }

        /** Starts a tick as the timer does and runs the loop until its file is written;
            the longest any probe message waited meanwhile. */
        double runTick (AutoSave& autoSave)
        {
            stalls.begin();
            bool started = false;
            juce::MessageManager::callAsync ([&] { autoSave.timerCallback(); started = true; });

            while (! started || autoSave.isTickRunning())
                juce::MessageManager::getInstance()->runDispatchLoopUntil (2);

            // The outcome's message.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            stalls.end();
            return stalls.figures().longest;
        }

        static bool fail (const char* what)
        {
            std::fprintf (stderr, "show_tick_bench: %s\n", what);
            return false;
        }

        juce::File folder, sound;
        BenchSupport::StallProbe stalls;
    };

    int runBackupCases (int onlyCase)
    {
        const BackupBench::Case cases[] = { { 200, 1024, 2000 }, { 50, 100, 500 }, { 10, 10, 100 },
                                            { 200, 0, 2000 }, { 50, 0, 500 }, { 200, 1024, 2000, 2 } };
        BackupBench bench;
        int status = 0;

        for (int i = 0; i < (int) std::size (cases); ++i)
        {
            const auto& c = cases[i];

            if (onlyCase != 0 && onlyCase != i + 1)
                continue;

            std::printf ("%s:\n", bench.describe (c).toRawUTF8());
            std::fflush (stdout);

            if (! bench.run (c))
                status = 1;

            std::fflush (stdout);
        }

        return status;
    }
}

//==============================================================================
int main (int argc, char** argv)
{
    Options options;

    if (const auto parsed = parseOptions (argc, argv, options); parsed != Parsed::run)
        return BenchSupport::exitCodeOf (parsed);

    // Windows on a display without a window manager need JUCE to act as an application.
    return BenchSupport::runWithScratchSettings ("show_tick_bench", true, [&] (const juce::File&)
    {
        int status = 0;

        BenchSupport::printLoadAtStart ("show_tick_bench");

        if (options.backup)
        {
            status = runBackupCases (options.backupCase);
        }
        else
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

        BenchSupport::printLoadAtEnd (false);
        return status;
    });
}
