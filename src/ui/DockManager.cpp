/*
 * Places the main view between two dock columns and owns the panels, whether they sit in a column
 * or float on the desktop. Panels call back in here for their native windows and for a new layout,
 * and resized turns the widths the columns ask for into bounds. A saved arrangement holds the
 * panels first and the columns after them; restoring applies them in that order, so the panels
 * have docked before their columns restore an order.
 */
#include "ui/DockManager.h"

#include "engine/Identifiers.h"
#include "engine/InputChecks.h"
#include "ui/ToolBoxStyleWindow.h"
#include "ui/X11WindowHints.h"

DockManager::DockManager()
{
    addAndMakeVisible (leftArea);
    addAndMakeVisible (rightArea);
}

DockManager::~DockManager()
{
    // A docked panel's destructor takes itself out of its column, so the panels must go while
    // leftArea and rightArea still exist.
    for (int i = panels.size(); --i >= 0;)
        panels.remove (i);
}

void DockManager::setMainComponent (juce::Component* component)
{
    if (mainComponent != nullptr)
        removeChildComponent (mainComponent);

    mainComponent = component;

    if (mainComponent != nullptr)
    {
        mainComponent->setVisible (true);
        addChildComponent (mainComponent);
    }

    // Called directly, because the manager's own size has not changed and the new view has no
    // bounds from here yet.
    resized();
}

juce::Component* DockManager::getTopLevelComponent() const
{
    // This method hides the one of the same name in juce::Component, which is not virtual: the
    // call through the member pointer climbs that component's parents and does not come back here.
    return topLevelComponent != nullptr ? topLevelComponent->getTopLevelComponent() : nullptr;
}

void DockManager::addToDesktopAsToolWindow (juce::Component& window)
{
    // The tool windows' style without a title bar: no taskbar entry, and no native
    // parent, which on X11 would embed the window in the main window and clip it.
    auto flags = ToolBoxStyleWindow::computeStyleFlags (false, false, false);
   #if JUCE_LINUX || JUCE_BSD
    flags = ToolBoxStyleWindow::adaptStyleFlagsForX11 (flags, false);
   #endif

    // Not always on top, which would keep it above every dialog of the program: being
    // transient for the main window keeps it above that window.
    window.addToDesktop (flags);

    // Done after addToDesktop, which creates the native window that the hint concerns.
    if (auto* owner = getTopLevelComponent())
        if (owner != &window && owner->isOnDesktop())
            X11WindowHints::setTransientFor (window, *owner);
}

void DockManager::togglePanel (DockablePanelComponent* panel)
{
    if (panel == nullptr)
        return;

    if (panel->isVisible())
        panel->hidePanel();
    else
        panel->showPanel();
}

DockablePanelComponent* DockManager::findPanel (int panelId) const
{
    for (auto* panel : panels)
        if (panel->getPanelId() == panelId)
            return panel;

    return nullptr;
}

DockablePanelComponent* DockManager::findPanel (const juce::String& panelName) const
{
    for (auto* panel : panels)
        if (panel->getPanelName() == panelName)
            return panel;

    return nullptr;
}

void DockManager::saveLayout (juce::ValueTree& element) const
{
    // Backwards, since a removal shifts the indices of the children after it.
    for (int i = element.getNumChildren(); --i >= 0;)
    {
        const auto type = element.getChild (i).getType();

        if (type == IDs::dockablePanel || type == IDs::LeftArea || type == IDs::RightArea)
            element.removeChild (i, nullptr);
    }

    for (auto* panel : panels)
    {
        juce::ValueTree child (IDs::dockablePanel);
        panel->saveState (child);
        element.appendChild (child, nullptr);
    }

    juce::ValueTree left (IDs::LeftArea), right (IDs::RightArea);
    leftArea.saveState (left);
    rightArea.saveState (right);
    element.appendChild (left, nullptr);
    element.appendChild (right, nullptr);
}

void DockManager::restoreLayout (const juce::ValueTree& element)
{
    if (! element.isValid())
        return;

    // Docked panels join their columns in the element's order.
    for (const auto& child : element)
        if (child.hasType (IDs::dockablePanel))
            if (auto* panel = findPanel (InputChecks::readInt (child.getProperty ("ID"), 0)))
                panel->restoreState (child);

    leftArea.restoreState (element.getChildWithName (IDs::LeftArea));
    rightArea.restoreState (element.getChildWithName (IDs::RightArea));
    // The restored columns may ask for other widths than before.
    resized();
}

void DockManager::dockAllPanels()
{
    for (auto* panel : panels)
    {
        if (panel->isIconView())
            panel->hidePanel();

        if (! panel->isDocked())
            leftArea.addPanel (panel);
    }

    resized();
}

void DockManager::dockPanel (DockablePanelComponent* panel, int side)
{
    if (side == 0)
        leftArea.addPanel (panel);
    else if (side == 1)
        rightArea.addPanel (panel);
}

DockablePanelComponent* DockManager::addPanel (std::unique_ptr<juce::Component> content, const juce::Drawable* icon,
                                               int panelId, const juce::String& panelName)
{
    return panels.add (std::make_unique<DockablePanelComponent> (std::move (content), icon, panelId, panelName, *this));
}

void DockManager::resized()
{
    // With 1000 pixels, an empty left column (5) and an expanded right one (224), the view gets
    // 771 pixels from x = 5 and the right column starts at 776. In a window narrower than both
    // columns together the view's width stops at 0.
    const int w = getWidth(), h = getHeight();
    const int lw = leftArea.getRequiredWidth(), rw = rightArea.getRequiredWidth();

    leftArea.setBounds (0, 0, lw, h);
    rightArea.setBounds (w - rw, 0, rw, h);

    if (mainComponent != nullptr)
        mainComponent->setBounds (lw, 0, juce::jmax (0, w - lw - rw), h);
}
