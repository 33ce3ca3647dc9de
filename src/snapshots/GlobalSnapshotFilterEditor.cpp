/*
 * Shows and edits which parts of a global snapshot a recall leaves alone. The tree rows, the
 * plug-in rows and the buttons all change the one SnapshotFilter that belongs to the bound
 * snapshot; they keep no copy of its state and look it up through a weak reference on each paint
 * or click. The editor ties them together: setSnapshot() passes a new snapshot to both views, and
 * refresh() redraws both after the filter has changed as a whole. Presets are separate filters
 * held by the editor and written to one file together with the list's default filter. The dialog
 * is made once without a snapshot, then bound through its editor and shown.
 */
#include "snapshots/GlobalSnapshotFilterEditor.h"

#include "app/DataModule.h"
#include "engine/Identifiers.h"
#include "engine/InputChecks.h"
#include "engine/PluginContainer.h"
#include "engine/SafeFileWrite.h"
#include "engine/SettingsFolder.h"
#include "engine/UserPrompts.h"
#include "plugins/PluginManager.h"
#include "snapshots/GlobalSnapshotList.h"
#include "snapshots/SnapshotIcons.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/WidgetPrompts.h"
#include "ui/X11WindowHints.h"
#include "ui/showNameDialog.h"

namespace
{
    const juce::Colour recalledColour { 0xff99eb3f };
    const juce::Colour partlyColour { 0xffffa500 };

    // The ids of the plug-ins loaded at this moment, read afresh on each call because plug-ins
    // come and go. The "All" and "None" buttons pass them on so that the plug-in part of the
    // filter is set along with the categories. Without a plug-in manager the array is empty.
    juce::Array<juce::uint32> loadedPluginIds (DataModule& dataModule)
    {
        juce::Array<juce::uint32> ids;

        if (auto* plugins = dataModule.getPluginManager())
            for (int i = 0; i < plugins->getNumPlugins(); ++i)
                if (auto* p = plugins->getPlugin (i))
                    ids.add (p->getId());

        return ids;
    }

    /** The slanted face of the font: DejaVu calls it "Oblique", and asking for
        "Italic" would give the upright face. */
    juce::Font italicOf (juce::Font font)
    {
        // A typeface that lists no "Oblique" style falls back to the ordinary italic flag.
        if (juce::Font::findAllTypefaceStyles (font.getTypefaceName()).contains ("Oblique"))
            font.setTypefaceStyle ("Oblique");
        else
            font.setItalic (true);

        return font;
    }

    /** A filter element that a filter can be read from: one whose first child holds
        the two parts of a filter. */
    bool holdsFilter (const juce::ValueTree& element)
    {
        // getChild (0) of an element without children gives an invalid tree, which the next line
        // turns into false. Only the presence of the two parts is tested, not what they contain.
        const auto filter = element.getChild (0);
        return filter.isValid() && filter.getChildWithName (IDs::GlobalFilter).isValid()
                                && filter.getChildWithName (IDs::PluginFilter).isValid();
    }
}

//==============================================================================
GsFilterTree::GsFilterTree()
{
    setName ("filterTree");
    setRootItemVisible (false);
    // Each category row paints its own plus or minus sign and clickAt() handles the opening, so
    // the tree view's own buttons would be a second set.
    setOpenCloseButtonsVisible (false);
    setIndentSize (20);
    setColour (juce::TreeView::backgroundColourId, juce::Colours::transparentBlack);

    // Owned here, since setRootItem() doesn't take ownership. The rows below it belong to their
    // parent item, which deletes them.
    root = std::make_unique<GsFilterTreeItem> (*this, "root", juce::Identifier ("root"));

    struct Row
    {
        const char* text;
        juce::Identifier id;
        // Decides what kind of row it becomes: with sub-rows the id goes to the filter's category
        // functions, without them to its flag functions. An id in the wrong kind of row would be
        // looked up by the wrong function.
        std::vector<std::pair<const char*, juce::Identifier>> subRows;
        bool open;
    };

    const Row rows[] = {
        { "Bypass & Processing", IDs::bypassProcessing, {}, false },
        { "Plugin Settings", IDs::pluginSettings, {}, false },
        { "Routing", SnapshotFilter::routingCategory, { { "Audio Routing", IDs::audioPatch }, { "MIDI Routing", IDs::midiPatch } }, false },
        { "Audio Gain", IDs::pluginGain, {}, false },
        { "Audio Mute", IDs::audioMute, {}, false },
        { "Midi Mute", IDs::midiMute, {}, false },
        { "Signal Chains", SnapshotFilter::signalChainsCategory,
          { { "Chain Settings", IDs::chainSettings }, { "Plugin Order", IDs::chainOrder } }, true },
        { "MIDI", SnapshotFilter::midiCategory,
          { { "Modifiers", IDs::midiModifers }, { "Key Zones", IDs::midiKeyZone }, { "Filter", IDs::midiFilter } }, true },
        { "Controller Maps", IDs::controllerMap, {}, false },
        { "Workspaces", IDs::workspace, {}, false },
        { "View Sets", IDs::viewSet, {}, false },
        { "Tempo & Sync", IDs::tempoSync, {}, false },
    };

    for (const auto& row : rows)
    {
        auto* item = new GsFilterTreeItem (*this, TRANS (row.text), row.id);
        root->addSubItem (item);

        for (const auto& sub : row.subRows)
            item->addSubItem (new GsFilterTreeItem (*this, TRANS (sub.first), sub.second));

        item->setOpen (row.open);
    }

    setRootItem (root.get());
    root->setOpen (true);
}

GsFilterTree::~GsFilterTree()
{
    // The base class is destroyed after the member root. Detaching it here keeps the tree view
    // from reaching a deleted item in its own destructor.
    setRootItem (nullptr);
}

void GsFilterTree::setSnapshot (GlobalSnapshot* newSnapshot)
{
    // Only a repaint is needed: the rows are the same for every snapshot and just their colours
    // differ.
    snapshot = newSnapshot;
    repaint();
}

SnapshotFilter* GsFilterTree::getFilter() const
{
    auto* s = snapshot.get();
    return s != nullptr ? &s->getFilter() : nullptr;
}

juce::TreeViewItem* GsFilterTree::findRow (const juce::Identifier& id) const
{
    // A std::function rather than auto, because the lambda calls itself. It goes depth first and
    // starts with the root's children, so the hidden root itself is not a candidate; "Audio
    // Routing" is found while searching below "Routing", whether or not that category is open.
    std::function<juce::TreeViewItem* (juce::TreeViewItem&)> search = [&] (juce::TreeViewItem& parent) -> juce::TreeViewItem*
    {
        for (int i = 0; i < parent.getNumSubItems(); ++i)
        {
            if (auto* item = dynamic_cast<GsFilterTreeItem*> (parent.getSubItem (i)))
            {
                if (item->getId() == id)
                    return item;

                if (auto* found = search (*item))
                    return found;
            }
        }

        return nullptr;
    };

    return search (*root);
}

//==============================================================================
GsFilterTreeItem::GsFilterTreeItem (GsFilterTree& owner, const juce::String& rowText, const juce::Identifier& rowId)
    : tree (owner), text (rowText), id (rowId)
{
}

// A flag has two colours, a category three. Category state 0 means that none of its flags is
// excluded, 1 that some are and 2 that all are: with only "Key Zones" excluded, "MIDI" has state 1
// and turns orange.
juce::Colour GsFilterTreeItem::getRowColour (const SnapshotFilter& filter) const
{
    if (! isCategory())
        return filter.isExcluded (id) ? SnapshotIcons::notRecalled : recalledColour;

    switch (filter.getCategoryState (id))
    {
        case 1:     return partlyColour;
        case 2:     return SnapshotIcons::notRecalled;
        default:    return recalledColour;
    }
}

void GsFilterTreeItem::paintItem (juce::Graphics& g, int width, int height)
{
    const auto font = OrvelleLookAndFeel::makeFont ((float) height * 0.8f);
    g.setFont (font);
    g.setColour (juce::Colours::black);

    // Uses whatever colour is current when it is called: white on the bare background without a
    // filter, black on a coloured row.
    auto drawSign = [&]
    {
        g.drawText (isOpen() ? "-" : "+", 0, 0, 14, height, juce::Justification::centred, false);
    };

    auto* filter = tree.getFilter();

    // Without a filter there is no state to show, so rows stay blank except for the signs, which
    // keep the categories recognisable.
    if (filter == nullptr)
    {
        if (isCategory())
        {
            g.setColour (juce::Colours::white);
            drawSign();
        }

        return;
    }

    const auto area = juce::Rectangle<int> (0, 0, width, height).toFloat();
    g.setColour (getRowColour (*filter));
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (area.reduced (0.5f), 4.0f, 1.0f);

    // The sign takes the first 14 pixels of a category row, so its text starts at 17; a flag has
    // no sign and starts at 5.
    const int textX = isCategory() ? 17 : 5;
    g.drawText (text, textX, 0, width - textX, height, juce::Justification::centredLeft, true);

    if (isCategory())
        drawSign();
}

void GsFilterTreeItem::clickAt (int x, const juce::ModifierKeys& modifiers)
{
    // A left click can also count as a popup-menu click, as Ctrl-click does on macOS, so both
    // tests are needed.
    if (! modifiers.isLeftButtonDown() || modifiers.isPopupMenu())
        return;

    // Pixels 0 to 19. On a flag row this strip has nothing to open, and the return keeps a click
    // there from toggling the flag.
    if (x <= 19)
    {
        if (isCategory())
            setOpen (! isOpen());

        return;
    }

    if (auto* filter = tree.getFilter())
    {
        // A partly excluded category (state 1) is first included whole; the next click then finds
        // state 0 and excludes it whole.
        if (isCategory())
            filter->setCategory (id, filter->getCategoryState (id) == 0);
        else
            filter->setExcluded (id, ! filter->isExcluded (id));
    }

    // The whole tree and not just this row, because a flag also affects the colour of its category
    // and a category the colours of its flags.
    tree.repaint();
}

void GsFilterTreeItem::itemClicked (const juce::MouseEvent& e)
{
    clickAt (e.x, e.mods);
}

//==============================================================================
GlobalSnapPluginFilterListModel::GlobalSnapPluginFilterListModel (DataModule& dm, juce::ListBox& box)
    : dataModule (dm), listBox (box)
{
}

// Only stores the reference. The row count depends on it, so the caller must follow with
// updateContent() on the list box, as the editor's setSnapshot() does.
void GlobalSnapPluginFilterListModel::setSnapshot (GlobalSnapshot* newSnapshot)
{
    snapshot = newSnapshot;
}

// Rows follow the plug-ins loaded now, not those stored in the snapshot; the row number is the
// plug-in's index in the manager.
int GlobalSnapPluginFilterListModel::getNumRows()
{
    auto* plugins = dataModule.getPluginManager();
    return snapshot != nullptr && plugins != nullptr ? plugins->getNumPlugins() : 0;
}

void GlobalSnapPluginFilterListModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    // Looked up again for each row: the list box keeps its row count until updateContent(), so it
    // can ask for a row after the snapshot or the plug-in has gone. Such a row is painted black.
    auto* s = snapshot.get();
    auto* plugins = dataModule.getPluginManager();
    auto* plugin = s != nullptr && plugins != nullptr ? plugins->getPlugin (row) : nullptr;

    if (plugin == nullptr)
    {
        g.fillAll (juce::Colours::black);
        return;
    }

    // The colour tells only whether the filter excludes the plug-in. Whether the snapshot holds it
    // at all is shown separately below, so the two can occur in any combination.
    g.fillAll (s->getFilter().isPluginExcluded (plugin->getId()) ? SnapshotIcons::notRecalled : recalledColour);
    g.setColour (juce::Colours::black);

    const bool included = s->includesProcessor (plugin->getId());
    auto font = OrvelleLookAndFeel::makeFont ((float) height * 0.8f);
    // Three pixels of margin on each side. In a row 164 wide the name gets 158; with a label of 58
    // it gets 98 and ends at 101, just before the label starts at 104.
    int nameWidth = width - 6;

    if (! included)
    {
        // The label gets the room it needs, and the name what is left of the row.
        const auto labelFont = OrvelleLookAndFeel::makeFont (11.0f);
        const auto label = TRANS ("Not Included");
        const auto labelWidth = juce::jmax (58, labelFont.getStringWidth (label) + 2);
        g.setFont (labelFont);
        g.drawText (label, width - labelWidth - 2, 0, labelWidth, height, juce::Justification::centredRight, false);
        nameWidth -= labelWidth + 2;
        font = italicOf (font);
    }

    g.setFont (font);
    // A name that is too long is first squeezed to 80 percent of its width and only then cut
    // short.
    g.drawFittedText (plugin->getName(), 3, 0, nameWidth, height, juce::Justification::centredLeft, 1, 0.8f);
}

void GlobalSnapPluginFilterListModel::toggleRow (int row)
{
    auto* s = snapshot.get();
    auto* plugins = dataModule.getPluginManager();

    if (s == nullptr || plugins == nullptr)
        return;

    if (auto* plugin = plugins->getPlugin (row))
    {
        auto& filter = s->getFilter();
        // The exclusion is kept by plug-in id, so it doesn't depend on the row the plug-in happens
        // to have.
        filter.setPluginExcluded (plugin->getId(), ! filter.isPluginExcluded (plugin->getId()));
    }

    listBox.repaint();
}

void GlobalSnapPluginFilterListModel::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    toggleRow (row);
}

//==============================================================================
GlobalSnapshotFilterEditor::GlobalSnapshotFilterEditor (GlobalSnapshot* s, DataModule& dm)
    : dataModule (dm)
{
    auto setUpLabel = [this] (juce::Label& label, const char* name, const char* text, float fontHeight)
    {
        label.setName (name);
        label.setText (TRANS (text), juce::dontSendNotification);
        label.setFont (OrvelleLookAndFeel::makeFont (fontHeight));
        label.setJustificationType (juce::Justification::centredLeft);
        label.setEditable (false, false, false);
        label.setColour (juce::Label::textColourId, juce::Colours::white);
        addAndMakeVisible (label);
    };

    setUpLabel (functionsLabel, "globalFilter", "Functions", 17.0f);

    pluginList.setName ("pluginFilter");
    pluginList.setRowHeight (20);
    pluginList.setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff282828));
    addAndMakeVisible (pluginList);

    setUpLabel (pluginsLabel, "pluginFilter", "Plugins", 17.0f);
    addAndMakeVisible (filterTree);
    setUpLabel (titleLabel, "new label", "Global Snapshot Filter:", 18.0f);
    setUpLabel (recalledLabel, "new label", "Recalled", 15.0f);
    setUpLabel (notRecalledLabel, "new label", "Not Recalled", 15.0f);

    presetsButton.setName ("presetsButton");
    presetsButton.setTooltip (TRANS ("Filter Presets"));
    presetsButton.setImages (SnapshotIcons::create (SnapshotIcons::Id::presets, juce::Colours::black).get());
    presetsButton.addListener (this);
    addAndMakeVisible (presetsButton);

    allButton.setButtonText (TRANS ("All"));
    allButton.addListener (this);
    addAndMakeVisible (allButton);
    noneButton.setButtonText (TRANS ("None"));
    noneButton.addListener (this);
    addAndMakeVisible (noneButton);

    // Must exist before setSnapshot() runs below, which uses it without a null test.
    model = std::make_unique<GlobalSnapPluginFilterListModel> (dataModule, pluginList);
    pluginList.setModel (model.get());

    loadPresets();
    setSnapshot (s);
    // Tall enough for every row while two categories stand open.
    setSize (348, 404);
}

GlobalSnapshotFilterEditor::~GlobalSnapshotFilterEditor()
{
    // The model is declared after the list box and so is destroyed first; this keeps the list box
    // from holding a dangling pointer meanwhile.
    pluginList.setModel (nullptr);
}

void GlobalSnapshotFilterEditor::setSnapshot (GlobalSnapshot* newSnapshot)
{
    snapshot = newSnapshot;
    // Disabling the editor disables its child components too, so the tree, the list and the
    // buttons need no calls of their own.
    setEnabled (newSnapshot != nullptr);
    model->setSnapshot (newSnapshot);
    // The row count changes between zero and the number of plug-ins when a snapshot comes or goes.
    // A repaint alone would leave the old count in place.
    pluginList.updateContent();
    pluginList.repaint();
    filterTree.setSnapshot (newSnapshot);
}

GlobalSnapshot* GlobalSnapshotFilterEditor::getSnapshot() const
{
    return snapshot.get();
}

SnapshotFilter* GlobalSnapshotFilterEditor::getFilter() const
{
    auto* s = snapshot.get();
    return s != nullptr ? &s->getFilter() : nullptr;
}

void GlobalSnapshotFilterEditor::refresh()
{
    filterTree.repaint();
    // Also picks up plug-ins loaded or removed since the last update.
    pluginList.updateContent();
    pluginList.repaint();
}

//==============================================================================
void GlobalSnapshotFilterEditor::paint (juce::Graphics& g)
{
    // The two legend squares, 8 pixels left of the "Recalled" and "Not Recalled" labels at x 13
    // and 91. They are painted, not components, so they must be moved by hand whenever resized()
    // moves the labels.
    g.setColour (juce::Colour (0xeb99ff00));
    g.fillRoundedRectangle (5.0f, 26.0f, 10.0f, 10.0f, 2.0f);
    g.setColour (SnapshotIcons::notRecalled);
    g.fillRoundedRectangle (83.0f, 26.0f, 10.0f, 10.0f, 2.0f);
}

void GlobalSnapshotFilterEditor::resized()
{
    // The columns start 56 pixels down and leave 7 below, hence h - 63. The buttons hang on the
    // right edge: at a width of 348 they start at 189, 242 and 295, with gaps of 4, and "All"
    // stands just right of the title, which ends at 184.
    const int w = getWidth(), h = getHeight();

    functionsLabel.setBounds (0, 38, 150, 18);
    pluginList.setBounds (179, 56, 164, h - 63);
    pluginsLabel.setBounds (175, 38, 150, 18);
    filterTree.setBounds (4, 56, 170, h - 63);
    titleLabel.setBounds (0, 0, 184, 24);
    recalledLabel.setBounds (13, 18, 80, 24);
    notRecalledLabel.setBounds (91, 18, 88, 24);
    presetsButton.setBounds (w - 53, 4, 49, 25);
    allButton.setBounds (w - 159, 4, 49, 24);
    noneButton.setBounds (w - 106, 4, 49, 24);
}

void GlobalSnapshotFilterEditor::buttonClicked (juce::Button* button)
{
    auto* filter = getFilter();

    if (filter == nullptr)
        return;

    if (button == &allButton)
    {
        filter->recallNothing (loadedPluginIds (dataModule));
        refresh();
    }
    else if (button == &noneButton)
    {
        filter->recallEverything (loadedPluginIds (dataModule));
        refresh();
    }
    else if (button == &presetsButton)
    {
        // The menu shows without waiting: the editor may be gone by the answer.
        WidgetPrompts::get().showMenuAsync (createPresetsMenu(), juce::PopupMenu::Options().withTargetComponent (&presetsButton),
                                            [safeThis = juce::Component::SafePointer<GlobalSnapshotFilterEditor> (this)] (int itemId)
                                            {
                                                if (safeThis != nullptr)
                                                    safeThis->performPresetsMenuItem (itemId);
                                            });
    }
}

//==============================================================================
juce::PopupMenu GlobalSnapshotFilterEditor::createPresetsMenu() const
{
    juce::PopupMenu menu, load, remove;

    // An item id is the start of its range plus the preset's index: index 3 gives 103 to load and
    // 1003 to delete. The limit of 900 ends the load ids at 999, just below the first delete id.
    // Presets past it stay in the array and the file but have no menu item.
    for (int i = 0; i < juce::jmin (presets.size(), (int) maxPresetsInMenu); ++i)
    {
        load.addItem (firstLoadPresetItem + i, presets.getUnchecked (i)->getName());
        remove.addItem (firstDeletePresetItem + i, presets.getUnchecked (i)->getName());
    }

    menu.addItem (useAsDefaultItem, TRANS ("Use as Default Filter"));
    menu.addItem (saveNewPresetItem, TRANS ("Save New Preset"));
    menu.addSubMenu (TRANS ("Load Preset"), load);
    menu.addSubMenu (TRANS ("Delete Preset"), remove);
    return menu;
}

void GlobalSnapshotFilterEditor::performPresetsMenuItem (int itemId)
{
    // Fetched again rather than carried over from the click, as the snapshot may have been deleted
    // or exchanged while the menu was open. A menu dismissed without a choice answers 0.
    auto* filter = getFilter();

    if (filter == nullptr || itemId <= 0)
        return;

    if (itemId == useAsDefaultItem)
    {
        if (auto* list = dataModule.getGlobalSnapshotList())
        {
            // Set first, because savePresets() reads the default filter back from the list when it
            // writes the file.
            list->setDefaultFilter (filter);
            savePresets();
        }
    }
    else if (itemId == saveNewPresetItem)
    {
        saveNewPreset();
    }
    else if (itemId >= firstDeletePresetItem)
    {
        // This range has to be tested before the load range, which has no upper bound of its own:
        // 1002 would otherwise count as loading index 902.
        deletePreset (itemId - firstDeletePresetItem);
    }
    else if (itemId >= firstLoadPresetItem)
    {
        // OwnedArray gives null for an index out of range, so an id without a preset does nothing.
        if (auto* preset = presets[itemId - firstLoadPresetItem])
        {
            filter->copyFrom (*preset);
            refresh();
        }
    }
}

void GlobalSnapshotFilterEditor::saveNewPreset()
{
    auto* filter = getFilter();

    if (filter == nullptr)
        return;

    // The filter as it is when asked; the box shows without waiting, and the editor
    // may be gone by the answer.
    auto preset = std::make_shared<SnapshotFilter>();
    // Taken before the box opens, so later changes to the filter, or another snapshot in the
    // editor, don't reach the preset. The shared pointer keeps it alive for as long as the
    // callback exists.
    preset->copyFrom (*filter);

    showNameDialogAsync (TRANS ("Filter Preset"), TRANS ("Name of preset"), "Preset",
                         [safeThis = juce::Component::SafePointer<GlobalSnapshotFilterEditor> (this), preset] (const juce::String& name)
                         {
                             if (safeThis == nullptr)
                                 return;

                             // The array deletes what it holds and so can't take the object owned
                             // by the shared pointer; it gets a filter of its own. Names may
                             // repeat, as presets are told apart by index alone.
                             auto added = std::make_unique<SnapshotFilter>();
                             added->copyFrom (*preset);
                             added->setName (name);
                             safeThis->presets.add (added.release());
                             safeThis->savePresets();
                         });
}

void GlobalSnapshotFilterEditor::deletePreset (int index)
{
    if (! juce::isPositiveAndBelow (index, presets.size()))
        return;

    // Deletes the filter, so pointers from getPreset() to it become invalid. Later presets move
    // down by one, which is why the menu is built anew for each click.
    presets.remove (index);
    savePresets();
}

//==============================================================================
juce::File GlobalSnapshotFilterEditor::getPresetsFile()
{
    return getSettingsFile (presetsFileName);
}

// Appends to the presets without clearing them, so a second call on the same editor would double
// them.
void GlobalSnapshotFilterEditor::loadPresets()
{
    const auto file = getPresetsFile();

    // No file is the normal state before the first save, so it brings no warning.
    if (! file.existsAsFile())
        return;

    // Everything is checked before anything is taken: a damaged file changes nothing.
    auto xml = InputChecks::parseXmlFile (file);
    auto tree = xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
    // A file that can't be parsed gives an invalid tree and is treated like one with a bad
    // element. A root without children passes, and then nothing is loaded.
    bool readable = tree.isValid();

    for (const auto& element : tree)
        readable = readable && holdsFilter (element);

    if (! readable)
    {
        // The path in file still supplies the old name for the message after the file has been set
        // aside. An empty File as the result means there is no new name to report, and that part
        // is left out.
        const InputChecks::DamagedFile damaged { file, InputChecks::setAside (file), "not a filter presets file" };
        dataModule.getUserPrompts().showWarning (
            TRANS ("Damaged filter presets"),
            file.getFileName() + TRANS (" could not be read")
              + (damaged.setAsideAs != juce::File() ? TRANS (" and was kept as ") + damaged.setAsideAs.getFileName() : juce::String())
              + TRANS ("; the default filter is used and there are no presets."));
        return;
    }

    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        // The first element goes to the snapshot list and not to the presets, so the element at
        // index 1 becomes preset 0. Without a list it is skipped, and the numbering stays the
        // same.
        if (i == 0)
        {
            if (auto* list = dataModule.getGlobalSnapshotList())
                list->getDefaultFilter().loadFromTree (tree.getChild (0));

            continue;
        }

        auto* preset = presets.add (new SnapshotFilter());
        preset->loadFromTree (tree.getChild (i));
    }
}

// Writes the whole file anew from what is in memory. When that fails, the presets in memory keep
// their change, and the next successful save includes it.
bool GlobalSnapshotFilterEditor::savePresets()
{
    juce::ValueTree root (presetsRootName);
    juce::ValueTree defaultElement (IDs::GlobalSnapshotFilter);

    if (auto* list = dataModule.getGlobalSnapshotList())
        list->getDefaultFilter().saveToTree (defaultElement);
    else
        SnapshotFilter().saveToTree (defaultElement);

    root.appendChild (defaultElement, nullptr);

    for (auto* preset : presets)
    {
        // A ValueTree is a handle to a shared node, and a node can have only one parent, so each
        // preset needs an element of its own.
        juce::ValueTree element (IDs::GlobalSnapshotFilter);
        preset->saveToTree (element);
        root.appendChild (element, nullptr);
    }

    // Kept in a variable because toRawUTF8() points into the string, which has to live until the
    // write is done.
    const auto text = root.toXmlString (juce::XmlElement::TextFormat());
    const auto file = getPresetsFile();
    const auto result = SafeFileWrite::write (file, text.toRawUTF8(), text.getNumBytesAsUTF8());

    if (result.failed())
        dataModule.getUserPrompts().showWarning (TRANS ("Can't save filter presets"), result.getErrorMessage());

    return result.wasOk();
}

//==============================================================================
GlobalSnapshotFilterDialog::GlobalSnapshotFilterDialog (DataModule& dataModule)
    : juce::DialogWindow (TRANS ("Global Snapshot Filter"), juce::Colour (0xff3b3b3b), true, false)
{
    // The last two arguments to the base class let Escape close the window and keep it off the
    // desktop until showAt() puts it there.
    setUsingNativeTitleBar (false);
    // Starts bound to no snapshot and therefore disabled, until the caller binds one through
    // getEditor().
    auto content = std::make_unique<GlobalSnapshotFilterEditor> (nullptr, dataModule);
    // A plain pointer taken before ownership passes to the window. It stays valid only as long as
    // this content is not replaced. The true below sizes the window to fit the editor.
    editor = content.get();
    setContentOwned (content.release(), true);
}

GlobalSnapshotFilterDialog::~GlobalSnapshotFilterDialog() = default;

void GlobalSnapshotFilterDialog::showAt (juce::Point<int> topLeft, juce::Component* owner)
{
    // Needed for the first showing only: closing merely hides the window, so it stays on the
    // desktop with its flags and hint.
    if (! isOnDesktop())
    {
        // A top-level window of its own, above the owner's: a native parent would
        // embed it in the main window on X11 and clip it.
        setAlwaysOnTop (true);
        addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowHasCloseButton
                        | juce::ComponentPeer::windowIsTemporary);

        // The hint links two native windows, so it comes after addToDesktop() and only when the
        // owner's top-level component has a native window too.
        if (owner != nullptr && owner->getTopLevelComponent()->isOnDesktop())
            X11WindowHints::setTransientFor (*this, *owner->getTopLevelComponent());
    }

    // Cleared before the window appears. Left over from the previous showing, it would let an
    // inactive status reported during opening hide the window at once.
    hasBeenActive = false;
    setTopLeftPosition (topLeft);
    setVisible (true);
    toFront (true);
}

void GlobalSnapshotFilterDialog::closeButtonPressed()
{
    setVisible (false);
}

void GlobalSnapshotFilterDialog::activeWindowStatusChanged()
{
    juce::DialogWindow::activeWindowStatusChanged();

    // The window can be reported as inactive before it first gets the focus, so losing activity
    // counts only after it has been active once. The visibility test skips the change that hiding
    // itself brings about.
    if (isActiveWindow())
        hasBeenActive = true;
    else if (hasBeenActive && isVisible())
        setVisible (false);
}
