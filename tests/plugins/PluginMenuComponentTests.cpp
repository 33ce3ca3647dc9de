// The plug-in chooser on the test plug-ins of both formats: its rows, the search field,
// what it reports as chosen, and its modal run in a real call-out box.

#include "app/DataModuleTestRig.h"
#include "plugins/PluginMenuComponent.h"

#include <algorithm>
#include <functional>

#if CORVANE_HAVE_TEST_PLUGINS

using namespace DataModuleTestRig;

namespace
{
    using PluginMenuComponentTest = SettingsFolderTest;

    const char* const testPluginNames[] { TestPluginPaths::gainName, TestPluginPaths::latencyName,
                                          TestPluginPaths::midiName, TestPluginPaths::busesName };

    /** Scans the four good test plug-ins of both formats into the rig's catalogue. */
    Rig& scanTestPlugins (Rig& rig)
    {
        using namespace TestPluginPaths;

        for (auto* path : { gainVst3, latencyVst3, midiVst3, busesVst3 })
            rig.describe ("VST3", path);

        for (auto* path : { gainVst, latencyVst, midiVst, busesVst })
            rig.describe ("VST", path);

        return rig;
    }

    template <typename Type>
    Type* childNamed (juce::Component& parent, const juce::String& name)
    {
        for (auto* c : parent.getChildren())
            if (c->getName() == name)
                return dynamic_cast<Type*> (c);

        return nullptr;
    }

    juce::TreeView& treeOf (PluginMenuComponent& chooser)
    {
        auto* tree = childNamed<juce::TreeView> (chooser, "pluginList");
        EXPECT_NE (tree, nullptr);
        return *tree;
    }

    juce::StringArray rowNames (juce::TreeView& tree)
    {
        juce::StringArray names;
        auto* root = tree.getRootItem();

        for (int i = 0; root != nullptr && i < root->getNumSubItems(); ++i)
            names.add (root->getSubItem (i)->getUniqueName());

        return names;
    }

    /** A chooser over the scanned catalogue, made after the scan as the app makes it. */
    struct ScannedChooser
    {
        Rig rig;
        PluginMenuComponent chooser { *scanTestPlugins (rig).dm, rig.plugins() };
        juce::TreeView& tree { treeOf (chooser) };
    };

    void selectRow (juce::TreeView& tree, int row)
    {
        tree.getRootItem()->getSubItem (row)->setSelected (true, true);
    }

    bool hasDisplay()
    {
        return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
    }

    /** Runs the chooser in a real call-out box; the script acts from inside the modal
        loop. A box still open after five seconds is dismissed and the test fails. */
    std::unique_ptr<juce::PluginDescription> runInCallOutBox (PluginMenuComponent& chooser,
                                                             std::function<void (juce::CallOutBox&)> script)
    {
        struct Guard : juce::Timer
        {
            void timerCallback() override
            {
                stopTimer();
                fired = true;

                if (auto* modal = juce::Component::getCurrentlyModalComponent())
                    modal->exitModalState (0);
            }

            bool fired = false;
        };

        juce::Component::SafePointer<PluginMenuComponent> safe (&chooser);
        juce::MessageManager::callAsync ([safe, script]
        {
            if (safe != nullptr)
                if (auto* box = safe->findParentComponentOfClass<juce::CallOutBox>())
                    script (*box);
        });

        Guard guard;
        guard.startTimer (5000);
        auto chosen = PluginMenuComponent::showInCallOutBox (chooser, { 300, 300, 40, 20 });
        guard.stopTimer();
        EXPECT_FALSE (guard.fired) << "the call-out box did not close";
        EXPECT_EQ (chooser.getParentComponent(), nullptr);
        return chosen;
    }
}

//==============================================================================
TEST_F (PluginMenuComponentTest, ListsEveryKnownPluginOnceAndStartsAt600By400)
{
    ScannedChooser scanned;
    auto& chooser = scanned.chooser;
    ASSERT_EQ (scanned.rig.plugins().getKnownPluginList().getTypes().size(), 8);
    EXPECT_EQ (chooser.getWidth(), 600);
    EXPECT_EQ (chooser.getHeight(), 400);

    int width = 0, height = 0;
    chooser.getPreferredSize (width, height);
    EXPECT_EQ (width, 600);
    EXPECT_EQ (height, 600);

    auto names = rowNames (scanned.tree);
    ASSERT_EQ (names.size(), 8);

    for (auto* name : testPluginNames)
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (std::count (names.begin(), names.end(), juce::String (name)), 2);
    }

    EXPECT_EQ (chooser.getChosenPlugin(), nullptr);   // nothing picked yet
}

TEST_F (PluginMenuComponentTest, AnEmptyCatalogueGivesAnEmptyListAndNoChoice)
{
    Rig rig;
    PluginMenuComponent chooser (*rig.dm, rig.plugins());
    EXPECT_TRUE (rowNames (treeOf (chooser)).isEmpty());
    EXPECT_EQ (chooser.getChosenPlugin(), nullptr);
}

TEST_F (PluginMenuComponentTest, RowsFollowThePluginNamesAndTheSelectedRowIsTheChosenPlugin)
{
    ScannedChooser scanned;
    auto& chooser = scanned.chooser;
    auto& tree = scanned.tree;
    const auto& known = scanned.rig.plugins().getKnownPluginList();
    const auto names = rowNames (tree);

    juce::StringArray seen;
    juce::String previousName;

    for (int row = 0; row < names.size(); ++row)
    {
        SCOPED_TRACE (row);
        selectRow (tree, row);

        auto chosen = chooser.getChosenPlugin();
        ASSERT_NE (chosen, nullptr);
        EXPECT_EQ (chosen->descriptiveName, names[row]);
        EXPECT_LE (previousName.compareNatural (chosen->name), 0) << "rows follow the plug-ins' names";
        previousName = chosen->name;
        auto fromList = known.getTypeForIdentifierString (chosen->createIdentifierString());
        ASSERT_NE (fromList, nullptr);
        EXPECT_TRUE (fromList->isDuplicateOf (*chosen));
        seen.addIfNotAlreadyThere (chosen->createIdentifierString());
    }

    EXPECT_EQ (seen.size(), 8);   // every row is a plug-in of its own

    tree.clearSelectedItems();
    EXPECT_EQ (chooser.getChosenPlugin(), nullptr);
}

TEST_F (PluginMenuComponentTest, TheSearchFieldNarrowsTheListIgnoringCaseAndSelectsTheFirstMatch)
{
    ScannedChooser scanned;
    auto& chooser = scanned.chooser;
    auto& tree = scanned.tree;
    auto* search = childNamed<juce::TextEditor> (chooser, "searchField");
    ASSERT_NE (search, nullptr);
    EXPECT_EQ (search->getTextToShowWhenEmpty(), "Search");

    struct Case { const char* text; int rows; const char* chosen; };

    for (auto c : { Case { "mIDi", 2, TestPluginPaths::midiName },
                    Case { "test", 8, TestPluginPaths::busesName },
                    Case { "nothing like it", 0, nullptr },
                    Case { "", 8, nullptr } })
    {
        SCOPED_TRACE (c.text);
        tree.clearSelectedItems();
        search->setText (c.text, true);
        ASSERT_TRUE (pumpUntil ([&] { return rowNames (tree).size() == c.rows; }));

        // An emptied field lists everything again; the first row is selected as for any edit.
        auto chosen = chooser.getChosenPlugin();

        if (c.rows == 0)
        {
            EXPECT_EQ (chosen, nullptr);
        }
        else
        {
            ASSERT_NE (chosen, nullptr);
            EXPECT_EQ (chosen->descriptiveName, c.chosen != nullptr ? juce::String (c.chosen) : rowNames (tree)[0]);
        }

        for (auto& name : rowNames (tree))
            EXPECT_TRUE (name.containsIgnoreCase (c.text)) << name;
    }
}

//==============================================================================
namespace
{
    /** The chooser over the scanned catalogue at the size the call-out box shows it;
        every test here needs a display. */
    class PluginMenuCallOutBoxTest : public SettingsFolderTest
    {
    protected:
        void SetUp() override
        {
            ASSERT_NO_FATAL_FAILURE (SettingsFolderTest::SetUp());

            if (! hasDisplay())
                GTEST_SKIP() << "the call-out box needs a display";

            scanned = std::make_unique<ScannedChooser>();
            scanned->chooser.setSize (600, 600);
            names = rowNames (scanned->tree);
        }

        PluginMenuComponent& chooser()  { return scanned->chooser; }
        juce::TreeView& tree()          { return scanned->tree; }

        std::unique_ptr<ScannedChooser> scanned;
        juce::StringArray names;
    };
}

TEST_F (PluginMenuCallOutBoxTest, ReturnOnASelectedRowClosesTheBoxWithThatPlugin)
{
    auto chosen = runInCallOutBox (chooser(), [&] (juce::CallOutBox&)
    {
        selectRow (tree(), 3);
        chooser().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    });

    ASSERT_NE (chosen, nullptr);
    EXPECT_EQ (chosen->descriptiveName, names[3]);
}

TEST_F (PluginMenuCallOutBoxTest, AClickOnARowClosesTheBoxWithThatPlugin)
{
    auto chosen = runInCallOutBox (chooser(), [&] (juce::CallOutBox& box)
    {
        auto* peer = box.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto row = tree().getRootItem()->getSubItem (5)->getItemPosition (true);
        const auto where = box.getLocalPoint (&tree(), row.getCentre()).toFloat();
        const auto time = juce::Time::currentTimeMillis();
        using Source = juce::MouseInputSource;

        peer->handleMouseEvent (Source::InputSourceType::mouse, where, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                Source::defaultPressure, Source::defaultOrientation, time);
        peer->handleMouseEvent (Source::InputSourceType::mouse, where, juce::ModifierKeys(),
                                Source::defaultPressure, Source::defaultOrientation, time + 10);
    });

    ASSERT_NE (chosen, nullptr);
    EXPECT_EQ (chosen->descriptiveName, names[5]);
}

TEST_F (PluginMenuCallOutBoxTest, DismissingGivesNoneEvenWithASelectedRow)
{
    for (bool withSelection : { false, true })
    {
        SCOPED_TRACE (withSelection ? "a row selected" : "nothing selected");

        auto chosen = runInCallOutBox (chooser(), [&] (juce::CallOutBox& box)
        {
            if (withSelection)
                selectRow (tree(), 0);   // as a search leaves it

            box.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        });

        EXPECT_EQ (chosen, nullptr);
    }
}

TEST_F (PluginMenuComponentTest, AnyOtherComponentInTheBoxGivesNone)
{
    if (! hasDisplay())
        GTEST_SKIP() << "the call-out box needs a display";

    juce::Component other;
    other.setSize (100, 100);
    juce::MessageManager::callAsync ([&]
    {
        if (auto* box = other.findParentComponentOfClass<juce::CallOutBox>())
            box->exitModalState (1);
    });

    EXPECT_EQ (PluginMenuComponent::showInCallOutBox (other, { 10, 10, 10, 10 }), nullptr);
}

#endif
