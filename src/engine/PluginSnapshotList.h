#pragma once

#include "engine/PluginSnapshot.h"

class PluginContainer;

/** One plug-in container's named snapshots, sorted by name, with the one last
    recalled, created or updated marked active. Created and owned by the container;
    written into and read from the "PluginSnapshotList" element, and checked against
    the container's plug-in type.

    The questions and messages go through the prompts the layer above gives; without
    any, questions are answered yes and names are taken as proposed. Change messages
    after create, rename, delete, recall, reading a tree or a file, adding a copy and
    setActiveSnapshot(). Message thread only.
*/
class PluginSnapshotList : public juce::ChangeBroadcaster
{
public:
    explicit PluginSnapshotList (PluginContainer& owner);
    ~PluginSnapshotList() override;

    PluginContainer& getOwner() const noexcept      { return owner; }

    void setPrompts (PluginSnapshot::Prompts* newPrompts) noexcept  { prompts = newPrompts; }
    PluginSnapshot::Prompts* getPrompts() const noexcept            { return prompts; }

    int getNumSnapshots() const noexcept            { return snapshots.size(); }
    /** nullptr outside the list. */
    PluginSnapshot* getSnapshot (int index) const noexcept  { return snapshots[index]; }
    bool contains (const PluginSnapshot* snapshot) const noexcept;
    /** The first with that id, or nullptr. */
    PluginSnapshot* findSnapshotById (int id) const noexcept;

    /** The snapshot's tree, or an invalid tree outside the list. */
    juce::ValueTree getSnapshotTree (int index) const;
    /** Whether the snapshot was taken from the owner's plug-in type, as last checked
        by updateCompatibility(); false outside the list. */
    bool isCompatible (int index) const;

    PluginSnapshot* getActiveSnapshot() const noexcept  { return activeSnapshot; }
    /** -1 when none is active. */
    int getActiveIndex() const noexcept             { return snapshots.indexOf (activeSnapshot); }
    /** Only a snapshot of this list becomes active. */
    void setActiveSnapshot (PluginSnapshot* snapshot);

    // The questions show without waiting (a show may be running): each answer does
    // nothing once the list or its snapshot is gone.

    /** Captures the owner into a new snapshot of that name, sorts and makes it active.
        An empty name proposes "Snapshot " + (count + 1) and asks; a No adds nothing.
        An answer given at once leaves the name it took in name. */
    void createSnapshot (juce::String& name);

    /** Makes the snapshot active and captures it again (asking first, as the settings
        say). */
    void updateSnapshot (int index);
    void updateSnapshotObject (PluginSnapshot* snapshot);
    void updateActiveSnapshot();

    /** Asks for a new name; then, whatever the answer, sorts and notifies. */
    void renameSnapshot (int index);
    void renameActiveSnapshot();

    /** Asks, then removes the snapshot (the active one leaves no snapshot active). */
    void deleteSnapshot (int index);

    /** Program, chunk and parameters onto the owner; the snapshot becomes active, and
        a cue still acting on the owner is stopped. Outside the list: none active. */
    void recallSnapshot (int index);

    /** Appends a copy with a new id of a snapshot dropped from another instance of the
        same plug-in type; refuses another type with a message, and ignores one of its
        own snapshots. */
    void addCopyOf (const PluginSnapshot* snapshot);

    /** Marks each snapshot compatible when its type id equals the container's plug-in
        identifier string. */
    void updateCompatibility (PluginContainer& container);

    /** A "PluginSnapshotList" element with one "PluginSnapshot" child per snapshot,
        in list order. */
    juce::ValueTree saveToTree() const;

    /** Replaces the list by the element's "PluginSnapshot" children, in their order
        (not sorted), then sends a change message. Without readIds each snapshot keeps
        the new id it drew. An invalid element changes nothing. */
    void loadFromTree (const juce::ValueTree& element, bool readIds);

    /** Writes the snapshot as a ".snp2" file; the old file stays until the new one is
        written. Fails outside the list or when the file cannot be written. */
    juce::Result saveSnapshotToFile (int index, const juce::File& file) const;

    /** Appends the snapshot a ".snp2" file holds, with its stored id. A file that cannot
        be read, or one of another plug-in type, is refused with a message. */
    juce::Result readSnapshotFile (const juce::File& file);

private:
    /** A new snapshot's id is the millisecond counter: two made within one millisecond
        would share it, and a cue aimed at one would recall the other. */
    void giveUniqueId (PluginSnapshot& snapshot) const noexcept;
    void sortSnapshots();
    void showMessage (const juce::String& title, const juce::String& message) const;
    void addSnapshotNamed (const juce::String& name);
    void removeSnapshot (PluginSnapshot* snapshot);

    PluginContainer& owner;
    juce::OwnedArray<PluginSnapshot> snapshots;
    PluginSnapshot* activeSnapshot = nullptr;
    PluginSnapshot::Prompts* prompts = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginSnapshotList)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginSnapshotList)
};
