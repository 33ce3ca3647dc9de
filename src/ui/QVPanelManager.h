#pragma once

#include "ui/DockManager.h"

class DataModule;
class TransportPanel;
class UiComponent;
class WorkspaceManager;
class WorkspacePanel;

/** The program's dock manager: it creates the nine side panels with their names and
    icons, and docks each into its column (four left, five right). The transport and
    workspace panels are the shell's own; the other contents come from the one that
    composes the program, through the content maker it is given, so that the shell
    includes none of the subsystems above it. A content the maker does not give stands
    in as an empty panel of its size. Message thread only.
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

    /** Makes the content of the panel with this id (one of PanelIds but the transport
        and workspaces panels), or none for an empty stand-in. */
    using ContentMaker = std::function<std::unique_ptr<juce::Component> (int panelId)>;

    /** Without a command manager the application's is used for the panels' buttons. */
    QVPanelManager (DataModule& dataModule, WorkspaceManager& workspaceManager, const ContentMaker& makeContent,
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
    DataModule& dataModule;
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
