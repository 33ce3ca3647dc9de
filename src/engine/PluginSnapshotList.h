#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

class PluginContainer;

/** One plug-in container's named snapshots, as the container and its saved element
    see them: created and owned by the container, written into and read from the
    "PluginSnapshotList" element, and checked against the container's plug-in type.

    This form keeps each snapshot as its "PluginSnapshot" tree, so that a project's
    snapshots survive a load and a save untouched; the snapshot operations the user
    drives (create, recall, rename, files) build on it. Message thread only.
*/
class PluginSnapshotList : public juce::ChangeBroadcaster
{
public:
    explicit PluginSnapshotList (PluginContainer& owner);
    ~PluginSnapshotList() override;

    PluginContainer& getOwner() const noexcept      { return owner; }

    int getNumSnapshots() const noexcept            { return snapshots.size(); }

    /** The snapshot's tree, or an invalid tree outside the list. */
    juce::ValueTree getSnapshotTree (int index) const;

    /** Whether the snapshot was taken from the owner's plug-in type, as last checked
        by updateCompatibility(); true until then, false outside the list. */
    bool isCompatible (int index) const;

    /** Marks each snapshot compatible when its "pluginTypeId" equals the container's
        plug-in identifier string. */
    void updateCompatibility (PluginContainer& container);

    /** A "PluginSnapshotList" element with one "PluginSnapshot" child per snapshot,
        in list order. */
    juce::ValueTree saveToTree() const;

    /** Replaces the list by the element's "PluginSnapshot" children, in their order,
        then sends a change message. Without readIds each snapshot gets a new id, as a
        newly made snapshot would. An invalid element changes nothing. */
    void loadFromTree (const juce::ValueTree& element, bool readIds);

private:
    PluginContainer& owner;
    juce::Array<juce::ValueTree> snapshots;
    juce::Array<bool> compatible;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginSnapshotList)
};
