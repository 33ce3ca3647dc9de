/*
 * Lets the user pick one plug-in from a searchable tree or a list of recent ones, and answers with
 * a copy of its description. launchInCallOutBox() shows the chooser; closeAsPick() ends the box
 * with pickedResult, upon which the modal callback reads getChosenPlugin() and passes the copy on.
 * The onChosen callbacks set lastPick beforehand, which settles whether the recent list or the
 * tree is asked first. Typing goes straight to the tree, while the two combo boxes act through
 * comboBoxChanged(), which also stores their setting.
 */
#include "plugins/PluginMenuComponent.h"
#include "ui/ShowThroughBoxes.h"

#include "engine/AppSettings.h"
#include "engine/Identifiers.h"
#include "plugins/PluginManager.h"
#include "ui/OrvelleLookAndFeel.h"

using namespace juce;

namespace
{
    // The box's own dismissal (Escape, a click outside) ends it with 0.

    /** Sort box item index to tree sort mode; -1 for an index the box does not have. */
    int sortModeForIndex (int index)
    {
        // The box's order is not the enum's: index 1 is the name order, whose enum value is 2, so
        // a cast would not do. The settings hold the index, so reordering the items means changing
        // this switch and alters what stored values stand for.
        switch (index)
        {
            case 0:  return PluginListTree::sortByFolder;
            case 1:  return PluginListTree::sortByName;
            case 2:  return PluginListTree::sortByCategory;
            case 3:  return PluginListTree::sortByVendor;
            default: return -1;
        }
    }
}

//==============================================================================
PluginMenuComponent::PluginMenuComponent (DataModule& dataModule, PluginManager& pluginManager)
    : tree (dataModule, pluginManager),
      recent (pluginManager)
{
    tree.rebuild ({});
    addAndMakeVisible (tree);
    // Row or grid makes no difference here, as getSelectedPlugin() covers both. The callback comes
    // before the box closes, so lastPick is set by the time the answer is worked out.
    tree.onChosen = [this] (bool) { lastPick = Pick::tree; };

    searchField.setName ("searchField");
    searchField.setMultiLine (false);
    searchField.setReturnKeyStartsNewLine (false);
    searchField.setReadOnly (false);
    searchField.setScrollbarsShown (true);
    searchField.setCaretVisible (true);
    searchField.setPopupMenuEnabled (true);
    searchField.setColour (TextEditor::textColourId, Colours::white);
    searchField.setColour (TextEditor::backgroundColourId, Colour (0xff636363));
    searchField.setColour (TextEditor::highlightColourId, Colour (0x409d9dc6));
    searchField.setColour (CaretComponent::caretColourId, Colour (0xffd5d5d5));
    searchField.setTextToShowWhenEmpty (TRANS ("Search"), Colour (0xffb2b2b2));
    searchField.setSelectAllWhenFocused (true);
    // Return and Escape go on to the chooser and the call-out box.
    searchField.setEscapeAndReturnKeysConsumed (false);
    // The tree listens to the field itself, so typing filters it without passing through this
    // class.
    searchField.addListener (&tree);
    searchField.setExplicitFocusOrder (1);
    addAndMakeVisible (searchField);

    setUpLabel (sortLabel, "sortLabel", TRANS ("Sort by:"));
    setUpLabel (viewLabel, "showLabel", TRANS ("Show as:"));
    addAndMakeVisible (sortLabel);

    addAndMakeVisible (recent);
    recent.onChosen = [this] { lastPick = Pick::recent; };

    sortCombo.setName ("sortCombo");
    sortCombo.setTooltip (TRANS ("Sort plugins"));
    setUpComboBox (sortCombo);
    sortCombo.addItem (TRANS ("Folder"), folderItem);
    sortCombo.addItem (TRANS ("Name"), nameItem);
    sortCombo.addItem (TRANS ("Category"), categoryItem);
    sortCombo.addItem (TRANS ("Vendor"), vendorItem);
    sortCombo.setExplicitFocusOrder (2);
    addAndMakeVisible (sortCombo);
    sortCombo.addListener (this);

    viewCombo.setName ("viewCombo");
    viewCombo.setTooltip (TRANS ("How to display the list of plugins"));
    setUpComboBox (viewCombo);
    viewCombo.addItem (TRANS ("Text"), textItem);
    viewCombo.addItem (TRANS ("Thumbnails"), thumbnailsItem);
    addAndMakeVisible (viewLabel);
    addAndMakeVisible (viewCombo);
    viewCombo.addListener (this);

    setSize (600, 400);

    // An index the box does not have leaves it empty and changes nothing.
    auto& settings = AppSettings::get();
    // The default index 1 means thumbnails here and the name order below. The notifications are
    // asynchronous, so comboBoxChanged() runs after construction; until then the tree stays as
    // first built, as text by folder.
    viewCombo.setSelectedItemIndex (settings.getIntValue (IDs::PluginMenuViewType, 1), sendNotificationAsync);
    sortCombo.setSelectedItemIndex (settings.getIntValue (IDs::PluginMenuSortType, 1), sendNotificationAsync);
}

PluginMenuComponent::~PluginMenuComponent()
{
    // The tree and the field are both members, so they are unhooked here while both still exist,
    // whichever is destroyed first.
    sortCombo.removeListener (this);
    viewCombo.removeListener (this);
    searchField.removeListener (&tree);
}

void PluginMenuComponent::setUpLabel (Label& label, const String& name, const String& text)
{
    label.setName (name);
    label.setText (text, dontSendNotification);
    label.setFont (OrvelleLookAndFeel::makeFont (15.0f));
    label.setJustificationType (Justification::centredRight);
    label.setEditable (false, false, false);
    label.setColour (Label::textColourId, Colour (0xffe1e1e1));
    label.setColour (TextEditor::textColourId, Colours::black);
    label.setColour (TextEditor::backgroundColourId, Colours::transparentBlack);
}

void PluginMenuComponent::setUpComboBox (ComboBox& box)
{
    box.setEditableText (false);
    box.setJustificationType (Justification::centredLeft);
    box.setTextWhenNothingSelected ({});
    box.setTextWhenNoChoicesAvailable (TRANS ("(no choices)"));
}

std::unique_ptr<PluginDescription> PluginMenuComponent::getChosenPlugin() const
{
    // The pointers lead into the tree and the recent list, which go when the chooser is deleted;
    // the copy outlives them.
    auto copy = [] (const PluginDescription* d) { return d != nullptr ? std::make_unique<PluginDescription> (*d) : nullptr; };

    // A recent cell picks its own plug-in, whatever row is selected.
    if (lastPick == Pick::recent && recent.getChosenPlugin() != nullptr)
        return copy (recent.getChosenPlugin());

    // The tree is asked after a pick in it, and also when nothing was picked yet: first for its
    // selected row, then for its last grid pick.
    if (auto* d = tree.getSelectedPlugin())
        return copy (d);

    // The recent choice is the last resort when the tree has none. A null pointer stays null, so
    // the result is empty if nothing was chosen.
    return copy (recent.getChosenPlugin());
}

void PluginMenuComponent::getPreferredSize (int& width, int& height)
{
    width = preferredWidth;
    height = preferredHeight;
}

void PluginMenuComponent::closeAsPick (Component* component)
{
    if (component == nullptr)
        return;

    // The search goes up through the parents, so any component inside the box may be passed;
    // outside a call-out box nothing happens.
    if (auto* box = component->findParentComponentOfClass<CallOutBox>())
        box->exitModalState (pickedResult);
}

void PluginMenuComponent::launchInCallOutBox (std::unique_ptr<Component> chooser, Rectangle<int> area,
                                              std::function<void (std::unique_ptr<PluginDescription>)> answer)
{
    // Without a chooser no box opens, and the answer is not called at all.
    if (chooser == nullptr)
        return;

    // Taken before the move, while the chooser pointer still holds the component. It is null for a
    // chooser of another class, and becomes null if the menu is deleted early; the answer then
    // gets no plug-in.
    const SafePointer<PluginMenuComponent> menu (dynamic_cast<PluginMenuComponent*> (chooser.get()));
    auto& box = ShowThroughBoxes::launchCallOut (std::move (chooser), area, nullptr);

    // The framework calls back before it deletes the box and the chooser in it. A
    // dismissed box picked nothing, even when a search had selected a row.
    ModalComponentManager::getInstance()->attachCallback (&box, ModalCallbackFunction::create ([menu, answer] (int result)
    {
        std::unique_ptr<PluginDescription> picked;

        if (menu != nullptr && result == pickedResult)
            picked = menu->getChosenPlugin();

        // The answer is called for a dismissed box too, with a null pointer, so the caller also
        // learns that nothing was picked.
        if (answer != nullptr)
            answer (std::move (picked));
    }));
}

//==============================================================================
void PluginMenuComponent::comboBoxChanged (ComboBox* box)
{
    // Either rebuild keeps to what the search field says.
    if (box == &sortCombo)
    {
        const int index = sortCombo.getSelectedItemIndex();

        // Index 1 sets sortByName. An empty box has index -1 and gets mode -1, so the current mode
        // is set again, which merely rebuilds the tree.
        if (const int mode = sortModeForIndex (index); mode >= 0)
            tree.setSortMode (mode);
        else
            tree.setSortMode (tree.getSortMode());

        AppSettings::get().setValue (IDs::PluginMenuSortType, index);
    }
    else if (box == &viewCombo)
    {
        const int index = viewCombo.getSelectedItemIndex();
        // Index 0 is the text view; every other index, even the -1 of an empty box, shows
        // thumbnails.
        tree.setViewMode (index != 0);
        AppSettings::get().setValue (IDs::PluginMenuViewType, index);
    }
}

void PluginMenuComponent::paint (Graphics& g)
{
    g.fillAll (Colour (0xff313131));
}

void PluginMenuComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    // The two shares add up to the full width: at 600 the tree gets 486 and the recent list 114.
    // The search field keeps to the left edge, while the labels and boxes are placed from the
    // right one.
    const int recentWidth = roundToInt (w * 0.1892);

    tree.setBounds (0, 26, roundToInt (w * 0.8108), h - 27);
    searchField.setBounds (1, 2, 150, 20);
    sortLabel.setBounds (w - 190, 0, 81, 24);
    recent.setBounds (w - recentWidth, 26, recentWidth, h - 26);
    sortCombo.setBounds (w - 102, 1, 100, 22);
    viewLabel.setBounds (w - 360, 1, 81, 24);
    viewCombo.setBounds (w - 272, 1, 100, 22);
}

bool PluginMenuComponent::keyPressed (const KeyPress& key)
{
    // The search field lets Return through, so it arrives here while the user is still typing and
    // picks the selected row. The result is false even then, so that keys, Escape among them,
    // travel on to the box.
    if (key.isKeyCode (KeyPress::returnKey))
        tree.chooseSelectedPlugin();

    return false;
}
