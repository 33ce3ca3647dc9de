#include "app/QvProject.h"
#include "app/AutoSave.h"
#include "app/DataModule.h"
#include "app/NewTemplateComponent.h"
#include "app/ProjectFile.h"
#include "app/ProjectTemplates.h"
#include "app/RecentProjects.h"
#include "app/ShowWriter.h"
#include "app/StoredState.h"
#include "app/TemplateBrowser.h"
#include "app/UiComponent.h"
#include "app/WorkspaceManager.h"
#include "controllers/ControllerManager.h"
#include "cueui/CueListWindowManager.h"
#include "cues/CueListManager.h"
#include "engine/AppSettings.h"
#include "engine/AudioCore.h"
#include "engine/ChainManager.h"
#include "engine/ChainSettingsContainer.h"
#include "engine/DebugLog.h"
#include "engine/GraphProcessor.h"
#include "engine/Identifiers.h"
#include "engine/MidiHandler.h"
#include "engine/PatchContainer.h"
#include "engine/PluginContainer.h"
#include "engine/PluginSnapshot.h"
#include "engine/ProcessorChain.h"
#include "engine/Router.h"
#include "engine/SettingsFolder.h"
#include "engine/UserPrompts.h"
#include "pluginwindows/PluginWindowManager.h"
#include "plugins/PluginManager.h"
#include "snapshots/GlobalSnapshotList.h"
#include "ui/MeterUpdater.h"
#include "ui/ProjectProgressWindow.h"
#include "views/WireView.h"

namespace
{
    const juce::Identifier BufferSize { "BufferSize" };
    const juce::Identifier AutoSaveCounter { "AutoSaveCounter" };

    /** The file read whole, refused when it is no project or breaks a bound that the
        model sizes memory from. */
    ProjectFile::ReadResult readCheckedProject (const juce::File& file)
    {
        auto read = ProjectFile::read (file);

        if (read.status == ProjectFile::ReadStatus::ok
             && (ChainSettingsContainer::checkAllBelow (read.tree).failed()
                  || AudioCore::checkAllHardwareStatesBelow (read.tree).failed()))
        {
            read.status = ProjectFile::ReadStatus::notAProject;
            read.tree = {};
        }

        return read;
    }

    void warnCantLoad (UserPrompts& prompts, const juce::File& file, ProjectFile::ReadStatus status)
    {
        prompts.showWarning (ProjectFile::cantLoadTitle(),
                             status == ProjectFile::ReadStatus::cannotOpen ? ProjectFile::cannotAccessMessage (file)
                                                                           : ProjectFile::notAProjectMessage (file));
    }

    juce::File homeFolder()
    {
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    }

    bool hasPath (const juce::File& file)
    {
        return file.getFullPathName().isNotEmpty();
    }

    /** A name the user typed for a file in the project's folder: no separators, no
        parent or current folder, nothing unprintable. */
    bool isPlainFileName (const juce::String& name)
    {
        if (name.isEmpty() || name == "." || name == ".."
             || name.containsAnyOf ("/\\") || name.startsWith ("~"))
            return false;

        for (auto c : name)
            if (c < 32 || c == 127)
                return false;

        return true;
    }
}

//==============================================================================
/** Keeps the status line's "Saving…" going while a save runs. */
class QvProject::SaveProgress  : private juce::Timer
{
public:
    explicit SaveProgress (QvProject& p) : project (p), started (juce::Time::getMillisecondCounterHiRes())
    {
        startTimer (250);
    }

    /** The share shown once the save has run this long. */
    static constexpr double showShareAfterMs = 500.0;

    double getElapsedMs() const     { return juce::Time::getMillisecondCounterHiRes() - started; }

private:
    void timerCallback() override   { project.sendChangeMessage(); }

    QvProject& project;
    const double started;
};

/** Waits for the writes under way, polling: a save still asking its plug-ins counts. */
class QvProject::WriteWaiter  : private juce::Timer
{
public:
    WriteWaiter (QvProject& p, std::function<void (bool)> c) : project (p), callback (std::move (c))
    {
        startTimer (50);
    }

    /** Whether it told its callback (and may go). */
    bool check()
    {
        const auto stuck = project.writer->isStuck();

        if ((project.isSaving() || project.writer->isBusy()) && ! stuck)
            return false;

        stopTimer();
        auto told = std::move (callback);
        callback = nullptr;

        if (told != nullptr)
            told (stuck);

        return true;
    }

private:
    void timerCallback() override
    {
        if (! check())
            return;

        // Gone once told: the project owns it.
        auto& waiters = project.writeWaiters;

        for (auto i = waiters.begin(); i != waiters.end(); ++i)
        {
            if (i->get() == this)
            {
                auto self = std::move (*i);
                waiters.erase (i);
                return;
            }
        }
    }

    QvProject& project;
    std::function<void (bool)> callback;
};

/** The writer's part of a save: the encoding and the write, and the digests of what
    was written when the project takes it as its stored state. */
struct QvProject::SaveJob  : ShowWriter::Job
{
    juce::WeakReference<QvProject> owner;
    juce::ValueTree root;
    juce::File target;
    bool updatesState = false;

    juce::Result result = juce::Result::ok();
    bool tooBig = false;
    ProjectFile::Digest bytesDigest {};
    ProjectFile::Digests digests;
    std::atomic<juce::int64> size { 0 }, written { 0 };

    void run (ShowWriter::Progress& progress) override
    {
        size = ProjectFile::encodedSize (root);
        tooBig = size > ProjectFile::maxBytes();
        progress.moved();

        result = tooBig ? juce::Result::fail (ProjectFile::tooBigMessage (size))
                        : ProjectFile::write (root, target, ProjectFile::maxBytes(),
                                              [this, &progress] (juce::int64 bytes)
                                              {
                                                  written = bytes;
                                                  progress.moved();
                                                  return ! progress.shouldStop();
                                              },
                                              &bytesDigest);

        if (result.wasOk() && updatesState)
            digests = StoredState::digestsAsStored (root);

        root = {};
    }

    double getWrittenShare() const noexcept
    {
        const auto total = size.load();
        return total > 0 ? juce::jlimit (0.0, 1.0, (double) written.load() / (double) total) : 0.0;
    }

    void finished() override
    {
        if (auto* project = owner.get())
            project->saveFinished (*this);
    }

    void givenUp() override
    {
        // The thread may still be in the job: nothing it writes is read.
        if (auto* project = owner.get())
            project->saveGivenUp();
    }

    juce::File getFolder() const override      { return target.getParentDirectory(); }
};

//==============================================================================
QvProject::QvProject (DataModule& dm)
    : recentProjects (std::make_unique<RecentProjects> (getSettingsFile ("RecentProjects.xml"))),
      dataModule (dm),
      writer (std::make_unique<ShowWriter>()),
      storedState (std::make_unique<StoredState> (dm))
{
    progressWindow = std::make_unique<ProjectProgressWindow> (&dm);
    progressWindow->setName ("ProjectProgressWindow");
    autoSave = std::make_unique<AutoSave> (*this, *storedState, *writer);
}


void QvProject::showProgress (const juce::String& text)
{
    auto* ui = getUi();

    if (ui == nullptr)
        return;

    if (progressWindow->getParentComponent() != ui)
        ui->addChildComponent (*progressWindow);

    progressWindow->setAlwaysOnTop (true);
    progressWindow->centreWithSize (300, 120);
    progressWindow->setStatusText (text);
    progressWindow->setVisible (true);
    progressWindow->toFront (false);

    // The work that follows keeps the message thread: paint now, so that it shows.
    if (auto* peer = progressWindow->getPeer())
        peer->performAnyPendingRepaintsNow();
}

void QvProject::hideProgress()
{
    progressWindow->setVisible (false);
}

UserPrompts& QvProject::prompts() const
{
    return dataModule.getUserPrompts();
}

UiComponent* QvProject::getUi() const
{
    return uiComponent != nullptr ? uiComponent : dataModule.getUiComponent();
}

//==============================================================================
bool QvProject::refuseCommand (const juce::String& command) const
{
    // Its box would stand over the question, and its answer act on the show loaded or
    // closed meanwhile.
    if (! refusesCommands())
        return false;

    writeToDebugLog (command + (isLoading() ? " refused: a project is loading"
                                : askingToClose ? " refused: a close waits for an answer"
                                                : " refused: a chooser is open"));
    return true;
}

void QvProject::newProject()
{
    if (refuseCommand ("New Project"))
        return;

    // A new project is untitled, also one made from a template, which must never be
    // written back over the template. A dismissed browser or a cancelled close keeps
    // the current project, and with it its file.
    if (! ProjectTemplates::getFolder().isDirectory())
    {
        closeProjectCommand();
        return;
    }

    // The browser counts as a question: a box opened over it would stand over the
    // chooser, and act on a show that may be about to go.
    auto open = std::make_shared<bool> (true);
    chooserOpen = open;
    prompts().runDialogAsync (std::make_unique<TemplateBrowser>(), TRANS ("New Project"),
                              [self = juce::WeakReference<QvProject> (this), open] (int result, juce::Component& content)
    {
        if (self == nullptr)
            return;

        self->chooserOpen.reset();

        if (result != 1)
            return;

        auto* browser = dynamic_cast<TemplateBrowser*> (&content);
        const auto chosen = browser != nullptr ? browser->getSelectedTemplateFile() : juce::File();

        if (! chosen.existsAsFile())
        {
            self->closeProjectCommand();
            return;
        }

        self->closeProjectAsync (chosen, [self] (bool closed)
        {
            if (closed && self != nullptr)
                self->projectFile = juce::File();
        });
    });
}

void QvProject::saveAsTemplate (std::function<void (bool)> done)
{
    if (refuseCommand ("Save As Template"))
    {
        if (done != nullptr)
            done (false);

        return;
    }

    const auto folder = ProjectTemplates::getFolder();

    if (! folder.isDirectory())
        folder.createDirectory();

    prompts().runDialogAsync (std::make_unique<NewTemplateComponent>(), TRANS ("New Template"),
                              [self = juce::WeakReference<QvProject> (this), closes = closeCount, done = std::move (done)]
                              (int result, juce::Component& content)
    {
        if (self == nullptr)
            return;

        // The project the box was opened for may have been closed meanwhile: its
        // successor is not what the user named the template for.
        auto* box = dynamic_cast<NewTemplateComponent*> (&content);

        if (result != 1 || box == nullptr || self->closeCount != closes || self->busy)
        {
            if (done != nullptr)
                done (false);

            return;
        }

        self->writeTemplate (box->getTemplateName(), box->getDescription(), done);
    });
}

void QvProject::writeTemplate (const juce::String& name, const juce::String& templateDescription, std::function<void (bool)> done)
{
    const auto target = ProjectTemplates::getTemplateFile (name);

    // The name becomes a file name: it must not reach out of the template folder.
    if (target == juce::File())
    {
        prompts().showWarning (ProjectTemplates::cantSaveTitle(), ProjectTemplates::notATemplateNameMessage (name));

        if (done != nullptr)
            done (false);

        return;
    }

    requestSave ({ target, false, true, templateDescription,
                   [done] (juce::Result result) { if (done != nullptr) done (result.wasOk()); } });
}

void QvProject::openProjectWithDialog()
{
    if (refuseCommand ("Open Project"))
        return;

    auto open = std::make_shared<bool> (true);    // as the template browser's
    chooserOpen = open;
    prompts().chooseFileToOpenAsync (TRANS ("Open project"), homeFolder(), ProjectFile::filePattern,
                                     [self = juce::WeakReference<QvProject> (this), open] (const juce::File& file)
                                     {
                                         if (self == nullptr)
                                             return;

                                         self->chooserOpen.reset();

                                         if (hasPath (file))
                                             self->closeProjectAsync (file, {});
                                     });
}

void QvProject::openProject (const juce::File& file, std::function<void (bool)> done)
{
    closeProjectAsync (file, std::move (done));
}

void QvProject::openRecentProject (int index)
{
    if (refuseCommand ("Open Recent Project"))
        return;

    auto file = recentProjects->getFile (index);

    if (! hasPath (file) || ! file.existsAsFile())
    {
        prompts().showWarning (TRANS ("Project not found"),
                               TRANS ("The project") + " " + file.getFileNameWithoutExtension() + " "
                                 + TRANS ("could not be located. Has it been renamed or moved?"));
        return;
    }

    closeProjectAsync (file, {});
}

void QvProject::saveProject (std::function<void (bool)> done)
{
    if (busy)
    {
        if (done != nullptr)
            done (false);

        return;
    }

    auto target = projectFile;

    if (! hasPath (target) || ! target.existsAsFile())
    {
        target = prompts().chooseFileToSave (TRANS ("Save project"), homeFolder(), ProjectFile::filePattern, true);

        if (! hasPath (target))
        {
            if (done != nullptr)
                done (false);

            return;
        }
    }

    writeToProjectFile (target, std::move (done));
}

void QvProject::saveProjectAs (std::function<void (bool)> done)
{
    auto target = busy ? juce::File()
                       : prompts().chooseFileToSave (TRANS ("Save project as"), homeFolder(), ProjectFile::filePattern, true);

    if (! hasPath (target))
    {
        if (done != nullptr)
            done (false);

        return;
    }

    writeToProjectFile (target, std::move (done));
}

void QvProject::saveProjectCommand()
{
    if (refuseCommand ("Save Project") || busy)
        return;

    // One after the other: a Save pressed while one runs saves once that is done.
    if (hasPath (projectFile) && projectFile.existsAsFile())
    {
        writeToProjectFile (projectFile, {});
        return;
    }

    chooseFileAndWrite (TRANS ("Save project"));
}

void QvProject::saveProjectAsCommand()
{
    if (! refuseCommand ("Save As") && ! busy)
        chooseFileAndWrite (TRANS ("Save project as"));
}

void QvProject::chooseFileAndWrite (const juce::String& title)
{
    prompts().chooseFileToSaveAsync (title, homeFolder(), ProjectFile::filePattern, true,
                                     [self = juce::WeakReference<QvProject> (this)] (const juce::File& target)
                                     {
                                         if (self != nullptr && ! self->busy && hasPath (target))
                                             self->writeToProjectFile (target, {});
                                     });
}

void QvProject::writeToProjectFile (const juce::File& chosen, std::function<void (bool)> done)
{
    // A name typed without extension would not show up in the "*.rack2" chooser.
    auto target = chosen.getFileExtension().isEmpty() ? chosen.withFileExtension (ProjectFile::fileExtension)
                                                       : chosen;

    doSaveProject (target, true, false, [done = std::move (done)] (juce::Result result)
    {
        if (done != nullptr)
            done (result.wasOk());
    });
}

void QvProject::renameProject()
{
    if (refuseCommand ("Rename Project") || ! hasPath (projectFile) || ! projectFile.existsAsFile())
        return;

    prompts().askForTextAsync (TRANS ("Rename Project"), TRANS ("New Name"), getProjectName(),
                               [self = juce::WeakReference<QvProject> (this)] (bool accepted, const juce::String& name)
                               {
                                   if (accepted && self != nullptr)
                                       self->renameProjectTo (name);
                               });
}

void QvProject::renameProjectTo (juce::String name)
{
    // The project may have lost its file while the box was open.
    if (! hasPath (projectFile) || ! projectFile.existsAsFile())
        return;

    name = name.trim();

    if (! isPlainFileName (name))
    {
        prompts().showWarning (TRANS ("Can't rename project"),
                               "\"" + name + "\" " + TRANS ("is not a file name in the project's folder."));
        return;
    }

    auto folder = projectFile.getParentDirectory();
    auto target = folder.getChildFile (name + ProjectFile::fileExtension);

    if (target.getParentDirectory() != folder)
    {
        prompts().showWarning (TRANS ("Can't rename project"),
                               "\"" + name + "\" " + TRANS ("is not a file name in the project's folder."));
        return;
    }

    if (target == projectFile)
    {
        addRecentProject (projectFile);
        return;
    }

    if (target.exists())
    {
        prompts().showWarning (TRANS ("Can't rename project"),
                               TRANS ("A file named") + " " + target.getFileName() + " "
                                 + TRANS ("already exists in the project's folder."));
        return;
    }

    if (projectFile.moveFileTo (target))
    {
        projectFile = target;
        addRecentProject (target);
        sendChangeMessage();   // the status bar shows the name
    }
}

void QvProject::closeProjectCommand (std::function<void (bool)> done)
{
    // Over a chooser the show would go from under it, with the box still up.
    if (refuseCommand ("Close Project"))
    {
        if (done != nullptr)
            done (false);

        return;
    }

    closeProjectAsync ({}, [self = juce::WeakReference<QvProject> (this), done = std::move (done)] (bool closed)
    {
        if (self == nullptr)
            return;

        if (closed)
            self->startEmptyProject();

        if (done != nullptr)
            done (closed);
    });
}

void QvProject::startEmptyProject()
{
    if (auto* core = dataModule.getAudioCore())
    {
        core->resumeAudio();
        changed = false;
        sendChangeMessage();
        autoSave->setPaused (false);
        core->getMidiHandler().sendSynchronousChangeMessage();
        noteStoredState();
    }
    else
    {
        autoSave->setPaused (false);
    }
}

bool QvProject::asksToSaveOnClose()
{
    return AppSettings::get().getBoolValue (IDs::ShowSaveDialogOnClose, true);
}

//==============================================================================
/** The writer's part of a close's check: the tree compared with what the file holds. */
struct QvProject::CheckJob  : ShowWriter::Job
{
    juce::ValueTree root;
    StoredState::StandIns standIns;
    std::vector<ProjectFile::Digests> stored;
    bool untitled = false;
    bool matches = false;
    std::weak_ptr<Check> check;
    juce::WeakReference<QvProject> owner;

    void run (ShowWriter::Progress& progress) override
    {
        matches = StoredState::matches (StoredState::digestsOf (root, standIns), stored, untitled);
        root = {};
        progress.moved();
    }

    void finished() override
    {
        if (auto* project = owner.get())
            if (auto c = check.lock())
                project->checkDone (c, ! matches);
    }

    // A check given up counts the show as changed: the question is asked.
    void givenUp() override
    {
        if (auto* project = owner.get())
            if (auto c = check.lock())
                project->checkDone (c, true);
    }
};

/** One change check under way. */
struct QvProject::Check
{
    std::unique_ptr<StoredState::Pass> pass;
    std::function<void (bool changed)> done;
};

void QvProject::checkForChanges (std::function<void (bool)> done)
{
    // Change messages come also when nothing the file keeps has changed (windows opened,
    // a device that reopened as it was, a rebuild's own), and not from every owner of
    // what it keeps; a plug-in's state changes without a word: what the file would hold
    // decides, the plug-ins' own bytes for their states.
    if (changed || ! storedState->hasStoredState())
    {
        done (true);
        return;
    }

    auto check = std::make_shared<Check>();
    check->done = std::move (done);
    checks.push_back (check);

    check->pass = storedState->startPass (StoredState::Purpose::check, storedTreeParts (TreeFor::check),
                                          [self = juce::WeakReference<QvProject> (this), weak = std::weak_ptr<Check> (check)] (StoredState::Pass&)
                                          {
                                              if (auto c = weak.lock(); c != nullptr && self != nullptr)
                                                  self->checkMade (c);
                                          });
}

void QvProject::checkMade (const std::shared_ptr<Check>& check)
{
    auto job = std::make_shared<CheckJob>();
    job->root = check->pass->getTree();
    job->standIns = check->pass->getStandIns();
    job->stored = getStoredDigests();
    job->untitled = ! hasPath (projectFile);
    job->check = check;
    job->owner = this;

    // The model's moment is taken: a tree held no longer than needed.
    writer->add (job);
}

void QvProject::checkDone (const std::shared_ptr<Check>& check, bool changedNow)
{
    checks.remove (check);

    // An edit reported after its plug-in answered is in the show, not in the tree.
    const bool editedSince = check->pass != nullptr && check->pass->anyEditedSinceAsked();
    auto done = std::move (check->done);

    if (done != nullptr)
        done (changed || ! storedState->hasStoredState() || changedNow || editedSince);
}

juce::ValueTree QvProject::makeStoredTree (PluginSnapshot::StatePass& pass, TreeFor treeFor)
{
    const PluginSnapshot::StatePass::Use use (pass);
    auto root = ProjectFile::createRoot (description, treeFor == TreeFor::templateFile);
    writeElements (root, treeFor);
    return root;
}

std::vector<ProjectFile::Digests> QvProject::getStoredDigests() const
{
    if (changed)
        return {};

    return storedState->getDigests();
}

void QvProject::setChanged (bool isChanged)
{
    changed = isChanged;

    if (! isChanged)
        noteStoredState();
}

void QvProject::noteStoredState()
{
    takeStoredState();
}

void QvProject::takeStoredState (std::vector<ProjectFile::Digests> alsoUnchanged)
{
    // At once: the load's last step, a close's empty show, or the program's start.
    auto pass = storedState->startPass (StoredState::Purpose::save, storedTreeParts (TreeFor::save), {});
    pass->finishNow();
    alsoUnchanged.insert (alsoUnchanged.begin(), StoredState::digestsAsStored (pass->getTree()));
    storedState->take (*pass, std::move (alsoUnchanged));
}

void QvProject::whenWritesDone (std::function<void (bool)> callback)
{
    auto waiter = std::make_unique<WriteWaiter> (*this, std::move (callback));

    if (! waiter->check())
        writeWaiters.push_back (std::move (waiter));
}

void QvProject::backUpBeforeQuit (std::function<void()> done)
{
    whenWritesDone ([self = juce::WeakReference<QvProject> (this), done = std::move (done)] (bool stuck)
    {
        if (self == nullptr)
        {
            done();
            return;
        }

        // A signal asks nobody: a write that does not move is given up, and the next.
        if (stuck)
        {
            writeToDebugLog ("Quit by signal: " + self->writer->getRunningJobFolder().getFullPathName()
                               + " does not answer, its write given up");
            self->writer->giveUpRunningJob();
            self->backUpBeforeQuit (done);
            return;
        }

        self->autoSave->backUpNow ([done] (bool) { done(); });
    });
}

juce::String QvProject::getActivityText() const
{
    if (! saveRunning)
        return {};

    const juce::String saving (juce::CharPointer_UTF8 ("Saving\xe2\x80\xa6"));

    if (saveProgress == nullptr || saveProgress->getElapsedMs() < SaveProgress::showShareAfterMs)
        return saving;

    // Asking the plug-ins is most of a long save, then its write.
    double share = 0.0;

    if (savePass != nullptr)
        share = 0.5 * savePass->getProgress();
    else if (auto job = saveJob.lock())
        share = 0.5 + 0.5 * job->getWrittenShare();

    return saving + " " + juce::String (juce::roundToInt (100.0 * share)) + " %";
}

bool QvProject::wouldRefuseAClose() const
{
    return askingToClose || busy || dataModule.isEditingTheModel();
}

void QvProject::closeProjectAsync (const juce::File& fileToOpenNext, std::function<void (bool)> done)
{
    // One close at a time: a second answer would act on what the first one left, and a
    // close during a load would empty a model that is being built.
    if (askingToClose || busy || dataModule.isEditingTheModel())
    {
        writeToDebugLog (juce::String ("Closing Project refused: ") + (busy ? "a close or load is under way"
                                                                       : askingToClose ? "a close is under way"
                                                                                       : "a removal is under way"));
        if (done != nullptr)
            done (false);

        return;
    }

    // A file that cannot be loaded must not cost the running show, nor ask about it.
    NextProject next { fileToOpenNext, {} };

    if (! readNextProject (next))
    {
        if (done != nullptr)
            done (false);

        return;
    }

    writeToDebugLog ("Closing Project");
    autoSave->setPaused (true);
    askingToClose = true;

    const auto closes = closeCount;
    waitForWritesBeforeClose (closes, [this, closes, next, done]
    {
        checkBeforeClose (closes, next, done);
    }, done);
}

void QvProject::waitForWritesBeforeClose (juce::uint32 closes, std::function<void()> then, std::function<void (bool)> done)
{
    // A save of the user's and a backup under way end first: the file they write is
    // whole, and a "No" finds every backup to drop.
    whenWritesDone ([self = juce::WeakReference<QvProject> (this), closes, then, done] (bool stuck)
    {
        if (self == nullptr || self->dropStaleCloseAnswer (closes, done))
            return;

        if (! stuck)
        {
            then();
            return;
        }

        const auto folder = self->writer->getRunningJobFolder();
        self->askCloseAnyway (folder, [self, closes, then, done] (bool closeAnyway)
        {
            if (self == nullptr || self->dropStaleCloseAnswer (closes, done))
                return;

            if (! closeAnyway)
            {
                self->endAsyncClose (false, {}, done);
                return;
            }

            writeToDebugLog ("Closing Project: the write into " + self->writer->getRunningJobFolder().getFullPathName()
                               + " given up");
            self->writer->giveUpRunningJob();
            self->waitForWritesBeforeClose (closes, then, done);
        });
    });
}

void QvProject::askCloseAnyway (const juce::File& folder, std::function<void (bool)> answer)
{
    prompts().askOkCancelAsync (TRANS ("Folder Not Answering"),
                                TRANS ("The folder") + " " + folder.getFullPathName() + " "
                                  + TRANS ("does not answer: what the program writes there has not moved for")
                                  + " " + juce::String (ShowWriter::stuckMilliseconds / 1000) + " s. "
                                  + TRANS ("Close anyway? That write is given up, and the file it was to replace stays as it was."),
                                TRANS ("Yes"), TRANS ("No"), std::move (answer));
}

void QvProject::checkBeforeClose (juce::uint32 closes, NextProject next, std::function<void (bool)> done)
{
    checkForChanges ([self = juce::WeakReference<QvProject> (this), closes, next, done] (bool changedNow) mutable
    {
        if (self == nullptr || self->dropStaleCloseAnswer (closes, done))
            return;

        if (! (changedNow && asksToSaveOnClose()))
        {
            // Every backup stays: each holds what the file lacked when it was written.
            self->askingToClose = false;
            self->closeAndOpen (std::move (next), std::move (done));
            return;
        }

        next.read = {};
        self->prompts().askYesNoCancelAsync (TRANS ("Save Project?"),
                                             TRANS ("Do you want to save the changes to the current project?"),
                                             [self, closes, next, done] (int answer)
        {
            if (self != nullptr && ! self->dropStaleCloseAnswer (closes, done))
                self->answerSaveQuestion (answer, next, std::move (done));
        });
    });
}

bool QvProject::readNextProject (NextProject& next)
{
    if (! hasPath (next.file) || next.read.tree.isValid())
        return true;

    auto read = readCheckedProject (next.file);

    if (read.status != ProjectFile::ReadStatus::ok)
    {
        writeToDebugLog ("Opening refused: " + next.file.getFullPathName() + " cannot be loaded");
        warnCantLoad (prompts(), next.file, read.status);
        return false;
    }

    next.read = read;
    return true;
}

bool QvProject::dropStaleCloseAnswer (juce::uint32 closes, const std::function<void (bool)>& done)
{
    // Closed by the quit's question or a hand-over meanwhile, or answered from inside a
    // load's message loop: the project asked about is not this one.
    if (closeCount == closes && ! busy)
        return false;

    askingToClose = false;

    if (done != nullptr)
        done (false);

    return true;
}

void QvProject::answerSaveQuestion (int answer, const NextProject& next, std::function<void (bool)> done)
{
    if (answer == 2)
    {
        // Dropped changes must not come back as a backup offered at the next open; but
        // only once the file to open has been read again: when it fails, the show stays
        // with its changes, and their backups are all it has of them.
        auto dropping = next;
        dropping.dropsTheChanges = true;
        endAsyncClose (true, dropping, done);
        return;
    }

    if (answer != 1)
    {
        endAsyncClose (false, next, done);
        return;
    }

    // A "Yes" whose chooser was cancelled, or whose write failed, must not drop the
    // changes it was meant to keep.
    if (hasPath (projectFile) && projectFile.existsAsFile())
    {
        saveThenClose (projectFile, next, std::move (done));
        return;
    }

    prompts().chooseFileToSaveAsync (TRANS ("Save project"), homeFolder(), ProjectFile::filePattern, true,
                                     [self = juce::WeakReference<QvProject> (this), closes = closeCount,
                                      next, done = std::move (done)] (const juce::File& target)
    {
        if (self == nullptr || self->dropStaleCloseAnswer (closes, done))
            return;

        if (hasPath (target))
            self->saveThenClose (target, next, done);
        else
            self->endAsyncClose (false, next, done);
    });
}

void QvProject::saveThenClose (const juce::File& target, const NextProject& next, std::function<void (bool)> done)
{
    // Whichever comes first decides: the save's end, or the user's answer once its write
    // stopped moving.
    struct Waiting { bool over = false, closeAnyway = false; };
    auto waiting = std::make_shared<Waiting>();
    const auto closes = closeCount;

    writeToProjectFile (target, [self = juce::WeakReference<QvProject> (this), closes, next, done, waiting] (bool saved)
    {
        if (self == nullptr || std::exchange (waiting->over, true) || self->dropStaleCloseAnswer (closes, done))
            return;

        self->endAsyncClose (saved || waiting->closeAnyway, next, done);
    });

    whenWritesDone ([self = juce::WeakReference<QvProject> (this), closes, next, done, waiting] (bool stuck)
    {
        if (self == nullptr || ! stuck || waiting->over)
            return;

        self->askCloseAnyway (self->writer->getRunningJobFolder(), [self, closes, next, done, waiting] (bool closeAnyway)
        {
            if (self == nullptr || waiting->over)
                return;

            if (closeAnyway)
            {
                // The save is told it was given up, and the close goes on from there.
                waiting->closeAnyway = true;
                self->writer->giveUpRunningJob();
                return;
            }

            // The save goes on by itself; the show stays.
            waiting->over = true;

            if (! self->dropStaleCloseAnswer (closes, done))
                self->endAsyncClose (false, next, done);
        });
    });
}

void QvProject::endAsyncClose (bool shouldClose, const NextProject& next, const std::function<void (bool)>& done)
{
    askingToClose = false;

    if (shouldClose)
    {
        closeAndOpen (next, done);
        return;
    }

    autoSave->setPaused (false);

    if (done != nullptr)
        done (false);
}

void QvProject::closeAndOpen (NextProject next, std::function<void (bool)> whenDone)
{
    // Read again after a question: the file may have changed, or been saved over, meanwhile.
    if (! readNextProject (next))
    {
        autoSave->setPaused (false);

        if (whenDone != nullptr)
            whenDone (false);

        return;
    }

    if (next.dropsTheChanges)
        AutoSave::deleteNewerBackups (projectFile, fileDigest);

    // The progress window paints itself at once: nothing is dispatched while the model
    // goes, so no message of the running show can reach it half torn down.
    showProgress ("Closing project");
    busy = true;

    auto* ui = getUi();

    if (ui != nullptr)
        ui->setEnabled (false);

    doCloseProject();

    if (ui != nullptr)
        ui->setEnabled (true);

    hideProgress();
    projectFile = juce::File();
    fileDigest = {};
    recoveredFromBackup = false;

    auto finish = [self = juce::WeakReference<QvProject> (this), whenDone = std::move (whenDone)] (bool)
    {
        if (self == nullptr)
            return;

        // A recovered backup is not what the file holds: it stays changed until saved.
        self->changed = self->recoveredFromBackup;
        self->busy = false;

        if (whenDone != nullptr)
            whenDone (true);
    };

    if (next.read.tree.isValid())
        startLoad (next.file, next.read, std::move (finish));
    else
        finish (true);
}

void QvProject::doCloseProject()
{
    writeToDebugLog ("doCloseProject");
    ++closeCount;

    auto* windows = getUi() != nullptr ? getUi()->getPluginWindowManager() : nullptr;

    if (windows != nullptr)
        windows->setSelectedProcessor (nullptr);

    // The old show's cue-list windows go now, not at the cue-list manager's next change
    // message; they repaint what lay below them themselves, so nothing is dispatched here.
    if (auto* cueWindows = getUi() != nullptr ? getUi()->getCueListWindowManager() : nullptr)
        cueWindows->closeAllWindows (CueListWindowManager::RepaintBelow::yes);

    if (windows != nullptr)
    {
        windows->hideAllPluginWindows();
        windows->reset();
        windows->recallViewSet (0);
        windows->sendChangeMessage();
    }

    dataModule.clearModel();

    if (auto* core = dataModule.getAudioCore())
    {
        core->loadDefaultChannelLabels();

        auto& midi = core->getMidiHandler();
        midi.resetToDefaultDevices();
        midi.sendSynchronousChangeMessage();

        core->resetTempoAndSync();
    }

    carriedElements.removeAllChildren (nullptr);
    description.clear();

    sendChangeMessage();
    changed = false;
    noteStoredState();
    autoSave->projectStored();

    if (auto* cues = dataModule.getCueListManager(); cues != nullptr && ! cues->isRunning())
        cues->startRunning();

    writeToDebugLog ("doCloseProject-Done");
}

//==============================================================================
void QvProject::doSaveProject (const juce::File& file, bool updateProjectState, bool isTemplate,
                               std::function<void (juce::Result)> done)
{
    requestSave ({ file, updateProjectState, isTemplate, description, std::move (done) });
}

void QvProject::requestSave (SaveRequest request)
{
    saveQueue.push_back (std::move (request));

    if (! saveRunning)
        startNextSave();
}

void QvProject::startNextSave()
{
    if (saveQueue.empty())
    {
        saveRunning = false;
        saveProgress.reset();
        sendChangeMessage();   // the status line
        return;
    }

    currentSave = std::move (saveQueue.front());
    saveQueue.pop_front();
    saveRunning = true;
    writeToDebugLog ("doSaveProject");

    // A backup still asking would be older than this save when written; one writing goes
    // once this save has stored the file.
    autoSave->saveStarts();

    if (saveProgress == nullptr)
        saveProgress = std::make_unique<SaveProgress> (*this);

    sendChangeMessage();

    const auto treeFor = currentSave.isTemplate ? TreeFor::templateFile : TreeFor::save;
    const auto treeDescription = currentSave.description;

    // A template's description is its own; the project keeps its own.
    auto parts = storedTreeParts (treeFor);
    parts.root = [treeFor, treeDescription] { return ProjectFile::createRoot (treeDescription, treeFor == TreeFor::templateFile); };

    savePass = storedState->startPass (StoredState::Purpose::save, std::move (parts),
                                       [this] (StoredState::Pass&) { handOverSave(); });
}

void QvProject::handOverSave()
{
    auto job = std::make_shared<SaveJob>();
    job->owner = this;
    job->root = savePass->getTree();
    job->target = currentSave.target;
    job->updatesState = currentSave.updatesState;
    saveJob = job;
    writer->add (job);
}

void QvProject::saveFinished (const SaveJob& job)
{
    const auto& request = currentSave;

    if (job.result.failed())
    {
        writeToDebugLog ("doSaveProject - failed: " + job.result.getErrorMessage());

        // Backups fail quietly (the backup step says when one is too big); a save the
        // user asked for says so.
        if (request.updatesState || request.isTemplate)
            prompts().showWarning (ProjectFile::cantSaveTitle(),
                                   job.tooBig ? job.result.getErrorMessage() : ProjectFile::cannotWriteMessage (request.target));

        autoSave->saveEnded (false);
        endSave (job.result);
        return;
    }

    if (request.updatesState)
    {
        const bool overTheFile = request.target == projectFile;
        addRecentProject (request.target);
        projectFile = request.target;
        fileDigest = job.bytesDigest;
        changed = false;
        recoveredFromBackup = false;

        // Each plug-in as it answered the save: an edit after its answer still counts.
        storedState->take (*savePass, { job.digests });
        autoSave->saveEnded (overTheFile);

        if (! overTheFile)
            autoSave->projectStored();

        sendChangeMessage();
    }
    else
    {
        autoSave->saveEnded (false);
    }

    writeToDebugLog ("Saved project");
    endSave (juce::Result::ok());
}

void QvProject::saveGivenUp()
{
    const auto result = juce::Result::fail (ProjectFile::notAnsweringMessage (currentSave.target));
    writeToDebugLog ("doSaveProject - given up: " + result.getErrorMessage());

    if (currentSave.updatesState || currentSave.isTemplate)
        prompts().showWarning (ProjectFile::cantSaveTitle(), result.getErrorMessage());

    autoSave->saveEnded (false);
    endSave (result);
}

void QvProject::endSave (juce::Result result)
{
    savePass.reset();
    saveJob.reset();
    auto done = std::move (currentSave.done);
    currentSave = {};

    if (done != nullptr)
        done (result);

    startNextSave();
}

StoredState::TreeParts QvProject::storedTreeParts (TreeFor treeFor)
{
    StoredState::TreeParts parts;
    parts.numParts = numStoredElements;
    parts.root = [this, treeFor] { return ProjectFile::createRoot (description, treeFor == TreeFor::templateFile); };
    parts.add = [this, treeFor] (PluginSnapshot::StatePass& pass, juce::ValueTree& root, int part)
    {
        const PluginSnapshot::StatePass::Use use (pass);
        writeElements (root, treeFor, part, 1);
    };
    parts.generation = [this] { return modelGeneration; };
    return parts;
}

void QvProject::writeElements (juce::ValueTree& root, TreeFor treeFor, int first, int count)
{
    auto* core = dataModule.getAudioCore();
    auto* plugins = dataModule.getPluginManager();
    auto* ui = getUi();
    auto* windows = ui != nullptr ? ui->getPluginWindowManager() : nullptr;
    auto* workspaces = ui != nullptr ? ui->getWorkspaceManager() : nullptr;
    auto* wireView = ui != nullptr ? ui->getWireView() : nullptr;

    int index = 0;

    auto append = [&] (const juce::Identifier& type, auto&& fill)
    {
        if (const auto i = index++; i < first || i >= first + count)
            return;

        juce::ValueTree element (type);
        fill (element);
        root.appendChild (element, nullptr);
    };

    auto carried = [this] (juce::ValueTree& element)
    {
        auto kept = carriedElements.getChildWithName (element.getType());

        if (kept.isValid())
            element.copyPropertiesAndChildrenFrom (kept, nullptr);
    };

    append (IDs::AudioMidiHardware, [&] (juce::ValueTree& e) { if (core != nullptr) core->saveHardwareState (e); });

    append (IDs::projectSettings, [&] (juce::ValueTree& e)
    {
        e.setProperty (BufferSize, core != nullptr ? core->getCurrentBufferSize() : 512, nullptr);
        e.setProperty (AutoSaveCounter, autoSave->getCounter(), nullptr);

        if (treeFor == TreeFor::backup)
            AutoSave::recordBackup (e, fileDigest);
    });

    append (IDs::Plugins, [&] (juce::ValueTree& e)
    {
        if (plugins == nullptr)
            return;

        for (int i = 0; i < plugins->getNumPlugins(); ++i)
        {
            auto* plugin = plugins->getPlugin (i);

            if (plugin == nullptr || plugin->isInChain())
                continue;

            juce::ValueTree element (IDs::Plugin);
            plugin->saveToTree (element);
            e.appendChild (element, nullptr);
        }
    });

    append (IDs::Chains, [&] (juce::ValueTree& e) { if (core != nullptr) core->getChainManager().saveToTree (e); });

    append (IDs::WindowManager, [&] (juce::ValueTree& e)
    {
        if (windows != nullptr)
            windows->saveToTree (e);
        else
            carried (e);
    });

    append (IDs::Workspaces, [&] (juce::ValueTree& e)
    {
        if (workspaces != nullptr)
            workspaces->saveToProject (e);
        else
            carried (e);
    });
    append (IDs::TempoAndSync, [&] (juce::ValueTree& e) { if (core != nullptr) core->saveTempoAndSync (e); });
    append (IDs::GlobalSnapshots, [&] (juce::ValueTree& e)
    {
        if (auto* snapshots = dataModule.getGlobalSnapshotList())
            snapshots->saveToTree (e);
        else
            carried (e);
    });

    // The current state, as a global snapshot that belongs to no list.
    append (IDs::GlobalSnapshot, [&] (juce::ValueTree& e)
    {
        GlobalSnapshot current (dataModule, ui, nullptr);
        current.store();
        current.saveToTree (e);
    });

    append (IDs::CueLists, [&] (juce::ValueTree& e)
    {
        if (auto* cues = dataModule.getCueListManager())
            cues->saveToTree (e);
        else
            carried (e);
    });
    append (IDs::HardwareControllers, [&] (juce::ValueTree& e)
    {
        if (auto* controllers = dataModule.getControllerManagerObject())
            controllers->saveToTree (e);
        else
            carried (e);
    });
    append (IDs::WireView, [&] (juce::ValueTree& e)
    {
        if (wireView != nullptr)
            wireView->getGraphView().saveNodePositions (e);
        else
            carried (e);
    });
}

//==============================================================================
/** A load that goes in steps: each question it asks ("Load From Backup?", "Audio Buffer
    Size Mismatch", "Plugin not found" and its chooser) is a step of its own, answered
    without waiting. Meanwhile the old show is closed, the new one not yet running, and
    the project counts as busy, so that closes and edits are refused.
*/
struct QvProject::PendingLoad
{
    juce::uint32 number = 0;
    juce::File file, source;
    juce::ValueTree root;
    ProjectFile::ReadResult alreadyRead;
    int nextPlugin = 0;
    bool wasBusy = false;
    std::function<void (bool loaded)> done;

    // The current state recalled last mostly gives each plug-in the state it was just
    // restored with.
    std::unique_ptr<PluginSnapshot::RepeatedRecallSkip> skipRepeats;
    // What the file holds, before the owners read their parts of the tree.
    ProjectFile::Digests fileContent;
};

QvProject::~QvProject() = default;

bool QvProject::loadProject (const juce::File& file)
{
    // Nothing waits: with prompts that answer at once the load is done on return; one
    // that waits for an answer counts as begun.
    auto result = std::make_shared<int> (-1);
    loadProject (file, [result] (bool loaded) { *result = loaded ? 1 : 0; });
    return *result != 0;
}

void QvProject::loadProject (const juce::File& file, std::function<void (bool)> done)
{
    startLoad (file, {}, std::move (done));
}

void QvProject::startLoad (const juce::File& file, const ProjectFile::ReadResult& alreadyRead, std::function<void (bool)> done)
{
    writeToDebugLog ("loadProject");

    if (pendingLoad != nullptr)
    {
        writeToDebugLog ("loadProject refused: a load is under way");

        if (done != nullptr)
            done (false);

        return;
    }

    pendingLoad = std::make_unique<PendingLoad>();
    pendingLoad->number = ++loadCount;
    pendingLoad->file = file;
    pendingLoad->source = file;
    pendingLoad->alreadyRead = alreadyRead;
    pendingLoad->wasBusy = busy;
    pendingLoad->done = std::move (done);

    // No backup of a half-built model: the ticks skip while busy.
    busy = true;
    autoSave->setPaused (false);
    recoveredFromBackup = false;

    // What the backups follow is the file's bytes: read them first (a file that cannot
    // be read is refused by the read that follows).
    auto& load = *pendingLoad;

    if (! load.alreadyRead.tree.isValid())
        load.alreadyRead = readCheckedProject (file);

    if (load.alreadyRead.status != ProjectFile::ReadStatus::ok
         || ! AutoSave::hasNewerBackup (file, load.alreadyRead.bytesDigest))
    {
        readProjectFile();
        return;
    }

    prompts().askOkCancelAsync (TRANS ("Load From Backup?"),
                                TRANS ("A more recent backup project exists then the file you are loading. Do you want to load the backup?"),
                                TRANS ("Yes"), TRANS ("No"),
                                [self = juce::WeakReference<QvProject> (this), number = loadCount] (bool yes)
    {
        if (auto* load = self != nullptr ? self->findLoad (number) : nullptr)
        {
            if (yes)
                load->source = AutoSave::getNewestBackup (load->file, load->alreadyRead.bytesDigest);

            self->readProjectFile();
        }
    });
}

QvProject::PendingLoad* QvProject::findLoad (juce::uint32 number) const
{
    return pendingLoad != nullptr && pendingLoad->number == number ? pendingLoad.get() : nullptr;
}

void QvProject::readProjectFile()
{
    auto& load = *pendingLoad;
    showProgress ("Loading project");

    auto* core = dataModule.getAudioCore();

    // Meters must not read processors that are being made.
    if (core != nullptr)
        core->suspendAudio();

    MeterUpdater::setRunning (false);

    // A backup taken instead is read only now.
    auto readSource = [&load]
    {
        return load.source == load.file && load.alreadyRead.tree.isValid() ? load.alreadyRead
                                                                          : readCheckedProject (load.source);
    };

    auto read = readSource();

    // The old show is gone by now: a backup that cannot be loaded gives way to the file
    // that was asked for, which was read and checked before the close.
    if (read.status != ProjectFile::ReadStatus::ok && load.source != load.file)
    {
        writeToDebugLog ("loadProject - backup cannot be loaded: " + load.source.getFullPathName());
        warnCantLoad (prompts(), load.source, read.status);
        load.source = load.file;
        read = readSource();
    }

    if (read.status != ProjectFile::ReadStatus::ok)
    {
        writeToDebugLog ("loadProject - failed");
        warnCantLoad (prompts(), load.source, read.status);
        resumeAfterLoad();
        finishLoad (false);
        return;
    }

    load.root = read.tree;
    load.fileContent = StoredState::digestsAsStored (load.root);
    const auto& root = load.root;

    if (! (bool) root.getProperty (IDs::isTemplate, false))
        addRecentProject (load.file);

    projectFile = load.file;
    fileDigest = load.alreadyRead.bytesDigest;
    recoveredFromBackup = load.source != load.file;
    description = root.getProperty (IDs::description, juce::String()).toString();

    // Restoring the device part may reopen the device, as the reset below does: the other
    // JACK clients' connections to the program are put back afterwards.
    if (core != nullptr)
        core->keepJackConnections();

    load.skipRepeats = std::make_unique<PluginSnapshot::RepeatedRecallSkip>();

    if (core != nullptr)
    {
        auto hardware = root.getChildWithName (IDs::AudioMidiHardware);
        core->loadHardwareState (hardware.isValid() ? hardware : juce::ValueTree (IDs::AudioMidiHardware));
    }

    auto settings = root.getChildWithName (IDs::projectSettings);

    if (! settings.isValid())
    {
        restoreGraphPlugins();
        return;
    }

    autoSave->setCounter (settings.getProperty (AutoSaveCounter, 1));
    askAboutBufferSize (settings);
}

void QvProject::askAboutBufferSize (const juce::ValueTree& settings)
{
    auto* core = dataModule.getAudioCore();
    const int current = core != nullptr ? core->getCurrentBufferSize() : 0;
    const int saved = settings.getProperty (BufferSize, current);

    if (core == nullptr || saved == current)
    {
        restoreGraphPlugins();
        return;
    }

    const juce::String message ("This project was last saved with a buffer size of " + juce::String (saved)
                                  + " samples, but the system is currently running with a buffer size of "
                                  + juce::String (current)
                                  + " samples .Do you want to change the system buffer size to match the saved project ?");

    prompts().askOkCancelAsync ("Audio Buffer Size Mismatch", message, "Yes", "No",
                                [self = juce::WeakReference<QvProject> (this), number = loadCount, saved] (bool yes)
    {
        if (self == nullptr || self->findLoad (number) == nullptr)
            return;

        auto* audio = self->dataModule.getAudioCore();

        if (yes && audio != nullptr && ! audio->setBufferSize (saved))
            self->prompts().showWarning ("Can't set buffer size",
                                         "The buffer size could not be changed, try to do it manually through the audio device' control panel");

        self->restoreGraphPlugins();
    });
}

void QvProject::restoreGraphPlugins()
{
    auto& load = *pendingLoad;
    const auto plugins = load.root.getChildWithName (IDs::Plugins);

    while (load.nextPlugin < plugins.getNumChildren())
    {
        const auto plugin = plugins.getChild (load.nextPlugin++);

        if (! plugin.hasType (IDs::Plugin))
            continue;

        if (dataModule.canRestorePlugin (plugin))
        {
            dataModule.restorePlugin (plugin, true, true, false, nullptr);
            continue;
        }

        // "Plugin not found" and its chooser; the load goes on with the next one once
        // they are answered.
        const auto number = load.number;
        dataModule.restoreMissingGraphPluginAsync (plugin,
                                                   [self = juce::WeakReference<QvProject> (this), number]
                                                   { return self != nullptr && self->findLoad (number) != nullptr; },
                                                   [self = juce::WeakReference<QvProject> (this), number] (PluginContainer*)
                                                   {
                                                       if (self != nullptr && self->findLoad (number) != nullptr)
                                                           self->restoreGraphPlugins();
                                                   });
        return;
    }

    readRemainingElements();
}

void QvProject::readRemainingElements()
{
    auto& load = *pendingLoad;
    readElements (load.root);

    if (auto* cues = dataModule.getCueListManager(); cues != nullptr && ! cues->isRunning())
        cues->startRunning();

    load.skipRepeats.reset();
    sendChangeMessage();
    changed = recoveredFromBackup;
    resumeAfterLoad();

    auto* core = dataModule.getAudioCore();

    if (core != nullptr && AppSettings::get().getBoolValue (IDs::RestAudioOnProjectLoad, true)
         && core->getCurrentAudioDevice() != nullptr)
    {
        core->resetAudioDevice();
    }

    if (core != nullptr)
        core->restoreJackConnections();

    // A recovered backup is not what the file holds: it is asked about until saved. The
    // file is unchanged in what it holds, and in what the rebuilt model writes of it;
    // each plug-in's reference is what it gives now that its state was set.
    takeStoredState ({ load.fileContent });

    if (recoveredFromBackup)
        storedState->forget();

    autoSave->setPaused (false);
    writeToDebugLog ("loadProject - done");
    finishLoad (true);
}

void QvProject::resumeAfterLoad()
{
    hideProgress();
    MeterUpdater::setRunning (true);

    if (auto* core = dataModule.getAudioCore())
        core->resumeAudio();
}

void QvProject::finishLoad (bool loaded)
{
    auto load = std::move (pendingLoad);
    busy = load->wasBusy;

    if (load->done != nullptr)
        load->done (loaded);
}

void QvProject::readElements (const juce::ValueTree& root)
{
    auto* core = dataModule.getAudioCore();
    auto* ui = getUi();
    auto* windows = ui != nullptr ? ui->getPluginWindowManager() : nullptr;
    auto* workspaces = ui != nullptr ? ui->getWorkspaceManager() : nullptr;
    auto* wireView = ui != nullptr ? ui->getWireView() : nullptr;
    auto child = [&root] (const juce::Identifier& type) { return root.getChildWithName (type); };

    auto carry = [&] (const juce::Identifier& type)
    {
        auto element = child (type);

        if (element.isValid())
            carriedElements.appendChild (element.createCopy(), nullptr);
    };

    if (core != nullptr)
        core->getChainManager().loadFromTree (child (IDs::Chains));

    if (windows != nullptr)
        windows->loadFromTree (child (IDs::WindowManager));
    else
        carry (IDs::WindowManager);

    if (workspaces != nullptr)
        workspaces->loadFromProject (child (IDs::Workspaces));
    else
        carry (IDs::Workspaces);

    if (core != nullptr)
        core->loadTempoAndSync (child (IDs::TempoAndSync));

    if (auto* snapshots = dataModule.getGlobalSnapshotList())
        snapshots->loadFromTree (child (IDs::GlobalSnapshots));
    else
        carry (IDs::GlobalSnapshots);

    if (auto* cues = dataModule.getCueListManager())
        cues->loadFromTree (child (IDs::CueLists));
    else
        carry (IDs::CueLists);

    recallCurrentState (child (IDs::GlobalSnapshot));

    if (wireView != nullptr)
        wireView->getGraphView().loadNodePositions (child (IDs::WireView));
    else
        carry (IDs::WireView);

    // Last, so that the maps' stored targets all exist.
    if (auto* controllers = dataModule.getControllerManagerObject())
        controllers->loadFromTree (child (IDs::HardwareControllers));
    else
        carry (IDs::HardwareControllers);
}

void QvProject::recallCurrentState (const juce::ValueTree& element)
{
    auto* core = dataModule.getAudioCore();

    if (core == nullptr)
        return;

    writeToDebugLog ("Get isolate state off all processors");

    // A recall leaves processors in Isolate alone; this one must reach all of them.
    auto& chains = core->getChainManager();
    auto* plugins = dataModule.getPluginManager();
    juce::Array<bool> chainIsolation, pluginIsolation;

    for (int i = 0; i < chains.getNumChains(); ++i)
    {
        auto* chain = chains.getChain (i);
        chainIsolation.add (chain->isIsolated());
        chain->setIsolated (false, false);
    }

    for (int i = 0; plugins != nullptr && i < plugins->getNumPlugins(); ++i)
    {
        auto* plugin = plugins->getPlugin (i);
        pluginIsolation.add (plugin->isIsolated());
        plugin->setIsolated (false, false);
    }

    if (element.isValid())
        recallStoredSnapshot (element);

    writeToDebugLog ("restore isolate state");

    for (int i = 0; i < chains.getNumChains(); ++i)
        chains.getChain (i)->setIsolated (chainIsolation[i], false);

    for (int i = 0; plugins != nullptr && i < plugins->getNumPlugins(); ++i)
        plugins->getPlugin (i)->setIsolated (pluginIsolation[i], false);

    writeToDebugLog ("-Done");
}

void QvProject::recallStoredSnapshot (const juce::ValueTree& element)
{
    auto* snapshots = dataModule.getGlobalSnapshotList();
    GlobalSnapshot current (dataModule, getUi(), nullptr);
    current.loadFromTree (element);

    // Everything is recalled, except what an older file did not store: an empty
    // layout or transport would replace what was just read from its own element.
    auto& filter = current.getFilter();

    if (! element.getChildWithName (IDs::Workspace).isValid())
    {
        filter.setExcluded (IDs::workspace, true);
        filter.setExcluded (IDs::viewSet, true);
    }

    if (! element.getChildWithName (IDs::TempoAndSync).isValid())
        filter.setExcluded (IDs::tempoSync, true);

    if (snapshots != nullptr)
    {
        snapshots->recallSnapshot (&current);
        snapshots->clearActiveSnapshot();
    }
    else
    {
        current.recall();
    }
}

bool QvProject::readProjectTree (const juce::File& file, juce::ValueTree& tree)
{
    auto read = ProjectFile::read (file);

    if (read.status != ProjectFile::ReadStatus::ok)
        return false;

    tree.copyPropertiesFrom (read.tree, nullptr);
    return true;
}

//==============================================================================
juce::String QvProject::getProjectName() const
{
    // No look at the disk: the status bar asks every few seconds, and the show's file
    // may lie on a share that stopped answering.
    if (hasPath (projectFile))
        return projectFile.getFileNameWithoutExtension();

    return "No Project";
}

int QvProject::getAutoSaveCounter() const noexcept
{
    return autoSave->getCounter();
}

void QvProject::setAutoSaveCounter (int counter) noexcept
{
    autoSave->setCounter (counter);
}

void QvProject::addRecentProject (const juce::File& file)
{
    recentProjects->add (file);
}

juce::File QvProject::getRecentProjectFile (int index) const
{
    return recentProjects->getFile (index);
}

juce::StringArray QvProject::getRecentProjectNames()
{
    return recentProjects->getNames();
}

int QvProject::getNumRecentProjects() const
{
    return recentProjects->size();
}

void QvProject::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Nothing to count: checkForChanges() compares what the file would hold. A tree being
    // made in parts is made again.
    ++modelGeneration;
}
