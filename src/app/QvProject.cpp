#include "app/QvProject.h"
#include "app/AutoSave.h"
#include "app/DataModule.h"
#include "app/NewTemplateComponent.h"
#include "app/ProjectFile.h"
#include "app/ProjectTemplates.h"
#include "app/RecentProjects.h"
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
QvProject::QvProject (DataModule& dm)
    : recentProjects (std::make_unique<RecentProjects> (getSettingsFile ("RecentProjects.xml"))),
      dataModule (dm)
{
    progressWindow = std::make_unique<ProjectProgressWindow> (&dm);
    progressWindow->setName ("ProjectProgressWindow");
    autoSave = std::make_unique<AutoSave> (*this);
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
        const bool saved = result == 1 && box != nullptr && self->closeCount == closes && ! self->busy
                             && self->writeTemplate (box->getTemplateName(), box->getDescription());

        if (done != nullptr)
            done (saved);
    });
}

bool QvProject::writeTemplate (const juce::String& name, const juce::String& templateDescription)
{
    const auto target = ProjectTemplates::getTemplateFile (name);

    // The name becomes a file name: it must not reach out of the template folder.
    if (target == juce::File())
    {
        prompts().showWarning (ProjectTemplates::cantSaveTitle(), ProjectTemplates::notATemplateNameMessage (name));
        return false;
    }

    const auto ownDescription = description;
    description = templateDescription;
    const auto result = doSaveProject (target, false, true);
    description = ownDescription;

    return result.wasOk();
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

bool QvProject::openProject (const juce::File& file)
{
    return closeProject (file);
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

bool QvProject::saveProject()
{
    if (busy)
        return false;

    auto target = projectFile;

    if (! hasPath (target) || ! target.existsAsFile())
    {
        target = prompts().chooseFileToSave (TRANS ("Save project"), homeFolder(), ProjectFile::filePattern, true);

        if (! hasPath (target))
            return false;
    }

    return writeToProjectFile (target);
}

bool QvProject::saveProjectAs()
{
    if (busy)
        return false;

    auto target = prompts().chooseFileToSave (TRANS ("Save project as"), homeFolder(), ProjectFile::filePattern, true);

    if (! hasPath (target))
        return false;

    return writeToProjectFile (target);
}

void QvProject::saveProjectCommand()
{
    if (refuseCommand ("Save Project") || busy)
        return;

    if (hasPath (projectFile) && projectFile.existsAsFile())
    {
        writeToProjectFile (projectFile);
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
                                             self->writeToProjectFile (target);
                                     });
}

bool QvProject::writeToProjectFile (const juce::File& chosen)
{
    // A name typed without extension would not show up in the "*.rack2" chooser.
    auto target = chosen.getFileExtension().isEmpty() ? chosen.withFileExtension (ProjectFile::fileExtension)
                                                       : chosen;

    if (doSaveProject (target, true, false).failed())
        return false;

    projectFile = target;
    return true;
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

ProjectFile::Digests QvProject::describeStoredState()
{
    // A plug-in nothing moved counts as stored: it is not asked, and its element's digest
    // is the stored one (the tree made here is only digested, never written).
    const auto unmoved = getUnmovedStates();
    PluginSnapshot::StatePass pass;

    if (auto* plugins = dataModule.getPluginManager())
        for (int i = 0; i < plugins->getNumPlugins(); ++i)
            if (auto* plugin = plugins->getPlugin (i); plugin != nullptr && unmoved.count (plugin->getId()) > 0)
                pass.standIn (*plugin);

    return digestsOf (makeStoredTree (pass), unmoved);
}

ProjectFile::Digests QvProject::takeStoredState()
{
    auto counts = readChangeCounts();
    PluginSnapshot::StatePass pass;
    const auto root = makeStoredTree (pass);
    recordStates (root, std::move (counts));
    return ProjectFile::digestsOf (root);
}

std::map<juce::uint32, juce::uint64> QvProject::readChangeCounts() const
{
    std::map<juce::uint32, juce::uint64> counts;

    if (auto* plugins = dataModule.getPluginManager())
        for (int i = 0; i < plugins->getNumPlugins(); ++i)
            if (auto* plugin = plugins->getPlugin (i))
                counts[plugin->getId()] = plugin->getStateChangeCount();

    return counts;
}

void QvProject::recordStates (const juce::ValueTree& root, std::map<juce::uint32, juce::uint64> counts)
{
    recordedStates.clear();

    std::function<void (const juce::ValueTree&)> walk = [&] (const juce::ValueTree& element)
    {
        if (const auto owner = liveStateOwner (element))
        {
            if (const auto count = counts.find (*owner); count != counts.end() && recordedStates.count (*owner) == 0)
                recordedStates[*owner] = { count->second, ProjectFile::digestOf (element) };

            return;
        }

        for (const auto& child : element)
            walk (child);
    };

    walk (root);
}

QvProject::StateStandIns QvProject::getUnmovedStates() const
{
    StateStandIns unmoved;

    if (changed || storedStates.empty())
        return unmoved;

    if (auto* plugins = dataModule.getPluginManager())
        for (int i = 0; i < plugins->getNumPlugins(); ++i)
            if (auto* plugin = plugins->getPlugin (i))
                if (const auto found = recordedStates.find (plugin->getId());
                     found != recordedStates.end() && found->second.changeCount == plugin->getStateChangeCount())
                    unmoved[plugin->getId()] = found->second.digest;

    return unmoved;
}

ProjectFile::Digests QvProject::digestsOf (const juce::ValueTree& root, const StateStandIns& standIns)
{
    if (standIns.empty())
        return ProjectFile::digestsOf (root);

    return ProjectFile::digestsOf (root, [&standIns] (const juce::ValueTree& element) -> const ProjectFile::Digest*
    {
        if (! element.hasType (IDs::PluginSnapshot))
            return nullptr;

        if (const auto owner = liveStateOwner (element))
            if (const auto found = standIns.find (*owner); found != standIns.end())
                return &found->second;

        return nullptr;
    });
}

std::optional<juce::uint32> QvProject::liveStateOwner (const juce::ValueTree& element)
{
    if (! element.hasType (IDs::PluginSnapshot))
        return std::nullopt;

    const auto inner = element.getParent();
    const auto outer = inner.getParent();
    const auto list = outer.getParent();

    if (! inner.hasType (IDs::Plugin) || ! outer.hasType (IDs::Plugin))
        return std::nullopt;

    const auto isRoot = [] (const juce::ValueTree& tree) { return tree.hasType (IDs::CorvaneProjectFile); };
    const auto idOf = [] (const juce::var& value) { return (juce::uint32) (juce::int64) value; };

    // A graph node's element, or a chain member's.
    if ((list.hasType (IDs::Plugins) && isRoot (list.getParent())) || list.hasType (IDs::ChainPlugins))
        return idOf (outer[IDs::pluginUid]);

    // The current state's entry; a stored snapshot's is what it was when stored.
    const auto snapshot = list.getParent();

    if (list.hasType (IDs::Plugins) && snapshot.hasType (IDs::GlobalSnapshot) && isRoot (snapshot.getParent()))
        return idOf (outer[IDs::PluginId]);

    return std::nullopt;
}

juce::ValueTree QvProject::makeStoredTree (PluginSnapshot::StatePass& pass, bool isTemplate)
{
    auto root = createStoredRoot (isTemplate);
    addStoredElements (pass, root, 0, numStoredElements);
    return root;
}

juce::ValueTree QvProject::createStoredRoot (bool isTemplate) const
{
    return ProjectFile::createRoot (description, isTemplate);
}

void QvProject::addStoredElements (PluginSnapshot::StatePass& pass, juce::ValueTree& root, int first, int count)
{
    const PluginSnapshot::StatePass::Use use (pass);
    writeElements (root, first, count);
}

std::vector<ProjectFile::Digests> QvProject::getStoredStates() const
{
    if (changed)
        return {};

    return storedStates;
}

bool QvProject::matchesStoredState (const ProjectFile::Digests& now, const std::vector<ProjectFile::Digests>& stored,
                                    bool untitled) noexcept
{
    // An untitled project keeps the device it runs on and the device nodes' wires, but
    // nobody saves an empty or template project for having changed the device (which the
    // program's settings keep anyway).
    for (const auto& state : stored)
        if (untitled ? state.withoutDevice == now.withoutDevice : state.whole == now.whole)
            return true;

    return false;
}

bool QvProject::hasChanged()
{
    // Change messages come also when nothing the file keeps has changed (windows opened,
    // a device that reopened as it was, a rebuild's own), and not from every owner of
    // what it keeps: what the file would hold decides.
    if (changed || storedStates.empty())
        return true;

    return ! matchesStoredState (describeStoredState(), storedStates, ! hasPath (projectFile));
}

void QvProject::setChanged (bool isChanged)
{
    changed = isChanged;

    if (! isChanged)
        noteStoredState();
}

void QvProject::noteStoredState()
{
    storedStates = { takeStoredState() };
}

bool QvProject::closeProject (const juce::File& fileToOpenNext)
{
    // Nothing waits: with prompts that answer at once the close is done on return.
    auto closed = std::make_shared<bool> (false);
    closeProjectAsync (fileToOpenNext, [closed] (bool result) { *closed = result; });
    return *closed;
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
                                                                       : askingToClose ? "the save question is open"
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

    const bool changedNow = hasChanged();

    if (! (changedNow && asksToSaveOnClose()))
    {
        // Closing with nothing to lose: what this run backed up is older than what the
        // file holds again (a show run that came back to it), not worth an offer.
        if (! changedNow)
            autoSave->dropBackupsOfThisRun();

        closeAndOpen (std::move (next), std::move (done));
        return;
    }

    askingToClose = true;
    next.tree = {};
    prompts().askYesNoCancelAsync (TRANS ("Save Project?"),
                                   TRANS ("Do you want to save the changes to the current project?"),
                                   [self = juce::WeakReference<QvProject> (this), closes = closeCount,
                                    next, done = std::move (done)] (int answer)
    {
        if (self != nullptr && ! self->dropStaleCloseAnswer (closes, done))
            self->answerSaveQuestion (answer, next, std::move (done));
    });
}

bool QvProject::readNextProject (NextProject& next)
{
    if (! hasPath (next.file) || next.tree.isValid())
        return true;

    auto read = readCheckedProject (next.file);

    if (read.status != ProjectFile::ReadStatus::ok)
    {
        writeToDebugLog ("Opening refused: " + next.file.getFullPathName() + " cannot be loaded");
        warnCantLoad (prompts(), next.file, read.status);
        return false;
    }

    next.tree = read.tree;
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
        endAsyncClose (writeToProjectFile (projectFile), next, done);
        return;
    }

    prompts().chooseFileToSaveAsync (TRANS ("Save project"), homeFolder(), ProjectFile::filePattern, true,
                                     [self = juce::WeakReference<QvProject> (this), closes = closeCount,
                                      next, done = std::move (done)] (const juce::File& target)
    {
        if (self != nullptr && ! self->dropStaleCloseAnswer (closes, done))
            self->endAsyncClose (hasPath (target) && self->writeToProjectFile (target), next, done);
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
        AutoSave::deleteNewerBackups (projectFile);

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

    if (next.tree.isValid())
        startLoad (next.file, next.tree, std::move (finish));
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
juce::Result QvProject::doSaveProject (const juce::File& file, bool updateProjectState, bool isTemplate)
{
    writeToDebugLog ("doSaveProject");

    // Backups are written quietly; a save the user asked for shows while it runs.
    const bool shown = updateProjectState || isTemplate;

    if (shown)
        showProgress ("Saving project");

    // One pass: each plug-in asked once, its state written from the bytes it gave.
    auto counts = readChangeCounts();
    PluginSnapshot::StatePass pass;
    const auto root = makeStoredTree (pass, isTemplate);
    const auto size = ProjectFile::encodedSize (root);
    const bool tooBig = size > ProjectFile::maxBytes();

    auto result = tooBig ? juce::Result::fail (ProjectFile::tooBigMessage (size))
                         : ProjectFile::write (root, file);

    if (shown)
        hideProgress();

    if (result.failed())
    {
        writeToDebugLog ("doSaveProject - failed: " + result.getErrorMessage());

        // Backups fail quietly (the backup step says when one is too big); a save the
        // user asked for says so.
        if (updateProjectState || isTemplate)
            prompts().showWarning (ProjectFile::cantSaveTitle(),
                                   tooBig ? result.getErrorMessage() : ProjectFile::cannotWriteMessage (file));

        return result;
    }

    if (updateProjectState)
    {
        addRecentProject (file);
        changed = false;
        storedStates = { ProjectFile::digestsOf (root) };
        recordStates (root, std::move (counts));
        autoSave->projectStored();
        sendChangeMessage();
    }

    writeToDebugLog ("Saved project");
    return result;
}

void QvProject::writeElements (juce::ValueTree& root, int first, int count)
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
    juce::ValueTree root, alreadyRead;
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

void QvProject::startLoad (const juce::File& file, const juce::ValueTree& alreadyRead, std::function<void (bool)> done)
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

    if (! AutoSave::hasNewerBackup (file))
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
                load->source = AutoSave::getNewestBackup (load->file);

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
        return load.source == load.file && load.alreadyRead.isValid()
                 ? ProjectFile::ReadResult { ProjectFile::ReadStatus::ok, load.alreadyRead }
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
    load.fileContent = ProjectFile::digestsOf (load.root);
    const auto& root = load.root;

    if (! (bool) root.getProperty (IDs::isTemplate, false))
        addRecentProject (load.file);

    projectFile = load.file;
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
    // file is unchanged in what it holds, and in what the rebuilt model writes of it.
    storedStates.clear();

    if (! recoveredFromBackup)
        storedStates = { load.fileContent, takeStoredState() };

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
    // Nothing to count: hasChanged() compares what the file would hold.
}
