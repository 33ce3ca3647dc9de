/*
 * Drives five cues from the message thread while a second thread renders the same engine, then
 * listens to what is left. A loop of 400 steps rotates through file changes, plays, seeks, pauses,
 * stops and level changes. The second thread is joined before the rig renders, so processBlock
 * runs on one thread at a time.
 */
#include "cues/AudioCueTestFiles.h"

#include <thread>

using namespace AudioCueTestFiles;

// Re-firing, moving and giving cues files of other channel counts while a device
// thread renders: each hand-over must leave the device thread a whole stream (run
// under ThreadSanitizer by test.sh --tsan), and what is heard afterwards is right.
TEST (AudioCueStress, RefiresAndNewFilesWhileTheDeviceThreadPlaysLeaveTheRightSound)
{
    // Declared before the rig and the cues, so it is destroyed after them and the files outlive
    // the engine.
    TempFolder temp;
    const juce::File files[] = {
        write (temp.folder, "mono", Kind::wav, 1, 44100.0, 30000),
        write (temp.folder, "stereo", Kind::wav, 2, 44100.0, 30000),
        write (temp.folder, "eight", Kind::wav, 8, 44100.0, 30000),
        write (temp.folder, "resampled", Kind::flac, 2, 48000.0, 30000),
    };

    EngineRig rig (44100.0, 64);
    auto switching = rig.cueFor (files[0]);
    std::vector<std::unique_ptr<AudioCue>> others;

    for (int i = 0; i < 4; ++i)
    {
        others.push_back (rig.cueFor (files[i]));
        others.back()->setLooping (i % 2 == 0);
    }

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };

    std::thread device ([&]
    {
        juce::AudioBuffer<float> block (AudioCueEngine::numOutputs, 64);
        juce::MidiBuffer midi;

        while (running.load())
        {
            block.clear();
            rig.engine.processBlock (block, midi);
            ++blocks;
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });

    juce::Random random (48);

    for (int i = 0; i < 400; ++i)
    {
        auto& other = *others[(size_t) (i % 4)];

        switch (i % 6)
        {
            // Steps 0, 6, 12 and 18 give the mono, stereo, eight-channel and resampled file, and
            // step 24 starts over.
            case 0:  switching->setAudioFile (&rig.engine, files[(i / 6) % 4].getFullPathName()); break;
            case 1:  rig.engine.playCue (*switching); break;
            // Below 0.6 s, so inside the shortest file: 30000 frames at 48000 Hz last 0.625 s.
            case 2:  switching->setPlayPosition (random.nextDouble() * 0.6); break;
            case 3:  rig.engine.playCue (other); break;
            case 4:  if (i % 24 == 4) rig.engine.stopAll(); else other.pause(); break;
            default: other.getLevelMatrix().setMasterLevel (random.nextDouble(), false); break;
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    // The device thread has rendered through the changes.
    EXPECT_TRUE (TestWait::pumpUntil ([&] { return blocks.load() > 400; }, 20000));
    // The wait above is an EXPECT, not an ASSERT: returning early would destroy a joinable
    // std::thread, which ends the whole process.
    running = false;
    device.join();

    rig.engine.stopAll();
    rig.render (128);

    switching->setAudioFile (&rig.engine, files[2].getFullPathName());
    rig.engine.playCue (*switching);
    const auto out = rig.render (1024);

    // Where each channel's sound begins says whether it came late or never came.
    const auto firstSound = [&] (int ch)
    {
        for (int i = 0; i < out.getNumSamples(); ++i)
            if (out.getSample (ch, i) != 0.0f)
                return juce::String (i);

        return juce::String ("none in " + juce::String (out.getNumSamples()) + " samples");
    };

    // Sample 700 lies in the eleventh block of 64. The steps changed levels only on the other
    // cues, so channel 0 must give 0.1 and channel 7 must give 0.8, at full gain.
    for (int ch = 0; ch < 8; ++ch)
        EXPECT_FLOAT_EQ (out.getSample (ch, 700), dcLevel (ch, 0)) << "channel " << ch << ", first sound at sample " << firstSound (ch)
                                                                   << (switching->isPlayerActive() ? ", its player active" : ", its player not active");

    EXPECT_TRUE (rig.prompts.warnings.isEmpty()) << rig.prompts.warnings.joinIntoString ("\n");
}
