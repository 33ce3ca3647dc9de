/*
 * Gives the program one shared set of names for storing its data and finding it again. Identifiers
 * name value-tree types and properties; the plain strings serve as settings keys, drag
 * descriptions and other text. JUCE pools identifier text and compares the pooled pointers, so
 * using a constant avoids the pool search, and its lock, that building an Identifier from a
 * literal costs. Lookups match the whole name and its case, and one under the wrong name still
 * compiles: it yields an invalid tree or a void value. New tree names should also be valid XML
 * names, without spaces or a leading digit.
 */
#pragma once

#include <juce_core/juce_core.h>

/** The names the program stores: value-tree types and properties, settings keys,
    the version text, drag-and-drop descriptions and the plug-in database address.

    Every spelling here is exactly what is on disk, including the odd ones
    ("midiModifers", "isloate"); changing one breaks existing projects. Several names
    differ only in case ("midiPatch"/"MidiPatch", "audioPatch"/"AudioPatch",
    "viewSet"/"ViewSet", "workspace"/"Workspace") and are distinct names.

    All constants are made during static initialisation and never change, so any
    thread may read them without a lock. Don't use them from other static
    initialisers.
*/
namespace IDs
{
    // Snapshot filter: the element, its two children and the category flags (true = not recalled).
    inline const juce::Identifier SnapshotFilter { "SnapshotFilter" };
    // One of the two children of SnapshotFilter. GlobalSnapshotFilter, further down, is a separate
    // name that belongs to the global snapshots.
    inline const juce::Identifier GlobalFilter { "GlobalFilter" };
    inline const juce::Identifier PluginFilter { "PluginFilter" };
    // The flags from here to tempoSync say what to leave out. With chainOrder true and pluginGain
    // false, a recall restores the plug-in gain and leaves the chain order alone. An option worded
    // as "recall this" therefore has to be negated before it is stored here.
    inline const juce::Identifier pluginSettings { "pluginSettings" };
    // Differs only in case from ChainSettings in the chain group. This one is a flag of the
    // snapshot filter, so exchanging the two compiles and shows up only as a lookup that finds
    // nothing.
    inline const juce::Identifier chainSettings { "chainSettings" };
    inline const juce::Identifier chainOrder { "chainOrder" };
    inline const juce::Identifier chainEffectType { "chainEffectType" };
    inline const juce::Identifier bypassProcessing { "bypassProcessing" };
    inline const juce::Identifier pluginGain { "pluginGain" };
    inline const juce::Identifier midiMute { "midiMute" };
    inline const juce::Identifier audioMute { "audioMute" };
    inline const juce::Identifier midiPatch { "midiPatch" };
    inline const juce::Identifier audioPatch { "audioPatch" };
    inline const juce::Identifier midiModifers { "midiModifers" };
    inline const juce::Identifier midiFilter { "midiFilter" };
    inline const juce::Identifier midiKeyZone { "midiKeyZone" };
    // Another pair told apart by case alone: this is the filter's flag, while ControllerMap
    // belongs to the hardware controllers.
    inline const juce::Identifier controllerMap { "controllerMap" };
    inline const juce::Identifier workspace { "workspace" };
    inline const juce::Identifier viewSet { "viewSet" };
    inline const juce::Identifier tempoSync { "tempoSync" };

    // Plug-in snapshot lists.
    inline const juce::Identifier PluginSnapshotList { "PluginSnapshotList" };
    inline const juce::Identifier PluginSnapshot { "PluginSnapshot" };
    // The controller group has its own "Name" and "uID" beside the "name" and "uId" used here. A
    // reader that handles both kinds of element has to pick the spelling by group, since neither
    // lookup falls back to the other.
    inline const juce::Identifier name { "name" };
    inline const juce::Identifier uId { "uId" };
    inline const juce::Identifier updateTime { "updateTime" };
    inline const juce::Identifier pluginTypeId { "pluginTypeId" };
    inline const juce::Identifier parameters { "parameters" };
    inline const juce::Identifier chunkData { "chunkData" };
    inline const juce::Identifier loadedPreset { "loadedPreset" };

    // The element one plug-in container saves itself into.
    inline const juce::Identifier Plugin { "Plugin" };
    // Separate from pluginTypeId in the snapshot lists: one property does not stand in for the
    // other when an element is read.
    inline const juce::Identifier pluginTypeName { "pluginTypeName" };
    inline const juce::Identifier pluginUid { "pluginUid" };
    inline const juce::Identifier pluginName { "pluginName" };

    // Project file root and its top-level children.
    inline const juce::Identifier CorvaneProjectFile { "CorvaneProjectFile" };
    inline const juce::Identifier ProjectFileVersion { "ProjectFileVersion" };
    // The constants of this group are names to look values up by. The program's own version is a
    // value, held in versionText near the end.
    inline const juce::Identifier isTemplate { "isTemplate" };
    inline const juce::Identifier appVersion { "appVersion" };
    inline const juce::Identifier description { "description" };
    inline const juce::Identifier AudioMidiHardware { "AudioMidiHardware" };
    // Begins with a small letter, unlike the other top-level children around it such as
    // AudioMidiHardware and Plugins. Code that builds or searches the root must keep that
    // difference.
    inline const juce::Identifier projectSettings { "projectSettings" };
    // One letter away from Plugin, the element of a single container, and distinct from
    // ChainPlugins in the chain tree. Asking the root for a child under the wrong one returns an
    // invalid tree rather than an error, so the plug-ins would appear to be absent.
    inline const juce::Identifier Plugins { "Plugins" };
    inline const juce::Identifier Chains { "Chains" };
    inline const juce::Identifier WindowManager { "WindowManager" };
    inline const juce::Identifier Workspaces { "Workspaces" };
    inline const juce::Identifier TempoAndSync { "TempoAndSync" };
    // The plural is the top-level child of the project root; the singular GlobalSnapshot is
    // declared with the global snapshots below.
    inline const juce::Identifier GlobalSnapshots { "GlobalSnapshots" };
    inline const juce::Identifier CueLists { "CueLists" };
    inline const juce::Identifier HardwareControllers { "HardwareControllers" };
    inline const juce::Identifier WireView { "WireView" };

    // Chain tree and chain settings.
    inline const juce::Identifier Chain { "Chain" };
    inline const juce::Identifier ChainSettings { "ChainSettings" };
    inline const juce::Identifier ChainPlugins { "ChainPlugins" };
    inline const juce::Identifier ChainColour { "ChainColour" };
    inline const juce::Identifier DelayMode { "DelayMode" };
    inline const juce::Identifier ChainADCgroup { "ChainADCgroup" };
    inline const juce::Identifier ManualDelayMs { "ManualDelayMs" };
    inline const juce::Identifier ChainIOcount { "ChainIOcount" };  // read only: overrides both counts when above 0
    // Used as stored only while ChainIOcount is missing or not above 0. With ChainIOcount 4,
    // ChainInputCount 2 and ChainOutputCount 8, the chain gets 4 inputs and 4 outputs; with
    // ChainIOcount 0 it gets 2 and 8. Code that saves a chain writes these two names and leaves
    // ChainIOcount out, or the old count would win at the next load.
    inline const juce::Identifier ChainInputCount { "ChainInputCount" };
    inline const juce::Identifier ChainOutputCount { "ChainOutputCount" };
    inline const juce::Identifier SideChainCount { "SideChainCount" };
    inline const juce::Identifier AuxCount { "AuxCount" };

    // Saved processor settings.
    inline const juce::Identifier id { "id" };
    inline const juce::Identifier processorState { "processorState" };
    inline const juce::Identifier midi { "midi" };
    // Where a tree passes through XML, its properties come back as text: JUCE writes true as "1"
    // and false as "0". Converting the value to bool gives the right answer in both cases, whereas
    // testing the variant's type for bool would fail after a reload.
    inline const juce::Identifier enabled { "enabled" };
    inline const juce::Identifier bypassed { "bypassed" };
    // The spelling to write. A reader has to accept "isloate" as well, or the setting is lost from
    // projects that carry only that form.
    inline const juce::Identifier isolate { "isolate" };
    inline const juce::Identifier isloate { "isloate" };  // read as a second spelling of "isolate", never written
    inline const juce::Identifier inputGain { "inputGain" };
    inline const juce::Identifier outputGain { "outputGain" };

    // MIDI properties of a processor.
    inline const juce::Identifier midiThru { "midiThru" };
    inline const juce::Identifier midiChannels { "midiChannels" };
    // Not the same property as midiModifers, which is a category flag of the snapshot filter and
    // is spelled without the second "i".
    inline const juce::Identifier modifiers { "modifiers" };
    inline const juce::Identifier modifiersEnabled { "modifiersEnabled" };
    inline const juce::Identifier transpose { "transpose" };
    inline const juce::Identifier channelChange { "channelChange" };
    // All in small letters, while keyZoneEnabled next to it and midiKeyZone in the snapshot filter
    // have a capital Z. Deriving one name from another by adding a prefix or suffix would
    // therefore miss the stored property.
    inline const juce::Identifier keyzone { "keyzone" };
    inline const juce::Identifier keyZoneEnabled { "keyZoneEnabled" };
    inline const juce::Identifier upperNote { "upperNote" };
    inline const juce::Identifier lowerNote { "lowerNote" };
    inline const juce::Identifier filter { "filter" };
    inline const juce::Identifier filterEnabled { "filterEnabled" };
    inline const juce::Identifier filterEntry { "filterEntry" };
    inline const juce::Identifier messageType { "messageType" };
    inline const juce::Identifier filterMode { "filterMode" };
    inline const juce::Identifier rangeStart { "rangeStart" };
    inline const juce::Identifier rangeEnd { "rangeEnd" };
    inline const juce::Identifier msgNumber { "msgNumber" };

    // Stored routing patch.
    inline const juce::Identifier outputs { "outputs" };
    inline const juce::Identifier nodeId { "nodeId" };
    inline const juce::Identifier channelId { "channelId" };
    inline const juce::Identifier point { "point" };
    // The prefixed names are independent of nodeId and channelId above. A lookup of nodeId never
    // matches outputNodeId or inputNodeId, because no part of a name is compared on its own.
    inline const juce::Identifier outputNodeId { "outputNodeId" };
    inline const juce::Identifier outputChannelId { "outputChannelId" };
    inline const juce::Identifier inputNodeId { "inputNodeId" };
    inline const juce::Identifier inputChannelId { "inputChannelId" };
    inline const juce::Identifier isMidi { "isMidi" };

    // Tempo and sync.
    inline const juce::Identifier Tempo { "Tempo" };
    inline const juce::Identifier Playing { "Playing" };
    inline const juce::Identifier TimeSigNum { "TimeSigNum" };
    // The text has to stay as it is, since a time signature already saved under it would otherwise
    // no longer be found.
    inline const juce::Identifier TimeSigDenum { "TimeSigDenum" };
    inline const juce::Identifier MidiClockActive { "MidiClockActive" };
    inline const juce::Identifier MidiClockDevice { "MidiClockDevice" };
    inline const juce::Identifier MidiClockOffset { "MidiClockOffset" };
    inline const juce::Identifier MidiClockAverage { "MidiClockAverage" };

    // Global snapshots.
    inline const juce::Identifier GlobalSnapshot { "GlobalSnapshot" };
    inline const juce::Identifier GlobalSnapshotFilter { "GlobalSnapshotFilter" };
    // The GS prefix is part of the stored text, so the name, uId and updateTime of the plug-in
    // snapshot lists do not find these values.
    inline const juce::Identifier GSname { "GSname" };
    inline const juce::Identifier GSid { "GSid" };
    inline const juce::Identifier GSupdateTime { "GSupdateTime" };
    inline const juce::Identifier GSControllerMapId { "GSControllerMapId" };
    // The capital forms of this and AudioPatch belong to the global snapshots; the forms with a
    // small first letter are the filter's flags. Reading a flag through the capital form gives a
    // void value, which converts to false and so looks like "recall this category".
    inline const juce::Identifier MidiPatch { "MidiPatch" };
    inline const juce::Identifier AudioPatch { "AudioPatch" };
    inline const juce::Identifier ChainId { "ChainId" };
    // Distinct from pluginUid, which belongs to a container's own element, and from
    // storedViewSetItemPluginId in the view sets. Each has to be read under its own name.
    inline const juce::Identifier PluginId { "PluginId" };

    // Hardware controllers and their maps.
    inline const juce::Identifier HardwareController { "HardwareController" };
    inline const juce::Identifier HardwareControl { "HardwareControl" };
    inline const juce::Identifier HardwareCtrlMaps { "HardwareCtrlMaps" };
    inline const juce::Identifier HardwareCtrlMap { "HardwareCtrlMap" };
    // The names with the ctrl_ prefix are separate from ParameterId and ControllableId below, so
    // both sets can sit on one element without overwriting each other.
    inline const juce::Identifier ctrl_ParameterName { "ctrl_ParameterName" };
    inline const juce::Identifier ctrl_ControllableId { "ctrl_ControllableId" };
    inline const juce::Identifier ctrl_ParameterId { "ctrl_ParameterId" };
    inline const juce::Identifier ctrl_isProcessor { "ctrl_isProcessor" };
    inline const juce::Identifier QVController { "QVController" };
    inline const juce::Identifier ControllerName { "ControllerName" };
    inline const juce::Identifier ControllerType { "ControllerType" };
    inline const juce::Identifier uID { "uID" };
    inline const juce::Identifier Controls { "Controls" };
    inline const juce::Identifier MapPresets { "MapPresets" };
    inline const juce::Identifier Name { "Name" };
    inline const juce::Identifier ControlStyle { "ControlStyle" };
    inline const juce::Identifier ControlTransform { "ControlTransform" };
    inline const juce::Identifier Transform { "Transform" };
    inline const juce::Identifier ControllerId { "ControllerId" };
    inline const juce::Identifier ControllableId { "ControllableId" };
    inline const juce::Identifier ParameterId { "ParameterId" };
    // Two properties that differ only in the first letter stand side by side here. Setting one
    // leaves the other unchanged, so a reader has to use the same form as the writer of that
    // element.
    inline const juce::Identifier selectMode { "selectMode" };
    inline const juce::Identifier SelectMode { "SelectMode" };
    inline const juce::Identifier mapId { "mapId" };
    inline const juce::Identifier Assignments { "Assignments" };
    inline const juce::Identifier Assignment { "Assignment" };
    inline const juce::Identifier ControllerMap { "ControllerMap" };
    inline const juce::Identifier ActiveMap { "ActiveMap" };
    // Presets, MapPresets, MapPreset and ControllerMapPreset are four separate names. Check which
    // one an element was written with before searching for it, because a near match finds nothing.
    inline const juce::Identifier Presets { "Presets" };
    inline const juce::Identifier MapPreset { "MapPreset" };
    inline const juce::Identifier ControllerMapPreset { "ControllerMapPreset" };
    inline const juce::Identifier TypeId { "TypeId" };
    inline const juce::Identifier ControlParameterList { "ControlParameterList" };
    inline const juce::Identifier ProgramActionsTree { "ProgramActionsTree" };
    inline const juce::Identifier PluginTree { "PluginTree" };
    inline const juce::Identifier MidiInputId { "MidiInputId" };
    inline const juce::Identifier MidiOutputId { "MidiOutputId" };
    inline const juce::Identifier MidiData { "MidiData" };
    inline const juce::Identifier OSCInPort { "OSCInPort" };
    inline const juce::Identifier OSCOutPort { "OSCOutPort" };
    inline const juce::Identifier OSChostIp { "OSChostIp" };
    // Keep this spelling in step with the saved controllers: a corrected text would leave the
    // stored value in the file but out of reach.
    inline const juce::Identifier OSCAddressPatern { "OSCAddressPatern" };
    inline const juce::Identifier OSCListenAddress { "OSCListenAddress" };
    inline const juce::Identifier OSCAllowedSenders { "OSCAllowedSenders" };

    // Plug-in window manager and view sets.
    inline const juce::Identifier ViewSet { "ViewSet" };
    inline const juce::Identifier storedViewSet { "storedViewSet" };
    inline const juce::Identifier storedViewSetName { "storedViewSetName" };
    inline const juce::Identifier storedViewSetId { "storedViewSetId" };
    inline const juce::Identifier storedViewSetItems { "storedViewSetItems" };
    // Only a final "s" separates this from storedViewSetItems above, so a mix-up is easy to
    // overlook when reading code that uses both.
    inline const juce::Identifier storedViewSetItem { "storedViewSetItem" };
    inline const juce::Identifier storedViewSetItemPosX { "storedViewSetItemPosX" };
    inline const juce::Identifier storedViewSetItemPosY { "storedViewSetItemPosY" };
    inline const juce::Identifier storedViewSetItemWidth { "storedViewSetItemWidth" };
    inline const juce::Identifier storedViewSetItemHeight { "storedViewSetItemHeight" };
    inline const juce::Identifier storedViewSetItemWindowHidden { "storedViewSetItemWindowHidden" };
    inline const juce::Identifier storedViewSetItemPluginId { "storedViewSetItemPluginId" };

    // Workspaces and their dock layout.
    inline const juce::Identifier Workspace { "Workspace" };
    inline const juce::Identifier WorkspaceId { "WorkspaceId" };
    inline const juce::Identifier WorkspaceName { "WorkspaceName" };
    inline const juce::Identifier ViewMode { "ViewMode" };
    inline const juce::Identifier DockablePanelLayout { "DockablePanelLayout" };
    // Has a small first letter where DockablePanelLayout has a capital one; the layout name is not
    // this name with a suffix.
    inline const juce::Identifier dockablePanel { "dockablePanel" };
    inline const juce::Identifier LeftArea { "LeftArea" };
    inline const juce::Identifier RightArea { "RightArea" };
    inline const juce::Identifier PanelOrder { "PanelOrder" };
    inline const juce::Identifier DockAreaExpanded { "DockAreaExpanded" };

    // Cues.
    inline const juce::Identifier QVCue { "QVCue" };
    // TypeId in the controller group and pluginTypeId in the snapshot lists are other names, so a
    // generic search for "TypeId" does not find a cue's type.
    inline const juce::Identifier CueTypeId { "CueTypeId" };
    inline const juce::Identifier CueUid { "CueUid" };
    inline const juce::Identifier CueName { "CueName" };
    inline const juce::Identifier CueNumber { "CueNumber" };
    inline const juce::Identifier CuePreWait { "CuePreWait" };
    inline const juce::Identifier CuePostWait { "CuePostWait" };
    inline const juce::Identifier CueFadeTime { "CueFadeTime" };
    inline const juce::Identifier CueGroupMode { "CueGroupMode" };
    inline const juce::Identifier CueGroupSubItems { "CueGroupSubItems" };
    inline const juce::Identifier DefaultName { "DefaultName" };

    // Wire view.
    inline const juce::Identifier WireViewNode { "WireViewNode" };

    // Audio cues and their level matrix ("ChMaster" is followed by the output's index).
    inline const juce::Identifier AudioFileName { "AudioFileName" };
    inline const juce::Identifier AudioFileDuration { "AudioFileDuration" };
    inline const juce::Identifier AudioInPoint { "AudioInPoint" };
    inline const juce::Identifier AudioOutPoint { "AudioOutPoint" };
    inline const juce::Identifier StopOthers { "StopOthers" };
    inline const juce::Identifier Looping { "Looping" };
    inline const juce::Identifier AudioCueLevels { "AudioCueLevels" };
    inline const juce::Identifier MasterLevel { "MasterLevel" };
    // A juce::String rather than an Identifier because the stored name is built by joining: output
    // index 3 gives "ChMaster3". The bare text is only the prefix, so looking it up alone finds no
    // output's level.
    inline const juce::String ChMaster { "ChMaster" };

    // Keys of "settings.xml"; each reader supplies its own default.
    inline const juce::String PluginSnapshotConfirm { "PluginSnapshotConfirm" };
    // A missing key is normal and not an error, as the reader's default then applies. Since the
    // default lives with each reader and not here, two readers of one key must be given the same
    // default, or they will disagree until the key is first stored.
    inline const juce::String PluginReplacementConfirm { "PluginReplacementConfirm" };
    inline const juce::String ShowSaveDialogOnClose { "ShowSaveDialogOnClose" };
    inline const juce::String PluginMenuSortType { "PluginMenuSortType" };
    inline const juce::String PluginMenuViewType { "PluginMenuViewType" };
    inline const juce::String UiScaleFactor { "UiScaleFactor" };
    inline const juce::String MaxTapCount { "MaxTapCount" };
    inline const juce::String OpenProjectOnStartup { "OpenProjectOnStartup" };
    // Renaming a settings key raises no error either: the user's stored choice is simply no longer
    // found, and the reader's default silently takes its place.
    inline const juce::String RestAudioOnProjectLoad { "RestAudioOnProjectLoad" };
    inline const juce::String EnableToolTips { "EnableToolTips" };
    inline const juce::String PluginWindowsOnTop { "PluginWindowsOnTop" };
    inline const juce::String OpenPluginWindowWhenAddingPlugin { "OpenPluginWindowWhenAddingPlugin" };
    inline const juce::String PatchGridShowHWI { "PatchGridShowHWI" };
    inline const juce::String PatchGridShowHWO { "PatchGridShowHWO" };
    inline const juce::String PatchGridShowChainIn { "PatchGridShowChainIn" };
    inline const juce::String PatchGridShowChainOut { "PatchGridShowChainOut" };
    inline const juce::String PatchGridShowAudioCue { "PatchGridShowAudioCue" };
    inline const juce::String MainWindowFullScreen { "MainWindowFullScreen" };
    inline const juce::String MainWindowStateString { "MainWindowStateString" };
    inline const juce::String UseMoreThreads { "UseMoreThreads" };
    inline const juce::String defaultInputPatchCh { "defaultInputPatchCh" };
    inline const juce::String defaultOutputPatchCh { "defaultOutputPatchCh" };
    inline const juce::String defaultMidiPatchCh { "defaultMidiPatchCh" };
    // The keys from defaultInputPatchCh on begin with a small letter, unlike the settings keys
    // before them. Follow the constant and not the pattern when a key is looked for in the file.
    inline const juce::String autoSaveEnable { "autoSaveEnable" };
    inline const juce::String autoSaveInterval { "autoSaveInterval" };
    inline const juce::String autoSaveCount { "autoSaveCount" };
    inline const juce::String renameOSCLearn { "renameOSCLearn" };

    // Other strings.
    inline const juce::String versionText { "2.1.2" };

    // Drag-and-drop descriptions; drop targets accept only these.
    inline const juce::String PluginSnapshotListItem { "PluginSnapshotListItem" };
    // A drag source has to pass exactly this text as its description for the target to accept the
    // drop. It gives the kind of item only; which row is being dragged has to be found by other
    // means.
    inline const juce::String WorkspaceListItem { "WorkspaceListItem" };

    // The host is a placeholder for our own server: replace it before release.
    inline const juce::String pluginDatabaseUrl { "https://plugindb.invalid/corvane/pluginDb/pluginDb.php" };

    // Crash report keys of "settings.xml": whether to ask before collecting (default
    // true) and the address crash reports are posted to (none by default: nothing is sent).
    inline const juce::String AskForCrashInfo { "AskForCrashInfo" };
    // Independent of AskForCrashInfo: with neither key stored, the question is on but there is no
    // address, so nothing is posted. Turning the question off does not supply an address.
    inline const juce::String CrashReportUrl { "CrashReportUrl" };
}
