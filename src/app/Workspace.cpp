/*
 * Takes a snapshot of the user interface's arrangement (current view set, view mode, dock layout,
 * cue-list windows) and puts it back later. Capturing pulls the state from the managers reached
 * through the owner into value trees, and recalling pushes those trees back. Saving and loading
 * only move the snapshot to and from a larger tree, so a loaded workspace changes nothing on
 * screen until it is recalled.
 */
#include "app/Workspace.h"

#include "app/UiComponent.h"
#include "cueui/CueListWindowManager.h"
#include "engine/Identifiers.h"
#include "engine/InputChecks.h"
#include "pluginwindows/PluginWindowManager.h"
#include "ui/QVPanelManager.h"

namespace
{
    const juce::Identifier cueListWindowsType ("CueListWindows");

    // Ids are stored as their 32 bits read unsigned, so that a negative id survives.
    juce::int64 toStored (int id)           { return (juce::int64) (juce::uint32) id; }
    // Example: -1 is written as 4294967295, and narrowing that to 32 bits gives -1 again.
    int fromStored (const juce::var& v)     { return (int) (juce::uint32) (juce::int64) v; }
}

// The typed, empty trees let a save before the first capture still write all three children. The
// random id holds until a load replaces it.
Workspace::Workspace (UiComponent& ui)
    : owner (ui),
      workspaceId (juce::Random::getSystemRandom().nextInt()),
      dockLayout (IDs::DockablePanelLayout),
      cueListWindows (cueListWindowsType),
      storedViewSet (IDs::storedViewSet)
{
}

Workspace::~Workspace()
{
    // Turns outstanding weak references null before the members are destroyed.
    masterReference.clear();
}

void Workspace::storeCurrentLayout()
{
    auto* windows = owner.getPluginWindowManager();
    auto* currentSet = windows != nullptr ? windows->getCurrentViewSet() : nullptr;

    storedViewSetId = currentSet != nullptr ? currentSet->getId() : -1;
    viewMode = owner.getViewMode();

    // A ValueTree is a handle to shared data, so a capture starts a new tree instead of adding to
    // the previous one.
    dockLayout = juce::ValueTree (IDs::DockablePanelLayout);

    if (auto* panels = owner.getPanelManager())
        panels->saveLayout (dockLayout);

    // Without a current set the stored set stays empty, and a recall restores none.
    storedViewSet = juce::ValueTree (IDs::storedViewSet);

    if (currentSet != nullptr)
        currentSet->saveToTree (storedViewSet);

    cueListWindows = juce::ValueTree (cueListWindowsType);

    if (auto* cueWindows = owner.getCueListWindowManager())
        cueWindows->saveToWorkspace (cueListWindows);
}

void Workspace::recall (bool withViewSet)
{
    if (withViewSet)
    {
        if (auto* windows = owner.getPluginWindowManager())
        {
            // The switch comes first, because the stored contents are loaded into whichever set is
            // current after it. They go in as a copy, so that later changes to the set cannot
            // reach the snapshot.
            windows->recallViewSetById (storedViewSetId);

            // A set missing from the file, or never captured, would wipe the current
            // set's name, id and windows: it is left as it is.
            if (hasStoredViewSet())
                if (auto* currentSet = windows->getCurrentViewSet())
                    currentSet->loadFromTree (storedViewSet.createCopy(), true, true);

            windows->sendChangeMessage();
        }
    }

    // Only a real view is recalled; a damaged number would leave no view mode current.
    if (viewMode >= UiComponent::chainsViewMode && viewMode <= UiComponent::wireViewMode)
        owner.setViewMode (viewMode);

    if (auto* panels = owner.getPanelManager())
        panels->restoreLayout (dockLayout);

    if (auto* cueWindows = owner.getCueListWindowManager())
        cueWindows->restoreFromWorkspace (cueListWindows);

    // Makes menus and buttons ask for their command states again, as the view mode and panels may
    // have changed.
    if (auto* commands = owner.getCommandManager())
        commands->commandStatusChanged();
}

bool Workspace::hasStoredViewSet() const
{
    // Validity alone is not enough: a capture without a current set leaves a valid tree with no
    // properties or children.
    return storedViewSet.isValid() && (storedViewSet.getNumProperties() > 0 || storedViewSet.getNumChildren() > 0);
}

// Switches by id only; unlike a full recall, it does not load the stored contents into the set.
void Workspace::recallStoredViewSet()
{
    if (auto* windows = owner.getPluginWindowManager())
        windows->recallViewSetById (storedViewSetId);
}

void Workspace::saveToValueTree (juce::ValueTree& tree) const
{
    tree.setProperty (IDs::WorkspaceId, toStored (workspaceId), nullptr);
    tree.setProperty (IDs::WorkspaceName, workspaceName, nullptr);
    tree.setProperty (IDs::storedViewSetId, toStored (storedViewSetId), nullptr);
    tree.setProperty (IDs::ViewMode, viewMode, nullptr);
    // Copies are appended because a tree can have only one parent, and the members must stay free
    // for the next save.
    tree.appendChild (dockLayout.createCopy(), nullptr);
    tree.appendChild (cueListWindows.createCopy(), nullptr);
    tree.appendChild (storedViewSet.createCopy(), nullptr);
}

void Workspace::loadFromValueTree (const juce::ValueTree& tree)
{
    workspaceId = fromStored (tree.getProperty (IDs::WorkspaceId, 0));
    workspaceName = tree.getProperty (IDs::WorkspaceName).toString();
    storedViewSetId = fromStored (tree.getProperty (IDs::storedViewSetId, 0));
    // A mode read as 0 lies outside 1 to 4, so recall keeps the view that is showing.
    viewMode = InputChecks::readInt (tree.getProperty (IDs::ViewMode), 0);

    dockLayout = tree.getChildWithName (IDs::DockablePanelLayout).createCopy();
    cueListWindows = tree.getChildWithName (cueListWindowsType).createCopy();
    storedViewSet = tree.getChildWithName (IDs::storedViewSet).createCopy();
}
