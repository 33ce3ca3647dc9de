// The plug-in container around real plug-ins: the test plug-ins of testplugins/ as VST3
// and VST2, loaded through JUCE's formats and wrapped as the plug-in manager does.

#include <gtest/gtest.h>

#include "common/AllocationCounter.h"
#include "common/StatePluginProbe.h"
#include "common/TestPluginFormats.h"
#include "engine/Identifiers.h"
#include "engine/PluginContainer.h"
#include "engine/PluginSnapshot.h"
#include "engine/ShowRun.h"
#include "engine/PluginSettingsContainer.h"
#include "engine/FakePluginEnvironment.h"
#include "engine/ProcessorTestDoubles.h"
#include "engine/TestBlocks.h"
#include "engine/TestMeter.h"

#include <functional>
#include <thread>

#if CORVANE_HAVE_TEST_PLUGINS

namespace
{
    using namespace ProcessorTestDoubles;
    using namespace TestPluginFormats;
    using TestBlocks::constantBlock;
    using TestBlocks::notesOf;

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 64;

    // Stands in for the chain that owns a plug-in: it supplies the name that prefixes the full
    // name and counts the latency updates passed up to it.
    struct FakeChain : PluginContainerBase::ParentChain
    {
        const juce::String getName() const override  { return "Chain A"; }
        void updateLatency() override                { ++latencyUpdates; }
        int latencyUpdates = 0;
    };

    // Passes a control's value on unchanged. A toggle turns on above 0.5, so 1.0 switches on and
    // 0.5 itself does not.
    struct PassMapping : QvControllable::Mapping
    {
        bool mapToggle (float value, bool) override          { return value > 0.5f; }
        float mapContinuous (float value, float) override    { return value; }
        bool isSelectMode() const override                   { return false; }
    };

    // Each test in this suite runs once for every format listed at the end of the file. The
    // helpers load the plug-in in the format under test, so a test body mentions the format only
    // where the two behave differently.
    class PluginContainerTest : public ::testing::TestWithParam<Format>
    {
    protected:
        juce::String path (const char* vst3Path, const char* vstPath) const
        {
            return GetParam().path (vst3Path, vstPath);
        }

        // Returns null when the plug-in could not be loaded, so a test asserts on the result
        // before using it. On success the container takes ownership of the instance.
        std::unique_ptr<PluginContainer> makeContainer (const char* vst3Path, const char* vstPath)
        {
            auto instance = loadInstance (GetParam().name, path (vst3Path, vstPath), sampleRate, blockSize);

            if (instance == nullptr)
                return {};

            // The environment is handed over by address. As a fixture member it outlives the
            // containers, which are local to the test bodies.
            return std::make_unique<PluginContainer> (std::move (instance), &environment);
        }

        // Parameter 0 of this plug-in is its gain: at 0.5 it halves the signal, and left alone it
        // passes the level unchanged.
        std::unique_ptr<PluginContainer> makeGain()
        {
            return makeContainer (TestPluginPaths::gainVst3, TestPluginPaths::gainVst);
        }

        // This plug-in answers notes with transposed ones, so its own output can be told apart
        // from the notes that went in.
        std::unique_ptr<PluginContainer> makeEcho()
        {
            return makeContainer (TestPluginPaths::midiVst3, TestPluginPaths::midiVst);
        }

        // The size and the movement of this plug-in's state are set by parameters, and a probe can
        // edit and question its instances from outside.
        std::unique_ptr<PluginContainer> makeState()
        {
            return makeContainer (TestPluginPaths::stateVst3, TestPluginPaths::stateVst);
        }

        // Parameter 0 of this plug-in sets the latency it reports, as a fraction of
        // maxLatencySamples.
        std::unique_ptr<PluginContainer> makeLatency()
        {
            return makeContainer (TestPluginPaths::latencyVst3, TestPluginPaths::latencyVst);
        }

        static void prepare (PluginContainer& container)
        {
            // What the graph does for its nodes.
            container.setRateAndBufferSizeDetails (sampleRate, blockSize);
            // prepareToPlay does not itself store the rate and block size in a JUCE processor, so
            // they are set first; without a sample rate the description text shows no latency.
            container.prepareToPlay (sampleRate, blockSize);
        }

        // Goes straight to the hosted parameter. setValue tells no listener, so the container does
        // not hear of the change through this call.
        static void setPluginParameter (PluginContainer& container, int index, float value)
        {
            container.getPlugin()->getParameters()[index]->setValue (value);
        }

        // Reads from the hosted plug-in and not from the container, so a test sees whether a value
        // really arrived there.
        static float pluginParameter (PluginContainer& container, int index)
        {
            return container.getPlugin()->getParameters()[index]->getValue();
        }

        // The bytes the hosted plug-in itself returns, without the container's own settings. Two
        // results can be compared to tell whether the state moved.
        static juce::MemoryBlock stateOf (PluginContainer& container)
        {
            juce::MemoryBlock state;
            container.getPlugin()->getStateInformation (state);
            return state;
        }

        /** Blocks of a constant stereo input through the container. */
        static void play (PluginContainer& container, int blocks);

        FakePluginEnvironment environment;
    };

    /** A constant stereo block after the processor has run over it. */
    juce::AudioBuffer<float> processedBlock (juce::AudioProcessor& processor, float value)
    {
        // Processing is in place: the block goes in as the dry input and is returned holding the
        // output. The MIDI buffer is new for each call and its output is dropped.
        auto block = constantBlock (2, value, blockSize);
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);
        return block;
    }

    // Defined outside the class because it needs processedBlock, which is declared after the
    // class. The audio is thrown away; what counts is that parameter changes and moving state
    // advance with the blocks.
    void PluginContainerTest::play (PluginContainer& container, int blocks)
    {
        for (int i = 0; i < blocks; ++i)
            processedBlock (container, 0.25f);
    }

    /** Expects every channel to hold expected (i) at sample i. */
    void expectBlock (const juce::AudioBuffer<float>& buffer, std::function<float (int)> expected, const char* which)
    {
        // Names the block in a failure message. An assertion that fails below leaves only this
        // helper, so the calling test still checks its remaining blocks.
        SCOPED_TRACE (which);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_NEAR (buffer.getSample (ch, i), expected (i), 1.0e-5f) << "channel " << ch << " sample " << i;
    }

}

TEST_P (PluginContainerTest, StartsWithThePluginsBusesNameAndLatency)
{
    auto gain = makeGain();
    ASSERT_NE (gain, nullptr);

    auto* plugin = gain->getPlugin();
    // The bus counts are compared with the plug-in's own and not with fixed numbers, because the
    // container has to mirror whatever it wraps.
    EXPECT_EQ (gain->getBusCount (true), plugin->getBusCount (true));
    EXPECT_EQ (gain->getBusCount (false), plugin->getBusCount (false));
    EXPECT_EQ (gain->getBus (true, 0)->getName(), plugin->getBus (true, 0)->getName());
    EXPECT_EQ (gain->getTotalNumInputChannels(), 2);
    EXPECT_EQ (gain->getTotalNumOutputChannels(), 2);
    EXPECT_EQ (gain->getName(), TestPluginPaths::gainName);
    EXPECT_EQ (gain->getId(), 0u);
    EXPECT_FALSE (gain->isInChain());
    EXPECT_FALSE (gain->hasProcessedBlock());
    EXPECT_FALSE (gain->isWindowOpen());
    // A container whose window was never opened holds (-1, -1) as its position.
    EXPECT_EQ (gain->getWindowPosition(), juce::Point<int> (-1, -1));
    EXPECT_EQ (gain->getSnapshotList().getNumSnapshots(), 0);

    // A VST3 plug-in tells its latency once it is prepared.
    auto latency = makeLatency();
    ASSERT_NE (latency, nullptr);
    prepare (*latency);
    EXPECT_EQ (latency->getLatencySamples(), TestPluginPaths::defaultLatencySamples);
    EXPECT_EQ (latency->getPluginLatency(), TestPluginPaths::defaultLatencySamples);
}

// Runs two blocks per case: the first shows the change of state and the second shows what it
// settles to. A fade spans exactly one block, so the second block holds a steady level unless the
// state changes again in between.
TEST_P (PluginContainerTest, ProcessingStateSwitchesFadeForOneBlockThenHold)
{
    // The plug-in halves the signal, so its output is told apart from the dry input.
    const auto n = (float) blockSize;
    const auto half = [] (int) { return 0.5f; };
    const auto dry = [] (int) { return 1.0f; };
    const auto silent = [] (int) { return 0.0f; };
    // Starts at zero and stays just short of the level at the block's end. With a level of 0.5,
    // sample 32 of 64 is 0.25 and sample 63 about 0.492; the full level is reached in the next
    // block.
    const auto fadeIn = [n] (float level) { return [level, n] (int i) { return level * (float) i / n; }; };
    // The mirror image: sample 0 still has the full level, and with 0.5 the last sample is about
    // 0.008. Exact silence begins with the next block.
    const auto fadeOut = [n] (float level) { return [level, n] (int i) { return level * (1.0f - (float) i / n); }; };
    // A crossfade with input 1.0 and plug-in output 0.5: sample 0 is 0.5, sample 32 is 0.75, and
    // the dry level of 1.0 follows in the next block.
    const auto toDry = [n] (int i) { return 0.5f + 0.5f * (float) i / n; };   // from the plug-in's output to its input
    const auto nothing = [] (PluginContainer&) {};

    // Holds an action to run before each of the two blocks and the level expected at sample i of
    // each.
    struct Case
    {
        const char* name;
        std::function<void (PluginContainer&)> beforeFirst, beforeSecond;
        std::function<float (int)> first, second;
    };

    // Setting a state that already holds causes no fade. Bypass wins over disabling, so the two
    // together cross to the dry signal and not to silence. Muting and disabling together fade
    // once, not twice, since a doubled fade would fall faster than the straight line expected
    // here.
    const Case cases[] = {
        { "running",                nothing, nothing, half, half },
        { "switched on again",      [] (PluginContainer& p) { p.setProcessingEnabled (true, false); }, nothing, half, half },
        { "switched off and on",    [] (PluginContainer& p) { p.setProcessingEnabled (false, false); },
                                    [] (PluginContainer& p) { p.setProcessingEnabled (true, false); }, fadeOut (0.5f), fadeIn (0.5f) },
        { "unmuted again",          [] (PluginContainer& p) { p.setAudioMuted (false, false); }, nothing, half, half },
        { "switched off",           [] (PluginContainer& p) { p.setProcessingEnabled (false, false); }, nothing, fadeOut (0.5f), silent },
        { "bypassed",               [] (PluginContainer& p) { p.setBypassed (true, false); }, nothing, toDry, dry },
        { "disabled and bypassed",  [] (PluginContainer& p) { p.setBypassed (true, false); p.setProcessingEnabled (false, false); },
                                    nothing, toDry, dry },
        { "muted",                  [] (PluginContainer& p) { p.setAudioMuted (true, false); }, nothing, fadeOut (0.5f), silent },
        { "muted then unmuted",     [] (PluginContainer& p) { p.setAudioMuted (true, false); },
                                    [] (PluginContainer& p) { p.setAudioMuted (false, false); }, fadeOut (0.5f), fadeIn (0.5f) },
        { "muted and disabled",     [] (PluginContainer& p) { p.setAudioMuted (true, false); p.setProcessingEnabled (false, false); },
                                    nothing, fadeOut (0.5f), silent },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new plug-in for each case, so that no mute, bypass or unfinished fade carries over
        // from the case before.
        auto gain = makeGain();
        ASSERT_NE (gain, nullptr);
        // The input is 1.0, so a gain of 0.5 makes the plug-in's output differ from both the dry
        // signal and silence.
        setPluginParameter (*gain, 0, 0.5f);
        prepare (*gain);

        // The state changes before anything has been played, and the first block must fade all the
        // same.
        c.beforeFirst (*gain);
        expectBlock (processedBlock (*gain, 1.0f), c.first, "first block");

        c.beforeSecond (*gain);
        expectBlock (processedBlock (*gain, 1.0f), c.second, "second block");

        EXPECT_TRUE (gain->hasProcessedBlock());
        gain->releaseResources();
    }
}

// A plug-in with one output in a two-channel buffer (a chain's, or a graph node's with two
// inputs) leaves the second channel as it came. Muted or switched off it silences every
// channel it was handed, after a fade of what it played over exactly those, and fades the
// same ones back in.
TEST_P (PluginContainerTest, AMonoOutputPluginMutedOrSwitchedOffSilencesEveryChannelItIsHanded)
{
    // The flag passed to silence means silent when true. The second case therefore inverts it,
    // since setProcessingEnabled takes the opposite sense.
    struct Case { const char* name; std::function<void (PluginContainer&, bool)> silence; };

    const Case cases[] = {
        { "muted",        [] (PluginContainer& p, bool on) { p.setAudioMuted (on, false); } },
        { "switched off", [] (PluginContainer& p, bool on) { p.setProcessingEnabled (! on, false); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto mono = makeContainer (TestPluginPaths::monoVst3, TestPluginPaths::monoVst);
        ASSERT_NE (mono, nullptr);
        // The test rests on this shape: two channels go in and one comes out, so the second
        // channel of the buffer belongs to no output of the plug-in.
        ASSERT_EQ (mono->getTotalNumInputChannels(), 2);
        ASSERT_EQ (mono->getTotalNumOutputChannels(), 1);
        prepare (*mono);

        auto block = [&]
        {
            // The two channels get different levels, so a channel that is swapped, copied or
            // overwritten shows up in the comparison.
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.5f, blockSize);
            juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 0.25f, blockSize);
            juce::MidiBuffer midi;
            mono->processBlock (buffer, midi);
            return buffer;
        };

        // The mean on the output; the second channel passes the plug-in as it came.
        const float playing[] { 0.375f, 0.25f };

        // One ramp serves both channels, scaled by what each of them played. Halfway through the
        // fade block the expected values are 0.1875 and 0.125.
        auto expectBlockOf = [] (const juce::AudioBuffer<float>& heard, const float* levels, std::function<float (int)> ramp, const char* what)
        {
            SCOPED_TRACE (what);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_NEAR (heard.getSample (ch, i), levels[ch] * ramp (i), 1.0e-6f) << "channel " << ch << " sample " << i;
        };

        const auto n = (float) blockSize;
        expectBlockOf (block(), playing, [] (int) { return 1.0f; }, "playing");

        // Switched off too, the plug-in runs for the fade block: what it played fades out.
        c.silence (*mono, true);
        expectBlockOf (block(), playing, [n] (int i) { return 1.0f - (float) i / n; }, "the fade block");
        expectBlockOf (block(), playing, [] (int) { return 0.0f; }, "the block after it");
        // A third block in the same state shows that the fade does not start over once silence has
        // been reached.
        expectBlockOf (block(), playing, [] (int) { return 0.0f; }, "the next one");

        c.silence (*mono, false);
        // Coming back starts from zero at sample 0 on both channels, including the one the plug-in
        // does not write.
        expectBlockOf (block(), playing, [n] (int i) { return (float) i / n; }, "the fade-in");
        expectBlockOf (block(), playing, [] (int) { return 1.0f; }, "playing again");
        mono->releaseResources();
    }
}

// Input meters read the signal before the plug-in and output meters read it after, so a gain of
// 0.5 puts them a factor of two apart.
TEST_P (PluginContainerTest, MetersShowThePeaksAroundThePluginAndStayStillWhenDisabled)
{
    auto gain = makeGain();
    ASSERT_NE (gain, nullptr);
    setPluginParameter (*gain, 0, 0.5f);
    prepare (*gain);

    TestMeter in0 (0), in1 (1), out0 (0), out1 (1);
    gain->addInputMeter (&in0);
    gain->addInputMeter (&in1);
    gain->addOutputMeter (&out0);
    gain->addOutputMeter (&out1);

    juce::MidiBuffer midi;
    auto block = constantBlock (2, 0.8f, blockSize);
    // One negative sample stands out from the constant 0.8. Channel 1 must show its magnitude, 0.9
    // at the input and 0.45 at the output, so the meters take absolute peaks.
    block.setSample (1, 10, -0.9f);
    gain->processBlock (block, midi);

    EXPECT_FLOAT_EQ (in0.getLevel(), 0.8f);
    EXPECT_FLOAT_EQ (in1.getLevel(), 0.9f);
    EXPECT_FLOAT_EQ (out0.getLevel(), 0.4f);
    EXPECT_FLOAT_EQ (out1.getLevel(), 0.45f);

    // Zeroed so that a write by the blocks that follow would be seen.
    for (auto* m : { &in0, &in1, &out0, &out1 })
        m->setLevel (0.0f);

    // Disabled and bypassed: the audio leaves as it came and no meter moves.
    gain->setBypassed (true, false);
    gain->setProcessingEnabled (false, false);
    processedBlock (*gain, 0.8f);   // crosses over to the input
    expectBlock (processedBlock (*gain, 0.8f), [] (int) { return 0.8f; }, "disabled and bypassed");

    // The crossover block counts here too: it still carries some of the plug-in's signal, yet it
    // leaves the meters at zero.
    for (auto* m : { &in0, &in1, &out0, &out1 })
        EXPECT_EQ (m->getLevel(), 0.0f);

    // The meters are locals declared after the container and are destroyed before it, so the
    // container must let go of its pointers first.
    gain->clearMeters();
    gain->releaseResources();
}

// Both gains change before the same block, so the expected curve is the product of two ramps, one
// rising from 1 to 2 and one falling from 1 to 0.5.
TEST_P (PluginContainerTest, GainsRampOverOneBlockThenHold)
{
    auto gain = makeGain();
    ASSERT_NE (gain, nullptr);
    prepare (*gain);

    gain->setInputGain (2.0f, false);
    gain->setOutputGain (0.5f, false);

    const auto n = (float) blockSize;
    // At sample 32 the input gain is 1.5 and the output gain 0.75, which gives 1.125. A single
    // ramp from the old product to the new one would stay at 1.0 throughout and fail.
    expectBlock (processedBlock (*gain, 1.0f), [n] (int i) { return (1.0f + (float) i / n) * (1.0f - 0.5f * (float) i / n); }, "ramp");
    // Both targets are reached: 2.0 times 0.5 is 1.0.
    expectBlock (processedBlock (*gain, 1.0f), [] (int) { return 1.0f; }, "held");

    gain->releaseResources();
}

// The MIDI meter reports what arrives at the input, so neither disabling nor muting hides it; only
// a block without events leaves it at zero.
TEST_P (PluginContainerTest, MidiActivityShowsEvenWhenDisabledOrMutedButNotForAnEmptyBlock)
{
    struct Case { const char* name; bool enabled; bool midiMuted; bool withEvent; float level; };

    for (auto c : { Case { "normal", true, false, true, 1.0f },
                    Case { "disabled", false, false, true, 1.0f },
                    Case { "midi muted", true, true, true, 1.0f },
                    Case { "no event", true, false, false, 0.0f } })
    {
        SCOPED_TRACE (c.name);
        auto echo = makeEcho();
        ASSERT_NE (echo, nullptr);
        prepare (*echo);

        // MIDI has a meter channel of its own, and the meter for it is added in the same way as
        // the meters for audio channels.
        TestMeter midiMeter (PluginContainer::midiMeterChannel);
        echo->addInputMeter (&midiMeter);
        echo->setProcessingEnabled (c.enabled, false);
        echo->setMidiMuted (c.midiMuted, false);

        juce::MidiBuffer midi;

        if (c.withEvent)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 3);

        auto block = constantBlock (2, 0.0f, blockSize);
        // The MIDI buffer is replaced in place: the same object carries the input in and the
        // container's output out.
        echo->processBlock (block, midi);
        EXPECT_EQ (midiMeter.getLevel(), c.level);

        if (c.midiMuted)
        {
            // The meter moved, but no note-on may leave a muted container.
            EXPECT_TRUE (notesOf (midi, true).isEmpty());
        }

        // The meter goes out of scope at the end of this pass, while the container would still
        // hold its address.
        echo->removeMeter (&midiMeter);
        echo->releaseResources();
    }
}

// The steps build on one another: a note is played and released with thru off, another is held
// with thru on, and switching thru off has to release that held one.
TEST_P (PluginContainerTest, MidiThruPassesTheInputInsteadOfThePluginsOutput)
{
    auto echo = makeEcho();
    ASSERT_NE (echo, nullptr);
    EXPECT_TRUE (echo->canReceiveMidi());
    EXPECT_TRUE (echo->canSendMidi());
    prepare (*echo);

    // Puts the given messages at sample 0 and returns the buffer as the container left it, so the
    // result is the output and not the input.
    auto run = [&] (std::initializer_list<juce::MidiMessage> in)
    {
        juce::MidiBuffer midi;

        for (auto& m : in)
            midi.addEvent (m, 0);

        auto block = constantBlock (2, 0.0f, blockSize);
        echo->processBlock (block, midi);
        return midi;
    };

    // Thru off: the plug-in's transposed notes leave.
    EXPECT_EQ (notesOf (run ({ juce::MidiMessage::noteOn (1, 60, 0.8f) }), true), juce::Array<int> { 60 + TestPluginPaths::defaultTranspose });
    // Ends note 60, so that nothing is still sounding when thru is switched on.
    run ({ juce::MidiMessage::noteOff (1, 60) });

    // Thru on: the processed input leaves, the plug-in's own output is dropped.
    echo->getMidiProperties().setMidiThru (true);
    // Note 62 leaves as 62. The plug-in's output would have been 62 plus the transposition, so the
    // two cannot be confused.
    EXPECT_EQ (notesOf (run ({ juce::MidiMessage::noteOn (1, 62, 0.8f) }), true), juce::Array<int> { 62 });

    // Thru switched off: that block's output is empty, and the held note is released
    // in the next one.
    echo->getMidiProperties().setMidiThru (false);
    // Even the note-on that arrives in the switching block is dropped from its output.
    EXPECT_TRUE (run ({ juce::MidiMessage::noteOn (1, 64, 0.8f) }).isEmpty());
    // This block has no input, so a note-off in the output can only come from the container
    // releasing what it let through earlier.
    EXPECT_FALSE (notesOf (run ({}), false).isEmpty());

    echo->releaseResources();
}

// The tree gets two groups, with the processing state first and the plug-in's parameters second.
TEST_P (PluginContainerTest, ParameterTreeOffersTheProcessingStateAndAtMost150PluginParameters)
{
    auto gain = makeGain();
    ASSERT_NE (gain, nullptr);
    ASSERT_GE (gain->getPlugin()->getParameters().size(), TestPluginPaths::gainParameters);

    juce::ValueTree tree ("Root");
    gain->fillParameterTree (tree);
    ASSERT_EQ (tree.getNumChildren(), 2);

    const auto parameters = tree.getChild (1);
    EXPECT_EQ (parameters.getProperty ("ctrl_ParameterName").toString(), "Plugin Parameters");
    // The group node carries -1, which is no parameter index; its children carry the real ones.
    EXPECT_EQ ((int) parameters.getProperty ("ctrl_ParameterId"), -1);
    // The number of children is the container's limit and not the plug-in's parameter count, which
    // may be larger.
    ASSERT_EQ (parameters.getNumChildren(), PluginContainer::maxControllableParameters);
    EXPECT_EQ (parameters.getChild (0).getProperty ("ctrl_ParameterName").toString(), "Gain");
    // Ids are the plug-in's parameter indices starting at 0, so the last of 150 children has id
    // 149.
    EXPECT_EQ ((int) parameters.getChild (149).getProperty ("ctrl_ParameterId"), 149);
    EXPECT_EQ (parameters.getChild (149).getProperty ("ctrl_ParameterName").toString(), "Param 149");
}

TEST_P (PluginContainerTest, ControlsDriveThePluginsParametersAndItsChangesComeBackAsFeedback)
{
    auto gain = makeGain();
    ASSERT_NE (gain, nullptr);

    PassMapping mapping;
    // A small id is the plug-in's own parameter index. The value is read back both from the
    // plug-in and through the container, so the two cannot disagree unnoticed.
    EXPECT_TRUE (gain->setParameterFromControl (5, 0.25f, mapping));
    EXPECT_FLOAT_EQ (pluginParameter (*gain, 5), 0.25f);
    EXPECT_FLOAT_EQ (gain->getParameterValue (5), 0.25f);

    // Ids from 0x3000 up are the processing state.
    EXPECT_TRUE (gain->setParameterFromControl (QvProcessorBase::audioMuteId, 1.0f, mapping));
    // The mapping turns 1.0 into "on" because it is above 0.5, and reading the same id back gives
    // 1.0.
    EXPECT_TRUE (gain->isAudioMuted());
    EXPECT_EQ (gain->getParameterValue (QvProcessorBase::audioMuteId), 1.0f);

    FakeAssignment assignment;
    gain->addAssignment (&assignment);
    // Unlike setValue, this tells the parameter's listeners, as an edit in the plug-in's own
    // window does.
    gain->getPlugin()->getParameters()[3]->setValueNotifyingHost (0.75f);
    // Feedback is not sent from within the call above, so the test lets messages run until the
    // assignment has received something.
    ASSERT_TRUE (dispatchUntil ([&] { return ! assignment.sent.empty(); }));
    EXPECT_EQ (assignment.sent.front().first, 3);
    EXPECT_NEAR (assignment.sent.front().second, 0.75f, 1.0e-6f);
    // The assignment is a local that is destroyed before the container, so it must be taken off
    // first.
    gain->removeAssignment (&assignment);

    const auto description = gain->getPluginDescription();
    // The type id is built from the plug-in's unique id, so two instances of one plug-in have the
    // same.
    EXPECT_EQ (gain->getControllableTypeId(), "plugin-UID" + juce::String (description.uniqueId));
}

TEST_P (PluginContainerTest, NamesAndDescriptionText)
{
    auto latency = makeLatency();
    ASSERT_NE (latency, nullptr);
    const auto description = latency->getPluginDescription();

    // Until a name is set, the plug-in's descriptive name serves as both the short and the full
    // name.
    EXPECT_EQ (latency->getName(), description.descriptiveName);
    EXPECT_EQ (latency->getFullName(), description.descriptiveName);
    EXPECT_EQ (latency->getPluginIdentifierString(), description.createIdentifierString());

    // "Corvane Tests" is longer than 10 characters; no sample rate yet, so no latency.
    EXPECT_EQ (juce::String (TestPluginPaths::manufacturer), description.manufacturerName);
    EXPECT_EQ (latency->getDescriptionText(), description.descriptiveName + " by Corvane Te..");

    prepare (*latency);   // 64 samples at 48 kHz
    // 64 / 48000 is 1.333 ms, shown with one decimal.
    EXPECT_EQ (latency->getDescriptionText(), description.descriptiveName + " by Corvane Te.. Latency: 1.3ms");
    latency->releaseResources();

    latency->setName ("Delay", false);
    EXPECT_EQ (latency->getName(), "Delay");

    FakeChain chain;
    latency->setParentChain (&chain);
    // Only the full name gains the chain's prefix; getName would still give "Delay".
    EXPECT_EQ (latency->getFullName(), "Chain A - Delay");
}

// Inside a chain the plug-in is no separate node of the graph, so it reports no audio or MIDI
// connections and loses the two menu items with ids 4 and 3.
TEST_P (PluginContainerTest, AChainMemberOffersNoConnectionPointsAndNoInsertItems)
{
    auto echo = makeEcho();
    ASSERT_NE (echo, nullptr);
    FakeChain chain;

    struct Case { const char* name; bool inChain; std::vector<int> items; const char* removeText; };

    // The ids are compared in order as well as in content. Removal, id 2, comes last in both
    // menus, and its text names the place the plug-in is removed from.
    for (auto c : { Case { "graph node", false, { 1, 4, 3, 5, 6, 2 }, "Remove plugin from project" },
                    Case { "chain member", true, { 1, 5, 6, 2 }, "Remove plugin from chain" } })
    {
        SCOPED_TRACE (c.name);
        // The same container is moved into the chain in the second pass, so its answers have to
        // follow the current parent and cannot be fixed at construction.
        echo->setParentChain (c.inChain ? &chain : nullptr);

        EXPECT_EQ (echo->hasAudioInputs(), ! c.inChain);
        EXPECT_EQ (echo->hasAudioOutputs(), ! c.inChain);
        EXPECT_EQ (echo->canReceiveMidi(), ! c.inChain);
        EXPECT_EQ (echo->canSendMidi(), ! c.inChain);

        const auto items = echo->getPluginMenuItems();
        std::vector<int> ids;

        for (auto& item : items)
            ids.push_back (item.id);

        EXPECT_EQ (ids, c.items);
        EXPECT_EQ (items.getLast().text, c.removeText);
    }

    // The container does not build a window itself: it passes the request to the environment,
    // which records who asked.
    echo->showPluginMenu (nullptr);
    ASSERT_EQ (environment.menusShown.size(), 1u);
    EXPECT_EQ (environment.menusShown[0].first, echo.get());
}

// Nine channels is the upper limit. A plug-in that takes fewer keeps what it accepts, which for
// the gain plug-in is stereo.
TEST_P (PluginContainerTest, MainBusesAreWidenedToWhatThePluginTakesUpToNine)
{
    auto gain = makeGain();
    ASSERT_NE (gain, nullptr);
    const auto gainMax = gain->getMaxSupportedChannels (true);
    EXPECT_LE (gainMax, 2);
    EXPECT_EQ (gain->getTotalNumInputChannels(), 2);   // a refused widening leaves stereo
    EXPECT_EQ (gain->getTotalNumOutputChannels(), 2);

    auto buses = makeContainer (TestPluginPaths::busesVst3, TestPluginPaths::busesVst);
    ASSERT_NE (buses, nullptr);
    const auto inMax = buses->getMaxSupportedChannels (true);
    const auto outMax = buses->getMaxSupportedChannels (false);
    EXPECT_LE (inMax, 9);

    // Only the VST3 form is held to exactly nine; for VST2 the limit alone is checked.
    if (GetParam().isVst3)
    {
        EXPECT_EQ (inMax, 9);
        EXPECT_EQ (outMax, 9);
        EXPECT_EQ (buses->getChannelCountOfBus (true, 0), 9);
        EXPECT_EQ (buses->getChannelCountOfBus (false, 0), 9);
        // The plug-in's own bus must have been widened too, or the buffer handed over would not
        // match what it expects.
        EXPECT_EQ (buses->getPlugin()->getChannelCountOfBus (true, 0), 9);
    }

    // Explicit changes: the plug-in first, never above 9.
    {
        // Declared before the listener, which writes into it and therefore must not outlive it.
        juce::StringArray calls;
        RecordingListener listener (calls);
        buses->addProcessorListener (&listener);

        // Ten is over the limit, so the request is ignored and no listener hears of it.
        buses->setMainBusChannels (10, true);
        EXPECT_TRUE (calls.isEmpty());

        const auto before = buses->getChannelCountOfBus (true, 0);
        // Asking for the count that is already set also stays silent.
        buses->setMainBusChannels (before, true);
        EXPECT_TRUE (calls.isEmpty());

        if (GetParam().isVst3)
        {
            // Narrowing from nine to four changes the container and the plug-in together and is
            // reported to listeners.
            buses->setMainBusChannels (4, true);
            EXPECT_EQ (buses->getChannelCountOfBus (true, 0), 4);
            EXPECT_EQ (buses->getPlugin()->getChannelCountOfBus (true, 0), 4);
            EXPECT_TRUE (calls.contains ("channelsChanged"));
        }

        // The listener lives only in this inner scope, while the container lives on.
        buses->removeProcessorListener (&listener);
    }
}

TEST_P (PluginContainerTest, BusChangesAndLayoutsGoThroughThePlugin)
{
    auto gain = makeGain();
    ASSERT_NE (gain, nullptr);
    auto* plugin = gain->getPlugin();

    // The hosted plug-in has a fixed number of buses: both sides stay as they were.
    EXPECT_FALSE (gain->addBus (true));
    EXPECT_FALSE (gain->removeBus (false));
    // Container and plug-in are both counted: a bus added or removed on one side alone would leave
    // their layouts out of step.
    EXPECT_EQ (gain->getBusCount (true), 1);
    EXPECT_EQ (plugin->getBusCount (true), 1);
    EXPECT_EQ (gain->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBusCount (false), 1);

    const auto current = gain->getBusesLayout();
    EXPECT_TRUE (gain->checkBusesLayoutSupported (current));

    // One more input bus than the plug-in has is refused, whatever channels the bus carries.
    auto extraBus = current;
    extraBus.inputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_FALSE (gain->checkBusesLayoutSupported (extraBus));

    auto quad = current;
    quad.inputBuses.getReference (0) = juce::AudioChannelSet::quadraphonic();
    // Whether four channels are possible is the plug-in's decision, so the expected answer is
    // taken from it and not written down.
    EXPECT_EQ (gain->checkBusesLayoutSupported (quad), plugin->checkBusesLayoutSupported (quad));

    juce::AudioPlayHead* noPlayHead = nullptr;
    struct StillPlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override   { return PositionInfo(); }
    } playHead;

    // The container has to pass the play head on, since the plug-in asks its own play head for the
    // position.
    gain->setPlayHead (&playHead);
    EXPECT_EQ (gain->getPlayHead(), &playHead);
    EXPECT_EQ (plugin->getPlayHead(), &playHead);
    // Cleared before the local play head goes out of scope, since the container lives longer.
    gain->setPlayHead (noPlayHead);
    EXPECT_EQ (gain->getPlayHead(), nullptr);
}

// Sets values that differ from a new container's, saves them, checks the written tree node by
// node, then loads that tree into a second instance and compares. Reading alone would miss a
// setting that is stored but never restored.
TEST_P (PluginContainerTest, PluginElementHoldsTheSettingsAndThePluginsState)
{
    auto gain = makeGain();
    ASSERT_NE (gain, nullptr);

    gain->setId (1234);
    gain->setName ("My Gain", false);
    gain->setBypassed (true, false);
    gain->setOutputGain (0.7f, false);
    // The program comes first and the single parameter after it, so the saved state is program 2
    // with parameter 7 at 0.9 on top.
    gain->setCurrentProgram (2);                 // "Quarter"
    setPluginParameter (*gain, 7, 0.9f);

    juce::ValueTree storedSnapshots (IDs::PluginSnapshotList);
    juce::ValueTree stored (IDs::PluginSnapshot);
    stored.setProperty (IDs::name, "Stored", nullptr);
    stored.setProperty (IDs::uId, 77, nullptr);
    // The stored snapshot carries this plug-in's own identifier, which the compatibility check at
    // the end of the test relies on.
    stored.setProperty (IDs::pluginTypeId, gain->getPluginIdentifierString(), nullptr);
    storedSnapshots.appendChild (stored, nullptr);
    gain->getSnapshotList().loadFromTree (storedSnapshots, true);

    juce::ValueTree element (IDs::Plugin);
    gain->saveToTree (element);

    EXPECT_EQ (element[IDs::pluginTypeId].toString(), gain->getPluginIdentifierString());
    EXPECT_EQ (element[IDs::pluginTypeName].toString(), gain->getPluginDescription().descriptiveName);
    EXPECT_EQ ((juce::int64) element[IDs::pluginUid], 1234);
    EXPECT_EQ (element[IDs::pluginName].toString(), "My Gain");
    // The container's settings come first and the plug-in's state second; the checks below fetch
    // them by position.
    ASSERT_EQ (element.getNumChildren(), 2);

    const auto settings = element.getChild (0);
    EXPECT_EQ (settings.getType().toString(), "ProcessorSettingsContainer");
    EXPECT_EQ (settings[IDs::name].toString(), "My Gain");
    EXPECT_EQ ((juce::int64) settings[IDs::id], 1234);
    const auto state = settings.getChildWithName (IDs::processorState);
    // Bypass does not clear the enabled flag: both are stored as true, side by side.
    EXPECT_TRUE ((bool) state[IDs::enabled]);
    EXPECT_TRUE ((bool) state[IDs::bypassed]);
    EXPECT_FALSE ((bool) state[IDs::isolate]);
    EXPECT_NEAR ((double) state[IDs::outputGain], 0.7, 1.0e-6);
    EXPECT_TRUE (settings.getChildWithName (IDs::midi).isValid());

    // The inner element has the same type as the outer one, so the two can only be told apart by
    // where they stand.
    const auto inner = element.getChild (1);
    EXPECT_EQ (inner.getType(), IDs::Plugin);
    const auto snapshot = inner.getChildWithName (IDs::PluginSnapshot);
    ASSERT_TRUE (snapshot.isValid());
    EXPECT_EQ (snapshot[IDs::pluginTypeId].toString(), gain->getPluginIdentifierString());
    EXPECT_EQ ((int) snapshot[IDs::loadedPreset], 2);
    // One property per parameter, for all of them: the limit of 150 applies to the parameter tree
    // for controls and not to what is stored.
    EXPECT_EQ (snapshot.getChildWithName (IDs::parameters).getNumProperties(), gain->getPlugin()->getParameters().size());
    // The property name is "P" followed by the parameter's index.
    EXPECT_NEAR ((double) snapshot.getChildWithName (IDs::parameters)["P7"], 0.9, 1.0e-6);
    const auto list = inner.getChildWithName (IDs::PluginSnapshotList);
    ASSERT_EQ (list.getNumChildren(), 1);
    EXPECT_EQ (list.getChild (0)[IDs::name].toString(), "Stored");

    // Fatal, because the next line dereferences the pointer.
    ASSERT_NE (snapshot[IDs::chunkData].getBinaryData(), nullptr);
    EXPECT_GT (snapshot[IDs::chunkData].getBinaryData()->getSize(), 0u);

    // Read back into a new instance of the same plug-in, as a project load does.
    auto copy = makeGain();
    ASSERT_NE (copy, nullptr);
    PluginSettingsContainer restored;
    // Loading only fills the settings object. The new instance is changed in the separate step
    // after it.
    restored.loadPluginFromTree (element);
    restored.restoreTo (*copy, true);

    EXPECT_EQ (copy->getId(), 1234u);
    EXPECT_EQ (copy->getName(), "My Gain");
    EXPECT_TRUE (copy->isBypassed());
    EXPECT_NEAR (copy->getOutputGain(), 0.7f, 1.0e-6f);
    EXPECT_EQ (copy->getCurrentProgram(), 2);
    EXPECT_NEAR (pluginParameter (*copy, 7), 0.9f, 1.0e-6f);

    // Every parameter as the original had it (a VST3 program change reaches the
    // parameters only in processing, so the program alone says little here).
    for (int i = 0; i < TestPluginPaths::gainParameters; ++i)
        ASSERT_NEAR (pluginParameter (*copy, i), pluginParameter (*gain, i), 1.0e-6f) << "parameter " << i;

    // Compatibility is judged against a given plug-in, so it is brought up to date for the copy
    // before it is asked.
    copy->getSnapshotList().updateCompatibility (*copy);
    ASSERT_EQ (copy->getSnapshotList().getNumSnapshots(), 1);
    EXPECT_TRUE (copy->getSnapshotList().isCompatible (0));
    EXPECT_EQ ((int) copy->getSnapshotList().getSnapshotTree (0)[IDs::uId], 77);
}

// A latency change starts inside the plug-in and has to arrive in three places: the container's
// own latency, the parent chain and the container's listeners.
TEST_P (PluginContainerTest, LatencyChangesOfThePluginReachTheContainerAndItsChain)
{
    auto latency = makeLatency();
    ASSERT_NE (latency, nullptr);
    prepare (*latency);

    FakeChain chain;
    latency->setParentChain (&chain);
    juce::StringArray calls;
    RecordingListener listener (calls);
    latency->addProcessorListener (&listener);

    // The parameter runs from 0 to 1 over the whole latency range, so this fraction asks for 128
    // samples, double the 64 the plug-in starts with.
    latency->getPlugin()->getParameters()[0]->setValue (128.0f / (float) TestPluginPaths::maxLatencySamples);

    juce::MidiBuffer midi;
    EXPECT_TRUE (dispatchUntil ([&]
    {
        // Each poll processes another block, because the plug-in takes up the new parameter value
        // while processing; the report then needs the messages that run between polls.
        auto block = constantBlock (2, 0.0f, blockSize);
        latency->processBlock (block, midi);
        return latency->getLatencySamples() == 128;
    }));

    EXPECT_EQ (latency->getPluginLatency(), 128);
    // At least one, since how often the plug-in reports a single change is up to its format.
    EXPECT_GE (chain.latencyUpdates, 1);
    EXPECT_TRUE (calls.contains ("processorChanged"));

    latency->removeProcessorListener (&listener);
    latency->releaseResources();
}

// The plug-in may allocate by itself, so the container is not held to zero: it may not exceed what
// the plug-in alone does with the same blocks.
TEST_P (PluginContainerTest, ProcessBlockAllocatesNothingBeyondWhatThePluginDoes)
{
    auto echo = makeEcho();
    ASSERT_NE (echo, nullptr);
    prepare (*echo);
    // Thru makes the container keep a copy of the incoming MIDI, which is the step most likely to
    // allocate.
    echo->getMidiProperties().setMidiThru (true);

    TestMeter in0 (0), midiMeter (PluginContainer::midiMeterChannel);
    echo->addInputMeter (&in0);
    echo->addInputMeter (&midiMeter);

    // Buffer and MIDI storage are made once, outside the counted loops, so that refilling them
    // does not add to either count.
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    // Thru is on, so the block's MIDI is copied each time; the copy must reuse the
    // storage reserved in prepareToPlay.
    auto runBlocks = [&] (juce::AudioProcessor& processor, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            block.clear();
            block.setSample (0, 0, 0.5f);
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 1);
            // The note ends in the block it begins in, so no held notes pile up over the run and
            // change the amount of work.
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), 20);
            processor.processBlock (block, midi);
        }
    };

    // Plain integers are enough here: the thread writes them and the test reads them only after
    // joining it.
    std::int64_t pluginAlone = 0, container = 0;

    std::thread audio ([&]
    {
        // Whatever is allocated once, on the first blocks, happens here and stays out of the
        // counts.
        runBlocks (*echo, 8);   // warm-up
        runBlocks (*echo->getPlugin(), 8);

        AllocationCounter::reset();
        {
            AllocationCounter::ScopedCounting counting;
            // The baseline: the same sixteen blocks sent straight to the plug-in.
            runBlocks (*echo->getPlugin(), 16);
        }
        pluginAlone = AllocationCounter::getCount();

        AllocationCounter::reset();
        {
            AllocationCounter::ScopedCounting counting;
            // This count includes the plug-in's own allocations, as the container calls the
            // plug-in, hence the comparison with the baseline.
            runBlocks (*echo, 16);
        }
        container = AllocationCounter::getCount();
    });
    audio.join();

    EXPECT_LE (container, pluginAlone);
    // Shows that the metering really ran in the blocks sent through the container.
    EXPECT_EQ (midiMeter.getLevel(), 1.0f);

    echo->clearMeters();
    echo->releaseResources();
}

// Checks the measuring tool itself: other tests can rely on the probe only if it keeps instances
// apart and tells which thread asked for a state.
TEST_P (PluginContainerTest, TheStatePluginCountsEachInstancesStateRequestsAndThoseOnItsProcessingThread)
{
    StatePluginProbe probe (GetParam().isVst3);
    ASSERT_TRUE (probe.isValid());

    auto first = makeState(), second = makeState();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    const auto one = StatePluginProbe::instanceOf (*first->getPlugin());
    const auto two = StatePluginProbe::instanceOf (*second->getPlugin());
    ASSERT_GT (one, 0);
    ASSERT_GT (two, 0);
    ASSERT_NE (one, two);

    // Loading may already have asked for a state, so the checks compare with these starting values
    // and not with zero.
    const auto firstBefore = probe.requests (one), secondBefore = probe.requests (two);
    juce::MemoryBlock state;
    first->getPlugin()->getStateInformation (state);
    EXPECT_EQ (probe.requests (one), firstBefore + 1);
    EXPECT_EQ (probe.requests (two), secondBefore);
    EXPECT_EQ (probe.requestsOnProcessingThread (one), 0);

    // Asked on a thread that has processed it: counted as such. (The framework's VST3
    // hosting takes the message thread's lock for it, so that one keeps running.)
    prepare (*first);
    // Atomic because the processing thread sets it while this thread keeps reading it.
    std::atomic<bool> done { false };
    std::thread processing ([&]
    {
        auto block = constantBlock (2, 0.5f, blockSize);
        juce::MidiBuffer midi;
        // Processing a block first is what makes this thread count as a processing thread of the
        // instance.
        first->processBlock (block, midi);
        juce::MemoryBlock there;
        first->getPlugin()->getStateInformation (there);
        done = true;
    });
    // Messages must keep running until the thread is done. Joining at once would block the message
    // thread while the state request waits for its lock, and neither would get on.
    EXPECT_TRUE (dispatchUntil ([&] { return done.load(); }));
    processing.join();
    EXPECT_EQ (probe.requests (one), firstBefore + 2);
    // Of the two requests made here, only the one from the processing thread is counted.
    EXPECT_EQ (probe.requestsOnProcessingThread (one), 1);
    EXPECT_EQ (probe.requestsOnProcessingThread (two), 0);
    // An instance number of -1 asks for the sum over all instances, which can include others than
    // these two.
    EXPECT_GE (probe.requests (-1), probe.requests (one) + probe.requests (two));
    first->releaseResources();
}

TEST_P (PluginContainerTest, TheStatePluginsStateHasTheSizeAskedAndMovesOnlyWhileMoving)
{
    auto plugin = makeState();
    ASSERT_NE (plugin, nullptr);
    prepare (*plugin);

    // The formats wrap the plug-in's bytes (the VST3 form as base64 text).
    for (auto kb : { 0, 10, 100, 1024 })
    {
        SCOPED_TRACE (kb);
        // The parameter runs from 0 to 1, so the wanted size in kB is divided by the largest one.
        setPluginParameter (*plugin, TestPluginPaths::stateKbParameter, (float) kb / (float) TestPluginPaths::stateMaxKb);
        // A new parameter value reaches the plug-in's processing side with the blocks, so two are
        // played before the state is read.
        play (*plugin, 2);
        const auto size = stateOf (*plugin).getSize();
        EXPECT_GE (size, (size_t) kb * 1024);
        // Base64 needs four characters for three bytes; one and a half times the size plus 4096
        // leaves room for that and the wrapping. For 100 kB the accepted range is 102400 to 157696
        // bytes.
        EXPECT_LE (size, (size_t) kb * 1024 * 3 / 2 + 4096);
    }

    setPluginParameter (*plugin, TestPluginPaths::stateKbParameter, 1.0f / (float) TestPluginPaths::stateMaxKb);
    play (*plugin, 2);
    const auto still = stateOf (*plugin);
    play (*plugin, 20);
    // Twenty blocks of playing must not change a single byte while the movement is off; otherwise
    // a state comparison could not tell an edit from mere playing.
    EXPECT_EQ (stateOf (*plugin), still);

    setPluginParameter (*plugin, TestPluginPaths::stateMovingParameter, 1.0f);
    play (*plugin, 2);
    const auto moving = stateOf (*plugin);
    play (*plugin, 20);
    // The same twenty blocks, now with the movement on, have to change the bytes.
    EXPECT_NE (stateOf (*plugin), moving);

    // The meter: an output the host may not automate.
    auto* meter = plugin->getPlugin()->getParameters()[TestPluginPaths::stateMeterParameter];
    EXPECT_FALSE (meter->isAutomatable());

    plugin->releaseResources();
}

// The edits a plug-in makes without a word to the host: only its bytes tell them.
TEST_P (PluginContainerTest, TheStatePluginsSilentEditAndDriftMoveItsBytesWithNothingReported)
{
    StatePluginProbe probe (GetParam().isVst3);
    ASSERT_TRUE (probe.isValid());
    auto plugin = makeState();
    ASSERT_NE (plugin, nullptr);
    prepare (*plugin);
    const auto instance = StatePluginProbe::instanceOf (*plugin->getPlugin());

    play (*plugin, 2);
    // The condition is never true, so this simply lets messages run for 100 ms. Reports left over
    // from loading and preparing arrive before the count is noted.
    TestWait::pumpUntil ([] { return false; }, 100);
    const auto count = plugin->getStateChangeCount();
    const auto meter = pluginParameter (*plugin, TestPluginPaths::stateMeterParameter);
    const auto still = stateOf (*plugin);

    EXPECT_EQ (probe.silentValue (instance), 0);
    // A negative value is refused. -1 is also what the probe answers for an instance that is gone,
    // as the end of the test shows.
    EXPECT_FALSE (probe.silentEdit (instance, -1));
    ASSERT_TRUE (probe.silentEdit (instance, 7));
    EXPECT_EQ (probe.silentValue (instance), 7);
    const auto edited = stateOf (*plugin);
    EXPECT_NE (edited, still);

    // Drift: the bytes move every block, the meter stays.
    ASSERT_TRUE (probe.setSilentDrift (instance, true));
    play (*plugin, 2);
    const auto drifting = stateOf (*plugin);
    play (*plugin, 20);
    EXPECT_NE (stateOf (*plugin), drifting);
    // With the meter still, the drift shows in no parameter that the host could watch.
    EXPECT_EQ (pluginParameter (*plugin, TestPluginPaths::stateMeterParameter), meter);

    ASSERT_TRUE (probe.setSilentDrift (instance, false));
    // Lets the plug-in take up the end of the drift before the bytes used for the comparison are
    // read.
    play (*plugin, 2);
    const auto stopped = stateOf (*plugin);
    play (*plugin, 20);
    EXPECT_EQ (stateOf (*plugin), stopped);

    // what the plug-in reports comes on its own time: give it a while
    TestWait::pumpUntil ([] { return false; }, 150);
    // Neither the silent edit nor the drift was counted, although both changed the bytes.
    EXPECT_EQ (plugin->getStateChangeCount(), count);

    // An instance that is gone answers nothing.
    plugin->releaseResources();
    // Destroying the container destroys the plug-in too. The probe is given only a number, so it
    // can still be asked afterwards.
    plugin.reset();
    EXPECT_EQ (probe.silentValue (instance), -1);
    EXPECT_FALSE (probe.silentEdit (instance, 1));
}

// What a reopened show holds of the unreported parts travels with the state.
TEST_P (PluginContainerTest, TheStatePluginsSilentValueAndHiddenValueGoWithItsState)
{
    StatePluginProbe probe (GetParam().isVst3);
    ASSERT_TRUE (probe.isValid());
    auto first = makeState(), second = makeState();
    ASSERT_TRUE (first != nullptr && second != nullptr);
    const auto one = StatePluginProbe::instanceOf (*first->getPlugin());
    const auto two = StatePluginProbe::instanceOf (*second->getPlugin());

    ASSERT_TRUE (probe.silentEdit (one, 12));
    ASSERT_TRUE (probe.editHidden (one, 0.25f));
    // The hidden value arrives some time after the edit, so it is polled while messages run. 0.25
    // is exact in floating point, which allows the plain comparison.
    EXPECT_TRUE (dispatchUntil ([&] { return probe.hiddenValue (one) == 0.25f; }));
    // Confirms that the edit reached only the first instance; otherwise the restore below would
    // prove nothing.
    EXPECT_FLOAT_EQ (probe.hiddenValue (two), 0.0f);

    juce::MemoryBlock state;
    first->getPlugin()->getStateInformation (state);
    const auto setsBefore = probe.stateSets (two);
    // Set through the container, which has to hand the state on to its plug-in exactly once.
    second->setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_EQ (probe.stateSets (two), setsBefore + 1);
    EXPECT_EQ (probe.silentValue (two), 12);
    EXPECT_FLOAT_EQ (probe.hiddenValue (two), 0.25f);
    // The instance number is not taken from the state: the second plug-in keeps its own after
    // loading the first one's bytes.
    EXPECT_EQ (StatePluginProbe::instanceOf (*second->getPlugin()), two);
}

// Only what the format marks read-only is an output, left out of the change count and of
// what a stored tree's comparison weighs; every writable parameter is a control.
TEST_P (PluginContainerTest, AWritableParameterIsAnEditAutomatableOrNotAndOnlyAReadOnlyOneIsNot)
{
    StatePluginProbe probe (GetParam().isVst3);
    ASSERT_TRUE (probe.isValid());
    auto plugin = makeState();
    ASSERT_NE (plugin, nullptr);
    prepare (*plugin);
    const auto instance = StatePluginProbe::instanceOf (*plugin->getPlugin());
    // The type identifier alone is enough to ask whether a parameter is an output, without having
    // the instance at hand.
    const auto typeId = plugin->getPluginIdentifierString();
    // VST2 has no read-only mark: there the meter is a parameter like the others.
    const bool marksReadOnly = GetParam().isVst3;

    struct Kind { const char* name; int index; bool output; };

    for (const auto& k : { Kind { "Level", TestPluginPaths::stateLevelParameter, false },
                           Kind { "State kB", TestPluginPaths::stateKbParameter, false },
                           Kind { "Moving", TestPluginPaths::stateMovingParameter, false },
                           Kind { "Meter", TestPluginPaths::stateMeterParameter, marksReadOnly },
                           Kind { "Instance", TestPluginPaths::stateInstanceParameter, marksReadOnly },
                           Kind { "Hidden", TestPluginPaths::stateHiddenParameter, false } })
    {
        SCOPED_TRACE (k.name);
        // Checking the name first ties each index constant to the parameter meant, so that a
        // shifted index is not mistaken for a wrong answer.
        EXPECT_EQ (plugin->getPlugin()->getParameters()[k.index]->getName (64), k.name);
        EXPECT_EQ (plugin->isEditableParameter (k.index), ! k.output);
        // The answer by type identifier has to agree with the one the instance gives.
        EXPECT_EQ (PluginContainer::isOutputParameterOf (typeId, k.index), k.output);
    }

    // Hidden may not be automated, yet the table above expects it to be editable: being closed to
    // automation does not make a parameter an output.
    EXPECT_FALSE (plugin->getPlugin()->getParameters()[TestPluginPaths::stateHiddenParameter]->isAutomatable());

    auto* hostsHidden = plugin->getPlugin()->getParameters()[TestPluginPaths::stateHiddenParameter];
    PassMapping learnt;

    // Each case sets one parameter by a different route and says whether the change count has to
    // move for it.
    struct Case
    {
        const char* what;
        int index;
        std::function<void (float)> act;
        bool counts;
    };

    const Case cases[] =
    {
        { "Hidden from the plug-in's own editor", TestPluginPaths::stateHiddenParameter,
          [&] (float v) { probe.editHidden (instance, v); }, true },
        { "Hidden from a generic editor of the host", TestPluginPaths::stateHiddenParameter, [&] (float v)
          {
              // A gesture around the change, as a host's slider makes when it is dragged.
              hostsHidden->beginChangeGesture();
              hostsHidden->setValueNotifyingHost (v);
              hostsHidden->endChangeGesture();
          }, true },
        { "Hidden by index", TestPluginPaths::stateHiddenParameter,
          [&] (float v) { plugin->setParameter (TestPluginPaths::stateHiddenParameter, v); }, true },
        { "Hidden by a MIDI-learned control", TestPluginPaths::stateHiddenParameter,
          [&] (float v) { plugin->setParameterFromControl (TestPluginPaths::stateHiddenParameter, v, learnt); }, true },
        { "the meter by a MIDI-learned control", TestPluginPaths::stateMeterParameter,
          [&] (float v) { plugin->setParameterFromControl (TestPluginPaths::stateMeterParameter, v, learnt); }, ! marksReadOnly },
    };

    float value = 0.1f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Gives each case a new value, 0.225 for the first and 0.725 for the fifth, so that every
        // action is a real change and stays within 0 to 1.
        value += 0.125f;
        // Both starting points are taken before the action, since some routes may change the count
        // at once.
        const auto before = plugin->getStateChangeCount();
        const auto bytesBefore = stateOf (*plugin);
        c.act (value);

        // It plays meanwhile, as a show does.
        const auto playUntil = [&] (std::function<bool()> condition, int ms)
        {
            // Each poll processes a block before it looks at the condition, so a change that needs
            // both audio and messages can get through.
            return TestWait::pumpUntil ([&] { processedBlock (*plugin, 0.25f); return condition(); }, ms);
        };

        if (c.counts)
            EXPECT_TRUE (playUntil ([&] { return plugin->getStateChangeCount() != before; }, 5000));
        else
        {
            // That nothing happens cannot be waited for, so the full 150 ms are played before the
            // count is compared.
            playUntil ([] { return false; }, 150);
            EXPECT_EQ (plugin->getStateChangeCount(), before);
        }

        // The plug-in holds the value, and its stored state moved with it.
        if (c.index == TestPluginPaths::stateHiddenParameter)
        {
            // Waits for the value inside the plug-in, which may arrive later than the count; the
            // tolerance allows for rounding on the way.
            EXPECT_TRUE (playUntil ([&] { return std::abs (probe.hiddenValue (instance) - value) < 1.0e-6f; }, 5000));
            EXPECT_NE (stateOf (*plugin), bytesBefore);
        }
    }

    plugin->releaseResources();
}

// The count tells whether the plug-in's state may have changed since it was last looked at. Each
// case does one thing and checks that the count moves or stays; a recall made by a running show
// stays uncounted.
TEST_P (PluginContainerTest, TheStateChangeCountMovesForEditsProgramsStatesAndRecallsButNotForReadOnlyMetersOrLatency)
{
    auto plugin = makeState();
    ASSERT_NE (plugin, nullptr);
    prepare (*plugin);
    auto& instance = *plugin->getPlugin();
    const auto& parameters = instance.getParameters();

    // Set past the container, as a plug-in's own editor thread might: not counted here.
    parameters[TestPluginPaths::stateMovingParameter]->setValue (1.0f);
    // Lets the plug-in take up the movement, so that its state and meter move in the playing case
    // below.
    play (*plugin, 4);
    // Reports from the setup have time to arrive here and cannot be taken for the effect of the
    // first case.
    TestWait::pumpUntil ([] { return false; }, 100);

    juce::MemoryBlock saved;
    instance.getStateInformation (saved);
    PluginSnapshot snapshot;
    // Taken once from the current state; the recall cases below all use this snapshot.
    ASSERT_TRUE (snapshot.updateFromPlugin (plugin.get(), false, nullptr));
    PassMapping mapping;

    struct Case
    {
        const char* what;
        std::function<void()> act;
        bool counts;
    };

    // The cases run in order on one plug-in, so each starts from what the one before left. Only
    // the change in the count matters, never its value.
    const Case cases[] =
    {
        { "the editor moves Level", [&] { parameters[TestPluginPaths::stateLevelParameter]->setValueNotifyingHost (0.8f); }, true },
        { "a controller moves Level", [&] { plugin->setParameterFromControl (TestPluginPaths::stateLevelParameter, 0.3f, mapping); }, true },
        // VST2 has no read-only mark: its meter is a parameter like any other.
        { "a controller moves the meter", [&] { plugin->setParameterFromControl (TestPluginPaths::stateMeterParameter, 0.3f, mapping); }, ! GetParam().isVst3 },
        { "the host sets a parameter", [&] { plugin->setParameter (TestPluginPaths::stateLevelParameter, 0.6f); }, true },
        { "a program is set", [&] { plugin->setCurrentProgram (0); }, true },
        { "a state is set", [&] { plugin->setStateInformation (saved.getData(), (int) saved.getSize()); }, true },
        { "a snapshot is recalled", [&] { snapshot.recallTo (plugin.get(), true, nullptr); }, true },
        { "a snapshot's parameters only", [&] { snapshot.recallTo (plugin.get(), false, nullptr); }, true },
        { "a cue recalls a snapshot", [&] { const ShowRun::Acting run; snapshot.recallTo (plugin.get(), true, nullptr); }, false },
        { "a cue fades towards a snapshot", [&]
          {
              // Stays alive for the whole step. The count has to hold still while it exists,
              // whereas the same kind of recall without it is expected to count.
              const ShowRun::Acting run;
              juce::Array<float> start, steps;

              for (int i = 0; i < parameters.size(); ++i)
              {
                  // Starts from the values the plug-in has now and gives every parameter a step of
                  // 0.01, so the call really moves parameters and the count has something to
                  // ignore.
                  start.add (parameters[i]->getValue());
                  steps.add (0.01f);
              }

              snapshot.stepParametersTowards (plugin.get(), start, steps, 1, 10);
          }, false },
        { "the plug-in plays with its meter moving", [&] { play (*plugin, 200); }, ! GetParam().isVst3 },
        { "the plug-in reports a new latency", [&] { instance.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withLatencyChanged (true)); }, false },
        { "the plug-in reports new parameter info", [&] { instance.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withParameterInfoChanged (true)); }, false },
        { "the plug-in reports an unsaved state", [&] { instance.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true)); }, true },
        { "the plug-in reports a new program", [&] { instance.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true)); }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Read anew for each case, so movement caused by earlier cases does not matter.
        const auto before = plugin->getStateChangeCount();
        c.act();

        if (c.counts)
        {
            // Some routes report through messages, so the count is polled and not read directly
            // after the action.
            EXPECT_TRUE (dispatchUntil ([&] { return plugin->getStateChangeCount() != before; }));
        }
        else
        {
            // what the plug-in reports comes on its own time: give it a while
            TestWait::pumpUntil ([] { return false; }, 150);
            EXPECT_EQ (plugin->getStateChangeCount(), before);
        }
    }

    // The meter did move while it played, seen by the host or not.
    juce::MemoryBlock before, after;
    instance.getStateInformation (before);
    play (*plugin, 10);
    instance.getStateInformation (after);
    // Guards the playing case: had the state stood still there, an unchanged count would mean
    // nothing.
    EXPECT_NE (before, after);

    plugin->releaseResources();
}

TEST_P (PluginContainerTest, WeakReferencesClearWhenTheContainerGoes)
{
    auto gain = makeGain();
    ASSERT_NE (gain, nullptr);
    // Taken while the container is alive. It does not own it, so the reset below really destroys
    // the container.
    juce::WeakReference<PluginContainer> reference (gain.get());
    EXPECT_EQ (reference.get(), gain.get());

    gain.reset();
    // The reference turns to null instead of keeping a stale address, which is what holders of
    // such references rely on.
    EXPECT_EQ (reference.get(), nullptr);
}

// Runs every test of the suite once as VST3 and once as VST2; formatName supplies the suffix that
// tells the two runs apart in the results.
INSTANTIATE_TEST_SUITE_P (Formats, PluginContainerTest, ::testing::Values (vst3, vst2), formatName);

#endif
