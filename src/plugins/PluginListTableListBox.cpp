/*
 * Lists the plug-ins that work, failed to load or crashed a scan, and lets the user edit that list
 * and run the external scanner. The rows are a disposable copy, rebuilt and sorted again from the
 * manager's catalogue, failed list and blacklist after each change. Edits therefore go the other
 * way: a row is turned into an entry, the manager changes its stored lists, and the table is
 * refreshed. A scan runs as a child process that a timer polls; results come in by reloading the
 * shared list, during the scan and once more when the process has ended.
 */
#include "plugins/PluginListTableListBox.h"
#include "engine/InputChecks.h"
#include "engine/UserPrompts.h"
#include "plugins/PluginManager.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/WidgetPrompts.h"

namespace
{
    const juce::Colour background { 0xff3b3b3b };
    const juce::Colour selectedCell { 0xffa9b3c2 };
    const juce::Colour crashedColour { 0xfff300ff };
    const juce::Colour failedColour { 0xffff097a };
    const juce::Colour scanningColour { 0xff99eb3f };

    const juce::Identifier nameId ("Name"), pathId ("Path"), statusId ("Status"), idId ("ID"),
                           vendorId ("Vendor"), versionId ("Version"), categoryId ("Category"),
                           formatId ("Format"), ioId ("IO"), identifierId ("Identifier");

    struct Column { int id; const char* header; int width; };

    // The ids must agree with the switch in getPropertyForColumn, which maps them to row
    // properties. They start at 1 because the table header does not accept 0 as a column id.
    constexpr Column columns[] = {
        { 1, "Name", 250 }, { 2, "Status", 75 }, { 3, "Category", 100 }, { 4, "IO", 90 },
        { 5, "Vendor", 170 }, { 6, "Format", 60 }, { 7, "Version", 100 },
    };

    // Blacklisted entries are paths or identifiers, not always absolute paths.
    juce::String lastPathPart (const juce::String& path)
    {
        return path.containsChar ('/') ? path.fromLastOccurrenceOf ("/", false, false) : path;
    }

    // Only the last dot counts: "Tape.Echo.vst3" becomes "Tape.Echo".
    juce::String withoutExtension (const juce::String& name)
    {
        return name.containsChar ('.') ? name.upToLastOccurrenceOf (".", false, false) : name;
    }

    // A blacklisted identifier that is not an absolute path gives an empty File, for which
    // exists() and isDirectory() are both false, so callers need no separate test for it.
    juce::File asFile (const juce::String& path)
    {
        return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    }

    struct RowComparator
    {
        juce::Identifier property;
        bool forwards;

        int compareElements (const juce::ValueTree& a, const juce::ValueTree& b) const
        {
            // Natural comparison orders digits by value and ignores case here: "Delay 2" comes
            // before "Delay 10", and "2 in / 2 out" before "16 in / 2 out".
            const auto r = a[property].toString().compareNatural (b[property].toString(), false);
            return forwards ? r : -r;
        }
    };
}

// The manager and the prompts are kept as references, and the format manager, known list and
// progress display are obtained from the manager, so all of them must outlive this component.
PluginListTableListBox::PluginListTableListBox (PluginManager& pluginManager, UserPrompts& userPrompts)
    : manager (pluginManager),
      prompts (userPrompts),
      formatManager (pluginManager.getFormatManager()),
      knownList (pluginManager.getKnownPluginList()),
      downloadProgress (pluginManager.getImageDownloadProgress())
{
    // This is the default action; openPluginFolder calls whatever is stored here, or nothing when
    // it is empty.
    openFolder = [] (const juce::File& folder) { folder.startAsProcess(); };

    scanButton.setButtonText ("Scan for plugins");
    optionsButton.setButtonText ("Options");
    okButton.setButtonText ("OK");
    scanButton.setName ("scanButton");
    optionsButton.setName ("optionsButton");
    okButton.setName ("okButton");

    for (auto* button : { &scanButton, &optionsButton, &okButton })
    {
        button->setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight
                                   | juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
        button->addListener (this);
        addAndMakeVisible (*button);
    }

    // The on colour shows through the toggle state that launchScanner sets and scanHasEnded
    // clears.
    scanButton.setColour (juce::TextButton::buttonOnColourId, scanningColour);

    titleLabel.setText ("List of installed plugins :", juce::dontSendNotification);
    titleLabel.setName ("titleLabel");
    countLabel.setName ("countLabel");

    for (auto* label : { &titleLabel, &countLabel })
    {
        label->setFont (OrvelleLookAndFeel::makeFont (15.0f));
        label->setJustificationType (juce::Justification::centredLeft);
        label->setColour (juce::Label::textColourId, juce::Colours::white);
        label->setEditable (false);
        addAndMakeVisible (*label);
    }

    downloadLabel.setText ("Downloading Plugin Images", juce::dontSendNotification);
    downloadLabel.setName ("downloadLabel");
    downloadLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    // Both download components start hidden; updateDownloadDisplay decides when they are seen.
    addChildComponent (downloadLabel);
    addChildComponent (downloadProgress);

    auto& header = table.getHeader();

    for (auto& c : columns)
        header.addColumn (c.header, c.id, c.width, 50, 400, juce::TableHeaderComponent::defaultFlags);

    table.setHeaderHeight (25);
    table.setRowHeight (28);
    table.setMultipleSelectionEnabled (true);
    table.setColour (juce::ListBox::backgroundColourId, background);
    table.setName ("pluginTable");
    table.setModel (this);
    addAndMakeVisible (table);

    knownList.addChangeListener (this);
    refreshTable();

    // The header reports a new sort column asynchronously. The direct call that follows records
    // the column and sorts the rows at once, so later refreshes in this constructor already use
    // it.
    header.setSortColumnId (1, true);
    sortOrderChanged (1, true);

    // A plug-in that crashed the last scan is listed as such from now on, and saved.
    if (manager.blacklistCrashedPlugins())
        refreshTable();

    // Setting the size triggers resized(), so it comes after the children have been added and set
    // up.
    setSize (900, 700);
    updateDownloadDisplay();
    reloadCountdown = 20;
}

// The timer and the catalogue must stop calling this object before its members go, and the table
// must let go of its model, which is this same object.
PluginListTableListBox::~PluginListTableListBox()
{
    stopTimer();
    knownList.removeChangeListener (this);
    table.setModel (nullptr);

    // A running Vettrix goes on: what it finds is read at the next reload.
    scannerProcess.reset();
}

//==============================================================================
juce::Identifier PluginListTableListBox::getPropertyForColumn (int columnId)
{
    // An unknown column gives a null identifier; paintCell and sortOrderChanged test for it before
    // they read a property.
    switch (columnId)
    {
        case 1: return nameId;
        case 2: return statusId;
        case 3: return categoryId;
        case 4: return ioId;
        case 5: return vendorId;
        case 6: return formatId;
        case 7: return versionId;
        default: return {};
    }
}

int PluginListTableListBox::getNumRows()
{
    return tableData.getNumChildren();
}

void PluginListTableListBox::paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height,
                                        bool rowIsSelected)
{
    if (rowIsSelected)
        g.fillAll (selectedCell);

    // A row number past the end gives an invalid tree whose properties read as empty, so a paint
    // that comes with an outdated row count draws no text.
    const auto row = tableData.getChild (rowNumber);
    const auto property = getPropertyForColumn (columnId);
    const auto text = property.isValid() ? row[property].toString() : juce::String();
    const auto status = row[statusId].toString();

    auto colour = status == crashedText ? crashedColour : juce::Colours::white;

    if (status == failedText)
        colour = failedColour;

    // Selection is tested last so that black wins over both status colours, which would be hard to
    // read on the light selection background.
    if (rowIsSelected)
        colour = juce::Colours::black;

    // A row 28 pixels high gets a 14 pixel font with its baseline at 19.6. In a column 250 wide
    // the text may run from 8 to 240.
    const auto font = OrvelleLookAndFeel::makeFont ((float) height * 0.5f, rowIsSelected);
    g.setFont (font);
    g.setColour (colour);

    // baseline at 0.7 of the row, cut with an ellipsis 10 pixels before the edge
    const auto top = juce::roundToInt ((float) height * 0.7f - font.getAscent());
    g.drawText (text, 8, top, juce::jmax (0, width - 18), juce::roundToInt (font.getHeight()),
                juce::Justification::left, true);
}

void PluginListTableListBox::cellClicked (int rowNumber, int, const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        return;

    // The menu shows without waiting: the table may be gone by the answer.
    WidgetPrompts::get().showMenuAsync (createRowMenu(), juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                                        [safeThis = juce::Component::SafePointer<PluginListTableListBox> (this), rowNumber] (int choice)
                                        {
                                            if (safeThis == nullptr)
                                                return;

                                            // The rescan uses the row that was clicked, while the
                                            // other two choices work on the selection as it is
                                            // when the answer arrives. A dismissed menu answers 0
                                            // and falls to the default.
                                            switch (choice)
                                            {
                                                case 1: safeThis->removeSelectedPlugins(); break;
                                                case 2: safeThis->openPluginFolder(); break;
                                                case 3: safeThis->rescanPlugin (rowNumber); break;
                                                default: break;
                                            }
                                        });
}

juce::PopupMenu PluginListTableListBox::createRowMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (1, "Remove Selected Plugins");
    menu.addItem (2, "Open Plugin Folder");
    menu.addItem (3, "Re-Scan Plugin");
    return menu;
}

void PluginListTableListBox::sortOrderChanged (int newSortColumnId, bool isForwards)
{
    // The order is remembered even for a column without a property, because refreshTableData sorts
    // its new rows by these two values.
    sortColumnId = newSortColumnId;
    sortForwards = isForwards;

    const auto property = getPropertyForColumn (newSortColumnId);

    if (! property.isValid())
        return;

    RowComparator comparator { property, isForwards };
    // The last argument asks for a stable sort: sorting by vendor after sorting by name keeps each
    // vendor's plug-ins in name order, until the rows are next rebuilt.
    tableData.sort (comparator, nullptr, true);
    table.updateContent();
    table.repaint();
}

int PluginListTableListBox::getColumnAutoSizeWidth (int columnId)
{
    switch (columnId)
    {
        case 1: return 165;
        case 2: return 162;
        default: return 160;
    }
}

//==============================================================================
void PluginListTableListBox::refreshTable()
{
    refreshTableData();
    table.updateContent();
    table.repaint();
}

// Rebuilds all rows from three sources. The status written into a row also records which source it
// came from, and removeEntries relies on it to pick the list to edit. Row numbers held from before
// this call may mean other plug-ins afterwards.
void PluginListTableListBox::refreshTableData()
{
    tableData.removeAllChildren (nullptr);

    const auto types = knownList.getTypes();

    for (int i = 0; i < types.size(); ++i)
    {
        const auto& t = types.getReference (i);
        juce::ValueTree row ("Plugin");
        row.setProperty (nameId, t.name + " - " + t.pluginFormatName + (t.isInstrument ? " instrument" : " effect"), nullptr);
        row.setProperty (pathId, t.fileOrIdentifier, nullptr);
        row.setProperty (statusId, okText, nullptr);
        row.setProperty (idId, i, nullptr);
        row.setProperty (vendorId, t.manufacturerName, nullptr);
        row.setProperty (versionId, t.version.toLowerCase(), nullptr);
        row.setProperty (categoryId, t.category, nullptr);
        row.setProperty (formatId, t.pluginFormatName, nullptr);
        row.setProperty (ioId, juce::String (t.numInputChannels) + " in" + " / " + juce::String (t.numOutputChannels) + " out", nullptr);
        // Only catalogue rows carry this property, and removal finds the plug-in by it. For the
        // other two kinds getEntry reads it back as an empty string.
        row.setProperty (identifierId, t.createIdentifierString(), nullptr);
        tableData.appendChild (row, nullptr);
    }

    // Without a list file, or without a failed list that can be parsed, the pointer stays null: no
    // failed rows are added and the count remains 0.
    int numFailed = 0;
    std::unique_ptr<juce::XmlElement> failed;

    if (auto* file = manager.getPluginListFile())
        failed = InputChecks::parseXmlValue (*file, PluginManager::failedPluginListKey);

    if (failed != nullptr)
    {
        int n = 0;

        for (auto* e : failed->getChildIterator())
        {
            juce::ValueTree row ("FailedPlugin");
            // The name is stored exactly as in the element, without a suffix, because
            // removeEntries compares it with the "name" attribute to find the element again.
            row.setProperty (nameId, e->getStringAttribute ("name"), nullptr);
            row.setProperty (pathId, e->getStringAttribute ("file"), nullptr);
            row.setProperty (statusId, failedText, nullptr);
            row.setProperty (idId, n++, nullptr);
            tableData.appendChild (row, nullptr);
        }

        numFailed = n;
    }

    // The manager takes over the parsed list, replacing its copy even with null. The local pointer
    // is empty from here on, which is why the rows and the count are taken first.
    manager.setFailedList (std::move (failed));

    const auto blacklist = knownList.getBlacklistedFiles();

    for (int i = 0; i < blacklist.size(); ++i)
    {
        juce::ValueTree row ("BlacklistedPlugin");
        // "/plugins/Echo.vst3" is shown as "Echo(Banned)", while the path property keeps the full
        // entry that the blacklist is searched for.
        row.setProperty (nameId, withoutExtension (lastPathPart (blacklist[i])) + "(Banned)", nullptr);
        row.setProperty (pathId, blacklist[i], nullptr);
        row.setProperty (statusId, crashedText, nullptr);
        row.setProperty (idId, i, nullptr);
        tableData.appendChild (row, nullptr);
    }

    table.updateContent();
    // With 40 catalogue entries, 2 failed and 3 banned ones the label reads "40 Plugins installed,
    // 5 Failed".
    countLabel.setText (juce::String (types.size()) + " Plugins installed, "
                          + juce::String (numFailed + blacklist.size()) + " Failed",
                        juce::dontSendNotification);

    // The rows were appended source by source, so the user's chosen order has to be applied again
    // after each rebuild.
    sortOrderChanged (sortColumnId, sortForwards);
}

//==============================================================================
PluginListTableListBox::Entry PluginListTableListBox::getEntry (int row) const
{
    // The strings are copied out of the row, so an entry stays usable after the table has been
    // cleared and rebuilt.
    const auto r = tableData.getChild (row);
    return { r[statusId].toString(), r[pathId].toString(), r[identifierId].toString(), r[nameId].toString() };
}

void PluginListTableListBox::removeEntries (const juce::Array<Entry>& entries)
{
    // Every entry is named by what it is, not by its place, so that neither the sort
    // order nor another program's write since the last reading can hit the wrong one.
    juce::StringArray identifiers, banned;
    juce::Array<Entry> failed;

    for (auto& e : entries)
    {
        if (e.status == okText)
            identifiers.add (e.identifier);
        else if (e.status == crashedText)
            banned.add (e.path);
        else if (e.status == failedText)
            failed.add (e);
    }

    // Each edit is skipped when it would have nothing to remove, so a selection of failed rows
    // alone does not touch the catalogue.
    if (! identifiers.isEmpty() || ! banned.isEmpty())
    {
        manager.editCatalogue ([&] (juce::KnownPluginList& list)
        {
            // getTypes returns a copy of the list, which lets the loop remove types from the
            // original while it runs.
            for (const auto& type : list.getTypes())
                if (identifiers.contains (type.createIdentifierString()))
                    list.removeType (type);

            for (const auto& path : banned)
                list.removeFromBlacklist (path);
        });
    }

    if (! failed.isEmpty())
    {
        manager.editFailedList ([&] (juce::XmlElement& list)
        {
            for (auto& e : failed)
            {
                for (auto* child : list.getChildIterator())
                {
                    if (child->getStringAttribute ("file") == e.path && child->getStringAttribute ("name") == e.name)
                    {
                        // The element is deleted here and the iterator still points at it, so the
                        // loop must end at once. One entry removes one element: of two elements
                        // with the same file and name, the second stays.
                        list.removeChildElement (child, true);
                        break;
                    }
                }
            }
        });
    }
}

void PluginListTableListBox::removeSelectedPlugins()
{
    juce::Array<Entry> entries;
    const auto rows = table.getSelectedRows();

    // All rows are turned into entries before anything is removed, since the row numbers hold only
    // for the present table contents.
    for (int i = 0; i < rows.size(); ++i)
        entries.add (getEntry (rows[i]));

    // The selection is kept by row number. Left in place, it would mark whichever plug-ins move
    // into those rows after the refresh.
    table.deselectAllRows();
    removeEntries (entries);
    refreshTable();
}

void PluginListTableListBox::removeFailedEntry (int n)
{
    // The position refers to the manager's copy of the failed list as last set, not to a table
    // row. It is translated into file and name, by which removeEntries searches. An index out of
    // range removes nothing but still refreshes.
    auto* kept = manager.getFailedList();

    if (kept == nullptr)
        return;

    if (auto* e = kept->getChildElement (n))
    {
        Entry entry { failedText, e->getStringAttribute ("file"), {}, e->getStringAttribute ("name") };
        removeEntries ({ entry });
    }

    refreshTable();
}

juce::File PluginListTableListBox::openPluginFolder()
{
    const auto rows = table.getSelectedRows();

    if (rows.isEmpty())
        return {};

    auto path = getEntry (rows[0]).path;

    // A directory is opened as it is, and a file gives way to its parent: "/plugins/fx/Echo.so"
    // becomes "/plugins/fx". An entry without a slash stays unchanged and, not being an absolute
    // path, ends at the test below with an empty result.
    if (! asFile (path).isDirectory())
        path = path.containsChar ('/') ? path.upToLastOccurrenceOf ("/", false, false) : path;

    const auto folder = asFile (path);

    if (folder == juce::File() || ! folder.exists())
        return {};

    if (openFolder)
        openFolder (folder);

    return folder;
}

void PluginListTableListBox::removeMissingPlugins()
{
    manager.removeMissingPluginsAndSave();
    refreshTable();
}

void PluginListTableListBox::startImageDownload()
{
    manager.startImageDownload();
    updateDownloadDisplay();
}

void PluginListTableListBox::updateDownloadDisplay()
{
    const auto running = manager.isImageExchangeRunning();
    downloadLabel.setVisible (running);
    downloadProgress.setVisible (running);
}

//==============================================================================
juce::PopupMenu PluginListTableListBox::createOptionsMenu() const
{
    // The folder item follows the first selected row alone, as openPluginFolder does; further
    // selected rows do not affect it.
    const auto rows = table.getSelectedRows();
    const auto firstPathExists = ! rows.isEmpty() && asFile (getEntry (rows[0]).path).exists();

    juce::PopupMenu menu;
    // The numbers are the cases of optionsMenuCallback, so an item and its case must change
    // together. The gap between 1 and 5 has no effect.
    menu.addItem (1, "Clear list");
    menu.addItem (5, "Remove Selected Plugins", ! rows.isEmpty());
    menu.addItem (6, "Open Plugin Folder", firstPathExists);
    menu.addItem (7, "Remove Missing Plugins");
    menu.addItem (8, "Clear Plugin Images (Menu Thumbnails)");
    menu.addItem (9, "Download Plugin Images");
    return menu;
}

void PluginListTableListBox::optionsMenuCallback (int result)
{
    switch (result)
    {
        case 1:
            manager.editCatalogue ([] (juce::KnownPluginList& list)
            {
                list.clear();
                list.clearBlacklistedFiles();
            });
            // The empty failed list must be stored before the refresh: refreshTableData parses
            // that list from the properties file again and would otherwise bring the old rows
            // back.
            manager.setFailedList (nullptr);
            manager.storeFailedList();
            refreshTable();
            break;

        case 5: removeSelectedPlugins(); break;
        case 6: openPluginFolder(); break;
        case 7: removeMissingPlugins(); break;
        case 8: manager.clearThumbnails (prompts); break;
        case 9:
            // Asked for by the user: without a server nothing can come, and they are told why.
            if (PluginManager::getDatabaseEndpoint().isEmpty())
                prompts.showMessage (TRANS ("Download Plugin Images"),
                                     TRANS ("No plugin database server is set. Enter its address as "
                                            "\"PluginDatabaseServer\" in the program's settings to download plugin images."));
            else
                startImageDownload();
            break;
        default: break;
    }
}

//==============================================================================
juce::File PluginListTableListBox::getDefaultScannerProgram()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("Vettrix");
}

juce::StringArray PluginListTableListBox::getScanArguments (const juce::File& program, const juce::String& formatName)
{
    // The format name is joined to the verb, so "VST3" gives "scanVST3". The program path in front
    // is only a first slot, which launchScanner overwrites.
    return { program.getFullPathName(), "childProcessMode", "scan" + formatName, "quitOnceScanned" };
}

juce::PopupMenu PluginListTableListBox::createScanMenu() const
{
    juce::PopupMenu menu;

    // The item id is the base plus the format's index in the format manager, so scanMenuCallback
    // can subtract the base. Formats that cannot scan leave a gap instead of shifting the ids
    // after them.
    for (int i = 0; i < formatManager.getNumFormats(); ++i)
        if (auto* format = formatManager.getFormat (i); format->canScanForPlugins())
            menu.addItem (scanMenuBaseId + i, "Scan for new or updated " + format->getName() + " plug-ins");

    return menu;
}

bool PluginListTableListBox::isScanning() const
{
    return scannerProcess != nullptr && scannerProcess->isRunning();
}

void PluginListTableListBox::cancelScan()
{
    if (! isScanning())
        return;

    // The flag is set before the kill because scanHasEnded reads it to hold back the crash
    // warning. The wait can block the caller for up to 2 seconds. The buttons are not reset here:
    // the timer is still running, and its next poll finds the process gone.
    scanCancelled = true;
    scannerProcess->kill();
    scannerProcess->waitForProcessToFinish (2000);   // reaps it
}

bool PluginListTableListBox::launchScanner (const juce::StringArray& arguments)
{
    scannerProgram = scannerProgramOverride != juce::File() ? scannerProgramOverride : getDefaultScannerProgram();

    auto args = arguments;
    // Slot 0 is replaced, not inserted, so callers must pass a first element for the program, even
    // an empty one.
    args.set (0, scannerProgram.getFullPathName());

    // Its output is never read: it reports only through the shared files.
    scanCancelled = false;
    scannerProcess = std::make_unique<juce::ChildProcess>();
    // A missing program file counts as not started, and start is then not called at all.
    const auto started = scannerProgram.existsAsFile() && scannerProcess->start (args, 0);

    if (started && scannerProcess->isRunning())
    {
        scanButton.setButtonText ("Cancel Scanning");
        scanButton.setToggleState (true, juce::dontSendNotification);
        okButton.setEnabled (false);
    }

    // also when nothing started: the first poll puts the window back
    reloadCountdown = 20;
    // Polling every 500 ms with a countdown of 20 reloads the list about every 10 seconds during a
    // scan, while the end of the process is noticed within about half a second.
    startTimer (500);
    return started;
}

void PluginListTableListBox::scanMenuCallback (int result)
{
    // A dismissed menu answers 0. The range test also turns down ids below the base, whose index
    // would be negative.
    const auto index = result - scanMenuBaseId;

    if (result == 0 || ! juce::isPositiveAndBelow (index, formatManager.getNumFormats()))
        return;

    launchScanner (getScanArguments (scannerProgram, formatManager.getFormat (index)->getName()));
}

bool PluginListTableListBox::launchFileScan (const juce::StringArray& paths, bool recordFailures)
{
    // A running scan is refused here rather than cancelled, so dropping files cannot end a scan
    // that is under way.
    if (isScanning())
    {
        prompts.showMessage ("Plugin Manager", "A scan is running. Wait for it to end, or cancel it, and try again.");
        return false;
    }

    // The empty first string keeps the slot that launchScanner fills with the program path. Each
    // path follows as one argument, such as "--file=/plugins/Echo.vst3", so spaces in it need no
    // quoting.
    juce::StringArray args { juce::String(), "childProcessMode" };

    for (const auto& path : paths)
        if (path.isNotEmpty())
            args.add ("--file=" + path);

    if (recordFailures)
        args.add ("--record-failures");

    args.add ("quitOnceScanned");
    return launchScanner (args);
}

void PluginListTableListBox::rescanPlugin (int row)
{
    if (! juce::isPositiveAndBelow (row, tableData.getNumChildren()))
        return;

    const auto entry = getEntry (row);

    // This test has to come before the removal: otherwise the entry would be deleted while no new
    // scan could start to list it again.
    if (isScanning())
    {
        launchFileScan ({}, false);   // says why nothing happens
        return;
    }

    // The old entry goes first; Vettrix lists the file again, as found or as failed.
    removeEntries ({ entry });
    refreshTable();
    launchFileScan ({ entry.path }, true);
}

void PluginListTableListBox::filesDropped (const juce::StringArray& files, int, int)
{
    launchFileScan (files, false);
}

//==============================================================================
void PluginListTableListBox::buttonClicked (juce::Button* button)
{
    if (button == &scanButton)
    {
        // This does nothing when no scan is running. After a cancel the scan menu opens as well,
        // so another scan can be chosen straight away.
        cancelScan();
        WidgetPrompts::get().showMenuAsync (createScanMenu(), juce::PopupMenu::Options().withTargetComponent (&scanButton),
                                            [safeThis = juce::Component::SafePointer<PluginListTableListBox> (this)] (int choice)
                                            {
                                                if (safeThis != nullptr)
                                                    safeThis->scanMenuCallback (choice);
                                            });
    }
    else if (button == &optionsButton)
    {
        WidgetPrompts::get().showMenuAsync (createOptionsMenu(), juce::PopupMenu::Options().withTargetComponent (&optionsButton),
                                            [safeThis = juce::Component::SafePointer<PluginListTableListBox> (this)] (int choice)
                                            {
                                                if (safeThis != nullptr)
                                                    safeThis->optionsMenuCallback (choice);
                                            });
    }
    else if (button == &okButton)
    {
        // The window may also be used outside a dialog; OK then does nothing.
        if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
            dialog->exitModalState (1);
    }
}

void PluginListTableListBox::timerCallback()
{
    if (isScanning())
    {
        // The countdown runs only while the scanner does, and launchScanner resets it for each
        // scan.
        if (--reloadCountdown <= 0)
        {
            reloadCountdown = 20;
            reloadList();
            refreshTable();
        }

        return;
    }

    scanHasEnded();
}

void PluginListTableListBox::reloadList()
{
    const auto result = manager.reloadKnownPluginList();

    if (result.failed())
        prompts.showWarning ("Plugin Manager",
                             "The plug-in list could not be read: " + result.getErrorMessage()
                               + ". The list shown is the one read before.");
}

// Runs at the first poll that finds no scanner running, whether the scan finished, crashed, was
// cancelled or never started. It puts back what launchScanner changed in the window and reads the
// final results.
void PluginListTableListBox::scanHasEnded()
{
    stopTimer();
    knownList.removeChangeListener (this);

    scanButton.setButtonText ("Scan for plugins");
    scanButton.setToggleState (false, juce::dontSendNotification);

    reloadList();

    // a file still in the crash marker took Vettrix down (unless the user ended it)
    juce::StringArray crashed;
    // The marker is read before blacklistCrashedPlugins runs, so the names in the warning do not
    // depend on what that call does to the file. Each line is one name; blank lines are dropped,
    // and two names are joined as "a, b".
    crashed.addLines (manager.getCrashMarkerFile().loadFileAsString());
    crashed.removeEmptyStrings();

    // The order of the two operands matters: blacklisting is done after a cancelled scan too, and
    // only the warning is held back. Swapped, a cancel would skip the blacklisting.
    if (manager.blacklistCrashedPlugins() && ! scanCancelled)   // a crash of that scan shows at once
        prompts.showWarning ("Plugin Manager", crashedScanMessage (crashed.joinIntoString (", ")));

    okButton.setEnabled (true);
    refreshTable();
    knownList.addChangeListener (this);

    // A finished scan may have listed new plug-ins, so their images are asked for now, unless an
    // exchange is already running.
    if (! manager.isImageExchangeRunning())
        startImageDownload();
}

void PluginListTableListBox::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refreshTable();
}

//==============================================================================
void PluginListTableListBox::paint (juce::Graphics& g)
{
    g.fillAll (background);
}

void PluginListTableListBox::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    scanButton.setBounds (3, 5, 120, 25);
    optionsButton.setBounds (126, 5, 120, 25);
    okButton.setBounds (w - 123, h - 27, 120, 24);
    titleLabel.setBounds (3, 30, 150, 24);
    countLabel.setBounds (w - 251, 30, 248, 24);
    // At a height of 700 the table covers 57 to 670 and the OK button starts at 673.
    table.setBounds (3, 57, w - 6, h - 87);
    // The download display takes its left edge from the count label, so that label must be placed
    // first.
    downloadLabel.setBounds (countLabel.getX(), 3, 248, 20);
    downloadProgress.setBounds (countLabel.getX(), 21, 248, 10);
}
