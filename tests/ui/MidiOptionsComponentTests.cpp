/*
 * Works the MIDI options page as a user would, pressing its named buttons and selecting rows, and
 * then reads the outcome from the handler's device lists, the router and the tables. Each test
 * gets a page on a handler that has just been emptied of devices. Questions go to a stub that
 * records them and gives the answer set beforehand. A press is only a posted message, so its
 * effects exist once the message loop has run, which the click helper sees to.
 */
#include <gtest/gtest.h>

#include "common/ScopedConfigHome.h"
#include "engine/AudioCore.h"
#include "engine/MidiDeviceProcessor.h"
#include "engine/MidiHandler.h"
#include "engine/MidiInputDeviceList.h"
#include "engine/MidiOutputDeviceList.h"
#include "engine/Router.h"
#include "app/ModelTestRig.h"
#include "engine/UserPrompts.h"
#include "ui/MidiOptionsComponent.h"

namespace
{
    using QuestionPrompts = ModelTestRig::QuestionPrompts;

    // The order of the members matters: home is in place before core is constructed and outlasts
    // it, and page comes last because it is given the handler and the prompts.
    struct MidiPageTest : public ::testing::Test
    {
        MidiPageTest()
        {
            // Starts from empty lists whatever the core set up, since the tests count rows and
            // expect exact first ids such as 10 and 64.
            handler().removeAllInputDevices();
            handler().removeAllOutputDevices();
            page = std::make_unique<MidiOptionsComponent> (handler(), prompts);
        }

        // Destroys the page while the handler and prompts it was given still exist.
        ~MidiPageTest() override    { page.reset(); }

        MidiHandler& handler()      { return core.getMidiHandler(); }

        // Searches the page's direct children by component name. If there is no match, FAIL ends
        // only this helper, and the calling test goes on with a failure recorded.
        void click (const juce::String& name)
        {
            for (auto* child : page->getChildren())
                if (child->getName() == name)
                    if (auto* button = dynamic_cast<juce::Button*> (child))
                    {
                        // The loop runs for 20 ms, so the button's action is carried out before
                        // the helper returns and the caller can check the result at once.
                        button->triggerClick();     // a posted message
                        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
                        return;
                    }

            FAIL() << "no button " << name;
        }

        // Joins label and id, as in "Keys#20", so one comparison covers content, order and count.
        juce::StringArray inputLabels()
        {
            juce::StringArray labels;

            for (auto* d : handler().getInputDeviceList().getDevices())
                labels.add (d->getLabel() + "#" + juce::String (d->getId()));

            return labels;
        }

        ScopedConfigHome home;
        AudioCore core { nullptr };
        QuestionPrompts prompts;
        std::unique_ptr<MidiOptionsComponent> page;
    };
}

TEST_F (MidiPageTest, BuildsItsTablesAndButtons)
{
    EXPECT_EQ (page->getWidth(), 555);
    EXPECT_EQ (page->getHeight(), 400);
    // The bounds listed below hold for this size. The size the page gives itself is checked first,
    // because this call replaces it.
    page->setSize (680, 560);

    struct Row { const char* name; juce::Rectangle<int> bounds; const char* tooltip; };

    for (auto row : { Row { "midiInputPatchLabel", { 4, 3, 150, 24 }, nullptr },
                      Row { "inputPatchList", { 10, 29, 660, 187 }, nullptr },
                      Row { "buttonAddInputDevice", { 9, 223, 21, 21 }, "Add a new input device" },
                      Row { "buttonRemoveInputDevice", { 36, 223, 21, 21 }, "Remove the selected input device" },
                      Row { "midiOutputPatchLabel", { 4, 271, 150, 24 }, nullptr },
                      Row { "outputPatchList", { 9, 296, 660, 160 }, nullptr },
                      Row { "buttonAddOutputDevice", { 9, 463, 21, 21 }, "Add a new output device" },
                      Row { "buttonRemoveOutputDevice", { 37, 463, 21, 21 }, "Remove the selected output device" },
                      Row { "RestoreDefaultButton", { 4, 506, 109, 24 }, "Restores the patch to the default settings" },
                      Row { "SaveDefaultButton", { 120, 506, 109, 24 }, "Sets the current patch as the default" } })
    {
        SCOPED_TRACE (row.name);
        juce::Component* found = nullptr;

        for (auto* child : page->getChildren())
            if (child->getName() == row.name)
                found = child;

        ASSERT_NE (found, nullptr);
        EXPECT_EQ (found->getBounds(), row.bounds);

        if (row.tooltip != nullptr)
        {
            EXPECT_EQ (dynamic_cast<juce::SettableTooltipClient*> (found)->getTooltip(), row.tooltip);
        }
    }

    auto& inputs = page->getInputTable().getHeader();
    // The argument true counts visible columns only. The calls after it take a column id, not a
    // position.
    ASSERT_EQ (inputs.getNumColumns (true), 4);
    EXPECT_EQ (inputs.getColumnName (4), "MIDI Thru / Direct Out");
    EXPECT_EQ (inputs.getColumnWidth (1), 30);
    EXPECT_FALSE (inputs.isPopupMenuActive());
    auto& outputs = page->getOutputTable().getHeader();
    ASSERT_EQ (outputs.getNumColumns (true), 3);
    EXPECT_EQ (outputs.getColumnName (3), "Hardware Device");
    EXPECT_FALSE (outputs.isPopupMenuActive());
}

// Ids are handed out from 10 for inputs and from 64 for outputs, so two added inputs become 10 and
// 11 and the first output 64.
TEST_F (MidiPageTest, AddGivesNewEntriesTheFirstFreeIdsAndRemoveTakesTheSelectedRow)
{
    click ("buttonAddInputDevice");
    click ("buttonAddInputDevice");
    EXPECT_EQ (inputLabels(), juce::StringArray ({ "New Input Device#10", "New Input Device#11" }));
    EXPECT_EQ (page->getInputTable().getNumRows(), 2);
    // Adding and removing must reach the router as well as the list: node 11 appears here, and
    // node 10 is gone after its removal below.
    EXPECT_TRUE (core.getRouter().hasNode (11));

    click ("buttonAddOutputDevice");
    ASSERT_EQ (handler().getOutputDeviceList().getNumDevices(), 1);
    EXPECT_EQ (handler().getOutputDeviceList().getDevice (0)->getLabel(), "New Output Device");
    EXPECT_EQ (handler().getOutputDeviceList().getDevice (0)->getId(), 64u);
    EXPECT_TRUE (handler().getOutputDeviceList().getDevice (0)->isEnabled());

    // Nothing selected: nothing removed.
    page->getInputTable().deselectAllRows();
    click ("buttonRemoveInputDevice");
    EXPECT_EQ (inputLabels().size(), 2);

    // Row 0 is id 10. The entry left behind moves up to row 0 but keeps id 11, so a row number
    // must not be taken for an id.
    page->getInputTable().selectRow (0);
    click ("buttonRemoveInputDevice");
    EXPECT_EQ (inputLabels(), juce::StringArray ({ "New Input Device#11" }));
    EXPECT_FALSE (core.getRouter().hasNode (10));
    EXPECT_EQ (page->getInputTable().getNumRows(), 1);

    page->getOutputTable().selectRow (0);
    click ("buttonRemoveOutputDevice");
    EXPECT_EQ (handler().getOutputDeviceList().getNumDevices(), 0);
}

// The default is saved while only Keys and Synth exist, and Drums is added afterwards, so the
// current state differs from the saved one. Cancel must keep Drums and the connection; agreeing
// must bring back Keys alone among the inputs.
TEST_F (MidiPageTest, LoadDefaultAsksFirstAndCancelKeepsEverything)
{
    auto* keys = handler().addInputDevice (MidiDeviceProcessor::noPort, 20, "Keys", true);
    auto* synth = handler().addOutputDevice (MidiDeviceProcessor::noPort, 70, "Synth", true);
    ASSERT_TRUE (core.getRouter().setConnection (keys->getId(), synth->getId(), Router::midiChannel, Router::midiChannel, false));
    click ("SaveDefaultButton");

    handler().addInputDevice (MidiDeviceProcessor::noPort, 21, "Drums", true);
    const auto before = inputLabels();

    // Has to be set before the click, as the question is asked and answered while the click is
    // being handled.
    prompts.answer = false;
    click ("RestoreDefaultButton");
    ASSERT_EQ (prompts.questions.size(), 1);
    EXPECT_EQ (prompts.questions[0], "Load Default Midi Devices|"
                                     "Loading the default midi devices will clear all midi routing in the current project\n"
                                     "Are you sure you want to reset the patch and load the default devices?");
    EXPECT_EQ (inputLabels(), before);
    EXPECT_NE (core.getRouter().getConnectionBetween (20, Router::midiChannel, 70, Router::midiChannel), nullptr);

    prompts.answer = true;
    click ("RestoreDefaultButton");
    EXPECT_EQ (inputLabels(), juce::StringArray ({ "Keys#20" }));
    EXPECT_EQ (page->getInputTable().getNumRows(), 1);
}

// The answer is yes, so only the lack of a saved default can stop the load. Clearing the devices
// before finding that out would lose Keys.
TEST_F (MidiPageTest, LoadDefaultWithoutADefaultFileChangesNothing)
{
    handler().addInputDevice (MidiDeviceProcessor::noPort, 20, "Keys", true);
    prompts.answer = true;
    click ("RestoreDefaultButton");
    EXPECT_EQ (inputLabels(), juce::StringArray ({ "Keys#20" }));
}
