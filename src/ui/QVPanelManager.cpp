#include "ui/QVPanelManager.h"

#include "app/DataModule.h"
#include "app/WorkspaceManager.h"
#include "cueui/CueListPanel.h"
#include "engine/AudioCore.h"
#include "pluginwindows/PluginNavigator.h"
#include "pluginwindows/edPluginAudioRouting.h"
#include "pluginwindows/edPluginMidiRouting.h"
#include "snapshots/GlobalSnapshotsPanel.h"
#include "snapshots/PluginPresetComponent.h"
#include "snapshots/PluginSnapshotComp.h"
#include "ui/CorvaneIcons.h"
#include "ui/PropertiesPanelBase.h"
#include "ui/TransportPanel.h"
#include "ui/WorkspacePanel.h"

namespace
{
    /** An empty panel content of the size its own subsystem gives it, until that
        subsystem replaces it. */
    std::unique_ptr<juce::Component> makeStandIn (DataModule& dm, const char* className, int width, int height)
    {
        auto content = std::make_unique<PropertiesPanelBase> (&dm);
        content->setName (className);
        content->setSize (width, height);
        return content;
    }

    /** The snapshot panel follows the project's snapshot list, which the main content
        component makes before its panels. */
    std::unique_ptr<juce::Component> makeGlobalSnapshotsPanel (DataModule& dm, juce::ApplicationCommandManager* commands)
    {
        if (dm.getGlobalSnapshotList() == nullptr)
            return makeStandIn (dm, "GlobalSnapshotsPanel", 200, 200);

        return std::make_unique<GlobalSnapshotsPanel> (dm, commands);
    }
}

QVPanelManager::QVPanelManager (PluginWindowManager& windows, DataModule& dm, WorkspaceManager& workspaces,
                                CueListWindowManager& cueWindows, juce::ApplicationCommandManager* commands)
    : pluginWindowManager (windows),
      dataModule (dm),
      cueListWindowManager (cueWindows)
{
    auto transport = std::make_unique<TransportPanel> (dm, commands);
    auto workspaceList = std::make_unique<WorkspacePanel> (dm, workspaces, commands);
    transportPanel = transport.get();
    workspacePanel = workspaceList.get();

    struct Row
    {
        DockablePanelComponent*& panel;
        int id;
        const char* name;
        CorvaneIcons::Id icon;
        std::unique_ptr<juce::Component> content;
        int side;
    };

    using Icon = CorvaneIcons::Id;

    Row rows[] = {
        { audioPanel,           audioPanelId,           "Audio",             Icon::audioPanel,
          std::make_unique<edPluginAudioRouting> (windows, dm), 0 },
        { midiPanel,            midiPanelId,            "MIDI",              Icon::midiPanel,
          std::make_unique<edPluginMidiRouting> (windows, dm, dm.getAudioCore()->getRouter()), 0 },
        { pluginSnapshotsPanel, pluginSnapshotsPanelId, "Plugin Snapshots",  Icon::pluginSnapshotsPanel,
          std::make_unique<PluginSnapshotComp> (windows, dm), 0 },
        { pluginPresetsPanel,   pluginPresetsPanelId,   "Plugin Presets",    Icon::pluginPresetsPanel,
          std::make_unique<PluginPresetComponent> (windows, dm), 0 },
        { navigatorPanel,       navigatorPanelId,       "Navigator",         Icon::navigatorPanel,
          std::make_unique<PluginNavigator> (&dm, windows), 1 },
        { cueListsPanel,        cueListsPanelId,        "Cue Lists",         Icon::cueListsPanel,
          std::make_unique<CueListPanel> (dm, *dm.getCueListManager(), cueWindows), 1 },
        { globalSnapshotsPanel, globalSnapshotsPanelId, "Global Snapshots",  Icon::globalSnapshotsPanel,
          makeGlobalSnapshotsPanel (dm, commands), 1 },
        { transportDockPanel,   transportPanelId,       "Transport & Tempo", Icon::transportPanel,
          std::move (transport), 1 },
        { workspacesDockPanel,  workspacesPanelId,      "Workspaces",        Icon::workspacesPanel,
          std::move (workspaceList), 1 }
    };

    for (auto& row : rows)
    {
        const auto icon = CorvaneIcons::createDrawable (row.icon);
        row.panel = addPanel (std::move (row.content), icon.get(), row.id, TRANS (row.name));
        dockPanel (row.panel, row.side);
    }
}

QVPanelManager::~QVPanelManager() = default;

DockablePanelComponent* QVPanelManager::addPanel (std::unique_ptr<juce::Component> content, const juce::Drawable* icon,
                                                  int panelId, const juce::String& panelName)
{
    return DockManager::addPanel (std::move (content), icon, panelId, panelName);
}
