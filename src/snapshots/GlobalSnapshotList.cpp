#include "snapshots/GlobalSnapshotList.h"

GlobalSnapshotList::GlobalSnapshotList (DataModule& module, UiComponent* ui)
    : dataModule (module), uiComponent (ui)
{
    juce::ignoreUnused (dataModule, uiComponent);
}

GlobalSnapshotList::~GlobalSnapshotList() = default;

void GlobalSnapshotList::clear()
{
    // Last first; a listener may take itself (or another) out meanwhile.
    for (int i = listeners.size() - 1; i >= 0; --i)
    {
        i = juce::jmin (i, listeners.size() - 1);

        if (i < 0)
            break;

        listeners.getUnchecked (i)->globalSnapshotsCleared();
    }
}

void GlobalSnapshotList::addListener (GlobalSnapshotListener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void GlobalSnapshotList::removeListener (GlobalSnapshotListener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}
