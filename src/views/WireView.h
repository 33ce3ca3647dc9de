#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/IconButton.h"
#include "views/GraphView.h"

class DataModule;
class PluginWindowManager;

/** Main view 4 ("Wire"): the two zoom buttons above a viewport over the graph
    canvas. The viewport shows a plain container holding the canvas; the container
    always has the size of the zoomed canvas, so that the scroll range follows the
    zoom. Message thread.
*/
class WireView  : public juce::Component
{
public:
    /** The zoom buttons trigger the zoom commands of the command manager when there
        is one, else they zoom directly. */
    WireView (DataModule& dataModule, PluginWindowManager* windowManager,
              juce::ApplicationCommandManager* commandManager = nullptr);
    ~WireView() override;

    GraphView& getGraphView() noexcept          { return *graphView; }
    juce::Viewport& getViewport() noexcept      { return viewport; }
    juce::Component& getContainer() noexcept    { return container; }

    void zoomIn();
    void zoomOut();

    static constexpr int buttonStripHeight = 24;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::Component container { "Container" };
    juce::Viewport viewport;
    DataModule& dataModule;
    std::unique_ptr<GraphView> graphView;
    IconButton zoomInButton { "Zoom In Button", juce::translate ("Zoom In") };
    IconButton zoomOutButton { "Zoom Out Button", juce::translate ("Zoom Out") };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WireView)
};
