/*
 * Checks the shared buttons and icons by building components without a window, giving them sizes,
 * states or clicks, and reading back bounds, flags, image pointers and pixels. Cases sit mostly in
 * small local tables, with SCOPED_TRACE naming the row that failed. Tests that need the program's
 * look install it as the JUCE default for their own scope. The OK/Cancel test also pumps the
 * message loop, because triggered clicks and change messages arrive later through the queue.
 */
#include <gtest/gtest.h>

#include "ui/CorvaneIcons.h"
#include "ui/CorvaneLook.h"
#include "ui/FlatButton.h"
#include "ui/IconButton.h"
#include "ui/LiquidButtonBar.h"
#include "ui/OkCancelButtons.h"

using namespace juce;

namespace
{
    // The destructor body runs before the member look is destroyed, so JUCE is not left with a
    // default pointing at a dead object. Declare it ahead of a test's components, so that they are
    // destroyed while the look still exists.
    struct ScopedDefaultLook
    {
        ScopedDefaultLook()   { LookAndFeel::setDefaultLookAndFeel (&look); }
        ~ScopedDefaultLook()  { LookAndFeel::setDefaultLookAndFeel (nullptr); }
        CorvaneLook look;
    };

    // Owns the drawables whose raw pointers go to setImages, so it must be declared before the
    // buttons and outlive them.
    struct IconButtonFixture
    {
        IconButtonFixture()
        {
            normal = CorvaneIcons::createDrawable (CorvaneIcons::Id::power, Colours::white);
            down = CorvaneIcons::createDrawable (CorvaneIcons::Id::power, Colours::grey);
            on = CorvaneIcons::createDrawable (CorvaneIcons::Id::power, Colours::green);
        }

        std::unique_ptr<Drawable> normal, down, on;
    };

    // Renders without a window. The area is the component's local bounds at scale 1, so a pixel
    // coordinate is also a component coordinate.
    Image paint (Component& c)
    {
        return c.createComponentSnapshot (c.getLocalBounds(), false);
    }
}

TEST (IconButton, IsSmallAndOpaqueUpTo30PixelsAndLargeAbove)
{
    ScopedDefaultLook scoped;
    struct Case { int w, h; bool round, large; };

    // Both sides must exceed 30 to make a button large: 31 x 31 is, 31 x 30 is not. A round button
    // counts as large even at 20 x 20.
    for (auto c : { Case { 30, 30, false, false }, Case { 31, 31, false, true }, Case { 31, 30, false, false },
                    Case { 20, 20, true, true } })
    {
        SCOPED_TRACE (String (c.w) + "x" + String (c.h) + (c.round ? " round" : ""));
        IconButton button ("power", "Power");

        if (c.round)
            button.setRound (true);

        button.setSize (c.w, c.h);
        EXPECT_EQ (button.isLarge(), c.large);
        EXPECT_EQ (button.isOpaque(), ! c.large);
    }
}

TEST (IconButton, ChoosesTheImageForItsState)
{
    ScopedDefaultLook scoped;
    IconButtonFixture icons;

    struct Case { bool withOn, toggled, enabled; int expected; float alpha; };   // 0 normal, 1 down, 2 on

    // A toggled button without an on image falls back to the down image. Disabling keeps the
    // choice of image and lowers its alpha to 0.4.
    for (auto c : { Case { true, false, true, 0, 1.0f }, Case { true, true, true, 2, 1.0f },
                    Case { false, true, true, 1, 1.0f }, Case { true, true, false, 2, 0.4f },
                    Case { true, false, false, 0, 0.4f } })
    {
        SCOPED_TRACE (String (c.withOn ? "with on image" : "no on image") + (c.toggled ? " toggled" : "")
                      + (c.enabled ? "" : " disabled"));
        IconButton button ("b", {});
        button.setSize (24, 24);
        button.setImages (icons.normal.get(), icons.down.get(), c.withOn ? icons.on.get() : nullptr);
        button.setToggleState (c.toggled, dontSendNotification);
        button.setEnabled (c.enabled);

        Drawable* const expected[] = { button.getNormalImage(), button.getDownImage(), button.getOnImage() };
        // The checks below dereference the pointer, so a null image has to end the test here.
        ASSERT_NE (button.getCurrentImage(), nullptr);
        EXPECT_EQ (button.getCurrentImage(), expected[c.expected]);
        EXPECT_FLOAT_EQ (button.getCurrentImage()->getAlpha(), c.alpha);
        EXPECT_EQ (button.getCurrentImage()->getParentComponent(), &button);
    }
}

TEST (IconButton, PaintsTheBackgroundOfItsToggleState)
{
    ScopedDefaultLook scoped;
    IconButton button ("b", {});
    button.setSize (24, 24);

    // With no images set, the centre pixel shows the background itself.
    EXPECT_EQ (paint (button).getPixelAt (12, 12).getARGB(), 0xff6f798au);

    button.setOnColour (Colour (0xff22cc22));
    button.setToggleState (true, dontSendNotification);
    EXPECT_EQ (paint (button).getPixelAt (12, 12).getARGB(), 0xff22cc22u);
    // x = 0 lies on the border, which is a darker shade of the same on colour.
    EXPECT_EQ (paint (button).getPixelAt (0, 12).getARGB(), Colour (0xff22cc22).darker (1.5f).getARGB());

    button.setEnabled (false);
    EXPECT_EQ (paint (button).getPixelAt (12, 12).getARGB(), Colour (0xff22cc22).darker (0.35f).getARGB());
}

TEST (IconButton, WritesBlackOnLightAndWhiteOnDark)
{
    struct Case { uint32 background; uint32 text; };

    // 0x99 and 0x9a are neighbouring greys on either side of the switch: 153 still gets white
    // text, 154 already gets black.
    for (auto c : { Case { 0xffffffff, 0xff000000 }, Case { 0xff99eb3f, 0xff000000 }, Case { 0xff6f798a, 0xffffffff },
                    Case { 0xff000000, 0xffffffff }, Case { 0xff999999, 0xffffffff }, Case { 0xff9a9a9a, 0xff000000 } })
    {
        SCOPED_TRACE (String::toHexString ((int) c.background));
        EXPECT_EQ (IconButton::getTextColourFor (Colour (c.background)).getARGB(), c.text);
    }
}

TEST (LiquidButtonBar, SharesItsWidthAmongTheButtons)
{
    struct Case { int width, buttons, gap, left, right; std::vector<int> xs; int w; };

    // The expected values follow from a whole-number slot of (width - left - right) / buttons, a
    // button width of slot - gap and an inset of gap / 2. For 120 wide with margins of 10, the
    // slot is 100 / 2 = 50, the width 50 - 4 = 46, and the buttons start at 10 + 2 = 12 and 62.
    for (const auto& c : { Case { 100, 3, 3, 0, 0, { 1, 34, 67 }, 30 }, Case { 100, 1, 3, 0, 0, { 1 }, 97 },
                           Case { 120, 2, 4, 10, 10, { 12, 62 }, 46 }, Case { 10, 4, 3, 0, 0, { 1, 3, 5, 7 }, -1 } })
    {
        SCOPED_TRACE (String (c.width) + " wide, " + String (c.buttons) + " buttons");
        LiquidButtonBar bar;
        // Declared after the bar, so the buttons are destroyed first and can still detach from a
        // living parent.
        OwnedArray<TextButton> buttons;

        for (int i = 0; i < c.buttons; ++i)
            bar.addAndMakeVisible (buttons.add (new TextButton()));

        bar.setGap (c.gap);
        // Top 2 and bottom 3 leave 30 - 2 - 3 = 25 pixels of button height.
        bar.setMargins (2, c.left, 3, c.right);
        bar.setSize (c.width, 30);

        for (int i = 0; i < c.buttons; ++i)
        {
            SCOPED_TRACE (i);
            EXPECT_EQ (buttons[i]->getX(), c.xs[(size_t) i]);
            EXPECT_EQ (buttons[i]->getY(), 2);
            // The last case computes 10 / 4 - 3 = -1, but a component's width stops at 0.
            EXPECT_EQ (buttons[i]->getWidth(), jmax (0, c.w));
            EXPECT_EQ (buttons[i]->getHeight(), 25);
        }
    }

    LiquidButtonBar empty;
    empty.setSize (100, 20);   // nothing to lay out, nothing divided by zero

    // Both start opposite to the expected answer, so the call has to write them. Clicks between
    // buttons pass through the bar while the buttons still get theirs.
    bool onItself = true, onChildren = false;
    empty.getInterceptsMouseClicks (onItself, onChildren);
    EXPECT_FALSE (onItself);
    EXPECT_TRUE (onChildren);
}

TEST (OkCancelButtons, OkTellsTheListenersAndCancelDoesNot)
{
    ScopedDefaultLook scoped;

    struct Listener : ChangeListener
    {
        void changeListenerCallback (ChangeBroadcaster*) override  { ++calls; }
        int calls = 0;
    };

    for (bool ok : { true, false })
    {
        SCOPED_TRACE (ok ? "OK" : "Cancel");
        Component dialog;
        OkCancelButtons buttons;
        dialog.addAndMakeVisible (buttons);
        dialog.setSize (200, 40);
        buttons.setBounds (0, 0, 200, 30);

        // A gap of 4 is taken off first: (200 - 4) / 2 = 98, which puts Cancel at 98 + 4 = 102.
        EXPECT_EQ (buttons.getOkButton().getBounds(), Rectangle<int> (0, 0, 98, 30));
        EXPECT_EQ (buttons.getCancelButton().getBounds(), Rectangle<int> (102, 0, 98, 30));
        EXPECT_EQ (buttons.getOkButton().getButtonText(), "OK");
        EXPECT_EQ (buttons.getCancelButton().getButtonText(), "Cancel");

        Listener listener;
        buttons.addChangeListener (&listener);

        // -1 stands for no answer yet; the wait below depends on it being neither 0 nor 1.
        int result = -1;
        // The dialog lives on the stack, so the third argument stays at its default, which does
        // not delete it on dismissal.
        dialog.enterModalState (false, ModalCallbackFunction::create ([&] (int r) { result = r; }));
        (ok ? buttons.getOkButton() : buttons.getCancelButton()).triggerClick();

        // Waits at most 20 rounds of 10 ms. OK needs both the modal result and the change message,
        // which may arrive in different rounds.
        for (int i = 0; i < 20 && (result < 0 || (ok && listener.calls == 0)); ++i)
            MessageManager::getInstance()->runDispatchLoopUntil (10);

        EXPECT_EQ (result, ok ? 1 : 0);
        EXPECT_EQ (listener.calls, ok ? 1 : 0);
        // The listener is destroyed before the buttons, so it must be taken off their list first.
        buttons.removeChangeListener (&listener);
    }
}

TEST (FlatButton, OnlyTheLeftButtonClicks)
{
    ScopedDefaultLook scoped;
    FlatButton button ("flat", "Set 1");
    button.setBounds (0, 0, 60, 24);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };

    auto source = Desktop::getInstance().getMainMouseSource();
    const auto at = Point<float> (10.0f, 10.0f);

    struct Case { int mods; int clicks; };

    for (auto c : { Case { ModifierKeys::rightButtonModifier, 0 }, Case { ModifierKeys::middleButtonModifier, 0 },
                    Case { ModifierKeys::leftButtonModifier, 1 } })
    {
        SCOPED_TRACE (c.mods);
        clicks = 0;
        const MouseEvent e (source, at, ModifierKeys (c.mods), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &button, &button,
                            Time::getCurrentTime(), at, Time::getCurrentTime(), 1, false);
        // No mouseDown comes before the release, so the pressed state is set by hand; a JUCE
        // button clicks on release only if it was down.
        button.setState (Button::buttonDown);
        button.mouseUp (e);
        EXPECT_EQ (clicks, c.clicks);
        // An ignored mouse button must still release the pressed state, or the button would look
        // stuck.
        EXPECT_NE (button.getState(), Button::buttonDown);
    }
}

TEST (CorvaneIcons, EveryIconHasInkInsideItsBoxAndStaysSharpWhenScaled)
{
    auto icons = CorvaneIcons::getAll();
    icons.addArray (CorvaneIcons::getCueIcons());

    for (auto id : icons)
    {
        SCOPED_TRACE (CorvaneIcons::getName (id));
        const auto path = CorvaneIcons::getPath (id);
        // Equal bounds let the icons be scaled and aligned alike.
        EXPECT_EQ (path.getBounds(), Rectangle<float> (0.0f, 0.0f, 24.0f, 24.0f));

        for (float scale : { 1.0f, 2.0f })
        {
            const auto image = CorvaneIcons::createImage (id, 24, Colours::white, scale);
            ASSERT_EQ (image.getWidth(), (int) (24 * scale));

            // Solid counts fully opaque pixels, any counts touched ones. More than 20 must be
            // solid at scale 1 and more than 80 at scale 2, as the area grows fourfold.
            int solid = 0, any = 0;

            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                {
                    const auto alpha = image.getPixelAt (x, y).getAlpha();
                    any += alpha > 0 ? 1 : 0;
                    solid += alpha == 255 ? 1 : 0;
                }

            // real ink, and much of it fully covered pixels rather than blur (curves
            // blur more at 24 pixels than at 48)
            EXPECT_GT (solid, (int) (20 * scale * scale));
            // More than a quarter must be solid at scale 1 and more than a third at scale 2: of
            // 200 touched pixels, at least 51 and 67.
            EXPECT_GT (solid * (scale > 1.0f ? 3 : 4), any) << solid << " of " << any;
        }
    }
}

TEST (CorvaneIcons, NamesAreDistinct)
{
    StringArray names;
    auto icons = CorvaneIcons::getAll();
    icons.addArray (CorvaneIcons::getCueIcons());

    // A repeated name is skipped here, which leaves the list shorter than the list of icons.
    for (auto id : icons)
        names.addIfNotAlreadyThere (CorvaneIcons::getName (id));

    EXPECT_EQ (names.size(), icons.size());
    EXPECT_EQ (CorvaneIcons::createDrawable (CorvaneIcons::Id::mute)->getName(), "mute");
}
