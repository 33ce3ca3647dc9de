// The patch grid view on a real data module: its five groups and their settings across
// restarts, the processors it follows, the device channels and its layout.

#include "views/PatchGridTestRig.h"

#include "engine/AppSettings.h"
#include "ui/IconButton.h"
#include "ui/RoutingMenus.h"
#include "views/PatchGridView.h"

using namespace PatchGridTestRig;

namespace
{
    using PatchGridViewTest = SettingsFolderTest;

    // Component names by group index, 0 to 4. keyOf lists its settings in the same order and the
    // tests pair the two by index, so a change to one array needs the same change in the other.
    const char* const buttonNames[] = { "showHwInputsButton", "showHwOutputsButton", "showChainInputsButton",
                                        "showChainOutputsButton", "showAudiocueOutputsButton" };

    const juce::String& keyOf (int group)
    {
        static const juce::String* keys[] = { &IDs::PatchGridShowHWI, &IDs::PatchGridShowHWO, &IDs::PatchGridShowChainIn,
                                              &IDs::PatchGridShowChainOut, &IDs::PatchGridShowAudioCue };
        return *keys[group];
    }

    // Searches the view's direct children only. The first child with the name decides: null comes
    // back when there is none, and also when that child is not an IconButton.
    IconButton* buttonOf (PatchGridView& view, const juce::String& name)
    {
        for (auto* child : view.getChildren())
            if (child->getName() == name)
                return dynamic_cast<IconButton*> (child);

        return nullptr;
    }

    // False for a node that is missing as well as for one that is hidden; a test that needs to
    // tell them apart checks findNode first. It reads the node's own visible flag, so the view
    // need not be on screen.
    bool visibleIn (PatchGridLabelArea& area, juce::uint32 id)
    {
        auto* node = area.findNode (id);
        return node != nullptr && node->isVisible();
    }

    /** The settings file as the program keeps it, read afresh, as at a restart. */
    struct SettingsFile
    {
        // AppSettings gets a pointer to the member, so this object has to outlive any view that
        // uses the settings: declare it before the view, which is then destroyed first.
        explicit SettingsFile (const juce::File& f) : file (f, options())    { AppSettings::install (&file); }
        ~SettingsFile()                                                     { file.saveIfNeeded(); AppSettings::install (nullptr); }

        static juce::PropertiesFile::Options options()
        {
            juce::PropertiesFile::Options o;
            o.storageFormat = juce::PropertiesFile::storeAsXML;
            // A negative delay turns off saving by timer: a changed value reaches the disk when
            // the destructor above saves.
            o.millisecondsBeforeSaving = -1;
            return o;
        }

        juce::PropertiesFile file;
    };
}

TEST_F (PatchGridViewTest, WithNoSettingsEveryGroupIsShownAndEveryButtonOff)
{
    Rig rig;
    ScopedSetting s0 (keyOf (0), {}), s1 (keyOf (1), {}), s2 (keyOf (2), {}), s3 (keyOf (3), {}), s4 (keyOf (4), {});
    PatchGridView view (*rig.dm);

    for (int g = 0; g < 5; ++g)
    {
        SCOPED_TRACE (buttonNames[g]);
        auto* button = buttonOf (view, buttonNames[g]);
        ASSERT_NE (button, nullptr);
        // The buttons work the other way round from the settings: on means that the group is
        // hidden and its setting false.
        EXPECT_FALSE (button->getToggleState());
        EXPECT_EQ (button->getTooltip().isEmpty(), false);
        EXPECT_EQ (button->findColour (IconButton::backgroundOnColourId), juce::Colour (0xff3b3b3b));
        EXPECT_NE (button->getNormalImage(), nullptr);
        EXPECT_TRUE (AppSettings::get().getBoolValue (keyOf (g), false));   // written back
    }

    EXPECT_TRUE (visibleIn (view.getSourceLabels(), 1));
    EXPECT_TRUE (visibleIn (view.getSourceLabels(), AudioCueEngine::nodeId));
    EXPECT_TRUE (visibleIn (view.getDestinationLabels(), 2));
}

// Each case names a group, a node that belongs to it and the side that node is on. A chain's
// inputs are columns, so group 2 looks for the chain among the destinations; its outputs are rows,
// so group 3 looks among the sources.
TEST_F (PatchGridViewTest, EachButtonFlipsItsGroupAndTheStateSurvivesRestarts)
{
    Rig rig;
    auto* chain = rig.chains().createChain ("Keys");
    const auto settingsPath = configHome.getChildFile ("patch-grid-settings.xml");
    const auto chainId = chain->getId();

    struct Case { int group; juce::uint32 nodeId; bool inSources; };

    for (auto c : { Case { 0, 1, true }, Case { 1, 2, false }, Case { 2, chainId, false },
                    Case { 3, chainId, true }, Case { 4, AudioCueEngine::nodeId, true } })
    {
        SCOPED_TRACE (buttonNames[c.group]);
        // Starts each case with all groups shown. With the file of the previous case still there,
        // that case's group would be hidden too and the check of the other keys would fail.
        settingsPath.deleteFile();

        {
            SettingsFile settings (settingsPath);
            PatchGridView view (*rig.dm);
            auto& area = c.inSources ? view.getSourceLabels() : view.getDestinationLabels();
            auto* button = buttonOf (view, buttonNames[c.group]);
            ASSERT_TRUE (visibleIn (area, c.nodeId));

            view.buttonClicked (button);
            EXPECT_TRUE (button->getToggleState());
            EXPECT_FALSE (visibleIn (area, c.nodeId));
            // The fallback is true, so only a stored false passes.
            EXPECT_FALSE (settings.file.getBoolValue (keyOf (c.group), true));

            // Twice brings it back; once more leaves it hidden for the restart.
            view.buttonClicked (button);
            EXPECT_FALSE (button->getToggleState());
            EXPECT_TRUE (visibleIn (area, c.nodeId));
            view.buttonClicked (button);
        }

        // The second round shows that merely building a view and closing it again, with no click,
        // leaves the stored state as it was.
        for (int restart = 0; restart < 2; ++restart)
        {
            SettingsFile settings (settingsPath);
            PatchGridView view (*rig.dm);
            auto& area = c.inSources ? view.getSourceLabels() : view.getDestinationLabels();
            EXPECT_TRUE (buttonOf (view, buttonNames[c.group])->getToggleState());
            EXPECT_FALSE (visibleIn (area, c.nodeId));

            // Only the clicked group may be stored as off: for group 2, keys 0, 1, 3 and 4 read
            // true and key 2 reads false.
            for (int other = 0; other < 5; ++other)
                EXPECT_EQ (settings.file.getBoolValue (keyOf (other), true), other != c.group);
        }
    }
}

TEST_F (PatchGridViewTest, FollowsChainsAndPlugInsAsTheyComeAndGo)
{
    Rig rig;
    ScopedSetting chainsIn (IDs::PatchGridShowChainIn, false);
    ScopedSetting chainsOut (IDs::PatchGridShowChainOut, juce::var());
    PatchGridView view (*rig.dm);
    auto& sources = view.getSourceLabels();
    auto& destinations = view.getDestinationLabels();

    // A chain added while chain inputs are hidden: hidden column, shown row.
    auto* chain = rig.chains().createChain ("Keys");
    const auto chainId = chain->getId();
    EXPECT_TRUE (visibleIn (sources, chainId));
    // Checked first because visibleIn would also be false if the column did not exist; a hidden
    // group still gets its nodes.
    ASSERT_NE (destinations.findNode (chainId), nullptr);
    EXPECT_FALSE (visibleIn (destinations, chainId));

#if CORVANE_HAVE_TEST_PLUGINS
    // A member of a chain is no graph node; one outside chains is always shown.
    const auto before = sources.getNumNodes();
    auto* member = rig.loadIntoChain (rig.gain(), *chain);
    ASSERT_NE (member, nullptr);
    EXPECT_EQ (sources.getNumNodes(), before);
    EXPECT_EQ (sources.findNode (member->getId()), nullptr);

    auto* plugin = rig.dm->loadPlugin (rig.gain(), 0, true, nullptr);
    ASSERT_NE (plugin, nullptr);
    const auto pluginId = plugin->getId();
    EXPECT_TRUE (visibleIn (sources, pluginId));
    EXPECT_TRUE (visibleIn (destinations, pluginId));
    view.setChainOutputsShown (false);
    EXPECT_TRUE (visibleIn (sources, pluginId));

    rig.dm->removePlugin (plugin, false);
    EXPECT_EQ (sources.findNode (pluginId), nullptr);
    EXPECT_EQ (destinations.findNode (pluginId), nullptr);
#endif

    rig.chains().removeChain (chain, false);
    // Looked up by id with no message loop in between: the nodes have to be gone when removeChain
    // returns.
    EXPECT_EQ (sources.findNode (chainId), nullptr);
    EXPECT_EQ (destinations.findNode (chainId), nullptr);
}

#if CORVANE_HAVE_TEST_PLUGINS
TEST_F (PatchGridViewTest, AReplacedPlugInKeepsItsRowsAndColumns)
{
    Rig rig;
    rig.openVirtual ("Virtual 8 Channels", 4, 4);
    PatchGridView view (*rig.dm);
    auto* plugin = rig.dm->loadPlugin (rig.gain(), 0, true, nullptr);
    ASSERT_NE (plugin, nullptr);
    const auto id = plugin->getId();

    auto replacement = rig.describe ("VST3", TestPluginPaths::latencyVst3);
    ScopedSetting confirm (IDs::PluginReplacementConfirm, false);
    rig.dm->replacePlugin (plugin, &replacement);

    auto* replaced = dynamic_cast<PatchGirdProcessorNode*> (view.getSourceLabels().findNode (id));
    ASSERT_NE (replaced, nullptr);
    ASSERT_NE (replaced->getProcessor(), nullptr);
    // The router's processor for the id is the new instance, so a node still holding the old one
    // fails here.
    EXPECT_EQ (replaced->getProcessor(), rig.router().getProcessorForId (id));
    EXPECT_TRUE (replaced->getPaintedChannelNames()[0].startsWith (replaced->getProcessor()->getName()));

    // findNode gives one node, so a leftover duplicate would go unnoticed; counting finds it.
    int nodesWithId = 0;

    for (int i = 0; i < view.getDestinationLabels().getNumNodes(); ++i)
        nodesWithId += view.getDestinationLabels().getNode (i)->getNodeId() == id ? 1 : 0;

    EXPECT_EQ (nodesWithId, 1);
}
#endif

TEST_F (PatchGridViewTest, DeviceRowsAndColumnsFollowTheActiveChannels)
{
    Rig rig;
    rig.openVirtual ("Virtual 8 Channels", 2, 3);
    PatchGridView view (*rig.dm);
    // Both pointers are kept while the device is reopened below, so the view has to update these
    // nodes in place rather than make new ones.
    auto* inputs = view.getSourceLabels().getHardwareNode();
    auto* outputs = view.getDestinationLabels().getHardwareNode();
    EXPECT_EQ (inputs->getPaintedChannelNames(), rig.core().getActiveInputNames());
    EXPECT_EQ (outputs->getPaintedChannelNames().size(), 3);

    rig.openVirtual ("Virtual 8 Channels", 6, 5);
    // The new channels show up while messages are pumped; both counts are awaited together, so the
    // checks below start once the two sides have caught up.
    EXPECT_TRUE (pumpUntil ([&] { return inputs->getPaintedChannelNames().size() == 6
                                       && outputs->getPaintedChannelNames().size() == 5; }));
    EXPECT_EQ (inputs->getPaintedChannelNames(), rig.core().getActiveInputNames());
    EXPECT_EQ (outputs->getPaintedChannelNames(), rig.core().getActiveOutputNames());
    EXPECT_EQ (inputs->getHeight(), 6 * cell);
    EXPECT_EQ (outputs->getWidth(), 5 * cell);

    view.refreshHardwareChannels();   // what the options dialog asks for: nothing changes now
    EXPECT_EQ (inputs->getPaintedChannelNames().size(), 6);
}

TEST_F (PatchGridViewTest, ClicksPatchTheRouterAndPatchesMadeElsewhereShow)
{
    Rig rig;
    rig.openVirtual ("Virtual 8 Channels", 4, 4);
    PatchGridView view (*rig.dm);
    auto* chain = rig.chains().createChain ("Keys");
    // A click toggles, so the chain starts without connections: one already there would be removed
    // by the drag instead of made.
    rig.router().disconnectAllInputs (chain);
    rig.router().disconnectAllOutputs (chain);
    auto& xpoints = view.getXpointArea();

    // Rows: device inputs 0-3, audio cues 4-11, the chain 12-13; columns: device outputs 0-3, the chain 4-5.
    gesture (xpoints, centreOf (4, 0), { centreOf (5, 1) });
    // The router has the connections as soon as the button is released, whereas the crosspoints
    // wait for its change message, hence the pumping below.
    EXPECT_TRUE (rig.router().isConnected (1, 0, chain->getId(), 0));
    EXPECT_TRUE (rig.router().isConnected (1, 1, chain->getId(), 1));
    EXPECT_TRUE (pumpUntil ([&] { return xpoints.isCellConnected (4, 0) && xpoints.isCellConnected (5, 1); }));

    // The routing menu of the chain's first output picks device output 3.
    RoutingMenus menus (rig.router());
    // A menu item is the node's index plus one, times 65536, plus the channel. For a node at index
    // 1 and channel 2 that is 131074.
    const auto outputItem = (rig.router().indexOfNode (rig.router().getNodeForId (2)) + 1) * 65536 + 2;
    ASSERT_TRUE (menus.handleOutputMenuResult (chain->getId(), 0, outputItem));
    EXPECT_TRUE (pumpUntil ([&] { return xpoints.isCellConnected (2, 12); }));
}

TEST_F (PatchGridViewTest, LaysOutLabelsCrosspointsAndButtonsInTheirCorners)
{
    Rig rig;
    PatchGridView view (*rig.dm);
    view.setSize (900, 600);
    const auto t = view.getRowViewport().getScrollBarThickness();

    EXPECT_EQ (view.getRowViewport().getBounds(), juce::Rectangle<int> (0, 0, t + 150, 450));
    EXPECT_EQ (view.getColumnViewport().getBounds(), juce::Rectangle<int> (t + 150, 450, 900 - t - 150, 150));
    EXPECT_EQ (view.getXpointViewport().getBounds(), juce::Rectangle<int> (t + 150, 0, 900 - t - 150, 450));
    EXPECT_EQ (view.getSourceLabels().getWidth(), 150);
    EXPECT_EQ (view.getDestinationLabels().getHeight(), 150);
    EXPECT_EQ (view.getXpointArea().getWidth(), view.getDestinationLabels().getWidth());
    EXPECT_EQ (view.getXpointArea().getHeight(), view.getSourceLabels().getHeight());

    struct Case { const char* name; int x, y; };

    // The 37-pixel buttons stand 38 apart in the corner below the rows. Three run from the left at
    // 0, 38 and 76; the other two are stacked at the right, counted up from the bottom edge: 600 -
    // 38 = 562 and 562 - 38 = 524.
    for (auto c : { Case { "showHwInputsButton", 0, 452 }, Case { "showChainOutputsButton", 38, 452 },
                    Case { "showAudiocueOutputsButton", 76, 452 },
                    Case { "showChainInputsButton", t + 150 - 38, 562 }, Case { "showHwOutputsButton", t + 150 - 38, 524 } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (buttonOf (view, c.name)->getBounds(), juce::Rectangle<int> (c.x, c.y, 37, 37));
    }
}
