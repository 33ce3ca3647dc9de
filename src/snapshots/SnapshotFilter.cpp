#include "snapshots/SnapshotFilter.h"

#include "engine/Identifiers.h"

SnapshotFilter::SnapshotFilter()
    : tree (createEmptyTree())
{
}

juce::ValueTree SnapshotFilter::createEmptyTree()
{
    juce::ValueTree t (IDs::SnapshotFilter);
    t.addChild (juce::ValueTree (IDs::GlobalFilter), 0, nullptr);
    t.addChild (juce::ValueTree (IDs::PluginFilter), 1, nullptr);
    return t;
}

void SnapshotFilter::setOwner (Owner* newOwner)
{
    owner = newOwner;
}

const juce::Array<juce::Identifier>& SnapshotFilter::getAllFlags()
{
    static const juce::Array<juce::Identifier> flags {
        IDs::pluginSettings, IDs::chainSettings, IDs::chainOrder, IDs::chainEffectType,
        IDs::bypassProcessing, IDs::pluginGain, IDs::midiMute, IDs::audioMute,
        IDs::midiPatch, IDs::audioPatch, IDs::midiModifers, IDs::midiFilter,
        IDs::midiKeyZone, IDs::controllerMap, IDs::workspace, IDs::viewSet, IDs::tempoSync
    };

    return flags;
}

juce::Array<juce::Identifier> SnapshotFilter::getCategoryFlags (const juce::Identifier& category)
{
    if (category == signalChainsCategory)  return { IDs::chainSettings, IDs::chainOrder };
    if (category == midiCategory)          return { IDs::midiModifers, IDs::midiFilter, IDs::midiKeyZone };
    if (category == routingCategory)       return { IDs::audioPatch, IDs::midiPatch };
    return {};
}

juce::Identifier SnapshotFilter::pluginProperty (juce::uint32 processorId)
{
    // The unsigned decimal text: ids above 2^31 must not turn into negative names.
    return juce::Identifier (juce::String (processorId));
}

bool SnapshotFilter::isExcluded (const juce::Identifier& flag) const
{
    return (bool) tree.getChildWithName (IDs::GlobalFilter).getProperty (flag, false);
}

void SnapshotFilter::setExcluded (const juce::Identifier& flag, bool excluded)
{
    auto global = tree.getChildWithName (IDs::GlobalFilter);
    global.setProperty (flag, excluded, nullptr);
    notify();
}

bool SnapshotFilter::isPluginExcluded (juce::uint32 processorId) const
{
    return (bool) tree.getChildWithName (IDs::PluginFilter).getProperty (pluginProperty (processorId), false);
}

void SnapshotFilter::setPluginExcluded (juce::uint32 processorId, bool excluded)
{
    auto plugins = tree.getChildWithName (IDs::PluginFilter);
    plugins.setProperty (pluginProperty (processorId), excluded, nullptr);
    notify();
}

int SnapshotFilter::getCategoryState (const juce::Identifier& category) const
{
    const auto flags = getCategoryFlags (category);

    if (flags.isEmpty())
        return 0;

    int set = 0;

    for (auto& f : flags)
        if (isExcluded (f))
            ++set;

    if (set == 0)
        return 0;

    return set == flags.size() ? 2 : 1;
}

void SnapshotFilter::setCategory (const juce::Identifier& category, bool excluded)
{
    for (auto& f : getCategoryFlags (category))
        setExcluded (f, excluded);

    notify();
}

void SnapshotFilter::setAll (bool excluded, const juce::Array<juce::uint32>& loadedPluginIds)
{
    auto global = tree.getChildWithName (IDs::GlobalFilter);

    for (auto& f : getAllFlags())
        global.setProperty (f, excluded, nullptr);

    auto plugins = tree.getChildWithName (IDs::PluginFilter);

    for (auto id : loadedPluginIds)
        plugins.setProperty (pluginProperty (id), excluded, nullptr);

    notify();
}

void SnapshotFilter::recallEverything (const juce::Array<juce::uint32>& loadedPluginIds)
{
    setAll (false, loadedPluginIds);
}

void SnapshotFilter::recallNothing (const juce::Array<juce::uint32>& loadedPluginIds)
{
    setAll (true, loadedPluginIds);
}

void SnapshotFilter::copyFrom (const SnapshotFilter& other)
{
    tree = other.tree.createCopy();
    notify();
}

void SnapshotFilter::saveToTree (juce::ValueTree& target) const
{
    target.setProperty (IDs::name, name, nullptr);
    target.addChild (tree.createCopy(), 0, nullptr);
}

void SnapshotFilter::loadFromTree (const juce::ValueTree& source)
{
    if (! source.isValid())
        return;

    name = source.getProperty (IDs::name, "Filter").toString();

    // A stored element without its filter child (or a filter without its two lists)
    // would leave a tree that every later edit silently misses and that saves as
    // nothing: fill in what is missing, empty, which recalls everything just as the
    // missing parts read.
    auto stored = source.getChild (0);

    if (! stored.isValid())
    {
        tree = createEmptyTree();
    }
    else
    {
        tree = stored.createCopy();

        if (! tree.getChildWithName (IDs::GlobalFilter).isValid())
            tree.addChild (juce::ValueTree (IDs::GlobalFilter), 0, nullptr);

        if (! tree.getChildWithName (IDs::PluginFilter).isValid())
            tree.addChild (juce::ValueTree (IDs::PluginFilter), -1, nullptr);
    }

    notify();
}

void SnapshotFilter::notify()
{
    if (auto* o = owner.get())
        o->notifyFilterChanged();
}
