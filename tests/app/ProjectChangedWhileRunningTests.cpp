// What a saved show that is only looked at and played is not: changed. A click on a row,
// a run of its cues, a cue's recall of a plug-in and a plug-in whose meters and state move
// with the sound ask nothing at the quit and write no backup; an operator's own move of a
// control does both, also one the plug-in keeps to itself.

#include "app/AutoSave.h"
#include "app/Corvane2Application.h"
#include "app/DataModuleTestRig.h"
#include "app/ProjectFile.h"
#include "app/QvProject.h"
#include "app/ShowWithUi.h"
#include "app/UiComponent.h"
#include "common/ScopedSetting.h"
#include "common/StatePluginProbe.h"
#include "common/XTestInput.h"
#include "cues/CueFactory.h"
#include "cues/CueList.h"
#include "cues/CueListManager.h"
#include "cues/PluginSnapshotCue.h"
#include "cueui/CueListComponent.h"
#include "cueui/CueListUi.h"
#include "cueui/CueListUiItem.h"
#include "cueui/CueListWindow.h"
#include "cueui/CueListWindowManager.h"
#include "engine/Identifiers.h"
#include "engine/LoopbackMidiPortLayer.h"
#include "engine/PluginContainer.h"
#include "plugins/PluginManager.h"
#include "pluginwindows/PluginWindowManager.h"
#include "common/ProjectWaits.h"
#include "common/TestWait.h"

#include <X11/keysym.h>

#if CORVANE_HAVE_TEST_PLUGINS

namespace
{
    using namespace DataModuleTestRig;

    /** The stored properties in which two project trees differ, less what the change
        check leaves out: "path.property" each, for a failure to name. */
    void collectDifferences (const juce::ValueTree& a, const juce::ValueTree& b, const juce::String& path,
                             juce::StringArray& out)
    {
        const auto here = path + "/" + a.getType().toString();

        if (a.getType() != b.getType())
        {
            out.add (here + " is " + b.getType().toString());
            return;
        }

        juce::StringArray names;

        for (const auto& tree : { a, b })
            for (int i = 0; i < tree.getNumProperties(); ++i)
                names.addIfNotAlreadyThere (tree.getPropertyName (i).toString());

        for (const auto& name : names)
        {
            const juce::Identifier id (name);

            if (ProjectFile::isNoEdit (a, id) && ProjectFile::isNoEdit (b, id))
                continue;

            if (a.hasProperty (id) != b.hasProperty (id) || ! (a[id] == b[id]))
                out.add (here + "." + name + ": " + a[id].toString().substring (0, 60) + " -> "
                         + b[id].toString().substring (0, 60));
        }

        if (a.getNumChildren() != b.getNumChildren())
            out.add (here + " has " + juce::String (b.getNumChildren()) + " children, not " + juce::String (a.getNumChildren()));

        for (int i = 0; i < juce::jmin (a.getNumChildren(), b.getNumChildren()); ++i)
            collectDifferences (a.getChild (i), b.getChild (i), here + "[" + juce::String (i) + "]", out);
    }

    /** The show of ShowProject.h, saved, with the program's main content around it. */
    struct SavedShow : ShowWithUi
    {
        explicit SavedShow (const juce::File& folder)
            : ShowWithUi (folder), file (folder.getChildFile ("run.rack2"))
        {
        }

        ~SavedShow()
        {
            if (auto* windows = ui->getCueListWindowManager())
                windows->closeAllWindows();
        }

        AutoSave& autoSave() const      { return project().getAutoSave(); }

        /** Saves and opens the file again, as a show is used: true when both worked. */
        bool saveAndOpen()
        {
            if (ProjectWaits::saveNow (project(), file, true, false).failed() || ! open (file))
                return false;

            afterOpen = storedNow();
            return true;
        }

        /** The tree the file would hold now, read back from a copy written beside it. */
        juce::ValueTree storedNow() const
        {
            const auto copy = file.getSiblingFile ("now.rack2");
            ProjectWaits::saveNow (project(), copy, false, false);
            auto tree = ProjectFile::read (copy).tree;
            copy.deleteFile();
            return tree;
        }

        /** What the file would hold now that it did not just after the open: the open
            rebuilds the show in an order of its own, so the file itself is no reference. */
        juce::String differencesSinceTheOpen() const
        {
            juce::StringArray out;
            collectDifferences (afterOpen, storedNow(), {}, out);
            return out.joinIntoString ("\n");
        }

        /** Closes as a quit does, answering No: true when it asked whether to save. */
        bool quitAsks()
        {
            struct SaveQuestion : ScriptedPrompts
            {
                int askYesNoCancel (const juce::String& title, const juce::String&) override
                {
                    asked = asked || title == "Save Project?";
                    return 2;
                }

                bool asked = false;
            };

            SaveQuestion question;
            rig.dm->setUserPrompts (&question);
            ProjectWaits::closeNow (project(), {});
            letRun (100);
            rig.dm->setUserPrompts (&rig.prompts);
            return question.asked;
        }

        /** Opens the file again, taking the backup the open offers: true when the open
            worked and asked one question, whether to load from the backup. */
        bool openTakingTheBackup()
        {
            const ScopedSetting noSaveQuestion (IDs::ShowSaveDialogOnClose, false);
            rig.prompts.questions.clear();
            rig.prompts.answerYes = true;
            const auto opened = ProjectWaits::openNow (project(), file);
            letRun();
            rig.prompts.answerYes = false;
            return opened && rig.prompts.questions.size() == 1
                && rig.prompts.questions[0].startsWith ("Load From Backup?");
        }

        CueList& showList() const       { return *rig.dm->getCueListManager()->getCueListByNumber ("1"); }

        juce::File file;
        juce::ValueTree afterOpen;
    };

    struct ProjectChangedWhileRunningTest : SettingsFolderTest
    {
        void SetUp() override
        {
            SettingsFolderTest::SetUp();

            if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
                GTEST_SKIP() << "needs a display";
        }

        juce::File showFolder()
        {
            auto folder = configHome.getChildFile ("show");
            folder.createDirectory();
            return folder;
        }

        ShowProject::LoopbackPorts ports;
    };
}

TEST_F (ProjectChangedWhileRunningTest, FifteenGosOfTheShowsOwnCuesAreNoChangeAndWriteNoBackupButTheOperatorsMoveIs)
{
    SavedShow show (showFolder());
    ASSERT_EQ (show.error, juce::String());
    ASSERT_TRUE (show.saveAndOpen());
    ASSERT_FALSE (ProjectWaits::changedNow (show.project())) << show.differencesSinceTheOpen();

    auto& list = show.showList();

    for (int go = 0; go < 15; ++go)
    {
        SCOPED_TRACE (go);
        list.goNext();
        SavedShow::letRun (400);
        ProjectWaits::tickNow (show.autoSave());
        EXPECT_TRUE (AutoSave::findBackups (show.file).isEmpty()) << show.differencesSinceTheOpen();
    }

    EXPECT_FALSE (ProjectWaits::changedNow (show.project())) << show.differencesSinceTheOpen();

    // The operator's own move of the fader a cue faded is an edit, and asked about.
    show.rig.core().getChainManager().getChain (0)->setOutputGain (0.7f, true);
    EXPECT_TRUE (ProjectWaits::changedNow (show.project()));
    ProjectWaits::tickNow (show.autoSave());
    EXPECT_FALSE (AutoSave::findBackups (show.file).isEmpty());
    EXPECT_TRUE (show.quitAsks());
}

TEST_F (ProjectChangedWhileRunningTest, ARowClickedInTheCueListWindowIsNoChange)
{
    if (! XTestInput::isAvailable())
        GTEST_SKIP() << "needs the XTEST extension";

    SavedShow show (showFolder());
    ASSERT_EQ (show.error, juce::String());
    auto& windows = *show.ui->getCueListWindowManager();
    ASSERT_NE (windows.openWindowForList (show.made.showList), nullptr);
    ASSERT_TRUE (show.saveAndOpen());

    // The open brings the window back, with the list's rows.
    auto* window = windows.findWindowForList (&show.showList());
    ASSERT_NE (window, nullptr);
    auto& tree = window->getContent().getTree();
    auto* cue = show.showList().findCueByNumber ("2");
    ASSERT_NE (cue, nullptr);
    CueListUiItem* row = nullptr;
    juce::Component* rowComponent = nullptr;

    ASSERT_TRUE (TestWait::pumpUntil ([&]
    {
        row = tree.getRootCueItem() != nullptr ? tree.getRootCueItem()->findItemForCue (cue) : nullptr;
        rowComponent = row != nullptr ? tree.getItemComponent (row) : nullptr;
        return rowComponent != nullptr && rowComponent->isShowing();
    }, 5000));

    ASSERT_FALSE (row->isSelected());
    ASSERT_TRUE (XTestInput::clickOn (*rowComponent));
    ASSERT_TRUE (TestWait::pumpUntil ([&] { return row->isSelected(); }, 5000)) << "the click selected the row";
    SavedShow::letRun (300);

    // Selected, its page shown, the tree scrolled and opened as the click left it: all kept
    // by the file, none of it an edit.
    EXPECT_FALSE (ProjectWaits::changedNow (show.project())) << show.differencesSinceTheOpen();
    ProjectWaits::tickNow (show.autoSave());
    EXPECT_TRUE (AutoSave::findBackups (show.file).isEmpty()) << show.differencesSinceTheOpen();
    EXPECT_FALSE (show.quitAsks());
}

TEST_F (ProjectChangedWhileRunningTest, APluginWhoseMeterAndStateMoveWithTheSoundIsNoChangeUntilItIsEdited)
{
    SavedShow show (showFolder());
    ASSERT_EQ (show.error, juce::String());

    // On the cue bus, after its gain: it plays whenever the device runs.
    StatePluginProbe probe (true);
    ASSERT_TRUE (probe.isValid());
    auto* moving = show.rig.dm->loadPlugin (show.rig.describe ("VST3", TestPluginPaths::stateVst3), 0, false, show.made.bus);
    ASSERT_NE (moving, nullptr);
    show.made.bus->insertProcessor (std::unique_ptr<QvProcessorBase> (moving), -1);
    moving->setName ("Moving", true);
    const auto movingId = moving->getId();
    auto parameterOf = [&] (int index) -> juce::AudioProcessorParameter&
    {
        auto* plugin = show.rig.dm->getPluginManager()->getPluginById ((int) movingId);
        return *plugin->getPlugin()->getParameters()[index];
    };
    parameterOf (TestPluginPaths::stateMovingParameter).setValueNotifyingHost (1.0f);
    ASSERT_TRUE (show.saveAndOpen());

    auto* plugin = show.rig.dm->getPluginManager()->getPluginById ((int) movingId);
    ASSERT_NE (plugin, nullptr);
    const auto instance = StatePluginProbe::instanceOf (*plugin->getPlugin());
    juce::MemoryBlock before, after;
    plugin->getPlugin()->getStateInformation (before);

    // Three seconds of sound, a tick each second (the shipped interval is minutes).
    for (int second = 0; second < 3; ++second)
    {
        SCOPED_TRACE (second);
        SavedShow::letRun (1000);
        ProjectWaits::tickNow (show.autoSave());
        EXPECT_TRUE (AutoSave::findBackups (show.file).isEmpty()) << show.differencesSinceTheOpen();
    }

    plugin->getPlugin()->getStateInformation (after);
    EXPECT_NE (before, after) << "the state moved with the sound";
    EXPECT_FALSE (ProjectWaits::changedNow (show.project())) << show.differencesSinceTheOpen();
    EXPECT_EQ (probe.requestsOnProcessingThread (instance), 0);
    EXPECT_FALSE (show.quitAsks());

    // Opened again, played a moment, and the operator's own move of its control, as its
    // editor makes it.
    ASSERT_TRUE (show.open (show.file));
    SavedShow::letRun (500);
    ASSERT_NE (show.rig.dm->getPluginManager()->getPluginById ((int) movingId), nullptr);
    parameterOf (TestPluginPaths::stateLevelParameter).setValueNotifyingHost (0.9f);
    SavedShow::letRun (100);
    ProjectWaits::tickNow (show.autoSave());
    EXPECT_FALSE (AutoSave::findBackups (show.file).isEmpty()) << "the tick after the edit backs it up";
    EXPECT_TRUE (show.quitAsks());
}

#endif

#if CORVANE_HAVE_TEST_PLUGINS

namespace
{
    /** The show with the test state plug-in last on its cue bus, saved and opened again. */
    struct StateOnTheBus
    {
        StateOnTheBus (SavedShow& s, bool isVst3, const std::function<void (PluginContainer&)>& beforeSave = {})
            : show (s), probe (isVst3)
        {
            if (! probe.isValid() || show.error.isNotEmpty())
                return;

            auto* plugin = show.rig.dm->loadPlugin (show.rig.describe (isVst3 ? "VST3" : "VST",
                                                                       isVst3 ? TestPluginPaths::stateVst3 : TestPluginPaths::stateVst),
                                                    0, false, show.made.bus);

            if (plugin == nullptr)
                return;

            show.made.bus->insertProcessor (std::unique_ptr<QvProcessorBase> (plugin), -1);
            plugin->setName ("State", true);
            id = plugin->getId();

            if (beforeSave != nullptr)
                beforeSave (*plugin);

            ready = show.saveAndOpen() && get() != nullptr;
        }

        PluginContainer* get() const
        {
            return show.rig.dm->getPluginManager()->getPluginById ((int) id);
        }

        /** The number of the one live instance of the library: the show holds no other. (The
            host's copy of its "Instance" parameter still shows the number of the instance
            saved, which the open's recall wrote into it.) */
        int instance() const
        {
            int live = -1;

            for (int i = 1; i <= TestPluginPaths::stateMaxInstance; ++i)
                if (probe.silentValue (i) >= 0)
                    live = live < 0 ? i : -2;

            return live;
        }

        SavedShow& show;
        StatePluginProbe probe;
        juce::uint32 id = 0;
        bool ready = false;
    };

    /** Closes the show answering Cancel to every question: the titles asked, and "closed"
        after them when the close went ahead all the same. */
    juce::StringArray whatACancelledCloseAsks (SavedShow& show)
    {
        struct CancelPrompts : DataModuleTestRig::ScriptedPrompts
        {
            int askYesNoCancel (const juce::String& title, const juce::String&) override
            {
                asked.add (title);
                return 0;
            }

            juce::StringArray asked;
        };

        CancelPrompts cancel;
        show.rig.dm->setUserPrompts (&cancel);

        if (ProjectWaits::closeNow (show.project(), {}))
            cancel.asked.add ("closed");

        show.rig.dm->setUserPrompts (&show.rig.prompts);
        return cancel.asked;
    }

    /** What a termination signal's quit does with the project, to its end. */
    bool quitBySignal (QvProject& project)
    {
        auto answer = std::make_shared<int> (-1);
        Corvane2Application::closeProjectUnattended (&project, [answer] (bool quits) { *answer = quits ? 1 : 0; });
        ProjectWaits::pumpUntil ([answer] { return *answer >= 0; });
        return *answer == 1;
    }
}

TEST_F (ProjectChangedWhileRunningTest, AnEditThePluginKeepsToItselfIsAskedAtTheCloseBackedUpByTheTickAndTheSignalAndOffered)
{
    struct Case { const char* name; bool isVst3; bool hidden; };
    const Case cases[] =
    {
        { "VST3, its state changed without a word", true,  false },
        { "VST3, its parameter offered for no automation", true,  true },
        { "VST2, its state changed without a word", false, false },
        { "VST2, its parameter offered for no automation", false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto folder = showFolder().getChildFile (juce::String (c.isVst3 ? "vst3" : "vst2") + (c.hidden ? "-hidden" : "-silent"));
        ASSERT_TRUE (folder.createDirectory());
        SavedShow show (folder);
        ASSERT_EQ (show.error, juce::String());
        StateOnTheBus state (show, c.isVst3);
        ASSERT_TRUE (state.ready);
        ASSERT_FALSE (ProjectWaits::changedNow (show.project())) << show.differencesSinceTheOpen();

        // The edit, as the plug-in's own editor makes it.
        if (c.hidden)
            ASSERT_TRUE (state.probe.editHidden (state.instance(), 0.7f));
        else
            ASSERT_TRUE (state.probe.silentEdit (state.instance(), 7));

        SavedShow::letRun (300);
        ASSERT_TRUE (c.hidden ? std::abs (state.probe.hiddenValue (state.instance()) - 0.7f) < 0.001f
                              : state.probe.silentValue (state.instance()) == 7);

        // The close asks; Cancel keeps the show as it is.
        EXPECT_EQ (whatACancelledCloseAsks (show), juce::StringArray ({ "Save Project?" }));
        EXPECT_EQ (show.project().getProjectFile(), show.file);
        ASSERT_NE (state.get(), nullptr);

        // The tick backs it up, and the next open would offer it.
        ProjectWaits::tickNow (show.autoSave());
        EXPECT_EQ (AutoSave::findBackups (show.file).size(), 1);
        EXPECT_TRUE (ProjectWaits::offersBackup (show.file));

        // So does the quit of a termination signal, after the next such edit.
        if (c.hidden)
            ASSERT_TRUE (state.probe.editHidden (state.instance(), 0.8f));
        else
            ASSERT_TRUE (state.probe.silentEdit (state.instance(), 8));

        SavedShow::letRun (300);
        EXPECT_TRUE (quitBySignal (show.project()));
        EXPECT_TRUE (show.rig.prompts.questions.isEmpty());
        ASSERT_EQ (AutoSave::findBackups (show.file).size(), 2);
        EXPECT_TRUE (ProjectWaits::offersBackup (show.file));

        // The next open offers it, and the backup holds the edit.
        ASSERT_TRUE (show.openTakingTheBackup()) << show.rig.prompts.questions.joinIntoString ("; ");
        ASSERT_NE (state.get(), nullptr);

        if (c.hidden)
            EXPECT_NEAR (state.probe.hiddenValue (state.instance()), 0.8f, 0.001f);
        else
            EXPECT_EQ (state.probe.silentValue (state.instance()), 8);

        // A Save holds such an edit: nothing to ask about after it, and the file opens with it.
        if (c.hidden)
            ASSERT_TRUE (state.probe.editHidden (state.instance(), 0.9f));
        else
            ASSERT_TRUE (state.probe.silentEdit (state.instance(), 9));

        SavedShow::letRun (300);
        ASSERT_TRUE (ProjectWaits::saveNow (show.project(), show.file).wasOk());
        EXPECT_FALSE (ProjectWaits::changedNow (show.project()));
        ASSERT_TRUE (show.open (show.file));
        ASSERT_NE (state.get(), nullptr);

        if (c.hidden)
            EXPECT_NEAR (state.probe.hiddenValue (state.instance()), 0.9f, 0.001f);
        else
            EXPECT_EQ (state.probe.silentValue (state.instance()), 9);
    }
}

TEST_F (ProjectChangedWhileRunningTest, APluginWhoseStateMovesByItselfPlayedTenSecondsAsksNothingAndWritesNoBackup)
{
    for (const bool isVst3 : { true, false })
    {
        SCOPED_TRACE (isVst3 ? "VST3" : "VST2");
        auto folder = showFolder().getChildFile (isVst3 ? "vst3" : "vst2");
        ASSERT_TRUE (folder.createDirectory());
        SavedShow show (folder);
        ASSERT_EQ (show.error, juce::String());

        // Saved drifting: from the open on, its state moves every block and says nothing.
        StatePluginProbe drift (isVst3);
        StateOnTheBus state (show, isVst3, [&drift] (PluginContainer& p)
        {
            drift.setSilentDrift (StatePluginProbe::instanceOf (*p.getPlugin()), true);
        });
        ASSERT_TRUE (state.ready);

        juce::MemoryBlock before, after;
        state.get()->getPlugin()->getStateInformation (before);

        for (int second = 0; second < 10; ++second)
        {
            SCOPED_TRACE (second);
            SavedShow::letRun (1000);
            ProjectWaits::tickNow (show.autoSave());
            EXPECT_TRUE (AutoSave::findBackups (show.file).isEmpty()) << show.differencesSinceTheOpen();
        }

        state.get()->getPlugin()->getStateInformation (after);
        EXPECT_NE (before, after) << "the state moved with the sound";
        EXPECT_TRUE (show.project().getStoredState().movesByItself (*state.get()));
        EXPECT_FALSE (ProjectWaits::changedNow (show.project()));
        EXPECT_TRUE (quitBySignal (show.project()));
        EXPECT_TRUE (AutoSave::findBackups (show.file).isEmpty());

        // Its parameter moved by the operator is an edit all the same.
        state.get()->getPlugin()->getParameters()[TestPluginPaths::stateLevelParameter]->setValueNotifyingHost (0.9f);
        SavedShow::letRun (100);
        ProjectWaits::tickNow (show.autoSave());
        EXPECT_EQ (AutoSave::findBackups (show.file).size(), 1);
        EXPECT_TRUE (show.quitAsks());
    }
}

TEST_F (ProjectChangedWhileRunningTest, ACuesRecallOfAPluginsWholeStateIsNoChangeButASilentEditAfterItIs)
{
    for (const bool isVst3 : { true, false })
    {
        SCOPED_TRACE (isVst3 ? "VST3" : "VST2");
        auto folder = showFolder().getChildFile (isVst3 ? "vst3" : "vst2");
        ASSERT_TRUE (folder.createDirectory());
        SavedShow show (folder);
        ASSERT_EQ (show.error, juce::String());

        // A snapshot holding a silent value of 3, recalled by a cue of its own; saved at 0.
        StatePluginProbe setter (isVst3);
        StateOnTheBus state (show, isVst3, [&] (PluginContainer& p)
        {
            const auto instance = StatePluginProbe::instanceOf (*p.getPlugin());
            setter.silentEdit (instance, 3);
            juce::String name ("Three");
            p.getSnapshotList().createSnapshot (name);
            setter.silentEdit (instance, 0);

            auto& list = *show.made.showList;
            auto* cue = dynamic_cast<PluginSnapshotCue*> (list.addSubCue (CueFactory::createCue (CueFactory::pluginSnapshotCue), -1, false));
            ASSERT_NE (cue, nullptr);
            cue->setNumber ("9");
            cue->setProcessor (&p);
            cue->setSnapshot (p.getSnapshotList().getActiveSnapshot());
        });
        ASSERT_TRUE (state.ready);
        ASSERT_EQ (state.probe.silentValue (state.instance()), 0);

        auto& list = show.showList();
        Cue* recall = nullptr;

        for (int i = 0; i < list.getNumSubCues(); ++i)
            if (list.getSubCue (i)->getNumber() == "9")
                recall = list.getSubCue (i);

        ASSERT_NE (recall, nullptr);
        list.setNextCue (recall);
        list.goNext();
        SavedShow::letRun (600);
        ASSERT_EQ (state.probe.silentValue (state.instance()), 3) << "the cue recalled the snapshot";

        ProjectWaits::tickNow (show.autoSave());
        EXPECT_TRUE (AutoSave::findBackups (show.file).isEmpty()) << show.differencesSinceTheOpen();
        EXPECT_FALSE (ProjectWaits::changedNow (show.project()));

        // The operator's silent edit after the recall counts.
        ASSERT_TRUE (state.probe.silentEdit (state.instance(), 5));
        SavedShow::letRun (300);
        ProjectWaits::tickNow (show.autoSave());
        EXPECT_EQ (AutoSave::findBackups (show.file).size(), 1);
        EXPECT_TRUE (show.quitAsks());
    }
}

namespace
{
    /** An edit made in a Debian plug-in's own editor that the plug-in keeps in its state and
        tells the host nothing of: the clicks and keys that make it, at the places its editor
        of that size shows them (our window's title bar included). */
    struct EditorEdit
    {
        const char* name;
        const char* file;
        int width, height;

        /** Makes the edit for the round'th time; an edit that opens an OSC port says which. */
        std::function<bool (juce::Point<int> editor, int round, int& oscPort)> make;
    };

    bool clickAt (juce::Point<int> screenPosition)
    {
        if (! XTestInput::moveTo (screenPosition))
            return false;

        SavedShow::letRun (200);

        if (! XTestInput::click())
            return false;

        SavedShow::letRun (400);
        return true;
    }

    bool typeNumber (int number)
    {
        for (auto c : juce::String (number))
            if (! XTestInput::pressKeys ({ (unsigned long) c }))
                return false;

        if (! XTestInput::pressKeys ({ XK_Return }))
            return false;

        SavedShow::letRun (500);
        return true;
    }

    int freeUdpPortOfFourDigits()
    {
        for (int port = 9100 + juce::Random::getSystemRandom().nextInt (800), tries = 0; tries < 100; ++tries, ++port)
            if (juce::DatagramSocket probe (false); probe.bindToPort (port))
                return port;

        return 0;
    }

    juce::MemoryBlock stateOf (PluginContainer& plugin)
    {
        juce::MemoryBlock state;
        plugin.getPlugin()->getStateInformation (state);
        return state;
    }

    juce::AudioProcessorParameter* parameterNamed (PluginContainer& plugin, const juce::String& name)
    {
        for (auto* p : plugin.getPlugin()->getParameters())
            if (p->getName (64) == name)
                return p;

        return nullptr;
    }

    const EditorEdit editorEdits[] =
    {
        { "IEM's AllRADecoder, a loudspeaker added",
          "/usr/lib/x86_64-linux-gnu/iem-plugin-suite/vst/libAllRADecoder.so", 1000, 600,
          [] (juce::Point<int> editor, int, int&)
          {
              return clickAt (editor + juce::Point<int> (609, 374));    // "ADD LOUDSPEAKER"
          } },

        { "IEM's StereoEncoder, an OSC port typed and opened",
          "/usr/lib/x86_64-linux-gnu/iem-plugin-suite/vst/libStereoEncoder.so", 500, 325,
          [] (juce::Point<int> editor, int round, int& oscPort)
          {
              // The plug-in opens a port of four digits, not one of five; a port open widens
              // the footer's text, and the pop-up pointing at it moves right.
              oscPort = freeUdpPortOfFourDigits();
              const auto popUp = editor + juce::Point<int> (round == 0 ? 0 : 49, 0);
              const auto openClose = popUp + juce::Point<int> (290, 245);

              return oscPort != 0
                  && clickAt (editor + juce::Point<int> (87, 316))       // the footer's "OSC" pops its settings up
                  && (round == 0 || clickAt (openClose))                 // "CLOSE" the port opened before
                  && clickAt (popUp + juce::Point<int> (222, 245))       // "Listen to port"
                  && (round == 0 || XTestInput::pressKeys ({ XK_Control_L, XK_a }))
                  && typeNumber (oscPort)
                  && clickAt (openClose)                                 // "OPEN"
                  // Away from the pop-up: the plug-in crashes when it is deleted while its
                  // pop-up outlives the editor.
                  && clickAt (editor + juce::Point<int> (10, 100));
          } },
    };
}

TEST_F (ProjectChangedWhileRunningTest, AnEditInADebianPluginsOwnEditorIsAskedAtTheCloseBackedUpByTheTickAndTheSignalAndOffered)
{
    if (! XTestInput::isAvailable())
        GTEST_SKIP() << "no synthetic mouse on this display";

    int tried = 0;

    for (const auto& edit : editorEdits)
    {
        SCOPED_TRACE (edit.name);
        const juce::File file (edit.file);

        if (! file.existsAsFile())
            continue;

        ++tried;
        auto folder = showFolder().getChildFile (file.getFileNameWithoutExtension());
        ASSERT_TRUE (folder.createDirectory());
        SavedShow show (folder);
        ASSERT_EQ (show.error, juce::String());

        auto* loaded = show.rig.dm->loadPlugin (show.rig.describe ("VST", file.getFullPathName()), 0, false, show.made.bus);
        ASSERT_NE (loaded, nullptr);
        show.made.bus->insertProcessor (std::unique_ptr<QvProcessorBase> (loaded), -1);
        const auto id = loaded->getId();
        ASSERT_TRUE (show.saveAndOpen());
        const auto plugin = [&] { return show.rig.dm->getPluginManager()->getPluginById ((int) id); };
        ASSERT_NE (plugin(), nullptr);

        // The editor's window is part of the show: saved with it open, the show is its file.
        show.ui->getPluginWindowManager()->showPluginWindow (plugin());
        SavedShow::letRun (1500);
        ASSERT_TRUE (ProjectWaits::saveProjectNow (show.project()));
        SavedShow::letRun (500);
        ASSERT_FALSE (ProjectWaits::changedNow (show.project())) << show.differencesSinceTheOpen();

        juce::Rectangle<int> editor;

        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* c = juce::Desktop::getInstance().getComponent (i); c->isShowing() && c->getName() == "pluginEditorWindow")
                editor = c->getScreenBounds();

        ASSERT_FALSE (editor.isEmpty()) << "the plug-in's editor did not open";

        if (editor.getWidth() != edit.width || editor.getHeight() != edit.height)
        {
            ADD_FAILURE() << "the editor is " << editor.toString() << ", not the " << edit.width << " x "
                          << edit.height << " whose controls this test knows";
            continue;
        }

        int oscPort = 0;
        ASSERT_TRUE (edit.make (editor.getPosition(), 0, oscPort));
        SavedShow::letRun (1000);
        ASSERT_TRUE (ProjectWaits::changedNow (show.project())) << "the edit in the editor was not seen";

        // The close asks; Cancel keeps the show.
        EXPECT_EQ (whatACancelledCloseAsks (show), juce::StringArray ({ "Save Project?" }));

        // The tick backs it up, and so does a termination signal's quit after the next one.
        ProjectWaits::tickNow (show.autoSave());
        EXPECT_EQ (AutoSave::findBackups (show.file).size(), 1);
        ASSERT_TRUE (edit.make (editor.getPosition(), 1, oscPort));
        SavedShow::letRun (1000);
        const auto edited = stateOf (*plugin());
        EXPECT_TRUE (quitBySignal (show.project()));
        EXPECT_EQ (AutoSave::findBackups (show.file).size(), 2);
        EXPECT_TRUE (ProjectWaits::offersBackup (show.file));

        // The next open offers the backup, and the plug-in comes back as it was edited.
        ASSERT_TRUE (show.openTakingTheBackup()) << show.rig.prompts.questions.joinIntoString ("; ");
        ASSERT_NE (plugin(), nullptr);
        EXPECT_TRUE (stateOf (*plugin()) == edited);

        // An OSC port opened in the editor listens again: a message to it turns the encoder.
        if (oscPort != 0)
        {
            auto* azimuth = parameterNamed (*plugin(), "Azimuth Angle");
            ASSERT_NE (azimuth, nullptr);
            const auto before = azimuth->getValue();
            juce::OSCSender sender;
            ASSERT_TRUE (sender.connect ("127.0.0.1", oscPort));
            EXPECT_TRUE (TestWait::until ([&] { return std::abs (azimuth->getValue() - before) > 0.1f; }, 5000, [&]
            {
                sender.send ("/StereoEncoder/azimuth", 90.0f);
                SavedShow::letRun (100);
            })) << "nothing listens on port " << oscPort;
        }
    }

    if (tried == 0)
        GTEST_SKIP() << "iem-plugin-suite-vst is not installed";
}

#endif
