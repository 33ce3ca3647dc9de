/*
 * These tests drive AudioCore through its public interface: wiring, device setup, channel
 * switching, labels, suspending, saved state, tempo and JACK. Most open a virtual device through
 * openVirtual, change the core, and read the result back from the core, its router or its player.
 * Audio is checked with ConstantTap, which feeds a known value into the device's inputs and reads
 * the first output while the device thread runs. Part of the state follows the device only after
 * messages have been delivered, so such checks sit inside pumpUntil instead of being read once.
 * Two fixed nodes, 1 for the device inputs and 2 for the outputs, are what the audio tests
 * connect.
 */
#include <gtest/gtest.h>

#include "common/DeviceStarts.h"
#include "common/ScopedJackServer.h"
#include "engine/JackSystemDevice.h"
#include "common/ScopedSetting.h"
#include "common/TestWait.h"
#include "engine/AppSettings.h"
#include "engine/AudioCore.h"
#include "engine/AudioHardwareProcessor.h"
#include "engine/ChainManager.h"
#include "engine/GraphProcessor.h"
#include "engine/MidiHandler.h"
#include "engine/MidiInputDeviceList.h"
#include "engine/PlainAudioProcessor.h"
#include "engine/Router.h"
#include "engine/SettingsFolder.h"
#include "engine/VirtualAudioDeviceType.h"
#include "engine/VirtualDeviceRig.h"

#include <atomic>
#include <functional>
#include <sched.h>

namespace
{
    using TestWait::pumpUntil;
    using VirtualDeviceRig::openVirtual;
    using VirtualDeviceRig::virtualDevice;

    /** Lets the change messages already posted arrive. */
    void deliverPendingMessages()
    {
        // The loop runs for a fixed 20 ms and not until some condition holds. It suits checks that
        // nothing more happens, where there is no event to wait for; a change that must arrive is
        // awaited with pumpUntil.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    // Builds a channel set from zero-based channel numbers, one bit for each. channels ({ 4, 5 })
    // sets 16 + 32 = 48, which is the byte 0x30 that the project element test expects as its mask.
    // An empty list gives zero, and a number given twice sets the same bit again.
    juce::BigInteger channels (std::initializer_list<int> bits)
    {
        juce::BigInteger b;

        for (auto bit : bits)
            b.setBit (bit);

        return b;
    }

    /** Feeds a constant into every input and keeps the last block's first output sample. */
    class ConstantTap : public VirtualAudioDeviceType::Device::Tap
    {
    public:
        explicit ConstantTap (float v) : value (v) {}

        // The device's inputs are overwritten in full for each block, so whatever reaches the
        // output can only be this value or what the graph made of it.
        void fillInputs (float* const* inputs, int numInputs, int numSamples) override
        {
            for (int c = 0; c < numInputs; ++c)
                juce::FloatVectorOperations::fill (inputs[c], value, numSamples);
        }

        void outputsRendered (const float* const* outputs, int numOutputs, int numSamples) override
        {
            // A block without outputs stores -1, a value that no test waits for, so it cannot pass
            // as silence. The sample is stored before the block is counted: a waiter that sees the
            // new count therefore also sees an output at least as recent as that block's.
            lastOutput = numOutputs > 0 ? outputs[0][numSamples - 1] : -1.0f;
            ++blocks;
        }

        /** Waits for two whole blocks that started after this call. */
        bool waitForOutput (float expected)
        {
            // The outer wait repeats the whole check, because a change to the graph may need more
            // than two blocks to be heard. Each round takes a fresh count, so an old output value
            // is not accepted just because it happens to match.
            return pumpUntil ([&]
            {
                const auto seen = blocks.load();
                // The first block counted after seen may already have been under way when the
                // count was read; the second began after that. With seen at 10, the output is
                // looked at once blocks reaches 12. If the blocks stop coming, the inner wait
                // gives up and the round counts as failed.
                return pumpUntil ([&] { return blocks.load() >= seen + 2; }, 2000) && lastOutput.load() == expected;
            });
        }

        const float value;
        std::atomic<float> lastOutput { -1.0f };
        std::atomic<int> blocks { 0 };
    };

    // Both arrays grow together, so the same index in titles and messages belongs to one warning,
    // and the size of titles is the number of warnings.
    struct WarningRecorder : AudioCore::WarningListener
    {
        void audioCoreWarning (const juce::String& title, const juce::String& message) override
        {
            titles.add (title);
            messages.add (message);
        }

        juce::StringArray titles, messages;
    };

    // JUCE merges change messages that are still pending into one callback, so the count says that
    // a change was announced and not how many there were. Tests therefore compare it with zero
    // only. The messages must be pumped for it to move at all.
    struct ChangeCounter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override  { ++count; }
        int count = 0;
    };

    /** Notes, when it is deleted, whether the player had let go of the graph by then. */
    class WatchedProcessor : public PlainAudioProcessor
    {
    public:
        // The player is held by reference and asked again in the destructor, so it must still
        // exist when the graph deletes this node. The function runs at that moment too, and
        // whatever it captures has to outlive the graph.
        WatchedProcessor (GraphProcessor& p, std::function<void (bool playerDetached, bool released)> onDelete)
            : player (p), onDeleted (std::move (onDelete)) {}

        ~WatchedProcessor() override    { onDeleted (player.getCurrentProcessor() == nullptr, released); }

        const juce::String getName() const override                 { return "Watched"; }
        // Preparing clears the flag, so released is true at deletion only if releaseResources came
        // after the last prepareToPlay.
        void prepareToPlay (double, int) override                   { released = false; }
        void releaseResources() override                            { released = true; }
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}

    private:
        GraphProcessor& player;
        std::function<void (bool, bool)> onDeleted;
        bool released = false;
    };

}

//==============================================================================
TEST (AudioCore, BuildsAndWiresTheEngineBeforeAnyDeviceOpens)
{
    AudioCore core (nullptr);
    auto& router = core.getRouter();
    auto& player = core.getGraphProcessor();

    EXPECT_EQ (core.getCurrentAudioDevice(), nullptr);
    // The link goes both ways: the player renders the router, and the router takes its transport
    // position from the player.
    EXPECT_EQ (player.getCurrentProcessor(), &router);
    EXPECT_EQ (router.getPlayHead(), &player);

    // The ids 1 and 2 are relied on by the other tests, which patch the input to the output with
    // addConnection (1, 0, 2, 0).
    EXPECT_EQ (router.getNumNodes(), 2);
    EXPECT_NE (dynamic_cast<AudioHardwareProcessor*> (router.getProcessorForId (1)), nullptr);
    EXPECT_NE (dynamic_cast<AudioHardwareProcessor*> (router.getProcessorForId (2)), nullptr);
    EXPECT_EQ (router.getInputNode()->getHardwareKind(), 0);
    EXPECT_EQ (router.getOutputNode()->getHardwareKind(), 1);
    EXPECT_EQ (router.getInputNode()->getAudioCore(), &core);

    // The router starts out at 44100 Hz and 512 samples. This is its own starting rate and differs
    // from the 48000 Hz that the core reports while no device is open.
    EXPECT_EQ (router.getSampleRate(), 44100.0);
    EXPECT_EQ (router.getBlockSize(), 512);

    EXPECT_EQ (core.getMidiHandler().getInputDeviceList().getNumDevices(), 0);
    EXPECT_TRUE (core.nodeExists (1));
    EXPECT_FALSE (core.nodeExists (99));
    EXPECT_EQ (core.getNodeName (1), "Audio Inputs");
    EXPECT_EQ (core.getNodeName (2), "Audio Outputs");
    EXPECT_EQ (core.getNodeName (99), "Device Not Found");
}

TEST (AudioCore, OffersJackAlsaAndVirtualDeviceTypes)
{
    AudioCore core (nullptr);
    juce::StringArray names;

    for (auto* type : core.getAvailableDeviceTypes())
        names.add (type->getTypeName());

    EXPECT_TRUE (names.contains ("JACK"));
    EXPECT_TRUE (names.contains ("ALSA"));
    EXPECT_EQ (names[names.size() - 1], "Virtual");    // real hardware is preferred when there is some
}

TEST (AudioCore, GivesItsStatedDefaultsWithoutADevice)
{
    AudioCore core (nullptr);

    EXPECT_EQ (core.getCurrentBufferSize(), 512);
    EXPECT_EQ (core.getCurrentSampleRate(), 48000.0);
    EXPECT_EQ (core.getNumDeviceInputChannels(), 0);
    EXPECT_EQ (core.getNumDeviceOutputChannels(), 0);
    EXPECT_EQ (core.getNumActiveInputChannels(), 0);
    EXPECT_EQ (core.getNumActiveOutputChannels(), 0);
    EXPECT_TRUE (core.getActiveInputChannels().isZero());
    EXPECT_FALSE (core.isInputChannelActive (0));
    EXPECT_FALSE (core.setBufferSize (256));
    EXPECT_GE (core.getCpuUsage(), 0.0);
    EXPECT_LE (core.getCpuUsage(), 1.0);
    // Without a device there is no active set to look the position up in, and the number comes
    // back as it was given. With a device, position and channel can differ, as the test with
    // channels 0, 1 and 4 shows.
    EXPECT_EQ (core.getActiveInputChannelNumber (3), 3);

    // Switching a channel on without a device must neither open one nor create labels.
    core.setInputChannelActive (0, true);
    EXPECT_EQ (core.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (core.getInputLabels().isEmpty());
    EXPECT_TRUE (core.getOutputLabels().isEmpty());
    // Without a label or a device name, the name is built from the zero-based channel plus one, so
    // channel 2 becomes "Input 3". When the number is a position among the active channels, as the
    // second argument says, an unused position gives an empty name instead.
    EXPECT_EQ (core.getInputChannelName (2, false), "Input 3");
    EXPECT_EQ (core.getOutputChannelName (0, false), "Output 1");
    EXPECT_EQ (core.getInputChannelName (0, true), "");
}

TEST (AudioCore, FollowsTheDeviceWithLabelsNamesRateAndAPreparedGraph)
{
    AudioCore core (nullptr);
    openVirtual (core, "Virtual 8 Channels", 96000.0, 256, channels ({ 0, 1, 4 }), channels ({ 0, 1 }));

    EXPECT_EQ (core.getCurrentSampleRate(), 96000.0);
    EXPECT_EQ (core.getCurrentBufferSize(), 256);
    EXPECT_EQ (core.getGraphProcessor().getSampleRate(), 96000.0);
    EXPECT_EQ (core.getRouter().getSampleRate(), 96000.0);
    EXPECT_EQ (core.getRouter().getBlockSize(), 256);
    // Rate and block size are in place once openVirtual has returned, but the started state is
    // polled.
    EXPECT_TRUE (pumpUntil ([&] { return core.getRouter().isStarted(); }));

    EXPECT_EQ (core.getNumDeviceInputChannels(), 8);
    EXPECT_EQ (core.getInputLabels().size(), 8);
    EXPECT_EQ (core.getOutputLabels().size(), 8);
    EXPECT_EQ (core.getNumActiveInputChannels(), 3);
    // With channels 0, 1 and 4 active, position 2 among the active ones is device channel 4.
    EXPECT_EQ (core.getActiveInputChannelNumber (2), 4);
    EXPECT_TRUE (core.isInputChannelActive (4));
    EXPECT_FALSE (core.isInputChannelActive (3));
    EXPECT_FALSE (core.isInputChannelActive (-1));

    core.setInputChannelLabel (4, "Kick");

    // Channel 8 is one past the last of eight, so it has neither a label nor a device name and
    // falls back to the number plus one. The same sum gives "Input 0" for channel -1: out-of-range
    // numbers still give a name and do not fail.
    EXPECT_EQ (core.getInputChannelName (8, false), "Input 9");
    EXPECT_EQ (core.getInputChannelName (-1, false), "Input 0");
    EXPECT_EQ (core.getInputChannelName (0, false), "In 1");     // the device's own name
    EXPECT_EQ (core.getInputChannelName (4, false), "Kick");
    EXPECT_EQ (core.getActiveInputNames(), juce::StringArray ({ "In 1", "In 2", "Kick" }));
    // Here the number counts through the active channels: position 2 leads to channel 4 and its
    // label, while position 3 has no channel behind it because only three are active.
    EXPECT_EQ (core.getInputChannelName (2, true), "Kick");
    EXPECT_EQ (core.getInputChannelName (3, true), "");
    EXPECT_EQ (core.getActiveOutputNames(), juce::StringArray ({ "Out 1", "Out 2" }));

    // The device nodes name their graph channels by the active channels.
    EXPECT_EQ (core.getRouter().getInputChannelLabel (2), "Kick");
    EXPECT_EQ (core.getRouter().getOutputChannelLabel (1), "Out 2");

    // A smaller device trims the labels from the end.
    openVirtual (core, "Virtual Stereo", 48000.0, 512, channels ({ 0, 1 }), channels ({ 0, 1 }));
    EXPECT_EQ (core.getInputLabels().size(), 2);
    EXPECT_EQ (core.getGraphProcessor().getSampleRate(), 48000.0);

    core.closeAudioDevice();
    // Closing the device empties the labels and the active names too, but after the call has
    // returned, so both are polled.
    EXPECT_TRUE (pumpUntil ([&] { return core.getInputLabels().isEmpty() && core.getActiveInputNames().isEmpty(); }));
}

TEST (AudioCore, LabelsBeyondTheArrayKeepTheirChannel)
{
    AudioCore core (nullptr);
    // Labelling channel 3 while the array is empty must fill 0 to 2 with empty strings first.
    // StringArray::set alone appends when the index lies past the end, which would put "Vox" on
    // channel 0. A negative channel is ignored and leaves the array as it was.
    core.setInputChannelLabel (3, "Vox");
    EXPECT_EQ (core.getInputLabels(), juce::StringArray ({ "", "", "", "Vox" }));
    core.setOutputChannelLabel (-1, "Nowhere");
    EXPECT_TRUE (core.getOutputLabels().isEmpty());
}

TEST (AudioCore, VirtualDeviceCallbacksRunTheGraphFromInputNodeToOutputNode)
{
    // The tap is declared before the core and so is destroyed after it. If an ASSERT leaves the
    // test early, the device thread still has a valid tap until the core has gone.
    ConstantTap tap (0.25f);
    AudioCore core (nullptr);
    openVirtual (core, "Virtual Stereo", 48000.0, 128, channels ({ 0, 1 }), channels ({ 0, 1 }));
    ASSERT_TRUE (pumpUntil ([&] { return core.getRouter().isStarted(); }));

    virtualDevice (core)->setTap (&tap);
    EXPECT_TRUE (tap.waitForOutput (0.0f));     // nothing patched yet

    // This joins channel 0 of the input node to channel 0 of the output node. The tap reads output
    // channel 0, so the 0.25 it feeds in must come back unchanged.
    ASSERT_TRUE (core.getRouter().addConnection (1, 0, 2, 0));
    EXPECT_TRUE (tap.waitForOutput (0.25f));

    virtualDevice (core)->setTap (nullptr);
}

namespace
{
    /** A thread of this process as the system shows it. */
    struct SystemThread
    {
        juce::String name, cpus;
        int policy = -1, priority = -1;
    };

    // Linux lists each thread of the process as a directory under /proc/self/task, named by its
    // thread id. The list is a snapshot: threads may start or end while it is being read.
    std::vector<SystemThread> threadsOfThisProcess()
    {
        std::vector<SystemThread> threads;

        for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        {
            SystemThread t;
            t.name = task.getChildFile ("comm").loadFileAsString().trim();

            const auto tid = (pid_t) task.getFileName().getIntValue();
            sched_param param {};

            // A thread that ended after the directory was listed makes these calls fail. It is
            // left out, so an entry in the result has both its policy and its priority filled in.
            if ((t.policy = sched_getscheduler (tid)) < 0 || sched_getparam (tid, &param) != 0)
                continue;

            t.priority = param.sched_priority;

            juce::StringArray lines;
            task.getChildFile ("status").readLines (lines);

            // The value follows the colon as a list of ranges, such as "0-3", and is kept as text.
            // That is enough to compare one thread's set of processors with another's.
            for (auto& line : lines)
                if (line.startsWith ("Cpus_allowed_list:"))
                    t.cpus = line.fromFirstOccurrenceOf (":", false, false).trim();

            threads.push_back (t);
        }

        return threads;
    }
}

// Workers above the device thread, or above the audio server, starve them and every other
// program's audio once they spin; workers pinned to fixed processors put every program's
// on the same ones. They take the device thread's own policy and keep to no processor: its
// priority while they render, one below while they wait, so that a device thread that
// wakes, this program's or another's, takes a processor from a waiting worker at once.
TEST (AudioCore, TheWorkersRunAtTheDeviceThreadsSchedulingAndKeepToNoProcessor)
{
    // Both settings are made before the core exists and the device opens, so the graph starts with
    // them in force.
    ScopedSetting moreThreads ("UseMoreThreads", true);
    ScopedSetting threads ("NumberOfThreads", 2);

    ConstantTap tap (0.5f);
    AudioCore core (nullptr);
    openVirtual (core, "Virtual Stereo", 48000.0, 64, channels ({ 0, 1 }), channels ({ 0, 1 }));
    auto& router = core.getRouter();
    // The workers are waited for as well as the started state, because their number is read below
    // and has to be above zero for the test to say anything.
    ASSERT_TRUE (pumpUntil ([&] { return router.isStarted() && router.getNumWorkerThreads() > 0; }));
    ASSERT_TRUE (router.addConnection (1, 0, 2, 0));
    virtualDevice (core)->setTap (&tap);
    ASSERT_TRUE (tap.waitForOutput (0.5f));

    const auto workers = router.getNumWorkerThreads();
    juce::String processCpus;
    juce::StringArray status;
    juce::File ("/proc/self/status").readLines (status);

    // The processors open to the process are the yardstick, not all those of the machine. If the
    // tests are confined to processors 0 and 1, a worker that may run on "0-1" still counts as
    // unpinned.
    for (auto& line : status)
        if (line.startsWith ("Cpus_allowed_list:"))
            processCpus = line.fromFirstOccurrenceOf (":", false, false).trim();

    std::vector<SystemThread> seen;
    SystemThread device;

    // Each call takes a new snapshot and discards the last one, since a worker moves between two
    // priorities as it renders and waits. The snapshot that ended the wait stays in seen and
    // device, and the checks further down read that one.
    const auto followed = [&]
    {
        seen.clear();
        device = {};

        for (auto& t : threadsOfThisProcess())
        {
            if (t.name.startsWith ("VirtualDevice"))
                device = t;
            else if (t.name.startsWith ("AudioProc "))
                seen.push_back (t);
        }

        // The device thread must have been found, since policy stays -1 otherwise, and the number
        // of workers must be complete. With the device at priority 60, a worker may be at 60 or
        // 59, but not at 61 or 58.
        return device.policy >= 0 && (int) seen.size() == workers
                && std::all_of (seen.begin(), seen.end(), [&] (const SystemThread& w)
                                { return w.policy == device.policy && (w.priority == device.priority || w.priority == device.priority - 1); });
    };

    EXPECT_TRUE (pumpUntil (followed));
    ASSERT_EQ ((int) seen.size(), workers);
    // The tap is taken off before the skip below can end the test.
    virtualDevice (core)->setTap (nullptr);

    // An ordinary device thread (no rights to a real-time one) has no priority to follow.
    if (device.policy != SCHED_FIFO && device.policy != SCHED_RR)
        GTEST_SKIP() << "the device thread is not real-time here: the workers' scheduling tells nothing";

    // These checks repeat the wait's conditions on its last snapshot so that a failure names the
    // thread concerned. The processor list is compared only here, as it is no part of the wait.
    for (auto& w : seen)
    {
        SCOPED_TRACE (w.name.toStdString());
        EXPECT_EQ (w.policy, device.policy);
        EXPECT_LE (w.priority, device.priority);
        EXPECT_GE (w.priority, device.priority - 1);
        EXPECT_EQ (w.cpus, processCpus) << "a worker keeps to no processor of its own";
    }
}

TEST (AudioCore, SuspendSilencesAndDropsTheWorkersResumeBringsBoth)
{
    ScopedSetting moreThreads ("UseMoreThreads", true);
    ScopedSetting threads ("NumberOfThreads", 2);

    ConstantTap tap (0.5f);
    AudioCore core (nullptr);
    openVirtual (core, "Virtual Stereo", 48000.0, 128, channels ({ 0, 1 }), channels ({ 0, 1 }));
    auto& router = core.getRouter();
    ASSERT_TRUE (pumpUntil ([&] { return router.isStarted(); }));
    ASSERT_TRUE (router.addConnection (1, 0, 2, 0));
    virtualDevice (core)->setTap (&tap);
    ASSERT_TRUE (tap.waitForOutput (0.5f));
    // The number of workers is remembered because resuming has to bring back just as many.
    const auto workers = router.getNumWorkerThreads();
    EXPECT_GT (workers, 0);

    // suspendAudio is the heavier of the two ways to go silent: the graph is no longer started and
    // its workers are gone. The device keeps calling, which is why the tap still receives blocks,
    // now of zeros.
    core.suspendAudio();
    EXPECT_TRUE (router.isSuspended());
    EXPECT_FALSE (router.isStarted());
    EXPECT_EQ (router.getNumWorkerThreads(), 0);
    EXPECT_TRUE (tap.waitForOutput (0.0f));

    // A device restart while suspended (a project load changing channels or the buffer
    // size) releases the graph; it still stays suspended and silent.
    ASSERT_TRUE (core.setBufferSize (256));
    EXPECT_TRUE (pumpUntil ([&] { return router.getBlockSize() == 256 && router.isSuspended(); }));
    // The pending messages are delivered before looking again, so a restart message still on its
    // way would have had its chance to start the graph and be noticed.
    deliverPendingMessages();
    EXPECT_TRUE (router.isSuspended());
    EXPECT_FALSE (router.isStarted());
    EXPECT_TRUE (tap.waitForOutput (0.0f));

    core.resumeAudio();
    EXPECT_FALSE (router.isSuspended());
    EXPECT_TRUE (router.isStarted());
    EXPECT_EQ (router.getNumWorkerThreads(), workers);
    EXPECT_TRUE (tap.waitForOutput (0.5f));

    // suspendProcessing silences the graph too but keeps its workers. resumeAudio ends either kind
    // of suspension.
    core.suspendProcessing();
    EXPECT_TRUE (router.isSuspended());
    EXPECT_EQ (router.getNumWorkerThreads(), workers);
    EXPECT_TRUE (tap.waitForOutput (0.0f));

    core.resumeAudio();
    EXPECT_TRUE (tap.waitForOutput (0.5f));
    virtualDevice (core)->setTap (nullptr);
}

TEST (AudioCore, DestructionDetachesThePlayerBeforeTheGraphDeletesItsNodes)
{
    // These variables live outside the inner block because the node's callback writes to them
    // while the core is being destroyed at the end of that block.
    int deletions = 0;
    bool detached = false, released = false;

    {
        AudioCore core (nullptr);
        openVirtual (core, "Virtual Stereo", 48000.0, 256, channels ({ 0, 1 }), channels ({ 0, 1 }));
        ASSERT_TRUE (pumpUntil ([&] { return core.getRouter().isStarted(); }));

        core.getRouter().addNode (std::make_unique<WatchedProcessor> (core.getGraphProcessor(), [&] (bool d, bool r)
        {
            ++deletions;
            detached = d;
            released = r;
        }), 300);
        // The sequence is rebuilt so that the new node is prepared. Only a prepared node shows
        // whether destruction releases its resources before deleting it.
        core.getRouter().buildRenderingSequence();
        ASSERT_EQ (core.getRouter().getNodeForId (300)->isPrepared(), true);

        core.getMidiHandler().addNewInputDevice();
        // The four nodes are the two device nodes, the watched one with id 300 and the MIDI input
        // just added.
        EXPECT_EQ (core.getRouter().getNumNodes(), 4);
    }

    // One deletion shows that the callback ran, and ran once; detached and released started as
    // false, so only the callback can have made them true.
    EXPECT_EQ (deletions, 1);
    EXPECT_TRUE (detached);
    EXPECT_TRUE (released);
}

TEST (AudioCore, SwitchingChannelsKeepsTheLastOneOfADirection)
{
    AudioCore core (nullptr);
    openVirtual (core, "Virtual 8 Channels", 48000.0, 256, channels ({ 4, 5 }), channels ({ 0 }));
    ASSERT_EQ (core.getNumActiveInputChannels(), 2);

    // Of channels 4 and 5, switching 4 off leaves 5. Switching 5 off as well is refused, because
    // it is the last active input, and the set stays as it is. The outputs follow the same rule
    // with channel 0.
    core.setInputChannelActive (4, false);
    EXPECT_EQ (core.getActiveInputChannels(), channels ({ 5 }));
    // The flag has to be off, since JUCE's device manager otherwise opens its default channels and
    // disregards the chosen set.
    EXPECT_FALSE (core.getAudioDeviceSetup().useDefaultInputChannels);

    core.setInputChannelActive (5, false);
    EXPECT_EQ (core.getActiveInputChannels(), channels ({ 5 }));

    core.setOutputChannelActive (0, false);
    EXPECT_EQ (core.getActiveOutputChannels(), channels ({ 0 }));

    core.setOutputChannelActive (3, true);
    EXPECT_EQ (core.getActiveOutputChannels(), channels ({ 0, 3 }));
    // The channel set changes at once, but the list of names is polled. It is in channel order, so
    // the second name belongs to channel 3, "Out 4".
    EXPECT_TRUE (pumpUntil ([&] { return core.getActiveOutputNames().size() == 2; }));
    EXPECT_EQ (core.getActiveOutputNames()[1], "Out 4");

    EXPECT_TRUE (core.setBufferSize (1024));
    EXPECT_EQ (core.getCurrentBufferSize(), 1024);
}

TEST (AudioCore, ProjectElementHoldsDeviceMasksActiveChannelsAndMidiDevices)
{
    AudioCore core (nullptr);
    openVirtual (core, "Virtual 8 Channels", 48000.0, 256, channels ({ 4, 5 }), channels ({ 0, 1 }));
    core.setInputChannelLabel (4, "Kick");

    // The children are read by position below, so their order counts as part of the saved form:
    // device properties, inputs, outputs, MIDI devices.
    juce::ValueTree tree ("AudioMidiHardware");
    core.saveHardwareState (tree);

    ASSERT_EQ (tree.getNumChildren(), 4);
    EXPECT_EQ (tree.getChild (0).getType().toString(), "IOdeviceProperties");
    EXPECT_EQ (tree.getChild (1).getType().toString(), "AudioInputs");
    EXPECT_EQ (tree.getChild (2).getType().toString(), "AudioOutputs");
    EXPECT_EQ (tree.getChild (3).getType().toString(), "MidiDevices");

    auto props = tree.getChild (0);
    EXPECT_EQ (props["inputDeviceName"].toString(), "Virtual 8 Channels");
    EXPECT_EQ (props["outputDeviceName"].toString(), "Virtual 8 Channels");
    ASSERT_NE (props["ActiveInputChannels"].getBinaryData(), nullptr);
    // Channels 4 and 5 are bits worth 16 and 32, together 0x30, and outputs 0 and 1 make 0x03. One
    // byte is enough for either, so the block has length 1.
    EXPECT_EQ (*props["ActiveInputChannels"].getBinaryData(), juce::MemoryBlock ("\x30", 1));
    EXPECT_EQ (*props["ActiveOutputChannels"].getBinaryData(), juce::MemoryBlock ("\x03", 1));

    auto inputs = tree.getChild (1);
    // There is one child for each active channel, and Index holds the device's channel number, not
    // the position in the list. A channel the user has not labelled is saved with an empty
    // UserLabel rather than with the device's own name.
    ASSERT_EQ (inputs.getNumChildren(), 2);
    EXPECT_EQ (inputs.getChild (0).getType().toString(), "InputChannel");
    EXPECT_EQ ((int) inputs.getChild (0)["Index"], 4);
    EXPECT_EQ (inputs.getChild (0)["UserLabel"].toString(), "Kick");
    EXPECT_EQ ((int) inputs.getChild (1)["Index"], 5);
    EXPECT_EQ (inputs.getChild (1)["UserLabel"].toString(), "");
    EXPECT_EQ (tree.getChild (2).getChild (1).getType().toString(), "OutputChannel");

    EXPECT_TRUE (tree.getChild (3).getChildWithName ("MidiInputDevices").isValid());
    EXPECT_TRUE (tree.getChild (3).getChildWithName ("MidiOutputDevices").isValid());

    // Read back into a core whose device has other channels and no labels.
    AudioCore other (nullptr);
    WarningRecorder warnings;
    other.addWarningListener (&warnings);
    openVirtual (other, "Virtual 8 Channels", 48000.0, 256, channels ({ 0 }), channels ({ 0 }));
    other.loadHardwareState (tree);

    // The output device has the same name as the saved one, so loading gives no warning.
    EXPECT_TRUE (warnings.titles.isEmpty());
    EXPECT_EQ (other.getActiveInputChannels(), channels ({ 4, 5 }));
    EXPECT_EQ (other.getActiveOutputChannels(), channels ({ 0, 1 }));
    EXPECT_EQ (other.getInputLabels()[4], "Kick");
    // Channel 5 was saved without a label, so its name is again the device's own, "In 6".
    EXPECT_EQ (other.getActiveInputNames(), juce::StringArray ({ "Kick", "In 6" }));
    other.removeWarningListener (&warnings);
}

// Opening a project gives the device the project's channels in one change of its setup,
// and none when the device has them already: a device started anew for every channel
// switched on drops out each time (on JACK losing its connections each time). A project
// whose channel lists are not in its masks (written by hand, or the masks left out)
// switches them on in one start.
TEST (AudioCore, AProjectsChannelsStartTheDeviceAnewOnceAndNotAtAllWhenItHasThem)
{
    AudioCore core (nullptr);
    openVirtual (core, "Virtual 8 Channels", 48000.0, 256, channels ({ 4, 5, 6 }), channels ({ 0, 1, 2, 3 }));
    core.setInputChannelLabel (4, "Kick");
    juce::ValueTree saved ("AudioMidiHardware");
    core.saveHardwareState (saved);

    // A ValueTree handle shares its data with its copies, so a real copy is needed here. Removing
    // the masks through a plain assignment would remove them from saved as well, and the first two
    // rows would lose what they test.
    auto withoutMasks = saved.createCopy();
    withoutMasks.getChildWithName ("IOdeviceProperties").removeProperty ("ActiveInputChannels", nullptr);
    withoutMasks.getChildWithName ("IOdeviceProperties").removeProperty ("ActiveOutputChannels", nullptr);

    DeviceStarts starts;
    core.addAudioCallback (&starts);

    // A row gives the channels the device has before loading, those it must have afterwards and
    // the number of device starts the load may cost.
    struct Row
    {
        const char* name;
        juce::ValueTree tree;
        juce::BigInteger inputsBefore, outputsBefore, inputsAfter, outputsAfter;
        int startsWanted;
    };

    // In the last row the tree has no masks, so its channel lists only add to what is on. Inputs
    // 4, 5 and 6 join 0, and outputs 0 to 3 join 7: seven channels switched on with one start. In
    // the second row the masks replace the old set, so input 0 and output 7 go off.
    const Row rows[] =
    {
        { "the device has the project's channels", saved, channels ({ 4, 5, 6 }), channels ({ 0, 1, 2, 3 }),
          channels ({ 4, 5, 6 }), channels ({ 0, 1, 2, 3 }), 0 },
        { "other channels, the project's masks", saved, channels ({ 0 }), channels ({ 7 }),
          channels ({ 4, 5, 6 }), channels ({ 0, 1, 2, 3 }), 1 },
        { "seven channels to switch on, no masks", withoutMasks, channels ({ 0 }), channels ({ 7 }),
          channels ({ 0, 4, 5, 6 }), channels ({ 0, 1, 2, 3, 7 }), 1 },
    };

    for (auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto setup = core.getAudioDeviceSetup();
        setup.inputChannels = row.inputsBefore;
        setup.outputChannels = row.outputsBefore;
        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
        ASSERT_EQ (core.setAudioDeviceSetup (setup, true), juce::String());
        // Putting the device into the row's first state may itself start it, and so may
        // registering the callback above. Clearing the count here leaves only the starts caused by
        // loading.
        starts.starts = 0;

        core.loadHardwareState (row.tree);

        EXPECT_EQ (starts.starts.load(), row.startsWanted);
        EXPECT_EQ (core.getActiveInputChannels(), row.inputsAfter);
        EXPECT_EQ (core.getActiveOutputChannels(), row.outputsAfter);
        EXPECT_EQ (core.getInputLabels()[4], "Kick");
    }

    // The counter is declared after the core and so is destroyed first. It has to be unregistered
    // before that happens.
    core.removeAudioCallback (&starts);
}

TEST (AudioCore, AProjectFromAnotherOutputDeviceWarnsOnceAndKeepsTheDevice)
{
    AudioCore core (nullptr);
    WarningRecorder warnings;
    core.addWarningListener (&warnings);
    openVirtual (core, "Virtual 8 Channels", 48000.0, 256, channels ({ 0, 1 }), channels ({ 0, 1 }));

    // The tree holds only the device properties, without channel lists or an output mask. What the
    // load changes can thus come only from the name and the input mask.
    juce::ValueTree tree ("AudioMidiHardware");
    juce::ValueTree props ("IOdeviceProperties");
    props.setProperty ("outputDeviceName", "Big Interface", nullptr);
    props.setProperty ("ActiveInputChannels", channels ({ 2, 3 }).toMemoryBlock(), nullptr);
    tree.appendChild (props, nullptr);

    core.loadHardwareState (tree);

    ASSERT_EQ (warnings.titles.size(), 1);
    EXPECT_EQ (warnings.titles[0], "Audio Device Changed");
    EXPECT_EQ (warnings.messages[0], "This project was saved using the audio device: Big Interface. "
                                     "Please check the audio routing after loading");
    // The differing name brings a warning and nothing else: the current device stays open, and the
    // project's input mask is still applied to it.
    EXPECT_EQ (core.getCurrentAudioDevice()->getName(), "Virtual 8 Channels");
    EXPECT_EQ (core.getActiveInputChannels(), channels ({ 2, 3 }));
    EXPECT_EQ (core.getActiveOutputChannels(), channels ({ 0, 1 }));   // no mask stored: unchanged

    // A missing name counts as a name as well.
    props.removeProperty ("outputDeviceName", nullptr);
    // props is a handle to the same data as the child of tree, so the name has also gone from the
    // tree loaded here. That brings the second warning.
    core.loadHardwareState (tree);
    EXPECT_EQ (warnings.titles.size(), 2);

    // An invalid tree holds no project to compare with the device, so no third warning comes.
    core.loadHardwareState ({});
    EXPECT_EQ (warnings.titles.size(), 2);
    core.removeWarningListener (&warnings);
}

TEST (AudioCore, AnAllZeroInputMaskSelectsTheDefaultInputs)
{
    AudioCore core (nullptr);
    openVirtual (core, "Virtual 8 Channels", 48000.0, 256, channels ({ 6 }), channels ({ 0, 1 }));

    juce::ValueTree tree ("AudioMidiHardware");
    juce::ValueTree props ("IOdeviceProperties");
    props.setProperty ("outputDeviceName", "Virtual 8 Channels", nullptr);
    // The block is two bytes, both cleared to zero. The mask is present but names no channel,
    // which is a different case from a missing mask: that one leaves the channels as they are.
    props.setProperty ("ActiveInputChannels", juce::MemoryBlock (2, true), nullptr);
    tree.appendChild (props, nullptr);

    core.loadHardwareState (tree);

    // Instead of closing all inputs, the load hands the choice to the device manager's defaults.
    // Input 6, the only one on before, is no longer among the active ones.
    EXPECT_TRUE (core.getAudioDeviceSetup().useDefaultInputChannels);
    EXPECT_GT (core.getNumActiveInputChannels(), 0);
    EXPECT_FALSE (core.isInputChannelActive (6));
}

TEST (AudioCore, ChannelFileIsAnAudioChannelsXmlFileAndReadsBack)
{
    juce::TemporaryFile temp (".txt");
    const auto asked = temp.getFile();
    // The export is asked for a .txt file but writes the same name with the extension .xml. The
    // test looks for the result under the second name and expects nothing under the first.
    const auto written = asked.withFileExtension ("xml");

    AudioCore core (nullptr);
    openVirtual (core, "Virtual 8 Channels", 48000.0, 256, channels ({ 1, 2 }), channels ({ 0, 1 }));
    core.setInputChannelLabel (2, "Snare");
    core.exportChannelLabels (asked);

    ASSERT_TRUE (written.existsAsFile());
    EXPECT_FALSE (asked.existsAsFile());
    auto xml = juce::parseXML (written);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("AudioChannels"));
    // The declaration and the carriage return with line feed after it are checked as text, because
    // parsing the file would hide a change in either.
    EXPECT_TRUE (written.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));

    AudioCore other (nullptr);
    ChangeCounter changes;
    openVirtual (other, "Virtual 8 Channels", 48000.0, 256, channels ({ 0 }), channels ({ 0 }));
    // Opening the device may leave change messages pending. They are delivered before the listener
    // is added, so that the count covers only the import.
    deliverPendingMessages();
    other.addChangeListener (&changes);

    other.importChannelLabels (written);
    EXPECT_EQ (other.getActiveInputChannels(), channels ({ 1, 2 }));
    EXPECT_EQ (other.getInputLabels()[2], "Snare");
    EXPECT_TRUE (pumpUntil ([&] { return changes.count > 0; }));

    // A file that is no XML changes nothing but still tells the listeners.
    changes.count = 0;
    asked.replaceWithText ("not xml at all");
    other.importChannelLabels (asked);
    EXPECT_EQ (other.getInputLabels()[2], "Snare");
    EXPECT_TRUE (pumpUntil ([&] { return changes.count > 0; }));
    other.removeChangeListener (&changes);

    // The temporary file object looks after the .txt name only, so the .xml file beside it is
    // deleted here.
    written.deleteFile();
}

TEST (AudioCore, LabelElementRoundTripsAndIgnoresExtraEntries)
{
    AudioCore core (nullptr);
    openVirtual (core, "Virtual Stereo", 48000.0, 256, channels ({ 0, 1 }), channels ({ 0, 1 }));
    core.setInputChannelLabel (1, "Right");
    core.setOutputChannelLabel (0, "Main L");

    juce::XmlElement parent ("parent");
    core.writeChannelLabelsXml (parent);
    auto* labels = parent.getChildByName ("AudioUserLabels");
    ASSERT_NE (labels, nullptr);
    EXPECT_EQ (labels->getChildElement (0)->getTagName(), "InputLabels");
    EXPECT_EQ (labels->getChildElement (1)->getTagName(), "OutputLabels");
    // The stereo device has two input channels, and both get an element, including channel 0,
    // which has no label.
    EXPECT_EQ (labels->getChildElement (0)->getNumChildElements(), 2);
    EXPECT_EQ (labels->getChildElement (0)->getChildElement (1)->getAllSubText(), "Right");

    juce::XmlElement stored ("parent");
    auto* storedLabels = stored.createNewChildElement ("AudioUserLabels");
    // Only "label" elements count towards the channel number. "A" goes to channel 0, "other" is
    // passed over without using up a number, "B" goes to channel 1, and "extra" is dropped because
    // the device has just two inputs.
    auto* ins = storedLabels->createNewChildElement ("InputLabels");
    ins->createNewChildElement ("label")->addTextElement ("A");
    ins->createNewChildElement ("other")->addTextElement ("skipped");
    ins->createNewChildElement ("label")->addTextElement ("B");
    ins->createNewChildElement ("label")->addTextElement ("extra");

    core.readChannelLabelsXml (stored);
    EXPECT_EQ (core.getInputLabels(), juce::StringArray ({ "A", "B" }));
    EXPECT_EQ (core.getOutputLabels(), juce::StringArray ({ "", "" }));   // no element: cleared
    EXPECT_EQ (core.getActiveInputNames(), juce::StringArray ({ "A", "B" }));

    // Without an AudioUserLabels element, reading changes nothing. This differs from the case
    // above, where the element was there but had no OutputLabels, and the output labels were
    // cleared.
    juce::XmlElement nothing ("parent");
    core.readChannelLabelsXml (nothing);
    EXPECT_EQ (core.getInputLabels(), juce::StringArray ({ "A", "B" }));
}

TEST (AudioCore, DefaultLabelsLiveInTheSettingsFolder)
{
    // The test works on the file in the settings folder itself, so its contents are read into
    // memory first and written back at the end. If there was no file before, none is left behind.
    const auto file = getSettingsFile ("DefaultAudioLabels.xml");
    ASSERT_NE (file, juce::File());
    const auto hadFile = file.existsAsFile();
    juce::MemoryBlock previous;

    if (hadFile)
        file.loadFileAsData (previous);

    file.deleteFile();

    {
        // The inner block ends the core's life before the earlier file is put back.
        AudioCore core (nullptr);
        openVirtual (core, "Virtual Stereo", 48000.0, 256, channels ({ 0, 1 }), channels ({ 0, 1 }));

        core.setInputChannelLabel (0, "Keep");
        core.loadDefaultChannelLabels();     // no file: nothing changes
        EXPECT_EQ (core.getInputLabels()[0], "Keep");

        core.setInputChannelLabel (1, "Guitar");
        core.setOutputChannelLabel (1, "Monitor");
        core.saveDefaultChannelLabels();
        ASSERT_TRUE (file.existsAsFile());

        auto props = AudioCore::openSettingsPropertiesFile ("DefaultAudioLabels.xml");
        auto stored = props->getXmlValue ("UserLabels");
        ASSERT_NE (stored, nullptr);
        EXPECT_TRUE (stored->hasTagName ("AudioUserLabels"));

        // Both labels are changed after saving, one to other text and one to nothing, so the
        // values checked below can only have come from the file.
        core.setInputChannelLabel (1, "Changed");
        core.setOutputChannelLabel (1, {});
        core.loadDefaultChannelLabels();
        EXPECT_EQ (core.getInputLabels(), juce::StringArray ({ "Keep", "Guitar" }));
        EXPECT_EQ (core.getOutputLabels(), juce::StringArray ({ "", "Monitor" }));
    }

    file.deleteFile();

    if (hadFile)
        file.replaceWithData (previous.getData(), previous.getSize());
}

TEST (AudioCore, DeviceStateElementReopensTheSavedDevice)
{
    juce::XmlElement parent ("parent");

    {
        AudioCore core (nullptr);
        juce::XmlElement empty ("parent");
        // With no device opened, the element is still written but stays empty, so a reader can
        // tell an empty state from a missing one.
        core.writeDeviceState (empty);
        ASSERT_NE (empty.getChildByName ("AudioDeviceState"), nullptr);
        EXPECT_EQ (empty.getChildByName ("AudioDeviceState")->getNumChildElements(), 0);

        openVirtual (core, "Virtual 8 Channels", 96000.0, 128, channels ({ 2, 3 }), channels ({ 0, 1 }));
        // The state is kept outside this block, so the second core below starts with nothing but
        // the XML.
        core.writeDeviceState (parent);
    }

    auto* state = parent.getChildByName ("AudioDeviceState");
    ASSERT_NE (state, nullptr);
    ASSERT_NE (state->getFirstChildElement(), nullptr);
    EXPECT_TRUE (state->getFirstChildElement()->hasTagName ("DEVICESETUP"));

    AudioCore core (nullptr);
    core.readDeviceState (parent);
    ASSERT_NE (core.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (core.getCurrentAudioDevice()->getName(), "Virtual 8 Channels");
    EXPECT_EQ (core.getCurrentSampleRate(), 96000.0);
    EXPECT_EQ (core.getCurrentBufferSize(), 128);
    EXPECT_EQ (core.getActiveInputChannels(), channels ({ 2, 3 }));

    juce::XmlElement without ("parent");
    core.readDeviceState (without);     // no element: the device stays
    EXPECT_EQ (core.getCurrentAudioDevice()->getName(), "Virtual 8 Channels");
}

TEST (AudioCore, TempoAndClockForwardsReachThePlayerAndTheMidiInputs)
{
    AudioCore core (nullptr);
    auto& player = core.getGraphProcessor();
    auto* input = core.getMidiHandler().addNewInputDevice();
    ASSERT_NE (input, nullptr);
    const auto id = (int) input->getId();

    // Choosing a MIDI input as the clock makes the player listen to it. The id -1 means no clock
    // device and must take the player off the old input again.
    core.setMidiClockDevice (id);
    EXPECT_EQ (core.getMidiClockDevice(), id);
    EXPECT_TRUE (input->hasMidiListener (&player));

    core.setMidiClockDevice (-1);
    EXPECT_EQ (core.getMidiClockDevice(), -1);
    EXPECT_FALSE (input->hasMidiListener (&player));

    core.setPlaying (true);
    EXPECT_TRUE (core.isPlaying());
    core.setPlaying (false);
    EXPECT_FALSE (player.isPlaying());

    juce::ValueTree tree ("TempoAndSync");
    player.setTempo (90.0);
    core.setMidiClockDevice (id);
    core.saveTempoAndSync (tree);
    // The reset puts the tempo back to 120, so the 90 read after loading comes from the tree.
    core.resetTempoAndSync();
    EXPECT_EQ (player.getTempo(), 120.0);

    // The clock device is cleared before loading for the same reason. Both its id and the player's
    // place as a listener must then be brought back by loadTempoAndSync.
    core.setMidiClockDevice (-1);
    core.loadTempoAndSync (tree);
    EXPECT_EQ (player.getTempo(), 90.0);
    EXPECT_EQ (core.getMidiClockDevice(), id);
    EXPECT_TRUE (input->hasMidiListener (&player));
    core.setMidiClockDevice (-1);
}

TEST (JackServer, DummyServerDrivesTheGraphThroughTheCore)
{
    // The server object is declared before the core, so it is destroyed after it and the core
    // never outlives it.
    ScopedJackServer server;
    AudioCore core (nullptr);
    core.initialiseWithDefaultDevices (2, 2);

    // The three results are treated differently: a missing JACK type fails the test, a server that
    // does not answer skips it, and only an opened device lets it go on.
    const auto opened = JackSystemDevice::open (core);
    ASSERT_NE (opened, JackSystemDevice::Opened::noJackType);

    if (opened == JackSystemDevice::Opened::noServer)
        GTEST_SKIP() << "no JACK server answers";

    ASSERT_EQ (opened, JackSystemDevice::Opened::yes);
    ASSERT_NE (core.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (core.getCurrentAudioDevice()->getTypeName(), "JACK");

    const auto rate = core.getCurrentSampleRate();
    EXPECT_GT (rate, 0.0);
    // Rate, labels and started state are awaited together, because the checks that follow need the
    // graph to have caught up with the device.
    EXPECT_TRUE (pumpUntil ([&] { return core.getGraphProcessor().getSampleRate() == rate
                                      && core.getInputLabels().size() == core.getNumDeviceInputChannels()
                                      && core.getRouter().isStarted(); }));
    EXPECT_EQ (core.getRouter().getSampleRate(), rate);
    EXPECT_EQ (core.getRouter().getBlockSize(), core.getCurrentBufferSize());

    // The server's clock moves the transport: the player is the device callback.
    core.setPlaying (true);
    // Ten blocks are awaited, for example 10240 samples at a buffer size of 1024, to show a
    // position that keeps moving and not just a single callback.
    EXPECT_TRUE (pumpUntil ([&] { return core.getGraphProcessor().getSamplePosition() >= 10 * core.getCurrentBufferSize(); }));
    core.setPlaying (false);
    core.closeAudioDevice();
}
