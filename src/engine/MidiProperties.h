#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include "engine/HeldNotes.h"
#include "engine/MidiFilterList.h"
#include "engine/MidiKeyZone.h"
#include "engine/MidiLearnerSender.h"
#include "engine/MidiModifiers.h"

/** One processor's MIDI settings, and the routine that applies them to the MIDI that
    reaches the processor in each block: MIDI mute, MIDI thru, accepted channels,
    modifiers, a learnable key zone and a filter list. Editors listen to its change
    messages.

    Settings belong to the message thread; processMidi() runs on the audio thread and
    reads them without locking: flags and numbers are atomics, the channel list is
    mirrored in one atomic mask, and the filter list publishes its entries (see
    MidiFilterList). The two one-shot flags are set on the message thread and taken
    by the processing node on the audio thread.
*/
class MidiProperties : public juce::ChangeBroadcaster
{
public:
    /** Stands for every channel in the channel operations; never stored. */
    static constexpr int allChannels = 99;

    MidiProperties();
    ~MidiProperties() override;

    /** Applies learn, channels, mute, filter, key zone and modifiers, in that order,
        then records the notes that leave and adds the note-offs owed since the last
        block. Audio thread; allocates nothing unless the block outgrows the scratch
        buffer or the owed note-offs outgrow the caller's buffer. */
    void processMidi (juce::MidiBuffer& buffer) noexcept;

    // MIDI mute, written directly by the processor and by recalls: no change message.
    void setMute (bool shouldBeMuted) noexcept      { mute = shouldBeMuted; }
    bool isMute() const noexcept                    { return mute.load(); }

    /** Switching from on to off owes the held notes a release. */
    void setMidiThru (bool shouldBeOn);
    bool isMidiThru() const noexcept                { return thru.load(); }

    juce::Array<int> getChannels() const            { return channels; }
    void clearChannels();
    /** Replaces the list, dropping repeated channels. */
    void setChannels (const juce::Array<int>& newChannels);

    /** With exclusive or allChannels the list is emptied first; any other channel is
        then added when absent. Does not request an all-notes-off. */
    void setChannelEnabled (int channel, bool exclusive, bool notify);
    bool isChannelEnabled (int channel) const;

    /** "All", one number, two to four numbers each followed by a space, or "Multiple". */
    juce::String getChannelText() const;

    void requestAllNotesOff() noexcept              { allNotesOffRequest = true; }
    bool isAllNotesOffRequested() const noexcept    { return allNotesOffRequest.load(); }
    /** Clears the request and says whether it was set. Audio thread. */
    bool takeAllNotesOffRequest() noexcept          { return allNotesOffRequest.exchange (false); }

    bool isThruOffPending() const noexcept          { return thruOffPending.load(); }
    /** Clears the flag and says whether it was set. Audio thread. */
    bool takeThruOffPending() noexcept              { return thruOffPending.exchange (false); }

    /** Everything but the one-shot flags. */
    void copyFrom (const MidiProperties& other, bool notify);

    /** Only the chosen parts, then always a change message. */
    void copySelectedFrom (const MidiProperties& other, bool copyChannels, bool copyModifiers,
                           bool copyFilter, bool copyKeyZone, bool copyMute, bool copyThru);

    void notifyIf (bool notify)                     { if (notify) sendChangeMessage(); }

    HeldNotes& getKeyboardState() noexcept          { return keyboardState; }
    MidiModifiers& getModifiers() noexcept          { return modifiers; }
    const MidiModifiers& getModifiers() const noexcept { return modifiers; }
    MidiKeyZone& getKeyZone() noexcept              { return keyZone; }
    const MidiKeyZone& getKeyZone() const noexcept  { return keyZone; }
    MidiFilterList& getFilterList() noexcept        { return filterList; }
    const MidiFilterList& getFilterList() const noexcept { return filterList; }
    MidiLearnerSender& getLearnSender() noexcept    { return learnSender; }

    /** MIDI activity for the plug-in's meter; nothing feeds it yet. */
    float getMidiLevel() const noexcept             { return midiLevel.load(); }

    void saveToTree (juce::ValueTree& element) const;
    /** Reads what the element holds; a missing child leaves that part alone. No change
        message, no all-notes-off. */
    void loadFromTree (const juce::ValueTree& element);

private:
    void publishChannels() noexcept;

    static constexpr juce::uint32 channelListActive = 1u;   // bit 0; channel c is bit c

    HeldNotes keyboardState;
    std::atomic<bool> mute { false };
    std::atomic<bool> allNotesOffRequest { false };
    std::atomic<bool> thruOffPending { false };
    juce::Array<int> channels;
    std::atomic<juce::uint32> channelMask { 0 };
    MidiModifiers modifiers { *this };
    MidiKeyZone keyZone { *this };
    MidiFilterList filterList { *this };
    MidiLearnerSender learnSender;
    std::atomic<float> midiLevel { 0.0f };
    std::atomic<bool> thru { false };

    juce::MidiBuffer scratch;   // the surviving events of one block

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiProperties)
};
