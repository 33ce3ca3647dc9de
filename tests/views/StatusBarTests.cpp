// The status bar: the DSP load text, bar, alarm and history, the tempo field, the
// project name and its menu, and the load graph. The graph opens in a call-out box,
// so these run under Xvfb.

#include "app/QvProjectTestRig.h"

#include "app/ApplicationCommands.h"
#include "common/ArtifactPng.h"
#include "common/ProjectWaits.h"
#include "common/ScopedJackServer.h"
#include "common/ScopedSetting.h"
#include "common/TestWait.h"
#include "engine/DebugLog.h"
#include "engine/GraphTestProcessors.h"
#include "engine/JackSystemDevice.h"
#include "engine/Router.h"
#include "engine/SchedulingRights.h"
#include "engine/GraphProcessor.h"
#include "ui/OrvelleLookAndFeel.h"
#include "views/BarTestHelpers.h"
#include "views/DSPlogComp.h"
#include "views/StatusBar.h"

#include <pthread.h>
#include <sched.h>
#include <thread>
#include <vector>

using namespace QvProjectTestRig;
using namespace BarTestHelpers;

namespace
{
    // Owns the commands of the main window and its content, as those two do.
    struct ProjectCommandTarget : juce::ApplicationCommandTarget
    {
        // A null next target ends the chain at this object, so the rig needs no window or content
        // component to answer for the commands.
        ApplicationCommandTarget* getNextCommandTarget() override      { return nullptr; }

        // Both groups go into one list because registerAllCommandsForTarget asks for the IDs first
        // and then calls getCommandInfo for each of them.
        void getAllCommands (juce::Array<juce::CommandID>& ids) override
        {
            ApplicationCommands::addApplicationWindowCommands (ids);
            ApplicationCommands::addUiComponentCommands (ids);
        }

        void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
        {
            ApplicationCommands::fillCommandInfo (id, info);
        }
        // Reports success and does nothing, so a command invoked from a test has no effect on the
        // rig.
        bool perform (const InvocationInfo&) override                   { return true; }
    };

    // A status bar outside any window, on the rig's own data module and a command manager with the
    // real command descriptions. The tests drive it by calling addLoadSample, timerCallback or
    // mouseDown directly, and pump the message loop for whatever arrives asynchronously.
    struct StatusRig : Rig
    {
        StatusRig()
        {
            // Must happen before a menu is built: JUCE adds no item for a command the manager does
            // not know, so the expected menu lines would be missing.
            commands.registerAllCommandsForTarget (&target);
            bar.attach (dm.get());
            // The size the view bar gives it in a 1280-pixel window. The load text then covers x
            // 150 to 260, which the hit test at (200, 15) relies on.
            bar.setSize (455, 30);
            bar.setVisible (true);
            // Counts instead of showing. The menu is dropped here, so no popup opens that a test
            // would have to dismiss.
            bar.showProjectMenu = [this] (juce::PopupMenu) { ++menusShown; };
        }

        // The body runs before the members are destroyed, so an open call-out with a load graph is
        // closed while the bar it reads from still exists.
        ~StatusRig()
        {
            closeCallOuts();
        }

        // The result of the search is dereferenced unchecked, so the name has to belong to an
        // existing child of the right type.
        juce::Label& label (const char* name)   { return *findNamed<juce::Label> (bar, name); }
        juce::Slider& loadBar()                 { return *findNamed<juce::Slider> (bar, "new slider"); }

        // The order of these members matters. The bar keeps a pointer to the command manager, so
        // it is declared after it and destroyed before it.
        ProjectCommandTarget target;
        juce::ApplicationCommandManager commands;
        StatusBar bar { dm.get(), &commands };
        int menusShown = 0;
    };

    using StatusBarTest = ProjectTest;

    // One line per entry: "header <text>", "cmd <id>", "item <id> <text>", "---" or
    // "sub <name> [<items>]".
    std::vector<std::string> describe (const juce::PopupMenu& menu)
    {
        // Flattens a menu into strings so that a test can compare a whole menu at once and a
        // mismatch prints readably. A submenu becomes a single line holding its own items, each
        // followed by a semicolon, as in "sub Recent Projects [item 100 Evening;item 101
        // Matinee;]".
        std::vector<std::string> lines;

        // The iterator does not descend into submenus by default, so the nested items come only
        // from the recursive call below and are not listed twice.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            auto& item = it.getItem();

            if (item.isSeparator)
                lines.push_back ("---");
            else if (item.isSectionHeader)
                lines.push_back ("header " + item.text.toStdString());
            else if (item.subMenu != nullptr)
            {
                // Submenus are recognised before commands and plain items. One without items still
                // gives a line, "sub Recent Projects []", which keeps the line count the same
                // whether or not there are recent projects.
                std::string sub = "sub " + item.text.toStdString() + " [";

                for (auto& inner : describe (*item.subMenu))
                    sub += inner + ";";

                lines.push_back (sub + "]");
            }
            else if (item.commandManager != nullptr)
                lines.push_back ("cmd " + juce::String::toHexString (item.itemID).toStdString());
            else
                lines.push_back ("item " + std::to_string (item.itemID) + " " + item.text.toStdString());
        }

        return lines;
    }
}

TEST (StatusBarText, ShowsTheLoadWithOneDecimalAndTheRateAsShortAsItGoes)
{
    // The load is a fraction of 1 and the rate is in kHz. So 0.123 reads 12.3%, and 48.0 loses its
    // decimal while 44.1 keeps it.
    struct Case { double load; int buffer; float rate; const char* text; };
    for (auto c : { Case { 0.123, 512, 48.0f, "DSP:12.3%\nBuffer:512 @ 48" },
                    Case { 0.96, 256, 44.1f, "DSP:96.0%\nBuffer:256 @ 44.1" },
                    Case { 0.0, 64, 96.0f, "DSP:0.0%\nBuffer:64 @ 96" },
                    Case { 1.0, 2048, 88.2f, "DSP:100.0%\nBuffer:2048 @ 88.2" } })
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (StatusBar::formatDspText (c.load, c.buffer, c.rate), c.text);
    }
}

TEST (StatusBarText, SaysWhenTheGraphRendersOnTheDeviceThreadAlone)
{
    // The last argument adds " 1 thread" behind the percentage, and the buffer line stays as it
    // is. It may be left out, as the test above does, and then nothing is added.
    EXPECT_EQ (StatusBar::formatDspText (0.123, 512, 48.0f, true), "DSP:12.3% 1 thread\nBuffer:512 @ 48");
    EXPECT_EQ (StatusBar::formatDspText (1.0, 2048, 88.2f, true), "DSP:100.0% 1 thread\nBuffer:2048 @ 88.2");
}

TEST (StatusBarProjectName, KeepsAsMuchOfItsStartAsFitsBeforeAnEllipsis)
{
    const auto font = OrvelleLookAndFeel::makeFont (17.0f);
    // Given as UTF-8 through CharPointer_UTF8, because a juce::String made from a plain char
    // pointer expects ASCII.
    const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
    const juce::String name ("Friday Show at Eight");
    // Measures with the same font that is passed to fitProjectName, so each width below is exactly
    // that of the expected text. A text as wide as the room must still count as fitting.
    auto width = [&font] (const juce::String& text) { return font.getStringWidthFloat (text); };

    struct Case { const char* what; float width; juce::String shown; };

    // When not even one letter fits beside the ellipsis, the result is empty rather than dots
    // alone.
    for (const auto& c : { Case { "room for all", width (name), name },
                           Case { "a little short", width ("Friday Show at Ei" + ellipsis), "Friday Show at Ei" + ellipsis },
                           Case { "a space at the cut is dropped", width ("Friday Show" + ellipsis), "Friday Show" + ellipsis },
                           Case { "room for one letter", width ("F" + ellipsis), "F" + ellipsis },
                           Case { "room for no letter", width (ellipsis), {} },
                           Case { "no room", 0.0f, {} } })
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (StatusBar::fitProjectName (name, font, c.width), c.shown);
    }
}

TEST_F (StatusBarTest, StartsWithItsInitialTextsAndWithoutADeviceAssumes512At48)
{
    StatusRig rig;
    // The 512 at 48 checked below are the values used without a device, so an open device would
    // make those checks meaningless.
    ASSERT_EQ (rig.core().getCurrentAudioDevice(), nullptr);

    EXPECT_EQ (rig.label ("labelDSP").getText(), "DSP\n");
    EXPECT_EQ (rig.label ("projectLabel").getText(), "No Project");
    EXPECT_EQ (rig.label ("tempoLabel").getText(), "120.0");
    EXPECT_EQ (rig.label ("new label").getText(), "Project Tempo:");
    EXPECT_NE (findNamed (rig.bar, "controllerMapBarComp"), nullptr);

    // The change message is delivered asynchronously. The label's text already reads "No Project",
    // so the wait watches the tooltip to learn that the bar has handled the message.
    rig.core().sendChangeMessage();
    ASSERT_TRUE (pumpUntil ([&] { return rig.label ("projectLabel").getTooltip() == "No Project"; }));
    EXPECT_EQ (rig.bar.getBufferSize(), 512);
    EXPECT_EQ (rig.bar.getSampleRateKHz(), 48.0f);

    rig.bar.addLoadSample (0.25);
    EXPECT_EQ (rig.label ("labelDSP").getText(), "DSP:25.0%\nBuffer:512 @ 48");
}

// Workers that may not take the device thread's real-time priority are kept out, and the
// musician sees why the load runs higher than with workers: the load text says so, and the
// debug log once.
TEST_F (StatusBarTest, TheLoadTextAndTheLogSayWhenTheGraphRendersOnTheDeviceThreadAlone)
{
    // Both settings come before the rig, so they are in force while it is built and outlive it.
    const ScopedSetting moreThreads ("UseMoreThreads", true);
    const ScopedSetting threads ("NumberOfThreads", 2);
    StatusRig rig;
    auto& router = rig.core().getRouter();
    router.prepareToPlay (48000.0, 256);

    // Six pairs, 500 with 501 up to 510 with 511, each a source feeding an effect. No connection
    // joins one pair to another, so the graph has branches that workers could render side by side.
    for (juce::uint32 id = 500; id < 512; id += 2)
    {
        router.addNode (std::make_unique<GraphTest::ConstantSource> (1.0f, 2), id);
        router.addNode (std::make_unique<GraphTest::Affine> (2, 1.0f, 1.0f), id + 1);
        ASSERT_TRUE (router.addConnection (id, 0, id + 1, 0));
    }

    bool dropped = false;

    // Workers are born with the rights of the thread that starts them.
    router.stopWorkerThreads();
    // The workers made so far are removed, so that the start below creates its threads from the
    // thread that has given up its rights.
    router.deleteWorkerThreads();

    // A thread of its own gives up the rights, so the test's main thread keeps them for the device
    // thread it starts later. The join comes before dropped is read.
    std::thread ([&]
    {
        dropped = SchedulingRights::dropFromCallingThread();
        router.startWorkerThreads();
    }).join();

    // Without this precondition the result would say nothing about the router, so the test is
    // skipped rather than failed.
    if (! dropped || router.getNumWorkerThreads() == 0)
        GTEST_SKIP() << "the rights could not be taken from the workers";

    bool realtime = false, limited = false;

    // Plays the part of the audio device's thread: it takes a real-time priority and renders
    // blocks of the prepared size, 256 samples.
    std::thread device ([&]
    {
        sched_param param {};
        param.sched_priority = 10;
        // pthread_setschedparam returns 0 on success. A process without permission for real-time
        // scheduling gets an error here, which leads to the skip after the join.
        realtime = pthread_setschedparam (pthread_self(), SCHED_RR, &param) == 0;
        // Has to stay in scope for the whole loop, since it acts only during its lifetime. Whether
        // it took effect is noted for the skip below.
        const SchedulingRights::ScopedNoRealtimeLimit noRealtime;
        limited = noRealtime.isLowered();
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;

        // Stops as soon as the router reports that it renders alone. With 50 blocks and a pause of
        // 5 ms after each, the pauses add up to 250 ms at most, so a router that never reports it
        // cannot hang the test.
        for (int block = 0; block < 50 && ! router.isRenderingAloneForScheduling(); ++block)
        {
            buffer.clear();
            router.processBlock (buffer, midi);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    });

    device.join();

    // Both flags were written by the device thread and may be read here because it has been
    // joined.
    if (! realtime || ! limited)
        GTEST_SKIP() << "the device thread could not run in real time";

    ASSERT_TRUE (rig.core().isRenderingOnDeviceThreadOnly());

    const auto logFile = juce::File::createTempFile ("log.txt");
    {
        // The log lives in a block of its own, so it is destroyed before the file is read back.
        DebugLog log (logFile);
        DebugLog::setProgramLogger (&log);
        rig.core().logRenderingAlone();
        // The second call must add nothing: the count below expects exactly one matching line.
        rig.core().logRenderingAlone();
        // The program logger is a bare pointer to a local object, so it is cleared before that
        // object goes out of scope.
        DebugLog::setProgramLogger (nullptr);
    }

    juce::StringArray lines;
    logFile.readLines (lines);
    logFile.deleteFile();
    EXPECT_EQ (std::count_if (lines.begin(), lines.end(), [] (const juce::String& l)
                              { return l.contains (AudioCore::renderingAloneLogLine); }), 1);

    // Calls the tick directly instead of waiting for the timer. The load, the buffer size and the
    // rate are not fixed here, so the text is matched with wildcards and only " 1 thread" is
    // exact.
    rig.bar.timerCallback();
    EXPECT_TRUE (rig.label ("labelDSP").getText().matchesWildcard ("DSP:*% 1 thread\nBuffer:* @ *", false))
        << rig.label ("labelDSP").getText();
    EXPECT_TRUE (writeArtifactPng (rig.bar, "status-bar-one-thread.png"));
}

// One rig runs through all the steps because the alarm depends on what came before. At 0.8 it is
// on, since 0.91 switched it on earlier, while at 0.85 it is off, since 0.749 had switched it off.
// The limits themselves change nothing: 0.9 does not start it and 0.75 does not end it.
TEST_F (StatusBarTest, TheAlarmComesOnAbove90PercentAndGoesOffOnlyBelow75)
{
    StatusRig rig;

    struct Case { double load; bool alarm; };
    const Case steps[] = { { 0.5, false }, { 0.9, false }, { 0.91, true }, { 0.8, true }, { 0.75, true },
                           { 0.749, false }, { 0.85, false }, { 0.96, true }, { 0.1, false } };

    for (auto c : steps)
    {
        SCOPED_TRACE (c.load);
        rig.bar.addLoadSample (c.load);
        EXPECT_EQ (rig.bar.isLoadAlarmOn(), c.alarm);

        const auto track = rig.loadBar().findColour (juce::Slider::trackColourId).getARGB();
        const auto thumb = rig.loadBar().findColour (juce::Slider::thumbColourId).getARGB();
        EXPECT_EQ (track, c.alarm ? StatusBar::alarmColour : StatusBar::barTrackColour);
        EXPECT_EQ (thumb, c.alarm ? StatusBar::alarmColour : StatusBar::barThumbColour);
    }
}

TEST_F (StatusBarTest, TheBarIsFullFromAbout95PercentAndLoadsOutsideTheRangeAreLimited)
{
    StatusRig rig;

    // The bar's value is the load times 105, limited to 100: 0.5 gives 52.5, and 0.96 would give
    // 100.8 and shows as 100. The bar is therefore full from 100 / 105, about 0.952. The text and
    // the history keep the real load, limited to 0 to 1.
    struct Case { double load; double stored; double barValue; const char* percent; };
    for (auto c : { Case { 0.96, 0.96, 100.0, "DSP:96.0%" }, Case { 0.5, 0.5, 52.5, "DSP:50.0%" },
                    Case { 1.7, 1.0, 100.0, "DSP:100.0%" }, Case { -0.2, 0.0, 0.0, "DSP:0.0%" } })
    {
        SCOPED_TRACE (c.load);
        // Read before the sample is added, because adding moves the position on to the next slot.
        const auto slot = rig.bar.getHistoryPosition();
        rig.bar.addLoadSample (c.load);
        EXPECT_DOUBLE_EQ (rig.loadBar().getValue(), c.barValue);
        EXPECT_TRUE (rig.label ("labelDSP").getText().startsWith (c.percent));
        EXPECT_DOUBLE_EQ (rig.bar.getLoadHistory()[(size_t) slot], c.stored);
    }
}

TEST_F (StatusBarTest, TheHistoryIsARingOf600Slots)
{
    StatusRig rig;
    EXPECT_EQ (rig.bar.getHistoryPosition(), 0);

    // Fills slots 0 to 598, which leaves the position at the last slot, 599. The next sample goes
    // there and wraps the position to 0, and the one after it overwrites slot 0. Slot 1 then still
    // holds its 0.1 from this loop.
    for (int i = 0; i < 599; ++i)
        rig.bar.addLoadSample (0.1);

    EXPECT_EQ (rig.bar.getHistoryPosition(), 599);
    rig.bar.addLoadSample (0.2);
    EXPECT_EQ (rig.bar.getHistoryPosition(), 0);
    rig.bar.addLoadSample (0.3);
    EXPECT_EQ (rig.bar.getHistoryPosition(), 1);

    EXPECT_DOUBLE_EQ (rig.bar.getLoadHistory()[0], 0.3);
    EXPECT_DOUBLE_EQ (rig.bar.getLoadHistory()[599], 0.2);
    EXPECT_DOUBLE_EQ (rig.bar.getLoadHistory()[1], 0.1);
}

TEST_F (StatusBarTest, TheLoadIsTheAudioCoresCpuUsageWhileTheGraphRunsOnTheVirtualDevice)
{
    StatusRig rig;
    rig.openVirtual (2, 2, 256);
    // The bar learns of the new device through the message loop, not during the call that opens
    // it.
    ASSERT_TRUE (pumpUntil ([&] { return rig.bar.getBufferSize() == 256; }));
    EXPECT_EQ (rig.bar.getSampleRateKHz(), (float) (rig.core().getCurrentSampleRate() / 1000.0));

    // The device manager measures every callback; wait for its first estimate.
    ASSERT_TRUE (pumpUntil ([&] { return rig.core().getCpuUsage() > 0.0; }));
    // One tick by hand. The checks of slot 0 and position 1 below hold only if no other tick has
    // added a sample before.
    rig.bar.timerCallback();

    const auto load = rig.bar.getLoadHistory()[0];
    EXPECT_GT (load, 0.0);
    EXPECT_LE (load, 1.0);
    EXPECT_EQ (rig.bar.getHistoryPosition(), 1);
    // The measured load differs from run to run, so the expected text is built from the value the
    // bar stored.
    EXPECT_EQ (rig.label ("labelDSP").getText(),
               StatusBar::formatDspText (load, 256, rig.bar.getSampleRateKHz()));
    EXPECT_TRUE (rig.label ("labelDSP").getText().endsWith ("\nBuffer:256 @ 48"));
}

TEST_F (StatusBarTest, TheTempoFieldSetsThePlayersTempoAndShowsItAgainAfterARefusal)
{
    StatusRig rig;
    auto& player = rig.core().getGraphProcessor();
    auto& tempo = rig.label ("tempoLabel");

    // A synchronous notification stands for a finished edit: the label's listeners have run when
    // setText returns, so the player's tempo can be checked at once.
    tempo.setText ("133.5", juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (player.getTempo(), 133.5);
    ASSERT_TRUE (pumpUntil ([&] { return tempo.getText() == "133.5"; }));

    // A word, zero, a negative number and an empty text are all refused. The wait at the end of
    // each round brings 133.5 back into the field, so the next entry is again a change, without
    // which the label would not notify.
    for (auto* entry : { "fast", "0", "-90", "" })
    {
        SCOPED_TRACE (entry);
        tempo.setText (entry, juce::sendNotificationSync);
        EXPECT_DOUBLE_EQ (player.getTempo(), 133.5);
        ASSERT_TRUE (pumpUntil ([&] { return tempo.getText() == "133.5"; }));
    }

    // Set elsewhere, the field follows with one decimal.
    player.setTempo (90.0);
    ASSERT_TRUE (pumpUntil ([&] { return tempo.getText() == "90.0"; }));
}

TEST_F (StatusBarTest, TheProjectLabelNamesTheSavedProject)
{
    StatusRig rig;
    const auto file = folder.getChildFile ("Friday Show.rack2");
    ASSERT_TRUE (rig.saveAs (file));

    // The save announces itself.
    ASSERT_TRUE (pumpUntil ([&] { return rig.label ("projectLabel").getText() == "Friday Show"; }));
    EXPECT_EQ (rig.label ("projectLabel").getTooltip(), "Friday Show");

    // Renaming asks for the new name, and the rig's prompts give this answer, so it has to be set
    // before renameProject is called.
    rig.prompts.textConfirmed = true;
    rig.prompts.typedText = "Saturday Show";
    rig.project().renameProject();
    ASSERT_TRUE (pumpUntil ([&] { return rig.label ("projectLabel").getText() == "Saturday Show"; }));
}

TEST_F (StatusBarTest, TheProjectLabelSaysSavingWhileASaveRunsAndTheNameAgainOnceItIsDone)
{
    StatusRig rig;
    const auto file = folder.getChildFile ("Friday Show.rack2");
    // Big enough that the write takes several message-loop passes.
    rig.project().setDescription (juce::String::repeatedString ("x", 8 * 1024 * 1024));
    ASSERT_TRUE (rig.saveAs (file));
    // The first save must be over and its name shown; otherwise a "Saving" text left from it could
    // be taken for that of the save under test.
    ASSERT_TRUE (pumpUntil ([&] { return rig.label ("projectLabel").getText() == "Friday Show"; }));

    const juce::String saving (juce::CharPointer_UTF8 ("Saving\xe2\x80\xa6"));
    bool saved = false, sawSaving = false;
    rig.project().doSaveProject (file, true, false, [&saved] (juce::Result r) { saved = r.wasOk(); });

    // The condition also serves as an observer. It runs on each pass of the loop, so it can catch
    // the short-lived text, and it looks at the label before it returns saved. The flag keeps the
    // picture to a single one.
    ASSERT_TRUE (pumpUntil ([&]
    {
        if (! sawSaving && rig.label ("projectLabel").getText().startsWith (saving))
        {
            sawSaving = true;
            EXPECT_TRUE (writeArtifactPng (rig.bar, "status-bar-saving.png"));
        }

        return saved;
    }));

    EXPECT_TRUE (sawSaving);
    ASSERT_TRUE (pumpUntil ([&] { return rig.label ("projectLabel").getText() == "Friday Show"; }));
}

TEST_F (StatusBarTest, TheProjectMenuHoldsTheProjectCommandsAndTheRecentProjects)
{
    StatusRig rig;
    rig.prompts.yesNoCancelAnswer = 2;   // no saving on the way to another project

    // The commands are written as hexadecimal IDs, as describe prints them. The recent projects
    // stand at index 5, which the checks below use.
    const std::vector<std::string> empty {
        "header No Project", "cmd 100010", "---", "cmd 100011", "cmd 100014", "sub Recent Projects []",
        "---", "cmd 100012", "cmd 100013", "cmd 100016", "---", "cmd 100531"
    };
    EXPECT_EQ (describe (rig.bar.createProjectMenu()), empty);

    const auto first = folder.getChildFile ("Matinee.rack2");
    const auto second = folder.getChildFile ("Evening.rack2");
    ASSERT_TRUE (rig.saveAs (first));
    ASSERT_TRUE (rig.saveAs (second));

    auto lines = describe (rig.bar.createProjectMenu());
    // An assertion, because the lines are read by index next.
    ASSERT_EQ (lines.size(), empty.size());
    EXPECT_EQ (lines[0], "header Evening");
    // The project saved last comes first, with the item IDs counting up from 100.
    EXPECT_EQ (lines[5], "sub Recent Projects [item 100 Evening;item 101 Matinee;]");

    // 100 upwards open that recent project; other results are the menu's own commands.
    for (int ignored : { 0, 99, 130, (int) CommandIDs::openProject })
    {
        // 0 is what JUCE reports for a menu dismissed without a choice, 99 lies just below the
        // recent projects, and 130 would be entry 30 where there are only two.
        SCOPED_TRACE (ignored);
        rig.bar.projectMenuItemChosen (ignored);
        EXPECT_EQ (rig.project().getProjectFile(), second);
    }

    // The close before the open checks the show over message-loop passes.
    rig.bar.projectMenuItemChosen (101);
    // 101 less 100 is entry 1, the older project. The result of the wait is not checked here,
    // since the file is compared once the project has settled.
    ProjectWaits::pumpUntil ([&] { return rig.project().getProjectFile() == first; });
    ProjectWaits::settle (rig.project());
    EXPECT_EQ (rig.project().getProjectFile(), first);
}

TEST_F (StatusBarTest, TheProjectMenuOpensOnARightClickOrCtrlClickOfTheNameOnly)
{
    StatusRig rig;
    auto& name = rig.label ("projectLabel");

    struct Case { juce::ModifierKeys mods; bool opens; };
    for (auto c : { Case { rightButton, true }, Case { ctrlLeftButton, true },
                    Case { leftButton, false }, Case { middleButton, false } })
    {
        SCOPED_TRACE (c.mods.getRawFlags());
        // The counter runs on through the cases, so each one compares with the value before its
        // own click.
        const auto before = rig.menusShown;

        // The status bar hears the label's clicks as its mouse listener.
        rig.bar.mouseDown (mouseDownOn (name, c.mods));

        EXPECT_EQ (rig.menusShown - before, c.opens ? 1 : 0);
        // A click on the name opens no load graph with any of these buttons, although the same
        // handler opens it for clicks on the load display.
        EXPECT_TRUE (findCallOuts().isEmpty());
    }
}

TEST_F (StatusBarTest, AnyClickOnTheLoadDisplayOpensTheLoadGraph)
{
    StatusRig rig;

    // The load text and bar let clicks through to the status bar.
    bool self = true, children = true;
    // The call fills in both flags. They start as true, so a false can only come from the
    // component.
    rig.label ("labelDSP").getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    rig.loadBar().getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    // The point lies within the load text. Finding the bar there shows that the click really
    // passes through.
    EXPECT_EQ (rig.bar.getComponentAt (200, 15), &rig.bar);

    for (auto mods : { leftButton, rightButton })
    {
        SCOPED_TRACE (mods.getRawFlags());
        rig.bar.mouseDown (mouseDownOn (rig.bar, mods));

        auto* graph = findCallOutContent<DSPlogComp>();
        ASSERT_NE (graph, nullptr);
        EXPECT_EQ (graph->getWidth(), 600);
        EXPECT_EQ (graph->getHeight(), 120);
        EXPECT_EQ (rig.menusShown, 0);
        // Closed before the next round, so that the graph found there comes from its own click.
        ASSERT_TRUE (closeCallOuts());
    }
}

//==============================================================================
namespace
{
    // Collects the corners of an outline that is made of straight lines. Closing a path adds no
    // point, and curves would be left out.
    std::vector<juce::Point<float>> pointsOf (const juce::Path& path)
    {
        std::vector<juce::Point<float>> points;

        for (juce::Path::Iterator it (path); it.next();)
            if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
                points.push_back ({ it.x1, it.y1 });

        return points;
    }
}

TEST_F (StatusBarTest, TheLoadGraphIsFlatAtFirstAndTheNewestSamplesRiseAtTheRight)
{
    StatusRig rig;

    auto points = pointsOf (DSPlogComp::createHistoryOutline (rig.bar.getLoadHistory(), rig.bar.getHistoryPosition()));
    // 603 points are the lower left corner, the lower right corner, 600 samples and the lower left
    // corner again. The outline has unit size with y pointing down, so y = 1 is a load of 0.
    ASSERT_EQ (points.size(), (size_t) 603);
    EXPECT_EQ (points[0], juce::Point<float> (0.0f, 1.0f));
    EXPECT_EQ (points[1], juce::Point<float> (1.0f, 1.0f));
    EXPECT_EQ (points[602], juce::Point<float> (0.0f, 1.0f));

    for (size_t i = 2; i < 602; ++i)
        EXPECT_EQ (points[i].y, 1.0f);

    for (int tick = 0; tick < 10; ++tick)
        rig.bar.addLoadSample (0.05 * (tick + 1));   // the newest is 0.5

    points = pointsOf (DSPlogComp::createHistoryOutline (rig.bar.getLoadHistory(), rig.bar.getHistoryPosition()));

    for (int i = 0; i < 600; ++i)
    {
        SCOPED_TRACE (i);
        const auto& p = points[(size_t) i + 2];
        // The samples run from the newest at x = 1 to the oldest at x = 1/600.
        EXPECT_FLOAT_EQ (p.x, (float) (600 - i) / 600.0f);
        // Sample i counted from the newest is 0.05 * (10 - i): i = 0 is 0.5 at y 0.5, and i = 9 is
        // 0.05 at y 0.95. From i = 10 on the slots are still empty and lie at y 1.
        EXPECT_FLOAT_EQ (p.y, i < 10 ? (float) (1.0 - 0.05 * (10 - i)) : 1.0f);
    }
}

TEST_F (StatusBarTest, TheLoadGraphFollowsTheRingAcrossItsEnd)
{
    StatusRig rig;

    // Samples 600 to 604 overwrite slots 0 to 4, so the 0.9 ends up in slot 4 and the 0.0 of
    // sample 0 is gone. Slot 5 holds the oldest remaining sample, a 0.4, drawn at y 0.6.
    for (int i = 0; i < 605; ++i)
        rig.bar.addLoadSample (i == 604 ? 0.9 : (i == 0 ? 0.0 : 0.4));

    ASSERT_EQ (rig.bar.getHistoryPosition(), 5);
    const auto points = pointsOf (DSPlogComp::createHistoryOutline (rig.bar.getLoadHistory(), 5));
    EXPECT_NEAR (points[2].y, 0.1f, 1.0e-6f);        // the newest, slot 4, at x = 1
    EXPECT_NEAR (points[3].y, 0.6f, 1.0e-6f);
    EXPECT_NEAR (points[601].y, 0.6f, 1.0e-6f);      // the oldest, slot 5, at x = 1/600
    EXPECT_FLOAT_EQ (points[601].x, 1.0f / 600.0f);
}

TEST_F (StatusBarTest, TheLoadGraphDrawsItsBandsAndOutlivingTheStatusBarDrawsNoHistory)
{
    // Held by pointer so that the bar can be destroyed while the graph lives on.
    auto rig = std::make_unique<StatusRig>();

    for (int i = 0; i < 600; ++i)
        rig->bar.addLoadSample (0.3);

    DSPlogComp graph (&rig->bar);
    graph.setSize (600, 120);
    // The bands mark loads of 50 and 90 percent: y 60 is half of 120, and y 12 is a tenth of it
    // from the top.
    EXPECT_EQ (graph.getHalfLoadBand(), juce::Rectangle<int> (0, 60, 600, 2));
    EXPECT_EQ (graph.getHighLoadBand(), juce::Rectangle<int> (1, 12, 601, 2));
    EXPECT_NE (findNamed<juce::Label> (graph, "new label"), nullptr);

    // The history fills the lower 30 % of the height less two pixels.
    EXPECT_EQ (pixelAt (graph, 300, 110).getARGB(), DSPlogComp::historyColour);
    EXPECT_EQ (pixelAt (graph, 300, 61).getARGB(), DSPlogComp::halfBandColour);
    EXPECT_EQ (pixelAt (graph, 300, 13).getARGB(), DSPlogComp::highBandColour);

    // The graph was given a plain pointer to the bar. Painting it after this must notice that the
    // bar is gone and leave the history out.
    rig.reset();
    EXPECT_NE (pixelAt (graph, 300, 110).getARGB(), DSPlogComp::historyColour);
}

// A JACK server's buffer size changed from outside (jack_bufsize, a patchbay): the
// status bar shows the new size from its next tick on.
using JackServer = ProjectTest;

TEST_F (JackServer, AJackServersBufferSizeChangeReachesTheStatusBarsText)
{
    // Declared before the rig, so it is destroyed after the rig and its audio device.
    ScopedJackServer server;
    StatusRig rig;

    const auto opened = JackSystemDevice::open (rig.core());
    // A build without the JACK device type fails the test, while a missing server only skips it.
    ASSERT_NE (opened, JackSystemDevice::Opened::noJackType);

    if (opened == JackSystemDevice::Opened::noServer)
        GTEST_SKIP() << "no JACK server answers";

    ASSERT_EQ (opened, JackSystemDevice::Opened::yes);
    const auto before = rig.core().getCurrentBufferSize();
    // Always differs from the current size, so a change must take place: 512 becomes 1024, and any
    // other size becomes 512.
    const auto wanted = before == 512 ? 1024 : 512;

    auto setServerBufferSize = [] (int size)
    {
        juce::ChildProcess tool;
        // True means that the tool started and ended within ten seconds. Its exit code is not
        // looked at, so the proof of the change is the bar's own buffer size.
        return tool.start (juce::StringArray { "jack_bufsize", juce::String (size) }) && tool.waitForProcessToFinish (10000);
    };

    ASSERT_TRUE (setServerBufferSize (wanted));
    // Ticks the bar on each pass, because it takes over the new size on a tick, for up to ten
    // seconds.
    EXPECT_TRUE (TestWait::pumpUntil ([&] { rig.bar.timerCallback(); return rig.bar.getBufferSize() == wanted; }, 10000));
    EXPECT_TRUE (rig.label ("labelDSP").getText().contains ("\nBuffer:" + juce::String (wanted) + " @ "))
        << rig.label ("labelDSP").getText();

    // Puts back the size found at the start while the device is still open.
    setServerBufferSize (before);
    rig.core().closeAudioDevice();
}
