/*
 * Compares the program's command table with a second copy kept here: texts, default keys, owners
 * and the order in which the targets list their ids. The rows of expectedTable drive the checks of
 * fillCommandInfo and getOwner, and the id lists are tested against them as sets too. The
 * CommandTicks tests fill a CommandStates by hand and look at which commands show a tick for it,
 * so no running program is needed. A new command needs a row here, a place in an expected id list
 * and, if it can be ticked, a higher tick count.
 */
#include <gtest/gtest.h>

#include "app/ApplicationCommands.h"

#include <set>

namespace
{
    // The modifier flags as plain ints, so a row can join them with | and be compared directly
    // with getRawFlags.
    constexpr int ctrl  = juce::ModifierKeys::ctrlModifier;
    constexpr int shift = juce::ModifierKeys::shiftModifier;
    constexpr int alt   = juce::ModifierKeys::altModifier;

    // Which list must hold a command: window for addApplicationWindowCommands, ui for
    // addUiComponentCommands.
    enum class Target { window, ui };

    // What the program must give for one command. A row with a key code expects exactly one
    // default key press; a row with 0 expects none, and its modifiers are 0 as well.
    struct Row
    {
        int id;
        const char* name;
        const char* description;
        const char* category;
        int keyCode;     // 0: no default key
        // Compared as the complete set of flags: 0x100013 has ctrl | shift, so a key press with
        // ctrl alone would fail.
        int modifiers;
        Target owner;
    };

    // Written out independently of the table in the program.
    const Row expectedTable[] =
    {
        { 0x100010, "New Project", "Close current project and create a new empty project", "Project", 'n', ctrl, Target::window },
        { 0x100011, "Open Project", "Close current project and open a saved project", "Project", 'o', ctrl, Target::window },
        { 0x100012, "Save Project", "Save the current project to file", "Project", 's', ctrl, Target::window },
        { 0x100013, "Save As", "Save the current project to a new file", "Project", 's', ctrl | shift, Target::window },
        { 0x100014, "Close Project", "Close current project and create a new empty project", "Project", 0, 0, Target::window },
        { 0x100015, "Exit", "Exit the application", "General", 0, 0, Target::window },
        { 0x100016, "Rename Project", "Rename the project (And the project file)", "Project", 0, 0, Target::window },
        { 0x100017, "Save As Template", "Save the current project as a new template", "Project", 0, 0, Target::window },
        { 0x100498, "MIDI Panic", "Send note-off message to all midi inputs on all midi channels", "General", juce::KeyPress::escapeKey, 0, Target::ui },
        { 0x100499, "Full Screen", "Make the application full screen", "View", 'f', ctrl | alt, Target::ui },
        { 0x100500, "Plugin Manager", "Manage the list of installed plugins", "Options", 0, 0, Target::ui },
        { 0x100501, "Edit Controllers", "Create and edit hardware controllers", "Controllers", 0, 0, Target::ui },
        { 0x100502, "Map Controllers", "Map Controls to parameters", "Controllers", 0, 0, Target::ui },
        { 0x100510, "Audio & Midi Options", "Change the audio or MIDI settings", "Options", 'm', ctrl, Target::ui },
        { 0x100530, "Program Options", "Change the global program settings", "Options", 0, 0, Target::ui },
        { 0x100531, "Project Options", "Change settings related to this project", "Options", 0, 0, Target::ui },
        { 0x100540, "Keyboard Shortcuts", "Keyboard Shortcuts", "Options", 0, 0, Target::ui },
        { 0x100550, "Plugin Audio Routing", "Plugin Audio Routing Panel", "View", 0, 0, Target::ui },
        { 0x100551, "Plugin Midi Panel", "Plugin's Midi Routing and Options Panel", "View", 0, 0, Target::ui },
        { 0x100552, "Plugin Snapshot Panel", "Plugin Snapshot Panel", "View", 0, 0, Target::ui },
        { 0x100553, "Plugin Preset List", "Plugin's List Of Presets", "View", 0, 0, Target::ui },
        { 0x100560, "Navigator", "Navigator Panel", "View", 0, 0, Target::ui },
        { 0x100561, "Cue List Panel", "Overview Of All Cue Lists", "View", 0, 0, Target::ui },
        { 0x100562, "Global Snapshots Panel", "List Of All Global Snapshots", "View", 0, 0, Target::ui },
        { 0x100564, "Transport Panel", "Playback & Tempo Controls", "View", 0, 0, Target::ui },
        { 0x100565, "Workspace Panel", "List Of Workspaces", "View", 0, 0, Target::ui },
        { 0x100700, "Duplicate selected plugin", "Adds a new plugin, copying all settings from the selected plugin", "Selected Plugin", 0, 0, Target::ui },
        { 0x100701, "Remove selected plugin", "Remove the selected plugin from the project", "Selected Plugin", 0, 0, Target::ui },
        { 0x100900, "Start / Stop Transport", "Starts / Stops the host tempo sync. Only affects to sequencer-plugins and other tempo/sync based plugins", "Transport & Tempo", 0, 0, Target::ui },
        { 0x100901, "Return To Zero", "Resets the current time Position to zero, affecting all tempo synced effects", "Transport & Tempo", 0, 0, Target::ui },
        { 0x100902, "Tempo Tap", "Tap along the beat to set the project tempo", "Transport & Tempo", 0, 0, Target::ui },
        { 0x100903, "Midi Clock Sync On/Off", "Turns MIDI Clock sync on or off. When Clock Sync is active the project tempo will mach that of the incoming clock signal", "Transport & Tempo", 0, 0, Target::ui },
        { 0x101001, "Chains", "Chain View", "View Modes", juce::KeyPress::F5Key, 0, Target::ui },
        { 0x101002, "Live Cue List", "Live Cue List View", "View Modes", juce::KeyPress::F6Key, 0, Target::ui },
        { 0x101003, "Patch View", "Patch Grid View", "View Modes", juce::KeyPress::F7Key, 0, Target::ui },
        { 0x101004, "Wire View", "Wire View", "View Modes", juce::KeyPress::F8Key, 0, Target::ui },
        { 0x101100, "Add New Chain", "Add a new chain to the project", "Chains", 'c', ctrl, Target::ui },
        { 0x101200, "Add New Global Snapshot", "Add a new Global Snapshot to the project", "Global Snapshots", 'g', ctrl, Target::ui },
        { 0x101201, "Update Active Global Snapshot", "Updates the global snapshot that was last loaded", "Global Snapshots", 'u', ctrl | shift, Target::ui },
        { 0x101300, "Fire Next Cue", "Run the next cue in the armed list", "Cue Lists", 0, 0, Target::ui },
        { 0x101301, "Stop All Audio Cues", "Stop all running Audio Cues (Panic)", "Cue Lists", juce::KeyPress::escapeKey, shift, Target::ui },
        { 0x101302, "Step Up", "Step Up", "Cue Lists", juce::KeyPress::upKey, alt, Target::ui },
        { 0x101303, "Step Down", "Step Down", "Cue Lists", juce::KeyPress::downKey, alt, Target::ui },
        { 0x101304, "Fire Previous Cue", "Fire the cue above the current", "Cue Lists", 0, 0, Target::ui },
        { 0x101305, "Go to top", "Set the first cue in list as 'Next'", "Cue Lists", 0, 0, Target::ui },
        { 0x101400, "Quick Assign", "Enter Quick-Assign-mode to map hardware controllers", "Controllers", 'a', ctrl, Target::ui },
        { 0x101500, "Zoom In Wire View", "Zoom In Wire View", "View Modes", 0, 0, Target::ui },
        { 0x101501, "Zoom Out Wire View", "Zoom Out Wire View", "View Modes", 0, 0, Target::ui },
    };

    // Starts from an info that holds nothing but the id, so the texts and keys a test sees were
    // put there by fillCommandInfo.
    juce::ApplicationCommandInfo infoFor (juce::CommandID id)
    {
        juce::ApplicationCommandInfo info (id);
        ApplicationCommands::fillCommandInfo (id, info);
        return info;
    }

    // The add functions append to the caller's array, which lets one target collect several lists.
    // Starting from an empty array gives this list alone, in the order of registration.
    juce::Array<juce::CommandID> windowCommands()
    {
        juce::Array<juce::CommandID> ids;
        ApplicationCommands::addApplicationWindowCommands (ids);
        return ids;
    }

    juce::Array<juce::CommandID> uiCommands()
    {
        juce::Array<juce::CommandID> ids;
        ApplicationCommands::addUiComponentCommands (ids);
        return ids;
    }
}

//==============================================================================
TEST (CommandTable, FillsEveryCommandAsTheTableGivesIt)
{
    for (auto& row : expectedTable)
    {
        // Gives the id in hex for the failure message; as a plain int, 0x100010 would show as
        // 1048592.
        SCOPED_TRACE (juce::String::toHexString (row.id).toStdString() + " " + row.name);
        auto info = infoFor (row.id);

        EXPECT_EQ (info.commandID, row.id);
        EXPECT_EQ (info.shortName, juce::String (row.name));
        EXPECT_EQ (info.description, juce::String (row.description));
        EXPECT_EQ (info.categoryName, juce::String (row.category));
        // The plain table sets no flags. Ticks depend on the program's state and come from
        // fillUiComponentCommandInfo.
        EXPECT_EQ (info.flags, 0);

        if (row.keyCode == 0)
        {
            EXPECT_TRUE (info.defaultKeypresses.isEmpty());
        }
        else
        {
            // Asserted before getFirst, because an empty array would hand back a default KeyPress
            // and the lines after it would report misleading differences.
            ASSERT_EQ (info.defaultKeypresses.size(), 1);
            auto key = info.defaultKeypresses.getFirst();
            EXPECT_EQ (key.getKeyCode(), row.keyCode);
            EXPECT_EQ (key.getModifiers().getRawFlags(), row.modifiers);
            // JUCE leaves the text character out of a key comparison when one side has 0, so the
            // shortcut matches by key code and modifiers, whatever character the keyboard sends
            // along.
            EXPECT_EQ (key.getTextCharacter(), (juce::juce_wchar) 0);
        }
    }

    // The loop goes by the rows of this file, so an extra command in the program's table would
    // slip through it. Comparing the sizes catches that.
    EXPECT_EQ (ApplicationCommands::getTable().size(), std::size (expectedTable));
}

TEST (CommandTable, LeavesOtherIdsUntouched)
{
    // Ids close to the table's and unlike them: 0x100563 falls in the gap between 0x100562 and
    // 0x100564, so a lookup by range would fail on it. 0x1001 is listed by the application object,
    // yet it has no table entry and gets no owner here.
    for (int id : { 0x100563, 0x1001, 0x100570, 0x100600, 0x1001650, 0, -1 })
    {
        SCOPED_TRACE (id);
        juce::ApplicationCommandInfo info (id);
        // Filled beforehand with values of its own, a flag and a key, so that a write by
        // fillCommandInfo shows, even one that merely empties a field.
        info.setInfo ("keep", "kept", "mine", juce::ApplicationCommandInfo::isDisabled);
        info.addDefaultKeypress ('k', juce::ModifierKeys::ctrlModifier);

        ApplicationCommands::fillCommandInfo (id, info);

        EXPECT_EQ (info.shortName, juce::String ("keep"));
        EXPECT_EQ (info.description, juce::String ("kept"));
        EXPECT_EQ (info.categoryName, juce::String ("mine"));
        EXPECT_EQ (info.flags, (int) juce::ApplicationCommandInfo::isDisabled);
        // Still one: clearing the keys would give 0, and adding a default to the existing key
        // would give 2.
        EXPECT_EQ (info.defaultKeypresses.size(), 1);
        EXPECT_EQ (ApplicationCommands::getOwner (id), ApplicationCommands::Owner::none);
    }
}

// Saved key mapping files name a command by its number. If one of these constants moved, a user's
// stored key would lose its command or land on a different one.
TEST (CommandTable, NamedIdsHaveTheirNumbers)
{
    EXPECT_EQ (CommandIDs::newProject, 0x100010);
    EXPECT_EQ (CommandIDs::exitApplication, 0x100015);
    EXPECT_EQ (CommandIDs::saveAsTemplate, 0x100017);
    EXPECT_EQ (CommandIDs::midiPanic, 0x100498);
    EXPECT_EQ (CommandIDs::transportPanel, 0x100564);
    EXPECT_EQ (CommandIDs::viewWire, 0x101004);
    EXPECT_EQ (CommandIDs::stopAllAudioCues, 0x101301);
    EXPECT_EQ (CommandIDs::quickAssign, 0x101400);
    EXPECT_EQ (CommandIDs::zoomOutWireView, 0x101501);
}

//==============================================================================
TEST (CommandTargets, ListTheirIdsInRegistrationOrder)
{
    // The order is checked along with the content, and it is not numeric: Exit comes first, and
    // Save As Template (0x100017) stands before Close Project (0x100014). The eight ids match the
    // eight rows with Target::window.
    juce::Array<juce::CommandID> expectedWindow { 0x100015, 0x100010, 0x100011, 0x100012,
                                                  0x100013, 0x100017, 0x100014, 0x100016 };
    EXPECT_EQ (windowCommands(), expectedWindow);

    // Forty ids, one for each row with Target::ui. This list does not run by number either: the
    // tempo commands start with 0x100902, and 0x100498 comes after the view modes and panels.
    juce::Array<juce::CommandID> expectedUi { 0x100500, 0x100510, 0x100530, 0x100531, 0x100540, 0x100550,
                                              0x100551, 0x100552, 0x100553, 0x100560, 0x100561, 0x100562,
                                              0x100564, 0x100565, 0x100700, 0x100701, 0x100902, 0x100903,
                                              0x100901, 0x100900, 0x101001, 0x101002, 0x101003, 0x101004,
                                              0x101500, 0x101501, 0x101100, 0x101200, 0x101201, 0x100499,
                                              0x100498, 0x100501, 0x100502, 0x101400, 0x101301, 0x101300,
                                              0x101304, 0x101302, 0x101303, 0x101305 };
    EXPECT_EQ (uiCommands(), expectedUi);

    juce::Array<juce::CommandID> app;
    ApplicationCommands::addApplicationObjectCommands (app);
    // The application object has a list of its own with a single id, which is not a row of
    // expectedTable.
    EXPECT_EQ (app, juce::Array<juce::CommandID> { 0x1001 });
}

TEST (CommandTargets, EveryTableIdHasExactlyOneTargetAndItIsItsOwner)
{
    auto window = windowCommands();
    auto ui = uiCommands();
    juce::Array<juce::CommandID> app;
    ApplicationCommands::addApplicationObjectCommands (app);

    // The second part of insert's result is false if the id was there already. One set for all
    // three lists catches an id repeated within a list as well as one shared by two lists.
    std::set<int> listed;
    for (auto* list : { &window, &ui, &app })
        for (auto id : *list)
            EXPECT_TRUE (listed.insert (id).second) << "listed twice: " << std::hex << id;

    // The extra one is 0x1001 from the application object, so 48 rows make 49 ids. With duplicates
    // ruled out above and the rows looked up below, this leaves no place for a listed id that has
    // no row.
    EXPECT_EQ (listed.size(), std::size (expectedTable) + 1);

    for (auto& row : expectedTable)
    {
        SCOPED_TRACE (row.name);
        auto inWindow = window.contains (row.id);
        auto inUi = ui.contains (row.id);
        // Holds when one of the two is true and the other false, so a row found in both lists
        // fails, and so does a row found in neither.
        EXPECT_NE (inWindow, inUi);
        EXPECT_EQ (inWindow, row.owner == Target::window);
        EXPECT_FALSE (app.contains (row.id));

        // The owner is asked for by id alone and has to agree with the lists. If the two drifted
        // apart, a command could be credited to a target that does not offer it.
        EXPECT_EQ (ApplicationCommands::getOwner (row.id),
                   row.owner == Target::window ? ApplicationCommands::Owner::applicationWindow
                                               : ApplicationCommands::Owner::uiComponent);
    }

    // No target lists this id although its neighbours are panel commands, so an entry for it in a
    // saved key mapping file meets no registered command.
    EXPECT_FALSE (listed.count (0x100563));
}

//==============================================================================
TEST (CommandTicks, FollowTheStateGiven)
{
    // Panels are asked for by name, not by id. With these three visible, 0x100551, 0x100564 and
    // 0x100565 are ticked and the other six panel commands are not.
    juce::StringArray visible { "MIDI", "Workspaces", "Transport & Tempo" };

    ApplicationCommands::CommandStates states;
    states.isKioskMode = true;
    states.isTransportPlaying = false;
    states.isMidiClockSyncOn = true;
    // The number is the distance from 0x101000, so mode 3 ticks 0x101003 and leaves the other
    // three view commands without a tick.
    states.viewMode = 3;
    states.isLearnModeOn = true;
    // Holds visible by reference, so the array has to outlive states; it is declared first and
    // goes last.
    states.isPanelVisible = [&] (const juce::String& name) { return visible.contains (name); };

    struct Case { int id; bool ticked; };
    const Case cases[] =
    {
        { 0x100499, true },  { 0x100900, false }, { 0x100903, true },  { 0x101400, true },
        { 0x101001, false }, { 0x101002, false }, { 0x101003, true },  { 0x101004, false },
        { 0x100550, false }, { 0x100551, true },  { 0x100552, false }, { 0x100553, false },
        { 0x100560, false }, { 0x100561, false }, { 0x100562, false }, { 0x100564, true },
        { 0x100565, true },
    };

    for (auto c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString (c.id).toStdString());
        auto tick = ApplicationCommands::getTickState (c.id, states);
        // An empty optional says that the command has no tick at all, which is not the same as a
        // tick that is off. The assert also has to come before the dereference in the next line.
        ASSERT_TRUE (tick.has_value());
        EXPECT_EQ (*tick, c.ticked);

        // A stale tick is cleared, a missing one set.
        juce::ApplicationCommandInfo info (c.id);
        // Starts from the opposite state, so the fill has to act in both directions: 0x100900
        // begins ticked and must end without a tick, 0x100499 the other way round.
        info.setTicked (! c.ticked);
        ApplicationCommands::fillUiComponentCommandInfo (c.id, info, states);
        EXPECT_EQ ((info.flags & juce::ApplicationCommandInfo::isTicked) != 0, c.ticked);
        // With the tick bit masked out, anything left over would be a flag the fill had no reason
        // to touch.
        EXPECT_EQ (info.flags & ~juce::ApplicationCommandInfo::isTicked, 0);
    }
}

TEST (CommandTicks, EachPanelCommandAsksForItsOwnPanel)
{
    struct Case { int id; const char* panel; };
    const Case cases[] =
    {
        { 0x100550, "Audio" }, { 0x100551, "MIDI" }, { 0x100552, "Plugin Snapshots" },
        { 0x100553, "Plugin Presets" }, { 0x100560, "Navigator" }, { 0x100561, "Cue Lists" },
        { 0x100562, "Global Snapshots" }, { 0x100564, "Transport & Tempo" }, { 0x100565, "Workspaces" },
    };

    for (auto c : cases)
    {
        SCOPED_TRACE (c.panel);
        EXPECT_EQ (ApplicationCommands::getPanelNameForCommand (c.id), juce::String (c.panel));

        ApplicationCommands::CommandStates states;
        // One panel is visible per round, and the loop below asks all nine commands about it. Over
        // nine rounds that is 81 checks with a tick on the matching pairs alone, so two commands
        // asking for the same name would be noticed.
        states.isPanelVisible = [&] (const juce::String& name) { return name == c.panel; };

        for (auto other : cases)
            EXPECT_EQ (*ApplicationCommands::getTickState (other.id, states), other.id == c.id);
    }

    ApplicationCommands::CommandStates noPanels;   // no panel query: nothing visible
    // A state without the callback is allowed. The command keeps its tick state, which is then
    // false rather than an empty optional.
    EXPECT_FALSE (*ApplicationCommands::getTickState (0x100560, noPanels));
}

TEST (CommandTicks, ViewModeTicksExactlyTheCurrentView)
{
    // Modes 0 and 5 lie on either side of the valid range 1 to 4 and must leave all four commands
    // without a tick. Mode 2 ticks 0x101002 alone.
    for (int mode = 0; mode <= 5; ++mode)
    {
        SCOPED_TRACE (mode);
        ApplicationCommands::CommandStates states;
        states.viewMode = mode;

        for (int i = 1; i <= 4; ++i)
        {
            EXPECT_EQ (ApplicationCommands::getViewModeForCommand (0x101000 + i), i);
            EXPECT_EQ (*ApplicationCommands::getTickState (0x101000 + i, states), i == mode);
        }
    }
}

TEST (CommandTicks, OtherCommandsHaveNoTick)
{
    ApplicationCommands::CommandStates states;
    // With all bool states on and all panels visible, a command that wrongly depended on one of
    // them would give itself away.
    states.isKioskMode = states.isTransportPlaying = states.isMidiClockSyncOn = states.isLearnModeOn = true;
    states.isPanelVisible = [] (const juce::String&) { return true; };

    int withTick = 0;

    for (auto& row : expectedTable)
    {
        // Counts whether a tick exists, not whether it is on, so the view commands are counted
        // whatever the current mode is.
        if (ApplicationCommands::getTickState (row.id, states).has_value())
        {
            ++withTick;
            continue;
        }

        juce::ApplicationCommandInfo info (row.id);
        // The rows left over, window commands among them, go through the same fill and must come
        // out with no flag set, not even an unwanted tick.
        ApplicationCommands::fillUiComponentCommandInfo (row.id, info, states);
        EXPECT_EQ (info.flags, 0) << row.name;
    }

    // Four single states (full screen, transport, clock sync, quick assign), four view modes and
    // nine panels.
    EXPECT_EQ (withTick, 17);

    // Samples of ids without a tick: a window command, UI commands that are plain actions, the gap
    // at 0x100563 and the application object's id.
    for (int id : { 0x100010, 0x100498, 0x100901, 0x101500, 0x100563, 0x1001 })
        EXPECT_FALSE (ApplicationCommands::getTickState (id, states).has_value()) << std::hex << id;

    // The answer for an id that is no view command is 0, which lies outside the modes 1 to 4 and
    // so cannot be taken for one of them.
    EXPECT_EQ (ApplicationCommands::getViewModeForCommand (0x101100), 0);
    EXPECT_TRUE (ApplicationCommands::getPanelNameForCommand (0x100563).isEmpty());
}
