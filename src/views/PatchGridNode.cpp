/*
 * Paints the labels along the edge of a patch grid, one cell per channel, as rows or as columns
 * with turned text, and marks the cell under the pointer. The base class draws from its own copy
 * of the bus layout and asks the subclass for names, colour and channel count. One subclass takes
 * them from a processor held by weak reference, the other looks up a device node in the router at
 * each call. After a channel change both the copy and the layout need renewing, or the painted
 * cells and the node's size disagree.
 */
#include "views/PatchGridNode.h"

#include "engine/AudioCore.h"
#include "engine/AudioHardwareProcessor.h"
#include "engine/QvProcessorBase.h"
#include "engine/Router.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/ThemeColours.h"

namespace
{
    constexpr juce::uint32 deviceInputNodeId = 1;
    constexpr juce::uint32 deviceOutputNodeId = 2;

    // The size of the framework's default font, in the program's face.
    juce::Font labelFont()      { return OrvelleLookAndFeel::makeFont (juce::Font().getHeight()); }
}

PatchGridNode::PatchGridNode (juce::uint32 id, int orientationToUse, AudioCore& core)
    : audioCore (core), nodeId (id), orientation (orientationToUse == rows ? rows : columns)
{
    setBounds (0, 0, cellSize, cellSize);
}

PatchGridNode::~PatchGridNode() = default;

int PatchGridNode::getExtent() const
{
    return juce::jmax (1, getNumChannels()) * cellSize;
}

// Turns the area-wide cell index into a pixel offset from the node's own top or left edge. For a
// row node at y 50 with a height of 50, cell 3 gives 75 - 50 = 25, its second cell; cell 4 gives
// 50, which is past the end and becomes -1.
void PatchGridNode::setHighlightCell (int cellIndex)
{
    auto offset = cellIndex * cellSize - (isRows() ? getY() : getX());

    if (cellIndex < 0 || offset < 0 || offset >= (isRows() ? getHeight() : getWidth()))
        offset = -1;

    // Cells outside the node all end up as -1, so a pointer moving over other nodes causes no
    // repaint here.
    if (offset != highlightOffset)
    {
        highlightOffset = offset;
        repaint();
    }
}

const juce::Array<juce::AudioChannelSet>& PatchGridNode::paintedBuses() const
{
    return isRows() ? busesLayout.outputBuses : busesLayout.inputBuses;
}

juce::StringArray PatchGridNode::getPaintedChannelNames() const
{
    juce::StringArray names;
    const auto& buses = paintedBuses();

    for (int bus = 0; bus < buses.size(); ++bus)
        for (int channel = 0; channel < buses.getReference (bus).size(); ++channel)
            names.add (getChannelName (channel, bus, ! isRows()));

    return names;
}

// The node's extent follows the channel count, so the parent lays out its nodes again. resized()
// is called directly because the parent's own bounds may not have changed.
void PatchGridNode::channelsChanged (QvProcessorBase*)
{
    if (auto* area = getParentComponent())
        area->resized();

    repaint();
}

void PatchGridNode::nameChanged (QvProcessorBase*)
{
    repaint();
}

void PatchGridNode::paint (juce::Graphics& g)
{
    g.fillAll (ThemeColours::panelBackground);
    g.setColour (ThemeColours::outline);
    g.drawRect (getLocalBounds(), 1);
    g.setFont (labelFont());

    if (isRows())
        paintRows (g);
    else
        paintColumns (g);
}

void PatchGridNode::paintRows (juce::Graphics& g)
{
    const auto width = getWidth();

    if (highlightOffset >= 0)
    {
        // Drawn before the colour bar and the names, which it would otherwise cover.
        g.setColour (ThemeColours::highlight);
        g.fillRect (0, highlightOffset, width, cellSize);
    }

    g.setColour (getColour());
    g.fillRect (0, 0, colourBarDepth, getHeight() - 1);

    const auto textWidth = width - colourBarDepth;
    // Keeps the text width from going negative: a 3-pixel space gives an inset of 3 and a text
    // width of 0.
    const auto inset = juce::jmin (textWidth, 5);
    const auto& buses = paintedBuses();
    // Counts cells across all buses: after a stereo bus, the first channel of the next bus has k =
    // 2 and starts at y 50.
    int k = 0;

    for (int bus = 0; bus < buses.size(); ++bus)
    {
        for (int channel = 0; channel < buses.getReference (bus).size(); ++channel, ++k)
        {
            g.setColour (ThemeColours::outline);
            g.drawRect (colourBarDepth, k * cellSize, textWidth, cellSize, 1);
            g.setColour (ThemeColours::text);
            g.drawFittedText (getChannelName (channel, bus, false),
                              colourBarDepth + inset, k * cellSize, textWidth - inset, cellSize,
                              juce::Justification::centredLeft, 1, 0.0f);
        }
    }

    g.setColour (juce::Colours::lightgrey);
    g.drawHorizontalLine (0, 0.0f, (float) (width - 1));
}

void PatchGridNode::paintColumns (juce::Graphics& g)
{
    const auto height = getHeight();

    if (highlightOffset >= 0)
    {
        g.setColour (ThemeColours::highlight);
        g.fillRect (highlightOffset, 0, cellSize, height);
    }

    g.setColour (getColour());
    g.fillRect (1, height - colourBarDepth, getWidth() - 2, colourBarDepth);

    g.setColour (juce::Colours::lightgrey);
    g.drawVerticalLine (0, 0.0f, (float) height);

    // Each column's text runs downwards in a cell above the colour bar.
    const auto length = height - colourBarDepth;
    const auto inset = juce::jmin (length, 5);
    const auto& buses = paintedBuses();
    int k = 0;

    for (int bus = 0; bus < buses.size(); ++bus)
    {
        for (int channel = 0; channel < buses.getReference (bus).size(); ++channel, ++k)
        {
            // The quarter turn sends (x, y) to (-y, x), so a rectangle drawn from y -25 to 0 lands
            // right of the origin and its text runs down. With k = 2 it covers x 50 to 75. The
            // saved state undoes the transform after each channel; otherwise the turns would add
            // up.
            juce::Graphics::ScopedSaveState state (g);
            g.addTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi)
                                .translated ((float) (k * cellSize), 0.0f));
            g.setColour (ThemeColours::outline);
            g.drawRect (0, -cellSize, length, cellSize, 1);
            g.setColour (ThemeColours::text);
            g.drawFittedText (getChannelName (channel, bus, true),
                              inset, -cellSize, length - inset, cellSize,
                              juce::Justification::centredLeft, 1, 0.0f);
        }
    }
}

//==============================================================================
PatchGirdProcessorNode::PatchGirdProcessorNode (QvProcessorBase& p, int orientationToUse, AudioCore& core)
    : PatchGridNode (p.getId(), orientationToUse, core), processor (&p)
{
    p.addProcessorListener (this);
    setBusesLayout (p.getBusesLayout());
}

PatchGirdProcessorNode::~PatchGirdProcessorNode()
{
    // The weak reference reads null once the processor is gone, and then there is no listener list
    // to leave.
    if (auto* p = processor.get())
        p->removeProcessorListener (this);
}

juce::Colour PatchGirdProcessorNode::getColour() const
{
    if (auto* p = processor.get())
        return p->getColour();

    return juce::Colours::transparentBlack;
}

int PatchGirdProcessorNode::getNumChannels() const
{
    if (auto* p = processor.get())
        return isRows() ? p->getTotalNumOutputChannels() : p->getTotalNumInputChannels();

    return 0;
}

// Joins the processor's name, the bus name from the second bus on, and a suffix by channel count:
// none for mono, L or R for stereo, a two-digit number from 01 above that. "Reverb" with a stereo
// second bus "Aux" gives "Reverb Aux L" and "Reverb Aux R".
juce::String PatchGirdProcessorNode::getChannelName (int channel, int bus, bool isInput) const
{
    auto* p = processor.get();

    if (p == nullptr)
        return {};

    auto text = p->getName();
    auto* busObject = p->getBus (isInput, bus);

    if (bus >= 1 && busObject != nullptr)
        text << " " << busObject->getName();

    const auto busChannels = busObject != nullptr ? busObject->getNumberOfChannels() : 0;

    if (busChannels == 2)
    {
        // A name that already ends in the side's letter keeps it; an "L" at the end says
        // nothing about the right channel.
        if (channel == 0 && ! text.endsWithChar ('L'))
            text << " L";
        else if (channel == 1 && ! text.endsWithChar ('R'))
            text << " R";
    }
    else if (busChannels > 2)
    {
        text << " " << juce::String (channel + 1).paddedLeft ('0', 2);
    }

    return text;
}

void PatchGirdProcessorNode::channelsChanged (QvProcessorBase* changed)
{
    // The base call below lays out and repaints but leaves the copy alone, so it is renewed first.
    if (auto* p = processor.get())
        setBusesLayout (p->getBusesLayout());

    PatchGridNode::channelsChanged (changed);
}

//==============================================================================
PatchGirdHWProcessorNode::PatchGirdHWProcessorNode (juce::uint32 id, int orientationToUse, AudioCore& core)
    : PatchGridNode (id, orientationToUse, core)
{
    updateChannelLayout();
}

// Ids other than 1 and 2 have no device node; the null makes such a label report 0 channels and
// paint no names.
juce::AudioProcessor* PatchGirdHWProcessorNode::getHardwareProcessor() const
{
    auto& router = audioCore.getRouter();

    if (getNodeId() == deviceInputNodeId)
        return router.getInputNode();

    if (getNodeId() == deviceOutputNodeId)
        return router.getOutputNode();

    return nullptr;
}

// Does not lay out the area. The caller has to do that afterwards, as
// PatchGridView::refreshHardwareChannels() does, since the channel count may differ. Without a
// device node the empty layout removes the old labels.
void PatchGirdHWProcessorNode::updateChannelLayout()
{
    if (auto* p = getHardwareProcessor())
        setBusesLayout (p->getBusesLayout());
    else
        setBusesLayout ({});

    repaint();
}

juce::Colour PatchGirdHWProcessorNode::getColour() const
{
    if (getNodeId() == deviceInputNodeId)
        return ThemeColours::brightBlue;

    if (getNodeId() == deviceOutputNodeId)
        return ThemeColours::orange;

    return juce::Colours::transparentBlack;
}

int PatchGirdHWProcessorNode::getNumChannels() const
{
    if (auto* p = getHardwareProcessor())
        return isRows() ? p->getTotalNumOutputChannels() : p->getTotalNumInputChannels();

    return 0;
}

juce::String PatchGirdHWProcessorNode::getChannelName (int channel, int bus, bool isInput) const
{
    auto* p = getHardwareProcessor();

    if (p == nullptr)
        return {};

    // The labels are kept per device channel, so count through the buses before this one.
    for (int b = 0; b < bus; ++b)
        if (auto* before = p->getBus (isInput, b))
            channel += before->getNumberOfChannels();

    // From here channel counts over the whole device: with stereo buses, channel 1 of bus 1 has
    // become 1 + 2 = 3.
    auto& router = audioCore.getRouter();

    if (getNodeId() == deviceInputNodeId)
        return router.getInputChannelLabel (channel);

    if (getNodeId() == deviceOutputNodeId)
        return router.getOutputChannelLabel (channel);

    return {};
}
