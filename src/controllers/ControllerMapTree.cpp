/*
 * Shows the manager's target tree as rows and turns requests from those rows into edits of the
 * active map. The active map is asked for again on each call, while the current control is held
 * weakly, so either can be missing and the methods check for that before they edit. Presets belong
 * to the current control's controller, and a transform to the single assignment joining that
 * control to a parameter; both open in call-out boxes. A change message from the manager replaces
 * all row items, so a pointer to an item is good only until the next rebuild.
 */
#include "controllers/ControllerMapTree.h"
#include "ui/ShowThroughBoxes.h"

#include "controllers/ControlAssignment.h"
#include "controllers/ControlTransformationEditor.h"
#include "controllers/ControllerManager.h"
#include "controllers/ControllerMap.h"
#include "controllers/ControllerMapPresetListBox.h"
#include "controllers/ControllerMapTreeItem.h"
#include "controllers/QvController.h"

ControllerMapTree::ControllerMapTree (ControllerManager& m)
    : manager (m)
{
    setName ("mapTree");
    setRootItemVisible (false);
    setOpenCloseButtonsVisible (false);
    setIndentSize (10);
    setColour (juce::TreeView::backgroundColourId, juce::Colours::transparentBlack);

    rebuild();
    manager.addChangeListener (this);
}

ControllerMapTree::~ControllerMapTree()
{
    manager.removeChangeListener (this);
    // The view doesn't own its root item. It is detached here because the rootItem member is
    // destroyed before the TreeView base, which would otherwise still point to it.
    setRootItem (nullptr);
}

void ControllerMapTree::changeListenerCallback (juce::ChangeBroadcaster*)
{
    rebuild();
}

void ControllerMapTree::rebuild()
{
    std::unique_ptr<juce::XmlElement> openness;

    // Taken before the old rows go; passing true includes the scroll position. On the first build
    // there are no rows, so nothing is saved or restored.
    if (rootItem != nullptr && rootItem->getNumSubItems() > 0)
        openness = getOpennessState (true);

    juce::ValueTree targets;
    manager.buildTargetTree (targets);

    auto newRoot = std::make_unique<ControllerMapTreeItem> (*this, targets);
    setRootItem (newRoot.get());
    // The view already points to the new root when this assignment deletes the old one. The other
    // way round it would briefly hold a deleted item.
    rootItem = std::move (newRoot);
    // The root is hidden, so it must be open for its children to appear.
    rootItem->setOpen (true);

    if (openness != nullptr)
        restoreOpennessState (*openness, true);

    repaint();
}

void ControllerMapTree::setCurrentControl (QvControl* control)
{
    // Held as a weak reference, which reads as null once the control is deleted.
    currentControl = control;
    repaint();
}

bool ControllerMapTree::isSelectMode (const juce::String& controllableId) const
{
    auto* map = manager.getActiveMap();
    return map != nullptr && map->isSelectMode (controllableId);
}

bool ControllerMapTree::isAssignedToCurrentControl (const juce::String& controllableId, int parameterId) const
{
    auto* map = manager.getActiveMap();
    auto* control = currentControl.get();
    return map != nullptr && control != nullptr && map->hasAssignment (control, controllableId, parameterId);
}

bool ControllerMapTree::isAssignedToAnyControl (const juce::String& controllableId, int parameterId) const
{
    auto* map = manager.getActiveMap();
    return map != nullptr && map->isParameterAssigned (controllableId, parameterId);
}

void ControllerMapTree::toggleMapping (const juce::String& controllableId, int parameterId, bool exclusive)
{
    auto* control = currentControl.get();
    auto* map = manager.getActiveMap();

    if (control == nullptr || parameterId < 0 || map == nullptr)
        return;

    // Tested before the exclusive case, so a click on a mapped parameter only unmaps that one and
    // leaves the control's other assignments alone.
    if (map->hasAssignment (control, controllableId, parameterId))
    {
        map->removeAssignment (control, controllableId, parameterId);
        return;
    }

    // With a control on parameter 3, an exclusive toggle of parameter 5 leaves it on 5 only, and a
    // non-exclusive one leaves it on both. A target in select mode keeps the other assignments
    // even when the toggle is exclusive.
    if (exclusive && ! map->isSelectMode (controllableId))
        map->removeAssignmentsOfControl (control);

    map->assign (*control, controllableId, parameterId);
}

void ControllerMapTree::toggleSelectMode (const juce::String& controllableId)
{
    if (auto* map = manager.getActiveMap())
        map->setSelectMode (controllableId, ! map->isSelectMode (controllableId), true);
}

void ControllerMapTree::savePreset (const juce::String& controllableId)
{
    if (auto* control = currentControl.get())
        control->getController().saveMapPreset (controllableId, manager.getActiveMap());
}

void ControllerMapTree::showPresetList (const juce::String& controllableId, juce::Component& pointAt)
{
    auto* control = currentControl.get();

    if (control == nullptr)
        return;

    auto& presets = control->getController().getPresets();
    // The controller has one preset list that remembers a single target, so the target is set
    // before the box shows the rows and their colours depend on it.
    presets.setTarget (controllableId);

    auto& box = ShowThroughBoxes::launchCallOut (std::make_unique<ControllerMapPresetListBox> (presets, controllableId),
                                                        pointAt.getScreenBounds(), nullptr);
    box.toFront (true);
}

void ControllerMapTree::showTransformEditor (const juce::String& controllableId, int parameterId, juce::Rectangle<int> screenArea)
{
    auto* map = manager.getActiveMap();
    auto* assignment = map != nullptr ? map->findAssignment (currentControl.get(), controllableId, parameterId) : nullptr;

    if (assignment == nullptr || currentControl == nullptr)
        return;

    auto editor = std::make_unique<ControlTransformationEditor>();
    // The editor receives the address of the assignment's own transform, not a copy.
    editor->setTransform (&assignment->getTransform());

    auto& box = ShowThroughBoxes::launchCallOut (std::move (editor), screenArea, nullptr);
    box.toFront (true);
}

ControllerMapTreeItem* ControllerMapTree::findItem (const juce::String& controllableId, int parameterId,
                                                    const juce::String& name) const
{
    // Depth first: a row is compared before its children, and the first match wins. The lambda is
    // kept in a std::function so that it can call itself by name. The hidden root is not compared,
    // and an empty name matches any row with the right ids.
    std::function<ControllerMapTreeItem* (juce::TreeViewItem&)> search = [&] (juce::TreeViewItem& parent) -> ControllerMapTreeItem*
    {
        for (int i = 0; i < parent.getNumSubItems(); ++i)
        {
            auto* item = dynamic_cast<ControllerMapTreeItem*> (parent.getSubItem (i));

            if (item == nullptr)
                continue;

            if (item->getControllableId() == controllableId && item->getParameterId() == parameterId
                 && (name.isEmpty() || item->getParameterName() == name))
                return item;

            if (auto* found = search (*item))
                return found;
        }

        return nullptr;
    };

    return rootItem != nullptr ? search (*rootItem) : nullptr;
}
