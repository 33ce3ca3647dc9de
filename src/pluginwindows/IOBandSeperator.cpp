/*
 * Draws a rounded strip with a title label on top. setTitle stores the colour and asks for a
 * repaint, and paint builds its gradient from that colour; until then the colour is fully
 * transparent, so just the title and the outline show.
 */
#include "pluginwindows/IOBandSeperator.h"

#include "ui/OrvelleLookAndFeel.h"

IOBandSeperator::IOBandSeperator (const juce::String& title)
{
    labelTitle.setFont (OrvelleLookAndFeel::makeFont (13.0f));
    labelTitle.setJustificationType (juce::Justification::centredLeft);
    labelTitle.setEditable (false, false, false);
    labelTitle.setColour (juce::Label::textColourId, juce::Colours::black);
    labelTitle.setText (title, juce::dontSendNotification);
    labelTitle.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (labelTitle);
    labelTitle.setBounds (6, 0, 150, 16);

    setSize (600, 16);
}

IOBandSeperator::~IOBandSeperator() = default;

void IOBandSeperator::setTitle (const juce::String& title, juce::Colour colour)
{
    labelTitle.setText (title, juce::dontSendNotification);
    bandColour = colour;
    repaint();
}

juce::Colour IOBandSeperator::brightenedForGradient (juce::Colour c) noexcept
{
    // Dividing the distance to 255 by 1.1 moves a channel up without ever passing 255: 0 becomes
    // 23, 37 becomes 57 and 255 stays.
    auto towardsWhite = [] (juce::uint8 v) { return (juce::uint8) juce::roundToInt (255.0 - (255.0 - v) / 1.1); };
    return juce::Colour (towardsWhite (c.getRed()), towardsWhite (c.getGreen()), towardsWhite (c.getBlue()), c.getAlpha());
}

void IOBandSeperator::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();

    // The gradient ends at y 48, so a band 16 high shows its first third.
    g.setGradientFill (juce::ColourGradient (bandColour, 0.0f, 0.0f,
                                             brightenedForGradient (bandColour), 0.0f, 48.0f, false));
    g.fillRoundedRectangle (area, 3.0f);
    g.setColour (juce::Colours::black);
    // The half pixel inset keeps the one pixel outline inside the bounds, where it isn't clipped.
    g.drawRoundedRectangle (area.reduced (0.5f), 3.0f, 1.0f);
}
