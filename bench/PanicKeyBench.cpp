// How long the panic key takes from the key press to the Virtual device's first silent
// block, with the program's usual timers running: the main content in a window showing
// the playing list in the live view (its running rows count down, the meters tick), the
// menu bar, the show keys through boxes, the cue-list tick. A thread of its own presses
// GO and then, at a random moment 50 to 300 ms later, Shift+Escape through XTest, as a
// hand does, while the message thread runs the program's own blocking loop; the device's
// thread notes when it began the first silent block. Needs a display; run with --help for
// the options.
//
// With --go-then-panic it presses GO and then the panic 0, 2 and 5 ms apart right after
// the key that opens a box, while the box is being built: the snapshot name box (Ctrl+G),
// "Save Project?" (Ctrl+Q on a changed show), Audio & Midi Options (Ctrl+M) and the Open
// chooser (Ctrl+O). It counts the tries in which the device sounded after the panic (the
// cue GO fired starting after it), those in which GO did nothing at all (neither fired
// nor was typed into the box's field, where a space goes in a box with a field), and those
// in which the box was gone afterwards (answered by a key that was the show's).

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/keysym.h>

#include "BenchProgram.h"
#include "BenchSupport.h"
#include "app/ApplicationCommands.h"
#include "app/ApplicationWindow.h"
#include "app/DialogUserPrompts.h"
#include "app/QvProject.h"
#include "common/OutputWatch.h"
#include "common/XTestInput.h"
#include "cues/AudioCue.h"
#include "cues/AudioCueEngine.h"
#include "cues/CueList.h"
#include "cues/CueListManager.h"
#include "cueui/LiveCueList.h"
#include "engine/AudioCore.h"
#include "engine/Router.h"
#include "ui/MeterUpdater.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
    using BenchSupport::Clock;
    using BenchSupport::ms;
    using BenchSupport::Parsed;

    struct Options
    {
        int panics = 500;
        int blockSize = 128;
        bool goThenPanic = false;
        int tries = 42;         // each box, shared among the three spacings
    };

    Parsed parseOptions (int argc, char** argv, Options& options)
    {
        BenchSupport::CommandLine args ("panic_key_bench", argc, argv);

        while (args.next())
        {
            const auto& arg = args.option();

            if (arg == "--help")
            {
                std::printf ("panic_key_bench [--panics N] [--block-size N] [--quick] [--go-then-panic [--tries N]]\n"
                             "  --panics N       panics timed, 1 to 100000 (default 500)\n"
                             "  --block-size N   the device's block, 64 to 2048 samples (default 128)\n"
                             "  --quick          20 panics: the CTest smoke test\n"
                             "  --go-then-panic  GO and then the panic 0, 2 and 5 ms apart as each box opens\n"
                             "  --tries N        tries of each box for --go-then-panic, 3 to 3000 (default 42)\n");
                return Parsed::help;
            }

            if (arg == "--quick")
            {
                options.panics = 20;
            }
            else if (arg == "--go-then-panic")
            {
                options.goThenPanic = true;
            }
            else if (arg == "--panics")
            {
                if (! args.number (1, 100000, true, options.panics))
                    return args.bad ("--panics needs a whole number, 1 to 100000");
            }
            else if (arg == "--block-size")
            {
                if (! args.blockSize (options.blockSize))
                    return Parsed::bad;
            }
            else if (arg == "--tries")
            {
                if (! args.number (3, 3000, true, options.tries))
                    return args.bad ("--tries must be 3 to 3000");
            }
            else
            {
                return args.bad ("unknown option " + arg);
            }
        }

        return Parsed::run;
    }

    /** The main window's commands as the program's window runs them, and the quit as the
        application asks it (Ctrl+Q closes the project, which asks "Save Project?" for a
        changed show); the rest go on to the main component. */
    struct WindowCommands  : juce::ApplicationCommandTarget
    {
        WindowCommands (QvProject& p, juce::ApplicationCommandTarget& n) : project (p), next (n) {}

        juce::ApplicationCommandTarget* getNextCommandTarget() override     { return &next; }

        void getAllCommands (juce::Array<juce::CommandID>& ids) override
        {
            ApplicationCommands::addApplicationWindowCommands (ids);
            ids.add (juce::StandardApplicationCommandIDs::quit);
        }

        void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
        {
            if (id != juce::StandardApplicationCommandIDs::quit)
            {
                ApplicationCommands::fillCommandInfo (id, info);
                return;
            }

            info.setInfo ("Quit", {}, "Application", 0);
            info.addDefaultKeypress ('q', juce::ModifierKeys::ctrlModifier);
        }

        bool perform (const InvocationInfo& info) override
        {
            if (info.commandID == juce::StandardApplicationCommandIDs::quit)
            {
                project.closeProjectAsync ({}, {});
                return true;
            }

            return ApplicationWindow::performProjectCommand (project, info.commandID);
        }

        QvProject& project;
        juce::ApplicationCommandTarget& next;
    };

    class Bench
    {
    public:
        explicit Bench (const Options& o) : options (o)
        {
            dm = new DataModule();
            dm->getProject()->doCloseProject();
            MeterUpdater::setRunning (true);    // the meters' ticks, as the application runs them
        }

        ~Bench()
        {
            MeterUpdater::setRunning (false);

            if (device != nullptr && dm->getAudioCore()->getCurrentAudioDevice() == device)
                device->setTap (nullptr);

            dm->setUserPrompts (nullptr);

            dm->getProject()->doCloseProject();
            mainWindow.reset();
            dm->getAudioCore()->closeAudioDevice();
            dm = nullptr;
            folder.deleteRecursively();
        }

        bool build()
        {
            if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty() || ! XTestInput::isAvailable())
            {
                std::fprintf (stderr, "panic_key_bench: needs an X display with XTEST\n");
                return false;
            }

            if (! openDevice())
                return false;

            mainWindow = std::make_unique<BenchProgram::MainWindow> (dm.get());

            if (options.goThenPanic)
            {
                // The boxes the show keys reach through, as the program shows them.
                dm->setUserPrompts (&prompts);
                prompts.setMainComponent (&mainWindow->getUi());
                windowCommands = std::make_unique<WindowCommands> (*dm->getProject(), mainWindow->getUi());
                mainWindow->putFirst (*windowCommands);
            }

            folder = juce::File::createTempFile ("panic_key_bench");
            folder.createDirectory();
            const auto sound = folder.getChildFile ("sound.wav");

            if (! BenchSupport::writeToneFile (sound, 0.5, 2, 48000.0))
            {
                std::fprintf (stderr, "panic_key_bench: the sound could not be written\n");
                return false;
            }

            show = dm->getCueListManager()->addNewCueList();
            show->setName ("Show");

            for (int i = 1; i <= 4; ++i)
            {
                auto* cue = dynamic_cast<AudioCue*> (show->addSubCue (std::make_unique<AudioCue>(), -1, false));
                cue->setName ("Sound " + juce::String (i));
                cue->setAudioFile (dm.get(), sound.getFullPathName());
                sounds.add (cue);
            }

            auto& ui = mainWindow->getUi();
            ui.setViewMode (UiComponent::liveCueListViewMode);
            ui.getLiveCueList()->showCueList (show);

            if (! mainWindow->takeKeyboard())
            {
                std::fprintf (stderr, "panic_key_bench: the window never took the keyboard\n");
                return false;
            }

            juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
            return true;
        }

        /** Runs the program's own blocking message loop until the driver is done. */
        void run()
        {
            std::thread driver ([this] { if (options.goThenPanic) driveGoThenPanic(); else drive(); });
            juce::MessageManager::getInstance()->runDispatchLoop();
            driver.join();
        }

        void report() const
        {
            if (options.goThenPanic)
            {
                int tries = 0, after = 0, lost = 0;

                for (auto& box : boxResults)
                {
                    std::printf ("  %s: %d tries, GO fired %d, typed into its field %d, sound after the panic %d, GO lost %d, "
                                 "the box gone %d\n",
                                 box.name, box.tries, box.fired, box.typed, box.soundAfterPanic, box.lost, box.boxGone);
                    tries += box.tries;
                    after += box.soundAfterPanic;
                    lost += box.lost;
                }

                std::printf ("go-then-panic tries %d sound-after-panic %d go-lost %d\n", tries, after, lost);

                if (missed > 0)
                    std::printf ("  %d tries could not be made (a box that did not close, the window without the keyboard)\n", missed);

                return;
            }

            if (latencies.empty())
            {
                std::printf ("no panic was timed\n");
                return;
            }

            auto sorted = latencies;
            std::sort (sorted.begin(), sorted.end());
            const auto at = [&] (double q) { return sorted[(size_t) (q * (double) (sorted.size() - 1))]; };
            const auto over = std::count_if (sorted.begin(), sorted.end(), [] (double l) { return l > 50.0; });

            std::printf ("key press to the first silent block, %d panics (%d-sample blocks, %.1f ms each):\n",
                         (int) sorted.size(), options.blockSize, 1000.0 * options.blockSize / 48000.0);
            std::printf ("  median %.1f ms, 90th percentile %.1f ms, 99th %.1f ms, longest %.1f ms; %d over 50 ms\n",
                         at (0.5), at (0.9), at (0.99), sorted.back(), (int) over);

            if (missed > 0)
                std::printf ("  %d panics or GOs were not heard within 5 s\n", missed);
        }

        bool sawEveryPanic() const
        {
            if (options.goThenPanic)
                return missed == 0 && std::all_of (boxResults.begin(), boxResults.end(),
                                                   [] (const BoxResult& b) { return b.soundAfterPanic == 0 && b.lost == 0 && b.boxGone == 0; });

            return missed == 0 && (int) latencies.size() == options.panics;
        }

    private:
        bool openDevice()
        {
            auto& c = *dm->getAudioCore();
            const auto error = BenchSupport::openVirtualStereo (c, options.blockSize);
            device = dynamic_cast<VirtualAudioDeviceType::Device*> (c.getCurrentAudioDevice());

            if (error.isNotEmpty() || device == nullptr)
            {
                std::fprintf (stderr, "panic_key_bench: the Virtual device did not open: %s\n", error.toRawUTF8());
                return false;
            }

            c.resumeAudio();

            for (int ch = 0; ch < 2; ++ch)
                c.getRouter().setConnection (AudioCueEngine::nodeId, 2, ch, ch, false);

            device->setTap (&watch);
            std::printf ("Virtual Stereo at %.0f Hz, %d-sample blocks\n", device->getCurrentSampleRate(),
                         device->getCurrentBufferSizeSamples());
            return true;
        }

        /** Waits on the driver's thread until the condition holds, 5 s at most. */
        static bool waitFor (const std::function<bool()>& condition)
        {
            const auto end = Clock::now() + std::chrono::seconds (5);

            while (! condition())
            {
                if (Clock::now() > end)
                    return false;

                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }

            return true;
        }

        /** Has the message thread make the cue the next one, and waits until it has. */
        bool setNextCue (AudioCue* cue)
        {
            juce::WaitableEvent done;
            juce::MessageManager::callAsync ([this, cue, &done] { show->setNextCue (cue); done.signal(); });
            return done.wait (5000);
        }

        void drive()
        {
            juce::Random random (1);

            for (int i = 0; i < options.panics && missed == 0; ++i)
            {
                if (! setNextCue (sounds[i % sounds.size()])
                      || ! XTestInput::pressKeys ({ XK_space })
                      || ! waitFor ([this] { return watch.isSounding(); }))
                {
                    ++missed;
                    break;
                }

                std::this_thread::sleep_for (std::chrono::milliseconds (50 + random.nextInt (251)));

                const auto pressed = Clock::now();

                if (! XTestInput::pressKeys ({ XK_Shift_L, XK_Escape })
                      || ! waitFor ([&] { return watch.getSilenceBegan() > pressed; }))
                {
                    ++missed;
                    break;
                }

                latencies.push_back (ms (watch.getSilenceBegan() - pressed));
            }

            juce::MessageManager::getInstance()->stopDispatchLoop();
        }

        /** Runs the function on the message thread and waits for it, 5 s at most. */
        static bool onMessageThread (std::function<void()> f)
        {
            auto done = std::make_shared<juce::WaitableEvent>();
            juce::MessageManager::callAsync ([f = std::move (f), done] { f(); done->signal(); });
            return done->wait (5000);
        }

        struct BoxResult
        {
            const char* name;
            int tries = 0, fired = 0, typed = 0, soundAfterPanic = 0, lost = 0, boxGone = 0;
        };

        /** The window with the keyboard, no box open and the show silent. */
        bool readyForATry()
        {
            for (int i = 0; i < 100; ++i)
            {
                bool ready = false;
                onMessageThread ([&]
                {
                    for (int boxes = 0; boxes < 10; ++boxes)
                        if (auto* modal = juce::Component::getCurrentlyModalComponent())
                            modal->exitModalState (0);

                    dm->getCueListManager()->stopAllAudioCues();
                    auto& window = mainWindow->getWindow();
                    ready = ! watch.isSounding() && ! dm->getProject()->refusesCommands()
                              && window.getPeer() != nullptr && window.getPeer()->isFocused();

                    if (! ready && window.getPeer() != nullptr && ! window.getPeer()->isFocused())
                        window.toFront (true);
                });

                if (ready)
                    return true;

                std::this_thread::sleep_for (std::chrono::milliseconds (50));
            }

            return false;
        }

        void driveGoThenPanic()
        {
            struct Box
            {
                const char* name;
                std::vector<unsigned long> opening;
            };

            const Box boxes[] =
            {
                { "the snapshot name box (Ctrl+G)", { XK_Control_L, XK_g } },
                { "\"Save Project?\" (Ctrl+Q, the show changed)", { XK_Control_L, XK_q } },
                { "Audio & Midi Options (Ctrl+M)", { XK_Control_L, XK_m } },
                { "the Open chooser (Ctrl+O)", { XK_Control_L, XK_o } },
            };

            const auto press = [] (const std::vector<unsigned long>& keys)
            {
                return keys.size() == 2 ? XTestInput::pressKeys ({ keys[0], keys[1] }) : XTestInput::pressKeys ({ keys[0] });
            };

            int n = 0;

            for (auto& box : boxes)
            {
                BoxResult result { box.name };

                for (int t = 0; t < options.tries && missed == 0; ++t, ++n)
                {
                    constexpr int spacings[] = { 0, 2, 5 };
                    const int apartMs = spacings[t % 3];
                    auto* target = sounds[n % sounds.size()];

                    if (! readyForATry()
                          || ! onMessageThread ([&]
                                {
                                    show->setCurrentCue (nullptr);
                                    show->setNextCue (target);
                                    dm->getProject()->setDescription ("changed " + juce::String (n));
                                    dm->getProject()->setChanged();
                                }))
                    {
                        ++missed;
                        break;
                    }

                    // As a hand: the key that opens the box, GO at once, the panic apartMs later.
                    if (! press (box.opening) || ! XTestInput::pressKeys ({ XK_space }))
                    {
                        ++missed;
                        break;
                    }

                    std::this_thread::sleep_for (std::chrono::milliseconds (apartMs));

                    if (! XTestInput::pressKeys ({ XK_Shift_L, XK_Escape }))
                    {
                        ++missed;
                        break;
                    }

                    // Whatever GO fired has sounded by now if it ever does; from here on all is silent.
                    std::this_thread::sleep_for (std::chrono::milliseconds (250));
                    const auto blockLater = watch.getNumBlocks();
                    std::this_thread::sleep_for (std::chrono::milliseconds (400));

                    bool fired = false, typed = false, opened = false;
                    onMessageThread ([&]
                    {
                        fired = show->getCurrentCue() == target;
                        auto* modal = juce::Component::getCurrentlyModalComponent();
                        opened = modal != nullptr;
                        auto* field = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
                        typed = field != nullptr && modal != nullptr && (modal == field || modal->isParentOf (field))
                                  && field->getText().containsChar (' ');
                    });

                    ++result.tries;
                    result.boxGone += opened ? 0 : 1;
                    result.fired += fired ? 1 : 0;
                    result.typed += typed ? 1 : 0;
                    result.lost += (! fired && ! typed) ? 1 : 0;
                    result.soundAfterPanic += watch.isSilentSince (blockLater) ? 0 : 1;
                }

                boxResults.push_back (result);
            }

            readyForATry();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }

        const Options options;
        MeterUpdater meters;
        DataModule::Ptr dm;
        DialogUserPrompts prompts;      // outlives the data module's use of it
        std::unique_ptr<WindowCommands> windowCommands;
        std::unique_ptr<BenchProgram::MainWindow> mainWindow;
        VirtualAudioDeviceType::Device* device = nullptr;
        OutputWatch watch;
        juce::File folder;
        CueList* show = nullptr;
        juce::Array<AudioCue*> sounds;
        std::vector<double> latencies;
        std::vector<BoxResult> boxResults;
        int missed = 0;
    };
}

//==============================================================================
int main (int argc, char** argv)
{
    Options options;

    if (const auto parsed = parseOptions (argc, argv, options); parsed != Parsed::run)
        return BenchSupport::exitCodeOf (parsed);

    // Windows on a display without a window manager need JUCE to act as an application.
    return BenchSupport::runWithScratchSettings ("panic_key_bench", true, [&] (const juce::File&)
    {
        BenchSupport::printLoadAtStart ("panic_key_bench");
        int status = 0;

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

                if (! bench.sawEveryPanic())
                    status = 1;
            }
        }

        BenchSupport::printLoadAtEnd (false);
        return status;
    });
}
