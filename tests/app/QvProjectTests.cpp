/*
 * Drives a project through saving, closing, opening, renaming and starting anew, and checks the
 * files on disk, the recent list and the questions the user would see. Rig is given its answers in
 * rig.prompts before a step, and the same object logs what was asked, so tests compare both the
 * outcome and the wording. The work runs partly on the message loop, so helpers such as
 * ProjectWaits::settle or pumpUntil have to run before a result is read. Much of the code is about
 * one rule: a close asks to save when something the project file keeps has changed, and bare
 * change messages do not count. Plug-in and JACK tests need their test plug-ins or a running
 * server, and the JACK one skips itself when no server answers.
 */
#include "common/ScopedJackServer.h"
#include "common/TestWait.h"
#include "engine/JackSystemDevice.h"
#include "app/ProjectFile.h"
#include "app/QvProjectTestRig.h"
#include "app/RecentProjects.h"
#include "app/UiComponent.h"
#include "common/ScopedSetting.h"
#include "common/TestMainWindow.h"
#include "app/ProjectTemplates.h"
#include "app/TemplateBrowser.h"
#include "ui/AudioHardwareOptionsComp.h"
#include "engine/Identifiers.h"
#include "engine/SettingsFolder.h"

#include <optional>
#include <sys/stat.h>
#include "app/WorkspaceManager.h"
#include "cues/CueListManager.h"
#include "pluginwindows/PluginWindowManager.h"
#include "pluginwindows/ViewSet.h"
#include "ui/ProjectProgressWindow.h"
#include "engine/PluginContainer.h"
#include "common/ProjectWaits.h"

using namespace QvProjectTestRig;

//==============================================================================
class RecentProjectsList : public ProjectTest
{
protected:
    // Gives the path of a project file in the test folder and by default puts a dummy "x" in it,
    // so that the file exists. That is enough here, since the list is tested without loading
    // projects. With create set to false just the path is built, for comparing against.
    juce::File project (const juce::String& name, bool create = true) const
    {
        auto f = folder.getChildFile (name + ".rack2");

        if (create)
            f.replaceWithText ("x");

        return f;
    }

    // Each RecentProjects made on this path shares the one file, so a second object shows what the
    // first has written.
    juce::File listFile() const   { return folder.getChildFile ("RecentProjects.xml"); }
};

// Adding A, B and A again has to give A, B: a repeated file moves to the front and gains no second
// entry.
TEST_F (RecentProjectsList, NewestFirstWithOneEntryPerFileAndReadBack)
{
    auto a = project ("A"), b = project ("B");

    {
        // The scope ends this object before the file is parsed, so the checks below see what was
        // stored and nothing held in memory.
        RecentProjects recent (listFile());
        recent.add (a);
        recent.add (b);
        recent.add (a);

        ASSERT_EQ (recent.size(), 2);
        EXPECT_EQ (recent.getFile (0), a);
        EXPECT_EQ (recent.getFile (1), b);
    }

    auto xml = juce::parseXML (listFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("RecentProjectsTree"));
    ASSERT_EQ (xml->getNumChildElements(), 2);
    EXPECT_TRUE (xml->getChildElement (0)->hasTagName ("ProjectFile"));
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("file"), a.getFullPathName());
    // Checked on the raw text, because the XML parser would accept the file without the
    // declaration or with other line ends.
    EXPECT_TRUE (listFile().loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));

    RecentProjects again (listFile());
    EXPECT_EQ (again.getNames(), juce::StringArray ({ "A", "B" }));
}

TEST_F (RecentProjectsList, KeepsAtMostTenDroppingTheOldest)
{
    // One entry, a list that is exactly full, one too many, and far too many.
    for (int added : { 1, 10, 11, 25 })
    {
        SCOPED_TRACE (added);
        // The rounds share one list file, so entries of the round before have to go first.
        listFile().deleteFile();
        RecentProjects recent (listFile());

        for (int i = 0; i < added; ++i)
            recent.add (project ("P" + juce::String (i)));

        EXPECT_EQ (recent.size(), juce::jmin (added, 10));
        // The path is built without creating the file again; for 25 added files the newest is P24.
        EXPECT_EQ (recent.getFile (0), project ("P" + juce::String (added - 1), false));
        // The last entry is the oldest one kept. With 25 added that is P15, leaving P15 to P24;
        // with 1 or 10 added nothing has dropped out and it is P0.
        EXPECT_EQ (recent.getFile (recent.size() - 1), project ("P" + juce::String (juce::jmax (0, added - 10)), false));
        // The first object is still alive while this one reads the file, so each add must already
        // have reached the disk.
        EXPECT_EQ (RecentProjects (listFile()).size(), recent.size());
    }
}

TEST_F (RecentProjectsList, NamesDropFilesThatAreGoneWithoutWritingTheList)
{
    auto a = project ("A"), b = project ("B"), c = project ("C");
    RecentProjects recent (listFile());
    recent.add (a);
    recent.add (b);
    recent.add (c);
    // B vanishes after it was listed, as when a user deletes a project outside the program.
    ASSERT_TRUE (b.deleteFile());

    EXPECT_EQ (recent.getNames(), juce::StringArray ({ "C", "A" }));
    // The shrinking comes from getNames(), which ran just before. The list in memory is now
    // shorter than the one on disk.
    EXPECT_EQ (recent.size(), 2);
    // A fresh object counts three although B is gone, so loading the list does not check whether
    // the files exist, and the stored entry for B survives.
    EXPECT_EQ (RecentProjects (listFile()).size(), 3);
}

TEST_F (RecentProjectsList, OutOfRangeAndDamagedListsGiveNothing)
{
    RecentProjects recent (listFile());
    recent.add (project ("A"));
    // Below the first entry and just past the last one: with one entry, index 1 is already out of
    // range. Both give an empty File, which callers can test for.
    EXPECT_EQ (recent.getFile (-1), juce::File());
    EXPECT_EQ (recent.getFile (1), juce::File());

    // An empty file, text that is not XML, valid XML with the wrong root tag, and the right tags
    // around a path that is not absolute. All four have to read as a list without entries.
    for (auto text : { "", "not xml at all <", "<Other><ProjectFile file=\"/x\"/></Other>",
                       "<RecentProjectsTree><ProjectFile file=\"relative/path\"/></RecentProjectsTree>" })
    {
        SCOPED_TRACE (text);
        listFile().replaceWithText (text);
        RecentProjects damaged (listFile());
        EXPECT_EQ (damaged.getFile (0), juce::File());
        EXPECT_TRUE (damaged.getNames().isEmpty());
    }
}

//==============================================================================
class QvProjectOperations : public ProjectTest {};

TEST_F (QvProjectOperations, ANewProgramHasAnUntitledUnchangedProject)
{
    Rig rig;
    EXPECT_EQ (rig.project().getProjectName(), "No Project");
    EXPECT_EQ (rig.project().getProjectFile(), juce::File());
    EXPECT_FALSE (ProjectWaits::changedNow (rig.project()));
}

// An untitled project needs the chooser once. After that the project knows its file, and saving
// goes straight to it.
TEST_F (QvProjectOperations, TheFirstSaveAsksForAFileLaterSavesDoNot)
{
    Rig rig;
    auto file = folder.getChildFile ("Show.rack2");
    rig.prompts.fileToSave = file;
    rig.project().setChanged();

    EXPECT_TRUE (ProjectWaits::saveProjectNow (rig.project()));
    // The log joins the parts of each chooser with bars; a save chooser carries "warn" as its
    // third part, which the open chooser lacks.
    EXPECT_EQ (rig.prompts.choosers, juce::StringArray ({ "Save project|*.rack2|warn" }));
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (rig.project().getProjectFile(), file);
    EXPECT_EQ (rig.project().getProjectName(), "Show");
    EXPECT_FALSE (ProjectWaits::changedNow (rig.project()));
    EXPECT_EQ (rig.project().getRecentProjectFile (0), file);
    // Read through a new object from the settings folder, so the entry is known to be on disk as
    // well as in the running project.
    EXPECT_EQ (RecentProjects (getSettingsFile ("RecentProjects.xml")).getFile (0), file);

    rig.project().setChanged();
    EXPECT_TRUE (ProjectWaits::saveProjectNow (rig.project()));
    // Still the one chooser from the first save, so the second one went to the known file without
    // asking.
    EXPECT_EQ (rig.prompts.choosers.size(), 1);
    EXPECT_FALSE (ProjectWaits::changedNow (rig.project()));
}

TEST_F (QvProjectOperations, AChosenNameWithoutExtensionGetsRack2)
{
    Rig rig;
    // The chosen path has no extension; both the project's own idea of its file and the file on
    // disk must have it added.
    rig.prompts.fileToSave = folder.getChildFile ("Plain");
    EXPECT_TRUE (ProjectWaits::saveProjectNow (rig.project()));
    EXPECT_EQ (rig.project().getProjectFile(), folder.getChildFile ("Plain.rack2"));
    EXPECT_TRUE (folder.getChildFile ("Plain.rack2").existsAsFile());
}

// No file is scripted for the chooser, which stands for a cancel. Save and Save As must both
// report false and leave the project untitled and changed.
TEST_F (QvProjectOperations, ACancelledChooserSavesNothing)
{
    Rig rig;
    rig.project().setChanged();

    EXPECT_FALSE (ProjectWaits::saveProjectNow (rig.project()));
    EXPECT_FALSE (ProjectWaits::saveProjectAsNow (rig.project()));
    EXPECT_EQ (rig.prompts.choosers.size(), 2);
    EXPECT_EQ (rig.prompts.choosers[1], "Save project as|*.rack2|warn");
    EXPECT_TRUE (ProjectWaits::changedNow (rig.project()));
    EXPECT_EQ (rig.project().getProjectFile(), juce::File());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 0);
}

TEST_F (QvProjectOperations, SaveAsWritesTheNewFileAndLeavesTheOldOne)
{
    Rig rig;
    auto first = folder.getChildFile ("First.rack2"), second = folder.getChildFile ("Second.rack2");
    ASSERT_TRUE (rig.saveAs (first));
    // Kept to prove that Save As does not touch the file the project came from.
    const auto before = bytesOf (first);

    rig.project().setChanged();
    rig.prompts.fileToSave = second;
    EXPECT_TRUE (ProjectWaits::saveProjectAsNow (rig.project()));

    EXPECT_EQ (rig.project().getProjectFile(), second);
    EXPECT_EQ (bytesOf (first), before);
    EXPECT_TRUE (second.existsAsFile());
    // The new file goes in front and the old one stays in the list behind it.
    EXPECT_EQ (rig.project().getRecentProjectFile (0), second);
    EXPECT_EQ (rig.project().getRecentProjectFile (1), first);
}

// A failed Save As must change nothing but the warnings: the project stays changed, keeps its
// file, and that file keeps its bytes.
TEST_F (QvProjectOperations, AFailedSaveWarnsKeepsTheChangesAndTheOldFile)
{
    Rig rig;
    auto file = folder.getChildFile ("Show.rack2");
    ASSERT_TRUE (rig.saveAs (file));
    const auto before = bytesOf (file);
    rig.project().setChanged();

    // A folder that is not there stands for any file that cannot be written.
    rig.prompts.fileToSave = folder.getChildFile ("gone").getChildFile ("Other.rack2");
    EXPECT_FALSE (ProjectWaits::saveProjectAsNow (rig.project()));

    ASSERT_EQ (rig.prompts.warnings.size(), 1);
    EXPECT_TRUE (rig.prompts.warnings[0].startsWith ("Can't save project|"));
    EXPECT_TRUE (ProjectWaits::changedNow (rig.project()));
    EXPECT_EQ (rig.project().getProjectFile(), file);
    // The failed target must not enter the recent list, which still holds just the first save.
    EXPECT_EQ (rig.project().getNumRecentProjects(), 1);
    EXPECT_EQ (bytesOf (file), before);

    // A backup that fails says nothing.
    EXPECT_TRUE (ProjectWaits::saveNow (rig.project(), folder.getChildFile ("gone").getChildFile ("B.rack2"), false, false).failed());
    // The count stays at one from the Save As above. The backup's failure is in its returned
    // result, and it is up to the caller to look at it.
    EXPECT_EQ (rig.prompts.warnings.size(), 1);
}

TEST_F (QvProjectOperations, CloseWithEachAnswerToSaveProject)
{
    // The answer is 1 for Yes, 2 for No and 0 for Cancel. An untitled project that is answered Yes
    // goes on to the file chooser, so chooserPicks matters in those rows.
    struct Case { const char* name; int answer; bool untitled; bool chooserPicks; bool closes; bool saved; };
    // The last row is the one to watch: Yes followed by a cancelled chooser has saved nothing, so
    // the close has to be called off or the edits would be lost.
    const Case cases[] =
    {
        { "Cancel",                       0, false, false, false, false },
        { "No",                           2, false, false, true,  false },
        { "Yes",                          1, false, false, true,  true  },
        { "Yes, untitled, file chosen",   1, true,  true,  true,  true  },
        { "Yes, untitled, chooser cancelled", 1, true, false, false, false },
    };

    // The quit waits for the answers; the commands take them without waiting.
    for (bool waits : { true, false })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + (waits ? ", waiting" : ", without waiting"));
            Rig rig;
            // Each case gets its own file from its name without blanks and commas, so "Yes,
            // untitled, file chosen" becomes Yesuntitledfilechosen.rack2.
            auto file = folder.getChildFile (juce::String (c.name).removeCharacters (" ,") + ".rack2");
            // The second pass over the cases uses the same names, so a file left by the first pass
            // has to go or the existence check below would be wrong.
            file.deleteFile();

            if (! c.untitled)
            {
                ASSERT_TRUE (rig.saveAs (file));
            }

            // For the untitled cases the file is not there yet, so a save shows up as a difference
            // from what bytesOf gives for a missing file.
            const auto before = bytesOf (file);
            // The description is stored in the project file, so a save after this edit is sure to
            // give other bytes than before.
            rig.project().setDescription ("edited");
            rig.project().setChanged();
            rig.prompts.yesNoCancelAnswer = c.answer;
            // An empty File makes the scripted chooser act as cancelled.
            rig.prompts.fileToSave = c.chooserPicks ? file : juce::File();

            // Empty until the callback has come, which keeps "no answer yet" apart from the answer
            // false.
            std::optional<bool> answered;

            if (waits)
                answered = ProjectWaits::closeNow (rig.project(), {});
            else
            {
                // The callback writes to a local by reference, so the loop has to run until it has
                // come, before this round's variables go out of scope.
                rig.project().closeProjectAsync ({}, [&answered] (bool result) { answered = result; });
                ProjectWaits::pumpUntil ([&answered] { return answered.has_value(); });
            }

            ASSERT_TRUE (answered.has_value());
            const bool closed = *answered;

            EXPECT_EQ (closed, c.closes);
            ASSERT_EQ (rig.prompts.questions.size(), 1);
            EXPECT_EQ (rig.prompts.questions[0], "Save Project?|Do you want to save the changes to the current project?");
            // A titled project's file was written by saveAs above whatever the answer is; an
            // untitled one has a file only if the close saved it.
            EXPECT_EQ (file.existsAsFile(), ! c.untitled || c.saved);
            EXPECT_EQ (bytesOf (file) != before, c.saved);

            if (c.closes)
            {
                // A finished close leaves an untitled, unchanged project with an empty
                // description, whether the edits were saved or dropped.
                EXPECT_EQ (rig.project().getProjectFile(), juce::File());
                EXPECT_FALSE (ProjectWaits::changedNow (rig.project()));
                EXPECT_EQ (rig.project().getDescription(), "");
            }
            else
            {
                // A close that was called off must keep everything: the file, the changed state
                // and the unsaved edit.
                EXPECT_EQ (rig.project().getProjectFile(), c.untitled ? juce::File() : file);
                EXPECT_TRUE (ProjectWaits::changedNow (rig.project()));
                EXPECT_EQ (rig.project().getDescription(), "edited");
            }

            if (c.saved)
            {
                // Reads the saved file back, since differing bytes alone would not show that the
                // edit is in it.
                EXPECT_EQ (ProjectFile::read (file).tree[IDs::description].toString(), "edited");
            }
        }
    }
}

// Yes means "save, then close". When the save fails, closing anyway would throw away the only copy
// of the changes, so the close has to answer false and warn once.
TEST_F (QvProjectOperations, AFailedSaveOnYesDoesNotClose)
{
    for (bool waits : { true, false })
    {
        SCOPED_TRACE (waits ? "waiting" : "without waiting");
        Rig rig;
        rig.project().setChanged();
        rig.prompts.yesNoCancelAnswer = 1;
        rig.prompts.fileToSave = folder.getChildFile ("gone").getChildFile ("Show.rack2");

        std::optional<bool> closed;

        if (waits)
            closed = ProjectWaits::closeNow (rig.project(), {});
        else
        {
            rig.project().closeProjectAsync ({}, [&closed] (bool result) { closed = result; });
            ProjectWaits::pumpUntil ([&closed] { return closed.has_value(); });
        }

        // Compared as an optional, so a callback that did not come fails here too and is not taken
        // for a refusal.
        EXPECT_EQ (closed, std::optional<bool> (false));
        EXPECT_TRUE (ProjectWaits::changedNow (rig.project()));
        EXPECT_EQ (rig.prompts.warnings.size(), 1);
    }
}

// Two separate reasons for silence: nothing has changed, or the setting is off. With the setting
// off even a changed project closes, and its changes are dropped without a question.
TEST_F (QvProjectOperations, NoQuestionWithoutChangesOrWhenTheSettingIsOff)
{
    {
        Rig rig;
        EXPECT_TRUE (ProjectWaits::closeNow (rig.project(), {}));
        EXPECT_TRUE (rig.prompts.questions.isEmpty());
    }

    // Set after the first block, so that block shows silence with the setting left as it was. It
    // is declared before the rig below and so outlasts it.
    ScopedSetting off (IDs::ShowSaveDialogOnClose, false);
    Rig rig;
    rig.project().setChanged();
    EXPECT_TRUE (ProjectWaits::closeNow (rig.project(), {}));
    EXPECT_TRUE (rig.prompts.questions.isEmpty());
    EXPECT_FALSE (ProjectWaits::changedNow (rig.project()));
}

TEST_F (QvProjectOperations, TheCloseAsksOnlyWhenWhatTheFileHoldsHasChanged)
{
    // Change messages that change nothing the file keeps (windows opened, a device that
    // reopened as it was) ask nothing; an edit asks, also one whose message came while a
    // rebuild's messages were passed over.
    auto noise = [] (Rig& rig)
    {
        // Several rounds, so that code which passes over a fixed small number of messages after a
        // rebuild would be caught.
        for (int i = 0; i < 8; ++i)
        {
            // Sent synchronously, so the listeners have run before the next line and nothing is
            // left in the queue.
            rig.router().sendSynchronousChangeMessage();
            rig.dm->getCueListManager()->sendSynchronousChangeMessage();
        }
    };

    auto questionsOnClose = [] (Rig& rig)
    {
        rig.prompts.yesNoCancelAnswer = 0;   // Cancel: the project stays for the next step
        // Cleared so that the returned count is that of this close alone.
        rig.prompts.questions.clear();
        ProjectWaits::closeNow (rig.project());
        return rig.prompts.questions.size();
    };

    // Written by the second block and opened by the third, so the order of these blocks matters.
    const auto file = folder.getChildFile ("Unchanged.rack2");

    {
        SCOPED_TRACE ("the start-up state");
        Rig rig;
        noise (rig);
        EXPECT_EQ (questionsOnClose (rig), 0);
    }
    {
        SCOPED_TRACE ("an edit right after the start-up close");
        Rig rig;
        rig.dm->getCueListManager()->addNewCueList();
        rig.dm->getCueListManager()->sendSynchronousChangeMessage();
        EXPECT_EQ (questionsOnClose (rig), 1);

        ASSERT_TRUE (rig.saveAs (file));
        // The save has made the file match the project, so the same close that asked a moment ago
        // now goes through silently.
        EXPECT_EQ (questionsOnClose (rig), 0);
    }
    {
        SCOPED_TRACE ("a reopened project");
        Rig rig;
        ProjectWaits::openNow (rig.project(), file);
        ASSERT_EQ (rig.project().getProjectFile(), file);
        noise (rig);
        EXPECT_EQ (questionsOnClose (rig), 0);
        // The scripted answer was Cancel, but with no question to answer the close went ahead.
        // That is why the file has to be opened again for the next step.
        EXPECT_EQ (rig.project().getProjectFile(), juce::File());

        ProjectWaits::openNow (rig.project(), file);
        ASSERT_EQ (rig.project().getProjectFile(), file);
        rig.dm->getCueListManager()->addNewCueList();
        rig.dm->getCueListManager()->sendSynchronousChangeMessage();
        EXPECT_EQ (questionsOnClose (rig), 1);
    }
    {
        SCOPED_TRACE ("a change marked for certain");
        Rig rig;
        // Nothing the file keeps differs here; setChanged() alone is enough to make the close ask.
        rig.project().setChanged();
        EXPECT_EQ (questionsOnClose (rig), 1);
    }
}

#if CORVANE_HAVE_TEST_PLUGINS
namespace
{
    // Searches the component tree depth first for a component that has both the type and the name.
    // Each child is tested before its own children, and these before the next sibling; the parent
    // passed in is not tested. Gives nullptr when nothing matches.
    template <typename Type>
    Type* findNamed (juce::Component& parent, const juce::String& name)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* found = dynamic_cast<Type*> (child); found != nullptr && child->getName() == name)
                return found;

            if (auto* deeper = findNamed<Type> (*child, name))
                return deeper;
        }

        return nullptr;
    }

    /** The first item of that text in a box of the page, chosen as a user chooses it. */
    bool choose (juce::Component& page, const juce::String& boxName, const juce::String& text)
    {
        // A missing box gives nullptr; the loop condition then ends the loop at once and the
        // result is false.
        auto* box = findNamed<juce::ComboBox> (page, boxName);

        for (int i = 0; box != nullptr && i < box->getNumItems(); ++i)
        {
            if (box->getItemText (i) == text)
            {
                // A combo box selects by item ID and not by position, hence the lookup. The
                // synchronous notification means the page has reacted by the time this returns.
                box->setSelectedId (box->getItemId (i), juce::sendNotificationSync);
                return true;
            }
        }

        return false;
    }

    /** One run of the program: the model on the stored device with the test plug-ins in
        its catalogue, its main content component in a window, the empty project the main
        window starts with, and time for what the start sets going. */
    struct Session
    {
        // The order follows a program start: the catalogue first, then the content component and
        // its window, then the close that leaves an empty project, and audio resumed after it. The
        // project needs its content component before that close.
        Session()
        {
            rig.describe ("VST3", TestPluginPaths::paramsVst3);
            rig.describe ("VST3", TestPluginPaths::gainVst3);
            ui = std::make_unique<UiComponent> (rig.dm);
            rig.project().setUiComponent (ui.get());
            window = std::make_unique<TestMainWindow> (*ui);
            rig.project().doCloseProject();
            rig.core().resumeAudio();
            letRun();
        }

        // Takes things down in the reverse order: the window refers to the component, and the
        // project must forget its pointer before the component is destroyed.
        ~Session()
        {
            window.reset();
            rig.project().setUiComponent (nullptr);
            ui.reset();
        }

        QvProject& project() const      { return rig.project(); }

        // Runs the message loop for a fixed 300 ms. It serves for messages that may or may not
        // come, where there is no condition to wait for.
        static void letRun()            { juce::MessageManager::getInstance()->runDispatchLoopUntil (300); }

        /** What "Save Project?" a close asks now; the answer given is Cancel. */
        int questionsOnClose()
        {
            // Messages still on their way have to arrive first, or a false change they cause would
            // be missed.
            letRun();
            rig.prompts.yesNoCancelAnswer = 0;
            rig.prompts.questions.clear();
            ProjectWaits::closeNow (rig.project());
            return rig.prompts.questions.size();
        }

        struct StoredDeviceRig : ModelTestRig::RigBase<QvProjectTestRig::ScriptedPrompts>
        {
            StoredDeviceRig() : RigBase (false) {}
            QvProject& project() const  { return *dm->getProject(); }
        };

        // Declared first so that it is destroyed last, as the component below is built on it.
        StoredDeviceRig rig;
        std::unique_ptr<UiComponent> ui;
        std::unique_ptr<TestMainWindow> window;
    };
}

// Each case starts a session of its own, does something in it and then counts the questions a
// close asks. Loading a show, a template or the same device again sends plenty of messages but
// must count as no change; a real edit or a different device must count as one.
TEST_F (QvProjectOperations, SaveProjectIsAskedFromNoProjectAfterTheSameDeviceAndAfterAQuitsSaveOnlyForRealChanges)
{
    // A show of plug-ins, saved as a project and as a template on the device the
    // sessions start with, all eight of its outputs in use.
    ASSERT_TRUE (getSettingsFile ("AudioMidiSettings.xml").replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="AudioMidiSettings">
    <AudioMidiSettings>
      <AudioDeviceState>
        <DEVICESETUP deviceType="Virtual" audioOutputDeviceName="Virtual 8 Channels" audioInputDeviceName="Virtual 8 Channels"
                     audioDeviceRate="48000.0" audioDeviceInChans="11" audioDeviceOutChans="11111111"/>
      </AudioDeviceState>
    </AudioMidiSettings>
  </VALUE>
</PROPERTIES>
)"));
    const auto show = folder.getChildFile ("Show.rack2");
    const auto theatre = ProjectTemplates::getTemplateFile ("Theatre");
    {
        Session first;
        // Makes sure the stored settings took effect; on another device the saved show would
        // differ from what the later sessions run.
        ASSERT_EQ (first.rig.core().getCurrentAudioDevice()->getName(), "Virtual 8 Channels");
        auto& dm = *first.rig.dm;
        ASSERT_NE (dm.loadPlugin (first.rig.describe ("VST3", TestPluginPaths::paramsVst3), 0, true, nullptr), nullptr);
        auto* bus = first.rig.core().getChainManager().createChain ("Bus");
        ASSERT_NE (bus, nullptr);
        ASSERT_NE (first.rig.loadIntoChain (first.rig.describe ("VST3", TestPluginPaths::gainVst3), *bus), nullptr);
        dm.getCueListManager()->addNewCueList()->setName ("Show");
        // Lets the plug-ins and the new chain settle, so that the show is saved in its final
        // state.
        first.letRun();
        ASSERT_TRUE (ProjectWaits::saveNow (first.project(), show, true, false).wasOk());
        ASSERT_TRUE (ProjectTemplates::getFolder().createDirectory());
        ASSERT_TRUE (ProjectWaits::saveNow (first.project(), theatre, false, true).wasOk());
    }

    // Opens the Theatre template through the New Project dialog. An ASSERT in here leaves just
    // this lambda, so the case still goes on to its closing count.
    auto openTemplateUntitled = [&] (Session& s)
    {
        // "New Project" with the template chosen: its show, untitled.
        s.rig.prompts.answerDialog = [&] (juce::Component& content)
        {
            // The content of the dialog has to be the template browser; for anything else the
            // answer is 0, which chooses no template.
            auto* browser = dynamic_cast<TemplateBrowser*> (&content);

            if (browser == nullptr || ! ModelTestRig::pumpUntil ([browser] { return browser->getNumRows() > 1; }))
                return 0;

            // A template's index in the list is used as its row in the list box.
            for (int i = 0; i < browser->getTemplateList().getNumChildren(); ++i)
                if (browser->getTemplateList().getChild (i)["Name"].toString() == "Theatre")
                    if (auto* rows = findNamed<juce::ListBox> (*browser, "templateList"))
                        rows->selectRow (i);

            // Confirms only when the selected template really is a file. Otherwise the dialog is
            // answered with 0 and the plug-in count below reports the failure.
            return browser->getSelectedTemplateFile().existsAsFile() ? 1 : 0;
        };
        s.project().newProject();
        ProjectWaits::settle (s.project());
        ASSERT_EQ (s.project().getProjectName(), "No Project");
        // Two plug-ins: one loaded on its own and one in the Bus chain. The logged dialogs and
        // warnings are added to the message to show why a template did not load.
        ASSERT_EQ (s.rig.plugins().getNumPlugins(), 2) << s.rig.prompts.dialogs.joinIntoString ("|") << s.rig.prompts.warnings.joinIntoString ("|");
    };

    // Changes the device through the options page, so the change takes the same path as a user's
    // choice.
    auto chooseDevice = [] (Session& s, const juce::String& name)
    {
        AudioHardwareOptionsComp page (s.rig.core(), &s.rig.prompts);
        page.setSize (540, 600);
        ASSERT_TRUE (choose (page, "outputDeviceDropDown", name));
        // The current device can be null during the switch, so it is tested before its name is
        // read.
        ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return s.rig.core().getCurrentAudioDevice() != nullptr
                                                            && s.rig.core().getCurrentAudioDevice()->getName() == name; }));
        s.letRun();
    };

    struct Case
    {
        const char* name;
        // What happens between the start of the session and the close that is counted.
        std::function<void (Session&)> meanwhile;
        // How many questions that last close must ask, after meanwhile has done its own checks.
        int asked;
    };

    const Case cases[] = {
        { "No Project at the start, at the quit", [] (Session&) {}, 0 },
        { "No Project at the start, at an open", [&] (Session& s)
          {
              s.rig.prompts.questions.clear();
              // Opening closes the untitled project first, so a wrongly changed state would show
              // up as a question at this point.
              ProjectWaits::openNow (s.project(), show);
              EXPECT_TRUE (s.rig.prompts.questions.isEmpty()) << s.rig.prompts.questions.joinIntoString ("\n");
              EXPECT_EQ (s.project().getProjectFile(), show);
          }, 0 },
        { "a show opened, at the quit", [&] (Session& s) { ProjectWaits::openNow (s.project(), show); }, 0 },
        { "No Project from a template, at the quit", openTemplateUntitled, 0 },
        { "No Project from a template, at an open", [&] (Session& s)
          {
              openTemplateUntitled (s);
              // Late messages from loading the template have to arrive before the open, since they
              // are what could make the project look changed.
              s.letRun();
              s.rig.prompts.questions.clear();
              ProjectWaits::openNow (s.project(), show);
              EXPECT_TRUE (s.rig.prompts.questions.isEmpty());
              EXPECT_EQ (s.project().getProjectFile(), show);
          }, 0 },
        { "No Project from a template, edited", [&] (Session& s)
          {
              openTemplateUntitled (s);
              // One real edit on top of the same template, so the silence of the two cases before
              // is not simply a close that no longer asks.
              s.rig.dm->getCueListManager()->addNewCueList();
          }, 1 },
        { "a show after another output device and the same again", [&] (Session& s)
          {
              ProjectWaits::openNow (s.project(), show);
              // Going to the other device and back leaves the same device as in the file, so the
              // comparison has to find nothing changed, even though the device was switched twice.
              chooseDevice (s, "Virtual Stereo");
              chooseDevice (s, "Virtual 8 Channels");
          }, 0 },
        { "a show after another output device", [&] (Session& s)
          {
              ProjectWaits::openNow (s.project(), show);
              chooseDevice (s, "Virtual Stereo");
          }, 1 },
        { "the session after a quit's save", [&] (Session& s)
          {
              // The last session: the show opened at the start, changed, and the quit's
              // question answered Yes.
              ProjectWaits::openNow (s.project(), show);
              // The save that follows rewrites Show.rack2 with a second cue list. A case placed
              // after this one would open that version of the show.
              s.rig.dm->getCueListManager()->addNewCueList()->setName ("Added");
              s.letRun();
              s.rig.prompts.yesNoCancelAnswer = 1;
              std::optional<bool> closed;
              s.project().closeProjectAsync ({}, [&closed] (bool result) { closed = result; });
              ProjectWaits::pumpUntil ([&closed] { return closed.has_value(); });
              ASSERT_EQ (closed, std::optional<bool> (true));
              ASSERT_EQ (s.rig.prompts.questions.size(), 1);

              // This one opens it at the start.
              Session next;
              // The outer session is still alive, with its project closed, while this one runs
              // beside it.
              ProjectWaits::openNow (next.project(), show);
              // "Show" and "Added": the quit's save did write the edit.
              ASSERT_EQ (next.rig.dm->getCueListManager()->getNumCueLists(), 2);
              EXPECT_EQ (next.questionsOnClose(), 0);
          }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new session for each case, so no state in memory passes from one case to the next; the
        // files on disk do stay.
        Session session;
        ASSERT_NE (session.rig.core().getCurrentAudioDevice(), nullptr);
        c.meanwhile (session);
        EXPECT_EQ (session.questionsOnClose(), c.asked);
    }
}
#endif

// Closing by command has to end with a working empty project and not with a suspended router. The
// rest follows a changed project through a cancelled close, a cancelled New Project and finally
// one answered No.
TEST_F (QvProjectOperations, CloseProjectCommandLeavesAnEmptyProjectWithAudioRunning)
{
    Rig rig;
    auto file = folder.getChildFile ("Show.rack2");
    ASSERT_TRUE (rig.saveAs (file));

    ProjectWaits::closeCommandNow (rig.project());
    EXPECT_EQ (rig.project().getProjectName(), "No Project");
    EXPECT_FALSE (rig.router().isSuspended());

    // Cancelled: nothing closes.
    ProjectWaits::openNow (rig.project(), file);
    rig.project().setChanged();
    rig.prompts.yesNoCancelAnswer = 0;
    ProjectWaits::closeCommandNow (rig.project());
    EXPECT_EQ (rig.project().getProjectFile(), file);
    EXPECT_TRUE (ProjectWaits::changedNow (rig.project()));

    // A new project after a cancelled question keeps the current file.
    rig.project().newProject();
    // newProject() returns before the work is done, so the state is settled before it is checked.
    ProjectWaits::settle (rig.project());
    EXPECT_EQ (rig.project().getProjectFile(), file);

    // With No the changes are dropped, and the same command that was held back above now replaces
    // the project.
    rig.prompts.yesNoCancelAnswer = 2;
    rig.project().newProject();
    ProjectWaits::settle (rig.project());
    EXPECT_EQ (rig.project().getProjectFile(), juce::File());
    EXPECT_FALSE (rig.router().isSuspended());
}

TEST_F (QvProjectOperations, OpenWithTheChooserAndFromTheRecentList)
{
    Rig rig;
    auto a = folder.getChildFile ("A.rack2"), b = folder.getChildFile ("B.rack2");
    ASSERT_TRUE (rig.saveAs (a));
    // B is saved last, so it is the current project and the recent list reads B, A.
    ASSERT_TRUE (rig.saveAs (b));

    rig.project().openProjectWithDialog();      // cancelled
    ProjectWaits::settle (rig.project());
    EXPECT_EQ (rig.prompts.choosers, juce::StringArray ({ "Open project|*.rack2" }));
    EXPECT_EQ (rig.project().getProjectFile(), b);

    rig.prompts.fileToOpen = a;
    rig.project().openProjectWithDialog();
    ProjectWaits::settle (rig.project());
    EXPECT_EQ (rig.project().getProjectFile(), a);

    rig.project().openRecentProject (1);        // B is second now
    ProjectWaits::settle (rig.project());
    EXPECT_EQ (rig.project().getProjectFile(), b);

    ProjectWaits::openNow (rig.project(), b);
    // Opening the project that is already open must not add a second entry.
    EXPECT_EQ (rig.project().getNumRecentProjects(), 2);
    EXPECT_EQ (rig.project().getRecentProjectNames(), juce::StringArray ({ "B", "A" }));

    ASSERT_TRUE (a.deleteFile());
    // Index 1 is A, whose file has just been deleted. The warning is already there when the call
    // returns, so nothing needs to be pumped.
    rig.project().openRecentProject (1);
    ASSERT_EQ (rig.prompts.warnings.size(), 1);
    EXPECT_EQ (rig.prompts.warnings[0], "Project not found|The project A could not be located. Has it been renamed or moved?");
    EXPECT_EQ (rig.project().getProjectFile(), b);

    // With two entries index 7 is out of range; it has to give a warning as well and open nothing.
    rig.project().openRecentProject (7);
    EXPECT_EQ (rig.prompts.warnings.size(), 2);
}

// The typed text is a bare name and must not lead to another folder. Path separators, "..", an
// empty name and a name already taken are refused with a warning, and both files stay as they
// were.
TEST_F (QvProjectOperations, RenameMovesTheFileWithinItsFolderOnly)
{
    struct Case { const char* typed; bool renames; };
    const Case cases[] =
    {
        { "Renamed",       true  },
        { "  Spaced  ",    true  },
        { "../Escaped",    false },
        { "sub/Name",      false },
        { "back\\slash",   false },
        { "..",            false },
        { "",              false },
        { "Other",         false },      // exists
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // Each round starts with an empty folder, because an earlier rename leaves files behind
        // that would upset the count of two below.
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());

        Rig rig;
        auto file = folder.getChildFile ("Show.rack2"), other = folder.getChildFile ("Other.rack2");
        // Saved first so that Show is the current project when the rename runs; this file is there
        // to be the name already taken.
        ASSERT_TRUE (rig.saveAs (other));
        ASSERT_TRUE (rig.saveAs (file));
        const auto showBytes = bytesOf (file), otherBytes = bytesOf (other);

        rig.prompts.textConfirmed = true;
        rig.prompts.typedText = c.typed;
        rig.project().renameProject();

        // The third part is the current name, offered as the text to edit.
        EXPECT_EQ (rig.prompts.questions[0], "Rename Project|New Name|Show");

        if (c.renames)
        {
            // Blanks around the typed name are trimmed: "  Spaced  " must become Spaced.rack2.
            auto moved = folder.getChildFile (juce::String (c.typed).trim() + ".rack2");
            EXPECT_TRUE (rig.prompts.warnings.isEmpty());
            EXPECT_FALSE (file.exists());
            EXPECT_EQ (bytesOf (moved), showBytes);
            // The project has to follow its file, or the next save would bring the old name back.
            EXPECT_EQ (rig.project().getProjectFile(), moved);
            EXPECT_EQ (rig.project().getRecentProjectFile (0), moved);
        }
        else
        {
            ASSERT_EQ (rig.prompts.warnings.size(), 1);
            EXPECT_TRUE (rig.prompts.warnings[0].startsWith ("Can't rename project|"));
            EXPECT_EQ (bytesOf (file), showBytes);
            EXPECT_EQ (bytesOf (other), otherBytes);
            EXPECT_EQ (rig.project().getProjectFile(), file);
            EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 2);
            // This is where "../Escaped" would end up if it were simply joined to the folder.
            EXPECT_FALSE (folder.getParentDirectory().getChildFile ("Escaped.rack2").exists());
        }
    }
}

// Typing the unchanged name finds its own file as already existing, which must not be refused as a
// name that is taken.
TEST_F (QvProjectOperations, RenameToTheSameNameOnlyMovesTheRecentEntryAndCancelDoesNothing)
{
    Rig rig;
    auto file = folder.getChildFile ("Show.rack2"), other = folder.getChildFile ("Other.rack2");
    ASSERT_TRUE (rig.saveAs (file));
    ASSERT_TRUE (rig.saveAs (other));
    ProjectWaits::openNow (rig.project(), file);
    // Puts the other file in front, so it can be seen whether the rename moves Show back to the
    // top.
    rig.project().addRecentProject (other);

    rig.project().renameProject();       // cancelled
    EXPECT_EQ (rig.project().getRecentProjectFile (0), other);

    rig.prompts.textConfirmed = true;
    rig.prompts.typedText = "Show";
    rig.project().renameProject();
    EXPECT_TRUE (rig.prompts.warnings.isEmpty());
    EXPECT_EQ (rig.project().getProjectFile(), file);
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (rig.project().getRecentProjectFile (0), file);
}

TEST_F (QvProjectOperations, NoNumberOfChangeMessagesAfterACloseCountsButAnEditDoes)
{
    Rig rig;
    ProjectWaits::closeCommandNow (rig.project());
    ASSERT_FALSE (ProjectWaits::changedNow (rig.project()));

    // Checked after each of the twenty rounds, so that a limit on how many messages are passed
    // over would fail at the round where it runs out.
    for (int i = 0; i < 20; ++i)
    {
        rig.router().sendSynchronousChangeMessage();
        rig.dm->getCueListManager()->sendSynchronousChangeMessage();
        EXPECT_FALSE (ProjectWaits::changedNow (rig.project())) << i;
    }

    // The test sends no message of its own this time; the edit itself has to be enough.
    rig.dm->getCueListManager()->addNewCueList();
    EXPECT_TRUE (ProjectWaits::changedNow (rig.project()));
}

#if CORVANE_HAVE_TEST_PLUGINS
// Loading and removing are checked separately, with the changed state reset in between.
TEST_F (QvProjectOperations, APluginLoadedByTheUserMarksTheProjectChanged)
{
    Rig rig;

    for (int i = 0; i < 4; ++i)
        rig.router().sendSynchronousChangeMessage();

    ASSERT_FALSE (ProjectWaits::changedNow (rig.project()));

    ASSERT_NE (rig.dm->loadPluginByUser (rig.describe ("VST3", TestPluginPaths::gainVst3), true, nullptr), nullptr);
    EXPECT_TRUE (ProjectWaits::changedNow (rig.project()));

    // Without this reset the check after the removal would pass because of the load.
    rig.project().setChanged (false);
    rig.dm->removePlugin (rig.plugins().getPlugin (0), false);
    EXPECT_TRUE (ProjectWaits::changedNow (rig.project()));
}
#endif

TEST_F (QvProjectOperations, WithTheMainContentComponentViewSetsAndWorkspacesGoThroughTheirManagers)
{
    Rig rig;
    UiComponent ui (rig.dm);
    rig.project().setUiComponent (&ui);

    auto& windows = *ui.getPluginWindowManager();
    windows.addViewSet (false)->setName ("Second set");
    // One view set is there from the start, so adding one makes two.
    ASSERT_EQ (windows.getNumViewSets(), 2);
    ui.getWorkspaceManager()->addWorkspace();

    auto file = folder.getChildFile ("Ui.rack2");
    ASSERT_TRUE (rig.saveAs (file));

    auto root = ProjectFile::read (file).tree;
    EXPECT_EQ (root.getChildWithName (IDs::WindowManager).getNumChildren(), 2);
    EXPECT_EQ (root.getChildWithName (IDs::Workspaces).getNumChildren(), 1);
    EXPECT_TRUE (root.getChildWithName (IDs::WireView).getChildWithName ("Nodes").isValid());

    ProjectWaits::closeCommandNow (rig.project());
    // Closing goes back to a single view set, so the two found after the reopening must have come
    // from the file.
    EXPECT_EQ (windows.getNumViewSets(), 1);

    ProjectWaits::openNow (rig.project(), file);
    ASSERT_EQ (windows.getNumViewSets(), 2);
    EXPECT_EQ (windows.getViewSet (1)->getName(), "Second set");
    EXPECT_EQ (ui.getWorkspaceManager()->getNumWorkspaces(), 1);

    // The component is a local declared after the rig and is destroyed first, so the project has
    // to let go of it here.
    rig.project().setUiComponent (nullptr);
}

TEST_F (QvProjectOperations, TheProgressWindowShowsOverTheMainContentWhileAProjectClosesOrLoadsAndTheStatusLineWhileItIsSaved)
{
    Rig rig;
    UiComponent ui (rig.dm);
    ui.setSize (1000, 700);
    rig.project().setUiComponent (&ui);

    // Records each time the window shows (with its text, place and a picture) or hides.
    struct Watcher : juce::ComponentListener
    {
        // Called on each change of visibility. The log thus holds the status text for each showing
        // and "hidden" for each hiding, in order, which is what the test compares.
        void componentVisibilityChanged (juce::Component& c) override
        {
            // The reference cast throws if the listener is ever attached to another kind of
            // component.
            auto& window = dynamic_cast<ProjectProgressWindow&> (c);

            if (! c.isVisible())
            {
                log.add ("hidden");
                return;
            }

            log.add (window.getStatusText());
            // Once false it stays false, so one badly placed showing is enough to fail the check
            // at the end.
            placedOverTheContent = placedOverTheContent && c.getParentComponent() != nullptr
                                && c.getBounds() == c.getParentComponent()->getLocalBounds().withSizeKeepingCentre (300, 120)
                                && c.isAlwaysOnTop();

            // Takes the picture at the first showing only, from the parent, so that the main
            // content is seen around the window.
            if (shot.isNull() && c.getParentComponent() != nullptr)
                shot = c.getParentComponent()->createComponentSnapshot (c.getParentComponent()->getLocalBounds());
        }

        juce::StringArray log;
        bool placedOverTheContent = true;
        juce::Image shot;
    } watcher;

    auto& window = rig.project().getProgressWindow();
    window.addComponentListener (&watcher);

    // A save holds nothing: the status line says it runs, no window stands over the show.
    const auto file = folder.getChildFile ("Shown.rack2");
    std::optional<juce::Result> saved;
    rig.project().doSaveProject (file, true, false, [&saved] (juce::Result r) { saved = r; });
    // Read straight after the call, before the message loop has run, while the save is still under
    // way.
    EXPECT_EQ (rig.project().getActivityText(), juce::String (juce::CharPointer_UTF8 ("Saving\xe2\x80\xa6")));
    ASSERT_TRUE (ProjectWaits::pumpUntil ([&saved] { return saved.has_value(); }));
    EXPECT_TRUE (saved->wasOk());
    EXPECT_EQ (rig.project().getActivityText(), juce::String());
    EXPECT_TRUE (watcher.log.isEmpty());

    ProjectWaits::openNow (rig.project(), file);
    // Opening first closes the running project and then loads the new one, and the window is
    // hidden between the two.
    EXPECT_EQ (watcher.log, juce::StringArray ({ "Closing project", "hidden", "Loading project", "hidden" }));
    EXPECT_EQ (window.getParentComponent(), &ui);

    // A file that is no project is refused before anything closes: no window shows.
    const auto notAProject = folder.getChildFile ("Broken.rack2");
    ASSERT_TRUE (notAProject.replaceWithText ("not a project"));
    // Starts the log afresh, so that anything in it after the next call comes from the refused
    // file.
    watcher.log.clear();
    ProjectWaits::openNow (rig.project(), notAProject);
    EXPECT_TRUE (watcher.log.isEmpty());
    EXPECT_EQ (rig.prompts.warnings, juce::StringArray ("Can't load project|The file Broken can not be loaded. Not a valid project file"));
    EXPECT_EQ (rig.project().getProjectFile(), file);
    EXPECT_FALSE (window.isVisible());
    EXPECT_TRUE (watcher.placedOverTheContent);

    // The picture of the main content with the window over it, for build/artifacts/.
    ASSERT_TRUE (watcher.shot.isValid());
    const auto centre = watcher.shot.getBounds().getCentre();
    // The window is 300 by 120 and centred, so this point lies 10 pixels inside its left edge and
    // 10 below its top: on the window, away from its middle.
    EXPECT_EQ (watcher.shot.getPixelAt (centre.x - 140, centre.y - 50), juce::Colour (0xff3f3f3f));
    auto shots = juce::File (CORVANE_BUILD_DIR).getChildFile ("artifacts");
    shots.createDirectory();
    juce::FileOutputStream out (shots.getChildFile ("project-progress.png"));
    ASSERT_TRUE (out.openedOk());
    // A FileOutputStream appends to a file that exists, so the picture of an earlier run has to be
    // cut off first.
    out.setPosition (0);
    out.truncate();
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (watcher.shot, out));

    // The window belongs to the project and outlives the local watcher, so the listener has to be
    // removed before it goes.
    window.removeComponentListener (&watcher);
    rig.project().setUiComponent (nullptr);
}

// A file given to the program is judged before the running project is touched. If it is refused,
// there is one warning, no question about saving, and the changed project stays as it was.
TEST_F (ProjectTest, AHandedOverFileThatIsNoProjectLeavesTheRunningProjectAlone)
{
    Rig rig;
    const auto show = folder.getChildFile ("Show.rack2");
    ASSERT_TRUE (rig.saveAs (show));
    rig.project().setChanged (true);

    const auto fifo = folder.getChildFile ("fifo.rack2");
    // Opening a pipe for reading blocks until somebody writes to it. Its extension is right, so
    // only a look at the kind of file can keep the program from hanging.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto text = folder.getChildFile ("notes.rack2");
    ASSERT_TRUE (text.replaceWithText ("just some notes"));

    // /dev/zero never ends, so reading it whole would not finish either. The other two are plain
    // text under a project's name and a file that does not exist.
    for (const auto& file : { fifo, juce::File ("/dev/zero"), text, folder.getChildFile ("missing.rack2") })
    {
        SCOPED_TRACE (file.getFullPathName());
        rig.prompts.warnings.clear();
        rig.prompts.questions.clear();

        EXPECT_FALSE (ProjectWaits::openNow (rig.project(), file));
        EXPECT_EQ (rig.project().getProjectFile(), show);
        EXPECT_TRUE (ProjectWaits::changedNow (rig.project()));
        EXPECT_TRUE (rig.prompts.questions.isEmpty());      // nothing to save: nothing replaces it
        ASSERT_EQ (rig.prompts.warnings.size(), 1);
        EXPECT_TRUE (rig.prompts.warnings[0].startsWith (ProjectFile::cantLoadTitle()));
    }

    // a real project is opened, after the question about the changed one
    const auto other = folder.getChildFile ("Other.rack2");
    // Saving with both flags false writes the file but leaves the project changed, which is why
    // the open below still has a question to ask.
    ASSERT_TRUE (ProjectWaits::saveNow (rig.project(), other, false, false).wasOk());
    rig.prompts.yesNoCancelAnswer = 2;   // "No": drop the changes
    EXPECT_TRUE (ProjectWaits::openNow (rig.project(), other));
    EXPECT_EQ (rig.prompts.questions.size(), 1);
    EXPECT_EQ (rig.project().getProjectFile(), other);

    // a cancel keeps the running one
    rig.project().setChanged (true);
    rig.prompts.yesNoCancelAnswer = 0;
    EXPECT_FALSE (ProjectWaits::openNow (rig.project(), show));
    EXPECT_EQ (rig.project().getProjectFile(), other);
}

//==============================================================================
// On JACK, with a second client patched to the program: opening a project resets the
// device ("Reset the audio device after project load", on by default). The show keeps
// its connections, and the untouched project does not ask to be saved afterwards.
using JackServer = ProjectTest;

TEST_F (JackServer, AProjectLoadResetsTheDeviceKeepingItsConnectionsAndLeavesTheProjectUnchanged)
{
    // Declared before the rig so that the server outlives the program's device.
    ScopedJackServer server;
    Rig rig;

    const auto opened = JackSystemDevice::open (rig.core());
    // A build without the JACK type is a failure, whereas a missing server just skips the test.
    ASSERT_NE (opened, JackSystemDevice::Opened::noJackType);

    if (opened == JackSystemDevice::Opened::noServer)
        GTEST_SKIP() << "no JACK server answers";

    ASSERT_EQ (opened, JackSystemDevice::Opened::yes);

    // Runs a command line tool to its end and returns what it printed, or an empty string if it
    // could not be started. A contains() check on that fails cleanly.
    auto run = [] (const juce::StringArray& command)
    {
        juce::ChildProcess tool;

        if (! tool.start (command))
            return juce::String();

        const auto output = tool.readAllProcessOutput();
        tool.waitForProcessToFinish (10000);
        return output;
    };

    juce::ChildProcess thru;
    // Flag 0 asks for none of its output, since this client keeps running and nobody would read
    // it.
    ASSERT_TRUE (thru.start (juce::StringArray { "jack_thru" }, 0));
    // The client's ports appear some time after it has started, and connecting before that would
    // fail.
    ASSERT_TRUE (TestWait::pumpUntil ([&] { return run ({ "jack_lsp" }).contains ("jack_thru:input_1"); }, 10000));
    run ({ "jack_connect", "Corvane 2:out_1", "jack_thru:input_1" });
    // The output of the connect command is ignored, so the connection is confirmed here; without
    // it the check after the load would mean nothing.
    ASSERT_TRUE (run ({ "jack_lsp", "-c", "Corvane 2:out_1" }).contains ("jack_thru:input_1"));

    const auto file = folder.getChildFile ("show.rack2");
    ASSERT_TRUE (rig.saveAs (file));
    // The condition is never true, so this just runs the message loop for half a second. Messages
    // from the save arrive before the changed state is reset, not after it.
    TestWait::pumpUntil ([] { return false; }, 500);
    rig.project().setChanged (false);

    ProjectWaits::openNow (rig.project(), file);
    EXPECT_EQ (rig.project().getProjectFile(), file);
    ASSERT_NE (rig.core().getCurrentAudioDevice(), nullptr);

    // the device's own notices (its ports connected again) arrive a moment later
    TestWait::pumpUntil ([] { return false; }, 1500);
    EXPECT_FALSE (ProjectWaits::changedNow (rig.project()));
    // JACK drops a port's connections when the port goes away, so after the reset they have to be
    // made again for this to hold.
    EXPECT_TRUE (run ({ "jack_lsp", "-c", "Corvane 2:out_1" }).contains ("jack_thru:input_1"));

    // bare change messages do not count; a real change of the device does
    for (int i = 0; i < 10; ++i)
        rig.router().sendSynchronousChangeMessage();

    EXPECT_FALSE (ProjectWaits::changedNow (rig.project()));
    // Which outputs are in use is part of the device's state, so unlike the bare messages this has
    // to count as a change.
    rig.core().setOutputChannelActive (1, false);
    // Waits up to three seconds; the result is ignored here because the next line makes the check.
    TestWait::pumpUntil ([&] { return ProjectWaits::changedNow (rig.project()); }, 3000);
    EXPECT_TRUE (ProjectWaits::changedNow (rig.project()));

    // The client would run on by itself, so it is ended here. The device is then closed while the
    // server is still there.
    thru.kill();
    rig.core().closeAudioDevice();
}
