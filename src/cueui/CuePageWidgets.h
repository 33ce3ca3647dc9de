#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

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

    /** A linear gain as the cue pages show it: 20 log10 with two decimals and "dB", the
        sign kept ("-0.00dB" just under unity); "-oodB" for none. */
    inline juce::String gainText (double gain)
    {
        if (! (gain > 0.0))
            return "-oodB";

        const auto db = 20.0 * std::log10 (gain);
        const auto hundredths = (juce::int64) std::round (std::abs (db) * 100.0);

        return juce::String (db < 0.0 ? "-" : "") + juce::String (hundredths / 100) + "."
             + juce::String (hundredths % 100).paddedLeft ('0', 2) + "dB";
    }
}
