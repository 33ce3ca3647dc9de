#include "engine/PluginSnapshotList.h"
#include "engine/Identifiers.h"
#include "engine/PluginContainer.h"

PluginSnapshotList::PluginSnapshotList (PluginContainer& ownerToUse)
    : owner (ownerToUse)
{
}

PluginSnapshotList::~PluginSnapshotList() = default;

juce::ValueTree PluginSnapshotList::getSnapshotTree (int index) const
{
    return juce::isPositiveAndBelow (index, snapshots.size()) ? snapshots.getReference (index)
                                                              : juce::ValueTree();
}

bool PluginSnapshotList::isCompatible (int index) const
{
    return juce::isPositiveAndBelow (index, compatible.size()) && compatible[index];
}

void PluginSnapshotList::updateCompatibility (PluginContainer& container)
{
    const auto typeId = container.getPluginIdentifierString();

    for (int i = 0; i < snapshots.size(); ++i)
        compatible.set (i, snapshots.getReference (i)[IDs::pluginTypeId].toString() == typeId);
}

juce::ValueTree PluginSnapshotList::saveToTree() const
{
    juce::ValueTree element (IDs::PluginSnapshotList);

    for (auto& snapshot : snapshots)
        element.appendChild (snapshot.createCopy(), nullptr);

    return element;
}

void PluginSnapshotList::loadFromTree (const juce::ValueTree& element, bool readIds)
{
    if (! element.isValid())
        return;

    snapshots.clearQuick();
    compatible.clearQuick();

    for (const auto& child : element)
    {
        if (! child.hasType (IDs::PluginSnapshot))
            continue;

        auto snapshot = child.createCopy();

        // A snapshot made anew takes the millisecond counter as its id.
        if (! readIds)
            snapshot.setProperty (IDs::uId, (juce::int64) juce::Time::getMillisecondCounter(), nullptr);

        snapshots.add (snapshot);
        compatible.add (true);
    }

    sendChangeMessage();
}
