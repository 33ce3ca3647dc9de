/*
 * Builds the icons as vector paths in a box of 24 units and wraps them as filled drawables.
 * getPath() draws a shape, mostly as lines that stroked() turns into an outline; createDrawable()
 * then adds the box's corners and the colour. createForStyle() picks one of these icons by a
 * control's style number. Nothing is cached, so the caller owns a new drawable each time.
 */
#include "controllers/ControllerIcons.h"

using namespace juce;

namespace ControllerIcons
{
namespace
{
    constexpr float box = 24.0f;

    // Turns lines into the outline of their stroke, with curved joints and round ends. This is
    // needed because createDrawable() only fills: bare lines would have no area to show.
    Path stroked (const Path& lines, float thickness = 1.6f)
    {
        Path result;
        PathStrokeType (thickness, PathStrokeType::curved, PathStrokeType::rounded).createStrokedPath (result, lines);
        return result;
    }

    // Keeps the box's corners in the path's bounds, so every icon fits by the same box.
    Path inBox (Path p)
    {
        // A sub-path that has just a start point draws nothing but still extends the path's
        // bounds.
        p.startNewSubPath (0.0f, 0.0f);
        p.startNewSubPath (box, box);
        return p;
    }
}

Path getPath (Id id)
{
    Path p;

    switch (id)
    {
        case Id::knob:
        {
            Path lines;
            // Angles are in radians, clockwise from the top. From -2.4 to 2.4 the arc covers about
            // 275 degrees and leaves a gap of about 85 at the bottom.
            lines.addCentredArc (12.0f, 12.0f, 8.5f, 8.5f, 0.0f, -2.4f, 2.4f, true);
            lines.startNewSubPath (12.0f, 12.0f);
            lines.lineTo (16.5f, 7.5f);
            p = stroked (lines);
            // Added after the stroking, so the hub is a solid dot rather than a ring.
            p.addEllipse (10.5f, 10.5f, 3.0f, 3.0f);
            break;
        }

        case Id::fader:
        {
            Path lines;
            lines.startNewSubPath (12.0f, 2.5f);
            lines.lineTo (12.0f, 21.5f);
            // The cap is centred on the track: 7.5 plus half of 9 is 12, the x of the vertical
            // line.
            lines.addRoundedRectangle (7.5f, 11.0f, 9.0f, 5.0f, 1.0f);
            lines.startNewSubPath (5.0f, 6.0f);
            lines.lineTo (7.5f, 6.0f);
            lines.startNewSubPath (16.5f, 6.0f);
            lines.lineTo (19.0f, 6.0f);
            p = stroked (lines);
            break;
        }

        case Id::button:
        {
            Path lines;
            lines.addRoundedRectangle (3.5f, 3.5f, 17.0f, 17.0f, 3.0f);
            lines.addEllipse (8.0f, 8.0f, 8.0f, 8.0f);
            p = stroked (lines);
            break;
        }

        case Id::add:
        {
            p.addEllipse (2.0f, 2.0f, 20.0f, 20.0f);
            // a plus-shaped hole, one outline so the even-odd rule leaves it open
            const float a = 6.0f, b = 10.5f, c = 13.5f, d = 18.0f;
            // The arms are 3 units thick (10.5 to 13.5) and reach from 6 to 18, well inside the
            // disc, which spans 2 to 22.
            p.startNewSubPath (b, a);
            p.lineTo (c, a);  p.lineTo (c, b);  p.lineTo (d, b);  p.lineTo (d, c);  p.lineTo (c, c);
            p.lineTo (c, d);  p.lineTo (b, d);  p.lineTo (b, c);  p.lineTo (a, c);  p.lineTo (a, b);  p.lineTo (b, b);
            p.closeSubPath();
            // A point in the plus lies within two outlines, the disc and the plus, and an even
            // count is left unfilled. Under the non-zero rule the result would depend on the
            // direction in which each outline runs.
            p.setUsingNonZeroWinding (false);
            break;
        }

        case Id::remove:
        {
            Path lines;
            lines.startNewSubPath (6.0f, 6.0f);
            lines.lineTo (18.0f, 18.0f);
            lines.startNewSubPath (18.0f, 6.0f);
            lines.lineTo (6.0f, 18.0f);
            p = stroked (lines, 3.5f);
            break;
        }

        case Id::savePreset:
        {
            Path lines;
            // An arrow pointing down into an open tray; applyPreset below has the same tray with
            // the arrow pointing up out of it.
            lines.startNewSubPath (12.0f, 3.0f);
            lines.lineTo (12.0f, 14.0f);
            lines.startNewSubPath (7.5f, 9.5f);
            lines.lineTo (12.0f, 14.0f);
            lines.lineTo (16.5f, 9.5f);
            lines.startNewSubPath (4.0f, 15.0f);
            lines.lineTo (4.0f, 20.0f);
            lines.lineTo (20.0f, 20.0f);
            lines.lineTo (20.0f, 15.0f);
            p = stroked (lines, 2.0f);
            break;
        }

        case Id::applyPreset:
        {
            Path lines;
            lines.startNewSubPath (12.0f, 14.0f);
            lines.lineTo (12.0f, 3.0f);
            lines.startNewSubPath (7.5f, 7.5f);
            lines.lineTo (12.0f, 3.0f);
            lines.lineTo (16.5f, 7.5f);
            lines.startNewSubPath (4.0f, 15.0f);
            lines.lineTo (4.0f, 20.0f);
            lines.lineTo (20.0f, 20.0f);
            lines.lineTo (20.0f, 15.0f);
            p = stroked (lines, 2.0f);
            break;
        }

        case Id::rename:
        {
            Path lines;
            lines.startNewSubPath (4.0f, 20.0f);
            lines.lineTo (5.5f, 14.5f);
            lines.lineTo (15.5f, 4.5f);
            lines.lineTo (19.5f, 8.5f);
            lines.lineTo (9.5f, 18.5f);
            lines.closeSubPath();
            lines.startNewSubPath (13.0f, 7.0f);
            lines.lineTo (17.0f, 11.0f);
            p = stroked (lines, 1.8f);
            break;
        }

        case Id::duplicate:
        {
            Path lines;
            // Two equal squares, the second moved by 5 units both ways. Both outlines stay visible
            // where they overlap, since only the strokes are filled.
            lines.addRoundedRectangle (3.5f, 3.5f, 12.0f, 12.0f, 1.5f);
            lines.addRoundedRectangle (8.5f, 8.5f, 12.0f, 12.0f, 1.5f);
            p = stroked (lines, 1.8f);
            break;
        }

        case Id::learn:
        {
            // A closed shape that is filled as it is, so it needs no stroking.
            p.startNewSubPath (13.5f, 2.0f);
            p.lineTo (5.0f, 13.5f);
            p.lineTo (11.0f, 13.5f);
            p.lineTo (9.5f, 22.0f);
            p.lineTo (19.0f, 10.0f);
            p.lineTo (13.0f, 10.0f);
            p.closeSubPath();
            break;
        }

        case Id::mapEditor:
        {
            Path lines;
            // A trunk with two branches at y = 9 and y = 19, each meeting the middle of its box:
            // the first box runs from 6.5 to 11.5, the second from 16.5 to 21.5.
            lines.startNewSubPath (5.0f, 4.0f);
            lines.lineTo (5.0f, 19.0f);
            lines.startNewSubPath (5.0f, 9.0f);
            lines.lineTo (10.0f, 9.0f);
            lines.startNewSubPath (5.0f, 19.0f);
            lines.lineTo (10.0f, 19.0f);
            lines.addRoundedRectangle (11.0f, 6.5f, 9.0f, 5.0f, 1.0f);
            lines.addRoundedRectangle (11.0f, 16.5f, 9.0f, 5.0f, 1.0f);
            p = stroked (lines, 1.8f);
            break;
        }
    }

    return p;
}

Colour getColour (Id id)
{
    return id == Id::remove ? Colour (0xffff097a) : Colours::black;
}

std::unique_ptr<Drawable> createDrawable (Id id)
{
    auto drawable = std::make_unique<DrawablePath>();
    drawable->setPath (inBox (getPath (id)));
    drawable->setFill (getColour (id));
    // The path already contains the line thickness, so a stroke on top would make the icon
    // heavier.
    drawable->setStrokeThickness (0.0f);
    return drawable;
}

std::unique_ptr<Drawable> createForStyle (int style)
{
    switch (style)
    {
        case 0:  return createDrawable (Id::knob);
        case 1:  return createDrawable (Id::fader);
        case 2:  return createDrawable (Id::button);
        // Other numbers give null, which a caller has to expect.
        default: return {};
    }
}
}
