#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The program's one icon set: white line art drawn as vector paths in a 24 × 24 box,
    so every icon stays sharp at any scale. Buttons take them as drawables
    (IconButton::setImages), panels and menus as paths or images. Message thread for
    the drawables; the paths are plain data.
*/
namespace CorvaneIcons
{
    enum class Id
    {
        // processor and tool buttons
        power,
        bypass,
        mute,
        midi,
        isolate,
        options,
        editor,
        add,
        remove,
        zoomIn,
        zoomOut,
        update,
        recall,
        rename,
        delay,

        // transport
        play,
        stop,
        pause,
        record,
        toStart,
        loop,
        tapTempo,
        midiSync,

        // the dock panels
        audioPanel,
        midiPanel,
        pluginSnapshotsPanel,
        pluginPresetsPanel,
        navigatorPanel,
        cueListsPanel,
        globalSnapshotsPanel,
        transportPanel,
        workspacesPanel,

        // the cue kinds, by cue type id, and the default one for the plain cue
        cueDefault,
        cueGroup,
        cuePluginSnapshot,
        cueGlobalSnapshot,
        cueAudioRoute,
        cueGainChange,
        cuePluginState,
        cueTempoChange,
        cueMidiSend,
        cueMidiRoute,
        cueMidiMute,
        cueControl,
        cueComment,
        cueWorkspace,
        cueViewSet,
        cueControllerMap,
        cueAudio,

        // cue rows
        groupOpen,
        groupClosed,
        midiTrigger,
        fadeTime,
        waitTime
    };

    /** The side of the square box every path is drawn in. */
    constexpr float boxSize = 24.0f;

    /** The shell's icons, from power to workspacesPanel. */
    const juce::Array<Id>& getAll();

    /** The icons of the cue views, from cueDefault to waitTime. */
    const juce::Array<Id>& getCueIcons();

    /** A short lowerCamelCase name ("power", "workspacesPanel"). */
    juce::String getName (Id);

    /** The icon as one filled path inside (0, 0, boxSize, boxSize). */
    juce::Path getPath (Id);

    /** The icon as a drawable filled with the colour, with its bounds set to the box
        so buttons fit and centre it by the box, not by the ink. */
    std::unique_ptr<juce::Drawable> createDrawable (Id, juce::Colour colour = juce::Colours::white);

    /** The icon painted into a square image of pixelSize × scale pixels. */
    juce::Image createImage (Id, int pixelSize, juce::Colour colour = juce::Colours::white, float scale = 1.0f);
}
