/*
 * Builds a bar of five buttons under the snapshot tree and turns button clicks into calls on the
 * tree's snapshot list. The selection lives in the tree and is read at the moment of the click, so
 * the panel keeps no copy of it. Creation takes another path: its button triggers an application
 * command, and buttonClicked has no branch for it.
 */
#include "snapshots/GlobalSnapshotsPanel.h"

#include "app/CommandIDs.h"
#include "app/Corvane2Application.h"
#include "app/DataModule.h"
#include "snapshots/SnapshotIcons.h"

GlobalSnapshotsPanel::GlobalSnapshotsPanel (DataModule& dm, juce::ApplicationCommandManager* commands)
    : PropertiesPanelBase (&dm),
      snapshotTree (dm)
{
    setName ("GlobalSnapshotsPanel");

    if (commands == nullptr)
        commands = Corvane2Application::getCommandManager();

    addAndMakeVisible (snapshotTree);
    buttonBar.setName ("buttonBar");
    addAndMakeVisible (buttonBar);

    using Icon = SnapshotIcons::Id;
    const auto black = juce::Colours::black;

    struct ButtonRow
    {
        IconButton& button;
        Icon icon;
        juce::Colour colour;
        const char* tooltip;
    };

    const ButtonRow rows[] = {
        { createButton, Icon::create, black, nullptr },
        { updateButton, Icon::update, black, "Update the selected snapshot" },
        { recallButton, Icon::recall, black, "Recall the selected snapshot" },
        { renameButton, Icon::rename, black, "Rename the selected snapshot" },
        { deleteButton, Icon::remove, SnapshotIcons::notRecalled, "Delete the selected snapshot" }
    };

    for (const auto& row : rows)
    {
        buttonBar.addAndMakeVisible (row.button);
        row.button.addListener (this);
        row.button.setImages (SnapshotIcons::create (row.icon, row.colour).get());

        // The create row has a null tooltip, which must not reach TRANS.
        if (row.tooltip != nullptr)
            row.button.setTooltip (TRANS (row.tooltip));
    }

    // The command makes the snapshot, asking for its name; its tooltip comes with it.
    if (commands != nullptr)
        createButton.setCommandToTrigger (commands, CommandIDs::addNewGlobalSnapshot, true);

    setSize (200, 200);
}

GlobalSnapshotsPanel::~GlobalSnapshotsPanel() = default;

void GlobalSnapshotsPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff3b3b3b));
}

void GlobalSnapshotsPanel::resized()
{
    // At 200 by 200 the tree covers y 2 to 168 and the bar y 169 to 198, leaving one pixel between
    // them and two below.
    const int w = getWidth(), h = getHeight();

    snapshotTree.setBounds (2, 2, w - 4, h - 34);
    buttonBar.setBounds (2, h - 31, w - 4, 29);
}

void GlobalSnapshotsPanel::buttonClicked (juce::Button* button)
{
    auto& list = snapshotTree.getList();
    // Update, recall and rename act on the first selected row only; delete works on the whole
    // selection, so it goes through the tree instead.
    auto* selected = snapshotTree.getSelectedSnapshot (0);

    if (button == &updateButton)
        list.updateSnapshot (selected);
    else if (button == &recallButton)
        list.recallSnapshot (selected);
    else if (button == &renameButton)
        list.renameSnapshot (selected, {});
    else if (button == &deleteButton)
        snapshotTree.deleteSelected();
}
