#include "views/GraphView.h"

#include "app/DataModule.h"

namespace
{
    const juce::Identifier nodesType ("Nodes"), nodeType ("WireViewNode"), nodeIdProperty ("NodeId"),
                           xProperty ("XPos"), yProperty ("YPos");
}

GraphView::GraphView (DataModule& dm)
    : dataModule (dm)
{
    setName ("graphView");
    dataModule.addProcessorAddRemoveListener (this);
    setSize (minimumArea.getWidth(), minimumArea.getHeight());
}

GraphView::~GraphView()
{
    dataModule.removeProcessorAddRemoveListener (this);
}

void GraphView::updateCanvasSize()
{
    auto area = minimumArea;

    for (auto* child : getChildren())
        area = area.getUnion (child->getBounds());

    setSize (area.getRight(), area.getBottom());

    if (auto* container = getParentComponent())
    {
        const auto zoomed = getLocalBounds().toFloat().transformedBy (getTransform()).getSmallestIntegerContainer();
        container->setSize (zoomed.getRight(), zoomed.getBottom());
    }
}

void GraphView::saveNodePositions (juce::ValueTree& tree) const
{
    juce::ValueTree nodes (nodesType);

    for (auto* child : getChildren())
    {
        if (! child->getProperties().contains (nodeIdProperty))
            continue;

        juce::ValueTree node (nodeType);
        node.setProperty (nodeIdProperty, child->getProperties()[nodeIdProperty], nullptr);
        node.setProperty (xProperty, child->getX(), nullptr);
        node.setProperty (yProperty, child->getY(), nullptr);
        nodes.appendChild (node, nullptr);
    }

    tree.appendChild (nodes, nullptr);
}

void GraphView::loadNodePositions (const juce::ValueTree& tree)
{
    for (const auto& node : tree.getChildWithName (nodesType))
    {
        const auto id = (juce::int64) node.getProperty (nodeIdProperty);

        for (auto* child : getChildren())
            if (child->getProperties().contains (nodeIdProperty)
                 && (juce::int64) child->getProperties()[nodeIdProperty] == id)
                child->setTopLeftPosition ((int) node.getProperty (xProperty), (int) node.getProperty (yProperty));
    }

    updateCanvasSize();
}

void GraphView::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff181818));
}
