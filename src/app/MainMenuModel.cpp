/*
 * Builds the menus afresh each time the framework asks for one and routes the choice of a plain
 * item to the owner's handlers. Command items are filled in and invoked through the command
 * manager, so menuItemSelected acts only on the plain item ids. A menu is known by its position
 * alone: the names, the switch in getMenuForIndex and the one in menuItemSelected have to agree on
 * it. The command manager is held by reference and must outlive the model.
 */
#include "app/MainMenuModel.h"

#include "app/CommandIDs.h"
#include "engine/PluginContainer.h"

MainMenuModel::MainMenuModel (juce::ApplicationCommandManager& manager, Handlers h)
    : commandManager (manager), handlers (std::move (h))
{
    // Watching registers this model as a listener of the manager; the destructor has to take it
    // off again, or the manager would go on calling a destroyed object.
    setApplicationCommandManagerToWatch (&commandManager);
}

MainMenuModel::~MainMenuModel()
{
    setApplicationCommandManagerToWatch (nullptr);
}

juce::StringArray MainMenuModel::getMenuBarNames()
{
    // The order must match MenuIndex, because the framework passes back only the position: "Help"
    // comes last here, so it arrives as 5, which is helpMenu.
    return { TRANS ("Project"), TRANS ("Plugins"), TRANS ("Controllers"),
             TRANS ("View"), TRANS ("Options"), TRANS ("Help") };
}

juce::PopupMenu MainMenuModel::getMenuForIndex (int topLevelMenuIndex, const juce::String&)
{
    using namespace CommandIDs;

    juce::PopupMenu menu;
    auto* cm = &commandManager;

    switch (topLevelMenuIndex)
    {
        case projectMenu:
        {
            menu.addCommandItem (cm, newProject);
            menu.addSeparator();
            menu.addCommandItem (cm, openProject);
            menu.addCommandItem (cm, closeProject);

            // Fetched at each opening, so the list is current without anyone telling the menu.
            // Without a handler the sub-menu is simply empty.
            auto names = handlers.getRecentProjectNames != nullptr ? handlers.getRecentProjectNames()
                                                                   : juce::StringArray();

            // Built by hand: addSubMenu() would disable the sub-menu while it is empty.
            juce::PopupMenu::Item recent (TRANS ("Recent Projects"));
            recent.subMenu = std::make_unique<juce::PopupMenu> (createRecentProjectsMenu (names));
            recent.isEnabled = true;
            menu.addItem (std::move (recent));
            menu.addSeparator();
            menu.addCommandItem (cm, saveProject);
            menu.addCommandItem (cm, saveProjectAs);
            menu.addCommandItem (cm, saveAsTemplate);
            menu.addCommandItem (cm, renameProject);
            menu.addSeparator();
            menu.addCommandItem (cm, projectOptions);
            menu.addCommandItem (cm, exitApplication);
            break;
        }

        case pluginsMenu:
            menu.addItem (addPluginItem, TRANS ("Add Plugin"));

            // Asked while the menu is being built, so the two insert items follow the selection at
            // that moment. They are left out, not greyed, when the handler is missing or says no.
            if (handlers.canInsertBesideSelectedPlugin != nullptr && handlers.canInsertBesideSelectedPlugin())
            {
                menu.addItem (addPluginBeforeItem, TRANS ("Add Plugin Before Selected"));
                menu.addItem (addPluginAfterItem, TRANS ("Add Plugin After Selected"));
            }

            menu.addCommandItem (cm, duplicateSelectedPlugin);
            menu.addCommandItem (cm, removeSelectedPlugin);
            break;

        case controllersMenu:
            menu.addCommandItem (cm, editControllers);
            menu.addCommandItem (cm, mapControllers);
            break;

        case viewMenu:
        {
            juce::PopupMenu editors;
            editors.addCommandItem (cm, pluginAudioRoutingPanel);
            editors.addCommandItem (cm, pluginMidiPanel);
            editors.addCommandItem (cm, pluginSnapshotPanel);
            editors.addCommandItem (cm, pluginPresetListPanel);
            menu.addSubMenu (TRANS ("Plugin Editors"), editors);

            menu.addCommandItem (cm, navigatorPanel);
            menu.addCommandItem (cm, globalSnapshotsPanel);
            menu.addCommandItem (cm, cueListPanel);
            menu.addCommandItem (cm, transportPanel);
            menu.addCommandItem (cm, workspacePanel);
            menu.addSeparator();
            menu.addCommandItem (cm, viewChains);
            menu.addCommandItem (cm, viewPatchGrid);
            menu.addCommandItem (cm, viewWire);
            menu.addCommandItem (cm, viewLiveCueList);
            menu.addSeparator();
            menu.addCommandItem (cm, fullScreen);
            break;
        }

        case optionsMenu:
            menu.addCommandItem (cm, audioMidiOptions);
            menu.addCommandItem (cm, pluginManager);
            menu.addCommandItem (cm, programOptions);
            // The same command also stands in the Project menu; both items share one id and so one
            // state and one action.
            menu.addCommandItem (cm, projectOptions);
            menu.addCommandItem (cm, keyboardShortcuts);
            break;

        case helpMenu:
            menu.addItem (aboutItem, TRANS ("About Corvane 2"));
            break;

        default:
            break;
    }

    return menu;
}

void MainMenuModel::menuItemSelected (int menuItemID, int topLevelMenuIndex)
{
    // Command items arrive here too, after the menu has invoked them: ignore them.
    auto call = [] (const std::function<void()>& f) { if (f != nullptr) f(); };

    // The menu is looked at before the id, so an id only has to be unambiguous within its own
    // menu.
    switch (topLevelMenuIndex)
    {
        case projectMenu:
            // The range test keeps out the command ids that share this menu. The handler gets an
            // index into the list of names: id 103 becomes 103 - 100 = 3, the fourth name.
            if (menuItemID >= firstRecentProjectItem && menuItemID <= lastRecentProjectItem
                 && handlers.openRecentProject != nullptr)
                handlers.openRecentProject (menuItemID - firstRecentProjectItem);
            break;

        case pluginsMenu:
            if (menuItemID == addPluginItem)             call (handlers.addPlugin);
            else if (menuItemID == addPluginBeforeItem)  call (handlers.addPluginBeforeSelected);
            else if (menuItemID == addPluginAfterItem)   call (handlers.addPluginAfterSelected);
            break;

        case helpMenu:
            if (menuItemID == aboutItem)
                call (handlers.showAboutBox);
            break;

        default:
            break;
    }
}

//==============================================================================
juce::PopupMenu MainMenuModel::createRecentProjectsMenu (const juce::StringArray& projectNames)
{
    juce::PopupMenu menu;

    // The last two arguments mean enabled and not ticked. The index is carried in the id, so the
    // names must be in the order the handler of openRecentProject counts in.
    for (int i = 0; i < projectNames.size(); ++i)
        menu.addItem (firstRecentProjectItem + i, projectNames[i], true, false);

    return menu;
}

juce::PopupMenu MainMenuModel::createRecentProjectsMenu (const juce::Array<juce::File>& projectFiles)
{
    juce::StringArray names;

    for (auto& f : projectFiles)
        names.add (f.getFileNameWithoutExtension());

    return createRecentProjectsMenu (names);
}

bool MainMenuModel::isStandalonePlugin (const QvProcessorBase* processor)
{
    // The cast gives null for a null processor as well as for one of another kind, so both answer
    // false.
    auto* plugin = dynamic_cast<const PluginContainer*> (processor);
    return plugin != nullptr && ! plugin->isInChain();
}
