#include "ui/DockAreaComponent.h"

#include "engine/Identifiers.h"
#include "ui/DockablePanelComponent.h"

DockAreaComponent::DockAreaComponent (int s)
    : side (s)
{
}

DockAreaComponent::~DockAreaComponent()
{
    for (auto* panel : panels)
        panel->setDockArea (nullptr);
}

void DockAreaComponent::addPanel (DockablePanelComponent* panel)
{
    if (panel == nullptr)
        return;

    if (auto* previous = panel->getDockArea())
    {
        if (previous == this)
            return;

        previous->removePanel (panel);
    }
    else
    {
        panel->setFloatingBounds (panel->getBounds());
    }

    panels.add (panel);
    panel->setDockArea (this);
    addChildComponent (panel);
    updateLayout();
}

void DockAreaComponent::removePanel (DockablePanelComponent* panel)
{
    if (! panels.contains (panel))
        return;

    panels.removeFirstMatchingValue (panel);
    panel->setDockArea (nullptr);
    removeChildComponent (panel);
    updateLayout();
}

void DockAreaComponent::setExpanded (bool shouldBeExpanded)
{
    expanded = shouldBeExpanded;

    if (auto* parent = getParentComponent())
        parent->resized();
}

int DockAreaComponent::getRequiredWidth() const
{
    for (auto* panel : panels)
        if (panel->isVisible())
            return expanded ? expandedWidth : emptyWidth;

    return emptyWidth;
}

void DockAreaComponent::updateLayout()
{
    int y = 0;

    for (auto* panel : panels)
    {
        if (! panel->isVisible())
            continue;

        const int height = panel->isRolledUp() ? DockablePanelComponent::titleBarHeight : panel->getHeight();
        panel->setBounds (0, y, getWidth(), height);
        y += height;
    }
}

void DockAreaComponent::saveState (juce::ValueTree& element) const
{
    element.setProperty (IDs::DockAreaExpanded, expanded, nullptr);

    juce::ValueTree order (IDs::PanelOrder);

    for (int i = 0; i < panels.size(); ++i)
        order.setProperty ("Index" + juce::String (i), panels.getUnchecked (i)->getPanelId(), nullptr);

    element.appendChild (order, nullptr);
}

void DockAreaComponent::restoreState (const juce::ValueTree& element,
                                      const std::function<DockablePanelComponent* (int)>& findPanel)
{
    expanded = ! element.isValid() || (bool) element.getProperty (IDs::DockAreaExpanded, true);

    const auto order = element.getChildWithName (IDs::PanelOrder);

    if (order.isValid())
    {
        juce::Array<DockablePanelComponent*> reordered;

        for (int i = 0; order.hasProperty ("Index" + juce::String (i)); ++i)
            if (auto* panel = findPanel ((int) order.getProperty ("Index" + juce::String (i))))
                if (panels.contains (panel) && ! reordered.contains (panel))
                    reordered.add (panel);

        for (auto* panel : panels)
            if (! reordered.contains (panel))
                reordered.add (panel);

        panels = reordered;
    }

    if (auto* parent = getParentComponent())
        parent->resized();

    updateLayout();
}
