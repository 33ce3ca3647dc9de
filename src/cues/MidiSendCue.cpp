/*
 * Keeps one main MIDI message and a list of extra ones, and queues them on a single graph node
 * when the cue fires. Messages are saved as blocks of raw bytes and rebuilt from them on loading.
 * The main message is held by value, the extras through owning pointers. Some setters announce the
 * edit through edited() while the hexadecimal and extra message ones do not, so their callers must
 * do so where it is wanted.
 */
#include "cues/MidiSendCue.h"

#include "app/DataModule.h"
#include "cues/CueFactory.h"
#include "engine/AudioCore.h"
#include "engine/InputChecks.h"
#include "cues/CueKindIdentifiers.h"
#include "engine/Router.h"

namespace
{
    // Only the bytes are stored, not the time stamp; messageOf gives every rebuilt message the
    // time 0.
    juce::var blockOf (const juce::MidiMessage& message)
    {
        return juce::MemoryBlock (message.getRawData(), (size_t) message.getRawDataSize());
    }

    /** A stored message of at least 2 bytes, else none. */
    std::unique_ptr<juce::MidiMessage> messageOf (const juce::var& value)
    {
        if (const auto* block = value.getBinaryData(); block != nullptr && block->getSize() >= 2)
            return std::make_unique<juce::MidiMessage> (block->getData(), (int) block->getSize(), 0.0);

        return {};
    }
}

MidiSendCue::MidiSendCue()
    : CueAction (CueFactory::midiSendCue)
{
    setDefaultName();
}

MidiSendCue::~MidiSendCue() = default;

std::unique_ptr<Cue> MidiSendCue::clone() const
{
    auto copy = std::make_unique<MidiSendCue>();
    copyStateTo (*copy);
    return copy;
}

void MidiSendCue::saveToTree (juce::ValueTree& tree) const
{
    CueAction::saveToTree (tree);
    tree.setProperty (IDs::MessageFormat, messageFormat, nullptr);
    // The inner cast keeps the stored id from being negative: an outputId of -1 is written as
    // 4294967295, and loading casts it back to int.
    tree.setProperty (IDs::outputId, (juce::int64) (juce::uint32) outputId, nullptr);
    tree.setProperty (IDs::MidiData, blockOf (midiData), nullptr);

    juce::ValueTree extras (IDs::ExtraMessages);

    for (size_t i = 0; i < extraMessages.size(); ++i)
        if (extraMessages[i] != nullptr)
            extras.setProperty (IDs::Extra + juce::String ((int) i), blockOf (*extraMessages[i]), nullptr);

    tree.appendChild (extras, nullptr);
}

void MidiSendCue::loadFromTree (const juce::ValueTree& tree, bool freshUid)
{
    CueAction::loadFromTree (tree, freshUid);
    messageFormat = InputChecks::readInt (tree.getProperty (IDs::MessageFormat), 0);
    outputId = (int) InputChecks::readId (tree.getProperty (IDs::outputId));

    // Without binary data the present message is kept; binary data too short for a message resets
    // it to an empty one. Both assign into the same object, so references to it stay valid.
    if (const auto& stored = tree.getProperty (IDs::MidiData); stored.isBinaryData())
    {
        if (auto message = messageOf (stored))
            midiData = *message;
        else
            midiData = juce::MidiMessage();
    }

    extraMessages.clear();
    const auto extras = tree.getChildWithName (IDs::ExtraMessages);

    // Entries are looked up by name, counting from 0, so their order follows the index and not the
    // order of the properties in the tree.
    for (int i = 0; i < extras.getNumProperties(); ++i)
        if (auto message = messageOf (extras.getProperty (IDs::Extra + juce::String (i))))
            extraMessages.push_back (std::move (message));
}

bool MidiSendCue::runStep (CueListManager*, DataModule* dataModule)
{
    setDirty();

    // Id 0 means no target, so it ends here without asking the router; an id the router does not
    // know is passed over below.
    if (dataModule == nullptr || dataModule->getAudioCore() == nullptr || outputId == 0)
        return true;

    // The node sends what its ring holds with its next block.
    if (auto* node = dataModule->getAudioCore()->getRouter().getNodeForId ((juce::uint32) outputId))
    {
        node->addMidiMessage (&midiData);

        for (auto& extra : extraMessages)
            node->addMidiMessage (extra.get());
    }

    return true;
}

void MidiSendCue::setDefaultName()
{
    setDefaultNameText ("Send Midi Data");
}

void MidiSendCue::setMessageFormat (int format)
{
    messageFormat = format;

    // The new format decides, not the old one: going from patchAndBankChange to rawData empties
    // the list, destroying messages an editor may still point to.
    if (format != patchAndBankChange)
        extraMessages.clear();

    edited();
}

void MidiSendCue::setOutputId (int nodeId)
{
    outputId = nodeId;
    edited();
}

void MidiSendCue::setMidiData (const juce::MidiMessage& message)
{
    midiData = message;
    edited();
}

void MidiSendCue::setMidiDataFromHex (const juce::String& text)
{
    juce::MemoryBlock bytes;
    bytes.loadFromHexString (text);

    // "90 3c 7f" gives three bytes and is taken; "c0 05" gives two and leaves the message as it
    // was.
    if (bytes.getSize() > 2)
        midiData = juce::MidiMessage (bytes.getData(), (int) bytes.getSize(), 0.0);
}

juce::String MidiSendCue::getMidiDataAsHex() const
{
    return juce::String::toHexString (midiData.getRawData(), midiData.getRawDataSize(), 1);
}

// The cue keeps ownership. The pointer is good only until the entry is replaced, the list is
// cleared by a format change, or the cue is loaded again.
juce::MidiMessage* MidiSendCue::getExtraMessage (int index) const
{
    if (juce::isPositiveAndBelow (index, (int) extraMessages.size()))
        return extraMessages[(size_t) index].get();

    return nullptr;
}

void MidiSendCue::setExtraMessage (std::unique_ptr<juce::MidiMessage> message, int index)
{
    if (juce::isPositiveAndBelow (index, (int) extraMessages.size()))
    {
        auto& entry = extraMessages[(size_t) index];

        // The caller may have wrapped the pointer it got from getExtraMessage. Letting go of it
        // leaves the entry the one owner; otherwise the message would be deleted while the entry
        // still pointed to it.
        if (entry.get() == message.get())
            (void) message.release();   // already the entry: it must not be owned twice
        else
            entry = std::move (message);
    }
    else
    {
        extraMessages.push_back (std::move (message));
    }
}

void MidiSendCue::addExtraMessage (std::unique_ptr<juce::MidiMessage> message)
{
    extraMessages.push_back (std::move (message));
}
