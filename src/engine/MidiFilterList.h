#pragma once

#include "engine/MidiFilterEntry.h"
#include <memory>
#include <vector>

class MidiProperties;

/** A processor's MIDI filter: an on/off flag and an ordered list of entries; a
    message that matches any entry is removed.

    The message thread edits the list; the audio thread matches against it through
    an AudioReader without locking. Every edit publishes a new array of entry
    pointers; the array it replaces, and the entries removed with it, are freed on
    the message thread at a later edit once the audio thread no longer reads them.
    Fields of an entry that the editor changes in place are atomics (MidiFilterEntry).
*/
class MidiFilterList
{
    struct Published;

public:
    explicit MidiFilterList (MidiProperties& owner);
    ~MidiFilterList();

    void setEnabled (bool shouldBeEnabled, bool notify);
    bool isEnabled() const noexcept     { return enabled.load (std::memory_order_relaxed); }

    int getNumEntries() const noexcept  { return (int) entries.size(); }

    /** The entry, editable in place, or nullptr outside the list. */
    MidiFilterEntry* getEntry (int index) const noexcept;

    /** Appends a copy; no change message. */
    void addEntry (const MidiFilterEntry& entry);

    /** Deletes the entry and sends the owner's change message; nothing outside the list. */
    void removeEntry (int index);

    /** Deletes every entry; no change message. */
    void clear();

    bool matchesAny (const juce::MidiMessage& message) const noexcept;

    /** The enabled flag, then copies of the other's entries in order. */
    void copyFrom (const MidiFilterList& other, bool notify);

    /** The audio thread's view of the entries while it lives. One reader at a time
        (the thread that processes the owning processor). */
    class AudioReader
    {
    public:
        explicit AudioReader (const MidiFilterList& list) noexcept;
        ~AudioReader() noexcept;

        bool matchesAny (const juce::uint8* data, int numBytes) const noexcept;

    private:
        const MidiFilterList& list;
        const Published* published;

        JUCE_DECLARE_NON_COPYABLE (AudioReader)
    };

private:
    void publish (std::vector<std::unique_ptr<MidiFilterEntry>> removedEntries = {});
    void freeUnreadSnapshots();

    MidiProperties& owner;
    std::atomic<bool> enabled { false };
    std::vector<std::unique_ptr<MidiFilterEntry>> entries;

    mutable std::atomic<Published*> current { nullptr };
    mutable std::atomic<const Published*> beingRead { nullptr };
    std::vector<std::unique_ptr<Published>> retired;   // oldest first

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiFilterList)
};
