/*
 * Tests the audio channel page by its effect on a live AudioCore, which runs on an eight-channel
 * virtual device. The fixture opens the device first and then builds the page on top of it. Tests
 * click the page's buttons by component name or call the table models directly, and read the
 * outcome back from the core's active channels and labels. File choosers and warnings go to
 * FilePrompts, which answers with preset files and logs each request. Button clicks and label
 * updates can depend on the message loop, so the helpers run it before a test goes on.
 */
#include <gtest/gtest.h>

#include "common/ScopedConfigHome.h"
#include "common/TestWait.h"
#include "engine/AudioCore.h"
#include "engine/UserPrompts.h"
#include "ui/AudioChannelOptionsComp.h"
#include "ui/AudioChannelSelectionList.h"
#include "ui/tableEditLabel.h"

namespace
{
    using TestWait::pumpUntil;

    // Builds a channel mask from channel numbers counted from 0: { 1, 3, 4 } sets bits 1, 3 and 4,
    // the value 2 + 8 + 16 = 26.
    juce::BigInteger channels (std::initializer_list<int> bits)
    {
        juce::BigInteger b;

        for (auto bit : bits)
            b.setBit (bit);

        return b;
    }

    // Takes the place of the file choosers and warning boxes. A test sets fileToOpen or fileToSave
    // before the click; a default juce::File serves as a cancelled chooser. The parts of a request
    // are joined with "|" so that one string comparison covers title, start folder and patterns.
    struct FilePrompts : UserPrompts
    {
        bool askRemoveChain (const juce::String&) override              { return false; }
        bool editChainSettings (ChainSettingsValues&, bool) override    { return false; }

        void showWarning (const juce::String& title, const juce::String& message) override
        {
            warnings.add (title + "|" + message);
        }

        juce::File chooseFileToOpen (const juce::String& title, const juce::File& start, const juce::String& patterns) override
        {
            asked.add (title + "|" + start.getFullPathName() + "|" + patterns);
            return fileToOpen;
        }

        juce::File chooseFileToSave (const juce::String& title, const juce::File& start, const juce::String& patterns,
                                     bool warnAboutOverwriting) override
        {
            // The overwrite choice is logged as a trailing "|warn", so it can be checked in the
            // same string.
            asked.add (title + "|" + start.getFullPathName() + "|" + patterns + (warnAboutOverwriting ? "|warn" : ""));
            return fileToSave;
        }

        juce::File fileToOpen, fileToSave;
        juce::StringArray asked, warnings;
    };

    struct ChannelPageTest : public ::testing::Test
    {
        void SetUp() override
        {
            open (channels ({ 0, 1 }), channels ({ 0, 1 }));
            page = std::make_unique<AudioChannelOptionsComp> (core, prompts);
            // The bounds listed in BuildsItsChildrenAndTableColumns are checked at this size.
            page->setSize (680, 640);
        }

        void TearDown() override
        {
            // The page holds on to the core, so it goes first, while the core still has its
            // device.
            page.reset();
            core.closeAudioDevice();
        }

        // Also called by tests while the page is up, to start from other active channels.
        void open (const juce::BigInteger& ins, const juce::BigInteger& outs)
        {
            // Called for its side effect, as the result is dropped: JUCE's device manager fills
            // its list of device types here, and the type named in the next call is looked up in
            // that list.
            core.getAvailableDeviceTypes();
            core.setCurrentAudioDeviceType ("Virtual", true);
            auto setup = core.getAudioDeviceSetup();
            setup.inputDeviceName = setup.outputDeviceName = "Virtual 8 Channels";
            setup.inputChannels = ins;
            setup.outputChannels = outs;
            // With these flags on, JUCE chooses the channels itself and ignores the two masks set
            // above.
            setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
            // The returned string is an error message, empty on success.
            ASSERT_TRUE (core.setAudioDeviceSetup (setup, true).isEmpty());
            // Waits for one label per channel, as the labels may arrive only after the device has
            // opened and the tests index into them.
            ASSERT_TRUE (pumpUntil ([&] { return core.getInputLabels().size() == 8; }));
        }

        // triggerClick() posts the click as a message instead of running it at once, so the loop
        // runs for 20 ms to let the handler finish before the test looks at the result. A wrong
        // name, or a child that is no button, is reported as a failure with the name.
        void click (const juce::String& name)
        {
            auto* button = dynamic_cast<juce::Button*> (findChild (name));
            ASSERT_NE (button, nullptr) << name;
            button->triggerClick();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }

        // Searches the page's direct children only and returns the first match, or null.
        juce::Component* findChild (const juce::String& name)
        {
            for (auto* child : page->getChildren())
                if (child->getName() == name)
                    return child;

            return nullptr;
        }

        void select (AudioChannelSelectionList& list, std::initializer_list<int> rows)
        {
            juce::SparseSet<int> set;

            // The end of a juce::Range is exclusive, so { r, r + 1 } is the single row r: row 3
            // adds [3, 4). The finished set replaces the earlier selection.
            for (auto r : rows)
                set.addRange ({ r, r + 1 });

            list.setSelectedRows (set, juce::dontSendNotification);
        }

        /** The label the user-label column shows for the row. */
        juce::String shownLabel (AudioChannelSelectionList& list, int row)
        {
            // Passing null as the existing component makes the model create a new cell, which then
            // belongs to the caller. If it isn't a tableEditLabel, the text "<no label>" fails the
            // comparison instead of a null pointer being used.
            std::unique_ptr<juce::Component> cell (list.getChannelModel().refreshComponentForCell (row, 2, false, nullptr));
            auto* label = dynamic_cast<tableEditLabel*> (cell.get());
            return label != nullptr ? label->getText() : "<no label>";
        }

        // Acts like a user who types into the cell. The notification is synchronous, so the
        // label's listeners have run before setText returns and the core can be checked on the
        // next line, without running the message loop.
        void editLabel (AudioChannelSelectionList& list, int row, const juce::String& text)
        {
            std::unique_ptr<juce::Component> cell (list.getChannelModel().refreshComponentForCell (row, 2, false, nullptr));
            auto* label = dynamic_cast<tableEditLabel*> (cell.get());
            ASSERT_NE (label, nullptr);
            label->setText (text, juce::sendNotificationSync);
        }

        // Members are destroyed in reverse order, so home spans the whole life of the core, and
        // the page, which is built with references to core and prompts, comes last.
        ScopedConfigHome home;
        AudioCore core { nullptr };
        FilePrompts prompts;
        std::unique_ptr<AudioChannelOptionsComp> page;
    };
}

TEST_F (ChannelPageTest, BuildsItsChildrenAndTableColumns)
{
    // A null text skips the caption check: the two tables have no caption, and the warning label
    // is checked by its first line after the loop.
    struct Row { const char* name; juce::Rectangle<int> bounds; const char* text; };

    for (auto row : { Row { "warningLabel", { 4, 6, 666, 42 }, nullptr },
                      Row { "audioInputsLabel", { 4, 45, 150, 24 }, "Audio Inputs" },
                      Row { "inputPatchList", { 8, 69, 660, 195 }, nullptr },
                      Row { "btnEnableAllInputs", { 8, 272, 128, 24 }, "Enable All" },
                      Row { "btnEnableSelected", { 141, 272, 128, 24 }, "Enable Selected" },
                      Row { "btnDisableSelected", { 272, 272, 128, 24 }, "Disable Selected" },
                      Row { "audioOutputsLabel", { 4, 305, 150, 24 }, "Audio Outputs" },
                      Row { "OutputPatchList", { 8, 329, 660, 193 }, nullptr },
                      Row { "btnEnableAllOutputs", { 7, 529, 128, 24 }, "Enable All" },
                      Row { "btnEnableSelectedOutputs", { 140, 529, 128, 24 }, "Enable Selected" },
                      Row { "btnDisableSelectedOutputs", { 271, 529, 128, 24 }, "Disable Selected" },
                      Row { "defaultLabel", { 0, 570, 150, 24 }, "User Labels:" },
                      Row { "SaveDefaultButton", { 8, 594, 130, 24 }, "Save Default Labels" },
                      Row { "RestoreDefaultButton", { 142, 594, 120, 24 }, "Load Default Labels" },
                      Row { "ActiveChannels", { 275, 570, 150, 24 }, "Active Channels:" },
                      Row { "saveChannelsButton", { 279, 594, 120, 24 }, "Save setup to file" },
                      Row { "loadChannelsButton", { 403, 594, 120, 24 }, "Load setup from file" } })
    {
        SCOPED_TRACE (row.name);
        auto* child = findChild (row.name);
        ASSERT_NE (child, nullptr);
        EXPECT_EQ (child->getBounds(), row.bounds);

        if (row.text == nullptr)
            continue;

        if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            EXPECT_EQ (label->getText(), row.text);
        }
        else if (auto* button = dynamic_cast<juce::Button*> (child))
        {
            EXPECT_EQ (button->getButtonText(), row.text);
        }
    }

    EXPECT_EQ (page->getName(), "AudioChannelOptionsComp");
    EXPECT_TRUE (dynamic_cast<juce::Label*> (findChild ("warningLabel"))->getText().startsWith ("Warning!\n"));

    auto& header = page->getInputList().getHeader();
    // The argument true counts visible columns only. The numbers below are column ids, the same
    // ones the cell helpers and cellClicked use: 1 is the switch and 2 the user label.
    ASSERT_EQ (header.getNumColumns (true), 3);
    EXPECT_EQ (header.getColumnName (1), "Use");
    EXPECT_EQ (header.getColumnWidth (1), 32);
    EXPECT_EQ (header.getColumnName (2), "User Label");
    EXPECT_EQ (header.getColumnWidth (2), 220);
    EXPECT_EQ (header.getColumnName (3), "Device Label");
    EXPECT_FALSE (header.isPopupMenuActive());
    EXPECT_TRUE (page->getInputList().getChannelModel().getNumRows() == 8);
}

TEST_F (ChannelPageTest, DisablingEveryActiveInputLeavesTheHighestOn)
{
    open (channels ({ 1, 3, 4 }), channels ({ 0, 1 }));
    // Covers all active inputs, 1, 3 and 4, plus row 0, which is off already. One input has to
    // stay on, and that is the highest active one, 4.
    select (page->getInputList(), { 0, 1, 3, 4 });
    click ("btnDisableSelected");
    EXPECT_EQ (core.getActiveInputChannels(), channels ({ 4 }));

    // Enabling adds to what is active: { 4 } with rows 2 and 5 gives { 2, 4, 5 }. Channel 4 is not
    // selected and keeps its state.
    select (page->getInputList(), { 2, 5 });
    click ("btnEnableSelected");
    EXPECT_EQ (core.getActiveInputChannels(), channels ({ 2, 4, 5 }));

    click ("btnEnableAllOutputs");
    EXPECT_EQ (core.getNumActiveOutputChannels(), 8);

    // The tables follow the device's change messages.
    EXPECT_TRUE (pumpUntil ([&] { return core.getActiveOutputNames().size() == 8; }));
}

TEST_F (ChannelPageTest, ClickingUseOnASelectedRowTakesTheWholeSelectionAlong)
{
    open (channels ({ 0, 3 }), channels ({ 0 }));
    auto& list = page->getInputList();
    select (list, { 1, 2, 3 });

    // An event without position, modifiers or component is enough, because the row and column are
    // passed to cellClicked separately. The same event serves each click below.
    auto event = juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                   nullptr, nullptr, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
    // Row 1 is off, so the click turns it on and the whole selection takes that new state. Rows
    // are not toggled one by one: 3 was on already and stays on, so { 0, 3 } becomes { 0, 1, 2, 3
    // }.
    list.getChannelModel().cellClicked (1, 1, event);
    EXPECT_EQ (core.getActiveInputChannels(), channels ({ 0, 1, 2, 3 }));

    // A row outside the selection switches alone; the user-label column never switches.
    list.getChannelModel().cellClicked (6, 1, event);
    list.getChannelModel().cellClicked (5, 2, event);
    EXPECT_EQ (core.getActiveInputChannels(), channels ({ 0, 1, 2, 3, 6 }));

    // The last output cannot be switched off.
    page->getOutputList().getChannelModel().cellClicked (0, 1, event);
    EXPECT_EQ (core.getActiveOutputChannels(), channels ({ 0 }));
}

TEST_F (ChannelPageTest, UserLabelsShowTheDeviceNameUntilSetAndGrowTheListWhenPastItsEnd)
{
    auto& inputs = page->getInputList();
    // Rows count from 0 but the device names its channels from 1, so row 2 shows "In 3".
    EXPECT_EQ (shownLabel (inputs, 2), "In 3");

    editLabel (inputs, 2, "Kick");
    EXPECT_EQ (core.getInputLabels()[2], "Kick");
    EXPECT_EQ (shownLabel (inputs, 2), "Kick");

    editLabel (page->getOutputList(), 1, "Monitor R");
    EXPECT_EQ (core.getOutputLabels()[1], "Monitor R");
    // This list holds active channels only. The fixture opened outputs 0 and 1, so index 1 is also
    // channel 1 here.
    EXPECT_EQ (core.getActiveOutputNames()[1], "Monitor R");

    // A label list shorter than the table (the device just grew): the label keeps its channel.
    core.getInputLabels().clear();
    editLabel (inputs, 5, "Vox");
    // Writing index 5 of an empty list has to fill 0 to 4 with empty strings, which makes six
    // entries. Plain appending would put "Vox" at index 0, on the wrong channel.
    ASSERT_EQ (core.getInputLabels().size(), 6);
    EXPECT_EQ (core.getInputLabels()[5], "Vox");

    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE (core.getInputLabels()[i].isEmpty()) << i;
}

TEST_F (ChannelPageTest, DefaultLabelsAreSavedAndLoadedAndAMissingDefaultChangesNothing)
{
    editLabel (page->getInputList(), 0, "Guitar");
    click ("RestoreDefaultButton");        // no defaults saved yet
    EXPECT_EQ (core.getInputLabels()[0], "Guitar");

    click ("SaveDefaultButton");
    // Changed after saving, so "Guitar" can only come back from the stored defaults.
    editLabel (page->getInputList(), 0, "Bass");
    click ("RestoreDefaultButton");
    EXPECT_EQ (core.getInputLabels()[0], "Guitar");
}

TEST_F (ChannelPageTest, SetupFilesAreAudioChannelsXmlAndADamagedOneIsRefused)
{
    juce::TemporaryFile temp (".setup");
    prompts.fileToSave = temp.getFile();
    // The chosen name ends in .setup, but the page writes the file with an xml extension.
    // TemporaryFile removes just its own file, so the written one is deleted at the end of the
    // test.
    const auto written = temp.getFile().withFileExtension ("xml");

    editLabel (page->getInputList(), 1, "Snare");
    click ("saveChannelsButton");
    ASSERT_TRUE (written.existsAsFile());
    EXPECT_TRUE (prompts.asked[0].startsWith ("Save Audio Channels Settings|"
                                              + juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName()
                                              + "|*.xml|warn"));
    auto xml = juce::parseXML (written);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("AudioChannels"));

    // Replaces the saved label, so that "Snare" below has to come from the file and not from a
    // value left in place.
    editLabel (page->getInputList(), 1, "Changed");
    prompts.fileToOpen = written;
    click ("loadChannelsButton");
    EXPECT_EQ (core.getInputLabels()[1], "Snare");
    EXPECT_TRUE (prompts.warnings.isEmpty());

    // Two ways to be refused: the first text breaks off inside a tag and can't be parsed, the
    // second is well-formed but has another root tag. Each must give one warning and leave the
    // labels alone.
    struct Case { const char* what; const char* content; };

    for (auto c : { Case { "no XML", "<AudioChannels><IOdevicePro" },
                    Case { "another file", "<?xml version=\"1.0\"?><CorvaneChain/>" } })
    {
        SCOPED_TRACE (c.what);
        // Emptied for each case, as the size check below expects the warning for this file alone.
        prompts.warnings.clear();
        juce::TemporaryFile damaged (".xml");
        damaged.getFile().replaceWithText (c.content);
        prompts.fileToOpen = damaged.getFile();
        editLabel (page->getInputList(), 1, "Kept");
        click ("loadChannelsButton");
        EXPECT_EQ (core.getInputLabels()[1], "Kept");
        ASSERT_EQ (prompts.warnings.size(), 1);
        EXPECT_TRUE (prompts.warnings[0].startsWith ("Load Audio Channels Settings|"));
    }

    // A cancelled chooser does nothing.
    prompts.fileToOpen = juce::File();
    prompts.warnings.clear();
    click ("loadChannelsButton");
    EXPECT_TRUE (prompts.warnings.isEmpty());
    EXPECT_EQ (core.getInputLabels()[1], "Kept");

    written.deleteFile();
}

TEST_F (ChannelPageTest, WithoutADeviceTheTablesAreEmpty)
{
    core.closeAudioDevice();
    EXPECT_EQ (page->getInputList().getChannelModel().getNumRows(), 0);
    EXPECT_EQ (page->getOutputList().getChannelModel().getNumRows(), 0);
    // Without a device there is nothing to enable, and the click must not open one either.
    click ("btnEnableAllInputs");
    EXPECT_EQ (core.getCurrentAudioDevice(), nullptr);
}
