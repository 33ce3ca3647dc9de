#include "ui/DockablePanelComponent.h"

#include "engine/Identifiers.h"
#include "ui/DockAreaComponent.h"

namespace
{
    const juce::Identifier idProperty ("ID"), dockedProperty ("docked"), rolledUpProperty ("rolledUp"),
                           iconViewProperty ("iconView"), widthProperty ("Width"), heightProperty ("Height"),
                           xProperty ("xPos"), yProperty ("yPos"), dockHeightProperty ("dockHeight"),
                           floatingXProperty ("floatingX"), floatingYProperty ("floatingY"),
                           floatingHeightProperty ("floatingHeight"), floatingWidthProperty ("floatingWidth"),
                           visibleProperty ("Visible"), dockPosProperty ("dockPos");
}

DockablePanelComponent::DockablePanelComponent (const juce::String& name, int id, std::unique_ptr<juce::Component> c)
    : juce::Component (name),
      panelId (id),
      content (std::move (c))
{
    if (content != nullptr)
    {
        addAndMakeVisible (*content);
        setSize (content->getWidth(), content->getHeight() + titleBarHeight);
    }

    floatingBounds = getBounds();
}

DockablePanelComponent::~DockablePanelComponent()
{
    if (dockArea != nullptr)
        dockArea->removePanel (this);
}

void DockablePanelComponent::setRolledUp (bool shouldBeRolledUp)
{
    rolledUp = shouldBeRolledUp;

    if (dockArea != nullptr)
        dockArea->updateLayout();
}

void DockablePanelComponent::makeFloating()
{
    if (dockArea != nullptr)
        dockArea->removePanel (this);

    setBounds (floatingBounds);
}

void DockablePanelComponent::saveState (juce::ValueTree& element) const
{
    const auto bounds = isDocked() ? getBounds() : getScreenBounds();

    element.setProperty (idProperty, panelId, nullptr);
    element.setProperty (dockedProperty, isDocked(), nullptr);
    element.setProperty (rolledUpProperty, rolledUp, nullptr);
    element.setProperty (iconViewProperty, iconView, nullptr);
    element.setProperty (widthProperty, bounds.getWidth(), nullptr);
    element.setProperty (heightProperty, bounds.getHeight(), nullptr);
    element.setProperty (xProperty, bounds.getX(), nullptr);
    element.setProperty (yProperty, bounds.getY(), nullptr);
    element.setProperty (dockHeightProperty, getHeight(), nullptr);
    element.setProperty (floatingXProperty, floatingBounds.getX(), nullptr);
    element.setProperty (floatingYProperty, floatingBounds.getY(), nullptr);
    element.setProperty (floatingHeightProperty, floatingBounds.getHeight(), nullptr);
    element.setProperty (floatingWidthProperty, floatingBounds.getWidth(), nullptr);
    element.setProperty (visibleProperty, isVisible(), nullptr);
    element.setProperty (dockPosProperty, dockArea != nullptr ? dockArea->getSide() : 0, nullptr);
}

void DockablePanelComponent::restoreState (const juce::ValueTree& element, DockAreaComponent& left, DockAreaComponent& right)
{
    floatingBounds = { (int) element.getProperty (floatingXProperty, 0), (int) element.getProperty (floatingYProperty, 0),
                       (int) element.getProperty (floatingWidthProperty, 0), (int) element.getProperty (floatingHeightProperty, 0) };
    rolledUp = (bool) element.getProperty (rolledUpProperty, false);
    iconView = (bool) element.getProperty (iconViewProperty, false);
    setVisible ((bool) element.getProperty (visibleProperty, true));

    if ((bool) element.getProperty (dockedProperty, false))
    {
        auto& area = (int) element.getProperty (dockPosProperty, 0) == 1 ? right : left;
        area.addPanel (this);
    }
    else
    {
        makeFloating();
    }
}

void DockablePanelComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff2a2a2a));
    g.setColour (juce::Colour (0xff3b3b3b));
    g.fillRect (getLocalBounds().removeFromTop (titleBarHeight));
    g.setColour (juce::Colours::white);
    g.drawText (getName(), getLocalBounds().removeFromTop (titleBarHeight).reduced (4, 0),
                juce::Justification::centredLeft, true);
}

void DockablePanelComponent::resized()
{
    if (content != nullptr)
    {
        content->setVisible (! rolledUp);
        content->setBounds (getLocalBounds().withTrimmedTop (titleBarHeight));
    }
}
