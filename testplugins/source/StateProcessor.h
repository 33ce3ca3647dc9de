#pragma once

#include "TestProcessorBase.h"

#include <array>
#include <atomic>

/** "Corvane Test State": stereo audio passes; for tests and benches of what a host
    asks of a plug-in's state and what it takes for a change.

    Parameters, in this order: "Level" (0 to 1, 0.5 at start; does nothing but count
    as an edit), "State kB" (0 to 4096, 1 at start: the state is that many KiB),
    "Moving" (off at start; while on, "Meter" and the state's block counter move every
    block, the way a compressor's gain reduction or an analyser's findings do),
    "Meter" (an output: a meter the host can neither automate nor write) and
    "Instance" (read-only, fixed at creation: the number the counting functions below
    know this instance by).

    Each instance counts its getStateInformation calls, and those made on a thread that
    has run its processBlock; a test in the same process reads them through the C
    functions the library exports (find them with dlsym on the plug-in's library). The
    counts live in the library, so the VST3 and VST2 forms count apart.
*/
class StateProcessor  : public TestProcessorBase
{
public:
    static constexpr int levelParameter = 0, stateKbParameter = 1, movingParameter = 2,
                         meterParameter = 3, instanceParameter = 4;
    static constexpr int maxStateKb = 4096;
    static constexpr int maxInstance = 65535;

    StateProcessor()
        : TestProcessorBase (BusesProperties().withInput  ("Input",  juce::AudioChannelSet::stereo(), true)
                                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
          instance (takeInstanceNumber())
    {
        using Category = juce::AudioProcessorParameter::Category;

        addParameter (level = new juce::AudioParameterFloat (juce::ParameterID { "level", 1 }, "Level",
                                                             juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
        addParameter (stateKb = new juce::AudioParameterInt (juce::ParameterID { "statekb", 1 }, "State kB",
                                                             0, maxStateKb, 1));
        addParameter (moving = new juce::AudioParameterBool (juce::ParameterID { "moving", 1 }, "Moving", false));
        addParameter (meter = new juce::AudioParameterFloat (juce::ParameterID { "meter", 1 }, "Meter",
                                                             juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f,
                                                             juce::AudioParameterFloatAttributes()
                                                                 .withAutomatable (false)
                                                                 .withCategory (Category::outputMeter)));
        addParameter (new InstanceParameter (instance));
    }

    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        return layout.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
            && layout.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
    }

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override
    {
        noteProcessingThread();

        if (! moving->get())
            return;

        const auto count = blockCount.fetch_add (1) + 1;
        meter->setValueNotifyingHost ((float) (count % 64) / 64.0f);
    }

    void getStateInformation (juce::MemoryBlock& destData) override
    {
        if (auto* counts = countsOf (instance))
        {
            counts->requests.fetch_add (1);

            if (isProcessingThread())
                counts->requestsOnProcessingThread.fetch_add (1);
        }

        juce::MemoryOutputStream out (destData, false);
        out.writeInt (magic);
        out.writeInt (stateVersion);
        out.writeFloat (level->get());
        out.writeInt (stateKb->get());
        out.writeInt (moving->get() ? 1 : 0);
        out.writeInt64 ((juce::int64) blockCount.load());

        // Filler up to the size asked for; a pattern rather than zeros, so that nothing
        // along the way makes it small.
        const auto wanted = (size_t) stateKb->get() * 1024;

        for (auto n = out.getPosition(); (size_t) n < wanted; ++n)
            out.writeByte ((char) ((n * 131 + 7) & 0xff));
    }

    void setStateInformation (const void* data, int sizeInBytes) override
    {
        juce::MemoryInputStream in (data, (size_t) juce::jmax (0, sizeInBytes), false);

        if (sizeInBytes < headerBytes || in.readInt() != magic || in.readInt() != stateVersion)
            return;   // not ours: keep what we have

        level->setValueNotifyingHost (level->convertTo0to1 (in.readFloat()));
        stateKb->setValueNotifyingHost (stateKb->convertTo0to1 ((float) juce::jlimit (0, maxStateKb, in.readInt())));
        moving->setValueNotifyingHost (in.readInt() != 0 ? 1.0f : 0.0f);
        blockCount = (juce::uint64) in.readInt64();
    }

    /** What the exported functions read. */
    struct Counts
    {
        std::atomic<int> requests { 0 }, requestsOnProcessingThread { 0 };
    };

    /** nullptr for a number past the table. */
    static Counts* countsOf (int instanceNumber)
    {
        static std::array<Counts, maxInstance + 1> table;
        return juce::isPositiveAndNotGreaterThan (instanceNumber, maxInstance) ? &table[(size_t) instanceNumber] : nullptr;
    }

    /** The sum over every instance for a negative number. */
    static int countRequests (int instanceNumber, bool onProcessingThreadOnly)
    {
        const auto read = [onProcessingThreadOnly] (const Counts& c)
        {
            return onProcessingThreadOnly ? c.requestsOnProcessingThread.load() : c.requests.load();
        };

        if (instanceNumber >= 0)
        {
            auto* counts = countsOf (instanceNumber);
            return counts != nullptr ? read (*counts) : 0;
        }

        int total = 0;

        for (int i = 0; i <= maxInstance; ++i)
            total += read (*countsOf (i));

        return total;
    }

private:
    /** Read-only and fixed: a host's write is ignored, so that the plug-in still answers
        its own number after a host recalled another instance's values into it. */
    class InstanceParameter  : public juce::AudioProcessorParameterWithID
    {
    public:
        explicit InstanceParameter (int number)
            : AudioProcessorParameterWithID (juce::ParameterID { "instance", 1 }, "Instance"),
              value ((float) number / (float) maxInstance)
        {
        }

        float getValue() const override                                 { return value; }
        void setValue (float) override                                  {}
        float getDefaultValue() const override                          { return value; }
        int getNumSteps() const override                                { return maxInstance + 1; }
        bool isDiscrete() const override                                { return true; }
        bool isAutomatable() const override                             { return false; }
        Category getCategory() const override                           { return otherMeter; }
        juce::String getText (float v, int) const override              { return juce::String (juce::roundToInt (v * (float) maxInstance)); }
        float getValueForText (const juce::String& text) const override { return (float) text.getIntValue() / (float) maxInstance; }

    private:
        const float value;
    };

    static constexpr int magic = 0x54535643;   // "CVST"
    static constexpr int stateVersion = 1;
    static constexpr int headerBytes = 28;

    static int takeInstanceNumber()
    {
        static std::atomic<int> last { 0 };
        return (last.fetch_add (1) % maxInstance) + 1;
    }

    // The threads that have run processBlock, as many as fit; the audio thread only
    // ever fills an empty slot, so nothing here locks.
    void noteProcessingThread() noexcept
    {
        auto* self = juce::Thread::getCurrentThreadId();

        for (auto& slot : processingThreads)
        {
            auto seen = slot.load();

            if (seen == self)
                return;

            if (seen == nullptr && slot.compare_exchange_strong (seen, self))
                return;

            if (seen == self)
                return;
        }
    }

    bool isProcessingThread() const noexcept
    {
        auto* self = juce::Thread::getCurrentThreadId();

        for (auto& slot : processingThreads)
            if (slot.load() == self)
                return true;

        return false;
    }

    const int instance;
    juce::AudioParameterFloat* level = nullptr;
    juce::AudioParameterInt* stateKb = nullptr;
    juce::AudioParameterBool* moving = nullptr;
    juce::AudioParameterFloat* meter = nullptr;
    std::atomic<juce::uint64> blockCount { 0 };
    std::array<std::atomic<juce::Thread::ThreadID>, 32> processingThreads {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StateProcessor)
};
