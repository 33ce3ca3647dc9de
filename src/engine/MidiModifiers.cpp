/*
 * Stores the modifier values and passes the side effects to the owner: each setter writes its
 * value first, then changed() requests the release of held notes and the notification as asked.
 */
#include "engine/MidiModifiers.h"
#include "engine/MidiProperties.h"

void MidiModifiers::changed (bool requestNotesOff, bool notify)
{
    if (requestNotesOff)
        owner.requestAllNotesOff();

    owner.notifyIf (notify);
}

void MidiModifiers::setEnabled (bool shouldBeEnabled, bool requestNotesOff, bool notify)
{
    enabled = shouldBeEnabled;
    changed (requestNotesOff, notify);
}

void MidiModifiers::setTranspose (int semitones, bool requestNotesOff, bool notify)
{
    transpose = semitones;
    changed (requestNotesOff, notify);
}

void MidiModifiers::setChannelChange (int channel, bool requestNotesOff, bool notify)
{
    channelChange = channel;
    changed (requestNotesOff, notify);
}

void MidiModifiers::copyFrom (const MidiModifiers& other, bool notify)
{
    // Copies the raw values, so a transpose of 5 set while disabled arrives as 5, not 0. No
    // notes-off is requested here.
    enabled = other.isEnabled();
    transpose = other.getTranspose();
    channelChange = other.getChannelChange();
    owner.notifyIf (notify);
}
