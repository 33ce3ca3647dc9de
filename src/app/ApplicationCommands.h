#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/CommandIDs.h"

#include <functional>
#include <optional>
#include <vector>

/** The program's command table: names, descriptions, categories and default keys of
    the commands that the main window and the main content component own, which of
    the two executes each id, and which ids show a tick for what state.

    The command targets delegate to it, so that the key-mapping editor, the menus,
    "KeyCommands.xml" and controller assignments all see the same texts. Plain data
    and pure functions; message thread in practice, but nothing here is shared.
*/
struct ApplicationCommands
{
    /** The command target whose perform() executes an id. */
    enum class Owner
    {
        none,
        applicationWindow,
        uiComponent
    };

    /** One row of the table. A key code of 0 means no default key. */
    struct Entry
    {
        juce::CommandID id;
        const char* shortName;
        const char* description;
        const char* category;
        int keyCode;
        int modifiers;
        Owner owner;
        int flags = 0;

        juce::KeyPress getDefaultKey() const    { return keyCode != 0 ? juce::KeyPress (keyCode, modifiers, 0) : juce::KeyPress(); }
    };

    /** Every row, in table order. */
    static const std::vector<Entry>& getTable();

    /** The row of that id, or nullptr for ids the table does not hold. */
    static const Entry* findEntry (juce::CommandID id);

    static Owner getOwner (juce::CommandID id);

    /** Sets name, description, category and flags of a table id and adds its default
        key press; any other id leaves the info untouched. */
    static void fillCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info);

    //==============================================================================
    /** Appends the main window's ids, in the order they are registered. */
    static void addApplicationWindowCommands (juce::Array<juce::CommandID>& commands);

    /** Appends the main content component's own ids, in the order they are
        registered (the plug-in window manager's and workspace manager's follow). */
    static void addUiComponentCommands (juce::Array<juce::CommandID>& commands);

    /** The application object's only command, the framework's standard quit, which
        its default getAllCommands already offers. */
    static void addApplicationObjectCommands (juce::Array<juce::CommandID>& commands);

    //==============================================================================
    /** What the tick marks of the main content component's commands show. */
    struct CommandStates
    {
        bool isKioskMode = false;             // main window full screen
        bool isTransportPlaying = false;
        bool isMidiClockSyncOn = false;
        int viewMode = 1;                     // 1 Chains, 2 Live Cue List, 3 Patch, 4 Wire
        bool isLearnModeOn = false;           // controller manager's quick assign

        /** True when the dock panel of that name ("Audio", "MIDI", ...) is visible;
            when empty, no panel counts as visible. */
        std::function<bool (const juce::String& panelName)> isPanelVisible;
    };

    /** Whether the id is ticked in that state, or nullopt for ids without a tick. */
    static std::optional<bool> getTickState (juce::CommandID id, const CommandStates& states);

    /** Sets or clears the info's ticked flag for ids that have a tick; others untouched. */
    static void applyTickState (juce::CommandID id, juce::ApplicationCommandInfo& info,
                                const CommandStates& states);

    /** fillCommandInfo followed by applyTickState: the main content component's own
        part of getCommandInfo. */
    static void fillUiComponentCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info,
                                            const CommandStates& states);

    //==============================================================================
    /** The dock panel a panel command toggles ("Audio", "MIDI", "Plugin Snapshots",
        "Plugin Presets", "Navigator", "Cue Lists", "Global Snapshots",
        "Transport & Tempo", "Workspaces"); empty for other ids. */
    static juce::String getPanelNameForCommand (juce::CommandID id);

    /** The view mode 1 to 4 a view-mode command shows; 0 for other ids. */
    static int getViewModeForCommand (juce::CommandID id);
};
