/*
 * Holds one constant row per command and answers lookups on it by id. A command target appends its
 * ids through one of the add functions and then has the info of an id filled from its row; for the
 * content component a tick follows, worked out from the CommandStates the caller passes in. Ticks
 * are looked for in turn among four single flags, the view modes and the dock panels. The rows,
 * the id lists and the panel names are separate lists kept in step by hand, so a new command needs
 * both a row and a place in the id list of its owner.
 */
#include "app/ApplicationCommands.h"

namespace
{
    // The modifiers are bits, so a row joins them with |: ctrl | shift asks for both keys held
    // together.
    constexpr int ctrl  = juce::ModifierKeys::ctrlModifier;
    constexpr int shift = juce::ModifierKeys::shiftModifier;
    constexpr int alt   = juce::ModifierKeys::altModifier;

    using Owner = ApplicationCommands::Owner;
    // Must agree with the id lists further down: a row marked window belongs in
    // addApplicationWindowCommands, a row marked ui in addUiComponentCommands. Nothing compares
    // the two.
    constexpr auto window = Owner::applicationWindow;
    constexpr auto ui = Owner::uiComponent;

    // The values follow the field order of Entry. Every row leaves out the last field, flags,
    // which therefore takes its default of 0, so no command starts disabled or hidden from the key
    // editor. Default keys have to differ in key code or modifiers: 's' with ctrl saves while 's'
    // with ctrl | shift saves under a new name, and Escape alone is the MIDI panic while Shift and
    // Escape stop the audio cues.
    std::vector<ApplicationCommands::Entry> makeTable()
    {
        using namespace CommandIDs;

        // The order here is not the order of registration, which the add functions set. It matters
        // to code that walks getTable, and to findEntry if an id were entered twice, as the first
        // row would win.
        return {
            { newProject,     "New Project",      "Close current project and create a new empty project", "Project", 'n', ctrl, window },
            { openProject,    "Open Project",     "Close current project and open a saved project",       "Project", 'o', ctrl, window },
            { saveProject,    "Save Project",     "Save the current project to file",                     "Project", 's', ctrl, window },
            { saveProjectAs,  "Save As",          "Save the current project to a new file",               "Project", 's', ctrl | shift, window },
            { closeProject,   "Close Project",    "Close current project and create a new empty project", "Project", 0, 0, window },
            { exitApplication, "Exit",            "Exit the application",                                 "General", 0, 0, window },
            { renameProject,  "Rename Project",   "Rename the project (And the project file)",            "Project", 0, 0, window },
            { saveAsTemplate, "Save As Template", "Save the current project as a new template",           "Project", 0, 0, window },

            { midiPanic,  "MIDI Panic",  "Send note-off message to all midi inputs on all midi channels", "General", juce::KeyPress::escapeKey, 0, ui },
            { fullScreen, "Full Screen", "Make the application full screen",                              "View",    'f', ctrl | alt, ui },

            { pluginManager,     "Plugin Manager",       "Manage the list of installed plugins",    "Options",     0, 0, ui },
            { editControllers,   "Edit Controllers",     "Create and edit hardware controllers",    "Controllers", 0, 0, ui },
            { mapControllers,    "Map Controllers",      "Map Controls to parameters",              "Controllers", 0, 0, ui },
            { audioMidiOptions,  "Audio & Midi Options", "Change the audio or MIDI settings",       "Options",     'm', ctrl, ui },
            { programOptions,    "Program Options",      "Change the global program settings",      "Options",     0, 0, ui },
            { projectOptions,    "Project Options",      "Change settings related to this project", "Options",     0, 0, ui },
            { keyboardShortcuts, "Keyboard Shortcuts",   "Keyboard Shortcuts",                      "Options",     0, 0, ui },

            { pluginAudioRoutingPanel, "Plugin Audio Routing",   "Plugin Audio Routing Panel",              "View", 0, 0, ui },
            { pluginMidiPanel,         "Plugin Midi Panel",      "Plugin's Midi Routing and Options Panel", "View", 0, 0, ui },
            { pluginSnapshotPanel,     "Plugin Snapshot Panel",  "Plugin Snapshot Panel",                   "View", 0, 0, ui },
            { pluginPresetListPanel,   "Plugin Preset List",     "Plugin's List Of Presets",                "View", 0, 0, ui },
            { navigatorPanel,          "Navigator",              "Navigator Panel",                         "View", 0, 0, ui },
            { cueListPanel,            "Cue List Panel",         "Overview Of All Cue Lists",               "View", 0, 0, ui },
            { globalSnapshotsPanel,    "Global Snapshots Panel", "List Of All Global Snapshots",            "View", 0, 0, ui },
            { transportPanel,          "Transport Panel",        "Playback & Tempo Controls",               "View", 0, 0, ui },
            { workspacePanel,          "Workspace Panel",        "List Of Workspaces",                      "View", 0, 0, ui },

            { duplicateSelectedPlugin, "Duplicate selected plugin", "Adds a new plugin, copying all settings from the selected plugin", "Selected Plugin", 0, 0, ui },
            { removeSelectedPlugin,    "Remove selected plugin",    "Remove the selected plugin from the project",                     "Selected Plugin", 0, 0, ui },

            { startStopTransport, "Start / Stop Transport", "Starts / Stops the host tempo sync. Only affects to sequencer-plugins and other tempo/sync based plugins", "Transport & Tempo", 0, 0, ui },
            { returnToZero,       "Return To Zero",         "Resets the current time Position to zero, affecting all tempo synced effects", "Transport & Tempo", 0, 0, ui },
            { tempoTap,           "Tempo Tap",              "Tap along the beat to set the project tempo", "Transport & Tempo", 0, 0, ui },
            { midiClockSync,      "Midi Clock Sync On/Off", "Turns MIDI Clock sync on or off. When Clock Sync is active the project tempo will mach that of the incoming clock signal", "Transport & Tempo", 0, 0, ui },

            { viewChains,      "Chains",        "Chain View",          "View Modes", juce::KeyPress::F5Key, 0, ui },
            { viewLiveCueList, "Live Cue List", "Live Cue List View",  "View Modes", juce::KeyPress::F6Key, 0, ui },
            { viewPatchGrid,   "Patch View",    "Patch Grid View",     "View Modes", juce::KeyPress::F7Key, 0, ui },
            { viewWire,        "Wire View",     "Wire View",           "View Modes", juce::KeyPress::F8Key, 0, ui },

            { addNewChain, "Add New Chain", "Add a new chain to the project", "Chains", 'c', ctrl, ui },

            { addNewGlobalSnapshot,       "Add New Global Snapshot",       "Add a new Global Snapshot to the project",        "Global Snapshots", 'g', ctrl, ui },
            { updateActiveGlobalSnapshot, "Update Active Global Snapshot", "Updates the global snapshot that was last loaded", "Global Snapshots", 'u', ctrl | shift, ui },

            { fireNextCue,      "Fire Next Cue",       "Run the next cue in the armed list",   "Cue Lists", 0, 0, ui },
            { stopAllAudioCues, "Stop All Audio Cues", "Stop all running Audio Cues (Panic)",  "Cue Lists", juce::KeyPress::escapeKey, shift, ui },
            { stepUp,           "Step Up",             "Step Up",                              "Cue Lists", juce::KeyPress::upKey, alt, ui },
            { stepDown,         "Step Down",           "Step Down",                            "Cue Lists", juce::KeyPress::downKey, alt, ui },
            { firePreviousCue,  "Fire Previous Cue",   "Fire the cue above the current",       "Cue Lists", 0, 0, ui },
            { goToTop,          "Go to top",           "Set the first cue in list as 'Next'",  "Cue Lists", 0, 0, ui },

            { quickAssign, "Quick Assign", "Enter Quick-Assign-mode to map hardware controllers", "Controllers", 'a', ctrl, ui },

            { zoomInWireView,  "Zoom In Wire View",  "Zoom In Wire View",  "View Modes", 0, 0, ui },
            { zoomOutWireView, "Zoom Out Wire View", "Zoom Out Wire View", "View Modes", 0, 0, ui },
        };
    }

    // Links a command to the name its dock panel is looked up by, which may differ from the
    // command's short name: pluginAudioRoutingPanel reads "Plugin Audio Routing" in the table, but
    // its panel is "Audio".
    struct PanelCommand
    {
        // Needs a table row of its own as well; an id entered only here would get a tick but no
        // name, category or key.
        juce::CommandID id;
        const char* panelName;
    };

    // Names of the dock panels as the panel manager creates them.
    constexpr PanelCommand panelCommands[] =
    {
        { CommandIDs::pluginAudioRoutingPanel, "Audio" },
        { CommandIDs::pluginMidiPanel,         "MIDI" },
        { CommandIDs::pluginSnapshotPanel,     "Plugin Snapshots" },
        { CommandIDs::pluginPresetListPanel,   "Plugin Presets" },
        { CommandIDs::navigatorPanel,          "Navigator" },
        { CommandIDs::cueListPanel,            "Cue Lists" },
        { CommandIDs::globalSnapshotsPanel,    "Global Snapshots" },
        { CommandIDs::transportPanel,          "Transport & Tempo" },
        { CommandIDs::workspacePanel,          "Workspaces" },
    };
}

//==============================================================================
const std::vector<ApplicationCommands::Entry>& ApplicationCommands::getTable()
{
    // Built on the first call and unchanged afterwards, so the reference returned here and the
    // Entry pointers from findEntry stay valid until the program's statics are destroyed.
    static const std::vector<Entry> table = makeTable();
    return table;
}

// Walks the rows from the top. The result points into the shared table, so the caller must not
// delete it, and has to test it for nullptr before use.
const ApplicationCommands::Entry* ApplicationCommands::findEntry (juce::CommandID id)
{
    for (auto& entry : getTable())
        if (entry.id == id)
            return &entry;

    return nullptr;
}

ApplicationCommands::Owner ApplicationCommands::getOwner (juce::CommandID id)
{
    if (auto* entry = findEntry (id))
        return entry->owner;

    // An id without a row is no error here; none tells the caller that neither of the two targets
    // owns it.
    return Owner::none;
}

// Works on the info it is given and returns nothing, so a caller that must know whether the id was
// found has to ask findEntry or getOwner.
void ApplicationCommands::fillCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    if (auto* entry = findEntry (id))
    {
        // This replaces all the flags of the info, a tick included, so ticks have to be set after
        // this call.
        info.setInfo (entry->shortName, entry->description, entry->category, entry->flags);

        // The key is added to those the info already has, so filling the same info twice would
        // list it twice. The test keeps rows without a key, such as closeProject, from adding an
        // empty key press.
        if (entry->keyCode != 0)
            info.addDefaultKeypress (entry->keyCode, juce::ModifierKeys (entry->modifiers));
    }
}

//==============================================================================
void ApplicationCommands::addApplicationWindowCommands (juce::Array<juce::CommandID>& commands)
{
    using namespace CommandIDs;
    // Must name the same ids as the rows marked window. An id left out here is not reported by the
    // window's getAllCommands, and so is not registered with the window as its target even though
    // it has a row.
    commands.addArray ({ exitApplication, newProject, openProject, saveProject, saveProjectAs,
                         saveAsTemplate, closeProject, renameProject });
}

void ApplicationCommands::addUiComponentCommands (juce::Array<juce::CommandID>& commands)
{
    using namespace CommandIDs;
    // The counterpart for the rows marked ui. The ids are appended, so whatever the array already
    // holds stays in front of them.
    commands.addArray ({ pluginManager, audioMidiOptions, programOptions, projectOptions, keyboardShortcuts,
                         pluginAudioRoutingPanel, pluginMidiPanel, pluginSnapshotPanel, pluginPresetListPanel,
                         navigatorPanel, cueListPanel, globalSnapshotsPanel, transportPanel, workspacePanel,
                         duplicateSelectedPlugin, removeSelectedPlugin,
                         tempoTap, midiClockSync, returnToZero, startStopTransport,
                         viewChains, viewLiveCueList, viewPatchGrid, viewWire,
                         zoomInWireView, zoomOutWireView,
                         addNewChain, addNewGlobalSnapshot, updateActiveGlobalSnapshot,
                         fullScreen, midiPanic, editControllers, mapControllers, quickAssign,
                         stopAllAudioCues, fireNextCue, firePreviousCue, stepUp, stepDown, goToTop });
}

void ApplicationCommands::addApplicationObjectCommands (juce::Array<juce::CommandID>& commands)
{
    commands.add (juce::StandardApplicationCommandIDs::quit);
}

//==============================================================================
std::optional<bool> ApplicationCommands::getTickState (juce::CommandID id, const CommandStates& states)
{
    using namespace CommandIDs;

    // The four on/off commands copy one flag each. They return a value even when the flag is
    // false, since "not ticked" is a different answer from "has no tick".
    if (id == fullScreen)          return states.isKioskMode;
    if (id == startStopTransport)  return states.isTransportPlaying;
    if (id == midiClockSync)       return states.isMidiClockSyncOn;
    if (id == quickAssign)         return states.isLearnModeOn;

    // Behaves like a radio group: with viewMode 1, viewChains gives mode 1 and is ticked, while
    // the other view commands give another number and return false.
    if (auto mode = getViewModeForCommand (id); mode != 0)
        return states.viewMode == mode;

    // Without a callback this yields false rather than nullopt, so a tick left on a panel command
    // is cleared. Testing the callback first also matters because calling an empty std::function
    // throws.
    if (auto panel = getPanelNameForCommand (id); panel.isNotEmpty())
        return states.isPanelVisible != nullptr && states.isPanelVisible (panel);

    return std::nullopt;
}

void ApplicationCommands::applyTickState (juce::CommandID id, juce::ApplicationCommandInfo& info,
                                          const CommandStates& states)
{
    // The condition asks whether the id has a tick state at all, not whether it is ticked; a state
    // of false still gets in and clears the flag.
    if (auto ticked = getTickState (id, states))
        info.setTicked (*ticked);
}

void ApplicationCommands::fillUiComponentCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info,
                                                      const CommandStates& states)
{
    // Has to come before applyTickState: filling the info overwrites its flags and would wipe out
    // a tick set earlier.
    fillCommandInfo (id, info);
    applyTickState (id, info, states);
}

//==============================================================================
juce::String ApplicationCommands::getPanelNameForCommand (juce::CommandID id)
{
    // The name found here is what getTickState hands to isPanelVisible, so the spelling in the
    // array has to match the panel's name exactly.
    for (auto& p : panelCommands)
        if (p.id == id)
            return p.panelName;

    // getTickState reads an empty name as "not a panel command", so an entry with an empty name
    // would never show a tick.
    return {};
}

int ApplicationCommands::getViewModeForCommand (juce::CommandID id)
{
    // Relies on the view command ids being consecutive, in the order Chains, Live Cue List, Patch,
    // Wire. viewChains gives 0 + 1 = 1, and an id three above it gives 3 + 1 = 4. An unrelated id
    // placed between them would be taken for a view mode.
    if (id >= CommandIDs::viewChains && id <= CommandIDs::viewWire)
        return id - CommandIDs::viewChains + 1;

    // Zero is free to mean "no view mode" because the modes start at 1; getTickState depends on
    // that.
    return 0;
}
