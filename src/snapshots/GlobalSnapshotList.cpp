/*
 * Owns the global snapshots in display order and tells registered listeners as that order, a name
 * or the active snapshot changes. Creating and renaming work in two steps: a public call settles
 * the name, if need be through a prompt answered later, and a private helper then does the work.
 * The active snapshot is a weak reference into the array, so it empties itself when that snapshot
 * is deleted. Additions are announced after the append and single removals before the delete, so
 * the pointer passed on is usable. Listeners and recalls can change the list meanwhile, which is
 * why pointers are looked up again afterwards.
 */
#include "snapshots/GlobalSnapshotList.h"

#include "app/DataModule.h"
#include "engine/Identifiers.h"
#include "engine/UserPrompts.h"

// The four exclusions are only a starting value: setDefaultFilter() and a stored filter element
// can replace them. Snapshots made earlier keep the copy they were given.
GlobalSnapshotList::GlobalSnapshotList (DataModule& module, UiComponent* ui)
    : dataModule (module), uiComponent (ui)
{
    // New snapshots leave the window layout, the routing and the chain order alone.
    for (auto* flag : { &IDs::workspace, &IDs::audioPatch, &IDs::midiPatch, &IDs::chainOrder })
        defaultFilter.setExcluded (*flag, true);
}

GlobalSnapshotList::~GlobalSnapshotList()
{
    // The snapshots were given a pointer to this list, so they go while its other members still
    // exist. Unlike clear(), this tells no listener.
    active = nullptr;
    snapshots.clear();
}

//==============================================================================
template <typename Call>
void GlobalSnapshotList::callListeners (Call&& call)
{
    // Last first; a listener may take itself (or another) out meanwhile.
    for (int i = listeners.size() - 1; i >= 0; --i)
    {
        // With three listeners, if the call at 2 takes out two, the loop steps to 1 but only index
        // 0 is left, so i becomes 0. With none left it becomes -1 and the loop ends.
        i = juce::jmin (i, listeners.size() - 1);

        if (i < 0)
            break;

        call (*listeners.getUnchecked (i));
    }
}

void GlobalSnapshotList::addListener (GlobalSnapshotListener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

// The array holds plain pointers and owns none of them, so a listener has to be taken out before
// it is deleted.
void GlobalSnapshotList::removeListener (GlobalSnapshotListener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void GlobalSnapshotList::notifyNameChanged (int index, const juce::String& name)
{
    callListeners ([&] (GlobalSnapshotListener& l) { l.globalSnapshotNameChanged (index, name); });
}

void GlobalSnapshotList::notifySnapshotsChanged()
{
    callListeners ([] (GlobalSnapshotListener& l) { l.globalSnapshotsChanged(); });
}

//==============================================================================
GlobalSnapshot* GlobalSnapshotList::append (std::unique_ptr<GlobalSnapshot> snapshot)
{
    // Ownership passes to the array here. Unlike addSnapshotNamed(), this neither activates nor
    // stores, as a loaded snapshot already has its state.
    auto* added = snapshots.add (snapshot.release());
    callListeners ([added] (GlobalSnapshotListener& l) { l.globalSnapshotAdded (added); });
    return added;
}

juce::String GlobalSnapshotList::createSnapshot (const juce::String& requestedName)
{
    if (requestedName.isNotEmpty())
        return addSnapshotNamed (requestedName);

    // The box shows without waiting: an answer given at once is returned as well.
    auto made = std::make_shared<juce::String>();
    // The proposal comes from the count alone: after one of three snapshots is deleted it is
    // "Snapshot 3" again, even if that name is still in use.
    dataModule.getUserPrompts().askForTextAsync (TRANS ("New Global Snapshot"), TRANS ("Snapshot Name:"),
                                                 proposedName (snapshots.size() + 1),
                                                 [self = juce::WeakReference<GlobalSnapshotList> (this), made] (bool accepted, const juce::String& name)
                                                 {
                                                     // An accepted but empty name is used as it is; it
                                                     // does not lead to a second question.
                                                     if (accepted && self != nullptr)
                                                         *made = self->addSnapshotNamed (name);
                                                 });
    // Still empty when the answer is yet to come. A later answer creates the snapshot all the
    // same, and writes into the string that the callback keeps alive.
    return *made;
}

juce::String GlobalSnapshotList::addSnapshotNamed (const juce::String& name)
{
    auto snapshot = std::make_unique<GlobalSnapshot> (dataModule, uiComponent, this);
    snapshot->setName (name);
    snapshot->getFilter().copyFrom (defaultFilter);

    // Made active and announced before the store, so that the row is there to flash.
    auto* added = snapshot.get();
    snapshots.add (snapshot.release());
    setActiveSnapshot (added);
    callListeners ([added] (GlobalSnapshotListener& l) { l.globalSnapshotAdded (added); });
    added->store();
    return name;
}

void GlobalSnapshotList::renameSnapshot (GlobalSnapshot* snapshot, const juce::String& requestedName)
{
    if (snapshot == nullptr)
        return;

    if (requestedName.isEmpty())
    {
        // The box shows without waiting: the snapshot may be gone by the answer.
        dataModule.getUserPrompts().askForTextAsync (TRANS ("Rename Global Snapshot"), TRANS ("New Name"), snapshot->getName(),
                                                     [self = juce::WeakReference<GlobalSnapshotList> (this),
                                                      target = juce::WeakReference<GlobalSnapshot> (snapshot)] (bool accepted, const juce::String& name)
                                                     {
                                                         // Being alive is not enough: applyName() reports the
                                                         // snapshot's index, which would be -1 outside the
                                                         // list.
                                                         if (accepted && self != nullptr && target != nullptr && self->snapshots.contains (target.get()))
                                                             self->applyName (target.get(), name);
                                                     });
        return;
    }

    applyName (snapshot, requestedName);
}

void GlobalSnapshotList::applyName (GlobalSnapshot* snapshot, const juce::String& name)
{
    // Set before the calls below, since listeners may read the name back from the snapshot.
    snapshot->setName (name);
    notifySnapshotsChanged();
    notifyNameChanged (snapshots.indexOf (snapshot), name);
}

void GlobalSnapshotList::deleteSnapshot (GlobalSnapshot* snapshot)
{
    // Looked up before the removal, because the renumbering below still needs the old position.
    const auto index = snapshots.indexOf (snapshot);

    if (snapshot == nullptr || index < 0)
        return;

    callListeners ([snapshot] (GlobalSnapshotListener& l) { l.globalSnapshotRemoved (snapshot); });

    // A listener may have deleted it meanwhile.
    if (snapshots.contains (snapshot))
        snapshots.removeObject (snapshot);

    // Every position from the gap on now shows another snapshot, and the old last
    // position none.
    for (int i = index; i < snapshots.size(); ++i)
        notifyNameChanged (i, snapshots.getUnchecked (i)->getName());

    // With four snapshots and the one at 1 deleted, the loop has told 1 and 2 their new names;
    // size() is now 3, the position that fell empty.
    notifyNameChanged (snapshots.size(), {});
}

void GlobalSnapshotList::clear()
{
    active = nullptr;

    for (int i = snapshots.size(); --i >= 0;)
        snapshots.remove (i);

    // There is no globalSnapshotRemoved for the single snapshots, and by now every pointer a
    // listener kept to one is dead.
    callListeners ([] (GlobalSnapshotListener& l) { l.globalSnapshotsCleared(); });
}

//==============================================================================
void GlobalSnapshotList::recallSnapshot (GlobalSnapshot* snapshot)
{
    if (snapshot == nullptr)
        return;

    // Recalling runs code outside this class that may delete the snapshot; the weak reference
    // shows whether the plain pointer can still be used.
    juce::WeakReference<GlobalSnapshot> recalled (snapshot);
    snapshot->recall();

    if (recalled == nullptr)
        return;

    setActiveSnapshot (snapshot);
    notifySnapshotsChanged();
}

void GlobalSnapshotList::recallSnapshotAt (int index)
{
    if (juce::isPositiveAndBelow (index, snapshots.size()))
        recallSnapshot (snapshots.getUnchecked (index));
}

void GlobalSnapshotList::recallSnapshotById (juce::uint32 id)
{
    // An unknown id gives null, which recallSnapshot() ignores.
    recallSnapshot (findSnapshotById (id));
}

void GlobalSnapshotList::recallSnapshotByName (const juce::String& name)
{
    for (auto* snapshot : snapshots)
    {
        if (snapshot->getName() == name)
        {
            recallSnapshot (snapshot);
            // Leaves at once, because the recall may have changed the array being walked; later
            // snapshots of the same name are not recalled.
            return;
        }
    }
}

void GlobalSnapshotList::updateSnapshot (GlobalSnapshot* snapshot)
{
    if (snapshot != nullptr)
        snapshot->store();
}

void GlobalSnapshotList::updateActiveSnapshot()
{
    updateSnapshot (active.get());
}

void GlobalSnapshotList::setActiveSnapshot (GlobalSnapshot* snapshot)
{
    // Switched off before the new one is switched on, so that setting the same snapshot again
    // leaves it active.
    if (auto* previous = active.get())
        previous->setActive (false);

    active = snapshot;

    if (snapshot != nullptr)
        snapshot->setActive (true);
}

//==============================================================================
GlobalSnapshot* GlobalSnapshotList::findSnapshotById (juce::uint32 id) const
{
    // Ids are not checked for duplicates; the first match in display order wins.
    for (auto* snapshot : snapshots)
        if (snapshot->getId() == id)
            return snapshot;

    return nullptr;
}

int GlobalSnapshotList::indexOfId (juce::uint32 id) const
{
    return snapshots.indexOf (findSnapshotById (id));
}

void GlobalSnapshotList::setDefaultFilter (const SnapshotFilter* filter)
{
    if (filter != nullptr)
        defaultFilter.copyFrom (*filter);
}

//==============================================================================
void GlobalSnapshotList::saveToTree (juce::ValueTree& section) const
{
    for (auto* snapshot : snapshots)
    {
        juce::ValueTree element (IDs::GlobalSnapshot);
        snapshot->saveToTree (element);
        // Children are added in display order, which is the order loadFromTree() restores. The
        // null undo manager keeps this out of any undo history.
        section.appendChild (element, nullptr);
    }

    juce::ValueTree filterElement (IDs::GlobalSnapshotFilter);
    defaultFilter.saveToTree (filterElement);
    section.appendChild (filterElement, nullptr);
}

// Snapshots already present stay, and the loaded ones follow them; call clear() first to replace
// the list.
void GlobalSnapshotList::loadFromTree (const juce::ValueTree& section)
{
    if (! section.isValid())
        return;

    for (int i = 0; i < section.getNumChildren(); ++i)
    {
        const auto child = section.getChild (i);

        if (! child.hasType (IDs::GlobalSnapshot))
            continue;

        auto snapshot = std::make_unique<GlobalSnapshot> (dataModule, uiComponent, this);
        // Read before append(), so that listeners meet the snapshot with its name and filter in
        // place.
        snapshot->loadFromTree (child);
        auto* added = append (std::move (snapshot));
        notifyNameChanged (snapshots.indexOf (added), added->getName());
    }

    defaultFilter.loadFromTree (section.getChildWithName (IDs::GlobalSnapshotFilter));
}
