#include "ui/QVPanelManager.h"

namespace
{
    struct PanelRow
    {
        int id;
        const char* name;
        int side, width, height;
    };

    const PanelRow panelRows[] = {
        { QVPanelManager::audioPanelId,           "Audio",             0, 233, 184 },
        { QVPanelManager::midiPanelId,            "MIDI",              0, 233, 200 },
        { QVPanelManager::pluginSnapshotsPanelId, "Plugin Snapshots",  0, 233, 184 },
        { QVPanelManager::pluginPresetsPanelId,   "Plugin Presets",    0, 233, 184 },
        { QVPanelManager::navigatorPanelId,       "Navigator",         1, 260, 200 },
        { QVPanelManager::cueListsPanelId,        "Cue Lists",         1, 200, 200 },
        { QVPanelManager::globalSnapshotsPanelId, "Global Snapshots",  1, 200, 200 },
        { QVPanelManager::transportPanelId,       "Transport & Tempo", 1, 222, 120 },
        { QVPanelManager::workspacesPanelId,      "Workspaces",        1, 300, 300 }
    };
}

QVPanelManager::QVPanelManager (PluginWindowManager& windows, DataModule& dm,
                                juce::ChangeBroadcaster&, CueListWindowManager&)
    : pluginWindowManager (windows),
      dataModule (dm)
{
    for (const auto& row : panelRows)
    {
        // Placeholder contents of the panels' sizes, until their own components exist.
        auto content = std::make_unique<juce::Component>();
        content->setSize (row.width, row.height);

        auto* panel = addPanel (std::make_unique<DockablePanelComponent> (TRANS (row.name), row.id, std::move (content)));
        panel->setVisible (true);
        dockPanel (panel, row.side);
    }
}

QVPanelManager::~QVPanelManager() = default;
