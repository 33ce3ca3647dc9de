/*
 * Pins the text behind the constants in IDs by comparing them with literals typed a second time
 * here, so a changed spelling fails a test before it can lose a value in an existing file. Two
 * tables feed two loops, one for juce::Identifier constants and one for plain juce::String
 * constants. The remaining tests cover what a table row can't show: the shape of a URL, names that
 * differ only in case, and misspellings that have to stay. The tests share no state beyond the two
 * row types, so they can run in any order.
 */
#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

#include "engine/Identifiers.h"

namespace
{
    // Holds a reference, so the row looks at the constant itself and not at a copy. The tables are
    // locals of the test bodies and are therefore filled when a test runs, after the start-up
    // initialisation of namespace-scope objects.
    struct IdentifierRow { const juce::Identifier& constant; const char* stored; };
    // The counterpart for constants that are plain strings. A separate type is needed because a
    // reference to a juce::String can't bind directly to a juce::Identifier.
    struct StringRow { const juce::String& constant; const char* stored; };
}

// Walks a table of constant and literal pairs and checks both the text and the identity of each
// identifier. A constant that is missing from the table isn't checked, so a new one needs its own
// row.
TEST (Identifiers, EveryIdentifierCarriesItsStoredSpelling)
{
    // The right-hand literal is written out by hand and not derived from the constant's name. If
    // it were built from the constant, a changed spelling would change both sides and the test
    // would still pass. Near twins such as isolate and isloate, or chainSettings and
    // ChainSettings, are separate entries and must not be merged.
    const IdentifierRow rows[] =
    {
        { IDs::SnapshotFilter, "SnapshotFilter" },
        { IDs::GlobalFilter, "GlobalFilter" },
        { IDs::PluginFilter, "PluginFilter" },
        { IDs::pluginSettings, "pluginSettings" },
        { IDs::chainSettings, "chainSettings" },
        { IDs::chainOrder, "chainOrder" },
        { IDs::chainEffectType, "chainEffectType" },
        { IDs::bypassProcessing, "bypassProcessing" },
        { IDs::pluginGain, "pluginGain" },
        { IDs::midiMute, "midiMute" },
        { IDs::audioMute, "audioMute" },
        { IDs::midiPatch, "midiPatch" },
        { IDs::audioPatch, "audioPatch" },
        { IDs::midiModifers, "midiModifers" },
        { IDs::midiFilter, "midiFilter" },
        { IDs::midiKeyZone, "midiKeyZone" },
        { IDs::controllerMap, "controllerMap" },
        { IDs::workspace, "workspace" },
        { IDs::viewSet, "viewSet" },
        { IDs::tempoSync, "tempoSync" },
        { IDs::PluginSnapshotList, "PluginSnapshotList" },
        { IDs::PluginSnapshot, "PluginSnapshot" },
        { IDs::name, "name" },
        { IDs::uId, "uId" },
        { IDs::updateTime, "updateTime" },
        { IDs::pluginTypeId, "pluginTypeId" },
        { IDs::parameters, "parameters" },
        { IDs::chunkData, "chunkData" },
        { IDs::loadedPreset, "loadedPreset" },
        { IDs::Plugin, "Plugin" },
        { IDs::pluginTypeName, "pluginTypeName" },
        { IDs::pluginUid, "pluginUid" },
        { IDs::pluginName, "pluginName" },
        { IDs::CorvaneProjectFile, "CorvaneProjectFile" },
        { IDs::ProjectFileVersion, "ProjectFileVersion" },
        { IDs::isTemplate, "isTemplate" },
        { IDs::appVersion, "appVersion" },
        { IDs::description, "description" },
        { IDs::AudioMidiHardware, "AudioMidiHardware" },
        { IDs::projectSettings, "projectSettings" },
        { IDs::Plugins, "Plugins" },
        { IDs::Chains, "Chains" },
        { IDs::WindowManager, "WindowManager" },
        { IDs::Workspaces, "Workspaces" },
        { IDs::TempoAndSync, "TempoAndSync" },
        { IDs::GlobalSnapshots, "GlobalSnapshots" },
        { IDs::CueLists, "CueLists" },
        { IDs::HardwareControllers, "HardwareControllers" },
        { IDs::WireView, "WireView" },
        { IDs::Chain, "Chain" },
        { IDs::ChainSettings, "ChainSettings" },
        { IDs::ChainPlugins, "ChainPlugins" },
        { IDs::ChainColour, "ChainColour" },
        { IDs::DelayMode, "DelayMode" },
        { IDs::ChainADCgroup, "ChainADCgroup" },
        { IDs::ManualDelayMs, "ManualDelayMs" },
        { IDs::ChainIOcount, "ChainIOcount" },
        { IDs::ChainInputCount, "ChainInputCount" },
        { IDs::ChainOutputCount, "ChainOutputCount" },
        { IDs::SideChainCount, "SideChainCount" },
        { IDs::AuxCount, "AuxCount" },
        { IDs::id, "id" },
        { IDs::processorState, "processorState" },
        { IDs::midi, "midi" },
        { IDs::enabled, "enabled" },
        { IDs::bypassed, "bypassed" },
        { IDs::isolate, "isolate" },
        { IDs::isloate, "isloate" },
        { IDs::inputGain, "inputGain" },
        { IDs::outputGain, "outputGain" },
        { IDs::midiThru, "midiThru" },
        { IDs::midiChannels, "midiChannels" },
        { IDs::modifiers, "modifiers" },
        { IDs::modifiersEnabled, "modifiersEnabled" },
        { IDs::transpose, "transpose" },
        { IDs::channelChange, "channelChange" },
        { IDs::keyzone, "keyzone" },
        { IDs::keyZoneEnabled, "keyZoneEnabled" },
        { IDs::upperNote, "upperNote" },
        { IDs::lowerNote, "lowerNote" },
        { IDs::filter, "filter" },
        { IDs::filterEnabled, "filterEnabled" },
        { IDs::filterEntry, "filterEntry" },
        { IDs::messageType, "messageType" },
        { IDs::filterMode, "filterMode" },
        { IDs::rangeStart, "rangeStart" },
        { IDs::rangeEnd, "rangeEnd" },
        { IDs::msgNumber, "msgNumber" },
        { IDs::outputs, "outputs" },
        { IDs::nodeId, "nodeId" },
        { IDs::channelId, "channelId" },
        { IDs::point, "point" },
        { IDs::outputNodeId, "outputNodeId" },
        { IDs::outputChannelId, "outputChannelId" },
        { IDs::inputNodeId, "inputNodeId" },
        { IDs::inputChannelId, "inputChannelId" },
        { IDs::isMidi, "isMidi" },
        { IDs::Tempo, "Tempo" },
        { IDs::Playing, "Playing" },
        { IDs::TimeSigNum, "TimeSigNum" },
        { IDs::TimeSigDenum, "TimeSigDenum" },
        { IDs::MidiClockActive, "MidiClockActive" },
        { IDs::MidiClockDevice, "MidiClockDevice" },
        { IDs::MidiClockOffset, "MidiClockOffset" },
        { IDs::MidiClockAverage, "MidiClockAverage" },
        { IDs::GlobalSnapshot, "GlobalSnapshot" },
        { IDs::GlobalSnapshotFilter, "GlobalSnapshotFilter" },
        { IDs::GSname, "GSname" },
        { IDs::GSid, "GSid" },
        { IDs::GSupdateTime, "GSupdateTime" },
        { IDs::MidiPatch, "MidiPatch" },
        { IDs::AudioPatch, "AudioPatch" },
        { IDs::ChainId, "ChainId" },
        { IDs::PluginId, "PluginId" },
        { IDs::HardwareController, "HardwareController" },
        { IDs::HardwareControl, "HardwareControl" },
        { IDs::HardwareCtrlMaps, "HardwareCtrlMaps" },
        { IDs::HardwareCtrlMap, "HardwareCtrlMap" },
        { IDs::ctrl_ParameterName, "ctrl_ParameterName" },
        { IDs::ctrl_ControllableId, "ctrl_ControllableId" },
        { IDs::ctrl_ParameterId, "ctrl_ParameterId" },
        { IDs::ctrl_isProcessor, "ctrl_isProcessor" },
        { IDs::ViewSet, "ViewSet" },
        { IDs::storedViewSet, "storedViewSet" },
        { IDs::storedViewSetName, "storedViewSetName" },
        { IDs::storedViewSetId, "storedViewSetId" },
        { IDs::storedViewSetItems, "storedViewSetItems" },
        { IDs::storedViewSetItem, "storedViewSetItem" },
        { IDs::storedViewSetItemPosX, "storedViewSetItemPosX" },
        { IDs::storedViewSetItemPosY, "storedViewSetItemPosY" },
        { IDs::storedViewSetItemWidth, "storedViewSetItemWidth" },
        { IDs::storedViewSetItemHeight, "storedViewSetItemHeight" },
        { IDs::storedViewSetItemWindowHidden, "storedViewSetItemWindowHidden" },
        { IDs::storedViewSetItemPluginId, "storedViewSetItemPluginId" },
        { IDs::Workspace, "Workspace" },
        { IDs::WorkspaceId, "WorkspaceId" },
        { IDs::WorkspaceName, "WorkspaceName" },
        { IDs::ViewMode, "ViewMode" },
        { IDs::DockablePanelLayout, "DockablePanelLayout" },
        { IDs::dockablePanel, "dockablePanel" },
        { IDs::LeftArea, "LeftArea" },
        { IDs::RightArea, "RightArea" },
        { IDs::PanelOrder, "PanelOrder" },
        { IDs::DockAreaExpanded, "DockAreaExpanded" },
        { IDs::QVCue, "QVCue" },
        { IDs::CueTypeId, "CueTypeId" },
        { IDs::CueUid, "CueUid" },
        { IDs::CueName, "CueName" },
        { IDs::CueNumber, "CueNumber" },
        { IDs::CuePreWait, "CuePreWait" },
        { IDs::CuePostWait, "CuePostWait" },
        { IDs::CueFadeTime, "CueFadeTime" },
        { IDs::CueGroupMode, "CueGroupMode" },
        { IDs::CueGroupSubItems, "CueGroupSubItems" },
        { IDs::DefaultName, "DefaultName" },
        { IDs::WireViewNode, "WireViewNode" },
        { IDs::AudioFileName, "AudioFileName" },
        { IDs::AudioFileDuration, "AudioFileDuration" },
        { IDs::AudioInPoint, "AudioInPoint" },
        { IDs::AudioOutPoint, "AudioOutPoint" },
        { IDs::StopOthers, "StopOthers" },
        { IDs::Looping, "Looping" },
        { IDs::AudioCueLevels, "AudioCueLevels" },
        { IDs::MasterLevel, "MasterLevel" },
    };

    // The checks inside are EXPECTs, so one wrong row doesn't stop the loop and a single run
    // reports every mismatch.
    for (const auto& row : rows)
    {
        // Adds the expected spelling to any failure in this pass; without it the message would
        // point at the same source line for every row.
        SCOPED_TRACE (row.stored);
        // Compares characters, so a failure prints both spellings.
        EXPECT_EQ (row.constant.toString(), juce::String (row.stored));
        EXPECT_EQ (row.constant, juce::Identifier (row.stored));   // interned: same pooled name
    }
}

// Does the same for constants kept as juce::String. They have no pooled name to compare, so one
// text comparison per row is enough.
TEST (Identifiers, EveryStringConstantCarriesItsStoredText)
{
    // In most rows the text equals the constant's name. versionText is the exception: its row
    // holds the value 2.1.2, so this literal has to change together with the constant.
    const StringRow rows[] =
    {
        { IDs::PluginSnapshotConfirm, "PluginSnapshotConfirm" },
        { IDs::PluginReplacementConfirm, "PluginReplacementConfirm" },
        { IDs::ShowSaveDialogOnClose, "ShowSaveDialogOnClose" },
        { IDs::PluginMenuSortType, "PluginMenuSortType" },
        { IDs::PluginMenuViewType, "PluginMenuViewType" },
        { IDs::UiScaleFactor, "UiScaleFactor" },
        { IDs::MaxTapCount, "MaxTapCount" },
        { IDs::OpenProjectOnStartup, "OpenProjectOnStartup" },
        { IDs::RestAudioOnProjectLoad, "RestAudioOnProjectLoad" },
        { IDs::EnableToolTips, "EnableToolTips" },
        { IDs::PluginWindowsOnTop, "PluginWindowsOnTop" },
        { IDs::OpenPluginWindowWhenAddingPlugin, "OpenPluginWindowWhenAddingPlugin" },
        { IDs::PatchGridShowHWI, "PatchGridShowHWI" },
        { IDs::PatchGridShowHWO, "PatchGridShowHWO" },
        { IDs::PatchGridShowChainIn, "PatchGridShowChainIn" },
        { IDs::PatchGridShowChainOut, "PatchGridShowChainOut" },
        { IDs::PatchGridShowAudioCue, "PatchGridShowAudioCue" },
        { IDs::MainWindowFullScreen, "MainWindowFullScreen" },
        { IDs::MainWindowStateString, "MainWindowStateString" },
        { IDs::defaultInputPatchCh, "defaultInputPatchCh" },
        { IDs::defaultOutputPatchCh, "defaultOutputPatchCh" },
        { IDs::defaultMidiPatchCh, "defaultMidiPatchCh" },
        { IDs::autoSaveEnable, "autoSaveEnable" },
        { IDs::autoSaveInterval, "autoSaveInterval" },
        { IDs::autoSaveCount, "autoSaveCount" },
        { IDs::renameOSCLearn, "renameOSCLearn" },
        { IDs::versionText, "2.1.2" },
        { IDs::PluginSnapshotListItem, "PluginSnapshotListItem" },
        { IDs::WorkspaceListItem, "WorkspaceListItem" },
        { IDs::ChMaster, "ChMaster" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.stored);
        // Both sides are strings here, so the comparison is by content and is case-sensitive: a
        // changed capital is a failure too.
        EXPECT_EQ (row.constant, juce::String (row.stored));
    }
}

// Checks the parts of the address that have to hold and leaves the host open, so moving the
// service to another host doesn't break the test while a changed scheme or path does.
TEST (Identifiers, PluginDatabaseUrlIsHttpsWithTheServicePath)
{
    // Parsing the constant lets the scheme and the domain be read separately instead of searching
    // the text for them.
    const juce::URL url (IDs::pluginDatabaseUrl);
    EXPECT_EQ (url.getScheme(), "https");
    // Tests the raw string and not the parsed URL, so anything appended after the script name,
    // such as a query, would fail.
    EXPECT_TRUE (IDs::pluginDatabaseUrl.endsWith ("/corvane/pluginDb/pluginDb.php"));
    // Guards against an address that has the right start and end but no host in between.
    EXPECT_FALSE (url.getDomain().isEmpty());
}

// Shows that pairs such as midiPatch and MidiPatch are two different keys, and that both can be
// used on one tree without one answering for the other.
TEST (Identifiers, NamesThatDifferOnlyInCaseStayApart)
{
    // Named after the first letter of the spelling. The order matters below, where the lower one
    // becomes a property and the upper one a child type.
    struct Pair { const juce::Identifier& lower; const juce::Identifier& upper; };
    const Pair pairs[] =
    {
        { IDs::midiPatch, IDs::MidiPatch },
        { IDs::audioPatch, IDs::AudioPatch },
        { IDs::viewSet, IDs::ViewSet },
        { IDs::workspace, IDs::Workspace },
    };

    for (const auto& p : pairs)
    {
        SCOPED_TRACE (p.lower.toString());
        // Identifiers compare by their pooled name, and the pool is case-sensitive, so the two
        // spellings are two entries.
        EXPECT_NE (p.lower, p.upper);
        // Keeps the table honest: a pair that differed in more than case would pass the check
        // above without proving anything about case.
        EXPECT_TRUE (p.lower.toString().equalsIgnoreCase (p.upper.toString()));

        // A snapshot holds the child under one spelling and the filter flag under the other.
        juce::ValueTree tree ("GlobalSnapshot");
        // The null argument means no undo manager, so the change is applied without being
        // recorded.
        tree.appendChild (juce::ValueTree (p.upper), nullptr);
        // Sets the property on the parent and not on the child just added, so both spellings meet
        // on the same tree.
        tree.setProperty (p.lower, true, nullptr);

        // The four checks form a cross: each spelling is found where it was stored and not in the
        // other place. A lookup that ignored case would fail the second and the fourth.
        EXPECT_TRUE (tree.getChildWithName (p.upper).isValid());
        EXPECT_FALSE (tree.getChildWithName (p.lower).isValid());
        EXPECT_TRUE (tree.hasProperty (p.lower));
        EXPECT_FALSE (tree.hasProperty (p.upper));
    }
}

// Holds the odd spellings in a test of their own, beside their rows in the tables, so that someone
// tidying up names finds the reason next to the failure.
TEST (Identifiers, MisspellingsAreKeptAsStored)
{
    // Existing files carry these spellings; "correcting" one would lose the value.
    EXPECT_EQ (IDs::midiModifers.toString(), "midiModifers");
    EXPECT_EQ (IDs::isloate.toString(), "isloate");
    // The correctly spelled isolate exists as well, so the two can't be folded into one: a value
    // stored under one is not found under the other.
    EXPECT_NE (IDs::isloate, IDs::isolate);
    // This constant is a juce::String and not an Identifier, which is why it is compared without
    // toString.
    EXPECT_EQ (IDs::RestAudioOnProjectLoad, "RestAudioOnProjectLoad");
    EXPECT_EQ (IDs::TimeSigDenum.toString(), "TimeSigDenum");
}
