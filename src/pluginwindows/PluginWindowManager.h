#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/ProcessorAddRemoveListener.h"
#include "engine/ChainManager.h"
#include "engine/ProcessorSelection.h"
#include "pluginwindows/ViewSet.h"
#include "pluginwindows/pluginSelection.h"

class DataModule;
class PluginContainer;
class PluginWindow;

/** Keeps the view sets of plug-in windows, the current one, the plug-in selection and
    whether the windows are hidden as a whole (as while the main window changes to
    full screen). Owned by the main content component; told by the data module when
    plug-ins come and go; broadcasts a change message when its sets or windows change.
    Processors reach the selection through it (it is the engine's ProcessorSelection).
    Message thread.
*/
class PluginWindowManager : public juce::ChangeBroadcaster,
                            public ProcessorAddRemoveListener,
                            public juce::ApplicationCommandTarget,
                            public ProcessorSelection,
                            public ChainManager::Listener,
                            private juce::Timer
{
public:
    explicit PluginWindowManager (DataModule& dataModule);
    ~PluginWindowManager() override;

    //==============================================================================
    pluginSelection& getPluginSelection() noexcept      { return selection; }

    /** Selects only this processor (ProcessorSelection). */
    void selectOnly (QvProcessorBase* processor) override;
    /** The first selected processor, or none. */
    QvProcessorBase* getSelectedProcessor() const;
    /** Selects only the processor; none deselects all. */
    void setSelectedProcessor (QvProcessorBase* processor);

    //==============================================================================
    int getNumViewSets() const noexcept                 { return viewSets.size(); }
    ViewSet* getViewSet (int index) const noexcept      { return viewSets[index]; }
    ViewSet* getCurrentViewSet() const noexcept         { return currentViewSet; }
    /** -1 without a current set. */
    int getCurrentViewSetId() const noexcept;
    int getCurrentViewSetIndex() const noexcept         { return viewSets.indexOf (currentViewSet); }

    /** Appends a set named "View Set " + the count of sets; recalls it when asked;
        sends a change message. */
    ViewSet* addViewSet (bool recall);
    /** Appends a clone of the set named after it + " Copy" (with its own id) and
        recalls it. */
    void copyViewSet (ViewSet* source);
    /** Deletes the set unless it is the last one; a current set hands over to its
        neighbour first (the one before, else the one after). */
    void removeViewSet (ViewSet* set);
    /** Moves the set to the index; an index outside the list moves it to the end. */
    void moveViewSet (ViewSet* set, int newIndex);
    void copyWindowPositions (ViewSet* to, ViewSet* from);
    /** Makes the set at the index current: the windows of the previous set close and
        those of the new one open; the windows are shown again. -1 means the first
        set and the count the last; an index further out does nothing. */
    void recallViewSet (int index);
    /** Recalls every set whose id equals the id; nothing when none does. */
    void recallViewSetById (int id);
    /** Deletes every set (their windows close) and starts again with one new set,
        made current; sends a change message. */
    void reset();

    //==============================================================================
    /** Opens or closes the plug-in's window in the current set. */
    void togglePluginWindow (PluginContainer* plugin);
    /** Shows the plug-in's window in the current set, creating its item; sends a
        change message. */
    void showPluginWindow (PluginContainer* plugin);
    /** Closes the plug-in's window in the current set (its item stays, marked
        hidden); sends a change message. */
    void hidePluginWindow (PluginContainer* plugin);
    /** Whether the plug-in's window is open in the current set. */
    bool isPluginWindowOpen (const PluginContainer* plugin) const;
    PluginWindow* getPluginWindow (const PluginContainer* plugin) const;
    /** In every set the last item of the old plug-in closes its window and stands
        for the replacement from then on. No change message. */
    void replacePluginInViewSets (PluginContainer* oldPlugin, PluginContainer* replacement);

    /** Marks the windows hidden and hides every window of the current set; sends a
        change message. */
    void hideAllPluginWindows();
    /** Clears the hidden state and shows the current set's windows again. */
    void showAllPluginWindows();
    void toggleAllPluginWindows();
    bool areWindowsHidden() const noexcept              { return windowsHidden; }

    void sendAllToBack();
    void bringAllToFront();
    void toggleSelectedPluginWindow();

    //==============================================================================
    bool isAnyProcessorSelected() const                 { return selection.getNumSelected() > 0; }
    void notifySelectionChanged()                       { selection.sendChangeMessage(); }
    void selectNextChain();
    void selectPreviousChain();
    void selectNextPlugin();
    void selectPreviousPlugin();

    DataModule* getDataModule() const noexcept          { return &dataModule; }
    /** The loaded plug-in with the id, or none. */
    PluginContainer* findLoadedPlugin (juce::uint32 id) const;

    /** The pause after a window closes: user input is blocked for the time while
        pending messages are handled (no nested message loop). Recalls and edits of the
        view-set list asked for during an operation wait until it has ended. */
    void runClosePause (int milliseconds);
    bool isInputBlocked() const noexcept                { return inputBlocker != nullptr; }

    /** Takes a closed window: it is hidden now and deleted from a later message, when
        no modal loop runs. On Linux the framework keeps the file handlers it is about to
        call in one list that any nested message loop empties and refills; an editor
        deleted inside such a loop (or inside the click on its own header) unregisters
        handlers that the outer pass may still call. */
    void retireWindow (std::unique_ptr<PluginWindow> window);
    /** Deletes the closed windows of the plug-in now (all of them for none): before the
        plug-in goes, or before it gets an editor again. */
    void deleteClosedWindows (const PluginContainer* plugin = nullptr);
    int getNumClosedWindows() const noexcept            { return (int) closedWindows.size(); }
    /** How often a closed window's deletion is tried. */
    static constexpr int closedWindowSweepMs = 60;

    //==============================================================================
    /** Appends one "ViewSet" child per view set. */
    void saveToTree (juce::ValueTree& tree) const;
    /** For a "WindowManager" tree: one view set per "ViewSet" child, reusing
        existing sets by position, each taking the stored id; then a change message.
        The current set stays and no window opens: the caller recalls a set. */
    void loadFromTree (const juce::ValueTree& tree);

    //==============================================================================
    void processorAdded (PluginContainer* plugin) override;
    void processorAboutToBeRemoved (PluginContainer* plugin) override;
    void processorAddedByUser (PluginContainer* plugin) override;

    /** The chain manager tells of removed chains only once they are gone: a selected
        chain that is no longer among the chains leaves the selection without being
        touched. (Register with the chain manager while both live.) */
    void processorAdded (QvProcessorBase*) override {}
    void processorAboutToBeRemoved (QvProcessorBase* processor) override;

    //==============================================================================
    juce::ApplicationCommandTarget* getNextCommandTarget() override     { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

    /** How long after a user adds a plug-in its window opens. */
    static constexpr int openNewWindowDelayMs = 500;

    /** The commands this manager executes. */
    enum CommandIds
    {
        toggleSelectedPluginWindowCommand = 0x100600,
        firstRecallViewSetCommand = 0x100651,   // to 0x10065A, view sets 1 to 10
        toggleAllPluginWindowsCommand = 0x100660,
        sendAllToBackCommand = 0x100661,
        bringAllToFrontCommand = 0x100662,
        updateActiveSnapshotCommand = 0x100800,
        renameActiveSnapshotCommand = 0x100801,
        createPluginSnapshotCommand = 0x100802,
        selectNextChainCommand = 0x100803,
        selectPreviousChainCommand = 0x100804,
        selectNextPluginCommand = 0x100805,
        selectPreviousPluginCommand = 0x100806,
        toggleProcessingCommand = 0x100807,
        toggleBypassCommand = 0x100808,
        toggleAudioMuteCommand = 0x100809,
        toggleMidiMuteCommand = 0x10080A,
        toggleIsolateCommand = 0x10080B,
        addViewSetCommand = 0x1001650
    };

private:
    void timerCallback() override;
    PluginContainer* getSelectedPlugin() const;
    ViewSet* createViewSet();
    void stepPlugin (bool forward);
    void stepChain (bool forward);

    /** Runs the edit now, or after the operation in progress when one is running. */
    void runOrQueue (std::function<void()> edit);
    struct BusyScope;

    /** Lets go of a processor that is already deleted without calling it. */
    struct Selection : public pluginSelection
    {
        void itemDeselected (QvProcessorBase* processor) override
        {
            if (processor != forgetting)
                pluginSelection::itemDeselected (processor);
        }

        QvProcessorBase* forgetting = nullptr;
    };

    bool isLiveProcessor (const QvProcessorBase* processor) const;

    DataModule& dataModule;
    Selection selection;
    juce::OwnedArray<ViewSet> viewSets;
    ViewSet* currentViewSet = nullptr;
    bool windowsHidden = false;
    PluginContainer* pendingPlugin = nullptr;   // its window opens when the timer fires
    int busyDepth = 0;
    bool runningOwnEdit = false;
    std::unique_ptr<juce::Component> inputBlocker;
    int blockerToken = 0;
    void endInputBlock();
    std::vector<std::function<void()>> queuedEdits;

    /** Deletes the closed windows once no modal loop runs. */
    struct ClosedWindowSweep : juce::Timer
    {
        explicit ClosedWindowSweep (PluginWindowManager& m) : manager (m) {}
        void timerCallback() override;
        PluginWindowManager& manager;
    };

    std::vector<std::unique_ptr<PluginWindow>> closedWindows;
    ClosedWindowSweep closedWindowSweep { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginWindowManager)
};
