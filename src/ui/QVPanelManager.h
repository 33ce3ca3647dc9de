#pragma once

#include "ui/DockManager.h"

class CueListWindowManager;
class DataModule;
class PluginWindowManager;
class TransportPanel;
class UiComponent;
class WorkspaceManager;
class WorkspacePanel;

/** The program's dock manager: it creates the nine side panels with their contents,
    names and icons, and docks each into its column (four left, five right).
    Contents of subsystems that are not built yet stand in as empty panels of their
    size. Message thread only.
*/
class QVPanelManager : public DockManager
{
public:
    /** The panel ids, as stored in saved layouts. */
    enum PanelIds
    {
        audioPanelId = 100,
        midiPanelId = 110,
        pluginSnapshotsPanelId = 120,
        pluginPresetsPanelId = 140,
        navigatorPanelId = 600,
        cueListsPanelId = 610,
        globalSnapshotsPanelId = 620,
        transportPanelId = 640,
        workspacesPanelId = 650
    };

    /** Without a command manager the application's is used for the panels' buttons. */
    QVPanelManager (PluginWindowManager& pluginWindowManager, DataModule& dataModule,
                    WorkspaceManager& workspaceManager, CueListWindowManager& cueListWindowManager,
                    juce::ApplicationCommandManager* commandManager = nullptr);
    ~QVPanelManager() override;

    void setOwner (UiComponent* newOwner) noexcept  { owner = newOwner; }
    UiComponent* getOwner() const noexcept          { return owner; }

    TransportPanel* getTransportPanel() const noexcept  { return transportPanel; }
    WorkspacePanel* getWorkspacePanel() const noexcept  { return workspacePanel; }

    /** Creates a panel with this manager around the content and appends it. */
    DockablePanelComponent* addPanel (std::unique_ptr<juce::Component> content, const juce::Drawable* icon,
                                      int panelId, const juce::String& panelName);

private:
    PluginWindowManager& pluginWindowManager;
    DataModule& dataModule;
    CueListWindowManager& cueListWindowManager;
    UiComponent* owner = nullptr;

    // Owned by their dock panels.
    DockablePanelComponent* audioPanel = nullptr;
    DockablePanelComponent* midiPanel = nullptr;
    DockablePanelComponent* pluginSnapshotsPanel = nullptr;
    DockablePanelComponent* pluginPresetsPanel = nullptr;
    DockablePanelComponent* navigatorPanel = nullptr;
    DockablePanelComponent* cueListsPanel = nullptr;
    DockablePanelComponent* globalSnapshotsPanel = nullptr;
    DockablePanelComponent* transportDockPanel = nullptr;
    DockablePanelComponent* workspacesDockPanel = nullptr;
    TransportPanel* transportPanel = nullptr;
    WorkspacePanel* workspacePanel = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVPanelManager)
};
