/*
 * Draws the tabs of a tabbed button bar and keeps one shared look-and-feel object. drawTabButton
 * does the work for a tab: it has the outline built at the origin, moves it to the tab's active
 * area, then draws the shadow, the fill and the text in that order. The outline depends on the
 * side of the content the bar sits on. createGlobal must run before getGlobal gives an object, and
 * deleteGlobal ends its life.
 */
#include "ui/SpecialLooks.h"

using namespace juce;

namespace
{
    std::unique_ptr<SpecialLooks>& globalInstance()
    {
        static std::unique_ptr<SpecialLooks> instance;
        return instance;
    }
}

SpecialLooks::SpecialLooks() = default;
SpecialLooks::~SpecialLooks() = default;

SpecialLooks& SpecialLooks::createGlobal()
{
    // The new object is complete before the assignment deletes the old one, so references from an
    // earlier call dangle afterwards.
    globalInstance() = std::make_unique<SpecialLooks>();
    return *globalInstance();
}

SpecialLooks* SpecialLooks::getGlobal() noexcept
{
    return globalInstance().get();
}

void SpecialLooks::deleteGlobal()
{
    globalInstance().reset();
}

//==============================================================================
int SpecialLooks::getTabButtonSpaceAroundImage()          { return 4; }
int SpecialLooks::getTabButtonOverlap (int)               { return 0; }
int SpecialLooks::getTabButtonBestWidth (TabBarButton&, int) { return 40; }

// Builds the outline around a w by h body with its origin at the top left. For top, bottom and
// right tabs the edge towards the content flares 4 pixels outwards: a 40 by 30 tab at the top has
// its foot from (-4, 34) to (44, 34).
Path SpecialLooks::makeTabShape (float w, float h, TabbedButtonBar::Orientation orientation)
{
    Path p;

    switch (orientation)
    {
        case TabbedButtonBar::TabsAtBottom:
            p.startNewSubPath (0.0f, 0.0f);
            p.lineTo (0.0f, h);
            p.lineTo (w, h);
            p.lineTo (w, 0.0f);
            p.lineTo (w + 4.0f, -4.0f);
            p.lineTo (-4.0f, -4.0f);
            break;

        case TabbedButtonBar::TabsAtLeft:
            p.addRectangle (0.0f, 0.0f, w - 2.0f, h);
            break;

        case TabbedButtonBar::TabsAtRight:
            p.startNewSubPath (0.0f, 0.0f);
            p.lineTo (w, 0.0f);
            p.lineTo (w, h);
            p.lineTo (0.0f, h);
            p.lineTo (-4.0f, h + 4.0f);
            p.lineTo (-4.0f, -4.0f);
            break;

        case TabbedButtonBar::TabsAtTop:
        default:
            p.startNewSubPath (0.0f, h);
            p.lineTo (0.0f, 0.0f);
            p.lineTo (w, 0.0f);
            p.lineTo (w, h);
            p.lineTo (w + 4.0f, h + 4.0f);
            p.lineTo (-4.0f, h + 4.0f);
            break;
    }

    p.closeSubPath();
    return p.createPathWithRoundedCorners (3.0f);
}

void SpecialLooks::createTabButtonShape (TabBarButton& button, Path& path, bool, bool)
{
    const auto area = button.getActiveArea();
    path = makeTabShape ((float) area.getWidth(), (float) area.getHeight(),
                         button.getTabbedButtonBar().getOrientation());
}

void SpecialLooks::fillTabButtonShape (TabBarButton& button, Graphics& g, const Path& path, bool, bool)
{
    auto colour = ThemeColours::panelBackground;

    // Back tabs keep 30 percent of the colour's opacity, so what lies behind shows through; the
    // opaque panel colour goes from 1.0 to 0.3.
    if (! button.isFrontTab())
        colour = colour.withAlpha (jmin (1.0f, colour.getFloatAlpha() * 0.3f));

    g.setColour (colour);
    g.fillPath (path);
    g.setColour (Colours::black);
    g.strokePath (path, PathStrokeType (1.0f));
}

void SpecialLooks::drawTabButtonText (TabBarButton& button, Graphics& g, bool, bool)
{
    const auto area = button.getTextArea();

    g.setColour (button.isFrontTab() ? Colours::white : Colours::white.darker (0.1f));
    g.setFont (makeFont (15.0f));
    // Inside the tab's outline, with a little room on both sides for the longest names.
    constexpr int sidePadding = 5;
    g.drawFittedText (button.getButtonText().trim(), area.getX() + sidePadding, 2, area.getWidth() - 2 * sidePadding,
                      area.getHeight(), Justification::centred, 2, 0.9f);
}

void SpecialLooks::drawTabButton (TabBarButton& button, Graphics& g, bool isMouseOver, bool isMouseDown)
{
    const auto area = button.getActiveArea();

    Path shape;
    // The class name in these calls switches off virtual dispatch: a subclass that overrides one
    // of the steps must override drawTabButton as well.
    SpecialLooks::createTabButtonShape (button, shape, isMouseOver, isMouseDown);
    shape.applyTransform (AffineTransform::translation ((float) area.getX(), (float) area.getY()));

    DropShadow (Colours::black.withAlpha ((uint8) 0x7f), 2, { 0, 1 }).drawForPath (g, shape);

    SpecialLooks::fillTabButtonShape (button, g, shape, isMouseOver, isMouseDown);
    SpecialLooks::drawTabButtonText (button, g, isMouseOver, isMouseDown);
}
