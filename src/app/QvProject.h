#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include "app/ProcessorAddRemoveListener.h"
#include "app/ProjectFile.h"
#include "engine/PluginSnapshot.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class AutoSave;
class DataModule;
class ProjectProgressWindow;
class RecentProjects;
class UiComponent;
class UserPrompts;

/** The open project: the file it came from, whether it has unsaved changes, its
    description, the recently used project files and the automatic backups. It
    carries every user operation on projects (new, open, save, save as, save as
    template, rename, close) and writes and reads the project file.

    The project counts as changed when what its file would hold now differs from what
    the file holds (or, after an open, from what the rebuilt model wrote at the end of
    the load): change messages say nothing certain, as they come also when nothing
    stored changed (a rebuild's own, a window opened) and not from every owner of what
    is stored. The data module registers it as change listener of the audio core,
    router, chain manager and cue lists, and as its ProcessorAddRemoveListener, which
    the comparison makes needless. Message thread only.
*/
class QvProject  : public juce::ChangeListener,
                   public ProcessorAddRemoveListener,
                   public juce::ChangeBroadcaster
{
public:
    explicit QvProject (DataModule& dataModule);
    ~QvProject() override;

    //==============================================================================
    /** With a template folder, the "New Project" template browser, then the chosen
        template or an empty project; without one, an empty project. The new project
        is untitled either way (asking to save the current one first). The browser and
        the questions show without waiting, as a show may be running. */
    void newProject();

    /** Asks for a template name and description ("New Template", shown without
        waiting) and writes the project as a template into the template folder; the
        project keeps its file, description and changed state. The callback gets false
        when cancelled, refused or not written (which the user was told of), and when
        the project was closed while the box was open; nothing is called when this
        project object is gone by then. */
    void saveAsTemplate (std::function<void (bool saved)> done = {});

    /** "Open project" chooser, shown without waiting; then closes the current project
        (asking without waiting) and opens the file. */
    void openProjectWithDialog();

    /** Opens the file only when it reads as a project: anything else (missing, cut short,
        another kind of file) is refused with the loader's message before anything of the
        running project is closed or asked about. A changed project is asked about first
        (without waiting). True when the project closed before this returned. */
    bool openProject (const juce::File& file);

    /** Opens entry n of the recent list (asking without waiting), or says that it
        cannot be found. */
    void openRecentProject (int index);

    /** Saves to the project file, asking for one when there is none. True once the
        project is written; false when the chooser was cancelled or the write failed
        (which the user was told of). */
    bool saveProject();

    /** Asks for a file and saves there; the project keeps its old file unless the
        write succeeded. */
    bool saveProjectAs();

    /** The "Save Project" and "Save As" commands: the same with the chooser shown
        without waiting, as a show may be running. */
    void saveProjectCommand();
    void saveProjectAsCommand();

    /** Moves the project file to a new name in its folder (asked without waiting); the
        project is not written. */
    void renameProject();

    /** Closes the project (asking to save, without waiting) and starts an empty one
        with audio running. The callback gets whether it closed. */
    void closeProjectCommand (std::function<void (bool closed)> done = {});

    /** closeProjectAsync() for callers that want the outcome on return: true when the
        project closed before this returned (no question, or prompts that answered at
        once); false when it was cancelled, refused, or still waits for an answer. */
    bool closeProject (const juce::File& fileToOpenNext);

    /** closeProject() without waiting, for the commands (a show may be running): the
        question and the chooser of a "Yes" for an untitled project return at once, and
        the callback gets whether the project closed once they are answered. An answer
        does nothing when this object is gone, and closes nothing (false) when the
        project it was about has been closed meanwhile or a load is under way. While
        one such close waits for its answers, another is refused (false at once).
        A file to open next is read and checked first, and again once the question is
        answered: one that cannot be loaded is refused with the loader's message and
        closes nothing (false). */
    void closeProjectAsync (const juce::File& fileToOpenNext, std::function<void (bool closed)> done);

    /** A close without waiting is waiting for the user's answers. */
    bool isAskingToClose() const noexcept             { return askingToClose; }

    /** A close or load is under way or waits for an answer: edits the user asks for
        meanwhile are refused. */
    bool refusesEdits() const noexcept                { return busy || askingToClose; }

    /** A close asked for now would be refused: one is under way or asking, a load is
        under way, or a removal is. A later start's hand-over waits for this to clear, and
        for refusesCommands() too. */
    bool wouldRefuseAClose() const;

    /** A load is under way, perhaps waiting for the answer to one of its questions. */
    bool isLoading() const noexcept                   { return pendingLoad != nullptr; }

    /** A load is under way, a close (an open's too) waits for the answer to "Save
        Project?" or to the chooser of its "Yes", or the "Open project" chooser or the
        "New Project" template browser is up: the user's commands are refused
        meanwhile, but for the show's own (GO, the steps, the panic). Their boxes would
        stand over the question, and they would act on a show that is about to go or is
        not built yet. */
    bool refusesCommands() const noexcept             { return isLoading() || askingToClose || ! chooserOpen.expired(); }

    /** True, with one line in the debug log naming the command and why, while commands
        are refused. */
    bool refuseCommand (const juce::String& command) const;

    /** Empties the model without asking; audio stays suspended for the caller. */
    void doCloseProject();

    //==============================================================================
    /** Writes the whole project to the file, through a temporary file beside it so
        that a failed write leaves the old file as it was. With updateProjectState the
        file goes first in the recent list and the changed flag is cleared. */
    juce::Result doSaveProject (const juce::File& file, bool updateProjectState, bool isTemplate);

    /** Reads a project into the emptied model, offering a newer backup of it first
        ("Load From Backup?"). A backup taken is read in place of the file, the file
        stays the project's file and the project counts as changed, so that the next
        save puts the recovered state into it. The callback gets false (after the user
        was told) when the file cannot be read or is no project file (the model then
        stays empty), and when another load is under way. Its questions are asked
        without waiting; meanwhile the project is busy. */
    void loadProject (const juce::File& file, std::function<void (bool loaded)> done);

    /** The same; false when it failed at once, true when it loaded or still waits for
        an answer. */
    bool loadProject (const juce::File& file);

    /** Copies the root properties of a project file into tree; leaves it untouched
        when the file is no readable project file. */
    static bool readProjectTree (const juce::File& file, juce::ValueTree& tree);

    //==============================================================================
    /** The project file's name without folder and extension, or "No Project". */
    juce::String getProjectName() const;
    juce::File getProjectFile() const                 { return projectFile; }

    /** What the project file would hold now differs from what it holds, or the project
        was marked changed for certain (a recovered backup). Asks every plug-in for its
        state and digests the whole show on the calling (message) thread: for a close,
        not for a timer's every tick (the backups digest theirs on a thread of their own). */
    bool hasChanged();

    /** What the project file would hold now, as a tree made in one pass: each plug-in
        asked for its state once (by the pass, unless it did already), and the states held
        as shared bytes, so that only ProjectFile's encoder and digest may read the tree.
        Costs the message thread the plug-ins' answers and the copy of what the model
        holds, nothing more. */
    juce::ValueTree makeStoredTree (PluginSnapshot::StatePass& pass, bool isTemplate = false);

    /** makeStoredTree() in parts, for a caller that spreads it over message-loop passes:
        the root, then its elements from first (of numStoredElements, in the file's order)
        on, appended. */
    juce::ValueTree createStoredRoot (bool isTemplate = false) const;
    void addStoredElements (PluginSnapshot::StatePass& pass, juce::ValueTree& root, int first, int count);
    static constexpr int numStoredElements = 12;

    /** The digests that count as unchanged: what the file holds (and, after an open, what
        the rebuilt model wrote of it); none for a recovered backup or a project marked
        changed. A copy, for a backup's own thread. */
    std::vector<ProjectFile::Digests> getStoredStates() const;

    /** Digests of the plug-ins' states, by plug-in id, to take for the compare instead
        of what the plug-ins give now: those of every plug-in whose state-change count has
        not moved since the last stored state (nothing edited it or said it changed), so
        that a plug-in whose state moves with the sound alone is no change. */
    using StateStandIns = std::map<juce::uint32, ProjectFile::Digest>;
    StateStandIns getUnmovedStates() const;

    /** Digests of a tree made by makeStoredTree(), with the given plug-ins' states taken
        as stood in. Any thread. */
    static ProjectFile::Digests digestsOf (const juce::ValueTree& root, const StateStandIns& standIns);

    /** The id of the loaded plug-in whose own state a "PluginSnapshot" element of a
        project tree is (in the plug-in's element, or in the current state); none for any
        other element, a stored snapshot's included. */
    static std::optional<juce::uint32> liveStateOwner (const juce::ValueTree& element);

    /** Whether digests of what the file would hold match a stored state: the whole, or
        for an untitled project all but the device. */
    static bool matchesStoredState (const ProjectFile::Digests& now, const std::vector<ProjectFile::Digests>& stored,
                                    bool untitled) noexcept;

    /** Marks the project as changed for certain, asked about on close whatever the file
        would hold; or as unchanged, taking what the file would hold now as its state. */
    void setChanged (bool isChanged = true);

    /** Takes what the project file would hold now as its unchanged state; the close asks
        "Save Project?" only when that differs by then. The program calls it once it has
        started without a project; opening, closing and saving take it themselves. */
    void noteStoredState();

    const juce::String& getDescription() const noexcept   { return description; }
    void setDescription (const juce::String& text)        { description = text; }

    //==============================================================================
    /** Puts the file first in the recent list (at most 10) and writes the list. */
    void addRecentProject (const juce::File& file);

    /** The file of entry n; File() when out of range. */
    juce::File getRecentProjectFile (int index) const;

    /** Drops entries whose file is gone, then the remaining entries' names. */
    juce::StringArray getRecentProjectNames();

    int getNumRecentProjects() const;
    RecentProjects& getRecentProjects() const         { return *recentProjects; }

    /** The number of the next automatic backup, kept in every project file. */
    int getAutoSaveCounter() const noexcept;
    void setAutoSaveCounter (int counter) noexcept;

    AutoSave& getAutoSave() const noexcept            { return *autoSave; }
    DataModule& getDataModule() const noexcept        { return dataModule; }

    /** The boxes and notices the project shows (the backups' too). */
    UserPrompts& getPrompts() const                   { return prompts(); }

    /** A close or a load is under way: the model is being torn down or rebuilt. */
    bool isBusy() const noexcept                      { return busy; }

    //==============================================================================
    void setUiComponent (UiComponent* ui)             { uiComponent = ui; }

    /** The "Please wait" window shown over the main content component while a project
        closes, loads or is saved by the user. */
    ProjectProgressWindow& getProgressWindow() const noexcept   { return *progressWindow; }

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    // A plug-in added or removed changes what the file would hold, which decides.
    void processorAdded (PluginContainer*) override               {}
    void processorAboutToBeRemoved (PluginContainer*) override    {}
    void processorAddedByUser (PluginContainer*) override         {}

private:
    void renameProjectTo (juce::String name);
    static bool asksToSaveOnClose();

    /** The project a close opens next: none, or a file with the tree read from it. */
    struct NextProject
    {
        juce::File file;
        juce::ValueTree tree;   // none once a question was asked: the answer may have rewritten the file
        bool dropsTheChanges = false;   // a "No" to the save question: the newer backups go once the close goes ahead
    };

    /** Reads and checks the file to open; false (the user told) when it cannot be loaded. */
    bool readNextProject (NextProject& next);
    /** The save question's answer taken: the project closes and the file opens (true),
        or it stays (Cancel, a failed save, or a "Yes" that needs the chooser). */
    void answerSaveQuestion (int answer, const NextProject& next, std::function<void (bool)> done);
    /** True (and done told false) when an answer comes for a close that is no longer this one's. */
    bool dropStaleCloseAnswer (juce::uint32 closes, const std::function<void (bool)>& done);
    void endAsyncClose (bool closed, const NextProject& next, const std::function<void (bool)>& done);
    /** What a close does once the question is settled: reads the file to open when it has
        no tree yet (and stays, false, with every backup kept, when it cannot be loaded),
        drops the backups of changes the user declined to save, empties the model and
        opens the file; whenDone once the load has ended too. */
    void closeAndOpen (NextProject next, std::function<void (bool closed)> whenDone);
    /** loadProject() with the tree already read from the file, or none to read it. */
    void startLoad (const juce::File& file, const juce::ValueTree& alreadyRead, std::function<void (bool loaded)> done);

    struct PendingLoad;
    /** The load with that number while it is the one under way, else none. */
    PendingLoad* findLoad (juce::uint32 number) const;
    // The steps of a load, in order.
    void readProjectFile();
    void restoreGraphPlugins();
    void readRemainingElements();
    void resumeAfterLoad();
    void finishLoad (bool loaded);
    /** After a close to no file: audio running again, an unchanged empty project. */
    void startEmptyProject();
    bool writeTemplate (const juce::String& name, const juce::String& templateDescription);
    void chooseFileAndWrite (const juce::String& title);
    UserPrompts& prompts() const;
    /** The main content component, once there is one; its managers own the window,
        workspace and wire-view elements. */
    UiComponent* getUi() const;
    bool writeToProjectFile (const juce::File& file);
    /** Appends the elements first to first + count - 1, in the file's order. */
    void writeElements (juce::ValueTree& root, int first = 0, int count = numStoredElements);
    void readElements (const juce::ValueTree& root);
    /** "Audio Buffer Size Mismatch" when the sizes differ; the load goes on after it. */
    void askAboutBufferSize (const juce::ValueTree& projectSettings);
    void recallCurrentState (const juce::ValueTree& element);
    /** Digests of what the project file would hold now, made in one pass: for the
        compare, plug-ins whose state has not moved are not asked. */
    ProjectFile::Digests describeStoredState();

    /** Takes what the file would hold now as a stored state: its digests, and each
        plug-in's state digest with its change count. */
    ProjectFile::Digests takeStoredState();
    std::map<juce::uint32, juce::uint64> readChangeCounts() const;
    void recordStates (const juce::ValueTree& root, std::map<juce::uint32, juce::uint64> counts);

    struct RecordedState
    {
        juce::uint64 changeCount = 0;
        ProjectFile::Digest digest {};
    };
    /** Recalls the stored current state through the global snapshot list (directly
        when there is none) and leaves no snapshot active. */
    void recallStoredSnapshot (const juce::ValueTree& element);
    void showProgress (const juce::String& text);
    void hideProgress();

    std::unique_ptr<ProjectProgressWindow> progressWindow;
    std::unique_ptr<AutoSave> autoSave;
    std::unique_ptr<RecentProjects> recentProjects;
    DataModule& dataModule;
    UiComponent* uiComponent = nullptr;
    bool changed = false;
    juce::File projectFile;
    // The contents that count as unchanged: what the file holds (and, after an open, what
    // the rebuilt model wrote of it); none for a recovered backup.
    std::vector<ProjectFile::Digests> storedStates;
    // Each plug-in's state as the last stored state held it, by plug-in id.
    std::map<juce::uint32, RecordedState> recordedStates;
    bool busy = false;
    juce::String description;
    bool recoveredFromBackup = false;
    bool askingToClose = false;
    // Held by the answer of the "Open project" chooser or the template browser while it
    // is up: an answer dropped unasked (a box that could not open) lets it go as well.
    std::weak_ptr<void> chooserOpen;
    std::unique_ptr<PendingLoad> pendingLoad;
    juce::uint32 loadCount = 0;

    // Counts the closes: an answer given after the project it was asked about went
    // (closed by a quit's question or a hand-over meanwhile) must not act on the next one.
    juce::uint32 closeCount = 0;

    // Elements of the file whose owners are not there (no main content component, or
    // subsystems this program does not have yet): kept as read and written back, so
    // that opening and saving a project loses none of them.
    juce::ValueTree carriedElements { "CarriedElements" };

    JUCE_DECLARE_WEAK_REFERENCEABLE (QvProject)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QvProject)
};
