/*
 * Carries a processor's settings between live objects and value trees, adding a plug-in's state
 * and snapshot list to what the base class handles. Capturing or loading fills the two members;
 * saving, restoring and filtered recall read them. Processors that aren't plug-in containers get
 * the base handling alone.
 */
#include "engine/PluginSettingsContainer.h"
#include "engine/Identifiers.h"
#include "engine/PluginContainer.h"

PluginSettingsContainer::PluginSettingsContainer()
    : snapshot (std::make_unique<PluginSnapshot>())
{
}

PluginSettingsContainer::PluginSettingsContainer (QvProcessorBase& processor)
    : PluginSettingsContainer()
{
    // Needs the snapshot made by the delegated constructor. During construction this virtual call
    // runs this class's version, never a derived one's.
    captureFrom (processor);
}

PluginSettingsContainer::~PluginSettingsContainer() = default;

void PluginSettingsContainer::saveToTree (juce::ValueTree& parent) const
{
    processorSettingsContainer::saveToTree (parent);

    juce::ValueTree plugin (IDs::Plugin);
    plugin.appendChild (snapshot->saveToTree(), nullptr);

    // Copied because a tree can have only one parent, and the held list must stay free for later
    // saves.
    if (snapshotListTree.isValid())
        plugin.appendChild (snapshotListTree.createCopy(), nullptr);

    parent.appendChild (plugin, nullptr);
}

void PluginSettingsContainer::captureFrom (QvProcessorBase& processor)
{
    processorSettingsContainer::captureFrom (processor);

    if (auto* plugin = dynamic_cast<PluginContainer*> (&processor))
    {
        snapshot->updateFromPlugin (plugin, false);
        snapshotListTree = plugin->getSnapshotList().saveToTree();
    }
}

void PluginSettingsContainer::restoreTo (QvProcessorBase& processor, bool restoreIdentity)
{
    // The plug-in's own state goes first: with identity the stored isolate flag comes
    // along, and a plug-in stored in Isolate would otherwise refuse its own state.
    if (auto* plugin = dynamic_cast<PluginContainer*> (&processor))
    {
        plugin->getSnapshotList().loadFromTree (snapshotListTree, restoreIdentity);
        // Changes nothing if the plug-in is absent, isolated or of another type; the base settings
        // still follow.
        snapshot->recallTo (plugin, true);
    }

    processorSettingsContainer::restoreTo (processor, restoreIdentity);
}

void PluginSettingsContainer::recallFiltered (QvProcessorBase& processor, const ExclusionTest& isExcluded)
{
    if (! isExcluded (IDs::pluginSettings))
        if (auto* plugin = dynamic_cast<PluginContainer*> (&processor))
            snapshot->recallTo (plugin, true);

    applyFiltered (processor, isExcluded, false);
}

void PluginSettingsContainer::loadPluginFromTree (const juce::ValueTree& parent)
{
    processorSettingsContainer::loadFromTree (parent);

    const auto plugin = parent.getChildWithName (IDs::Plugin);

    if (! plugin.isValid())
        return;

    // Without a stored snapshot element the held state and id stay unchanged.
    snapshot->loadFromTree (plugin.getChildWithName (IDs::PluginSnapshot), true);

    const auto list = plugin.getChildWithName (IDs::PluginSnapshotList);

    if (list.isValid())
        snapshotListTree = list.createCopy();
}
