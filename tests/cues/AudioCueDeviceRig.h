#pragma once

// The "Audio Cues" node of a data module playing into the Virtual device, whose own
// thread plays the graph, and a recorder of what that thread wrote to the outputs: the
// audio-cue tests time sounds by the device's samples. Test files are ramps whose every
// frame differs, so the output shows on which sample each cue began and where in its
// file it is.

#include "cues/AudioCueTestFiles.h"

#include "app/ModelTestRig.h"
#include "cues/CueList.h"
#include "engine/VirtualAudioDeviceType.h"

#include <atomic>
#include <functional>

namespace AudioCueDeviceRig
{
    /** Frame k of the test files: exact in float, distinct, below full scale up to 3 s at 48 kHz. */
    inline float rampValue (juce::int64 frame)     { return (float) (frame + 1) / 262144.0f; }

    /** Keeps what the device thread wrote to the outputs, from when it was installed. */
    struct Recorder  : VirtualAudioDeviceType::Device::Tap
    {
        explicit Recorder (int capacityFrames) : frames (AudioCueEngine::numOutputs, capacityFrames)
        {
            frames.clear();
        }

        void fillInputs (float* const*, int, int) override {}

        void outputsRendered (const float* const* outputs, int numOutputs, int numSamples) override
        {
            const auto at = (int) written.load();
            const auto n = juce::jmin (numSamples, frames.getNumSamples() - at);

            for (int c = 0; c < juce::jmin (numOutputs, frames.getNumChannels()); ++c)
                if (n > 0)
                    frames.copyFrom (c, at, outputs[c], n);

            written.store (at + juce::jmax (0, n));
        }

        float at (int channel, juce::int64 frame) const   { return frames.getSample (channel, (int) frame); }

        juce::AudioBuffer<float> frames;
        std::atomic<juce::int64> written { 0 };
    };

    /** A data module on the Virtual 8-channel device at 48 kHz, the "Audio Cues" node
        wired to its eight outputs, and a recorder on them. */
    struct DeviceRig
    {
        explicit DeviceRig (int blockSize = 64)
        {
            rig.openVirtualDevice ("Virtual 8 Channels", 0, 8, blockSize);
            device = dynamic_cast<VirtualAudioDeviceType::Device*> (rig.core().getCurrentAudioDevice());
            rate = rig.core().getCurrentAudioDevice()->getCurrentSampleRate();
            constexpr juce::uint32 out = 2;   // the device's output node

            for (int c = 0; c < AudioCueEngine::numOutputs; ++c)
                rig.router().setConnection (AudioCueEngine::nodeId, out, c, c, false);

            if (device != nullptr)
                device->setTap (&recorder);
        }

        ~DeviceRig()
        {
            if (device != nullptr && rig.core().getCurrentAudioDevice() == device)
                device->setTap (nullptr);
        }

        AudioCueEngine& engine() const      { return *rig.dm->getAudioCueEngine(); }

        /** Ticks the list as the manager's timer does, every 50 ms, until the condition holds. */
        bool tickUntil (CueList& list, const std::function<bool()>& condition, int timeoutMs = 10000)
        {
            auto next = juce::Time::getMillisecondCounter();
            return TestWait::until (condition, timeoutMs, [&]
            {
                if (juce::Time::getMillisecondCounter() >= next)
                {
                    list.tick (nullptr);
                    next += 50;
                }

                juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
            });
        }

        /** Runs the message loop while the device plays on for a while. */
        void playOn (int ms)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
        }

        ModelTestRig::RigBase<ModelTestRig::BasicPrompts> rig { false };
        Recorder recorder { 48000 * 14 };
        VirtualAudioDeviceType::Device* device = nullptr;
        double rate = 48000.0;
    };

    /** An audio cue heard on one output only, at the given gain. */
    inline void routeTo (AudioCue& cue, int output, float gain)
    {
        for (int c = 0; c < AudioCueEngine::numOutputs; ++c)
            cue.getLevelMatrix().setChannelLevel (c, c == output ? gain : 0.0f, false);
    }

    /** The first frame from `from` on where the output holds the start of the ramp at the gain. */
    inline juce::int64 findStart (const Recorder& r, int channel, float gain, juce::int64 from)
    {
        for (auto f = from; f < r.written.load(); ++f)
            if (r.at (channel, f) == gain * rampValue (0))
                return f;

        return -1;
    }
}
