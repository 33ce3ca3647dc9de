// Adding a plug-in from the chain view's add button and from the wire view's canvas menu
// goes through the real chooser: once with the chooser's answer scripted on the chooser
// itself (a filter typed into its search field, then Return), once in its real call-out
// box under a display, typed key by key.

#include "plugins/ChooserTestRig.h"

#include "app/DialogUserPrompts.h"
#include "common/ScopedSetting.h"
#include "engine/Identifiers.h"
#include "ui/MeterUpdater.h"
#include "views/ChainAreaComp.h"
#include "views/WireViewTestRig.h"

#if CORVANE_HAVE_TEST_PLUGINS

namespace
{
    using namespace ChooserTestRig;
    using WireViewTestRig::MenuAnswer;

    /** Answers the chooser by typing the filter into the chooser's own search field and
        pressing Return: on the chooser directly, or (real) in its call-out box through
        the window's keyboard. */
    struct TypingPrompts : ModelTestRig::BasicPrompts
    {
        std::unique_ptr<juce::PluginDescription> choosePlugin (juce::Component& chooser,
                                                               const juce::Rectangle<int>& area) override
        {
            ++opened;
            auto* menu = dynamic_cast<PluginMenuComponent*> (&chooser);
            sizes.add (chooser.getBounds());

            if (menu == nullptr)
                return {};

            settle();   // the stored view and order arrive
            auto* field = childNamed<juce::TextEditor> (*menu, "searchField");
            field->setText (filter, true);
            pumpUntil ([&] { auto rows = pluginRows (menu->getTree().getRootFolder());
                             return rows.isEmpty() ? field->getText().isNotEmpty() && menu->getTree().getRootFolder().getNumSubItems() == 0
                                                   : rows[0]->isSelected(); });
            menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
            return menu->getChosenPlugin();
        }

        /** Real: the chooser in its call-out box, without waiting, typed into through
            the window's keyboard. */
        void choosePluginAsync (std::unique_ptr<juce::Component> chooser, const juce::Rectangle<int>& area,
                                std::function<void (std::unique_ptr<juce::PluginDescription>)> answer) override
        {
            if (! real || chooser == nullptr)
            {
                ModelTestRig::BasicPrompts::choosePluginAsync (std::move (chooser), area, std::move (answer));
                return;
            }

            ++opened;
            sizes.add (chooser->getBounds());

            juce::Component::SafePointer<juce::Component> safe (chooser.get());
            const auto text = filter;
            juce::MessageManager::callAsync ([safe, text]
            {
                if (safe != nullptr)
                    if (auto* box = safe->findParentComponentOfClass<juce::CallOutBox>())
                        typeThenReturn (*box, text);
            });

            dialogs.choosePluginAsync (std::move (chooser), area, std::move (answer));
        }

        juce::String filter;
        bool real = false;
        int opened = 0;
        juce::Array<juce::Rectangle<int>> sizes;
        DialogUserPrompts dialogs;
    };

    struct Rig : ModelTestRig::RigBase<TypingPrompts>
    {
        Rig() : RigBase (true)
        {
            using namespace TestPluginPaths;

            for (auto* path : { gainVst3, latencyVst3, midiVst3 })
                describe ("VST3", path);

            for (auto* path : { gainVst, latencyVst })
                describe ("VST", path);

            for (auto* name : debianPlugins)
                describe ("VST", juce::File (systemVstFolder).getChildFile (name).getFullPathName());

            ui.setSize (1000, 800);
        }

        ChainManager& chains() const    { return core().getChainManager(); }

        MeterUpdater meters;
        UiComponent ui { dm };
        ScopedSetting view { IDs::PluginMenuViewType, 0 };
        ScopedSetting sort { IDs::PluginMenuSortType, 0 };
    };

    class ChooserAddPlugin : public SettingsFolderTest,
                             public ::testing::WithParamInterface<bool>
    {
    protected:
        void SetUp() override
        {
            ASSERT_NO_FATAL_FAILURE (SettingsFolderTest::SetUp());

            if (GetParam() && ! hasDisplay())
                GTEST_SKIP() << "the call-out box needs a display";

            rig = std::make_unique<Rig>();
            rig->prompts.real = GetParam();
        }

        std::unique_ptr<Rig> rig;
    };

    juce::String nameOf (QvProcessorBase* p)
    {
        auto* plugin = dynamic_cast<PluginContainer*> (p);
        return plugin != nullptr ? plugin->getPluginDescription().descriptiveName + " "
                                     + plugin->getPluginDescription().pluginFormatName
                                 : juce::String ("none");
    }
}

TEST_P (ChooserAddPlugin, TheChainViewsAddButtonInsertsTheFirstMatchOfTheTypedFilter)
{
    auto* chain = rig->chains().createChain ("Keys");
    ASSERT_NE (chain, nullptr);

    ChainAreaComp strip (*rig->dm, *rig->ui.getPluginWindowManager());
    strip.setSize (10, 111);
    strip.setProcessor (chain);
    ASSERT_EQ (strip.getNumAddButtons(), 1);

    // "gain": Corvane Test Gain in VST3 and VST; by name the VST3 one was scanned first.
    rig->prompts.filter = "GAIN";
    strip.getAddButton (0)->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return rig->prompts.opened == 1 && chain->getNumProcessors() == 1; }));
    EXPECT_EQ (rig->prompts.sizes[0].getWidth(), 600);
    EXPECT_EQ (rig->prompts.sizes[0].getHeight(), 600);
    const auto first = nameOf (chain->getProcessor (0));
    EXPECT_TRUE (first.startsWith (TestPluginPaths::gainName)) << first;

    // Inserted before the first member through the first add button.
    rig->prompts.filter = "mverb";
    ASSERT_GE (strip.getNumAddButtons(), 2);
    strip.getAddButton (0)->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return chain->getNumProcessors() == 2; }));
    EXPECT_EQ (nameOf (chain->getProcessor (0)), "MVerb VST");
    EXPECT_EQ (nameOf (chain->getProcessor (1)), first);

    // A filter that matches nothing picks nothing.
    rig->prompts.filter = "no such plugin";
    strip.getAddButton (2)->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return rig->prompts.opened == 3; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (chain->getNumProcessors(), 2);
}

TEST_P (ChooserAddPlugin, TheWireViewsCanvasMenuAddsTheFirstMatchAsAStandAlonePlugin)
{
    auto& g = rig->ui.getWireView()->getGraphView();
    const auto nodesBefore = g.getNumNodes();

    rig->prompts.filter = "kaRS";
    {
        MenuAnswer menu (GraphView::addNewPluginItem);
        WireViewTestRig::gesture (g, { { 300, 200 } }, juce::ModifierKeys::rightButtonModifier);
        EXPECT_EQ (menu.items, juce::StringArray ({ "100 Add new plugin" }));
    }

    ASSERT_TRUE (pumpUntil ([&] { return rig->plugins().getNumPlugins() == 1; }));
    EXPECT_EQ (rig->prompts.opened, 1);
    EXPECT_EQ (rig->prompts.sizes[0].getWidth(), 600);   // 60 % of the main window
    EXPECT_EQ (rig->prompts.sizes[0].getHeight(), 560);  // 70 %

    auto* plugin = rig->plugins().getPlugin (0);
    EXPECT_EQ (nameOf (plugin), "Kars VST");
    EXPECT_FALSE (plugin->isInChain());
    ASSERT_TRUE (pumpUntil ([&] { return g.getNumNodes() == nodesBefore + 1 && g.findNode (plugin->getId()) != nullptr; }));
    EXPECT_EQ (g.findNode (plugin->getId())->getPosition(), juce::Point<int> (300, 200));
}

INSTANTIATE_TEST_SUITE_P (Chooser, ChooserAddPlugin, ::testing::Values (false, true),
                          [] (const auto& info) { return info.param ? "InItsCallOutBox" : "Scripted"; });

#endif
