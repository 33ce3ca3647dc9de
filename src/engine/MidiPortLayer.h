#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** The system MIDI ports as the MIDI device nodes see them: port lists, opening an
    input with a callback, opening an output and sending on it.

    The program uses JUCE's ALSA ports (JuceMidiPortLayer) where the system has an
    ALSA sequencer, and no ports where it has none. Tests install an in-process
    loopback (LoopbackMidiPortLayer), so the device nodes run through the same code
    either way.

    Port indices are positions in the current name lists, which may change when
    devices come and go; a node finds a stored port again by its name.
*/
class MidiPortLayer
{
public:
    /** An open input port. Messages reach its callback on the layer's MIDI input
        thread while it is started. Destroying it stops it; once the destructor has
        returned no callback is running or will run. */
    class InputPort
    {
    public:
        virtual ~InputPort() = default;
        virtual juce::String getName() const = 0;
        virtual void start() = 0;
        virtual void stop() = 0;
    };

    /** An open output port. Callers serialise their sends (the output node does). */
    class OutputPort
    {
    public:
        virtual ~OutputPort() = default;
        virtual juce::String getName() const = 0;
        virtual void sendMessageNow (const juce::MidiMessage& message) = 0;
    };

    virtual ~MidiPortLayer() = default;

    /** Names of the ports present now, in system order. */
    virtual juce::StringArray getInputNames() = 0;
    virtual juce::StringArray getOutputNames() = 0;

    /** The port at an index of the current list, or nullptr when there is none or it
        cannot be opened. An input starts stopped. */
    virtual std::unique_ptr<InputPort> openInput (int index, juce::MidiInputCallback& callback) = 0;
    virtual std::unique_ptr<OutputPort> openOutput (int index) = 0;

    /** The installed layer; without one, JUCE's (or no ports without a sequencer). Any thread. */
    static MidiPortLayer& get();

    /** Installs a layer (not owned; nullptr goes back to JUCE's). Message thread,
        while no device node holds a port of the previous layer. */
    static void install (MidiPortLayer* layer);

    /** True for one complete MIDI message: a status byte, the data bytes that status
        needs and no more, every data byte below 0x80; a system-exclusive message runs
        from 0xF0 to its 0xF7 with only data bytes between. Whatever fails this is
        dropped by the device nodes rather than sent on. */
    static bool isWellFormed (const juce::uint8* data, int numBytes) noexcept;
    static bool isWellFormed (const juce::MidiMessage& message) noexcept;
};
