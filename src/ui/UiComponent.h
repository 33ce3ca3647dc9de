#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/DataModule.h"

class ChainViewComp;
class CueListWindowManager;
class LiveCueList;
class PatchGridView;
class PluginWindowManager;
class QVPanelManager;
class ViewBar;
class WireView;
class WorkspaceManager;

/** The content of the main window and the root of the user interface. It owns the
    user-interface managers (plug-in windows and view sets, cue-list windows,
    workspaces), the dock panel manager with its side panels, the bar above the views
    and the four main views, of which the dock manager's main area shows one at a time
    (the view mode). It is the command target after the main window: it executes its
    own commands and forwards those of the plug-in window manager and the workspace
    manager. Message thread only.
*/
class UiComponent : public juce::Component,
                    public juce::ApplicationCommandTarget
{
public:
    /** The four main views, as view-mode numbers. */
    enum ViewMode
    {
        chainsViewMode = 1,
        liveCueListViewMode = 2,
        patchViewMode = 3,
        wireViewMode = 4
    };

    /** Builds the managers, panels and views around the data module and asks the data
        module for the project's global snapshot list. With a command manager, every
        command of this component is registered with it. */
    explicit UiComponent (DataModule::Ptr dataModule, juce::ApplicationCommandManager* commandManager = nullptr);
    ~UiComponent() override;

    //==============================================================================
    DataModule* getDataModule() const noexcept                      { return dataModule.get(); }
    PluginWindowManager* getPluginWindowManager() const noexcept    { return pluginWindowManager.get(); }
    CueListWindowManager* getCueListWindowManager() const noexcept  { return cueListWindowManager.get(); }
    QVPanelManager* getPanelManager() const noexcept                { return panelManager.get(); }
    ViewBar* getViewBar() const noexcept                            { return viewBar.get(); }
    WorkspaceManager* getWorkspaceManager() const noexcept          { return workspaceManager.get(); }
    ChainViewComp* getChainView() const noexcept                    { return chainView.get(); }
    LiveCueList* getLiveCueList() const noexcept                    { return liveCueList.get(); }
    PatchGridView* getPatchGridView() const noexcept                { return patchGridView.get(); }
    WireView* getWireView() const noexcept                          { return wireView.get(); }
    juce::ApplicationCommandManager* getCommandManager() const noexcept { return commandManager; }

    //==============================================================================
    int getViewMode() const noexcept                                { return viewMode; }
    /** Stores the mode; 1 to 4 show that view in the dock manager's main area, any
        other value changes nothing else. */
    void setViewMode (int mode);
    /** The view of a mode 1 to 4, else none. */
    juce::Component* getViewForMode (int mode) const;

    /** Moves the main window into or out of full screen, keeping the dock layout, the
        plug-in windows and the cue-list windows. Nothing outside the main window. */
    void toggleFullScreen();

    /** Off deletes the tooltip window; on makes a new one. */
    void setTooltipsEnabled (bool shouldBeEnabled);
    juce::TooltipWindow* getTooltipWindow() const noexcept          { return tooltipWindow.get(); }

    //==============================================================================
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;

    static constexpr int viewBarHeight = 30;

    /** The commands this component executes itself. */
    enum CommandIds
    {
        midiPanicCommand = 0x100498,
        fullScreenCommand = 0x100499,
        pluginManagerCommand = 0x100500,
        editControllersCommand = 0x100501,
        mapControllersCommand = 0x100502,
        audioMidiOptionsCommand = 0x100510,
        programOptionsCommand = 0x100530,
        projectOptionsCommand = 0x100531,
        keyboardShortcutsCommand = 0x100540,
        audioPanelCommand = 0x100550,
        midiPanelCommand = 0x100551,
        pluginSnapshotsPanelCommand = 0x100552,
        pluginPresetsPanelCommand = 0x100553,
        navigatorPanelCommand = 0x100560,
        cueListsPanelCommand = 0x100561,
        globalSnapshotsPanelCommand = 0x100562,
        transportPanelCommand = 0x100564,
        workspacesPanelCommand = 0x100565,
        duplicateSelectedPluginCommand = 0x100700,
        removeSelectedPluginCommand = 0x100701,
        startStopTransportCommand = 0x100900,
        returnToZeroCommand = 0x100901,
        tempoTapCommand = 0x100902,
        midiClockSyncCommand = 0x100903,
        chainsViewCommand = 0x101001,
        liveCueListViewCommand = 0x101002,
        patchViewCommand = 0x101003,
        wireViewCommand = 0x101004,
        addNewChainCommand = 0x101100,
        addGlobalSnapshotCommand = 0x101200,
        updateGlobalSnapshotCommand = 0x101201,
        fireNextCueCommand = 0x101300,
        stopAllAudioCuesCommand = 0x101301,
        stepUpCommand = 0x101302,
        stepDownCommand = 0x101303,
        firePreviousCueCommand = 0x101304,
        goToTopCommand = 0x101305,
        quickAssignCommand = 0x101400,
        zoomInWireViewCommand = 0x101500,
        zoomOutWireViewCommand = 0x101501
    };

private:
    PluginContainer* getSelectedPlugin() const;
    bool togglePanelForCommand (juce::CommandID id);

    // Member order is the order of construction below and of the reverse destruction.
    std::unique_ptr<PluginWindowManager> pluginWindowManager;
    std::unique_ptr<CueListWindowManager> cueListWindowManager;
    DataModule::Ptr dataModule;
    std::unique_ptr<QVPanelManager> panelManager;
    std::unique_ptr<ViewBar> viewBar;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    std::unique_ptr<WorkspaceManager> workspaceManager;
    std::unique_ptr<ChainViewComp> chainView;
    std::unique_ptr<LiveCueList> liveCueList;
    std::unique_ptr<PatchGridView> patchGridView;
    std::unique_ptr<WireView> wireView;
    int viewMode = chainsViewMode;

    juce::ApplicationCommandManager* commandManager = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UiComponent)
};
