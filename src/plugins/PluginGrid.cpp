/*
 * Shows plug-ins as a grid of clickable pictures. Building a cell fixes its label, placeholder
 * colour, tooltip and badge, while the thumbnail is looked up on disk at each paint, so an image
 * that arrives later appears at the next repaint. Adding a plug-in gives the new cell to the
 * grid's array and makes the grid its mouse listener; a release on the cell then stores a copy of
 * its description before the change message goes out. The name shortening uses no state of the
 * grid or its cells.
 */
#include "plugins/PluginGrid.h"

#include "plugins/PluginThumbnail.h"
#include "engine/SettingsFolder.h"
#include "ui/OrvelleLookAndFeel.h"

using namespace juce;

namespace
{
    const Colour cellBackground { 0xff3b3b3b };
    constexpr float hoverBrightening = 0.4f;

    // Any double dot is refused, even inside a name: "Echo..2.jpg" is turned down just as
    // "../Echo.jpg" is.
    bool isSafeFileName (const String& name)
    {
        return name.isNotEmpty() && ! name.containsAnyOf ("/\\") && ! name.contains ("..");
    }

    Image loadImage (const File& file)
    {
        return ImageFileFormat::loadFrom (file);
    }
}

//==============================================================================
PluginGrid::PluginGridCell::PluginGridCell (const PluginDescription& d)
    : description (d)
{
    badge = createBadge (description.pluginFormatName);

    if (badge != nullptr)
        addAndMakeVisible (*badge);

    setOpaque (true);
    setTooltip (description.descriptiveName);

    // The label is cut by characters, not by width: "Compressor" becomes "Compr". The colour is
    // derived from this cut label, so names with the same first five characters share a colour.
    label = description.descriptiveName.length() > maxLabelLength
                ? description.descriptiveName.substring (0, maxLabelLength)
                : description.descriptiveName;

    // Without a parent yet, this is the program's default look-and-feel.
    placeholderColour = placeholderColourFor (label, getLookAndFeel());
}

PluginGrid::PluginGridCell::~PluginGridCell() = default;

Colour PluginGrid::PluginGridCell::placeholderColourFor (const String& label, LookAndFeel& lookAndFeel)
{
    if (auto* look = dynamic_cast<OrvelleLookAndFeel*> (&lookAndFeel))
    {
        const int size = look->getNumAccentColours();

        if (size > 0)
        {
            // The hash is signed: a plain remainder is negative for about half of all names.
            const int index = ((label.hashCode() % size) + size) % size;
            // With 5 colours and a hash of -7, -7 % 5 is -2, adding 5 gives 3, and the last
            // remainder leaves 3. A hash of 7 gives 2, then 7, then 2 again.
            return look->getAccentColour (index);
        }
    }

    return Colour (0xffffaa62);
}

Array<File> PluginGrid::PluginGridCell::thumbnailCandidates (const PluginDescription& d)
{
    const auto hash = PluginThumbnail::hashText (d.descriptiveName);
    // The id passes through uint32 before it is widened: an id of -1 becomes "ffffffff", where
    // widening it directly would give sixteen digits and another file name.
    const String names[] = {
        PluginThumbnail::fileName (d.pluginFormatName, d.descriptiveName),
        d.createIdentifierString() + ".jpg",
        d.pluginFormatName + "-" + hash + "-" + String::toHexString ((int64) (uint32) d.uniqueId) + ".jpg"
    };

    Array<File> files;

    for (auto& name : names)
    {
        // names come from the plug-in itself: one that could reach outside is not tried
        if (! isSafeFileName (name))
            continue;

        const auto file = getSettingsFile ("Thumbnails/" + name);

        if (file != File())
            files.add (file);
    }

    return files;
}

std::unique_ptr<Drawable> PluginGrid::PluginGridCell::createBadge (const String& formatName)
{
    Colour colour;
    String text;

    if (formatName == "VST")             { colour = Colour (0xfffca525); text = "VST"; }
    else if (formatName == "VST3")       { colour = Colour (0xff29aae1); text = "VST3"; }
    else if (formatName == "AudioUnit")  { colour = Colour (0xff8dbf67); text = "AU"; }
    else                                 return {};

    auto composite = std::make_unique<DrawableComposite>();
    const Rectangle<float> box (0.0f, 0.0f, 60.0f, 30.0f);

    auto back = std::make_unique<DrawablePath>();
    Path shape;
    // The box shrinks by 1 so that the outline, which reaches 0.75 beyond the path, stays inside
    // the content area.
    shape.addRoundedRectangle (box.reduced (1.0f), 6.0f);
    back->setPath (shape);
    back->setFill (colour);
    back->setStrokeFill (Colours::black);
    back->setStrokeType (PathStrokeType (1.5f));
    // The composite deletes its child drawables when it is destroyed, which is why both parts are
    // released to it.
    composite->addAndMakeVisible (back.release());

    auto caption = std::make_unique<DrawableText>();
    caption->setText (text);
    caption->setColour (Colours::black);
    caption->setFont (OrvelleLookAndFeel::makeFont (19.0f, true), true);
    caption->setJustification (Justification::centred);
    caption->setBoundingBox (Parallelogram<float> (box.reduced (3.0f, 2.0f)));
    composite->addAndMakeVisible (caption.release());

    composite->setContentArea (box);
    composite->setBoundingBox (Parallelogram<float> (box));
    composite->setName (formatName + " badge");
    return composite;
}

void PluginGrid::PluginGridCell::resized()
{
    // The badge ends 3 pixels from the right edge and just above the name: in a cell 120 high it
    // covers 87 to 102, and the name starts at 102. The target has the 2:1 shape of the 60 by 30
    // drawing, so nothing is distorted.
    if (badge != nullptr)
        badge->setTransformToFit (Rectangle<float> ((float) getWidth() - 33.0f, (float) getHeight() - 33.0f, 30.0f, 15.0f),
                                  RectanglePlacement::centred);
}

void PluginGrid::PluginGridCell::drawThumbnail (Graphics& g, Rectangle<int> area, bool& found)
{
    const auto candidates = thumbnailCandidates (description);
    const auto fit = RectanglePlacement::centred;

    // The first file that exists ends the search, whether or not it decodes. Being first in the
    // array does not prove that a file is the stored name, since rejected candidates are left out
    // and later ones move up; hence the extra comparison with getFile below.
    for (int i = 0; i < candidates.size(); ++i)
    {
        const auto& file = candidates.getReference (i);

        if (! file.existsAsFile())
            continue;

        found = true;
        Image image;

        // Only the stored name is cached: the others are rare leftovers.
        if (i == 0 && file == PluginThumbnail::getFile (description))
        {
            const auto hash = file.getFullPathName().hashCode64();
            image = ImageCache::getFromHashCode (hash);

            if (! image.isValid())
            {
                // An image that fails to decode is not cached, so the file is read again at the
                // next paint.
                image = loadImage (file);

                if (image.isValid())
                    ImageCache::addImageToCache (image, hash);
            }
        }
        else
        {
            image = loadImage (file);
        }

        // a file that does not decode leaves the area empty, as it was found
        if (image.isValid())
            g.drawImage (image, area.toFloat(), fit);

        return;
    }
}

void PluginGrid::PluginGridCell::paint (Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const bool over = isMouseOver (true);

    g.fillAll (over ? cellBackground.brighter (hoverBrightening) : cellBackground);

    // In a cell 100 by 100 the picture covers 98 by 81 pixels from (1, 2), leaving the bottom
    // strip for the name.
    const Rectangle<int> area (1, 2, w - 2, h - 19);
    bool found = false;
    drawThumbnail (g, area, found);

    if (! found)
    {
        g.setColour (over ? placeholderColour.brighter (hoverBrightening) : placeholderColour);
        g.fillRect (area);
        g.setColour (Colours::black);
        g.setFont (OrvelleLookAndFeel::makeFont ((float) (h / 4)));
        g.drawFittedText (label, area, Justification::centred, 1);
    }

    g.setColour (Colours::white);
    const auto font = OrvelleLookAndFeel::makeFont (15.0f);
    g.setFont (font);
    g.drawText (fitName (description.descriptiveName, font, (float) (w - 2)), 1, h - 18, w - 2, 17,
                Justification::centredBottom, false);
}

//==============================================================================
String PluginGrid::fitName (const String& name, const Font& font, float width)
{
    if (font.getStringWidthFloat (name) <= width)
        return name;

    const String ellipsis (CharPointer_UTF8 ("\xe2\x80\xa6"));

    // The end tells names apart: it keeps two thirds, and at least the last word.
    const int lastWord = name.length() - (name.trimEnd().lastIndexOfChar (' ') + 1);

    for (int kept = name.length() - 1; kept > 0; --kept)
    {
        // For "Alpha Beta" the last word has 4 characters. With 9 kept, the tail gets 6 and the
        // head 3: "Alp…a Beta". With 6 kept it is "Al…Beta", and with 4 the head is gone: "…Beta".
        // Below that the limit cuts into the last word itself.
        const int head = kept - jlimit (0, kept, jmax (kept - kept / 3, lastWord));
        const auto shortened = name.substring (0, head).trimEnd() + ellipsis
                                 + name.substring (name.length() - (kept - head)).trimStart();

        if (font.getStringWidthFloat (shortened) <= width)
            return shortened;
    }

    return font.getStringWidthFloat (ellipsis) <= width ? ellipsis : String();
}

PluginGrid::PluginGrid()
{
    setOpaque (true);
}

PluginGrid::~PluginGrid()
{
    // This detaches the cells without deleting them; the array does that afterwards, when the
    // members are destroyed.
    removeAllChildren();
}

PluginGrid::PluginGridCell* PluginGrid::addPlugin (const PluginDescription& description)
{
    auto* cell = cells.add (std::make_unique<PluginGridCell> (description));
    addAndMakeVisible (*cell);
    // False leaves out events of nested components. Drawables let clicks through, so a click on
    // the badge still arrives as the cell's own.
    cell->addMouseListener (this, false);
    resized();
    return cell;
}

void PluginGrid::paint (Graphics& g)
{
    g.fillAll (cellBackground);
}

void PluginGrid::mouseUp (const MouseEvent& e)
{
    // The release counts for the cell that was pressed, wherever the mouse is now.
    if (auto* cell = dynamic_cast<PluginGridCell*> (e.eventComponent))
    {
        // The choice is a copy, so it does not depend on the cell. It must be set before the
        // message, because listeners read it through getChosenPlugin.
        chosen = cell->getDescription();
        sendChangeMessage();
    }
}
