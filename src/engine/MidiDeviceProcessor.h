#pragma once

#include "engine/PlainAudioProcessor.h"

#include <atomic>

/** The common part of the MIDI device nodes: a graph node without audio work that
    stands for one system MIDI port the user set up. It holds the node id, the user's
    label (the node's name everywhere), the system port index and the enabled flag.

    Everything but the enabled flag is set and read on the message thread; the flag
    is also read on the MIDI input thread and the audio thread.
*/
class MidiDeviceProcessor : public PlainAudioProcessor
{
public:
    /** Port states: no port chosen, and a stored port that is not present. */
    static constexpr int noPort = -1;
    static constexpr int portMissing = -2;

    MidiDeviceProcessor() = default;

    juce::uint32 getId() const noexcept                 { return id; }
    void setId (juce::uint32 newId) noexcept            { id = newId; }

    const juce::String& getLabel() const noexcept       { return label; }
    void setLabel (const juce::String& newLabel)        { label = newLabel; }

    int getHardwareIndex() const noexcept               { return hardwareIndex; }

    /** Opens the system port of that index (>= 0) or closes the port (< 0). */
    virtual void setHardwareIndex (int index) = 0;
    virtual void closePort() = 0;

    /** The open system port's name, or "No Device". */
    virtual juce::String getPortName() const = 0;

    /** The name of a stored port that is not present (index -2), kept so that saving
        the device set again does not forget which port it was. Cleared when another
        index is set. */
    void setMissingPortName (const juce::String& name)  { missingPortName = name; }

    /** What the device set stores as the port's name: the missing port's name while
        it is missing, otherwise getPortName(). */
    juce::String getStoredPortName() const
    {
        return hardwareIndex == portMissing && missingPortName.isNotEmpty() ? missingPortName : getPortName();
    }

    bool isEnabled() const noexcept                     { return enabled.load(); }
    void setEnabled (bool shouldBeEnabled) noexcept     { enabled.store (shouldBeEnabled); }

    //==============================================================================
    const juce::String getName() const override         { return label; }
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    bool producesMidi() const override                  { return true; }
    const juce::String getProgramName (int) override    { return "default " + label; }

protected:
    int hardwareIndex = noPort;
    juce::String missingPortName;

private:
    juce::String label;
    juce::uint32 id = 0;
    std::atomic<bool> enabled { true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiDeviceProcessor)
};
