/*
 * Drives one snapshot recall from firing to its last tick. onFire finds the plug-in and the
 * snapshot by their ids, works out the fade through prepareFade and marks both as active; runStep
 * then recalls at once or moves the parameters tick by tick, returning true when it is done.
 * prepareFade reads the processor the base class resolved, so prepareToFire has to come before
 * onFire. The targets are weak references and are checked again on each tick, since plug-in or
 * snapshot may go away during a fade.
 */
#include "cues/PluginSnapshotCue.h"

#include "app/DataModule.h"
#include "cues/CueFactory.h"
#include "cues/RecallCueIdentifiers.h"
#include "engine/InputChecks.h"
#include "engine/PluginContainer.h"
#include "engine/PluginSnapshotList.h"
#include "plugins/PluginManager.h"

PluginSnapshotCue::PluginSnapshotCue()
    : PluginCueAction (CueFactory::pluginSnapshotCue)
{
    setName ("Plugin Snapshot Action");
}

PluginSnapshotCue::~PluginSnapshotCue()
{
    fadeSteps.clear();
    fadeStartValues.clear();
    targetSnapshot = nullptr;
    targetPlugin = nullptr;
    parameterFilter.clear();
}

std::unique_ptr<Cue> PluginSnapshotCue::clone() const
{
    auto copy = std::make_unique<PluginSnapshotCue>();
    copyStateTo (*copy);
    return copy;
}

void PluginSnapshotCue::saveToTree (juce::ValueTree& tree) const
{
    PluginCueAction::saveToTree (tree);
    // Stored unsigned, as the base class stores the plug-in id, so a negative int comes out as a
    // positive number.
    tree.setProperty (IDs::SnapshotId, (juce::int64) (juce::uint32) snapshotId, nullptr);
    tree.setProperty (IDs::LoadChunks, loadChunks, nullptr);

    // The filter child is written even when it is empty, so loading it clears whatever marks the
    // loading cue had.
    juce::ValueTree filter (IDs::SnapshotFilter);

    for (juce::HashMap<int, bool>::Iterator entry (parameterFilter); entry.next();)
    {
        juce::ValueTree child (IDs::Filter);
        child.setProperty (IDs::id, entry.getKey(), nullptr);
        child.setProperty (IDs::state, entry.getValue(), nullptr);
        filter.appendChild (child, nullptr);
    }

    tree.appendChild (filter, nullptr);
}

void PluginSnapshotCue::loadFromTree (const juce::ValueTree& tree, bool freshUid)
{
    PluginCueAction::loadFromTree (tree, freshUid);
    snapshotId = (int) InputChecks::readId (tree.getProperty (IDs::SnapshotId));
    // The old reference belongs to the id just replaced; onFire looks the new one up.
    targetSnapshot = nullptr;
    loadChunks = (bool) tree.getProperty (IDs::LoadChunks, true);

    const auto filter = tree.getChildWithName (IDs::SnapshotFilter);

    // A tree without a filter child leaves the present marks as they are.
    if (filter.isValid())
    {
        parameterFilter.clear();
        exclusions.clear();

        for (const auto& child : filter)
            setFilterEntry (InputChecks::readInt (child.getProperty (IDs::id), 0), (bool) child.getProperty (IDs::state, false));
    }
}

void PluginSnapshotCue::setDefaultName()
{
    auto* snapshot = targetSnapshot.get();
    auto* processor = getProcessor();

    if (snapshot != nullptr && processor != nullptr)
        setDefaultNameText ("Recall " + snapshot->getName() + " on " + processor->getName());
}

// Reference and id are set together: the name is made from the reference, while saving and onFire
// go by the id.
void PluginSnapshotCue::setSnapshot (PluginSnapshot* snapshot)
{
    targetSnapshot = snapshot;
    snapshotId = snapshot != nullptr ? snapshot->getId() : 0;
    setDefaultName();
    edited();
}

void PluginSnapshotCue::setLoadChunks (bool shouldLoadChunks)
{
    loadChunks = shouldLoadChunks;
    edited();
}

//==============================================================================
void PluginSnapshotCue::setFilterEntry (int parameterIndex, bool shouldBeLeftOut)
{
    // Both containers have to change together: saving and isParameterFiltered read the first,
    // recall and steps the second. No change message is sent from here, so loading or marking many
    // entries does not send one for each.
    parameterFilter.set (parameterIndex, shouldBeLeftOut);
    exclusions[parameterIndex] = shouldBeLeftOut;
}

const PluginSnapshot::Exclusions* PluginSnapshotCue::exclusionsOrNone() const
{
    // An entry set to false is still an entry, so unmarking a parameter does not bring back null;
    // clearing the filter does. The pointer is to the cue's own map and must not outlive the cue.
    return exclusions.empty() ? nullptr : &exclusions;
}

void PluginSnapshotCue::clearFilter()
{
    parameterFilter.clear();
    exclusions.clear();
    edited();
}

void PluginSnapshotCue::filterAllParameters()
{
    if (auto* snapshot = targetSnapshot.get())
        for (int i = 0; i < snapshot->getNumParameters(); ++i)
            setFilterEntry (i, true);

    // Sent once after the whole loop, and also when there was no snapshot to mark from.
    edited();
}

void PluginSnapshotCue::setParameterFiltered (int parameterIndex, bool shouldBeLeftOut)
{
    setFilterEntry (parameterIndex, shouldBeLeftOut);
    edited();
}

bool PluginSnapshotCue::isParameterFiltered (int parameterIndex) const
{
    // A parameter without an entry counts as recalled.
    return parameterFilter.contains (parameterIndex) && parameterFilter[parameterIndex];
}

//==============================================================================
void PluginSnapshotCue::prepareFade (DataModule*)
{
    auto* snapshot = targetSnapshot.get();
    auto* processor = getProcessor();

    // Leaves the arrays of an earlier firing untouched; runStep ends before it reads them when
    // either is gone.
    if (snapshot == nullptr || processor == nullptr)
        return;

    // A chain has no parameters of its own; a plug-in's are its wrapped plug-in's.
    auto* container = dynamic_cast<PluginContainer*> (processor);
    auto* plugin = container != nullptr ? container->getPlugin() : nullptr;
    const auto& parameters = plugin != nullptr ? plugin->getParameters() : processor->getParameters();

    // Sized before the loop because setUnchecked does not grow an array. Both share the index of
    // the plug-in's parameter list, which is also the index the snapshot is asked for.
    fadeSteps.resize (parameters.size());
    fadeStartValues.resize (parameters.size());

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto start = parameters.getUnchecked (i)->getValue();
        // The start is kept beside the step because each tick works from it and the step's number,
        // not from the value the plug-in reports.
        fadeStartValues.setUnchecked (i, start);
        fadeSteps.setUnchecked (i, (float) computeFadeStep (snapshot->getParameterValue (i), (double) start));
    }
}

void PluginSnapshotCue::onFire (DataModule* dataModule)
{
    auto* plugins = dataModule != nullptr ? dataModule->getPluginManager() : nullptr;
    // Looked up apart from the base class's target, which may be a chain: a chain has no snapshot
    // list, so such a cue finds no plug-in here and runStep ends on its first tick.
    targetPlugin = plugins != nullptr ? plugins->getPluginById (getPluginId()) : nullptr;

    auto* plugin = targetPlugin.get();

    if (plugin == nullptr)
        return;

    auto& list = plugin->getSnapshotList();
    targetSnapshot = list.findSnapshotById (snapshotId);
    auto* snapshot = targetSnapshot.get();

    if (snapshot == nullptr)
        return;

    // The steps make no type check of their own: a snapshot of another plug-in type
    // would drive this one's parameters to values meant for different ones.
    if (snapshot->getPluginTypeId() != plugin->getPluginIdentifierString())
    {
        // With no target plug-in the first runStep returns true without touching a parameter.
        targetPlugin = nullptr;
        return;
    }

    // Start values are read before the snapshot is made active. The list's active snapshot has to
    // be set before the first fade step, since runStep takes any other one there as a newer recall
    // and would stop after a single step.
    prepareFade (dataModule);
    plugin->setActiveSnapshot (this);
    list.setActiveSnapshot (snapshot);
}

// Gives up the claim made in onFire once the recall is complete. A fade that ends because another
// snapshot became active does not come here, so the newer claim is left alone.
void PluginSnapshotCue::releasePlugin()
{
    if (auto* plugin = targetPlugin.get())
        plugin->setActiveSnapshot (nullptr);
}

bool PluginSnapshotCue::runStep (CueListManager*, DataModule*)
{
    setDirty();

    auto* processor = getProcessor();
    auto* snapshot = targetSnapshot.get();
    auto* plugin = targetPlugin.get();

    if (processor == nullptr || snapshot == nullptr || processor->isIsolated() || plugin == nullptr)
        return true;

    // Without a fade everything is recalled in this one tick, and the steps prepareFade worked out
    // go unused.
    if (getFadeTime() == 0)
    {
        snapshot->recallTo (plugin, loadChunks, exclusionsOrNone());
        releasePlugin();
        return true;
    }

    // The elapsed time is moved on before the step, so the first tick is step 1, not 0. With 50 ms
    // ticks a 200 ms fade makes steps 1 to 4 of 4, and a fifth call falls through to the end
    // below.
    if (getRunElapsed() < getFadeTime())
    {
        setRunElapsed (getRunElapsed() + tickMilliseconds);
        snapshot->stepParametersTowards (plugin, fadeStartValues, fadeSteps,
                                         (int) (getRunElapsed() / tickMilliseconds),
                                         (int) (getFadeTime() / tickMilliseconds), exclusionsOrNone());

        // Another snapshot recalled on the plug-in meanwhile: its state wins.
        return plugin->getSnapshotList().getActiveSnapshot() != snapshot;
    }

    // The steps move parameters only, so program and chunk are still to be recalled. Without
    // chunks the last step has already placed the parameters.
    if (loadChunks)
        snapshot->recallTo (plugin, true, exclusionsOrNone());

    releasePlugin();
    return true;
}
