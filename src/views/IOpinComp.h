#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class GraphView;

/** One pin of a wire-view box: an input or output channel of its graph node, or the
    node's MIDI pin (channel 4096). Pressing it starts a new wire from it; the drag and
    the drop are the canvas's. Message thread.
*/
class IOpinComp  : public juce::Component
{
public:
    IOpinComp (GraphView& view, juce::uint32 nodeId, int channel, bool isInput);

    juce::uint32 getNodeId() const noexcept     { return nodeId; }
    int getChannel() const noexcept             { return channel; }
    bool isInputPin() const noexcept            { return isInput; }
    bool isMidiPin() const noexcept;

    /** The disc's colour: MIDI, else input or output. */
    juce::Colour getPinColour() const;

    void paint (juce::Graphics&) override;
    void resized() override {}
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    GraphView& view;
    const int channel;
    const juce::uint32 nodeId;
    const bool isInput;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IOpinComp)
};
