/*
 * Checks the audio cue's levels page from the fader to the sound: the decibel text, the layout of
 * the five strips, what a move writes into the cue's level matrix and what node 159 then renders.
 * Each page test builds its own Rig and an AudioCueLevelsEditor on the rig's cue, sized 600 by
 * 400, and moves faders with synchronous notifications so that the results can be checked on the
 * next line. Changes that reach the page by message need the message loop pumped first.
 */
#include "cueui/AudioCuePageRig.h"

#include "app/QvProject.h"
#include "cueui/AudioCueLevelsEditor.h"
#include "common/ProjectWaits.h"

using namespace AudioCuePageRig;

namespace
{
    using AudioCueLevelsEditorTest = ModelTestRig::SettingsFolderTest;

    // Master first, then the pairs from left to right; the table of expected values in the layout
    // test relies on this order.
    std::vector<AudioCueLevelChannel*> stripsOf (AudioCueLevelsEditor& page)
    {
        return { &page.getMaster(), &page.getPairStrip (0), &page.getPairStrip (1), &page.getPairStrip (2), &page.getPairStrip (3) };
    }
}

TEST (AudioCueLevelChannel, WritesTheGainInDecibelsWithTwoDecimals)
{
    struct Case { double gain; const char* text; };
    // The text is 20 * log10 (gain): 0.5 gives -6.02 and 1.5 gives 3.52. Zero and negative gains
    // have no logarithm and show as "-oo".
    for (auto c : { Case { 1.0, "0.00dB" }, Case { 0.5, "-6.02dB" }, Case { 2.0, "6.02dB" }, Case { 0.0, "-oodB" },
                    Case { -0.5, "-oodB" }, Case { 0.1, "-20.00dB" }, Case { 1.5, "3.52dB" }, Case { 0.0001, "-80.00dB" } })
    {
        SCOPED_TRACE (c.gain);
        EXPECT_EQ (AudioCueLevelChannel::gainText (c.gain), c.text);
    }
}

TEST_F (AudioCueLevelsEditorTest, ANewCueShowsUnityOnFiveStripsWithTheFadersAtAbout81PercentOfTheirTravel)
{
    Rig r;
    AudioCueLevelsEditor page (r.audioCue, r.dm());
    page.setSize (600, 400);

    struct Case { const char* id; const char* name; const char* tooltip; int x; };
    // The number in a pair's ID is its first matrix entry counted from 0, while the label counts
    // from 1: "ChMaster2" is "3/4".
    const Case cases[] = { { "GrandMaster", "Master", "Master Volume", 4 }, { "ChMaster0", "1/2", "Output 1/2", 85 },
                           { "ChMaster2", "3/4", "Output 3/4", 129 }, { "ChMaster4", "5/6", "Output 5/6", 173 },
                           { "ChMaster6", "7/8", "Output 7/8", 217 } };
    const auto strips = stripsOf (page);

    for (size_t i = 0; i < strips.size(); ++i)
    {
        const auto& c = cases[i];
        auto& strip = *strips[i];
        SCOPED_TRACE (c.id);
        EXPECT_EQ (strip.getComponentID(), c.id);
        EXPECT_EQ (page.findChildWithID (c.id), &strip);
        // The page is 400 high with 4 pixels free above and below, hence 392. Pair strips start 44
        // apart but are 52 wide, so neighbours overlap by 8.
        EXPECT_EQ (strip.getBounds(), juce::Rectangle<int> (c.x, 4, 52, 392));
        EXPECT_EQ (strip.getChannelLabel().getText(), c.name);
        EXPECT_EQ (strip.getFader().getTooltip(), c.tooltip);
        EXPECT_EQ (strip.getValueLabel().getText(), "0.00dB");

        auto& fader = strip.getFader();
        EXPECT_EQ (fader.getName(), "masterFader");
        EXPECT_EQ (fader.getMinimum(), 0.0);
        EXPECT_EQ (fader.getMaximum(), 2.0);
        EXPECT_EQ (fader.getSkewFactor(), 0.3);
        EXPECT_EQ (fader.getValue(), 1.0);
        // With a skew of 0.3, the proportion for 1.0 in the range 0 to 2 is 0.5 to the power of
        // 0.3, about 0.812.
        EXPECT_NEAR (fader.valueToProportionOfLength (1.0), 0.81, 0.005);
        EXPECT_EQ (fader.getBounds(), juce::Rectangle<int> (10, 11, 31, 392 - 38));
    }
}

TEST_F (AudioCueLevelsEditorTest, APairStripWritesBothEntriesShowsTheFirstAndReturnsToUnityOnADoubleClick)
{
    Rig r;
    auto& matrix = r.audioCue->getLevelMatrix();
    // The two entries of the pair differ on purpose: the label must show the first (-6.02dB), not
    // the second or a mean.
    matrix.setChannelLevel (2, 0.5, false);
    matrix.setChannelLevel (3, 0.25, false);
    AudioCueLevelsEditor page (r.audioCue, r.dm());
    page.setSize (600, 400);

    auto& strip = page.getPairStrip (1);
    EXPECT_EQ (strip.getValueLabel().getText(), "-6.02dB");

    auto& project = *r.dm()->getProject();
    // Cleared so that the flag seen below can only come from the fader move.
    project.setChanged (false);
    strip.getFader().setValue (1.5, juce::sendNotificationSync);
    EXPECT_TRUE (ProjectWaits::changedNow (project));   // a level to save
    EXPECT_FLOAT_EQ (matrix.getChannelLevel (2), 1.5f);
    EXPECT_FLOAT_EQ (matrix.getChannelLevel (3), 1.5f);
    // Entries 1 and 4 are the neighbours on either side of the pair and must stay at unity.
    EXPECT_FLOAT_EQ (matrix.getChannelLevel (1), 1.0f);
    EXPECT_FLOAT_EQ (matrix.getChannelLevel (4), 1.0f);
    EXPECT_EQ (strip.getValueLabel().getText(), "3.52dB");

    strip.getFader().setValue (0.0, juce::sendNotificationSync);
    EXPECT_EQ (strip.getValueLabel().getText(), "-oodB");
    EXPECT_EQ (matrix.getChannelLevel (3), 0.0f);

    auto& fader = strip.getFader();
    // The last argument is the click count; the event is handed straight to the fader, so no real
    // mouse is needed.
    fader.mouseDoubleClick (mouseEvent (fader, { 15, 100 }, { 15, 100 }, 2));
    EXPECT_EQ (fader.getValue(), 1.0);
    EXPECT_EQ (strip.getValueLabel().getText(), "0.00dB");
    EXPECT_FLOAT_EQ (matrix.getChannelLevel (2), 1.0f);

    page.getMaster().getFader().setValue (2.0, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (matrix.getMasterLevel(), 2.0);
    EXPECT_EQ (page.getMaster().getValueLabel().getText(), "6.02dB");

    // A change made elsewhere comes back with the cue's change message.
    matrix.setChannelLevel (6, 0.5, false);
    r.audioCue->edited();
    // Entry 6 is the first of pair 3. The message arrives asynchronously, so the label is polled.
    EXPECT_TRUE (pumpUntil ([&] { return page.getPairStrip (3).getValueLabel().getText() == "-6.02dB"; }));
}

TEST_F (AudioCueLevelsEditorTest, AFaderMoveIsHeardOnNode159FromTheNextBlock)
{
    struct Case { const char* strip; double value; std::array<float, 8> factors; };
    // The factors are what each of the eight outputs is multiplied by: the master scales all of
    // them, a pair strip just its own two.
    for (auto c : { Case { "GrandMaster", 0.5, { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f } },
                    Case { "ChMaster2", 0.5, { 1.0f, 1.0f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f } },
                    Case { "ChMaster6", 0.0, { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f } },
                    Case { "GrandMaster", 0.0, { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f } } })
    {
        SCOPED_TRACE (c.strip + juce::String (" ") + juce::String (c.value));
        // A new rig for every case, so that no level carries over from the case before.
        Rig r;
        // Constant samples make each frame predictable: a fade or a late change would show up as a
        // wrong value.
        r.audioCue->setAudioFile (r.dm(), r.writeFile ("eight", 8, 2.0).getFullPathName());   // output k at (k + 1) / 10
        AudioCueLevelsEditor page (r.audioCue, r.dm());
        page.setSize (600, 400);
        auto* strip = dynamic_cast<AudioCueLevelChannel*> (page.findChildWithID (c.strip));
        ASSERT_NE (strip, nullptr);

        r.audioCue->play();
        // Rendered at unity first, to show that the cue is already sounding before the fader
        // moves.
        const auto before = r.renderBlock();
        strip->getFader().setValue (c.value, juce::sendNotificationSync);
        const auto after = r.renderBlock();

        for (int ch = 0; ch < 8; ++ch)
        {
            SCOPED_TRACE (ch);
            // Output 7 plays at 0.8, for example, so a master of 0.5 must give 0.4.
            const auto level = (float) (ch + 1) / 10.0f;
            EXPECT_FLOAT_EQ (before.getSample (ch, 0), level);
            EXPECT_FLOAT_EQ (before.getSample (ch, 511), level);
            // Every frame of the next block, its first included.
            EXPECT_FLOAT_EQ (after.getSample (ch, 0), level * c.factors[(size_t) ch]);
            EXPECT_FLOAT_EQ (after.getSample (ch, 511), level * c.factors[(size_t) ch]);
            // The peak over all 512 frames shows that no sample between the two ends is louder
            // than expected.
            EXPECT_FLOAT_EQ (after.getMagnitude (ch, 0, 512), level * c.factors[(size_t) ch]);
        }
    }
}

TEST_F (AudioCueLevelsEditorTest, APageWhoseCueIsGoneOnlyMovesItsFader)
{
    Rig r;
    AudioCueLevelsEditor page (r.audioCue, r.dm());
    page.setSize (600, 400);
    // The page stays open while its cue is taken out of the list.
    r.list.removeSubCueObject (r.audioCue, true);

    auto& strip = page.getPairStrip (0);
    strip.getFader().setValue (0.5, juce::sendNotificationSync);
    EXPECT_EQ (strip.getFader().getValue(), 0.5);
    // The fader follows the user, but the label keeps its old text because there is no cue to
    // write the level to.
    EXPECT_EQ (strip.getValueLabel().getText(), "0.00dB");
    // Refreshing without a cue must neither crash nor move the fader back.
    page.updateFromCue();
    EXPECT_EQ (strip.getFader().getValue(), 0.5);
}
