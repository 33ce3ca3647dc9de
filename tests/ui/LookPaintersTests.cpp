/*
 * Checks what a JUCE look paints by calling its drawing methods on small in-memory images and
 * comparing single pixels, or counts of pixels, with expected colours. All tests but the one for
 * left tabs start with a ScopedDefaultLook, then build the component to be painted and pass it to
 * the painter with fixed sizes and states. Sizes and states are mostly plain arguments, so the
 * sample coordinates follow from the numbers in each call, and a change to the painters' geometry
 * means working them out again. Where exact pixels would be fragile, the tests use ranges,
 * tolerances or ink counts. Fonts, paths and created buttons are checked directly as well.
 */
#include <gtest/gtest.h>

#include "app/qvMainWindow.h"
#include "ui/CorvaneLook.h"
#include "ui/SpecialLooks.h"
#include "ui/ThemeColours.h"

using namespace juce;

// Pixel samples of the painters, each drawn into an image.

namespace
{
    // Declare this first in a test: locals are destroyed in reverse order, so components made
    // after it are gone before the look they were using.
    struct ScopedDefaultLook
    {
        ScopedDefaultLook()   { LookAndFeel::setDefaultLookAndFeel (&look); }
        // Runs before the look member is destroyed, so the default never points at a dead object.
        // A null pointer makes JUCE fall back to its own default look.
        ~ScopedDefaultLook()  { LookAndFeel::setDefaultLookAndFeel (nullptr); }
        CorvaneLook look;
    };

    // Coordinates outside the image give transparent black in JUCE, so a wrong sample position
    // shows up as 0 and not as a crash.
    uint32 argb (const Image& image, int x, int y)
    {
        return image.getPixelAt (x, y).getARGB();
    }

    // Needs an exact match including alpha, so for text or stripes at least one pixel must be
    // fully covered; blended edge pixels do not count.
    bool rowHas (const Image& image, int y, uint32 colour)
    {
        for (int x = 0; x < image.getWidth(); ++x)
            if (argb (image, x, y) == colour)
                return true;

        return false;
    }
}

TEST (LookPainters, FaderThumbFollowsThePositionAndTheMarksSitAtTheThumbCentre)
{
    ScopedDefaultLook scoped;
    Slider fader (Slider::LinearVertical, Slider::NoTextBox);
    fader.setRange (0.0, 1.0);
    fader.setBounds (0, 0, 40, 200);
    fader.setColour (Slider::thumbColourId, Colour (0xff808080));

    // Must match the painter's own thumb size, since every row sampled below is derived from it.
    const float thumbHeight = 40 * 0.7f * 1.7f;   // 47.6

    // Maps a value to the row where the thumb's centre would be. The centre travels only over the
    // height less one thumb: position 0 gives 23.8, so row 23, and position 200 gives 152.4 + 23.8
    // = 176.2, so row 176.
    auto markRow = [&] (double value)
    {
        return (int) (fader.getPositionOfValue (value) / 200.0f * (200.0f - thumbHeight) + thumbHeight * 0.5f);
    };

    // Marks are painted beside the groove too, so a row expected to be empty may hold one. The
    // one-pixel slack covers rounding and the line's thickness.
    auto nearMark = [&] (int y)
    {
        for (double value : { 1.0, 0.5, 0.316, 0.1 })
            if (std::abs (markRow (value) - y) <= 1)
                return true;

        return false;
    };

    // Both ends and the middle of the travel. At the ends the thumb touches the edge, so the
    // guards below skip the sample that would fall outside it.
    for (float sliderPos : { 0.0f, 100.0f, 200.0f })
    {
        SCOPED_TRACE (sliderPos);
        Image image (Image::ARGB, 40, 200, true);
        Graphics g (image);
        scoped.look.drawLinearSlider (g, 0, 0, 40, 200, sliderPos, 0.0f, 0.0f, Slider::LinearVertical, fader);

        const float thumbY = sliderPos / 200.0f * (200.0f - thumbHeight);
        // Rows just inside the thumb's outline. For position 100, thumbY is 76.2, so top is 78 and
        // bottom is 121: rows 80 and 119 must have ink, rows 72 and 127 must be empty.
        const int top = (int) std::ceil (thumbY + 1.0f), bottom = (int) (thumbY + thumbHeight) - 2;

        // inside the thumb (left of the groove), its bands, away from its outline and centre line
        EXPECT_NE (image.getPixelAt (10, top + 2).getAlpha(), 0);
        EXPECT_NE (image.getPixelAt (10, bottom - 2).getAlpha(), 0);
        // well above and below: no thumb, only the groove in the middle
        if (top > 8 && ! nearMark (top - 6))
        {
            EXPECT_EQ (image.getPixelAt (10, top - 6).getAlpha(), 0);
        }

        if (bottom < 192 && ! nearMark (bottom + 6))
        {
            EXPECT_EQ (image.getPixelAt (10, bottom + 6).getAlpha(), 0);
        }
        // Samples the groove at the end the thumb has left free: row 190 when the thumb is at the
        // top, otherwise row 5, which is clear for positions 100 and 200.
        EXPECT_EQ (argb (image, 20, sliderPos < 100.0f ? 190 : 5), 0xff000000u);
        // the line across the thumb's middle
        EXPECT_EQ (argb (image, 10, (int) (thumbY + thumbHeight * 0.5f)), 0xff000000u);
    }

    // the marks, left of the thumb's column: 0, -6, -10 and -20 dB of a gain fader
    Image image (Image::ARGB, 40, 200, true);
    Graphics g (image);
    scoped.look.drawLinearSlider (g, 0, 0, 40, 200, 0.0f, 0.0f, 0.0f, Slider::LinearVertical, fader);

    // The mark must be on the row where the thumb's centre lands for that value, and must be thin:
    // three rows lower the image is still transparent.
    for (double value : { 1.0, 0.5, 0.316, 0.1 })
    {
        SCOPED_TRACE (value);
        const auto markY = markRow (value);
        EXPECT_EQ (argb (image, 2, markY), 0xff696969u);
        EXPECT_EQ (image.getPixelAt (2, markY + 3).getAlpha(), 0);
    }
}

TEST (LookPainters, ScrollBarThumbLightsUnderTheMouseAndAnEmptyThumbLeavesTheBackground)
{
    ScopedDefaultLook scoped;
    ScrollBar bar (true);
    bar.setSize (16, 200);

    // The thumb starts at 50, so a size of 60 covers rows 50 to 109 and row 80 is inside it. With
    // size 0 the same pixel must show the background.
    struct Case { int thumbSize; bool over; uint32 atThumb; };

    for (auto c : { Case { 60, false, 0xffebebeb }, Case { 60, true, 0xff29aae1 }, Case { 0, false, 0xff1e1e1e } })
    {
        SCOPED_TRACE (String (c.thumbSize) + (c.over ? " over" : ""));
        Image image (Image::ARGB, 16, 200, true);
        Graphics g (image);
        scoped.look.drawScrollbar (g, bar, 0, 0, 16, 200, true, 50, c.thumbSize, c.over, false);

        EXPECT_EQ (argb (image, 8, 80), c.atThumb);
        EXPECT_EQ (argb (image, 1, 80), 0xff1e1e1eu);   // outside the 4-pixel inset
        EXPECT_EQ (argb (image, 8, 20), 0xff1e1e1eu);   // above the thumb
    }
}

TEST (LookPainters, ProgressBarFillsToTheProgressAndStripesWhenUnknown)
{
    ScopedDefaultLook scoped;
    // The bar keeps a reference to this variable, so it must be declared first and outlive the
    // bar. The progress being drawn is passed to the painter separately.
    double value = 0.0;
    ProgressBar bar (value);
    const auto green = ThemeColours::green.getARGB(), background = ThemeColours::progressBackground.getARGB();
    const auto darkGreen = ThemeColours::green.darker (0.4f).getARGB();

    // On a 200-pixel bar, 0.5 fills to about x 100, so x 50 is filled and x 150 is not; 0.99
    // reaches past both samples.
    struct Case { double progress; uint32 at50, at150; };

    for (auto c : { Case { 0.5, green, background }, Case { 0.0, background, background }, Case { 0.99, green, green } })
    {
        SCOPED_TRACE (c.progress);
        Image image (Image::ARGB, 200, 20, true);
        Graphics g (image);
        scoped.look.drawProgressBar (g, bar, 200, 20, c.progress, {});

        EXPECT_EQ (argb (image, 50, 10), c.at50);
        EXPECT_EQ (argb (image, 150, 10), c.at150);
        // The edge column stays background even at 0.99, so the fill must be inset from the
        // border.
        EXPECT_EQ (argb (image, 1, 10), background);
    }

    // exactly 1 and below 0 are "unknown": the dark bar with lighter stripes over it
    for (double progress : { 1.0, -1.0 })
    {
        SCOPED_TRACE (progress);
        Image image (Image::ARGB, 200, 20, true);
        Graphics g (image);
        scoped.look.drawProgressBar (g, bar, 200, 20, progress, {});

        EXPECT_TRUE (rowHas (image, 10, darkGreen));
        int lighter = 0;

        // Counts columns clearly lighter than the dark bar, out of 196. The wide limits of 40 and
        // 160 hold wherever the stripes happen to stand, yet fail if they are absent or cover
        // everything.
        for (int x = 2; x < 198; ++x)
            lighter += image.getPixelAt (x, 10).getGreen() > Colour (darkGreen).getGreen() + 20 ? 1 : 0;

        EXPECT_GT (lighter, 40);
        EXPECT_LT (lighter, 160);
    }

    // the stripes move one pixel every 40 ms
    const auto atStart = OrvelleLookAndFeel::makeProgressStripes (200, 20, 0);
    // 400 ms at 40 ms a pixel is a shift of 10 pixels, so what was at x 12 is now at x 2: the
    // stripes run to the left.
    const auto later = OrvelleLookAndFeel::makeProgressStripes (200, 20, 400);
    EXPECT_TRUE (atStart.contains (12.0f, 2.0f));
    EXPECT_FALSE (later.contains (12.0f, 2.0f));
    EXPECT_TRUE (later.contains (2.0f, 2.0f));
    // A bar without size must give an empty path.
    EXPECT_TRUE (OrvelleLookAndFeel::makeProgressStripes (0, 0, 0).isEmpty());
}

TEST (LookPainters, MenuBarSizesItsItemsByTheTextAndLightsTheOpenOne)
{
    ScopedDefaultLook scoped;
    MenuBarComponent bar;
    bar.setSize (400, 25);

    EXPECT_EQ (scoped.look.getDefaultMenuBarHeight(), 25);
    EXPECT_FLOAT_EQ (scoped.look.getMenuBarFont (bar, 0, "File").getHeight(), 20.0f);
    EXPECT_FLOAT_EQ (scoped.look.getPopupMenuFont().getHeight(), 15.0f);

    for (auto text : { "File", "Edit", "Plugins", "" })
    {
        SCOPED_TRACE (text);
        // The width is the text's width rounded up plus 12 pixels of padding, so the empty name
        // still gives an item 12 wide.
        const auto expected = (int) std::ceil (OrvelleLookAndFeel::makeFont (20.0f).getStringWidthFloat (text)) + 12;
        EXPECT_EQ (scoped.look.getMenuBarItemWidth (bar, 0, text), expected);
    }

    for (bool open : { false, true })
    {
        SCOPED_TRACE (open);
        Image image (Image::ARGB, 50, 25, true);
        Graphics g (image);
        scoped.look.drawMenuBarItem (g, 50, 25, 0, "File", false, open, true, bar);
        // The corner pixel is clear of the text. A closed item must leave it untouched, even
        // though the mouse is given as over the bar.
        EXPECT_EQ (argb (image, 1, 1), open ? ThemeColours::titleBar.brighter (0.1f).getARGB() : 0u);
        EXPECT_TRUE (rowHas (image, 12, 0xffffffff));   // white text
    }
}

TEST (LookPainters, TitleBarShowsTheDotsInTheMainWindowAndTheNameElsewhere)
{
    ScopedDefaultLook scoped;
    qvMainWindow mainWindow;
    DocumentWindow pluginWindow ("Plug-in Window", Colours::black, DocumentWindow::allButtons, false);
    mainWindow.setName ("Corvane 2");

    // The cast gives both entries the same pointer type, which the braced list needs for its type
    // to be deduced.
    for (DocumentWindow* window : { (DocumentWindow*) &mainWindow, &pluginWindow })
    {
        const bool isMain = window == &mainWindow;
        // Whether a window is active depends on the desktop running the test, so the expected
        // background is taken from the window's state at this moment.
        const auto background = (window->isActiveWindow() ? ThemeColours::titleBar
                                                          : ThemeColours::titleBar.brighter (0.1f)).getARGB();
        SCOPED_TRACE (isMain ? "main window" : "other window");
        Image image (Image::ARGB, 400, 23, true);
        Graphics g (image);
        scoped.look.drawDocumentWindowTitleBar (*window, g, 400, 23, 40, 320, nullptr, false);

        EXPECT_EQ (argb (image, 9, 12), isMain ? ThemeColours::blue.getARGB() : background);
        EXPECT_EQ (argb (image, 19, 12), isMain ? ThemeColours::logoMagenta.getARGB() : background);
        EXPECT_EQ (argb (image, 29, 12), isMain ? ThemeColours::green.getARGB() : background);

        // title text in the middle only for the other window
        int textPixels = 0;

        // The title space runs from x 40 to 360, so centred text lies around x 200, inside these
        // columns. More than 20 differing pixels counts as text.
        for (int y = 0; y < 22; ++y)   // the last row holds half the bottom line
            for (int x = 120; x < 280; ++x)
                textPixels += argb (image, x, y) != background ? 1 : 0;

        EXPECT_EQ (textPixels > 20, ! isMain);
    }

    EXPECT_FLOAT_EQ (OrvelleLookAndFeel::getTitleBarFont (20).getHeight(), 11.0f);

    // a title bar of no size is still drawn without fault
    Image tiny (Image::ARGB, 1, 1, true);
    Graphics g (tiny);
    scoped.look.drawDocumentWindowTitleBar (pluginWindow, g, 0, 0, 0, 0, nullptr, true);
}

TEST (LookPainters, TableHeaderDrawsTheSortTriangleAndColumnLines)
{
    ScopedDefaultLook scoped;
    TableHeaderComponent header;
    header.addColumn ("Name", 1, 100);
    header.addColumn ("Type", 2, 80);
    header.setSize (180, 20);

    Image background (Image::ARGB, 180, 20, true);
    {
        Graphics g (background);
        scoped.look.drawTableHeaderBackground (g, header);
    }
    EXPECT_EQ (argb (background, 50, 10), 0xffbababau);
    // Each column's line is on its own last pixel: 100 wide puts it at x 99, and the next 80 put
    // the second at x 179.
    EXPECT_EQ (argb (background, 99, 10), 0xff000000u);
    EXPECT_EQ (argb (background, 98, 10), 0xffbababau);
    EXPECT_EQ (argb (background, 179, 10), 0xff000000u);

    // 100 wide, 20 high: the triangle spans x 83.5 to 93.5; up when forwards, down when backwards
    struct Case { int flags; bool inkAt88y11, inkAt88y8; };

    for (auto c : { Case { TableHeaderComponent::sortedForwards, true, true },
                    Case { TableHeaderComponent::sortedBackwards, true, true },
                    Case { 0, false, false } })
    {
        SCOPED_TRACE (c.flags);
        Image image (Image::ARGB, 100, 20, true);
        Graphics g (image);
        scoped.look.drawTableHeaderColumn (g, header, "Name", 1, 100, 20, false, false, c.flags);

        // The threshold ignores faint, partly covered pixels. Column 88 runs through the
        // triangle's middle, so it has ink in both directions; direction is told apart at x 85,
        // where only the wide end reaches.
        EXPECT_EQ (image.getPixelAt (88, 11).getAlpha() > 0x60, c.inkAt88y11);
        EXPECT_EQ (image.getPixelAt (88, 8).getAlpha() > 0x60, c.inkAt88y8);
        // the triangle's wide end: at the bottom when forwards, at the top when backwards
        if (c.flags == TableHeaderComponent::sortedForwards)
        {
            EXPECT_GT (image.getPixelAt (85, 12).getAlpha(), image.getPixelAt (85, 8).getAlpha());
        }

        if (c.flags == TableHeaderComponent::sortedBackwards)
        {
            EXPECT_GT (image.getPixelAt (85, 8).getAlpha(), image.getPixelAt (85, 12).getAlpha());
        }
    }
}

TEST (LookPainters, LeftTabsArePlainRectanglesTwoPixelsNarrower)
{
    // Left tabs lose 2 of their 100 pixels and keep to their box. The other shapes reach 4 pixels
    // past it on each side except the bar's outer one, so top tabs span x -4 to 104 and y 0 to 44.
    struct Case { TabbedButtonBar::Orientation orientation; Rectangle<float> bounds; };

    for (auto c : { Case { TabbedButtonBar::TabsAtLeft, { 0.0f, 0.0f, 98.0f, 40.0f } },
                    Case { TabbedButtonBar::TabsAtTop, { -4.0f, 0.0f, 108.0f, 44.0f } },
                    Case { TabbedButtonBar::TabsAtBottom, { -4.0f, -4.0f, 108.0f, 44.0f } },
                    Case { TabbedButtonBar::TabsAtRight, { -4.0f, -4.0f, 104.0f, 48.0f } } })
    {
        SCOPED_TRACE ((int) c.orientation);
        const auto bounds = SpecialLooks::makeTabShape (100.0f, 40.0f, c.orientation).getBounds();
        EXPECT_NEAR (bounds.getX(), c.bounds.getX(), 0.01f);
        EXPECT_NEAR (bounds.getY(), c.bounds.getY(), 0.01f);
        EXPECT_NEAR (bounds.getWidth(), c.bounds.getWidth(), 0.01f);
        EXPECT_NEAR (bounds.getHeight(), c.bounds.getHeight(), 0.01f);
    }

    // a real bar of left tabs: the front tab is filled with the panel colour, the others faint
    SpecialLooks look;
    TabbedComponent tabs (TabbedButtonBar::TabsAtLeft);
    tabs.setLookAndFeel (&look);
    tabs.setTabBarDepth (100);
    // The final true makes the tabs own the new component and delete it.
    tabs.addTab ("Audio", Colours::transparentBlack, new Component(), true);
    tabs.addTab ("MIDI", Colours::transparentBlack, new Component(), true);
    tabs.setBounds (0, 0, 300, 200);
    tabs.setCurrentTabIndex (0);

    EXPECT_EQ (look.getTabButtonBestWidth (*tabs.getTabbedButtonBar().getTabButton (0), 100), 40);
    EXPECT_EQ (look.getTabButtonOverlap (100), 0);
    EXPECT_EQ (look.getTabButtonSpaceAroundImage(), 4);

    auto& bar = tabs.getTabbedButtonBar();
    // The snapshot starts at the bar's own origin, so the buttons' bounds, which are relative to
    // the bar, serve directly as image coordinates.
    const auto image = bar.createComponentSnapshot (bar.getLocalBounds(), false);
    const auto front = bar.getTabButton (0)->getBounds(), back = bar.getTabButton (1)->getBounds();

    EXPECT_EQ (argb (image, front.getX() + 8, front.getCentreY() - 10), ThemeColours::panelBackground.getARGB());
    EXPECT_LT (image.getPixelAt (back.getX() + 8, back.getCentreY() - 10).getAlpha(), 0xc0);
    // Detaches the look while both objects are still alive.
    tabs.setLookAndFeel (nullptr);
}

TEST (LookPainters, ComboBoxDrawsItsArrowsOnlyWhenEnabled)
{
    ScopedDefaultLook scoped;

    for (bool enabled : { true, false })
    {
        SCOPED_TRACE (enabled);
        ComboBox box;
        box.setBounds (0, 0, 120, 24);
        box.setEnabled (enabled);
        Image image (Image::ARGB, 120, 24, true);
        Graphics g (image);
        scoped.look.drawComboBox (g, 120, 24, false, 100, 0, 20, 24, box);

        EXPECT_EQ (argb (image, 50, 12), 0xff212125u);
        EXPECT_EQ (argb (image, 0, 12), 0xff000000u);
        // the up arrow's middle, a third down the button
        EXPECT_EQ (argb (image, 110, 8) == 0xffb2b2b2u, enabled);
    }
}

TEST (LookPainters, ButtonsGetTheGradientFrameAndBevel)
{
    ScopedDefaultLook scoped;
    TextButton button ("b");
    button.setSize (60, 24);
    const Colour base (0xff3c3c3c);

    Image image (Image::ARGB, 60, 24, true);
    Graphics g (image);
    scoped.look.drawButtonBackground (g, button, base, false, false);

    // The outermost pixel belongs to the frame, so the bevel is one pixel in: rows 1 and 22,
    // columns 1 and 58 of a 60 by 24 button.
    EXPECT_EQ (argb (image, 30, 1), base.brighter (0.3f).getARGB());        // top bevel
    EXPECT_EQ (argb (image, 30, 22), base.darker (0.12f).getARGB());        // bottom bevel
    EXPECT_EQ (argb (image, 58, 12), base.darker (0.12f).getARGB());        // right bevel
    EXPECT_EQ (argb (image, 1, 12), base.brighter (0.1f).getARGB());        // left bevel

    // the flat painter: the colour, a black frame, lit while the mouse is over
    Image flat (Image::ARGB, 60, 24, true);
    Graphics fg (flat);
    OrvelleLookAndFeel::drawFlatButtonBackground (fg, button, base, true, false);
    EXPECT_EQ (argb (flat, 30, 12), base.brighter (0.03f).getARGB());
    EXPECT_EQ (argb (flat, 0, 12), 0xff000000u);
    EXPECT_EQ (argb (flat, 59, 23), 0xff000000u);
}

TEST (LookPainters, AlertTextMovesRightOfTheIcon)
{
    ScopedDefaultLook scoped;

    for (auto icon : { MessageBoxIconType::NoIcon, MessageBoxIconType::QuestionIcon, MessageBoxIconType::WarningIcon,
                       MessageBoxIconType::InfoIcon })
    {
        SCOPED_TRACE ((int) icon);
        AlertWindow alert ("Title", {}, icon);
        alert.setSize (400, 150);

        AttributedString text;
        text.append ("Message", OrvelleLookAndFeel::makeFont (15.0f), Colours::black);
        TextLayout layout;
        layout.createLayout (text, 300.0f);

        Image image (Image::ARGB, 400, 150, true);
        Graphics g (image);
        scoped.look.drawAlertBox (g, alert, { 20, 30, 300, 60 }, layout);

        const bool hasIcon = icon != MessageBoxIconType::NoIcon;
        const int searchFrom = hasIcon ? 86 : 2;   // right of the outline, or of the icon's 70-pixel box at x 15
        // Stays -1 when no dark pixel is found, which then fails the lower limit below.
        int firstInk = -1;

        for (int x = searchFrom; x < 400 && firstInk < 0; ++x)
            for (int y = 30; y < 90 && firstInk < 0; ++y)
                if (image.getPixelAt (x, y).getBrightness() < 0.3f)
                    firstInk = x;

        // Text starts at the area's left edge, x 20, with up to 7 pixels allowed for the first
        // letter's own margin. An icon shifts it by 15 + 70 = 85, to x 105.
        EXPECT_GE (firstInk, hasIcon ? 105 : 20);
        EXPECT_LE (firstInk, hasIcon ? 112 : 27);
        EXPECT_EQ (image.getPixelAt (0, 75).getARGB(), 0xff000000u);   // the outline
        EXPECT_EQ (image.getPixelAt (200, 120).getARGB(), 0xffdcdcdcu);

        // the icon's own colour in its circle or triangle, a little above its middle
        const uint32 iconColours[] = { 0xffdcdcdc, 0xff92bed7, 0xfff14e65, 0xff96d480 };
        const auto atIcon = image.getPixelAt (30, 85);
        // Compares red only. Question and info are closest at 146 and 150, so a tolerance of 2
        // still separates them.
        EXPECT_LE (std::abs ((int) atIcon.getRed() - (int) Colour (iconColours[(int) icon]).getRed()), 2);
    }
}

TEST (LookPainters, TitleBarButtonsAreNamedImageButtonsWithTheRestorePictureWhilePressed)
{
    ScopedDefaultLook scoped;

    for (int type : { (int) DocumentWindow::closeButton, (int) DocumentWindow::minimiseButton, (int) DocumentWindow::maximiseButton })
    {
        SCOPED_TRACE (type);
        // The look hands over a new button that the caller must delete, hence the unique_ptr; the
        // cast pointer below only borrows it.
        std::unique_ptr<Button> button (scoped.look.createDocumentWindowButton (type));
        auto* image = dynamic_cast<ImageButton*> (button.get());
        ASSERT_NE (image, nullptr);
        EXPECT_EQ (image->getName(), "closeWindowButton");
        EXPECT_EQ (image->getWidth(), 16);
        EXPECT_EQ (image->getHeight(), 14);

        const bool isMaximise = type == DocumentWindow::maximiseButton;
        const auto restore = OrvelleLookAndFeel::getTitleButtonImage (OrvelleLookAndFeel::TitleButtonImage::restore);
        // JUCE images compare equal only when they share the same pixel data, so this also relies
        // on getTitleButtonImage returning the same shared image on each call.
        EXPECT_EQ (image->getDownImage() == restore, isMaximise);
    }

    // Anything but exactly one known button flag gives null: 0 is no flag, 3 is minimise and
    // maximise together, and 8 is beyond the three flags.
    for (int type : { 0, 3, 8 })
        EXPECT_EQ (std::unique_ptr<Button> (scoped.look.createDocumentWindowButton (type)), nullptr);
}
