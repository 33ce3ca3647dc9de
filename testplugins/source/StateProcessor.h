#pragma once

#include "TestProcessorBase.h"

#include <array>
#include <atomic>
#include <mutex>

/** "Corvane Test State": stereo audio passes; for tests and benches of what a host
    asks of a plug-in's state and what it takes for a change.

    Parameters, in this order: 0 "Level" (0 to 1, 0.5 at start; does nothing but count
    as an edit), 1 "State kB" (0 to 4096, 1 at start: the state is that many KiB),
    2 "Moving" (off at start; while on, "Meter" and the state's block counter move every
    block, the way a compressor's gain reduction or an analyser's findings do),
    3 "Meter" (an output: a meter the host can neither automate nor write), 4 "Instance"
    (read-only, fixed at creation: the number the functions below know this instance
    by) and 5 "Hidden" (0 to 1, 0 at start: writable but not offered for automation,
    as many plug-ins keep their set-up parameters; kept in the state like "Level").

    The editor has, above the generic one, a button "Change state silently" at its top
    left (8, 8, 200 x 28) and a slider for "Hidden" below it (116, 52, the width less
    124 x 28).

    What the host cannot see, kept in the state too: a silent value, which the editor's
    button and an exported function change without telling the host anything (no parameter, no display update, no dirty flag), as a convolver does
    when its own file dialog loads a new response; and a drift switch, which makes the
    block counter move every block with nothing reported, as a plug-in whose state holds
    what it heard does.

    Each instance counts its getStateInformation calls, those made on a thread that has
    run its processBlock, and the setStateInformation calls that reached it. A test in
    the same process reaches the counts and the hidden parts through the C functions the
    library exports (PluginEntry.cpp; find them with dlsym on the plug-in's library).
    The counts and the instances' table live in the library, so the VST3 and VST2 forms
    count apart.
*/
class StateProcessor  : public TestProcessorBase
{
public:
    static constexpr int levelParameter = 0, stateKbParameter = 1, movingParameter = 2,
                         meterParameter = 3, instanceParameter = 4, hiddenParameter = 5;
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
        addParameter (hidden = new juce::AudioParameterFloat (juce::ParameterID { "hidden", 1 }, "Hidden",
                                                              juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f,
                                                              juce::AudioParameterFloatAttributes().withAutomatable (false)));

        const std::lock_guard<std::recursive_mutex> lock (instancesLock());
        instances()[(size_t) instance] = this;
    }

    ~StateProcessor() override
    {
        const std::lock_guard<std::recursive_mutex> lock (instancesLock());

        if (instances()[(size_t) instance] == this)
            instances()[(size_t) instance] = nullptr;
    }

    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        return layout.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
            && layout.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
    }

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override
    {
        noteProcessingThread();

        const bool reported = moving->get();

        if (! reported && ! drifting.load())
            return;

        const auto count = blockCount.fetch_add (1) + 1;

        if (reported)
            meter->setValueNotifyingHost ((float) (count % 64) / 64.0f);
    }

    juce::AudioProcessorEditor* createEditor() override     { return new Editor (*this); }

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
        out.writeFloat (hidden->get());
        out.writeInt (silentValue.load());
        out.writeInt (drifting.load() ? 1 : 0);

        // Filler up to the size asked for; a pattern rather than zeros, so that nothing
        // along the way makes it small.
        const auto wanted = (size_t) stateKb->get() * 1024;

        for (auto n = out.getPosition(); (size_t) n < wanted; ++n)
            out.writeByte ((char) ((n * 131 + 7) & 0xff));
    }

    void setStateInformation (const void* data, int sizeInBytes) override
    {
        if (auto* counts = countsOf (instance))
            counts->sets.fetch_add (1);

        juce::MemoryInputStream in (data, (size_t) juce::jmax (0, sizeInBytes), false);

        if (sizeInBytes < headerBytes || in.readInt() != magic || in.readInt() != stateVersion)
            return;   // not ours: keep what we have

        level->setValueNotifyingHost (level->convertTo0to1 (in.readFloat()));
        stateKb->setValueNotifyingHost (stateKb->convertTo0to1 ((float) juce::jlimit (0, maxStateKb, in.readInt())));
        moving->setValueNotifyingHost (in.readInt() != 0 ? 1.0f : 0.0f);
        blockCount = (juce::uint64) in.readInt64();
        hidden->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, in.readFloat()));
        silentValue = juce::jmax (0, in.readInt());
        drifting = in.readInt() != 0;
    }

    /** What the exported functions count. */
    struct Counts
    {
        std::atomic<int> requests { 0 }, requestsOnProcessingThread { 0 }, sets { 0 };
    };

    enum class Count { requests, requestsOnProcessingThread, sets };

    /** nullptr for a number past the table. */
    static Counts* countsOf (int instanceNumber)
    {
        static std::array<Counts, maxInstance + 1> table;
        return juce::isPositiveAndNotGreaterThan (instanceNumber, maxInstance) ? &table[(size_t) instanceNumber] : nullptr;
    }

    /** The sum over every instance for a negative number. */
    static int count (int instanceNumber, Count which)
    {
        const auto read = [which] (const Counts& c)
        {
            switch (which)
            {
                case Count::requests:                   return c.requests.load();
                case Count::requestsOnProcessingThread: return c.requestsOnProcessingThread.load();
                case Count::sets:                       return c.sets.load();
            }

            return 0;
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

    /** Calls act with the live instance of that number, under the table's lock so that
        it cannot go meanwhile; false when there is none. */
    template <typename Act>
    static bool withInstance (int instanceNumber, Act&& act)
    {
        if (! juce::isPositiveAndNotGreaterThan (instanceNumber, maxInstance))
            return false;

        const std::lock_guard<std::recursive_mutex> lock (instancesLock());
        auto* processor = instances()[(size_t) instanceNumber];

        if (processor == nullptr)
            return false;

        act (*processor);
        return true;
    }

    // The parts the host does not see. Any thread.
    /** Refuses a negative value. */
    bool setSilentValue (int newValue) noexcept
    {
        if (newValue < 0)
            return false;

        silentValue = newValue;
        return true;
    }

    int getSilentValue() const noexcept             { return silentValue.load(); }
    void setDrifting (bool shouldDrift) noexcept    { drifting = shouldDrift; }
    float getHiddenValue() const noexcept           { return hidden->get(); }

    /** Moves "Hidden" and tells the host, as the editor's slider does. */
    void editHidden (float newValue)
    {
        hidden->beginChangeGesture();
        hidden->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, newValue));
        hidden->endChangeGesture();
    }

private:
    /** A button that changes the silent value and a slider for "Hidden" (the framework's
        generic editor shows only what may be automated), above the generic editor. */
    class Editor  : public juce::AudioProcessorEditor,
                    private juce::Timer
    {
    public:
        explicit Editor (StateProcessor& p)
            : AudioProcessorEditor (p), owner (p), parameters (p)
        {
            silentButton.setName ("silentEdit");
            silentButton.onClick = [this]
            {
                owner.setSilentValue (owner.getSilentValue() + 1);
                showSilentValue();
            };

            hiddenSlider.setName ("hidden");
            hiddenSlider.setSliderStyle (juce::Slider::LinearHorizontal);
            hiddenSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 80, 20);
            hiddenLabel.setText ("Hidden", juce::dontSendNotification);
            hiddenLabel.setJustificationType (juce::Justification::centredRight);

            addAndMakeVisible (silentButton);
            addAndMakeVisible (silentLabel);
            addAndMakeVisible (hiddenLabel);
            addAndMakeVisible (hiddenSlider);
            addAndMakeVisible (parameters);
            showSilentValue();
            setSize (juce::jmax (400, parameters.getWidth()), 2 * row + parameters.getHeight());
            startTimer (250);
        }

        void resized() override
        {
            silentButton.setBounds (8, 8, 200, row - 16);
            silentLabel.setBounds (216, 8, getWidth() - 224, row - 16);
            hiddenLabel.setBounds (8, row + 8, 100, row - 16);
            hiddenSlider.setBounds (116, row + 8, getWidth() - 124, row - 16);
            parameters.setBounds (0, 2 * row, getWidth(), getHeight() - 2 * row);
        }

    private:
        static constexpr int row = 44;

        void timerCallback() override   { showSilentValue(); }

        void showSilentValue()
        {
            silentLabel.setText ("Silent value: " + juce::String (owner.getSilentValue()), juce::dontSendNotification);
        }

        StateProcessor& owner;
        juce::TextButton silentButton { "Change state silently" };
        juce::Label silentLabel, hiddenLabel;
        juce::Slider hiddenSlider;
        juce::SliderParameterAttachment hiddenAttachment { *owner.hidden, hiddenSlider };
        juce::GenericAudioProcessorEditor parameters;
    };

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
    static constexpr int stateVersion = 2;
    static constexpr int headerBytes = 40;

    static int takeInstanceNumber()
    {
        static std::atomic<int> last { 0 };
        return (last.fetch_add (1) % maxInstance) + 1;
    }

    static std::array<StateProcessor*, maxInstance + 1>& instances()
    {
        static std::array<StateProcessor*, maxInstance + 1> table {};
        return table;
    }

    static std::recursive_mutex& instancesLock()
    {
        static std::recursive_mutex lock;
        return lock;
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
    juce::AudioParameterFloat* hidden = nullptr;
    std::atomic<juce::uint64> blockCount { 0 };
    std::atomic<int> silentValue { 0 };
    std::atomic<bool> drifting { false };
    std::array<std::atomic<juce::Thread::ThreadID>, 32> processingThreads {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StateProcessor)
};
