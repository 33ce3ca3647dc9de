/*
 * Checks the page that chooses the default first audio input, audio output and MIDI input for new
 * plugins. The fixture opens a small virtual device and adds one enabled and one disabled MIDI
 * input, and the tests compare three things: the stored setting, the label's text and the menu's
 * items. A page is built after the settings and the device are in place, because its labels are
 * checked straight after construction. Choices are made by passing an item's id to menuItemChosen,
 * so no menu has to open on screen.
 */
#include <gtest/gtest.h>

#include "app/DataModuleTestRig.h"

#include "common/ScopedSetting.h"
#include "engine/AppSettings.h"
#include "engine/Identifiers.h"
#include "engine/MidiDeviceProcessor.h"
#include "engine/MidiHandler.h"
#include "ui/DefaultPatchOptions.h"

using namespace DataModuleTestRig;

namespace
{
    using Choice = DefaultPatchOptions::Choice;

    // A copy of the parts of a menu item the tests compare, which stays valid after the menu is
    // gone.
    struct Item { int id; juce::String text; bool isHeader; };

    // Lists the top level of the menu in order; the iterator does not enter submenus unless asked.
    // Section headers are listed too, so they count in the sizes and indices the tests expect.
    std::vector<Item> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<Item> items;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            items.push_back ({ it.getItem().itemID, it.getItem().text, it.getItem().isSectionHeader });

        return items;
    }

    struct DefaultPatchTest : public SettingsFolderTest
    {
        void SetUp() override
        {
            // The base class prepares first, so the rig is built on what it has set up.
            SettingsFolderTest::SetUp();
            rig = std::make_unique<Rig>();
            // Four inputs and two outputs. Channels are numbered from zero, so the label "Vocal"
            // belongs to the second input.
            rig->openVirtual ("Virtual 8 Channels", 4, 2);
            rig->core().setInputChannelLabel (1, "Vocal");
            rig->core().setOutputChannelLabel (0, "Main L");

            auto& midi = rig->dm->getMidiHandler();
            midi.removeAllInputDevices();
            // The two differ in the enabled flag, which decides whether the menu offers them. Ids
            // 12 and 13 are the values a MIDI choice stores.
            midi.addInputDevice (MidiDeviceProcessor::noPort, 12, "Keys", true);
            midi.addInputDevice (MidiDeviceProcessor::noPort, 13, "Pads", false);
        }

        void TearDown() override
        {
            // The rig goes here, before the ScopedSetting members are destroyed with the fixture.
            // Left to the destructor it would go last, since it is declared first.
            rig.reset();
        }

        std::unique_ptr<Rig> rig;
        ScopedSetting input { IDs::defaultInputPatchCh, {} };
        ScopedSetting output { IDs::defaultOutputPatchCh, {} };
        ScopedSetting midi { IDs::defaultMidiPatchCh, {} };
    };
}

TEST_F (DefaultPatchTest, BuildsItsLabelsAtTheirPlaces)
{
    DefaultPatchOptions page (*rig->dm);
    EXPECT_EQ (page.getWidth(), 600);
    EXPECT_EQ (page.getHeight(), 400);

    struct Row { const char* name; int y; int height; const char* text; bool bold; };

    // Each value label starts where its caption ends: 40 + 24 = 64, 93 + 24 = 117 and 153 + 24 =
    // 177.
    for (auto row : { Row { "descriptionLabel", 5, 25, "The Audio & Midi Patch that will be applied to new plugins added to a project", false },
                      Row { "labelAudioInputPatch", 40, 24, "Default First Audio Input", true },
                      Row { "selectedAudioInputLabel", 64, 24, "Not Connected", false },
                      Row { "labelAudioOutputPatch", 93, 24, "Default First Audio Output", true },
                      Row { "selectedAudioOutputLabel", 117, 24, "Not Connected", false },
                      Row { "labelDefaultMidiInput", 153, 24, "Default MIDI Input", true },
                      Row { "selectedMidiInputLabel", 177, 24, "Not Connected", false } })
    {
        SCOPED_TRACE (row.name);
        juce::Label* label = nullptr;

        // Finds the label by its component name. A missing child, or one that is no juce::Label,
        // leaves the pointer null and ends the test at the assertion below.
        for (auto* child : page.getChildren())
            if (child->getName() == row.name)
                label = dynamic_cast<juce::Label*> (child);

        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (5, row.y, 600, row.height));
        EXPECT_EQ (label->getText(), row.text);
        EXPECT_EQ (label->getFont().isBold(), row.bold);
        EXPECT_FALSE (label->isEditable());
    }
}

TEST_F (DefaultPatchTest, ShowsEachStoredValueByName)
{
    struct Case { Choice choice; juce::var value; const char* shown; };

    // For audio the value is a channel index: with four inputs, 3 is the last and shows as "In 4",
    // its one-based fallback name. For MIDI it is a device id, where 0 means that none was
    // selected and 99 matches no device.
    for (auto c : { Case { Choice::audioInput, -1, "Not Connected" },
                    Case { Choice::audioInput, 1, "Vocal" },
                    Case { Choice::audioInput, 3, "In 4" },
                    Case { Choice::audioInput, 4, "Unknown" },          // only four inputs are active
                    Case { Choice::audioInput, -7, "Unknown" },
                    Case { Choice::audioOutput, 0, "Main L" },
                    Case { Choice::audioOutput, 2, "Unknown" },
                    Case { Choice::midiInput, -1, "Not Connected" },
                    Case { Choice::midiInput, 0, "No Device Selected" },
                    Case { Choice::midiInput, 12, "Keys" },
                    Case { Choice::midiInput, 99, "Device Not Found" } })
    {
        SCOPED_TRACE (juce::String (DefaultPatchOptions::settingsKey (c.choice)) + " = " + c.value.toString());
        // Stored before the page is built, and a new page is made for each case, so no label
        // carries over from the case before.
        ScopedSetting stored (DefaultPatchOptions::settingsKey (c.choice), c.value);
        DefaultPatchOptions page (*rig->dm);
        EXPECT_EQ (page.getChoiceLabel (c.choice).getText(), c.shown);
    }
}

TEST_F (DefaultPatchTest, MenusOfferTheHardwareChannelsAndTheEnabledMidiInputs)
{
    DefaultPatchOptions page (*rig->dm);

    auto inputs = itemsOf (page.createMenu (Choice::audioInput));
    // "Not Connected", the header and four channels make 6. Channel 0 is therefore at index 2 and
    // "Vocal", channel 1, at index 3.
    ASSERT_EQ (inputs.size(), 6u);
    EXPECT_EQ (inputs[0].id, -1);
    EXPECT_EQ (inputs[0].text, "Not Connected");
    EXPECT_TRUE (inputs[1].isHeader);
    EXPECT_EQ (inputs[1].text, "Hardware Inputs");
    EXPECT_EQ (inputs[3].text, "Vocal");

    auto outputs = itemsOf (page.createMenu (Choice::audioOutput));
    ASSERT_EQ (outputs.size(), 4u);
    EXPECT_EQ (outputs[1].text, "Hardware Outputs");
    EXPECT_EQ (outputs[2].text, "Main L");

    auto midiItems = itemsOf (page.createMenu (Choice::midiInput));
    // No header in this menu: "Not Connected" is followed directly by the enabled device, whose
    // item id is its device id.
    ASSERT_EQ (midiItems.size(), 2u);       // the disabled device is not offered
    EXPECT_EQ (midiItems[1].id, 12);
    EXPECT_EQ (midiItems[1].text, "Keys");

    // A hardware item stores only its channel; "Not Connected" stores -1; a dismissed menu nothing.
    page.menuItemChosen (Choice::audioInput, inputs[3].id);
    // The fallback of -5 is none of the values expected here, so a setting that was never written
    // cannot pass for a stored one.
    EXPECT_EQ (AppSettings::get().getIntValue (IDs::defaultInputPatchCh, -5), 1);
    EXPECT_EQ (page.getChoiceLabel (Choice::audioInput).getText(), "Vocal");

    // Choosing the current item again keeps it; it does not switch the patch off.
    page.menuItemChosen (Choice::audioInput, inputs[3].id);
    EXPECT_EQ (AppSettings::get().getIntValue (IDs::defaultInputPatchCh, -5), 1);

    // Index 3 is the second output, channel 1, which has no label of its own and so shows as "Out
    // 2".
    page.menuItemChosen (Choice::audioOutput, outputs[3].id);
    EXPECT_EQ (AppSettings::get().getIntValue (IDs::defaultOutputPatchCh, -5), 1);
    EXPECT_EQ (page.getChoiceLabel (Choice::audioOutput).getText(), "Out 2");

    page.menuItemChosen (Choice::midiInput, 12);
    EXPECT_EQ (AppSettings::get().getIntValue (IDs::defaultMidiPatchCh, -5), 12);
    EXPECT_EQ (page.getChoiceLabel (Choice::midiInput).getText(), "Keys");

    // A JUCE menu reports 0 when it is dismissed, so the 1 stored earlier has to remain.
    page.menuItemChosen (Choice::audioInput, 0);
    EXPECT_EQ (AppSettings::get().getIntValue (IDs::defaultInputPatchCh, -5), 1);

    page.menuItemChosen (Choice::audioInput, -1);
    EXPECT_EQ (AppSettings::get().getIntValue (IDs::defaultInputPatchCh, -5), -1);
    EXPECT_EQ (page.getChoiceLabel (Choice::audioInput).getText(), "Not Connected");
}

TEST_F (DefaultPatchTest, WithoutActiveInputsTheInputMenuOffersOnlyNotConnected)
{
    // Channel 0 would be valid on the fixture's device; it becomes "Unknown" only because the
    // inputs go away.
    ScopedSetting stored (IDs::defaultInputPatchCh, 0);
    rig->openVirtual ("Virtual 8 Channels", 0, 2);
    // Waits until the router has followed the device. Its input node passes the hardware inputs on
    // as outputs, so zero outputs there means no active inputs.
    ASSERT_TRUE (pumpUntil ([&] { return rig->router().getInputNode()->getTotalNumOutputChannels() == 0; }));

    DefaultPatchOptions page (*rig->dm);
    EXPECT_EQ (page.getChoiceLabel (Choice::audioInput).getText(), "Unknown");

    auto inputs = itemsOf (page.createMenu (Choice::audioInput));
    ASSERT_EQ (inputs.size(), 1u);
    EXPECT_EQ (inputs[0].text, "Not Connected");
    // Showing the page and building its menu leave the stored channel alone, even though no input
    // matches it now.
    EXPECT_EQ (AppSettings::get().getIntValue (IDs::defaultInputPatchCh, -5), 0);
}
