// How long the first GO of a freshly opened show takes from its key to the sound at the
// device. The show: eight stems, three WAV, three FLAC and two Ogg Vorbis files of 30 s,
// fired together by one "Fire all" group through a chain to the Virtual device's outputs.
// Each run is a program of its own, started fresh: it opens the show as the program does
// (the main window and its timers, the show keys through boxes, GO on space), shows it in
// the live view and in the list's own window, waits a while as an operator does, and
// presses space through XTest; the device's thread notes when the first block with sound
// began. Each run also says when the key reached the
// window, when GO was invoked, how many stems were still being opened then, and the
// message thread's longest stall between the key and the sound (and where it was, when a
// stall was long). Needs a display; run with --help for the options.

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/keysym.h>

#include "BenchProgram.h"
#include "BenchSupport.h"
#include "app/QvProject.h"
#include "common/XTestInput.h"
#include "cues/AudioCue.h"
#include "cues/AudioCueEngine.h"
#include "cues/CueFactory.h"
#include "cues/CueGroup.h"
#include "cues/CueList.h"
#include "cues/CueListManager.h"
#include "cueui/CueListWindowManager.h"
#include "cueui/LiveCueList.h"
#include "engine/AudioCore.h"
#include "engine/ChainManager.h"
#include "engine/ProcessorChain.h"
#include "engine/SettingsFolder.h"
#include "engine/Router.h"
#include "engine/VirtualAudioDeviceType.h"
#include "ui/MeterUpdater.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
    using BenchProgram::untilAnswered;
    using BenchSupport::Clock;
    using BenchSupport::ms;
    using BenchSupport::Parsed;
    using BenchSupport::pump;
    // The stems are written at this rate and block lengths in ms are worked out from it. The
    // heading that runAll prints has 48000 in its text, so a change here needs one there too.
    constexpr double rate = 48000.0;
    // Also the size of the format table in writeShow, which has to name a format for each stem.
    // The counts per format in runAll's heading are fixed text.
    constexpr int stems = 8;

    // main picks its mode from the two files: writeShowTo is looked at first, then oneRunOf, and
    // with both empty the program is the parent that starts the runs.
    struct Options
    {
        int runs = 20;
        int blockSize = 256;
        juce::File oneRunOf;        // a child's run: the project it opens
        juce::File writeShowTo;     // only writes the show and its settings there, for the program
        int waitAfterOpenMs = 1000;
        int startRate = 48000;      // a child's device before it opens the show
    };

    // Options are applied in the order given, so a later one wins: "--quick --runs 10" makes 10
    // runs, "--runs 10 --quick" makes 3. A result other than Parsed::run ends the program in main.
    Parsed parseOptions (int argc, char** argv, Options& options)
    {
        BenchSupport::CommandLine args ("first_go_bench", argc, argv);

        while (args.next())
        {
            const auto& arg = args.option();

            if (arg == "--help")
            {
                std::printf ("first_go_bench [--runs N] [--block-size N] [--quick] [--write-show DIR]\n"
                             "  --runs N         fresh starts, each with its first GO, 1 to 1000 (default 20)\n"
                             "  --block-size N   the device's block, 64 to 2048 samples (default 256)\n"
                             "  --quick          3 runs: the CTest smoke test\n"
                             "  --write-show DIR only writes the show into DIR, with the device settings and GO on\n"
                             "                   space for the program (first_go_program.sh)\n");
                return Parsed::help;
            }

            if (arg == "--quick")
            {
                options.runs = 3;
            }
            else if (arg == "--one" || arg == "--write-show")
            {
                // The value is checked for before it is read. A relative path is then resolved
                // against the working directory, while an absolute one comes through getChildFile
                // unchanged.
                if (! args.hasValue())
                    return args.bad (arg + " needs a value");

                (arg == "--one" ? options.oneRunOf : options.writeShowTo) = juce::File::getCurrentWorkingDirectory().getChildFile (args.value());
                args.take();
            }
            else if (arg == "--runs")
            {
                if (! args.number (1, 1000, true, options.runs))
                    return args.bad ("--runs must be 1 to 1000");
            }
            else if (arg == "--block-size")
            {
                if (! args.blockSize (options.blockSize))
                    return Parsed::bad;
            }
            else if (arg == "--start-rate" || arg == "--wait-after-open")
            {
                // runAll puts these two on the command line of each child. A start rate given to
                // the parent is handed on, but the wait is chosen anew for each run.
                int n = 0;

                if (! args.number (0, 999999, true, n))
                    return args.bad (arg + " needs a whole number");

                // Only 44100 is taken as another rate; a value such as 96000 falls back to 48000.
                // The wait is held to at most a minute.
                if (arg == "--start-rate")
                    options.startRate = n == 44100 ? 44100 : 48000;
                else
                    options.waitAfterOpenMs = juce::jlimit (0, 60000, n);
            }
            else
            {
                return args.bad ("unknown option " + arg);
            }
        }

        return Parsed::run;
    }

    /** The device's thread notes when the first block with sound began, after it is armed. */
    struct FirstSound  : VirtualAudioDeviceType::Device::Tap
    {
        // Leaves the input buffers as they are, since the show plays from files.
        void fillInputs (float* const*, int, int) override {}

        // Called on the device's thread while the message thread and the key's thread use the same
        // object, so what they share is atomic.
        void outputsRendered (const float* const* outputs, int numOutputs, int numSamples) override
        {
            // Taken before the samples are searched, so the search adds nothing to the measured
            // time.
            const auto startedAt = Clock::now().time_since_epoch().count();

            // Sound before arming is ignored, and once a time is stored later blocks cannot
            // overwrite it.
            if (! armed.load() || heard.load() != 0)
                return;

            // Any sample that is not exactly zero counts as sound, however quiet. What is kept is
            // the block's time and not the sample's: with 256 samples at 48000 Hz, a sound
            // starting at the block's end is up to 5.3 ms later than its block's start.
            for (int c = 0; c < numOutputs; ++c)
                for (int i = 0; i < numSamples; ++i)
                    if (outputs[c][i] != 0.0f)
                    {
                        heard.store (startedAt);
                        return;
                    }
        }

        // Means something only once wasHeard() is true, because a stored 0 stands for "nothing
        // yet".
        Clock::time_point heardAt() const   { return Clock::time_point (Clock::duration (heard.load())); }
        bool wasHeard() const               { return heard.load() != 0; }

        std::atomic<bool> armed { false };
        std::atomic<Clock::rep> heard { 0 };
    };

    // Prints the reason and gives false when the device does not open; audio is resumed only after
    // it did. Without a deviceRate it opens at the show's own rate.
    bool openVirtualDevice (AudioCore& core, int blockSize, double deviceRate = rate)
    {
        if (const auto error = BenchSupport::openVirtualStereo (core, blockSize, deviceRate); error.isNotEmpty())
        {
            std::fprintf (stderr, "first_go_bench: the Virtual device did not open: %s\n", error.toRawUTF8());
            return false;
        }

        core.resumeAudio();
        return true;
    }

    /** A stem of 30 s in the format, a tone of its own under a swell. */
    bool writeStem (const juce::File& file, juce::AudioFormat& format, int index)
    {
        // A FileOutputStream appends to a file that exists, so an old stem has to go first or the
        // new one would be written behind it.
        file.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (file);

        if (! stream->openedOk())
            return false;

        // 16 bits where the format offers them, else 0. The quality is the middle entry of the
        // format's list, so index 5 of ten, and 0 for a format without a list.
        const auto bits = format.getPossibleBitDepths().contains (16) ? 16 : 0;
        const auto quality = format.getQualityOptions().size() > 0 ? format.getQualityOptions().size() / 2 : 0;
        // The writer owns the stream only if it could be created. Until that is known the
        // unique_ptr keeps it, so a failed createWriterFor does not leak it.
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), rate, 2, bits, {}, quality));

        if (writer == nullptr)
            return false;

        // The writer deletes the stream from here on; without the release it would be deleted
        // twice.
        stream.release();
        // 30 s are 1,440,000 samples, which is exactly 30 blocks of 48000. The loop writes whole
        // blocks only, so a length that is no multiple of the block would be rounded up.
        const auto total = (int) (30.0 * rate);
        juce::AudioBuffer<float> block (2, 48000);

        for (int done = 0; done < total; done += block.getNumSamples())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block.getNumSamples(); ++i)
                {
                    // Time runs from the start of the file and not of the block, so the tone has
                    // no jump where two blocks meet.
                    const auto t = (double) (done + i) / rate;
                    // The swell moves the peak between 0.5 * 0.2 = 0.1 and 0.5 * 1.0 = 0.5, so a
                    // stem by itself stays well inside full scale. The first stem (index 0) has
                    // 110 Hz on the left and 111 Hz on the right, the eighth 495 and 496 Hz.
                    block.setSample (c, i, (float) (0.5 * (0.6 + 0.4 * std::sin (t * 0.7 + c))
                                                        * std::sin (juce::MathConstants<double>::twoPi * (110.0 + 55.0 * index + c) * t)));
                }

            if (! writer->writeFromAudioSampleBuffer (block, 0, block.getNumSamples()))
                return false;
        }

        return true;
    }

    /** Writes the stems and the show into the folder; the show's file, or none. */
    juce::File writeShow (const juce::File& folder, int blockSize)
    {
        juce::WavAudioFormat wav;
        juce::FlacAudioFormat flac;
        juce::OggVorbisAudioFormat ogg;
        // The formats take turns, and the entry's place is the stem's number less one: "Stem 1" is
        // a WAV, "Stem 2" a FLAC, "Stem 3" an Ogg Vorbis file.
        juce::AudioFormat* formats[stems] = { &wav, &flac, &ogg, &wav, &flac, &ogg, &wav, &flac };
        juce::Array<juce::File> files;

        for (int i = 0; i < stems; ++i)
        {
            // The name starts with "Stem " because runAll finds the files again by that pattern.
            const auto file = folder.getChildFile ("Stem " + juce::String (i + 1) + formats[i]->getFileExtensions()[0]);

            if (! writeStem (file, *formats[i], i))
            {
                std::fprintf (stderr, "first_go_bench: %s could not be written\n", file.getFullPathName().toRawUTF8());
                return {};
            }

            files.add (file);
        }

        DataModule::Ptr dm (new DataModule());
        BenchProgram::Prompts prompts;
        // The name that the save further down gets from the prompts, so no dialog has to be
        // answered by hand.
        prompts.fileToSave = folder.getChildFile ("First GO.rack2");
        dm->setUserPrompts (&prompts);
        auto& core = *dm->getAudioCore();

        if (! openVirtualDevice (core, blockSize))
            return {};

        // Audio Cues 1-2 -> chain "Stems" -> outputs 1-2.
        auto& router = core.getRouter();
        auto* chain = core.getChainManager().createChain ("Stems");

        // A chain that could not be created skips the loop here and is reported as a failure
        // together with the group below.
        for (int c = 0; c < 2 && chain != nullptr; ++c)
        {
            // For each of the two channels the old connections are removed before the new ones are
            // set, so the disconnects cannot take away what was just connected.
            router.disconnectInput (chain->getId(), c, false);
            router.disconnectOutput (chain->getId(), c, true, false);
            router.setConnection (AudioCueEngine::nodeId, chain->getId(), c, c, false);
            router.setConnection (chain->getId(), 2, c, c, true);
        }

        auto* show = dm->getCueListManager()->addNewCueList();
        show->setName ("Show");
        auto* group = dynamic_cast<CueGroup*> (show->addSubCue (CueFactory::createCue (CueFactory::group), -1, false));

        if (chain == nullptr || group == nullptr)
            return {};

        group->setName ("Stems");
        group->setGroupMode (false);

        for (auto& file : files)
            if (auto* stem = dynamic_cast<AudioCue*> (group->addSubCue (CueFactory::createCue (CueFactory::audioCue), -1, false)))
                stem->setAudioFile (dm.get(), file.getFullPathName());

        pump (500);
        // The save reports through a callback; untilAnswered turns that into a plain result. It is
        // kept in a variable because the project is closed before the function returns it.
        const auto saved = untilAnswered ([&dm] (auto done) { dm->getProject()->saveProjectAs (done); });
        dm->getProject()->doCloseProject();
        // The prompts are a local object, so the module must let go of them before they go out of
        // scope.
        dm->setUserPrompts (nullptr);
        core.closeAudioDevice();
        // An empty File stands for failure, and both callers compare with that.
        return saved ? prompts.fileToSave : juce::File();
    }

    //==============================================================================
    /** One fresh start: opens the show, waits, presses GO and prints what it saw. */
    class OneRun  : private juce::KeyListener,
                    private juce::ApplicationCommandManagerListener
    {
    public:
        explicit OneRun (const Options& o) : options (o)
        {
            dm = new DataModule();
            dm->setUserPrompts (&prompts);
            MeterUpdater::setRunning (true);
        }

        // Takes things down in order: first what calls into this object, then the project while
        // its window still exists, then the window, the device and at last the module.
        ~OneRun() override
        {
            MeterUpdater::setRunning (false);

            // The device's thread calls into firstSound, so the tap is removed while that member
            // is still alive. The cast gives null if no such device is open, as after an early
            // failure in run().
            if (auto* device = dynamic_cast<VirtualAudioDeviceType::Device*> (dm->getAudioCore()->getCurrentAudioDevice()))
                device->setTap (nullptr);

            if (mainWindow != nullptr)
                mainWindow->getCommands().removeListener (this);

            dm->getProject()->doCloseProject();
            // The project lets go of the UI before the window that holds it is destroyed in the
            // next step.
            dm->getProject()->setUiComponent (nullptr);
            mainWindow.reset();
            dm->getAudioCore()->closeAudioDevice();
            dm->setUserPrompts (nullptr);
            dm = nullptr;
        }

        // False means that the run could not be set up, which becomes exit status 1 and stops the
        // parent's series. A GO that was never heard is a valid outcome: it prints "missed" and
        // returns true.
        bool run()
        {
            if (! openVirtualDevice (*dm->getAudioCore(), options.blockSize, options.startRate))
                return false;

            mainWindow = std::make_unique<BenchProgram::MainWindow> (dm.get());
            auto& ui = mainWindow->getUi();
            // Set before the project opens, so the open happens with the UI in place as in the
            // program.
            dm->getProject()->setUiComponent (&ui);
            mainWindow->getCommands().addListener (this);
            mainWindow->getWindow().addKeyListener (this);      // asked first: the one added last is

            const auto openStarted = Clock::now();

            if (! untilAnswered ([this] (auto done) { dm->getProject()->openProject (options.oneRunOf, done); }))
            {
                std::fprintf (stderr, "first_go_bench: the show did not open\n");
                return false;
            }

            const auto openMs = ms (Clock::now() - openStarted);
            // Looked up only after the open, so that the tap goes to the device in use with the
            // show and not to one opened before it.
            auto* device = dynamic_cast<VirtualAudioDeviceType::Device*> (dm->getAudioCore()->getCurrentAudioDevice());

            if (device == nullptr || dm->getCueListManager()->getArmedCueList() == nullptr)
            {
                std::fprintf (stderr, "first_go_bench: the show opened without its device or an armed list\n");
                return false;
            }

            device->setTap (&firstSound);

            // The show as an operator watches it: the live view and the list's own window.
            auto* list = dm->getCueListManager()->getArmedCueList();
            ui.setViewMode (UiComponent::liveCueListViewMode);
            ui.getLiveCueList()->showCueList (list);
            ui.getCueListWindowManager()->openWindowForList (list);

            // X sends key events to the window with the focus, so without it the space would go
            // elsewhere and the run would count as missed.
            if (! mainWindow->takeKeyboard())
            {
                std::fprintf (stderr, "first_go_bench: the window never took the keyboard\n");
                return false;
            }

            // The wait counts from the start of the open, so the open, the views and taking the
            // keyboard come off it. With 1000 ms asked for and 400 used, 600 are left; with 0 the
            // key follows at once.
            const auto waitLeft = options.waitAfterOpenMs - (int) ms (Clock::now() - openStarted);

            if (waitLeft > 0)
                pump (waitLeft);

            // Armed only after the wait and before the key's thread starts, so nothing played
            // earlier can be taken for the GO's sound.
            firstSound.armed = true;
            stalls.begin();

            // The key, from a thread of its own, while the message thread runs its own loop.
            std::thread driver ([this]
            {
                // A plain member written on this thread. The message thread reads it only after
                // join(), which makes the write visible there.
                pressed = Clock::now();
                const auto sent = XTestInput::pressKeys ({ XK_space });
                const auto end = Clock::now() + std::chrono::seconds (5);

                // Polling every 200 microseconds only decides when the run ends, since the time of
                // the sound comes from the device's thread. If the key could not be sent, the loop
                // is skipped and the run ends as missed.
                while (sent && ! firstSound.wasHeard() && Clock::now() < end)
                    std::this_thread::sleep_for (std::chrono::microseconds (200));

                // The stop is posted as a message, so it is carried out on the message thread, and
                // waits in the queue should the loop not have begun yet.
                juce::MessageManager::callAsync ([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
            });

            // Blocks here until the posted stop arrives. The key, the GO and the timers are
            // handled inside this loop, as in the running program.
            juce::MessageManager::getInstance()->runDispatchLoop();
            driver.join();
            stalls.end();

            if (! firstSound.wasHeard())
            {
                std::printf ("RESULT missed open=%.1f\n", openMs);
                return true;
            }

            const auto heard = firstSound.heardAt();
            const auto stall = stalls.figures (pressed, heard);
            juce::String where;

            // Lists each place once. The test is for contained text, so a place whose name is part
            // of what is already listed is left out as well.
            for (auto& sample : stalls.samplesBetween (pressed, heard))
                if (! where.contains (sample.where))
                    where << (where.isEmpty() ? "" : "; ") << sample.where;

            // runAll reads this line by its names, each with a space before it and "=" after it.
            // "where" has to stay last because its text may contain spaces. A key or GO that was
            // not seen is printed as -1.
            std::printf ("RESULT sound=%.1f key=%.1f go=%.1f open=%.1f opening=%d stall=%.1f where=%s\n",
                         ms (heard - pressed), keyAt.load() != 0 ? ms (Clock::time_point (Clock::duration (keyAt.load())) - pressed) : -1.0,
                         goAt.load() != 0 ? ms (Clock::time_point (Clock::duration (goAt.load())) - pressed) : -1.0,
                         openMs, openingAtGo, stall.longest, where.isEmpty() ? "-" : where.toRawUTF8());
            return true;
        }

    private:
        // Notes the first space only and returns false, so the key travels on to the handlers that
        // turn it into a GO.
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override
        {
            if (key == juce::KeyPress (juce::KeyPress::spaceKey) && keyAt.load() == 0)
                keyAt = Clock::now().time_since_epoch().count();

            return false;
        }

        // Called for each command the manager invokes; only the first GO is noted. JUCE tells its
        // listeners before it runs the command, so the players are counted as they were just
        // before the GO took effect.
        void applicationCommandInvoked (const juce::ApplicationCommandTarget::InvocationInfo& info) override
        {
            if (info.commandID != CommandIDs::fireNextCue || goAt.load() != 0)
                return;

            // Stored before the count below, so going through the players does not delay the noted
            // time.
            goAt = Clock::now().time_since_epoch().count();

            // The stems' files still being opened when the GO came.
            if (auto* engine = dm->getAudioCueEngine())
                for (int i = 0; i < AudioCueEngine::numPlayers; ++i)
                    if (engine->getPlayer (i).isOpening())
                        ++openingAtGo;
        }

        void applicationCommandListChanged() override {}

        const Options options;
        MeterUpdater meters;
        // Declared before the module, so it is destroyed after it.
        BenchProgram::Prompts prompts;
        DataModule::Ptr dm;
        std::unique_ptr<BenchProgram::MainWindow> mainWindow;
        FirstSound firstSound;
        BenchSupport::StallProbe stalls;
        Clock::time_point pressed;
        // 0 means "not yet" in both, which is also how the handlers recognise the first event.
        std::atomic<Clock::rep> keyAt { 0 }, goAt { 0 };
        int openingAtGo = 0;
    };

    //==============================================================================
    struct RunResult
    {
        // What the parent keeps of one child's RESULT line. Times are in ms, with sound, key and
        // go counted from the key press; a missed run leaves those at 0.
        bool heard = false, cold = false;
        double sound = 0, key = 0, go = 0, open = 0, stall = 0;
        int opening = 0;
        juce::String where;
        int waitedMs = 0;
    };

    double valueOf (const juce::String& line, const char* name)
    {
        // The space and the "=" around the name keep "open" from matching "opening=". In "RESULT
        // sound=41.5 key=2.0" the name "sound" gives 41.5; a name that is absent gives 0.
        return line.fromFirstOccurrenceOf (juce::String (" ") + name + "=", false, false).upToFirstOccurrenceOf (" ", false, false).getDoubleValue();
    }

    /** Runs each fresh start as a program of its own and prints what they saw. */
    int runAll (const Options& options, const juce::File& home, const char* self)
    {
        const auto folder = home.getChildFile ("show");
        folder.createDirectory();
        const auto project = writeShow (folder, options.blockSize);

        if (project == juce::File())
        {
            std::fprintf (stderr, "first_go_bench: the show could not be written\n");
            return 1;
        }

        std::printf ("%d stems (3 WAV, 3 FLAC, 2 Ogg, 30 s each) in one \"Fire all\" group through a chain; "
                     "Virtual Stereo at 48000 Hz, %d-sample blocks (%.1f ms)\n",
                     stems, options.blockSize, 1000.0 * options.blockSize / rate);

        std::vector<RunResult> results;
        // A fixed seed, so each series of runs has the same waits and two series can be compared.
        juce::Random random (7);
        // The pattern leaves out the project file, which lies in the same folder.
        const auto stemFiles = folder.findChildFiles (juce::File::findFiles, false, "Stem *");

        for (int r = 0; r < options.runs; ++r)
        {
            // Every other start finds the stems on the disk only.
            const auto cold = r % 2 == 1;

            // Done before each cold start, because the run before it has read the files into
            // memory again.
            if (cold)
                for (auto& f : stemFiles)
                    BenchSupport::dropFromPageCache (f);

            // As an operator does: GO at once (one start in four, warm and cold in turn) or
            // anywhere up to a few seconds after the show opened.
            RunResult result;
            result.cold = cold;
            // In each four runs the first two wait 0 ms and the other two 200 to 2999 ms. As cold
            // alternates with every run, both kinds of wait get a warm and a cold start.
            result.waitedMs = r % 4 < 2 ? 0 : 200 + random.nextInt (2800);
            juce::ChildProcess child;
            // Given as separate arguments and not as one string, because the project's path has a
            // space in its name.
            const juce::StringArray command { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                              "--one", project.getFullPathName(), "--block-size", juce::String (options.blockSize),
                                              "--wait-after-open", juce::String (result.waitedMs),
                                              "--start-rate", juce::String (options.startRate) };

            if (! child.start (command))
            {
                std::fprintf (stderr, "first_go_bench: %s could not be started\n", self);
                return 1;
            }

            // Returns when the child has ended, so the exit code can be asked for afterwards. It
            // holds the child's error output too, which is why the RESULT line is searched for and
            // a failed run prints the whole text.
            const auto output = child.readAllProcessOutput();
            const auto line = juce::StringArray::fromLines (output).joinIntoString ("\n").fromFirstOccurrenceOf ("RESULT ", true, false)
                                                                   .upToFirstOccurrenceOf ("\n", false, false);

            // A child that failed ends the series at once, since its figures would be missing; a
            // missed sound does not come here.
            if (child.getExitCode() != 0 || line.isEmpty())
            {
                std::printf ("  run %2d: failed\n%s\n", r + 1, output.toRawUTF8());
                return 1;
            }

            result.heard = ! line.contains ("missed");
            result.sound = valueOf (line, "sound");
            result.key = valueOf (line, "key");
            result.go = valueOf (line, "go");
            result.open = valueOf (line, "open");
            result.stall = valueOf (line, "stall");
            result.opening = (int) valueOf (line, "opening");
            // Taken up to the end of the line and not by valueOf, which would stop at the first
            // space.
            result.where = line.fromFirstOccurrenceOf (" where=", false, false);

            if (result.heard)
                std::printf ("  run %2d (%s): GO %4d ms after the open (which took %.0f ms): key to sound %6.1f ms "
                             "(key read %.1f, GO invoked %.1f, %d stems still opening); longest message-thread stall %.1f ms%s\n",
                             r + 1, cold ? "cold" : "warm", result.waitedMs, result.open, result.sound, result.key, result.go, result.opening, result.stall,
                             result.where != "-" ? (" in " + result.where).toRawUTF8() : "");
            else
                std::printf ("  run %2d: GO %4d ms after the open: not heard within 5 s\n", r + 1, result.waitedMs);

            results.push_back (result);
        }

        int missed = 0, over = 0;

        for (const auto* which : { "warm", "cold", "all" })
        {
            std::vector<double> sorted;
            int starts = 0;

            for (auto& r : results)
            {
                // "all" lets every run through; otherwise a run counts if its cold flag agrees
                // with the group's name.
                if (juce::String (which) != "all" && r.cold != (juce::String (which) == "cold"))
                    continue;

                ++starts;

                if (r.heard)
                    sorted.push_back (r.sound);
            }

            if (sorted.empty())
                continue;

            // Sorting puts the longest time last and the median in the middle. With an even number
            // the upper of the two middle values is taken: of 20 times, index 10, the eleventh.
            std::sort (sorted.begin(), sorted.end());
            missed = starts - (int) sorted.size();
            // Strictly more than 100 ms, so a time of exactly 100.0 is not counted.
            over = (int) std::count_if (sorted.begin(), sorted.end(), [] (double v) { return v > 100.0; });
            std::printf ("first GO, key to sound, %s (%d fresh starts): median %.1f ms, longest %.1f ms; %d over 100 ms, %d not heard\n",
                         which, starts, sorted[sorted.size() / 2], sorted.back(), over, missed);
        }

        return missed == 0 && over == 0 ? 0 : 1;
    }
}

//==============================================================================
int main (int argc, char** argv)
{
    Options options;

    // Comes before the display is looked for, so --help works without one.
    if (const auto parsed = parseOptions (argc, argv, options); parsed != Parsed::run)
        return BenchSupport::exitCodeOf (parsed);

    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        std::fprintf (stderr, "first_go_bench: needs an X display with XTEST\n");
        return 1;
    }

    // Windows on a display without a window manager need JUCE to act as an application.
    return BenchSupport::runWithScratchSettings ("first_go_bench", true, [&] (const juce::File& home)
    {
        // A display can be there without the XTEST extension, so this is asked separately, before
        // any show is written.
        if (! XTestInput::isAvailable())
        {
            std::fprintf (stderr, "first_go_bench: needs an X display with XTEST\n");
            return 1;
        }

        if (options.writeShowTo != juce::File())
        {
            options.writeShowTo.createDirectory();
            const auto project = writeShow (options.writeShowTo, options.blockSize);
            // The device settings lie in the scratch folder, so they are copied next to the show
            // for the program to use. If the show could not be written, the copy is not tried.
            const auto devices = getSettingsFile ("AudioMidiSettings.xml");

            if (project == juce::File() || ! devices.copyFileTo (options.writeShowTo.getChildFile (devices.getFileName())))
                return 1;

            // GO on space, as the operator maps it; the program's other keys as they are.
            juce::XmlElement keys ("KEYMAPPINGS");
            // Makes JUCE's KeyPressMappingSet begin with the default keys and add the mapping
            // below, instead of knowing that one alone.
            keys.setAttribute ("basedOnDefaults", true);
            auto* go = keys.createNewChildElement ("MAPPING");
            // KeyPressMappingSet reads the command's number back as hexadecimal, and the key from
            // its text description.
            go->setAttribute ("commandId", juce::String::toHexString (CommandIDs::fireNextCue));
            go->setAttribute ("description", "Fire Next Cue");
            go->setAttribute ("key", juce::KeyPress (juce::KeyPress::spaceKey).getTextDescription());
            return keys.writeTo (options.writeShowTo.getChildFile ("KeyCommands.xml")) ? 0 : 1;
        }

        // The child's mode. The OneRun object lives inside this block, so the whole show is taken
        // down before the scratch settings are done with.
        if (options.oneRunOf != juce::File())
        {
            OneRun run (options);
            return run.run() ? 0 : 1;
        }

        BenchSupport::printLoadAtStart ("first_go_bench");
        // argv[0] serves only for the error message; the children are started from the path of the
        // running executable.
        const auto status = runAll (options, home, argv[0]);
        BenchSupport::printLoadAtEnd (false);
        return status;
    });
}
