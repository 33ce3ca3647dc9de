// The two pages of a plug-in snapshot cue on the real test gain plug-in (VST2, 300
// parameters): choosing the plug-in and the snapshot, the chunk toggle, the fade time,
// snapshots made elsewhere, and the filter rows with their colours.

#include "cueui/CuePageTestRig.h"

#include "cues/PluginSnapshotCue.h"
#include "cueui/PluginSnapshotCueContent.h"
#include "cueui/PluginSnapshotFilterEditor.h"
#include "engine/PluginSnapshotList.h"

using namespace CuePageTestRig;

#if CORVANE_HAVE_TEST_PLUGINS

namespace
{
    PluginSnapshot* capture (PluginContainer& plugin, juce::String name)
    {
        plugin.getSnapshotList().createSnapshot (name);
        return plugin.getSnapshotList().getActiveSnapshot();
    }

    const juce::Colour pink (0xffff097a), green (0xff99eb3f);
}

TEST_F (PageTest, ANewSnapshotCueShowsNothingChosenAndLoadsChunks)
{
    PageRig rig;
    ASSERT_NE (rig.solo, nullptr);
    PluginSnapshotCue cue;
    PluginSnapshotCueContent page (&cue, rig.dm.get());

    EXPECT_EQ (page.getPluginCombo().getSelectedId(), 0);
    EXPECT_EQ (page.getPluginCombo().getText(), "");
    // Every loaded plug-in, chain members too, in load order; no chains.
    EXPECT_EQ (itemIds (page.getPluginCombo()), (std::vector<int> { (int) rig.solo->getId(), (int) rig.member->getId() }));
    EXPECT_EQ (page.getSnapshotCombo().getNumItems(), 0);
    EXPECT_EQ (page.getFadeTimeEditor().getText(), formatCueTime (0));
    EXPECT_FALSE (page.getNoChunkToggle().getToggleState());
    EXPECT_EQ (page.getNoChunkToggle().getButtonText(), "Don't Load Chunks");
    EXPECT_EQ (page.getNoChunkToggle().getRadioGroupId(), 1);
    EXPECT_EQ (page.getPluginCombo().getBounds(), juce::Rectangle<int> (2, 25, 238, 24));
}

TEST_F (PageTest, ChoosingAPluginAndASnapshotAimsTheCueAndNamesIt)
{
    PageRig rig;
    ASSERT_NE (rig.solo, nullptr);
    auto* bright = capture (*rig.solo, "Bright");
    auto* dark = capture (*rig.solo, "Dark");
    ASSERT_NE (bright, nullptr);
    ASSERT_NE (dark, nullptr);

    PluginSnapshotCue cue;
    PluginSnapshotCueContent page (&cue, rig.dm.get());
    page.getPluginCombo().setSelectedId ((int) rig.solo->getId(), juce::sendNotificationSync);

    EXPECT_EQ (cue.getPluginId(), (int) rig.solo->getId());
    EXPECT_EQ (itemIds (page.getSnapshotCombo()), (std::vector<int> { bright->getId(), dark->getId() }));
    EXPECT_EQ (page.getSnapshotCombo().getSelectedId(), 0);
    EXPECT_EQ (page.getListenedPlugin(), nullptr);      // until the refresh

    page.getSnapshotCombo().setSelectedId (dark->getId(), juce::sendNotificationSync);
    EXPECT_EQ (cue.getSnapshotId(), dark->getId());
    EXPECT_EQ (cue.getDefaultName(), "Recall Dark on " + rig.solo->getName());
    deliverMessages();
    EXPECT_EQ (page.getSnapshotCombo().getSelectedId(), dark->getId());
    EXPECT_EQ (page.getListenedPlugin(), rig.solo);

    // A snapshot made in the plug-in's own list shows without anything done here.
    auto* third = capture (*rig.solo, "Third");
    deliverMessages();
    EXPECT_NE (page.getSnapshotCombo().indexOfItemId (third->getId()), -1);

    // Another plug-in: its own snapshots, none chosen, the snapshot id kept.
    page.getPluginCombo().setSelectedId ((int) rig.member->getId(), juce::sendNotificationSync);
    EXPECT_EQ (page.getSnapshotCombo().getNumItems(), 0);
    EXPECT_EQ (cue.getSnapshotId(), dark->getId());
    deliverMessages();
    EXPECT_EQ (page.getListenedPlugin(), rig.member);
}

TEST_F (PageTest, TheChunkToggleIsTheInverseOfLoadChunksAndTheFadeTimeCommits)
{
    PageRig rig;
    PluginSnapshotCue cue;
    PluginSnapshotCueContent page (&cue, rig.dm.get());

    for (bool expectedLoad : { false, true })
    {
        SCOPED_TRACE (expectedLoad);
        click (page.getNoChunkToggle());
        EXPECT_EQ (cue.getLoadChunks(), expectedLoad);
        EXPECT_EQ (page.getNoChunkToggle().getToggleState(), ! expectedLoad);
    }

    // Return and leaving the field both commit; the field shows the stored form.
    page.getFadeTimeEditor().setText ("2.5", juce::dontSendNotification);
    page.textEditorReturnKeyPressed (page.getFadeTimeEditor());
    deliverMessages();
    EXPECT_EQ (cue.getFadeTime(), 2500);
    EXPECT_EQ (page.getFadeTimeEditor().getText(), formatCueTime (2500));

    page.getFadeTimeEditor().setText ("1:00", juce::dontSendNotification);
    page.textEditorFocusLost (page.getFadeTimeEditor());
    EXPECT_EQ (cue.getFadeTime(), 1000);
}

TEST_F (PageTest, AStoredCueWhosePluginIsGoneShowsNothing)
{
    PageRig rig;
    ASSERT_NE (rig.solo, nullptr);
    auto* snapshot = capture (*rig.solo, "Kept");

    PluginSnapshotCue cue;
    cue.setProcessor (rig.solo);
    cue.setSnapshot (snapshot);
    PluginSnapshotCueContent settings (&cue, rig.dm.get());
    PluginSnapshotFilterEditor filter (&cue, rig.dm.get());
    EXPECT_EQ (filter.getNumRows(), TestPluginPaths::gainParameters);
    EXPECT_EQ (settings.getListenedPlugin(), rig.solo);

    rig.dm->removePlugin (rig.solo, false);
    rig.solo = nullptr;
    deliverMessages();
    settings.updateFromCue();
    filter.updateFromCue();

    EXPECT_EQ (settings.getPluginCombo().getSelectedId(), 0);
    EXPECT_EQ (settings.getSnapshotCombo().getNumItems(), 0);
    EXPECT_EQ (settings.getListenedPlugin(), nullptr);
    EXPECT_EQ (filter.getNumRows(), 0);
    EXPECT_EQ (rowColour (filter, 0), juce::Colours::black);
}

TEST_F (PageTest, FilterRowsSwitchBetweenRecallAndDontRecall)
{
    PageRig rig;
    ASSERT_NE (rig.solo, nullptr);
    auto* snapshot = capture (*rig.solo, "Full");

    PluginSnapshotCue cue;
    PluginSnapshotFilterEditor filter (&cue, rig.dm.get());
    EXPECT_EQ (filter.getNumRows(), 0);

    cue.setProcessor (rig.solo);
    EXPECT_EQ (filter.getNumRows(), 0);         // no snapshot yet
    cue.setSnapshot (snapshot);
    deliverMessages();
    ASSERT_EQ (filter.getNumRows(), TestPluginPaths::gainParameters);
    EXPECT_EQ (filter.getFilterList().getNumRowsOnScreen() > 0, true);
    EXPECT_EQ (rowColour (filter, 3), green);
    EXPECT_EQ (rowColour (filter, TestPluginPaths::gainParameters + 5), green);   // past the parameters

    // A click turns a row pink and a second click green, the entry kept as false.
    filter.listBoxItemClicked (3, clickOn (filter.getFilterList()));
    EXPECT_TRUE (cue.isParameterFiltered (3));
    EXPECT_EQ (rowColour (filter, 3), pink);
    filter.listBoxItemClicked (3, clickOn (filter.getFilterList()));
    EXPECT_FALSE (cue.isParameterFiltered (3));
    EXPECT_TRUE (cue.getParameterFilter().contains (3));
    EXPECT_EQ (rowColour (filter, 3), green);

    // "Filter All" marks every stored value, "Clear" none.
    click (filter.getFilterAllButton());
    EXPECT_EQ (rowColour (filter, 0), pink);
    EXPECT_EQ (rowColour (filter, TestPluginPaths::gainParameters - 1), pink);
    click (filter.getClearButton());
    EXPECT_EQ (rowColour (filter, 0), green);
    EXPECT_EQ (cue.getParameterFilter().size(), 0);

    // A selected row shows the selection at half alpha over its colour.
    EXPECT_NE (rowColour (filter, 0, true), green);
    EXPECT_EQ (filter.getClearButton().getButtonText(), "Clear");
    EXPECT_EQ (filter.getFilterAllButton().getTooltip(), "Filter All Parameters");
}

#endif
