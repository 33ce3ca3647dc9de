#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "snapshots/GlobalSnapshotTree.h"
#include "ui/IconButton.h"
#include "ui/LiquidButtonBar.h"
#include "ui/PropertiesPanelBase.h"

/** The content of the "Global Snapshots" dock panel: the snapshot tree and a bar of
    buttons that create, update, recall, rename and delete snapshots. Every action
    goes to the project's snapshot list. Message thread only.
*/
class GlobalSnapshotsPanel  : public PropertiesPanelBase,
                              public juce::Button::Listener
{
public:
    /** Without a command manager the application's is used; without either the
        create button is left unbound. */
    explicit GlobalSnapshotsPanel (DataModule& dataModule, juce::ApplicationCommandManager* commandManager = nullptr);
    ~GlobalSnapshotsPanel() override;

    GlobalSnapshotTree& getTree() noexcept          { return snapshotTree; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    IconButton createButton { "createbutton", {} };
    IconButton updateButton { "updateButton", {} };
    IconButton recallButton { "recallButton", {} };
    IconButton renameButton { "renameButton", {} };
    IconButton deleteButton { "deleteButton", {} };

private:
    GlobalSnapshotTree snapshotTree;
    LiquidButtonBar buttonBar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalSnapshotsPanel)
};
