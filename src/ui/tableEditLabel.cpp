/*
 * A label for table cells that sends mouse presses on to its parent and opens its editor on a
 * double-click.
 */
#include "ui/tableEditLabel.h"

tableEditLabel::tableEditLabel()
    : juce::Label ({}, {})
{
    setFont (juce::Font (13.0f, juce::Font::plain));
    // The flags mean: no edit on a single click, edit on a double-click, no discarding when the
    // focus goes.
    setEditable (false, true, false);
    setColour (juce::Label::textColourId, juce::Colours::white);
    setColour (juce::TextEditor::highlightColourId, juce::Colours::white);
    setColour (juce::TextEditor::textColourId, juce::Colours::black);
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff808080));
}

tableEditLabel::~tableEditLabel() = default;

void tableEditLabel::mouseDown (const juce::MouseEvent& event)
{
    if (auto* parent = getParentComponent())
        parent->mouseDown (event.getEventRelativeTo (parent));
}
