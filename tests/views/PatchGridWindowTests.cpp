// The patch grid view in a window of its own under X: a real diagonal drag through the
// window's peer, and the screenshot of a small show (device channels, audio cues, a
// stereo chain and a plug-in, lit crosspoints and the hover tint).

#include "views/PatchGridTestRig.h"

#include "common/ParkedPointer.h"

#include "ui/CorvaneLook.h"
#include "views/PatchGridView.h"

using namespace PatchGridTestRig;

namespace
{
    using PatchGridWindowTest = SettingsFolderTest;

    struct ScopedLook
    {
        ScopedLook()    { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
        ~ScopedLook()   { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
        CorvaneLook look;
    };

    /** The view alone on the desktop, as a top-level window. */
    struct OnScreen
    {
        explicit OnScreen (PatchGridView& v) : view (v)
        {
            parkThePointer();
            view.setBounds (40, 40, 1000, 640);
            view.addToDesktop (juce::ComponentPeer::windowIsTemporary);
            view.setVisible (true);
            pumpUntil ([&] { return view.getPeer() != nullptr && view.isShowing(); });
        }

        ~OnScreen()     { view.removeFromDesktop(); }

        /** Mouse events as the window system delivers them, in view coordinates. */
        void send (juce::Point<int> where, bool buttonDown, juce::int64 time)
        {
            using Source = juce::MouseInputSource;
            const auto mods = buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
            view.getPeer()->handleMouseEvent (Source::InputSourceType::mouse, where.toFloat(), mods,
                                              Source::defaultPressure, Source::defaultOrientation, time);
        }

        /** A point of the crosspoint area, in view coordinates. */
        juce::Point<int> atCell (int column, int row)
        {
            auto& xpoints = view.getXpointArea();
            return view.getLocalPoint (&xpoints, centreOf (column, row).toInt());
        }

        PatchGridView& view;
    };
}

TEST_F (PatchGridWindowTest, ARealDragPatchesADiagonalAndTheShowIsPhotographed)
{
    ScopedLook look;
    Rig rig;
    rig.openVirtual ("Virtual 8 Channels", 4, 4);
    auto& router = rig.router();

    PatchGridView view (*rig.dm);
    auto* vocals = rig.chains().createChain ("Vocals");
    ASSERT_NE (vocals, nullptr);
    vocals->setColour (juce::Colour (0xffe36176));

    router.disconnectAllInputs (vocals);
    router.disconnectAllOutputs (vocals);

    OnScreen screen (view);
    ASSERT_NE (view.getPeer(), nullptr);

    // Rows: device inputs 0-3, audio cues 4-11, Vocals 12-13; columns: device outputs 0-3, Vocals 4-5.
    const auto time = juce::Time::currentTimeMillis();
    screen.send (screen.atCell (4, 0), false, time);
    screen.send (screen.atCell (4, 0), true, time + 10);
    screen.send (screen.atCell (4, 0) + juce::Point<int> (12, 12), true, time + 20);
    screen.send (screen.atCell (5, 1), true, time + 30);
    screen.send (screen.atCell (5, 1), false, time + 40);

    EXPECT_TRUE (router.isConnected (1, 0, vocals->getId(), 0));
    EXPECT_TRUE (router.isConnected (1, 1, vocals->getId(), 1));
    EXPECT_EQ (router.getConnectionsToInput (vocals->getId(), 0).size(), 1u);

#if CORVANE_HAVE_TEST_PLUGINS
    auto* plugin = rig.dm->loadPlugin (rig.gain(), 0, true, nullptr);
    ASSERT_NE (plugin, nullptr);
    plugin->setMainBusChannels (2, true);
    plugin->setMainBusChannels (2, false);
    plugin->setColour (juce::Colour (0xff4fc4f6));
    router.disconnectAllInputs (plugin);
    router.disconnectAllOutputs (plugin);
    router.setConnection (vocals->getId(), plugin->getId(), 0, 0, false);
    router.setConnection (vocals->getId(), plugin->getId(), 1, 1, false);
    router.setConnection (plugin->getId(), 2, 0, 0, false);
    router.setConnection (plugin->getId(), 2, 1, 1, false);
#endif

    router.setConnection (AudioCueEngine::nodeId, 2, 0, 2, false);
    router.setConnection (AudioCueEngine::nodeId, 2, 1, 3, true);
    ASSERT_TRUE (pumpUntil ([&] { return view.getXpointArea().isCellConnected (2, 4); }));

    // The pointer rests over the audio cues' second channel and device output 4.
    // A router change still on its way rebuilds the crosspoints and clears the hover: move again
    // until both the label highlight and the hover stand.
    ASSERT_TRUE (pumpUntil ([&]
    {
        screen.send (screen.atCell (3, 5), false, time + 50);
        return view.getSourceLabels().findNode (AudioCueEngine::nodeId)->getHighlightOffset() == cell
                && view.getXpointArea().getHoverRow() == 5;
    }));

    auto shot = view.createComponentSnapshot (view.getLocalBounds());
    auto folder = juce::File (CORVANE_BUILD_DIR).getChildFile ("artifacts");
    folder.createDirectory();
    auto file = folder.getChildFile ("patch-grid.png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (shot, out));
}
