#pragma once

// What the audio cue page tests share: a data module whose prompts answer the file
// chooser, a cue list holding one audio cue, sound files written to disk, and blocks of
// the graph node 159 ("Audio Cues") rendered as a device would.

#include "common/ArtifactPng.h"
#include "app/ModelTestRig.h"
#include "cues/AudioCueTestFiles.h"

#include "cues/AudioCue.h"
#include "cues/AudioCueEngine.h"
#include "cues/CueList.h"

#include <cmath>

namespace AudioCuePageRig
{
    using namespace AudioCueTestFiles;

    /** Answers the file chooser with a file (none: cancelled), keeping what it was asked. */
    struct ChooserPrompts : ModelTestRig::BasicPrompts
    {
        juce::File chooseFileToOpen (const juce::String& title, const juce::File& initialLocation,
                                     const juce::String& patterns) override
        {
            asked.add (title + "|" + initialLocation.getFullPathName() + "|" + patterns);
            return answer;
        }

        juce::File answer;
        juce::StringArray asked;
    };

    /** A plain sine of the frequency and amplitude on every channel. */
    inline SampleFunction sine (double frequency, float amplitude, double sampleRate = 44100.0)
    {
        return [=] (int, juce::int64 frame)
        {
            return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * (double) frame / sampleRate);
        };
    }

    /** Full-scale steps of the amplitude, up and down every 50 frames. */
    inline SampleFunction square (float amplitude)
    {
        return [=] (int, juce::int64 frame) { return (frame / 50) % 2 == 0 ? amplitude : -amplitude; };
    }

    struct Rig
    {
        /** No stored device is opened: the test renders node 159 itself, at 44.1 kHz. */
        Rig() : rig (true)
        {
            EXPECT_EQ (rig.core().getCurrentAudioDevice(), nullptr);
            engine().prepareToPlay (44100.0, 512);
            audioCue = dynamic_cast<AudioCue*> (list.addSubCue (std::make_unique<AudioCue>(), -1, false));
        }

        DataModule* dm() const                  { return rig.dm.get(); }
        ChooserPrompts& prompts()               { return rig.prompts; }

        /** The graph's node 159. */
        AudioCueEngine& engine() const
        {
            auto* node = rig.router().getNodeForId (AudioCueEngine::nodeId);
            return *dynamic_cast<AudioCueEngine*> (node->getProcessor());
        }

        juce::File writeFile (const juce::String& name, int numChannels, double seconds,
                              const SampleFunction& sample = dcLevel)
        {
            return write (temp.folder, name, Kind::wav, numChannels, 44100.0, (juce::int64) (seconds * 44100.0), sample);
        }

        /** Renders one block of node 159 once every player has read ahead enough for it. */
        juce::AudioBuffer<float> renderBlock (int numFrames = 512)
        {
            auto& e = engine();
            EXPECT_TRUE (TestWait::pumpUntil ([&]
            {
                for (int i = 0; i < AudioCueEngine::numPlayers; ++i)
                    if (! e.getPlayer (i).isReadAheadReady (numFrames))
                        return false;

                return true;
            }));

            juce::AudioBuffer<float> block (AudioCueEngine::numOutputs, numFrames);
            block.clear();
            juce::MidiBuffer midi;
            e.processBlock (block, midi);
            return block;
        }

        void renderSeconds (double seconds)
        {
            for (int done = 0; done < (int) (seconds * 44100.0); done += 512)
                renderBlock();
        }

        ModelTestRig::RigBase<ChooserPrompts> rig;
        TempFolder temp;
        CueList list { rig.dm.get() };
        AudioCue* audioCue = nullptr;
    };

    /** The first component below the parent with that name. */
    template <typename Type = juce::Component>
    Type* find (juce::Component& parent, const juce::String& name)
    {
        for (auto* child : parent.getChildren())
        {
            if (child->getName() == name)
                if (auto* typed = dynamic_cast<Type*> (child))
                    return typed;

            if (auto* below = find<Type> (*child, name))
                return below;
        }

        return nullptr;
    }

    /** Opens a field's editor as a click does and types the text; with Return (sent as
        the key is) the field takes it, and its editor closes. */
    inline void typeIntoField (juce::Label& field, const juce::String& text, bool pressReturn = true)
    {
        field.showEditor();
        auto* typing = field.getCurrentTextEditor();
        ASSERT_NE (typing, nullptr);
        typing->setText (text, true);

        if (! pressReturn)
            return;

        typing->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        // The editor tells of Return by a message of its own.
        EXPECT_TRUE (pumpUntil ([&] { return field.getCurrentTextEditor() == nullptr; }));
    }

    /** A mouse event on the component at a point, pressed at another. */
    inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<int> position,
                                        juce::Point<int> downPosition, int numClicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(),
                                 juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                                 juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                                 &component, &component, now, downPosition.toFloat(), now, numClicks,
                                 position != downPosition);
    }
}
