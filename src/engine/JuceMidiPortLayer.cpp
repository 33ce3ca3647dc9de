/*
 * Lists the system's MIDI devices by name and opens one by its index in that list. The opened JUCE
 * device is owned by a small port object, together with the name it was listed under. Each call
 * asks for the devices anew, so an index from an earlier list fits only while the devices are the
 * same.
 */
#include "engine/JuceMidiPortLayer.h"

namespace
{
    // Two devices called "Synth" become "Synth (1)" and "Synth (2)", the first one numbered too;
    // case is ignored in the comparison.
    juce::StringArray namesOf (const juce::Array<juce::MidiDeviceInfo>& devices)
    {
        juce::StringArray names;

        for (auto& d : devices)
            names.add (d.name);

        // the same names JUCE's getDevices() gives, so stored names keep matching
        names.appendNumbersToDuplicates (true, true);
        return names;
    }

    class JuceInputPort : public MidiPortLayer::InputPort
    {
    public:
        JuceInputPort (std::unique_ptr<juce::MidiInput> p, juce::String n) : port (std::move (p)), name (std::move (n)) {}
        ~JuceInputPort() override { port->stop(); }

        juce::String getName() const override { return name; }
        void start() override                 { port->start(); }
        void stop() override                  { port->stop(); }

    private:
        std::unique_ptr<juce::MidiInput> port;
        juce::String name;
    };

    class JuceOutputPort : public MidiPortLayer::OutputPort
    {
    public:
        JuceOutputPort (std::unique_ptr<juce::MidiOutput> p, juce::String n) : port (std::move (p)), name (std::move (n)) {}

        juce::String getName() const override                     { return name; }
        void sendMessageNow (const juce::MidiMessage& m) override  { port->sendMessageNow (m); }

    private:
        std::unique_ptr<juce::MidiOutput> port;
        juce::String name;
    };
}

juce::StringArray JuceMidiPortLayer::getInputNames()
{
    return namesOf (juce::MidiInput::getAvailableDevices());
}

juce::StringArray JuceMidiPortLayer::getOutputNames()
{
    return namesOf (juce::MidiOutput::getAvailableDevices());
}

std::unique_ptr<MidiPortLayer::InputPort> JuceMidiPortLayer::openInput (int index, juce::MidiInputCallback& callback)
{
    const auto devices = juce::MidiInput::getAvailableDevices();

    // A negative index, or one past the end, gives null.
    if (! juce::isPositiveAndBelow (index, devices.size()))
        return {};

    // openDevice gives null when the device cannot be opened, which leads to the empty return
    // below. The name comes from the same list as the identifier, so the two belong together.
    if (auto port = juce::MidiInput::openDevice (devices.getReference (index).identifier, &callback))
        return std::make_unique<JuceInputPort> (std::move (port), namesOf (devices)[index]);

    return {};
}

std::unique_ptr<MidiPortLayer::OutputPort> JuceMidiPortLayer::openOutput (int index)
{
    const auto devices = juce::MidiOutput::getAvailableDevices();

    if (! juce::isPositiveAndBelow (index, devices.size()))
        return {};

    if (auto port = juce::MidiOutput::openDevice (devices.getReference (index).identifier))
        return std::make_unique<JuceOutputPort> (std::move (port), namesOf (devices)[index]);

    return {};
}
