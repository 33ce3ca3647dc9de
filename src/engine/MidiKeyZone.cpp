/*
 * Holds a note range in atomics, each end set directly or learned from a played note.
 * MidiLearnerObject runs the learning; change messages go out through the owning MidiProperties.
 */
#include "engine/MidiKeyZone.h"
#include "engine/MidiProperties.h"

MidiKeyZone::~MidiKeyZone()
{
    // Must happen here: once this body ends, virtual calls no longer reach this class's overrides.
    stopLearning();
}

void MidiKeyZone::notifyIf (bool notify)
{
    owner.notifyIf (notify);
}

void MidiKeyZone::setEnabled (bool shouldBeEnabled, bool notify)
{
    enabled = shouldBeEnabled;
    notifyIf (notify);
}

void MidiKeyZone::setLowerNote (int note, bool notify)
{
    lowerNote = note;

    // Keeps the range valid: with 40 to 60, a lower note of 72 gives 72 to 72.
    if (getUpperNote() < note)
        upperNote = note;

    notifyIf (notify);
}

void MidiKeyZone::setUpperNote (int note, bool notify)
{
    upperNote = note;

    if (getLowerNote() > note)
        lowerNote = note;

    notifyIf (notify);
}

void MidiKeyZone::reset()
{
    lowerNote = 0;
    upperNote = 127;
    owner.sendChangeMessage();
}

void MidiKeyZone::copyFrom (const MidiKeyZone& other, bool notify)
{
    enabled = other.isEnabled();
    lowerNote = other.getLowerNote();
    upperNote = other.getUpperNote();
    notifyIf (notify);
}

MidiLearnerSender* MidiKeyZone::resolveSender (MidiLearnerSender* sender) const
{
    return sender != nullptr ? sender : &owner.getLearnSender();
}

void MidiKeyZone::startLearning (int mode, std::unique_ptr<LearnButton> button, MidiLearnerSender* sender)
{
    MidiLearnerObject::startLearning (resolveSender (sender), mode, std::move (button));
}

bool MidiKeyZone::acceptsMessage (const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    // Status bytes 0x80 to 0x9f are note-off and note-on on any channel; the second byte is the
    // note read in messageLearned().
    return message.getRawDataSize() >= 2 && data[0] >= 0x80 && data[0] <= 0x9f;
}

void MidiKeyZone::messageLearned (juce::MidiMessage message, int mode)
{
    if (! acceptsMessage (message))
        return;

    const int note = message.getRawData()[1];

    if (mode == learnLowerNote)
        setLowerNote (note, false);
    else if (mode == learnUpperNote)
        setUpperNote (note, false);
    else
        return;

    owner.sendChangeMessage();
}
