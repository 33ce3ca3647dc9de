/*
 * Lays out the node labels along one edge of the patch grid, as rows or as columns, and converts
 * between grid cells and a node's channels. The order of the nodes array is the order on screen;
 * hidden nodes stay in it but take no space, so each change of nodes or visibility has to end in
 * resized before cells are looked up. Hover changes arrive from the crosspoint area as change
 * messages and become a highlight on one node.
 */
#include "views/PatchGridLabelArea.h"

#include "app/DataModule.h"
#include "cues/AudioCueEngine.h"
#include "engine/AppSettings.h"
#include "engine/AudioCore.h"
#include "engine/ChainManager.h"
#include "engine/Identifiers.h"
#include "engine/ProcessorChain.h"
#include "engine/Router.h"
#include "ui/ThemeColours.h"
#include "views/PatchGridXpointArea.h"

namespace
{
    // addHardwareNode takes the device input for rows and the device output for columns. Both
    // values must match the ids that these nodes have in the graph.
    constexpr juce::uint32 deviceInputNodeId = 1;
    constexpr juce::uint32 deviceOutputNodeId = 2;
}

PatchGridLabelArea::PatchGridLabelArea (int orientationToUse, DataModule& dm)
    : orientation (orientationToUse == PatchGridNode::rows ? PatchGridNode::rows : PatchGridNode::columns),
      dataModule (dm)
{
}

PatchGridLabelArea::~PatchGridLabelArea()
{
    // Points to a node that the array owns, so it is cleared before the array deletes that node.
    hardwareNode = nullptr;
    nodes.clear();
}

void PatchGridLabelArea::appendNode (std::unique_ptr<PatchGridNode> node, bool shouldBeVisible, bool atFront)
{
    // Kept because release empties the unique_ptr, and the node is still needed once the array has
    // taken it over.
    auto* added = node.get();
    nodes.insert (atFront ? 0 : nodes.size(), node.release());
    addChildComponent (added);
    added->setVisible (shouldBeVisible);
    resized();
}

void PatchGridLabelArea::addHardwareNode()
{
    if (hardwareNode != nullptr)
        return;

    const auto id = isRows() ? deviceInputNodeId : deviceOutputNodeId;
    auto node = std::make_unique<PatchGirdHWProcessorNode> (id, orientation, *dataModule.getAudioCore());
    hardwareNode = node.get();

    const auto shown = AppSettings::get().getBoolValue (isRows() ? IDs::PatchGridShowHWI : IDs::PatchGridShowHWO, true);
    // Placed at the front, so the device's channels come before those of the nodes already added.
    appendNode (std::move (node), shown, true);
}

void PatchGridLabelArea::addProcessorNode (QvProcessorBase* processor)
{
    if (processor == nullptr)
        return;

    // A processor that already has a node is left alone, so adding it twice makes no second label.
    for (auto* node : nodes)
        if (auto* p = dynamic_cast<PatchGirdProcessorNode*> (node); p != nullptr && p->getProcessor() == processor)
            return;

    auto& settings = AppSettings::get();
    bool shown = true;

    // Rows list a chain's outputs and columns its inputs, hence the crossed setting names.
    // Processors that are neither chains nor the audio-cue engine are shown whatever the settings
    // say.
    if (dynamic_cast<ProcessorChain*> (processor) != nullptr)
        shown = settings.getBoolValue (isRows() ? IDs::PatchGridShowChainOut : IDs::PatchGridShowChainIn, true);
    else if (processor->getId() == AudioCueEngine::nodeId)
        shown = settings.getBoolValue (IDs::PatchGridShowAudioCue, true);

    appendNode (std::make_unique<PatchGirdProcessorNode> (*processor, orientation, *dataModule.getAudioCore()),
                shown, false);
}

void PatchGridLabelArea::removeProcessorNode (QvProcessorBase* processor)
{
    auto& router = dataModule.getAudioCore()->getRouter();
    bool removed = false;

    // Runs backwards, because removing an entry shifts those after it and a forward loop would
    // skip one.
    for (int i = nodes.size(); --i >= 0;)
    {
        auto* node = dynamic_cast<PatchGirdProcessorNode*> (nodes.getUnchecked (i));

        if (node == nullptr)
            continue;

        // The chain manager announces a removal once the chain has left the graph: then
        // every node whose processor is gone or no longer a graph node goes.
        auto* labelled = node->getProcessor();
        const bool matches = processor != nullptr
                               ? labelled == processor
                               : labelled == nullptr || router.getProcessorForId (node->getNodeId()) != labelled;

        if (matches)
        {
            // Taken out of the component first, as the next line deletes the node.
            removeChildComponent (node);
            nodes.remove (i);
            removed = true;
        }
    }

    if (removed)
        resized();
}

void PatchGridLabelArea::setChainNodesVisible (bool shouldBeVisible)
{
    auto& chains = dataModule.getAudioCore()->getChainManager();

    // Nodes are matched by their chain, so those of other processors keep their visibility.
    for (int i = 0; i < chains.getNumChains(); ++i)
        if (auto* chain = chains.getChain (i))
            for (auto* node : nodes)
                if (auto* p = dynamic_cast<PatchGirdProcessorNode*> (node); p != nullptr && p->getProcessor() == chain)
                    node->setVisible (shouldBeVisible);

    resized();
}

void PatchGridLabelArea::setHardwareNodesVisible (bool shouldBeVisible)
{
    for (auto* node : nodes)
        if (node == hardwareNode)
            node->setVisible (shouldBeVisible);

    resized();
}

PatchGridNode* PatchGridLabelArea::findNode (juce::uint32 nodeId) const
{
    for (auto* node : nodes)
        if (node->getNodeId() == nodeId)
            return node;

    return nullptr;
}

int PatchGridLabelArea::getCellIndex (juce::uint32 nodeId, int channel) const
{
    // For a node that starts at cell 8, channel 2 gives cell 10. A hidden node gives -1, since its
    // old bounds no longer stand for a place in the grid. The channel is not checked against the
    // node's channel count.
    for (auto* node : nodes)
        if (node->isVisible() && node->getNodeId() == nodeId)
            return (positionOf (*node) + channel * PatchGridNode::cellSize) / PatchGridNode::cellSize;

    return -1;
}

PatchGridNode* PatchGridLabelArea::getNodeAtCell (int cellIndex) const
{
    if (cellIndex < 0)
        return nullptr;

    const auto position = cellIndex * PatchGridNode::cellSize;

    for (auto* node : nodes)
    {
        if (! node->isVisible())
            continue;

        const auto start = positionOf (*node);
        const auto length = isRows() ? node->getHeight() : node->getWidth();

        // The end is excluded, so a cell on the border of two nodes belongs to the second. With
        // nodes of 8 and 4 cells, cell 8 is the second node's first.
        if (position >= start && position < start + length)
            return node;
    }

    return nullptr;
}

int PatchGridLabelArea::getChannelAtCell (int cellIndex) const
{
    // The reverse of getCellIndex: cell 10 in a node that starts at cell 8 is channel 2.
    if (auto* node = getNodeAtCell (cellIndex))
        return (cellIndex * PatchGridNode::cellSize - positionOf (*node)) / PatchGridNode::cellSize;

    return -1;
}

void PatchGridLabelArea::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* xpoints = dynamic_cast<PatchGridXpointArea*> (source);

    if (xpoints == nullptr)
        return;

    // Rows follow the hovered row and columns the hovered column. A negative cell finds no node,
    // and the loop below then clears the highlight everywhere.
    const auto cell = isRows() ? xpoints->getHoverRow() : xpoints->getHoverColumn();
    auto* hovered = getNodeAtCell (cell);

    // Only the node under the pointer shows the highlight.
    for (auto* node : nodes)
        node->setHighlightCell (node == hovered ? cell : -1);
}

void PatchGridLabelArea::paint (juce::Graphics& g)
{
    g.fillAll (ThemeColours::darkBackground);
}

void PatchGridLabelArea::resized()
{
    int position = 0;

    for (auto* node : nodes)
    {
        if (! node->isVisible())
            continue;   // keeps its old bounds and takes no space

        const auto extent = node->getExtent();

        if (isRows())
            node->setBounds (0, position, getWidth(), extent);
        else
            node->setBounds (position, 0, extent, getHeight());

        position += extent;
    }

    // Makes the area as long as its visible nodes. setSize calls resized again from here; that
    // pass adds up the same extents, finds the size already right and stops.
    if (isRows() && position != getHeight())
        setSize (getWidth(), position);
    else if (! isRows() && position != getWidth())
        setSize (position, getHeight());
}
