#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace juce { class Component; }

class PluginContainer;
class ProcessorChain;

/** The plug-in operations of the model that the engine calls back into: chains load
    their stored members, duplicate members and ask for new ones through it. The data
    module implements it. Message thread.
*/
class PluginLifecycle
{
public:
    virtual ~PluginLifecycle() = default;

    /** Recreates a saved "Plugin" element; none when the plug-in is missing (and no
        replacement was chosen) or failed to load, which has then been reported. */
    virtual PluginContainer* restorePlugin (const juce::ValueTree& pluginElement, bool addToGraph,
                                            bool keepStoredId, bool takeNewId, ProcessorChain* chain) = 0;

    /** Whether an edit the user asked for may act now; false (told in the debug log)
        while the project closes or loads. By default always. */
    virtual bool mayEditProject (const juce::String& request)
    {
        juce::ignoreUnused (request);
        return true;
    }

    /** Whether restorePlugin() finds the element's plug-in on this system, so that it
        would not have to ask for a replacement. By default every one is taken as there. */
    virtual bool canRestorePlugin (const juce::ValueTree& pluginElement)
    {
        juce::ignoreUnused (pluginElement);
        return true;
    }

    /** restorePlugin() for a member missing from a chain that was loaded without it, as
        a show may be running: the question and the chooser show without waiting. A
        replacement picked is loaded (with the stored settings) only while stillWanted()
        holds, and handed to take(), which then owns it; take() gets none after the
        "Plugin missing" warning. Neither is called when the answer comes after this
        object, or the chain's wish for the member, is gone. By default at once,
        through restorePlugin(). */
    virtual void restoreMissingPluginAsync (const juce::ValueTree& pluginElement, bool keepStoredId, bool takeNewId,
                                            ProcessorChain* chain, std::function<bool()> stillWanted,
                                            std::function<void (PluginContainer* replacement)> take)
    {
        if (stillWanted != nullptr && ! stillWanted())
            return;

        auto* plugin = restorePlugin (pluginElement, false, keepStoredId, takeNewId, chain);

        if (take != nullptr)
            take (plugin);
    }

    /** A new instance of the same plug-in with the source's settings. */
    virtual PluginContainer* duplicatePlugin (PluginContainer& source, bool addToGraph, ProcessorChain* chain) = 0;

    /** Removes and deletes the plug-in; with askUser only after "Yes". */
    virtual void removePlugin (PluginContainer* plugin, bool askUser) = 0;

    /** The plug-in chooser pointing at the component, then a load by the user. */
    virtual PluginContainer* chooseAndLoadPluginForComponent (juce::Component* component, ProcessorChain* chain) = 0;

    /** The same without waiting for the pick: the plug-in is loaded only while the
        chain (when one is given) is still there, then handed to the callback. By
        default at once, with chooseAndLoadPluginForComponent(). */
    virtual void chooseAndLoadPluginForComponentAsync (juce::Component* component, ProcessorChain* chain,
                                                       std::function<void (PluginContainer* loaded)> loaded)
    {
        auto* plugin = chooseAndLoadPluginForComponent (component, chain);

        if (loaded != nullptr)
            loaded (plugin);
    }
};
