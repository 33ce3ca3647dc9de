#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/QvProcessorBase.h"
#include "views/IOpinComp.h"

class GraphView;
class Router;

/** One box of the wire view's canvas for one graph node: the processor's name, a
    label line, its input pins down the left edge and its output pins down the right,
    each with its channel number. Boxes are dragged together with the other selected
    boxes and have a right-click menu with the canvas's layout commands.

    The processor is looked up in the router whenever it is needed, never kept: a
    MIDI device or chain may leave the graph before the canvas hears of it.
    Message thread.
*/
class NodeBase  : public juce::Component
{
public:
    static constexpr int pinSize = 26;
    static constexpr int topMargin = 17;
    static constexpr int bottomMargin = 24;
    static constexpr int boxWidth = 160;
    static constexpr float stripFactor = 1.2f;
    static constexpr float pinSpacing = 0.8f;

    enum MenuItemIds
    {
        arrangeVerticalItem = 9001,
        layoutOutputsItem = 9002
    };

    NodeBase (juce::uint32 nodeId, Router& router, GraphView& view);
    ~NodeBase() override;

    /** Looks the node up in the router again (the processing-state side). */
    void refreshProcessor();
    /** New pins for the processor's channels (and its MIDI), and the height they need.
        Nothing without a processor. */
    void rebuildPins();
    /** rebuildPins only when the processor's channels no longer match the pins. */
    void rebuildPinsIfChanged();

    /** The centre of the first pin of that side and channel, in canvas coordinates;
        false (and x, y untouched) when there is none. */
    bool getPinCentre (int channel, bool isInput, float& x, float& y) const;

    int getNumInputChannels() const;
    int getNumOutputChannels() const;

    juce::AudioProcessor* getProcessor() const;
    /** The processor as a program processor (chains, plug-ins, audio cues), or none. */
    QvProcessorBase* getProcessorBase() const;

    void setLabel (const juce::String& text);
    const juce::String& getLabel() const noexcept   { return label; }
    juce::uint32 getNodeId() const noexcept         { return nodeId; }

    void setSelected (bool shouldBeSelected);
    bool isSelected() const noexcept                { return selected; }

    int getNumInputPins() const noexcept            { return inputPins.size(); }
    int getNumOutputPins() const noexcept           { return outputPins.size(); }
    IOpinComp* getInputPin (int index) const        { return inputPins[index]; }
    IOpinComp* getOutputPin (int index) const       { return outputPins[index]; }

    /** The side strips' width: the pin size times the strip factor, rounded (31). */
    static int getStripWidth() noexcept;
    /** The height of a box with that many pins on its fuller side. */
    static int getHeightForPins (int numPins) noexcept;
    /** The y of the pin with that index on either side. */
    static int getPinY (int index) noexcept;
    /** "M" for the MIDI pin, else the channel counted from 1. */
    static juce::String getChannelLabel (int channel);

    juce::Colour getBackgroundColour() const;

    virtual void addMenuItems (juce::PopupMenu& menu);
    virtual void handleMenuResult (int itemId);

    void paint (juce::Graphics&) override;
    void resized() override;
    void moved() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

protected:
    Router& router;
    const juce::uint32 nodeId;
    GraphView& view;
    juce::WeakReference<QvProcessorBase> processorReference;

private:
    juce::OwnedArray<IOpinComp> inputPins, outputPins;
    juce::ComponentDragger dragger;
    juce::Point<int> lastPosition;
    juce::String label;
    bool hasInputs = true, hasOutputs = true;
    bool selected = false;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NodeBase)
};

/** The box of a node without processing buttons: the device input and output, the
    audio-cue engine and the MIDI devices. */
class HardwareNode  : public NodeBase
{
public:
    using NodeBase::NodeBase;
};
