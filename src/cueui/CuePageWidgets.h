#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/OrvelleLookAndFeel.h"
#include "ui/ThemeColours.h"

/** The set-up that the cue kinds' pages share for their captions and selectors.
    Message thread.
*/
namespace CuePageWidgets
{
    /** A caption: 15-point plain font in the text colour, the given justification, not
        editable. */
    inline void setUpLabel (juce::Label& label, const juce::String& componentName, const juce::String& text,
                            juce::Component& parent,
                            juce::Justification justification = juce::Justification::centredLeft)
    {
        label.setName (componentName);
        label.setText (TRANS (text), juce::dontSendNotification);
        label.setFont (OrvelleLookAndFeel::makeFont (15.0f));
        label.setJustificationType (justification);
        label.setEditable (false, false, false);
        label.setColour (juce::Label::textColourId, ThemeColours::text);
        parent.addAndMakeVisible (label);
    }

    /** A selector whose text cannot be typed, justified left and centred, showing
        nothingSelected while nothing is chosen and "(no choices)" without items. */
    inline void setUpCombo (juce::ComboBox& combo, const juce::String& componentName, const juce::String& tooltip,
                            const juce::String& nothingSelected, juce::Component& parent,
                            juce::ComboBox::Listener& listener)
    {
        combo.setName (componentName);
        combo.setComponentID (componentName);
        combo.setEditableText (false);
        combo.setJustificationType (juce::Justification::centredLeft);
        combo.setTextWhenNothingSelected (TRANS (nothingSelected));
        combo.setTextWhenNoChoicesAvailable (TRANS ("(no choices)"));

        if (tooltip.isNotEmpty())
            combo.setTooltip (TRANS (tooltip));

        combo.addListener (&listener);
        parent.addAndMakeVisible (combo);
    }

    /** A text button with its tooltip, heard by the listener. */
    inline void setUpButton (juce::TextButton& button, const juce::String& componentName, const juce::String& text,
                             const juce::String& tooltip, juce::Component& parent, juce::Button::Listener& listener)
    {
        button.setName (componentName);
        button.setComponentID (componentName);
        button.setButtonText (TRANS (text));
        button.setTooltip (TRANS (tooltip));
        button.addListener (&listener);
        parent.addAndMakeVisible (button);
    }
}
