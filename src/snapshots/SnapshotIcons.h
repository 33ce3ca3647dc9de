#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The icons of the global snapshot panel and its filter editor, drawn from SVG text
    held here. Message thread. */
namespace SnapshotIcons
{
    enum class Id
    {
        create,
        update,
        recall,
        rename,
        remove,
        filter,
        options,
        presets
    };

    /** The icon filled with the colour; none when its text does not parse. */
    std::unique_ptr<juce::Drawable> create (Id, juce::Colour colour);

    /** The pink-red of destructive buttons and of "not recalled". */
    inline const juce::Colour notRecalled { 0xffff097a };
}
