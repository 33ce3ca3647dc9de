#pragma once

#include "common/AllocationCounter.h"
#include "engine/AppSettings.h"
#include "engine/PlainAudioProcessor.h"

#include <array>
#include <atomic>
#include <chrono>

/** Small processors for driving the processing graph in tests. None of them allocates
    while processing, so that the graph's own render step can be checked for allocations. */
namespace GraphTest
{
    /** While set, every processor switches allocation counting on for the thread that runs
        it (the device thread or a worker), and the thread keeps counting afterwards. */
    inline std::atomic<bool> countAllocations { false };

    /** Sets the threading settings for one test and puts the old values back. */
    class ScopedThreadSettings
    {
    public:
        ScopedThreadSettings (bool useMoreThreads, int numberOfThreads)
        {
            auto& s = AppSettings::get();
            hadUse = s.containsKey (useKey());
            hadNumber = s.containsKey (numberKey());
            oldUse = s.getValue (useKey());
            oldNumber = s.getValue (numberKey());

            s.setValue (useKey(), useMoreThreads);

            if (numberOfThreads >= 0)
                s.setValue (numberKey(), numberOfThreads);
            else
                s.removeValue (numberKey());
        }

        ~ScopedThreadSettings()
        {
            auto& s = AppSettings::get();

            if (hadUse) s.setValue (useKey(), oldUse); else s.removeValue (useKey());
            if (hadNumber) s.setValue (numberKey(), oldNumber); else s.removeValue (numberKey());
        }

        static juce::String useKey()      { return "UseMoreThreads"; }
        static juce::String numberKey()   { return "NumberOfThreads"; }

    private:
        bool hadUse = false, hadNumber = false;
        juce::String oldUse, oldNumber;
    };

    class TestProcessor  : public PlainAudioProcessor
    {
    public:
        TestProcessor (int numIns, int numOuts, bool shouldAcceptMidi = false, bool shouldProduceMidi = false)
            : PlainAudioProcessor (makeBuses (numIns, numOuts)),
              midiIn (shouldAcceptMidi), midiOut (shouldProduceMidi)
        {
        }

        ~TestProcessor() override
        {
            if (deletedFlag != nullptr)
                *deletedFlag = true;
        }

        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
        {
            AllocationCounter::setCountingOnThisThread (countAllocations.load());

            blocks.fetch_add (1);
            lastNumSamples.store (buffer.getNumSamples());
            maxNumSamples.store (juce::jmax (maxNumSamples.load(), buffer.getNumSamples()));
            firstChannelData.store (buffer.getNumChannels() > 0 ? buffer.getReadPointer (0) : nullptr);

            render (buffer, midi);
        }

        virtual void render (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}

        void prepareToPlay (double, int) override                   { prepareCount.fetch_add (1); }
        void releaseResources() override                            { releaseCount.fetch_add (1); }
        const juce::String getName() const override                 { return "Test"; }
        bool acceptsMidi() const override                           { return midiIn; }
        bool producesMidi() const override                          { return midiOut; }
        int getNumPrograms() override                               { return 0; }

        std::atomic<int> blocks { 0 }, lastNumSamples { 0 }, maxNumSamples { 0 };
        std::atomic<int> prepareCount { 0 }, releaseCount { 0 };
        std::atomic<const float*> firstChannelData { nullptr };
        bool* deletedFlag = nullptr;

    private:
        static BusesProperties makeBuses (int numIns, int numOuts)
        {
            BusesProperties buses;

            if (numIns > 0)
                buses = buses.withInput ("In", juce::AudioChannelSet::canonicalChannelSet (numIns), true);

            if (numOuts > 0)
                buses = buses.withOutput ("Out", juce::AudioChannelSet::canonicalChannelSet (numOuts), true);

            return buses;
        }

        const bool midiIn, midiOut;
    };

    /** Writes value × (channel + 1) into every channel. */
    class ConstantSource  : public TestProcessor
    {
    public:
        ConstantSource (float v, int numOuts = 1) : TestProcessor (0, numOuts), value (v) {}

        void render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
        {
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value * (float) (c + 1), buffer.getNumSamples());
        }

        const float value;
    };

    /** Writes a running sample count into its channel: continuous across blocks. */
    class RampSource  : public TestProcessor
    {
    public:
        RampSource() : TestProcessor (0, 1) {}

        void render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
        {
            auto* d = buffer.getWritePointer (0);

            for (int i = 0; i < buffer.getNumSamples(); ++i)
                d[i] = (float) position++;
        }

        int position = 0;
    };

    /** out = in × factor + offset on every channel; remembers the first output sample of each. */
    class Affine  : public TestProcessor
    {
    public:
        Affine (int numChannels, float f, float o) : TestProcessor (numChannels, numChannels), factor (f), offset (o) {}

        void render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
        {
            for (int c = 0; c < buffer.getNumChannels(); ++c)
            {
                auto* d = buffer.getWritePointer (c);

                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    d[i] = d[i] * factor + offset;

                if (c < (int) firstOut.size())
                    firstOut[(size_t) c].store (buffer.getNumSamples() > 0 ? d[0] : 0.0f);
            }
        }

        const float factor, offset;
        std::array<std::atomic<float>, 4> firstOut {};
    };

    /** Keeps its thread busy for a set time in every block, as a heavy plug-in does, so that
        the graph finds its work worth waking the workers for; outputs silence. Counts the
        time it kept busy, all blocks together. */
    class Busy  : public TestProcessor
    {
    public:
        explicit Busy (int microseconds) : TestProcessor (0, 1), busyUs (microseconds) {}

        void render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
        {
            using Clock = std::chrono::steady_clock;
            const auto started = Clock::now();
            const auto until = started + std::chrono::microseconds (busyUs.load());

            while (Clock::now() < until)
            {}

            buffer.clear();
            busyNs.fetch_add (std::chrono::duration_cast<std::chrono::nanoseconds> (Clock::now() - started).count());
        }

        std::atomic<int> busyUs;
        std::atomic<long long> busyNs { 0 };
    };

    /** Remembers its mixed input: the first and last sample of each channel. */
    class Probe  : public TestProcessor
    {
    public:
        explicit Probe (int numIns) : TestProcessor (numIns, 0) {}

        void render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
        {
            for (int c = 0; c < juce::jmin (buffer.getNumChannels(), (int) first.size()); ++c)
            {
                const auto n = buffer.getNumSamples();
                first[(size_t) c].store (n > 0 ? buffer.getSample (c, 0) : 0.0f);
                last[(size_t) c].store (n > 0 ? buffer.getSample (c, n - 1) : 0.0f);
            }
        }

        std::array<std::atomic<float>, 4> first {}, last {};
    };

    /** Adds a note-on at each given sample position every block. */
    class MidiNoteSource  : public TestProcessor
    {
    public:
        struct Note { int number; int position; };

        MidiNoteSource (std::initializer_list<Note> n) : TestProcessor (0, 0, false, true)
        {
            for (auto& note : n)
                if (numNotes < (int) notes.size())
                    notes[(size_t) numNotes++] = note;
        }

        void render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
        {
            for (int i = 0; i < numNotes; ++i)
                if (notes[(size_t) i].position < buffer.getNumSamples())
                    midi.addEvent (juce::MidiMessage::noteOn (1, notes[(size_t) i].number, (juce::uint8) 100),
                                   notes[(size_t) i].position);
        }

        std::array<Note, 8> notes {};
        int numNotes = 0;
    };

    /** Keeps the notes of its latest block in order, and counts every note it was given;
        checks that the notes arrive as 0, 1, 2 ... 127, 0, 1 ... */
    class MidiRecorder  : public TestProcessor
    {
    public:
        MidiRecorder() : TestProcessor (0, 0, true, false) {}

        void render (juce::AudioBuffer<float>&, juce::MidiBuffer& midi) override
        {
            int n = 0;

            for (const auto m : midi)
            {
                const auto msg = m.getMessage();

                if (n < (int) numbers.size())
                {
                    numbers[(size_t) n] = msg.getNoteNumber();
                    positions[(size_t) n] = m.samplePosition;
                    ++n;
                }

                if (msg.getNoteNumber() != expectedNext)
                    outOfOrder.fetch_add (1);

                expectedNext = (msg.getNoteNumber() + 1) % 128;
                total.fetch_add (1);
            }

            count = n;

            if (auto it = midi.begin(); it != midi.end())
                midiData.store ((*it).data);
        }

        std::array<int, 32> numbers {}, positions {};
        int count = 0;
        int expectedNext = 0;
        std::atomic<int> total { 0 }, outOfOrder { 0 };
        std::atomic<const juce::uint8*> midiData { nullptr };
    };
}
