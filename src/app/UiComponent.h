#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/DataModule.h"

class ChainViewComp;
class MainMenuModel;
class CueListWindowManager;
class LiveCueList;
class PatchGridView;
class PluginWindowManager;
class ProgramActionControl;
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
        module for the project's global snapshot list. Without a command manager the
        application's is used, when there is one; every command of this component is
        registered with it and the menu bar model made on it. */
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

    /** The main window's menu bar, made when there is a command manager. */
    juce::MenuBarModel* getMenuBarModel() const noexcept;

    /** Runs the "Edit Keyboard Shortcuts" dialog, then saves "KeyCommands.xml".
        Nothing without a command manager. */
    void showShortcutEditor();

    /** Run the "Program Options" and "Project Options" dialogs; each shows a window
        made for that showing. After the program options the tooltips follow
        "EnableToolTips". */
    void showProgramOptions();
    void showProjectOptions();
    void showAudioMidiOptions();

    /** Opens the "Hardware Controllers" dialog without waiting for it, in map mode
        ("Map Controllers") or create mode ("Edit Controllers"). */
    void showControllersWindow (bool inMapMode);

    /** Runs the "Plugin Manager" dialog around a list window made for that showing. */
    void showPluginManager();

private:
    /** True when the command is refused because a project loads or a close asks its
        questions, with one line in the debug log: it would act under the question, on a
        half-built model, or run late on the next show. */
    bool refusedWhileTheProjectAsks (const InvocationInfo& info);

    /** Logs and refuses what is named while a load, an open or a close asks its questions. */
    bool refusedWhileTheProjectAsks (const juce::String& what);

    PluginContainer* getSelectedPlugin() const;
    bool togglePanelForCommand (juce::CommandID id);
    void createMenuBarModel();
    juce::Rectangle<int> getPluginsMenuArea() const;

    /** The dock panels' contents of the subsystems above the shell, by panel id. */
    std::unique_ptr<juce::Component> makePanelContent (int panelId);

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
    std::unique_ptr<MainMenuModel> menuBarModel;
    std::unique_ptr<ProgramActionControl> programActions;
    juce::Component::SafePointer<juce::Component> controllersDialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UiComponent)
};
