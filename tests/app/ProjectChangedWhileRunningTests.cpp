// What a saved show that is only looked at and played is not: changed. A click on a row,
// a run of its cues and a plug-in whose meters and state move with the sound ask nothing
// at the quit and write no backup; an operator's own move of a control does both.

#include "app/AutoSave.h"
#include "app/DataModuleTestRig.h"
#include "app/ProjectFile.h"
#include "app/QvProject.h"
#include "app/ShowProject.h"
#include "app/UiComponent.h"
#include "common/StatePluginProbe.h"
#include "common/XTestInput.h"
#include "cues/CueListManager.h"
#include "cueui/CueListUi.h"
#include "cueui/CueListWindow.h"
#include "cueui/CueListWindowManager.h"
#include "engine/LoopbackMidiPortLayer.h"

#if CORVANE_HAVE_TEST_PLUGINS

namespace
{
    using namespace DataModuleTestRig;

    struct LoopbackPorts
    {
        LoopbackPorts()
        {
            layer.setInputNames ({ TestHook::triggerPortName, TestHook::sendPortName });
            layer.setOutputNames ({ TestHook::triggerPortName, TestHook::sendPortName });
            MidiPortLayer::install (&layer);
        }

        ~LoopbackPorts()    { MidiPortLayer::install (nullptr); }

        LoopbackMidiPortLayer layer;
    };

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
    struct SavedShow
    {
        explicit SavedShow (const juce::File& folder)
            : file (folder.getChildFile ("run.rack2"))
        {
            rig.openVirtual ("Virtual Stereo", 2, 2);
            ui = std::make_unique<UiComponent> (rig.dm);
            project().setUiComponent (ui.get());
            project().doCloseProject();
            rig.core().resumeAudio();

            sound = ShowProject::writeSound (folder);
            error = ShowProject::build (*rig.dm, sound, rig.gain(), rig.describe ("VST3", TestPluginPaths::paramsVst3), 0, made);
        }

        ~SavedShow()
        {
            if (auto* windows = ui->getCueListWindowManager())
                windows->closeAllWindows();

            project().setUiComponent (nullptr);
            ui.reset();
        }

        QvProject& project() const      { return *rig.dm->getProject(); }
        AutoSave& autoSave() const      { return project().getAutoSave(); }

        /** Saves and opens the file again, as a show is used: true when both worked. */
        bool saveAndOpen()
        {
            if (project().doSaveProject (file, true, false).failed())
                return false;

            rig.prompts.questions.clear();
            const auto opened = project().openProject (file);
            letRun (300);
            return opened && rig.prompts.questions.isEmpty() && project().getProjectFile() == file;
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

        juce::StringArray differencesFromTheFile() const
        {
            juce::StringArray out;
            collectDifferences (ProjectFile::read (file).tree, storedNow(), {}, out);
            return out;
        }

        /** Closes as a quit does: true when it asked whether to save. */
        bool quitAsks()
        {
            rig.prompts.questions.clear();
            project().closeProject ({});
            letRun (100);
            return rig.prompts.questions.joinIntoString ("\n").contains ("Save Project?");
        }

        static void letRun (int milliseconds)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
        }

        CueList& showList() const       { return *rig.dm->getCueListManager()->getCueListByNumber ("1"); }

        Rig rig;
        std::unique_ptr<UiComponent> ui;
        juce::File file, sound;
        ShowProject::Show made;
        juce::String error;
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

        LoopbackPorts ports;
    };
}

TEST_F (ProjectChangedWhileRunningTest, FifteenGosOfTheShowsOwnCuesAreNoChangeAndWriteNoBackup)
{
    SavedShow show (showFolder());
    ASSERT_EQ (show.error, juce::String());
    ASSERT_TRUE (show.saveAndOpen());
    ASSERT_FALSE (show.project().hasChanged()) << show.differencesFromTheFile().joinIntoString ("\n");

    auto& list = show.showList();

    for (int go = 0; go < 15; ++go)
    {
        SCOPED_TRACE (go);
        list.goNext();
        SavedShow::letRun (400);
        show.autoSave().timerCallback();
        show.autoSave().finishTick();
        EXPECT_TRUE (AutoSave::findBackups (show.file).isEmpty()) << show.differencesFromTheFile().joinIntoString ("\n");
    }

    EXPECT_FALSE (show.project().hasChanged()) << show.differencesFromTheFile().joinIntoString ("\n");
    EXPECT_FALSE (show.quitAsks());
}

#endif
