/*
 * Checks the look's colours, fonts, painters and title bar geometry against fixed expectations.
 * Most tests walk a table of cases and put the case into the failure trace, so one run reports
 * each row that is wrong. The painter tests draw into a small in-memory image and read back single
 * pixels, which needs no window on screen. Tests build a look of their own where they need one;
 * the one about components without a look installs a default for its duration.
 */
#include <gtest/gtest.h>

#include "ui/CorvaneLook.h"
#include "ui/IconButton.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/SpecialLooks.h"
#include "ui/ThemeColours.h"

using namespace juce;

namespace
{
    /** Makes the look the default for one test, as the application does. */
    struct ScopedDefaultLook
    {
        // The look is a member, so it is fully built before this body hands out its address.
        ScopedDefaultLook()   { LookAndFeel::setDefaultLookAndFeel (&look); }
        // Runs before the member is destroyed, so the framework is not left with a pointer to a
        // dead look.
        ~ScopedDefaultLook()  { LookAndFeel::setDefaultLookAndFeel (nullptr); }
        CorvaneLook look;
    };

    uint32 argb (const Image& image, int x, int y)
    {
        return image.getPixelAt (x, y).getARGB();
    }
}

TEST (OrvelleLookAndFeel, InstallsTheColourTable)
{
    OrvelleLookAndFeel look;
    struct Case { int id; uint32 expected; const char* what; };

    const Case cases[] = {
        { TextButton::buttonColourId, 0xff3c3c3c, "button" },
        { TextButton::buttonOnColourId, 0xff99eb3f, "button on" },
        { TextButton::textColourOffId, 0xffffffff, "button text" },
        { ToggleButton::textColourId, 0xffffffff, "toggle text" },
        { TextEditor::backgroundColourId, 0xff565759, "editor background" },
        { TextEditor::textColourId, 0xffffffff, "editor text" },
        { TextEditor::highlightColourId, 0xffa9b3c2, "editor highlight" },
        { TextEditor::highlightedTextColourId, 0xff000000, "editor highlighted text" },
        { TextEditor::outlineColourId, 0xff000000, "editor outline" },
        { TextEditor::focusedOutlineColourId, 0xff1e1e1e, "editor focused outline" },
        { Label::textColourId, 0xffffffff, "label text" },
        { Label::backgroundWhenEditingColourId, 0xff555555, "label editing background" },
        { Label::textWhenEditingColourId, 0xffffffff, "label editing text" },
        { Label::outlineWhenEditingColourId, 0xff29aae1, "label editing outline" },
        { ScrollBar::backgroundColourId, 0xff1e1e1e, "scroll bar background" },
        { ScrollBar::thumbColourId, 0xffebebeb, "scroll bar thumb" },
        { ScrollBar::trackColourId, 0xff3c3c3c, "scroll bar track" },
        { TreeView::backgroundColourId, 0xff212125, "tree background" },
        { TreeView::selectedItemBackgroundColourId, 0xffa9b3c2, "tree selection" },
        { PopupMenu::backgroundColourId, 0xfff0f0f0, "menu background" },
        { PopupMenu::textColourId, 0xff000000, "menu text" },
        { PopupMenu::highlightedBackgroundColourId, 0xff3399ff, "menu highlight" },
        { PopupMenu::highlightedTextColourId, 0xffffffff, "menu highlighted text" },
        { ComboBox::backgroundColourId, 0xff212125, "combo background" },
        { ComboBox::textColourId, 0xffffffff, "combo text" },
        { ComboBox::outlineColourId, 0xff000000, "combo outline" },
        { ComboBox::buttonColourId, 0xffb2b2b2, "combo arrows" },
        { Slider::textBoxTextColourId, 0xffffffff, "slider text" },
        { Slider::textBoxBackgroundColourId, 0xff565759, "slider text background" },
        { Slider::textBoxHighlightColourId, 0xffa9b3c2, "slider text highlight" },
        { Slider::textBoxOutlineColourId, 0xff000000, "slider text outline" },
        { AlertWindow::backgroundColourId, 0xffdcdcdc, "alert background" },
        { AlertWindow::outlineColourId, 0xff000000, "alert outline" },
        { ListBox::backgroundColourId, 0xff212125, "list background" },
        { ListBox::outlineColourId, 0xff000000, "list outline" },
        { ListBox::textColourId, 0xffffffff, "list text" },
        { Toolbar::backgroundColourId, 0xff3b3b3b, "toolbar" },
        { Toolbar::buttonMouseOverBackgroundColourId, 0xff2a2a2a, "toolbar button over" },
        // Colour::brighter works in float: 255 - 196 / 1.4 lands on 115, not 114
        { Toolbar::buttonMouseDownBackgroundColourId, 0xff737373, "toolbar button down" },
        { FileSearchPathListComponent::backgroundColourId, 0xff212125, "search path list" },
        { TabbedButtonBar::frontOutlineColourId, 0xff000000, "front tab outline" },
        { IconButton::backgroundColourId, 0xff6f798a, "icon button" },
        { IconButton::backgroundOnColourId, 0xff535353, "icon button on" },
    };

    // EXPECT rather than ASSERT lets the loop go on after a mismatch, so a changed palette shows
    // all its differences at once.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (look.findColour (c.id).getARGB(), c.expected);
    }
}

// The expected values are read from a plain framework look instead of being written out, so the
// test fails when the program's look starts to set one of these ids, not when the framework's own
// defaults move.
TEST (OrvelleLookAndFeel, LeavesUnlistedIdsAtTheFrameworksDefault)
{
    OrvelleLookAndFeel look;
    LookAndFeel_V3 framework;

    // The ids belong to different enums; the casts give the braced list the single element type
    // that the loop needs.
    for (int id : { (int) ToggleButton::tickColourId, (int) ToggleButton::tickDisabledColourId,
                    (int) TextButton::textColourOnId, (int) Slider::thumbColourId, (int) TreeView::linesColourId,
                    (int) ProgressBar::foregroundColourId, (int) TabbedButtonBar::tabOutlineColourId })
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (look.findColour (id), framework.findColour (id));
    }
}

// Indexes from 0 wrap round the nine colours: 9 gives colour 0 again and 17 gives colour 8.
// Negative indexes give transparent black. The case -9 matters because its plain remainder by 9 is
// 0, which would yield the first colour if negatives were not told apart beforehand.
TEST (OrvelleLookAndFeel, WrapsTheAccentColours)
{
    OrvelleLookAndFeel look;
    struct Case { int index; uint32 expected; };

    for (auto c : { Case { 0, 0xff4fc4f6 }, Case { 9, 0xff4fc4f6 }, Case { 1, 0xfffcb150 }, Case { 8, 0xff8dbf67 },
                    Case { 17, 0xff8dbf67 }, Case { 7, 0xff225b66 }, Case { -1, 0x00000000 }, Case { -9, 0x00000000 } })
    {
        SCOPED_TRACE (c.index);
        EXPECT_EQ (look.getAccentColour (c.index).getARGB(), c.expected);
    }

    EXPECT_EQ (look.getNumAccentColours(), 9);
}

// No look is involved: this pins the Colour arithmetic on which derived table entries rest. Darker
// divides each channel by 1 + amount and cuts off the fraction: 0xeb is 235, 235 / 1.5 is 156.67,
// giving 0x9c. Brighter does the same to the distance from 255: black by 1.0 gives 255 - 127.5,
// cut to 0x7f. Alpha stays as it was, as the 0x80 case shows.
TEST (OrvelleLookAndFeel, MakesColoursBrighterAndDarkerByTheFrameworksArithmetic)
{
    struct Case { uint32 colour; float amount; bool brighter; uint32 expected; };

    for (auto c : { Case { 0xff3b3b3b, 0.4f, false, 0xff2a2a2a }, Case { 0xff3b3b3b, 0.4f, true, 0xff737373 },
                    Case { 0xff99eb3f, 0.5f, false, 0xff669c2a }, Case { 0x80ffffff, 1.0f, false, 0x807f7f7f },
                    Case { 0xff000000, 1.0f, true, 0xff7f7f7f } })
    {
        SCOPED_TRACE (String::toHexString ((int) c.colour) + (c.brighter ? " brighter " : " darker ") + String (c.amount));
        const Colour colour (c.colour);
        EXPECT_EQ ((c.brighter ? colour.brighter (c.amount) : colour.darker (c.amount)).getARGB(), c.expected);
    }
}

TEST (OrvelleLookAndFeel, GivesComponentsWithoutALookOfTheirOwnTheProgramsColours)
{
    // Declared before the components, so they are destroyed while the default look is still
    // installed.
    ScopedDefaultLook scoped;
    TextEditor editor;
    ComboBox box;

    EXPECT_EQ (editor.findColour (TextEditor::backgroundColourId).getARGB(), 0xff565759u);
    EXPECT_EQ (editor.findColour (TextEditor::textColourId).getARGB(), 0xffffffffu);
    EXPECT_EQ (box.findColour (ComboBox::backgroundColourId).getARGB(), 0xff212125u);
    EXPECT_EQ (box.findColour (ComboBox::buttonColourId).getARGB(), 0xffb2b2b2u);
    EXPECT_NE (OrvelleLookAndFeel::findFor (editor), nullptr);
}

// Two routes lead to the typeface and both are checked: a font that names none, resolved by the
// look, and one built by makeFont(). The width test at the end shows that the font really measures
// text, which its name alone would not prove.
TEST (OrvelleLookAndFeel, DrawsEveryTextInTheOneTypeface)
{
    OrvelleLookAndFeel look;
    EXPECT_EQ (look.getTypefaceForFont (Font (15.0f))->getName(), String (OrvelleLookAndFeel::typefaceName));

    const auto font = OrvelleLookAndFeel::makeFont (15.0f);
    EXPECT_EQ (font.getTypefaceName(), String (OrvelleLookAndFeel::typefaceName));
    EXPECT_TRUE (OrvelleLookAndFeel::makeFont (15.0f, true).isBold());
    EXPECT_GT (font.getStringWidthFloat ("Corvane"), 10.0f);
}

//==============================================================================
TEST (OrvelleLookAndFeel, LightsTheLevelMeterSegmentsByLevel)
{
    OrvelleLookAndFeel look;
    struct Case { float level; int lit; };

    // The expected counts agree with level times 7 rounded to the nearest whole number: 0.07 gives
    // 0.49 and lights none, 0.08 gives 0.56 and lights one, 0.5 gives 3.5 and lights four.
    for (auto c : { Case { 0.0f, 0 }, Case { 0.07f, 0 }, Case { 0.08f, 1 }, Case { 0.5f, 4 }, Case { 0.95f, 7 }, Case { 1.0f, 7 } })
    {
        SCOPED_TRACE (c.level);
        EXPECT_EQ (OrvelleLookAndFeel::getLitMeterSegments (c.level), c.lit);

        // 7 segments of 20 pixels in a meter 146 wide: sample each segment's middle
        Image image (Image::ARGB, 146, 20, true);
        Graphics g (image);
        look.drawLevelMeter (g, 146, 20, c.level);

        for (int i = 0; i < 7; ++i)
        {
            SCOPED_TRACE (i);
            // The segments start 3 pixels in, so the samples fall at x = 13, 33 and so on up to
            // 133. The seventh segment lights in the warning colour, the six before it in the
            // active one.
            const auto pixel = image.getPixelAt (3 + i * 20 + 10, 10);

            if (i < c.lit)
                EXPECT_EQ (pixel.getARGB(), (i < 6 ? ThemeColours::active : ThemeColours::warning).getARGB());
            else
                EXPECT_NE (pixel.getARGB(), ThemeColours::active.getARGB());
        }
    }
}

// The disabled colours are the enabled ones darkened by 0.5: 0x64 is 100, and 100 / 1.5 cut to a
// whole number is 66, or 0x42. Under the mouse they are brightened by 0.4 instead. The samples are
// taken near the middle of the box and on its left edge.
TEST (OrvelleLookAndFeel, FillsTickBoxesByState)
{
    OrvelleLookAndFeel look;
    Component owner;
    struct Case { bool ticked, enabled, over; uint32 expected; };

    for (auto c : { Case { true, true, false, 0xff99eb3f }, Case { false, true, false, 0xff646464 },
                    Case { true, false, false, 0xff669c2a }, Case { false, false, false, 0xff424242 },
                    Case { true, true, true, Colour (0xff99eb3f).brighter (0.4f).getARGB() },
                    Case { false, true, true, Colour (0xff646464).brighter (0.4f).getARGB() } })
    {
        SCOPED_TRACE (String (c.ticked ? "ticked" : "clear") + (c.enabled ? " enabled" : " disabled") + (c.over ? " over" : ""));
        Image image (Image::ARGB, 20, 20, true);
        Graphics g (image);
        look.drawTickBox (g, owner, 0.0f, 0.0f, 18.0f, 18.0f, c.ticked, c.enabled, c.over, false);

        EXPECT_EQ (argb (image, 9, 10), c.expected);
        EXPECT_EQ (argb (image, 1, 10), 0xff000000u);   // the outline
    }
}

// Buttons close up when one is missing, and a missing one gets an empty rectangle. On the right,
// close ends 5 short of the edge (400 - 5 - 21 = 374), the next button sits at 374 - 5 - 21 = 348
// and a third touches it at 327. On the left they start at 4 and follow in steps of 21, in the
// order close, minimise, maximise.
TEST (OrvelleLookAndFeel, PlacesTitleBarButtonsOnEitherSide)
{
    using R = Rectangle<int>;
    struct Case { bool onLeft, min, max, close; R closeAt, minAt, maxAt; };

    // title bar 0, 0, 400, 24: buttons 21 wide; on the right the close button stands 5 apart
    const Case cases[] = {
        { false, true, true, true, R (374, 0, 21, 24), R (327, 0, 21, 24), R (348, 0, 21, 24) },
        { true,  true, true, true, R (4, 0, 21, 24),   R (25, 0, 21, 24),  R (46, 0, 21, 24) },
        { false, false, false, true, R (374, 0, 21, 24), R(), R() },
        { false, true, false, true, R (374, 0, 21, 24), R (348, 0, 21, 24), R() },
        { true,  false, true, true, R (4, 0, 21, 24),  R(),                R (25, 0, 21, 24) },
        { true,  true, true, false, R(),               R (4, 0, 21, 24),   R (25, 0, 21, 24) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (String (c.onLeft ? "left" : "right") + (c.min ? " min" : "") + (c.max ? " max" : "") + (c.close ? " close" : ""));
        // The arguments run minimise, maximise, close, side, while a case lists the side first and
        // its rectangles start with close; keep the two orders apart when adding rows.
        const auto b = OrvelleLookAndFeel::placeTitleBarButtons (0, 0, 400, 24, c.min, c.max, c.close, c.onLeft);
        EXPECT_EQ (b.close, c.closeAt);
        EXPECT_EQ (b.minimise, c.minAt);
        EXPECT_EQ (b.maximise, c.maxAt);
    }
}
