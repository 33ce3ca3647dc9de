#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "views/GraphView.h"

class DataModule;

/** Main view 4 ("Wire"): a viewport over the zoomable graph canvas. Message thread. */
class WireView : public juce::Component
{
public:
    explicit WireView (DataModule& dataModule);
    ~WireView() override;

    GraphView& getGraphView() noexcept      { return graphView; }

    /** Scales the graph's transform about its origin and resizes the canvas. */
    void zoom (float factor);

    void resized() override;

private:
    GraphView graphView;
    juce::Component zoomContainer;
    juce::Viewport viewport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WireView)
};
