#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The small vector images of the controllers window and the map editor: the three
    control styles (line drawings, shared by the add buttons and the rows of the control
    list), the add and delete signs, and the save and apply signs of map presets. Each
    is drawn in a 24 × 24 box. Message thread.
*/
namespace ControllerIcons
{
    enum class Id { knob, fader, button, add, remove, savePreset, applyPreset, rename, duplicate, learn, mapEditor };

    juce::Path getPath (Id);

    /** The colour the icon is drawn in: black line art, a pink-red delete sign. */
    juce::Colour getColour (Id);

    /** The icon as a drawable whose bounds are the whole box, so it centres by the box. */
    std::unique_ptr<juce::Drawable> createDrawable (Id);

    /** The drawable of a control style (0 knob, 1 fader, 2 button); none for others. */
    std::unique_ptr<juce::Drawable> createForStyle (int style);
}
