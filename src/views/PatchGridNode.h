#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/qvProcessorListener.h"

class AudioCore;
class AudioHardwareProcessor;
class QvProcessorBase;

/** The label of one processor in a patch grid label area: a colour bar and one
    25-pixel cell per channel on the area's side (audio outputs for the source rows,
    audio inputs for the destination columns), each with the channel's name.
    Message thread only.
*/
class PatchGridNode  : public juce::Component,
                       public qvProcessorListener
{
public:
    /** Destinations run left to right as columns, sources top to bottom as rows. */
    enum Orientation
    {
        columns = 0,
        rows = 1
    };

    static constexpr int cellSize = 25;
    static constexpr int colourBarDepth = 18;

    PatchGridNode (juce::uint32 nodeId, int orientation, AudioCore& audioCore);
    ~PatchGridNode() override;

    juce::uint32 getNodeId() const noexcept             { return nodeId; }
    int getOrientation() const noexcept                 { return orientation; }

    /** The text of one channel of one bus of the processor. */
    virtual juce::String getChannelName (int channel, int bus, bool isInput) const = 0;
    virtual juce::Colour getColour() const = 0;
    /** The live channel count on this node's side. */
    virtual int getNumChannels() const = 0;

    /** Its length along the area's axis: one cell per channel, one cell when it has none. */
    int getExtent() const;

    /** The cell under the pointer, as an index of the whole area; one outside this node
        clears the highlight. */
    void setHighlightCell (int cellIndex);
    int getHighlightOffset() const noexcept             { return highlightOffset; }

    /** The labels as painted, one per channel, walking the buses of the layout copy. */
    juce::StringArray getPaintedChannelNames() const;

    void processorChanged (QvProcessorBase*) override   {}
    void channelsChanged (QvProcessorBase* processor) override;
    void nameChanged (QvProcessorBase* processor) override;

    void paint (juce::Graphics& g) override;

protected:
    bool isRows() const noexcept                        { return orientation == rows; }
    /** Painting walks the buses of this copy; the channel counts for layout are live. */
    void setBusesLayout (const juce::AudioProcessor::BusesLayout& layout)   { busesLayout = layout; }

    AudioCore& audioCore;

private:
    const juce::Array<juce::AudioChannelSet>& paintedBuses() const;
    void paintRows (juce::Graphics& g);
    void paintColumns (juce::Graphics& g);

    const juce::uint32 nodeId;
    const int orientation;
    int highlightOffset = -1;
    juce::AudioProcessor::BusesLayout busesLayout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchGridNode)
};

//==============================================================================
/** The label of a chain, a plug-in outside chains or the audio-cue engine. It follows
    its processor's name and channel changes while the processor lives.
*/
class PatchGirdProcessorNode  : public PatchGridNode
{
public:
    /** Labels that very processor (not whatever holds its id in the graph: a replaced
        plug-in and its replacement share the id for a moment). */
    PatchGirdProcessorNode (QvProcessorBase& processor, int orientation, AudioCore& audioCore);
    ~PatchGirdProcessorNode() override;

    QvProcessorBase* getProcessor() const noexcept      { return processor.get(); }

    juce::String getChannelName (int channel, int bus, bool isInput) const override;
    juce::Colour getColour() const override;
    int getNumChannels() const override;

    void channelsChanged (QvProcessorBase* changed) override;

private:
    juce::WeakReference<QvProcessorBase> processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchGirdProcessorNode)
};

//==============================================================================
/** The label of a device node: the device inputs (node 1) among the sources or the
    device outputs (node 2) among the destinations, named with the audio core's labels
    of the active device channels. It is refreshed by updateChannelLayout.
*/
class PatchGirdHWProcessorNode  : public PatchGridNode
{
public:
    PatchGirdHWProcessorNode (juce::uint32 nodeId, int orientation, AudioCore& audioCore);

    /** Takes the device node's current buses after the device channels changed. */
    void updateChannelLayout();

    juce::String getChannelName (int channel, int bus, bool isInput) const override;
    juce::Colour getColour() const override;
    int getNumChannels() const override;

private:
    /** Looked up each time: the router owns the device nodes. */
    juce::AudioProcessor* getHardwareProcessor() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchGirdHWProcessorNode)
};
