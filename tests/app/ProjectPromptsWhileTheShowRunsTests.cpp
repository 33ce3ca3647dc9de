// The project's questions, dialogs and choosers, the crash report's dialog and the
// missing plug-in of a chain file show without waiting, and the show goes on while they
// are open: an "Arm List" cue fires, a workspace cue closes a list's window and the live
// view is rebuilt. The answer then applies where its object is still there and does
// nothing where it went. Needs a display (Xvfb).

#include "app/AboutBox.h"
#include "app/ApplicationCommands.h"
#include "app/ApplicationWindow.h"
#include "app/AutoSave.h"
#include "app/CommandIDs.h"
#include "app/DialogUserPrompts.h"
#include "app/CrashReport.h"
#include "app/ProjectFile.h"
#include "app/ProjectTemplates.h"
#include "app/QvProjectTestRig.h"
#include "app/TemplateBrowser.h"
#include "app/UiComponent.h"
#include "app/Workspace.h"
#include "app/WorkspaceManager.h"
#include "common/HeldPrompts.h"
#include "controllers/ControllerManager.h"
#include "controllers/OSCcontroller.h"
#include "controllers/ProgramActionControl.h"
#include "common/ScopedSetting.h"
#include "cues/AudioCue.h"
#include "cues/AudioCueEngine.h"
#include "cues/AudioCueTestFiles.h"
#include "cues/CueControlCue.h"
#include "cues/CueListManager.h"
#include "cues/WorkspaceCue.h"
#include "cueui/CueListComponent.h"
#include "cueui/CueListWindow.h"
#include "cueui/CueListWindowManager.h"
#include "cueui/CuePageTestRig.h"
#include "cueui/LiveCueList.h"
#include "engine/ChainManager.h"
#include "engine/DebugLog.h"
#include "engine/Identifiers.h"
#include "engine/Router.h"
#include "engine/VirtualAudioDeviceType.h"
#include "snapshots/GlobalSnapshotList.h"
#include "common/ProjectWaits.h"
#include "engine/GraphProcessor.h"

using CuePageTestRig::settle;
using CuePageTestRig::addPlain;

namespace
{
    using Prompts = HeldPluginChoosers<HeldQuestions<QvProjectTestRig::ScriptedPrompts>>;

    // Held prompts record a question as title, a bar and the text, so comparing against this
    // string checks both parts at once. The answers to it are numbers: 0 is Cancel, 1 is Yes and 2
    // is No.
    const juce::String saveQuestion ("Save Project?|Do you want to save the changes to the current project?");

    /** A main content component with a show of two lists: "Show", in a window of its own
        and in the live view, and "Control", whose cues arm a list and recall a workspace
        stored while no window was open. The project has been saved as "Show.rack2" and
        changed since. The data module can be ended while prompts are still open. */
    struct ShowRig
    {
        /** Without saveFirst the project is untitled (and changed). */
        explicit ShowRig (const juce::File& projectFolder, bool saveFirst = true)
        {
            // The prompts go in before the user interface is made and before the project is closed
            // below, so that whatever these steps ask lands in the held prompts and not in a real
            // box.
            dm->setUserPrompts (&prompts);
            // Runs the message loop after an answer until the project is idle again or asks the
            // next thing. This is why the tests can assert straight after an answer without
            // pumping themselves.
            prompts.afterAnswer = [this] { settleOrAsk(); };
            ui = std::make_unique<UiComponent> (dm, &commands);
            // Starts from a closed project, because hasTheShow() counts exactly two lists and a
            // list left from elsewhere would make it fail.
            project().doCloseProject();
            dm->getAudioCore()->resumeAudio();

            lists().stopRunning();    // the test runs the ticks
            show = lists().addNewCueList();
            show->setName ("Show");
            control = lists().addNewCueList();
            control->setName ("Control");
            addPlain (*show, "A");

            settle();
            // Must come before the list's window is opened below: the workspace stored here holds
            // no such window, so recalling it in disturb() closes the one that is open by then.
            const auto disturbers = CuePageTestRig::addDisturbers (*control, *ui->getWorkspaceManager());
            armCue = disturbers.arm;
            workspaceCue = disturbers.recall;

            // Opened after the workspace was stored. Together with the live view it gives the show
            // two views of the same list, which disturb() then closes and rebuilds.
            ui->getCueListWindowManager()->openWindowForList (show);
            ui->getLiveCueList()->showCueList (show);
            settle();

            file = projectFolder.getChildFile ("Show.rack2");

            if (saveFirst)
            {
                // The chooser of this first save is answered with the file. Afterwards the record
                // of it is cleared and the file taken back, so that a test counting choosers
                // starts at none and later choosers stay open for the test to answer.
                prompts.fileToSave = file;
                EXPECT_TRUE (ProjectWaits::saveProjectAsNow (project()));
                prompts.choosers.clear();
                prompts.fileToSave = juce::File();
            }

            // Set after the save, so "edited" is in memory and not in the file. The tests use this
            // to tell the changed project from the saved one: a cancelled close still has the
            // text, and a "Yes" changes the file's bytes.
            project().setDescription ("edited");
            project().setChanged();
        }

        ~ShowRig()
        {
            // Does nothing when a test ended the data module itself, as endDataModule() returns on
            // a null pointer.
            endDataModule();
        }

        QvProject& project() const          { return *dm->getProject(); }
        CueListManager& lists() const       { return *dm->getCueListManager(); }

        /** Runs the loop until the project's close, open or save is over, or waits for an
            answer (the project checks and writes over message-loop passes). */
        void settleOrAsk()
        {
            // The hook set in the constructor also runs for answers given after endDataModule(),
            // when there is no project to ask about.
            if (dm == nullptr)
                return;

            // Stops for one of two reasons: something is open and needs the test, or no close,
            // load or save is under way. Without the first, a load waiting in a question would be
            // pumped until the time ran out.
            ProjectWaits::pumpUntil ([this]
            {
                // Plug-in choosers are looked at apart from numOpen(), which does not count them;
                // a load that waits in one is stopped for as well.
                return prompts.numOpen() > 0 || ! prompts.pluginChoosers.empty()
                         || (! project().isAskingToClose() && ! project().isBusy() && ! project().isSaving());
            });
        }

        /** Fires the cue in its list and runs ticks until it is done. */
        void fire (Cue* cue)
        {
            // Fired from the list at the top of the cue's tree, so a cue nested in a group would
            // work too.
            cue->getRootCueList()->fireCue (cue, false);

            // Runs one tick at least, since a cue just fired need not be active yet, and 40 at
            // most, so a cue that does not end cannot hang the test. A cue that is done after its
            // third tick leaves the loop with i at 3.
            for (int i = 0; i < 40 && (i == 0 || cue->isActive()); ++i)
                lists().tickAllLists();
        }

        /** What a show does while a prompt is open. */
        void disturb()
        {
            // May be called again and again while the show is loaded: the second time the window
            // is closed already and the check below still holds. It uses the cue pointers of the
            // rig, so it must not be called after the project closed or the data module ended.
            fire (armCue);
            fire (workspaceCue);
            settle();
            EXPECT_EQ (ui->getCueListWindowManager()->findWindowForList (show), nullptr);

            // Showing the other list and then the show again makes the live view drop its rows and
            // build them anew while the prompt is open.
            ui->getLiveCueList()->showCueList (control);
            ui->getLiveCueList()->showCueList (show);
            settle();
        }

        /** The project still has the show it was opened with. */
        bool hasTheShow() const
        {
            // Compares the count and the first name, not pointers. It is false after a close,
            // which leaves no list, and after Other.rack2 is opened, which has one.
            return lists().getNumCueLists() == 2 && lists().getCueList (0)->getName() == "Show";
        }

        /** The user interface and the data module go, as at the program's end. */
        void endDataModule()
        {
            // Lets a test end the data module early and the destructor call this again.
            if (dm == nullptr)
                return;

            // The order matters: the user interface was made with the data module and goes first,
            // then the prompts are detached, and the last reference is dropped at the end. The
            // prompts object itself stays, so that a question still held can be answered after the
            // project is gone.
            ui.reset();
            dm->setUserPrompts (nullptr);
            dm = nullptr;
        }

        juce::PluginDescription describe (const char* path)
        {
            return ModelTestRig::describePlugin (*dm->getPluginManager(), "VST3", path);
        }

        PluginContainer* loadIntoChain (const juce::PluginDescription& d, ProcessorChain& chain)
        {
            return ModelTestRig::loadIntoChain (*dm, d, chain);
        }

        // Members are made in the order they are declared, so this stands first: the stored device
        // settings are deleted before the data module below is made and could read them. The value
        // itself is of no interest.
        const bool noStoredDevice = getSettingsFile ("AudioMidiSettings.xml").deleteFile();
        // Declared before the data module and the user interface, and so destroyed after both, as
        // they keep a pointer or reference to it.
        Prompts prompts;
        DataModule::Ptr dm { new DataModule() };
        // Outlives the user interface, which is destroyed first. A test that makes the interface
        // the first command target therefore takes it back at the end, so that no pointer to a
        // deleted target remains here.
        juce::ApplicationCommandManager commands;
        std::unique_ptr<UiComponent> ui;

        // These point into the project and are not cleared when it closes. After a close that went
        // through, they must not be followed; the tests look at listNames() or hasTheShow()
        // instead.
        CueList* show = nullptr;
        CueList* control = nullptr;
        Cue* armCue = nullptr;
        Cue* workspaceCue = nullptr;
        juce::File file;
    };

    using ProjectPromptsWhileTheShowRunsTest = QvProjectTestRig::ProjectTest;

    /** An open as a hand-over runs it: whether the show closed by the time it is over or
        waits for an answer. */
    bool openThenSettle (ShowRig& rig, const juce::File& file)
    {
        // Shared with the callback, because the callback may come long after this function has
        // returned, when a test answers the question. In that case the function returns false,
        // which means "not closed yet" as well as "refused".
        auto closed = std::make_shared<bool> (false);
        rig.project().openProject (file, [closed] (bool result) { *closed = result; });
        rig.settleOrAsk();
        return *closed;
    }

    void closeThenSettle (ShowRig& rig)
    {
        // Passes no callback, so a caller learns the outcome from the project's state or from the
        // open question.
        rig.project().closeProjectCommand();
        rig.settleOrAsk();
    }

    /** What happens while a prompt is open, besides the show's own doings. */
    enum class Meanwhile
    {
        nothing,
        otherProjectHandedOver,     // a later start hands another project over, which waits
        dataModuleEnded             // the project object is gone
    };

    struct Row
    {
        const char* name;
        Meanwhile meanwhile;
    };

    /** A second project, "Other.rack2" with one list "Other list", and the template
        "Theatre" made of it. */
    struct OtherFiles
    {
        explicit OtherFiles (const juce::File& folder)
            : project (folder.getChildFile ("Other.rack2")),
              templateFile (ProjectTemplates::getTemplateFile ("Theatre"))
        {
            // Both files are written by a data module of their own that ends with this
            // constructor. The tests make OtherFiles before their ShowRig, so the two projects do
            // not live side by side.
            Prompts prompts;
            DataModule::Ptr dm (new DataModule());
            dm->setUserPrompts (&prompts);
            dm->getProject()->doCloseProject();
            // This list name is how the tests recognise both the project and the template. Since
            // they share it, the name alone cannot tell which of the two was opened; the project
            // file does that.
            dm->getCueListManager()->addNewCueList()->setName ("Other list");
            EXPECT_TRUE (ProjectWaits::saveNow (*dm->getProject(), project, true, false).wasOk());
            // The folder may not be there on a first run, and it has to exist before the template
            // is written into it. Its presence also makes "New Project" show the browser with a
            // "Theatre" row.
            EXPECT_TRUE (ProjectTemplates::getFolder().createDirectory());
            EXPECT_TRUE (ProjectWaits::saveNow (*dm->getProject(), templateFile, false, true).wasOk());
            dm->setUserPrompts (nullptr);
        }

        const juce::File project, templateFile;
    };

    // Plays the show's own doings first and then what the case adds. It expects a prompt to be
    // open already. The assertions in here end this function and not the test that called it, so
    // the callers check the outcome again themselves.
    void letMeanwhile (ShowRig& rig, Meanwhile meanwhile, const juce::File& other)
    {
        rig.disturb();

        if (meanwhile == Meanwhile::otherProjectHandedOver)
        {
            // Which way a hand-over goes depends on the open prompt. While the project asks to
            // close, as with "Save Project?" or the chooser after a "Yes", it is refused. While a
            // template browser or a template box is open, no close is under way and it goes ahead.
            if (rig.project().isAskingToClose())
            {
                // One close at a time: the hand-over opens nothing while the question of
                // the close under way is open (the program queues it and tries again later).
                const auto before = rig.project().getProjectFile();
                // False alone could also mean that it waits for an answer; the unchanged project
                // file and the show still being there complete the proof that nothing was opened.
                EXPECT_FALSE (openThenSettle (rig, other));
                ASSERT_EQ (rig.project().getProjectFile(), before);
                EXPECT_TRUE (rig.hasTheShow());
                return;
            }

            // Otherwise it asks its own question without waiting: "No", the edits go.
            openThenSettle (rig, other);
            // The changed show makes the hand-over ask first. With "No" the other project is
            // loaded by the time the answer returns, so the prompt that was open before now
            // belongs to a project that has been replaced inside the same project object.
            ASSERT_TRUE (rig.prompts.answerThreeWayQuestion (2));
            ASSERT_EQ (rig.project().getProjectFile(), other);
        }
        else if (meanwhile == Meanwhile::dataModuleEnded)
        {
            // Taken before the data module goes, since project() follows the data module's
            // pointer. That it is empty afterwards proves that the last reference was really
            // dropped and a late answer meets no project object.
            juce::WeakReference<QvProject> project (&rig.project());
            rig.endDataModule();
            ASSERT_EQ (project.get(), nullptr);
        }
    }

    /** Selects the named row of the held template browser once it lists the folder. */
    bool pickTemplate (juce::Component& content, const juce::String& rowName)
    {
        // Returns false for content of another type, for a folder that is not listed in time and
        // for a name that selects no file, so that the caller's single assertion covers these
        // cases.
        auto* browser = dynamic_cast<TemplateBrowser*> (&content);

        // One row can be the "Empty Project" row alone. The rows of the template folder come
        // later, so the loop has to run until there are more.
        if (browser == nullptr || ! ModelTestRig::pumpUntil ([browser] { return browser->getNumRows() > 1; }))
            return false;

        // Taken after the wait, when the list has been filled. The index of a child in it is used
        // as the row number of the list box below.
        const auto& rows = browser->getTemplateList();

        for (int i = 0; i < rows.getNumChildren(); ++i)
            if (rows.getChild (i)["Name"].toString() == rowName)
                CuePageTestRig::findChild<juce::ListBox> (*browser, "templateList")->selectRow (i);

        // Looks at the result of the selection and not at the loop: a name that was not found
        // leaves the selection as it was, and a row without a file fails here.
        return browser->getSelectedTemplateFile().existsAsFile();
    }

    juce::StringArray memberNames (const ProcessorChain& chain)
    {
        juce::StringArray names;

        // Keeps the chain's order and passes over members that are not plug-ins, so the result can
        // be compared with a list of expected names to see both what is in the chain and where.
        for (int i = 0; i < chain.getNumProcessors(); ++i)
            if (auto* plugin = dynamic_cast<PluginContainer*> (chain.getProcessor (i)))
                names.add (plugin->getPluginDescription().descriptiveName);

        return names;
    }

    /** The program's debug log in a file of the test's, while this lives. */
    struct ScopedLog
    {
        explicit ScopedLog (const juce::File& folder) : file (folder.getChildFile ("debuglog.txt"))
        {
            // The file has the same name for each log made in a folder, so the lines of an earlier
            // round are deleted first. Otherwise the exact counts in the tests would include them.
            file.deleteFile();
            log = std::make_unique<DebugLog> (file);
            // The logger is global to the program, so two of these must not live at the same time,
            // and only lines written from here on are counted.
            DebugLog::setProgramLogger (log.get());
        }

        ~ScopedLog()
        {
            // The body of a destructor runs before the members are destroyed, so the program has
            // let go of the log when it is deleted.
            DebugLog::setProgramLogger (nullptr);
        }

        /** The lines written so far that hold the text. */
        int count (const juce::String& text) const
        {
            // Counts lines, not occurrences: a line holding the text twice adds one. The file is
            // read anew at each call, which lets a test call this again and again while it waits
            // for a line.
            juce::StringArray lines;
            lines.addLines (file.loadFileAsString());
            int found = 0;

            for (auto& line : lines)
                found += line.contains (text) ? 1 : 0;

            return found;
        }

        const juce::File file;
        std::unique_ptr<DebugLog> log;
    };

    /** An OSC controller of the project on a free port of 127.0.0.1 and a sender to it:
        the commands reach the main content component over a real UDP socket. */
    struct OscCommands
    {
        explicit OscCommands (ShowRig& rig)
        {
            auto& controllers = *rig.dm->getControllerManagerObject();
            // The manager takes over the controller, and this struct does not remove it in the
            // end. It therefore goes on receiving in the project after the sender here is gone.
            auto* osc = static_cast<OSCcontroller*> (controllers.addController (std::make_unique<OSCcontroller> (controllers, &rig.commands)));

            // Binding to port 0 makes the system choose a free port. The probe has to let go of it
            // before the controller can take it, and another program may get in between, so up to
            // 20 ports are tried.
            for (int attempt = 0; attempt < 20 && port == 0; ++attempt)
            {
                juce::DatagramSocket probe (false);
                probe.bindToPort (0, "127.0.0.1");
                const auto free = probe.getBoundPort();
                probe.shutdown();

                // The port is noted only when the controller accepted it and is really listening.
                // A port left at 0 keeps the loop going and, after the last attempt, leaves
                // connected false.
                if (osc->setInPort (free) && osc->isReceiverConnected())
                    port = free;
            }

            connected = port != 0 && sender.connect ("127.0.0.1", port);
        }

        // True means that the datagram was handed to the system, not that the command has run. The
        // callers wait for an effect or a log line after it.
        bool send (const juce::String& address)   { return connected && sender.send (juce::OSCMessage (address)); }

        int port = 0;
        bool connected = false;
        juce::OSCSender sender;
    };

    /** Stands for the main window: the first command target, which runs the project
        commands as the program's window does and hands the rest to the main content
        component. Made before an OSC controller, so that the project commands have
        addresses. */
    struct WindowCommands  : juce::ApplicationCommandTarget
    {
        explicit WindowCommands (ShowRig& showRig) : rig (showRig)
        {
            // Registers the commands listed by getAllCommands() and then puts this target in
            // front, so that a command by menu, key or OSC is offered here first.
            rig.commands.registerAllCommandsForTarget (this);
            rig.commands.setFirstCommandTarget (this);
        }

        ~WindowCommands() override
        {
            // The command manager lives in the rig and outlives this object, which is often local
            // to a few lines of a test. Afterwards there is no first target, whichever was set
            // before.
            rig.commands.setFirstCommandTarget (nullptr);
        }

        // JUCE asks the next target for a command that this one does not list. Chains, snapshots
        // and view modes reach the main content component that way.
        ApplicationCommandTarget* getNextCommandTarget() override      { return rig.ui.get(); }
        void getAllCommands (juce::Array<juce::CommandID>& ids) override { ApplicationCommands::addApplicationWindowCommands (ids); }

        void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
        {
            ApplicationCommands::fillCommandInfo (id, info);
        }

        bool perform (const InvocationInfo& info) override
        {
            // Uses the same function as the program's window, so the tests check its refusals and
            // questions and not a copy of them.
            return ApplicationWindow::performProjectCommand (rig.project(), info.commandID);
        }

        ShowRig& rig;
    };

    /** The names of the lists the project has now. */
    juce::StringArray listNames (ShowRig& rig)
    {
        // A copy of the names in the order of the lists. Unlike hasTheShow() it describes whatever
        // project is there now, and is empty when none is.
        juce::StringArray names;

        for (int i = 0; i < rig.lists().getNumCueLists(); ++i)
            names.add (rig.lists().getCueList (i)->getName());

        return names;
    }
}

//==============================================================================
TEST_F (ProjectPromptsWhileTheShowRunsTest, EveryCommandThatClosesTheProjectAsksWithoutWaitingAndTheAnswerApplies)
{
    // What the project should be once "No" was answered: no lists and no file, the other project
    // with its file, or the template's lists without a file.
    enum class Opens { emptyProject, otherProject, theTemplate };

    struct Path
    {
        // The name appears in the trace of a failure. The start function has to leave exactly one
        // "Save Project?" open, whatever dialogs or choosers come before it on that path.
        const char* name;
        std::function<void (ShowRig&, const OtherFiles&)> start;
        Opens opens;
    };

    // Made once for the whole table, as the paths read these files and do not write them. The rig,
    // on the other hand, is made anew for each path and answer.
    OtherFiles others (folder);

    const Path paths[] =
    {
        { "Close Project", [] (ShowRig& r, const OtherFiles&) { closeThenSettle (r); }, Opens::emptyProject },
        { "Close Project by OSC", [] (ShowRig& r, const OtherFiles&)
            {
                // Both objects end with this function while the question stays open. The window is
                // made first so that the OSC controller finds the project commands, and so it also
                // goes last.
                WindowCommands window (r);
                OscCommands osc (r);
                ASSERT_TRUE (osc.send ("/Command/Project/CloseProject"));
                // The datagram arrives through the message loop, so the question has to be waited
                // for here. An assertion that fails in this function ends only the function; the
                // check for one question after start() then ends the test.
                ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return ! r.prompts.threeWayQuestions.empty(); }));
            }, Opens::emptyProject },
        { "Close Project from the menu", [] (ShowRig& r, const OtherFiles&)
            {
                WindowCommands window (r);
                juce::ApplicationCommandTarget::InvocationInfo fromMenu (CommandIDs::closeProject);
                fromMenu.invocationMethod = juce::ApplicationCommandTarget::InvocationInfo::fromMenu;
                // The second argument asks for the command to be run at once and not posted, so
                // the question can be looked at as soon as this returns.
                ASSERT_TRUE (r.commands.invoke (fromMenu, false));
            }, Opens::emptyProject },
        { "a later start's hand-over", [] (ShowRig& r, const OtherFiles& o)
            {
                // The show is disturbed before the hand-over too, so the question comes up in a
                // project whose list window is already closed.
                r.disturb();
                openThenSettle (r, o.project);    // what the hand-over of a file runs
            }, Opens::otherProject },
        { "New Project, empty", [] (ShowRig& r, const OtherFiles&)
            {
                r.project().newProject();
                ASSERT_EQ (r.prompts.dialogs.size(), 1u);
                EXPECT_EQ (r.prompts.dialogs.front().title, "New Project");
                // The browser is accepted without a selection made by the test, which opens an
                // empty project. The hook after an answer then brings the loop to the save
                // question.
                r.prompts.answerDialog (1);     // the "Empty Project" row
            }, Opens::emptyProject },
        { "New Project from a template", [] (ShowRig& r, const OtherFiles&)
            {
                r.project().newProject();
                ASSERT_EQ (r.prompts.dialogs.size(), 1u);
                ASSERT_TRUE (pickTemplate (*r.prompts.dialogs.front().content, "Theatre"));
                // The choice is made before the list's window goes and the live view is rebuilt,
                // and the browser is accepted after that, so the selection has to survive what the
                // show does.
                r.disturb();
                r.prompts.answerDialog (1);
            }, Opens::theTemplate },
        { "Open Project", [] (ShowRig& r, const OtherFiles& o)
            {
                r.project().openProjectWithDialog();
                ASSERT_EQ (r.prompts.choosers.size(), 1u);
                EXPECT_EQ (r.prompts.choosers.front().asked, "Open project|*.rack2");
                // Here the show runs while the file chooser is up, and again further down while
                // the save question is, so one path covers two prompts in a row.
                r.disturb();
                r.prompts.answerChooser (o.project);
            }, Opens::otherProject },
        { "Open Recent", [] (ShowRig& r, const OtherFiles& o)
            {
                r.project().addRecentProject (o.project);
                // Index 0 is the project added just before. The recent list is filled here because
                // the other project was written by another data module.
                r.project().openRecentProject (0);
            }, Opens::otherProject },
    };

    struct Answer { const char* name; int given; bool closes; };

    for (const auto& path : paths)
    {
        // "Yes" is left out, as it writes the file and has tests of its own below. Cancel and "No"
        // are enough to see that an answer either leaves the show alone or closes it.
        for (auto answer : { Answer { "Cancel", 0, false }, Answer { "No", 2, true } })
        {
            SCOPED_TRACE (juce::String (path.name) + ", " + answer.name);
            ShowRig rig (folder);
            path.start (rig, others);

            // Asked, and nothing closed yet.
            ASSERT_EQ (rig.prompts.threeWayQuestions.size(), 1u);
            // The kind of question and its text are the same whichever command started the close.
            EXPECT_EQ (rig.prompts.threeWayQuestions.front().asked, saveQuestion);
            EXPECT_TRUE (rig.project().isAskingToClose());
            EXPECT_TRUE (rig.hasTheShow());
            EXPECT_EQ (rig.project().getProjectFile(), rig.file);

            rig.disturb();
            // The question was asked before the window closed and the view was rebuilt; the answer
            // must still find the project it belongs to.
            ASSERT_TRUE (rig.prompts.answerThreeWayQuestion (answer.given));
            EXPECT_FALSE (rig.project().isAskingToClose());
            EXPECT_EQ (rig.prompts.numOpen(), 0u);

            // Cancel must leave no trace: the lists, the file and the edited description are
            // there, and the project still counts as changed, so the next close asks again.
            if (! answer.closes)
            {
                EXPECT_TRUE (rig.hasTheShow());
                EXPECT_EQ (rig.project().getProjectFile(), rig.file);
                EXPECT_TRUE (ProjectWaits::changedNow (rig.project()));
                EXPECT_EQ (rig.project().getDescription(), "edited");
                continue;
            }

            EXPECT_FALSE (ProjectWaits::changedNow (rig.project()));
            // The router is suspended while a project is exchanged. Left that way, the opened
            // project would have no sound.
            EXPECT_FALSE (rig.dm->getAudioCore()->getRouter().isSuspended());
            // Only the other project has a file. A project from the template has the list "Other
            // list" but no file, so that a later save asks where to put it instead of writing over
            // the template.
            EXPECT_EQ (rig.project().getProjectFile(), path.opens == Opens::otherProject ? others.project : juce::File());
            EXPECT_EQ (listNames (rig), path.opens == Opens::emptyProject ? juce::StringArray()
                                                                          : juce::StringArray ("Other list"));
        }
    }
}

namespace
{
    /** Counts the blocks the device thread wrote to the outputs, and those with sound. */
    struct SoundCounter  : VirtualAudioDeviceType::Device::Tap
    {
        // The inputs are left as they are, since the sounds of this test come from a cue and not
        // from an input.
        void fillInputs (float* const*, int, int) override {}

        // Called on the device's thread while the test reads the counts on its own, which is why
        // they are atomic. The loops end at the first sample whose size is above 0.05, so one
        // channel with sound is enough and a faint remainder counts as silence.
        void outputsRendered (const float* const* outputs, int numOutputs, int numSamples) override
        {
            bool sound = false;

            for (int c = 0; c < numOutputs && ! sound; ++c)
                for (int i = 0; i < numSamples && ! sound; ++i)
                    sound = std::abs (outputs[c][i]) > 0.05f;

            ++blocks;

            if (sound)
                ++sounding;
        }

        std::atomic<int> blocks { 0 }, sounding { 0 };
    };

    /** The "Virtual Stereo" device open, with the "Audio Cues" node wired to its outputs. */
    VirtualAudioDeviceType::Device* openVirtualStereo (DataModule& dm)
    {
        auto& core = *dm.getAudioCore();
        // JUCE makes its list of device types when it is first asked for, and a type can be chosen
        // only from that list, so this call comes before the choice.
        core.getAvailableDeviceTypes();
        core.setCurrentAudioDeviceType ("Virtual", true);
        auto setup = core.getAudioDeviceSetup();
        setup.inputDeviceName = setup.outputDeviceName = "Virtual Stereo";
        setup.outputChannels.clear();
        // Channels 0 and 1. The chosen channels count only because the default ones are switched
        // off below; otherwise JUCE would put its own choice in their place.
        setup.outputChannels.setRange (0, 2, true);
        setup.useDefaultOutputChannels = false;

        // An empty string means that the device opened. The router's output node follows later
        // through the message loop, and the connections below need its two channels, so they are
        // waited for. In case of failure the null result stops the test at its first assertion.
        if (core.setAudioDeviceSetup (setup, true).isNotEmpty()
             || ! ModelTestRig::pumpUntil ([&] { return core.getRouter().getOutputNode() != nullptr
                                                         && core.getRouter().getOutputNode()->getTotalNumInputChannels() == 2; }))
            return nullptr;

        // Straight through: cue channel 0 to output 0 and channel 1 to output 1.
        for (int c = 0; c < 2; ++c)
            core.getRouter().setConnection (AudioCueEngine::nodeId, 2, c, c, false);

        return dynamic_cast<VirtualAudioDeviceType::Device*> (core.getCurrentAudioDevice());
    }
}

// Two rounds are needed: an unchanged show shows that the failed open did not mark it as changed,
// and a changed one that its changes were not forgotten.
TEST_F (ProjectPromptsWhileTheShowRunsTest, OpeningADamagedFileKeepsTheShowPlayingAndAsksNothing)
{
    // Opened through the chooser while a sound cue of the show plays: a file cut short
    // is read before anything closes. The show plays on with its lists and windows, and
    // opening it again asks "Save Project?" only when it was changed.
    for (const bool changed : { false, true })
    {
        SCOPED_TRACE (changed ? "a changed show" : "an unchanged show");
        ShowRig rig (folder);
        auto* device = openVirtualStereo (*rig.dm);
        ASSERT_NE (device, nullptr);

        // 48000 frames a second times 30 is half a minute of sound, so the cue does not end by
        // itself while the test runs. A pause in the sound is then the work of the open.
        const auto soundFile = AudioCueTestFiles::write (folder, "long", AudioCueTestFiles::Kind::wav, 2, 48000.0, 48000 * 30);
        auto* sound = static_cast<AudioCue*> (rig.show->addSubCue (std::make_unique<AudioCue>(), -1, false));
        sound->setName ("Sound");
        sound->setAudioFile (rig.dm.get(), soundFile.getFullPathName());
        // The wait has to come before the save. As the duration is stored with the cue, one that
        // arrived later would make the project differ from its file, and the unchanged round would
        // be asked to save.
        ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return sound->getDuration() > 0; }));   // stored with the cue
        // The save may ask for a file, which is answered from here. It brings the new cue into
        // Show.rack2, so that the unchanged round really starts unchanged and the cut copy below
        // holds it as well.
        rig.prompts.fileToSave = rig.file;
        ASSERT_TRUE (ProjectWaits::saveProjectNow (rig.project()));

        if (changed)
            rig.project().setChanged();

        const auto damaged = folder.getChildFile ("Damaged.rack2");
        const auto whole = QvProjectTestRig::bytesOf (rig.file);
        // The first half of the bytes of a good project. The start of the file looks right, so the
        // damage is found only when the content is read and not by its name or first bytes.
        ASSERT_TRUE (damaged.replaceWithData (whole.getData(), whole.getSize() / 2));

        SoundCounter counter;
        // The counter is local and goes before the rig does, so the device must have let go of it
        // by then; this is done further down, before the device may be made anew.
        device->setTap (&counter);
        // The rig stopped the ticks so that tests can run them by hand. This test needs the lists
        // to run by themselves, because the sound plays in real time.
        rig.lists().startRunning();
        rig.show->fireCue (sound, false);
        ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return counter.sounding > 10; }));
        // The pointer is kept to be compared after the failed open: the same window must still be
        // there, not one that was closed and opened again.
        auto* window = rig.ui->getCueListWindowManager()->findWindowForList (rig.show);
        ASSERT_NE (window, nullptr);

        rig.project().openProjectWithDialog();
        // Reading and refusing the file is over when this returns, as the hook after an answer
        // runs the loop until the project is idle.
        ASSERT_TRUE (rig.prompts.answerChooser (damaged));

        EXPECT_EQ (rig.prompts.warnings, juce::StringArray ("Can't load project|The file Damaged can not be loaded. Not a valid project file"));
        EXPECT_EQ (rig.prompts.numOpen(), 0u);
        EXPECT_EQ (rig.project().getProjectFile(), rig.file);
        EXPECT_EQ (ProjectWaits::changedNow (rig.project()), changed);
        EXPECT_FALSE (rig.project().isBusy());
        ASSERT_TRUE (rig.hasTheShow());
        EXPECT_EQ (rig.ui->getCueListWindowManager()->findWindowForList (rig.show), window);
        EXPECT_EQ (rig.ui->getLiveCueList()->getCueListComponent().getCueList(), rig.show);
        EXPECT_FALSE (rig.dm->getAudioCore()->getRouter().isSuspended());
        // A file that could not be read must not push the show from the top of the recent list.
        EXPECT_NE (rig.project().getRecentProjectFile (0), damaged);

        // The sound goes on, not started again.
        const auto soundingBefore = counter.sounding.load();
        // Twenty more blocks with sound have to come after the failed open. Blocks that sounded
        // before it cannot satisfy this, because the count starts from the number just read.
        EXPECT_TRUE (ModelTestRig::pumpUntil ([&] { return counter.sounding > soundingBefore + 20; }));
        EXPECT_TRUE (sound->isPlayerActive());
        EXPECT_GT (rig.show->getNumRunningCues(), 0);
        device->setTap (nullptr);   // the open below may make the device anew

        // Opening the show again asks only about real changes.
        rig.prompts.warnings.clear();
        // The show's own file is opened this time. In the unchanged round it loads without a
        // question, which replaces the lists; the pointers to the cue and its window are not used
        // from here on.
        openThenSettle (rig, rig.file);

        if (changed)
        {
            ASSERT_EQ (rig.prompts.threeWayQuestions.size(), 1u);
            EXPECT_EQ (rig.prompts.threeWayQuestions.front().asked, saveQuestion);
            ASSERT_TRUE (rig.prompts.answerThreeWayQuestion (0));   // Cancel: it stays
            EXPECT_TRUE (rig.hasTheShow());
        }
        else
        {
            EXPECT_EQ (rig.prompts.numOpen(), 0u);
            EXPECT_EQ (listNames (rig), juce::StringArray ("Show", "Control"));
            EXPECT_FALSE (ProjectWaits::changedNow (rig.project()));
        }

        EXPECT_TRUE (rig.prompts.warnings.isEmpty());
        EXPECT_EQ (rig.project().getProjectFile(), rig.file);
    }
}

// Each case asks, lets something happen and only then answers. The file's bytes tell whether the
// answer wrote, and the callback tells whether the close went through.
TEST_F (ProjectPromptsWhileTheShowRunsTest, TheSaveQuestionActsOnlyOnTheProjectItAskedAbout)
{
    struct Case { const char* name; Meanwhile meanwhile; int answer; };
    OtherFiles others (folder);

    for (auto c : { Case { "No, the project still there", Meanwhile::nothing, 2 },
                    Case { "Yes, the project still there", Meanwhile::nothing, 1 },
                    Case { "No, a hand-over waiting meanwhile", Meanwhile::otherProjectHandedOver, 2 },
                    Case { "Yes, a hand-over waiting meanwhile", Meanwhile::otherProjectHandedOver, 1 },
                    Case { "No, the project object gone", Meanwhile::dataModuleEnded, 2 } })
    {
        SCOPED_TRACE (c.name);
        ShowRig rig (folder);
        const auto saved = QvProjectTestRig::bytesOf (rig.file);
        // Three outcomes have to be told apart: true for closed, false for refused or cancelled,
        // and no value when the callback was not called. The last one is expected when the project
        // object went first.
        std::optional<bool> closed;
        rig.project().closeProjectCommand ([&closed] (bool result) { closed = result; });
        ASSERT_EQ (rig.prompts.threeWayQuestions.size(), 1u);

        letMeanwhile (rig, c.meanwhile, others.project);
        // The question is still held by the prompts after the data module ended, so the answer
        // itself succeeds in that case too. What must not happen is that it reaches a project.
        ASSERT_TRUE (rig.prompts.answerThreeWayQuestion (c.answer));

        if (c.meanwhile == Meanwhile::dataModuleEnded)
        {
            EXPECT_FALSE (closed.has_value());
            EXPECT_EQ (QvProjectTestRig::bytesOf (rig.file), saved);
            continue;
        }

        // A "Yes" writes the project it was asked about, which is still there: the
        // hand-over waited.
        EXPECT_EQ (closed, std::optional<bool> (true));
        // Both sides are true or both are false. With "Yes" the file changes, since "edited" was
        // not in it yet; with "No" it must be byte for byte the one saved by the rig.
        EXPECT_EQ (QvProjectTestRig::bytesOf (rig.file) != saved, c.answer == 1);
        EXPECT_EQ (rig.project().getProjectFile(), juce::File());
        EXPECT_EQ (listNames (rig), juce::StringArray());
        EXPECT_FALSE (rig.project().isAskingToClose());
        // The project has a file, so a "Yes" writes there and asks for none.
        EXPECT_TRUE (rig.prompts.choosers.empty());

        // The next close asks again.
        rig.project().setChanged();
        // Shows that nothing of the answered close is left behind: a project that still believed
        // it was asking would refuse this one and no question would come.
        closeThenSettle (rig);
        EXPECT_EQ (rig.prompts.threeWayQuestions.size(), 1u);
    }
}

TEST_F (ProjectPromptsWhileTheShowRunsTest, ASecondCloseWhileTheQuestionIsOpenIsRefused)
{
    ShowRig rig (folder);
    std::optional<bool> first, second;
    rig.project().closeProjectCommand ([&first] (bool closed) { first = closed; });
    // The second callback gets its false before this call returns, while the first has to wait for
    // the answer. Both being called, or neither, would leave a caller with a wrong idea of the
    // project.
    rig.project().closeProjectCommand ([&second] (bool closed) { second = closed; });

    EXPECT_EQ (second, std::optional<bool> (false));
    EXPECT_EQ (rig.prompts.threeWayQuestions.size(), 1u);
    EXPECT_FALSE (first.has_value());

    rig.disturb();
    ASSERT_TRUE (rig.prompts.answerThreeWayQuestion (2));
    // The refused request took nothing from the first one: its callback is still the one that gets
    // the result.
    EXPECT_EQ (first, std::optional<bool> (true));
    EXPECT_EQ (rig.project().getProjectFile(), juce::File());
}

TEST_F (ProjectPromptsWhileTheShowRunsTest, AYesForAnUntitledProjectAsksForTheFileWithoutWaiting)
{
    struct Case { const char* name; Meanwhile meanwhile; bool picksFile; bool closes; };
    OtherFiles others (folder);

    for (auto c : { Case { "a file picked", Meanwhile::nothing, true, true },
                    Case { "the chooser cancelled", Meanwhile::nothing, false, false },
                    Case { "a hand-over waiting meanwhile", Meanwhile::otherProjectHandedOver, true, true },
                    Case { "the project object gone", Meanwhile::dataModuleEnded, true, false } })
    {
        SCOPED_TRACE (c.name);
        // Without the first save the project has no file, so that "Yes" cannot write at once and
        // needs a chooser. That gives a close with two prompts in a row.
        ShowRig rig (folder, false);
        const auto target = folder.getChildFile ("Untitled.rack2");
        // The cases share one folder, and a file written by an earlier case would look like one
        // written by this case.
        target.deleteFile();
        std::optional<bool> closed;

        rig.project().closeProjectCommand ([&closed] (bool result) { closed = result; });
        rig.disturb();
        ASSERT_TRUE (rig.prompts.answerThreeWayQuestion (1));
        ASSERT_EQ (rig.prompts.choosers.size(), 1u);
        EXPECT_EQ (rig.prompts.choosers.front().asked, "Save project|*.rack2");
        EXPECT_TRUE (rig.hasTheShow());
        // The project counts as asking through both prompts. This is what keeps the hand-over in
        // letMeanwhile() out while the chooser is up.
        EXPECT_TRUE (rig.project().isAskingToClose());

        letMeanwhile (rig, c.meanwhile, others.project);
        // An empty file stands for a chooser that was cancelled.
        ASSERT_TRUE (rig.prompts.answerChooser (c.picksFile ? target : juce::File()));

        // The file must appear exactly where the close goes through. With the project object gone,
        // a file was picked and still nothing may be written.
        EXPECT_EQ (target.existsAsFile(), c.closes);

        if (c.meanwhile == Meanwhile::dataModuleEnded)
        {
            EXPECT_FALSE (closed.has_value());
            continue;
        }

        EXPECT_EQ (closed, std::optional<bool> (c.closes));
        EXPECT_FALSE (rig.project().isAskingToClose());

        if (c.closes)
        {
            // Read back from the disk, as the project itself is closed by now. The text shows that
            // the changes were written and not an empty project.
            EXPECT_EQ (ProjectFile::read (target).tree[IDs::description].toString(), "edited");
            EXPECT_EQ (rig.project().getProjectFile(), juce::File());
            EXPECT_TRUE (listNames (rig).isEmpty());
        }
        else if (c.meanwhile == Meanwhile::nothing)
        {
            // A cancelled chooser keeps the project and its changes.
            EXPECT_TRUE (rig.hasTheShow());
            EXPECT_TRUE (ProjectWaits::changedNow (rig.project()));
            EXPECT_EQ (rig.project().getDescription(), "edited");
        }
        else
        {
            EXPECT_EQ (rig.project().getProjectFile(), others.project);
        }
    }
}

// The template is chosen before the disturbance and accepted after it. An open browser is not a
// close under way, so here the hand-over is not refused but replaces the show.
TEST_F (ProjectPromptsWhileTheShowRunsTest, TheTemplateBrowserOpensTheTemplateOnlyWhileItsProjectObjectIsThere)
{
    struct Case { const char* name; Meanwhile meanwhile; bool asks; };
    OtherFiles others (folder);

    for (auto c : { Case { "the project still there", Meanwhile::nothing, true },
                    Case { "an unchanged project handed over meanwhile", Meanwhile::otherProjectHandedOver, false },
                    Case { "the project object gone", Meanwhile::dataModuleEnded, false } })
    {
        SCOPED_TRACE (c.name);
        ShowRig rig (folder);
        rig.project().newProject();
        ASSERT_EQ (rig.prompts.dialogs.size(), 1u);
        EXPECT_EQ (rig.prompts.dialogs.front().title, "New Project");
        ASSERT_TRUE (pickTemplate (*rig.prompts.dialogs.front().content, "Theatre"));

        letMeanwhile (rig, c.meanwhile, others.project);
        ASSERT_TRUE (rig.prompts.answerDialog (1));
        // The question belongs to the project there now, not to the one the browser was opened
        // over. After the hand-over that is Other.rack2, freshly loaded and unchanged, so the
        // template opens without a question.
        EXPECT_EQ (rig.prompts.threeWayQuestions.size(), c.asks ? 1u : 0u);

        if (c.meanwhile == Meanwhile::dataModuleEnded)
            continue;

        if (c.asks)
        {
            ASSERT_TRUE (rig.prompts.answerThreeWayQuestion (2));
        }

        // Opened from the template, and untitled.
        EXPECT_EQ (listNames (rig), juce::StringArray ("Other list"));
        // This is the line that proves the template was opened in the hand-over case: both files
        // hold "Other list", but without the template the project file would still be Other.rack2.
        EXPECT_EQ (rig.project().getProjectFile(), juce::File());
        EXPECT_FALSE (ProjectWaits::changedNow (rig.project()));
    }
}

// Unlike the browser, the box writes what the project holds. If another project has taken the
// place of the one it was opened for, accepting it would store the wrong show under the name
// typed.
TEST_F (ProjectPromptsWhileTheShowRunsTest, TheTemplateBoxWritesOnlyTheProjectItWasOpenedFor)
{
    struct Case { const char* name; const char* typed; Meanwhile meanwhile; bool written; bool refused; };
    OtherFiles others (folder);

    for (auto c : { Case { "the project still there", "Live Rig", Meanwhile::nothing, true, false },
                    Case { "a name out of the template folder", "../Escape", Meanwhile::nothing, false, true },
                    Case { "another project handed over meanwhile", "Live Rig", Meanwhile::otherProjectHandedOver, false, false },
                    Case { "the project object gone", "Live Rig", Meanwhile::dataModuleEnded, false, false } })
    {
        SCOPED_TRACE (c.name);
        ShowRig rig (folder);
        const auto target = ProjectTemplates::getFolder().getChildFile ("Live Rig.RACK2");
        // The same name is used in three of the cases, so a template written by an earlier one has
        // to go first.
        target.deleteFile();
        std::optional<bool> saved;

        rig.project().saveAsTemplate ([&saved] (bool written) { saved = written; });
        ASSERT_EQ (rig.prompts.dialogs.size(), 1u);
        EXPECT_EQ (rig.prompts.dialogs.front().title, "New Template");
        auto& box = *rig.prompts.dialogs.front().content;
        // The name and the description are typed before the disturbance, so that the answer works
        // with what was in the box and not with anything read anew.
        CuePageTestRig::findChild<juce::TextEditor> (box, "nameEditor")->setText (c.typed);
        CuePageTestRig::findChild<juce::TextEditor> (box, "descEditor")->setText ("A rig");

        letMeanwhile (rig, c.meanwhile, others.project);
        ASSERT_TRUE (rig.prompts.answerDialog (1));

        EXPECT_EQ (target.existsAsFile(), c.written);
        // From the template folder, "../Escape" would lead to its parent, and this is the file
        // that would then appear there.
        EXPECT_FALSE (ProjectTemplates::getFolder().getSiblingFile ("Escape.RACK2").exists());

        if (c.meanwhile == Meanwhile::dataModuleEnded)
        {
            EXPECT_FALSE (saved.has_value());
            continue;
        }

        // With a project still there the callback comes in each case, with false for a refused
        // name and for a project that was exchanged.
        EXPECT_EQ (saved, std::optional<bool> (c.written));
        // Only the refused name is explained to the user. After a hand-over the box has lost its
        // purpose and ends in silence.
        EXPECT_EQ (rig.prompts.warnings.size(), c.refused ? 1 : 0);

        if (c.written)
        {
            // The description typed goes into the template alone. The running project keeps its
            // own text and its own file, so saving a template does not turn the show into one.
            EXPECT_EQ (ProjectFile::read (target).tree[IDs::description].toString(), "A rig");
            EXPECT_EQ (rig.project().getDescription(), "edited");
            EXPECT_EQ (rig.project().getProjectFile(), rig.file);
        }
    }
}

TEST_F (ProjectPromptsWhileTheShowRunsTest, TheAboutBoxsCrashDialogCollectsOnlyWhileTheBoxIsThere)
{
    const ScopedSetting noAddress (IDs::CrashReportUrl, juce::var());

    for (bool closeTheBox : { false, true })
    {
        SCOPED_TRACE (closeTheBox ? "the box closed meanwhile" : "the box still there");
        // An archive from the round before would look like one collected by this answer.
        CrashReport::archiveFile().deleteFile();
        ShowRig rig (folder);
        auto box = std::make_unique<AboutBox> (rig.prompts);
        // The handler is called directly and not through a click, so the dialog is there when it
        // returns.
        box->buttonClicked (CuePageTestRig::findChild<juce::Button> (*box, "btnCrashLog"));

        ASSERT_EQ (rig.prompts.dialogs.size(), 1u);
        EXPECT_EQ (rig.prompts.dialogs.front().title, "Crash Report");
        // Opening the dialog collects nothing yet; the archive is made by the answer.
        EXPECT_FALSE (CrashReport::archiveFile().exists());

        rig.disturb();

        if (closeTheBox)
            box.reset();

        ASSERT_TRUE (rig.prompts.answerDialog (1));
        // The archive must exist exactly when the box still did. In the second round the dialog is
        // accepted after its box was deleted, and the answer has to notice that before it touches
        // the box.
        EXPECT_EQ (CrashReport::archiveFile().existsAsFile(), ! closeTheBox);
    }
}

#if CORVANE_HAVE_TEST_PLUGINS
// From here to the end of the file the tests are built only where the test plug-ins are there,
// also those that load none. In this one, a chain file names a plug-in that does not exist, and
// the chain changes or goes before the question or the chooser is answered.
TEST_F (ProjectPromptsWhileTheShowRunsTest, AMissingPluginOfAChainFileIsAskedAboutAfterTheLoadAndTakesItsPlace)
{
    enum class Then { nothing, chainRemoved, chainLoadedAgain };

    struct Case
    {
        const char* name;
        Then beforeTheAnswer;
        bool ok;
        Then beforeThePick;
        bool picks;
        bool replaced;
    };

    // Two points in time are covered, before the answer and before the pick. Where the chain was
    // changed before the answer, the answer is still "yes" and a pick is planned, but no chooser
    // may come up.
    const Case cases[] =
    {
        { "a replacement picked",                  Then::nothing,          true,  Then::nothing,      true,  true },
        { "declined",                              Then::nothing,          false, Then::nothing,      false, false },
        { "the chooser dismissed",                 Then::nothing,          true,  Then::nothing,      false, false },
        { "the chain removed before the answer",   Then::chainRemoved,     true,  Then::nothing,      true,  false },
        { "the chain loaded again before the answer", Then::chainLoadedAgain, true, Then::nothing,    true,  false },
        { "the chain removed before the pick",     Then::nothing,          true,  Then::chainRemoved, true,  false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ShowRig rig (folder);
        auto& chains = rig.dm->getAudioCore()->getChainManager();
        auto* chain = chains.createChain ("Keys");
        ASSERT_NE (chain, nullptr);
        const auto gain = rig.describe (TestPluginPaths::gainVst3);
        const auto midi = rig.describe (TestPluginPaths::midiVst3);
        const auto latency = rig.describe (TestPluginPaths::latencyVst3);

        rig.loadIntoChain (gain, *chain);
        // The middle one of three goes missing, so that a replacement put at the end or the start
        // would show up as a wrong order.
        auto* gone = rig.loadIntoChain (midi, *chain);
        rig.loadIntoChain (latency, *chain);
        ASSERT_EQ (chain->getNumProcessors(), 3);
        // The name is stored with the chain, and the warning has to call the missing plug-in by
        // it, as the plug-in itself cannot be asked.
        gone->setName ("Arp", false);
        const auto goneType = gone->getPluginIdentifierString();

        const auto path = folder.getChildFile ("keys.chain");
        ASSERT_TRUE (chain->saveToFile (path));
        // Edits the saved file so that the middle member has a type no plug-in here has. The rest
        // of the file stays as the program wrote it.
        ASSERT_TRUE (path.replaceWithText (path.loadFileAsString().replace (goneType, "VST3-Gone Plugin-1-2-3"),
                                           false, false, "\r\n"));
        const auto plain = folder.getChildFile ("plain.chain");
        // Removed from the back, since taking out member 1 first would move member 2 to its place.
        // What stays is the gain alone, saved as the file for the case that loads the chain again.
        chain->removeProcessor (chain->getProcessor (2));
        chain->removeProcessor (chain->getProcessor (1));
        ASSERT_TRUE (chain->saveToFile (plain));

        // Loaded at once without the missing member, then asked.
        ASSERT_TRUE (chain->loadFromFile (path));
        EXPECT_EQ (memberNames (*chain), juce::StringArray (TestPluginPaths::gainName, TestPluginPaths::latencyName));
        ASSERT_EQ (rig.prompts.questions.size(), 1u);
        EXPECT_TRUE (rig.prompts.questions.front().asked.startsWith ("Plugin not found|The plugin "));
        // The chain may be deleted while a prompt is open; this reference then turns to null
        // instead of pointing at freed memory.
        const juce::WeakReference<ProcessorChain> keys (chain);

        auto then = [&] (Then what)
        {
            rig.disturb();

            if (what == Then::chainRemoved)
                chains.removeChain (keys, false);
            else if (what == Then::chainLoadedAgain)
            {
                // Plain.chain has no missing member and so asks nothing, which leaves the first
                // load's question as the only one open.
                ASSERT_TRUE (keys->loadFromFile (plain));
            }
        };

        then (c.beforeTheAnswer);
        // Counted after the chain was disturbed, because removing it or loading it again changes
        // the number of plug-ins too.
        auto pluginsBefore = rig.dm->getPluginManager()->getNumPlugins();
        ASSERT_TRUE (rig.prompts.answerQuestion (c.ok));

        // A chooser appears only after a "yes" for a chain that is as it was when asked. For "the
        // chain loaded again", ok is true but the load the question belonged to is no longer the
        // last one, so this is false.
        const bool choosing = c.ok && c.beforeTheAnswer == Then::nothing;
        ASSERT_EQ (rig.prompts.pluginChoosers.size(), choosing ? 1u : 0u);

        if (choosing)
        {
            then (c.beforeThePick);
            pluginsBefore = rig.dm->getPluginManager()->getNumPlugins();
            // The replacement picked is the same plug-in that was in the middle at first. Passing
            // null stands for a chooser that was dismissed.
            ASSERT_TRUE (rig.prompts.answerPluginChooser (c.picks ? &midi : nullptr));
        }

        // One plug-in more where the replacement took its place and none more otherwise. This also
        // catches a plug-in that was made for a chain already gone and then left over.
        EXPECT_EQ (rig.dm->getPluginManager()->getNumPlugins(), pluginsBefore + (c.replaced ? 1 : 0));
        EXPECT_EQ (rig.prompts.numOpen(), 0u);
        EXPECT_TRUE (rig.prompts.pluginChoosers.empty());

        // A removed chain may be deleted only later, with the graph's old nodes.
        const bool removed = c.beforeTheAnswer == Then::chainRemoved || (choosing && c.beforeThePick == Then::chainRemoved);
        // The user is told when the gap stays in a chain that is still the one asked about.
        // "Declined" and "dismissed" give one warning; after a removal or a second load there is
        // nothing left to warn about.
        const bool warned = ! c.replaced && ! removed && c.beforeTheAnswer == Then::nothing;
        EXPECT_EQ (rig.prompts.warnings.size(), warned ? 1 : 0);

        if (warned)
        {
            EXPECT_TRUE (rig.prompts.warnings[0].startsWith ("Plugin missing|The plugin Arp "));
        }

        if (removed)
        {
            EXPECT_EQ (chains.getNumChains(), 0);
            continue;
        }

        ASSERT_NE (keys, nullptr);

        juce::StringArray expected (TestPluginPaths::gainName, TestPluginPaths::latencyName);

        // The two members that were there form the base. With a replacement, the list becomes
        // gain, midi, latency, with the new one at index 1 where the missing one was; after the
        // second load it is the gain alone.
        if (c.beforeTheAnswer == Then::chainLoadedAgain)
            expected = juce::StringArray (TestPluginPaths::gainName);
        else if (c.replaced)
            expected.insert (1, TestPluginPaths::midiName);

        EXPECT_EQ (memberNames (*keys), expected);
    }
}

//==============================================================================
namespace
{
    /** A copy of Other.rack2 that makes the load ask one of its questions. */
    enum class LoadQuestion { backup, bufferSize, missingPlugin };

    // The file name is the same for each question, so one case writes over the file of the one
    // before. The current buffer size is handed in because a mismatch can only be made in relation
    // to the open device.
    juce::File makeAskingProject (const juce::File& folder, const juce::File& other, LoadQuestion question, int currentBufferSize)
    {
        const auto file = folder.getChildFile ("Asking.rack2");
        // A backup left from an earlier case would make the load ask about it, in front of the
        // question that this case is about.
        AutoSave::getBackupFolder (file).deleteRecursively();
        auto tree = ProjectFile::read (other).tree;

        if (question == LoadQuestion::bufferSize)
            tree.getChildWithName (IDs::projectSettings).setProperty ("BufferSize", currentBufferSize * 2, nullptr);

        if (question == LoadQuestion::missingPlugin)
        {
            // An entry in the project's plug-in list whose type no installed plug-in has. The name
            // and the format are stored with it, as the load has nothing else to describe it by.
            juce::ValueTree ghost (IDs::Plugin);
            ghost.setProperty (IDs::pluginTypeId, "VST3-NoSuchPlugin-1-2", nullptr);
            ghost.setProperty (IDs::pluginName, "Ghost", nullptr);
            ghost.setProperty (IDs::pluginTypeName, "VST3", nullptr);
            ghost.setProperty (IDs::pluginUid, 4242, nullptr);
            tree.getOrCreateChildWithName (IDs::Plugins, nullptr).appendChild (ghost, nullptr);
        }

        // Written before the backup is made, since the backup records a digest of this very file.
        EXPECT_TRUE (ProjectFile::write (tree, file).wasOk());

        if (question == LoadQuestion::backup)
        {
            const auto backup = AutoSave::getBackupFolder (file).getChildFile (AutoSave::makeBackupFileName (file, 1));
            EXPECT_TRUE (backup.getParentDirectory().createDirectory());

            // A backup following the file as it is, holding something the file does not.
            auto recovered = tree.createCopy();
            recovered.setProperty (IDs::description, "Recovered", nullptr);
            auto settings = recovered.getOrCreateChildWithName (IDs::projectSettings, nullptr);
            // Ties the backup to the file's present content through its digest. Were the file
            // written again after this, the digest would no longer match it.
            AutoSave::recordBackup (settings, ProjectWaits::digestOfFile (file));
            EXPECT_TRUE (ProjectFile::write (recovered, backup).wasOk());
            // Makes sure of the precondition here, where a failure is easy to understand, and not
            // as a missing question later in the load.
            EXPECT_TRUE (ProjectWaits::offersBackup (file));
        }

        return file;
    }
}

namespace
{
    // The end of the line that the log gets for a refused command. The tests count the lines that
    // hold it, whatever command is named in front.
    const juce::String refusedCommand ("refused: a project is loading");

    /** The address sent to a new OSC controller of the project. */
    bool sendCommandByOsc (ShowRig& rig, const juce::String& address)
    {
        // The sender ends with this line, but the controller stays in the project, so the datagram
        // on its way is still received when the loop runs.
        return OscCommands (rig).send (address);
    }
}

TEST_F (ProjectPromptsWhileTheShowRunsTest, TheLoadAsksEachQuestionInAStepOfItsOwnAndRefusesCommandsMeanwhile)
{
    struct Case { const char* name; LoadQuestion question; const char* title; bool answer; bool chooser; };
    OtherFiles others (folder);

    for (auto c : { Case { "a newer backup, No", LoadQuestion::backup, "Load From Backup?", false, false },
                    Case { "a newer backup, Yes", LoadQuestion::backup, "Load From Backup?", true, false },
                    Case { "another buffer size, No", LoadQuestion::bufferSize, "Audio Buffer Size Mismatch", false, false },
                    Case { "a missing plug-in, No", LoadQuestion::missingPlugin, "Plugin not found", false, false },
                    Case { "a missing plug-in, Yes and the chooser", LoadQuestion::missingPlugin, "Plugin not found", true, true } })
    {
        SCOPED_TRACE (c.name);
        ShowRig rig (folder);
        const auto file = makeAskingProject (folder, others.project, c.question, rig.dm->getAudioCore()->getCurrentBufferSize());
        // The main content component stands in front without a window before it, as the command
        // sent below is one of its own.
        rig.commands.setFirstCommandTarget (rig.ui.get());

        openThenSettle (rig, file);
        // The rig's show is changed, so the save question comes first. When this returns, the loop
        // has run on to the question of the load.
        ASSERT_TRUE (rig.prompts.answerThreeWayQuestion (2));

        // The load waits in its own step: the old show is closed, the new one not there yet.
        ASSERT_EQ (rig.prompts.questions.size(), 1u);
        EXPECT_TRUE (rig.prompts.questions.front().asked.startsWith (juce::String (c.title) + "|"));
        EXPECT_TRUE (rig.project().isLoading());
        EXPECT_TRUE (rig.project().isBusy());
        EXPECT_EQ (rig.lists().getNumCueLists(), 0);
        // While the load waits there is no show that could play, so the router stays suspended
        // until the answer lets the load finish.
        EXPECT_TRUE (rig.dm->getAudioCore()->getRouter().isSuspended());

        // What arrives meanwhile: a command over OSC, a close and a hand-over are refused.
        const ScopedLog log (folder);
        ASSERT_TRUE (sendCommandByOsc (rig, "/Command/GlobalSnapshots/AddNewGlobalSnapshot"));
        EXPECT_TRUE (ModelTestRig::pumpUntil ([&] { return log.count (refusedCommand) == 1; }));

        std::optional<bool> closed;
        rig.project().closeProjectCommand ([&closed] (bool result) { closed = result; });
        EXPECT_EQ (closed, std::optional<bool> (false));
        // Returns at once, since an open prompt ends the waiting. This refusal adds no line with
        // the counted text: the two lines expected at the end are the command's and the close's.
        EXPECT_FALSE (openThenSettle (rig, rig.file));
        settle();
        // That nothing happens cannot be waited for with a condition. The loop gets a fixed time
        // in which a command that was queued and not refused would show itself.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        EXPECT_EQ (rig.dm->getGlobalSnapshotList()->getNumSnapshots(), 0);
        // Adding a snapshot asks for its name in a text box, so a box here would mean that the
        // command had begun.
        EXPECT_TRUE (rig.prompts.textBoxes.empty());
        EXPECT_TRUE (rig.project().isLoading());

        ASSERT_TRUE (rig.prompts.answerQuestion (c.answer));

        if (c.chooser)
        {
            // The chooser is a step of its own too.
            ASSERT_EQ (rig.prompts.pluginChoosers.size(), 1u);
            EXPECT_TRUE (rig.project().isLoading());
            // The chooser is dismissed, so the plug-in stays missing and the warning is the same
            // as after a "No".
            ASSERT_TRUE (rig.prompts.answerPluginChooser (nullptr));
        }

        EXPECT_EQ (rig.prompts.numOpen(), 0u);
        EXPECT_FALSE (rig.project().isLoading());
        EXPECT_FALSE (rig.project().isBusy());
        EXPECT_EQ (rig.project().getProjectFile(), file);
        // A backup that was taken holds something the file does not, so the project has to count
        // as changed or a close would lose it without asking. In the other cases the project
        // matches its file.
        EXPECT_EQ (ProjectWaits::changedNow (rig.project()), c.question == LoadQuestion::backup && c.answer);   // a recovered backup
        EXPECT_EQ (listNames (rig), juce::StringArray ("Other list"));
        EXPECT_FALSE (rig.dm->getAudioCore()->getRouter().isSuspended());
        EXPECT_EQ (rig.prompts.warnings.size(), c.question == LoadQuestion::missingPlugin ? 1 : 0);

        // The command refused does not come back on the project that loaded.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        EXPECT_TRUE (rig.prompts.textBoxes.empty());
        EXPECT_EQ (rig.dm->getGlobalSnapshotList()->getNumSnapshots(), 0);
        EXPECT_EQ (log.count (refusedCommand), 2);     // the OSC command's and the close's
        rig.commands.setFirstCommandTarget (nullptr);
    }
}

TEST_F (ProjectPromptsWhileTheShowRunsTest, ARemoveChainAnsweredYesWhileTheCloseAsksIsRefusedAndTheCloseEndsIt)
{
    // 2 lets the close go on and 0 cancels it. The removal is answered in the same way in both
    // rounds, so the difference in the end comes from the close alone.
    for (int closeAnswer : { 2, 0 })
    {
        SCOPED_TRACE (closeAnswer == 2 ? "the close goes on" : "the close cancelled");
        ShowRig rig (folder);
        auto& chains = rig.dm->getAudioCore()->getChainManager();
        auto* chain = chains.createChain ("Keys");

        for (auto* path : { TestPluginPaths::gainVst3, TestPluginPaths::gainVst3, TestPluginPaths::latencyVst3 })
            ASSERT_NE (rig.loadIntoChain (rig.describe (path), *chain), nullptr);

        // The chain is deleted in both rounds, at different times. Through this reference the test
        // can ask whether it is still there before it follows the plain pointer.
        juce::WeakReference<ProcessorChain> alive (chain);
        // With true the removal asks first, and the question is held. The close below adds a
        // second prompt, so two requests on the same chain are open together.
        chains.removeChain (chain, true);
        ASSERT_EQ (rig.prompts.questions.size(), 1u);

        closeThenSettle (rig);
        ASSERT_EQ (rig.prompts.threeWayQuestions.size(), 1u);
        rig.disturb();

        // "Yes" to the removal while the close asks: refused, the chain is whole.
        ASSERT_TRUE (rig.prompts.answerQuestion (true));
        ASSERT_NE (alive.get(), nullptr);
        // Checked member by member, as a removal stopped halfway would leave the chain there with
        // fewer than its three plug-ins.
        EXPECT_EQ (chain->getNumProcessors(), 3);

        // The last request decides.
        ASSERT_TRUE (rig.prompts.answerThreeWayQuestion (closeAnswer));
        settle();
        // With "No" the project closes and takes the chain along. With Cancel the one chain stays,
        // since the removal was refused and is not made up for later.
        EXPECT_EQ (chains.getNumChains(), closeAnswer == 2 ? 0 : 1);

        if (closeAnswer == 0)
        {
            // Once the close is off, a removal asked again goes.
            chains.removeChain (alive, true);
            ASSERT_TRUE (rig.prompts.answerQuestion (true));
            EXPECT_EQ (chains.getNumChains(), 0);
        }

        // The chain leaves the manager's list at once, but the object itself may be deleted later,
        // so that is waited for.
        EXPECT_TRUE (ModelTestRig::pumpUntil ([&] { return alive.get() == nullptr; }));
        EXPECT_EQ (rig.dm->getPluginManager()->getNumPlugins(), 0);
    }
}

TEST_F (ProjectPromptsWhileTheShowRunsTest, ACloseAndAHandOverInsideEachStepOfARemovalOrReplaceAreRefused)
{
    // A listener told of each step asks for a close and a hand-over, as a show could if
    // anything were dispatched there: both are refused, nothing is freed under the work,
    // and the project ends as the last request left it.
    struct Meddler : ProcessorAddRemoveListener, ChainManager::Listener
    {
        // Both results are kept in local variables that the callbacks refer to, so a refusal has
        // to come before the call returns. An answer that came later would not be counted and
        // would write to a variable that is gone.
        void meddle()
        {
            if (rig == nullptr)
                return;

            ++steps;
            std::optional<bool> closed;
            rig->project().closeProjectCommand ([&closed] (bool result) { closed = result; });
            // Counts only a callback that came with false. One that did not come at all leaves no
            // value and is missing from the total, as one with true would be.
            refused += closed == std::optional<bool> (false) ? 1 : 0;
            std::optional<bool> opened;
            rig->project().openProject (other, [&opened] (bool result) { opened = result; });
            refused += opened == std::optional<bool> (false) ? 1 : 0;
        }

        void processorAdded (PluginContainer*) override               { meddle(); }
        // Called while the plug-in still exists and is about to go, which is the moment when a
        // close would free what the removal is working on.
        void processorAboutToBeRemoved (PluginContainer*) override    { meddle(); }
        void processorAddedByUser (PluginContainer*) override         {}
        void processorAdded (QvProcessorBase*) override               {}
        void processorAboutToBeRemoved (QvProcessorBase*) override    { meddle(); }

        ShowRig* rig = nullptr;
        juce::File other;
        int steps = 0, refused = 0;
    };

    enum class Work { removePlugin, removeChain, replacePlugin, closeProject };
    struct Case { const char* name; Work work; int members; };
    OtherFiles others (folder);

    for (auto c : { Case { "a plug-in removed", Work::removePlugin, 1 },
                    Case { "a chain of three removed", Work::removeChain, 3 },
                    Case { "a plug-in replaced", Work::replacePlugin, 1 },
                    Case { "the project closed", Work::closeProject, 3 } })
    {
        SCOPED_TRACE (c.name);
        ShowRig rig (folder);
        rig.project().setChanged (false);
        auto& chains = rig.dm->getAudioCore()->getChainManager();
        auto* chain = chains.createChain ("Keys");
        juce::Array<juce::WeakReference<PluginContainer>> members;

        // Loaded before the listener is added, so the steps counted later belong to the work under
        // test and not to the preparation.
        for (int i = 0; i < c.members; ++i)
            members.add (rig.loadIntoChain (rig.describe (TestPluginPaths::gainVst3), *chain));

        Meddler meddler;
        meddler.rig = &rig;
        meddler.other = others.project;
        rig.dm->addProcessorAddRemoveListener (&meddler);
        chains.addListener (&meddler);
        juce::WeakReference<ProcessorChain> alive (chain);

        // Without this the replacement could ask for a confirmation first, and the work in the
        // switch has to run through without an answer.
        const ScopedSetting noConfirm (IDs::PluginReplacementConfirm, false);
        const auto replacement = rig.describe (TestPluginPaths::latencyVst3);

        rig.project().setChanged (false);   // the close then asks nothing

        switch (c.work)
        {
            case Work::removePlugin:  rig.dm->removePlugin (members[0].get(), false); break;
            case Work::removeChain:   chains.removeChain (chain, false); break;
            case Work::replacePlugin: rig.dm->replacePlugin (members[0].get(), &replacement); break;
            case Work::closeProject:  closeThenSettle (rig); break;
        }

        // Both have to go before the close at the end, which is meant to succeed and must not be
        // meddled with. After this the counts no longer change.
        rig.dm->removeProcessorAddRemoveListener (&meddler);
        chains.removeListener (&meddler);

        // At least one step for each member: three or more for the chain of three. Each step makes
        // two attempts, so five steps must give ten refusals.
        EXPECT_GE (meddler.steps, c.members);
        EXPECT_EQ (meddler.refused, 2 * meddler.steps);
        const bool closed = c.work == Work::closeProject;
        EXPECT_EQ (rig.hasTheShow(), ! closed);
        // The hand-over named Other.rack2 at each step. Neither its file nor its lists may be
        // there, also not after a close that was itself under way.
        EXPECT_EQ (rig.project().getProjectFile(), closed ? juce::File() : rig.file);

        settle();

        // The plug-ins may be deleted later than they are taken out, so their end is waited for.
        // In the replacement case it is the old plug-in that has to go.
        for (auto& m : members)
            EXPECT_TRUE (ModelTestRig::pumpUntil ([&] { return m.get() == nullptr; }));

        if (c.work == Work::removeChain || closed)
        {
            EXPECT_EQ (chains.getNumChains(), 0);
        }
        else
        {
            ASSERT_NE (alive.get(), nullptr);
            // Removing a plug-in leaves its chain behind without members, and replacing it leaves
            // one member of the new kind.
            EXPECT_EQ (memberNames (*chain), c.work == Work::replacePlugin ? juce::StringArray (TestPluginPaths::latencyName)
                                                                          : juce::StringArray());
        }

        // Once the work is done, the next close goes.
        rig.project().setChanged (false);
        // A refusal lasts as long as the work does. If the project still believed it was busy,
        // this close would be refused as well.
        EXPECT_TRUE (ProjectWaits::closeCommandNow (rig.project()));
        EXPECT_EQ (chains.getNumChains(), 0);
    }
}

TEST_F (ProjectPromptsWhileTheShowRunsTest, TheLoadAsksInTheRealBoxesAndRefusesAnOscCommandMeanwhile)
{
    struct Case { const char* name; LoadQuestion question; const char* title; };
    OtherFiles others (folder);

    // Any box of that title in the modal stack (the warning and the name box may stack).
    auto modalNamed = [] (const juce::String& name) -> juce::Component*
    {
        // Goes through the whole stack because the box looked for need not be on top. A null
        // result means that it has not opened yet or has closed.
        for (int i = 0; i < juce::Component::getNumCurrentlyModalComponents(); ++i)
            if (auto* modal = juce::Component::getCurrentlyModalComponent (i); modal != nullptr && modal->getName() == name)
                return modal;

        return nullptr;
    };

    for (auto c : { Case { "a newer backup", LoadQuestion::backup, "Load From Backup?" },
                    Case { "another buffer size", LoadQuestion::bufferSize, "Audio Buffer Size Mismatch" },
                    Case { "a missing plug-in", LoadQuestion::missingPlugin, "Plugin not found" } })
    {
        SCOPED_TRACE (c.name);
        // Declared before the rig and so destroyed after it, because the data module points to
        // these prompts for most of the round.
        DialogUserPrompts dialogs;
        ShowRig rig (folder);
        // An unchanged show closes without "Save Project?", so the first real box is the one of
        // the load.
        rig.project().setChanged (false);
        const auto file = makeAskingProject (folder, others.project, c.question, rig.dm->getAudioCore()->getCurrentBufferSize());
        dialogs.setMainComponent (rig.ui.get());
        rig.dm->setUserPrompts (&dialogs);
        rig.commands.setFirstCommandTarget (rig.ui.get());

        rig.project().openProject (file);
        // The real box opens from within the message loop, after the file was read and the old
        // show closed, so it is waited for by its title.
        ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return modalNamed (c.title) != nullptr; }));
        EXPECT_TRUE (rig.project().isLoading());
        EXPECT_EQ (rig.lists().getNumCueLists(), 0);

        // A command by OSC while the box shows is refused, once.
        const ScopedLog log (folder);
        ASSERT_TRUE (sendCommandByOsc (rig, "/Command/GlobalSnapshots/AddNewGlobalSnapshot"));
        EXPECT_TRUE (ModelTestRig::pumpUntil ([&] { return log.count (refusedCommand) == 1; }));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        // The box must have stayed open: the refused command neither closed it nor took its place.
        EXPECT_NE (modalNamed (c.title), nullptr);
        EXPECT_EQ (rig.dm->getGlobalSnapshotList()->getNumSnapshots(), 0);
        EXPECT_TRUE (rig.project().isLoading());

        modalNamed (c.title)->exitModalState (0);   // "No"
        // Leaving the box only hands over the result. The rest of the load runs in later passes of
        // the loop.
        ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return ! rig.project().isLoading(); }));
        EXPECT_EQ (rig.project().getProjectFile(), file);
        EXPECT_EQ (listNames (rig), juce::StringArray ("Other list"));

        // A plug-in that stays missing is reported after the load, in a modal box of its own. It
        // has to be closed here, or the wait for an empty modal stack below would not end well.
        if (c.question == LoadQuestion::missingPlugin)
        {
            ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return modalNamed ("Plugin missing") != nullptr; }));
            modalNamed ("Plugin missing")->exitModalState (0);
        }

        // It does not come back on the project loaded: no name box, no snapshot.
        EXPECT_TRUE (ModelTestRig::pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        EXPECT_EQ (modalNamed ("New Global Snapshot"), nullptr);
        EXPECT_EQ (rig.dm->getGlobalSnapshotList()->getNumSnapshots(), 0);
        // One line and not two, since this test sends the command alone and tries no close during
        // the load.
        EXPECT_EQ (log.count (refusedCommand), 1);

        rig.commands.setFirstCommandTarget (nullptr);
        rig.dm->setUserPrompts (&rig.prompts);
    }
}

namespace
{
    /** What a controller's transform makes of a value: any value above half fires. */
    struct FiringMapping : QvControllable::Mapping
    {
        // The tests send 1.0, which is above 0.5 and so counts as a press. The previous state is
        // ignored, so sending the same value again would fire again.
        bool mapToggle (float value, bool) override         { return value > 0.5f; }
        float mapContinuous (float value, float) override   { return value; }
        bool isSelectMode() const override                  { return false; }
    };
}

TEST_F (ProjectPromptsWhileTheShowRunsTest, CommandsWhileAnOpenOrACloseAsksOrAChooserIsUpAreRefusedByEveryRouteAndActOnceItIsAnswered)
{
    enum class Asking { openSaveQuestion, closeSaveQuestion, chooserOfAYes, openChooser, templateBrowser };
    struct Case { const char* name; Asking asking; };
    OtherFiles others (folder);

    for (auto c : { Case { "\"Save Project?\" of an open", Asking::openSaveQuestion },
                    Case { "\"Save Project?\" of the close command", Asking::closeSaveQuestion },
                    Case { "the chooser of a \"Yes\" for an untitled project", Asking::chooserOfAYes },
                    Case { "the \"Open project\" chooser", Asking::openChooser },
                    Case { "the \"New Project\" template browser", Asking::templateBrowser } })
    {
        SCOPED_TRACE (c.name);
        // Tells the two reasons for a refusal apart, as they are logged in different words. The
        // chooser that follows a "Yes" belongs to the close that is waiting, so it is not counted
        // as choosing here.
        const bool choosing = c.asking == Asking::openChooser || c.asking == Asking::templateBrowser;
        const juce::String refused (choosing ? "refused: a chooser is open" : "refused: a close waits for an answer");
        // The chooser after a "Yes" comes up only for a project without a file, so that case
        // starts untitled. Its fileBefore is then empty, which the comparison at the end allows
        // for.
        ShowRig rig (folder, c.asking != Asking::chooserOfAYes);
        const auto fileBefore = rig.project().getProjectFile();
        rig.commands.setFirstCommandTarget (rig.ui.get());
        // The list is armed for the GO command sent further down, which has to act on the show
        // while the prompt is open.
        rig.lists().setListArmed (rig.show, true);
        OscCommands osc (rig);
        ASSERT_TRUE (osc.connected);
        auto& program = *rig.dm->getControllerManagerObject()->getProgramActions();
        FiringMapping fire;

        if (c.asking == Asking::openSaveQuestion)
            openThenSettle (rig, others.project);
        else if (c.asking == Asking::openChooser)
            rig.project().openProjectWithDialog();
        else if (c.asking == Asking::templateBrowser)
            rig.project().newProject();
        else
            closeThenSettle (rig);

        ASSERT_EQ (rig.prompts.threeWayQuestions.size(), choosing ? 0u : 1u);

        if (c.asking == Asking::chooserOfAYes)
        {
            ASSERT_TRUE (rig.prompts.answerThreeWayQuestion (1));
            ASSERT_EQ (rig.prompts.choosers.size(), 1u);
        }

        // An open chooser or browser is no close under way, yet commands are refused in both
        // situations. This is why refusesCommands() is checked on its own.
        ASSERT_EQ (rig.project().isAskingToClose(), ! choosing);
        ASSERT_TRUE (rig.project().refusesCommands());
        const ScopedLog log (folder);

        // By OSC, by key, from the menu and by a controller's program action: each is
        // refused with a line of its own, and nothing opens over the question.
        ASSERT_TRUE (osc.send ("/Command/Chains/AddNewChain"));
        ASSERT_TRUE (osc.send ("/Command/GlobalSnapshots/AddNewGlobalSnapshot"));
        ASSERT_TRUE (osc.send ("/Command/ViewModes/PatchView"));
        // The three OSC commands are waited for before the other routes are tried, so a wrong
        // number here points to OSC.
        EXPECT_TRUE (ModelTestRig::pumpUntil ([&] { return log.count (refused) == 3; })) << log.count (refused);

        auto& keys = *rig.commands.getKeyMappings();
        // A refused key still counts as used and returns true, so it is not passed on to something
        // else. F7 stands for "Patch View" and Ctrl+C for "Add New Chain", as the counts below
        // show.
        EXPECT_TRUE (keys.keyPressed (juce::KeyPress (juce::KeyPress::F7Key), rig.ui.get()));
        EXPECT_TRUE (keys.keyPressed (juce::KeyPress ('c', juce::ModifierKeys::ctrlModifier, 0), rig.ui.get()));

        juce::ApplicationCommandTarget::InvocationInfo fromMenu (CommandIDs::viewWire);
        fromMenu.invocationMethod = juce::ApplicationCommandTarget::InvocationInfo::fromMenu;
        rig.commands.invoke (fromMenu, true);
        // The program action is reported as handled too, although it was refused; the refusal is
        // seen in the log and in the number of snapshots.
        EXPECT_TRUE (program.setParameterFromControl (CommandIDs::addNewGlobalSnapshot, 1.0f, fire));
        EXPECT_TRUE (program.setParameterFromControl (ProgramActionControl::firstViewSetRecallId, 1.0f, fire));

        // Three by OSC, two by key, one from the menu and two by the controller make eight. By
        // command: two each for the new chain, the snapshot and the patch view, one for the wire
        // view and one for the view set.
        EXPECT_TRUE (ModelTestRig::pumpUntil ([&] { return log.count (refused) == 8; })) << log.count (refused);
        EXPECT_EQ (log.count ("Command \"Add New Chain\" " + refused), 2);
        EXPECT_EQ (log.count ("Command \"Add New Global Snapshot\" " + refused), 2);
        EXPECT_EQ (log.count ("Command \"Patch View\" " + refused), 2);
        EXPECT_EQ (log.count ("Command \"Wire View\" " + refused), 1);
        EXPECT_EQ (log.count ("Recall View Set 11 " + refused), 1);

        // The show's own commands act: GO fires the next cue of the running show.
        rig.show->setNextCue (rig.show->getSubCue (0));
        auto* next = rig.show->getNextCue();
        ASSERT_NE (next, nullptr);
        ASSERT_TRUE (osc.send ("/Command/CueLists/FireNextCue"));
        ASSERT_TRUE (osc.send ("/Command/General/MIDIPanic"));
        // The next cue moving on is the sign that GO was carried out. It needs no ticks of the
        // lists, which the rig has stopped.
        EXPECT_TRUE (ModelTestRig::pumpUntil ([&] { return rig.show->getNextCue() != next; }));

        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        // Still eight: GO and the MIDI panic sent after the others were not refused, and no
        // refused command was logged a second time.
        EXPECT_EQ (log.count (refused), 8);
        EXPECT_EQ (rig.prompts.numOpen(), 1u);
        // No command may leave a box behind: a new chain would have asked for its settings and a
        // snapshot for its name.
        EXPECT_TRUE (rig.prompts.chainSettings.empty());
        EXPECT_TRUE (rig.prompts.textBoxes.empty());
        EXPECT_EQ (rig.ui->getViewMode(), (int) UiComponent::chainsViewMode);
        EXPECT_EQ (rig.dm->getAudioCore()->getChainManager().getNumChains(), 0);
        EXPECT_EQ (rig.dm->getGlobalSnapshotList()->getNumSnapshots(), 0);

        // Cancelled, the show stays, and the same commands act again.
        if (c.asking == Asking::chooserOfAYes || c.asking == Asking::openChooser)
            ASSERT_TRUE (rig.prompts.answerChooser (juce::File()));
        else if (c.asking == Asking::templateBrowser)
            ASSERT_TRUE (rig.prompts.answerDialog (0));
        else
            ASSERT_TRUE (rig.prompts.answerThreeWayQuestion (0));

        // The refusing may end a few passes of the loop after the answer, so it is waited for
        // before commands are sent again.
        ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return ! rig.project().refusesCommands(); }));
        ASSERT_FALSE (rig.project().isAskingToClose());
        EXPECT_TRUE (rig.hasTheShow());
        EXPECT_EQ (rig.project().getProjectFile(), fileBefore);

        ASSERT_TRUE (osc.send ("/Command/ViewModes/PatchView"));
        EXPECT_TRUE (ModelTestRig::pumpUntil ([&] { return rig.ui->getViewMode() == (int) UiComponent::patchViewMode; }));
        ASSERT_TRUE (osc.send ("/Command/Chains/AddNewChain"));
        EXPECT_TRUE (ModelTestRig::pumpUntil ([&] { return rig.prompts.chainSettings.size() == 1; }));
        // Each box opened by a command is dismissed before the next command is sent, so that the
        // following one is judged on its own.
        ASSERT_TRUE (rig.prompts.answerChainSettings (false));
        ASSERT_TRUE (osc.send ("/Command/GlobalSnapshots/AddNewGlobalSnapshot"));
        EXPECT_TRUE (ModelTestRig::pumpUntil ([&] { return rig.prompts.textBoxes.size() == 1; }));
        ASSERT_TRUE (rig.prompts.answerTextBox (false, {}));
        EXPECT_TRUE (keys.keyPressed (juce::KeyPress ('c', juce::ModifierKeys::ctrlModifier, 0), rig.ui.get()));
        EXPECT_TRUE (ModelTestRig::pumpUntil ([&] { return rig.prompts.chainSettings.size() == 1; }));
        ASSERT_TRUE (rig.prompts.answerChainSettings (false));
        // The number has not grown, so the commands sent after the answer were carried out and
        // none of them was also logged as refused.
        EXPECT_EQ (log.count (refused), 8);

        rig.commands.setFirstCommandTarget (nullptr);
    }
}

TEST_F (ProjectPromptsWhileTheShowRunsTest, EveryProjectCommandIsRefusedOverTheOpenChooserOrTheTemplateBrowserWithOneLineEach)
{
    struct Command { const char* name; const char* address; };
    const Command projectCommands[] =
    {
        { "New Project", "/Command/Project/NewProject" },
        { "Open Project", "/Command/Project/OpenProject" },
        { "Save Project", "/Command/Project/SaveProject" },
        { "Save As", "/Command/Project/SaveAs" },
        { "Save As Template", "/Command/Project/SaveAsTemplate" },
        { "Rename Project", "/Command/Project/RenameProject" },
        { "Close Project", "/Command/Project/CloseProject" },
    };

    enum class Box { openChooser, templateBrowser };
    OtherFiles others (folder);     // with a template folder, "New Project" shows the browser

    // Both boxes belong to the project itself, and a second project command over them could
    // replace the show that the box was opened for.
    for (auto box : { Box::openChooser, Box::templateBrowser })
    {
        SCOPED_TRACE (box == Box::openChooser ? "the \"Open project\" chooser" : "the \"New Project\" template browser");
        ShowRig rig (folder);
        WindowCommands window (rig);
        OscCommands osc (rig);
        ASSERT_TRUE (osc.connected);

        if (box == Box::openChooser)
            rig.project().openProjectWithDialog();
        else
            rig.project().newProject();

        ASSERT_EQ (rig.prompts.numOpen(), 1u);
        const ScopedLog log (folder);
        // Begins with a space and is put right behind a command's name. "Save As" then does not
        // match the line of "Save As Template", where another word follows.
        const juce::String refused (" refused: a chooser is open");

        for (const auto& command : projectCommands)
        {
            SCOPED_TRACE (command.name);
            ASSERT_TRUE (osc.send (command.address));
            // Each command is waited for before the next is sent, and its line must appear exactly
            // once.
            EXPECT_TRUE (ModelTestRig::pumpUntil ([&] { return log.count (command.name + refused) == 1; }));
        }

        // Also from the menu; and nothing came over the box or went from under it.
        juce::ApplicationCommandTarget::InvocationInfo fromMenu (CommandIDs::closeProject);
        fromMenu.invocationMethod = juce::ApplicationCommandTarget::InvocationInfo::fromMenu;
        EXPECT_TRUE (rig.commands.invoke (fromMenu, false));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

        EXPECT_EQ (log.count ("Close Project" + refused), 2);
        // Seven commands by OSC and Close Project once more from the menu make eight lines, two of
        // them for Close Project.
        EXPECT_EQ (log.count (refused), 8);
        // A close that had begun and was stopped later would have left this line, so its absence
        // shows that the refusal came first.
        EXPECT_EQ (log.count ("Closing Project"), 0);
        EXPECT_EQ (rig.prompts.numOpen(), 1u);
        EXPECT_FALSE (rig.project().isAskingToClose());
        EXPECT_TRUE (rig.hasTheShow());
        EXPECT_EQ (rig.project().getProjectFile(), rig.file);

        // Once the box is cancelled, Close Project asks about the changed show again.
        if (box == Box::openChooser)
            ASSERT_TRUE (rig.prompts.answerChooser (juce::File()));
        else
            ASSERT_TRUE (rig.prompts.answerDialog (0));

        ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return ! rig.project().refusesCommands(); }));
        ASSERT_TRUE (osc.send ("/Command/Project/CloseProject"));
        ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return rig.prompts.threeWayQuestions.size() == 1; }));
        EXPECT_EQ (rig.prompts.threeWayQuestions.front().asked, saveQuestion);
        ASSERT_TRUE (rig.prompts.answerThreeWayQuestion (0));
        EXPECT_TRUE (rig.hasTheShow());
        // The close after the box was cancelled asked its question and was not refused, so the
        // count is the same as before.
        EXPECT_EQ (log.count (refused), 8);
    }
}

TEST_F (ProjectPromptsWhileTheShowRunsTest, ANoKeepsTheBackupsAndTheChangedShowWhenTheFileToOpenFailsItsSecondRead)
{
    // Changed on disk while "Save Project?" was open: the backups of the running show's
    // changes are all that is left of them when the close cannot go ahead.
    struct Case { const char* name; std::function<void (const juce::File&)> meanwhile; bool opens; };
    OtherFiles others (folder);

    // The file is good when the question comes up, as it was read before that, and is changed
    // while the question waits. The last case changes nothing and shows that the same steps do
    // open the file and drop the backups.
    for (const auto& c : { Case { "cut short", [] (const juce::File& f)
                                  {
                                      const auto whole = QvProjectTestRig::bytesOf (f);
                                      ASSERT_TRUE (f.replaceWithData (whole.getData(), whole.getSize() / 2));
                                  }, false },
                           Case { "replaced by another kind of file", [] (const juce::File& f)
                                  {
                                      // Well-formed XML with the root of another kind of file, so
                                      // it gets past the parser and has to be refused for what it
                                      // holds.
                                      ASSERT_TRUE (f.replaceWithText ("<?xml version=\"1.0\"?>\n<CorvaneChain/>\n"));
                                  }, false },
                           Case { "removed", [] (const juce::File& f) { ASSERT_TRUE (f.deleteFile()); }, false },
                           Case { "left as it was", [] (const juce::File&) {}, true } })
    {
        SCOPED_TRACE (c.name);
        ShowRig rig (folder);
        const auto toOpen = folder.getChildFile ("Next.rack2");
        // Copied anew in each round, because the round before damaged, replaced or deleted the
        // file.
        ASSERT_TRUE (others.project.copyFileTo (toOpen));

        // Two backups of the changes, following the show's file.
        auto& autoSave = rig.project().getAutoSave();
        ProjectWaits::tickNow (autoSave);
        // A change between the two ticks gives the second one something new to store, so that
        // there are two backups and not one.
        rig.dm->getAudioCore()->getGraphProcessor().setTempo (133.0);
        ProjectWaits::tickNow (autoSave);
        ASSERT_EQ (AutoSave::findBackups (rig.file).size(), 2);
        // The backups have to be on offer for the show's file before the question, or the same
        // check after the failure would say nothing.
        ASSERT_TRUE (ProjectWaits::offersBackup (rig.file));

        std::optional<bool> opened;
        // Closes with the file that is to be opened next, so that the close can depend on that
        // file being readable. The result is true only if it was opened.
        rig.project().closeProjectAsync (toOpen, [&opened] (bool result) { opened = result; });
        ASSERT_EQ (rig.prompts.threeWayQuestions.size(), 1u);
        EXPECT_EQ (rig.prompts.threeWayQuestions.front().asked, saveQuestion);

        c.meanwhile (toOpen);
        // "No" gives up the changes, which would also drop their backups. The file is read a
        // second time before that happens, and the outcome of this read decides.
        ASSERT_TRUE (rig.prompts.answerThreeWayQuestion (2));   // No
        ASSERT_EQ (opened, std::optional<bool> (c.opens));

        if (c.opens)
        {
            // Dropped with their changes once the file to open was read and checked.
            EXPECT_TRUE (AutoSave::findBackups (rig.file).isEmpty());
            EXPECT_EQ (rig.project().getProjectFile(), toOpen);
            EXPECT_EQ (listNames (rig), juce::StringArray ("Other list"));
            continue;
        }

        EXPECT_EQ (rig.prompts.warnings.size(), 1);
        EXPECT_TRUE (rig.prompts.warnings[0].startsWith ("Can't load project|"));
        // After the failure the user is back where the question was asked: the show runs with its
        // changes, and both backups are still there in case the program ends before a save.
        EXPECT_EQ (AutoSave::findBackups (rig.file).size(), 2);
        EXPECT_TRUE (ProjectWaits::offersBackup (rig.file));
        EXPECT_EQ (rig.project().getProjectFile(), rig.file);
        EXPECT_TRUE (ProjectWaits::changedNow (rig.project()));
        EXPECT_EQ (rig.project().getDescription(), "edited");
        EXPECT_TRUE (rig.hasTheShow());
        // The attempt has to be over completely, with no close pending and the router running, so
        // that the show can go on and be saved or closed as usual.
        EXPECT_FALSE (rig.project().isBusy());
        EXPECT_FALSE (rig.project().isAskingToClose());
        EXPECT_FALSE (rig.dm->getAudioCore()->getRouter().isSuspended());
    }
}
#endif
