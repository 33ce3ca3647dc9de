#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/ProcessorAddRemoveListener.h"

class DataModule;

/** The wire view's canvas of nodes. Its component transform is the zoom; the
    container it sits in takes the transformed size, so that the wire view's viewport
    scrolls over the zoomed canvas. The nodes and wires come with the wire view; the
    stored node positions are written and read already. Message thread.
*/
class GraphView : public juce::Component,
                  public ProcessorAddRemoveListener
{
public:
    explicit GraphView (DataModule& dataModule);
    ~GraphView() override;

    /** Sizes the canvas to its nodes (at least the visible area) and the zoomed
        container, when there is one, to the transformed size. */
    void updateCanvasSize();

    /** Appends "Nodes" with one "WireViewNode" per node ("NodeId", "XPos", "YPos"). */
    void saveNodePositions (juce::ValueTree& tree) const;
    /** Moves each node whose id is stored in the tree's "Nodes" child; size kept. */
    void loadNodePositions (const juce::ValueTree& tree);

    void processorAdded (PluginContainer*) override                 {}
    void processorAboutToBeRemoved (PluginContainer*) override      {}
    void processorAddedByUser (PluginContainer*) override           {}

    void paint (juce::Graphics& g) override;

    /** The smallest canvas, so that an empty graph still fills the view. */
    juce::Rectangle<int> minimumArea { 0, 0, 800, 600 };

private:
    DataModule& dataModule;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphView)
};
