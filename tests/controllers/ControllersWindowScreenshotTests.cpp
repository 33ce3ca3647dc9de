// Pictures of the controllers window in both modes for build/artifacts/, with real
// controllers, controls, mappings and a chain of test plug-ins.

#include <gtest/gtest.h>

#include "app/UiComponent.h"
#include "controllers/ControllerMapListComp.h"
#include "controllers/MidiController.h"
#include "ControllersWindowTestRig.h"
#include "ui/CorvaneLook.h"

#if CORVANE_HAVE_TEST_PLUGINS

using namespace ControllersWindowTestRig;

namespace
{
    // An ASSERT in a helper returns from the helper only: a failed write marks the test as failed,
    // but the pictures after it are still attempted.
    void save (const juce::Image& image, const juce::String& name)
    {
        const auto folder = juce::File (CORVANE_BUILD_DIR).getChildFile ("artifacts");
        folder.createDirectory();
        const auto file = folder.getChildFile (name);
        // A juce::FileOutputStream opens an existing file at its end, so an old picture has to go
        // first or the new one would be appended to it.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat png;
        ASSERT_TRUE (png.writeImageToStream (image, out));
    }

    // Lets queued change messages and repaints run, so a snapshot shows the state after the last
    // action and not the one before it.
    void settle()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
    }
}

TEST_F (ControllersWindowTest, PicturesOfBothModes)
{
    CorvaneLook look;
    // The default look is a raw pointer to a local. The inner block destroys the window and every
    // other component before the pointer is cleared at the end, so nothing is left using the look
    // when it goes.
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    {
        Fixture f;
        UiComponent ui (f.rig.dm);   // the program commands join the target tree

        auto* strings = f.rig.chains().getChain (0);
        f.rig.loadIntoChain (f.rig.params(), *strings);
        f.surface.setName ("Surface");
        f.surface.control (0).setName ("Cutoff");
        f.surface.control (1).setName ("Resonance");
        f.surface.createControl (QvControl::fader)->setName ("Volume");
        f.surface.createControl (QvControl::button)->setName ("Next Scene");

        auto& keys = *dynamic_cast<MidiController*> (f.rig.manager().addController (std::make_unique<MidiController> (f.rig.manager())));
        keys.setName ("Keys 49");
        auto* wheel = dynamic_cast<MidiControl*> (keys.createControl (QvControl::knob));
        wheel->setMidiData (juce::MidiMessage::controllerEvent (1, 1, 0));
        wheel->setName ("Mod Wheel");
        keys.createControl (QvControl::fader)->setName ("Expression");
        keys.createControl (QvControl::button)->setName ("Sustain");
        // Gives the wheel a value before the window shows it, so the create mode picture has a
        // half-filled bar.
        wheel->handleIncomingValue (0.5f);
        f.rig.manager().addControllerMap ("Encore");
        // The controllers were named after they had been added, so the strip is told once more to
        // pick up the names.
        f.rig.manager().sendChangeMessage();

        auto& cutoff = f.surface.control (0);
        const auto p = f.params->getControllableId();
        // Two targets for one control: parameters 1 and 4 of the same plug-in, which is where the
        // badge count of 2 at the end comes from.
        f.map().assign (cutoff, p, 1);
        f.map().assign (cutoff, p, 4);
        f.map().assign (f.surface.control (1), p, 2);
        f.map().assign (*f.surface.getControl (2), f.gain->getControllableId(), 0);

        f.surface.control (0).handleIncomingValue (0.7f);
        f.surface.getControl (2)->handleIncomingValue (0.35f);

        auto& strip = f.window->getList();
        settle();
        // Button 1 is the MIDI controller, since the fixture's surface was added first and has
        // button 0.
        strip.buttonClicked (strip.getButton (1));
        f.editor().getControlList().selectRow (0);
        settle();
        save (snapshotOf (*f.window), "controllers-window-create.png");

        strip.buttonClicked (strip.getButton (0));
        f.editor().setMapMode (true);
        auto& tree = f.tree();
        tree.rebuild();

        // All four lookups run before the first item is opened, so each must already exist in the
        // rebuilt tree. One that is not found is skipped and simply stays closed in the picture.
        for (auto* item : { tree.findItem ("unknown", 0, "Plugins"), tree.findItem (p, -1),
                            tree.findItem (p, -1, "Plugin Parameters"), tree.findItem (strings->getControllableId(), -1) })
            if (item != nullptr)
                item->setOpen (true);

        f.editor().getControlList().selectRow (0);
        // Selecting the row is followed by a real click on it, the path by which the map side
        // takes over the control in use.
        f.editor().listBoxItemClicked (0, pressAt (f.editor().getControlList(), 5.0f, 5.0f, left));
        settle();
        const auto image = snapshotOf (*f.window);
        save (image, "controllers-window-map.png");

        ControllerMapListComp maps (f.rig.manager(), nullptr);
        // Row 0 is the default map, so row 1 is the added "Encore".
        maps.getList().selectRow (1);
        save (snapshotOf (maps), "controller-map-list.png");

        // The badge of the mapped row and a mapped parameter row in green.
        EXPECT_EQ (f.rowItem (0)->getNumAssignments(), 2);
    }

    // Must come before look is destroyed at the end of the test, or later tests would draw with a
    // dangling default look.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

#endif
