/*
 * Builds the cue list's toolbar from one static table and turns a press on a button into a drag
 * towards the cue tree. The toolbar's constructor passes the factory to JUCE, which asks it for
 * the ids and then for one item per id. Each item keeps its id as the cue type, so that
 * createNewCue() can make the cue for whoever receives the drop. An item also remembers its
 * toolbar, because a press must find the drag container above it even while the item is shown
 * elsewhere.
 */
#include "cueui/CuelistToolbar.h"

#include "cueui/CueListUi.h"

namespace
{
    // The id serves twice: JUCE knows the item by it, and the same number goes to
    // createCueTypeIcon() and CueFactory::createCue(). Ids must be unique, since createItem()
    // stops at the first match, and positive, since JUCE keeps negative ids for its separators and
    // spacers.
    struct ToolEntry
    {
        int id;
        const char* name;
        const char* firstLine;
        const char* secondLine;
    };

    // In toolbar order.
    const ToolEntry toolEntries[] =
    {
        { 16, "Cue Group", "Drag to create a Cue Group", "This cue can contain other cues " },
        { 18, "Global Snapshot", "Drag to create a Global Snapshot Cue", "This cue lets you recall a Global Snapshot" },
        { 17, "Plugin Snapshot", "Drag to create a Plugin Snapshot Cue", "This cue lets you recall a snapshot on a specific plugin" },
        { 25, "Midi Mute", "Drag to create a Midi Mute Cue", "This cue lets you set the Midi Mute state of all plugins" },
        { 24, "Midi Patch", "Drag to create a Midi Patch Cue", "This cue lets you set the Midi Patch and Midi Modifiers of a specific plugin or chain" },
        { 23, "Midi Send", "Drag to create a Midi Send Cue", "This cue lets you output midi data" },
        { 19, "Route Action", "Drag to create a Route Cue", "This cue lets you set the Audio Patch of a specific plugin or chain" },
        { 20, "Gain Cue", "Drag to create a Gain Cue", "This cue lets you set the input and output gain and mute-state of a plugin or chain (optionally with a fade)" },
        { 21, "Plugin State Change", "Drag to create a Plugin State Cue", "This cue lets you set the Bypass, On/Off-state and Mute-states of a specific plugin" },
        { 22, "Tempo Change", "Drag to create a Tempo Cue", "This cue lets you change the current project tempo" },
        { 30, "Controller Map Cue", "Drag to create a Controller Map Cue", "This cue lets you change the current Controller Map" },
        { 29, "ViewSet Cue", "Drag to create a ViewSet Cue", "This cue lets you change the current ViewSet" },
        { 28, "Workspace Cue", "Drag to create a Workspace Cue", "This cue lets you change the current Workspace" },
        { 31, "Audio Cue", "Drag to create an Audio Cue", "This cue lets you play back an audio file" },
        { 27, "Comment", "Drag to create a Comment Cue", "This is just an empty cue that displays text" },
        { 26, "Cue List Cue", "Drag to create a Cue List Cue", "This cue lets you control this or other Cue Lists" },
    };
}

//==============================================================================
CuelistToolbar::CuelistToolbar()
    : factory (std::make_unique<CueListToolFactory>())
{
    // Calls back into getDefaultItemSet() and then createItem() for each id, so the factory has to
    // exist by now; the initialiser list sees to that.
    addDefaultItems (*factory);
}

CuelistToolbar::~CuelistToolbar()
{
    // Deletes the items while the factory still lives. Members go before the base class, so
    // without this the items would outlast the factory.
    clear();
}

//==============================================================================
void CueListToolFactory::getAllToolbarItemIds (juce::Array<int>& ids)
{
    for (auto& entry : toolEntries)
        ids.add (entry.id);
}

void CueListToolFactory::getDefaultItemSet (juce::Array<int>& ids)
{
    // The default set is the full table, so a new toolbar shows each kind in table order.
    getAllToolbarItemIds (ids);
}

juce::ToolbarItemComponent* CueListToolFactory::createItem (int itemId)
{
    for (auto& entry : toolEntries)
    {
        if (entry.id == itemId)
        {
            // The toolbar that asked for the item takes ownership of it. For id 20 this gives
            // "Gain Cue" with a two-line tooltip, "Drag to create a Gain Cue" above its
            // explanation.
            auto* item = new CueListToolItem (itemId, entry.name, createCueTypeIcon (itemId));
            item->setTooltip (juce::String (entry.firstLine) + "\n" + entry.secondLine);
            return item;
        }
    }

    // JUCE's toolbar adds nothing for a null item, so an id outside the table is skipped.
    return nullptr;
}

//==============================================================================
CueListToolItem::CueListToolItem (int cueTypeId, const juce::String& name, std::unique_ptr<juce::Drawable> icon)
    : juce::ToolbarButton (cueTypeId, name, std::move (icon), nullptr),
      typeId (cueTypeId)
{
}

void CueListToolItem::parentHierarchyChanged()
{
    juce::ToolbarButton::parentHierarchyChanged();

    // Only a toolbar parent overwrites the stored one. When the item moves into another component
    // or loses its parent, home keeps the last toolbar, which mouseDown() then falls back on.
    if (auto* toolbar = dynamic_cast<juce::Toolbar*> (getParentComponent()))
        home = toolbar;
}

// The base class is not called, so the press never becomes a button click; the drag begins at
// once, without waiting for the mouse to move.
void CueListToolItem::mouseDown (const juce::MouseEvent&)
{
    auto* toolbar = dynamic_cast<juce::Toolbar*> (getParentComponent());

    // Pressed in the menu of the items the toolbar has no room for: the menu goes, so
    // that nothing modal stands between the drag and the tree, and the drag runs from
    // the toolbar's window as from the toolbar.
    if (toolbar == nullptr && home != nullptr && getParentComponent() != nullptr)
    {
        toolbar = home.getComponent();
        juce::PopupMenu::dismissAllActiveMenus();
    }

    if (toolbar == nullptr)
        return;

    // The toolbar is a drag container too; the drag must run in the one that holds the tree.
    for (auto* c = toolbar->getParentComponent(); c != nullptr; c = c->getParentComponent())
    {
        if (auto* container = dynamic_cast<juce::DragAndDropContainer*> (c))
        {
            // The item passes itself as the source, which is how the target reaches
            // createNewCue(). The empty image makes JUCE draw a snapshot of the button, and false
            // keeps the drag within the container's own window.
            container->startDragging (juce::String (CueListToolFactory::dragDescription), this, juce::ScaledImage(), false);
            return;
        }
    }
}

bool CueListToolItem::getToolbarItemSizes (int toolbarDepth, bool, int& preferredSize, int& minSize, int& maxSize)
{
    // Equal minimum and maximum keep the button square: a toolbar 40 deep gives 40 by 40. Buttons
    // that run out of room are moved to the toolbar's extra menu, not squeezed.
    preferredSize = minSize = maxSize = toolbarDepth;
    return true;
}
