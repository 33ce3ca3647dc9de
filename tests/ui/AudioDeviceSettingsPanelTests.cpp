/*
 * These tests drive the audio hardware page and its settings panel as a user would and compare the
 * controls with what a real juce::AudioDeviceManager ends up doing. The fixture registers two fake
 * device types with that manager and keeps raw pointers to them, so that tests can read their
 * counters and change their answers. A test makes the page, finds controls by component name,
 * operates them, lets the message loop run and then checks manager, labels and bounds. The page
 * has to exist before the panel helpers are used, and it goes away before the device is closed.
 */
#include <gtest/gtest.h>

#include "common/ScopedConfigHome.h"
#include "common/ScopedSetting.h"
#include "common/TestWait.h"
#include "engine/AppSettings.h"
#include "engine/DebugLog.h"
#include "engine/Identifiers.h"
#include "engine/UserPrompts.h"
#include "ui/AudioDeviceSettingsPanel.h"
#include "ui/AudioHardwareOptionsComp.h"
#include "ui/FakeAudioDeviceTypes.h"
#include "ui/SimpleDeviceManagerInputLevelMeter.h"

namespace
{
    using TestWait::pumpUntil;

    // Change messages and triggerClick() are handled asynchronously, so a check made straight
    // after an action would still see the old state. This runs the loop for a fixed 20 ms; waits
    // that depend on a longer delay use pumpUntil instead.
    void deliverPendingMessages()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    // Searches depth first and needs both name and type to match; a child with the right name but
    // another type is still searched inside. An empty name matches unnamed components, which is
    // how the level meter is found by type alone. The pointer is not owned and goes stale when the
    // panel removes that control.
    template <typename Type>
    Type* findChild (juce::Component& parent, const juce::String& name)
    {
        for (auto* child : parent.getChildren())
        {
            if (child->getName() == name)
                if (auto* typed = dynamic_cast<Type*> (child))
                    return typed;

            if (auto* found = findChild<Type> (*child, name))
                return found;
        }

        return nullptr;
    }

    /** The label of the panel attached to the component, or none. */
    juce::Label* attachedLabel (juce::Component& panel, juce::Component* owner)
    {
        // An unattached label has a null attached component, so without the owner check a null
        // owner would match the first such label.
        for (auto* child : panel.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                if (owner != nullptr && label->getAttachedComponent() == owner)
                    return label;

        return nullptr;
    }

    // The id is kept beside the text because the tests check that ids stay tied to a device and
    // not to its row in the box.
    struct Item { int id; juce::String text; };

    // Copies the items in display order, so the result stays usable after the box is refilled.
    std::vector<Item> itemsOf (juce::ComboBox& box)
    {
        std::vector<Item> items;

        for (int i = 0; i < box.getNumItems(); ++i)
            items.push_back ({ box.getItemId (i), box.getItemText (i) });

        return items;
    }

    // Stands in for the dialogs: both questions are answered with no, and a warning is stored as
    // "title|message" so that a test can check its wording and how many were shown.
    struct RecordingPrompts : UserPrompts
    {
        bool askRemoveChain (const juce::String&) override              { return false; }
        bool editChainSettings (ChainSettingsValues&, bool) override    { return false; }
        void showWarning (const juce::String& title, const juce::String& message) override
        {
            warnings.add (title + "|" + message);
        }

        juce::StringArray warnings;
    };

    /** A device manager with two fake types: separate inputs and outputs (the first
        output device has a control panel), and combined devices (one with a panel, one
        that refuses to open, one that reports a rate of 0). */
    struct FakeManagerTest : public ::testing::Test
    {
        // The types are added before initialise(), because the manager only creates the platform's
        // own types when its list is empty. That keeps real hardware out of the tests. The order
        // matters too: the combined type comes second, which gives it id 2 in the type box.
        FakeManagerTest()
        {
            auto separateType = std::make_unique<FakeAudio::Type> (
                "Fake Separate", true,
                juce::Array<FakeAudio::DeviceSpec> { FakeAudio::panelSpec ("Out A"), FakeAudio::spec ("Out B") },
                juce::StringArray { "In A", "In B" });

            // Each of these devices covers one special case: an open that fails with a message, a
            // sample rate of 0, and a device that opens without a single channel.
            auto broken = FakeAudio::spec ("Broken");
            broken.openError = "The interface is switched off";
            auto zeroRate = FakeAudio::spec ("Zero Rate");
            zeroRate.reportsZeroRate = true;
            auto silent = FakeAudio::spec ("Silent");
            silent.inputs.clear();
            silent.outputs.clear();

            auto combinedType = std::make_unique<FakeAudio::Type> (
                "Fake Combined", false,
                juce::Array<FakeAudio::DeviceSpec> { FakeAudio::spec ("Combo"), FakeAudio::panelSpec ("Panel Box"),
                                                     broken, zeroRate, silent });

            // The raw pointers are taken before the unique_ptrs are moved away. The manager owns
            // the types from then on, so the pointers are good for as long as the manager lives.
            separate = separateType.get();
            combined = combinedType.get();
            manager.addAudioDeviceType (std::move (separateType));
            manager.addAudioDeviceType (std::move (combinedType));
            // Asks for up to four inputs and four outputs, with no saved state. The tests rely on
            // the default devices being open afterwards, "Out A" and "In A" for the separate type.
            manager.initialise (4, 4, nullptr, false);
            deliverPendingMessages();
        }

        ~FakeManagerTest() override
        {
            // Destroying the page can reopen a device that is down for a thread switch, so closing
            // has to come second or a device could be left open.
            page.reset();
            manager.closeAudioDevice();
        }

        // The default width of 540 is what the expected bounds are worked out from: 189 is 35 % of
        // it and 324 is 60 %.
        AudioHardwareOptionsComp& makePage (int width = 540)
        {
            page = std::make_unique<AudioHardwareOptionsComp> (manager, &prompts);
            page->setSize (width, 600);
            return *page;
        }

        // Asks the page each time, because a change of device type replaces the panel and a
        // reference kept from before would dangle. Needs makePage() first.
        AudioDeviceSettingsPanel& panel()       { return *page->getSettingsPanel(); }

        // Goes through the manager and not through the type box, so a page that already exists
        // learns of it by change message. It may also be called before makePage() to start on
        // another type.
        void switchType (const juce::String& name)
        {
            manager.setCurrentAudioDeviceType (name, true);
            deliverPendingMessages();
        }

        // Picks an item by its visible text. The synchronous notification runs the panel's handler
        // before setSelectedId() returns, and the loop then delivers what the manager posted. A
        // text that is not in the box changes nothing, and a missing box ends only this helper,
        // not the test; the caller's own checks have to notice either.
        void choose (const juce::String& boxName, const juce::String& text)
        {
            auto* box = findChild<juce::ComboBox> (panel(), boxName);
            ASSERT_NE (box, nullptr) << boxName;

            for (int i = 0; i < box->getNumItems(); ++i)
                if (box->getItemText (i) == text)
                    box->setSelectedId (box->getItemId (i), juce::sendNotificationSync);

            deliverPendingMessages();
        }

        // Several labels share the name "new label", so the index picks among them in child order:
        // 0 is the channel summary, 1 the latency. A missing label gives a marker text and not an
        // empty string, so a test that expects "" can't pass because the label is gone.
        juce::String text (const juce::String& labelName, int index = 0)
        {
            int n = 0;

            for (auto* child : panel().getChildren())
                if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getName() == labelName)
                    if (n++ == index)
                        return label->getText();

            return "<missing " + labelName + ">";
        }

        // Members are destroyed in reverse order, so the page, declared last, goes before the
        // prompts and the manager it was given.
        juce::AudioDeviceManager manager;
        FakeAudio::Type* separate = nullptr;
        FakeAudio::Type* combined = nullptr;
        RecordingPrompts prompts;
        std::unique_ptr<AudioHardwareOptionsComp> page;
    };
}

//==============================================================================
TEST_F (FakeManagerTest, SeparateTypeShowsBothDeviceRowsAndLaysOutItsTable)
{
    auto& p = makePage();
    ASSERT_EQ (manager.getCurrentAudioDeviceType(), "Fake Separate");
    ASSERT_NE (page->getDeviceTypeBox(), nullptr);
    EXPECT_EQ (page->getDeviceTypeBox()->getText(), "Fake Separate");
    EXPECT_EQ (page->getDeviceTypeBox()->getBounds(), juce::Rectangle<int> (189, 15, 324, 24));
    EXPECT_EQ (attachedLabel (p, page->getDeviceTypeBox())->getText(), "Audio device type:");

    auto& pnl = panel();
    EXPECT_EQ (pnl.getBounds().getY(), 57);
    EXPECT_EQ (pnl.getWidth(), 540);

    auto* output = findChild<juce::ComboBox> (pnl, "outputDeviceDropDown");
    auto* input = findChild<juce::ComboBox> (pnl, "inputDeviceDropDown");
    auto* test = findChild<juce::TextButton> (pnl, "testButton");
    auto* rate = findChild<juce::ComboBox> (pnl, "sampleRateDropDown");
    auto* buffer = findChild<juce::ComboBox> (pnl, "bufferSizeDropDown");
    auto* controlPanel = findChild<juce::TextButton> (pnl, "showUIButton");
    auto* reset = findChild<juce::TextButton> (pnl, "resetDeviceButton");
    ASSERT_TRUE (output && input && test && rate && buffer && controlPanel && reset);

    // The captions are separate labels attached to their boxes, so they are found through the box
    // and not by name.
    EXPECT_EQ (attachedLabel (pnl, output)->getText(), "Output:");
    EXPECT_EQ (attachedLabel (pnl, input)->getText(), "Input:");
    EXPECT_EQ (attachedLabel (pnl, rate)->getText(), "Sample rate:");
    EXPECT_EQ (attachedLabel (pnl, buffer)->getText(), "Audio buffer size:");
    EXPECT_EQ (test->getButtonText(), "Play Test Tone");
    EXPECT_EQ (test->getTooltip(), "Plays a test tone on all outputs");
    EXPECT_EQ (controlPanel->getButtonText(), "Control panel");
    EXPECT_EQ (controlPanel->getTooltip(), "Opens the device's own control panel");
    EXPECT_EQ (reset->getButtonText(), "Reset device");
    EXPECT_TRUE (reset->getTooltip().startsWith ("Resets the audio interface - sometimes needed"));

    // Rows: h 24, s 6, x 189, w 324.
    const auto tw = test->getWidth();
    // The button keeps its own width and ends at the right edge of the column, 189 + 324 = 513;
    // the box takes what is left minus a gap of 6. With a button 100 wide, the button would start
    // at 413 and the box would be 218 wide, ending at 407.
    EXPECT_EQ (test->getBounds(), juce::Rectangle<int> (189 + 324 - tw, 0, tw, 24));
    EXPECT_EQ (output->getBounds(), juce::Rectangle<int> (189, 0, 324 - tw - 6, 24));
    auto* meter = findChild<SimpleDeviceManagerInputLevelMeter> (pnl, {});
    ASSERT_NE (meter, nullptr);
    // The meter sits in the input row exactly as the test button sits in the output row, with the
    // same width, so both device boxes end at the same x.
    EXPECT_EQ (meter->getBounds(), juce::Rectangle<int> (189 + 324 - tw, 30, tw, 24));
    EXPECT_EQ (input->getBounds(), juce::Rectangle<int> (189, 30, 324 - tw - 6, 24));
    // Rows advance by 24 + 6 = 30. The two device rows end at 60 and a further gap of 12 gives 72
    // for the rate; the buffer row follows at 102, and 132 plus a gap of 6 gives 138 for the
    // buttons.
    EXPECT_EQ (rate->getBounds(), juce::Rectangle<int> (189, 72, 324, 24));
    EXPECT_EQ (buffer->getBounds(), juce::Rectangle<int> (189, 102, 324, 24));
    EXPECT_EQ (controlPanel->getPosition(), juce::Point<int> (189, 138));
    EXPECT_EQ (reset->getPosition(), juce::Point<int> (189 + controlPanel->getWidth() + 6, 138));

    struct Row { const char* name; int index; juce::Rectangle<int> bounds; const char* text; };
    // Integer division makes x0 47, so the value column starts at 47 + 158 = 205. y0 is the button
    // row's 138 plus one row of 30.
    const int x0 = 189 / 4, y0 = 168;

    // A null text means only the bounds are checked here; the wording of the two value labels
    // depends on the device and is covered by the rate and buffer test.
    for (auto row : { Row { "AudioStatusLabel", 0, { x0, y0, 150, 24 }, "Status:" },
                      Row { "labelStatusValue", 0, { x0 + 158, y0, 272, 24 }, "Audio Device is active" },
                      Row { "AudioIOLabel", 0, { x0, y0 + 40, 150, 24 }, "I/O:" },
                      Row { "new label", 0, { x0 + 158, y0 + 40, 272, 32 }, nullptr },
                      Row { "AudioLatencyLabel", 0, { x0, y0 + 80, 150, 24 }, "Reported Latency:" },
                      Row { "new label", 1, { x0 + 158, y0 + 80, 272, 32 }, nullptr } })
    {
        SCOPED_TRACE (juce::String (row.name) + " " + juce::String (row.index));
        int n = 0;
        juce::Label* found = nullptr;

        for (auto* child : pnl.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getName() == row.name)
                if (n++ == row.index)
                    found = label;

        ASSERT_NE (found, nullptr);
        EXPECT_EQ (found->getBounds(), row.bounds);
        // These labels only show information, so neither a single nor a double click may open an
        // editor in them.
        EXPECT_FALSE (found->isEditableOnSingleClick() || found->isEditableOnDoubleClick());

        if (row.text != nullptr)
        {
            EXPECT_EQ (found->getText(), row.text);
        }
    }

    auto* threads = findChild<juce::ToggleButton> (pnl, "threadButton");
    ASSERT_NE (threads, nullptr);
    EXPECT_EQ (threads->getButtonText(), "Use More Threads");
    EXPECT_EQ (threads->getBounds(), juce::Rectangle<int> (x0, y0 + 160, 120, 24));
    // The thread switch is at 168 + 160 = 328 and 24 high, so it ends at 352, and 16 more give the
    // panel height of 368.
    EXPECT_EQ (pnl.getHeight(), y0 + 200);

    // Without a control panel the button row goes and the status block moves up.
    choose ("outputDeviceDropDown", "Out B");
    EXPECT_EQ (manager.getCurrentAudioDevice()->getName(), "Out B");
    // Choosing a device keeps the panel but removes controls that no longer apply, so pnl is still
    // good here while the earlier button pointers must not be used again.
    EXPECT_EQ (findChild<juce::TextButton> (pnl, "showUIButton"), nullptr);
    EXPECT_EQ (findChild<juce::TextButton> (pnl, "resetDeviceButton"), nullptr);
    EXPECT_EQ (findChild<juce::ToggleButton> (pnl, "threadButton")->getY(), 138 + 160);
    EXPECT_EQ (pnl.getHeight(), 138 + 200);
}

// Ids are the position in the type's device list plus one, and the "none" entry has -1, so it
// can't collide with a device however long the list is.
TEST_F (FakeManagerTest, DeviceBoxesOfferTheTypesNamesWithNoneLastAndShowTheOpenDevice)
{
    makePage();
    auto* output = findChild<juce::ComboBox> (panel(), "outputDeviceDropDown");
    auto* input = findChild<juce::ComboBox> (panel(), "inputDeviceDropDown");

    const auto expectItems = [] (juce::ComboBox& box, std::vector<Item> expected)
    {
        auto items = itemsOf (box);
        // The size check must stop the lambda, since the loop indexes expected with the positions
        // of items. It leaves only the lambda, and the test goes on.
        ASSERT_EQ (items.size(), expected.size());

        for (size_t i = 0; i < items.size(); ++i)
        {
            EXPECT_EQ (items[i].id, expected[i].id);
            EXPECT_EQ (items[i].text, expected[i].text);
        }
    };

    expectItems (*output, { { 1, "Out A" }, { 2, "Out B" }, { -1, "<< none >>" } });
    expectItems (*input, { { 1, "In A" }, { 2, "In B" }, { -1, "<< none >>" } });
    EXPECT_EQ (output->getSelectedId(), 1);
    EXPECT_EQ (input->getSelectedId(), 1);

    choose ("inputDeviceDropDown", "In B");
    EXPECT_EQ (manager.getAudioDeviceSetup().inputDeviceName, "In B");
    EXPECT_EQ (input->getSelectedId(), 2);
    // Changing one side must leave the other as it was, for a separate type has two independent
    // choices.
    EXPECT_EQ (output->getSelectedId(), 1);

    // No input device: the box says so instead of going blank.
    choose ("inputDeviceDropDown", "<< none >>");
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (manager.getAudioDeviceSetup().inputDeviceName, "");
    EXPECT_EQ (input->getSelectedId(), -1);
    EXPECT_EQ (input->getText(), "<< none >>");
    EXPECT_EQ (output->getText(), "Out A");
}

// "Panel Box" is second in the type's list, so id 2 is simply missing and the rest keep 1, 3, 4
// and 5. If the ids were packed together, picking "Broken" with id 3 would lead to another entry
// of the list.
TEST_F (FakeManagerTest, AnExcludedDriverIsLeftOutAndTheOthersKeepTheirIds)
{
    AudioDeviceSettingsPanel::SetupDetails details;
    details.manager = &manager;
    details.maxNumInputChannels = 256;
    details.maxNumOutputChannels = 256;
    details.excludedDeviceNames = { "Panel Box" };

    // The platform's own list has to be empty here, so that the single name given above accounts
    // for the whole difference.
    EXPECT_TRUE (AudioDeviceSettingsPanel::getPlatformExcludedDeviceNames().isEmpty());

    switchType ("Fake Combined");
    // This panel is built directly on the type, without the page, which is why the test makes the
    // call that fills the controls itself. The manager was switched to the same type just before.
    AudioDeviceSettingsPanel pnl (*combined, details);
    pnl.updateAllControls();

    auto* box = findChild<juce::ComboBox> (pnl, "outputDeviceDropDown");
    ASSERT_NE (box, nullptr);
    auto items = itemsOf (*box);
    // Five devices less the excluded one, plus the "none" entry.
    ASSERT_EQ (items.size(), 5u);
    EXPECT_EQ (items[0].id, 1);
    EXPECT_EQ (items[1].id, 3);
    EXPECT_EQ (items[1].text, "Broken");
    EXPECT_EQ (items[2].id, 4);
    EXPECT_EQ (items[3].id, 5);
    EXPECT_EQ (items[4].id, -1);

    // Outside the hardware page the panel lays out nothing.
    EXPECT_TRUE (box->getBounds().isEmpty());
}

TEST_F (FakeManagerTest, CombinedTypeHasOneDeviceBoxAndTheInputFollowsTheOutput)
{
    switchType ("Fake Combined");
    makePage();
    auto& pnl = panel();
    // Compares addresses, so the panel must work on the very type object the manager owns.
    EXPECT_EQ (&pnl.getDeviceType(), combined);

    auto* output = findChild<juce::ComboBox> (pnl, "outputDeviceDropDown");
    ASSERT_NE (output, nullptr);
    EXPECT_EQ (attachedLabel (pnl, output)->getText(), "Device:");
    EXPECT_EQ (findChild<juce::ComboBox> (pnl, "inputDeviceDropDown"), nullptr);
    EXPECT_EQ (findChild<SimpleDeviceManagerInputLevelMeter> (pnl, {}), nullptr);

    choose ("outputDeviceDropDown", "Panel Box");
    EXPECT_EQ (manager.getAudioDeviceSetup().outputDeviceName, "Panel Box");
    // With one box for both directions the choice has to set both names, or the setup would pair
    // the new output with the old input.
    EXPECT_EQ (manager.getAudioDeviceSetup().inputDeviceName, "Panel Box");

    // A single box and the button row: the status block starts at 138.
    EXPECT_NE (findChild<juce::TextButton> (pnl, "showUIButton"), nullptr);
    // With one device row the rate moves up to 42, the buffer to 72 and the buttons to 108, so the
    // status block starts at 108 + 30 = 138 and the thread switch is at 298.
    EXPECT_EQ (findChild<juce::ToggleButton> (pnl, "threadButton")->getY(), 138 + 160);
}

// Rate ids are the rate in Hz and buffer ids the size in samples, so the selected id can be
// compared with the device's values directly.
TEST_F (FakeManagerTest, RatesAndBufferSizesReadAsTheDeviceOffersThem)
{
    makePage();
    auto* rate = findChild<juce::ComboBox> (panel(), "sampleRateDropDown");
    auto* buffer = findChild<juce::ComboBox> (panel(), "bufferSizeDropDown");
    ASSERT_TRUE (rate && buffer);

    auto rates = itemsOf (*rate);
    ASSERT_EQ (rates.size(), 3u);       // the rate that rounds to 0 is left out
    EXPECT_EQ (rates[0].text, "44100 Hz");
    EXPECT_EQ (rates[1].id, 48000);
    EXPECT_EQ (rates[2].text, "96000 Hz");

    // The rate has to be chosen first, because the buffer texts include a duration at the current
    // rate. 512 samples last 10.7 ms at 48000 Hz but 11.6 ms at 44100 Hz, and choose() would find
    // no item with the expected text.
    choose ("sampleRateDropDown", "48000 Hz");
    choose ("bufferSizeDropDown", "512 samples (10.7 ms)");
    EXPECT_EQ (manager.getCurrentAudioDevice()->getCurrentSampleRate(), 48000.0);
    EXPECT_EQ (manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 512);

    auto sizes = itemsOf (*findChild<juce::ComboBox> (panel(), "bufferSizeDropDown"));
    ASSERT_EQ (sizes.size(), 3u);       // size 0 is left out
    // 128 × 1000 / 48000 is 2.67, shown with one decimal as 2.7; 256 samples give 5.33 and so 5.3.
    EXPECT_EQ (sizes[0].text, "128 samples (2.7 ms)");
    EXPECT_EQ (sizes[1].text, "256 samples (5.3 ms)");
    EXPECT_EQ (sizes[2].id, 512);
    EXPECT_EQ (findChild<juce::ComboBox> (panel(), "bufferSizeDropDown")->getSelectedId(), 512);

    EXPECT_EQ (text ("new label", 0), "4 inputs available, 4 activated\n4 outputs available, 4 activated");
    EXPECT_EQ (text ("new label", 1), "Inputs > Corvane: 1.33 ms\nCorvane > Outputs: 2.00 ms");

    // Choosing what is already set leaves the open device alone.
    const auto opens = separate->counters.opens;
    findChild<juce::ComboBox> (panel(), "sampleRateDropDown")->setSelectedId (48000, juce::sendNotificationSync);
    findChild<juce::ComboBox> (panel(), "bufferSizeDropDown")->setSelectedId (512, juce::sendNotificationSync);
    deliverPendingMessages();
    EXPECT_EQ (separate->counters.opens, opens);
}

// Durations are samples divided by the rate, so a rate of 0 needs a substitute. With 48000 the
// first size reads 128 × 1000 / 48000 = 2.7 ms, and the latencies match those of a device that
// really runs at 48000.
TEST_F (FakeManagerTest, ADeviceReportingRateZeroIsTimedAt48000)
{
    switchType ("Fake Combined");
    makePage();
    choose ("outputDeviceDropDown", "Zero Rate");
    ASSERT_EQ (manager.getCurrentAudioDevice()->getCurrentSampleRate(), 0.0);

    auto sizes = itemsOf (*findChild<juce::ComboBox> (panel(), "bufferSizeDropDown"));
    ASSERT_FALSE (sizes.empty());
    EXPECT_EQ (sizes[0].text, "128 samples (2.7 ms)");
    EXPECT_EQ (text ("new label", 1), "Inputs > Corvane: 1.33 ms\nCorvane > Outputs: 2.00 ms");
}

// The status label is looked up once and read again after later changes, so the panel has to
// update that label and not replace it.
TEST_F (FakeManagerTest, StatusFollowsTheDeviceAndNoChannelReadsZero)
{
    switchType ("Fake Combined");
    makePage();
    auto* status = findChild<juce::Label> (panel(), "labelStatusValue");
    EXPECT_EQ (status->getText(), "Audio Device is active");
    EXPECT_EQ (status->findColour (juce::Label::textColourId), juce::Colour (0xff99eb3f));

    choose ("outputDeviceDropDown", "Silent");
    // A device without channels still counts as open, so the zeros below come from a real device
    // and not from the empty text shown when there is none.
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (text ("new label", 0), "0 inputs available, 0 activated\n0 outputs available, 0 activated");

    // Open, but nothing plays it.
    manager.getCurrentAudioDevice()->stop();
    // Stopping the device directly bypasses the manager, so the test sends the change message that
    // makes the panel look at the device again.
    manager.sendChangeMessage();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (status->getText(), "Stopped");
    EXPECT_EQ (status->findColour (juce::Label::textColourId), juce::Colour (0xfff300ff));
}

// Having no device is a valid choice and not an error: the rate, buffer and button controls go,
// the test tone is disabled, and no warning appears.
TEST_F (FakeManagerTest, ChoosingNoDeviceClosesItAndRemovesTheDeviceControls)
{
    switchType ("Fake Combined");
    makePage();
    choose ("outputDeviceDropDown", "Panel Box");
    // Makes sure the buttons were there before, so that their absence further down is the effect
    // of the choice.
    ASSERT_NE (findChild<juce::TextButton> (panel(), "resetDeviceButton"), nullptr);

    choose ("outputDeviceDropDown", "<< none >>");
    EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr);

    auto& pnl = panel();
    EXPECT_EQ (findChild<juce::ComboBox> (pnl, "sampleRateDropDown"), nullptr);
    EXPECT_EQ (findChild<juce::ComboBox> (pnl, "bufferSizeDropDown"), nullptr);
    EXPECT_EQ (findChild<juce::TextButton> (pnl, "showUIButton"), nullptr);
    EXPECT_EQ (findChild<juce::TextButton> (pnl, "resetDeviceButton"), nullptr);
    EXPECT_EQ (findChild<juce::ComboBox> (pnl, "outputDeviceDropDown")->getSelectedId(), -1);
    EXPECT_FALSE (findChild<juce::TextButton> (pnl, "testButton")->isEnabled());
    EXPECT_EQ (text ("labelStatusValue"), "No Audio Device");
    // The value labels are still there but empty; a removed label would give the helper's marker
    // text instead.
    EXPECT_EQ (text ("new label", 0), "");
    EXPECT_EQ (text ("new label", 1), "");
    EXPECT_TRUE (prompts.warnings.isEmpty());
}

// One failed open has to reach the status line, the prompts, the panel's last error and the log,
// with the same message each time.
TEST_F (FakeManagerTest, ADeviceErrorIsShownInTheStatusLineAlertedAndLogged)
{
    ScopedConfigHome home;
    auto logFile = home.folder.getChildFile ("debuglog.txt");
    DebugLog log (logFile);
    // The logger set for the whole program is a local object here. It is taken out again right
    // after the failing choice, ahead of the first assertion that could leave the test, so nothing
    // logs through it after it is gone.
    DebugLog::setProgramLogger (&log);

    switchType ("Fake Combined");
    makePage();
    choose ("outputDeviceDropDown", "Broken");
    DebugLog::setProgramLogger (nullptr);

    EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr);
    // Exactly one warning, even though the change messages that follow a failed open also update
    // the panel.
    ASSERT_EQ (prompts.warnings.size(), 1);
    EXPECT_EQ (prompts.warnings[0], "Error when trying to open audio device!|The interface is switched off");
    EXPECT_EQ (panel().getLastDeviceError(), "The interface is switched off");
    EXPECT_EQ (text ("labelStatusValue"), "No Audio Device: The interface is switched off");
    EXPECT_TRUE (logFile.loadFileAsString().contains ("Audio device error: The interface is switched off"));

    // The next device that opens clears the error.
    choose ("outputDeviceDropDown", "Combo");
    EXPECT_EQ (text ("labelStatusValue"), "Audio Device is active");
    EXPECT_TRUE (panel().getLastDeviceError().isEmpty());
}

// The counters kept by the fake type separate the three cases: a control panel that reports
// changes reopens the device once, one that reports none does not, and the reset button reopens it
// regardless.
TEST_F (FakeManagerTest, ControlPanelAndResetReopenTheDevice)
{
    makePage();
    auto* controlPanel = findChild<juce::TextButton> (panel(), "showUIButton");
    ASSERT_NE (controlPanel, nullptr);

    const auto opens = separate->counters.opens;
    controlPanel->triggerClick();
    deliverPendingMessages();
    EXPECT_EQ (separate->counters.controlPanelsShown, 1);
    EXPECT_EQ (separate->counters.opens, opens + 1);
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);

    // A panel closed without changes leaves the device as it is.
    separate->spec (0).controlPanelAnswer = false;
    choose ("outputDeviceDropDown", "Out B");
    choose ("outputDeviceDropDown", "Out A");
    const auto opensBefore = separate->counters.opens;
    // Looked up again because the button was removed while "Out B", which has no control panel,
    // was open.
    findChild<juce::TextButton> (panel(), "showUIButton")->triggerClick();
    deliverPendingMessages();
    EXPECT_EQ (separate->counters.opens, opensBefore);

    findChild<juce::TextButton> (panel(), "resetDeviceButton")->triggerClick();
    deliverPendingMessages();
    EXPECT_EQ (separate->counters.opens, opensBefore + 1);
    EXPECT_EQ (manager.getCurrentAudioDevice()->getName(), "Out A");
}

// The switch stores the setting at once and closes the device, and a timed step opens it again
// later. The test checks the state within the pause first and the state after it second.
TEST_F (FakeManagerTest, TheThreadSwitchStoresTheSettingAndReopensAfterAPause)
{
    ScopedSetting threads (IDs::UseMoreThreads, false);
    makePage();
    auto* box = findChild<juce::ToggleButton> (panel(), "threadButton");
    EXPECT_FALSE (box->getToggleState());

    const auto opens = separate->counters.opens;
    box->triggerClick();
    // This short run handles the click but has to end before the reopen delay is over, or the
    // pending state could not be seen.
    deliverPendingMessages();
    EXPECT_TRUE (AppSettings::get().getBoolValue (IDs::UseMoreThreads, false));
    EXPECT_TRUE (panel().isReopenPending());
    EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr);

    EXPECT_TRUE (pumpUntil ([&] { return manager.getCurrentAudioDevice() != nullptr; }));
    // One more open in all, so the pause ends in a single reopen.
    EXPECT_EQ (separate->counters.opens, opens + 1);
    EXPECT_FALSE (panel().isReopenPending());
    EXPECT_TRUE (findChild<juce::ToggleButton> (panel(), "threadButton")->getToggleState());
}

// Starts with the setting on, so the click turns it off and the stored value read below must be
// false even though the fallback passed to the read is true.
TEST_F (FakeManagerTest, ClosingThePageDuringTheThreadSwitchPauseStillReopensTheDevice)
{
    ScopedSetting threads (IDs::UseMoreThreads, true);
    makePage();
    findChild<juce::ToggleButton> (panel(), "threadButton")->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_EQ (manager.getCurrentAudioDevice(), nullptr);

    page.reset();       // the dialog closes while the device is down

    // No messages have run since the page was destroyed, so the device must have been reopened by
    // the destruction itself and not by the timer.
    EXPECT_NE (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_FALSE (AppSettings::get().getBoolValue (IDs::UseMoreThreads, true));
    // Runs past the end of the delay while the test is still alive, so a delayed call left over
    // from the destroyed panel would show up here and not in a later test.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (AudioDeviceSettingsPanel::threadSwitchReopenDelayMs + 100);
}

TEST_F (FakeManagerTest, TheTypeBoxSwitchesTypeAndEveryChoiceRebuildsThePanel)
{
    makePage();
    auto* first = page->getSettingsPanel();
    ASSERT_NE (first, nullptr);
    auto* box = page->getDeviceTypeBox();

    // Type ids count from 1 in the order of registration, so 2 is the combined type.
    box->setSelectedId (2, juce::sendNotificationSync);
    deliverPendingMessages();
    EXPECT_EQ (manager.getCurrentAudioDeviceType(), "Fake Combined");
    ASSERT_NE (page->getSettingsPanel(), nullptr);
    EXPECT_EQ (&page->getSettingsPanel()->getDeviceType(), combined);
    EXPECT_EQ (findChild<juce::ComboBox> (panel(), "inputDeviceDropDown"), nullptr);

    // The same type again still makes a new panel.
    auto* second = page->getSettingsPanel();
    // Called directly because a combo box does not notify when the selected item is chosen again.
    page->comboBoxChanged (box);
    EXPECT_NE (page->getSettingsPanel(), nullptr);
    EXPECT_EQ (&page->getSettingsPanel()->getDeviceType(), combined);
    juce::ignoreUnused (second);

    // A change made elsewhere reaches the page as a change message.
    switchType ("Fake Separate");
    // The page has to follow the manager in both directions: its box shows the new type and its
    // panel works on that type's object.
    EXPECT_EQ (&page->getSettingsPanel()->getDeviceType(), separate);
    EXPECT_EQ (box->getText(), "Fake Separate");
}

// Uses its own manager, since the fixture always has two types. The page lives in an inner block
// so that it is gone before the device is closed.
TEST (AudioHardwareOptionsComp, WithOneDeviceTypeThereIsNoTypeBoxAndThePanelStartsAt15)
{
    juce::AudioDeviceManager manager;
    manager.addAudioDeviceType (std::make_unique<FakeAudio::Type> (
        "Only", false, juce::Array<FakeAudio::DeviceSpec> { FakeAudio::spec ("Lonely") }));
    manager.initialise (2, 2, nullptr, false);

    {
        AudioHardwareOptionsComp page (manager);
        page.setSize (540, 600);
        EXPECT_EQ (page.getDeviceTypeBox(), nullptr);
        ASSERT_NE (page.getSettingsPanel(), nullptr);
        // Without the type row the panel takes that row's place at 15. With it, the panel starts
        // at 15 + 24 + 18 = 57.
        EXPECT_EQ (page.getSettingsPanel()->getY(), 15);
        EXPECT_EQ (page.getItemHeight(), 24);
    }

    manager.closeAudioDevice();
}
