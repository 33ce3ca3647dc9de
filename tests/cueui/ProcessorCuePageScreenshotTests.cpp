// Pictures of the plug-in snapshot, routing, gain, processing state, cue control and
// MIDI mute pages for build/artifacts/, each in the editor area on a rig of chains and
// test plug-ins with a virtual stereo device. Needs a display (Xvfb).

#include "cueui/CuePageTestRig.h"

#include "cues/AudioRouteCue.h"
#include "cues/CueControlCue.h"
#include "cues/CueFactory.h"
#include "cues/CueList.h"
#include "cues/CueListManager.h"
#include "cues/GainChangeCue.h"
#include "cues/MidiMuteCue.h"
#include "cues/PluginSnapshotCue.h"
#include "cues/PluginStateCue.h"
#include "cueui/CueEditorArea.h"
#include "cueui/CueEditorBase.h"
#include "engine/PluginSnapshotList.h"
#include "ui/CorvaneLook.h"

using namespace CuePageTestRig;

#if CORVANE_HAVE_TEST_PLUGINS

// Wires up one rig of chains and plug-ins, fills a cue list with a cue of each processor kind,
// then selects them one after another in a single CueEditorArea and writes the area to a PNG. The
// cues are filled through their setters before the area exists, so the pictures show stored cue
// state rather than the result of clicks. Order matters: the connections must stand before the
// route cue stores its patch, and the snapshot must exist before the recall cue takes it.
TEST_F (PageTest, ScreenshotsOfTheProcessorCuePages)
{
    // Lives outside the inner block so that it outlasts the area and its components; JUCE keeps
    // only a pointer to the default look.
    CorvaneLook look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    {
        PageRig rig;
        rig.openVirtual ("Virtual Stereo", 2, 2);
        ASSERT_NE (rig.solo, nullptr);
        // Node 1 feeds keys, keys feeds pads and pads feeds node 2, on channels 0 and 1 each, so
        // pads has connections on both sides for the routing picture.
        ASSERT_TRUE (rig.router().setConnection (1, rig.keys->getId(), 0, 0, false));
        ASSERT_TRUE (rig.router().setConnection (1, rig.keys->getId(), 1, 1, false));
        ASSERT_TRUE (rig.router().setConnection (rig.keys->getId(), rig.pads->getId(), 0, 0, false));
        ASSERT_TRUE (rig.router().setConnection (rig.keys->getId(), rig.pads->getId(), 1, 1, false));
        ASSERT_TRUE (rig.router().setConnection (rig.pads->getId(), 2, 0, 0, false));
        ASSERT_TRUE (rig.router().setConnection (rig.pads->getId(), 2, 1, 1, false));

        juce::String name ("Bright Lead");
        rig.solo->getSnapshotList().createSnapshot (name);
        auto* snapshot = rig.solo->getSnapshotList().getActiveSnapshot();
        ASSERT_NE (snapshot, nullptr);

        auto& list = *rig.dm->getCueListManager()->addNewCueList();
        // The list takes over the created cue, so the pointers returned here are good only while
        // the list keeps the cue.
        auto add = [&] (int typeId, const char* number) -> Cue*
        {
            auto* cue = list.addSubCue (CueFactory::createCue (typeId), -1, false);
            cue->setNumber (number);
            return cue;
        };

        auto* recall = dynamic_cast<PluginSnapshotCue*> (add (CueFactory::pluginSnapshotCue, "1"));
        recall->setProcessor (rig.solo);
        recall->setSnapshot (snapshot);
        recall->setLoadChunks (false);
        recall->setFadeTime (2500);
        // Marks 0, 2, 3 and 7 and leaves 1 and 4 to 6 alone, so the filter picture shows both row
        // colours.
        for (int i : { 0, 2, 3, 7 })
            recall->setParameterFiltered (i, true);

        auto* route = dynamic_cast<AudioRouteCue*> (add (CueFactory::audioRouteCue, "2"));
        route->setProcessor (rig.pads);
        // Copies the connections pads has right now, which is why the router calls come first.
        rig.router().storeNodeAudioPatch (rig.pads, route->getPatch());

        auto* gain = dynamic_cast<GainChangeCue*> (add (CueFactory::gainChangeCue, "3"));
        gain->setProcessor (rig.member);
        gain->setInputGain (0.5f);
        gain->setOutputGain (2.0f);
        gain->setAudioMute (true);

        auto* state = dynamic_cast<PluginStateCue*> (add (CueFactory::pluginStateCue, "4"));
        state->setProcessor (rig.keys);
        state->setBypass (true);
        state->setMidiMute (true);

        // A plain cue that gives the control cue something to point at, found by the uid of its
        // list and its own uid.
        auto* intro = add (Cue::plainTypeId, "5");
        intro->setName ("Intro");
        auto* control = dynamic_cast<CueControlCue*> (add (CueFactory::cueControlCue, "6"));
        control->setControlAction (CueControlCue::fireCue);
        control->setExternalListId (list.getUid());
        control->setExternalCueId (intro->getUid());

        auto* mute = dynamic_cast<MidiMuteCue*> (add (CueFactory::midiMuteCue, "7"));
        mute->setMuteState ((int) rig.solo->getId(), true, false);
        mute->setMuteState ((int) rig.keys->getId(), false, false);
        deliverMessages();

        CueEditorArea area (rig.dm.get());
        area.setSize (640, 330);

        // The recall cue has two shots because its kind has two pages: tab 0 for the settings, tab
        // 1 for the filter.
        struct Shot { Cue* cue; int tab; const char* file; };
        for (auto s : { Shot { recall, 0, "cue-page-plugin-snapshot.png" },
                        Shot { recall, 1, "cue-page-snapshot-filter.png" },
                        Shot { route, 0, "cue-page-change-routing.png" },
                        Shot { gain, 0, "cue-page-change-gain.png" },
                        Shot { state, 0, "cue-page-processing-states.png" },
                        Shot { control, 0, "cue-page-control-cues.png" },
                        Shot { mute, 0, "cue-page-midi-mute.png" } })
        {
            SCOPED_TRACE (s.file);
            area.selectedCuesChanged ({ s.cue });
            // Fetched anew for each shot, since the editor follows the selection, and asserted
            // because the next line dereferences it.
            ASSERT_NE (area.getEditor(), nullptr);
            area.getEditor()->setCurrentTabIndex (s.tab);
            deliverMessages();
            EXPECT_TRUE (writeArtifactPng (area, s.file));
        }

        area.selectedCuesChanged ({});
    }

    // Must happen before look is destroyed at the end of the test; with nullptr JUCE falls back to
    // its built-in look.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

#endif
