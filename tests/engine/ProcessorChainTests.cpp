// Signal chains run with the real test plug-ins of testplugins/ (VST3), loaded into
// plug-in containers as the plug-in manager does.

#include <gtest/gtest.h>

#include "common/AllocationCounter.h"
#include "common/TestPluginFormats.h"
#include "engine/ChainTestPlugins.h"
#include "engine/Identifiers.h"
#include "engine/PluginContainer.h"
#include "engine/ProcessorChain.h"
#include "engine/FakePluginEnvironment.h"
#include "engine/ProcessorTestDoubles.h"
#include "engine/TestBlocks.h"
#include "engine/TestMeter.h"
#include "engine/UserPrompts.h"

#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#if CORVANE_HAVE_TEST_PLUGINS

namespace
{
    using namespace ProcessorTestDoubles;
    using TestPluginFormats::dispatchUntil;
    using TestBlocks::constantBlock;
    using TestBlocks::notesOf;

    // At 48 kHz one millisecond is 48 samples and a block of 64 samples lasts a third more than a
    // millisecond. The expected values below rest on both numbers: 48000 / 64 is exactly 750
    // blocks, and a ramp over one block moves in steps of 1/64. Changing either constant means
    // working out those values again.
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 64;

    // One environment serves the whole test program. It is built on the first call and lives until
    // the program exits, so the address handed to containers and chains stays valid however a test
    // orders its locals. State left in it by one test is still there for the next.
    FakePluginEnvironment& environment()
    {
        static FakePluginEnvironment env;
        return env;
    }

    // Picks the hosting format from the file ending: a path ending in ".vst3" is loaded as VST3
    // and any other path as VST2. The instance is created for the test rate and block size and
    // then handed to a container, which takes ownership of it.
    std::unique_ptr<PluginContainer> loadPlugin (const char* path)
    {
        const auto& format = juce::String (path).endsWith (".vst3") ? TestPluginFormats::vst3 : TestPluginFormats::vst2;
        auto instance = TestPluginFormats::loadInstance (format.name, path, sampleRate, blockSize);

        // A plug-in that does not load gives a null container instead of a crash here. The tests
        // check for null before they use the result, so the failure is reported in the test that
        // asked for the plug-in.
        if (instance == nullptr)
            return {};

        return std::make_unique<PluginContainer> (std::move (instance), &environment());
    }

    // Loads a gain plug-in and sets its first parameter directly on the hosted instance, without
    // going through the container. The parameter value works as the linear factor: 0.5 turns a
    // constant 1.0 into 0.5, and 1.0 leaves the signal as it is.
    std::unique_ptr<PluginContainer> gainPlugin (float gain, const char* path = TestPluginPaths::gainVst3)
    {
        auto p = loadPlugin (path);

        if (p != nullptr)
            p->getPlugin()->getParameters()[0]->setValue (gain);

        return p;
    }

    // Loads the latency plug-in and asks it for a number of samples. The plug-in may take a moment
    // to report the new latency, so tests that depend on the figure poll for it with
    // dispatchUntil.
    std::unique_ptr<PluginContainer> latencyPlugin (int samples, const char* path = TestPluginPaths::latencyVst3)
    {
        auto p = loadPlugin (path);

        // Parameters take values from 0 to 1, so the sample count is divided by the longest
        // latency the plug-in offers and must not exceed it. Both sides are cast to float first;
        // an integer division would give 0 for every count below the maximum.
        if (p != nullptr)
            p->getPlugin()->getParameters()[0]->setValue ((float) samples / (float) TestPluginPaths::maxLatencySamples);

        return p;
    }

    // Returns a chain that is already prepared, so members inserted later join a running chain.
    // The test of the play head builds its chain by hand because it needs one that has not been
    // prepared yet.
    std::unique_ptr<ProcessorChain> makeChain()
    {
        auto chain = std::make_unique<ProcessorChain> (&environment(), nullptr, sampleRate, blockSize);
        chain->prepareToPlay (sampleRate, blockSize);
        return chain;
    }

    // Compares each sample of each channel with a function of the sample index, so one helper
    // covers constants and ramps. ASSERT_NEAR leaves this helper at the first mismatch, which
    // keeps the output to one message per block, but the calling test goes on after it.
    void expectBlock (const juce::AudioBuffer<float>& buffer, std::function<float (int)> expected)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_NEAR (buffer.getSample (ch, i), expected (i), 1.0e-5f) << "channel " << ch << " sample " << i;
    }

    // Returns the last sample of the left channel, the one nearest to the settled value. In a
    // block that still ramps it is not there yet: a ramp from 1.0 to 0.5 ends at 1 - 63/128, about
    // 0.508. Tests that switch something therefore run one block first and read the value from the
    // next.
    float processConstant (ProcessorChain& chain, float value)
    {
        auto buffer = constantBlock (2, value, blockSize);
        juce::MidiBuffer midi;
        chain.processBlock (buffer, midi);
        return buffer.getSample (0, blockSize - 1);
    }

    // The group alignment the chain manager does, over a list of its own.
    struct TestGroups : ProcessorChain::DelayGroups
    {
        // A chain calls this when its group has to be aligned again. The work is done by the chain
        // class itself, over the list below, so a chain that was not added to the list takes no
        // part in the alignment.
        void updateAdcGroupDelay (int group) override   { ProcessorChain::alignAdcGroup (chains, group); }
        // Plain pointers without ownership. A test adds its chains itself, and it declares the
        // groups object before the chains so that the groups are still there while the chains are
        // destroyed.
        juce::Array<ProcessorChain*> chains;
    };
}

//==============================================================================
TEST (ProcessorChain, EmptyChainRampsInputGainOverOneBlockAndMetersThePeakTimesTheTarget)
{
    auto chain = makeChain();
    TestMeter inputMeter (0), outputMeter (0);
    chain->addInputMeter (&inputMeter);
    chain->addOutputMeter (&outputMeter);
    // The gain is set after the chain was prepared, so it is reached by a ramp and not at once.
    // The ramp starts at the old gain of 1.0: sample 0 is 1.0, sample 32 is 0.75 and sample 63 is
    // about 0.508; 0.5 itself is first heard in the next block.
    chain->setInputGain (0.5f, false);

    auto buffer = constantBlock (2, 1.0f, blockSize);
    juce::MidiBuffer midi;
    chain->processBlock (buffer, midi);

    expectBlock (buffer, [] (int i) { return 1.0f + (float) i * (0.5f - 1.0f) / (float) blockSize; });
    // The input meter shows the block's peak times the gain the ramp is heading for, 1.0 * 0.5,
    // although the first sample still passed at full level. The output meter measures what
    // actually left the chain.
    EXPECT_FLOAT_EQ (inputMeter.getLevel(), 0.5f);
    EXPECT_FLOAT_EQ (outputMeter.getLevel(), 1.0f);   // the block's peak, at its first sample

    buffer = constantBlock (2, 1.0f, blockSize);
    chain->processBlock (buffer, midi);
    expectBlock (buffer, [] (int) { return 0.5f; });

    // The meters are declared after the chain and so are destroyed before it. They are taken out
    // here so that the chain is not left with pointers to meters that are gone.
    chain->removeMeter (&inputMeter);
    chain->removeMeter (&outputMeter);
}

TEST (ProcessorChain, RunsEnabledMembersInSeriesAndPassesOverDisabledOnes)
{
    auto chain = makeChain();
    auto first = gainPlugin (0.5f);
    auto second = gainPlugin (0.5f);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    // The chain takes ownership on insertion and leaves the unique_ptr empty, so the plain pointer
    // has to be taken before the move. It stays usable for as long as the chain holds the member.
    auto* secondPtr = second.get();

    // Index -1 appends, so the two members end up in the order in which they are inserted.
    chain->insertProcessor (std::move (first), -1);
    chain->insertProcessor (std::move (second), -1);
    EXPECT_EQ (chain->getNumProcessors(), 2);
    EXPECT_TRUE (secondPtr->isInChain());
    EXPECT_EQ (secondPtr->getParentChain(), chain.get());

    // Both members halve the signal in turn: 1.0 * 0.5 * 0.5 = 0.25. With the second one switched
    // off further down, the first alone leaves 0.5.
    EXPECT_NEAR (processConstant (*chain, 1.0f), 0.25f, 1.0e-5f);

    secondPtr->setProcessingEnabled (false, false);
    processConstant (*chain, 1.0f);   // the block that crosses over to the member's input
    EXPECT_NEAR (processConstant (*chain, 1.0f), 0.5f, 1.0e-5f);
}

TEST (ProcessorChain, EnableBypassAndMuteDecideWhatIsHeard)
{
    // The expected values show which setting wins. Enabled gives 0.5 * 0.5 * 0.5 = 0.125.
    // Bypassing an enabled chain drops the member but keeps both gains, 0.25. A disabled chain is
    // silent, yet disabled and bypassed together pass the input untouched at 1.0, without the
    // gains. Mute gives 0 in both of its rows, so it also wins over a bypass.
    struct Case { const char* name; bool enabled, bypassed, muted; float expected; };

    // Members halve the signal; the chain's gains are 0.5 in and 0.5 out.
    for (auto c : { Case { "enabled", true, false, false, 0.125f },
                    Case { "enabled bypassed", true, true, false, 0.25f },
                    Case { "disabled", false, false, false, 0.0f },
                    Case { "disabled bypassed", false, true, false, 1.0f },
                    Case { "muted", true, false, true, 0.0f },
                    Case { "muted bypassed", false, true, true, 0.0f } })
    {
        SCOPED_TRACE (c.name);
        auto chain = makeChain();
        auto member = gainPlugin (0.5f);
        ASSERT_NE (member, nullptr);
        chain->insertProcessor (std::move (member), 0);
        chain->setInputGain (0.5f, false);
        chain->setOutputGain (0.5f, false);
        processConstant (*chain, 1.0f);   // gains settle

        // The three switches are set between two blocks, so the next block sees them together. The
        // chain is built anew for each case, so no case inherits a fade or a switch from the one
        // before.
        chain->setProcessingEnabled (c.enabled, false);
        chain->setBypassed (c.bypassed, false);
        chain->setAudioMuted (c.muted, false);

        processConstant (*chain, 1.0f);   // the switch's own block fades
        EXPECT_NEAR (processConstant (*chain, 1.0f), c.expected, 1.0e-5f);
    }
}

// A mono-output member leaves the chain's second channel as it came; muting the member
// must silence that channel too, after a fade over exactly the channels it then clears,
// and bring both back with the same fade. (A switched-off member is passed over.)
TEST (ProcessorChain, AMutedMonoOutputMemberSilencesEveryChannelOfTheChainAfterItsFade)
{
    struct Case { const char* name; const char* path; int inputs; };

    for (auto c : { Case { "VST3, 2 in", TestPluginPaths::monoVst3, 2 },
                    Case { "VST2, 2 in", TestPluginPaths::monoVst, 2 },
                    Case { "VST3, 1 in", TestPluginPaths::monoVst3, 1 },
                    Case { "VST2, 1 in", TestPluginPaths::monoVst, 1 } })
    {
        SCOPED_TRACE (c.name);
        auto chain = makeChain();
        auto member = loadPlugin (c.path);
        ASSERT_NE (member, nullptr);
        // The input width is chosen before the member goes into the chain. The checks after it
        // make sure that the plug-in accepted the width and has one output; otherwise the rest of
        // the case would test something else.
        member->setMainBusChannels (c.inputs, true);
        ASSERT_EQ (member->getTotalNumInputChannels(), c.inputs);
        ASSERT_EQ (member->getTotalNumOutputChannels(), 1);
        auto* mono = member.get();
        chain->insertProcessor (std::move (member), -1);
        // Inserting into a stereo chain must not widen the member. With a second output the right
        // channel would be written by the plug-in, and the case of a channel that is merely passed
        // along would no longer be covered.
        ASSERT_EQ (mono->getTotalNumOutputChannels(), 1) << "the stereo chain's layout was refused";

        // Feeds a different constant to each side, 0.5 left and 0.25 right, so that swapped or
        // copied channels show up. The buffer is returned by value, which lets one block be kept
        // as the reference for later ones.
        auto block = [&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.5f, blockSize);
            juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 0.25f, blockSize);
            juce::MidiBuffer midi;
            chain->processBlock (buffer, midi);
            return buffer;
        };

        block();                     // settles the member
        const auto playing = block();
        // With two inputs the plug-in puts out the mean of both sides, (0.5 + 0.25) / 2 = 0.375.
        // With one input it sees the left side alone and gives 0.5.
        EXPECT_NEAR (playing.getSample (0, 0), c.inputs == 2 ? 0.375f : 0.5f, 1.0e-6f);

        // Checks a block against the reference block scaled by a ramp, so the same test fits
        // whatever level the member plays at. The right channel has to follow the same ramp as the
        // left: half way through the fade, at sample 32, it must be 0.125.
        auto expectBlockOf = [&playing] (const juce::AudioBuffer<float>& heard, std::function<float (int)> ramp, const char* what)
        {
            SCOPED_TRACE (what);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_NEAR (heard.getSample (ch, i), playing.getSample (ch, i) * ramp (i), 1.0e-6f)
                        << "channel " << ch << " sample " << i;
        };

        // The mute is picked up by the next block. That block starts at full level, ends at 1/64
        // of it and is followed by exact silence; the fade-in mirrors it, starting at 0 and ending
        // at 63/64.
        mono->setAudioMuted (true, false);
        expectBlockOf (block(), [] (int i) { return 1.0f - (float) i / (float) blockSize; }, "the fade block");
        expectBlockOf (block(), [] (int) { return 0.0f; }, "the block after it");
        expectBlockOf (block(), [] (int) { return 0.0f; }, "the next one");

        mono->setAudioMuted (false, false);
        expectBlockOf (block(), [] (int i) { return (float) i / (float) blockSize; }, "the fade-in");
        expectBlockOf (block(), [] (int) { return 1.0f; }, "playing again");
    }
}

TEST (ProcessorChain, MidiThruPassesTheFilteredInputAndDropsWhatPluginsSend)
{
    auto chain = makeChain();
    auto echo = loadPlugin (TestPluginPaths::midiVst3);
    ASSERT_NE (echo, nullptr);
    chain->insertProcessor (std::move (echo), -1);

    // Sends one note-on for note 60 through the chain and returns the notes found in the buffer
    // afterwards. The chain writes its MIDI output back into the buffer it was given, so the
    // result is what would go on to the next node.
    auto run = [&chain]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
        chain->processBlock (buffer, midi);
        return notesOf (midi);
    };

    // The plug-in answers each note with a transposed one, so input and output can be told apart
    // by their number: 60 itself comes from the chain's input, 60 plus the transposition from the
    // plug-in.
    EXPECT_EQ (run(), juce::Array<int> { 60 + TestPluginPaths::defaultTranspose });

    chain->getMidiProperties().setMidiThru (true);
    EXPECT_EQ (run(), juce::Array<int> { 60 });

    chain->getMidiProperties().setMidiThru (false);
    // Neither note may appear in this block: the thru path has ended and the plug-in's notes start
    // with the block after it. A caller that switches thru off has to expect this one block
    // without MIDI.
    EXPECT_TRUE (run().isEmpty()) << "the block in which thru goes off sends nothing";
    EXPECT_EQ (run(), juce::Array<int> { 60 + TestPluginPaths::defaultTranspose });
}

TEST (ProcessorChain, BusyLockGivesOneSilentBlockAndPassesMidiUnchanged)
{
    auto chain = makeChain();
    auto member = gainPlugin (0.5f);
    ASSERT_NE (member, nullptr);
    chain->insertProcessor (std::move (member), -1);
    chain->getMidiProperties().setMute (true);   // would swallow the MIDI if the block ran

    for (auto* lock : { &chain->getListLock(), &chain->getRemovalLock() })
    {
        SCOPED_TRACE (lock == &chain->getListLock() ? "list lock" : "removal lock");
        // One event tells the test that the lock is taken and the other tells the thread to let
        // go. An event that was signalled early stays signalled until it is waited for, so it does
        // not matter which side gets there first.
        juce::WaitableEvent held, release;

        // The lock has to be held by another thread. A juce::CriticalSection can be entered again
        // by the thread that owns it, so if the test held it itself, processBlock would get in and
        // the busy case would not arise.
        std::thread holder ([&]
        {
            const juce::ScopedLock sl (*lock);
            held.signal();
            release.wait (5000);
        });

        // The block may run only after the holder really has the lock; without this wait the chain
        // could win the race and process normally.
        ASSERT_TRUE (held.wait (5000));

        auto buffer = constantBlock (2, 1.0f, blockSize);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 3);
        chain->processBlock (buffer, midi);

        // The holder is released and joined before the results are checked, so the lock is
        // certainly free when the second block runs. The wait in the holder is limited to five
        // seconds, which keeps a stuck test from holding the lock for good.
        release.signal();
        holder.join();

        // A chain that cannot get a lock does not wait for it. The audio becomes silence instead
        // of unprocessed input, which would be twice as loud here, and the note is still in the
        // buffer although the chain's MIDI is muted, which shows that no MIDI processing took
        // place.
        expectBlock (buffer, [] (int) { return 0.0f; });
        EXPECT_EQ (midi.getNumEvents(), 1);
        EXPECT_EQ (notesOf (midi), juce::Array<int> { 60 });

        // Once the lock is free the chain runs again.
        buffer = constantBlock (2, 1.0f, blockSize);
        chain->processBlock (buffer, midi);
        // The very first sample after the silent block is already at 1.0 * 0.5, so the chain comes
        // back at full level without a fade.
        EXPECT_NEAR (buffer.getSample (0, 0), 0.5f, 1.0e-5f);
    }
}

TEST (ProcessorChain, InsertAndMoveClampTheirIndices)
{
    // Declared before the chain so that it outlives the members, which hold a pointer to it and
    // are destroyed together with the chain.
    FakeEnvironment env;
    auto chain = makeChain();
    juce::Array<QvProcessorBase*> members;

    for (int i = 0; i < 3; ++i)
    {
        auto p = std::make_unique<TestProcessor> (&env);
        members.add (p.get());
        chain->insertProcessor (std::move (p), i);
    }

    auto extra = std::make_unique<TestProcessor> (&env);
    auto* extraPtr = extra.get();
    // With three members in the list, index 7 is past the end and the member is appended at index
    // 3.
    chain->insertProcessor (std::move (extra), 7);
    EXPECT_EQ (chain->indexOfProcessor (extraPtr), 3);

    struct Case { int to; int expected; };

    // The moves build on each other, each starting from where the last one left the member. With
    // four members the last index is 3: -1 and 99 both lead there, while 0 and 1 are taken as they
    // are. The count is checked too, since a move that removed and failed to insert again would
    // lose a member.
    for (auto c : { Case { 0, 0 }, Case { -1, 3 }, Case { 99, 3 }, Case { 1, 1 } })
    {
        SCOPED_TRACE (c.to);
        chain->moveProcessor (c.to, members[1]);
        EXPECT_EQ (chain->indexOfProcessor (members[1]), c.expected);
        EXPECT_EQ (chain->getNumProcessors(), 4);
    }

    // A processor that is not a member must leave the list alone: the move is ignored and its
    // index stays -1. Asking for a position below 0 or past the last member gives a null pointer,
    // so callers have to check the result.
    TestProcessor stranger (&env);
    chain->moveProcessor (0, &stranger);
    EXPECT_EQ (chain->indexOfProcessor (&stranger), -1);
    EXPECT_EQ (chain->getProcessor (4), nullptr);
    EXPECT_EQ (chain->getProcessor (-1), nullptr);
}

TEST (ProcessorChain, MovesAndRemovesMembersBetweenChains)
{
    auto a = makeChain();
    auto b = makeChain();
    auto plugin = gainPlugin (0.5f);
    ASSERT_NE (plugin, nullptr);
    auto* p = plugin.get();
    p->setId (4711);
    a->insertProcessor (std::move (plugin), -1);

    // The move hands over the same object, so the plain pointer and the id stay valid. The parent
    // chain changes with it, and processing the target shows that the member is really at work
    // there and not merely listed.
    a->moveProcessorToChain (p, *b, 0);
    EXPECT_EQ (a->getNumProcessors(), 0);
    EXPECT_EQ (b->getProcessorById (4711), p);
    EXPECT_EQ (p->getParentChain(), b.get());
    EXPECT_NEAR (processConstant (*b, 1.0f), 0.5f, 1.0e-5f);

    // After the removal the pointer is not used again, since the test no longer has a say in how
    // long the object lives. The chain without members passes 1.0 unchanged.
    b->removeProcessor (p);
    EXPECT_EQ (b->getNumProcessors(), 0);
    EXPECT_NEAR (processConstant (*b, 1.0f), 1.0f, 1.0e-5f);
}

TEST (ProcessorChain, SideChainBusAndTheBusWarning)
{
    auto chain = makeChain();
    auto buses = loadPlugin (TestPluginPaths::busesVst3);
    auto gain = gainPlugin (1.0f);
    ASSERT_NE (buses, nullptr);
    ASSERT_NE (gain, nullptr);
    auto* busesPtr = buses.get();
    auto* gainPtr = gain.get();
    chain->insertProcessor (std::move (buses), -1);
    chain->insertProcessor (std::move (gain), -1);
    EXPECT_FALSE (gainPtr->hasBusWarning());

    // The first bus in each direction is the main one and the second is the side chain or the aux
    // output. Two stereo buses make the four channels checked below.
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo());
    chain->applyChannelLayout (layout);

    ASSERT_EQ (chain->getBusCount (true), 2);
    EXPECT_EQ (chain->getBus (true, 1)->getName(), "Side Chain");
    EXPECT_EQ (chain->getBusCount (false), 2);
    EXPECT_EQ (chain->getTotalNumInputChannels(), 4);
    EXPECT_TRUE (chain->isReady());

    // The members react differently to the new layout. The plug-in with two buses takes it over
    // and has four inputs. The gain plug-in cannot, so it keeps its single bus, stays in the chain
    // and is marked with a warning.
    EXPECT_FALSE (busesPtr->hasBusWarning());
    EXPECT_EQ (busesPtr->getTotalNumInputChannels(), 4);
    EXPECT_TRUE (gainPtr->hasBusWarning()) << "the gain plug-in has no side chain";
    EXPECT_EQ (gainPtr->getBusCount (true), 1);

    // Back to plain stereo: the warning goes.
    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    chain->applyChannelLayout (stereo);
    EXPECT_EQ (chain->getBusCount (true), 1);
    // The warning follows the layout in both directions and is not a lasting mark: once the chain
    // is plain stereo the gain plug-in fits again.
    EXPECT_FALSE (gainPtr->hasBusWarning());
    EXPECT_GE (chain->getMaxChannels(), 4) << "never shrinks";
}

TEST (ProcessorChain, StereoOnlyPluginInAMonoChainWidensTheWorkBufferAndKeepsItsLayout)
{
    auto chain = makeChain();
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    // The layout is applied while the chain is still empty, so the member below meets a chain that
    // is already mono.
    chain->applyChannelLayout (mono);
    EXPECT_EQ (chain->getTotalNumOutputChannels(), 1);

    auto gain = gainPlugin (0.5f);
    ASSERT_NE (gain, nullptr);
    auto* gainPtr = gain.get();
    chain->insertProcessor (std::move (gain), -1);

    EXPECT_EQ (gainPtr->getTotalNumInputChannels(), 2);
    EXPECT_FALSE (gainPtr->hasBusWarning()) << "no warning at insertion";
    // The work buffer has to be as wide as the widest member, two channels, although the chain
    // itself has one. Without the second channel a plug-in that insists on stereo would have
    // nowhere to read or write its right side.
    EXPECT_EQ (chain->getMaxChannels(), 2);

    // The caller's buffer keeps the chain's single channel. The extra channel exists only inside
    // the chain, and what comes back is the member's left output, 1.0 * 0.5.
    juce::AudioBuffer<float> buffer (1, blockSize);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 1.0f, blockSize);
    juce::MidiBuffer midi;
    chain->processBlock (buffer, midi);
    expectBlock (buffer, [] (int) { return 0.5f; });
}

TEST (ProcessorChain, ManualDelayIsTurnedIntoSamplesAndLimitedToOneSecond)
{
    // At 48 samples per millisecond, 1500 ms would be 72000 samples and is cut to 48000; 10.4 ms
    // is 499.2 and is rounded to 499; a negative time becomes 0. Even with 0 samples the delay
    // counts as active, because that depends on the mode and not on the length.
    struct Case { float ms; int samples; };

    for (auto c : { Case { 1500.0f, 48000 }, Case { 10.4f, 499 }, Case { -5.0f, 0 }, Case { 1.0f, 48 } })
    {
        SCOPED_TRACE (c.ms);
        auto chain = makeChain();
        chain->setManualDelayMs (c.ms);
        chain->setDelayMode (ProcessorChain::manualDelay);

        EXPECT_TRUE (chain->isDelayActive());
        EXPECT_EQ (chain->getDelaySamples(), c.samples);
        EXPECT_EQ (chain->getLatencySamples(), c.samples);
    }

    // What is heard: an impulse comes out 48 samples late.
    auto chain = makeChain();
    chain->setManualDelayMs (1.0f);
    chain->setDelayMode (ProcessorChain::manualDelay);
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    juce::MidiBuffer midi;
    chain->processBlock (buffer, midi);
    // The delay of 48 samples is shorter than the block of 64, so the impulse comes out in the
    // block in which it went in, and sample 0, where it was put, is empty.
    EXPECT_FLOAT_EQ (buffer.getSample (0, 48), 1.0f);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 0), 0.0f);

    chain->setDelayMode (ProcessorChain::noDelay);
    EXPECT_FALSE (chain->isDelayActive());
    EXPECT_EQ (chain->getLatencySamples(), 0);
}

// While the delay is on, the ring holds the longest delay allowed, so a change of the
// delay needs no new ring; a prepare or an insertion that changes neither the channels
// nor the rate leaves it as it is. Without a delay there is no ring at all.
// The ring holds the delay in use and room to grow, far less than the second a delay may
// be: a longer delay within the room, another member or a new preparation keep it; a delay
// beyond the room grows it before the delay is taken; a shorter one never shrinks it.
TEST (ProcessorChain, TheDelayRingHoldsTheWholeSecondAndNoDelayChangeRebuildsIt)
{
    auto chain = makeChain();
    // A reference, not a copy, so that the checks below follow the chain's own delay line through
    // every change. The line knows two sizes: getLength is the longest delay allowed, and
    // getRingSamples is the memory held at the moment, which is 0 until a delay is switched on.
    const auto& ring = chain->getDelayLine();
    EXPECT_EQ (ring.getRingSamples(), 0);
    EXPECT_EQ (ring.getLength(), 48000);   // the longest delay allowed stays one second

    auto first = gainPlugin (1.0f);
    ASSERT_NE (first, nullptr);
    chain->insertProcessor (std::move (first), -1);

    chain->setManualDelayMs (1.0f);
    chain->setDelayMode (ProcessorChain::manualDelay);
    EXPECT_EQ (chain->getDelaySamples(), 48);
    EXPECT_EQ (ring.getRingSamples(), ring.ringSamplesFor());
    // The ring must have room for a full second and one block, 48064 samples, though the delay in
    // use is just 48. The upper bound of 50048 keeps it from being made much larger than that.
    EXPECT_GE (ring.getRingSamples(), 48000 + blockSize) << "a second beyond the delay in use, and a block";
    EXPECT_LE (ring.getRingSamples(), 48000 + 2048);
    // The address of the memory serves as proof of identity: while it is unchanged, the ring was
    // not replaced and its audio was not moved.
    const auto* data = ring.getRingData();
    const auto channels = ring.getNumChannels();

    chain->prepareToPlay (sampleRate, blockSize);
    EXPECT_EQ (ring.getRingData(), data);

    auto second = gainPlugin (1.0f);   // as wide as the first
    ASSERT_NE (second, nullptr);
    chain->insertProcessor (std::move (second), -1);
    EXPECT_EQ (ring.getNumChannels(), channels);
    EXPECT_EQ (ring.getRingData(), data);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    // Runs 751 silent blocks, 48064 samples, which is more than the longest delay. The impulse
    // test further down then reads silence that was really written, wherever the delay points.
    for (int b = 0; b < 48000 / blockSize + 1; ++b)
    {
        buffer.clear();
        chain->processBlock (buffer, midi);
    }

    // The lengths are 480, 24000, 48000 and again 480 samples. Going up to the longest and back
    // shows that neither growing nor shrinking touches the memory, and it leaves the delay at 480
    // for the impulse.
    for (auto ms : { 10.0f, 500.0f, 1000.0f, 10.0f })
    {
        SCOPED_TRACE (ms);
        chain->setManualDelayMs (ms);
        EXPECT_EQ (chain->getDelaySamples(), juce::roundToInt (ms * 48.0f));
        EXPECT_EQ (ring.getRingData(), data) << "no delay change rebuilds the ring";
    }

    // heard 480 samples late
    int heardAt = -1;

    // Ten blocks are 640 samples, enough to reach the expected place. The impulse goes in at
    // sample 0 of the first block, on the right channel, and must come out in block 7 at sample
    // 32: 7 * 64 + 32 = 480. If nothing is heard, heardAt stays -1 and the check fails.
    for (int b = 0; b < 10; ++b)
    {
        buffer.clear();

        if (b == 0)
            buffer.setSample (1, 0, 1.0f);

        chain->processBlock (buffer, midi);

        for (int i = 0; i < blockSize; ++i)
            if (std::abs (buffer.getSample (1, i)) > 0.5f)
                heardAt = b * blockSize + i;
    }

    EXPECT_EQ (heardAt, 480);

    // another rate needs a ring of its own; no delay, no ring
    chain->prepareToPlay (96000.0, blockSize);
    // The longest delay is one second whatever the rate, so at 96 kHz it is 96000 samples. The
    // ring has to be sized again for that, and switching the delay off afterwards gives the memory
    // back.
    EXPECT_EQ (ring.getLength(), 96000);
    EXPECT_EQ (ring.getRingSamples(), ring.ringSamplesFor());
    EXPECT_GE (ring.getRingSamples(), 96000 + blockSize);
    chain->setDelayMode (ProcessorChain::noDelay);
    EXPECT_EQ (ring.getRingSamples(), 0);
}

// A delay change moves where the ring is read and keeps what it holds: the chain goes on
// with its own audio of that many samples ago, never with silence. A wider member leaves
// the ring alone (its extra channels never leave the chain); a wider layout of the chain
// keeps the audio of the channels the ring had.
TEST (ProcessorChain, ADelayChangeKeepsTheRingsAudioAndMovesOnlyWhereItReads)
{
    auto chain = makeChain();
    // A delay of 0 with the mode switched on is heard as no delay, but the ring is filled all the
    // same. That is the starting point the test needs: audio is recorded before a longer delay
    // asks for it.
    chain->setManualDelayMs (0.0f);
    chain->setDelayMode (ProcessorChain::manualDelay);
    ASSERT_EQ (chain->getDelaySamples(), 0);
    const auto& ring = chain->getDelayLine();
    EXPECT_EQ (ring.getNumChannels(), 2);

    // every sample tells its place in the stream, on every channel
    juce::int64 position = 0;
    int bufferChannels = 2;
    // A rising ramp from 0.00025 to 1.0 that starts again after 4000 samples. It is never 0 inside
    // the stream; 0 stands for places before the stream began, so silence that slips in can be
    // told from the signal.
    auto signal = [] (juce::int64 n) { return n < 0 ? 0.0f : (float) (1 + n % 4000) / 4000.0f; };

    // Plays a number of blocks and requires the output to be the input of exactly that many
    // samples ago. The comparison is exact, so a fade at the change would fail as well. The
    // position runs on from one call to the next, which makes the calls one continuous stream:
    // their order matters and none can be dropped without changing what the ring holds later.
    auto expectDelayedBy = [&] (int delay, int numBlocks, const char* what)
    {
        SCOPED_TRACE (what);
        juce::AudioBuffer<float> buffer (bufferChannels, blockSize);
        juce::MidiBuffer midi;

        for (int b = 0; b < numBlocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
                for (int ch = 0; ch < bufferChannels; ++ch)
                    buffer.setSample (ch, i, signal (position + i));

            chain->processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_EQ (buffer.getSample (ch, i), signal (position + i - delay))
                        << "block " << b << " channel " << ch << " sample " << i;

            position += blockSize;
        }
    };

    // 751 blocks put a little more than a second of audio into the ring. The jump to the longest
    // delay at the end of the test depends on it.
    expectDelayedBy (0, 48000 / blockSize + 1, "no delay, for as long as the longest delay");

    chain->setManualDelayMs (1000.0f / 48.0f);          // 1000 samples
    ASSERT_EQ (chain->getDelaySamples(), 1000);
    expectDelayedBy (1000, 4, "longer: what it played a thousand samples ago");

    // A member with four channels each way, twice as wide as the chain, and with no environment.
    struct FourChannels : ProcessorTestDoubles::TestProcessor
    {
        FourChannels()
            : TestProcessor (nullptr, BusesProperties().withInput ("In", juce::AudioChannelSet::discreteChannels (4), true)
                                                       .withOutput ("Out", juce::AudioChannelSet::discreteChannels (4), true)) {}
    };

    const auto* data = ring.getRingData();
    // The member widens the chain's work buffer to four channels, but the ring follows the chain's
    // own two. It therefore keeps its memory, and the stream goes on without a gap.
    chain->insertProcessor (std::make_unique<FourChannels>(), -1);
    EXPECT_EQ (chain->getMaxChannels(), 4);
    EXPECT_EQ (ring.getNumChannels(), 2);
    EXPECT_EQ (ring.getRingData(), data);
    expectDelayedBy (1000, 4, "with a wider member");

    juce::AudioProcessor::BusesLayout four;
    four.inputBuses.add (juce::AudioChannelSet::discreteChannels (4));
    four.outputBuses.add (juce::AudioChannelSet::discreteChannels (4));
    chain->applyChannelLayout (four);
    // Now the chain's own layout grows, and the ring has to grow with it. The first two channels
    // must still hold the last thousand samples, since the next call compares them from its very
    // first block.
    ASSERT_EQ (ring.getNumChannels(), 4);
    // The helper reads this variable for the width of its buffers, and the buffer given to
    // processBlock has to match the chain's new layout.
    bufferChannels = 4;
    expectDelayedBy (1000, 4, "the chain widened");

    chain->setManualDelayMs (100.0f / 48.0f);           // 100 samples
    ASSERT_EQ (chain->getDelaySamples(), 100);
    expectDelayedBy (100, 4, "shorter");

    chain->setManualDelayMs (4000.0f / 48.0f);          // 4000 samples
    ASSERT_EQ (chain->getDelaySamples(), 4000);
    expectDelayedBy (4000, 4, "longer again, from what the ring holds");

    // Read again, because the ring was widened since the address was last taken.
    data = ring.getRingData();
    chain->setManualDelayMs (1000.0f);                  // the longest: a second
    ASSERT_EQ (chain->getDelaySamples(), 48000);
    EXPECT_EQ (ring.getRingData(), data);
    // By now 771 blocks have been played, 49344 samples. A delay of 48000 therefore begins at
    // sample 1344 of the stream, which was recorded in the first phase, before there was any delay
    // to hear.
    expectDelayedBy (48000, 4, "the longest, from what the ring holds");
}

// While a tone plays, the delay steps up by a little and by a lot, up to a second, in a
// manual delay and in a delay group that follows another chain's latency: each step replays
// audio the ring holds, and not one sample of silence is heard.
TEST (ProcessorChain, ADelayThatGrowsReplaysHeldAudioAndNeverPlaysSilence)
{
    struct LateMember : ProcessorTestDoubles::TestProcessor
    {
        // The leading :: makes the lookup start at global scope and so finds the shared test
        // environment, not a name that the base class may have.
        LateMember() : TestProcessor (&::environment()) {}
        // Lets the test set the latency to any figure at the moment it wants, with no plug-in and
        // no waiting for a report.
        void reportLatency (int samples) { setLatencySamples (samples); }
    };

    enum class Delay { manual, group };

    for (auto how : { Delay::manual, Delay::group })
    {
        SCOPED_TRACE (how == Delay::manual ? "manual delay" : "delay group");
        TestGroups groups;
        auto listened = makeChain();
        auto late = makeChain();
        LateMember* member = nullptr;

        // In the manual case the chain is given its own delay, starting at 0. In the group case
        // two chains share group 1: the one listened to has no latency of its own, so its delay
        // equals whatever the other one reports. The other chain is never run; its latency is all
        // that matters.
        if (how == Delay::manual)
        {
            listened->setManualDelayMs (0.0f);
            listened->setDelayMode (ProcessorChain::manualDelay);
        }
        else
        {
            auto owned = std::make_unique<LateMember>();
            member = owned.get();
            late->insertProcessor (std::move (owned), -1);

            for (auto* c : { listened.get(), late.get() })
            {
                c->setDelayGroups (&groups);
                groups.chains.add (c);
                c->setAdcGroup (1);
                c->setDelayMode (ProcessorChain::adcGroupDelay);
            }
        }

        ASSERT_EQ (listened->getDelaySamples(), 0);

        // never zero: a tone around a constant level
        juce::int64 position = 0;
        // The tone moves between 0.25 and 0.75, so a sample of exactly 0 cannot come from it and
        // must be silence read from the ring. The count is not reset between steps, so one gap
        // makes the later steps fail too.
        int zeros = 0;

        auto play = [&] (int numSamples)
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;

            // Plays whole blocks until at least the requested number is reached: 24000 samples are
            // 375 blocks, and 60000 are rounded up to 938 blocks, 60032 samples.
            for (int played = 0; played < numSamples; played += blockSize)
            {
                for (int i = 0; i < blockSize; ++i)
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample (ch, i, 0.5f + 0.25f * (float) std::sin ((double) (position + i) * 0.0576));

                listened->processBlock (buffer, midi);
                position += blockSize;

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        if (buffer.getSample (ch, i) == 0.0f)
                            ++zeros;
            }
        };

        play (24000);

        // Before each step the ring has taken more audio than the new delay asks for: 24000
        // samples before the step to 100, and over 200000 before the step to 48000. Whatever
        // silence appears would therefore come from the change itself. The last step goes back to
        // 0 to cover the way down.
        for (int step : { 100, 7200, 16000, 48000, 0 })
        {
            SCOPED_TRACE (step);

            if (how == Delay::manual)
            {
                listened->setManualDelayMs ((float) step / 48.0f);
            }
            else
            {
                // Changing the member's figure is not enough. The chain has to add up its latency
                // again, and that is what makes the group realign and gives the listened chain its
                // new delay.
                member->reportLatency (step);
                late->updateLatency();
            }

            ASSERT_EQ (listened->getDelaySamples(), step);
            play (60000);
            EXPECT_EQ (zeros, 0);
        }
    }
}

// A plug-in can take longer than a block to lay itself out and prepare: the chain plays
// on meanwhile, since the member is not in the list until it is ready.
TEST (ProcessorChain, AnInsertedMemberIsPreparedBeforeItGoesInAndTheChainPlaysOnMeanwhile)
{
    struct SlowToPrepare : ProcessorTestDoubles::TestProcessor
    {
        using TestProcessor::TestProcessor;

        void prepareToPlay (double, int) override
        {
            // The hook is optional, so a preparation before it is set does nothing.
            if (onPrepare)
                onPrepare();
        }

        std::function<void()> onPrepare;
    };

    auto chain = makeChain();
    auto member = std::make_unique<SlowToPrepare> (nullptr);
    float heardDuringPrepare = -1.0f;
    int prepares = 0;

    // Runs inside insertProcessor, at the moment the member prepares. The block is processed on a
    // second thread, since the locks could be entered again by the inserting thread and a lock
    // held here would go unnoticed. If the insertion held one during the preparation, the block
    // would come back as silence and 0.0 would be recorded instead of 1.0.
    member->onPrepare = [&]
    {
        ++prepares;

        // The audio thread's turn while the member prepares.
        std::thread audio ([&] { heardDuringPrepare = processConstant (*chain, 1.0f); });
        audio.join();
    };

    chain->insertProcessor (std::move (member), -1);

    // One preparation, not two: the member is prepared ahead of joining and not once more when it
    // enters the list.
    EXPECT_EQ (prepares, 1);
    EXPECT_EQ (heardDuringPrepare, 1.0f) << "the block during the prepare was silent";
    EXPECT_EQ (chain->getNumProcessors(), 1);
    EXPECT_EQ (processConstant (*chain, 1.0f), 1.0f);
}

TEST (ProcessorChain, LatencyCountsEnabledUnbypassedMembersAndFollowsTheirState)
{
    auto chain = makeChain();
    auto latency = latencyPlugin (100);
    ASSERT_NE (latency, nullptr);
    auto* latencyPtr = latency.get();
    chain->insertProcessor (std::move (latency), -1);

    // The latency is read again on every turn of the wait, because the plug-in's report need not
    // be there right after the parameter was set. Everything below depends on the 100 samples
    // having arrived.
    ASSERT_TRUE (dispatchUntil ([&] { chain->updateLatency(); return chain->getPluginLatency() == 100; }));
    EXPECT_EQ (chain->getLatencySamples(), 100);
    EXPECT_NEAR (chain->getLatencyMs(), 100.0f / 48.0f, 1.0e-4f);

    // A bypassed member adds no latency, and the chain's figure changes with the switch itself,
    // without a call to updateLatency.
    latencyPtr->setBypassed (true, false);
    EXPECT_EQ (chain->getPluginLatency(), 0);
    EXPECT_EQ (chain->getLatencySamples(), 0);

    latencyPtr->setBypassed (false, false);
    chain->setManualDelayMs (1.0f);
    chain->setDelayMode (ProcessorChain::manualDelay);
    // The chain's own delay is added to that of its members: 100 + 48 = 148.
    EXPECT_EQ (chain->getLatencySamples(), 148);
}

TEST (ProcessorChain, AdcGroupAlignsChainsToTheSlowestAndRealignsWhenOneLeaves)
{
    TestGroups groups;
    std::vector<std::unique_ptr<ProcessorChain>> chains;

    for (int latency : { 100, 300, 0 })
    {
        auto chain = makeChain();
        chain->setDelayGroups (&groups);
        groups.chains.add (chain.get());

        // The chain meant to have no latency gets no plug-in at all, so one of the three members
        // of the group is an empty chain.
        if (latency > 0)
        {
            auto plugin = latencyPlugin (latency);
            ASSERT_NE (plugin, nullptr);
            chain->insertProcessor (std::move (plugin), -1);
            // The lambda captures a plain pointer by value, since the unique_ptr itself cannot be
            // copied into it.
            auto* c = chain.get();
            ASSERT_TRUE (dispatchUntil ([c, latency] { c->updateLatency(); return c->getPluginLatency() == latency; }));
        }

        chain->setAdcGroup (3);
        chain->setDelayMode (ProcessorChain::adcGroupDelay);
        chains.push_back (std::move (chain));
    }

    auto& a = *chains[0];
    auto& b = *chains[1];
    auto& c = *chains[2];

    // Each chain is delayed by what it lacks to the slowest: 300 - 100 = 200, 300 - 300 = 0 and
    // 300 - 0 = 300. Own latency and delay then add up to 300 for all three, which is what keeps
    // them in step.
    EXPECT_EQ (a.getDelaySamples(), 200);
    EXPECT_EQ (b.getDelaySamples(), 0);
    EXPECT_EQ (c.getDelaySamples(), 300);

    for (auto& chain : chains)
        EXPECT_EQ (chain->getLatencySamples(), 300);

    // When the slowest chain goes to another group, the rest must not keep waiting for it. Now 100
    // is the largest latency left, so the first chain needs no delay and the empty one needs 100.
    b.setAdcGroup (4);
    EXPECT_EQ (a.getDelaySamples(), 0);
    EXPECT_EQ (c.getDelaySamples(), 100);
    EXPECT_EQ (a.getLatencySamples(), 100);
    EXPECT_EQ (c.getLatencySamples(), 100);
}

TEST (ProcessorChain, SteadyStateAllocatesNothingOnTheRenderingThread)
{
    auto chain = makeChain();
    // The VST2 forms: JUCE's VST3 hosting allocates in every block by itself.
    auto gain = gainPlugin (0.5f, TestPluginPaths::gainVst);
    auto latency = latencyPlugin (16, TestPluginPaths::latencyVst);
    ASSERT_NE (gain, nullptr);
    ASSERT_NE (latency, nullptr);
    chain->insertProcessor (std::move (gain), -1);
    chain->insertProcessor (std::move (latency), -1);
    chain->setManualDelayMs (2.0f);
    chain->setDelayMode (ProcessorChain::manualDelay);
    chain->getMidiProperties().setMidiThru (true);

    // Starts at -1, a value the counter does not produce, so a renderer that ended early cannot
    // pass for a run without allocations.
    std::int64_t allocations = -1;

    std::thread renderer ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        // Room for the events is reserved before the loop, so the MIDI buffer does not have to
        // grow while blocks are being played.
        midi.ensureSize (1024);

        auto block = [&]
        {
            buffer.clear();
            buffer.setSample (0, 0, 1.0f);
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 1);
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), 30);

            // Counting starts after the test has filled its own buffers and ends with the block's
            // scope, so it covers processBlock and not the preparation of the input.
            AllocationCounter::ScopedCounting counting;
            chain->processBlock (buffer, midi);
        };

        for (int i = 0; i < 8; ++i)   // warm-up
            block();

        // The first blocks may still set things up, so what they allocated is dropped here and
        // only the steady state is judged.
        AllocationCounter::reset();

        // The bypass changes at blocks 24, 49 and so on up to 199, eight times in all. The count
        // therefore covers the blocks of the crossings as well as the plain ones, in both
        // directions.
        for (int i = 0; i < 200; ++i)
        {
            // the chain's bypass switched now and then: its crossings allocate nothing either
            if (i % 25 == 24)
                chain->setBypassed (! chain->getProcessingState().bypassed.load(), false);

            block();
        }

        // The count is read on the rendering thread. Joining the thread before the check makes the
        // value visible to the test.
        allocations = AllocationCounter::getCount();
    });

    renderer.join();
    EXPECT_EQ (allocations, 0);
}

TEST (ProcessorChain, SettingsRoundTripAndControllablesAreFoundThroughTheChain)
{
    auto chain = makeChain();
    auto gain = gainPlugin (1.0f);
    ASSERT_NE (gain, nullptr);
    gain->setId (99);
    auto* gainPtr = gain.get();
    chain->insertProcessor (std::move (gain), -1);

    ChainSettingsValues v;
    v.name = "Vocals";
    v.colour = 0xff112233;
    v.layout.inputBuses.add (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo());
    v.layout.outputBuses.add (juce::AudioChannelSet::stereo());
    v.delayMode = ProcessorChain::manualDelay;
    v.manualDelayMs = 10.4f;
    v.adcGroup = 2;
    chain->applySettings (v, true, false);

    ChainSettingsValues stored;
    // A value that applySettings was not given. Storing must fill in what the chain knows and
    // leave this field alone, so a caller can reuse a filled structure.
    stored.chainCount = 5;
    chain->storeSettings (stored);
    EXPECT_EQ (stored.name, "Vocals");
    EXPECT_EQ (stored.colour, 0xff112233u);
    // The layout is told apart by bus position: the mono bus is the main input, the stereo bus
    // after it the side chain. With one output bus there is no aux output, and its channel count
    // is 0 rather than an error.
    EXPECT_EQ (stored.getMainInputChannels(), 1);
    EXPECT_EQ (stored.getSideChainChannels(), 2);
    EXPECT_EQ (stored.getMainOutputChannels(), 2);
    EXPECT_EQ (stored.getAuxChannels(), 0);
    EXPECT_EQ (stored.delayMode, ProcessorChain::manualDelay);
    EXPECT_FLOAT_EQ (stored.manualDelayMs, 10.4f);
    EXPECT_EQ (stored.adcGroup, 2);
    EXPECT_EQ (stored.chainCount, 5) << "left alone";
    EXPECT_EQ (chain->getDelaySamples(), 499);

    EXPECT_EQ (gainPtr->getFullName(), "Vocals - " + gainPtr->getName());
    // The search starts with the chain itself and goes on to its members, so one call resolves
    // both kinds of id. An unknown id gives a null pointer.
    EXPECT_EQ (chain->findControllable (chain->getControllableId()), chain.get());
    EXPECT_EQ (chain->findControllable (gainPtr->getControllableId()), gainPtr);
    EXPECT_EQ (chain->findControllable ("nothing"), nullptr);
    EXPECT_EQ (chain->getControllableTypeId(), "ProcessorChain");
}

TEST (UserPrompts, RemovalQuestionTexts)
{
    // Both texts are compared in full, so a change of wording has to be made here as well. The
    // chain's name appears in the title and in the message.
    EXPECT_EQ (UserPrompts::removeChainTitle ("Chain 1"), "Remove the signal chain Chain 1?");
    EXPECT_EQ (UserPrompts::removeChainMessage ("Chain 1"), "Do you want to remove Chain 1 from the project?");
}

//==============================================================================
// Through the plug-in lifecycle: copies, new plug-ins, removal and the chain tree.
namespace
{
    struct LifecycleRig
    {
        // Both chains are prepared and tied to the same lifecycle, so a plug-in can be copied from
        // one to the other.
        LifecycleRig()
        {
            for (auto* chain : { &first, &second })
            {
                chain->prepareToPlay (sampleRate, blockSize);
                chain->setPluginLifecycle (&lifecycle);
            }
        }

        // The chain owns the plug-in; the pointer returned is for looking at it and is valid while
        // the member stays in its chain.
        PluginContainer* add (ProcessorChain& chain, const char* path)
        {
            return lifecycle.append (chain, path);
        }

        /** A further chain on the same lifecycle, not prepared. */
        ProcessorChain& newChain()
        {
            // The chains are held through unique_ptr, so a reference returned earlier stays valid
            // when the vector grows.
            more.push_back (std::make_unique<ProcessorChain> (&lifecycle.environment, nullptr, sampleRate, blockSize));
            more.back()->setPluginLifecycle (&lifecycle);
            return *more.back();
        }

        ChainTestPlugins::Lifecycle lifecycle;   // outlives the chains' members
        ProcessorChain first { &lifecycle.environment, nullptr, sampleRate, blockSize };
        ProcessorChain second { &lifecycle.environment, nullptr, sampleRate, blockSize };
        std::vector<std::unique_ptr<ProcessorChain>> more;
    };
}

TEST (ProcessorChain, CopyingMovesInsertDuplicatesAndLeaveTheSourceInPlace)
{
    LifecycleRig rig;
    auto* gain = rig.add (rig.first, TestPluginPaths::gainVst3);
    auto* midi = rig.add (rig.first, TestPluginPaths::midiVst3);
    gain->getPlugin()->getParameters()[0]->setValue (0.5f);

    // Collects the calls as text, each starting with the listener's prefix, so the test can look
    // for a single notification among the others.
    juce::StringArray calls;
    RecordingListener listener (calls, "chain ");
    rig.first.addProcessorListener (&listener);

    // Within the chain: a duplicate at the front.
    rig.first.moveProcessor (0, gain, true);
    // The original moves one place back to make room at the front, and the order becomes
    // duplicate, gain, midi. A plain move would have left two members.
    ASSERT_EQ (rig.first.getNumProcessors(), 3);
    EXPECT_EQ (rig.first.getProcessor (1), gain);
    EXPECT_EQ (rig.first.getProcessor (2), midi);

    auto* duplicate = dynamic_cast<PluginContainer*> (rig.first.getProcessor (0));
    ASSERT_NE (duplicate, nullptr);
    // The duplicate has an id of its own, since two members with the same id could not be told
    // apart by a search. The parameter value of 0.5 shows that the plug-in's state was copied with
    // it.
    EXPECT_NE (duplicate->getId(), gain->getId());
    EXPECT_EQ (duplicate->getParentChain(), &rig.first);
    EXPECT_NEAR (duplicate->getPlugin()->getParameters()[0]->getValue(), 0.5f, 1.0e-4f);
    EXPECT_TRUE (calls.contains ("chain structureChanged 2"));

    // Into another chain: the target gets the duplicate, the source keeps its member.
    rig.add (rig.second, TestPluginPaths::latencyVst3);
    rig.first.moveProcessorToChain (midi, rig.second, 0, true);
    EXPECT_EQ (rig.first.getNumProcessors(), 3);
    EXPECT_EQ (rig.first.getProcessor (2), midi);
    ASSERT_EQ (rig.second.getNumProcessors(), 2);
    EXPECT_NE (rig.second.getProcessor (0), midi);
    EXPECT_EQ (ChainTestPlugins::memberNames (rig.second),
               juce::StringArray (TestPluginPaths::midiName, TestPluginPaths::latencyName));
    EXPECT_EQ (rig.lifecycle.duplicateTargets, juce::Array<ProcessorChain*> ({ &rig.first, &rig.second }));

    // Without a lifecycle no copy is made.
    rig.first.setPluginLifecycle (nullptr);
    // Copying needs the lifecycle to create the second plug-in. Without one the call does nothing,
    // and in particular it does not fall back to moving the original.
    rig.first.moveProcessor (0, gain, true);
    EXPECT_EQ (rig.first.getNumProcessors(), 3);
    // The listener is a local declared after the rig and is destroyed first, so it has to be taken
    // off the chain before the test ends.
    rig.first.removeProcessorListener (&listener);
}

TEST (ProcessorChain, NewPluginFromTheChooserIsInsertedAtTheIndex)
{
    LifecycleRig rig;
    rig.add (rig.first, TestPluginPaths::gainVst3);
    rig.add (rig.first, TestPluginPaths::latencyVst3);
    juce::Component anchor;

    // The chooser is opened but no path has been set, which stands for a user who cancels. The
    // chain must stay as it is, while the component it was opened from has been passed on.
    rig.first.insertNewPlugin (1, &anchor);   // nothing picked
    EXPECT_EQ (rig.first.getNumProcessors(), 2);
    EXPECT_EQ (rig.lifecycle.chooserAnchors, juce::Array<juce::Component*> { &anchor });

    rig.lifecycle.chosenPath = TestPluginPaths::midiVst3;
    // From gain and latency, the insertion at 1 makes gain, midi, latency. The second one with -1
    // then appends another midi at the end.
    rig.first.insertNewPlugin (1, &anchor);
    rig.first.insertNewPlugin (-1, &anchor);

    EXPECT_EQ (ChainTestPlugins::memberNames (rig.first),
               juce::StringArray (TestPluginPaths::gainName, TestPluginPaths::midiName,
                                  TestPluginPaths::latencyName, TestPluginPaths::midiName));
}

TEST (ProcessorChain, RemovingAllMembersGoesThroughTheLifecycleWithoutAsking)
{
    LifecycleRig rig;
    // The elements of a braced list are evaluated from left to right, so the ids stand in the
    // order in which the plug-ins were added. The comparison with the order of removal depends on
    // that.
    const juce::Array<juce::uint32> ids { rig.add (rig.first, TestPluginPaths::gainVst3)->getId(),
                                          rig.add (rig.first, TestPluginPaths::midiVst3)->getId() };
    rig.first.insertProcessor (std::make_unique<TestProcessor> (nullptr), -1);   // not a plug-in

    rig.first.removeAllProcessors();

    EXPECT_EQ (rig.first.getNumProcessors(), 0);
    // All three members are gone, but just the two plug-ins were removed through the lifecycle.
    // The plain processor is not its concern, and neither plug-in was removed with a question to
    // the user.
    EXPECT_EQ (rig.lifecycle.removed, ids);
    EXPECT_EQ (rig.lifecycle.removedAsking, juce::Array<bool> ({ false, false }));
}

TEST (ProcessorChain, TreeRestoreKeepsIdentityAndACopyDoesNot)
{
    LifecycleRig rig;
    auto& source = rig.first;
    source.setName ("Drums", false);
    source.setViewOrder (4);
    source.setIsolated (true, false);
    rig.add (source, TestPluginPaths::gainVst3)->setName ("Kick", false);
    rig.add (source, TestPluginPaths::latencyVst3);

    juce::ValueTree tree (IDs::Chain);
    source.saveToTree (tree);

    ASSERT_EQ (tree.getNumChildren(), 2);
    EXPECT_EQ (tree.getChild (0).getType(), IDs::ChainSettings);
    EXPECT_EQ (tree.getChild (1).getType(), IDs::ChainPlugins);
    EXPECT_EQ ((int) tree["ChainViewOrder"], 4);
    EXPECT_EQ (tree.getChild (1).getNumChildren(), 2);
    EXPECT_EQ (tree.getChild (1).getChild (0).getType(), IDs::Plugin);
    EXPECT_EQ (ProcessorChain::readStoredId (tree), source.getId());
    // A tree without a stored id and an invalid tree both read as 0, so callers can ask without
    // checking the tree first and take 0 to mean that there is none.
    EXPECT_EQ (ProcessorChain::readStoredId (juce::ValueTree (IDs::Chain)), 0u);
    EXPECT_EQ (ProcessorChain::readStoredId ({}), 0u);

    // A project reload: id, name, view order, isolate and the members' ids and names.
    auto& restored = rig.newChain();
    // The flag decides whether the tree stands for the same chain or serves as a template. With
    // true the restored chain takes over the stored ids, so here two chains share one id for the
    // length of the test.
    restored.loadFromTree (tree, true);

    EXPECT_EQ (restored.getId(), source.getId());
    EXPECT_EQ (restored.getName(), "Drums");
    EXPECT_EQ (restored.getViewOrder(), 4);
    EXPECT_TRUE (restored.getProcessingState().isolate.load());
    ASSERT_EQ (restored.getNumProcessors(), 2);
    EXPECT_EQ (restored.getProcessor (0)->getId(), source.getProcessor (0)->getId());
    EXPECT_EQ (restored.getProcessor (1)->getId(), source.getProcessor (1)->getId());
    EXPECT_EQ (restored.getProcessor (0)->getName(), "Kick");

    // A copy: none of that.
    auto& copy = rig.newChain();
    copy.setName ("Copy", false);
    // With false the chain keeps the name it was given, and the members are new plug-ins with ids
    // of their own. Shared ids would make a search by id ambiguous between the chain and its copy.
    copy.loadFromTree (tree, false);

    EXPECT_NE (copy.getId(), source.getId());
    EXPECT_EQ (copy.getName(), "Copy");
    EXPECT_EQ (copy.getViewOrder(), 0);
    EXPECT_FALSE (copy.getProcessingState().isolate.load());
    ASSERT_EQ (copy.getNumProcessors(), 2);
    EXPECT_NE (copy.getProcessor (0)->getId(), source.getProcessor (0)->getId());
    EXPECT_NE (copy.getProcessor (0)->getName(), "Kick");
}

#endif

#if CORVANE_HAVE_TEST_PLUGINS
TEST (ProcessorChain, MembersAddedBeforeTheFirstPrepareGetTheGraphsPlayHead)
{
    // The position it returns is empty. The test compares addresses alone, and the object is
    // declared first so that it outlives the chain that points to it.
    struct Head : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override    { return PositionInfo(); }
    } head;

    // filled first, as a project load may do, and prepared by the graph afterwards:
    // the graph prepares a node and then sets its play head
    auto chain = std::make_unique<ProcessorChain> (&environment(), nullptr, sampleRate, blockSize);
    auto gain = gainPlugin (1.0f);
    ASSERT_NE (gain, nullptr);
    auto* member = gain.get();
    // The member goes in while the chain has neither been prepared nor given a play head, so it
    // cannot receive one at insertion. It has to be passed on when the chain gets its own.
    chain->insertProcessor (std::move (gain), -1);

    chain->prepareToPlay (sampleRate, blockSize);
    chain->setPlayHead (&head);

    // Both levels are checked: the container is what the chain knows, but it is the hosted plug-in
    // inside that asks for the position.
    EXPECT_EQ (member->getPlayHead(), &head);
    EXPECT_EQ (member->getPlugin()->getPlayHead(), &head);

    // a member joining the prepared chain gets it too
    auto second = gainPlugin (1.0f);
    ASSERT_NE (second, nullptr);
    auto* secondPtr = second.get();
    chain->insertProcessor (std::move (second), -1);
    EXPECT_EQ (secondPtr->getPlugin()->getPlayHead(), &head);
}

//==============================================================================
namespace
{
    // Four channels each way. Channels 0 and 1 are the main pair; 2 and 3 are the side chain on
    // the way in and the aux output on the way out, so both use the same place in the buffer.
    juce::AudioProcessor::BusesLayout mainSideChainAndAux()
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo());
        return layout;
    }
}

// A chain of main and side chain in, main and aux out; behind the member under test a
// plug-in keyed by the side chain, which it plays on the aux output. Muted, the member
// silences the chain's main channels (both, for a mono-output member too) and nothing
// else: the side chain reaches the member after it, and the aux output goes on as it does
// while the member plays. A member without the chain's buses (the stereo gain, the mono
// plug-in) passes the side chain on as it came, playing or muted. (The keyed plug-in is
// the VST3 one: the framework's VST2 client does not take a second bus from the host.)
TEST (ProcessorChain, AMutedMemberSilencesTheMainChannelsAndLeavesTheSideChainAndAuxAlone)
{
    // A member with the chain's buses writes the aux channels (its aux output), which are
    // also the side chain the next member reads: muted, it is silent there too.
    struct Case { const char* name; const char* path; bool mono; bool writesAux; };

    for (auto c : { Case { "VST3, member that writes the aux channels", TestPluginPaths::busesVst3, false, true },
                    Case { "VST3, stereo member", TestPluginPaths::gainVst3, false, false },
                    Case { "VST2, stereo member", TestPluginPaths::gainVst, false, false },
                    Case { "VST3, mono member", TestPluginPaths::monoVst3, true, false },
                    Case { "VST2, mono member", TestPluginPaths::monoVst, true, false } })
    {
        SCOPED_TRACE (c.name);
        auto chain = makeChain();
        chain->applyChannelLayout (mainSideChainAndAux());
        ASSERT_EQ (chain->getTotalNumInputChannels(), 4);
        ASSERT_EQ (chain->getTotalNumOutputChannels(), 4);

        auto member = loadPlugin (c.path);
        auto keyed = loadPlugin (TestPluginPaths::busesVst3);
        ASSERT_NE (member, nullptr);
        ASSERT_NE (keyed, nullptr);
        auto* muted = member.get();
        chain->insertProcessor (std::move (member), -1);
        chain->insertProcessor (std::move (keyed), -1);

        if (c.mono)
        {
            // Joining a chain of four channels must not have given the mono plug-in more outputs,
            // or the case would no longer show a member that leaves the right channel to the
            // chain.
            ASSERT_EQ (muted->getTotalNumOutputChannels(), 1);
        }

        // Four different levels, one of them negative, so that a channel that is swapped, copied
        // or added to another gives a wrong value.
        const float in[] { 0.5f, 0.25f, 0.125f, -0.375f };   // main left and right, side chain left and right

        auto block = [&]
        {
            juce::AudioBuffer<float> buffer (4, blockSize);

            for (int ch = 0; ch < 4; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), in[ch], blockSize);

            juce::MidiBuffer midi;
            chain->processBlock (buffer, midi);
            return buffer;
        };

        block();
        const auto playing = block();
        // The mono member puts the mean of the main pair on the left, (0.5 + 0.25) / 2 = 0.375,
        // and leaves the right at 0.25. The other members pass the signal through as it is.
        EXPECT_NEAR (playing.getSample (0, 0), c.mono ? 0.375f : 0.5f, 1.0e-6f);
        EXPECT_NEAR (playing.getSample (1, 0), 0.25f, 1.0e-6f);
        EXPECT_NEAR (playing.getSample (2, 0), 0.125f, 1.0e-6f) << "the side chain reaches the aux output";
        EXPECT_NEAR (playing.getSample (3, 0), -0.375f, 1.0e-6f);

        // A member that writes the aux channels falls silent on all four. For the others the mute
        // ends after the main pair, and channels 2 and 3 are compared with a factor of 1.
        const auto mutedChannels = c.writesAux ? 4 : 2;

        // The unmuted channels are checked in each block of the fade as well, since a ramp laid
        // over too many channels would be heard on the aux output even if the muted blocks after
        // it were right.
        auto expectHeard = [&playing, mutedChannels] (const juce::AudioBuffer<float>& heard, std::function<float (int)> mainGain, const char* what)
        {
            SCOPED_TRACE (what);

            for (int ch = 0; ch < 4; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_NEAR (heard.getSample (ch, i), playing.getSample (ch, i) * (ch < mutedChannels ? mainGain (i) : 1.0f), 1.0e-6f)
                        << "channel " << ch << " sample " << i;
        };

        const auto n = (float) blockSize;
        muted->setAudioMuted (true, false);
        expectHeard (block(), [n] (int i) { return 1.0f - (float) i / n; }, "the fade");

        for (int b = 0; b < 3; ++b)
            expectHeard (block(), [] (int) { return 0.0f; }, "muted");

        muted->setAudioMuted (false, false);
        expectHeard (block(), [n] (int i) { return (float) i / n; }, "the fade-in");
        expectHeard (block(), [] (int) { return 1.0f; }, "playing again");
    }
}

// The chain's bypass, block by block on a constant signal that changes at each switch. A
// member without latency: its output and the chain's input cross over within the block of
// the switch. A member one block late cannot be lined up with the input: the old path fades
// out over one block and the new one in over the next; switched back, the member first takes
// the live input for as long as its latency while the input goes on, so that what it held
// from before the bypass is never heard.
TEST (ProcessorChain, TheChainsBypassCrossesOverOrFadesThroughSilenceWhereItsMembersAreLate)
{
    using Expected = std::function<float (int)>;
    const auto n = (float) blockSize;
    // Shorthands for what a block should hold: one level throughout, or a straight line. The line
    // stops one step short of its end, at 63/64 of the way, so that the next block starts on the
    // target itself.
    auto steady = [] (float v) { return Expected ([v] (int) { return v; }); };
    auto ramp = [n] (float from, float to) { return Expected ([=] (int i) { return from + (to - from) * (float) i / n; }); };

    struct Case { const char* name; const char* path; bool late; };

    for (auto c : { Case { "VST3, gain member", TestPluginPaths::gainVst3, false },
                    Case { "VST2, gain member", TestPluginPaths::gainVst, false },
                    Case { "VST3, latency member", TestPluginPaths::latencyVst3, true },
                    Case { "VST2, latency member", TestPluginPaths::latencyVst, true } })
    {
        SCOPED_TRACE (c.name);
        auto plugin = c.late ? loadPlugin (c.path) : gainPlugin (0.5f, c.path);
        ASSERT_NE (plugin, nullptr);
        auto chain = makeChain();
        chain->insertProcessor (std::move (plugin), -1);

        // the latency plug-in reports its latency once prepared, and the chain reports it too
        ASSERT_TRUE (dispatchUntil ([&] { chain->updateLatency(); return chain->getLatencySamples() == (c.late ? blockSize : 0); }));

        // the member's output of a constant input v, once it has taken it for a while
        const auto wet = c.late ? 1.0f : 0.5f;

        // Feeds one constant for as many blocks as there are entries. An empty entry means that
        // the block is played but not checked.
        auto play = [&] (float value, const std::vector<Expected>& blocks, const char* what)
        {
            SCOPED_TRACE (what);

            for (size_t b = 0; b < blocks.size(); ++b)
            {
                SCOPED_TRACE ("block " + std::to_string (b));
                auto buffer = constantBlock (2, value, blockSize);
                juce::MidiBuffer midi;
                chain->processBlock (buffer, midi);

                if (blocks[b])
                    expectBlock (buffer, blocks[b]);
            }
        };

        play (0.25f, { {}, {}, {} }, "playing");     // not checked: the member settles
        play (0.25f, { steady (0.25f * wet) }, "playing");

        // The input changes from 0.25 to 1.0 together with the switch, so old and new audio have
        // different levels. The late member still puts out 0.25, which fades to 0 before the input
        // fades in to 1.0. The gain member already answers the new input with 0.5 and crosses from
        // there to 1.0.
        chain->setBypassed (true, false);

        if (c.late)
            play (1.0f, { ramp (0.25f, 0.0f), ramp (0.0f, 1.0f), steady (1.0f) }, "bypassed");
        else
            play (1.0f, { ramp (0.5f, 1.0f), steady (1.0f) }, "bypassed");

        play (1.0f, { steady (1.0f), steady (1.0f) }, "still bypassed");

        // The input is now 0.5, while the late member may still hold audio from before. It takes
        // the live input for one block, in which the input is heard unchanged, and then comes in
        // through silence. The gain member needs no such block and crosses from 0.5 to 0.25.
        chain->setBypassed (false, false);

        if (c.late)
            play (0.5f, { steady (0.5f), ramp (0.5f, 0.0f), ramp (0.0f, 0.5f), steady (0.5f) }, "playing again");
        else
            play (0.5f, { ramp (0.5f, 0.25f), steady (0.25f) }, "playing again");
    }
}

// Every switch the show makes, on a steady tone: the largest step between two samples from
// the last one before the switch until long after it stays within the tone's own largest
// step and a small margin, and what the switch leads to is then heard. The gain member
// halves the tone; the latency member delays it by half its period, so that a jump from
// its output to its input would be the largest step there is.
TEST (ProcessorChain, NoSwitchIsHeardAsAStep)
{
    using Switch = std::function<void (ProcessorChain&, PluginContainer&)>;
    enum class Member { gain, latency };
    enum class Host { chain, graphNode };

    // One switch to be judged. "before" brings the chain into its starting state and is given time
    // to settle; "toggle" is the change whose steps are measured. The member runs either inside a
    // chain or by itself, as a node of a graph would.
    struct Case
    {
        const char* name;
        Member member;
        Host host;
        Switch before, toggle;
        float heardAfter;   // the tone's amplitude once switched
        bool silentAfter = false;   // the input is silent from the switch on
    };

    const Switch nothing = [] (ProcessorChain&, PluginContainer&) {};
    const Switch chainMuted = [] (ProcessorChain& c, PluginContainer&) { c.setAudioMuted (true, false); };
    const Switch chainUnmuted = [] (ProcessorChain& c, PluginContainer&) { c.setAudioMuted (false, false); };
    const Switch chainOff = [] (ProcessorChain& c, PluginContainer&) { c.setProcessingEnabled (false, false); };
    const Switch chainOn = [] (ProcessorChain& c, PluginContainer&) { c.setProcessingEnabled (true, false); };
    const Switch chainBypassOn = [] (ProcessorChain& c, PluginContainer&) { c.setBypassed (true, false); };
    const Switch chainBypassOff = [] (ProcessorChain& c, PluginContainer&) { c.setBypassed (false, false); };
    const Switch chainOffAndBypassed = [] (ProcessorChain& c, PluginContainer&) { c.setProcessingEnabled (false, false); c.setBypassed (true, false); };
    const Switch memberOff = [] (ProcessorChain&, PluginContainer& p) { p.setProcessingEnabled (false, false); };
    const Switch memberOn = [] (ProcessorChain&, PluginContainer& p) { p.setProcessingEnabled (true, false); };
    const Switch bypassOn = [] (ProcessorChain&, PluginContainer& p) { p.setBypassed (true, false); };
    const Switch bypassOff = [] (ProcessorChain&, PluginContainer& p) { p.setBypassed (false, false); };
    const Switch muteOn = [] (ProcessorChain&, PluginContainer& p) { p.setAudioMuted (true, false); };
    const Switch muteOff = [] (ProcessorChain&, PluginContainer& p) { p.setAudioMuted (false, false); };
    // what a mute cue recalls on a bypassed plug-in: muted, and no longer bypassed
    const Switch muteCueEndingABypass = [] (ProcessorChain&, PluginContainer& p) { p.setAudioMuted (true, false); p.setBypassed (false, false); };

    // The tone has an amplitude of 0.5. The gain member leaves 0.25, and a bypass or the latency
    // member leaves 0.5. Switching a member off means different things by host: inside a chain it
    // is passed over and 0.5 is heard, while a node of its own goes silent, 0.0.
    const Case cases[] = {
        { "chain muted",                    Member::gain,    Host::chain,     nothing,   chainMuted,   0.0f },
        { "chain unmuted",                  Member::gain,    Host::chain,     chainMuted, chainUnmuted, 0.25f },
        { "chain switched off",             Member::gain,    Host::chain,     nothing,   chainOff,     0.0f },
        { "chain switched on",              Member::gain,    Host::chain,     chainOff,  chainOn,      0.25f },
        { "chain bypassed",                 Member::gain,    Host::chain,     nothing,   chainBypassOn, 0.5f },
        { "chain unbypassed",               Member::gain,    Host::chain,     chainBypassOn, chainBypassOff, 0.25f },
        { "latency chain bypassed",         Member::latency, Host::chain,     nothing,   chainBypassOn, 0.5f },
        { "latency chain unbypassed",       Member::latency, Host::chain,     chainBypassOn, chainBypassOff, 0.5f },
        // what the member held from before the switch-off must not be heard
        { "latency chain switched on into silence", Member::latency, Host::chain, chainOff, chainOn, 0.0f, true },
        { "chain switched off and bypassed at once", Member::gain, Host::chain, nothing, chainOffAndBypassed, 0.5f },
        { "switched-off chain bypassed",    Member::gain,    Host::chain,     chainOff,  chainBypassOn, 0.5f },
        { "switched-off chain unbypassed",  Member::gain,    Host::chain,     chainOffAndBypassed, chainBypassOff, 0.0f },
        { "member switched off",            Member::gain,    Host::chain,     nothing,   memberOff,    0.5f },
        { "member switched on",             Member::gain,    Host::chain,     memberOff, memberOn,     0.25f },
        { "member bypassed",                Member::gain,    Host::chain,     nothing,   bypassOn,     0.5f },
        { "member unbypassed",              Member::gain,    Host::chain,     bypassOn,  bypassOff,    0.25f },
        { "member muted",                   Member::gain,    Host::chain,     nothing,   muteOn,       0.0f },
        { "member unmuted",                 Member::gain,    Host::chain,     muteOn,    muteOff,      0.25f },
        { "a mute cue ending a bypass",     Member::gain,    Host::chain,     bypassOn,  muteCueEndingABypass, 0.0f },
        { "latency member bypassed",        Member::latency, Host::chain,     nothing,   bypassOn,     0.5f },
        { "latency member unbypassed",      Member::latency, Host::chain,     bypassOn,  bypassOff,    0.5f },
        { "latency member switched off",    Member::latency, Host::chain,     nothing,   memberOff,    0.5f },
        { "latency member switched on",     Member::latency, Host::chain,     memberOff, memberOn,     0.5f },
        { "graph node switched off",        Member::gain,    Host::graphNode, nothing,   memberOff,    0.0f },
        { "graph node switched on",         Member::gain,    Host::graphNode, memberOff, memberOn,     0.25f },
        { "graph node bypassed",            Member::gain,    Host::graphNode, nothing,   bypassOn,     0.5f },
        { "graph node unbypassed",          Member::gain,    Host::graphNode, bypassOn,  bypassOff,    0.25f },
        { "latency graph node switched on", Member::latency, Host::graphNode, memberOff, memberOn,     0.5f },
        { "latency graph node unbypassed",  Member::latency, Host::graphNode, bypassOn,  bypassOff,    0.5f },
    };

    // 375 Hz at 48 kHz: a period of 128 samples, half of it the latency member's delay. The
    // tone is at a crest at every block boundary, where switches are made: a step there
    // would be as large as it can be.
    constexpr float amplitude = 0.5f;
    constexpr double period = 128.0;
    // The largest difference between neighbouring samples of a sine is twice the amplitude times
    // sin(pi / period): 2 * 0.5 * sin(pi / 128), about 0.0245. A jump between crests of opposite
    // sign would be 1.0, some forty times as much.
    const auto toneStep = amplitude * 2.0f * (float) std::sin (juce::MathConstants<double>::pi / period);
    // Room for the slope a fade adds. Over one block, a ramp across the full amplitude adds at
    // most 0.5 / 64, about 0.008, per sample.
    constexpr float margin = 0.01f;

    for (const auto* format : { &TestPluginFormats::vst3, &TestPluginFormats::vst2 })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (format->name) + ", " + c.name);

            auto plugin = c.member == Member::gain
                            ? gainPlugin (0.5f, format->path (TestPluginPaths::gainVst3, TestPluginPaths::gainVst))
                            : loadPlugin (format->path (TestPluginPaths::latencyVst3, TestPluginPaths::latencyVst));
            ASSERT_NE (plugin, nullptr);
            auto* member = plugin.get();
            auto chain = makeChain();
            juce::AudioProcessor* host = chain.get();

            // In a chain the member is prepared by the insertion. As a node it has no chain to do
            // that, so it is given its rate and block size and prepared by hand, and the test
            // keeps ownership of it. The unused chain is still passed to the switches, which
            // ignore it.
            if (c.host == Host::chain)
            {
                chain->insertProcessor (std::move (plugin), -1);
            }
            else
            {
                member->setRateAndBufferSizeDetails (sampleRate, blockSize);
                member->prepareToPlay (sampleRate, blockSize);
                host = member;
            }

            ASSERT_EQ (member->getPluginLatency(), c.member == Member::latency ? TestPluginPaths::defaultLatencySamples : 0);

            juce::int64 position = 0;
            // The last sample is kept from one block to the next and from one call of play to the
            // next, so steps across block boundaries are measured too.
            float last = 0.0f, largestStep = 0.0f, lastPeak = 0.0f;
            // The tone's level is read by the lambda at the time it runs, which lets the input be
            // silenced after the switch.
            auto level = amplitude;

            auto play = [&] (int numBlocks)
            {
                juce::AudioBuffer<float> buffer (2, blockSize);
                juce::MidiBuffer midi;

                for (int b = 0; b < numBlocks; ++b)
                {
                    for (int i = 0; i < blockSize; ++i)
                        for (int ch = 0; ch < 2; ++ch)
                            buffer.setSample (ch, i, level * (float) std::cos (2.0 * juce::MathConstants<double>::pi
                                                                                    * (double) (position + i) / period));

                    host->processBlock (buffer, midi);
                    position += blockSize;
                    // Taken from each block and overwritten, so the last block counts. A block is
                    // half a period, from crest to crest, so its peak is the tone's full
                    // amplitude.
                    lastPeak = buffer.getMagnitude (0, 0, blockSize);

                    for (int i = 0; i < blockSize; ++i)
                    {
                        largestStep = juce::jmax (largestStep, std::abs (buffer.getSample (0, i) - last));
                        last = buffer.getSample (0, i);
                    }
                }
            };

            play (20);
            c.before (*chain, *member);
            play (20);

            // Drops the steps of the start and of the preparing switch, but not the last sample.
            // The first sample after the switch is thus compared with the last one before it,
            // which is where a click would sit.
            largestStep = 0.0f;
            c.toggle (*chain, *member);

            // With the input silent, whatever is heard after the switch can come only from what
            // the member had stored. The chain is off at this moment, so cutting the input at a
            // crest makes no step of its own.
            if (c.silentAfter)
                level = 0.0f;

            play (20);

            EXPECT_LE (largestStep, toneStep + margin) << "the tone's own step is " << toneStep;
            EXPECT_NEAR (lastPeak, c.heardAfter, 0.01f);

            // A member that was prepared by hand is also released by hand before it is destroyed.
            if (c.host == Host::graphNode)
                member->releaseResources();
        }
    }
}
#endif
