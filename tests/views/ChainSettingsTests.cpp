// The chain settings dialog on its record, the add-chain section with its patch menus,
// several chains made and patched at once, and the real modal dialog window.

#include "views/ChainViewTestRig.h"

#include <optional>

#include "app/DialogUserPrompts.h"
#include "common/Hues.h"
#include "ui/CorvaneLook.h"
#include "views/ChainSettingsComp.h"
#include "views/MultipleChainsSelector.h"

using namespace ChainViewTestRig;

namespace
{
    // The shared starting record has one mono input bus and one mono output bus, with a colour the
    // picker test can recognise. The remaining fields keep their defaults, so a test that needs
    // other values sets them itself.
    ChainSettingsValues monoRecord()
    {
        ChainSettingsValues v;
        v.name = "Chain";
        v.colour = 0xff336699;
        v.layout.inputBuses.add (juce::AudioChannelSet::mono());
        v.layout.outputBuses.add (juce::AudioChannelSet::mono());
        return v;
    }

    // Runs the message loop for a fixed time instead of waiting for a condition. Combo boxes,
    // sliders, text editors and triggerClick() deliver their changes as posted messages, so an
    // expectation placed before the pump would still see the old record.
    void pump (int ms = 20)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }

    // An unset or empty DISPLAY counts as no display. The tests that open real windows skip
    // themselves in that case.
    bool hasDisplay()
    {
        return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
    }

    // Writes a bus list as channel counts in bus order, so a mono main bus with a stereo side
    // chain reads "1 2". Two different layouts of equal size read the same, and an empty list
    // gives an empty string.
    juce::String busesOf (const juce::Array<juce::AudioChannelSet>& buses)
    {
        juce::StringArray sizes;

        for (auto& b : buses)
            sizes.add (juce::String (b.size()));

        return sizes.joinIntoString (" ");
    }
}

// A table of single edits comes first, each on a fresh record and dialog. The name editor, a
// layout outside the menu and the fixed geometry follow.
TEST_F (ChainViewTest, TheDialogEditsItsRecordAtOnce)
{
    // The inputs text lists every input bus, while the outputs text gives the main output alone.
    // The loop appends the aux bus to it and also reads it as a combo id, so it has to stay a
    // single number.
    struct Case
    {
        const char* what;
        std::function<void (ChainSettingsComp&)> edit;
        const char* inputs;
        const char* outputs;
    };

    // Each case starts from mono in, mono out and the link switched on, so the expected texts are
    // the result of that one edit and not of the cases above it.
    const Case cases[] =
    {
        { "Link on: stereo input, and the output one message later",
          [] (ChainSettingsComp& d) { d.getInputCombo().setSelectedId (2); },
          "2", "2" },
        { "Link off: only the input",
          [] (ChainSettingsComp& d) { d.getLinkButton().setToggleState (false, juce::sendNotificationSync);
                                      // Six differs from the output's single channel, so a link
                                      // still in force would show up as a 6 on the output side.
                                      d.getInputCombo().setSelectedId (6); },
          "6", "1" },
        { "the output never changes the input",
          [] (ChainSettingsComp& d) { d.getOutputCombo().setSelectedId (8); },
          "1", "8" },
        { "side chain 2 appends a stereo bus",
          [] (ChainSettingsComp& d) { d.getSideChainSlider().setValue (2.0); },
          "1 2", "1" },
        { "side chain back to 0 removes it",
          [] (ChainSettingsComp& d) { d.getSideChainSlider().setValue (2.0); d.getSideChainSlider().setValue (0.0); },
          "1", "1" },
        { "side chain 3 replaces 2",
          [] (ChainSettingsComp& d) { d.getSideChainSlider().setValue (2.0); d.getSideChainSlider().setValue (3.0); },
          "1 3", "1" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto record = monoRecord();
        record.layout.outputBuses.add (juce::AudioChannelSet::stereo());   // an aux output stays as it is
        // The dialog edits the record through this pointer, so the record is declared first and
        // outlives it. The null data module and the false flag give the edit form, without the
        // add-chain section.
        ChainSettingsComp dialog (&record, nullptr, false);
        // These two checks confirm the starting state that the table relies on: item 1 for a mono
        // input, and the link on.
        EXPECT_EQ (dialog.getInputCombo().getSelectedId(), 1);
        EXPECT_TRUE (dialog.getLinkButton().getToggleState());

        c.edit (dialog);
        // The combo and slider changes arrive as messages, and a linked output follows the input
        // one message later still, so both need the loop to run before the record is read.
        pump();

        EXPECT_EQ (busesOf (record.layout.inputBuses), c.inputs);
        // The trailing " 2" is the stereo aux output. In the first case the whole text is "2 2":
        // the main output followed the input, and the aux bus was left alone.
        EXPECT_EQ (busesOf (record.layout.outputBuses), juce::String (c.outputs) + " 2");
        // This works because the item ids used here equal the channel counts: an expected "8" must
        // show as selected id 8.
        EXPECT_EQ (dialog.getOutputCombo().getSelectedId(), juce::String (c.outputs).getIntValue());
    }

    // The name follows every keystroke; an empty editor leaves an empty name.
    auto record = monoRecord();
    // This dialog stays open to the end of the test, because the geometry checks at the bottom
    // read it too.
    ChainSettingsComp dialog (&record, nullptr, false);
    EXPECT_EQ (dialog.getNameEditor().getText(), "Chain");
    // The true asks the editor to report the change as if it had been typed. That report is
    // posted, so the record has the new name after the pump.
    dialog.getNameEditor().setText ("Drums", true);
    pump();
    EXPECT_EQ (record.name, "Drums");
    dialog.getNameEditor().setText ({}, true);
    pump();
    EXPECT_EQ (record.name, "");

    // A layout no item names shows "Mono" with nothing selected, and stays as it was.
    auto wide = monoRecord();
    // Twelve discrete channels match none of the eight items. The stereo bus added after it is the
    // side chain, which the slider must read back as 2.
    wide.layout.inputBuses.set (0, juce::AudioChannelSet::discreteChannels (12));
    wide.layout.inputBuses.add (juce::AudioChannelSet::stereo());
    ChainSettingsComp wideDialog (&wide, nullptr, false);
    // Id 0 is how a combo box says that nothing is selected. The "Mono" on screen is then
    // placeholder text, which is why getText() is empty.
    EXPECT_EQ (wideDialog.getInputCombo().getSelectedId(), 0);
    EXPECT_EQ (wideDialog.getInputCombo().getText(), "");
    EXPECT_EQ (wideDialog.getInputCombo().getTextWhenNothingSelected(), "Mono");
    EXPECT_EQ (wideDialog.getSideChainSlider().getValue(), 2.0);
    // Opening the dialog must not write the placeholder back: the main input still has its twelve
    // channels.
    EXPECT_EQ (wide.layout.inputBuses[0].size(), 12);

    // Controls and their places.
    EXPECT_EQ (dialog.getWidth(), 400);
    EXPECT_EQ (dialog.getHeight(), 430);
    EXPECT_EQ (dialog.getSideChainSlider().getRange(), juce::Range<double> (0.0, 8.0));
    // The selector is hidden in edit mode but still laid out, so its bounds can be checked below.
    EXPECT_FALSE (dialog.getSelector().isVisible());
    // The button row ends at 396 of 400 across and at 424 of 430 down. The selector above it ends
    // at 394, which leaves six pixels between them.
    EXPECT_EQ (dialog.getOkCancelButtons().getBounds(), juce::Rectangle<int> (186, 400, 210, 24));
    EXPECT_EQ (dialog.getSelector().getBounds(), juce::Rectangle<int> (1, 266, 398, 128));
    EXPECT_EQ (dialog.getInputCombo().getNumItems(), 8);
    // getItemText() counts from zero, so index 5 is the sixth item, whereas setSelectedId() in the
    // table takes ids.
    EXPECT_EQ (dialog.getInputCombo().getItemText (5), "6 Ch (5.1)");
}

// The picker starts at white whatever colour the record has, so merely opening it must not change
// the record, and a half-transparent choice must come out opaque.
TEST_F (ChainViewTest, TheColourPickerOpensAtWhiteAndSetsAnOpaqueColour)
{
    if (! hasDisplay())
        GTEST_SKIP() << "call-out boxes need a display";

    auto record = monoRecord();
    // The window is declared before the dialog, so the dialog is destroyed first and never
    // outlives its parent.
    juce::Component window;
    ChainSettingsComp dialog (&record, nullptr, false);
    window.setBounds (100, 100, 400, 430);
    window.addAndMakeVisible (dialog);
    // Gives the plain component a native window, so that the dialog is really on screen when the
    // call-out box opens from it.
    window.addToDesktop (0);
    window.setVisible (true);

    auto* picker = dialog.showColourPicker();
    ASSERT_NE (picker, nullptr);
    juce::Component::SafePointer<juce::ColourSelector> safe (picker);
    EXPECT_EQ (picker->getCurrentColour(), juce::Colours::white);
    EXPECT_EQ (picker->getWidth(), 300);
    // Leaves time for a change message that opening the picker might have sent. Without it the
    // next check could pass too early.
    pump (50);
    EXPECT_EQ (record.colour, 0xff336699u);   // opened, nothing moved

    picker->setCurrentColour (juce::Colour (0x80ff2000));
    // The selector reports its new colour through an asynchronous change message, so the test
    // waits for the record to move away from its first colour.
    ASSERT_TRUE (pumpUntil ([&] { return record.colour != 0xff336699u; }));
    // The alpha of 0x80 becomes 0xff, while red, green and blue stay as chosen.
    EXPECT_EQ (record.colour, 0xffff2000u);

    // The swatch shows it at once.
    auto image = dialog.createComponentSnapshot (dialog.getSwatchArea(), false);
    // The snapshot covers the swatch area alone, so the point (50, 12) counts from the swatch's
    // corner and not from the dialog's.
    EXPECT_EQ (image.getPixelAt (50, 12).getARGB(), 0xffff2000u);

    // A dialog closed with its picker open leaves nothing that points back at it.
    window.removeChildComponent (&dialog);
}

TEST_F (ChainViewTest, TheAddSectionPicksTheFirstPatchFromTheRoutingMenus)
{
    Rig rig;
    // Returns once ten input and ten output names are active. The menu below is built from those
    // names, and the test indexes into them.
    rig.openVirtual ("Virtual 32 Channels", 10, 10);
    MenuPicker menus;
    // From here to the end of the test the menus are answered by the picker. It is declared after
    // the picker, so the override ends before the picker is destroyed.
    WidgetPrompts::ScopedOverride scoped (menus);

    MultipleChainsSelector selector (rig.dm.get());
    selector.setSize (398, 128);
    EXPECT_EQ (selector.getInputLabel().getText(), "Not Selected");
    EXPECT_EQ (selector.getFirstInputChannel(), -1);
    EXPECT_EQ (selector.getFirstInputNode(), 0u);

    // A hardware input; the label shows its name.
    const auto inputName = rig.core().getActiveInputNames()[4];
    menus.pick = inputName;
    selector.chooseFirstInput();
    EXPECT_TRUE (menus.lastTexts.contains ("Not Connected"));
    // The iterator also walks submenus, so their items are in this list. A flat menu is accepted
    // as well: "Not Connected" plus ten channel names makes 11 texts.
    EXPECT_TRUE (menus.lastTexts.contains ("Hardware Inputs") || menus.lastTexts.size() == 11);
    EXPECT_EQ (selector.getFirstInputNode(), rig.router().getInputNode() != nullptr ? 1u : 0u);
    // The channel is the zero-based place of the name in the active list, so the name taken from
    // index 4 gives channel 4.
    EXPECT_EQ (selector.getFirstInputChannel(), 4);
    EXPECT_EQ (selector.getInputLabel().getText(), inputName);

    // Dismissed: the choice stays.
    menus.pick = {};
    // With an empty pick the menu returns 0, which must count as no answer and not as a choice of
    // "Not Connected".
    selector.chooseFirstInput();
    EXPECT_EQ (selector.getFirstInputChannel(), 4);
    EXPECT_EQ (selector.getInputLabel().getText(), inputName);

    // "Not Connected": channel -1, nothing connected, and the label says so.
    menus.pick = "Not Connected";
    selector.chooseFirstInput();
    EXPECT_EQ (selector.getFirstInputChannel(), -1);
    EXPECT_EQ (selector.getFirstInputNode(), 0u);
    EXPECT_EQ (selector.getInputLabel().getText(), "Not Selected");

    // The output side, through a click on its label.
    menus.pick = rig.core().getActiveOutputNames()[2];
    const auto now = juce::Time::getCurrentTime();
    // The event carries the output label as its component, because the test hands the click
    // straight to the selector and no real mouse routing takes place.
    juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f },
                            juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &selector.getOutputLabel(), &selector.getOutputLabel(), now, { 5.0f, 5.0f }, now, 1, false);
    selector.mouseDown (click);
    // Node 2 is the hardware output here, just as node 1 was the hardware input above.
    EXPECT_EQ (selector.getFirstOutputNode(), 2u);
    EXPECT_EQ (selector.getFirstOutputChannel(), 2);
    EXPECT_EQ (selector.getOutputLabel().getText(), rig.core().getActiveOutputNames()[2]);

    // Sliders within their ranges.
    selector.getChainCountSlider().setValue (0.0);
    // The slider clamps the value as it is set, and the getter reads it directly, so no pump is
    // needed: 0 becomes 1, and 5000 becomes 999.
    EXPECT_EQ (selector.getNumChains(), 1);
    selector.getChainCountSlider().setValue (5000.0);
    EXPECT_EQ (selector.getNumChains(), 999);
    selector.getGroupSlider().setValue (-3.0);
    EXPECT_EQ (selector.getGroup(), 0);
    selector.getGroupSlider().setValue (101.0);
    EXPECT_EQ (selector.getGroup(), 100);

    // Without a data module the labels do nothing.
    MultipleChainsSelector bare (nullptr);
    // The picker counts each menu it is shown, so an unchanged count proves that no menu was
    // opened at all.
    const auto shown = menus.shown;
    bare.chooseFirstInput();
    bare.chooseFirstOutput();
    EXPECT_EQ (menus.shown, shown);
}

TEST_F (ChainViewTest, SeveralChainsAreNamedPatchedAndColouredOneAfterTheOther)
{
    Rig rig;
    rig.openVirtual ("Virtual 32 Channels", 10, 10);
    MenuPicker menus;
    WidgetPrompts::ScopedOverride scoped (menus);
    juce::uint32 startColour = 0;

    // Plays the user inside addNewChainFromUser(). It builds a dialog on the very record it is
    // given, and returning true stands for OK, so everything must be in that record before the
    // callback ends.
    rig.prompts.onEdit = [&] (ChainSettingsValues& v, bool forNewChains)
    {
        EXPECT_TRUE (forNewChains);
        // Taken before any edit, because the hues of the finished chains are measured from it.
        startColour = v.colour;
        ChainSettingsComp dialog (&v, rig.dm.get(), true);
        EXPECT_TRUE (dialog.getSelector().isVisible());
        dialog.getNameEditor().setText ("Drums", true);
        dialog.getInputCombo().setSelectedId (2);   // stereo, linked to the output
        // The linked output follows the input by message, so it needs this time to reach two
        // channels before OK is pressed.
        pump (50);

        auto& selector = dialog.getSelector();
        menus.pick = rig.core().getActiveInputNames()[4];
        selector.chooseFirstInput();
        menus.pick = rig.core().getActiveOutputNames()[0];
        selector.chooseFirstOutput();
        menus.pick = "Not Connected";   // the outputs after all stay unpatched
        selector.chooseFirstOutput();
        selector.getChainCountSlider().setValue (3.0);
        selector.getGroupSlider().setValue (7.0);
        // No notification is sent, so the delay mode of 1 expected below can come only from the
        // button's state being read on OK.
        selector.getTimeAlignButton().setToggleState (true, juce::dontSendNotification);

        dialog.getOkCancelButtons().getOkButton().triggerClick();
        // triggerClick() posts the click. Without the pump the dialog would be destroyed on return
        // before OK had copied the section into the record.
        pump (50);
        return true;
    };

    rig.chains().addNewChainFromUser();
    ASSERT_EQ (rig.chains().getNumChains(), 3);

    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE (k);
        auto* chain = rig.chains().getChain (k);
        EXPECT_EQ (chain->getName(), "Drums " + juce::String (k + 1));
        EXPECT_EQ (chain->getChannelCountOfBus (true, 0), 2);
        EXPECT_EQ (chain->getChannelCountOfBus (false, 0), 2);
        EXPECT_EQ (chain->getAdcGroup(), 7);
        EXPECT_EQ (chain->getDelayMode(), 1);
        EXPECT_EQ (chain->getViewOrder(), k);

        // Stereo × 3 from input 4: 4-5, 6-7, 8-9; no output connected.
        const auto id = chain->getId();
        // A wire reads source node, source channel, destination node, destination channel. For k =
        // 1 the pair is input 6 to channel 0 and input 7 to channel 1. wiresOf() also collects
        // wires leaving the chain, so a connected output would break the equality.
        const std::set<Wire> expected { { 1, 4 + 2 * k, id, 0 }, { 1, 5 + 2 * k, id, 1 } };
        EXPECT_EQ (rig.wiresOf (id), expected);

        // The hue moves by 0.05 from one chain to the next.
        const auto start = juce::Colour (startColour);
        // The hue wraps at 1: a start of 0.95 gives 0.05 for the third chain. The tolerance
        // absorbs the rounding of 8-bit colours and is still well below the 0.05 step.
        EXPECT_LT (huesApart (chain->getColour().getHue(), std::fmod (start.getHue() + 0.05f * (float) k, 1.0f)), 0.01f);
    }
}

TEST_F (ChainViewTest, OkCopiesTheAddSectionInEveryCaseAndEditModeCopiesNothing)
{
    Rig rig;

    // Add mode, nothing touched: count 1, group 0, both sides unconnected, no delay.
    auto record = monoRecord();
    // These values differ from what an untouched section holds, so the checks can tell a copied
    // default from a field nobody wrote.
    record.chainCount = 5;
    record.firstInputChannel = 3;
    {
        ChainSettingsComp dialog (&record, rig.dm.get(), true);
        dialog.getOkCancelButtons().getOkButton().triggerClick();
        pump (50);
    }
    // The 5 is replaced by 1, and further down the input channel 3 by -1: in add mode the section
    // wins over what the record held before.
    EXPECT_EQ (record.chainCount, 1);
    EXPECT_EQ (record.adcGroup, 0);
    EXPECT_EQ (record.firstInputChannel, -1);
    EXPECT_EQ (record.firstOutputChannel, -1);
    EXPECT_EQ (record.inputNodeId, 0u);
    EXPECT_EQ (record.delayMode, 0);

    // Edit mode: the hidden section gives nothing.
    auto edited = monoRecord();
    // The same kind of unusual values, but here they must survive OK, because the record's count
    // and group do not come from a section the user cannot see.
    edited.chainCount = 5;
    edited.adcGroup = 4;
    {
        ChainSettingsComp dialog (&edited, nullptr, false);
        dialog.getOkCancelButtons().getOkButton().triggerClick();
        pump (50);
    }
    EXPECT_EQ (edited.chainCount, 5);
    EXPECT_EQ (edited.adcGroup, 4);
}

TEST_F (ChainViewTest, TheRealDialogHasTheRecordCompleteWhenItAnswers)
{
    if (! hasDisplay())
        GTEST_SKIP() << "modal dialog windows need a display";

    CorvaneLook look;
    // The look lives on the stack. The inner block closes the windows before the last line takes
    // the look off again.
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    {
        Rig rig;
        UiComponent ui (rig.dm);
        DialogUserPrompts prompts;
        prompts.setMainComponent (&ui);

        // Gives null while no modal dialog is up or when its content is something else, so callers
        // can use it to ask whether the dialog has opened yet.
        auto findDialog = []() -> ChainSettingsComp*
        {
            if (auto* modal = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent()))
                return dynamic_cast<ChainSettingsComp*> (modal->getContentComponent());

            return nullptr;
        };

        struct Case { bool ok; bool expected; };

        for (auto c : { Case { true, true }, Case { false, false } })
        {
            SCOPED_TRACE (c.ok ? "OK" : "Cancel");
            auto record = monoRecord();
            juce::String title;
            bool resizable = true;

            // Runs from a timer and re-arms itself every 20 ms until the dialog exists. It
            // captures itself and the loop's locals by reference, so the round must not end before
            // the answer has come.
            std::function<void()> act = [&]
            {
                auto* dialog = findDialog();

                if (dialog == nullptr)
                {
                    juce::Timer::callAfterDelay (20, act);
                    return;
                }

                auto* window = dynamic_cast<juce::DialogWindow*> (dialog->getParentComponent()->getParentComponent());

                // The grandparent of the content need not be the dialog window, and the cast then
                // gives null. The search upwards finds the window at whatever depth it is.
                if (window == nullptr)
                    window = dialog->findParentComponentOfClass<juce::DialogWindow>();

                title = window->getName();
                resizable = window->isResizable();
                dialog->getNameEditor().setText ("Keys", true);
                dialog->getSelector().getChainCountSlider().setValue (4.0);
                dialog->getSelector().getGroupSlider().setValue (2.0);

                // The screenshot of the dialog as the user meets it.
                if (c.ok)
                {
                    const auto folder = juce::File (CORVANE_BUILD_DIR).getChildFile ("artifacts");
                    folder.createDirectory();
                    const auto file = folder.getChildFile ("chain-settings.png");
                    // A file output stream appends to an existing file, so an older picture has to
                    // go first.
                    file.deleteFile();
                    juce::FileOutputStream out (file);
                    // The picture is written only if the file opened, at twice the window's size
                    // in pixels.
                    EXPECT_TRUE (out.openedOk()
                                 && juce::PNGImageFormat().writeImageToStream (window->createComponentSnapshot (window->getLocalBounds(), true, 2.0f), out));
                }

                (c.ok ? dialog->getOkCancelButtons().getOkButton()
                      : dialog->getOkCancelButtons().getCancelButton()).triggerClick();
            };

            juce::Timer::callAfterDelay (20, act);
            // An empty optional means no answer yet, which a plain bool could not tell apart from
            // Cancel.
            std::optional<bool> answered;
            prompts.editChainSettingsAsync (record, true, [&] (bool confirmed, const ChainSettingsValues& edited)
            {
                answered = confirmed;
                record = edited;
            });

            // The answer brings the whole record: the copy is done.
            ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return answered.has_value(); }));
            const auto result = *answered;
            EXPECT_EQ (result, c.expected);
            EXPECT_EQ (title, "Chain Settings");
            EXPECT_FALSE (resizable);
            // Holds for Cancel as well: the dialog edits its record at once and the answer brings
            // that record along. The caller has to look at the confirmed flag before using it.
            EXPECT_EQ (record.name, "Keys");

            if (c.ok)
            {
                // Count and group are checked for OK alone, since the section is copied to the
                // record at that point.
                EXPECT_EQ (record.chainCount, 4);
                EXPECT_EQ (record.adcGroup, 2);
            }

            pump (50);
        }

        // Cancel from a chain's own settings leaves the chain as it was.
        auto* chain = rig.chains().createChain ("Piano");
        const auto colour = chain->getColour();
        const auto inputs = chain->getChannelCountOfBus (true, 0);
        const auto buses = chain->getBusCount (true);
        // For this part the data module asks through the real dialog instead of the scripted
        // prompts.
        rig.dm->setUserPrompts (&prompts);
        std::function<void()> cancel = [&]
        {
            auto* dialog = findDialog();

            if (dialog == nullptr)
            {
                juce::Timer::callAfterDelay (20, cancel);
                return;
            }

            EXPECT_FALSE (dialog->getSelector().isVisible());
            dialog->getNameEditor().setText ("Renamed", true);
            // Picks an item that differs from the current input count, so a Cancel that failed to
            // discard the edit would be noticed.
            dialog->getInputCombo().setSelectedId (inputs == 4 ? 3 : 4);
            dialog->getSideChainSlider().setValue (2.0);
            dialog->getOkCancelButtons().getCancelButton().triggerClick();
        };
        // The chain's own settings show without waiting: the answer is in once it closed.
        juce::Timer::callAfterDelay (20, cancel);
        rig.chains().showChainSettings (chain);
        EXPECT_TRUE (ModelTestRig::pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; })
                     && findDialog() == nullptr);
        EXPECT_EQ (chain->getName(), "Piano");
        EXPECT_EQ (chain->getColour(), colour);
        EXPECT_EQ (chain->getChannelCountOfBus (true, 0), inputs);
        EXPECT_EQ (chain->getBusCount (true), buses);
        // The real prompts are destroyed before the rig, so the data module must go back to the
        // rig's own prompts first.
        rig.dm->setUserPrompts (&rig.prompts);
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
