#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class QvProcessorBase;

/** The main window's menu bar: "Project", "Plugins", "Controllers", "View",
    "Options" and "Help". Command items come from the command manager, so they show
    each command's name, its current key and its tick state, and invoke the command
    themselves; the few plain items (recent projects, adding plug-ins, the About box)
    go to the handlers its owner supplies.

    It watches the command manager, so the menu bar refreshes when commands or their
    states change. Needs no window: a test gives it a command manager and handlers.
    Message thread.
*/
class MainMenuModel : public juce::MenuBarModel
{
public:
    /** What the plain items need from the rest of the program. Empty functions mean
        "nothing" (no recent projects, no insert items, no action). */
    struct Handlers
    {
        std::function<juce::StringArray()> getRecentProjectNames;  // already pruned of missing files
        std::function<bool()> canInsertBesideSelectedPlugin;       // first selected is a stand-alone plug-in
        std::function<void (int recentIndex)> openRecentProject;
        std::function<void()> addPlugin;
        std::function<void()> addPluginBeforeSelected;
        std::function<void()> addPluginAfterSelected;
        std::function<void()> showAboutBox;
    };

    /** Ids of the plain items; command items use their command ids. */
    enum ItemIds
    {
        addPluginItem             = 10,
        addPluginBeforeItem       = 11,
        addPluginAfterItem        = 12,
        firstRecentProjectItem    = 100,
        lastRecentProjectItem     = 129,
        aboutItem                 = 1001
    };

    enum MenuIndex
    {
        projectMenu = 0,
        pluginsMenu,
        controllersMenu,
        viewMenu,
        optionsMenu,
        helpMenu
    };

    MainMenuModel (juce::ApplicationCommandManager& commandManager, Handlers handlers);
    ~MainMenuModel() override;

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;

    /** One enabled item per name, with the ids 100 + index. */
    static juce::PopupMenu createRecentProjectsMenu (const juce::StringArray& projectNames);

    /** The same from the files themselves: each item reads the file's name without
        folder and extension. */
    static juce::PopupMenu createRecentProjectsMenu (const juce::Array<juce::File>& projectFiles);

    /** True for a plug-in container that is a graph node of its own, not a chain
        member: the case in which "Add Plugin Before/After Selected" are offered. */
    static bool isStandalonePlugin (const QvProcessorBase* processor);

private:
    juce::ApplicationCommandManager& commandManager;
    Handlers handlers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainMenuModel)
};
