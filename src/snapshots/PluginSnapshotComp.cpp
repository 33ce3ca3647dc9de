/*
 * Shows the snapshot list of the current plug-in as rows, and runs that list's operations from
 * buttons, menus and double-clicks. The snapshot list holds the data; the panel listens to it and
 * rebuilds rows and label when it reports a change. Commands find their target through
 * getSnapshotList and getSelectedRow at the time they run, because menus and file choosers answer
 * later, when another plug-in or none may be shown. Operations that may ask the user something run
 * inside withPrompts.
 */
#include "snapshots/PluginSnapshotComp.h"

#include "app/DataModule.h"
#include "engine/PluginContainer.h"
#include "engine/PluginSnapshot.h"
#include "engine/PluginSnapshotList.h"
#include "engine/SnapshotUserPrompts.h"
#include "engine/UserPrompts.h"
#include "ui/CorvaneIcons.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/WidgetPrompts.h"

//==============================================================================
PluginSnapshotComp::snapshotListItem::snapshotListItem (juce::ListBox& list, PluginSnapshotComp& owner)
    : DraggableListBoxItem (list),
      ownerPanel (owner)
{
}

PluginSnapshotComp::snapshotListItem::~snapshotListItem() = default;

// Called again whenever the list box reuses this row component for another position, so a row is
// not tied to one snapshot for life.
void PluginSnapshotComp::snapshotListItem::setSnapshot (PluginSnapshot* newSnapshot)
{
    snapshot = newSnapshot;
}

PluginSnapshot* PluginSnapshotComp::snapshotListItem::getSnapshot() const
{
    return snapshot.get();
}

// The deleted case has to come first, since the other two read the snapshot. An incompatible
// snapshot named Lead reads "Lead (incompatible)".
juce::String PluginSnapshotComp::snapshotListItem::getText()
{
    auto* s = snapshot.get();

    if (s == nullptr)
        return "Null";

    if (! s->isCompatible())
        return s->getName() + " " + TRANS ("(incompatible)");

    return s->getName();
}

//==============================================================================
PluginSnapshotComp::PluginSnapshotComp (PluginWindowManager& manager, DataModule& dm)
    : PropertiesPanelBase (&dm),
      PluginEditorBase (manager, dm),
      lentPrompts (std::make_unique<SnapshotUserPrompts> (dm.getUserPrompts()))
{
    using CorvaneIcons::createDrawable;
    using Icon = CorvaneIcons::Id;

    struct ButtonRow
    {
        IconButton& button;
        Icon icon;
        juce::Colour colour;
        const char* tooltip;
    };

    const ButtonRow rows[] = {
        { createButton, Icon::add,    juce::Colours::black, "Create a new plugin snapshot" },
        { updateButton, Icon::record, juce::Colours::black, "Update the selected snapshot with the current plugin settings" },
        { recallButton, Icon::play,   juce::Colours::black, "Recall the selected snapshot" },
        { renameButton, Icon::editor, juce::Colours::black, "Rename the selected snapshot" },
        { deleteButton, Icon::remove, juce::Colour (255, 10, 123), "Delete selected snapshots" }
    };

    for (const auto& row : rows)
    {
        buttonBar.addAndMakeVisible (row.button);
        row.button.addListener (this);
        row.button.setImages (createDrawable (row.icon, row.colour).get());
        row.button.setTooltip (TRANS (row.tooltip));
    }

    buttonBar.setName ("buttonBar");
    addAndMakeVisible (buttonBar);

    listBox.setRowHeight (20);
    listBox.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (listBox);

    labelActive.setText (TRANS ("Active: No Snapshot"), juce::dontSendNotification);
    labelActive.setTooltip (TRANS ("The snapshot that was last recalled or updated"));
    labelActive.setFont (OrvelleLookAndFeel::makeFont (15.0f));
    labelActive.setJustificationType (juce::Justification::centredLeft);
    // The label is display only; renaming goes through the list, which then reports the change
    // back to the label.
    labelActive.setEditable (false, false, false);
    labelActive.setColour (juce::Label::textColourId, juce::Colour (0xffe9e9e9));
    addAndMakeVisible (labelActive);

    setName ("PluginSnapshotComp");
    setSize (233, 184);
    // Starts disabled and without an active snapshot, until showProcessor is called.
    showNoProcessor();
}

PluginSnapshotComp::~PluginSnapshotComp()
{
    // Has to happen in this destructor: a detachFromProcessor call made from a base destructor
    // would no longer reach this class's version, and the snapshot list would keep a listener that
    // is gone.
    stopFollowing();
    // The model is this object, so the list box must let go of it before the panel's members are
    // torn down.
    listBox.setModel (nullptr);
}

// Looked up on each call and not cached, so callers have to test for null each time, including
// after a menu or chooser has closed.
PluginSnapshotList* PluginSnapshotComp::getSnapshotList() const
{
    if (auto* plugin = getShownPlugin())
        return &plugin->getSnapshotList();

    return nullptr;
}

// Gives -1 when nothing is selected and the lowest row when several are, because the list box
// keeps its selection sorted.
int PluginSnapshotComp::getSelectedRow() const
{
    return listBox.getNumSelectedRows() > 0 ? listBox.getSelectedRow (0) : -1;
}

template <typename Operation>
void PluginSnapshotComp::withPrompts (PluginSnapshotList& list, Operation&& operation)
{
    // The loan ends when this scope is left, also by an exception. The operation therefore has to
    // ask its questions before it returns; one that only starts something asynchronous would
    // outlive the loan.
    SnapshotUserPrompts::ScopedLoan loan (list, *lentPrompts);
    operation();
}

//==============================================================================
void PluginSnapshotComp::attachToProcessor()
{
    if (auto* list = getSnapshotList())
        list->addChangeListener (this);
}

// Finds the list through the shown plug-in, so it must be called while that is still the plug-in
// attachToProcessor saw. Called after a switch, it would leave the listener on the old list.
void PluginSnapshotComp::detachFromProcessor()
{
    if (auto* list = getSnapshotList())
        list->removeChangeListener (this);
}

void PluginSnapshotComp::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The base class handles the message first, so the test below sees the plug-in as the base
    // leaves it. With none shown, rows and label are not touched here.
    PluginEditorBase::changeListenerCallback (source);

    if (getShownPlugin() != nullptr)
        refresh();
}

// One path serves any change in the list: updateContent makes the list box ask for its visible
// rows again, which gives each its snapshot and marks anew, and the label is set from the active
// snapshot.
void PluginSnapshotComp::refresh()
{
    showProcessor();
    listBox.repaint();
}

void PluginSnapshotComp::showProcessor()
{
    // The plug-in can be missing even here; the panel is then disabled and the label falls back to
    // the text without a snapshot. With an active snapshot named Lead it reads "Active: Lead".
    auto* list = getSnapshotList();
    setEnabled (list != nullptr);
    listBox.updateContent();

    auto* active = list != nullptr ? list->getActiveSnapshot() : nullptr;
    labelActive.setText (active != nullptr ? TRANS ("Active: ") + active->getName() : TRANS ("Active: No Snapshot"),
                         juce::dontSendNotification);
}

void PluginSnapshotComp::showNoProcessor()
{
    listBox.updateContent();
    setEnabled (false);
    labelActive.setText (TRANS ("Active: No Snapshot"), juce::dontSendNotification);
}

//==============================================================================
int PluginSnapshotComp::getNumRows()
{
    auto* list = getSnapshotList();
    return list != nullptr ? list->getNumSnapshots() : 0;
}

// The list box hands over ownership of the existing component: it must be either returned or
// deleted here, otherwise it leaks. Whatever is returned belongs to the list box.
juce::Component* PluginSnapshotComp::refreshComponentForRow (int row, bool isRowSelected, juce::Component* existing)
{
    auto* list = getSnapshotList();

    if (list == nullptr || row < 0 || row >= list->getNumSnapshots())
    {
        delete existing;
        return nullptr;
    }

    // An existing row is reused where possible, so each property below has to be set on every
    // call; a skipped one would still show the state of the row's previous snapshot.
    auto* item = dynamic_cast<snapshotListItem*> (existing);

    if (item == nullptr)
    {
        delete existing;
        item = new snapshotListItem (listBox, *this);
    }

    auto* snapshot = list->getSnapshot (row);
    item->setSnapshot (snapshot);
    item->setSelected (isRowSelected);
    item->setRow (row);
    // Without the null test, a missing snapshot would equal a missing active snapshot and the row
    // would be marked as current.
    item->setCurrent (snapshot != nullptr && snapshot == list->getActiveSnapshot());
    item->setMarked (snapshot != nullptr && ! snapshot->isCompatible());
    item->repaint();
    return item;
}

// Works on the selected row, like the buttons, and not on the row passed in. The test for a
// snapshot keeps a row outside the list from reaching recallSnapshot, as it does for the recall
// button.
void PluginSnapshotComp::listBoxItemDoubleClicked (int, const juce::MouseEvent&)
{
    auto* list = getSnapshotList();
    const int row = getSelectedRow();

    if (list != nullptr && list->getSnapshot (row) != nullptr)
        withPrompts (*list, [&] { list->recallSnapshot (row); });
}

void PluginSnapshotComp::listBoxItemClicked (int, const juce::MouseEvent& e)
{
    // Ordinary clicks only select, which the list box does itself. Without a plug-in there is
    // nothing the menu could act on.
    if (! e.mods.isPopupMenu() || getSnapshotList() == nullptr)
        return;

    juce::PopupMenu menu;
    // Items are told apart by their ids, not their position: Update stands first but has id 3.
    // Reordering the menu is harmless, while changing an id affects performMenuItem too.
    menu.addItem (updateItem, TRANS ("Update"));
    menu.addItem (renameItem, TRANS ("Rename"));
    menu.addItem (deleteItem, TRANS ("Delete"));
    menu.addItem (saveToFileItem, TRANS ("Save To File"));
    menu.addItem (loadFromFileItem, TRANS ("Load From File"));

    // The menu shows without waiting: the panel may be gone by the answer.
    WidgetPrompts::get().showMenuAsync (menu, juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                                        [safeThis = juce::Component::SafePointer<PluginSnapshotComp> (this)] (int itemId)
                                        {
                                            if (safeThis != nullptr)
                                                safeThis->performMenuItem (itemId);
                                        });
}

// Fetches the list again, because the plug-in shown when the menu opened may have been replaced
// before the choice arrived.
void PluginSnapshotComp::performMenuItem (int itemId)
{
    auto* list = getSnapshotList();

    if (list == nullptr)
        return;

    // The row is read once the menu has closed.
    const int row = getSelectedRow();

    switch (itemId)
    {
        case updateItem:        withPrompts (*list, [&] { list->updateSnapshot (row); }); break;
        case renameItem:        withPrompts (*list, [&] { list->renameSnapshot (row); }); break;
        case deleteItem:        withPrompts (*list, [&] { list->deleteSnapshot (row); }); break;
        // Saving and loading open a chooser that answers later, so a loan taken here would be over
        // before the answer. loadFromFile takes its own inside the callback.
        case saveToFileItem:    saveSelectedToFile(); break;
        case loadFromFileItem:  loadFromFile(); break;
        // Also covers 0, which JUCE gives for a menu closed without a choice.
        default:                break;
    }
}

void PluginSnapshotComp::backgroundClicked (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        showLoadOnlyMenu();
}

void PluginSnapshotComp::mouseUp (const juce::MouseEvent& e)
{
    // The panel itself; the list's empty part arrives through backgroundClicked.
    if (e.eventComponent == this && e.mods.isPopupMenu())
        showLoadOnlyMenu();
}

// Offered where no row was clicked, so it holds only the one action that needs no selected
// snapshot.
void PluginSnapshotComp::showLoadOnlyMenu()
{
    if (getSnapshotList() == nullptr)
        return;

    juce::PopupMenu menu;
    menu.addItem (loadFromFileItem, TRANS ("Load From File"));

    WidgetPrompts::get().showMenuAsync (menu, juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                                        [safeThis = juce::Component::SafePointer<PluginSnapshotComp> (this)] (int itemId)
                                        {
                                            if (safeThis != nullptr && itemId == loadFromFileItem)
                                                safeThis->loadFromFile();
                                        });
}

// The selected row is checked before the chooser opens, so the user is not asked for a file when
// there is nothing to save. A chosen name Lead becomes Lead.snp2, while Lead.txt keeps its
// extension.
void PluginSnapshotComp::saveSelectedToFile()
{
    auto* list = getSnapshotList();
    const int row = getSelectedRow();

    if (list == nullptr || list->getSnapshot (row) == nullptr)
        return;

    // The chooser shows without waiting: the panel or the plug-in may be gone by the answer.
    getModel().getUserPrompts().chooseFileToSaveAsync (TRANS ("Save Snapshot To File"),
                                                       juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                                                       "*.snp2", true,
                                                       [safeThis = juce::Component::SafePointer<PluginSnapshotComp> (this), row] (const juce::File& chosen)
    {
        // An empty file means the chooser was cancelled. The panel is tested first because
        // everything after this reaches through it.
        if (safeThis == nullptr || chosen == juce::File())
            return;

        // a name typed without extension would not show up in the "*.snp2" chooser
        const auto file = chosen.getFileExtension().isEmpty() ? chosen.withFileExtension (".snp2") : chosen;
        auto* snapshots = safeThis->getSnapshotList();

        if (snapshots == nullptr)
            return;

        const auto written = snapshots->saveSnapshotToFile (row, file);

        // Saving runs without a loan, so the failure comes back as a result and is shown from
        // here.
        if (written.failed())
            safeThis->getModel().getUserPrompts().showWarning (TRANS ("Snapshot not saved"), written.getErrorMessage());
    });
}

void PluginSnapshotComp::loadFromFile()
{
    if (getSnapshotList() == nullptr)
        return;

    // The chooser shows without waiting: the panel or the plug-in may be gone by the answer.
    getModel().getUserPrompts().chooseFileToOpenAsync (TRANS ("Load Snapshot From File"),
                                                       juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                                                       "*.snp2",
                                                       [safeThis = juce::Component::SafePointer<PluginSnapshotComp> (this)] (const juce::File& file)
    {
        if (safeThis == nullptr || file == juce::File())
            return;

        // The snapshot goes to the plug-in shown now, which need not be the one shown when the
        // chooser opened. The loan is taken here so that it lasts for the whole reading.
        if (auto* list = safeThis->getSnapshotList())
            safeThis->withPrompts (*list, [&] { list->readSnapshotFile (file); });
    });
}

void PluginSnapshotComp::buttonClicked (juce::Button* button)
{
    auto* list = getSnapshotList();

    if (list == nullptr)
        return;

    // Read once for all branches; creating is the one action that does not use it.
    const int row = getSelectedRow();

    if (button == &createButton)
        withPrompts (*list, [&] { juce::String name; list->createSnapshot (name); });
    else if (button == &updateButton)
        withPrompts (*list, [&] { list->updateSnapshot (row); });
    else if (button == &recallButton)
    {
        // Recalling outside the list would clear the active snapshot: no row, nothing.
        if (list->getSnapshot (row) != nullptr)
            withPrompts (*list, [&] { list->recallSnapshot (row); });
    }
    else if (button == &renameButton)
        withPrompts (*list, [&] { list->renameSnapshot (row); });
    else if (button == &deleteButton)
        withPrompts (*list, [&] { list->deleteSnapshot (row); });
}

//==============================================================================
void PluginSnapshotComp::resized()
{
    // At the initial 233 by 184 the list covers y 3 to 136, the label 136 to 151 and the bar 153
    // to 182. Label and bar keep their heights, so the list takes up any change in the panel's
    // height. The list's 51 is its top margin of 3 plus the label's offset of 48; change them
    // together.
    const int w = getWidth(), h = getHeight();

    listBox.setBounds (3, 3, w - 6, h - 51);
    labelActive.setBounds (0, h - 48, w - 6, 15);
    buttonBar.setBounds (2, h - 31, w - 4, 29);
}

void PluginSnapshotComp::paint (juce::Graphics& g)
{
    PropertiesPanelBase::paint (g);
}
