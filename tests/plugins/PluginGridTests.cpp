// Thumbnail cells, their grid and the recent strip, on descriptions of real plug-ins:
// label, badge, palette colour, the thumbnail files tried in order, clicks, layout.

#include "plugins/ChooserTestRig.h"

#include "common/ChangeCounter.h"

#include "plugins/PluginThumbnail.h"
#include "plugins/RecentPluginsComp.h"
#include "ui/CorvaneLook.h"

#if CORVANE_HAVE_TEST_PLUGINS

using namespace ChooserTestRig;

namespace
{
    using PluginGridTest = SettingsFolderTest;
    using Cell = PluginGrid::PluginGridCell;

    /** Installs the program's look as the default for the test's length. */
    struct ProgramLook
    {
        ProgramLook()   { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
        // The destructor's body runs before the member is destroyed, so the default is reset while
        // the look still exists.
        ~ProgramLook()  { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
        CorvaneLook look;
    };

    // Describes a plug-in without loading one. The path is made up from the name and the id is the
    // same for each, so two results differ only by name, format and that path.
    juce::PluginDescription named (const juce::String& name, const juce::String& format = "VST3")
    {
        juce::PluginDescription d;
        d.name = d.descriptiveName = name;
        d.pluginFormatName = format;
        d.fileOrIdentifier = "/usr/lib/vst/" + name + ".so";
        d.uniqueId = 0x7eadbeef;
        return d;
    }

    // The cell needs its size first, as the image takes its dimensions from it. The image starts
    // out transparent, so a pixel the cell did not paint cannot pass for its background.
    juce::Image paintCell (Cell& cell)
    {
        juce::Image image (juce::Image::ARGB, cell.getWidth(), cell.getHeight(), true);
        juce::Graphics g (image);
        cell.paintEntireComponent (g, false);
        return image;
    }

    /** A JPEG of one colour, as the capture or the database would have left it. */
    void writeJpeg (const juce::File& file, juce::Colour colour)
    {
        juce::Image image (juce::Image::RGB, 64, 48, false);
        image.clear (image.getBounds(), colour);
        // An output stream on an existing file writes at its end, so an old picture has to go
        // first or its bytes would stay in front.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        juce::JPEGImageFormat jpeg;
        jpeg.setQuality (1.0f);
        ASSERT_TRUE (jpeg.writeImageToStream (image, out));
    }

    // JPEG does not keep colours exactly, so each channel may be off by up to 11. Alpha is not
    // compared.
    bool near (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) < 12 && std::abs (a.getGreen() - b.getGreen()) < 12
            && std::abs (a.getBlue() - b.getBlue()) < 12;
    }

    juce::MouseEvent releaseOn (juce::Component& target, juce::Component& pressed)
    {
        // as the grid hears it when listening to a cell: the event names the pressed cell
        juce::ignoreUnused (target);
        // The position (-50, -50) lies outside the pressed component, so a handler that went by
        // the place of release, not by the component, would miss the cell.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { -50.0f, -50.0f }, {}, 0.0f,
                                 0.0f, 0.0f, 0.0f, 0.0f, &pressed, &pressed, juce::Time(), {}, juce::Time(), 1, false);
    }
}

//==============================================================================
TEST_F (PluginGridTest, TheLabelIsTheNameCutToFiveCharacters)
{
    struct Case { const char* name; const char* label; };

    // The names are longer than the limit, shorter, exactly five characters long, and empty.
    for (auto c : { Case { "Reverberator", "Rever" }, Case { "Kars", "Kars" }, Case { "MVerb", "MVerb" },
                    Case { "3BandEQ", "3Band" }, Case { "", "" } })
    {
        SCOPED_TRACE (c.name);
        Cell cell (named (c.name));
        EXPECT_EQ (cell.getLabel(), c.label);
    }
}

TEST_F (PluginGridTest, VstAndVst3HaveTheirBadgeInTheLowerRightCornerAndOtherFormatsNone)
{
    Catalogue catalogue (ourBuilds);

    for (auto* format : { "VST", "VST3" })
    {
        SCOPED_TRACE (format);
        Cell cell (catalogue.find (TestPluginPaths::gainName, format));
        cell.setSize (120, 120);
        auto* badge = cell.getBadge();
        ASSERT_NE (badge, nullptr);
        EXPECT_TRUE (badge->isVisible());
        EXPECT_EQ (badge->getParentComponent(), &cell);
        EXPECT_EQ (badge->getName(), juce::String (format) + " badge");

        // scaled into (w - 33, h - 33, 30, 15), proportions kept
        const auto area = badge->getDrawableBounds().transformedBy (badge->getTransform());
        // 120 - 33 gives 87 both ways. As the proportions are kept, filling both 30 and 15 also
        // shows that the drawing itself is twice as wide as it is high.
        EXPECT_NEAR (area.getX(), 87.0f, 0.5f);
        EXPECT_NEAR (area.getY(), 87.0f, 0.5f);
        EXPECT_NEAR (area.getWidth(), 30.0f, 0.5f);
        EXPECT_NEAR (area.getHeight(), 15.0f, 0.5f);
    }

    // Asked for directly, since the catalogue here holds only VST and VST3 plug-ins.
    EXPECT_NE (Cell::createBadge ("AudioUnit"), nullptr);

    // The lower-case "vst" shows that the format name is matched with its case.
    for (auto* other : { "LADSPA", "LV2", "Internal", "vst", "" })
    {
        SCOPED_TRACE (other);
        Cell cell (named ("Kars", other));
        EXPECT_EQ (cell.getBadge(), nullptr);
        EXPECT_EQ (cell.getNumChildComponents(), 0);
    }
}

TEST_F (PluginGridTest, ThePlaceholderColourComesFromThePaletteByTheLabelsHashAndIsNeverInvisible)
{
    // Without the program's look: the default orange.
    juce::LookAndFeel_V4 plain;
    juce::LookAndFeel::setDefaultLookAndFeel (&plain);
    EXPECT_EQ (Cell (named ("Kars")).getPlaceholderColour(), juce::Colour (0xffffaa62));
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    ProgramLook program;
    const auto& look = program.look;
    // The index worked out below uses 9 as a literal, so a palette of another size has to stop the
    // test here.
    ASSERT_EQ (look.getNumAccentColours(), 9);

    // Counts the names that exercise the negative case. Without one, a plain remainder would pass
    // the loop unnoticed.
    int negativeHashes = 0;

    for (auto* name : { "Reverberator", "Kars", "MVerb", "3BandEQ", "Ping Pong Pan", "Corvane Test Gain",
                        "Corvane Test Midi", "SoulForce", "Nekobi", "AmplitudeImposer", "CycleShifter",
                        // names outside ASCII have labels whose hash is negative
                        "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x83\xaa\xe3\x83\x90\xe3\x83\xbc\xe3\x83\x96",
                        "\xe9\x9f\xbf\xe3\x81\x8d\xe3\x81\xae\xe9\x83\xa8\xe5\xb1\x8b",
                        "\xce\xa9\xcf\x89\xce\xa9\xcf\x89\xce\xa9 Reverb" })
    {
        SCOPED_TRACE (name);
        Cell cell (named (juce::String::fromUTF8 (name)));
        const int hash = cell.getLabel().hashCode();
        negativeHashes += hash < 0 ? 1 : 0;
        // The remainder of a negative number is negative in C++, so 9 is added before a second
        // remainder: -4 gives -4, then 5, then 5, while 13 gives 4, then 13, then 4.
        const int index = ((hash % 9) + 9) % 9;

        EXPECT_EQ (cell.getPlaceholderColour(), look.getAccentColour (index));
        EXPECT_FALSE (cell.getPlaceholderColour().isTransparent());

        // the same label, the same colour, whatever else differs
        Cell other (named (juce::String::fromUTF8 (name) + " II", "VST"));

        // For a name under five characters the suffix reaches into the label: "Kars II" no longer
        // starts with the same five characters as "Kars" alone. Such a pair has nothing to
        // compare.
        if (other.getLabel() == cell.getLabel())
        {
            EXPECT_EQ (other.getPlaceholderColour(), cell.getPlaceholderColour());
        }
    }

    EXPECT_GT (negativeHashes, 0) << "the table must hold names whose hash is negative";

    // With no thumbnail the placeholder fills the image area, lit while the mouse is over it.
    Cell cell (named ("Reverberator"));
    cell.setSize (120, 120);
    const auto image = paintCell (cell);
    // (4, 6) lies just inside the image area and (0, 0) on the margin around it, so the two
    // together show that the placeholder stops short of the cell's edge.
    EXPECT_EQ (image.getPixelAt (4, 6), cell.getPlaceholderColour());
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (0xff3b3b3b));
    EXPECT_EQ (image.getPixelAt (60, 112), juce::Colour (0xff3b3b3b));   // name area background
}

TEST_F (PluginGridTest, TheThreeThumbnailNamesAreTriedInOrder)
{
    ProgramLook program;
    Catalogue catalogue (ourBuilds);
    const auto d = catalogue.find (TestPluginPaths::gainName, "VST3");

    const auto candidates = Cell::thumbnailCandidates (d);
    ASSERT_EQ (candidates.size(), 3);

    const auto hash = PluginThumbnail::hashText (d.descriptiveName);
    const auto folder = getSettingsFolder().getChildFile ("Thumbnails");
    EXPECT_EQ (candidates[0], folder.getChildFile ("VST3-" + hash + ".jpg"));
    EXPECT_EQ (candidates[0], PluginThumbnail::getFile (d));
    EXPECT_EQ (candidates[1], folder.getChildFile (d.createIdentifierString() + ".jpg"));
    // The id goes through an unsigned 32-bit type first, so a negative one is not sign-extended:
    // -1 is written as ffffffff, not as sixteen digits.
    EXPECT_EQ (candidates[2], folder.getChildFile ("VST3-" + hash + "-" + juce::String::toHexString ((juce::int64) (juce::uint32) d.uniqueId) + ".jpg"));
    // The test does not create this folder itself, and writeJpeg below needs it to exist.
    EXPECT_TRUE (folder.isDirectory());

    Cell cell (d);
    cell.setSize (120, 120);
    const juce::Point<int> inside (20, 30);   // in the image area, clear of the placeholder's label

    // No thumbnail has been written yet, so this is the state the steps below start from.
    EXPECT_EQ (paintCell (cell).getPixelAt (inside.x, inside.y), cell.getPlaceholderColour());

    // Each file found wins over those after it; found under the first name, the image is cached.
    struct Step { int index; juce::Colour colour; };

    // Goes from the last candidate to the first and leaves the earlier files in place, so each new
    // file has to win over those already there. In the other order the first file would win every
    // time and show nothing about the rest. The same cell is painted throughout, so it has to
    // notice new files between paints.
    for (auto s : { Step { 2, juce::Colours::red }, Step { 1, juce::Colours::lime }, Step { 0, juce::Colours::blue } })
    {
        SCOPED_TRACE (s.index);
        writeJpeg (candidates[s.index], s.colour);
        EXPECT_TRUE (near (paintCell (cell).getPixelAt (inside.x, inside.y), s.colour))
            << paintCell (cell).getPixelAt (inside.x, inside.y).toDisplayString (true);
    }

    // The cache key is the 64-bit hash of the file's full path.
    EXPECT_TRUE (juce::ImageCache::getFromHashCode (candidates[0].getFullPathName().hashCode64()).isValid());

    // A file that does not decode draws nothing: the cell's background, no placeholder.
    juce::ImageCache::releaseUnusedImages();
    // A cached image outlives its file, so the cache is emptied of unused images as well as the
    // file deleted. Otherwise the blue picture might still be found.
    candidates[0].deleteFile();
    // The red picture under the third name is still there and valid. Seeing the background and not
    // red shows that the search ends at the first file that exists, even when it cannot be
    // decoded.
    candidates[1].replaceWithText ("not a picture");
    const auto broken = paintCell (cell).getPixelAt (inside.x, inside.y);
    EXPECT_EQ (broken, juce::Colour (0xff3b3b3b));

    // Names that could leave the folder are not tried.
    auto hostile = named ("../../escape");
    const auto safe = Cell::thumbnailCandidates (hostile);
    // The identifier string contains the plug-in's name as it stands, with its "../", so that
    // candidate is dropped. The other two carry only a hash of the name and remain.
    EXPECT_EQ (safe.size(), 2);

    for (auto& f : safe)
        EXPECT_TRUE (f.isAChildOf (folder)) << f.getFullPathName();
}

TEST_F (PluginGridTest, AClickOnACellChoosesItWhereverTheButtonIsReleasedAndTheBackgroundDoesNothing)
{
    Catalogue catalogue (debian);
    PluginGrid grid;
    grid.setSize (400, 300);
    grid.setCellSize (120, 120);
    juce::StringArray names;

    // The names are gathered in the order the cells are added, so names[2] belongs to cell 2
    // whatever order the catalogue returns.
    for (auto& d : catalogue.types())
    {
        names.add (d.descriptiveName);
        auto* cell = grid.addPlugin (d);
        EXPECT_TRUE (cell->isVisible());
    }

    ASSERT_EQ (grid.getNumCells(), 3);
    EXPECT_TRUE (grid.isOpaque());
    // Cells start one pixel in and follow without a gap: 1 + 120 = 121, then 241. The third ends
    // at 361, within the grid's 400, so all three share a row.
    EXPECT_EQ (grid.getCell (1)->getBounds(), juce::Rectangle<int> (121, 0, 120, 120));
    EXPECT_EQ (grid.getCell (2)->getBounds(), juce::Rectangle<int> (241, 0, 120, 120));

    ChangeCounter changes;
    grid.addChangeListener (&changes);
    // Here the event names the grid itself and not a cell, which stands for a click on the
    // background.
    grid.mouseUp (releaseOn (grid, grid));
    EXPECT_EQ (grid.getChosenPlugin(), nullptr);

    grid.mouseUp (releaseOn (grid, *grid.getCell (2)));
    ASSERT_NE (grid.getChosenPlugin(), nullptr);
    EXPECT_EQ (grid.getChosenPlugin()->descriptiveName, names[2]);
    // Change messages can wait for the message loop, and several pending ones are merged into one.
    // The count therefore has to reach 1 before the next click, or the two changes could arrive as
    // a single call.
    ASSERT_TRUE (pumpUntil ([&] { return changes.count == 1; }));

    grid.mouseUp (releaseOn (grid, *grid.getCell (0)));
    EXPECT_EQ (grid.getChosenPlugin()->descriptiveName, names[0]);
    ASSERT_TRUE (pumpUntil ([&] { return changes.count == 2; }));
    // The counter is declared after the grid and so is destroyed first; the grid must not keep a
    // pointer to it.
    grid.removeChangeListener (&changes);
}

TEST_F (PluginGridTest, TheRecentStripListsKnownRecentPluginsNewestFirstInOneColumnOfFive)
{
    Catalogue catalogue;
    auto& manager = catalogue.plugins();

    {
        // Built before any plug-in has been created, so there is nothing recent to list. The size
        // checked below is the one the strip gives itself.
        RecentPluginsComp empty (manager);
        EXPECT_EQ (empty.getGrid().getNumCells(), 0);
        EXPECT_EQ (childNamed<juce::Label> (empty, "recentLabel")->getText(), "Recent:");
        EXPECT_EQ (empty.getGrid().getName(), "plugList");
        EXPECT_EQ (empty.getBounds(), juce::Rectangle<int> (0, 0, 600, 400));
    }

    // Creating an instance is what enters a plug-in among the recent ones. The entry stays after
    // the instance is deleted at the end of each pass, and the order here is oldest first.
    for (auto* name : { "Kars", "MVerb", "3 Band EQ" })
    {
        juce::String error;
        auto p = manager.createPluginInstance (catalogue.find (name), 48000.0, 512, error);
        ASSERT_NE (p, nullptr) << error;
    }

    // A recent plug-in that is no longer known is left out.
    auto gone = catalogue.find ("MVerb");
    manager.getKnownPluginList().removeType (gone);

    // Built only after the removal, so of the three entries MVerb is passed over and two remain.
    RecentPluginsComp strip (manager);
    auto& grid = strip.getGrid();
    ASSERT_EQ (grid.getNumCells(), 2);
    EXPECT_EQ (grid.getCell (0)->getDescription().descriptiveName, "3 Band EQ");
    EXPECT_EQ (grid.getCell (1)->getDescription().descriptiveName, "Kars");

    struct Case { int w, h; int cellW, cellH; };

    // The cell is 4 narrower than the strip in each case. In the first, five cells of 106 take 530
    // of the grid's 551 pixels; in the second, five of 68 take 340 of 351. A height of 52 is kept
    // even where the grid is only 34 - 23 = 11 high, so there a cell is taller than the grid.
    for (auto c : { Case { 114, 574, 110, 106 }, Case { 114, 374, 110, 68 }, Case { 60, 600, 56, 52 },
                    Case { 114, 34, 110, 52 }, Case { 8, 300, 4, 52 } })
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        strip.setSize (c.w, c.h);
        EXPECT_EQ (grid.getBounds(), juce::Rectangle<int> (1, 22, c.w - 2, c.h - 23));
        // The label keeps its size whatever the strip's width, even at 8 pixels, and its lower
        // edge at 24 overlaps the grid's top at 22.
        EXPECT_EQ (childNamed<juce::Label> (strip, "recentLabel")->getBounds(), juce::Rectangle<int> (1, 0, 150, 24));
        EXPECT_EQ (grid.getCellWidth(), c.cellW);
        EXPECT_EQ (grid.getCellHeight(), c.cellH);
        // The second cell starts at the same x, one cell height down, which shows the single
        // column.
        EXPECT_EQ (grid.getCell (1)->getBounds(), juce::Rectangle<int> (1, c.cellH, c.cellW, c.cellH));
    }
}

#endif
