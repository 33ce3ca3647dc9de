#pragma once

#include "ui/IconButton.h"

/** What the chain head box and the plug-in box share of their processor buttons: the
    pictures (from the program's icon set), the tooltips and the set-up of one button.
    Message thread.
*/
namespace ProcessorButtonIcons
{
    enum class Icon
    {
        none,
        power,
        bypass, bypassOn,
        audioMute, audioMuteOn,
        midiMute, midiMuteOn,
        isolate,
        options,
        editor, editorOn,
        delay
    };

    inline constexpr const char* powerTooltip = "Toggle processing of this plugin.\nWhen processing is turned off, the plugin's DSP code is not executed, saving CPU";
    inline constexpr const char* bypassTooltip = "Toggle audio bypass.\nWhen bypass is on the audio inputs are routed directly to the outputs";
    inline constexpr const char* audioMuteTooltip = "Mute the audio output of this plugin";
    inline constexpr const char* midiMuteTooltip = "Toggle Midi Mute for this plugin.\nWhen MIDI Mute is on no new notes or controllers are sent to the plugin";
    inline constexpr const char* optionsTooltip = "Show options menu";
    inline constexpr const char* editorTooltip = "View / Hide the plugins editor window";
    inline constexpr const char* pluginIsolateTooltip = "Exclude plugin from all automation";

    /** The picture, or none for Icon::none. */
    std::unique_ptr<juce::Drawable> create (Icon icon);

    /** Names the button, gives it its pictures (normal, and the on picture shown while it
        is toggled on), its translated tooltip, its listener and, unless transparent, its
        on colour, and makes it a visible child of the parent. */
    void setUp (IconButton& button, const juce::String& componentName, const juce::String& tooltip,
                Icon normal, Icon on, juce::Colour onColour, juce::Component& parent,
                juce::Button::Listener& listener);

    /** The four processing-state buttons every processor row shows, set up as above:
        power, bypass, audio mute and MIDI mute. */
    void setUpStateButtons (IconButton& power, IconButton& bypass, IconButton& audioMute, IconButton& midiMute,
                            juce::Component& parent, juce::Button::Listener& listener);

    /** The add picture of the plug-in strip's buttons. */
    void setAddImage (IconButton& button);

    /** The warning drawn on a plug-in box that refused its chain's channel layout. */
    std::unique_ptr<juce::Drawable> createBusWarning();
}
