// Pictures of an audio cue's "Source" and "Levels" pages in the editor area, with a real
// sound file loaded and playing, for build/artifacts/. Needs a display (Xvfb).

#include "cueui/AudioCuePageRig.h"

#include "cueui/AudioCueLevelsEditor.h"
#include "cueui/AudioCueSourceEditor.h"
#include "cueui/CueEditorArea.h"
#include "cueui/CueEditorBase.h"
#include "ui/CorvaneLook.h"

using namespace AudioCuePageRig;

namespace
{
    using AudioCuePageScreenshots = ModelTestRig::SettingsFolderTest;

    /** A tone that swells and fades in bars, louder on the left: something to look at. */
    float phrase (int channel, juce::int64 frame)
    {
        const auto t = (double) frame / 44100.0;
        const auto bar = std::fmod (t, 2.0);
        const auto envelope = bar < 0.1 ? bar / 0.1 : std::exp (-(bar - 0.1) * 1.6);
        const auto tone = std::sin (juce::MathConstants<double>::twoPi * 220.0 * t)
                        + 0.4 * std::sin (juce::MathConstants<double>::twoPi * 331.0 * t);
        return (float) (envelope * tone * (channel == 0 ? 0.6 : 0.45));
    }
}

TEST_F (AudioCuePageScreenshots, TheSourceAndLevelsPagesOfAPlayingCue)
{
    CorvaneLook look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    {
        Rig r;
        const auto file = r.writeFile ("Opening Theme", 2, 12.0, phrase);
        r.audioCue->setAudioFile (r.dm(), file.getFullPathName());
        r.audioCue->setLooping (true);
        auto& matrix = r.audioCue->getLevelMatrix();
        matrix.setMasterLevel (0.8, false);
        matrix.setChannelLevel (2, 0.5, false);
        matrix.setChannelLevel (3, 0.5, false);
        matrix.setChannelLevel (6, 0.0, false);
        matrix.setChannelLevel (7, 0.0, false);

        CueEditorArea area (r.dm());
        area.setSize (640, 400);
        area.selectedCuesChanged ({ r.audioCue });
        auto* editor = area.getEditor();
        ASSERT_NE (editor, nullptr);
        ASSERT_EQ (editor->getNumTabs(), 3);
        EXPECT_EQ (editor->getTabNames(), juce::StringArray ({ "Source", "Levels", "Cue" }));
        auto* source = dynamic_cast<AudioCueSourceEditor*> (editor->getTabContentComponent (0));
        ASSERT_NE (source, nullptr);
        ASSERT_NE (dynamic_cast<AudioCueLevelsEditor*> (editor->getTabContentComponent (1)), nullptr);

        // The points as a user types them, once the file's length is known.
        EngineRig::waitForFile (*r.audioCue);
        typeIntoField (source->getStartField(), "00:01:50");
        typeIntoField (source->getEndField(), "10.5");
        EXPECT_DOUBLE_EQ (r.audioCue->getInPoint(), 1.5);
        EXPECT_DOUBLE_EQ (r.audioCue->getOutPoint(), 10.5);

        r.audioCue->play();
        r.renderSeconds (3.2);
        ASSERT_TRUE (pumpUntil ([&] { return source->getThumbnail().getThumbnail().isFullyLoaded()
                                          && source->getThumbnail().getPositionMarker().getX() > 150; }, 20000));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        EXPECT_TRUE (find<juce::Button> (*source, "playStopButton")->getToggleState());

        editor->setCurrentTabIndex (0);
        EXPECT_TRUE (writeArtifactPng (area, "audio-cue-source-page.png"));

        // A time being typed over the end time, before Return.
        typeIntoField (source->getEndField(), "00:10:25", false);
        EXPECT_TRUE (writeArtifactPng (area, "audio-cue-source-page-typing.png"));
        source->getEndField().hideEditor (true);

        editor->setCurrentTabIndex (1);
        EXPECT_TRUE (writeArtifactPng (area, "audio-cue-levels-page.png"));
        EXPECT_TRUE (r.audioCue->isPlayerActive());
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
