#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include "app/ProcessorAddRemoveListener.h"
#include "app/ProjectFile.h"
#include "app/StoredState.h"
#include "engine/PluginSnapshot.h"

#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <vector>

class AutoSave;
class DataModule;
class ShowWriter;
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
    the load), the plug-ins' own bytes deciding for their states (StoredState): change
    messages say nothing certain, as they come also when nothing stored changed (a
    rebuild's own, a window opened) and not from every owner of what is stored, and a
    plug-in changes its state without a word. The data module registers it as change
    listener of the audio core, router, chain manager and cue lists, and as its
    ProcessorAddRemoveListener, which the comparison makes needless.

    A save, the close's check and a backup ask the plug-ins in turns, then copy the
    model's tree an element or more a message-loop pass; what is digested and written
    goes to the writer's thread, so that GO, the keys and OSC answer throughout. Saves run one after the other; a close,
    a quit or a quit by signal waits for the writes under way, and asks (or, on a signal,
    gives up) when one has not moved for ShowWriter::stuckMilliseconds. Message thread
    only.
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
        (without waiting). The callback gets whether the project closed (and the file was
        read); closeProjectAsync() says when. */
    void openProject (const juce::File& file, std::function<void (bool closed)> done = {});

    /** Opens entry n of the recent list (asking without waiting), or says that it
        cannot be found. */
    void openRecentProject (int index);

    /** Saves to the project file, asking for one when there is none. The callback gets
        true once the project is written; false when the chooser was cancelled or the
        write failed (which the user was told of). */
    void saveProject (std::function<void (bool saved)> done = {});

    /** Asks for a file and saves there; the project keeps its old file unless the
        write succeeded. */
    void saveProjectAs (std::function<void (bool saved)> done = {});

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

    /** Closes the project and opens the file to open next (none: an empty model stays),
        without waiting, for the commands (a show may be running). It waits for the
        writes under way, checks whether the show changed (the plug-ins asked in turns),
        and asks "Save Project?" when it did; the callback gets whether the project
        closed once that is all answered. An answer does nothing when this object is
        gone, and closes nothing (false) when the project it was about has been closed
        meanwhile or a load is under way. While one close is under way, another is
        refused (false at once). A write that has not moved for
        ShowWriter::stuckMilliseconds is asked about: its folder does not answer, close
        anyway? A file to open next is read and checked first, and again once the question
        is answered: one that cannot be loaded is refused with the loader's message and
        closes nothing (false). */
    void closeProjectAsync (const juce::File& fileToOpenNext, std::function<void (bool closed)> done);

    /** A close is under way: it waits for writes, checks, or waits for the user's answers. */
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
        that a failed write leaves the old file as it was; after the saves asked for
        before it. The plug-ins are asked in turns, the tree copied in parts, and the
        encoding and the write are the writer's. With updateProjectState the file becomes
        the project's file, goes first in the recent list, and what it holds counts as
        unchanged: an edit made after its plug-in was asked still counts. A failed save is
        told to the user (with updateProjectState or isTemplate). The callback gets the
        outcome, on the message thread. */
    void doSaveProject (const juce::File& file, bool updateProjectState, bool isTemplate,
                        std::function<void (juce::Result)> done = {});

    /** A save waits, asks its plug-ins or writes. */
    bool isSaving() const noexcept                    { return saveRunning; }

    /** What the status line shows of the project's work: "Saving…", with the share done
        once a save runs long; empty otherwise. */
    juce::String getActivityText() const;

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

    /** Checks whether what the project file would hold now differs from what it holds,
        or the project was marked changed for certain (a recovered backup): a pass of the
        stored state, every plug-in asked in turns and judged by its bytes, the tree
        compared on the writer's thread. The callback gets the answer on the message
        thread; nothing is called when this object is gone by then. */
    void checkForChanges (std::function<void (bool changed)> done);

    /** What the project file would hold now, as a tree made in one go from what the pass
        asked the plug-ins (any not asked yet are asked now); the states held as shared
        bytes, so that only ProjectFile's encoder and digest may read the tree. */
    enum class TreeFor { check, backup, save, templateFile };
    juce::ValueTree makeStoredTree (PluginSnapshot::StatePass& pass, TreeFor treeFor);

    /** The same tree in parts, for a pass that spreads it over message-loop passes: the
        root, then its elements from first (of numStoredElements, in the file's order) on. */
    StoredState::TreeParts storedTreeParts (TreeFor treeFor);
    static constexpr int numStoredElements = 12;

    /** Moves with every change message and processor notification the project gets: a
        tree made in parts whose model moved meanwhile is made again. */
    juce::uint32 getModelGeneration() const noexcept  { return modelGeneration; }

    /** The digests that count as unchanged: what the file holds (and, after an open, what
        the rebuilt model wrote of it); none for a recovered backup or a project marked
        changed. A copy, for the writer's thread. */
    std::vector<ProjectFile::Digests> getStoredDigests() const;

    /** The digest of the project file's bytes as last read or written: what its backups
        follow. */
    const ProjectFile::Digest& getFileDigest() const noexcept    { return fileDigest; }

    /** Calls back once no save is under way and the writer is idle (false), or once a
        write has not moved for ShowWriter::stuckMilliseconds (true), which then still runs. */
    void whenWritesDone (std::function<void (bool stuck)> callback);

    /** The quit of a termination signal: waits for the writes under way, giving up one
        that does not move, then backs up what the file does not hold; then done. */
    void backUpBeforeQuit (std::function<void()> done);

    StoredState& getStoredState() const noexcept      { return *storedState; }

    /** Marks the project as changed for certain, asked about on close whatever the file
        would hold; or as unchanged, taking what the file would hold now as its state. */
    void setChanged (bool isChanged = true);

    /** Takes what the project file would hold now as its unchanged state, every plug-in
        asked at once; the close asks "Save Project?" only when that differs by then. The
        program calls it once it has started without a project; opening, closing and
        saving take it themselves. */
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
        closes or loads. */
    ProjectProgressWindow& getProgressWindow() const noexcept   { return *progressWindow; }

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    // A plug-in added or removed changes what the file would hold, which decides.
    void processorAdded (PluginContainer*) override               { ++modelGeneration; }
    void processorAboutToBeRemoved (PluginContainer*) override    { ++modelGeneration; }
    void processorAddedByUser (PluginContainer*) override         { ++modelGeneration; }

private:
    void renameProjectTo (juce::String name);
    static bool asksToSaveOnClose();

    /** The project a close opens next: none, or a file with what was read from it. */
    struct NextProject
    {
        juce::File file;
        ProjectFile::ReadResult read;   // none once a question was asked: the answer may have rewritten the file
        bool dropsTheChanges = false;   // a "No" to the save question: the newer backups go once the close goes ahead
    };

    /** Reads and checks the file to open; false (the user told) when it cannot be loaded. */
    bool readNextProject (NextProject& next);
    /** Once the writes under way are done (or one that does not move was given up, or the
        close was cancelled in its question), then. */
    void waitForWritesBeforeClose (juce::uint32 closes, std::function<void()> then, std::function<void (bool)> done);
    /** "Folder Not Answering": whether to close anyway. */
    void askCloseAnyway (const juce::File& folder, std::function<void (bool closeAnyway)> answer);
    void checkBeforeClose (juce::uint32 closes, NextProject next, std::function<void (bool)> done);
    /** The save question's answer taken: the project closes and the file opens (true),
        or it stays (Cancel, a failed save, or a "Yes" that needs the chooser). */
    void answerSaveQuestion (int answer, const NextProject& next, std::function<void (bool)> done);
    /** The save of a "Yes", then the close, unless it failed (or the user asked to close
        anyway when its folder did not answer). */
    void saveThenClose (const juce::File& target, const NextProject& next, std::function<void (bool)> done);
    /** True (and done told false) when an answer comes for a close that is no longer this one's. */
    bool dropStaleCloseAnswer (juce::uint32 closes, const std::function<void (bool)>& done);
    void endAsyncClose (bool closed, const NextProject& next, const std::function<void (bool)>& done);
    /** What a close does once the question is settled: reads the file to open when it has
        no tree yet (and stays, false, with every backup kept, when it cannot be loaded),
        drops the backups of changes the user declined to save, empties the model and
        opens the file; whenDone once the load has ended too. */
    void closeAndOpen (NextProject next, std::function<void (bool closed)> whenDone);
    /** loadProject() with what was already read from the file, or none to read it. */
    void startLoad (const juce::File& file, const ProjectFile::ReadResult& alreadyRead, std::function<void (bool loaded)> done);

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
    void writeTemplate (const juce::String& name, const juce::String& templateDescription, std::function<void (bool)> done);
    void chooseFileAndWrite (const juce::String& title);
    UserPrompts& prompts() const;
    /** The main content component, once there is one; its managers own the window,
        workspace and wire-view elements. */
    UiComponent* getUi() const;
    void writeToProjectFile (const juce::File& file, std::function<void (bool saved)> done);
    /** Appends the elements first to first + count - 1, in the file's order. */
    void writeElements (juce::ValueTree& root, TreeFor treeFor, int first = 0, int count = numStoredElements);
    void readElements (const juce::ValueTree& root);
    /** "Audio Buffer Size Mismatch" when the sizes differ; the load goes on after it. */
    void askAboutBufferSize (const juce::ValueTree& projectSettings);
    void recallCurrentState (const juce::ValueTree& element);
    struct SaveRequest
    {
        juce::File target;
        bool updatesState = false, isTemplate = false;
        juce::String description;
        std::function<void (juce::Result)> done;
    };

    struct SaveJob;
    struct CheckJob;
    struct Check;
    class WriteWaiter;
    class SaveProgress;

    void requestSave (SaveRequest request);
    void startNextSave();
    void handOverSave();
    void saveFinished (const SaveJob& job);
    void saveGivenUp();
    void endSave (juce::Result result);
    void checkMade (const std::shared_ptr<Check>& check);
    void checkDone (const std::shared_ptr<Check>& check, bool changed);

    /** Takes what the file would hold now as its stored state, every plug-in asked at
        once; more digests that count as unchanged may be given. */
    void takeStoredState (std::vector<ProjectFile::Digests> alsoUnchanged = {});

    /** Recalls the stored current state through the global snapshot list (directly
        when there is none) and leaves no snapshot active. */
    void recallStoredSnapshot (const juce::ValueTree& element);
    void showProgress (const juce::String& text);
    void hideProgress();

    std::unique_ptr<ProjectProgressWindow> progressWindow;
    std::unique_ptr<RecentProjects> recentProjects;
    DataModule& dataModule;
    // The writer outlives what gives it work.
    std::unique_ptr<ShowWriter> writer;
    std::unique_ptr<StoredState> storedState;
    std::unique_ptr<AutoSave> autoSave;
    UiComponent* uiComponent = nullptr;
    bool changed = false;
    juce::File projectFile;
    ProjectFile::Digest fileDigest {};
    juce::uint32 modelGeneration = 0;
    bool busy = false;

    std::deque<SaveRequest> saveQueue;
    SaveRequest currentSave;
    bool saveRunning = false;
    std::unique_ptr<StoredState::Pass> savePass;
    std::weak_ptr<SaveJob> saveJob;
    std::unique_ptr<SaveProgress> saveProgress;
    std::list<std::shared_ptr<Check>> checks;
    std::vector<std::unique_ptr<WriteWaiter>> writeWaiters;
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
