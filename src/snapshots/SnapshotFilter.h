#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Says which parts of a stored state a recall leaves alone: a category flag or a
    plug-in entry that is true is not recalled; a missing or false one is recalled.

    Held by a global snapshot, by the snapshot list (its default filter) and by the
    filter editor's presets. Message thread only; no locks. The owner is held weakly,
    so a filter whose snapshot is gone simply stops notifying.
*/
class SnapshotFilter
{
public:
    /** The holder that wants to hear of every change (a global snapshot). */
    class Owner
    {
    public:
        virtual ~Owner() = default;

        /** Message thread, after any change to the filter. */
        virtual void notifyFilterChanged() = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Owner)
    };

    // Groups of flags shown together by the editor and the snapshot list.
    static inline const juce::Identifier signalChainsCategory { "SignalChains" };
    static inline const juce::Identifier midiCategory { "MIDI" };
    static inline const juce::Identifier routingCategory { "Routing" };

    /** An empty filter: nothing excluded, no name, no owner. */
    SnapshotFilter();

    void setOwner (Owner* newOwner);

    bool isExcluded (const juce::Identifier& flag) const;
    void setExcluded (const juce::Identifier& flag, bool excluded);

    bool isPluginExcluded (juce::uint32 processorId) const;
    void setPluginExcluded (juce::uint32 processorId, bool excluded);

    /** 0 when no member flag of the category is set, 2 when all are, 1 otherwise;
        0 for an identifier that is no category. */
    int getCategoryState (const juce::Identifier& category) const;

    /** Sets every member flag of one of the three categories. */
    void setCategory (const juce::Identifier& category, bool excluded);

    /** Clears all seventeen flags and the entries of the given (loaded) plug-ins;
        entries of other plug-ins keep their value. */
    void recallEverything (const juce::Array<juce::uint32>& loadedPluginIds);

    /** Sets all seventeen flags and the entries of the given (loaded) plug-ins. */
    void recallNothing (const juce::Array<juce::uint32>& loadedPluginIds);

    /** Takes a deep copy of the other filter's flags and plug-in entries; the name
        and the owner stay. */
    void copyFrom (const SnapshotFilter& other);

    /** Sets the target's "name" and inserts a copy of the filter element as its first
        child. The caller chooses the target's type. */
    void saveToTree (juce::ValueTree& target) const;

    /** Reads what saveToTree wrote: the name ("Filter" when missing) and the first
        child as the filter element. An invalid source changes nothing. */
    void loadFromTree (const juce::ValueTree& source);

    const juce::String& getName() const noexcept        { return name; }
    void setName (const juce::String& newName)          { name = newName; }

    /** The seventeen category flags, in their stored order. */
    static const juce::Array<juce::Identifier>& getAllFlags();

    /** The filter element ("SnapshotFilter" with "GlobalFilter" and "PluginFilter"). */
    const juce::ValueTree& getTree() const noexcept     { return tree; }

private:
    static juce::ValueTree createEmptyTree();
    static juce::Identifier pluginProperty (juce::uint32 processorId);
    static juce::Array<juce::Identifier> getCategoryFlags (const juce::Identifier& category);

    void setAll (bool excluded, const juce::Array<juce::uint32>& loadedPluginIds);
    void notify();

    juce::WeakReference<Owner> owner;
    juce::ValueTree tree;
    juce::String name;

    JUCE_LEAK_DETECTOR (SnapshotFilter)
};
