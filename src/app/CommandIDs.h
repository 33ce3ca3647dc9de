/*
 * Gives the program's commands fixed numbers, by which a juce::ApplicationCommandManager tells one
 * command from another. The values are compile-time constants with no shared state, so the header
 * can be included wherever a command is registered, invoked or bound to a key. They are set out in
 * hexadecimal blocks by subject, with gaps between the blocks. Each value has to be unique and
 * nonzero, since JUCE takes 0 to mean no command.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Ids of the application commands owned by the main window and the main content
    component. They are stored in "KeyCommands.xml" and in controller assignments, so
    a value never changes once released. (The plug-in window manager, the workspace
    manager and the application object's quit command keep their own ids.)
*/
namespace CommandIDs
{
    // Project commands: the main window.
    constexpr juce::CommandID newProject                  = 0x100010;
    constexpr juce::CommandID openProject                 = 0x100011;
    constexpr juce::CommandID saveProject                 = 0x100012;
    constexpr juce::CommandID saveProjectAs               = 0x100013;
    constexpr juce::CommandID closeProject                = 0x100014;
    // Separate from the quit id that JUCE defines for the application object, so a key bound to
    // one is not bound to the other.
    constexpr juce::CommandID exitApplication             = 0x100015;
    constexpr juce::CommandID renameProject               = 0x100016;
    constexpr juce::CommandID saveAsTemplate              = 0x100017;

    // Everything else below: the main content component.
    constexpr juce::CommandID midiPanic                   = 0x100498;
    constexpr juce::CommandID fullScreen                  = 0x100499;

    // The values are hexadecimal, so this does not directly follow 0x100499: 0x10049a to 0x1004ff
    // lie between the two.
    constexpr juce::CommandID pluginManager               = 0x100500;
    constexpr juce::CommandID editControllers             = 0x100501;
    constexpr juce::CommandID mapControllers              = 0x100502;
    constexpr juce::CommandID audioMidiOptions            = 0x100510;
    constexpr juce::CommandID programOptions              = 0x100530;
    constexpr juce::CommandID projectOptions              = 0x100531;
    constexpr juce::CommandID keyboardShortcuts           = 0x100540;

    // Dock panels (0x100563 is not used).
    constexpr juce::CommandID pluginAudioRoutingPanel     = 0x100550;
    constexpr juce::CommandID pluginMidiPanel             = 0x100551;
    constexpr juce::CommandID pluginSnapshotPanel         = 0x100552;
    constexpr juce::CommandID pluginPresetListPanel       = 0x100553;
    constexpr juce::CommandID navigatorPanel              = 0x100560;
    constexpr juce::CommandID cueListPanel                = 0x100561;
    constexpr juce::CommandID globalSnapshotsPanel        = 0x100562;
    // The skipped value makes this navigatorPanel + 4 although it is the fourth in its run, so a
    // panel's id cannot be worked out from its place in the list.
    constexpr juce::CommandID transportPanel              = 0x100564;
    constexpr juce::CommandID workspacePanel              = 0x100565;

    constexpr juce::CommandID duplicateSelectedPlugin     = 0x100700;
    constexpr juce::CommandID removeSelectedPlugin        = 0x100701;

    constexpr juce::CommandID startStopTransport          = 0x100900;
    constexpr juce::CommandID returnToZero                = 0x100901;
    constexpr juce::CommandID tempoTap                    = 0x100902;
    constexpr juce::CommandID midiClockSync               = 0x100903;

    // View modes 1 to 4.
    constexpr juce::CommandID viewChains                  = 0x101001;
    // View mode n has the id 0x101000 + n: mode 2 is 0x101002.
    constexpr juce::CommandID viewLiveCueList             = 0x101002;
    constexpr juce::CommandID viewPatchGrid               = 0x101003;
    constexpr juce::CommandID viewWire                    = 0x101004;

    constexpr juce::CommandID addNewChain                 = 0x101100;
    constexpr juce::CommandID addNewGlobalSnapshot        = 0x101200;
    constexpr juce::CommandID updateActiveGlobalSnapshot  = 0x101201;

    constexpr juce::CommandID fireNextCue                 = 0x101300;
    constexpr juce::CommandID stopAllAudioCues            = 0x101301;
    constexpr juce::CommandID stepUp                      = 0x101302;
    constexpr juce::CommandID stepDown                    = 0x101303;
    // Four above fireNextCue, not beside it as stepDown is beside stepUp.
    constexpr juce::CommandID firePreviousCue             = 0x101304;
    constexpr juce::CommandID goToTop                     = 0x101305;

    constexpr juce::CommandID quickAssign                 = 0x101400;

    // A new id must also differ from those kept by the plug-in window manager and the workspace
    // manager wherever they share a command manager, because lookup goes by number alone.
    constexpr juce::CommandID zoomInWireView              = 0x101500;
    constexpr juce::CommandID zoomOutWireView             = 0x101501;
}
