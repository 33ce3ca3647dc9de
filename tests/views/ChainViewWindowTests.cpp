// The chain view in a window on the (virtual) screen: one real drag of a plug-in box
// with mouse events fed to the window, and the screenshot of a project's chains.

#include "common/ParkedPointer.h"
#include "views/ChainViewTestRig.h"

#include "common/TestWait.h"
#include "ui/CorvaneLook.h"
#include "views/ChainPlugBox.h"

using namespace ChainViewTestRig;

#if CORVANE_HAVE_TEST_PLUGINS
namespace
{
    // An unset DISPLAY and an empty one both count as no display. Each test asks this before it
    // builds anything, so a skipped run leaves nothing to tidy up.
    bool hasDisplay()
    {
        return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
    }

    // Runs the message loop for the given time, so that posted messages, timers and repaints are
    // handled before the test goes on. The default of 20 ms is the gap between two mouse events of
    // a drag.
    void pump (int ms = 20)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }

    /** A top-level window around a chain view of its own. */
    struct ViewWindow : juce::Component
    {
        // The tests declare the rig and the UI before the window, so the window and its view are
        // destroyed first. The size is set before the window goes on the desktop.
        ViewWindow (Rig& rig, UiComponent& ui, int w, int h)
            : view (*rig.dm, rig.chains(), *ui.getPluginWindowManager())
        {
            parkThePointer();

            addAndMakeVisible (view);
            setBounds (0, 0, w, h);
            view.setBounds (getLocalBounds());
            addToDesktop (0);
            setVisible (true);
            // A native window may take a while to appear, so this polls for up to two seconds
            // until there is a peer and it is showing. A timeout does not end the test here;
            // feed() asserts the peer again.
            TestWait::until ([this] { return getPeer() != nullptr && isShowing(); }, 2000, [] { pump(); });
            pump (150);
        }

        // Hands one event to the peer, which expects its own coordinates, hence the conversion
        // from screen space. JUCE tells press, drag and release apart by how the button flags
        // change from one call to the next, so the order of calls matters. A failed ASSERT in here
        // leaves this function but not the test that called it.
        void feed (juce::Point<int> screen, juce::ModifierKeys mods)
        {
            auto* peer = getPeer();
            ASSERT_NE (peer, nullptr);
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, peer->globalToLocal (screen.toFloat()), mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
        }

        /** Presses at the start, moves in steps to the end and releases there. */
        void drag (juce::Point<int> from, juce::Point<int> to, std::function<void()> beforeRelease = {})
        {
            const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
            feed (from, left);
            pump();

            // Multiplying before dividing makes the last step land exactly on the end point. A 15
            // pixel drag passes through 1, 3, 5, 7, 9, 11, 13 and 15. With equal start and end the
            // pointer stays put, which turns the whole gesture into a click.
            for (int i = 1; i <= 8; ++i)
            {
                feed (from + (to - from) * i / 8, left);
                pump();
            }

            // Called with the button still down, because whether a drag is active can no longer be
            // read once the release has ended it.
            if (beforeRelease)
                beforeRelease();

            // Empty modifiers mean that no button is held any more, which JUCE takes as the
            // release. The longer pump leaves time for the drop to be handled.
            feed (to, {});
            pump (50);
        }

        ChainViewComp view;
    };
}

TEST_F (ChainViewTest, ARealDragMovesABoxToAnotherChainAndAShortOneDoesNothing)
{
    if (! hasDisplay())
        GTEST_SKIP() << "drag and drop needs a display";

    Rig rig;
    UiComponent ui (rig.dm);
    auto* a = rig.chainOf ("First", "AB");
    auto* b = rig.chainOf ("Second", "X");
    ViewWindow window (rig, ui, 900, 400);
    // Rows and boxes are fetched only after both rows exist; the extra pump lets the layout settle
    // before screen positions are read.
    ASSERT_TRUE (pumpUntil ([&] { return window.view.getNumRows() == 2; }));
    pump (50);

    auto& container = window.view.getContainer();
    auto* box = container.getRow (0)->getPluginArea().getBox (0);
    ASSERT_NE (box, nullptr);
    // Taken once and used for both drags below, which works because the short one must leave the
    // box where it is.
    const auto start = box->getScreenBounds().getCentre();

    // A click on the head box itself (not its buttons) selects the row's chain.
    auto& head1 = container.getRow (1)->getInputBox();
    // Three pixels in from the bottom right corner: still inside the head box, but clear of its
    // buttons.
    const auto onHead = head1.getScreenPosition() + juce::Point<int> (head1.getWidth() - 3, head1.getHeight() - 3);
    window.drag (onHead, onHead);
    ASSERT_TRUE (pumpUntil ([&] { return b->isSelected(); }));
    // Undoes the selection made by the click, so that the drags start with nothing selected.
    ui.getPluginWindowManager()->getPluginSelection().deselectAll();

    // Fifteen pixels: no drag starts, nothing moves.
    bool dragging = true;
    // The flag starts as true, so the check below passes only if the callback ran and found no
    // drag. The long drag then starts from false and has to turn it true in the same way.
    window.drag (start, start + juce::Point<int> (15, 0), [&] { dragging = box->isDragAndDropActive(); });
    EXPECT_FALSE (dragging);
    EXPECT_EQ (namesOf (*a), "A B");

    // Onto the second row's head box: the plug-in moves to the end of that chain.
    const auto head = container.getRow (1)->getInputBox().getScreenBounds().getCentre();
    window.drag (start, head, [&] { dragging = box->isDragAndDropActive(); });
    EXPECT_TRUE (dragging);
    // The drop is waited for rather than read at once. A leaves "A B" and is appended after X,
    // which gives "B" and "X A".
    ASSERT_TRUE (pumpUntil ([&] { return b->getNumProcessors() == 2; }));
    EXPECT_EQ (namesOf (*a), "B");
    EXPECT_EQ (namesOf (*b), "X A");
    pump (400);   // the drag image fades out

    // Both rows let go of their chains while the chains still exist; after this the window, the UI
    // and the rig are destroyed in that order.
    window.view.getContainer().getRow (0)->setProcessor (nullptr);
    window.view.getContainer().getRow (1)->setProcessor (nullptr);
}

TEST_F (ChainViewTest, ScreenshotOfThreeChainsOfTestPlugins)
{
    if (! hasDisplay())
        GTEST_SKIP() << "the screenshot is taken on the screen";

    // Declared outside the inner block so that it outlives the components that draw with it.
    CorvaneLook look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    {
        Rig rig;
        rig.openVirtual ("Virtual Stereo", 2, 2);
        UiComponent ui (rig.dm);

        struct Member { juce::String path; const char* name; };
        struct Chain { const char* name; float hue; std::vector<Member> members; };

        const Chain chains[] =
        {
            { "Vocals", 0.55f, { { TestPluginPaths::gainVst3, "Gain" }, { TestPluginPaths::latencyVst3, "Delay" } } },
            { "Keys", 0.15f, { { TestPluginPaths::midiVst3, "Transpose" }, { TestPluginPaths::gainVst3, "Level" } } },
            { "Drums", 0.8f, { { TestPluginPaths::gainVst3, "Kick" }, { TestPluginPaths::gainVst3, "Snare" },
                               { TestPluginPaths::latencyVst3, "Room" }, { TestPluginPaths::gainVst3, "Bus" },
                               { TestPluginPaths::gainVst3, "Master" } } },
        };

        PluginContainer* selected = nullptr;

        for (auto& c : chains)
        {
            auto* chain = rig.chains().createChain (c.name);
            ASSERT_NE (chain, nullptr);
            // The rotation is a fraction of the colour circle, added to the hue of the base green,
            // and it wraps round. For Drums, about 0.25 + 0.8 comes to about 0.05, an orange red.
            chain->setColour (juce::Colour (0xff99eb3f).withRotatedHue (c.hue));

            for (auto& m : c.members)
            {
                auto* p = rig.loadIntoChain (rig.describe ("VST3", m.path), *chain);
                ASSERT_NE (p, nullptr);
                p->setName (m.name, true);

                // Wrapped in a String to compare the text and not the pointers. One member in the
                // table has this name, so the pointer is set once.
                if (juce::String (m.name) == "Transpose")
                    selected = p;
            }
        }

        // Indices count from zero: in the order of the table this is Room, the third plug-in of
        // Drums, so the picture also shows a bypassed box.
        rig.chains().getChain (2)->getProcessor (2)->setBypassed (true, true);
        ViewWindow window (rig, ui, 1000, 480);
        ASSERT_TRUE (pumpUntil ([&] { return window.view.getNumRows() == 3; }));
        ui.getPluginWindowManager()->getPluginSelection().selectOnly (selected);
        pump (200);

        const auto folder = juce::File (CORVANE_BUILD_DIR).getChildFile ("artifacts");
        folder.createDirectory();
        const auto file = folder.getChildFile ("chain-view.png");
        // A FileOutputStream on an existing file writes at its end, so without the deletion the
        // new picture would follow the bytes of the old one.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        // At a scale of 1.0 the picture has the size of the window, 1000 by 480 pixels.
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f), out));

        for (int i = 0; i < window.view.getNumRows(); ++i)
            window.view.getContainer().getRow (i)->setProcessor (nullptr);

        // The selection is emptied while the selected plug-in still exists, before the block ends
        // and the rig goes.
        ui.getPluginWindowManager()->getPluginSelection().deselectAll();
    }

    // Null brings back JUCE's own default. It has to come before the end of the test, where look
    // is destroyed and the default would point at a dead object.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
#endif
