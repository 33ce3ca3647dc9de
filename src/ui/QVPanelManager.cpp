/*
 * Builds the program's side panels from one table when the manager is constructed. Each row ties a
 * panel id to its name, icon, fallback size, column and the member that will point to the finished
 * panel. The loop then settles each row's content, wraps it in a dock panel and docks it, so the
 * table's order is the order of creation.
 */
#include "ui/QVPanelManager.h"

#include "app/DataModule.h"
#include "app/WorkspaceManager.h"
#include "ui/CorvaneIcons.h"
#include "ui/PropertiesPanelBase.h"
#include "ui/TransportPanel.h"
#include "ui/WorkspacePanel.h"

namespace
{
    /** An empty panel content of the size its own subsystem gives it, for a panel
        whose content the program does not give. */
    std::unique_ptr<juce::Component> makeStandIn (DataModule& dm, const char* className, int width, int height)
    {
        auto content = std::make_unique<PropertiesPanelBase> (&dm);
        content->setName (className);
        content->setSize (width, height);
        return content;
    }
}

QVPanelManager::QVPanelManager (DataModule& dm, WorkspaceManager& workspaces, const ContentMaker& makeContent,
                                juce::ApplicationCommandManager* commands)
    : dataModule (dm)
{
    // The plain pointers are taken while these two are still owned here; ownership then moves into
    // the table and on to the dock panels.
    auto transport = std::make_unique<TransportPanel> (dm, commands);
    auto workspaceList = std::make_unique<WorkspacePanel> (dm, workspaces, commands);
    transportPanel = transport.get();
    workspacePanel = workspaceList.get();

    struct Row
    {
        // A reference to the manager's own member, so that assigning to the row in the loop sets
        // that member.
        DockablePanelComponent*& panel;
        int id;
        const char* name;
        CorvaneIcons::Id icon;
        const char* contentClass;
        int width, height;
        std::unique_ptr<juce::Component> content;
        // 0 docks the panel in the left column, 1 in the right.
        int side;
    };

    using Icon = CorvaneIcons::Id;

    Row rows[] = {
        { audioPanel,           audioPanelId,           "Audio",             Icon::audioPanel,
          "edPluginAudioRouting", 233, 184, nullptr, 0 },
        { midiPanel,            midiPanelId,            "MIDI",              Icon::midiPanel,
          "edPluginMidiRouting", 233, 200, nullptr, 0 },
        { pluginSnapshotsPanel, pluginSnapshotsPanelId, "Plugin Snapshots",  Icon::pluginSnapshotsPanel,
          "PluginSnapshotComp", 233, 184, nullptr, 0 },
        { pluginPresetsPanel,   pluginPresetsPanelId,   "Plugin Presets",    Icon::pluginPresetsPanel,
          "PluginPresetComponent", 233, 184, nullptr, 0 },
        { navigatorPanel,       navigatorPanelId,       "Navigator",         Icon::navigatorPanel,
          "PluginNavigator", 260, 200, nullptr, 1 },
        { cueListsPanel,        cueListsPanelId,        "Cue Lists",         Icon::cueListsPanel,
          "CueListPanel", 200, 200, nullptr, 1 },
        { globalSnapshotsPanel, globalSnapshotsPanelId, "Global Snapshots",  Icon::globalSnapshotsPanel,
          "GlobalSnapshotsPanel", 200, 200, nullptr, 1 },
        { transportDockPanel,   transportPanelId,       "Transport & Tempo", Icon::transportPanel,
          "TransportPanel", 222, 120, std::move (transport), 1 },
        { workspacesDockPanel,  workspacesPanelId,      "Workspaces",        Icon::workspacesPanel,
          "WorkspacePanel", 300, 300, std::move (workspaceList), 1 }
    };

    for (auto& row : rows)
    {
        // Rows that already hold their content are not offered to the maker. An empty maker is
        // allowed, but calling it would throw, hence the second test.
        if (row.content == nullptr && makeContent != nullptr)
            row.content = makeContent (row.id);

        // Reached without a maker or when it returned nothing, so addPanel gets a content in
        // either case.
        if (row.content == nullptr)
            row.content = makeStandIn (dm, row.contentClass, row.width, row.height);

        const auto icon = CorvaneIcons::createDrawable (row.icon);
        // The table holds the untranslated name; it is translated here, as the panel is made.
        row.panel = addPanel (std::move (row.content), icon.get(), row.id, TRANS (row.name));
        dockPanel (row.panel, row.side);
    }
}

QVPanelManager::~QVPanelManager() = default;

DockablePanelComponent* QVPanelManager::addPanel (std::unique_ptr<juce::Component> content, const juce::Drawable* icon,
                                                  int panelId, const juce::String& panelName)
{
    // The base class must be named: an unqualified call would come back to this method without
    // end.
    return DockManager::addPanel (std::move (content), icon, panelId, panelName);
}
