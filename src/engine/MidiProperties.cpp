/*
 * Applies one set of MIDI settings to each block of events, and copies, saves and loads those
 * settings. Setters write atomics on the message thread, and processMidi() reads them at the start
 * of a block, drops or rewrites events into a scratch buffer and copies the survivors back. The
 * channel list exists twice, as an array for editing and as a bit mask for the audio thread, so an
 * edit takes effect only once the mask is published. Notes are recorded after all changes, in the
 * form in which they leave.
 */
#include "engine/MidiProperties.h"
#include "engine/Identifiers.h"
#include "engine/InputChecks.h"

namespace
{
    bool isNoteMessage (int status) noexcept
    {
        const int kind = status & 0xf0;
        return kind == 0x80 || kind == 0x90;
    }

    // While muted only what releases a note or a pedal gets through.
    bool passesMute (const juce::uint8* data, int numBytes) noexcept
    {
        const int kind = data[0] & 0xf0;
        const int data1 = numBytes > 1 ? data[1] : 0;
        const int data2 = numBytes > 2 ? data[2] : 0;

        if (data[0] >= 0xf0)
            return false;

        if (kind == 0x80)
            return true;

        // A note-on with velocity 0 counts as a note-off in MIDI.
        if (kind == 0x90)
            return data2 == 0;

        // Controllers 64 (sustain) and 66 (sostenuto) mean pedal up below 64: B0 40 00 passes, B0
        // 40 7F is dropped.
        if (kind == 0xb0)
            return (data1 == 64 || data1 == 66) && data2 < 64;

        return false;
    }

    // Shared by saving and loading, so both use the same property names: index0, index1 and so on.
    const juce::String indexPrefix ("index");
}

MidiProperties::MidiProperties()
{
    // Reserved here so that filling it on the audio thread does not normally allocate.
    scratch.ensureSize (4096);
}

MidiProperties::~MidiProperties() = default;

void MidiProperties::processMidi (juce::MidiBuffer& buffer) noexcept
{
    // Runs on the untouched buffer, before a later stage can drop or change an event.
    learnSender.processBuffer (buffer);

    // The switches are read once, so each keeps the same value for all events of this block even
    // if the message thread changes it meanwhile.
    const auto channelBits = channelMask.load();
    const bool byChannel = (channelBits & channelListActive) != 0;
    const bool muted = mute.load();
    const bool filtering = filterList.isEnabled();
    const bool zoned = keyZone.isEnabled();
    const bool modifying = modifiers.isEnabled();

    // With every stage off the events stay where they are and nothing is copied.
    if (byChannel || muted || filtering || zoned || modifying)
    {
        // All stages in one pass per event: each looks at one event alone, and the
        // key zone's held-note test reads state that only the last step changes.
        const MidiFilterList::AudioReader filter (filterList);
        const int lower = keyZone.getLowerNote();
        const int upper = keyZone.getUpperNote();
        // Held notes are recorded as they leave, after transposing, so an incoming number is
        // shifted by this before it is looked up: with an offset of 2, note 60 is looked up as 62.
        const int heldOffset = modifiers.getEffectiveTranspose();
        const int transpose = modifiers.getTranspose();
        const int channelChange = modifiers.getChannelChange();

        scratch.clear();

        for (const auto event : buffer)
        {
            const auto* data = event.data;
            const int numBytes = event.numBytes;

            if (data == nullptr || numBytes < 1)
                continue;

            const int status = data[0];
            const bool isChannelMessage = status < 0xf0;

            // Status 0x92 has low nibble 2, so it is channel 3 and tests bit 3. System messages
            // carry no channel and are dropped while a channel list is active.
            if (byChannel && ! (isChannelMessage && (channelBits & (1u << ((status & 0x0f) + 1))) != 0))
                continue;

            if (muted && ! passesMute (data, numBytes))
                continue;

            if (filtering && filter.matchesAny (data, numBytes))
                continue;

            const bool isNote = isChannelMessage && isNoteMessage (status) && numBytes >= 2;

            if (zoned && isNote)
            {
                const int note = data[1];

                if (note < lower || note > upper)
                {
                    // Let the release of a note that got through before the zone moved.
                    const int heldNote = note + heldOffset;

                    if (! keyboardState.isNoteOnForChannels (0x0fff, heldNote))
                        continue;
                }
            }

            // Only events of up to three bytes fit the local copy that is changed here; the
            // event's own bytes are read-only. Anything else goes on unchanged.
            if (modifying && isChannelMessage && numBytes <= 3 && (transpose != 0 || channelChange != 0))
            {
                juce::uint8 changed[3] = { data[0], numBytes > 1 ? data[1] : (juce::uint8) 0,
                                           numBytes > 2 ? data[2] : (juce::uint8) 0 };

                // Notes wrap round within 0 to 127. Adding 128 before the second remainder keeps
                // the result from being negative: note 5 transposed by -12 gives -7, then 121.
                if (transpose != 0 && isNote)
                    changed[1] = (juce::uint8) (((data[1] + transpose) % 128 + 128) % 128);

                // 0 leaves the channel alone; other values count from 1 while the status nibble
                // counts from 0, so a channel change of 3 turns 0x90 into 0x92.
                if (channelChange != 0)
                    changed[0] = (juce::uint8) ((status & 0xf0) | ((channelChange - 1) & 0x0f));

                scratch.addEvent (changed, numBytes, event.samplePosition);
            }
            else
            {
                scratch.addEvent (data, numBytes, event.samplePosition);
            }
        }

        // Copied back rather than swapped: the caller's buffer keeps its own storage,
        // which already holds at least as much as survives.
        buffer.clear();
        // A negative length takes all events from sample 0 on, and the last 0 leaves their
        // positions as they are.
        buffer.addEvents (scratch, 0, -1, 0);
        scratch.clear();
    }

    // The block length is not passed in, so the range comes from the events: first at 10 and last
    // at 200 give start 10 and length 190. An empty buffer or a single event gives length 1. The
    // call is made for an empty buffer too, because note-offs may still be owed.
    const int first = buffer.isEmpty() ? 0 : buffer.getFirstEventTime();
    const int last = buffer.isEmpty() ? 0 : buffer.getLastEventTime();
    keyboardState.processNextMidiBuffer (buffer, first, juce::jmax (1, last - first), true);
}

void MidiProperties::setMidiThru (bool shouldBeOn)
{
    // The flag is raised before thru goes off, so an audio thread that already sees thru off does
    // not miss the pending release. Setting off again while off raises nothing.
    if (thru.load() && ! shouldBeOn)
        thruOffPending = true;

    thru = shouldBeOn;
}

// Must follow every edit of the channel array. The mask is built locally and stored once, so the
// audio thread never sees a half-built list. Channels 1 and 10 give bits 0, 1 and 10, which is
// 0x403. Numbers outside 1 to 16 set no bit of their own but still make the list active.
void MidiProperties::publishChannels() noexcept
{
    juce::uint32 mask = channels.isEmpty() ? 0u : channelListActive;

    for (auto c : channels)
        if (c >= 1 && c <= 16)
            mask |= 1u << c;

    channelMask = mask;
}

void MidiProperties::clearChannels()
{
    channels.clear();
    publishChannels();
}

void MidiProperties::setChannels (const juce::Array<int>& newChannels)
{
    channels.clearQuick();

    for (auto c : newChannels)
        channels.addIfNotAlreadyThere (c);

    publishChannels();
}

void MidiProperties::setChannelEnabled (int channel, bool exclusive, bool notify)
{
    // An empty list stands for all channels, so choosing allChannels needs nothing beyond this
    // clearing.
    if (exclusive || channel == allChannels)
        channels.clear();

    if (channel != allChannels)
        channels.addIfNotAlreadyThere (channel);

    publishChannels();
    notifyIf (notify);
}

bool MidiProperties::isChannelEnabled (int channel) const
{
    // With an empty list only allChannels reports true; a single channel reports false although
    // its events pass.
    return channels.contains (channel) || (channel == allChannels && channels.isEmpty());
}

juce::String MidiProperties::getChannelText() const
{
    if (channels.isEmpty())
        return "All";

    if (channels.size() == 1)
        return juce::String (channels.getFirst());

    if (channels.size() >= 5)
        return "Multiple";

    juce::String text;

    // Channels appear in the order they were added, not sorted: 5 and then 2 gives "5 2 ".
    for (auto c : channels)
        text << c << ' ';

    return text;
}

void MidiProperties::copyFrom (const MidiProperties& other, bool notify)
{
    // Copying onto itself must skip this step: setChannels() empties the list before reading its
    // argument, which would be that same list.
    if (&other != this)
        setChannels (other.channels);

    mute = other.isMute();
    // Written directly rather than through setMidiThru(), so a change from on to off here leaves
    // thruOffPending as it was.
    thru = other.isMidiThru();
    modifiers.copyFrom (other.modifiers, false);
    filterList.copyFrom (other.filterList, false);
    keyZone.copyFrom (other.keyZone, false);
    notifyIf (notify);
}

void MidiProperties::copySelectedFrom (const MidiProperties& other, bool copyChannels, bool copyModifiers,
                                       bool copyFilter, bool copyKeyZone, bool copyMute, bool copyThru)
{
    if (copyChannels && &other != this)
        setChannels (other.channels);

    if (copyModifiers)
        modifiers.copyFrom (other.modifiers, false);

    if (copyFilter)
        filterList.copyFrom (other.filterList, false);

    if (copyKeyZone)
        keyZone.copyFrom (other.keyZone, false);

    if (copyMute)
        mute = other.isMute();

    if (copyThru)
        thru = other.isMidiThru();

    sendChangeMessage();
}

void MidiProperties::saveToTree (juce::ValueTree& element) const
{
    element.setProperty (IDs::midiMute, isMute(), nullptr);
    element.setProperty (IDs::midiThru, isMidiThru(), nullptr);

    // The child is written even when the list is empty. Loading it then restores "all channels",
    // whereas a missing child would leave the current list in place.
    juce::ValueTree channelTree (IDs::midiChannels);

    for (int i = 0; i < channels.size(); ++i)
        channelTree.setProperty (indexPrefix + juce::String (i), channels.getUnchecked (i), nullptr);

    element.appendChild (channelTree, nullptr);

    juce::ValueTree modifierTree (IDs::modifiers);
    modifierTree.setProperty (IDs::modifiersEnabled, modifiers.isEnabled(), nullptr);
    modifierTree.setProperty (IDs::transpose, modifiers.getTranspose(), nullptr);
    modifierTree.setProperty (IDs::channelChange, modifiers.getChannelChange(), nullptr);
    element.appendChild (modifierTree, nullptr);

    juce::ValueTree zoneTree (IDs::keyzone);
    zoneTree.setProperty (IDs::keyZoneEnabled, keyZone.isEnabled(), nullptr);
    zoneTree.setProperty (IDs::upperNote, keyZone.getUpperNote(), nullptr);
    zoneTree.setProperty (IDs::lowerNote, keyZone.getLowerNote(), nullptr);
    element.appendChild (zoneTree, nullptr);

    juce::ValueTree filterTree (IDs::filter);
    filterTree.setProperty (IDs::filterEnabled, filterList.isEnabled(), nullptr);

    for (int i = 0; i < filterList.getNumEntries(); ++i)
    {
        const auto* entry = filterList.getEntry (i);
        juce::ValueTree entryTree (IDs::filterEntry);
        entryTree.setProperty (IDs::messageType, entry->messageType.load(), nullptr);
        entryTree.setProperty (IDs::filterMode, entry->filterMode.load(), nullptr);
        entryTree.setProperty (IDs::rangeStart, entry->rangeStart.load(), nullptr);
        entryTree.setProperty (IDs::rangeEnd, entry->rangeEnd.load(), nullptr);
        entryTree.setProperty (IDs::msgNumber, entry->msgNumber.load(), nullptr);
        filterTree.appendChild (entryTree, nullptr);
    }

    element.appendChild (filterTree, nullptr);
}

void MidiProperties::loadFromTree (const juce::ValueTree& element)
{
    // Unlike the parts kept in children, these two are always overwritten: a missing property
    // switches them off.
    mute = (bool) element.getProperty (IDs::midiMute, false);
    thru = (bool) element.getProperty (IDs::midiThru, false);

    const auto channelTree = element.getChildWithName (IDs::midiChannels);

    if (channelTree.isValid())
    {
        juce::Array<int> loaded;

        // The child holds nothing but the numbered properties, so their count is the number of
        // channels to read.
        for (int i = 0; i < channelTree.getNumProperties(); ++i)
            loaded.addIfNotAlreadyThere (InputChecks::readInt (channelTree.getProperty (indexPrefix + juce::String (i)), 0));

        setChannels (loaded);
    }

    const auto modifierTree = element.getChildWithName (IDs::modifiers);

    if (modifierTree.isValid())
    {
        modifiers.setEnabled (modifierTree.getProperty (IDs::modifiersEnabled, false), false, false);
        modifiers.setTranspose (modifierTree.getProperty (IDs::transpose, 0), false, false);
        modifiers.setChannelChange (modifierTree.getProperty (IDs::channelChange, 0), false, false);
    }

    const auto zoneTree = element.getChildWithName (IDs::keyzone);

    if (zoneTree.isValid())
    {
        // Missing note limits fall back to 0 and 127, the full note range.
        keyZone.setEnabled (zoneTree.getProperty (IDs::keyZoneEnabled, false), false);
        keyZone.setLowerNote (zoneTree.getProperty (IDs::lowerNote, 0), false);
        keyZone.setUpperNote (zoneTree.getProperty (IDs::upperNote, 127), false);
    }

    const auto filterTree = element.getChildWithName (IDs::filter);

    if (filterTree.isValid())
    {
        filterList.setEnabled (filterTree.getProperty (IDs::filterEnabled, false), false);
        // Emptied first so that the loaded entries replace the current ones instead of adding to
        // them.
        filterList.clear();

        for (const auto& entryTree : filterTree)
        {
            if (! entryTree.hasType (IDs::filterEntry))
                continue;

            filterList.addEntry (MidiFilterEntry (InputChecks::readInt (entryTree.getProperty (IDs::messageType), 0),
                                                  InputChecks::readInt (entryTree.getProperty (IDs::filterMode), 0),
                                                  InputChecks::readInt (entryTree.getProperty (IDs::rangeStart), 0),
                                                  InputChecks::readInt (entryTree.getProperty (IDs::rangeEnd), 0),
                                                  InputChecks::readInt (entryTree.getProperty (IDs::msgNumber), 0)));
        }
    }
}
