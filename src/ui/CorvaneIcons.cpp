/*
 * Draws the program's icons as vector paths and delivers them as a Path, a Drawable or an Image.
 * drawIcon() holds one case per icon, composed from the small helpers above it in the coordinates
 * of a square of side boxSize, with y growing downwards. Lines are turned into filled outlines on
 * the way, so getPath(), createDrawable() and createImage() all work with a single fill in one
 * colour. Nothing is cached, so each request builds its path again. A new icon needs a case in
 * drawIcon(), one in getName() and an entry in one of the two lists.
 */
#include "ui/CorvaneIcons.h"

using namespace juce;

namespace CorvaneIcons
{
namespace
{
    // Used by the helpers unless a caller passes its own width. Half of it lies on either side of
    // a line, so ink reaches 1 unit beyond the given coordinates.
    constexpr float lineWidth = 2.0f;

    /** Line art becomes filled outlines, so one fill draws every icon. */
    void addStroke (Path& target, const Path& line, float width = lineWidth)
    {
        Path outline;
        // The rounded ends add half the width beyond each end point: a line from 4 to 20 with
        // width 2.6 covers 2.7 to 21.3. Leave that margin when placing a line near the edge of the
        // box.
        PathStrokeType (width, PathStrokeType::curved, PathStrokeType::rounded).createStrokedPath (outline, line);
        target.addPath (outline);
    }

    void addLine (Path& target, float x1, float y1, float x2, float y2, float width = lineWidth)
    {
        Path line;
        line.startNewSubPath (x1, y1);
        line.lineTo (x2, y2);
        addStroke (target, line, width);
    }

    // The rectangle gives the middle of the stroke, not its outer edge. With x = 2 and w = 20 the
    // ink runs from 1 to 23.
    void addRectOutline (Path& target, float x, float y, float w, float h, float corner = 1.5f)
    {
        Path r;
        r.addRoundedRectangle (x, y, w, h, corner);
        addStroke (target, r);
    }

    void addCircleOutline (Path& target, float cx, float cy, float radius, float width = lineWidth)
    {
        Path c;
        c.addEllipse (cx - radius, cy - radius, radius * 2.0f, radius * 2.0f);
        addStroke (target, c, width);
    }

    void addDot (Path& target, float cx, float cy, float radius)
    {
        target.addEllipse (cx - radius, cy - radius, radius * 2.0f, radius * 2.0f);
    }

    // Scales with the radius, so the same socket serves as a whole icon and as a small part of the
    // MIDI cue icons.
    void addDinSocket (Path& p, float cx, float cy, float radius)
    {
        addCircleOutline (p, cx, cy, radius);
        const float pinRadius = radius * 0.6f;

        for (int i = 0; i < 5; ++i)
        {
            // Five pins, 67.5 degrees apart, run from 135 degrees (lower left) over the top at i =
            // 2 to 405 degrees, which is 45 (lower right). The gap is left at the bottom.
            const auto angle = MathConstants<float>::pi * (0.75f + 0.375f * (float) i);
            // The constant 0.4 keeps the pins of small sockets visible: a radius of 9.5 gives pins
            // of 1.54, and 5.5 still gives 1.06.
            addDot (p, cx + pinRadius * std::cos (angle), cy + pinRadius * std::sin (angle), radius * 0.12f + 0.4f);
        }

        // The key notch straddles the rim at the top, from 1 unit outside the circle's line to 1.5
        // inside it.
        p.addRectangle (cx - 1.0f, cy - radius - 1.0f, 2.0f, 2.5f);
    }

    // The box passed in covers hump and body together: the hump takes the top 18 percent and the
    // body the rest. For y = 4 and h = 16 the body starts at 6.88 and the lens is centred at
    // 13.28.
    void addCamera (Path& p, float x, float y, float w, float h)
    {
        addRectOutline (p, x, y + h * 0.18f, w, h * 0.82f, 2.0f);
        // The extra 0.5 pushes the hump into the body's outline so that no seam shows between
        // them.
        p.addRectangle (x + w * 0.3f, y, w * 0.4f, h * 0.18f + 0.5f);
        addCircleOutline (p, x + w * 0.5f, y + h * 0.58f, h * 0.26f);
    }

    // The lens is centred on (10, 10), so a sign placed inside it must use that centre and not the
    // middle of the box.
    void addMagnifier (Path& p)
    {
        addCircleOutline (p, 10.0f, 10.0f, 6.5f);
        // The handle starts about 7.07 from the lens centre, inside the ring's outer edge at 7.5,
        // so the two join.
        addLine (p, 15.0f, 15.0f, 21.0f, 21.0f, 3.0f);
    }

    // Stays at x = 12 and below, leaving the right half free for what the caller adds: a cross for
    // mute, sound waves for cueAudio.
    void addSpeaker (Path& p)
    {
        Path body;
        body.startNewSubPath (3.0f, 9.0f);
        body.lineTo (7.0f, 9.0f);
        body.lineTo (12.0f, 4.5f);
        body.lineTo (12.0f, 19.5f);
        body.lineTo (7.0f, 15.0f);
        body.lineTo (3.0f, 15.0f);
        body.closeSubPath();
        p.addPath (body);
    }

    /** A solid arrow head with its tip at (x, y), pointing at the angle (0 = right). */
    void addArrowHead (Path& p, float x, float y, float angle, float size = 5.5f)
    {
        Path head;
        head.addTriangle (0.0f, 0.0f, -size, -size * 0.6f, -size, size * 0.6f);
        // The head is built with its tip at the origin, so rotating first leaves the tip in place
        // and the translation then puts it exactly at (x, y). Because y grows downwards, positive
        // angles turn clockwise: pi / 2 points down.
        head.applyTransform (AffineTransform::rotation (angle).translated (x, y));
        p.addPath (head);
    }

    // Both hands are fractions of the face's radius. For a face of radius 6 at (12, 13) they end
    // at (12, 9.1) and (15, 14.2).
    void addClockHands (Path& p, float cx, float cy, float radius)
    {
        addLine (p, cx, cy, cx, cy - radius * 0.65f);
        addLine (p, cx, cy, cx + radius * 0.5f, cy + radius * 0.2f);
    }

    // Builds the complete path for one icon. The switch has no default, so an id without a case
    // would yield only the two corner points added at the end, which draw nothing.
    Path drawIcon (Id id)
    {
        Path p;

        switch (id)
        {
            case Id::power:
            {
                Path arc;
                // Arc angles in JUCE start at the top and run clockwise. From 0.22 pi to 1.78 pi
                // is 39.6 to 320.4 degrees, which leaves a gap of about 79 degrees at the top for
                // the upright bar. The final true starts a new sub-path; the arc would otherwise
                // be joined by a line to the path's current point.
                arc.addCentredArc (12.0f, 13.0f, 8.0f, 8.0f, 0.0f,
                                   MathConstants<float>::pi * 0.22f, MathConstants<float>::pi * 1.78f, true);
                addStroke (p, arc, 2.2f);
                addLine (p, 12.0f, 2.5f, 12.0f, 11.5f, 2.2f);
                break;
            }

            case Id::bypass:
            {
                addLine (p, 2.0f, 16.0f, 8.0f, 16.0f);
                addLine (p, 16.0f, 16.0f, 22.0f, 16.0f);
                addRectOutline (p, 8.0f, 12.5f, 8.0f, 7.0f);
                Path arc;
                arc.startNewSubPath (4.0f, 16.0f);
                // The control points at y = 4 only pull the curve: its highest point is (16 + 3 *
                // 4 + 3 * 4 + 16) / 8 = 7. That still clears the box, whose ink begins at 11.5.
                arc.cubicTo (4.0f, 4.0f, 20.0f, 4.0f, 20.0f, 16.0f);
                addStroke (p, arc);
                break;
            }

            case Id::mute:
                addSpeaker (p);
                addLine (p, 15.0f, 9.0f, 21.0f, 15.0f);
                addLine (p, 21.0f, 9.0f, 15.0f, 15.0f);
                break;

            case Id::midi:
                addDinSocket (p, 12.0f, 12.0f, 9.5f);
                break;

            case Id::isolate:
                addCircleOutline (p, 12.0f, 12.0f, 7.0f);
                addDot (p, 12.0f, 12.0f, 2.5f);
                // The four ticks end where the ring of radius 7 runs, at 5 and 19 on each axis, so
                // they touch it from the outside and leave the space round the dot open.
                addLine (p, 12.0f, 1.5f, 12.0f, 5.0f);
                addLine (p, 12.0f, 19.0f, 12.0f, 22.5f);
                addLine (p, 1.5f, 12.0f, 5.0f, 12.0f);
                addLine (p, 19.0f, 12.0f, 22.5f, 12.0f);
                break;

            case Id::options:
            {
                // A width of 3 makes the ring cover radii 4 to 7, leaving the hole of the gear in
                // the middle.
                addCircleOutline (p, 12.0f, 12.0f, 5.5f, 3.0f);

                for (int i = 0; i < 8; ++i)
                {
                    Path tooth;
                    // Each tooth is drawn at the top, centred on x = 12, and then turned about the
                    // middle in steps of 45 degrees. It reaches down to y = 6.5 while the ring's
                    // outer edge is at 5, so tooth and ring overlap.
                    tooth.addRoundedRectangle (10.25f, 1.5f, 3.5f, 5.0f, 0.8f);
                    tooth.applyTransform (AffineTransform::rotation (MathConstants<float>::twoPi * (float) i / 8.0f,
                                                                     12.0f, 12.0f));
                    p.addPath (tooth);
                }
                break;
            }

            case Id::editor:
                addRectOutline (p, 2.5f, 3.5f, 19.0f, 17.0f);
                // The solid strip is the window's title bar. The thin line with a block on it
                // below is a slider, which sets this icon apart from the otherwise similar
                // cueWorkspace.
                p.addRectangle (2.5f, 3.5f, 19.0f, 4.0f);
                addLine (p, 6.0f, 14.0f, 18.0f, 14.0f, 1.5f);
                p.addRoundedRectangle (9.0f, 11.5f, 3.0f, 5.0f, 0.8f);
                break;

            case Id::add:
                addLine (p, 12.0f, 4.0f, 12.0f, 20.0f, 2.6f);
                addLine (p, 4.0f, 12.0f, 20.0f, 12.0f, 2.6f);
                break;

            case Id::remove:
                addLine (p, 4.0f, 12.0f, 20.0f, 12.0f, 2.6f);
                break;

            case Id::zoomIn:
                addMagnifier (p);
                addLine (p, 10.0f, 7.0f, 10.0f, 13.0f);
                addLine (p, 7.0f, 10.0f, 13.0f, 10.0f);
                break;

            case Id::zoomOut:
                addMagnifier (p);
                // The same bar as in zoomIn, without the upright one, so both magnifiers match
                // when shown side by side.
                addLine (p, 7.0f, 10.0f, 13.0f, 10.0f);
                break;

            case Id::update:
            {
                // an arrow going round: store again
                constexpr float r = 7.0f, end = 1.85f;
                const auto pi = MathConstants<float>::pi;
                Path arc;
                arc.addCentredArc (12.0f, 12.5f, r, r, 0.0f, pi * 0.2f, pi * end, true);
                addStroke (p, arc, 2.6f);
                // The end of the arc, using the arc's own angle convention: x grows with the sine
                // and y falls with the cosine. At 1.85 pi (333 degrees) this is about (8.82,
                // 6.26).
                const auto x = 12.0f + r * std::sin (pi * end), y = 12.5f - r * std::cos (pi * end);
                // Going clockwise, the direction of travel at arc angle a is (cos a, sin a), so
                // the same angle also serves as the arrow's heading. The tip is pushed 2.5 units
                // along it, to about (11.05, 5.13), so that the head extends past the end of the
                // stroke.
                addArrowHead (p, x + 2.5f * std::cos (pi * end), y + 2.5f * std::sin (pi * end), pi * end, 6.0f);
                break;
            }

            case Id::recall:
            {
                // an arrow bending back into a window: bring the stored layout back
                addRectOutline (p, 8.5f, 9.5f, 13.0f, 11.0f);
                p.addRectangle (8.5f, 9.5f, 13.0f, 3.0f);
                Path back;
                back.startNewSubPath (4.0f, 3.5f);
                back.lineTo (4.0f, 12.0f);
                back.quadraticTo (4.0f, 16.0f, 8.0f, 16.0f);
                back.lineTo (11.0f, 16.0f);
                addStroke (p, back);
                // The head's base is at 15.5 - 5 = 10.5, behind the shaft's end at 11, so shaft
                // and head overlap.
                addArrowHead (p, 15.5f, 16.0f, 0.0f, 5.0f);
                break;
            }

            case Id::rename:
            {
                // a pencil writing on a line
                Path pencil;
                pencil.startNewSubPath (4.0f, 17.0f);
                pencil.lineTo (15.5f, 5.5f);
                pencil.lineTo (18.5f, 8.5f);
                pencil.lineTo (7.0f, 20.0f);
                pencil.lineTo (3.5f, 20.5f);
                pencil.closeSubPath();
                addStroke (p, pencil, 1.8f);
                // Runs parallel to the pencil's upper end, shifted 1.5 units down and left, which
                // marks off the end piece.
                addLine (p, 14.0f, 7.0f, 17.0f, 10.0f, 1.8f);
                addLine (p, 12.0f, 21.0f, 21.0f, 21.0f);
                break;
            }

            case Id::delay:
            {
                // an hourglass: the sound comes later
                Path glass;
                glass.startNewSubPath (6.0f, 4.0f);
                glass.lineTo (18.0f, 4.0f);
                // The neck is 1 unit wide, from 11.5 to 12.5, which is less than the stroke width,
                // so it fills in solid.
                glass.lineTo (12.5f, 12.0f);
                glass.lineTo (18.0f, 20.0f);
                glass.lineTo (6.0f, 20.0f);
                glass.lineTo (11.5f, 12.0f);
                glass.closeSubPath();
                addStroke (p, glass);
                // The plates at top and bottom reach 2 units further out on each side than the
                // glass.
                addLine (p, 4.0f, 3.0f, 20.0f, 3.0f);
                addLine (p, 4.0f, 21.0f, 20.0f, 21.0f);
                p.addTriangle (8.5f, 19.0f, 15.5f, 19.0f, 12.0f, 15.0f);
                break;
            }

            case Id::play:
                p.addTriangle (6.0f, 4.0f, 20.0f, 12.0f, 6.0f, 20.0f);
                break;

            case Id::stop:
                p.addRoundedRectangle (5.0f, 5.0f, 14.0f, 14.0f, 1.5f);
                break;

            case Id::pause:
                p.addRoundedRectangle (5.5f, 4.5f, 4.5f, 15.0f, 1.0f);
                p.addRoundedRectangle (14.0f, 4.5f, 4.5f, 15.0f, 1.0f);
                break;

            case Id::record:
                addDot (p, 12.0f, 12.0f, 7.5f);
                break;

            case Id::toStart:
                p.addRoundedRectangle (4.0f, 5.0f, 3.0f, 14.0f, 0.8f);
                p.addTriangle (20.0f, 5.0f, 20.0f, 19.0f, 8.0f, 12.0f);
                break;

            case Id::loop:
            {
                Path loop;
                loop.addRoundedRectangle (3.5f, 6.0f, 17.0f, 12.0f, 5.0f);
                addStroke (p, loop);
                // The arrow sits on the middle of the frame's top edge, y = 6, and points right,
                // so the loop reads as running clockwise.
                p.addTriangle (11.0f, 3.0f, 15.5f, 6.0f, 11.0f, 9.0f);
                break;
            }

            case Id::tapTempo:
            {
                // a metronome: the beat is tapped in
                Path body;
                body.startNewSubPath (8.5f, 3.0f);
                body.lineTo (15.5f, 3.0f);
                body.lineTo (19.5f, 21.0f);
                body.lineTo (4.5f, 21.0f);
                body.closeSubPath();
                addStroke (p, body);
                addLine (p, 12.0f, 17.5f, 17.5f, 6.0f);
                // The weight sits on the pendulum about three quarters of the way up. Move it
                // together with the line's end points.
                addDot (p, 16.2f, 8.8f, 2.0f);
                addLine (p, 6.0f, 17.5f, 18.0f, 17.5f, 1.5f);
                break;
            }

            case Id::midiSync:
            {
                // a clock with an arrow round it: follow the incoming MIDI clock
                const auto pi = MathConstants<float>::pi;
                addCircleOutline (p, 12.0f, 13.0f, 6.0f);
                addClockHands (p, 12.0f, 13.0f, 6.0f);
                Path arc;
                // The end angle is written as 2.25 pi, not 0.25 pi, so that it stays above the
                // start and the arc runs clockwise over the top, from 306 to 405 degrees. At
                // radius 9 and width 1.8 its inner edge is at 8.1, clear of the clock's outer edge
                // at 7.
                arc.addCentredArc (12.0f, 13.0f, 9.0f, 9.0f, 0.0f, pi * 1.7f, pi * 2.25f, true);
                addStroke (p, arc, 1.8f);
                addArrowHead (p, 12.0f + 9.0f * std::sin (pi * 2.25f), 13.0f - 9.0f * std::cos (pi * 2.25f), pi * 0.75f, 4.5f);
                break;
            }

            case Id::audioPanel:
            {
                Path wave;
                wave.startNewSubPath (2.0f, 12.0f);

                for (int i = 1; i <= 40; ++i)
                {
                    // Forty short lines span x = 2 to 22 and cover two full periods of 20 steps
                    // each. The minus sign makes the wave rise first: i = 5 gives the first crest
                    // at (4.5, 5).
                    const auto x = 2.0f + 20.0f * (float) i / 40.0f;
                    wave.lineTo (x, 12.0f - 7.0f * std::sin (MathConstants<float>::twoPi * (float) i / 20.0f));
                }

                addStroke (p, wave);
                break;
            }

            case Id::midiPanel:
                // Shifted left of the middle: with radius 8 its outer edge is at x = 19, where the
                // arrow begins.
                addDinSocket (p, 10.0f, 12.0f, 8.0f);
                p.addTriangle (19.0f, 8.0f, 23.0f, 12.0f, 19.0f, 16.0f);
                break;

            case Id::pluginSnapshotsPanel:
                addCamera (p, 2.5f, 4.0f, 19.0f, 16.0f);
                break;

            case Id::pluginPresetsPanel:
                for (int row = 0; row < 4; ++row)
                {
                    // The four rows fall at y = 5, 9.7, 14.4 and 19.1.
                    const auto y = 5.0f + 4.7f * (float) row;
                    addDot (p, 4.5f, y, 1.6f);
                    addLine (p, 9.0f, y, 21.0f, y);
                }
                break;

            case Id::navigatorPanel:
                p.addRoundedRectangle (2.5f, 2.5f, 7.0f, 5.0f, 1.0f);
                p.addRoundedRectangle (13.5f, 9.5f, 8.0f, 5.0f, 1.0f);
                p.addRoundedRectangle (13.5f, 17.0f, 8.0f, 5.0f, 1.0f);
                // The trunk drops from the parent box, and the branches meet the child boxes at
                // half height: 9.5 + 2.5 = 12 and 17 + 2.5 = 19.5. Move a box and its branch
                // together.
                addLine (p, 6.0f, 7.0f, 6.0f, 19.5f);
                addLine (p, 6.0f, 12.0f, 13.5f, 12.0f);
                addLine (p, 6.0f, 19.5f, 13.5f, 19.5f);
                break;

            case Id::cueListsPanel:
                // The first row carries a pointer where the other two have dots, which marks it as
                // the current one.
                p.addTriangle (2.0f, 2.5f, 7.5f, 6.0f, 2.0f, 9.5f);
                addLine (p, 10.0f, 6.0f, 21.5f, 6.0f);
                addLine (p, 10.0f, 12.0f, 21.5f, 12.0f);
                addLine (p, 10.0f, 18.0f, 21.5f, 18.0f);
                addDot (p, 4.5f, 12.0f, 1.6f);
                addDot (p, 4.5f, 18.0f, 1.6f);
                break;

            case Id::globalSnapshotsPanel:
                addRectOutline (p, 7.0f, 2.0f, 15.0f, 11.0f);
                addCamera (p, 2.0f, 8.0f, 15.0f, 13.5f);
                break;

            case Id::transportPanel:
                addRectOutline (p, 2.0f, 4.0f, 20.0f, 16.0f, 3.0f);
                p.addTriangle (7.0f, 8.0f, 12.5f, 12.0f, 7.0f, 16.0f);
                p.addRoundedRectangle (14.0f, 8.0f, 4.0f, 8.0f, 0.8f);
                break;

            case Id::workspacesPanel:
                addRectOutline (p, 2.5f, 2.5f, 8.5f, 8.5f);
                addRectOutline (p, 13.0f, 2.5f, 8.5f, 8.5f);
                addRectOutline (p, 2.5f, 13.0f, 8.5f, 8.5f);
                // One tile is filled while the other three are outlines, so it stands out as the
                // selected one.
                p.addRoundedRectangle (13.0f, 13.0f, 8.5f, 8.5f, 1.5f);
                break;

            case Id::cueDefault:
                addRectOutline (p, 3.0f, 5.0f, 18.0f, 14.0f, 2.0f);
                p.addTriangle (9.0f, 8.0f, 16.0f, 12.0f, 9.0f, 16.0f);
                break;

            case Id::cueGroup:
            {
                Path folder;
                folder.startNewSubPath (2.5f, 5.5f);
                folder.lineTo (9.0f, 5.5f);
                folder.lineTo (11.5f, 8.5f);
                folder.lineTo (21.5f, 8.5f);
                folder.lineTo (21.5f, 19.5f);
                folder.lineTo (2.5f, 19.5f);
                folder.closeSubPath();
                addStroke (p, folder);
                addLine (p, 6.0f, 14.0f, 18.0f, 14.0f);
                break;
            }

            case Id::cuePluginSnapshot:
                addCamera (p, 2.0f, 5.0f, 14.0f, 13.0f);
                addRectOutline (p, 18.0f, 8.5f, 4.0f, 6.0f, 1.0f);
                // The connector runs at y = 11.5, half the height of the small box it leads to
                // (8.5 + 3).
                addLine (p, 16.0f, 11.5f, 18.0f, 11.5f);
                break;

            case Id::cueGlobalSnapshot:
                addCamera (p, 2.0f, 8.0f, 14.0f, 13.0f);
                addCircleOutline (p, 18.0f, 6.0f, 4.0f);
                // The line across the full width of the ring makes it read as a globe with its
                // equator.
                addLine (p, 14.0f, 6.0f, 22.0f, 6.0f);
                break;

            case Id::cueAudioRoute:
                addDot (p, 4.0f, 6.0f, 2.5f);
                addDot (p, 4.0f, 18.0f, 2.5f);
                addDot (p, 20.0f, 6.0f, 2.5f);
                addDot (p, 20.0f, 18.0f, 2.5f);
                addLine (p, 4.0f, 6.0f, 20.0f, 18.0f);
                addLine (p, 4.0f, 18.0f, 20.0f, 6.0f);
                break;

            case Id::cueGainChange:
                addLine (p, 8.0f, 3.0f, 8.0f, 21.0f);
                addLine (p, 16.0f, 3.0f, 16.0f, 21.0f);
                // Each cap is centred on its track: 4.5 + 3.5 = 8 and 12.5 + 3.5 = 16. The
                // different heights are what show a change of level.
                p.addRoundedRectangle (4.5f, 13.0f, 7.0f, 4.5f, 1.0f);
                p.addRoundedRectangle (12.5f, 6.0f, 7.0f, 4.5f, 1.0f);
                break;

            case Id::cuePluginState:
            {
                Path pill;
                // A corner radius of half the height turns the ends into half circles. The knob at
                // x = 16.5 is the centre of the right one (21.5 - 5), so the switch is shown as
                // on.
                pill.addRoundedRectangle (2.5f, 7.0f, 19.0f, 10.0f, 5.0f);
                addStroke (p, pill);
                addDot (p, 16.5f, 12.0f, 3.0f);
                break;
            }

            case Id::cueTempoChange:
            {
                Path body;
                body.startNewSubPath (9.0f, 3.0f);
                body.lineTo (15.0f, 3.0f);
                body.lineTo (19.5f, 21.0f);
                body.lineTo (4.5f, 21.0f);
                body.closeSubPath();
                addStroke (p, body);
                addLine (p, 12.0f, 17.0f, 18.0f, 7.0f);
                // Lies exactly on the pendulum, three quarters of the way up: 12 + 0.75 * 6 = 16.5
                // and 17 - 0.75 * 10 = 9.5.
                addDot (p, 16.5f, 9.5f, 1.8f);
                break;
            }

            case Id::cueMidiSend:
                addDinSocket (p, 9.0f, 9.0f, 6.5f);
                // Ends at (20, 20), inside the arrow head whose tip is (22.5, 22.5), so the round
                // line end is hidden.
                addLine (p, 14.0f, 14.0f, 20.0f, 20.0f);
                p.addTriangle (22.5f, 22.5f, 15.0f, 21.5f, 21.5f, 15.0f);
                break;

            case Id::cueMidiRoute:
                addDinSocket (p, 7.0f, 12.0f, 5.5f);
                // Both branches leave from the same point and end just inside their dots, showing
                // one source feeding two targets.
                addLine (p, 13.0f, 12.0f, 19.5f, 5.5f);
                addLine (p, 13.0f, 12.0f, 19.5f, 18.5f);
                addDot (p, 20.0f, 5.0f, 2.5f);
                addDot (p, 20.0f, 19.0f, 2.5f);
                break;

            case Id::cueMidiMute:
                addDinSocket (p, 9.0f, 12.0f, 7.0f);
                addLine (p, 17.0f, 9.0f, 22.0f, 15.0f);
                addLine (p, 22.0f, 9.0f, 17.0f, 15.0f);
                break;

            case Id::cueControl:
                addRectOutline (p, 13.0f, 3.0f, 9.0f, 18.0f);
                addLine (p, 16.0f, 8.0f, 19.0f, 8.0f);
                addLine (p, 16.0f, 12.0f, 19.0f, 12.0f);
                addLine (p, 16.0f, 16.0f, 19.0f, 16.0f);
                addLine (p, 2.0f, 12.0f, 8.0f, 12.0f);
                p.addTriangle (7.0f, 8.0f, 11.5f, 12.0f, 7.0f, 16.0f);
                break;

            case Id::cueComment:
                addRectOutline (p, 2.5f, 3.5f, 19.0f, 13.0f, 3.0f);
                // The tail starts at y = 15.5, the upper edge of the bubble's bottom stroke, so it
                // joins the outline without a gap.
                p.addTriangle (6.0f, 15.5f, 11.5f, 15.5f, 6.0f, 21.5f);
                addLine (p, 6.5f, 8.5f, 17.5f, 8.5f);
                addLine (p, 6.5f, 12.0f, 14.0f, 12.0f);
                break;

            case Id::cueWorkspace:
                addRectOutline (p, 2.5f, 3.5f, 19.0f, 17.0f);
                p.addRectangle (2.5f, 3.5f, 19.0f, 4.0f);
                // The divider starts at the lower edge of the title bar and splits the window into
                // a narrow and a wide pane.
                addLine (p, 10.0f, 7.5f, 10.0f, 20.5f);
                break;

            case Id::cueViewSet:
                addRectOutline (p, 2.5f, 9.0f, 12.0f, 11.5f);
                addRectOutline (p, 9.5f, 3.0f, 12.0f, 11.5f);
                p.addRectangle (9.5f, 3.0f, 12.0f, 3.0f);
                break;

            case Id::cueControllerMap:
                addCircleOutline (p, 12.0f, 13.5f, 7.0f);
                addLine (p, 12.0f, 13.5f, 12.0f, 8.5f);
                addDot (p, 3.0f, 4.0f, 1.8f);
                addDot (p, 12.0f, 2.5f, 1.8f);
                addDot (p, 21.0f, 4.0f, 1.8f);
                break;

            case Id::cueAudio:
            {
                addSpeaker (p);
                Path near, far;
                // With 0 at the top, 0.25 pi to 0.75 pi is the quarter facing right. Both arcs are
                // centred on (12, 12), the middle of the speaker's opening, so they spread out
                // from it as sound waves.
                near.addCentredArc (12.0f, 12.0f, 4.0f, 4.0f, 0.0f, MathConstants<float>::pi * 0.25f, MathConstants<float>::pi * 0.75f, true);
                far.addCentredArc (12.0f, 12.0f, 8.0f, 8.0f, 0.0f, MathConstants<float>::pi * 0.25f, MathConstants<float>::pi * 0.75f, true);
                addStroke (p, near);
                addStroke (p, far);
                break;
            }

            case Id::groupOpen:
                // Pointing down for open and right for closed follows the usual disclosure
                // triangles of tree views.
                p.addTriangle (3.0f, 7.0f, 21.0f, 7.0f, 12.0f, 19.0f);
                break;

            case Id::groupClosed:
                p.addTriangle (7.0f, 3.0f, 19.0f, 12.0f, 7.0f, 21.0f);
                break;

            case Id::midiTrigger:
            {
                Path bolt;
                bolt.startNewSubPath (14.0f, 1.5f);
                bolt.lineTo (4.5f, 13.5f);
                bolt.lineTo (11.0f, 13.5f);
                bolt.lineTo (9.0f, 22.5f);
                bolt.lineTo (19.5f, 9.5f);
                bolt.lineTo (13.0f, 9.5f);
                bolt.closeSubPath();
                p.addPath (bolt);
                break;
            }

            case Id::fadeTime:
            {
                Path ramp;
                ramp.startNewSubPath (3.0f, 19.0f);
                ramp.lineTo (21.0f, 5.0f);
                ramp.lineTo (21.0f, 19.0f);
                ramp.closeSubPath();
                addStroke (p, ramp);
                break;
            }

            case Id::waitTime:
                addCircleOutline (p, 12.0f, 12.0f, 8.5f);
                addLine (p, 12.0f, 12.0f, 12.0f, 7.0f);
                addLine (p, 12.0f, 12.0f, 16.0f, 13.5f);
                break;
        }

        // the box corners, so bounds and fitting follow the box and not the ink
        p.startNewSubPath (0.0f, 0.0f);
        // A sub-path of a single point covers no area and adds no ink, yet it extends the path's
        // bounds. Without the two corners a drawable fitted to an area would scale a small icon
        // such as remove up to fill it.
        p.startNewSubPath (boxSize, boxSize);
        return p;
    }
}

// Holds the general and panel icons only; the cue list's icons are in getCueIcons(), so code that
// must visit them all needs both lists. The array is built on the first call and the reference
// stays valid afterwards.
const Array<Id>& getAll()
{
    static const Array<Id> all { Id::power, Id::bypass, Id::mute, Id::midi, Id::isolate, Id::options,
                                 Id::editor, Id::add, Id::remove, Id::zoomIn, Id::zoomOut,
                                 Id::update, Id::recall, Id::rename, Id::delay,
                                 Id::play, Id::stop, Id::pause, Id::record, Id::toStart, Id::loop,
                                 Id::tapTempo, Id::midiSync,
                                 Id::audioPanel, Id::midiPanel, Id::pluginSnapshotsPanel, Id::pluginPresetsPanel,
                                 Id::navigatorPanel, Id::cueListsPanel, Id::globalSnapshotsPanel,
                                 Id::transportPanel, Id::workspacesPanel };
    return all;
}

// Also holds icons without the cue prefix: the group triangles, the trigger and the two times.
const Array<Id>& getCueIcons()
{
    static const Array<Id> all { Id::cueDefault, Id::cueGroup, Id::cuePluginSnapshot, Id::cueGlobalSnapshot,
                                 Id::cueAudioRoute, Id::cueGainChange, Id::cuePluginState, Id::cueTempoChange,
                                 Id::cueMidiSend, Id::cueMidiRoute, Id::cueMidiMute, Id::cueControl,
                                 Id::cueComment, Id::cueWorkspace, Id::cueViewSet, Id::cueControllerMap,
                                 Id::cueAudio, Id::groupOpen, Id::groupClosed, Id::midiTrigger,
                                 Id::fadeTime, Id::waitTime };
    return all;
}

// Each name is spelled like its enumerator and is not translated. A value without a case gives an
// empty string.
String getName (Id id)
{
    switch (id)
    {
        case Id::power:                return "power";
        case Id::bypass:               return "bypass";
        case Id::mute:                 return "mute";
        case Id::midi:                 return "midi";
        case Id::isolate:              return "isolate";
        case Id::options:              return "options";
        case Id::editor:               return "editor";
        case Id::add:                  return "add";
        case Id::remove:               return "remove";
        case Id::zoomIn:               return "zoomIn";
        case Id::zoomOut:              return "zoomOut";
        case Id::update:               return "update";
        case Id::recall:               return "recall";
        case Id::rename:               return "rename";
        case Id::delay:                return "delay";
        case Id::play:                 return "play";
        case Id::stop:                 return "stop";
        case Id::pause:                return "pause";
        case Id::record:               return "record";
        case Id::toStart:              return "toStart";
        case Id::loop:                 return "loop";
        case Id::tapTempo:             return "tapTempo";
        case Id::midiSync:             return "midiSync";
        case Id::audioPanel:           return "audioPanel";
        case Id::midiPanel:            return "midiPanel";
        case Id::pluginSnapshotsPanel: return "pluginSnapshotsPanel";
        case Id::pluginPresetsPanel:   return "pluginPresetsPanel";
        case Id::navigatorPanel:       return "navigatorPanel";
        case Id::cueListsPanel:        return "cueListsPanel";
        case Id::globalSnapshotsPanel: return "globalSnapshotsPanel";
        case Id::transportPanel:       return "transportPanel";
        case Id::workspacesPanel:      return "workspacesPanel";
        case Id::cueDefault:            return "cueDefault";
        case Id::cueGroup:              return "cueGroup";
        case Id::cuePluginSnapshot:     return "cuePluginSnapshot";
        case Id::cueGlobalSnapshot:     return "cueGlobalSnapshot";
        case Id::cueAudioRoute:         return "cueAudioRoute";
        case Id::cueGainChange:         return "cueGainChange";
        case Id::cuePluginState:        return "cuePluginState";
        case Id::cueTempoChange:        return "cueTempoChange";
        case Id::cueMidiSend:           return "cueMidiSend";
        case Id::cueMidiRoute:          return "cueMidiRoute";
        case Id::cueMidiMute:           return "cueMidiMute";
        case Id::cueControl:            return "cueControl";
        case Id::cueComment:            return "cueComment";
        case Id::cueWorkspace:          return "cueWorkspace";
        case Id::cueViewSet:            return "cueViewSet";
        case Id::cueControllerMap:      return "cueControllerMap";
        case Id::cueAudio:              return "cueAudio";
        case Id::groupOpen:             return "groupOpen";
        case Id::groupClosed:           return "groupClosed";
        case Id::midiTrigger:           return "midiTrigger";
        case Id::fadeTime:              return "fadeTime";
        case Id::waitTime:              return "waitTime";
    }

    return {};
}

Path getPath (Id id)
{
    return drawIcon (id);
}

std::unique_ptr<Drawable> createDrawable (Id id, Colour colour)
{
    auto drawable = std::make_unique<DrawablePath>();
    drawable->setPath (getPath (id));
    drawable->setFill (colour);
    // The path already consists of filled outlines; a stroke on top would thicken every line.
    drawable->setStrokeThickness (0.0f);
    drawable->setName (getName (id));
    return drawable;
}

Image createImage (Id id, int pixelSize, Colour colour, float scale)
{
    // The scale turns a nominal size into real pixels: 16 at 1.5 gives 24. At least one pixel is
    // kept because an image needs a positive size.
    const int side = jmax (1, roundToInt ((float) pixelSize * scale));
    Image image (Image::ARGB, side, side, true);
    Graphics g (image);
    g.setColour (colour);
    // Scales by the rounded side, not by pixelSize * scale, so that the box fills the image
    // exactly.
    g.fillPath (getPath (id), AffineTransform::scale ((float) side / boxSize));
    return image;
}
}
