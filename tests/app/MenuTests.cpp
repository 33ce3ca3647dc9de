#include <gtest/gtest.h>

#include "app/ApplicationCommands.h"
#include "app/MainMenuModel.h"
#include "engine/PluginContainer.h"

#include "common/TestPluginFormats.h"

#include <vector>

namespace
{
    // Stands in for the main window and the main content component together: it owns
    // every command of the table and answers ticks from a state the test sets.
    struct TestTarget : juce::ApplicationCommandTarget
    {
        // Read afresh for each command info request, so a test changes it and then builds the menu
        // again to see the new ticks.
        ApplicationCommands::CommandStates states;
        juce::Array<juce::CommandID> performed;

        // Null ends the chain of targets here, so no further target is asked for a command this
        // one does not list.
        ApplicationCommandTarget* getNextCommandTarget() override    { return nullptr; }

        void getAllCommands (juce::Array<juce::CommandID>& commands) override
        {
            ApplicationCommands::addApplicationWindowCommands (commands);
            ApplicationCommands::addUiComponentCommands (commands);
        }

        void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
        {
            // One function fills in the info for both lists above, the window's commands as well
            // as the component's.
            ApplicationCommands::fillUiComponentCommandInfo (id, info, states);
        }

        bool perform (const InvocationInfo& info) override
        {
            performed.add (info.commandID);

            // A command that switches no view gives zero and leaves the mode alone. Storing the
            // others lets a test run a view command and then find its tick in the next menu built.
            if (auto mode = ApplicationCommands::getViewModeForCommand (info.commandID))
                states.viewMode = mode;

            return true;
        }
    };

    // What the plain entries set off: the indexes of the recent projects opened, in order, and a
    // count for each of the other handlers.
    struct Calls
    {
        juce::Array<int> recent;
        int addPlugin = 0, before = 0, after = 0, about = 0;
    };

    class MainMenu : public ::testing::Test
    {
    protected:
        MainMenu()
        {
            commandManager.registerAllCommandsForTarget (&target);
            // Registering makes the commands known; the first target is what makes them
            // performable, and without it their entries are disabled.
            commandManager.setFirstCommandTarget (&target);
        }

        ~MainMenu() override
        {
            // The target is declared after the manager and so is destroyed first; clearing the
            // pointer keeps the manager from holding a dead target.
            commandManager.setFirstCommandTarget (nullptr);
        }

        // The lambdas capture the fixture and read its members when called, so a test may change
        // recentNames or standaloneSelected after building the model. A model made with these
        // handlers must not outlive the fixture.
        MainMenuModel::Handlers handlers()
        {
            MainMenuModel::Handlers h;
            h.getRecentProjectNames = [this] { return recentNames; };
            h.canInsertBesideSelectedPlugin = [this] { return standaloneSelected; };
            h.openRecentProject = [this] (int i) { calls.recent.add (i); };
            h.addPlugin = [this] { ++calls.addPlugin; };
            h.addPluginBeforeSelected = [this] { ++calls.before; };
            h.addPluginAfterSelected = [this] { ++calls.after; };
            h.showAboutBox = [this] { ++calls.about; };
            return h;
        }

        // One line per entry: "cmd <id>", "item <id> <text>", "---" or "sub <name>".
        static std::vector<std::string> describe (const juce::PopupMenu& menu)
        {
            // Command ids are written in hex without a prefix and plain ids in decimal: 0x100010
            // gives "cmd 100010" and 10 gives "item 10 ...". Sub-menus add one line with their
            // name; their entries are not descended into.
            std::vector<std::string> lines;

            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            {
                auto& item = it.getItem();

                if (item.isSeparator)
                    lines.push_back ("---");
                else if (item.subMenu != nullptr)
                    lines.push_back ("sub " + item.text.toStdString());
                else if (item.commandManager != nullptr)
                    lines.push_back ("cmd " + juce::String::toHexString (item.itemID).toStdString());
                else
                    lines.push_back ("item " + std::to_string (item.itemID) + " " + item.text.toStdString());
            }

            return lines;
        }

        // Searches sub-menus too. The result points into the menu passed in, so it is valid only
        // until that menu is replaced or destroyed.
        static const juce::PopupMenu::Item* findItem (const juce::PopupMenu& menu, int itemId)
        {
            for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
                if (it.getItem().itemID == itemId)
                    return &it.getItem();

            return nullptr;
        }

        // Looks at the top level only. The sub-menu belongs to its entry in the parent, so the
        // pointer dies with the parent menu.
        static const juce::PopupMenu* findSubMenu (const juce::PopupMenu& menu, const juce::String& name)
        {
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
                if (it.getItem().subMenu != nullptr && it.getItem().text == name)
                    return it.getItem().subMenu.get();

            return nullptr;
        }

        juce::ApplicationCommandManager commandManager;
        TestTarget target;
        juce::StringArray recentNames;
        bool standaloneSelected = false;
        Calls calls;
    };
}

//==============================================================================
TEST_F (MainMenu, HasSixMenusInOrder)
{
    MainMenuModel model (commandManager, handlers());
    EXPECT_EQ (model.getMenuBarNames(),
               juce::StringArray ({ "Project", "Plugins", "Controllers", "View", "Options", "Help" }));

    // The six menus have indexes 0 to 5, so 6 is the first one past the end. An index outside the
    // range gives an empty menu.
    for (int index : { -1, 6, 100 })
        EXPECT_TRUE (model.getMenuForIndex (index, {}).getNumItems() == 0) << index;
}

TEST_F (MainMenu, MenusHoldTheirEntriesInOrder)
{
    MainMenuModel model (commandManager, handlers());

    struct Case { int index; std::vector<std::string> entries; };
    // The order within a row is part of the check. No standalone plugin is selected by default, so
    // menu 1 has no insert entries; 100531 stands in both menu 0 and menu 4.
    const Case cases[] =
    {
        { 0, { "cmd 100010", "---", "cmd 100011", "cmd 100014", "sub Recent Projects", "---",
               "cmd 100012", "cmd 100013", "cmd 100017", "cmd 100016", "---", "cmd 100531", "cmd 100015" } },
        { 1, { "item 10 Add Plugin", "cmd 100700", "cmd 100701" } },
        { 2, { "cmd 100501", "cmd 100502" } },
        { 3, { "sub Plugin Editors", "cmd 100560", "cmd 100562", "cmd 100561", "cmd 100564", "cmd 100565", "---",
               "cmd 101001", "cmd 101003", "cmd 101004", "cmd 101002", "---", "cmd 100499" } },
        { 4, { "cmd 100510", "cmd 100500", "cmd 100530", "cmd 100531", "cmd 100540" } },
        { 5, { "item 1001 About Corvane 2" } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        EXPECT_EQ (describe (model.getMenuForIndex (c.index, model.getMenuBarNames()[c.index])), c.entries);
    }

    auto view = model.getMenuForIndex (3, "View");
    // The table above sees this sub-menu as a single line, so its entries are compared separately.
    auto* editors = findSubMenu (view, "Plugin Editors");
    ASSERT_NE (editors, nullptr);
    EXPECT_EQ (describe (*editors),
               (std::vector<std::string> { "cmd 100550", "cmd 100551", "cmd 100552", "cmd 100553" }));
}

TEST_F (MainMenu, CommandItemsShowNameKeyAndTickFromTheCommandManager)
{
    MainMenuModel model (commandManager, handlers());

    // Set before the menu is built, because ticks are fixed at that moment. Mode 4 ticks Wire
    // View, and the kiosk flag ticks Full Screen.
    target.states.viewMode = 4;
    target.states.isKioskMode = true;
    auto view = model.getMenuForIndex (3, "View");

    struct Case { int id; const char* text; const char* key; bool ticked; };
    const Case cases[] =
    {
        { 0x101001, "Chains",        "F5", false },
        { 0x101002, "Live Cue List", "F6", false },
        { 0x101003, "Patch View",    "F7", false },
        { 0x101004, "Wire View",     "F8", true },
        { 0x100499, "Full Screen",   "ctrl + alt + F", true },
        { 0x100560, "Navigator",     "", false },
    };

    for (auto c : cases)
    {
        SCOPED_TRACE (c.text);
        auto* item = findItem (view, c.id);
        ASSERT_NE (item, nullptr);
        EXPECT_EQ (item->text, juce::String (c.text));
        EXPECT_TRUE (item->isEnabled);
        EXPECT_EQ (item->isTicked, c.ticked);
        EXPECT_EQ (item->commandManager, &commandManager);

        // The key is not part of the item's text: it is looked up in the manager's mappings, where
        // registering a command has already put its default keys. An empty key in the table means
        // that none is assigned.
        auto keys = commandManager.getKeyMappings()->getKeyPressesAssignedToCommand (c.id);
        EXPECT_EQ (keys.isEmpty() ? juce::String() : keys.getFirst().getTextDescription(), juce::String (c.key));
    }

    // Ticks follow the state each time the menu is built.
    target.states.viewMode = 1;
    // A built menu is a snapshot, so the new mode shows only in a menu fetched again.
    view = model.getMenuForIndex (3, "View");
    EXPECT_TRUE (findItem (view, 0x101001)->isTicked);
    EXPECT_FALSE (findItem (view, 0x101004)->isTicked);
}

TEST_F (MainMenu, ACommandWithoutTargetIsDisabled)
{
    // The command stays registered, so its entry is still there, but nothing can perform it any
    // more.
    commandManager.setFirstCommandTarget (nullptr);
    MainMenuModel model (commandManager, handlers());

    auto project = model.getMenuForIndex (0, "Project");
    auto* item = findItem (project, 0x100010);
    ASSERT_NE (item, nullptr);
    EXPECT_FALSE (item->isEnabled);
}

TEST_F (MainMenu, PluginsMenuOffersInsertItemsOnlyBesideAStandalonePlugin)
{
    MainMenuModel model (commandManager, handlers());

    // The model asks its handler on each build, so one model gives both forms of the menu.
    standaloneSelected = true;
    EXPECT_EQ (describe (model.getMenuForIndex (1, "Plugins")),
               (std::vector<std::string> { "item 10 Add Plugin", "item 11 Add Plugin Before Selected",
                                           "item 12 Add Plugin After Selected", "cmd 100700", "cmd 100701" }));

    standaloneSelected = false;
    EXPECT_EQ (describe (model.getMenuForIndex (1, "Plugins")),
               (std::vector<std::string> { "item 10 Add Plugin", "cmd 100700", "cmd 100701" }));

    // Without a handler to ask, the answer counts as no: the three entries are Add Plugin and the
    // two commands.
    MainMenuModel withoutHandlers (commandManager, {});
    EXPECT_EQ (describe (withoutHandlers.getMenuForIndex (1, "Plugins")).size(), 3u);
}

TEST_F (MainMenu, RecentProjectsSubMenuListsTheNamesGiven)
{
    MainMenuModel model (commandManager, handlers());

    // Recent entries take ids from 100 up in list order, so the index is the id minus 100: the
    // third name, at index 2, has id 102.
    recentNames = { "Tour 2026", "Rehearsal", "Tour 2026 backup" };
    auto project = model.getMenuForIndex (0, "Project");
    auto* recent = findSubMenu (project, "Recent Projects");
    ASSERT_NE (recent, nullptr);
    EXPECT_EQ (describe (*recent),
               (std::vector<std::string> { "item 100 Tour 2026", "item 101 Rehearsal", "item 102 Tour 2026 backup" }));

    for (int id : { 100, 101, 102 })
    {
        auto* item = findItem (*recent, id);
        EXPECT_TRUE (item->isEnabled);
        EXPECT_FALSE (item->isTicked);
    }

    // An empty list still gives an enabled sub-menu.
    recentNames.clear();
    // Replacing the project menu destroys the sub-menu found before, so it has to be looked up
    // again.
    project = model.getMenuForIndex (0, "Project");
    recent = findSubMenu (project, "Recent Projects");
    ASSERT_NE (recent, nullptr);
    EXPECT_EQ (recent->getNumItems(), 0);

    for (juce::PopupMenu::MenuItemIterator it (project); it.next();)
    {
        if (it.getItem().subMenu != nullptr)
        {
            // PopupMenu's addSubMenu disables an empty sub-menu that has no id of its own, so
            // adding the recent list that way would fail here.
            EXPECT_TRUE (it.getItem().isEnabled);
        }
    }
}

TEST_F (MainMenu, RecentProjectsFromFilesShowTheNameWithoutFolderAndExtension)
{
    auto root = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // The files need not exist, as only their names are used. Just the last extension goes:
    // Spare.v2.rack2 becomes Spare.v2.
    auto menu = MainMenuModel::createRecentProjectsMenu (juce::Array<juce::File> {
        root.getChildFile ("shows/Main Show.rack2"), root.getChildFile ("Spare.v2.rack2") });

    EXPECT_EQ (describe (menu), (std::vector<std::string> { "item 100 Main Show", "item 101 Spare.v2" }));
}

TEST_F (MainMenu, PlainItemsReachTheirHandlersAndNothingElseDoes)
{
    MainMenuModel model (commandManager, handlers());

    // Ids 100 to 129 stand for indexes 0 to 29, and only in menu 0. The list of names is empty in
    // this test, yet 129 still reaches the handler: the fixed range decides, not the number of
    // names.
    model.menuItemSelected (100, 0);
    model.menuItemSelected (103, 0);
    model.menuItemSelected (129, 0);
    model.menuItemSelected (130, 0);     // beyond the recent items
    model.menuItemSelected (99, 0);
    model.menuItemSelected (101, 1);     // a recent id in the wrong menu
    EXPECT_EQ (calls.recent, (juce::Array<int> { 0, 3, 29 }));

    // Each id counts only in its own menu, so 10 from menu 0 and 11 from menu 3 are ignored and
    // the three counts stay at 1.
    model.menuItemSelected (10, 1);
    model.menuItemSelected (11, 1);
    model.menuItemSelected (12, 1);
    model.menuItemSelected (10, 0);
    model.menuItemSelected (11, 3);
    EXPECT_EQ (calls.addPlugin, 1);
    EXPECT_EQ (calls.before, 1);
    EXPECT_EQ (calls.after, 1);

    model.menuItemSelected (1001, 5);
    model.menuItemSelected (1001, 4);
    EXPECT_EQ (calls.about, 1);

    // Command items have already been invoked by the menu itself.
    for (int index = 0; index < 6; ++index)
        model.menuItemSelected (0x100010, index);

    // The six calls with a command id must change nothing; a model that acted on them would run
    // the command a second time. The four plain calls are one each for add, before, after and
    // about.
    EXPECT_TRUE (target.performed.isEmpty());
    EXPECT_EQ (calls.recent.size(), 3);
    EXPECT_EQ (calls.addPlugin + calls.before + calls.after + calls.about, 4);

    // Calling an empty std::function throws, so this passes only if the model checks each handler
    // before using it.
    MainMenuModel withoutHandlers (commandManager, {});
    for (auto [item, index] : { std::pair { 100, 0 }, { 10, 1 }, { 11, 1 }, { 12, 1 }, { 1001, 5 } })
        withoutHandlers.menuItemSelected (item, index);
}

TEST_F (MainMenu, RefreshesWhenTheCommandsChange)
{
    struct Listener : juce::MenuBarModel::Listener
    {
        int changes = 0;
        void menuBarItemsChanged (juce::MenuBarModel*) override    { ++changes; }
        void menuCommandInvoked (juce::MenuBarModel*, const juce::ApplicationCommandTarget::InvocationInfo&) override {}
    } listener;

    MainMenuModel model (commandManager, handlers());
    model.addListener (&listener);

    commandManager.commandStatusChanged();

    // The refresh is an asynchronous update: let the message loop deliver it.
    for (int i = 0; i < 100 && listener.changes == 0; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    // Triggers that are pending together collapse into one asynchronous update, so a single call
    // is expected.
    EXPECT_EQ (listener.changes, 1);

    model.removeListener (&listener);
}

TEST_F (MainMenu, KeysAndCommandsWorkThroughTheManager)
{
    commandManager.getKeyMappings()->resetToDefaultMappings();
    auto* mappings = commandManager.getKeyMappings();

    // The modifiers are part of the key: Escape alone and Shift+Escape belong to two different
    // commands.
    EXPECT_EQ (mappings->findCommandForKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)), 0x100498);
    EXPECT_EQ (mappings->findCommandForKeyPress (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)), 0x101301);
    EXPECT_EQ (mappings->findCommandForKeyPress (juce::KeyPress (juce::KeyPress::F7Key)), 0x101003);

    // Passing false invokes synchronously, so the result can be read without pumping the loop. The
    // second id, 0x100563, is refused and leaves no trace in the performed list.
    EXPECT_TRUE (commandManager.invokeDirectly (0x101003, false));
    EXPECT_FALSE (commandManager.invokeDirectly (0x100563, false));
    EXPECT_EQ (target.performed, (juce::Array<juce::CommandID> { 0x101003 }));
}

TEST_F (MainMenu, KeyPressesInAWindowRunTheirCommands)
{
    commandManager.getKeyMappings()->resetToDefaultMappings();

    // The main window listens to the key mappings the same way.
    juce::Component window;
    window.addKeyListener (commandManager.getKeyMappings());

    // Hands the key straight to the mappings, as the window's listener would get it, and returns
    // the commands it ran. The list is cleared first, so it holds this key's command alone; if
    // nothing runs within 100 turns of 5 ms, the empty list fails the caller's comparison.
    auto press = [&] (const juce::KeyPress& key)
    {
        target.performed.clear();
        EXPECT_TRUE (commandManager.getKeyMappings()->keyPressed (key, &window));

        // Key presses invoke their command asynchronously.
        for (int i = 0; i < 100 && target.performed.isEmpty(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        return target.performed;
    };

    using Ids = juce::Array<juce::CommandID>;
    EXPECT_EQ (press (juce::KeyPress (juce::KeyPress::escapeKey)), Ids { 0x100498 });
    EXPECT_EQ (press (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)), Ids { 0x101301 });
    EXPECT_EQ (press (juce::KeyPress ('n', juce::ModifierKeys::ctrlModifier, 0)), Ids { 0x100010 });

    MainMenuModel model (commandManager, handlers());

    struct Case { int key; int command; };
    for (auto c : { Case { juce::KeyPress::F5Key, 0x101001 }, Case { juce::KeyPress::F6Key, 0x101002 },
                    Case { juce::KeyPress::F7Key, 0x101003 }, Case { juce::KeyPress::F8Key, 0x101004 } })
    {
        SCOPED_TRACE (c.command);
        // Running the command stores its view mode in the target's state, which the menu built
        // next reads for its ticks.
        EXPECT_EQ (press (juce::KeyPress (c.key)), Ids { c.command });

        auto view = model.getMenuForIndex (3, "View");
        // The four views exclude one another: after F7 only 0x101003 is ticked, and the tick from
        // F6 is gone.
        for (int id = 0x101001; id <= 0x101004; ++id)
            EXPECT_EQ (findItem (view, id)->isTicked, id == c.command);
    }

    window.removeKeyListener (commandManager.getKeyMappings());
}

//==============================================================================
#if CORVANE_HAVE_TEST_PLUGINS
TEST (MainMenuSelection, OnlyAPluginOutsideAChainCountsAsStandalone)
{
    // No selection counts as no standalone plugin, so the caller need not check for null first.
    EXPECT_FALSE (MainMenuModel::isStandalonePlugin (nullptr));

    juce::String error;
    auto instance = TestPluginFormats::loadInstance ("VST3", TestPluginPaths::gainVst3, 44100.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;

    // The container takes over the loaded instance and starts outside any chain.
    PluginContainer plugin (std::move (instance), nullptr);
    EXPECT_TRUE (MainMenuModel::isStandalonePlugin (&plugin));

    // The same container changes its answer, so the chain flag decides and not the plugin itself.
    plugin.setInChain (true);
    EXPECT_FALSE (MainMenuModel::isStandalonePlugin (&plugin));
}
#endif
