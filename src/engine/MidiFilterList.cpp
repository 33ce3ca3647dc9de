#include "engine/MidiFilterList.h"
#include "engine/MidiProperties.h"

/** One published state of the list for the audio thread: the entries it may read,
    and, once replaced, the entries that were removed with that edit. */
struct MidiFilterList::Published
{
    std::vector<const MidiFilterEntry*> entries;
    std::vector<std::unique_ptr<MidiFilterEntry>> removed;
};

MidiFilterList::MidiFilterList (MidiProperties& o)
    : owner (o)
{
    publish();
}

MidiFilterList::~MidiFilterList()
{
    delete current.exchange (nullptr);
}

void MidiFilterList::setEnabled (bool shouldBeEnabled, bool notify)
{
    enabled = shouldBeEnabled;
    owner.notifyIf (notify);
}

MidiFilterEntry* MidiFilterList::getEntry (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, getNumEntries()) ? entries[(size_t) index].get() : nullptr;
}

void MidiFilterList::addEntry (const MidiFilterEntry& entry)
{
    entries.push_back (std::make_unique<MidiFilterEntry> (entry));
    publish();
}

void MidiFilterList::removeEntry (int index)
{
    if (! juce::isPositiveAndBelow (index, getNumEntries()))
        return;

    std::vector<std::unique_ptr<MidiFilterEntry>> removed;
    removed.push_back (std::move (entries[(size_t) index]));
    entries.erase (entries.begin() + index);
    publish (std::move (removed));
    owner.sendChangeMessage();
}

void MidiFilterList::clear()
{
    auto removed = std::move (entries);
    entries.clear();
    publish (std::move (removed));
}

bool MidiFilterList::matchesAny (const juce::MidiMessage& message) const noexcept
{
    for (auto& e : entries)
        if (e->matches (message))
            return true;

    return false;
}

void MidiFilterList::copyFrom (const MidiFilterList& other, bool notify)
{
    enabled = other.isEnabled();

    if (&other != this)
    {
        auto removed = std::move (entries);
        entries.clear();

        for (auto& e : other.entries)
            entries.push_back (std::make_unique<MidiFilterEntry> (*e));

        publish (std::move (removed));
    }

    owner.notifyIf (notify);
}

void MidiFilterList::publish (std::vector<std::unique_ptr<MidiFilterEntry>> removedEntries)
{
    auto next = std::make_unique<Published>();
    next->entries.reserve (entries.size());

    for (auto& e : entries)
        next->entries.push_back (e.get());

    if (auto* old = current.exchange (next.release()))
    {
        // The audio thread may still read the old array and the removed entries it
        // points to; both go together once it has let go.
        old->removed = std::move (removedEntries);
        retired.emplace_back (old);
    }

    freeUnreadSnapshots();
}

void MidiFilterList::freeUnreadSnapshots()
{
    // Oldest first, stopping at the one being read: an older array may point at
    // entries that a newer retired one carries in its removed list.
    const auto* reading = beingRead.load();
    size_t n = 0;

    while (n < retired.size() && retired[n].get() != reading)
        ++n;

    retired.erase (retired.begin(), retired.begin() + (std::ptrdiff_t) n);
}

MidiFilterList::AudioReader::AudioReader (const MidiFilterList& l) noexcept
    : list (l)
{
    const Published* p;

    // Announce the array before using it, and check it is still the current one,
    // so that the message thread never frees what is announced.
    do
    {
        p = list.current.load();
        list.beingRead.store (p);
    }
    while (p != list.current.load());

    published = p;
}

MidiFilterList::AudioReader::~AudioReader() noexcept
{
    list.beingRead.store (nullptr);
}

bool MidiFilterList::AudioReader::matchesAny (const juce::uint8* data, int numBytes) const noexcept
{
    for (auto* e : published->entries)
        if (e->matches (data, numBytes))
            return true;

    return false;
}
