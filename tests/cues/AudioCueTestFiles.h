#pragma once

// Sound files written for the audio-cue tests with the framework's own writers, and
// a player rig that renders blocks as a device would, waiting for the read-ahead.
// Files are opened off the message thread and handed back through it: the rig pumps
// the message loop while it waits.

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "common/TestWait.h"
#include "cues/AudioCue.h"
#include "cues/AudioCueEngine.h"
#include "cues/AudioCuePlayer.h"
#include "engine/UserPrompts.h"

#include <functional>
#include <memory>
#include <unistd.h>

namespace AudioCueTestFiles
{
    /** Sample of channel c at frame f. */
    using SampleFunction = std::function<float (int channel, juce::int64 frame)>;

    /** Channel k holds the level (k + 1) / 10 throughout. */
    inline float dcLevel (int channel, juce::int64)        { return (float) (channel + 1) / 10.0f; }

    /** Every frame different: the frame number scaled, plus the channel's level. */
    inline float ramp (int channel, juce::int64 frame)     { return (float) (frame % 4096) / 8192.0f + (float) channel / 16.0f; }

    enum class Kind { wav, aiff, flac, ogg };

    inline const char* extensionOf (Kind kind)
    {
        switch (kind)
        {
            case Kind::wav:  return ".wav";
            case Kind::aiff: return ".aiff";
            case Kind::flac: return ".flac";
            case Kind::ogg:  return ".ogg";
        }

        return "";
    }

    /** Writes a file with JUCE's writer of the kind; WAV as 32-bit float, so that what
        is read back is exactly what was written. */
    inline juce::File write (const juce::File& folder, const juce::String& name, Kind kind, int numChannels,
                             double sampleRate, juce::int64 numFrames, const SampleFunction& sample = dcLevel)
    {
        auto file = folder.getChildFile (name + extensionOf (kind));
        file.deleteFile();

        std::unique_ptr<juce::AudioFormat> format;
        int bits = 16;
        int quality = 0;

        switch (kind)
        {
            case Kind::wav:  format = std::make_unique<juce::WavAudioFormat>(); bits = 32; break;
            case Kind::aiff: format = std::make_unique<juce::AiffAudioFormat>(); bits = 24; break;
            case Kind::flac: format = std::make_unique<juce::FlacAudioFormat>(); bits = 24; break;
            case Kind::ogg:  format = std::make_unique<juce::OggVorbisAudioFormat>(); bits = 16; quality = 8; break;
        }

        auto stream = std::make_unique<juce::FileOutputStream> (file);
        EXPECT_TRUE (stream->openedOk());
        std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels,
                                                                                  bits, {}, quality));
        EXPECT_NE (writer, nullptr) << file.getFullPathName();

        if (writer == nullptr)
            return file;

        stream.release();   // the writer owns it now

        juce::AudioBuffer<float> block (numChannels, 4096);

        for (juce::int64 done = 0; done < numFrames;)
        {
            const auto n = (int) juce::jmin ((juce::int64) block.getNumSamples(), numFrames - done);

            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < n; ++i)
                    block.setSample (c, i, sample (c, done + i));

            EXPECT_TRUE (writer->writeFromAudioSampleBuffer (block, 0, n));
            done += n;
        }

        return file;
    }

    /** Keeps "title|message" of every warning. */
    struct RecordingPrompts : UserPrompts
    {
        bool askRemoveChain (const juce::String&) override                      { return false; }
        bool editChainSettings (ChainSettingsValues&, bool) override            { return false; }
        void showWarning (const juce::String& title, const juce::String& message) override { warnings.add (title + "|" + message); }

        juce::StringArray warnings;
    };

    /** Runs the message loop until the condition holds (five seconds unless told). */
    inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 5000)
    {
        return TestWait::pumpUntil (condition, timeoutMs);
    }

    /** An engine outside any graph, prepared for a device rate and block size, whose
        blocks the test renders one after another. */
    struct EngineRig
    {
        explicit EngineRig (double rate = 44100.0, int block = 64) : sampleRate (rate), blockSize (block)
        {
            engine.setUserPrompts (&prompts);
            engine.prepareToPlay (sampleRate, blockSize);
        }

        ~EngineRig()
        {
            engine.setUserPrompts (nullptr);
        }

        /** Waits until every player has read ahead what it can, then renders one block. */
        void renderBlock (juce::AudioBuffer<float>& block)
        {
            EXPECT_TRUE (TestWait::pumpUntil ([&]
            {
                for (int i = 0; i < AudioCueEngine::numPlayers; ++i)
                    if (! engine.getPlayer (i).isReadAheadReady (blockSize))
                        return false;

                return true;
            }));

            block.clear();
            juce::MidiBuffer midi;
            engine.processBlock (block, midi);
        }

        /** Renders numFrames frames in blocks and returns them in one buffer. */
        juce::AudioBuffer<float> render (juce::int64 numFrames)
        {
            juce::AudioBuffer<float> all (AudioCueEngine::numOutputs, (int) numFrames);
            juce::AudioBuffer<float> block (AudioCueEngine::numOutputs, blockSize);

            for (int done = 0; done < numFrames; done += blockSize)
            {
                renderBlock (block);
                const auto n = juce::jmin (blockSize, (int) numFrames - done);

                for (int c = 0; c < all.getNumChannels(); ++c)
                    all.copyFrom (c, done, block, c, 0, n);
            }

            return all;
        }

        /** A cue on the file, with a player assigned, which has opened it (or failed to). */
        std::unique_ptr<AudioCue> cueFor (const juce::File& file)
        {
            auto cue = std::make_unique<AudioCue>();
            cue->setAudioFile (&engine, file.getFullPathName());
            waitForFile (*cue);
            return cue;
        }

        /** Until the cue's player is done opening its file. */
        static void waitForFile (const AudioCue& cue)
        {
            EXPECT_TRUE (TestWait::pumpUntil ([&] { return cue.getPlayer() == nullptr || ! cue.getPlayer()->isOpening(); }));
        }

        const double sampleRate;
        const int blockSize;
        RecordingPrompts prompts;
        AudioCueEngine engine { nullptr };
    };

    /** The folder of one test, deleted afterwards. */
    /** A folder of the test's own. Named after the process: test processes run side by
        side, and two that both found one name free would share the folder, and one would
        delete it under the other. */
    struct TempFolder
    {
        TempFolder() { folder.createDirectory(); }
        ~TempFolder() { folder.deleteRecursively(); }

        juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("corvane-audiocue-" + juce::String ((int) ::getpid()), "", false) };
    };

    /** The frames until the last one that is not silent on the channel, plus one. */
    inline int soundingLength (const juce::AudioBuffer<float>& buffer, int channel)
    {
        for (int i = buffer.getNumSamples(); --i >= 0;)
            if (buffer.getSample (channel, i) != 0.0f)
                return i + 1;

        return 0;
    }
}
