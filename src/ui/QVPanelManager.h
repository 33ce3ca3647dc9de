#pragma once

#include "ui/DockManager.h"

class CueListWindowManager;
class DataModule;
class PluginWindowManager;
class UiComponent;

/** The program's dock manager: it creates the nine side panels in their columns.
    The panels' contents come with their subsystems; until then each panel holds an
    empty content of its size. Message thread.
*/
class QVPanelManager : public DockManager
{
public:
    /** The panel ids. */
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

    QVPanelManager (PluginWindowManager& pluginWindowManager, DataModule& dataModule,
                    juce::ChangeBroadcaster& workspaceManager, CueListWindowManager& cueListWindowManager);
    ~QVPanelManager() override;

    void setOwner (UiComponent* newOwner) noexcept  { owner = newOwner; }
    UiComponent* getOwner() const noexcept          { return owner; }

private:
    PluginWindowManager& pluginWindowManager;
    DataModule& dataModule;
    UiComponent* owner = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVPanelManager)
};
