#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/ProcessorAddRemoveListener.h"
#include "engine/ChainManager.h"
#include "views/ConnectorComponent.h"
#include "views/NodeBase.h"

class DataModule;
class IOpinComp;
class PluginWindowManager;
class Router;

/** The wire view's canvas: one box per graph node that can be patched (the device
    input and output, the audio-cue engine, enabled MIDI devices, chains and plug-ins
    outside chains) and one wire per router connection. It follows the router, the
    audio device, the MIDI devices, the chains and the data module's plug-ins; boxes
    are moved and lassoed, wires drawn and dragged off, plug-ins added from the
    right-click menu. Its component transform is the zoom; the container it sits in
    takes the transformed size, so that the wire view's viewport scrolls over it.
    Message thread.
*/
class GraphView : public juce::Component,
                  public juce::ChangeListener,
                  public ProcessorAddRemoveListener,
                  public ChainManager::Listener,
                  public juce::LassoSource<NodeBase*>
{
public:
    /** The window manager may be none (no processor buttons' editor windows then). */
    GraphView (DataModule& dataModule, Router& router, PluginWindowManager* windowManager);
    ~GraphView() override;

    DataModule& getDataModule() const noexcept          { return dataModule; }
    Router& getRouter() const noexcept                  { return router; }
    PluginWindowManager* getWindowManager() const noexcept  { return windowManager; }

    //==============================================================================
    /** The first node with that id; none for 0 and unknown ids. */
    NodeBase* findNode (juce::uint32 nodeId) const;
    int getNumNodes() const noexcept                    { return nodes.size(); }
    NodeBase* getNode (int index) const                 { return nodes[index]; }

    /** Takes the node, puts it below the previous one (or starts a new column) and
        sizes the canvas. */
    NodeBase* addNode (std::unique_ptr<NodeBase> node);

    /** Sizes the canvas to hold every node with a margin, and the zoomed container. */
    void updateCanvasSize();

    //==============================================================================
    static constexpr float zoomInFactor = 1.1f;
    static constexpr float zoomOutFactor = 0.9f;
    static constexpr float minimumZoom = 0.25f;
    static constexpr float maximumZoom = 4.0f;

    void zoomIn()                                       { zoomBy (zoomInFactor); }
    void zoomOut()                                      { zoomBy (zoomOutFactor); }
    /** Scales about the canvas origin, kept within minimumZoom to maximumZoom. */
    void zoomBy (float factor);
    float getZoom() const;

    //==============================================================================
    /** Appends "Nodes" with one "WireViewNode" per node, in list order. */
    void saveNodePositions (juce::ValueTree& element) const;
    /** Moves each node with a stored id to its stored place; unknown ids are skipped. */
    void loadNodePositions (const juce::ValueTree& element);

    //==============================================================================
    // Selection and layout.
    juce::SelectedItemSet<NodeBase*>& getSelection() noexcept   { return selection; }
    void selectOnly (NodeBase* node);
    void deselectAll();
    /** Moves every selected node except the one given by the offset. */
    void moveSelectedNodesBy (juce::Point<int> offset, NodeBase* except);

    void arrangeSelectedVertically();
    void layoutSelectedOutputs();
    void layoutOutputsOf (NodeBase& node);
    /** Moves the node down (and right) until it overlaps no other; whether it moved. */
    bool pushClear (NodeBase& node);
    void updateConnectorPositions();

    //==============================================================================
    // Wires.
    int getNumConnectors() const noexcept               { return connectors.size(); }
    ConnectorComponent* getConnector (int index) const  { return connectors[index]; }
    ConnectorComponent* getWireBeingDragged() const noexcept    { return wireBeingDragged; }
    ConnectorComponent* findConnector (juce::uint32 sourceId, int sourceChannel,
                                       juce::uint32 destId, int destChannel) const;

    /** The pin under the point (canvas coordinates); the whole square counts. */
    IOpinComp* pinAt (juce::Point<int> position) const;
    /** Node id 0 marks the loose end. */
    void beginWireDrag (juce::uint32 sourceId, int sourceChannel, juce::uint32 destId, int destChannel,
                        const juce::MouseEvent& e);
    void dragWire (const juce::MouseEvent& e);
    void endWireDrag (const juce::MouseEvent& e);
    void cancelWireDrag();
    /** Makes the wires equal to the router's connections between shown boxes. */
    void updateConnectors();

    /** Drops boxes whose graph node is gone (or whose MIDI device is switched off). */
    void syncNodesWithGraph();

    //==============================================================================
    enum MenuItemIds { addNewPluginItem = 100 };

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void mouseMagnify (const juce::MouseEvent&, float scaleFactor) override;

    void findLassoItemsInArea (juce::Array<NodeBase*>& results, const juce::Rectangle<int>& area) override;
    juce::SelectedItemSet<NodeBase*>& getLassoSelection() override  { return selection; }

    // The data module's plug-ins.
    void processorAdded (PluginContainer* plugin) override;
    void processorAboutToBeRemoved (PluginContainer* plugin) override;
    void processorAddedByUser (PluginContainer*) override {}
    // The chain manager's chains (a removed chain is already gone: none).
    void processorAdded (QvProcessorBase* processor) override;
    void processorAboutToBeRemoved (QvProcessorBase* processor) override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    void paint (juce::Graphics&) override;
    void resized() override {}

private:
    void createHardwareNodes();
    void addProcessorNode (QvProcessorBase& processor, const juce::String& label);
    void removeNode (juce::uint32 nodeId);
    void removeConnectorsOf (juce::uint32 nodeId);
    void deleteConnector (ConnectorComponent* connector);
    bool isFixedNode (juce::uint32 nodeId) const noexcept;
    juce::Point<int> findFreePosition (const NodeBase& node) const;
    void addPluginAt (juce::Point<int> position);
    void followMidiDevices();

    juce::OwnedArray<NodeBase> nodes;
    juce::OwnedArray<ConnectorComponent> connectors;
    ConnectorComponent* wireBeingDragged = nullptr;
    DataModule& dataModule;
    Router& router;
    PluginWindowManager* windowManager;
    juce::LassoComponent<NodeBase*> lasso;
    juce::SelectedItemSet<NodeBase*> selection;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphView)
};
