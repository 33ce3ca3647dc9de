// Pictures of the cue editor for build/artifacts/: an audio cue selected in the editor
// area, a cue's MIDI trigger editor with a learned note and the MIDI message editor on a
// controller. Needs a display (Xvfb).

#include "common/ArtifactPng.h"
#include "app/ModelTestRig.h"

#include "cues/CueFactory.h"
#include "cues/CueList.h"
#include "cueui/CueEditorArea.h"
#include "cueui/CueEditorBase.h"
#include "cueui/CueMidiTriggerEditor.h"
#include "ui/CorvaneLook.h"

namespace
{
    using CueEditorScreenshots = ModelTestRig::SettingsFolderTest;
}

TEST_F (CueEditorScreenshots, AnAudioCueInTheEditorAreaATriggerAndAMessage)
{
    CorvaneLook look;
    // JUCE keeps just a pointer to the default look, so the local object has to stay alive until
    // the default is reset at the end.
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    {
        // The inner block destroys the components and the rig before the default look is taken
        // back.
        ModelTestRig::RigBase<ModelTestRig::BasicPrompts> rig (false);
        CueList list (rig.dm.get());
        list.setMidiTriggerDevice (7);
        auto* audio = list.addSubCue (CueFactory::createCue (CueFactory::audioCue), -1, false);
        audio->setNumber ("3");
        audio->setMidiTriggerActive (true);
        audio->getMidiTrigger().setMessage (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100));

        CueEditorArea area (rig.dm.get());
        area.setSize (640, 300);
        area.selectedCuesChanged ({ audio });
        ASSERT_NE (area.getEditor(), nullptr);
        // Tab 1 of an audio cue is "Levels".
        area.getEditor()->setCurrentTabIndex (1);
        EXPECT_TRUE (writeArtifactPng (area, "cue-editor-area.png"));

        CueMidiTriggerEditor trigger (rig.dm.get(), audio);
        trigger.setBounds (0, 0, 320, 100);
        // A plain dark backdrop in the colour of the editor area, for editors drawn outside of it.
        struct Dark : juce::Component { void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff3b3b3b)); } } dark;
        dark.setSize (320, 100);
        dark.addAndMakeVisible (trigger);
        EXPECT_TRUE (writeArtifactPng (dark, "cue-trigger-editor.png"));

        // Controller 7 on channel 10 with the value 100.
        auto controller = juce::MidiMessage::controllerEvent (10, 7, 100);
        MidiMessageEditor messageEditor;
        messageEditor.setMessage (&controller);
        messageEditor.setBounds (0, 0, 300, 150);
        dark.setSize (300, 150);
        // The backdrop is used again, so the trigger editor has to leave it or it would show in
        // the next picture.
        dark.removeChildComponent (&trigger);
        dark.addAndMakeVisible (messageEditor);
        EXPECT_TRUE (writeArtifactPng (dark, "cue-midi-message-editor.png"));
    }

    // Must come before the look goes out of scope, or later tests would draw with a destroyed
    // object.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
