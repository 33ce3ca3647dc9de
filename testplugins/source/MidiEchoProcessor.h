#pragma once

#include "TestProcessorBase.h"

/** "Corvane Test Midi": takes MIDI in and sends it back with every note on and note off
    transposed by the "Transpose" parameter (-48 to +48 semitones, +12 at start); other
    events leave unchanged and audio passes through untouched. A note off is moved by
    the amount its note on was, so changing the parameter never leaves a note hanging;
    notes moved outside 0 to 127 are dropped.
*/
class MidiEchoProcessor  : public TestProcessorBase
{
public:
    static constexpr int defaultTranspose = 12;

    MidiEchoProcessor()
        : TestProcessorBase (BusesProperties().withInput  ("Input",  juce::AudioChannelSet::stereo(), true)
                                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        addParameter (transpose = new juce::AudioParameterInt (juce::ParameterID { "transpose", 1 }, "Transpose",
                                                               -48, 48, defaultTranspose));
        for (auto& channel : heldOffsets)
            std::fill (std::begin (channel), std::end (channel), notHeld);
    }

    bool acceptsMidi() const override   { return true; }
    bool producesMidi() const override  { return true; }

    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        return layout.getMainInputChannelSet() == layout.getMainOutputChannelSet()
            && ! layout.getMainInputChannelSet().isDisabled()
            && layout.getMainInputChannelSet().size() <= 2;
    }

    void prepareToPlay (double, int) override
    {
        output.ensureSize (4096);
    }

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer& midi) override
    {
        output.clear();
        const auto offset = transpose->get();

        for (const auto metadata : midi)
        {
            auto message = metadata.getMessage();

            if (message.isNoteOnOrOff())
            {
                auto& held = heldOffsets[message.getChannel() - 1][message.getNoteNumber()];
                const auto applied = message.isNoteOn() ? offset : (held != notHeld ? held : offset);
                held = message.isNoteOn() ? offset : notHeld;

                const auto note = message.getNoteNumber() + applied;

                if (! juce::isPositiveAndBelow (note, 128))
                    continue;

                message.setNoteNumber (note);
            }

            output.addEvent (message, metadata.samplePosition);
        }

        midi.swapWith (output);
    }

private:
    static constexpr int notHeld = 1000;

    juce::AudioParameterInt* transpose = nullptr;
    juce::MidiBuffer output;
    int heldOffsets[16][128];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiEchoProcessor)
};
