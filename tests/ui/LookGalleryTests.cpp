// The look gallery: one window with every painter and shared widget in its states, and
// a tool window floating over it, written to build/artifacts/look-gallery.png as the
// reference picture of the program's look. Needs a display (Xvfb).

#include <gtest/gtest.h>

#include "app/qvMainWindow.h"
#include "common/TestWait.h"
#include "ui/CorvaneIcons.h"
#include "ui/CorvaneLook.h"
#include "ui/DraggableListBoxItem.h"
#include "ui/FlatButton.h"
#include "ui/FolderTree.h"
#include "ui/GridLayout.h"
#include "ui/IconButton.h"
#include "ui/LiquidButtonBar.h"
#include "ui/OkCancelButtons.h"
#include "ui/ProjectProgressWindow.h"
#include "ui/SpecialLooks.h"
#include "ui/ThemeColours.h"
#include "ui/ToolBoxStyleWindow.h"
#include "ui/paintListBoxRow.h"
#include "ui/paintTableRowBackground.h"
#include "ui/tableEditLabel.h"

using namespace juce;

namespace
{
    // The array takes ownership, while the parent merely shows the label. The array must therefore
    // be one that lives as long as the parent needs its captions.
    Label* caption (OwnedArray<Component>& owned, Component& parent, const String& text, Rectangle<int> bounds)
    {
        auto* label = new Label ({}, text);
        label->setFont (OrvelleLookAndFeel::makeFont (15.0f, true));
        label->setColour (Label::textColourId, ThemeColours::text);
        owned.add (label);
        parent.addAndMakeVisible (label);
        label->setBounds (bounds);
        return label;
    }

    /** Moves the drawing to a place of the strip and keeps it there: painters fill
        everything they are given. */
    void placeAt (Graphics& g, int x, int y, int w, int h)
    {
        // The origin moves first because the clip rectangle is given in the moved coordinates.
        // Both changes add to what is already in force, so nested calls place things relative to
        // the outer place, and callers wrap each call in a ScopedSaveState to get back.
        g.setOrigin (x, y);
        g.reduceClipRegion (0, 0, w, h);
    }

    /** Painters that are not components of their own, drawn side by side. */
    struct PainterStrip  : Component
    {
        // The window is kept for the title bar painter alone, which needs a real document window
        // to draw; it must outlive the strip.
        explicit PainterStrip (qvMainWindow& w) : mainWindow (w) {}

        void paint (Graphics& g) override
        {
            // The cast to a reference throws if the look in force is of another kind. The strip
            // sets no look itself, so the test has to install the program's look as the default
            // before this is painted.
            auto& look = dynamic_cast<OrvelleLookAndFeel&> (getLookAndFeel());
            const auto font = OrvelleLookAndFeel::makeFont (13.0f);
            g.setFont (font);

            // level meters at four levels
            const float levels[] = { 0.0f, 0.3f, 0.6f, 0.95f };

            // Rows stand 22 apart and are 18 high, so the last meter ends at 84. The value text
            // starts at 156, just past the meter's 150, and stays inside the 200 wide clip.
            for (int i = 0; i < 4; ++i)
            {
                Graphics::ScopedSaveState save (g);
                placeAt (g, 0, i * 22, 200, 18);
                look.drawLevelMeter (g, 150, 18, levels[i]);
                g.setColour (Colours::white);
                g.drawText (String (levels[i], 2), 156, 0, 40, 18, Justification::centredLeft);
            }

            // tick boxes: ticked, clear, disabled ticked, disabled clear, under the mouse
            {
                Graphics::ScopedSaveState save (g);
                placeAt (g, 210, 0, 140, 22);
                // The three arrays are read by column: index 2 is ticked and disabled, index 4 is
                // ticked, enabled and under the mouse. A new state needs an entry in each array
                // and a higher loop count.
                const bool ticked[] = { true, false, true, false, true };
                const bool enabled[] = { true, true, false, false, true };
                const bool over[] = { false, false, false, false, true };

                for (int i = 0; i < 5; ++i)
                    look.drawTickBox (g, *this, (float) (i * 26), 0.0f, 20.0f, 20.0f, ticked[i], enabled[i], over[i], false);
            }

            // the main window's title bar (three dots) and the buttons' pictures
            {
                Graphics::ScopedSaveState save (g);
                placeAt (g, 210, 30, 300, 24);
                // The title may use 220 pixels from x = 40, which leaves the right part free for
                // the four button pictures placed from x = 210 in steps of 22.
                look.drawDocumentWindowTitleBar (mainWindow, g, 300, 23, 40, 220, nullptr, false);

                int x = 210;

                for (auto kind : { OrvelleLookAndFeel::TitleButtonImage::minimise, OrvelleLookAndFeel::TitleButtonImage::maximise,
                                   OrvelleLookAndFeel::TitleButtonImage::restore, OrvelleLookAndFeel::TitleButtonImage::close })
                {
                    g.drawImageAt (OrvelleLookAndFeel::getTitleButtonImage (kind), x, 4);
                    x += 22;
                }
            }

            // alert icons
            {
                int x = 210;

                for (auto icon : { OrvelleLookAndFeel::AlertIcon::question, OrvelleLookAndFeel::AlertIcon::warning,
                                   OrvelleLookAndFeel::AlertIcon::information })
                {
                    // An icon that cannot be made is skipped, but x still moves on, so the others
                    // keep their places. The drawing uses the strip's own coordinates again,
                    // because the title bar's saved state has already been restored.
                    if (auto d = OrvelleLookAndFeel::createAlertIcon (icon))
                        d->drawWithin (g, Rectangle<float> ((float) x, 60.0f, 36.0f, 36.0f), RectanglePlacement::centred, 1.0f);

                    x += 44;
                }
            }

            // menu bar items, one open, and a popup menu's background with items
            {
                Graphics::ScopedSaveState save (g);
                placeAt (g, 350, 60, 250, 25);
                // This bar is not added to anything; it exists because the look's item functions
                // take a menu bar as an argument.
                MenuBarComponent bar;
                bar.setSize (300, 25);
                int x = 0;
                const char* items[] = { "File", "Edit", "View", "Plugins" };

                for (int i = 0; i < 4; ++i)
                {
                    const int w = look.getMenuBarItemWidth (bar, i, items[i]);
                    Graphics::ScopedSaveState itemState (g);
                    // Each item gets its own origin and clip, since fillAll() covers the whole
                    // clip region and would otherwise paint over the items already drawn. The
                    // widths come from the look, so the items follow each other without gaps.
                    placeAt (g, x, 0, w, 25);
                    g.fillAll (ThemeColours::titleBar);
                    look.drawMenuBarItem (g, w, 25, i, items[i], false, i == 1, true, bar);
                    x += w;
                }
            }

            {
                Graphics::ScopedSaveState save (g);
                placeAt (g, 600, 0, 200, 96);
                look.drawPopupMenuBackground (g, 200, 96);
                const char* items[] = { "Rename Folder", "Remove Folder And Contents", "", "Close" };

                for (int i = 0; i < 4; ++i)
                {
                    Graphics::ScopedSaveState itemState (g);
                    // The third entry is a separator: its text is empty and its height is 8
                    // instead of 22. The entry after it still starts at 4 + 3 * 22 = 70 and ends
                    // at 92, inside the 96 high background.
                    placeAt (g, 0, 4 + i * 22, 200, i == 2 ? 8 : 22);
                    look.drawPopupMenuItem (g, { 0, 0, 200, i == 2 ? 8 : 22 }, i == 2, true, i == 0, false, false,
                                            items[i], {}, nullptr, nullptr);
                }
            }

            // table header: a sorted column and one that is not
            {
                Graphics::ScopedSaveState save (g);
                placeAt (g, 810, 0, 180, 22);
                TableHeaderComponent header;
                header.addColumn ("Name", 1, 100);
                header.addColumn ("Channel", 2, 80);
                header.setSize (180, 22);
                look.drawTableHeaderBackground (g, header);
                // Both columns carry a sort flag, so both directions show: Name is sorted
                // forwards, while Channel is sorted backwards and also drawn as if under the
                // mouse.
                look.drawTableHeaderColumn (g, header, "Name", 1, 100, 22, false, false, TableHeaderComponent::sortedForwards);
                // Shares the saved state with the first column, so this moves a further 100 to the
                // right and narrows the clip to the remaining 80 pixels.
                placeAt (g, 100, 0, 80, 22);
                look.drawTableHeaderColumn (g, header, "Channel", 2, 80, 22, true, false, TableHeaderComponent::sortedBackwards);
            }

            // rows: table rows and list rows in their states
            {
                Graphics::ScopedSaveState save (g);
                placeAt (g, 810, 22, 180, 130);

                for (int i = 0; i < 3; ++i)
                {
                    Graphics::ScopedSaveState rowState (g);
                    placeAt (g, 0, i * 20, 180, 20);
                    paintTableRowBackground (g, i, 180, 20, i == 1);
                    g.setFont (OrvelleLookAndFeel::makeFont (13.0f));
                    // The text colour changes with the selection here because
                    // paintTableRowBackground() is given no text; the cells are left to the
                    // caller.
                    g.setColour (i == 1 ? Colours::black : Colours::white);
                    g.drawText ("MIDI Device " + String (i + 1), 4, 0, 200, 20, Justification::centredLeft);
                }

                const char* texts[] = { "List row", "Selected row", "Row with background", "Selected over background" };

                for (int i = 0; i < 4; ++i)
                {
                    Graphics::ScopedSaveState rowState (g);
                    placeAt (g, 0, 64 + i * 16, 180, 16);
                    // The two conditions give the four combinations in the order of the texts:
                    // plain, selected, own background, and both together. Transparent black stands
                    // for a row without a background of its own.
                    paintListBoxRow (texts[i], i, g, 180, 16, i % 2 == 1,
                                     i >= 2 ? ThemeColours::highlight : Colours::transparentBlack);
                }
            }

            // toolbar background and the program's shared colours
            {
                Graphics::ScopedSaveState save (g);
                // Moves the origin without narrowing the clip, because the toolbar, the swatches
                // and the accents share this area. The toolbar alone is clipped, in an inner state
                // that ends before the swatches are drawn.
                g.setOrigin (1000, 0);
                {
                    Graphics::ScopedSaveState toolbarState (g);
                    g.reduceClipRegion (0, 0, 216, 24);
                    Toolbar bar;
                    bar.setSize (216, 24);
                    look.paintToolbarBackground (g, 216, 24, bar);
                    g.setColour (Colours::white);
                    g.setFont (OrvelleLookAndFeel::makeFont (13.0f));
                    g.drawText ("Toolbar", 6, 0, 100, 24, Justification::centredLeft);
                }

                const Colour colours[] = { ThemeColours::selection, ThemeColours::panelBackground, ThemeColours::highlight,
                                           ThemeColours::brightBlue, ThemeColours::text, ThemeColours::folderBackground,
                                           ThemeColours::alert, ThemeColours::magenta, ThemeColours::active,
                                           ThemeColours::warning, ThemeColours::outline, ThemeColours::darkBackground,
                                           ThemeColours::toolbarBackground, ThemeColours::editorBackground,
                                           ThemeColours::orange, ThemeColours::lightGrey, ThemeColours::textHighlight,
                                           ThemeColours::meterBackground, ThemeColours::deepBackground,
                                           ThemeColours::progressBackground, ThemeColours::titleBar, ThemeColours::blue,
                                           ThemeColours::logoMagenta, ThemeColours::green };

                // The count must match the array above. Twelve swatches of 18 pixels fill the
                // toolbar's 216; swatch 13 falls in the second column of the second row, at x =
                // 18, y = 48.
                for (int i = 0; i < 24; ++i)
                {
                    g.setColour (colours[i]);
                    g.fillRect ((i % 12) * 18, 30 + (i / 12) * 18, 16, 16);
                }

                for (int i = 0; i < 9; ++i)
                {
                    g.setColour (look.getAccentColour (i));
                    g.fillRect (i * 18, 70, 16, 16);
                }
            }
        }

        qvMainWindow& mainWindow;
    };

    //==============================================================================
    struct GalleryRow  : FolderTreeItem
    {
        explicit GalleryRow (String n) : name (std::move (n)) {}
        String getItemName() const override     { return name; }
        String getUniqueName() const override   { return name; }
        bool mightContainSubItems() override    { return false; }

        // Selection is read from the item at each paint, and the row number passed on is 0 for all
        // items, so it cannot tell neighbours apart.
        void paintItem (Graphics& g, int width, int height) override
        {
            paintListBoxRow (name, 0, g, width, height, isSelected());
        }

        String name;
    };

    struct GalleryTree  : FolderTree
    {
        // Sub-items made with new belong to the item they are added to, so deleting them by hand
        // would free them twice. The root is a plain member; the tree view merely points to it.
        GalleryTree()
        {
            auto* synths = new FolderItem ("Synths");
            root.addSubItem (synths);
            synths->addSubItem (new GalleryRow ("Piano"));
            synths->addSubItem (new GalleryRow ("Strings"));
            synths->setOpen (true);
            auto* effects = new FolderItem ("Effects");
            root.addSubItem (effects);
            effects->addSubItem (new GalleryRow ("Reverb"));
            root.addSubItem (new GalleryRow ("Delay"));
            setRootItem (&root);
            // The second argument drops any other selection, so one folder appears selected in the
            // picture.
            effects->setSelected (true, true);
        }

        // The members go before the tree view base does, so without this the view would still
        // point to a root that no longer exists.
        ~GalleryTree() override  { setRootItem (nullptr); }

        // Folder commands have no effect: the gallery shows the tree and does not edit it.
        void addNewFolder (const String&) override {}
        void removeFolder (TreeViewItem*, bool) override {}

        FolderItem root { "root" };
    };

    struct WorkspaceRow  : DraggableListBoxItem
    {
        using DraggableListBoxItem::DraggableListBoxItem;
        String getText() override             { return text; }
        String getDragDescription() override  { return "DragWorkspace"; }
        String text;
    };

    struct WorkspaceList  : ListBoxModel
    {
        int getNumRows() override  { return 4; }
        // Left empty because each row is a component that paints itself; see
        // refreshComponentForRow().
        void paintListBoxItem (int, Graphics&, int, int, bool) override {}

        // The list box hands over the component it has for a row, or null, and takes back the one
        // to use. Ownership of the old one comes along: it must be returned or deleted, or it
        // leaks.
        Component* refreshComponentForRow (int row, bool selected, Component* existing) override
        {
            // A list box may ask for rows past the end to fill its visible height, so the range
            // check also protects the names array below.
            if (row < 0 || row >= getNumRows())
            {
                delete existing;
                return nullptr;
            }

            // Casting null gives null, so a first call and a component of another kind take the
            // same path, and deleting null is harmless.
            auto* item = dynamic_cast<WorkspaceRow*> (existing);

            if (item == nullptr)
            {
                delete existing;
                item = new WorkspaceRow (*list);
            }

            const char* names[] = { "Intro", "Verse (current)", "Chorus (marked)", "Outro (selected)" };
            // The whole state is written on each call because a reused component may have shown
            // another row before. Row 1 is current, row 2 is current and marked; the selection
            // comes from the list box.
            item->text = names[row];
            item->setRow (row);
            item->setCurrent (row == 1 || row == 2);
            item->setMarked (row == 2);
            item->setSelected (selected);
            return item;
        }

        // Must be set before the model is given to a list box, since new rows dereference it.
        ListBox* list = nullptr;
    };

    // The two columns show two ways to fill a cell: column 1 holds an editable label as a
    // component, column 2 is painted. Each method tests the column id, not its position, so the
    // ids must match those given to the header.
    struct ChannelTable  : TableListBoxModel
    {
        int getNumRows() override  { return 3; }

        void paintRowBackground (Graphics& g, int row, int w, int h, bool selected) override
        {
            paintTableRowBackground (g, row, w, h, selected);
        }

        void paintCell (Graphics& g, int row, int column, int w, int h, bool) override
        {
            if (column == 2)
            {
                g.setFont (OrvelleLookAndFeel::makeFont (13.0f));
                g.drawText (String (row + 1), 4, 0, w - 8, h, Justification::centredLeft);
            }
        }

        Component* refreshComponentForCell (int row, int column, bool, Component* existing) override
        {
            // Cells without a component must give up the one they are handed, which is why it is
            // deleted before null is returned.
            if (column != 1 || row < 0 || row >= getNumRows())
            {
                delete existing;
                return nullptr;
            }

            auto* label = dynamic_cast<tableEditLabel*> (existing);

            if (label == nullptr)
            {
                delete existing;
                label = new tableEditLabel();
            }

            const char* names[] = { "Input 1", "Input 2", "Click" };
            // Without the notification a refresh is not mistaken by the label's listeners for an
            // edit by the user.
            label->setText (names[row], dontSendNotification);
            return label;
        }
    };

    struct GalleryGrid  : GridLayout
    {
        GalleryGrid (OrvelleLookAndFeel& look)
        {
            // The grid is later given 240 by 80, room for four columns and two rows of this size,
            // which matches the eight cells.
            setCellSize (60, 40);

            for (int i = 0; i < 8; ++i)
            {
                auto* cell = cells.add (new Label ({}, "Cell " + String (i + 1)));
                cell->setColour (Label::backgroundColourId, look.getAccentColour (i));
                cell->setColour (Label::textColourId, Colours::black);
                cell->setJustificationType (Justification::centred);
                cell->setFont (OrvelleLookAndFeel::makeFont (13.0f));
                addAndMakeVisible (cell);
            }
        }

        OwnedArray<Label> cells;
    };

    //==============================================================================
    struct GalleryContent  : Component
    {
        // Builds the page from top to bottom with fixed bounds meant for a content of 1240 by 840.
        // Widgets made with new go into the owned array, tab pages belong to the tab component,
        // and the rest are members. A new section needs free space among the numbers below, as
        // nothing moves aside for it.
        GalleryContent (qvMainWindow& mainWindow, OrvelleLookAndFeel& look, SpecialLooks& tabLook)
            : painters (mainWindow), grid (look)
        {
            // An opaque component promises to cover its whole area, which paint() does with its
            // single fill.
            setOpaque (true);
            caption (owned, *this, "Painters", { 10, 4, 300, 20 });
            addAndMakeVisible (painters);
            painters.setBounds (10, 26, 1220, 152);

            // buttons
            caption (owned, *this, "Buttons", { 10, 182, 300, 20 });
            auto addButton = [this] (Button* b, Rectangle<int> bounds) { owned.add (b); addAndMakeVisible (b); b->setBounds (bounds); };

            auto* plain = new TextButton ("Text button");
            addButton (plain, { 10, 206, 100, 24 });
            auto* on = new TextButton ("On");
            on->setToggleState (true, dontSendNotification);
            addButton (on, { 116, 206, 60, 24 });
            auto* disabled = new TextButton ("Disabled");
            disabled->setEnabled (false);
            addButton (disabled, { 182, 206, 80, 24 });

            const char* toggles[] = { "Ticked", "Not ticked", "Disabled" };

            for (int i = 0; i < 3; ++i)
            {
                auto* t = new ToggleButton (toggles[i]);
                // The first and third buttons are on and the third is disabled, so the disabled
                // one is shown ticked.
                t->setToggleState (i != 1, dontSendNotification);
                t->setEnabled (i != 2);
                addButton (t, { 10 + i * 95, 236, 95, 22 });
            }

            auto* flat = new FlatButton ("flat", "View Set 1");
            flat->setCornerText ("F1");
            addButton (flat, { 10, 264, 100, 30 });
            auto* flatOn = new FlatButton ("flatOn", "View Set 2");
            flatOn->setCornerText ("F2");
            flatOn->setColour (TextButton::buttonOnColourId, Colour (0xff4a6a8a));
            flatOn->setToggleState (true, dontSendNotification);
            addButton (flatOn, { 116, 264, 100, 30 });

            owned.add (bar = new LiquidButtonBar());
            addAndMakeVisible (bar);

            for (auto text : { "Add", "Remove", "Rename", "Copy" })
            {
                // These buttons become children of the bar but still belong to the owned array.
                // They get no bounds here, and the bar itself is sized after all four are in, so a
                // layout that runs on resizing finds them all.
                auto* b = new FlatButton (text, text);
                owned.add (b);
                bar->addAndMakeVisible (b);
            }

            bar->setBounds (10, 300, 300, 26);

            owned.add (okCancel = new OkCancelButtons());
            addAndMakeVisible (okCancel);
            okCancel->setBounds (10, 332, 200, 26);

            // icon buttons: every icon, then sizes and states
            caption (owned, *this, "Icons: 24-pixel buttons, states, scale 1", { 330, 182, 400, 20 });
            int i = 0;

            for (auto id : CorvaneIcons::getAll())
            {
                auto icon = CorvaneIcons::createDrawable (id);
                auto* b = new IconButton (CorvaneIcons::getName (id), CorvaneIcons::getName (id));
                b->setImages (icon.get());
                // Icon 17 lands in column 1 of row 1, at 358, 234. Two rows end at 258, just above
                // the styled buttons at 266, so a third row would run into them.
                addButton (b, { 330 + (i % iconsPerRow) * 28, 206 + (i / iconsPerRow) * 28, 24, 24 });
                ++i;
            }

            struct Styled { CorvaneIcons::Id id; uint32 onColour; bool toggled, enabled, round; int size; };
            const Styled styled[] = { { CorvaneIcons::Id::power, 0xff3fae3f, true, true, false, 24 },
                                      { CorvaneIcons::Id::mute, 0xffd03030, true, true, false, 24 },
                                      { CorvaneIcons::Id::bypass, 0xffe0a020, true, false, false, 24 },
                                      { CorvaneIcons::Id::editor, 0, false, false, false, 24 },
                                      { CorvaneIcons::Id::add, 0, false, true, false, 40 },
                                      { CorvaneIcons::Id::play, 0xff3fae3f, true, true, true, 40 },
                                      { CorvaneIcons::Id::options, 0, false, true, true, 40 } };
            int x = 330;

            for (const auto& s : styled)
            {
                auto icon = CorvaneIcons::createDrawable (s.id);
                auto* b = new IconButton (CorvaneIcons::getName (s.id), {});
                b->setImages (icon.get());

                // A zero in the table means that the button keeps its own on colour.
                if (s.onColour != 0)
                    b->setOnColour (Colour (s.onColour));

                b->setToggleState (s.toggled, dontSendNotification);
                b->setEnabled (s.enabled);
                b->setRound (s.round);
                // Centres each button in a band 40 high: a size of 24 gives y = 274, a size of 40
                // gives 266.
                addButton (b, { x, 266 + (40 - s.size) / 2, s.size, s.size });
                x += s.size + 6;
            }

            icons1.setImage (makeIconSheet (1.0f));
            icons2.setImage (makeIconSheet (2.0f));
            addAndMakeVisible (icons1);
            addAndMakeVisible (icons2);
            // The bounds repeat the sheet's cell size, 24 + 2 at scale 1 and 48 + 2 at scale 2,
            // for two rows, so that the pictures appear at their own size without being resampled.
            icons1.setBounds (330, 314, iconsPerRow * 26, 52);
            icons2.setBounds (10, 676, iconsPerRow * 50, 2 * 50);

            // sliders, scroll bars, progress
            caption (owned, *this, "Faders, scroll bars, progress, combo box, editor", { 10, 452, 330, 20 });

            for (int f = 0; f < 3; ++f)
            {
                auto* fader = new Slider (Slider::LinearVertical, Slider::NoTextBox);
                fader->setRange (0.0, 1.0);
                // Full, middle and near the bottom, to show the thumb along its travel.
                fader->setValue (f == 0 ? 1.0 : f == 1 ? 0.5 : 0.1, dontSendNotification);
                fader->setColour (Slider::thumbColourId, Colour (0xff9a9a9a));
                owned.add (fader);
                addAndMakeVisible (fader);
                fader->setBounds (10 + f * 40, 476, 32, 150);
            }

            auto* linear = new Slider (Slider::LinearHorizontal, Slider::TextBoxRight);
            // The range comes before the value, because a slider limits a value to the range it
            // has at that moment.
            linear->setRange (0.0, 100.0, 1.0);
            linear->setValue (42.0);
            owned.add (linear);
            addAndMakeVisible (linear);
            linear->setBounds (140, 476, 180, 24);

            for (int s = 0; s < 2; ++s)
            {
                auto* sb = new ScrollBar (s == 0);
                // The limits come first, since the visible range is kept within them. The thumb
                // then covers 30 to 60 of 100; the first bar is vertical, the second horizontal.
                sb->setRangeLimits (0.0, 100.0);
                sb->setCurrentRange (30.0, 30.0);
                owned.add (sb);
                addAndMakeVisible (sb);
                sb->setBounds (s == 0 ? Rectangle<int> (140, 506, 16, 140) : Rectangle<int> (164, 506, 150, 16));
            }

            addAndMakeVisible (progressHalf);
            progressHalf.setBounds (164, 528, 150, 16);
            addAndMakeVisible (progressUnknown);
            progressUnknown.setBounds (164, 550, 150, 16);
            progressText.setTextToDisplay ("Loading");
            addAndMakeVisible (progressText);
            progressText.setBounds (164, 572, 150, 18);

            // The ids count up from 1, so selecting id 2 shows the 48000 entry. An id is not an
            // index, and 0 means no selection.
            combo.addItemList ({ "44100 Hz", "48000 Hz" }, 1);
            combo.setSelectedId (2);
            addAndMakeVisible (combo);
            combo.setBounds (164, 596, 150, 24);
            editor.setText ("Text editor");
            addAndMakeVisible (editor);
            editor.setBounds (164, 624, 150, 24);

            // lists, trees, tables, tabs, grid
            caption (owned, *this, "Folder tree", { 750, 182, 200, 20 });
            addAndMakeVisible (tree);
            tree.setBounds (750, 206, 200, 110);

            caption (owned, *this, "Draggable rows", { 990, 182, 200, 20 });
            // The row components are built from this pointer, and handing over the model may
            // already ask for them, so it is set first.
            workspaces.list = &workspaceList;
            workspaceList.setModel (&workspaces);
            workspaceList.setRowHeight (20);
            addAndMakeVisible (workspaceList);
            workspaceList.setBounds (990, 206, 220, 84);
            // Selected after the model is in place, because a list box ignores a row beyond the
            // number of rows it knows. Row 3 is the one whose text says selected.
            workspaceList.selectRow (3);

            caption (owned, *this, "Table", { 750, 330, 200, 20 });
            table.setModel (&channels);
            table.getHeader().addColumn ("Name", 1, 120);
            table.getHeader().addColumn ("Channel", 2, 80);
            // Makes the header show its sort mark. The model does not react to sorting, so the
            // rows stay in their order.
            table.getHeader().setSortColumnId (1, true);
            table.setHeaderHeight (22);
            table.setRowHeight (20);
            addAndMakeVisible (table);
            table.setBounds (750, 354, 210, 86);
            table.selectRow (1);

            caption (owned, *this, "Left tabs (options dialog)", { 350, 452, 300, 20 });
            tabs.setLookAndFeel (&tabLook);
            tabs.setTabBarDepth (110);
            tabs.setOutline (0);

            for (auto name : { "Audio Device", "Channels", "MIDI", "Auto-Save" })
            {
                auto* page = new Label ({}, String (name) + " page");
                page->setJustificationType (Justification::centred);
                page->setFont (OrvelleLookAndFeel::makeFont (15.0f));
                // The last argument hands the page to the tab component, which deletes it; adding
                // it to the owned array as well would delete it twice.
                tabs.addTab (name, ThemeColours::panelBackground, page, true);
            }

            addAndMakeVisible (tabs);
            tabs.setBounds (350, 476, 360, 170);

            caption (owned, *this, "Grid layout", { 990, 300, 200, 20 });
            addAndMakeVisible (grid);
            grid.setBounds (990, 324, 240, 80);

            caption (owned, *this, "Project progress window", { 750, 452, 300, 20 });
            addAndMakeVisible (progressWindow);
            // Sets the position alone, so the window keeps the size that its own class gives it.
            progressWindow.setTopLeftPosition (750, 476);
            caption (owned, *this, "Icons at scale 2", { 10, 654, 300, 20 });

            // the cue views' icons: the kinds, then the row icons
            caption (owned, *this, "Cue kinds and cue rows", { 10, 782, 300, 20 });
            int c = 0;

            for (auto id : CorvaneIcons::getCueIcons())
            {
                auto icon = CorvaneIcons::createDrawable (id);
                auto* b = new IconButton (CorvaneIcons::getName (id), CorvaneIcons::getName (id));
                b->setImages (icon.get());
                addButton (b, { 10 + c * 28, 806, 24, 24 });
                ++c;
            }

            progressWindow.setStatusText ("Loading chains");
        }

        // The body runs while all members are still alive. It takes the look off the tabs and the
        // models off the two boxes, so none of them refers to something that is about to go.
        ~GalleryContent() override
        {
            tabs.setLookAndFeel (nullptr);
            workspaceList.setModel (nullptr);
            table.setModel (nullptr);
        }

        // Draws the icons in rows onto one transparent image. The row count is rounded up: 17
        // icons give (17 + 15) / 16 = 2 rows. At scale 2 a cell is 50 pixels, so the sheet is 800
        // wide.
        static Image makeIconSheet (float scale)
        {
            const auto& all = CorvaneIcons::getAll();
            const int side = (int) (24 * scale), gap = 2;
            const int perRow = iconsPerRow;
            Image sheet (Image::ARGB, perRow * (side + gap), ((all.size() + perRow - 1) / perRow) * (side + gap), true);
            Graphics g (sheet);

            for (int i = 0; i < all.size(); ++i)
                g.drawImageAt (CorvaneIcons::createImage (all[i], 24, Colours::white, scale),
                               (i % perRow) * (side + gap), (i / perRow) * (side + gap));

            return sheet;
        }

        void paint (Graphics& g) override
        {
            g.fillAll (ThemeColours::panelBackground);
        }

        // Declared first and so destroyed last, after the members below; the bar and okCancel
        // pointers refer into it and own nothing.
        OwnedArray<Component> owned;
        PainterStrip painters;
        LiquidButtonBar* bar = nullptr;
        OkCancelButtons* okCancel = nullptr;
        // Every icon in two rows.
        static constexpr int iconsPerRow = 16;
        ImageComponent icons1, icons2;
        // The progress bars keep references to these numbers, so they must be declared before the
        // bars. The value -1 lies outside 0 to 1, which makes a bar show activity instead of a
        // proportion.
        double half = 0.45, unknown = -1.0, textProgress = 0.7;
        ProgressBar progressHalf { half }, progressUnknown { unknown }, progressText { textProgress };
        ComboBox combo;
        TextEditor editor;
        GalleryTree tree;
        // Each model stands before the box that uses it, so the box is destroyed first.
        WorkspaceList workspaces;
        ListBox workspaceList;
        ChannelTable channels;
        TableListBox table;
        TabbedComponent tabs { TabbedButtonBar::TabsAtLeft };
        GalleryGrid grid;
        ProjectProgressWindow progressWindow { nullptr };
    };

    /** Something to show in the floating tool window. */
    struct CueRows  : Component
    {
        void paint (Graphics& g) override
        {
            g.fillAll (ThemeColours::panelBackground);
            const char* cues[] = { "1  Intro", "2  Verse", "3  Chorus", "4  Outro" };

            for (int i = 0; i < 4; ++i)
            {
                Graphics::ScopedSaveState save (g);
                // Takes the current width, so the rows follow the tool window's size. The third
                // row is drawn selected, and the second has the highlight as its background.
                placeAt (g, 0, 4 + i * 22, getWidth(), 22);
                paintListBoxRow (cues[i], i, g, getWidth(), 22, i == 2, i == 1 ? ThemeColours::highlight : ThemeColours::darkBackground);
            }
        }
    };

    struct GalleryWindow  : qvMainWindow
    {
        // Ignores the close button, so the window stays until the test hides it.
        void closeButtonPressed() override {}
    };

    // The ASSERT macros return from the function they stand in, which is why this returns nothing;
    // a failure here ends the writing, not the calling test.
    void writePng (const Image& image, const File& file)
    {
        // FileOutputStream appends to a file that exists, so the old picture has to go first or
        // the new one would land behind it.
        file.deleteFile();
        FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (PNGImageFormat().writeImageToStream (image, out));
    }
}

TEST (LookGallery, ShowsEveryPainterAndWidgetAndWritesTheReferencePicture)
{
    // Both looks are declared outside the inner block, so they outlive the windows in it.
    CorvaneLook look;
    LookAndFeel::setDefaultLookAndFeel (&look);
    SpecialLooks tabLook;

    {
        GalleryWindow window;
        window.setName ("Look Gallery");
        // With the framework drawing the title bar, the dots painted by the look become part of
        // the snapshot; a native bar would be missing from it.
        window.setUsingNativeTitleBar (false);
        auto* content = new GalleryContent (window, look, tabLook);
        // The content gets its size before it is handed over, because the true argument makes the
        // window fit itself around it. From then on the window owns the content.
        content->setSize (1240, 840);
        window.setContentOwned (content, true);
        window.setTopLeftPosition (10, 0);
        window.setVisible (true);

        // Declared after the main window it is attached to, so it is destroyed before it.
        ToolBoxStyleWindow tool ("Cue List 1", ThemeColours::panelBackground, &window);
        // The false argument keeps the window from fitting itself to the content, which has no
        // size yet; the bounds set next decide, and the content follows them.
        tool.setContentOwned (new CueRows(), false);
        // The offset is taken from the main window's corner: 23 for the title bar and 600 below
        // it, so the tool window covers the lower right of the page.
        tool.setBounds (window.getX() + 830, window.getY() + 23 + 600, 330, 150);
        tool.setVisible (true);

        // The result of the wait is not used; if the windows do not appear, the two assertions
        // below report it.
        TestWait::pumpUntil ([&] { return window.isShowing() && tool.isShowing(); }, 3000);
        MessageManager::getInstance()->runDispatchLoopUntil (300);   // lists and trees lay out asynchronously

        ASSERT_TRUE (window.isShowing());
        ASSERT_TRUE (tool.isShowing());

        // the gallery with the tool window over it, where it stands on the screen
        auto picture = window.createComponentSnapshot (window.getLocalBounds(), false);
        {
            Graphics g (picture);
            const auto toolImage = tool.createComponentSnapshot (tool.getLocalBounds(), false);
            // A component snapshot holds the component and its children, not other desktop
            // windows, so the tool window is drawn in separately. The difference of the two screen
            // positions is its place in the picture, even if the window manager has moved either
            // window.
            g.drawImageAt (toolImage, tool.getScreenX() - window.getScreenX(), tool.getScreenY() - window.getScreenY());
        }

        const auto folder = File (CORVANE_BUILD_DIR).getChildFile ("artifacts");
        folder.createDirectory();
        writePng (picture, folder.getChildFile ("look-gallery.png"));

        // the picture holds the main window's dots and the tool window's dark title bar
        EXPECT_EQ (picture.getPixelAt (9, 12).getARGB(), ThemeColours::blue.getARGB());
        EXPECT_EQ (picture.getPixelAt (19, 12).getARGB(), ThemeColours::logoMagenta.getARGB());
        EXPECT_EQ (picture.getPixelAt (29, 12).getARGB(), ThemeColours::green.getARGB());
        // Holds if the snapshot was taken at one pixel per unit, which the fixed sample points
        // above also depend on.
        EXPECT_EQ (picture.getWidth(), window.getWidth());

        tool.setVisible (false);
        window.setVisible (false);
    }

    // Comes after the block, when the windows are gone, and before the look itself is destroyed,
    // so no component and no later test is left with a dead default.
    LookAndFeel::setDefaultLookAndFeel (nullptr);
}
