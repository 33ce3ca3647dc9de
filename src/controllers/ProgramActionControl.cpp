/*
 * Offers the application's commands and the recall of further view sets as parameters that a
 * hardware control can be assigned to. fillParameterTree() puts an id on each entry, and
 * setParameterFromControl() later gets such an id back and turns it into a command invocation or a
 * recall callback. The object registers with the controller manager on construction and withdraws
 * on destruction.
 */
#include "controllers/ProgramActionControl.h"

#include "controllers/ControllerManager.h"

ProgramActionControl::ProgramActionControl (juce::ApplicationCommandTarget& target, std::function<void (int)> recall,
                                            ControllerManager* manager)
    : QvControllable (manager),
      commands (target),
      recallViewSet (std::move (recall)),
      managerRef (manager)
{
    cachedControllableId = "ProgramActions";

    if (manager != nullptr)
        manager->setProgramActions (this);
}

ProgramActionControl::~ProgramActionControl()
{
    // The weak reference reads as null once the manager is gone, so either object may be destroyed
    // first.
    if (auto* manager = dynamic_cast<ControllerManager*> (managerRef.get()))
        manager->setProgramActions (nullptr);
}

void ProgramActionControl::fillParameterTree (juce::ValueTree& parent)
{
    juce::Array<juce::CommandID> ids;
    commands.getAllCommands (ids);

    // Matches direct children by displayed name. A ValueTree is a handle to shared data, so
    // appending to the returned child changes the tree inside the parent.
    auto findChild = [&parent] (const juce::String& name)
    {
        for (auto child : parent)
            if (child.getProperty ("ctrl_ParameterName").toString() == name)
                return child;

        return juce::ValueTree();
    };

    for (auto id : ids)
    {
        juce::ApplicationCommandInfo info (id);
        commands.getCommandInfo (id, info);

        auto category = findChild (info.categoryName);

        if (! category.isValid())
        {
            // A category is only a heading and carries -1 in place of a command id.
            category = createMapNode (this, -1, info.categoryName);
            parent.appendChild (category, nullptr);
        }

        category.appendChild (createMapNode (this, id, info.shortName), nullptr);
    }

    // The extra entries join the category the commands created; if no command has that category,
    // none are added.
    auto viewSets = findChild ("View Sets");

    if (viewSets.isValid())
        for (int n = 11; n <= 32; ++n)
            viewSets.appendChild (createMapNode (this, n + viewSetIndexOffset - 1, "Recall View Set " + juce::String (n)), nullptr);
}

bool ProgramActionControl::isListedCommand (int commandId)
{
    juce::Array<juce::CommandID> ids;
    commands.getAllCommands (ids);
    return ids.contains (commandId);
}

void ProgramActionControl::invokeCommand (int commandId)
{
    juce::ApplicationCommandTarget::InvocationInfo info (commandId);
    info.invocationMethod = juce::ApplicationCommandTarget::InvocationInfo::direct;
    commands.invoke (info, true);
}

bool ProgramActionControl::setParameterFromControl (int parameterId, float value, Mapping& transform)
{
    const bool isViewSetRecall = parameterId >= firstViewSetRecallId && parameterId <= lastViewSetRecallId;

    // Commands of the plug-in window manager have ids far above the others (adding a
    // view set among them): those the component lists fire like the rest.
    if (parameterId <= highestCommandId || (! isViewSetRecall && isListedCommand (parameterId)))
    {
        if (transform.mapToggle (value, false))
            invokeCommand (parameterId);

        return true;
    }

    // Undoes the offset from fillParameterTree(): 0x200100 becomes index 10, shown as view set 11.
    if (isViewSetRecall && recallViewSet != nullptr)
        recallViewSet (parameterId - viewSetIndexOffset);

    return true;
}
