#include "ui/QVPanelManager.h"

namespace
{
    /** An empty panel content of the size its own subsystem gives it, until that
        subsystem replaces it. */
    std::unique_ptr<juce::Component> makeStandIn (const char* className, int width, int height)
    {
        auto content = std::make_unique<juce::Component>();
        content->setName (className);
        content->setSize (width, height);
        return content;
    }
}

QVPanelManager::QVPanelManager (PluginWindowManager& windows, DataModule& dm, WorkspaceManager& workspaces,
                                CueListWindowManager& cueWindows, juce::ApplicationCommandManager* commands)
    : pluginWindowManager (windows),
      dataModule (dm),
      cueListWindowManager (cueWindows)
{
    juce::ignoreUnused (workspaces, commands);
    auto transport = makeStandIn ("TransportPanel", 222, 120);
    auto workspaceList = makeStandIn ("WorkspacePanel", 300, 300);

    struct Row
    {
        DockablePanelComponent*& panel;
        int id;
        const char* name;
        std::unique_ptr<juce::Component> content;
        int side;
    };

    Row rows[] = {
        { audioPanel,           audioPanelId,           "Audio",
          makeStandIn ("edPluginAudioRouting", 233, 184), 0 },
        { midiPanel,            midiPanelId,            "MIDI",
          makeStandIn ("edPluginMidiRouting", 233, 200), 0 },
        { pluginSnapshotsPanel, pluginSnapshotsPanelId, "Plugin Snapshots",
          makeStandIn ("PluginSnapshotComp", 233, 184), 0 },
        { pluginPresetsPanel,   pluginPresetsPanelId,   "Plugin Presets",
          makeStandIn ("PluginPresetComponent", 233, 184), 0 },
        { navigatorPanel,       navigatorPanelId,       "Navigator",
          makeStandIn ("PluginNavigator", 260, 200), 1 },
        { cueListsPanel,        cueListsPanelId,        "Cue Lists",
          makeStandIn ("CueListPanel", 200, 200), 1 },
        { globalSnapshotsPanel, globalSnapshotsPanelId, "Global Snapshots",
          makeStandIn ("GlobalSnapshotsPanel", 200, 200), 1 },
        { transportDockPanel,   transportPanelId,       "Transport & Tempo",
          std::move (transport), 1 },
        { workspacesDockPanel,  workspacesPanelId,      "Workspaces",
          std::move (workspaceList), 1 }
    };

    for (auto& row : rows)
    {
        row.panel = addPanel (std::move (row.content), nullptr, row.id, TRANS (row.name));
        dockPanel (row.panel, row.side);
    }
}

QVPanelManager::~QVPanelManager() = default;

DockablePanelComponent* QVPanelManager::addPanel (std::unique_ptr<juce::Component> content, const juce::Drawable* icon,
                                                  int panelId, const juce::String& panelName)
{
    return DockManager::addPanel (std::move (content), icon, panelId, panelName);
}
