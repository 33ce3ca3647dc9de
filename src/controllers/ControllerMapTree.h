#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "controllers/QvControl.h"

class ControllerManager;
class ControllerMap;
class ControllerMapTreeItem;

/** The tree of everything a control can be mapped to (program commands, chains,
    plug-ins and their parameters), each row coloured by how the active map assigns it:
    to the current control, to another control, or not at all. Clicks on a row map or
    unmap the current control there, or open the assignment's transform.

    Edits go to the active map only; without one, or without a current control, they do
    nothing. The tree is built again on every change message of the manager, keeping
    which rows are open and where it was scrolled. Message thread.
*/
class ControllerMapTree  : public juce::TreeView,
                           private juce::ChangeListener
{
public:
    explicit ControllerMapTree (ControllerManager& manager);
    ~ControllerMapTree() override;

    /** Builds the rows again from the manager's target tree. */
    void rebuild();

    void setCurrentControl (QvControl* control);
    QvControl* getCurrentControl() const noexcept           { return currentControl.get(); }
    ControllerManager& getManager() const noexcept          { return manager; }

    // Questions on the active map; each false without one.
    bool isSelectMode (const juce::String& controllableId) const;
    bool isAssignedToCurrentControl (const juce::String& controllableId, int parameterId) const;
    bool isAssignedToAnyControl (const juce::String& controllableId, int parameterId) const;

    /** Unmaps the current control from the parameter when it is mapped there; otherwise
        maps it, and when exclusive (a plain click) and the target does not follow only
        while selected, first takes the control off every other parameter. */
    void toggleMapping (const juce::String& controllableId, int parameterId, bool exclusive);
    void toggleSelectMode (const juce::String& controllableId);
    /** The current control's controller files the target's assignments as a preset. */
    void savePreset (const juce::String& controllableId);
    /** The current control's controller's presets for the target, in a call-out box. */
    void showPresetList (const juce::String& controllableId, juce::Component& pointAt);
    /** The transform of the current control's assignment to the parameter, in a call-out
        box; nothing without such an assignment. */
    void showTransformEditor (const juce::String& controllableId, int parameterId, juce::Rectangle<int> screenArea);

    /** The row of a node, searched through every row; none when absent. */
    ControllerMapTreeItem* findItem (const juce::String& controllableId, int parameterId,
                                     const juce::String& name = {}) const;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    ControllerManager& manager;
    std::unique_ptr<ControllerMapTreeItem> rootItem;
    juce::WeakReference<QvControl> currentControl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllerMapTree)
};
