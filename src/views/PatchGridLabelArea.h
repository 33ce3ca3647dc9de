#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "views/PatchGridNode.h"

class DataModule;

/** One side of the patch grid: the source rows down the left (orientation 1) or the
    destination columns along the bottom (orientation 0). It stacks one label node per
    processor in a fixed order (the device node first, then the rest as announced),
    translates between cell indices and (node id, channel) for the crosspoints, and
    highlights the cell under the pointer. It sizes itself along its axis to its visible
    nodes. Message thread only.
*/
class PatchGridLabelArea  : public juce::Component,
                            public juce::ChangeListener
{
public:
    PatchGridLabelArea (int orientation, DataModule& dataModule);
    ~PatchGridLabelArea() override;

    int getOrientation() const noexcept                     { return orientation; }

    /** Puts the device node (1 for sources, 2 for destinations) first, shown or hidden
        as its group's setting says. */
    void addHardwareNode();
    PatchGirdHWProcessorNode* getHardwareNode() const noexcept  { return hardwareNode; }

    /** Appends a node for the processor, hidden when its group is hidden (chains, the
        audio cues). A processor that has a node already keeps the one it has. */
    void addProcessorNode (QvProcessorBase* processor);
    /** Removes the processor's node; none removes every node whose processor is gone. */
    void removeProcessorNode (QvProcessorBase* processor);

    void setChainNodesVisible (bool shouldBeVisible);
    void setHardwareNodesVisible (bool shouldBeVisible);

    int getNumNodes() const noexcept                        { return nodes.size(); }
    PatchGridNode* getNode (int index) const noexcept       { return nodes[index]; }
    PatchGridNode* findNode (juce::uint32 nodeId) const;

    /** The cell of the node's channel, counted along the axis; -1 when no visible node
        has that id. The channel is not checked against the node's channels. */
    int getCellIndex (juce::uint32 nodeId, int channel) const;
    /** The visible node that covers the cell, or none. */
    PatchGridNode* getNodeAtCell (int cellIndex) const;
    /** The channel of that node that the cell stands for (-1 without a node). */
    int getChannelAtCell (int cellIndex) const;

    /** Follows the crosspoint area's hover cell. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    bool isRows() const noexcept                            { return orientation == PatchGridNode::rows; }
    int positionOf (const PatchGridNode& node) const        { return isRows() ? node.getY() : node.getX(); }
    void appendNode (std::unique_ptr<PatchGridNode> node, bool shouldBeVisible, bool atFront);

    const int orientation;
    DataModule& dataModule;
    juce::OwnedArray<PatchGridNode> nodes;
    PatchGirdHWProcessorNode* hardwareNode = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchGridLabelArea)
};
