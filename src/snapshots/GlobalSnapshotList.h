#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "snapshots/GlobalSnapshot.h"
#include "snapshots/SnapshotFilter.h"

class DataModule;
class UiComponent;

/** Told of changes to the project's global snapshot list. Message thread; called
    last registered first, and a listener may take itself (or another) out during
    the call. */
class GlobalSnapshotListener
{
public:
    virtual ~GlobalSnapshotListener() = default;

    /** Appended; its state is stored after this call. */
    virtual void globalSnapshotAdded (GlobalSnapshot* snapshot) = 0;
    /** About to be deleted; it still exists. */
    virtual void globalSnapshotRemoved (GlobalSnapshot* snapshot) = 0;
    /** A name, a filter or the active snapshot changed. */
    virtual void globalSnapshotsChanged() = 0;
    /** Every snapshot has been deleted. */
    virtual void globalSnapshotsCleared() = 0;
    /** The name shown at a position of the list (what an OSC surface shows there). */
    virtual void globalSnapshotNameChanged (int index, const juce::String& name)
    {
        juce::ignoreUnused (index, name);
    }
};

//==============================================================================
/** The project's global snapshots in display order, the one recalled (or made) last,
    and the default filter that new snapshots start from. The single way in for
    creating, renaming, deleting, storing and recalling snapshots, and the writer and
    reader of the project's "GlobalSnapshots" element. The data module makes it
    (DataModule::createGlobalSnapshotList) and owns it. Message thread only.
*/
class GlobalSnapshotList
{
public:
    GlobalSnapshotList (DataModule& dataModule, UiComponent* uiComponent);
    ~GlobalSnapshotList();

    /** With an empty name, proposes "Snapshot " + (count + 1) and asks for it ("New
        Global Snapshot") without waiting; a cancelled question creates nothing. With
        the name (given, or answered): appends a snapshot with a copy of the default
        filter, makes it active, announces it and then stores the current state into
        it. Returns the name of the snapshot made by the time it returns, else empty. */
    juce::String createSnapshot (const juce::String& name);

    /** With an empty name, asks for one starting from the current name ("Rename
        Global Snapshot") without waiting. Tells globalSnapshotsChanged, then the name
        at its index, if the snapshot is still there. */
    void renameSnapshot (GlobalSnapshot* snapshot, const juce::String& name);

    /** Announces, then deletes the snapshot (no question here); then every position
        from its index on gets its new name and the position that is now past the end
        an empty one. Nothing for a snapshot not in the list. */
    void deleteSnapshot (GlobalSnapshot* snapshot);

    /** Recalls, makes active, then tells globalSnapshotsChanged. */
    void recallSnapshot (GlobalSnapshot* snapshot);
    void recallSnapshotAt (int index);
    void recallSnapshotById (juce::uint32 id);
    /** The first snapshot whose name is exactly the text. */
    void recallSnapshotByName (const juce::String& name);

    void updateSnapshot (GlobalSnapshot* snapshot);
    void updateActiveSnapshot();

    /** Listeners are not told. */
    void setActiveSnapshot (GlobalSnapshot* snapshot);
    void clearActiveSnapshot()                          { setActiveSnapshot (nullptr); }
    GlobalSnapshot* getActiveSnapshot() const noexcept  { return active.get(); }

    GlobalSnapshot* findSnapshotById (juce::uint32 id) const;
    int indexOfId (juce::uint32 id) const;
    int indexOf (const GlobalSnapshot* snapshot) const  { return snapshots.indexOf (snapshot); }
    GlobalSnapshot* getSnapshot (int index) const noexcept  { return snapshots[index]; }
    int getNumSnapshots() const noexcept                { return snapshots.size(); }

    SnapshotFilter& getDefaultFilter() noexcept         { return defaultFilter; }
    void setDefaultFilter (const SnapshotFilter* filter);

    /** Ignores null and listeners already present. */
    void addListener (GlobalSnapshotListener* listener);
    void removeListener (GlobalSnapshotListener* listener);

    void notifyNameChanged (int index, const juce::String& name);
    void notifySnapshotsChanged();

    /** Deletes every snapshot, last first, then tells globalSnapshotsCleared. The
        default filter stays. */
    void clear();

    /** One "GlobalSnapshot" per snapshot, then the default filter. */
    void saveToTree (juce::ValueTree& section) const;
    /** Appends the stored snapshots (announcing each with its name) and reads the
        default filter when stored; the active snapshot is not set. */
    void loadFromTree (const juce::ValueTree& section);

    DataModule& getDataModule() const noexcept          { return dataModule; }
    UiComponent* getUiComponent() const noexcept        { return uiComponent; }

    static juce::String proposedName (int position)     { return "Snapshot " + juce::String (position); }

private:
    juce::String addSnapshotNamed (const juce::String& name);
    void applyName (GlobalSnapshot* snapshot, const juce::String& name);

    template <typename Call>
    void callListeners (Call&& call);

    GlobalSnapshot* append (std::unique_ptr<GlobalSnapshot> snapshot);

    DataModule& dataModule;
    UiComponent* uiComponent;
    juce::WeakReference<GlobalSnapshot> active;
    juce::OwnedArray<GlobalSnapshot> snapshots;
    juce::Array<GlobalSnapshotListener*> listeners;
    SnapshotFilter defaultFilter;

    JUCE_DECLARE_WEAK_REFERENCEABLE (GlobalSnapshotList)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalSnapshotList)
};
