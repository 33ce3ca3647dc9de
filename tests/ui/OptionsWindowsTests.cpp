// The program and project options windows and their pages on a real data module and
// a real "settings.xml": what each page shows for absent keys, what it writes and
// when the file reaches the disk, and the engine objects it drives. Needs a display.

#include "app/DataModuleTestRig.h"

#include "app/ApplicationWindow.h"
#include "app/AutoSave.h"
#include "app/CommandIDs.h"
#include "app/DialogUserPrompts.h"
#include "app/QvProject.h"
#include "app/UiComponent.h"
#include "common/ScopedSetting.h"
#include "engine/GraphProcessor.h"
#include "engine/Identifiers.h"
#include "engine/MidiHandler.h"
#include "engine/PluginSnapshot.h"
#include "engine/TempoTapper.h"
#include "ui/AutoSaveOptions.h"
#include "ui/GenericProgramOptions.h"
#include "ui/ProgramOptionsWindow.h"
#include "ui/ProjectMidiOptions.h"
#include "ui/ProjectOptionsWindow.h"

namespace
{
    /** "settings.xml" of the test's own folder installed as the program's settings. */
    struct SettingsFileTest : ModelTestRig::SettingsFolderTest
    {
        // The base fixture goes first because the settings file is opened in the folder it
        // prepares. AppSettings gets a plain pointer; the fixture keeps the ownership.
        void SetUp() override
        {
            SettingsFolderTest::SetUp();
            file = ApplicationWindow::openSettingsFile();
            AppSettings::install (file.get());
        }

        // Uninstalls the settings before freeing the file, so AppSettings is not left with a
        // pointer to a deleted object.
        void TearDown() override
        {
            AppSettings::install (nullptr);
            file.reset();
        }

        /** The value as the file on disk holds it, void when the key is not there. */
        juce::var onDisk (const juce::String& key) const
        {
            // Parses the file anew on each call and bypasses the values held in memory. That lets
            // a test tell a value that is merely set from one that is already saved. Values come
            // back as text, so a switch reads "1" or "0".
            if (auto xml = juce::XmlDocument::parse (file->getFile()))
                for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
                    if (value->getStringAttribute ("name") == key)
                        return value->getStringAttribute ("val");

            // Also the answer when the file does not exist yet or cannot be parsed.
            return {};
        }

        std::unique_ptr<juce::PropertiesFile> file;
    };

    /** Records each dialog run and lets the test act on its content while it is "open". */
    struct DialogPrompts : ModelTestRig::BasicPrompts
    {
        // Opens no window: the title is noted, whileOpen acts on the content, and the call returns
        // at once. A command that runs a dialog is therefore finished when perform() returns, with
        // no message loop needed.
        int runDialog (juce::Component& content, const juce::String& title) override
        {
            titles.add (title);

            if (whileOpen)
                whileOpen (content);

            return result;
        }

        juce::StringArray titles;
        std::function<void (juce::Component&)> whileOpen;
        // What the caller is told the dialog ended with; 0 is what escape and the close button
        // give in a real one.
        int result = 0;
    };

    struct DialogRig : ModelTestRig::RigBase<DialogPrompts>
    {
        DialogRig() : RigBase (false) {}
        GraphProcessor& player() const      { return core().getGraphProcessor(); }
        AutoSave& autoSave() const          { return dm->getProject()->getAutoSave(); }
    };

    // The listeners run before this returns, so a test can read the settings, the disk or the
    // engine on its next line.
    void click (juce::ToggleButton& toggle)
    {
        // What a click does: flip the state and tell the listeners.
        toggle.setToggleState (! toggle.getToggleState(), juce::sendNotification);
    }

    // Joins the names of the direct children in child order, so a test notices a renamed, missing
    // or reordered control. Deeper levels are left out.
    juce::String componentNames (const juce::Component& c)
    {
        juce::StringArray names;

        for (auto* child : c.getChildren())
            names.add (child->getName());

        return names.joinIntoString (",");
    }
}

//==============================================================================
using GenericProgramOptionsTest = SettingsFileTest;

TEST_F (GenericProgramOptionsTest, AbsentKeysShowTheDefaultsTheirReadersUseAndOpeningStoresTheTrueOnes)
{
    // key, what the page shows while the key is absent (the program's readers use the
    // same), and whether opening the page writes it to the file.
    struct Row { juce::String key; bool shown; bool storedOnOpening; };
    // Two rows are not written on opening. OpenProjectOnStartup is off by default, and
    // OpenPluginWindowWhenAddingPlugin shows as on from its default without being stored.
    const Row rows[] = {
        { IDs::PluginSnapshotConfirm,            true,  true },
        { IDs::PluginReplacementConfirm,         true,  true },
        { IDs::ShowSaveDialogOnClose,            true,  true },
        { IDs::OpenProjectOnStartup,             false, false },
        { IDs::EnableToolTips,                   true,  true },
        { IDs::RestAudioOnProjectLoad,           true,  true },
        { IDs::OpenPluginWindowWhenAddingPlugin, true,  false },
    };

    // The snapshot update asks while the key is absent; the page must not say otherwise.
    EXPECT_TRUE (PluginSnapshot::confirmUpdateByDefault);

    // Building the page is what stores the defaults, so the disk is looked at after this line.
    GenericProgramOptions page;
    // Ties the table to the page: a switch added to the page without a row here fails the test.
    EXPECT_EQ (page.getSwitches().size(), std::size (rows));

    for (auto& row : rows)
    {
        SCOPED_TRACE (row.key);
        auto* toggle = page.getSwitch (row.key);
        ASSERT_NE (toggle, nullptr);
        EXPECT_EQ (toggle->getToggleState(), row.shown);
        // A default that was stored reads "1"; an unstored one must be absent from the file, not
        // "0".
        EXPECT_EQ (onDisk (row.key), row.storedOnOpening ? juce::var ("1") : juce::var());
    }

    // Checked against the tapper's constant and then against 4, so neither a page with its own
    // default nor a changed constant goes unnoticed.
    EXPECT_EQ (page.getTapSlider().getValue(), TempoTapper::defaultMaxTaps);
    EXPECT_EQ (page.getTapSlider().getValue(), 4.0);
    EXPECT_DOUBLE_EQ (page.getScaleSlider().getValue(), juce::Desktop::getInstance().getGlobalScaleFactor());
    EXPECT_EQ (componentNames (page), "confirmPlugSnapUpdate,confirmPluginReplacement,promtSaveCheck,openLastProject,"
                                      "showToolTips,resetAudioDevice,openPluginWindows,tapLabel,new slider,scaleLabel,scaleSlider");
}

TEST_F (GenericProgramOptionsTest, EverySwitchIsSavedAtOnceAndTheNextPageShowsIt)
{
    for (auto& s : GenericProgramOptions::getSwitches())
    {
        SCOPED_TRACE (s.key);
        bool before;
        {
            // This page is gone before the next one is built, so reopened can know the new state
            // from the settings alone.
            GenericProgramOptions page;
            auto* toggle = page.getSwitch (s.key);
            before = toggle->getToggleState();
            click (*toggle);
            // No saveIfNeeded() comes before this: the click itself has to bring the value to the
            // disk. A switch that was on now reads "0".
            EXPECT_EQ (onDisk (s.key), juce::var (before ? "0" : "1"));
        }

        GenericProgramOptions reopened;
        EXPECT_EQ (reopened.getSwitch (s.key)->getToggleState(), ! before);

        // The way back is tested too, so both directions are covered whatever the default was.
        click (*reopened.getSwitch (s.key));
        EXPECT_EQ (onDisk (s.key), juce::var (before ? "1" : "0"));
    }
}

TEST_F (GenericProgramOptionsTest, SnapshotConfirmationSwitchedOnAndOffAgainStoresOff)
{
    GenericProgramOptions page;
    auto& toggle = *page.getSwitch (IDs::PluginSnapshotConfirm);
    ASSERT_TRUE (toggle.getToggleState());

    click (toggle);
    // The fallback passed here is true, so false can come only from a stored value. Removing the
    // key instead of storing "off" would fail here.
    EXPECT_FALSE (AppSettings::get().getBoolValue (IDs::PluginSnapshotConfirm, PluginSnapshot::confirmUpdateByDefault));
    EXPECT_EQ (onDisk (IDs::PluginSnapshotConfirm), juce::var ("0"));
}

TEST_F (GenericProgramOptionsTest, TapCountRangesFromOneAndReachesTheFileOnlyThroughTheDelayedSave)
{
    // A void value stands for an absent key and shows 4. Stored numbers outside the range are
    // pulled to its ends: 0 and -5 show 1, 250 shows 100, and 9 stays 9.
    struct Case { juce::var stored; double shown; };

    for (auto c : { Case { {}, 4.0 }, Case { 9, 9.0 }, Case { 0, 1.0 }, Case { -5, 1.0 }, Case { 250, 100.0 } })
    {
        SCOPED_TRACE (c.stored.toString());
        // Has to be in place before the page is built, because the page reads the setting while it
        // opens.
        ScopedSetting stored (IDs::MaxTapCount, c.stored);
        GenericProgramOptions page;
        EXPECT_EQ (page.getTapSlider().getValue(), c.shown);
    }

    GenericProgramOptions page;
    auto& slider = page.getTapSlider();
    EXPECT_EQ (slider.getMinimum(), 1.0);
    EXPECT_EQ (slider.getMaximum(), 100.0);
    EXPECT_EQ (slider.getInterval(), 1.0);

    // Writes out what is still pending, such as changes from the pages above, so that
    // needsToBeSaved() below speaks of the slider alone.
    file->saveIfNeeded();
    // 0 lies below the range, so the slider moves to 1 and that is what gets stored.
    slider.setValue (0.0, juce::sendNotificationSync);
    EXPECT_EQ (AppSettings::get().getIntValue (IDs::MaxTapCount), 1);

    slider.setValue (7.0, juce::sendNotificationSync);
    EXPECT_EQ (AppSettings::get().getIntValue (IDs::MaxTapCount), 7);
    // Unlike the switches, the slider leaves its value in memory and marks the file as changed.
    // Dragging would otherwise write the file at each step.
    EXPECT_TRUE (onDisk (IDs::MaxTapCount).isVoid());
    EXPECT_TRUE (file->needsToBeSaved());

    file->saveIfNeeded();
    EXPECT_EQ (onDisk (IDs::MaxTapCount), juce::var ("7"));
}

TEST_F (GenericProgramOptionsTest, TheScaleSliderRescalesAtOnceAndSavesEveryStep)
{
    auto& desktop = juce::Desktop::getInstance();
    // The scale belongs to the whole process, so it is put back at the end for the tests that
    // follow.
    const auto original = desktop.getGlobalScaleFactor();
    {
        GenericProgramOptions page;
        auto& slider = page.getScaleSlider();
        EXPECT_EQ (slider.getMinimum(), 0.6);
        EXPECT_EQ (slider.getMaximum(), 1.5);
        EXPECT_EQ (slider.getInterval(), 0.05);

        // Both values lie on the slider's grid: 1.25 is 13 steps of 0.05 above 0.6, and 0.8 is 4
        // steps. A value between steps would be snapped and the comparisons would fail.
        for (auto value : { 1.25, 0.8 })
        {
            SCOPED_TRACE (value);
            slider.setValue (value, juce::sendNotificationSync);
            // Compared as float because the desktop keeps its scale as one.
            EXPECT_FLOAT_EQ (desktop.getGlobalScaleFactor(), (float) value);
            // Read with no saveIfNeeded() before it, so each step of this slider must reach the
            // disk by itself.
            EXPECT_DOUBLE_EQ ((double) onDisk (IDs::UiScaleFactor), value);
        }

        // The page shows the scale in use, not the stored one.
        AppSettings::get().setValue (IDs::UiScaleFactor, 1.4);
        GenericProgramOptions reopened;
        // The settings say 1.4 by now, but the desktop still runs at 0.8. The slider's 0.05 grid
        // takes the float 0.8 back to the double.
        EXPECT_DOUBLE_EQ (reopened.getScaleSlider().getValue(), 0.8);
    }
    desktop.setGlobalScaleFactor (original);
}

//==============================================================================
using AutoSaveOptionsTest = SettingsFileTest;

TEST_F (AutoSaveOptionsTest, AbsentKeysShowWhatTheAutoSaverUses)
{
    DialogRig rig;
    AutoSaveOptions page (*rig.dm);
    EXPECT_EQ (componentNames (page), "autoSaveButton,lblInterval,sliderInterval,lblCopies,sliderCopyCount");
    EXPECT_FALSE (page.getEnableButton().getToggleState());
    EXPECT_EQ (page.getIntervalSlider().getValue(), 3.0);
    EXPECT_EQ (page.getCopyCountSlider().getValue(), 3.0);

    // Switched on with nothing else stored: the auto-saver runs on the values shown.
    click (page.getEnableButton());
    // The fallback is the opposite of the expected answer here and in the later check for off, so
    // both prove that a value was really stored.
    EXPECT_TRUE (AppSettings::get().getBoolValue (IDs::autoSaveEnable, false));
    EXPECT_TRUE (rig.autoSave().isEnabled());
    EXPECT_TRUE (rig.autoSave().isTimerRunning());
    // Minutes on the slider become milliseconds on the timer: 3 gives 180000.
    EXPECT_EQ (rig.autoSave().getTimerInterval(), (int) page.getIntervalSlider().getValue() * 60000);
    EXPECT_EQ (rig.autoSave().getBackupCount(), (int) page.getCopyCountSlider().getValue());

    // Switching off has to stop the timer as well as clear the flag.
    click (page.getEnableButton());
    EXPECT_FALSE (rig.autoSave().isEnabled());
    EXPECT_FALSE (rig.autoSave().isTimerRunning());
    EXPECT_FALSE (AppSettings::get().getBoolValue (IDs::autoSaveEnable, true));
}

TEST_F (AutoSaveOptionsTest, SlidersStoreTheirValueAndRearmOnlyARunningAutoSaver)
{
    DialogRig rig;
    AutoSaveOptions page (*rig.dm);
    auto& interval = page.getIntervalSlider();
    auto& copies = page.getCopyCountSlider();
    EXPECT_EQ (interval.getRange(), juce::Range<double> (1.0, 60.0));
    EXPECT_EQ (copies.getRange(), juce::Range<double> (1.0, 10.0));

    // Off: only stored, not in the file until its delayed save.
    interval.setValue (10.0, juce::sendNotificationSync);
    // With the auto-saver off, the two values must land in the settings without starting the
    // timer.
    copies.setValue (5.0, juce::sendNotificationSync);
    EXPECT_EQ (AppSettings::get().getIntValue (IDs::autoSaveInterval), 10);
    EXPECT_EQ (AppSettings::get().getIntValue (IDs::autoSaveCount), 5);
    EXPECT_TRUE (onDisk (IDs::autoSaveInterval).isVoid());
    EXPECT_FALSE (rig.autoSave().isTimerRunning());

    // Switching on picks up what was stored while it was off: 10 minutes give 600000 ms, with 5
    // copies.
    click (page.getEnableButton());
    EXPECT_EQ (rig.autoSave().getTimerInterval(), 10 * 60000);
    EXPECT_EQ (rig.autoSave().getBackupCount(), 5);

    // Now that the timer runs, a new interval has to restart it at once: 2 minutes give 120000 ms.
    interval.setValue (2.0, juce::sendNotificationSync);
    EXPECT_EQ (rig.autoSave().getTimerInterval(), 2 * 60000);
    copies.setValue (8.0, juce::sendNotificationSync);
    EXPECT_EQ (rig.autoSave().getBackupCount(), 8);

    // The next page opens on what was stored.
    AutoSaveOptions reopened (*rig.dm);
    EXPECT_TRUE (reopened.getEnableButton().getToggleState());
    EXPECT_EQ (reopened.getIntervalSlider().getValue(), 2.0);
    EXPECT_EQ (reopened.getCopyCountSlider().getValue(), 8.0);

    // Forces the delayed save, after which the last values are in the file, not the earlier 10 and
    // 5.
    file->saveIfNeeded();
    EXPECT_EQ (onDisk (IDs::autoSaveInterval), juce::var ("2"));
    EXPECT_EQ (onDisk (IDs::autoSaveCount), juce::var ("8"));
    EXPECT_EQ (onDisk (IDs::autoSaveEnable), juce::var ("1"));
}

//==============================================================================
using ProjectMidiOptionsTest = ModelTestRig::SettingsFolderTest;

TEST_F (ProjectMidiOptionsTest, OpensOnThePlayersClockSettings)
{
    DialogRig rig;
    auto& midi = rig.core().getMidiHandler();
    // Removes the machine's own inputs so that the item count and order below are fixed.
    midi.removeAllInputDevices();
    midi.addInputDevice (-1, 21, "Clock In", true);
    midi.addInputDevice (-1, 22, "Keys", true);
    // Disabled, so it must be missing from the list; its id is used again further down.
    midi.addInputDevice (-1, 23, "Switched Off", false);

    // The settings are made before the page exists, because the page reads them when it opens.
    rig.core().setMidiClockDevice (22);
    rig.player().setMidiClockOffset (-1200);
    rig.player().setMidiClockAveraging (true);

    ProjectMidiOptions page (rig.dm->getProject(), *rig.dm);
    auto& box = page.getClockDeviceBox();
    // The "no device" entry plus the two enabled inputs.
    ASSERT_EQ (box.getNumItems(), 3);
    EXPECT_EQ (box.getItemText (0), "No Device Selected");
    // The entry carries the same -1 that the player holds when no clock device is chosen.
    EXPECT_EQ (box.getItemId (0), -1);
    EXPECT_EQ (box.getItemText (1), "Clock In");
    EXPECT_EQ (box.getItemText (2), "Keys");
    EXPECT_EQ (box.getSelectedId(), 22);
    EXPECT_EQ (page.getOffsetSlider().getValue(), -1200.0);
    EXPECT_TRUE (page.getAverageButton().getToggleState());

    // An id that names no enabled input: nothing selected, the player keeps the id.
    rig.core().setMidiClockDevice (23);
    ProjectMidiOptions other (rig.dm->getProject(), *rig.dm);
    // JUCE reports 0 when no item is selected. This differs from the -1 of the "no device" entry,
    // which would mean that the user had chosen it.
    EXPECT_EQ (other.getClockDeviceBox().getSelectedId(), 0);
    EXPECT_TRUE (other.getClockDeviceBox().getText().isEmpty());
    EXPECT_EQ (other.getClockDeviceBox().getTextWhenNothingSelected(), "No Device Selected");
    // Opening the page must not write the empty selection back, or a device that is disabled for
    // the moment would lose its setting.
    EXPECT_EQ (rig.player().getMidiClockDevice(), 23);
}

TEST_F (ProjectMidiOptionsTest, EditsGoStraightToThePlayer)
{
    DialogRig rig;
    auto& midi = rig.core().getMidiHandler();
    midi.removeAllInputDevices();
    midi.addInputDevice (-1, 31, "Clock In", true);
    // A known start: no clock device and averaging off, so the first click on the average button
    // below switches it on.
    rig.core().setMidiClockDevice (-1);
    rig.player().setMidiClockAveraging (false);

    ProjectMidiOptions page (rig.dm->getProject(), *rig.dm);
    auto& box = page.getClockDeviceBox();

    box.setSelectedId (31, juce::sendNotificationSync);
    EXPECT_EQ (rig.player().getMidiClockDevice(), 31);
    // Choosing the "no device" entry hands its id -1 to the player, which clears the device.
    box.setSelectedId (-1, juce::sendNotificationSync);
    EXPECT_EQ (rig.player().getMidiClockDevice(), -1);

    struct Case { double typed; int stored; };
    // Fractions are dropped to whole numbers, so 512.4 is stored as 512. Values past the slider's
    // ends stop there: 900000 becomes 441000, and likewise below zero.
    for (auto c : { Case { 512.4, 512 }, Case { -300.0, -300 }, Case { 900000.0, 441000 }, Case { -900000.0, -441000 } })
    {
        SCOPED_TRACE (c.typed);
        page.getOffsetSlider().setValue (c.typed, juce::sendNotificationSync);
        EXPECT_EQ (rig.player().getMidiClockOffset(), c.stored);
    }

    // Switching averaging on starts the running average afresh; off keeps the history.
    rig.player().setMidiClockSync (true);   // seeds the history
    // Without a filled history the emptiness check after the click would prove nothing.
    ASSERT_FALSE (rig.player().getClockTempoHistory().isEmpty());
    click (page.getAverageButton());
    EXPECT_TRUE (rig.player().isMidiClockAveraging());
    EXPECT_TRUE (rig.player().getClockTempoHistory().isEmpty());

    // Fills the history again, since the click before emptied it; the next click then has
    // something to keep.
    rig.player().setMidiClockSync (true);
    click (page.getAverageButton());
    EXPECT_FALSE (rig.player().isMidiClockAveraging());
    EXPECT_FALSE (rig.player().getClockTempoHistory().isEmpty());
    rig.player().setMidiClockSync (false);
}

//==============================================================================
using OptionsWindowsTest = SettingsFileTest;

TEST_F (OptionsWindowsTest, EachWindowHoldsItsPagesBehindLeftTabs)
{
    DialogRig rig;
    {
        // The frame is larger here than the plain options dialog, which opens at 600 by 400 with
        // tabs 59 deep.
        ProgramOptionsWindow window (*rig.dm);
        auto& tabs = window.getTabs();
        EXPECT_EQ (window.getWidth(), 600);
        EXPECT_EQ (window.getHeight(), 500);
        EXPECT_EQ (tabs.getTabBarDepth(), 180);
        EXPECT_EQ (tabs.getTabNames(), juce::StringArray ({ "General", "Auto Save" }));
        EXPECT_EQ (tabs.getCurrentTabIndex(), 0);
        // The cast yields null both for a missing page and for one of the wrong type, so one check
        // covers both.
        EXPECT_NE (dynamic_cast<GenericProgramOptions*> (window.getPage (0)), nullptr);
        EXPECT_NE (dynamic_cast<AutoSaveOptions*> (window.getPage (1)), nullptr);
    }

    ProjectOptionsWindow window (rig.dm->getProject(), *rig.dm);
    EXPECT_EQ (window.getWidth(), 600);
    EXPECT_EQ (window.getHeight(), 500);
    EXPECT_EQ (window.getTabs().getTabBarDepth(), 180);
    EXPECT_EQ (window.getTabs().getTabNames(), juce::StringArray ({ "Midi" }));
    EXPECT_EQ (window.getTabs().getCurrentTabIndex(), 0);
    EXPECT_NE (dynamic_cast<ProjectMidiOptions*> (window.getPage (0)), nullptr);
}

TEST_F (OptionsWindowsTest, CommandsOpenAFreshWindowEachTimeAndToolTipsFollowOnlyAfterTheProgramOptions)
{
    DialogRig rig;
    UiComponent ui (rig.dm);
    ASSERT_NE (ui.getTooltipWindow(), nullptr);

    // The first opening: switch the tips off on the page and look at the second tab.
    bool tipsWhileOpen = false;
    // Called from inside perform() by the prompts' runDialog(). A failed ASSERT in here leaves
    // just this function, not the test.
    rig.prompts.whileOpen = [&] (juce::Component& content)
    {
        auto* window = dynamic_cast<ProgramOptionsWindow*> (&content);
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getTabs().getCurrentTabIndex(), 0);
        auto* page = dynamic_cast<GenericProgramOptions*> (window->getPage (0));
        click (*page->getSwitch (IDs::EnableToolTips));
        // Noted while the dialog is still open: the tooltip window must survive the switch itself
        // and go when the dialog has ended.
        tipsWhileOpen = ui.getTooltipWindow() != nullptr;
        window->getTabs().setCurrentTabIndex (1);
    };

    EXPECT_TRUE (ui.perform (juce::ApplicationCommandTarget::InvocationInfo (CommandIDs::programOptions)));
    EXPECT_TRUE (tipsWhileOpen);
    EXPECT_EQ (ui.getTooltipWindow(), nullptr);

    // Changed elsewhere since: the next window shows it, on the first tab again.
    AppSettings::get().setValue (IDs::OpenProjectOnStartup, true);
    // Replaces the first action. It finds the tips switched off, so its click turns them on again.
    rig.prompts.whileOpen = [&] (juce::Component& content)
    {
        auto* window = dynamic_cast<ProgramOptionsWindow*> (&content);
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getTabs().getCurrentTabIndex(), 0);
        auto* page = dynamic_cast<GenericProgramOptions*> (window->getPage (0));
        EXPECT_TRUE (page->getSwitch (IDs::OpenProjectOnStartup)->getToggleState());
        click (*page->getSwitch (IDs::EnableToolTips));
    };

    EXPECT_TRUE (ui.perform (juce::ApplicationCommandTarget::InvocationInfo (CommandIDs::programOptions)));
    // The component has to create the tooltip window anew, since the first run removed it.
    EXPECT_NE (ui.getTooltipWindow(), nullptr);

    // Set before the command runs, so a window built afresh shows 77.
    rig.player().setMidiClockOffset (77);
    rig.prompts.whileOpen = [&] (juce::Component& content)
    {
        auto* window = dynamic_cast<ProjectOptionsWindow*> (&content);
        ASSERT_NE (window, nullptr);
        auto* page = dynamic_cast<ProjectMidiOptions*> (window->getPage (0));
        ASSERT_NE (page, nullptr);
        EXPECT_EQ (page->getOffsetSlider().getValue(), 77.0);
    };

    EXPECT_TRUE (ui.perform (juce::ApplicationCommandTarget::InvocationInfo (CommandIDs::projectOptions)));
    // One title for each command, in order: a dialog run twice or skipped would show up here.
    EXPECT_EQ (rig.prompts.titles, juce::StringArray ({ "Program Options", "Program Options", "Project Options" }));
}

TEST_F (OptionsWindowsTest, OkEscapeAndTheCloseButtonAllKeepWhatThePagesChanged)
{
    DialogRig rig;
    UiComponent ui (rig.dm);
    DialogUserPrompts prompts;
    prompts.setMainComponent (&ui);
    // Swaps in the prompts that open real windows. They are declared after the rig and destroyed
    // before it, which is why the rig's own prompts are put back at the end.
    rig.dm->setUserPrompts (&prompts);

    for (auto how : { "ok", "escape", "close" })
    {
        SCOPED_TRACE (how);
        // The value carries over between the rounds, so the click turns it on for "ok", off for
        // "escape" and on again for "close".
        const auto before = AppSettings::get().getBoolValue (IDs::OpenProjectOnStartup, false);
        bool sawDialog = false;

        // Queued before the dialog is opened and run once messages are pumped, when the dialog is
        // already modal. It holds references to this round's locals, so the round must not end
        // before it has run.
        juce::MessageManager::callAsync ([&]
        {
            auto* dialog = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent());
            ASSERT_NE (dialog, nullptr);
            auto* window = dynamic_cast<ProgramOptionsWindow*> (dialog->getContentComponent());
            ASSERT_NE (window, nullptr);
            sawDialog = dialog->getName() == "Program Options";
            auto* page = dynamic_cast<GenericProgramOptions*> (window->getPage (0));
            click (*page->getSwitch (IDs::OpenProjectOnStartup));

            if (juce::String (how) == "ok")
                window->getOkButton().triggerClick();
            else if (juce::String (how) == "escape")
                static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
            else
                dialog->closeButtonPressed();
        });

        // The dialog shows without waiting: the answer is there once it has closed.
        ui.showProgramOptions();
        // Waiting for "no modal component" alone could succeed before the queued function has seen
        // the dialog; sawDialog rules that out.
        EXPECT_TRUE (ModelTestRig::pumpUntil ([&] { return sawDialog && juce::Component::getCurrentlyModalComponent() == nullptr; }));
        EXPECT_EQ (AppSettings::get().getBoolValue (IDs::OpenProjectOnStartup, false), ! before);
        // The switch saves when it is clicked, so escape and close do not take the change back.
        EXPECT_EQ (onDisk (IDs::OpenProjectOnStartup), juce::var (before ? "0" : "1"));
    }

    rig.dm->setUserPrompts (&rig.prompts);
}
