// The transport and tempo panel on the real graph player of a data module: what it
// shows, what typing into it does, its once-a-second update and its buttons.

#include "app/DataModuleTestRig.h"

#include "app/CommandIDs.h"
#include "app/UiComponent.h"
#include "engine/GraphProcessor.h"
#include "ui/IconButton.h"
#include "ui/QVPanelManager.h"
#include "ui/TransportPanel.h"

#include <stdexcept>

using namespace DataModuleTestRig;

namespace
{
    using TransportPanelTest = SettingsFolderTest;

    /** The descendant of that name; a missing one fails the test. */
    template <typename Type = juce::Component>
    Type& child (juce::Component& parent, const juce::String& name)
    {
        // The search is depth first: a child is compared by name, then its whole subtree is walked
        // before the next sibling. The parent itself is not compared. The lambda lives in a
        // std::function so that it can call itself by name.
        std::function<juce::Component* (juce::Component&)> find = [&] (juce::Component& c) -> juce::Component*
        {
            for (auto* kid : c.getChildren())
            {
                if (kid->getName() == name)
                    return kid;

                if (auto* found = find (*kid))
                    return found;
            }

            return nullptr;
        };

        // A cast of null gives null, so a missing name and a component of the wrong type both end
        // at the throw below. Only the first match by name is tried; a later namesake of the right
        // type is not looked for.
        if (auto* found = dynamic_cast<Type*> (find (parent)))
            return *found;

        throw std::runtime_error (("no child " + name).toStdString());
    }

    // The base is built before the panel member and destroyed after it, so the data module in dm
    // is there when the panel is made from it.
    struct PanelRig : Rig
    {
        GraphProcessor& player()            { return core().getGraphProcessor(); }
        juce::Label& label (const char* n)  { return child<juce::Label> (panel, n); }
        juce::Button& button (const char* n) { return child<juce::Button> (panel, n); }

        // The label is looked up and read again at each check. Panel texts may follow the player
        // only after messages have been delivered, so tests wait for a text instead of reading it
        // straight after the call.
        bool pumpUntilLabel (const char* n, const juce::String& text)
        {
            return pumpUntil ([&] { return label (n).getText() == text; });
        }

        TransportPanel panel { *dm };
    };
}

TEST (TransportPanel, WritesTheTimePositionAsHoursMinutesAndSeconds)
{
    struct Case { double seconds; const char* text; };
    const auto noRate = 0.0;

    // Fractions are cut off, not rounded: 9.99 stays at 9 seconds, and 3725.9 is 3600 + 2 * 60 +
    // 5.9, hence 01:02:05. The hours do not wrap at a day and may grow past two digits, as 360000
    // seconds are 100 hours. Negative and non-finite values read as zero.
    for (auto c : { Case { 0.0, "00:00:00" }, Case { 9.99, "00:00:09" }, Case { 59.0, "00:00:59" },
                    Case { 3725.9, "01:02:05" }, Case { 36000.0, "10:00:00" }, Case { 360000.0, "100:00:00" },
                    Case { 44100.0 * 3 / 44100.0, "00:00:03" },
                    // a sample rate of 0: the position divided by it is not a number or infinite
                    Case { 0.0 / noRate, "00:00:00" }, Case { 44100.0 / noRate, "00:00:00" },
                    Case { -2.0, "00:00:00" } })
    {
        SCOPED_TRACE (c.seconds);
        EXPECT_EQ (TransportPanel::formatTimePosition (c.seconds), c.text);
    }
}

TEST_F (TransportPanelTest, ShowsItsStartTextsUntilThePlayerFirstSpeaks)
{
    PanelRig rig;

    // The panel sets its own size, with no parent to lay it out. The label bounds checked further
    // down depend on this width.
    EXPECT_EQ (rig.panel.getWidth(), 222);
    EXPECT_EQ (rig.panel.getHeight(), 120);

    struct Case { const char* name; const char* text; };
    for (auto c : { Case { "tempoLabel", "120.0" }, Case { "upperTimeLabel", "4" }, Case { "lowerTimeLabel", "4" },
                    Case { "timeLabel", "00:00:00" }, Case { "labelTempoLabel", "Tempo:" } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (rig.label (c.name).getText(), c.text);
    }

    EXPECT_EQ (rig.label ("tempoLabel").getTooltip(), "Project Tempo in BPM");
    EXPECT_EQ (rig.label ("timeLabel").getBounds(), juce::Rectangle<int> (8, 67, 111, 32));
    // The label is 67 wide and ends 30 short of the right edge, so its x is 222 - 67 - 30 = 125.
    EXPECT_EQ (rig.label ("tempoLabel").getBounds(), juce::Rectangle<int> (222 - 67 - 30, 67, 67, 32));
    EXPECT_FALSE (rig.panel.isUpdatingTime());

    // The tempo is shown with one decimal and rounded, so 98.26 reads 98.3. Once that text has
    // arrived the two signature labels are read without another wait, so the panel must write all
    // three in the same update.
    rig.player().setTempoAndTimeSignature (98.26, 7, 8);
    EXPECT_TRUE (rig.pumpUntilLabel ("tempoLabel", "98.3"));
    EXPECT_EQ (rig.label ("upperTimeLabel").getText(), "7");
    EXPECT_EQ (rig.label ("lowerTimeLabel").getText(), "8");
}

TEST_F (TransportPanelTest, TypedValuesThePlayerRefusesGiveWayToTheCurrentOnes)
{
    PanelRig rig;

    struct Case { const char* label; const char* typed; double tempo; int numerator; int denominator; const char* shown; };
    // The cases share one player and run in order, each expecting what the earlier ones left
    // behind. After the accepted 120.1 every later row expects that tempo, and after the accepted
    // 5 a numerator of 5, so rows cannot be moved freely. The tempo is given as 120.1f widened to
    // double because that differs from the double 120.1 and EXPECT_EQ compares exactly.
    for (auto c : { Case { "tempoLabel", "0", 120.0, 4, 4, "120.0" },
                    Case { "tempoLabel", "-12", 120.0, 4, 4, "120.0" },
                    Case { "tempoLabel", "fast", 120.0, 4, 4, "120.0" },
                    Case { "tempoLabel", "120.1", (double) 120.1f, 4, 4, "120.1" },
                    Case { "upperTimeLabel", "0", (double) 120.1f, 4, 4, "4" },
                    Case { "upperTimeLabel", "five", (double) 120.1f, 4, 4, "4" },
                    Case { "upperTimeLabel", "5", (double) 120.1f, 5, 4, "5" },
                    Case { "lowerTimeLabel", "-8", (double) 120.1f, 5, 4, "4" },
                    Case { "lowerTimeLabel", "8", (double) 120.1f, 5, 8, "8" } })
    {
        SCOPED_TRACE (juce::String (c.label) + " " + c.typed);
        // A synchronous notification runs the label's listeners before setText returns, as an edit
        // by the user would reach them.
        rig.label (c.label).setText (c.typed, juce::sendNotificationSync);

        // For a refused text this waits until the old value is back, such as "fast" giving way to
        // "120.0". An accepted text already matches, so the player's own values are checked as
        // well.
        EXPECT_TRUE (rig.pumpUntilLabel (c.label, c.shown));
        EXPECT_EQ (rig.player().getTempo(), c.tempo);
        EXPECT_EQ (rig.player().getTimeSigNumerator(), c.numerator);
        EXPECT_EQ (rig.player().getTimeSigDenominator(), c.denominator);
    }
}

TEST_F (TransportPanelTest, UpdatesTheTimeOnceASecondOnlyWhilePlaying)
{
    PanelRig rig;

    rig.player().play();
    EXPECT_TRUE (pumpUntil ([&] { return rig.panel.isUpdatingTime(); }));
    EXPECT_TRUE (rig.button ("playButton").getToggleState());

    // With clock sync the tick also follows the tempo; without, only the time.
    rig.player().setTempo (133.0);
    // The tick is called by hand, so the test need not wait a second. Nothing is pumped before the
    // label is read: the player is at 133 while the text still says 120.0, which shows that this
    // tick left the tempo alone.
    rig.panel.timerCallback();
    EXPECT_EQ (rig.label ("tempoLabel").getText(), "120.0");

    rig.player().setMidiClockSync (true);
    rig.player().setTempo (141.0);
    // The same call with clock sync on must write the new tempo at once, again without pumping.
    rig.panel.timerCallback();
    EXPECT_EQ (rig.label ("tempoLabel").getText(), "141.0");
    EXPECT_TRUE (pumpUntil ([&] { return rig.button ("midiSyncButton").getToggleState(); }));

    rig.player().stop();
    // The button is read without a wait of its own, so it has to go dark no later than the time
    // updates end.
    EXPECT_TRUE (pumpUntil ([&] { return ! rig.panel.isUpdatingTime(); }));
    EXPECT_FALSE (rig.button ("playButton").getToggleState());
}

TEST_F (TransportPanelTest, TheTapButtonTapsOnPressAndIsLitWhileATapRunLasts)
{
    PanelRig rig;
    auto& tap = rig.button ("tapTempoButton");

    EXPECT_TRUE (tap.getTriggeredOnMouseDown());
    EXPECT_EQ (tap.getTooltip(), "Tap the beat to set the project tempo");

    // The click handler is called directly and no mouse event takes part, which is why tapping on
    // press is checked separately above.
    rig.panel.buttonClicked (&tap);
    EXPECT_TRUE (rig.player().isTapping());
    EXPECT_TRUE (pumpUntil ([&] { return tap.getToggleState(); }));

    // The run ends when the player's reset time passes without a tap.
    rig.player().timerCallback();
    // Only the player was called here, not the panel, so the button can go dark only by following
    // the player.
    EXPECT_TRUE (pumpUntil ([&] { return ! tap.getToggleState(); }));
}

TEST_F (TransportPanelTest, TheTapAndSyncButtonsShowAMetronomeAndAClock)
{
    PanelRig rig;

    struct Case { const char* button; const char* glyph; };
    for (auto c : { Case { "tapTempoButton", "tapTempo" }, Case { "midiSyncButton", "midiSync" } })
    {
        SCOPED_TRACE (c.button);
        // The lookup throws on a missing button, so a null here means a button of another type.
        // The asserts end the test before a null pointer would be used.
        auto* button = dynamic_cast<IconButton*> (&rig.button (c.button));
        ASSERT_NE (button, nullptr);
        ASSERT_NE (button->getNormalImage(), nullptr);
        EXPECT_EQ (button->getNormalImage()->getName(), c.glyph);
    }
}

TEST_F (TransportPanelTest, TheOtherButtonsAreTheTransportCommandsInTheirBarOrder)
{
    Rig rig;
    // The command manager is declared before the component that gets its address, so it is
    // destroyed after it.
    juce::ApplicationCommandManager commands;
    UiComponent ui (rig.dm, &commands);
    // Without a first target the manager would not find the component's commands, and both the
    // lookup of their descriptions and the direct call below depend on that.
    commands.setFirstCommandTarget (&ui);
    auto& panel = *ui.getPanelManager()->getTransportPanel();

    auto& bar = child (panel, "upperBar");
    const juce::StringArray order { "returnToZeroButton", "playButton", "tapTempoButton", "midiSyncButton" };
    // An assert, because the loop below calls getName on four children, and getChildComponent
    // returns null past the end.
    ASSERT_EQ (bar.getNumChildComponents(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (bar.getChildComponent (i)->getName(), order[i]);

    auto& sync = child<juce::Button> (panel, "midiSyncButton");
    EXPECT_TRUE (pumpUntil ([&] { return sync.getTooltip().isNotEmpty(); }));

    struct Case { const char* name; juce::CommandID command; };
    for (auto c : { Case { "returnToZeroButton", CommandIDs::returnToZero },
                    Case { "playButton", CommandIDs::startStopTransport },
                    Case { "midiSyncButton", CommandIDs::midiClockSync } })
    {
        SCOPED_TRACE (c.name);
        auto& b = child<juce::Button> (panel, c.name);
        EXPECT_EQ (b.getCommandID(), c.command);
        juce::ApplicationCommandInfo info (c.command);
        commands.getTargetForCommand (c.command, info);
        // JUCE appends the shortcut keys to a tooltip it makes from a command, so only the
        // beginning is compared with the description.
        EXPECT_TRUE (b.getTooltip().startsWith (info.description)) << b.getTooltip();
    }

    // The play command from its button starts the player, and the button follows.
    auto& play = child<juce::Button> (panel, "playButton");
    // The false asks for a synchronous call, so the player's state can be checked on the next
    // line. The button's state is waited for instead.
    EXPECT_TRUE (commands.invokeDirectly (play.getCommandID(), false));
    EXPECT_TRUE (rig.core().getGraphProcessor().isPlaying());
    EXPECT_TRUE (pumpUntil ([&] { return play.getToggleState(); }));
    EXPECT_TRUE (panel.isUpdatingTime());
}
