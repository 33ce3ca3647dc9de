#include "views/ConnectorComponent.h"

#include "engine/Router.h"
#include "ui/ThemeColours.h"
#include "views/GraphView.h"
#include "views/NodeBase.h"

ConnectorComponent::ConnectorComponent (Router& r, GraphView& v)
    : router (r), view (v)
{
    setName ("connector");
    setAlwaysOnTop (true);
}

ConnectorComponent::~ConnectorComponent() = default;

bool ConnectorComponent::isMidi() const noexcept
{
    return sourceChannel == Router::midiChannel || destChannel == Router::midiChannel;
}

bool ConnectorComponent::matches (juce::uint32 sourceId, int sourceCh, juce::uint32 destId, int destCh) const noexcept
{
    return sourceNodeId == sourceId && sourceChannel == sourceCh && destNodeId == destId && destChannel == destCh;
}

void ConnectorComponent::setSource (juce::uint32 nodeId, int channel)
{
    if (sourceNodeId != nodeId || sourceChannel != channel)
    {
        sourceNodeId = nodeId;
        sourceChannel = channel;
        updatePosition();
    }
}

void ConnectorComponent::setDestination (juce::uint32 nodeId, int channel)
{
    if (destNodeId != nodeId || destChannel != channel)
    {
        destNodeId = nodeId;
        destChannel = channel;
        updatePosition();
    }
}

void ConnectorComponent::getEndPoints (float& x1, float& y1, float& x2, float& y2) const
{
    x1 = lastX1;
    y1 = lastY1;
    x2 = lastX2;
    y2 = lastY2;

    if (auto* source = view.findNode (sourceNodeId))
        source->getPinCentre (sourceChannel, false, x1, y1);

    if (auto* dest = view.findNode (destNodeId))
        dest->getPinCentre (destChannel, true, x2, y2);
}

void ConnectorComponent::updatePosition()
{
    float x1, y1, x2, y2;
    getEndPoints (x1, y1, x2, y2);

    if (x1 != lastX1 || y1 != lastY1 || x2 != lastX2 || y2 != lastY2)
        fitBoundsToEnds();
}

void ConnectorComponent::setSourcePosition (float x, float y)
{
    lastX1 = x;
    lastY1 = y;
    fitBoundsToEnds();
}

void ConnectorComponent::setDestinationPosition (float x, float y)
{
    lastX2 = x;
    lastY2 = y;
    fitBoundsToEnds();
}

void ConnectorComponent::getDistancesToEnds (float x, float y, float& fromSource, float& fromDest) const
{
    float x1, y1, x2, y2;
    getEndPoints (x1, y1, x2, y2);

    const juce::Point<float> p (x, y), origin ((float) getX(), (float) getY());
    fromSource = p.getDistanceFrom (juce::Point<float> (x1, y1) - origin);
    fromDest = p.getDistanceFrom (juce::Point<float> (x2, y2) - origin);
}

void ConnectorComponent::fitBoundsToEnds()
{
    float x1, y1, x2, y2;
    getEndPoints (x1, y1, x2, y2);

    const juce::Rectangle<int> bounds ((int) juce::jmin (x1, x2) - 4, (int) juce::jmin (y1, y2) - 4,
                                       (int) std::abs (x1 - x2) + 8, (int) std::abs (y1 - y2) + 8);

    if (bounds == getBounds())
        resized();
    else
        setBounds (bounds);

    repaint();
}

void ConnectorComponent::resized()
{
    float x1, y1, x2, y2;
    getEndPoints (x1, y1, x2, y2);
    lastX1 = x1;
    lastY1 = y1;
    lastX2 = x2;
    lastY2 = y2;

    x1 -= (float) getX();
    y1 -= (float) getY();
    x2 -= (float) getX();
    y2 -= (float) getY();

    juce::Path curve;
    curve.startNewSubPath (x1, y1);
    curve.cubicTo (x1, y1 + (y2 - y1) * 0.33f, x2, y1 + (y2 - y1) * 0.66f, x2, y2);

    hitPath.clear();
    juce::PathStrokeType (8.0f).createStrokedPath (hitPath, curve);

    linePath.clear();
    juce::PathStrokeType (2.5f).createStrokedPath (linePath, curve);

    juce::Path arrow;
    arrow.addTriangle (-4.0f, 5.0f, -4.0f, -5.0f, 4.0f, 0.0f);
    arrow.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi - std::atan2 (x2 - x1, y2 - y1))
                              .translated ((x1 + x2) * 0.5f, (y1 + y2) * 0.5f));
    linePath.addPath (arrow);
    linePath.setUsingNonZeroWinding (true);
}

juce::Colour ConnectorComponent::getWireColour() const
{
    return isMidi() ? ThemeColours::magenta : ThemeColours::audioWire;
}

void ConnectorComponent::paint (juce::Graphics& g)
{
    g.setColour (getWireColour());
    g.fillPath (linePath);
}

bool ConnectorComponent::hitTest (int x, int y)
{
    if (! hitPath.contains ((float) x, (float) y, 1.0f))
        return false;

    float fromSource, fromDest;
    getDistancesToEnds ((float) x, (float) y, fromSource, fromDest);
    return fromSource > endClearance && fromDest > endClearance;
}

void ConnectorComponent::mouseDown (const juce::MouseEvent&)
{
    dragging = false;
}

void ConnectorComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging)
    {
        view.dragWire (e);
        return;
    }

    if (! e.mouseWasDraggedSinceMouseDown())
        return;

    dragging = true;

    // The connection goes at once; dropping the wire on a pin makes a new one.
    router.removeConnection (sourceNodeId, sourceChannel, destNodeId, destChannel);
    router.sendChangeMessage();

    float fromSource, fromDest;
    const auto press = e.getMouseDownPosition();
    getDistancesToEnds (press.x, press.y, fromSource, fromDest);

    if (fromDest > fromSource)
        view.beginWireDrag (0, sourceChannel, destNodeId, destChannel, e);
    else
        view.beginWireDrag (sourceNodeId, sourceChannel, 0, destChannel, e);
}

void ConnectorComponent::mouseUp (const juce::MouseEvent& e)
{
    if (dragging)
        view.endWireDrag (e);
}
