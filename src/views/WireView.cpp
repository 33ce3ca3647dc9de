/*
 * Builds a scrollable, zoomable graph canvas under a strip with two zoom buttons. The canvas sits
 * in a container that the viewport scrolls, and a zoom request, by button or by call, ends in the
 * canvas's own zoom methods.
 */
#include "views/WireView.h"

#include "app/CommandIDs.h"
#include "app/DataModule.h"
#include "engine/AudioCore.h"
#include "ui/CorvaneIcons.h"
#include "ui/ThemeColours.h"

WireView::WireView (DataModule& dm, PluginWindowManager* windowManager, juce::ApplicationCommandManager* commandManager)
    : dataModule (dm)
{
    setName ("wireView");
    // Opaque obliges paint() to fill the whole area, as nothing behind is drawn.
    setOpaque (true);
    addAndMakeVisible (viewport);

    // The audio core must already exist here, since its pointer is used unchecked.
    graphView = std::make_unique<GraphView> (dataModule, dataModule.getAudioCore()->getRouter(), windowManager);
    container.addAndMakeVisible (*graphView);
    // Bounds in the parent include any transform, unlike the canvas's plain width and height.
    container.setSize (graphView->getBoundsInParent().getWidth(), graphView->getBoundsInParent().getHeight());
    viewport.setViewedComponent (&container, false);

    auto setUp = [&] (IconButton& button, CorvaneIcons::Id icon, juce::CommandID command, void (WireView::*zoom)())
    {
        addAndMakeVisible (button);
        const auto image = CorvaneIcons::createDrawable (icon, ThemeColours::green);
        button.setImages (image.get());
        button.setSize (buttonStripHeight, buttonStripHeight);

        // The lambda copies the member pointer, because the parameter is gone by the time of a
        // click.
        if (commandManager != nullptr)
            button.setCommandToTrigger (commandManager, command, true);
        else
            button.onClick = [this, zoom] { (this->*zoom)(); };
    };

    setUp (zoomInButton, CorvaneIcons::Id::zoomIn, CommandIDs::zoomInWireView, &WireView::zoomIn);
    setUp (zoomOutButton, CorvaneIcons::Id::zoomOut, CommandIDs::zoomOutWireView, &WireView::zoomOut);
}

WireView::~WireView()
{
    // The viewport doesn't own the container, so it lets go before the canvas is destroyed.
    viewport.setViewedComponent (nullptr, false);
    graphView.reset();
}

void WireView::zoomIn()
{
    graphView->zoomIn();
}

void WireView::zoomOut()
{
    graphView->zoomOut();
}

void WireView::paint (juce::Graphics& g)
{
    g.fillAll (ThemeColours::darkBackground);
}

void WireView::resized()
{
    // At a width of 800 the buttons start at 752 and 776.
    zoomInButton.setBounds (getWidth() - 2 * buttonStripHeight, 0, buttonStripHeight, buttonStripHeight);
    zoomOutButton.setBounds (getWidth() - buttonStripHeight, 0, buttonStripHeight, buttonStripHeight);
    viewport.setBounds (0, buttonStripHeight, getWidth(), getHeight() - buttonStripHeight);
}
