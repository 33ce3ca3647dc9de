// A picture of the wire view with a small show in it, for build/artifacts/.

#include "views/WireViewTestRig.h"

#include "ui/CorvaneLook.h"

using namespace WireViewTestRig;

namespace
{
    using WireViewScreenshot = SettingsFolderTest;
}

// Builds a small routing, places the boxes by hand, waits for the wires, then renders the view to
// wire-view.png and checks two pixels. The order matters: boxes must exist before they are wired
// and placed, and the wires must have caught up with the router before the snapshot.
TEST_F (WireViewScreenshot, ShowsDevicesCuesMidiChainsAPluginAndTheirWires)
{
    CorvaneLook look;
    // The rig lives in an inner scope, so its components are gone before the default look is
    // cleared and this object is destroyed.
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    {
        Rig rig;
        rig.openStereoDevice();
        auto& g = rig.graph();
        auto& router = rig.router();

        auto* keys = rig.midi().addInputDevice (-1, 0, "Keys", true);
        ASSERT_NE (keys, nullptr);
        // The new device's box may appear only after messages have been dispatched, so wait for it
        // before placing it.
        ASSERT_TRUE (pumpUntil ([&] { return g.findNode (keys->getId()) != nullptr; }));

        auto& strings = rig.chain ("Strings");
        auto& brass = rig.chain ("Brass");
        const auto keysId = (juce::uint32) keys->getId();

        router.setConnection (1, strings.getId(), 0, 0, false);
        router.setConnection (1, brass.getId(), 1, 0, false);
        router.setConnection (keysId, strings.getId(), Router::midiChannel, Router::midiChannel, false);
        router.setConnection (keysId, brass.getId(), Router::midiChannel, Router::midiChannel, false);
        router.setConnection (brass.getId(), 2, 0, 1, false);
        router.setConnection (AudioCueEngine::nodeId, 2, 0, 0, false);
        router.setConnection (AudioCueEngine::nodeId, 2, 1, 1, false);

        // Without the plugin, this stays the Strings chain, and the later move to (330, 360)
        // replaces its position of (260, 160).
        juce::uint32 last = strings.getId();
       #if CORVANE_HAVE_TEST_PLUGINS
        if (auto* plugin = rig.dm->loadPlugin (rig.describe ("VST3", TestPluginPaths::gainVst3), 0, true, nullptr))
        {
            router.setConnection (strings.getId(), plugin->getId(), 0, 0, false);
            router.setConnection (strings.getId(), plugin->getId(), 0, 1, false);
            router.setConnection (keysId, plugin->getId(), Router::midiChannel, Router::midiChannel, false);
            router.setConnection (plugin->getId(), 2, 0, 0, false);
            router.setConnection (plugin->getId(), 2, 1, 1, false);
            last = plugin->getId();
        }
       #endif

        router.sendChangeMessage();

        rig.node (1).setTopLeftPosition (20, 20);
        rig.node (AudioCueEngine::nodeId).setTopLeftPosition (20, 300);
        rig.node (keysId).setTopLeftPosition (230, 20);
        rig.node (strings.getId()).setTopLeftPosition (260, 160);
        rig.node (brass.getId()).setTopLeftPosition (460, 200);
        rig.node (last).setTopLeftPosition (330, 360);
        rig.node (2).setTopLeftPosition (650, 480);
        rig.windows().setSelectedProcessor (&brass);

        ASSERT_TRUE (rig.wiresFollowRouter());
        // Seven connections are made unconditionally and the plugin adds five, making 12, so only
        // a lower bound suits both cases.
        EXPECT_GE (g.getNumConnectors(), 7);

        auto& view = rig.wire();
        view.setBounds (0, 0, 900, 640);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        const auto image = view.createComponentSnapshot (view.getLocalBounds());
        const auto folder = juce::File (CORVANE_BUILD_DIR).getChildFile ("artifacts");
        folder.createDirectory();
        const auto file = folder.getChildFile ("wire-view.png");
        // FileOutputStream appends to an existing file, so an old picture would stay in front of
        // the new one.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat png;
        ASSERT_TRUE (png.writeImageToStream (image, out));

        // The canvas is dark, the boxes light, an audio wire and a MIDI wire drawn.
        EXPECT_EQ (image.getPixelAt (600, 124), ThemeColours::darkBackground);
        // Box bounds are relative to the parent but the image is relative to the view, so this
        // relies on the canvas sitting at the view's origin. The point, 24 pixels below the
        // centre, is inside the box only if that is taller than 48.
        const auto keysBox = rig.node (keysId).getBounds().getCentre() + juce::Point<int> (0, 24);
        EXPECT_EQ (image.getPixelAt (keysBox.x, keysBox.y), rig.node (keysId).getBackgroundColour());
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
