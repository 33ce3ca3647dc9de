#pragma once

#include "cues/CueAction.h"

class Workspace;

/** Recalls one workspace, by its id, at its first action tick: its view set, view
    mode, dock layout and cue-list windows, through the main content component's
    workspace manager, which makes it the active one. Without that component
    (start-up, shutdown) it changes nothing. Message thread.
*/
class WorkspaceCue  : public CueAction
{
public:
    WorkspaceCue();
    ~WorkspaceCue() override;

    std::unique_ptr<Cue> clone() const override;
    void saveToTree (juce::ValueTree& tree) const override;
    void loadFromTree (const juce::ValueTree& tree, bool freshUid) override;
    bool runStep (CueListManager* manager, DataModule* dataModule) override;
    void setDefaultName() override;

    /** Takes the workspace's id and names the cue after it; none sets id 0 and keeps
        the name. */
    void setWorkspace (Workspace* workspace);
    int getWorkspaceId() const noexcept                 { return workspaceId; }

private:
    int workspaceId = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WorkspaceCue)
};
