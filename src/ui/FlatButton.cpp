/*
 * Draws a button in layers, flat background, button text, then corner text, and lets only a left
 * release reach the click handling of juce::Button.
 */
#include "ui/FlatButton.h"
#include "ui/OrvelleLookAndFeel.h"

using namespace juce;

FlatButton::FlatButton (const String& name, const String& buttonText, const String& tooltip)
    : TextButton (name, tooltip)
{
    // JUCE starts a button with its name as its text, so an empty buttonText leaves the name
    // showing.
    if (buttonText.isNotEmpty())
        setButtonText (buttonText);
}

FlatButton::~FlatButton() = default;

void FlatButton::setCornerText (const String& text)
{
    cornerText = text;
    repaint();
}

void FlatButton::paintButton (Graphics& g, bool isMouseOver, bool isButtonDown)
{
    OrvelleLookAndFeel::drawFlatButtonBackground (g, *this,
                                                  findColour (getToggleState() ? TextButton::buttonOnColourId
                                                                               : TextButton::buttonColourId),
                                                  isMouseOver, isButtonDown);

    getLookAndFeel().drawButtonText (g, *this, isMouseOver, isButtonDown);

    if (cornerText.isNotEmpty())
    {
        // The division is in whole pixels: a height of 25 gives a font height of 8.
        g.setFont (OrvelleLookAndFeel::makeFont ((float) (getHeight() / 3)));
        const auto clip = g.getClipBounds().toFloat();
        g.drawText (cornerText, Rectangle<float> (clip.getX(), clip.getY(), clip.getWidth() - 3.0f, clip.getHeight() - 1.0f),
                    Justification::bottomRight, true);
    }
}

void FlatButton::mouseUp (const MouseEvent& e)
{
    // On a release the event still carries the button that was let go, so this test tells left
    // from right.
    if (e.mods.isLeftButtonDown())
    {
        Button::mouseUp (e);
        return;
    }

    // not a click; only drop the pressed look the other button's press left behind
    setState (isMouseOver() ? buttonOver : buttonNormal);
}

void FlatButton::resized()
{
}
