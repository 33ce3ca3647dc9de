/*
 * Draws a pin as a small coloured disc and passes its mouse gestures to the canvas: press, drag
 * and release become beginWireDrag, dragWire and endWireDrag, so the pin keeps no drag state of
 * its own.
 */
#include "views/IOpinComp.h"

#include "engine/AudioProcessorGraphMultiThreaded.h"
#include "ui/ThemeColours.h"
#include "views/GraphView.h"

IOpinComp::IOpinComp (GraphView& v, juce::uint32 id, int ch, bool input)
    : view (v), channel (ch), nodeId (id), isInput (input)
{
    setName (isInput ? "inputPin" : "outputPin");
}

bool IOpinComp::isMidiPin() const noexcept
{
    return channel == AudioProcessorGraphMultiThreaded::midiChannelIndex;
}

juce::Colour IOpinComp::getPinColour() const
{
    if (isMidiPin())
        return ThemeColours::magenta;

    return isInput ? ThemeColours::brightBlue : ThemeColours::orange;
}

void IOpinComp::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const juce::Rectangle<float> disc (w * 0.25f, h * 0.25f, w * 0.5f, h * 0.5f);

    g.setColour (getPinColour());
    g.fillEllipse (disc);
    g.setColour (ThemeColours::outline);
    g.drawEllipse (disc, 1.0f);
}

void IOpinComp::mouseDown (const juce::MouseEvent& e)
{
    // An output pin fills the first node and channel pair, an input pin the second; the open end
    // gets node 0 and this pin's channel.
    if (isInput)
        view.beginWireDrag (0, channel, nodeId, channel, e);
    else
        view.beginWireDrag (nodeId, channel, 0, channel, e);
}

void IOpinComp::mouseDrag (const juce::MouseEvent& e)
{
    view.dragWire (e);
}

void IOpinComp::mouseUp (const juce::MouseEvent& e)
{
    view.endWireDrag (e);
}
