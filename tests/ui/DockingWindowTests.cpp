// The docking frame in a window on the (virtual) screen: floating panels as top-level
// windows, pop-outs beside their icons, releases over the columns, and one real drag
// with mouse events fed to the windows.

#include "common/ParkedPointer.h"
#include "ui/DockTestRig.h"

#include "common/TestWait.h"
#include "ui/X11WindowHints.h"

using namespace DockTestRig;

namespace
{
    // A main window that holds the dock, so that panels have screen positions and a native window
    // to float beside. The dock is a member and the window does not own it.
    struct DockWindow : juce::DocumentWindow
    {
        DockWindow() : juce::DocumentWindow ("Dock", juce::Colours::black, 0, false)
        {
            parkThePointer();

            setUsingNativeTitleBar (false);
            setTitleBarHeight (0);
            setContentNonOwned (&dock, false);
            setBounds (0, 0, 1000, 700);
            addToDesktop (0);
            setVisible (true);
        }

        // Takes the dock out of the window while both are whole: the member is destroyed after
        // this body, but before the base window.
        ~DockWindow() override      { clearContentComponent(); }

        TestDock dock;
    };

    // Runs the message loop for 20 ms, so that posted messages, timers and window events are
    // handled before a test looks at the result.
    void pump()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    /** Feeds one mouse event to the window of the component, at a screen position. */
    void feedMouse (juce::Component& c, juce::Point<int> screen, juce::ModifierKeys mods)
    {
        // The peer belongs to the top-level window, so a child component may be passed too. A
        // failed ASSERT leaves only this helper; the test that called it goes on.
        auto* peer = c.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto local = peer->globalToLocal (screen.toFloat());
        // Goes in where native events arrive, so JUCE itself works out press, drag and release
        // from the change in the buttons held between calls.
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, local, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    }

    /** Presses on the start, moves in steps to the end and releases there. */
    void dragWithMouse (juce::Component& c, juce::Point<int> from, juce::Point<int> to)
    {
        // A window just put on the screen takes a moment to be mapped and placed.
        TestWait::until ([&c] { auto* peer = c.getPeer();
                                // The native window's position has to agree with the component's,
                                // otherwise the conversion in feedMouse would send the events to
                                // the wrong place.
                                return peer != nullptr && c.isShowing() && peer->getBounds().getPosition() == c.getTopLevelComponent()->getScreenPosition(); },
                         2000, pump);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (150);

        const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        feedMouse (c, from, left);

        // Eight equal steps, the last exactly on the end point. The loop runs between them so that
        // the drag can start and its targets can see it pass, which a single jump would not give
        // them.
        for (int i = 1; i <= 8; ++i)
        {
            feedMouse (c, from + (to - from) * i / 8, left);
            pump();
        }

        // No button held any more: this is the release.
        feedMouse (c, to, {});
        pump();
    }

    /** A release of the left button at a screen point, as the panel would get it. */
    juce::MouseEvent releaseAt (juce::Component& c, juce::Point<int> screen)
    {
        // The position is relative to the component, as mouseUp expects. The last two values stand
        // for a single click and a mouse that was dragged, which marks this as the end of a drag
        // and not a plain click.
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), (screen - c.getScreenPosition()).toFloat(), {},
                 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, {}, now, 1, true };
    }

    juce::Point<int> titleBarOf (DockablePanelComponent& panel)
    {
        // 10 down is inside the 22-pixel title bar, whether the panel is docked or floating.
        return panel.getScreenPosition() + juce::Point<int> (60, 10);
    }
}

TEST (DockingWindow, AFloatingPanelIsATopLevelWindowOfItsOwn)
{
    DockWindow window;
    auto* panel = window.dock.add (1, 224, 100, 0);
    window.dock.setTopLevelComponent (&window);

    // Rolled up first, to show that undocking unrolls the panel: it floats at 100 + 22 = 122 high,
    // not at 22.
    panel->setRolledUp (true);
    panel->undockAt ({ 300, 200 });

    EXPECT_FALSE (panel->isDocked());
    EXPECT_EQ (panel->getDockArea(), nullptr);
    EXPECT_TRUE (panel->isOnDesktop());
    EXPECT_EQ (panel->getParentComponent(), nullptr);
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (300, 200, 224, 122));   // unrolled, at the mouse
    EXPECT_FALSE (panel->isRolledUp());
    EXPECT_EQ (window.dock.getLeftArea().getNumPanels(), 0);
    EXPECT_EQ (window.dock.getLeftArea().getWidth(), 5);

    // Its window has no taskbar entry and is not inside the main window's.
    auto* peer = panel->getPeer();
    ASSERT_NE (peer, nullptr);
    EXPECT_EQ (peer->getStyleFlags() & juce::ComponentPeer::windowAppearsOnTaskbar, 0);
    EXPECT_NE (peer, window.getPeer());
    // The window manager is told that the panel belongs to the main window. The casts turn the
    // native handle into the number X11 uses for a window.
    EXPECT_EQ (X11WindowHints::getTransientFor (*panel), (juce::uint64) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle());

    window.dock.dockPanel (panel, 1);
    EXPECT_FALSE (panel->isOnDesktop());
    EXPECT_EQ (panel->getDockArea(), &window.dock.getRightArea());
    // Docking remembers where the panel last floated.
    EXPECT_EQ (panel->getFloatingBounds(), juce::Rectangle<int> (300, 200, 224, 122));
}

// Panel 2 floats at (400, 300) and is not moved between the cases, so the release point in the
// event decides, not the place of the window.
TEST (DockingWindow, AFloatingPanelReleasedOverAColumnsOwnHeaderDocksThereAndNowhereElse)
{
    DockWindow window;
    window.dock.add (1, 224, 100, 0);
    auto* panel = window.dock.add (2, 224, 100, 0);
    auto& left = window.dock.getLeftArea();
    panel->undockAt ({ 400, 300 });
    pump();

    struct Case { const char* where; juce::Point<int> point; bool docks; };
    const auto expandButton = left.getExpandButton().getScreenBounds().getCentre();
    const auto list = left.getListContent().getScreenBounds().getTopLeft() + juce::Point<int> (30, 30);
    const auto header = left.getScreenPosition() + juce::Point<int> (60, 10);
    const auto mainArea = window.dock.getScreenPosition() + juce::Point<int> (500, 10);

    // The header strip comes last because it is the one case that docks the panel; the others need
    // it still floating.
    for (auto c : { Case { "expand button", expandButton, false }, Case { "panel list", list, false },
                    Case { "main area", mainArea, false }, Case { "header strip", header, true } })
    {
        SCOPED_TRACE (c.where);
        panel->mouseUp (releaseAt (*panel, c.point));
        EXPECT_EQ (panel->isDocked(), c.docks);
    }

    // Panel 1 was there first, yet 2 is above it. A release over the header docks at the top,
    // unlike an item dropped on the column, which goes to the end.
    EXPECT_EQ (idsOf (left), juce::Array<int> ({ 2, 1 }));     // at the top, where it was let go
}

TEST (DockingWindow, DraggingADockedPanelOutsideTheColumnsFloatsItAtTheMouseAndBackDocksIt)
{
    DockWindow window;
    auto* panel = window.dock.add (1, 224, 100, 0);
    window.dock.add (2, 224, 100, 1);
    pump();

    // Between the two columns, which take 224 pixels at either side of the window, so that no
    // column accepts the drop.
    const juce::Point<int> release (500, 300);
    // The events go to the main window, because a docked panel is a child in it and has no window
    // of its own.
    dragWithMouse (window, titleBarOf (*panel), release);

    auto& left = window.dock.getLeftArea();
    // The drag image fades out through the desktop's animator; it must be gone before
    // the display closes at the end of the run.
    ASSERT_TRUE (TestWait::until ([&] { return ! left.isDragAndDropActive()
                                              && ! juce::Desktop::getInstance().getAnimator().isAnimating(); }, 3000, pump));
    EXPECT_FALSE (panel->isDocked());
    EXPECT_TRUE (panel->isOnDesktop());
    // The panel's top left corner lands on the release point; the offset of (60, 10) at which it
    // was grabbed is not subtracted.
    EXPECT_EQ (panel->getPosition(), release);

    // Let go over the right column's header, it docks there at the top.
    const auto header = window.dock.getRightArea().getScreenPosition() + juce::Point<int> (100, 8);
    // The panel is a window now, so its own mouseUp handles the release and no drag and drop is
    // involved.
    panel->mouseUp (releaseAt (*panel, header));
    EXPECT_TRUE (panel->isDocked());
    EXPECT_EQ (panel->getDockArea(), &window.dock.getRightArea());
    EXPECT_EQ (idsOf (window.dock.getRightArea()), juce::Array<int> ({ 1, 2 }));
}

// Both columns are collapsed, as pop-outs belong to icon view. Panels a and b share the left
// column and r is alone in the right one, which shows that the limit of one holds for each column
// separately.
TEST (DockingWindow, APopOutOpensBesideItsIconAndOnlyOnePerColumn)
{
    DockWindow window;
    juce::DrawableRectangle icon;
    icon.setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0.0f, 0.0f, 10.0f, 10.0f)));
    auto* a = window.dock.add (1, 200, 150, 0, &icon);
    auto* b = window.dock.add (2, 200, 150, 0, &icon);
    auto* r = window.dock.add (3, 260, 178, 1, &icon);
    window.dock.getLeftArea().setExpanded (false);
    window.dock.getRightArea().setExpanded (false);
    pump();

    a->showIconFloater (true);
    EXPECT_TRUE (a->isIconFloaterShowing());
    EXPECT_TRUE (a->getIconFloater().isOnDesktop());
    // On the left the pop-out starts at the icon's right edge, level with its top, and is as high
    // as the expanded panel: 150 + 22 = 172.
    EXPECT_EQ (a->getIconFloater().getBounds(), juce::Rectangle<int> (a->getScreenBounds().getRight(), a->getScreenY(), 200, 172));
    // The content is moved, not copied, so it has to be handed back when the pop-out closes for
    // good.
    EXPECT_EQ (a->getContent()->getParentComponent(), &a->getIconFloater());
    // The pop-out keeps a strip of 12 at the top, less than a title bar, so the content is
    // stretched from 150 to 172 - 12 = 160.
    EXPECT_EQ (a->getContent()->getBounds(), juce::Rectangle<int> (0, 12, 200, 160));

    b->showIconFloater (true);
    EXPECT_FALSE (a->isIconFloaterShowing());
    EXPECT_TRUE (b->isIconFloaterShowing());

    r->showIconFloater (true);
    EXPECT_TRUE (b->isIconFloaterShowing());
    // In the right column it opens to the left, towards the main view.
    EXPECT_EQ (r->getIconFloater().getRight(), r->getScreenX());

    // Expanding gives the content back to its panel and closes the pop-out for good.
    window.dock.getLeftArea().setExpanded (true);
    EXPECT_FALSE (b->isIconFloaterShowing());
    EXPECT_FALSE (b->getIconFloater().isOnDesktop());
    EXPECT_EQ (b->getContent()->getParentComponent(), b);
    // The 160 that the content had in the pop-out does not carry over to the panel's height.
    EXPECT_EQ (b->getHeight(), 172);

    // A closed panel takes its pop-out with it.
    r->hidePanel();
    EXPECT_FALSE (r->isIconFloaterShowing());
}

// The veil is white at 0x33 / 255 = 0.2. Body grey 62 becomes about 101 under it, and the icon's
// centre goes from about 236 to about 240. All the colours are greys, so the red channel is
// enough; the tolerances allow for rounding.
TEST (DockingWindow, AnIconIsVeiledWhileItsPopOutIsClosed)
{
    DockWindow window;
    juce::DrawableRectangle square;
    square.setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0.0f, 0.0f, 10.0f, 10.0f)));
    square.setFill (juce::Colours::white);
    auto* panel = window.dock.add (1, 200, 150, 0, &square);
    window.dock.getLeftArea().setExpanded (false);
    pump();

    // Centre: the icon at 0.9 under a white veil of 0x33; corner: the body colour under the veil.
    auto closed = panel->createComponentSnapshot (panel->getLocalBounds());
    const juce::Colour body (0xff3e3e3e);
    const auto veiled = [] (juce::Colour c) { return c.interpolatedWith (juce::Colours::white, 0x33 / 255.0f); };
    EXPECT_NEAR (closed.getPixelAt (3, 3).getRed(), veiled (body).getRed(), 2);
    EXPECT_NEAR (closed.getPixelAt (27, 27).getRed(), veiled (body.interpolatedWith (juce::Colours::white, 0.9f)).getRed(), 3);

    panel->showIconFloater (true);
    auto open = panel->createComponentSnapshot (panel->getLocalBounds());
    // With the pop-out open the veil is gone and the icon is drawn at full strength, so both
    // values are exact.
    EXPECT_EQ (open.getPixelAt (3, 3).getRed(), 0x3e);
    EXPECT_EQ (open.getPixelAt (27, 27).getRed(), 255);
}

TEST (DockingWindow, RestoringAFloatingPanelKeepsItOnTheDisplays)
{
    DockWindow window;
    auto* panel = window.dock.add (1, 224, 100, 0);
    auto* other = window.dock.add (2, 224, 100, 0);
    const auto desk = juce::Desktop::getInstance().getDisplays().getTotalBounds (false);

    // At 300 wide the window would stick out 200 past the right edge and 50 above the top.
    // Restoring moves it back inside and keeps its size.
    auto element = panelElement (1, false).setProperty ("xPos", desk.getRight() - 100, nullptr)
                                          .setProperty ("yPos", -50, nullptr)
                                          .setProperty ("Width", 300, nullptr)
                                          .setProperty ("Height", 200, nullptr);
    panel->restoreState (element);
    EXPECT_TRUE (panel->isOnDesktop());
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (desk.getRight() - 300, 0, 300, 200));

    // Sizes missing from the file give a window that can still be seen and grabbed.
    other->restoreState (panelElement (2, false));
    // 150 by 60 is the smallest size a restored window gets; a missing position counts as 0.
    EXPECT_EQ (other->getBounds(), juce::Rectangle<int> (0, 0, 150, 60));
    EXPECT_EQ (other->getFloatingBounds().getWidth(), 150);

    // An element for another panel changes nothing.
    other->restoreState (panelElement (1, true, 1));
    EXPECT_FALSE (other->isDocked());
}

TEST (DockingWindow, StoredPanelSizesBeyondTheScreenAreClampedToIt)
{
    DockWindow window;
    auto* panel = window.dock.add (1, 224, 100, 0);
    const auto desk = juce::Desktop::getInstance().getDisplays().getTotalBounds (false);
    // Nothing could lie inside an empty desktop, so the checks below would fail for the wrong
    // reason.
    ASSERT_FALSE (desk.isEmpty());

    struct Case { const char* what; juce::var value; };
    // Not all of these can simply be cast to int: for NaN, infinity and 1.0e300 the result is
    // undefined in C++, and 1 << 40 has only zeros in its low 32 bits. The range has to be checked
    // on the stored value first.
    const Case cases[] = {
        { "the largest int",   std::numeric_limits<int>::max() },
        { "a huge double",     1.0e300 },
        { "below zero",        -2147483647 },
        { "not a number",      std::numeric_limits<double>::quiet_NaN() },
        { "infinite",          std::numeric_limits<double>::infinity() },
        { "64-bit",            (juce::int64) 1 << 40 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Each value is restored floating and then docked, so the next one starts from a docked
        // panel.
        for (bool docked : { false, true })
        {
            auto element = panelElement (1, docked, 0);

            for (auto* name : { "xPos", "yPos", "Width", "Height", "floatingX", "floatingY", "floatingWidth", "floatingHeight" })
                element.setProperty (name, c.value, nullptr);

            panel->restoreState (element);

            // A docked panel's bounds are relative to its column, so only a floating one can be
            // compared with the screen. The remembered floating bounds must fit in both cases, as
            // a later undocking uses them.
            if (! docked)
            {
                EXPECT_TRUE (desk.contains (panel->getBounds())) << panel->getBounds().toString();
            }

            EXPECT_TRUE (desk.contains (panel->getFloatingBounds())) << panel->getFloatingBounds().toString();
            EXPECT_GE (panel->getFloatingBounds().getWidth(), 150);
        }
    }

    // floating again from such a layout, it stays on the screen
    panel->undockAt ({ 0, 0 });
    EXPECT_TRUE (desk.contains (panel->getBounds()));
}

// Saves an arrangement, disturbs it in as many ways as the dock allows here, restores it and
// compares a fresh save with the first. Comparing the trees also covers whatever the single checks
// leave out.
TEST (DockingWindow, SaveChangeRestoreBringsTheArrangementBack)
{
    DockWindow window;
    auto& dock = window.dock;
    for (int id : { 1, 2, 3 })
        dock.add (id, 224, 100, 0);
    for (int id : { 4, 5 })
        dock.add (id, 224, 100, 1);
    auto* tall = dock.findPanel (2);
    tall->setSize (224, 200);       // by its corner
    dock.findPanel (5)->undockAt ({ 600, 150 });
    pump();

    const auto layout = layoutOf (dock);

    dock.findPanel (1)->undockAt ({ 400, 400 });
    dock.getRightArea().setExpanded (false);
    dock.findPanel (3)->hidePanel();
    // Moves the hidden panel 3 to the front, so the order has to be restored along with its
    // visibility.
    dock.getLeftArea().itemDropped (dragOf (dock.findPanel (3), columnPoint (dock.getLeftArea(), 1)));
    dock.dockPanel (dock.findPanel (5), 0);
    tall->setRolledUp (true);

    dock.restoreLayout (layout);

    EXPECT_EQ (idsOf (dock.getLeftArea()), juce::Array<int> ({ 1, 2, 3 }));
    EXPECT_EQ (idsOf (dock.getRightArea()), juce::Array<int> ({ 4 }));
    EXPECT_TRUE (dock.getRightArea().isExpanded());
    EXPECT_TRUE (dock.findPanel (3)->isVisible());
    EXPECT_FALSE (tall->isRolledUp());
    EXPECT_EQ (tall->getHeight(), 200);
    EXPECT_FALSE (dock.findPanel (5)->isDocked());
    EXPECT_EQ (dock.findPanel (5)->getPosition(), juce::Point<int> (600, 150));
    EXPECT_TRUE (layoutOf (dock).isEquivalentTo (layout));

    // For the full-screen switch everything is docked, icons hidden, and then it returns.
    dock.getRightArea().setExpanded (false);
    // Saved after the right column was collapsed, so the way back must collapse it again as well.
    const auto beforeSwitch = layoutOf (dock);
    dock.dockAllPanels();
    EXPECT_EQ (dock.findPanel (5)->getDockArea(), &dock.getLeftArea());
    // Panel 4 sits in the collapsed column, so it is one of the icons that are hidden; restoring
    // shows it again.
    EXPECT_FALSE (dock.findPanel (4)->isVisible());
    dock.restoreLayout (beforeSwitch);
    EXPECT_TRUE (layoutOf (dock).isEquivalentTo (beforeSwitch));
}
