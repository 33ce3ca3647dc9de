/*
 * Builds and keeps the tree of chains and plug-ins, with one item per listed processor and a
 * component holding the buttons of its row. Processors enter and leave through addProcessorItem()
 * and removeProcessorItem(), while an item listens to its own processor and regroups or sorts
 * entries when a chain's structure changes. A click writes the shared plug-in selection, whose
 * change message returns to changeListenerCallback() and highlights the row. Processors can
 * disappear while their items remain, so getProcessor() is asked again and tested for null before
 * use.
 */
#include "pluginwindows/PluginNavigatorList.h"

#include "app/DataModule.h"
#include "engine/AudioCore.h"
#include "engine/ChainManager.h"
#include "engine/PluginContainer.h"
#include "engine/ProcessorChain.h"
#include "engine/UserPrompts.h"
#include "pluginwindows/PluginWindowManager.h"
#include "pluginwindows/ViewSet.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/WidgetPrompts.h"
#include "views/ProcessorButtonIcons.h"

using namespace juce;

namespace
{
    using Item = PluginNavigatorList::PluginNavigatorItem;

    /** The top level in the chains view's order; stand-alone plug-ins after the chains,
        folders where they are. */
    struct ChainViewOrderSorter
    {
        static int compareElements (TreeViewItem* first, TreeViewItem* second)
        {
            auto* a = dynamic_cast<Item*> (first);
            auto* b = dynamic_cast<Item*> (second);

            if (a == nullptr || b == nullptr)
                return 0;

            auto* chainA = a->getChain();
            auto* chainB = b->getChain();

            // Entries without a chain go last: a plug-in compared with a chain gives 1, a chain
            // compared with a plug-in gives -1.
            if (chainA == nullptr && chainB == nullptr) return 0;
            if (chainA == nullptr) return 1;
            if (chainB == nullptr) return -1;

            // A negative result puts the first one earlier: view orders 2 and 5 give -3.
            return chainA->getViewOrder() - chainB->getViewOrder();
        }
    };

    /** The entries inside one chain in the chain's order. */
    struct ChainPositionSorter
    {
        explicit ChainPositionSorter (ProcessorChain& c) : chain (c) {}

        int indexOf (Item* item) const
        {
            auto* p = item->getProcessor();
            // An entry whose processor is gone gets -1 and so sorts ahead of the member at index
            // 0.
            return p != nullptr ? chain.indexOfProcessor (p) : -1;
        }

        int compareElements (TreeViewItem* first, TreeViewItem* second) const
        {
            auto* a = dynamic_cast<Item*> (first);
            auto* b = dynamic_cast<Item*> (second);

            // Items that are not processor entries go in front of those that are.
            if (a == nullptr) return b == nullptr ? 0 : -1;
            if (b == nullptr) return 1;

            return indexOf (a) - indexOf (b);
        }

        ProcessorChain& chain;
    };

    /** The chain's open or closed picture: links of a chain, apart when closed. */
    std::unique_ptr<Drawable> createChainIcon (bool open)
    {
        Path links;
        // Open, both links lie at y 9 and overlap from x 11 to 13, so they look joined. Closed,
        // the left one moves up to y 7 and the right one down to y 11.
        const float y = open ? 9.0f : 7.0f;
        links.addRoundedRectangle (2.0f, y, 11.0f, 6.0f, 3.0f);
        links.addRoundedRectangle (11.0f, open ? 9.0f : 11.0f, 11.0f, 6.0f, 3.0f);

        auto icon = std::make_unique<DrawablePath>();
        icon->setPath (links);
        // With a transparent fill only the 2-pixel outline shows, which makes the shapes read as
        // links.
        icon->setFill (Colours::transparentBlack);
        icon->setStrokeFill (open ? Colour (0xff99eb3f) : Colours::white);
        icon->setStrokeType (PathStrokeType (2.0f));
        return icon;
    }
}

//==============================================================================
struct PluginNavigatorList::EmptyAreaClicks  : MouseListener
{
    explicit EmptyAreaClicks (PluginNavigatorList& l) : list (l) {}

    void mouseDown (const MouseEvent& e) override
    {
        // The rows are child components: only presses on the empty area arrive here.
        if (e.mods.isPopupMenu())
            list.showEmptyAreaMenu();
    }

    PluginNavigatorList& list;
};

//==============================================================================
PluginNavigatorList::PluginNavigatorFolder::PluginNavigatorFolder (const String& name)
    : FolderItem (name)
{
}

void PluginNavigatorList::PluginNavigatorFolder::addSubFolder (const String& name)
{
    // The parent item takes ownership, so the new folder is deleted along with it or by
    // removeSubItem().
    addSubItem (new PluginNavigatorFolder (name));
}

// Chains and other items take different routes. A chain is moved in the data module, which holds
// the chain order, and the tree is sorted to match afterwards; any other item is taken out of its
// parent and put into this folder directly.
void PluginNavigatorList::PluginNavigatorFolder::moveItemsHere (Array<TreeViewItem*> items, int insertIndex)
{
    if (items.isEmpty())
        return;

    auto* first = items.getFirst();
    // Read before the loop, because moving items changes their indices. It tells later whether the
    // items move up or down; an item without a parent counts as -1.
    const int firstIndex = first->getParentItem() != nullptr ? first->getIndexInParent() : -1;
    auto* list = dynamic_cast<PluginNavigatorList*> (getOwnerView());
    bool movedChains = false;

    for (int i = 0; i < items.size(); ++i)
    {
        auto* item = items.getUnchecked (i);

        if (auto* entry = dynamic_cast<Item*> (item); entry != nullptr && entry->getChain() != nullptr)
        {
            // The chains view holds the order; its notification re-sorts the entries.
            if (list != nullptr)
                list->getDataModule().moveChainToIndex (entry->getChain(), insertIndex);

            movedChains = true;
            continue;
        }

        auto* parent = item->getParentItem();

        // An item whose parent is among the dragged items travels inside that parent. Moving it
        // separately would pull it out of its folder.
        if (parent == nullptr || items.contains (parent))
            continue;

        // The false takes the item out without deleting it, since it is added again right below.
        parent->removeSubItem (item->getIndexInParent(), false);
        // Moving up within a folder, each further item goes one place lower to keep the order:
        // items 5 and 6 dropped at 2 land at 2 and 3. Moving down, taking an item out from above
        // shifts the ones already placed up by one, so the same index keeps the order.
        addSubItem (item, insertIndex < firstIndex ? insertIndex + i : insertIndex);
    }

    if (movedChains && list != nullptr)
        list->sortByChainOrder();
}

PluginNavigatorList::PluginNavigatorItem* PluginNavigatorList::PluginNavigatorFolder::findItemForProcessor (const QvProcessorBase* p)
{
    // Searches depth first: a subfolder searches its own contents and an entry searches itself
    // and, for a chain, its members. The first match ends the search.
    for (int i = 0; i < getNumSubItems(); ++i)
    {
        auto* sub = getSubItem (i);

        if (auto* folder = dynamic_cast<PluginNavigatorFolder*> (sub))
        {
            if (auto* found = folder->findItemForProcessor (p))
                return found;
        }
        else if (auto* entry = dynamic_cast<Item*> (sub))
        {
            if (auto* found = entry->findItemForProcessor (p))
                return found;
        }
    }

    return nullptr;
}

//==============================================================================
PluginNavigatorList::PluginNavigatorItem::PluginNavigatorItem (QvProcessorBase& p, PluginWindowManager& w)
    : plugin (dynamic_cast<PluginContainer*> (&p)),
      chain (dynamic_cast<ProcessorChain*> (&p)),
      processor (&p),
      windows (w)
{
    // Plug-in entries leave both pictures null; paintItem() draws them for chains alone.
    if (chain != nullptr)
    {
        openIcon = createChainIcon (true);
        closedIcon = createChainIcon (false);
    }

    // From here on changes of the processor reach this item, so the destructor has to take the
    // registration back while the processor lives.
    p.addProcessorListener (this);
}

PluginNavigatorList::PluginNavigatorItem::~PluginNavigatorItem()
{
    // For a deleted processor both references are null and there is nothing left to unregister
    // from.
    if (auto* c = chain.get())
        c->removeProcessorListener (this);

    if (auto* p = plugin.get())
        p->removeProcessorListener (this);
}

bool PluginNavigatorList::PluginNavigatorItem::isChain() const noexcept
{
    // Turns false once the chain is deleted, so a dead chain entry no longer passes for a chain.
    return chain != nullptr;
}

QvProcessorBase* PluginNavigatorList::PluginNavigatorItem::getProcessor() const noexcept
{
    // Asks the chain and plug-in references in turn; null therefore tells callers that the
    // processor is gone.
    if (auto* c = chain.get())
        return c;

    if (auto* p = plugin.get())
        return p;

    return nullptr;
}

PluginContainer* PluginNavigatorList::PluginNavigatorItem::getPlugin() const noexcept
{
    return plugin.get();
}

ProcessorChain* PluginNavigatorList::PluginNavigatorItem::getChain() const noexcept
{
    return chain.get();
}

String PluginNavigatorList::PluginNavigatorItem::getIdText() const
{
    auto* p = getProcessor();
    return p != nullptr ? String (p->getId()) : String();
}

String PluginNavigatorList::PluginNavigatorItem::getItemName() const
{
    auto* p = getProcessor();
    return p != nullptr ? p->getName() : String();
}

String PluginNavigatorList::PluginNavigatorItem::getUniqueName() const
{
    // Made from the ID and not from the name, so renaming a processor leaves the item's identity
    // in the tree unchanged.
    return dragDescription + getIdText();
}

PluginNavigatorList* PluginNavigatorList::PluginNavigatorItem::getList() const
{
    // Null while the item is not part of a tree view, for example between its construction and
    // addSubItem(), so callers test the result.
    return dynamic_cast<PluginNavigatorList*> (getOwnerView());
}

PluginNavigatorList::PluginNavigatorItem* PluginNavigatorList::PluginNavigatorItem::findItemForProcessor (const QvProcessorBase* p)
{
    // A dead processor is never the one sought (its address may be reused).
    if (p != nullptr && getProcessor() == p)
        return this;

    // Plug-in entries end the search here; only a chain's sub-items are looked through.
    if (isChain())
        for (int i = 0; i < getNumSubItems(); ++i)
            if (auto* entry = dynamic_cast<Item*> (getSubItem (i)))
                if (auto* found = entry->findItemForProcessor (p))
                    return found;

    return nullptr;
}

void PluginNavigatorList::PluginNavigatorItem::rename()
{
    auto* p = getProcessor();
    auto* dm = windows.getDataModule();

    // A dead entry has nothing to rename, and without a data module there is no prompt to ask
    // with.
    if (p == nullptr || dm == nullptr)
        return;

    const auto title = isChain() ? TRANS ("Rename chain") : TRANS ("Rename plugin");

    // The box shows without waiting: the processor may be gone by the answer.
    dm->getUserPrompts().askForTextAsync (title, TRANS ("New name:"), p->getName(),
                                          [target = WeakReference<QvProcessorBase> (p)] (bool accepted, const String& name)
                                          {
                                              if (auto* still = target.get(); still != nullptr && accepted)
                                                  still->setName (name, true);
                                          });
}

void PluginNavigatorList::PluginNavigatorItem::paintItem (Graphics& g, int width, int height)
{
    const Colour base (0xff282828);

    if (isSelected())
        g.fillAll (Colour (0xffa9b3c2));
    else
        g.fillAll (base.brighter (isChain() ? 0.2f : 0.1f));

    g.setColour (isSelected() ? Colours::black : Colours::white);
    g.setFont (OrvelleLookAndFeel::makeFont ((float) height * 0.6f));
    // The name ends where the row's five buttons begin, shortened with an ellipsis.
    const int buttonSide = roundToInt ((height - 2) * 0.8);
    // The button side must be worked out as in NavigatorItemContent::resized(). At a row of 260 x
    // 22 it is 20 x 0.8 = 16, so the text ends at 260 - 80 - 7 = 173, two pixels before the power
    // button at 175.
    const int textRight = width - 5 * buttonSide - 7;
    // The name starts at x 23, clear of the picture or window button on the left. In a row too
    // narrow for any text, jmax keeps the width at 0 instead of a negative number.
    g.drawText (getItemName(), 23, 0, jmax (0, textRight - 23), height, Justification::centredLeft, true);

    if (isChain())
    {
        // The picture is half as high as the row and centred: at a height of 22 it is 11 pixels
        // square and starts at y 5.
        const int side = height / 2;
        auto* icon = isOpen() ? openIcon.get() : closedIcon.get();

        if (icon != nullptr)
            icon->drawWithin (g, Rectangle<float> (2.0f, (float) ((height - side) / 2), (float) side, (float) side),
                              RectanglePlacement::centred, 1.0f);
    }

    g.setColour (Colours::black);
    g.drawRect (0, 0, width, height, 1);
}

std::unique_ptr<Component> PluginNavigatorList::PluginNavigatorItem::createItemComponent()
{
    // An entry whose processor is gone gets no component, so its row shows only what paintItem()
    // draws.
    if (auto* p = getProcessor())
        return std::make_unique<NavigatorItemContent> (*p, windows);

    return nullptr;
}

void PluginNavigatorList::PluginNavigatorItem::itemClicked (const MouseEvent& e)
{
    // The leftmost 20 pixels, where a chain's picture lies, act as the handle that opens and
    // closes the entry.
    if (e.mods.isLeftButtonDown() && e.x < 20)
        setOpen (! isOpen());

    auto* list = getList();

    // Comes before the menu test, so a right click selects the row as well as opening its menu.
    if (list != nullptr)
        list->selectProcessor (*this);

    // The framework's menu test ignores Ctrl on this platform: it is asked for here.
    if (! (e.mods.isPopupMenu() || e.mods.isCtrlDown()) || list == nullptr)
        return;

    // A plug-in brings its own menu, while a chain gets the one-item menu built below. A dead
    // entry matches neither and shows nothing.
    if (auto* p = getPlugin())
    {
        list->showPluginMenu (*p);
    }
    else if (auto* c = getChain())
    {
        PopupMenu menu;
        menu.addItem (addPluginToChainItem, TRANS ("Add new plugin to chain"));

        // The menu shows without waiting: the chain or the list may be gone by the answer.
        WidgetPrompts::get().showMenuAsync (menu, PopupMenu::Options().withTargetComponent (list).withMousePosition(),
                                            [target = WeakReference<ProcessorChain> (c),
                                             safeList = Component::SafePointer<PluginNavigatorList> (list)] (int choice)
                                            {
                                                if (choice == addPluginToChainItem && target != nullptr && safeList != nullptr)
                                                    target->insertNewPlugin (-1, safeList.getComponent());
                                            });
    }
}

void PluginNavigatorList::PluginNavigatorItem::itemDoubleClicked (const MouseEvent&)
{
    if (auto* p = getPlugin())
    {
        // Without a current view set the window stays as it is, but the change message below still
        // goes out.
        if (auto* set = windows.getCurrentViewSet())
            set->setPluginWindowVisible (p, ! p->isWindowOpen());

        // The row components answer this message by reading isWindowOpen() again for their window
        // button, and PluginNavigator answers it by repainting the list.
        windows.sendChangeMessage();
    }

    if (isChain())
        setOpen (! isOpen());
}

var PluginNavigatorList::PluginNavigatorItem::getDragSourceDescription()
{
    // Members of a chain are moved in the chain view, not here.
    if (isChain())
        return dragDescription;

    if (auto* p = getPlugin(); p != nullptr && ! p->isInChain())
        return dragDescription;

    // An empty description tells the tree view that the item cannot be dragged. This covers
    // members of a chain and entries whose processor is gone.
    return {};
}

void PluginNavigatorList::PluginNavigatorItem::processorChanged (QvProcessorBase*)
{
    repaintItem();
}

void PluginNavigatorList::PluginNavigatorItem::nameChanged (QvProcessorBase*)
{
    // The item keeps no copy of the name: paintItem() asks the processor for it, so a repaint is
    // enough.
    repaintItem();
}

// Acts on a chain's own entry only; plug-in entries leave at the null test. Code 1 brings the
// entries of the chain's members under it, code 2 puts its sub-items in the chain's order and code
// 3 sorts the top level again.
void PluginNavigatorList::PluginNavigatorItem::structureChanged (QvProcessorBase*, int changeCode)
{
    auto* c = getChain();
    auto* list = getList();

    if (c == nullptr)
        return;

    switch (changeCode)
    {
        case 1:
        {
            if (list == nullptr)
                return;

            // Every member is checked against the sub-items present, so a repeated notification
            // moves nothing twice. A member that has no entry anywhere is passed over, since
            // creating entries is the job of addProcessorItem().
            for (int i = 0; i < c->getNumProcessors(); ++i)
            {
                auto* member = c->getProcessor (i);

                if (member == nullptr)
                    continue;

                bool here = false;

                for (int j = 0; j < getNumSubItems() && ! here; ++j)
                    if (auto* entry = dynamic_cast<Item*> (getSubItem (j)))
                        here = entry->findItemForProcessor (member) != nullptr;

                if (here)
                    continue;

                if (auto* entry = list->findItemForProcessor (member))
                {
                    if (auto* parent = entry->getParentItem())
                    {
                        // Taken out without deletion and put in at the member's index in the
                        // chain: the third member goes to index 2, or to the end if fewer entries
                        // are there yet.
                        parent->removeSubItem (entry->getIndexInParent(), false);
                        addSubItem (entry, i);
                    }
                }
            }

            break;
        }

        case 2:
        {
            ChainPositionSorter sorter (*c);
            sortSubItems (sorter);
            // Sorting only reorders the item array; this call makes the view lay out its rows
            // again.
            treeHasChanged();
            break;
        }

        case 3:
            if (list != nullptr)
                list->sortByChainOrder();

            break;

        default:
            break;
    }
}

//==============================================================================
PluginNavigatorList::PluginNavigatorItem::NavigatorItemContent::NavigatorItemContent (QvProcessorBase& p,
                                                                                     PluginWindowManager& w)
    : plugin (dynamic_cast<PluginContainer*> (&p)),
      chain (dynamic_cast<ProcessorChain*> (&p)),
      processor (&p),
      isChainEntry (chain != nullptr),
      windows (&w),
      dataModule (w.getDataModule())
{
    using namespace ProcessorButtonIcons;

    setUp (powerButton, "powerButton", powerTooltip, Icon::power, Icon::power, Colour (0xff99eb3f), *this, *this);
    setUp (bypassButton, "bypassButton", bypassTooltip, Icon::bypass, Icon::bypassOn, Colour (0xffff097a), *this, *this);
    setUp (audioMuteButton, "audioMuteButton", audioMuteTooltip, Icon::audioMute, Icon::audioMuteOn, Colour (0xffff097a), *this, *this);
    setUp (midiMuteButton, "midiMuteButton", midiMuteTooltip, Icon::midiMute, Icon::midiMuteOn, Colour (0xffff097a), *this, *this);
    setUp (closeButton, "closeButton", "View / Hide the plugins editor window", Icon::editor, Icon::editorOn,
           Colours::transparentBlack, *this, *this);
    setUp (isolateButton, "isolateButton", "Exclude this plugin from all automation", Icon::isolate, Icon::isolate,
           Colour (0xffff097a), *this, *this);

    // Chain rows hide the window button, which leaves the left edge free for the picture drawn by
    // paintItem().
    closeButton.setVisible (! isChainEntry);

    // Clicks between the buttons go to the row.
    setInterceptsMouseClicks (false, true);

    // Three sources feed the row: the processor its button states, the window manager the window
    // button, and the data module the news that the plug-in is about to go. letGo() takes all
    // three registrations back.
    p.addProcessorListener (this);
    windows->addChangeListener (this);

    if (dataModule != nullptr)
        dataModule->addProcessorAddRemoveListener (this);

    // Listeners report later changes only, so the present state is read once here.
    updateToggles();
    updateWindowToggle();
}

PluginNavigatorList::PluginNavigatorItem::NavigatorItemContent::~NavigatorItemContent()
{
    letGo();
}

void PluginNavigatorList::PluginNavigatorItem::NavigatorItemContent::letGo()
{
    if (auto* c = chain.get())
        c->removeProcessorListener (this);

    if (auto* p = plugin.get())
        p->removeProcessorListener (this);

    if (windows != nullptr)
        windows->removeChangeListener (this);

    if (dataModule != nullptr)
        dataModule->removeProcessorAddRemoveListener (this);

    // Clearing the pointers lets letGo() run twice: after processorAboutToBeRemoved() the
    // destructor calls it again and finds nothing to unregister. A click in between reaches no
    // processor, because buttonClicked() returns on null.
    windows = nullptr;
    dataModule = nullptr;
    processor = nullptr;
    plugin = nullptr;
    chain = nullptr;
}

void PluginNavigatorList::PluginNavigatorItem::NavigatorItemContent::processorAboutToBeRemoved (PluginContainer* p)
{
    // Removals of other plug-ins are announced here too, so only the row's own one counts. The
    // null test matters in a chain row, whose empty plug-in reference would otherwise equal a null
    // argument.
    if (p != nullptr && p == plugin.get())
        letGo();
}

void PluginNavigatorList::PluginNavigatorItem::NavigatorItemContent::updateToggles()
{
    QvProcessorBase* p = chain != nullptr ? static_cast<QvProcessorBase*> (chain.get())
                                          : static_cast<QvProcessorBase*> (plugin.get());

    // Once the processor is gone the buttons keep their last state.
    if (p == nullptr)
        return;

    // Set without notification, so that showing a state does not count as a click and switch it
    // back.
    powerButton.setToggleState (p->isProcessingEnabled(), dontSendNotification);
    bypassButton.setToggleState (p->isBypassed(), dontSendNotification);
    audioMuteButton.setToggleState (p->isAudioMuted(), dontSendNotification);
    isolateButton.setToggleState (p->isIsolated(), dontSendNotification);
    midiMuteButton.setToggleState (p->isMidiMuted(), dontSendNotification);
}

void PluginNavigatorList::PluginNavigatorItem::NavigatorItemContent::updateWindowToggle()
{
    // Chain rows have no plug-in and skip this; their window button is hidden anyway.
    if (auto* p = plugin.get())
        closeButton.setToggleState (p->isWindowOpen(), dontSendNotification);
}

void PluginNavigatorList::PluginNavigatorItem::NavigatorItemContent::stateChanged (QvProcessorBase*)
{
    updateToggles();
}

void PluginNavigatorList::PluginNavigatorItem::NavigatorItemContent::visibilityChanged()
{
    updateWindowToggle();
}

void PluginNavigatorList::PluginNavigatorItem::NavigatorItemContent::changeListenerCallback (ChangeBroadcaster*)
{
    updateWindowToggle();
}

void PluginNavigatorList::PluginNavigatorItem::NavigatorItemContent::buttonClicked (Button* button)
{
    QvProcessorBase* p = chain != nullptr ? static_cast<QvProcessorBase*> (chain.get())
                                          : static_cast<QvProcessorBase*> (plugin.get());

    if (p == nullptr)
        return;

    // The setters receive the opposite of the processor's present state, not the button's, so a
    // button that lags behind cannot send the wrong value.
    if (button == &powerButton)
        p->setProcessingEnabled (! p->isProcessingEnabled(), true);
    else if (button == &bypassButton)
        p->setBypassed (! p->isBypassed(), true);
    else if (button == &audioMuteButton)
        p->setAudioMuted (! p->isAudioMuted(), true);
    else if (button == &isolateButton)
        p->setIsolated (! p->isIsolated(), true);
    else if (button == &midiMuteButton && dataModule != nullptr)
        dataModule->toggleMidiMute (p);
    else if (button == &closeButton && windows != nullptr && plugin != nullptr)
        windows->togglePluginWindow (plugin.get());

    // Reads the states back from the processor, so the buttons show what was really set. The
    // window button is not among them; updateWindowToggle() handles it when the window manager
    // reports a change.
    updateToggles();
}

void PluginNavigatorList::PluginNavigatorItem::NavigatorItemContent::resized()
{
    const int w = getWidth(), h = getHeight();
    // Five buttons of side c stand at the right edge, one pixel apart. At 260 x 22, c is 16 and y
    // is 3, which puts isolate at x 243 and power at x 175. paintItem() ends the name by the same
    // arithmetic, so a change here has to be made there too.
    const int c = roundToInt ((h - 2) * 0.8);
    const int y = (h - c) / 2;

    isolateButton.setBounds (w - c - 1, y, c, c + 2);
    midiMuteButton.setBounds (w - 2 * c - 2, y, c, c + 2);
    audioMuteButton.setBounds (w - 3 * c - 3, y, c, c + 2);
    bypassButton.setBounds (w - 4 * c - 4, y, c, c + 2);
    powerButton.setBounds (w - 5 * c - 5, y, c, c + 2);
    // Sized from the row height: at 22 it is 14 x 12 pixels at x 3, y 6, so it ends at x 17,
    // before the name begins at 23.
    closeButton.setBounds (3, roundToInt ((h - 0.780374 * c) * 0.5 + 1), roundToInt (0.626168 * h), roundToInt (0.53271 * h));
}

//==============================================================================
PluginNavigatorList::PluginNavigatorList (PluginWindowManager& w, DataModule& dm)
    : windows (w),
      dataModule (dm),
      emptyAreaClicks (std::make_unique<EmptyAreaClicks> (*this))
{
    setName ("list");
    root.setLinesDrawnForSubItems (false);
    setRootItem (&root);
    root.setOpen (true);

    // A press on the empty area can land on the content component or, where that does not reach,
    // on the viewport itself, so both get the listener. The false keeps out events from nested
    // components such as the rows.
    getViewport()->addMouseListener (emptyAreaClicks.get(), false);

    if (auto* content = getViewport()->getViewedComponent())
        content->addMouseListener (emptyAreaClicks.get(), false);

    windows.getPluginSelection().addChangeListener (this);
}

PluginNavigatorList::~PluginNavigatorList()
{
    windows.getPluginSelection().removeChangeListener (this);

    // The viewport belongs to the TreeView base and lives longer than the member emptyAreaClicks,
    // so it must not go on holding a pointer to it.
    if (auto* content = getViewport()->getViewedComponent())
        content->removeMouseListener (emptyAreaClicks.get());

    getViewport()->removeMouseListener (emptyAreaClicks.get());
    // The root is a member and is destroyed before the TreeView base, which must therefore let go
    // of it first. Only then are the items deleted.
    setRootItem (nullptr);
    root.clearSubItems();
}

void PluginNavigatorList::addProcessorItem (QvProcessorBase* processor)
{
    // A processor announced a second time gets no second entry.
    if (processor == nullptr || findItemForProcessor (processor) != nullptr)
        return;

    auto entry = std::make_unique<PluginNavigatorItem> (*processor, windows);

    if (auto* plugin = dynamic_cast<PluginContainer*> (processor); plugin != nullptr && plugin->isInChain())
    {
        // If the parent is no ProcessorChain, the cast gives null, which matches no entry. In that
        // case, or when the chain is not listed yet, the plug-in goes to the top level, from where
        // code 1 of structureChanged() can move it under its chain.
        if (auto* chainEntry = findItemForProcessor (dynamic_cast<ProcessorChain*> (plugin->getParentChain())))
        {
            // The tree takes ownership, hence the release().
            chainEntry->addSubItem (entry.release());

            // Opens a closed chain so that its new member can be seen.
            if (! chainEntry->isOpen())
                chainEntry->setOpen (true);

            return;
        }
    }

    root.addSubItem (entry.release());
}

void PluginNavigatorList::removeProcessorItem (QvProcessorBase* processor)
{
    if (auto* entry = findItemForProcessor (processor))
    {
        // The true deletes the entry, and with it any sub-items it still has.
        if (auto* parent = entry->getParentItem())
            parent->removeSubItem (entry->getIndexInParent(), true);

        return;
    }

    // The chain manager names a removed chain only once it is gone: its entry is the one
    // that lost its chain.
    if (processor == nullptr)
    {
        // Runs backwards, so that a removal does not shift the indices still to be visited.
        for (int i = root.getNumSubItems(); --i >= 0;)
            if (auto* entry = dynamic_cast<PluginNavigatorItem*> (root.getSubItem (i)))
                if (entry->getProcessor() == nullptr)
                    root.removeSubItem (i, true);
    }
}

void PluginNavigatorList::renameSelected()
{
    if (getNumSelectedItems() == 0)
        return;

    // With several items selected, only the first is renamed.
    auto* item = getSelectedItem (0);

    if (auto* folder = dynamic_cast<FolderItem*> (item))
        folder->renameFolder();
    else if (auto* entry = dynamic_cast<PluginNavigatorItem*> (item))
        entry->rename();
}

void PluginNavigatorList::sortByChainOrder()
{
    ChainViewOrderSorter sorter;
    root.sortSubItems (sorter);
    // Has the view lay out its rows again, since the sort alone does not.
    root.treeHasChanged();
}

void PluginNavigatorList::selectProcessor (PluginNavigatorItem& entry)
{
    // Writes only the shared selection; the highlight follows in changeListenerCallback(). An
    // entry whose processor is gone clears the selection, so the panels that follow it go blank.
    if (auto* p = entry.getProcessor())
        windows.getPluginSelection().selectOnly (p);
    else
        windows.getPluginSelection().deselectAll();
}

void PluginNavigatorList::showPluginMenu (PluginContainer& plugin)
{
    plugin.showPluginMenu (this);
}

void PluginNavigatorList::showEmptyAreaMenu()
{
    PopupMenu menu;
    menu.addItem (addNewChainItem, TRANS ("Add New Chain"));
    menu.addItem (addNewPluginItem, TRANS ("Add New Plugin"));

    // The menu shows without waiting: the list may be gone by the answer.
    WidgetPrompts::get().showMenuAsync (menu, PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                                        [safeThis = Component::SafePointer<PluginNavigatorList> (this)] (int choice)
    {
        if (safeThis == nullptr)
            return;

        auto& dm = safeThis->dataModule;

        switch (choice)
        {
            case addNewChainItem:
                // Chains are made by the audio core's chain manager, so without a core this choice
                // does nothing.
                if (auto* core = dm.getAudioCore())
                    core->getChainManager().addNewChainFromUser();

                break;

            case addNewPluginItem:
                // Choosing a plug-in is a second wait after the menu. Its answer needs only the
                // data module, which is held weakly, so the plug-in still loads if the list has
                // gone by then.
                dm.choosePluginFromMenuForComponentAsync (safeThis.getComponent(),
                                                          [target = juce::WeakReference<DataModule> (&dm)] (std::unique_ptr<juce::PluginDescription> description)
                                                          {
                                                              if (description != nullptr && target != nullptr)
                                                                  target->loadPluginByUser (*description, true, nullptr);
                                                          });
                break;

            default:
                break;
        }
    });
}

void PluginNavigatorList::addNewFolder (const String& name)
{
    FolderTree::createFolder (&root, name);
}

// Works in two passes when askFirst is set: the first only shows the question and returns, and a
// yes calls the method again with false to do the removal. Plug-ins in the folder are removed from
// the project, while chains are kept and move to the top level.
void PluginNavigatorList::removeFolder (TreeViewItem* item, bool askFirst)
{
    auto* folder = dynamic_cast<PluginNavigatorFolder*> (item);

    // The root is itself a folder but has to stay, since it carries the whole tree.
    if (folder == nullptr || folder == &root)
        return;

    if (askFirst)
    {
        // The question shows without waiting: the list or the folder may be gone by the answer.
        dataModule.getUserPrompts().askOkCancelAsync (TRANS (removeFolderTitle), TRANS (removeFolderMessage), {}, {},
                                                      [safeThis = Component::SafePointer<PluginNavigatorList> (this),
                                                       target = WeakReference<FolderItem> (folder)] (bool yes)
                                                      {
                                                          if (yes && safeThis != nullptr && target != nullptr)
                                                              safeThis->removeFolder (target.get(), false);
                                                      });
        return;
    }

    // Over a copy: a removal deletes entries through the listeners, and what cannot be
    // removed (a chain entry, an entry whose plug-in is gone) must not stop the loop.
    Array<TreeViewItem*> contents;

    for (int i = 0; i < folder->getNumSubItems(); ++i)
        contents.add (folder->getSubItem (i));

    for (auto* sub : contents)
    {
        int index = -1;

        // looked up by address only: an entry may have gone with an earlier removal
        for (int i = 0; i < folder->getNumSubItems() && index < 0; ++i)
            if (folder->getSubItem (i) == sub)
                index = i;

        if (index < 0)
            continue;

        if (auto* subFolder = dynamic_cast<PluginNavigatorFolder*> (sub))
        {
            // Empties and deletes the subfolder by the same rules, without asking again.
            removeFolder (subFolder, false);
        }
        else if (auto* entry = dynamic_cast<PluginNavigatorItem*> (sub))
        {
            if (auto* plugin = entry->getPlugin(); plugin != nullptr && ! entry->isChain())
            {
                // The entry may be deleted during this call through the removal listeners, so
                // neither it nor its index is used afterwards.
                dataModule.removePlugin (plugin, false);

                // an entry the removal did not take out goes with the folder
                continue;
            }

            // A chain entry leaves the folder for the top level; a dead one goes with it.
            if (entry->getChain() != nullptr)
            {
                // Taken out without deletion, because the same item is handed to the root next.
                // The index still holds, as nothing has been removed since it was looked up.
                folder->removeSubItem (index, false);
                root.addSubItem (entry);
            }
        }
    }

    // Deletes the folder together with whatever is still inside it.
    if (auto* parent = folder->getParentItem())
        parent->removeSubItem (folder->getIndexInParent(), true);
}

void PluginNavigatorList::changeListenerCallback (ChangeBroadcaster*)
{
    // Cleared first, so that no old row stays highlighted when the selection is empty or its
    // processor has no entry here.
    clearSelectedItems();

    auto& selection = windows.getPluginSelection();

    if (selection.getNumSelected() == 0)
        return;

    // Highlights the first selected processor only, the same one that PluginEditorBase follows. It
    // is set without notification, since the row is only catching up with the shared selection.
    if (auto* entry = findItemForProcessor (selection.getSelectedItem (0)))
        if (entry->canBeSelected())
            entry->setSelected (true, true, dontSendNotification);
}
