// The level meter components: clip, peak and decay rules, the bar's geometry and
// images, what a tick repaints, the MIDI lamp's timing, the plug-in window strip.

#include <gtest/gtest.h>

#include "engine/QvProcessorBase.h"
#include "ui/BarMeter.h"
#include "ui/DrawableLedMeter.h"
#include "ui/MeterUpdater.h"
#include "ui/PluginWindowMeter.h"
#include "ui/ThemeColours.h"

#include <thread>

namespace
{
    /** Paints itself at once wherever a tick asks for a repaint, as a window would
        before the next tick, and keeps the areas asked for. */
    template <typename MeterType>
    struct Painted : MeterType
    {
        explicit Painted (bool isInput = false) : MeterType (isInput) {}

        // Painting inside the request matters because painting is what updates getLastBarTop, and
        // the next tick works out its strip from that value. The whole component is painted,
        // whatever area was asked for.
        void repaintArea (juce::Rectangle<int> area) override
        {
            areas.add (area);

            // A JUCE image needs a width and height of at least 1, hence the jmax for a component
            // that has no size yet. A resize also gives a fresh, cleared image.
            if (! image.isValid() || image.getBounds() != this->getLocalBounds())
                image = juce::Image (juce::Image::ARGB, juce::jmax (1, this->getWidth()), juce::jmax (1, this->getHeight()), true);

            juce::Graphics g (image);
            this->paint (g);
        }

        juce::Rectangle<int> takeArea()
        {
            // Hands back the last area asked for, or an empty rectangle if there was none, and
            // clears the list so that the next check sees only later requests.
            auto a = areas.isEmpty() ? juce::Rectangle<int>() : areas.getLast();
            areas.clear();
            return a;
        }

        juce::Array<juce::Rectangle<int>> areas;
        juce::Image image;
    };

    using PaintedBar = Painted<BarMeter>;
    using PaintedLamp = Painted<DrawableLedMeter>;

    // Calls paint directly, so child components are not drawn. The component needs a size first,
    // since the image takes its width and height.
    juce::Image paintOf (juce::Component& c)
    {
        juce::Image image (juce::Image::RGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        c.paint (g);
        return image;
    }

    /** A processor with the buses given, to hang meters on. */
    struct MeteredProcessor : QvProcessorBase
    {
        MeteredProcessor (int numInputs, int numOutputs, bool midi)
            : QvProcessorBase (nullptr, buses (numInputs, numOutputs)), takesMidi (midi) {}

        // Static because it runs to build the base class argument, before any member of this
        // object exists. A count of 0 adds no bus at all rather than one without channels.
        static BusesProperties buses (int numInputs, int numOutputs)
        {
            BusesProperties b;

            if (numInputs > 0)
                b = b.withInput ("Input", juce::AudioChannelSet::discreteChannels (numInputs), true);

            if (numOutputs > 0)
                b = b.withOutput ("Output", juce::AudioChannelSet::discreteChannels (numOutputs), true);

            return b;
        }

        // Both answers stay true even without such a bus, so the bar counts the strip tests expect
        // (0 inputs in one case, 0 outputs in another) cannot come from these two.
        bool hasAudioInputs() override      { return true; }
        bool hasAudioOutputs() override     { return true; }
        bool canReceiveMidi() override      { return takesMidi; }
        bool canSendMidi() override         { return false; }
        juce::String getControllableTypeId() override  { return "MeteredProcessor"; }
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        bool acceptsMidi() const override   { return takesMidi; }
        bool producesMidi() const override  { return false; }

        // Counts what is registered with the processor, under the lock that guards the lists. The
        // MIDI lamp is registered as an input meter, so two inputs with MIDI give 3.
        int numInputMeters()  { const juce::ScopedLock sl (meterLock); return inputMeters.size(); }
        int numOutputMeters() { const juce::ScopedLock sl (meterLock); return outputMeters.size(); }

        const bool takesMidi;
    };
}

//==============================================================================
TEST (MeterBase, ClipsOnlyAbove098AndHoldsFor200Ticks)
{
    struct Case { float level; bool clips; };

    // The limit itself, 0.98, does not clip; the comparison is strict. The 3.0 case also shows
    // that the stored level is not clamped to full scale.
    for (auto c : { Case { 0.5f, false }, Case { 0.98f, false }, Case { 0.9801f, true }, Case { 1.0f, true }, Case { 3.0f, true } })
    {
        SCOPED_TRACE (c.level);
        BarMeter meter (false);
        meter.setLevel (c.level);
        EXPECT_EQ (meter.isClipped(), c.clips);
        EXPECT_EQ (meter.getClipHoldCount(), c.clips ? 200 : 0);
        EXPECT_FLOAT_EQ (meter.getLevel(), c.level);
    }
}

TEST (MeterBase, ClipHoldsUntilClickedOrGoesOutAtThe199thTickWhenReleased)
{
    // Ticks are made by calling timerCallback by hand, so the tests count them exactly instead of
    // waiting for a timer. The updater is declared first and so outlives the meters added to it.
    MeterUpdater updater;

    BarMeter held (false), released (false);
    released.releaseClipAfterHold();
    MeterUpdater::addMeter (&held);
    MeterUpdater::addMeter (&released);

    held.setLevel (1.0f);
    released.setLevel (1.0f);

    // The hold starts at 200, yet the indicator is still on after 198 ticks and out after the
    // 199th, so a test that waited for the 200th would miss the exact edge.
    for (int tick = 1; tick <= 198; ++tick)
        updater.timerCallback();

    EXPECT_TRUE (released.isClipped());
    updater.timerCallback();   // the 199th
    EXPECT_FALSE (released.isClipped());

    // Five times the hold length again: without releaseClipAfterHold neither the indicator nor the
    // peak gives way to time, only to the click below.
    for (int tick = 0; tick < 1000; ++tick)
        updater.timerCallback();

    EXPECT_TRUE (held.isClipped());
    EXPECT_EQ (held.getPeak(), 1.0f);

    // A click puts the indicator out and forgets the peak.
    held.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                      &held, &held, juce::Time(), {}, juce::Time(), 1, false));
    EXPECT_FALSE (held.isClipped());
    EXPECT_EQ (held.getPeak(), 0.0f);

    // Clipping again restarts the hold.
    released.setLevel (0.99f);
    // The earlier hold had run out, so this is a new clip: 0.99 is above 0.98 and the count starts
    // again at the full 200.
    EXPECT_TRUE (released.isClipped());
    EXPECT_EQ (released.getClipHoldCount(), 200);

    // The updater was given plain addresses of local meters, so they are taken out before the
    // meters go out of scope.
    MeterUpdater::removeMeter (&held);
    MeterUpdater::removeMeter (&released);
}

TEST (MeterBase, KeepsTheHighestPeakWhileTheLevelDecays)
{
    MeterUpdater updater;
    MeterSource source;
    BarMeter meter (false);
    source.addOutputMeter (&meter);
    MeterUpdater::addMeter (&meter);


    // Between ticks a lower block peak changes nothing; the tick's decay lowers the level only.
    source.setOutputLevel (0, 0.5f);
    // Levels that come through the source can only raise the meter until the next tick, so the
    // loudest block between two ticks is the one shown. A direct setLevel, used in the bar tests,
    // replaces the level even with a lower one.
    source.setOutputLevel (0, 0.2f);
    EXPECT_FLOAT_EQ (meter.getLevel(), 0.5f);
    updater.timerCallback();
    // One tick multiplies the level by the default decay of 0.85: 0.5 × 0.85 = 0.425.
    EXPECT_FLOAT_EQ (meter.getLevel(), 0.425f);
    EXPECT_FLOAT_EQ (meter.getPeak(), 0.5f);
    source.setOutputLevel (0, 0.8f);
    EXPECT_FLOAT_EQ (meter.getLevel(), 0.8f);
    EXPECT_FLOAT_EQ (meter.getPeak(), 0.8f);

    for (int tick = 0; tick < 100; ++tick)
        updater.timerCallback();

    // Exactly zero, not just small: 0.8 × 0.85 to the power 100 would still be about 7e-8, so the
    // decay has to drop tiny levels to 0. Without that a bar would never count as fully at rest.
    EXPECT_EQ (meter.getLevel(), 0.0f);
    EXPECT_FLOAT_EQ (meter.getPeak(), 0.8f);

    MeterUpdater::removeMeter (&meter);
    source.removeMeter (&meter);
}

//==============================================================================
TEST (BarMeter, SegmentRowsAndLitTopFollowTheFourthRootScale)
{
    // The row is height - segment size × nearest (fourth root of level × segments), and the lit
    // top stands 2 pixels below it. For 0.0625 the root is 0.5, so 9 segments light: 170 - 90 =
    // 80, and the top is 82.
    struct Case { int height; int segments; float level; int segmentSize; int segmentRow; int litTop; };

    for (auto c : { Case { 170, 17, 1.0f,    10, 0,   2 },
                    Case { 170, 17, 0.0625f, 10, 80,  82 },     // nearest (8.5) = 9
                    Case { 170, 17, 2.0f,    10, 0,   2 },      // clamped for the bar
                    Case { 170, 17, 0.0001f, 10, 150, 152 },    // a tenth of the bar: nearest (1.7) = 2
                    Case { 55,  17, 0.5f,    3,  13,  15 },     // 55 - 3 × nearest (0.8409 × 17 = 14.3)
                    Case { 10,  20, 1.0f,    1,  0,   2 },      // smaller than its segment count
                    Case { 10,  20, 0.0f,    1,  10,  0 } })    // nothing lit
    {
        SCOPED_TRACE (juce::String (c.height) + " px, " + juce::String (c.segments) + " segments, level " + juce::String (c.level));
        BarMeter bar (false);
        bar.setNumSegments (c.segments);
        bar.setSize (15, c.height);
        // The size is the whole-number quotient, at least 1: 55 / 17 gives 3, while 10 / 20 would
        // give 0 and is raised to 1.
        EXPECT_EQ (bar.getSegmentSize(), c.segmentSize);
        EXPECT_EQ (bar.levelToSegment (c.level), c.segmentRow);

        bar.setLevel (c.level);
        // getLastBarTop is set by painting, not by setLevel, so the bar has to be drawn before it
        // is read. A top of 0 means nothing is lit; a full bar gives 2.
        paintOf (bar);
        EXPECT_EQ (bar.getLastBarTop(), c.litTop);
    }

    // The pixel row of a level is not clamped: above full scale it leaves the bar.
    BarMeter bar (false);
    bar.setNumSegments (17);
    bar.setSize (8, 170);
    // The fourth root of 16 is 2, so the bar would need 34 segments of 10 pixels: 170 - 340 =
    // -170. levelToSegment holds the same level at row 0.
    EXPECT_EQ (bar.levelToPixels (16.0f), 170 - 10 * 34);
    EXPECT_EQ (bar.levelToSegment (16.0f), 0);
}

TEST (BarMeter, ImagesHoldTheClipZoneAndSegmentLines)
{
    BarMeter bar (false);
    bar.setColours (juce::Colour (ThemeColours::orange), juce::Colour (ThemeColours::meterBackground));
    bar.setNumSegments (17);
    bar.setSize (15, 170);

    // References to the bar's own images, whose addresses go into the samples below; comparing
    // those addresses is how the trace tells lit from unlit.
    const auto& unlit = bar.getUnlitImage();
    const auto& lit = bar.getLitImage();
    ASSERT_TRUE (unlit.isValid() && lit.isValid());

    const auto background = juce::Colour (ThemeColours::meterBackground);
    const auto clipRed = juce::Colour (ThemeColours::warning);

    // Segments are 10 pixels high here, so y = 5 lies in the top one, the clip zone, y = 15 inside
    // the next, and y = 20 is the first row of the third. x = 7 is mid-bar, x = 0 the side line.
    struct Sample { const juce::Image* image; int x, y; juce::Colour expected; };

    for (auto s : { Sample { &unlit, 7, 5, BarMeter::scaleBrightness (clipRed, 0.625f) },   // dim clip zone
                    Sample { &unlit, 7, 15, background },                                     // inside a segment
                    Sample { &unlit, 7, 20, BarMeter::scaleBrightness (background, 0.71428573f) }, // the line at 2s
                    Sample { &unlit, 0, 15, BarMeter::scaleBrightness (background, 0.71428573f) }, // the side line
                    Sample { &lit, 7, 5, clipRed },
                    Sample { &lit, 7, 15, juce::Colour (ThemeColours::orange) },
                    Sample { &lit, 7, 20, juce::Colour (ThemeColours::orange) } })            // lit lines stand one lower
    {
        SCOPED_TRACE (juce::String (s.image == &lit ? "lit" : "unlit") + " at " + juce::String (s.x) + ", " + juce::String (s.y));
        EXPECT_EQ (s.image->getPixelAt (s.x, s.y).getARGB(), s.expected.getARGB());
    }

    // The lit line of segment 2 is at row 21, half-transparent background over orange.
    const auto line = lit.getPixelAt (7, 21);
    // The blended line is checked only as different from and darker than orange, so the test does
    // not depend on how the blend rounds.
    EXPECT_NE (line.getARGB(), juce::Colour (ThemeColours::orange).getARGB());
    EXPECT_LT (line.getBrightness(), juce::Colour (ThemeColours::orange).getBrightness());
}

TEST (BarMeter, DrawsThePeakMarkerOnlyBetweenZeroAndFullScale)
{
    struct Case { float peak; bool marker; };

    // 0.9 and 1.0 both round to 17 segments (0.974 × 17 = 16.6), so they sample the same pixel and
    // differ only by the rule that a peak at full scale gets no marker.
    for (auto c : { Case { 0.0f, false }, Case { 0.0625f, true }, Case { 0.9f, true }, Case { 1.0f, false }, Case { 1.5f, false } })
    {
        SCOPED_TRACE (c.peak);
        BarMeter bar (false);
        bar.setColours (juce::Colour (ThemeColours::orange), juce::Colour (ThemeColours::meterBackground));
        bar.setNumSegments (17);
        bar.setSize (15, 170);
        bar.setLevel (c.peak);
        bar.setLevel (0.0f);   // the peak stays, the bar is dark

        const auto image = paintOf (bar);
        // The marker is sampled 4 pixels below the peak's segment row: 0.0625 gives row 80, so y =
        // 84. A peak of 0 gives row 170 and y = 174, outside the image, which is why the reads are
        // limited to 0 to 169.
        const auto y = bar.levelToSegment (c.peak) + 4;
        const auto markerColour = BarMeter::scaleBrightness (juce::Colour (ThemeColours::orange), 0.71428573f);
        EXPECT_EQ (image.getPixelAt (7, juce::jlimit (0, 169, y)).getARGB() == markerColour.getARGB(), c.marker);

        BarMeter hidden (false);
        hidden.hidePeak();
        hidden.setSize (15, 170);
        hidden.setLevel (c.peak);
        hidden.setLevel (0.0f);
        EXPECT_NE (paintOf (hidden).getPixelAt (7, juce::jlimit (0, 169, y)).getARGB(), markerColour.getARGB());
    }
}

TEST (BarMeter, ATickRepaintsOnlyTheStripThatChangedAndOnlyWhenTheSegmentChanges)
{
    MeterUpdater updater;
    PaintedBar bar;
    bar.setNumSegments (17);
    bar.setSize (15, 170);
    bar.hidePeak();
    MeterUpdater::addMeter (&bar);

    // A new peak repaints the whole bar (the peak counts even while it is hidden).
    bar.setLevel (0.98f);
    // The tick decays the level before drawing it: 0.98 × 0.85 = 0.833. Starting at exactly 0.98
    // also keeps the clip indicator out of this test.
    updater.timerCallback();
    EXPECT_EQ (bar.takeArea(), juce::Rectangle<int> (0, 0, 15, 170));
    EXPECT_EQ (bar.getLastBarTop(), 12);   // 0.833: row 170 - 10 × nearest (16.24)

    struct Step { float level; bool repaints; juce::Rectangle<int> area; };

    // From here the level holds (no decay) and stays below the peak, so only the lit strip
    // between the old and the new top repaints, one segment above the higher of the two.
    bar.setDecay (1.0f);

    // The steps depend on their order, as each starts from the top the one before it painted. Each
    // strip runs down to the bottom of the bar: for 0.3 the new row is 40, the old top 22, so it
    // starts at 12 and is 158 high. The last step starts from that bar's top, 42, less 10.
    for (auto s : { Step { 0.5f,  true,  { 0, 2, 15, 168 } },               // row 30; last lit top 12
                    Step { 0.51f, false, {} },                              // still segment row 30
                    Step { 0.6f,  true,  { 0, 10, 15, 160 } },              // row 20: from min (20, 32) - 10
                    Step { 0.3f,  true,  { 0, 12, 15, 158 } },              // falls: from the last lit top 22 - 10
                    Step { 0.0f,  true,  { 0, 32, 15, 138 } } })           // to nothing: from the last lit top
    {
        SCOPED_TRACE (s.level);
        bar.setLevel (s.level);
        updater.timerCallback();
        // takeArea emptied the list after the previous repaint, so anything in it now was asked
        // for by this tick.
        EXPECT_EQ (! bar.areas.isEmpty(), s.repaints);

        if (s.repaints)
        {
            EXPECT_EQ (bar.takeArea(), s.area);
        }
    }

    EXPECT_EQ (bar.getLastBarTop(), 0);   // fully dark

    MeterUpdater::removeMeter (&bar);
}

TEST (BarMeter, FallsSegmentBySegmentAndEndsDark)
{
    MeterUpdater updater;
    PaintedBar bar;
    bar.setColours (juce::Colour (ThemeColours::brightBlue), juce::Colour (ThemeColours::meterBackground));
    bar.setNumSegments (17);
    bar.setSize (15, 170);
    MeterUpdater::addMeter (&bar);

    bar.setLevel (0.9f);
    // Starts at -1 so that the first painted top, whatever it is, passes the falling check.
    int lastTop = -1, repaints = 0;

    for (int tick = 0; tick < 80; ++tick)
    {
        updater.timerCallback();

        if (! bar.areas.isEmpty())
        {
            ++repaints;
            bar.areas.clear();

            // A top of 0 means dark, not a bar reaching the upper edge, so it is kept out of the
            // comparison; it would look like a rise.
            if (bar.getLastBarTop() != 0)
            {
                EXPECT_GT (bar.getLastBarTop(), lastTop);   // only ever falling
                // Each lit top is a segment row, a multiple of 10, plus 2, so the bar moves in
                // whole segments.
                EXPECT_EQ ((bar.getLastBarTop() - 2) % 10, 0);
                lastTop = bar.getLastBarTop();
            }
        }
    }

    EXPECT_EQ (bar.getLevel(), 0.0f);
    EXPECT_EQ (bar.getLastBarTop(), 0);
    EXPECT_GT (repaints, 5);
    EXPECT_LT (repaints, 20);   // one a segment, not one a tick

    // Dark: the bottom segment shows the unlit background.
    EXPECT_EQ (bar.image.getPixelAt (7, 165).getARGB(), juce::Colour (ThemeColours::meterBackground).getARGB());

    MeterUpdater::removeMeter (&bar);
}

//==============================================================================
TEST (DrawableLedMeter, LightsForSevenTicksAfterOneBlockThenFadesOverTen)
{
    MeterUpdater updater;
    MeterSource source;
    PaintedLamp lamp (true);
    // The lamp listens on a channel far above the audio ones, the same number the strip gives its
    // lamp, so an audio level on channel 0 cannot light it.
    lamp.setChannel (4096);
    lamp.setThreshold (0.1f);
    lamp.setSize (18, 18);
    source.addInputMeter (&lamp);
    MeterUpdater::addMeter (&lamp);

    // The start-up fade (the lamp has never been drawn dark) runs out first.
    for (int tick = 0; tick < 20; ++tick)
        updater.timerCallback();

    // The trace below counts ticks from a dark lamp; if it were still lit or fading here, each
    // later entry would be off, so the test stops.
    ASSERT_FALSE (lamp.isLit());
    ASSERT_EQ (lamp.getFadeCount(), 0);

    source.setInputLevel (4096, 1.0f);   // one block carrying MIDI
    juce::String trace;

    for (int tick = 0; tick < 25; ++tick)
    {
        updater.timerCallback();
        trace << (lamp.isLit() ? "L" : juce::String (lamp.getFadeCount())) << " ";
    }

    // One entry a tick: 7 lit, 10 fading from 10 down to 1, then 8 dark, which makes the 25. The
    // fade starts only once the lamp has gone out.
    EXPECT_EQ (trace, "L L L L L L L 10 9 8 7 6 5 4 3 2 1 0 0 0 0 0 0 0 0 ");

    // A level below the threshold never lights it; audio channels do not reach it.
    source.setInputLevel (4096, 0.05f);
    source.setInputLevel (0, 1.0f);
    updater.timerCallback();
    EXPECT_FALSE (lamp.isLit());

    MeterUpdater::removeMeter (&lamp);
    source.removeMeter (&lamp);
}

TEST (DrawableLedMeter, DrawsOnOffAndTheFadeBetween)
{
    // The lamp is given the addresses of these drawables, so they are declared before it and
    // outlive it.
    juce::DrawableRectangle on, off;
    on.setRectangle (juce::Rectangle<float> (0.0f, 0.0f, 10.0f, 10.0f));
    on.setFill (juce::Colours::red);
    off.setRectangle (juce::Rectangle<float> (0.0f, 0.0f, 10.0f, 10.0f));
    off.setFill (juce::Colours::blue);

    PaintedLamp lamp (true);
    lamp.setThreshold (0.1f);
    lamp.setImages (&on, &off);
    lamp.setSize (10, 10);

    lamp.setLevel (1.0f);
    // Calls the lamp's own update, so no updater is needed here. This first call lights it; the
    // seven below make eight, the tick at which the trace in the test above first shows 10.
    lamp.update();
    EXPECT_EQ (paintOf (lamp).getPixelAt (5, 5).getARGB(), juce::Colours::red.getARGB());

    for (int tick = 0; tick < 7; ++tick)
        lamp.update();

    ASSERT_FALSE (lamp.isLit());
    ASSERT_EQ (lamp.getFadeCount(), 10);
    const auto fading = paintOf (lamp).getPixelAt (5, 5);   // red over blue at full opacity
    EXPECT_EQ (fading.getARGB(), juce::Colours::red.getARGB());

    for (int tick = 0; tick < 5; ++tick)
        lamp.update();

    const auto half = paintOf (lamp).getPixelAt (5, 5);
    // The fade count is now 5 of 10, so both colours must show. The loose bounds leave room for
    // how the opacity is rounded.
    EXPECT_GT (half.getRed(), 50);
    EXPECT_GT (half.getBlue(), 50);

    // More ticks than the 5 left in the fade, so the count has reached 0 and only the off image
    // remains.
    for (int tick = 0; tick < 10; ++tick)
        lamp.update();

    EXPECT_EQ (paintOf (lamp).getPixelAt (5, 5).getARGB(), juce::Colours::blue.getARGB());
}

//==============================================================================
TEST (PluginWindowMeter, LaysOutTheLampAndBarsAndAsksForItsWidth)
{
    MeterUpdater updater;

    struct Case { int inputs, outputs; bool midi; int height; juce::Rectangle<int> lamp; juce::Array<int> barX; int barHeight; int width; };

    // The lamp is a square of the height less 12. Bars are 8 wide and 10 apart, from 3 pixels
    // after the lamp or from 2 without one. The widths add up as 2 + 10 a bar + the strip's height
    // if there is a lamp: 2 + 40 + 30 = 72.
    const Case cases[] =
    {
        { 2, 2, true,  30, { 2, 6, 18, 18 }, { 23, 33, 43, 53 }, 28, 72 },
        { 0, 2, false, 30, {},               { 2, 12 },          28, 22 },
        { 1, 0, true,  40, { 2, 6, 28, 28 }, { 33 },             38, 52 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.inputs) + " in, " + juce::String (c.outputs) + " out");
        MeteredProcessor processor (c.inputs, c.outputs, c.midi);

        {
            PluginWindowMeter strip (processor);
            // The offset of 100 and the spare width must not show in the results: child positions
            // are relative to the strip, and getRequiredWidth follows from the bars, lamp and
            // height.
            strip.setBounds (100, 0, 200, c.height);

            EXPECT_EQ (strip.getNumInputBars(), c.inputs);
            EXPECT_EQ (strip.getNumOutputBars(), c.outputs);
            EXPECT_EQ (strip.getRequiredWidth(), c.width);
            EXPECT_EQ (strip.getMidiLight() != nullptr, c.midi);

            if (auto* lamp = strip.getMidiLight())
            {
                EXPECT_EQ (lamp->getBounds(), c.lamp);
                EXPECT_EQ (lamp->getChannel(), 4096);
                EXPECT_FALSE (lamp->isOpaque());
            }

            // Filled with the inputs first and then the outputs, the left-to-right order that barX
            // lists.
            juce::Array<int> xs;

            for (int i = 0; i < c.inputs; ++i)
            {
                auto* bar = strip.getInputBar (i);
                xs.add (bar->getX());
                EXPECT_EQ (bar->getBounds(), juce::Rectangle<int> (bar->getX(), 1, 8, c.barHeight));
                EXPECT_EQ (bar->getChannel(), i);
                EXPECT_EQ (bar->getNumSegments(), 8);
                EXPECT_FALSE (bar->isShowingPeak());
                EXPECT_FALSE (bar->isHoldingClipUntilClicked());
                EXPECT_EQ (bar->getMeterColour(), juce::Colour (ThemeColours::brightBlue));
            }

            for (int i = 0; i < c.outputs; ++i)
            {
                auto* bar = strip.getOutputBar (i);
                xs.add (bar->getX());
                EXPECT_EQ (bar->getChannel(), i);
                EXPECT_EQ (bar->getMeterColour(), juce::Colour (ThemeColours::orange));
            }

            EXPECT_EQ (xs, c.barX);
            EXPECT_EQ (processor.numInputMeters(), c.inputs + (c.midi ? 1 : 0));
            EXPECT_EQ (processor.numOutputMeters(), c.outputs);
            EXPECT_EQ (updater.getNumMeters(), c.inputs + c.outputs + (c.midi ? 1 : 0));
            // Both start as true so that the checks pass only if the call really sets them to
            // false. Clicks then go through the strip to whatever lies behind it.
            bool self = true, children = true;
            strip.getInterceptsMouseClicks (self, children);
            EXPECT_FALSE (self);
            EXPECT_FALSE (children);

            // Levels reach the strip's bars.
            processor.setOutputLevel (c.outputs - 1, 0.5f);

            if (c.outputs > 0)
            {
                EXPECT_FLOAT_EQ (strip.getOutputBar (c.outputs - 1)->getLevel(), 0.5f);
            }

            // A rebuild replaces the bars and keeps the lamp.
            strip.rebuildMeters();
            // Unchanged counts mean the old bars left both the processor and the updater before
            // the new ones joined; a leftover would make the count grow with each rebuild.
            EXPECT_EQ (processor.numInputMeters(), c.inputs + (c.midi ? 1 : 0));
            EXPECT_EQ (updater.getNumMeters(), c.inputs + c.outputs + (c.midi ? 1 : 0));
        }

        // The strip's scope has ended while the processor and updater still live, so this shows
        // that destroying a strip takes its bars and lamp out of both.
        EXPECT_EQ (processor.numInputMeters(), 0);
        EXPECT_EQ (processor.numOutputMeters(), 0);
        EXPECT_EQ (updater.getNumMeters(), 0);
    }
}

//==============================================================================
TEST (MeterComponentsStress, AFeederThreadSetsLevelsWhileTicksPaintAndViewsComeAndGo)
{
    // The order of declaration matters: locals are destroyed in reverse, so the strip goes first,
    // while the processor and updater it is registered with still exist.
    MeterUpdater updater;
    MeteredProcessor processor (2, 2, true);
    PluginWindowMeter kept (processor);
    kept.setBounds (0, 0, 80, 30);

    std::atomic<bool> done { false };
    std::thread feeder ([&]
    {
        for (int block = 0; block < 100000; ++block)
        {
            // Runs from 0 to 96 / 80 = 1.2, and passes 0.98 from a remainder of 79 (0.9875)
            // upwards, so 18 of every 97 blocks clip output 0.
            const auto level = (float) (block % 97) / 80.0f;   // now and then above 0.98
            processor.setInputLevel (0, level);
            processor.setInputLevel (1, level * 0.5f);
            processor.setOutputLevel (0, level);
            processor.setOutputLevel (1, 1.0f - level * 0.5f);

            if (block % 7 == 0)
                processor.setInputLevel (QvProcessorBase::midiMeterChannel, 1.0f);
        }

        done = true;
    });

    juce::Image canvas (juce::Image::RGB, 80, 30, true);
    int rounds = 0;

    // Runs for as long as the feeder does; the cap on rounds keeps the loop finite if the feeder
    // is slow.
    while (! done.load() && rounds < 20000)
    {
        ++rounds;
        updater.timerCallback();

        {
            juce::Graphics g (canvas);
            // Unlike paintOf, this draws the children too, so the bars and the lamp are painted
            // while the feeder sets their levels.
            kept.paintEntireComponent (g, true);
        }

        // A second view of the same processor opens and closes while audio runs.
        PluginWindowMeter transient (processor);
        // The transient strip is destroyed at the end of each round, so meters join and leave the
        // processor's lists while the feeder thread is sending levels to them.
        transient.setBounds (0, 0, 80, 30);
        updater.timerCallback();

        if (rounds % 16 == 0)
            kept.rebuildMeters(), kept.setBounds (0, 0, 80, 30);
    }

    // Also needed when the loop stopped at its cap: the feeder uses the processor and done, and
    // destroying a thread that was not joined ends the program. After it, nothing else changes the
    // levels.
    feeder.join();

    // Two bars and the lamp on the input side, two bars on the output side, 5 in the updater: just
    // the kept strip, with nothing left behind by the transient ones or the rebuilds.
    EXPECT_EQ (processor.numInputMeters(), 3);
    EXPECT_EQ (processor.numOutputMeters(), 2);
    EXPECT_EQ (updater.getNumMeters(), 5);

    processor.setOutputLevel (1, 0.7f);
    EXPECT_FLOAT_EQ (kept.getOutputBar (1)->getLevel(), juce::jmax (0.7f, kept.getOutputBar (1)->getLevel()));
    // Only a lower bound, because a level through the source never lowers the meter, and the
    // feeder's last blocks may have left it above 0.7.
    EXPECT_GE (kept.getOutputBar (1)->getLevel(), 0.7f);

    // 200 ticks are enough for both checks: the clip goes out at the 199th, and the levels have
    // decayed to exactly 0 well before that.
    for (int i = 0; i < 200; ++i)
        updater.timerCallback();

    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (kept.getInputBar (i)->getLevel(), 0.0f);
        EXPECT_EQ (kept.getOutputBar (i)->getLevel(), 0.0f);
        EXPECT_FALSE (kept.getOutputBar (i)->isClipped());   // released after the hold
    }
}
