// Screenshots of the dock panels that follow the selected plug-in, in the main content
// as the program builds it, for looking at: the whole window and each panel on its
// own. They land in build/artifacts/. Needs a display (run under Xvfb).

#include "app/DataModuleTestRig.h"
#include "common/TestMainWindow.h"

#include "app/UiComponent.h"
#include "engine/PluginSnapshotList.h"
#include "pluginwindows/edPluginMidiRouting.h"
#include "pluginwindows/MidiFilterEditor.h"
#include "pluginwindows/PluginWindowManager.h"
#include "ui/CorvaneLook.h"
#include "ui/DockablePanelComponent.h"
#include "ui/QVPanelManager.h"

using namespace DataModuleTestRig;

#if CORVANE_HAVE_TEST_PLUGINS

namespace
{
    // On a display of its own (the whole screen is taken).
    using EditorPanelScreenshotsOnOwnDisplay = SettingsFolderTest;

    // Deletes what an earlier run left under that name. Otherwise an old picture could pass for a
    // new one, and a file output stream would append to the existing file.
    juce::File artifact (const juce::String& name)
    {
        const auto folder = juce::File (CORVANE_BUILD_DIR).getChildFile ("artifacts");
        folder.createDirectory();
        auto file = folder.getChildFile (name);
        file.deleteFile();
        return file;
    }

    bool takeScreenshot (const juce::String& name)
    {
        // Gives the windows time to paint, since painting happens in the message loop that the
        // test itself is holding up.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
        const auto file = artifact (name);
        juce::ChildProcess import;

        if (! import.start (juce::StringArray { "import", "-window", "root", file.getFullPathName() }))
            return false;

        import.waitForProcessToFinish (20000);
        // Starting the tool does not prove that it took a picture, so the result rests on a file
        // that is there and not empty.
        return file.existsAsFile() && file.getSize() > 0;
    }

    // The area is in the component's own coordinates. This needs no screen capture: the component
    // paints itself into an image at scale 2, so an area of 100 by 50 gives 200 by 100 pixels.
    bool writeSnapshotOfArea (juce::Component& c, juce::Rectangle<int> area, const juce::String& name)
    {
        const auto image = c.createComponentSnapshot (area, true, 2.0f);
        juce::FileOutputStream out (artifact (name));
        juce::PNGImageFormat png;
        return out.openedOk() && png.writeImageToStream (image, out);
    }

    /** The component painted at twice its size, so that small texts can be read. */
    bool writeSnapshot (juce::Component& c, const juce::String& name)
    {
        return writeSnapshotOfArea (c, c.getLocalBounds(), name);
    }

    /** A child that paints no background of its own, as it shows on its parent. */
    bool writeSnapshotInParent (juce::Component& child, const juce::String& name)
    {
        // The child's bounds are already relative to its parent, which is just what the area for
        // the parent's snapshot must be. Without a parent there is nothing to paint, and the
        // result is false.
        auto* parent = child.getParentComponent();
        return parent != nullptr && writeSnapshotOfArea (*parent, child.getBounds(), name);
    }
}

TEST_F (EditorPanelScreenshotsOnOwnDisplay, PanelsFollowingASelectedTestPlugin)
{
    // Lives outside the inner block so that every component is destroyed before it. The default
    // look is reset after that block, while this object still exists.
    CorvaneLook look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    {
        Rig rig;
        rig.openVirtual ("Virtual Stereo", 2, 2);
        juce::ApplicationCommandManager commands;
        UiComponent ui (rig.dm, &commands);
        commands.setFirstCommandTarget (&ui);
        TestMainWindow window (ui);

        // The plug-in goes into a chain, so the audio panel shows the chain's pins beside the
        // plug-in's own gains.
        auto* chain = rig.chains().createChain ("Keys");
        ASSERT_NE (chain, nullptr);
        auto* gain = rig.loadIntoChain (rig.gain(), *chain);
        ASSERT_NE (gain, nullptr);
        // Half gain is -6.02 dB, which moves the input slider and its text away from their neutral
        // position.
        gain->setInputGain (0.5f, false);

        for (auto* name : { "Soft", "Bright", "Wide" })
        {
            juce::String n (name);
            gain->getSnapshotList().createSnapshot (n);
        }

        // Recalls one of the three, so that the snapshot panel has an active entry to show.
        gain->getSnapshotList().recallSnapshot (0);

        // The panels learn of the selection through a message, so the loop has to run before they
        // show the plug-in.
        ui.getPluginWindowManager()->setSelectedProcessor (gain);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

        EXPECT_TRUE (takeScreenshot ("editor-panels-window.png"));

        for (auto [id, file] : { std::pair { (int) QVPanelManager::audioPanelId, "editor-panel-audio.png" },
                                 std::pair { (int) QVPanelManager::midiPanelId, "editor-panel-midi.png" },
                                 std::pair { (int) QVPanelManager::pluginSnapshotsPanelId, "editor-panel-snapshots.png" },
                                 std::pair { (int) QVPanelManager::pluginPresetsPanelId, "editor-panel-presets.png" } })
        {
            SCOPED_TRACE (file);
            auto* panel = ui.getPanelManager()->findPanel (id);
            ASSERT_NE (panel, nullptr);
            ASSERT_NE (panel->getContent(), nullptr);
            // A panel without a processor to show is disabled, so this check keeps a blank panel
            // from passing as a good picture.
            EXPECT_TRUE (panel->getContent()->isEnabled());
            EXPECT_TRUE (writeSnapshot (*panel, file));
        }

        // Clears the selection and delivers that message while the plug-in and the panels all
        // still exist, so the panels let go before the teardown begins.
        ui.getPluginWindowManager()->setSelectedProcessor (nullptr);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    // Null brings back the library's own default look, so that no pointer to the local one
    // remains.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST_F (EditorPanelScreenshotsOnOwnDisplay, MidiPanelAndEachOfItsTabsWithEverythingOn)
{
    CorvaneLook look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    {
        Rig rig;
        juce::ApplicationCommandManager commands;
        UiComponent ui (rig.dm, &commands);
        commands.setFirstCommandTarget (&ui);
        TestMainWindow window (ui);

        auto* synth = rig.dm->loadPlugin (rig.midi(), 0, true, nullptr);
        ASSERT_NE (synth, nullptr);
        auto& midi = synth->getMidiProperties();
        midi.getModifiers().setEnabled (true, false, false);
        // Minus twelve semitones, one octave down.
        midi.getModifiers().setTranspose (-12, false, false);
        midi.getModifiers().setChannelChange (10, false, false);
        midi.getKeyZone().setEnabled (true, false);
        // The zone covers the notes 36 to 61, and its two ends differ so that the two buttons
        // cannot be mistaken for each other in the picture.
        midi.getKeyZone().setLowerNote (36, false);
        midi.getKeyZone().setUpperNote (61, false);
        // The three entries use one number mode each, a single number, a range and all numbers, so
        // the filter tab has to word all three.
        midi.getFilterList().addEntry (MidiFilterEntry (MidiFilterEntry::controller, MidiFilterEntry::singleNumber, 0, 127, 7));
        midi.getFilterList().addEntry (MidiFilterEntry (MidiFilterEntry::noteOn, MidiFilterEntry::numberRange, 0, 35, 0));
        midi.getFilterList().addEntry (MidiFilterEntry (MidiFilterEntry::pitchWheel, MidiFilterEntry::allNumbers, 0, 127, 0));
        midi.getFilterList().setEnabled (true, false);
        synth->setMidiChannel (3, true);
        synth->setMidiChannel (5, false);
        midi.setMidiThru (true);
        // A second instance of the same plug-in acts as MIDI source. Its new name tells the two
        // apart in the routing text.
        auto* source = rig.dm->loadPlugin (rig.midi(), 0, true, nullptr);
        ASSERT_NE (source, nullptr);
        source->setName ("Arpeggiator", false);
        rig.router().connectMidi (source->getId(), synth->getId(), true, true);

        ui.getPluginWindowManager()->setSelectedProcessor (synth);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

        auto* dock = ui.getPanelManager()->findPanel ((int) QVPanelManager::midiPanelId);
        ASSERT_NE (dock, nullptr);
        // The dock panel knows its content only as a component. The cast reaches the tabs, and
        // gives null if another kind of panel sits there.
        auto* panel = dynamic_cast<edPluginMidiRouting*> (dock->getContent());
        ASSERT_NE (panel, nullptr);
        ASSERT_TRUE (panel->isEnabled());

        EXPECT_TRUE (writeSnapshot (*panel, "editor-panel-midi-content.png"));
        EXPECT_TRUE (writeSnapshotInParent (panel->getModifiersTab(), "midi-tab-modifiers.png"));
        EXPECT_TRUE (writeSnapshotInParent (panel->getKeyZoneTab(), "midi-tab-keyzone.png"));
        EXPECT_TRUE (writeSnapshotInParent (panel->getFilterTab(), "midi-tab-filter.png"));

        // A learn in progress, as the user sees it.
        // (a click is delivered as a message)
        panel->getKeyZoneTab().getUpperButton().triggerClick();
        // triggerClick only posts the click, so the button text changes no earlier than this.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_EQ (panel->getKeyZoneTab().getUpperButton().getButtonText(), "Listening..");
        EXPECT_TRUE (writeSnapshotInParent (panel->getKeyZoneTab(), "midi-tab-keyzone-listening.png"));
        panel->getKeyZoneTab().getUpperButton().triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        // Not part of the window: it paints into an image without being on the screen. It works on
        // the synth's own filter list, so it has to be destroyed before the rig, which its place
        // in this block ensures.
        MidiFilterEditor editor;
        editor.setFilterList (&midi.getFilterList());
        // Selects the second row, so the editor is pictured with an entry loaded and not blank.
        editor.getList().selectRow (1);
        EXPECT_TRUE (writeSnapshot (editor, "midi-filter-editor.png"));

        ui.getPluginWindowManager()->setSelectedProcessor (nullptr);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

#endif
