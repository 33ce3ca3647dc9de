#pragma once

#include "cues/CueAction.h"

#include <memory>
#include <vector>

/** Hands one stored MIDI message, followed by any extra messages, to one node of the
    graph (a MIDI output device, or a chain or plug-in that takes MIDI) when it runs.
    The messages go into the node's incoming MIDI ring and leave with the node's next
    block, all of one firing together and in order; nothing is sent from the message
    thread itself.

    The format (standard message, raw bytes as hexadecimal text, patch and bank
    change) only decides how the page edits the data. Message thread.
*/
class MidiSendCue  : public CueAction
{
public:
    enum MessageFormat
    {
        standardMessage = 0,
        rawData = 1,
        patchAndBankChange = 2
    };

    MidiSendCue();
    ~MidiSendCue() override;

    std::unique_ptr<Cue> clone() const override;
    void saveToTree (juce::ValueTree& tree) const override;
    void loadFromTree (const juce::ValueTree& tree, bool freshUid) override;
    bool runStep (CueListManager* manager, DataModule* dataModule) override;
    void setDefaultName() override;

    int getMessageFormat() const noexcept               { return messageFormat; }
    /** Any format but the patch and bank change drops the extra messages. */
    void setMessageFormat (int format);

    /** Node id of the target in the graph; 0 is no device. */
    int getOutputId() const noexcept                    { return outputId; }
    void setOutputId (int nodeId);

    /** The first message; the same object for the cue's whole life, so an editor may
        hold it and change it in place. */
    juce::MidiMessage& getMidiData() noexcept           { return midiData; }
    const juce::MidiMessage& getMidiData() const noexcept { return midiData; }
    void setMidiData (const juce::MidiMessage& message);

    /** Hexadecimal digit pairs, separators skipped; fewer than 3 bytes change nothing.
        No change message. */
    void setMidiDataFromHex (const juce::String& text);
    /** Two lower-case digits a byte, a blank between bytes. */
    juce::String getMidiDataAsHex() const;

    int getNumExtraMessages() const noexcept            { return (int) extraMessages.size(); }
    /** None outside the list. */
    juce::MidiMessage* getExtraMessage (int index) const;
    /** Replaces the entry at the index, or appends for any index outside the list.
        No change message. */
    void setExtraMessage (std::unique_ptr<juce::MidiMessage> message, int index);
    void addExtraMessage (std::unique_ptr<juce::MidiMessage> message);

private:
    int messageFormat = standardMessage;
    juce::MidiMessage midiData;
    std::vector<std::unique_ptr<juce::MidiMessage>> extraMessages;
    int outputId = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiSendCue)
};
