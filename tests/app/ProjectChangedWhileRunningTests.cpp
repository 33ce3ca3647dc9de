// What a saved show that is only looked at and played is not: changed. A click on a row,
// a run of its cues and a plug-in whose meters and state move with the sound ask nothing
// at the quit and write no backup; an operator's own move of a control does both.

#include "app/AutoSave.h"
#include "app/DataModuleTestRig.h"
#include "app/ProjectFile.h"
#include "app/QvProject.h"
#include "app/ShowWithUi.h"
#include "app/UiComponent.h"
#include "common/StatePluginProbe.h"
#include "common/XTestInput.h"
#include "cues/CueListManager.h"
#include "cueui/CueListComponent.h"
#include "cueui/CueListUi.h"
#include "cueui/CueListUiItem.h"
#include "cueui/CueListWindow.h"
#include "cueui/CueListWindowManager.h"
#include "engine/LoopbackMidiPortLayer.h"
#include "engine/PluginContainer.h"
#include "plugins/PluginManager.h"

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
            if (project().doSaveProject (file, true, false).failed() || ! open (file))
                return false;

            afterOpen = storedNow();
            return true;
        }

        /** The tree the file would hold now, read back from a copy written beside it. */
        juce::ValueTree storedNow() const
        {
            const auto copy = file.getSiblingFile ("now.rack2");
            project().doSaveProject (copy, false, false);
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
            project().closeProject ({});
            letRun (100);
            rig.dm->setUserPrompts (&rig.prompts);
            return question.asked;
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
    ASSERT_FALSE (show.project().hasChanged()) << show.differencesSinceTheOpen();

    auto& list = show.showList();

    for (int go = 0; go < 15; ++go)
    {
        SCOPED_TRACE (go);
        list.goNext();
        SavedShow::letRun (400);
        show.autoSave().timerCallback();
        show.autoSave().finishTick();
        EXPECT_TRUE (AutoSave::findBackups (show.file).isEmpty()) << show.differencesSinceTheOpen();
    }

    EXPECT_FALSE (show.project().hasChanged()) << show.differencesSinceTheOpen();

    // The operator's own move of the fader a cue faded is an edit, and asked about.
    show.rig.core().getChainManager().getChain (0)->setOutputGain (0.7f, true);
    EXPECT_TRUE (show.project().hasChanged());
    show.autoSave().timerCallback();
    show.autoSave().finishTick();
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
    EXPECT_FALSE (show.project().hasChanged()) << show.differencesSinceTheOpen();
    show.autoSave().timerCallback();
    show.autoSave().finishTick();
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
        show.autoSave().timerCallback();
        show.autoSave().finishTick();
        EXPECT_TRUE (AutoSave::findBackups (show.file).isEmpty()) << show.differencesSinceTheOpen();
    }

    plugin->getPlugin()->getStateInformation (after);
    EXPECT_NE (before, after) << "the state moved with the sound";
    EXPECT_FALSE (show.project().hasChanged()) << show.differencesSinceTheOpen();
    EXPECT_EQ (probe.requestsOnProcessingThread (instance), 0);
    EXPECT_FALSE (show.quitAsks());

    // Opened again, played a moment, and the operator's own move of its control, as its
    // editor makes it.
    ASSERT_TRUE (show.open (show.file));
    SavedShow::letRun (500);
    ASSERT_NE (show.rig.dm->getPluginManager()->getPluginById ((int) movingId), nullptr);
    parameterOf (TestPluginPaths::stateLevelParameter).setValueNotifyingHost (0.9f);
    SavedShow::letRun (100);
    show.autoSave().timerCallback();
    show.autoSave().finishTick();
    EXPECT_FALSE (AutoSave::findBackups (show.file).isEmpty()) << "the tick after the edit backs it up";
    EXPECT_TRUE (show.quitAsks());
}

#endif
