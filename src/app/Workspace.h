#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class UiComponent;

/** A named capture of the main window's layout: the current view set and what it
    holds, the main view shown, the dock layout and the cue-list windows. Owned by
    the workspace manager's list or by one global snapshot. Message thread.
*/
class Workspace
{
public:
    /** A new workspace with a random id and empty captures. */
    explicit Workspace (UiComponent& owner);
    ~Workspace();

    int getId() const noexcept                      { return workspaceId; }
    const juce::String& getName() const noexcept    { return workspaceName; }
    void setName (const juce::String& newName)      { workspaceName = newName; }

    int getStoredViewSetId() const noexcept         { return storedViewSetId; }
    int getViewMode() const noexcept                { return viewMode; }

    /** Captures the current layout, replacing the previous capture whole. */
    void storeCurrentLayout();
    /** Applies the capture: with withViewSet the stored view set first, then the
        view mode, the dock layout and the cue-list windows. A missing stored view set
        leaves the current set's contents alone, and a view mode outside 1 to 4
        leaves the view mode alone. */
    void recall (bool withViewSet);
    /** Whether the last capture or read holds a view set to recall. */
    bool hasStoredViewSet() const;
    /** Recalls only the view set with the stored id. */
    void recallStoredViewSet();

    /** Fills a "Workspace" tree. */
    void saveToValueTree (juce::ValueTree& tree) const;
    /** Reads a "Workspace" tree; a missing capture becomes an invalid tree. */
    void loadFromValueTree (const juce::ValueTree& tree);

private:
    UiComponent& owner;
    int workspaceId;
    juce::String workspaceName;
    juce::ValueTree dockLayout;
    juce::ValueTree cueListWindows;
    int storedViewSetId = -1;
    int viewMode = 1;
    juce::ValueTree storedViewSet;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Workspace)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Workspace)
};
