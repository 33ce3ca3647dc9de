#include "views/WireView.h"

WireView::WireView (DataModule& dataModule)
    : graphView (dataModule)
{
    setName ("wireView");
    zoomContainer.addAndMakeVisible (graphView);
    viewport.setViewedComponent (&zoomContainer, false);
    addAndMakeVisible (viewport);
    graphView.updateCanvasSize();
}

WireView::~WireView() = default;

void WireView::zoom (float factor)
{
    const auto t = graphView.getTransform();
    graphView.setTransform ({ t.mat00 * factor, t.mat01 * factor, t.mat02 * factor,
                              t.mat10 * factor, t.mat11 * factor, t.mat12 * factor });
    graphView.updateCanvasSize();
}

void WireView::resized()
{
    viewport.setBounds (getLocalBounds());
}
