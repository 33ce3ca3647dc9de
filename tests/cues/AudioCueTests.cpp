#include "cues/AudioCueTestFiles.h"

using namespace AudioCueTestFiles;

TEST (AudioCue, IsNamedAfterItsFileWhicheverSeparatorThePathUses)
{
    struct Case { const char* path; const char* name; };
    for (auto c : { Case { "C:\\Sounds\\Intro.wav", "Intro" }, Case { "C:\\My.Folder\\Intro", "Intro" },
                    Case { "Intro.wav", "Intro" }, Case { "/home/show/Sounds/Intro.wav", "Intro" },
                    Case { "/home/my.show/Intro", "Intro" }, Case { "/home/show/Intro.take.2.aiff", "Intro.take.2" },
                    Case { "", "" } })
    {
        SCOPED_TRACE (c.path);
        EXPECT_EQ (AudioCue::nameFromPath (c.path), juce::String (c.name));
    }

    AudioCue cue;
    cue.setAudioFile (static_cast<AudioCueEngine*> (nullptr), "/home/show/Sounds/Intro.wav");
    EXPECT_EQ (cue.getName(), "Intro");
    EXPECT_EQ (cue.getAudioFileName(), "/home/show/Sounds/Intro.wav");
}

TEST (AudioCue, DurationAndEndTimeStayWithinTheFile)
{
    struct Case { double in, out; juce::int64 duration; double end; };
    TempFolder temp;
    auto file = write (temp.folder, "ten", Kind::wav, 1, 1000.0, 10000);   // 10 s

    for (auto c : { Case { 2.0, 0.0, 8000, 10.0 }, Case { 2.0, 12.0, 8000, 10.0 }, Case { 2.0, 5.5, 3500, 5.5 },
                    Case { 0.0, 0.0, 10000, 10.0 } })
    {
        SCOPED_TRACE (juce::String (c.in) + " to " + juce::String (c.out));
        EngineRig rig;
        auto cue = std::make_unique<AudioCue>();
        cue->setInPoint (c.in);
        cue->setOutPoint (c.out);
        cue->setAudioFile (&rig.engine, file.getFullPathName());

        EXPECT_EQ (cue->getDuration(), c.duration);
        EXPECT_EQ (cue->getStoredDuration(), c.duration);
        EXPECT_DOUBLE_EQ (cue->getEndTimeSeconds(), c.end);
    }

    // Without a player the stored duration stands.
    AudioCue unbound;
    unbound.setOutPoint (0.0);
    juce::ValueTree tree ("QVCue");
    tree.setProperty ("AudioFileDuration", 4200, nullptr);
    unbound.loadFromTree (tree);
    EXPECT_EQ (unbound.getDuration(), 4200);
    EXPECT_DOUBLE_EQ (unbound.getEndTimeSeconds(), 4.2);
}

TEST (AudioCue, ANegativeInPointIsRefusedBothBySetterAndByLoad)
{
    AudioCue cue;
    cue.setInPoint (-1.0);
    EXPECT_EQ (cue.getInPoint(), 0.0);

    juce::ValueTree tree ("QVCue");
    tree.setProperty ("AudioInPoint", -1.0, nullptr);
    AudioCue loaded;
    loaded.loadFromTree (tree);
    EXPECT_EQ (loaded.getInPoint(), 0.0);
}

TEST (AudioCue, SavedAndLoadedItKeepsFilePointsFlagsAndAllNineLevels)
{
    AudioCue cue;
    cue.setAudioFile (static_cast<AudioCueEngine*> (nullptr), "/show/Sounds/Thunder.flac");
    cue.setInPoint (1.25);
    cue.setOutPoint (7.5);
    cue.setLooping (true);
    cue.setStopOthers (true);
    cue.getLevelMatrix().setMasterLevel (0.75, false);

    for (int i = 0; i < 8; ++i)
        cue.getLevelMatrix().setChannelLevel (i, 0.125 * i, false);

    juce::ValueTree tree ("QVCue");
    cue.saveToTree (tree);
    EXPECT_EQ (tree.getProperty ("AudioFileName").toString(), "/show/Sounds/Thunder.flac");
    const auto levels = tree.getChildWithName ("AudioCueLevels");
    ASSERT_TRUE (levels.isValid());
    EXPECT_EQ (tree.indexOf (levels), tree.getNumChildren() - 1);
    EXPECT_EQ ((double) levels.getProperty ("MasterLevel"), 0.75);
    EXPECT_EQ ((double) levels.getProperty ("ChMaster7"), 0.875);

    AudioCue loaded;
    loaded.loadFromTree (tree);
    EXPECT_EQ (loaded.getAudioFileName(), "/show/Sounds/Thunder.flac");
    EXPECT_EQ (loaded.getInPoint(), 1.25);
    EXPECT_EQ (loaded.getOutPoint(), 7.5);
    EXPECT_TRUE (loaded.isLooping());
    EXPECT_TRUE (loaded.getStopOthers());
    EXPECT_EQ (loaded.getStoredDuration(), cue.getStoredDuration());
    EXPECT_EQ (loaded.getPlayer(), nullptr);
    EXPECT_EQ (loaded.getLevelMatrix().getMasterLevel(), 0.75);

    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (loaded.getLevelMatrix().getChannelLevel (i), (float) (0.125 * i)) << i;
        EXPECT_EQ (loaded.getLevelMatrix().getChannelGain (i), (float) (0.75 * 0.125 * i)) << i;
    }

    // A tree without levels leaves them at 1.
    AudioCue plain;
    plain.loadFromTree (juce::ValueTree ("QVCue"));
    EXPECT_EQ (plain.getLevelMatrix().getMasterLevel(), 1.0);
    EXPECT_EQ (plain.getLevelMatrix().getChannelLevel (7), 1.0f);
}

TEST (AudioCueLevelMatrix, HasEightOutputsAndNothingBeyond)
{
    AudioCueLevelMatrix levels;
    EXPECT_EQ (levels.getNumChannelLevels(), 8);

    for (int i : { -1, 8, 9, 100 })
    {
        SCOPED_TRACE (i);
        levels.setChannelLevel (i, 0.5, false);
        EXPECT_EQ (levels.getChannelLevel (i), 0.0f);
        EXPECT_EQ (levels.getChannelGain (i), 0.0f);
    }

    EXPECT_EQ (levels.getNumChannelLevels(), 8);

    juce::ValueTree invalid;
    levels.saveToTree (invalid);
    EXPECT_FALSE (invalid.isValid());
}
