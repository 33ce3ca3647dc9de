/*
 * These tests run the hardware page on an AudioCore and compare what the page shows with what the
 * core has open. Each one creates the core, shows the page in an inner block, picks type and
 * device through the drop-downs and then waits for the core and the labels to agree. Audio really
 * flows: the test tone is checked by the samples that leave the virtual device or by the core's
 * output level. The page is destroyed before the device is closed, and the JACK tests skip
 * themselves when no server answers.
 */
#include <gtest/gtest.h>

#include "app/ModelTestRig.h"
#include "common/ScopedConfigHome.h"
#include "common/ScopedJackServer.h"
#include "common/TestWait.h"
#include "engine/AudioCore.h"
#include "engine/VirtualAudioDeviceType.h"
#include "ui/AudioDeviceSettingsPanel.h"
#include "ui/AudioHardwareOptionsComp.h"

#include <atomic>

// The audio hardware page over the program's own device types: the "Virtual" devices
// everywhere, and JACK's dummy server in the suite that runs alone.

namespace
{
    using TestWait::pumpUntil;

    // Returns the first component with that name, depth first and whatever its type, so callers
    // cast the result themselves.
    juce::Component* findChild (juce::Component& parent, const juce::String& name)
    {
        for (auto* child : parent.getChildren())
        {
            if (child->getName() == name)
                return child;

            if (auto* found = findChild (*child, name))
                return found;
        }

        return nullptr;
    }

    // The box has to exist, since a reference can't say that nothing was found. Callers use it
    // once the panel is there; controls that come and go with the device need an open one first.
    juce::ComboBox& box (juce::Component& parent, const juce::String& name)
    {
        auto* found = dynamic_cast<juce::ComboBox*> (findChild (parent, name));
        jassert (found != nullptr);
        return *found;
    }

    /** Selects the item with that text as a user would, with notification. */
    bool choose (juce::ComboBox& comboBox, const juce::String& text)
    {
        for (int i = 0; i < comboBox.getNumItems(); ++i)
        {
            if (comboBox.getItemText (i) == text)
            {
                comboBox.setSelectedId (comboBox.getItemId (i), juce::sendNotificationSync);
                juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
                return true;
            }
        }

        // Nothing was selected and no message was run. Callers use this to tell a missing device
        // from one that was chosen, for example to skip when JACK offers no "system" entry.
        return false;
    }

    // The index separates labels that share the name "new label": 0 holds the channel summary and
    // 1 the latency. A missing label reads as an empty text, so a check is only meaningful against
    // a text that isn't empty.
    juce::String labelText (juce::Component& panel, const juce::String& name, int index = 0)
    {
        int n = 0;

        for (auto* child : panel.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getName() == name)
                if (n++ == index)
                    return label->getText();

        return {};
    }

    /** Whether the open device runs exactly these many inputs and outputs, the first
        ones of each. */
    bool runs (AudioCore& core, int inputs, int outputs)
    {
        auto* device = core.getCurrentAudioDevice();

        if (device == nullptr || ! device->isOpen())
            return false;

        // Comparing whole bit sets checks which channels run and not only how many. For two inputs
        // the set is bits 0 and 1, so a device running channels 2 and 3 would not match.
        juce::BigInteger ins, outs;
        ins.setRange (0, inputs, true);
        outs.setRange (0, outputs, true);
        return device->getActiveInputChannels() == ins && device->getActiveOutputChannels() == outs;
    }

    /** Keeps the loudest output sample the device rendered. */
    struct LoudestOutput : VirtualAudioDeviceType::Device::Tap
    {
        // The tone needs no input, so the buffers are left as they are.
        void fillInputs (float* const*, int, int) override {}

        // Runs for each block the device renders and only ever raises the peak, so a short tone is
        // still seen by a test that looks later.
        void outputsRendered (const float* const* outputs, int numOutputs, int numSamples) override
        {
            for (int c = 0; c < numOutputs; ++c)
                for (int i = 0; i < numSamples; ++i)
                    if (std::abs (outputs[c][i]) > peak.load())
                        peak = std::abs (outputs[c][i]);
        }

        // Atomic because the device writes it while the test is polling it.
        std::atomic<float> peak { 0.0f };
    };
}

// Follows the settings from the boxes to the running device and back into the labels, and ends
// with the test tone at the device's outputs.
TEST (AudioHardwareOptionsComp, VirtualDeviceRateBufferStatusAndAnAudibleTestTone)
{
    AudioCore core (nullptr);
    {
        AudioHardwareOptionsComp page (core);
        page.setSize (540, 600);

        auto* types = page.getDeviceTypeBox();
        ASSERT_NE (types, nullptr);
        ASSERT_TRUE (choose (*types, "Virtual"));
        ASSERT_NE (page.getSettingsPanel(), nullptr);
        auto& panel = *page.getSettingsPanel();

        auto& devices = box (panel, "outputDeviceDropDown");
        EXPECT_EQ (devices.getItemText (devices.getNumItems() - 1), "<< none >>");
        ASSERT_TRUE (choose (devices, "Virtual 8 Channels"));
        ASSERT_NE (core.getCurrentAudioDevice(), nullptr);
        EXPECT_EQ (core.getCurrentAudioDevice()->getName(), "Virtual 8 Channels");
        EXPECT_EQ (labelText (panel, "labelStatusValue"), "Audio Device is active");

        // The rate comes before the buffer size because the buffer texts depend on it: 256 samples
        // read 2.7 ms at 96000 Hz but 5.3 ms at 48000 Hz, and the choice below would not find its
        // item.
        ASSERT_TRUE (choose (box (panel, "sampleRateDropDown"), "96000 Hz"));
        EXPECT_EQ (core.getCurrentSampleRate(), 96000.0);
        ASSERT_TRUE (choose (box (panel, "bufferSizeDropDown"), "256 samples (2.7 ms)"));
        EXPECT_EQ (core.getCurrentBufferSize(), 256);

        // The panel follows the device's change message.
        EXPECT_TRUE (pumpUntil ([&] { return labelText (panel, "new label", 1)
                                                 == "Inputs > Corvane: 2.67 ms\nCorvane > Outputs: 2.67 ms"; }));
        EXPECT_EQ (box (panel, "bufferSizeDropDown").getSelectedId(), 256);
        EXPECT_EQ (box (panel, "sampleRateDropDown").getSelectedId(), 96000);
        // Only the output half of the summary is checked, against the count the core itself
        // reports.
        EXPECT_TRUE (labelText (panel, "new label", 0).endsWith (" outputs available, "
                                                                 + juce::String (core.getNumActiveOutputChannels()) + " activated"));

        // The tone comes out of the device.
        LoudestOutput tap;
        auto* device = dynamic_cast<VirtualAudioDeviceType::Device*> (core.getCurrentAudioDevice());
        ASSERT_NE (device, nullptr);
        device->setTap (&tap);
        auto level = core.getOutputLevelGetter();
        // The outputs must be silent before the click, or the peak seen later would not prove that
        // the tone was played.
        EXPECT_EQ (tap.peak.load(), 0.0f);

        auto* test = dynamic_cast<juce::Button*> (findChild (panel, "testButton"));
        ASSERT_NE (test, nullptr);
        EXPECT_TRUE (test->isEnabled());
        test->triggerClick();
        // Two independent measurements have to agree: the samples at the device and the level the
        // core measures on its way out.
        EXPECT_TRUE (pumpUntil ([&] { return tap.peak.load() > 0.3f && level->getCurrentLevel() > 0.1; }));
        // The tap is a local object, so it is detached before the block ends while the device
        // keeps running.
        device->setTap (nullptr);
    }

    core.closeAudioDevice();
}

// The expected texts are computed from the open device, because rate, block size and channels
// depend on the server that is running.
TEST (JackServer, TheAudioHardwarePageOpensTheServerAndPlaysTheTestTone)
{
    // Declared first so that it is destroyed last and the server outlives the core that is
    // connected to it.
    ScopedJackServer server;
    AudioCore core (nullptr);
    core.initialiseWithDefaultDevices (2, 2);

    {
        AudioHardwareOptionsComp page (core);
        page.setSize (540, 600);

        ASSERT_NE (page.getDeviceTypeBox(), nullptr);
        ASSERT_TRUE (choose (*page.getDeviceTypeBox(), "JACK"));
        ASSERT_NE (page.getSettingsPanel(), nullptr);
        auto& panel = *page.getSettingsPanel();

        auto& outputs = box (panel, "outputDeviceDropDown");

        // JACK may be listed as a type even when no server can be reached. The missing "system"
        // entry shows that, and the test is then skipped and not failed.
        if (! choose (outputs, "system"))
            GTEST_SKIP() << "no JACK server answers";

        choose (box (panel, "inputDeviceDropDown"), "system");
        ASSERT_NE (core.getCurrentAudioDevice(), nullptr);
        EXPECT_EQ (core.getCurrentAudioDevice()->getTypeName(), "JACK");

        // Taken after the last choice, since choosing a device can replace the one that was open.
        auto* device = core.getCurrentAudioDevice();
        const auto rate = device->getCurrentSampleRate();
        const auto block = device->getCurrentBufferSizeSamples();
        // The rate is the divisor in the latencies computed below.
        ASSERT_GT (rate, 0.0);

        EXPECT_TRUE (pumpUntil ([&] { return labelText (panel, "labelStatusValue") == "Audio Device is active"; }));
        EXPECT_EQ (box (panel, "sampleRateDropDown").getSelectedId(), juce::roundToInt (rate));
        EXPECT_EQ (box (panel, "bufferSizeDropDown").getSelectedId(), block);

        const auto ins = device->getActiveInputChannels();
        const auto outs = device->getActiveOutputChannels();
        // Available channels are counted as the highest active bit plus one. With channels 0 and 1
        // active the highest bit is 1, which gives 2; with none active it is -1, which gives 0.
        EXPECT_EQ (labelText (panel, "new label", 0),
                   juce::String (ins.getHighestBit() + 1) + " inputs available, " + juce::String (ins.countNumberOfSetBits()) + " activated\n"
                       + juce::String (outs.getHighestBit() + 1) + " outputs available, " + juce::String (outs.countNumberOfSetBits()) + " activated");
        // Samples × 1000 / rate with two decimals, so 1024 samples at 48000 Hz would read 21.33
        // ms.
        EXPECT_EQ (labelText (panel, "new label", 1),
                   "Inputs > Corvane: " + juce::String (device->getInputLatencyInSamples() * 1000.0 / rate, 2) + " ms\n"
                       + "Corvane > Outputs: " + juce::String (device->getOutputLatencyInSamples() * 1000.0 / rate, 2) + " ms");

        auto level = core.getOutputLevelGetter();
        dynamic_cast<juce::Button*> (findChild (panel, "testButton"))->triggerClick();
        EXPECT_TRUE (pumpUntil ([&] { return level->getCurrentLevel() > 0.1; }));
    }

    core.closeAudioDevice();
}

// A first start: no "AudioMidiSettings.xml", so the device manager was never set up and
// no device is open until the user picks one on the page.
TEST (AudioHardwareOptionsComp, OnAFirstStartAChosenVirtualDeviceOpensItsInputsWithItsOutputs)
{
    // Comes before the rig, so that the rig already starts in the scoped configuration folder.
    ScopedConfigHome home;
    ModelTestRig::RigBase<ModelTestRig::BasicPrompts> rig (true);
    auto& core = rig.core();
    EXPECT_EQ (core.getCurrentAudioDevice(), nullptr);

    {
        AudioHardwareOptionsComp page (core);
        page.setSize (540, 600);
        // Showing the page must not open a device by itself; only a choice does.
        EXPECT_EQ (core.getCurrentAudioDevice(), nullptr);

        // Choosing the type that is already current would not count as a change in the box, so it
        // is only chosen when it differs.
        if (core.getCurrentAudioDeviceType() != "Virtual")
        {
            ASSERT_TRUE (choose (*page.getDeviceTypeBox(), "Virtual"));
        }

        // One box for the device, which is its own input device too.
        ASSERT_NE (page.getSettingsPanel(), nullptr);
        ASSERT_TRUE (choose (box (*page.getSettingsPanel(), "outputDeviceDropDown"), "Virtual 8 Channels"));
        ASSERT_NE (core.getCurrentAudioDevice(), nullptr);
        EXPECT_EQ (core.getCurrentAudioDevice()->getName(), "Virtual 8 Channels");
        // A single choice has to bring up both directions, although no setup with channel counts
        // was ever stored.
        EXPECT_TRUE (pumpUntil ([&] { return core.getNumActiveInputChannels() > 0 && core.getNumActiveOutputChannels() > 0; }));
    }

    core.closeAudioDevice();
}

// Runs three kinds of start, each with a new rig and so with no device open. The first two choose
// input and output in opposite order and must end alike; the third only switches the type.
TEST (JackServer, OnAFirstStartChoosingTheInputDeviceOpensItsInputsAsTheOutputDeviceItsOutputs)
{
    ScopedJackServer server;
    ScopedConfigHome home;

    enum class Start { outputThenInput, inputThenOutput, anotherType };

    for (auto start : { Start::outputThenInput, Start::inputThenOutput, Start::anotherType })
    {
        SCOPED_TRACE ((int) start);
        ModelTestRig::RigBase<ModelTestRig::BasicPrompts> rig (true);
        auto& core = rig.core();
        EXPECT_EQ (core.getCurrentAudioDevice(), nullptr);

        {
            AudioHardwareOptionsComp page (core);
            page.setSize (540, 600);
            ASSERT_NE (page.getDeviceTypeBox(), nullptr);
            EXPECT_EQ (core.getCurrentAudioDevice(), nullptr);

            if (start == Start::anotherType)
            {
                // A type opens its default devices, the inputs among them.
                ASSERT_TRUE (choose (*page.getDeviceTypeBox(), "Virtual"));
                // Checks the device's exact channels and the core's own count, which must both
                // arrive at two inputs.
                EXPECT_TRUE (pumpUntil ([&] { return runs (core, 2, 2) && core.getNumActiveInputChannels() == 2; }));
                // The continue skips the close at the end of the loop body, so this pass closes
                // the device itself.
                core.closeAudioDevice();
                continue;
            }

            if (core.getCurrentAudioDeviceType() != "JACK")
            {
                ASSERT_TRUE (choose (*page.getDeviceTypeBox(), "JACK"));
            }

            ASSERT_NE (page.getSettingsPanel(), nullptr);
            auto& panel = *page.getSettingsPanel();
            auto& outputs = box (panel, "outputDeviceDropDown");
            auto& inputs = box (panel, "inputDeviceDropDown");

            // A usable list has at least "system" and the "none" entry, with "system" first.
            if (outputs.getNumItems() < 2 || outputs.getItemText (0) != "system")
                GTEST_SKIP() << "no JACK server answers";

            // Choosing the type may already have opened its default devices, so both sides are
            // cleared to make the next two choices start from nothing.
            choose (outputs, "<< none >>");
            choose (inputs, "<< none >>");
            EXPECT_EQ (core.getCurrentAudioDevice(), nullptr);

            const bool outputFirst = start == Start::outputThenInput;
            // The same two choices in either order. Whichever comes second must add its channels
            // without losing those of the first.
            ASSERT_TRUE (choose (outputFirst ? outputs : inputs, "system"));
            ASSERT_TRUE (choose (outputFirst ? inputs : outputs, "system"));

            auto* device = core.getCurrentAudioDevice();
            ASSERT_NE (device, nullptr);
            // All inputs of the device are expected, up to 64: a device with 2 gives 2, one with
            // 100 gives 64.
            const auto wanted = juce::jmin (device->getInputChannelNames().size(), 64);
            ASSERT_GT (wanted, 0);
            // The inputs must be exactly the first wanted ones. For the outputs the core's own
            // count is used, so the check is that there are some and that they run from the first
            // channel without gaps.
            EXPECT_TRUE (pumpUntil ([&] { return core.getNumActiveInputChannels() == wanted
                                              && core.getNumActiveOutputChannels() > 0
                                              && runs (core, wanted, core.getNumActiveOutputChannels()); }));
        }

        core.closeAudioDevice();
    }
}
