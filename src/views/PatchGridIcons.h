#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The artwork of the patch grid's five show/hide buttons, kept as small SVG documents. */
namespace PatchGridIcons
{
    enum Icon
    {
        hardwareInputs,
        hardwareOutputs,
        chainInputs,
        chainOutputs,
        audioCueOutputs
    };

    /** A new drawable of the icon; never none. */
    std::unique_ptr<juce::Drawable> create (Icon icon);
}
