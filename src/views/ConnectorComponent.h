#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class GraphView;
class Router;

/** One wire of the wire view: a router connection drawn as a curve from the source
    box's output pin to the destination box's input pin, with an arrow half-way. While
    the user drags a wire one of its node ids is 0, and that loose end follows the
    mouse. Dragging an existing wire takes its connection out of the router and frees
    the end nearer the press. Message thread.
*/
class ConnectorComponent  : public juce::Component
{
public:
    ConnectorComponent (Router& router, GraphView& view);
    ~ConnectorComponent() override;

    void setSource (juce::uint32 nodeId, int channel);
    void setDestination (juce::uint32 nodeId, int channel);

    juce::uint32 getSourceNodeId() const noexcept       { return sourceNodeId; }
    juce::uint32 getDestNodeId() const noexcept         { return destNodeId; }
    int getSourceChannel() const noexcept               { return sourceChannel; }
    int getDestChannel() const noexcept                 { return destChannel; }
    bool isMidi() const noexcept;
    bool isDragging() const noexcept                    { return dragging; }

    bool matches (juce::uint32 sourceId, int sourceCh, juce::uint32 destId, int destCh) const noexcept;

    /** The remembered end points, each replaced by its pin's centre where that box and
        pin exist; canvas coordinates. */
    void getEndPoints (float& x1, float& y1, float& x2, float& y2) const;
    /** Lays the wire out again when an end moved. */
    void updatePosition();
    void setSourcePosition (float x, float y);
    void setDestinationPosition (float x, float y);
    /** Distances of a point in the wire's coordinates from its two ends. */
    void getDistancesToEnds (float x, float y, float& fromSource, float& fromDest) const;

    juce::Colour getWireColour() const;
    const juce::Path& getLinePath() const noexcept      { return linePath; }

    void paint (juce::Graphics&) override;
    void resized() override;
    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** A press this close to an end goes to the pin or box below. */
    static constexpr float endClearance = 7.0f;

private:
    void fitBoundsToEnds();

    juce::uint32 sourceNodeId = 0, destNodeId = 0;
    int sourceChannel = 0, destChannel = 0;
    Router& router;
    float lastX1 = 0, lastY1 = 0, lastX2 = 0, lastY2 = 0;
    juce::Path linePath, hitPath;
    bool dragging = false;
    GraphView& view;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConnectorComponent)
};
