#include "cueui/AudioCuePageRig.h"

#include "app/QvProject.h"
#include "cueui/AudioCueThumbnail.h"
#include "cueui/AudioCueWaveformReader.h"

#include <atomic>
#include <chrono>
#include <thread>
#include "common/ProjectWaits.h"

using namespace AudioCuePageRig;

namespace
{
    const juce::Colour background (0xff272727), gridLine (0xff3b3b3b), waveform (0xff379bc0);

    using AudioCueThumbnailTest = ModelTestRig::SettingsFolderTest;

    /** A thumbnail of the cue's file at the size, once the file is read in full and the
        thumbnail has heard so (its change message gives it the length). */
    std::unique_ptr<AudioCueThumbnail> shownThumbnail (Rig& r, int width, int height)
    {
        auto thumbnail = std::make_unique<AudioCueThumbnail> (r.audioCue, r.dm());
        thumbnail->setSize (width, height);
        thumbnail->updateSource();
        // The waveform and the cue's player open the file side by side: the markers and
        // lanes follow the player's file once it has it.
        EXPECT_TRUE (pumpUntil ([&] { return thumbnail->getThumbnail().isFullyLoaded() && thumbnail->getLength() > 0.0
                                             && r.audioCue->getEndTimeSeconds() > 0.0; }, 20000));
        thumbnail->resized();
        return thumbnail;
    }

    /** The component alone, without its markers. */
    juce::Image paintAlone (juce::Component& component)
    {
        juce::Image image (juce::Image::RGB, component.getWidth(), component.getHeight(), true);
        juce::Graphics g (image);
        component.paint (g);
        return image;
    }

    bool isWaveform (juce::Colour c)
    {
        return std::abs (c.getRed() - waveform.getRed()) < 40 && std::abs (c.getBlue() - waveform.getBlue()) < 40
            && c.getBlue() > 120;
    }
}

TEST_F (AudioCueThumbnailTest, ATenSecondFileAt500PixelsHasALineEvery50PixelsAndShadesBeforeTheInPoint)
{
    Rig r;
    r.audioCue->setAudioFile (r.dm(), r.writeFile ("ten", 1, 10.0, sine (2.0, 0.05f)).getFullPathName());
    r.audioCue->setInPoint (2.0);
    auto thumbnail = shownThumbnail (r, 500, 140);

    EXPECT_DOUBLE_EQ (thumbnail->getLength(), 10.0);
    EXPECT_EQ (thumbnail->getArea(), juce::Rectangle<int> (0, 20, 500, 120));
    EXPECT_EQ (thumbnail->getStartMarker().getX(), 90);
    EXPECT_EQ (thumbnail->getStartMarker().getBounds(), juce::Rectangle<int> (90, 0, 20, 140));
    EXPECT_EQ (thumbnail->getEndMarker().getX(), 490);

    const auto image = paintAlone (*thumbnail);
    const int row = 30;   // in the waveform area, above the quiet sine

    for (int x = 100; x <= 450; x += 50)
    {
        SCOPED_TRACE (x);
        EXPECT_EQ (image.getPixelAt (x, row), gridLine);
        EXPECT_EQ (image.getPixelAt (x + 25, row), background);
    }

    // Left of the in point everything is darker, grid lines included.
    for (int x : { 0, 50 })
    {
        SCOPED_TRACE (x);
        EXPECT_LT (image.getPixelAt (x, row).getBrightness(), gridLine.getBrightness() - 0.05f);
        EXPECT_NE (image.getPixelAt (x, row), image.getPixelAt (x + 25, row));
    }

    EXPECT_LT (image.getPixelAt (99, row).getBrightness(), background.getBrightness() - 0.05f);
    EXPECT_EQ (image.getPixelAt (101, row), background);
    EXPECT_EQ (image.getPixelAt (498, row), background);   // nothing after the end of the file
}

TEST_F (AudioCueThumbnailTest, AFourChannelFileShowsFourStackedLanesOfEqualHeight)
{
    Rig r;
    r.audioCue->setAudioFile (r.dm(), r.writeFile ("four", 4, 1.0, square (0.8f)).getFullPathName());
    auto thumbnail = shownThumbnail (r, 400, 220);
    ASSERT_EQ (thumbnail->getThumbnail().getNumChannels(), 4);

    const auto image = paintAlone (*thumbnail);
    struct Run { int top, bottom; };
    std::vector<Run> runs;

    for (int y = 20; y < 220; ++y)
    {
        if (! isWaveform (image.getPixelAt (200, y)))
            continue;

        if (runs.empty() || runs.back().bottom != y - 1)
            runs.push_back ({ y, y });
        else
            runs.back().bottom = y;
    }

    ASSERT_EQ (runs.size(), 4u);

    for (size_t i = 0; i < runs.size(); ++i)
    {
        SCOPED_TRACE ((int) i);
        const auto laneCentre = 20 + (int) i * 50 + 25;
        EXPECT_NEAR ((runs[i].top + runs[i].bottom) / 2.0, laneCentre, 1.0);
        EXPECT_NEAR (runs[i].bottom - runs[i].top, runs[0].bottom - runs[0].top, 1);
    }
}

TEST_F (AudioCueThumbnailTest, DraggedMarkersSetThePointsAndANegativeEndGoesBackToTheFileEnd)
{
    Rig r;
    r.audioCue->setAudioFile (r.dm(), r.writeFile ("ten", 1, 10.0).getFullPathName());
    auto thumbnail = shownThumbnail (r, 500, 140);

    auto drag = [&] (AudioCueThumbnail::MarkerHead& marker, int dx)
    {
        const juce::Point<int> down (10, 10);
        marker.mouseDown (mouseEvent (marker, down, down));
        marker.mouseDrag (mouseEvent (marker, down + juce::Point<int> (dx, 7), down));
    };

    // The start marker from x -10 to 140: its middle at 150, 3 s.
    r.dm()->getProject()->setChanged (false);
    drag (thumbnail->getStartMarker(), 150);
    EXPECT_DOUBLE_EQ (r.audioCue->getInPoint(), 3.0);
    EXPECT_TRUE (ProjectWaits::changedNow (*r.dm()->getProject()));
    EXPECT_EQ (thumbnail->getStartMarker().getY(), 7);   // it follows the mouse until the tick

    // The end marker past the left edge: a negative out point, which means the file's end.
    drag (thumbnail->getEndMarker(), -530);
    EXPECT_DOUBLE_EQ (r.audioCue->getOutPoint(), (10.0 + 490.0 - 530.0) / 500.0 * 10.0);
    EXPECT_LT (r.audioCue->getOutPoint(), 0.0);
    EXPECT_EQ (thumbnail->getEndMarker().getX(), -40);

    EXPECT_TRUE (pumpUntil ([&] { return thumbnail->getEndMarker().getPosition() == juce::Point<int> (490, 0)
                                      && thumbnail->getStartMarker().getPosition() == juce::Point<int> (140, 0); }));

    // The start marker past the left edge stores 0.
    drag (thumbnail->getStartMarker(), -200);
    EXPECT_DOUBLE_EQ (r.audioCue->getInPoint(), 0.0);
    EXPECT_TRUE (pumpUntil ([&] { return thumbnail->getStartMarker().getX() == -10; }));
}

TEST_F (AudioCueThumbnailTest, ThePositionMarkerFollowsThePlayingCueAndStopsWhenPausedAndAClickMovesIt)
{
    Rig r;
    r.audioCue->setAudioFile (r.dm(), r.writeFile ("ten", 1, 10.0).getFullPathName());
    auto thumbnail = shownThumbnail (r, 500, 140);
    auto& marker = thumbnail->getPositionMarker();
    EXPECT_EQ (marker.getX(), -10);

    r.audioCue->play();
    r.renderSeconds (1.0);
    EXPECT_TRUE (pumpUntil ([&] { return marker.getX() > 30; }));   // about 50 pixels a second
    const auto firstX = marker.getX();

    r.renderSeconds (1.0);
    EXPECT_TRUE (pumpUntil ([&] { return marker.getX() > firstX + 30; }));

    r.audioCue->pause();
    // The marker follows on its timer: it first catches up with where the cue paused.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    const auto pausedX = marker.getX();
    r.renderSeconds (1.0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);   // three ticks of the timer
    EXPECT_EQ (marker.getX(), pausedX);

    // A click moves the player to the time under the mouse.
    thumbnail->mouseDown (mouseEvent (*thumbnail, { 250, 60 }, { 250, 60 }));
    EXPECT_TRUE (pumpUntil ([&] { return ! r.audioCue->getPlayer()->isOpening(); }));   // read ahead from there first
    EXPECT_NEAR (r.audioCue->getPlayPosition(), 5.0, 1.0 / 44100.0);
    EXPECT_TRUE (pumpUntil ([&] { return marker.getX() == 240; }));
}

TEST_F (AudioCueThumbnailTest, WithoutAFileEveryMarkerSitsHalfAMarkerLeftOfTheArea)
{
    Rig r;
    r.audioCue->setAudioFile (r.dm(), r.temp.folder.getChildFile ("missing.wav").getFullPathName());
    AudioCueThumbnail thumbnail (r.audioCue, r.dm());
    thumbnail.setSize (500, 140);
    thumbnail.updateSource();

    EXPECT_EQ (thumbnail.getLength(), 0.0);

    for (auto* marker : { &thumbnail.getStartMarker(), &thumbnail.getEndMarker(), &thumbnail.getPositionMarker() })
        EXPECT_EQ (marker->getX(), -10);

    // A click on a cue whose file cannot be played changes nothing. With no length the
    // end lies at the left edge, so all of the empty waveform is shaded.
    thumbnail.mouseDown (mouseEvent (thumbnail, { 250, 60 }, { 250, 60 }));
    EXPECT_EQ (r.audioCue->getPlayPosition(), 0.0);
    EXPECT_EQ (paintAlone (thumbnail).getPixelAt (250, 60), background.overlaidWith (juce::Colour (0xb3000000)));
}

// One read of the file that comes back late (a busy disk, a slow share) leaves that read's
// part of the waveform flat: the waveform is not kept so, and is drawn right when shown again.
TEST_F (AudioCueThumbnailTest, AWaveformOneOfWhoseReadsCameBackLateIsDrawnRightWhenShownAgain)
{
    Rig r;
    r.audioCue->setAudioFile (r.dm(), r.writeFile ("late", 1, 10.0, sine (200.0, 0.8f)).getFullPathName());

    // Columns whose waveform is more than a line.
    const auto drawnColumns = [] (AudioCueThumbnail& t)
    {
        const auto image = paintAlone (t);
        int columns = 0;

        for (int x = 0; x < image.getWidth(); ++x)
        {
            int pixels = 0;

            for (int y = t.getArea().getY(); y < image.getHeight(); ++y)
                pixels += isWaveform (image.getPixelAt (x, y)) ? 1 : 0;

            columns += pixels > 10 ? 1 : 0;
        }

        return columns;
    };

    std::atomic<int> reads { 0 };
    std::atomic<bool> inside { false };
    AudioCueWaveformReader::ReadHook lateOnce = [&]
    {
        if (reads++ == 0)
        {
            inside = true;
            std::this_thread::sleep_for (std::chrono::milliseconds (AudioCueWaveformReader::readLimitMs + 100));
            inside = false;
        }
    };

    AudioCueWaveformReader::setFileReadHookForTests (&lateOnce);
    int flat = 0;

    {
        auto first = shownThumbnail (r, 500, 140);
        flat = 500 - drawnColumns (*first);
    }

    ASSERT_TRUE (TestWait::sleepUntil ([&] { return reads.load() > 0 && ! inside.load(); }));
    AudioCueWaveformReader::setFileReadHookForTests (nullptr);
    EXPECT_GT (flat, 25) << "the late read left no flat part";

    auto again = shownThumbnail (r, 500, 140);
    EXPECT_GT (drawnColumns (*again), 475);
}
