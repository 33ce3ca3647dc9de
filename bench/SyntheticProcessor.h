#pragma once

#include "engine/PlainAudioProcessor.h"

#include <cmath>
#include <vector>

/** A stand-in for a plug-in of fixed, realistic cost: a stereo effect running a few biquads
    in series on each channel. A chain head also adds a tone, so that every node carries
    signal and the outputs of two graphs can be compared sample for sample.

    The cost does not depend on the signal: the filters have no branches and denormals are
    flushed. State is reset by prepareToPlay(), so a processor gives the same output for the
    same sequence of blocks whichever graph runs it. Runs on whichever thread its graph
    chooses; nothing here locks or allocates after prepareToPlay().
*/
class SyntheticProcessor  : public PlainAudioProcessor
{
public:
    SyntheticProcessor (int numBiquadsPerChannel, bool addsTone, int seed)
        : PlainAudioProcessor (BusesProperties().withInput  ("In",  juce::AudioChannelSet::stereo())
                                                .withOutput ("Out", juce::AudioChannelSet::stereo())),
          numBiquads (juce::jmax (1, numBiquadsPerChannel)),
          tone (addsTone),
          variant (seed)
    {
    }

    const juce::String getName() const override                 { return "Synthetic"; }
    void prepareToPlay (double sampleRate, int) override
    {
        filters.assign ((size_t) (numBiquads * 2), {});

        for (int i = 0; i < numBiquads; ++i)
        {
            // Alternate a gentle peak and a high low-pass: cheap to keep bounded through
            // 64 processors in series, and every stage still does the full arithmetic.
            const auto c = (i % 2 == 0) ? makePeak (sampleRate, 700.0 + 37.0 * ((variant + i) % 17), 0.9, 0.97)
                                        : makeLowPass (sampleRate, 9000.0 + 100.0 * ((variant + i) % 7));

            for (int ch = 0; ch < 2; ++ch)
                filters[(size_t) (ch * numBiquads + i)].coefficients = c;
        }

        const auto w = juce::MathConstants<double>::twoPi * (220.0 + 11.0 * (variant % 23)) / sampleRate;
        oscCoefficient = 2.0 * std::cos (w);
        oscPrevious = 0.0;
        oscCurrent = 0.05 * std::sin (w);
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        juce::ScopedNoDenormals noDenormals;
        const auto numSamples = buffer.getNumSamples();
        const auto numChannels = juce::jmin (2, buffer.getNumChannels());

        if (tone)
        {
            // Recursive oscillator: a multiply and a subtract a sample, no sin() per sample.
            auto* left = buffer.getWritePointer (0);
            auto* right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;

            for (int s = 0; s < numSamples; ++s)
            {
                const auto next = oscCoefficient * oscCurrent - oscPrevious;
                oscPrevious = oscCurrent;
                oscCurrent = next;
                left[s] += (float) next;

                if (right != nullptr)
                    right[s] += (float) (0.5 * next);
            }
        }

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* data = buffer.getWritePointer (ch);

            for (int i = 0; i < numBiquads; ++i)
                filters[(size_t) (ch * numBiquads + i)].process (data, numSamples);
        }
    }

    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        return layout.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
            && layout.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
    }

private:
    struct Coefficients { double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0; };

    struct Biquad
    {
        Coefficients coefficients;
        double z1 = 0, z2 = 0;

        void process (float* data, int numSamples) noexcept
        {
            const auto c = coefficients;
            auto s1 = z1, s2 = z2;

            for (int n = 0; n < numSamples; ++n)
            {
                const double x = data[n];
                const double y = c.b0 * x + s1;
                s1 = c.b1 * x - c.a1 * y + s2;
                s2 = c.b2 * x - c.a2 * y;
                data[n] = (float) y;
            }

            z1 = s1;
            z2 = s2;
        }
    };

    static Coefficients normalise (double b0, double b1, double b2, double a0, double a1, double a2)
    {
        return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
    }

    static Coefficients makeLowPass (double sampleRate, double frequency)
    {
        const auto w = juce::MathConstants<double>::twoPi * frequency / sampleRate;
        const auto alpha = std::sin (w) / (2.0 * 0.7071);
        const auto cw = std::cos (w);
        return normalise ((1 - cw) / 2, 1 - cw, (1 - cw) / 2, 1 + alpha, -2 * cw, 1 - alpha);
    }

    static Coefficients makePeak (double sampleRate, double frequency, double q, double gain)
    {
        const auto w = juce::MathConstants<double>::twoPi * frequency / sampleRate;
        const auto alpha = std::sin (w) / (2.0 * q);
        const auto a = std::sqrt (gain);
        const auto cw = std::cos (w);
        return normalise (1 + alpha * a, -2 * cw, 1 - alpha * a, 1 + alpha / a, -2 * cw, 1 - alpha / a);
    }

    const int numBiquads;
    const bool tone;
    const int variant;
    std::vector<Biquad> filters;
    double oscCoefficient = 0, oscPrevious = 0, oscCurrent = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SyntheticProcessor)
};
