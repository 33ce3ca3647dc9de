// Pictures of the MIDI cue pages in the editor area for build/artifacts/: a MIDI send
// cue as a standard message and as a patch and bank change, and a MIDI route cue's two
// pages after capturing a chain. Needs a display (Xvfb).

#include "common/ArtifactPng.h"
#include "cueui/MidiCuePagesRig.h"

#include "cues/CueList.h"
#include "cues/MidiRouteCue.h"
#include "cues/MidiSendCue.h"
#include "cueui/CueEditorArea.h"
#include "cueui/CueEditorBase.h"
#include "ui/CorvaneLook.h"

using namespace MidiCuePagesRig;

namespace
{
    /** Shows the cue in the area at the tab and writes the picture. */
    void shoot (CueEditorArea& area, Cue* cue, int tab, const juce::String& fileName)
    {
        // One cue goes in as the whole selection, and the area is then asked for the editor it
        // built. The null check guards the two uses of that editor; its failure leaves only this
        // function, so the caller goes on to its next picture.
        area.selectedCuesChanged ({ cue });
        ASSERT_NE (area.getEditor(), nullptr);
        area.getEditor()->setCurrentTabIndex (tab);
        PanelRig::deliver();
        PanelRig::deliver();
        EXPECT_TRUE (writeArtifactPng (area, fileName));
    }
}

TEST_F (MidiCuePageTest, PicturesOfTheSendAndRoutePages)
{
    // The look is declared outside the inner block, so it outlives the rig, the cues and the area
    // that are drawn with it.
    CorvaneLook look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    {
        MidiCueRig rig;
        auto* chain = rig.chains().createChain ("Strings");
        ASSERT_NE (chain, nullptr);
        chain->setMidiChannels ({ 5, 9 });
        chain->getMidiProperties().getModifiers().setEnabled (true, false, false);
        chain->getMidiProperties().getModifiers().setTranspose (-12, false, false);
        chain->getMidiProperties().getKeyZone().setEnabled (true, false);
        chain->getMidiProperties().getKeyZone().setLowerNote (36, false);
        chain->getMidiProperties().getKeyZone().setUpperNote (72, false);
        chain->getMidiProperties().getFilterList().addEntry (MidiFilterEntry (MidiFilterEntry::controller,
                                                                              MidiFilterEntry::singleNumber, 0, 127, 64));
        chain->getMidiProperties().getFilterList().setEnabled (true, false);
        // Together with the next line this makes a path from Keys through the chain to Synth Out,
        // so the capture further down has both an input and an output to store.
        ASSERT_TRUE (rig.router().connectMidi (keysId, chain->getId(), true, true));
        ASSERT_TRUE (rig.router().setConnection (chain->getId(), synthOutId, Router::midiChannel, Router::midiChannel, true));

        // The list takes ownership of the cues, so the raw pointers below hold only while it
        // lives. The cast gives null if adding a cue fails, which the assertion catches before any
        // use.
        CueList list (rig.dm.get());
        auto* standard = dynamic_cast<MidiSendCue*> (list.addSubCue (std::make_unique<MidiSendCue>(), -1, false));
        auto* patch = dynamic_cast<MidiSendCue*> (list.addSubCue (std::make_unique<MidiSendCue>(), -1, false));
        auto* route = dynamic_cast<MidiRouteCue*> (list.addSubCue (std::make_unique<MidiRouteCue>(), -1, false));
        ASSERT_TRUE (standard != nullptr && patch != nullptr && route != nullptr);

        standard->setMidiData (juce::MidiMessage::noteOn (2, 64, (juce::uint8) 100));
        standard->setOutputId ((int) synthOutId);
        patch->setMessageFormat (MidiSendCue::patchAndBankChange);
        // Bank select comes before the program change: controller 0 with 1 and controller 32 with
        // 4 name bank 1 * 128 + 4 = 132, then program 127 is picked in it, all on channel 3.
        patch->setMidiData (juce::MidiMessage::controllerEvent (3, 0, 1));
        patch->addExtraMessage (std::make_unique<juce::MidiMessage> (juce::MidiMessage::controllerEvent (3, 32, 4)));
        patch->addExtraMessage (std::make_unique<juce::MidiMessage> (juce::MidiMessage::programChange (3, 127)));
        patch->setOutputId ((int) chain->getId());

        // The route cue captures the chain as choosing it on the page does.
        route->setProcessor (chain);
        rig.router().storeNodeMidiPatch (chain, route->getMidiPatch());
        route->getMidiProperties().copyFrom (chain->getMidiProperties(), false);

        // Declared last in the block, the area is destroyed first, while the cues it shows and the
        // rig still exist.
        CueEditorArea area (rig.dm.get());
        area.setSize (640, 240);
        shoot (area, standard, 0, "midi-send-cue-page.png");
        shoot (area, patch, 0, "midi-send-cue-patch-bank.png");
        area.setSize (640, 200);
        shoot (area, route, 0, "midi-route-cue-routing.png");
        shoot (area, route, 1, "midi-route-cue-key-zones.png");
    }

    // Null puts JUCE back on its built-in look before the local one goes out of scope.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
