#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "snapshots/SnapshotFilter.h"

class DataModule;
class UiComponent;

/** Told of changes to the project's global snapshot list. Message thread. */
class GlobalSnapshotListener
{
public:
    virtual ~GlobalSnapshotListener() = default;

    /** Every snapshot has been deleted. */
    virtual void globalSnapshotsCleared() = 0;
};

//==============================================================================
/** The project's global snapshots and the default filter that new snapshots start
    with. The data module makes it (DataModule::createGlobalSnapshotList) and owns it.

    So far it holds the default filter and its listeners; the snapshots themselves,
    their recall and their project element come with the snapshot class.
    Message thread only.
*/
class GlobalSnapshotList
{
public:
    GlobalSnapshotList (DataModule& dataModule, UiComponent* uiComponent);
    ~GlobalSnapshotList();

    SnapshotFilter& getDefaultFilter() noexcept         { return defaultFilter; }

    /** Deletes every snapshot, then tells the listeners, last first. */
    void clear();

    /** Ignores null and listeners already present. */
    void addListener (GlobalSnapshotListener* listener);
    void removeListener (GlobalSnapshotListener* listener);

private:
    DataModule& dataModule;
    UiComponent* uiComponent;
    SnapshotFilter defaultFilter;
    juce::Array<GlobalSnapshotListener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalSnapshotList)
};
