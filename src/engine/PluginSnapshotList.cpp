/*
 * Keeps a container's snapshots in an owning array and carries out the user's commands on them. A
 * command that puts a question to the user finishes in a callback, which may run much later, so it
 * holds the list and any existing snapshot by weak reference and checks them again before acting.
 * The active snapshot is a plain pointer into the array: sorting leaves it correct, but code that
 * deletes its object has to clear it first. Indices are resolved when a command starts and not
 * kept for the answer, because a sort or a removal in between would shift them.
 */
#include "engine/PluginSnapshotList.h"
#include "engine/Identifiers.h"
#include "engine/PluginContainer.h"

namespace
{
    struct ByNameIgnoringCase
    {
        static int compareElements (const PluginSnapshot* a, const PluginSnapshot* b)
        {
            // Upper-casing both sides makes "bass" and "Bass" compare as 0, so they count as equal
            // names in the sort.
            return a->getName().toUpperCase().compare (b->getName().toUpperCase());
        }
    };

    const juce::String snapshotNameLabel { "Snapshot Name:" };
}

PluginSnapshotList::PluginSnapshotList (PluginContainer& ownerToUse)
    : owner (ownerToUse)
{
}

PluginSnapshotList::~PluginSnapshotList()
{
    activeSnapshot = nullptr;
    snapshots.clear();
}

bool PluginSnapshotList::contains (const PluginSnapshot* snapshot) const noexcept
{
    // Compares addresses without dereferencing the argument, so a pointer to a snapshot of another
    // list can be passed in. The update, rename and delete answers rely on null giving false here.
    return snapshot != nullptr && snapshots.contains (snapshot);
}

PluginSnapshot* PluginSnapshotList::findSnapshotById (int id) const noexcept
{
    for (auto* snapshot : snapshots)
        if (snapshot->getId() == id)
            return snapshot;

    return nullptr;
}

juce::ValueTree PluginSnapshotList::getSnapshotTree (int index) const
{
    if (auto* snapshot = getSnapshot (index))
        return snapshot->saveToTree();

    return {};
}

bool PluginSnapshotList::isCompatible (int index) const
{
    auto* snapshot = getSnapshot (index);
    return snapshot != nullptr && snapshot->isCompatible();
}

void PluginSnapshotList::setActiveSnapshot (PluginSnapshot* snapshot)
{
    if (! contains (snapshot))
        return;

    activeSnapshot = snapshot;
    sendChangeMessage();
}

void PluginSnapshotList::showMessage (const juce::String& title, const juce::String& message) const
{
    if (prompts != nullptr)
        prompts->showMessage (title, message);
}

void PluginSnapshotList::sortSnapshots()
{
    ByNameIgnoringCase order;
    snapshots.sort (order, true);   // equal names keep their order
}

void PluginSnapshotList::giveUniqueId (PluginSnapshot& snapshot) const noexcept
{
    // Call this before the snapshot is in the list: once there, it would find itself under each
    // new id and the loop would not end. With ids 500 and 501 taken, a new 500 becomes 502. The
    // unsigned addition lets the largest int wrap round instead of overflowing.
    while (findSnapshotById (snapshot.getId()) != nullptr)
        snapshot.setId ((int) ((juce::uint32) snapshot.getId() + 1u));
}

void PluginSnapshotList::createSnapshot (juce::String& name)
{
    if (name.isEmpty())
    {
        // Only a proposal from the count: three snapshots give "Snapshot 4", even if a deletion
        // has left that name in use.
        name = "Snapshot " + juce::String (snapshots.size() + 1);

        if (prompts != nullptr)
        {
            // The caller's name reference may be gone when a late answer comes, so the callback
            // writes to this shared string instead. An answer given at once is already in it when
            // it is copied back below; otherwise the caller gets the proposal.
            auto taken = std::make_shared<juce::String> (name);
            prompts->askForNameAsync (TRANS ("New Snapshot"), TRANS (snapshotNameLabel), name,
                                      [self = juce::WeakReference<PluginSnapshotList> (this), taken] (bool accepted, const juce::String& typed)
                                      {
                                          if (! accepted || self == nullptr)
                                              return;

                                          *taken = typed;
                                          self->addSnapshotNamed (typed);
                                      });
            name = *taken;
            return;
        }
    }

    addSnapshotNamed (name);
}

void PluginSnapshotList::addSnapshotNamed (const juce::String& name)
{
    auto snapshot = std::make_unique<PluginSnapshot>();
    // No question here: a snapshot just made holds nothing the user could lose.
    snapshot->updateFromPlugin (&owner, false);
    snapshot->setName (name);
    giveUniqueId (*snapshot);

    // add() returns the pointer it stored, and the sort that follows moves pointers, not objects,
    // so the active one stays right.
    activeSnapshot = snapshots.add (snapshot.release());
    sortSnapshots();
    sendChangeMessage();
}

void PluginSnapshotList::updateSnapshot (int index)
{
    updateSnapshotObject (getSnapshot (index));
}

void PluginSnapshotList::updateSnapshotObject (PluginSnapshot* snapshot)
{
    if (! contains (snapshot))
        return;

    activeSnapshot = snapshot;   // also when the user says no

    // The setting is checked here and the question asked without waiting, so updateFromPlugin() is
    // called with askFirst off on both paths and puts no second question.
    if (prompts == nullptr || ! PluginSnapshot::asksBeforeUpdate())
    {
        snapshot->updateFromPlugin (&owner, false);
        return;
    }

    prompts->confirmAsync (TRANS ("Update Snapshot"), TRANS ("Do you want to update ") + snapshot->getName() + "?",
                           [self = juce::WeakReference<PluginSnapshotList> (this), target = juce::WeakReference<PluginSnapshot> (snapshot)] (bool yes)
                           {
                               // A snapshot deleted while the question was open makes target null,
                               // contains() then gives false and nothing is captured.
                               if (yes && self != nullptr && self->contains (target.get()))
                                   target->updateFromPlugin (&self->owner, false);
                           });
}

void PluginSnapshotList::updateActiveSnapshot()
{
    // With none active this passes null, which contains() turns away.
    updateSnapshotObject (activeSnapshot);
}

void PluginSnapshotList::renameSnapshot (int index)
{
    auto* snapshot = getSnapshot (index);

    if (snapshot != nullptr && prompts != nullptr)
    {
        prompts->askForNameAsync (TRANS ("Rename Snapshot"), TRANS (snapshotNameLabel), snapshot->getName(),
                                  [self = juce::WeakReference<PluginSnapshotList> (this), target = juce::WeakReference<PluginSnapshot> (snapshot)] (bool accepted, const juce::String& name)
                                  {
                                      if (self == nullptr)
                                          return;

                                      if (accepted && self->contains (target.get()))
                                          target->setName (name);

                                      // Runs after a Cancel too. A new name can move the snapshot,
                                      // so indices held from before the rename may now mean
                                      // another one.
                                      self->sortSnapshots();
                                      self->sendChangeMessage();
                                  });
        return;
    }

    sortSnapshots();
    sendChangeMessage();
}

void PluginSnapshotList::renameActiveSnapshot()
{
    // With none active the index is -1, which finds no snapshot: nobody is asked, and the list is
    // only sorted and announced.
    renameSnapshot (getActiveIndex());
}

void PluginSnapshotList::deleteSnapshot (int index)
{
    auto* snapshot = getSnapshot (index);

    if (snapshot == nullptr)
    {
        sortSnapshots();
        sendChangeMessage();
        return;
    }

    if (prompts == nullptr)     // nobody to ask: yes
    {
        removeSnapshot (snapshot);
        return;
    }

    prompts->confirmAsync (TRANS ("Delete Plugin Snapshot"),
                           TRANS ("Do you want to delete the Plugin Snapshot ") + snapshot->getName() + "?",
                           [self = juce::WeakReference<PluginSnapshotList> (this), target = juce::WeakReference<PluginSnapshot> (snapshot)] (bool yes)
                           {
                               // If the snapshot went while the question was open, null is passed
                               // on and removeSnapshot() only sorts and notifies.
                               if (yes && self != nullptr)
                                   self->removeSnapshot (target.get());
                           });
}

void PluginSnapshotList::removeSnapshot (PluginSnapshot* snapshot)
{
    if (contains (snapshot))
    {
        // Cleared before removeObject(), which deletes the snapshot and would leave this pointer
        // dangling.
        if (snapshot == activeSnapshot)
            activeSnapshot = nullptr;

        snapshots.removeObject (snapshot);
    }

    sortSnapshots();
    sendChangeMessage();
}

void PluginSnapshotList::recallSnapshot (int index)
{
    if (auto* snapshot = getSnapshot (index))
    {
        snapshot->recallTo (&owner, true);
        activeSnapshot = snapshot;

        // A fade in progress must not carry on over the recalled state.
        if (auto* cue = owner.getActiveCue())
            cue->requestStop();
    }
    else
    {
        // An index outside the list, such as -1, thus serves to deselect without touching the
        // plug-in.
        activeSnapshot = nullptr;
    }

    sendChangeMessage();
}

void PluginSnapshotList::addCopyOf (const PluginSnapshot* snapshot)
{
    if (snapshot == nullptr)
        return;

    if (snapshot->getPluginTypeId() != owner.getPluginIdentifierString())
    {
        showMessage (TRANS ("Wrong Snapshot Type"),
                     TRANS ("This Plugin Snapshot was made with a different plugin type and can not be copied to ") + owner.getName());
        return;
    }

    if (contains (snapshot))
        return;

    auto copy = std::make_unique<PluginSnapshot>();
    // Keeping its own id stops the copy from sharing the source's, by which a cue could mean
    // either. It stays last until something sorts the list.
    copy->copyFrom (*snapshot, true);
    snapshots.add (copy.release());
    sendChangeMessage();
}

void PluginSnapshotList::updateCompatibility (PluginContainer& container)
{
    for (auto* snapshot : snapshots)
        snapshot->updateCompatibility (&container);
}

juce::ValueTree PluginSnapshotList::saveToTree() const
{
    juce::ValueTree element (IDs::PluginSnapshotList);

    for (auto* snapshot : snapshots)
        element.appendChild (snapshot->saveToTree(), nullptr);

    return element;
}

void PluginSnapshotList::loadFromTree (const juce::ValueTree& element, bool readIds)
{
    if (! element.isValid())
        return;

    // The tree names no active snapshot, and the old ones are gone.
    activeSnapshot = nullptr;
    snapshots.clear();

    for (const auto& child : element)
    {
        // Children of other types are passed over, so they add no empty snapshots.
        if (! child.hasType (IDs::PluginSnapshot))
            continue;

        auto snapshot = std::make_unique<PluginSnapshot>();
        snapshot->loadFromTree (child, readIds);
        snapshots.add (snapshot.release());
    }

    sendChangeMessage();
}

juce::Result PluginSnapshotList::saveSnapshotToFile (int index, const juce::File& file) const
{
    auto* snapshot = getSnapshot (index);

    if (snapshot == nullptr)
        return juce::Result::fail ("No snapshot to save");

    return snapshot->saveToFile (file);
}

juce::Result PluginSnapshotList::readSnapshotFile (const juce::File& file)
{
    // Reading into a local object first means a file refused below, as unreadable or of another
    // type, leaves the list as it was.
    PluginSnapshot temporary;
    const auto read = temporary.loadFromFile (file);

    if (read.failed())
    {
        showMessage (TRANS ("Snapshot file not loaded"), read.getErrorMessage());
        return read;
    }

    if (temporary.getPluginTypeId() != owner.getPluginIdentifierString())
    {
        const auto message = TRANS ("The snapshot was created with a different kind of plugin and can not be loaded to ") + owner.getName();
        showMessage (TRANS ("Wrong snapshot type"), message);
        return juce::Result::fail (message);
    }

    auto copy = std::make_unique<PluginSnapshot>();
    // Here the id is copied as well, so the snapshot in the list carries the one stored in the
    // file.
    copy->copyFrom (temporary, false);
    snapshots.add (copy.release());
    sendChangeMessage();
    return juce::Result::ok();
}
