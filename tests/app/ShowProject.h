#pragma once

// The show the end-to-end test plays in the real program and the show benchmark times:
// made through the program's own model, as a user builds it.
//
// Rig: "Audio Cues" 1-2 -> chain "Cue Bus" (test gain plug-in "Bus Gain") -> device
// outputs 1-2; the test params plug-in "Pad" in the graph, unconnected; a MIDI input
// node on "Loopback A" and an output node on "Loopback B"; an OSC controller.
// Snapshots: global "Start" (the rig as made) and "Scene" (the same but Bus Gain's
// Param 5 at 0.75 instead of 0.5); the pad's "Bright" (Param 0 0.9, Param 1 0.6).
// List 1 "Show": cue 1 "Show" (MIDI trigger: note 60 on channel 1), a group of
//   1.1 the sound file, 1.2 "Scene", 1.3 "Bright" on the pad over 1 s (100 ms pre-wait),
//   1.4 Cue Bus to half over 1 s (500 ms pre-wait), 1.5 tempo 140 in 3/4 (100 ms pre-wait),
//   1.6 controller 7 = 100 on channel 2 out of "Loopback B";
//   cue 2 "Reset": "Start", Cue Bus to unity, tempo 120, arms list 2, makes "Show" next.
// List 2 "Control": cue 1 "Go Show", arming list 1 and firing its "Show".
// MIDI Show Control on, device id 1; list 1 armed.

#include <juce_audio_formats/juce_audio_formats.h>

#include "app/DataModule.h"
#include "app/TestHook.h"
#include "controllers/ControllerManager.h"
#include "controllers/OSCcontroller.h"
#include "cues/AudioCue.h"
#include "cues/AudioCueEngine.h"
#include "cues/CueControlCue.h"
#include "cues/CueFactory.h"
#include "cues/CueList.h"
#include "cues/CueListManager.h"
#include "cues/GainChangeCue.h"
#include "cues/GlobalSnapshotCue.h"
#include "cues/MidiSendCue.h"
#include "cues/PluginSnapshotCue.h"
#include "cues/TempoChangeCue.h"
#include "engine/AudioCore.h"
#include "engine/ChainManager.h"
#include "engine/GraphProcessor.h"
#include "engine/LoopbackMidiPortLayer.h"
#include "engine/MidiHandler.h"
#include "engine/PluginContainer.h"
#include "engine/ProcessorChain.h"
#include "engine/Router.h"
#include "snapshots/GlobalSnapshotList.h"

namespace ShowProject
{
    constexpr double soundRate = 48000.0;
    constexpr int soundFrames = 120000;     // 2.5 s
    // The end-to-end show test's sound: room after the gain fade for ticks that come late.
    constexpr int longSoundFrames = 192000;     // 4 s

    /** Noise that never comes near silence, so the first sound is easy to find: every
        sample between 0.1 and 0.4 in size, its sign random, on 16 bits. */
    inline juce::File writeSound (const juce::File& folder, int frames = soundFrames)
    {
        auto file = folder.getChildFile ("show.wav");
        file.deleteFile();
        juce::AudioBuffer<float> buffer (2, frames);
        juce::Random random (57);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
            {
                const auto size = 0.1f + 0.3f * random.nextFloat();
                buffer.setSample (c, i, (float) juce::roundToInt ((random.nextBool() ? size : -size) * 32768.0f) / 32768.0f);
            }

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file),
                                                                              soundRate, 2, 16, {}, 0));
        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (buffer, 0, frames))
            return {};

        return file;
    }

    /** The loopback ports "Loopback A" and "Loopback B" build() needs, for the rig's
        lifetime: installed before it, so that its devices open them, and removed after it. */
    struct LoopbackPorts
    {
        LoopbackPorts()
        {
            layer.setInputNames ({ TestHook::triggerPortName, TestHook::sendPortName });
            layer.setOutputNames ({ TestHook::triggerPortName, TestHook::sendPortName });
            MidiPortLayer::install (&layer);
        }

        ~LoopbackPorts()    { MidiPortLayer::install (nullptr); }

        LoopbackMidiPortLayer layer;
    };

    /** What build() made, for the caller to fire and look at. */
    struct Show
    {
        CueList* showList = nullptr;
        CueList* controlList = nullptr;
        CueGroup* show = nullptr;
        CueGroup* reset = nullptr;
        CueGroup* goShow = nullptr;
        ProcessorChain* bus = nullptr;
        PluginContainer* busGain = nullptr;
        PluginContainer* pad = nullptr;
    };

    namespace Detail
    {
        template <typename Kind>
        Kind* add (CueGroup& group, const juce::String& number, int typeId)
        {
            auto* added = dynamic_cast<Kind*> (group.addSubCue (CueFactory::createCue (typeId), -1, false));

            if (added != nullptr)
                added->setNumber (number);

            return added;
        }

        inline juce::AudioProcessorParameter& parameter (PluginContainer& p, int index)
        {
            return *p.getPlugin()->getParameters()[index];
        }
    }

    /** Builds the rig and the show into a model whose device is open and whose MIDI port
        layer has "Loopback A" and "Loopback B". Empty text when it worked, else what
        failed. An OSC port of 0 leaves the controller's port unset. */
    inline juce::String build (DataModule& dm, const juce::File& sound, const juce::PluginDescription& gain,
                               const juce::PluginDescription& params, int oscPort, Show& made)
    {
        using Detail::add;
        using Detail::parameter;

       #define SHOW_REQUIRE(condition) if (! (condition)) return juce::String ("failed: ") + #condition

        if (dm.getGlobalSnapshotList() == nullptr)
            dm.createGlobalSnapshotList (nullptr);

        auto& core = *dm.getAudioCore();

        // MIDI: triggers come in on "Loopback A", the send cue goes out of "Loopback B".
        auto& midi = dm.getMidiHandler();
        midi.removeAllInputDevices();
        midi.removeAllOutputDevices();
        auto* midiIn = midi.addInputDevice (midi.findInputPortIndex (TestHook::triggerPortName), 0, {}, true);
        auto* midiOut = midi.addOutputDevice (midi.findOutputPortIndex (TestHook::sendPortName), 0, {}, true);
        SHOW_REQUIRE (midiIn != nullptr && midiOut != nullptr);

        auto& router = core.getRouter();
        auto* bus = made.bus = core.getChainManager().createChain ("Cue Bus");
        SHOW_REQUIRE (bus != nullptr);
        auto* busGain = made.busGain = dm.loadPlugin (gain, 0, false, bus);
        SHOW_REQUIRE (busGain != nullptr);
        bus->insertProcessor (std::unique_ptr<QvProcessorBase> (busGain), -1);
        busGain->setName ("Bus Gain", true);

        auto* pad = made.pad = dm.loadPlugin (params, 0, true, nullptr);
        SHOW_REQUIRE (pad != nullptr);
        pad->setName ("Pad", true);

        for (int c = 0; c < 2; ++c)
        {
            router.disconnectInput (2, c, false);
            router.disconnectInput (bus->getId(), c, false);
            router.disconnectOutput (AudioCueEngine::nodeId, c, true, false);
            router.disconnectOutput (bus->getId(), c, true, false);
            router.disconnectOutput (pad->getId(), c, true, false);
            SHOW_REQUIRE (router.setConnection (AudioCueEngine::nodeId, bus->getId(), c, c, false));
            SHOW_REQUIRE (router.setConnection (bus->getId(), 2, c, c, true));
        }

        parameter (*pad, 0).setValueNotifyingHost (0.9f);
        parameter (*pad, 1).setValueNotifyingHost (0.6f);
        juce::String brightName ("Bright");
        pad->getSnapshotList().createSnapshot (brightName);
        auto* bright = pad->getSnapshotList().getActiveSnapshot();
        SHOW_REQUIRE (bright != nullptr);
        parameter (*pad, 0).setValueNotifyingHost (0.0f);
        parameter (*pad, 1).setValueNotifyingHost (0.0f);
        core.getGraphProcessor().setTempoAndTimeSignature (120.0, 4, 4);

        auto& globals = *dm.getGlobalSnapshotList();
        globals.createSnapshot ("Start");
        auto* start = globals.getActiveSnapshot();
        parameter (*busGain, 5).setValueNotifyingHost (0.75f);
        globals.createSnapshot ("Scene");
        auto* scene = globals.getActiveSnapshot();
        parameter (*busGain, 5).setValueNotifyingHost (0.5f);
        SHOW_REQUIRE (start != nullptr && scene != nullptr && start != scene);

        auto& controllers = *dm.getControllerManagerObject();
        auto* osc = dynamic_cast<OSCcontroller*> (controllers.addController (std::make_unique<OSCcontroller> (controllers)));
        SHOW_REQUIRE (osc != nullptr);
        osc->setName ("Show Remote");

        if (oscPort > 0)
        {
            SHOW_REQUIRE (osc->setInPort (oscPort));
        }

        auto& cues = *dm.getCueListManager();
        auto* showList = made.showList = cues.addNewCueList();
        auto* controlList = made.controlList = cues.addNewCueList();
        SHOW_REQUIRE (showList != nullptr && controlList != nullptr);
        showList->setName ("Show");
        showList->setListNumber ("1");
        controlList->setName ("Control");
        controlList->setListNumber ("2");
        cues.setMidiShowControl (true, 1);

        for (auto* list : { showList, controlList })
            list->setMidiTriggerDevice ((int) midiIn->getId());

        auto* show = made.show = add<CueGroup> (*showList, "1", CueFactory::group);
        SHOW_REQUIRE (show != nullptr);
        show->setName ("Show");
        show->getMidiTrigger().setMessage (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
        show->setMidiTriggerActive (true);

        auto* audio = add<AudioCue> (*show, "1.1", CueFactory::audioCue);
        SHOW_REQUIRE (audio != nullptr);
        audio->setAudioFile (&dm, sound.getFullPathName());

        auto* sceneCue = add<GlobalSnapshotCue> (*show, "1.2", CueFactory::globalSnapshotCue);
        SHOW_REQUIRE (sceneCue != nullptr);
        sceneCue->setGlobalSnapshot (scene);

        auto* brightCue = add<PluginSnapshotCue> (*show, "1.3", CueFactory::pluginSnapshotCue);
        SHOW_REQUIRE (brightCue != nullptr);
        brightCue->setProcessor (pad);
        brightCue->setSnapshot (bright);
        brightCue->setFadeTime (1000);
        brightCue->setPreWait (100);        // after the scene's recall, which also sets the pad

        auto* fade = add<GainChangeCue> (*show, "1.4", CueFactory::gainChangeCue);
        SHOW_REQUIRE (fade != nullptr);
        fade->setProcessor (bus);
        fade->setInputGain (1.0f);
        fade->setOutputGain (0.5f);
        fade->setFadeTime (1000);
        fade->setPreWait (500);

        auto* tempo = add<TempoChangeCue> (*show, "1.5", CueFactory::tempoChangeCue);
        SHOW_REQUIRE (tempo != nullptr);
        tempo->setTempo (140.0f);
        tempo->setTimeSigUpper (3);
        tempo->setTimeSigLower (4);
        tempo->setPreWait (100);

        auto* send = add<MidiSendCue> (*show, "1.6", CueFactory::midiSendCue);
        SHOW_REQUIRE (send != nullptr);
        send->setOutputId ((int) midiOut->getId());
        send->setMidiData (juce::MidiMessage::controllerEvent (2, 7, 100));

        auto* reset = made.reset = add<CueGroup> (*showList, "2", CueFactory::group);
        SHOW_REQUIRE (reset != nullptr);
        reset->setName ("Reset");

        auto* startCue = add<GlobalSnapshotCue> (*reset, "2.1", CueFactory::globalSnapshotCue);
        SHOW_REQUIRE (startCue != nullptr);
        startCue->setGlobalSnapshot (start);

        auto* unity = add<GainChangeCue> (*reset, "2.2", CueFactory::gainChangeCue);
        SHOW_REQUIRE (unity != nullptr);
        unity->setProcessor (bus);
        unity->setInputGain (1.0f);
        unity->setOutputGain (1.0f);
        unity->setPreWait (50);

        auto* slow = add<TempoChangeCue> (*reset, "2.3", CueFactory::tempoChangeCue);
        SHOW_REQUIRE (slow != nullptr);
        slow->setTempo (120.0f);
        slow->setPreWait (50);

        auto* handOver = add<CueControlCue> (*reset, "2.4", CueFactory::cueControlCue);
        SHOW_REQUIRE (handOver != nullptr);
        handOver->setControlAction (CueControlCue::armList);
        handOver->setExternalListId (controlList->getUid());

        auto* backToShow = add<CueControlCue> (*reset, "2.5", CueFactory::cueControlCue);
        SHOW_REQUIRE (backToShow != nullptr);
        backToShow->setControlAction (CueControlCue::setNextCue);
        backToShow->setExternalListId (showList->getUid());
        backToShow->setExternalCueId (show->getUid());

        auto* goShow = made.goShow = add<CueGroup> (*controlList, "1", CueFactory::group);
        SHOW_REQUIRE (goShow != nullptr);
        goShow->setName ("Go Show");

        auto* arm = add<CueControlCue> (*goShow, "1.1", CueFactory::cueControlCue);
        SHOW_REQUIRE (arm != nullptr);
        arm->setControlAction (CueControlCue::armList);
        arm->setExternalListId (showList->getUid());

        auto* fire = add<CueControlCue> (*goShow, "1.2", CueFactory::cueControlCue);
        SHOW_REQUIRE (fire != nullptr);
        fire->setControlAction (CueControlCue::fireCue);
        fire->setExternalListId (showList->getUid());
        fire->setExternalCueId (show->getUid());

        showList->setNextCue (show);
        cues.setListArmed (showList, true);

       #undef SHOW_REQUIRE
        return {};
    }
}
