// The cue-kind toolbar: its items, and that a press drags instead of clicking.

#include "common/ParkedPointer.h"
#include "app/DataModuleTestRig.h"

#include "cues/CueList.h"
#include "cueui/CueListUi.h"
#include "cueui/CueListUiItem.h"
#include "cues/CueFactory.h"
#include "cues/CueGroup.h"
#include "cueui/CuelistToolbar.h"

TEST (CuelistToolbar, HoldsTheSixteenKindsInOrderWithNamesAndTooltips)
{
    CuelistToolbar toolbar;
    toolbar.setBounds (0, 0, 600, 30);

    struct Item { int id; const char* name; const char* tooltip; };
    const Item items[] = {
        { 16, "Cue Group", "Drag to create a Cue Group\nThis cue can contain other cues " },
        { 18, "Global Snapshot", "Drag to create a Global Snapshot Cue\nThis cue lets you recall a Global Snapshot" },
        { 17, "Plugin Snapshot", "Drag to create a Plugin Snapshot Cue\nThis cue lets you recall a snapshot on a specific plugin" },
        { 25, "Midi Mute", "Drag to create a Midi Mute Cue\nThis cue lets you set the Midi Mute state of all plugins" },
        { 24, "Midi Patch", "Drag to create a Midi Patch Cue\nThis cue lets you set the Midi Patch and Midi Modifiers of a specific plugin or chain" },
        { 23, "Midi Send", "Drag to create a Midi Send Cue\nThis cue lets you output midi data" },
        { 19, "Route Action", "Drag to create a Route Cue\nThis cue lets you set the Audio Patch of a specific plugin or chain" },
        { 20, "Gain Cue", "Drag to create a Gain Cue\nThis cue lets you set the input and output gain and mute-state of a plugin or chain (optionally with a fade)" },
        { 21, "Plugin State Change", "Drag to create a Plugin State Cue\nThis cue lets you set the Bypass, On/Off-state and Mute-states of a specific plugin" },
        { 22, "Tempo Change", "Drag to create a Tempo Cue\nThis cue lets you change the current project tempo" },
        { 30, "Controller Map Cue", "Drag to create a Controller Map Cue\nThis cue lets you change the current Controller Map" },
        { 29, "ViewSet Cue", "Drag to create a ViewSet Cue\nThis cue lets you change the current ViewSet" },
        { 28, "Workspace Cue", "Drag to create a Workspace Cue\nThis cue lets you change the current Workspace" },
        { 31, "Audio Cue", "Drag to create an Audio Cue\nThis cue lets you play back an audio file" },
        { 27, "Comment", "Drag to create a Comment Cue\nThis is just an empty cue that displays text" },
        { 26, "Cue List Cue", "Drag to create a Cue List Cue\nThis cue lets you control this or other Cue Lists" },
    };

    ASSERT_EQ (toolbar.getNumItems(), 16);

    for (int i = 0; i < 16; ++i)
    {
        auto* item = dynamic_cast<CueListToolItem*> (toolbar.getItemComponent (i));
        ASSERT_NE (item, nullptr);
        EXPECT_EQ (item->getItemId(), items[i].id);
        EXPECT_EQ (item->getCueTypeId(), items[i].id);
        EXPECT_EQ (item->getButtonText(), items[i].name);
        EXPECT_EQ (item->getTooltip(), items[i].tooltip);
        EXPECT_EQ (item->getWidth(), 30);
        EXPECT_EQ (item->getHeight(), 30);
    }

    CueListToolFactory factory;
    EXPECT_EQ (std::unique_ptr<juce::ToolbarItemComponent> (factory.createItem (0)), nullptr);
    EXPECT_EQ (std::unique_ptr<juce::ToolbarItemComponent> (factory.createItem (32)), nullptr);

    // the group kind makes a group; kinds without a class yet make nothing
    auto group = dynamic_cast<CueListToolItem*> (toolbar.getItemComponent (0))->createNewCue();
    ASSERT_NE (group, nullptr);
    EXPECT_TRUE (group->isGroup());
}

TEST (CuelistToolbar, APressStartsADragAndAClickCreatesNothing)
{
    struct Holder : juce::Component, juce::DragAndDropContainer
    {
        void dragOperationStarted (const juce::DragAndDropTarget::SourceDetails& d) override
        {
            descriptions.add (d.description.toString());
            sources.add (d.sourceComponent.get());
        }

        juce::StringArray descriptions;
        juce::Array<juce::Component*> sources;
    };

    parkThePointer();
    Holder holder;
    holder.setBounds (100, 100, 600, 300);
    CueList list;
    CueListUi tree;
    tree.setCueList (&list);
    tree.setBounds (0, 30, 600, 270);
    CuelistToolbar toolbar;
    toolbar.setBounds (0, 0, 600, 30);
    holder.addAndMakeVisible (toolbar);
    holder.addAndMakeVisible (tree);
    holder.addToDesktop (0);
    holder.setVisible (true);
    ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return holder.getPeer() != nullptr && holder.isShowing(); }));

    juce::int64 time = juce::Time::currentTimeMillis();
    auto send = [&] (juce::Point<int> where, bool down)
    {
        using Source = juce::MouseInputSource;
        const auto mods = down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
        holder.getPeer()->handleMouseEvent (Source::InputSourceType::mouse, where.toFloat(), mods,
                                            Source::defaultPressure, Source::defaultOrientation, time += 20);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    };

    auto* groupItem = toolbar.getItemComponent (0);
    ASSERT_NE (groupItem, nullptr);
    const auto onGroupItem = holder.getLocalPoint (groupItem, groupItem->getLocalBounds().getCentre());

    // a real drag onto the empty tree
    send (onGroupItem, false);
    send (onGroupItem, true);

    for (int y = onGroupItem.y; y < 200; y += 20)
        send ({ onGroupItem.x + 5, y }, true);

    send ({ onGroupItem.x + 5, 200 }, false);
    EXPECT_EQ (holder.descriptions, juce::StringArray ("CueListToolItem"));
    EXPECT_EQ (holder.sources, juce::Array<juce::Component*> ({ groupItem }));
    ASSERT_EQ (list.getNumSubCues(), 1);
    EXPECT_TRUE (list.getSubCue (0)->isGroup());

    // a click: the drag starts and ends on the toolbar, nothing is made
    auto* commentItem = toolbar.getItemComponent (14);
    const auto onCommentItem = holder.getLocalPoint (commentItem, commentItem->getLocalBounds().getCentre());
    send (onCommentItem, false);
    send (onCommentItem, true);
    send (onCommentItem, false);
    EXPECT_EQ (holder.descriptions.size(), 2);
    EXPECT_EQ (list.getNumSubCues(), 1);

    // a tool item outside a toolbar starts nothing
    CueListToolItem loose (16, "Cue Group", nullptr);
    const juce::MouseEvent press (juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys::leftButtonModifier,
                                  0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &loose, &loose, juce::Time::getCurrentTime(),
                                  {}, juce::Time::getCurrentTime(), 1, false);
    loose.mouseDown (press);
    EXPECT_EQ (holder.descriptions.size(), 2);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (400);   // the drag images fade out

    holder.removeFromDesktop();
}

namespace
{
    /** A list window's top: the toolbar over the tree, in a drag container on the desktop,
        driven by mouse events sent to the windows as the pointer makes them. */
    struct ToolbarOverTree  : juce::Component, juce::DragAndDropContainer
    {
        explicit ToolbarOverTree (int toolbarWidth)
        {
            setBounds (100, 100, 600, 300);
            tree.setCueList (&list);
            tree.setBounds (0, 30, 600, 270);
            toolbar.setBounds (0, 0, toolbarWidth, 30);
            addAndMakeVisible (toolbar);
            addAndMakeVisible (tree);
            addToDesktop (0);
            setVisible (true);
        }

        ~ToolbarOverTree() override
        {
            juce::PopupMenu::dismissAllActiveMenus();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (400);   // the drag images fade out
            removeFromDesktop();
        }

        void dragOperationStarted (const juce::DragAndDropTarget::SourceDetails& d) override
        {
            sources.add (d.sourceComponent.get());
        }

        /** A mouse event at a point of the screen, through the window it is sent to. */
        void send (juce::Component& window, juce::Point<int> onScreen, bool down)
        {
            using Source = juce::MouseInputSource;
            const auto mods = down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
            window.getPeer()->handleMouseEvent (Source::InputSourceType::mouse, window.getLocalPoint (nullptr, onScreen).toFloat(),
                                                mods, Source::defaultPressure, Source::defaultOrientation, time += 20);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }

        /** Presses on the item and drags it, in steps, to the point of the tree. */
        void drag (juce::Component& item, juce::Point<int> inTree)
        {
            // The last drop's image lives on until its timer sees the button up, and while
            // it does the framework starts no drag of the same item.
            ModelTestRig::pumpUntil ([this] { return ! isDragAndDropActive(); });
            auto& from = *item.getTopLevelComponent();
            const auto start = item.localPointToGlobal (item.getLocalBounds().getCentre());
            const auto end = tree.localPointToGlobal (inTree);
            send (from, start, false);
            send (from, start, true);

            for (int step = 1; step <= 8; ++step)
                send (*this, start + (end - start) * step / 8, true);

            send (*this, end, false);
        }

        juce::int64 time = juce::Time::currentTimeMillis();
        CueList list;
        CueListUi tree;
        CuelistToolbar toolbar;
        juce::Array<juce::Component*> sources;
    };
}

// Every kind the toolbar shows drags out of it: onto the empty tree, onto a group's row
// (into the group) and below the last row (to the end of the list).
TEST (CuelistToolbar, EveryKindDropsOntoTheEmptyTreeOntoARowAndBelowTheLastRow)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display";

    parkThePointer();
    ToolbarOverTree window (600);
    ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return window.getPeer() != nullptr && window.isShowing(); }));

    for (int i = 0; i < window.toolbar.getNumItems(); ++i)
    {
        auto* item = dynamic_cast<CueListToolItem*> (window.toolbar.getItemComponent (i));
        ASSERT_NE (item, nullptr);
        SCOPED_TRACE (item->getButtonText());
        auto& list = window.list;
        const auto kind = item->getCueTypeId();

        // What a drop made at the list's level: a cue of another kind than a group comes
        // in a group of its own there, as every cue of a list does.
        auto madeAtTop = [kind] (Cue* c)
        {
            auto* wrapper = dynamic_cast<CueGroup*> (c);

            if (c == nullptr || c->getTypeId() == kind || wrapper == nullptr || wrapper->getNumSubCues() != 1)
                return c != nullptr ? c->getTypeId() : -1;

            return wrapper->getSubCue (0)->getTypeId();
        };

        while (list.getNumSubCues() > 0)
            list.removeSubCue (0, true);

        window.tree.getRootCueItem()->updateSubItemsWhereChanged();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        // onto the empty tree
        window.drag (*item, { 300, 200 });
        ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return list.getNumSubCues() == 1; })) << list.getNumSubCues();
        EXPECT_EQ (madeAtTop (list.getSubCue (0)), kind);

        // onto a group's row: into the group
        auto* group = dynamic_cast<CueGroup*> (list.addSubCue (CueFactory::createCue (CueFactory::group), 0, false));
        ASSERT_NE (group, nullptr);
        window.tree.getRootCueItem()->updateSubItemsWhereChanged();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        auto* groupRow = window.tree.getItemOnRow (0);
        ASSERT_NE (groupRow, nullptr);
        ASSERT_EQ (dynamic_cast<CueListUiItem*> (groupRow)->getCue(), group);
        window.drag (*item, groupRow->getItemPosition (true).getCentre());
        ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return group->getNumSubCues() == 1; })) << list.getNumSubCues();
        EXPECT_EQ (group->getSubCue (0)->getTypeId(), kind);
        EXPECT_EQ (list.getNumSubCues(), 2);

        // below the last row: to the end of the list
        window.drag (*item, { 300, 250 });
        ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return list.getNumSubCues() == 3; })) << list.getNumSubCues();
        EXPECT_EQ (madeAtTop (list.getSubCue (2)), kind);
    }
}

// In a list window too narrow for all the kinds, those left out are in the toolbar's menu
// of them: pressed there, the menu goes and the kind drags onto the tree as from the bar.
TEST (CuelistToolbar, AKindInTheMenuOfThoseWithoutRoomDragsOntoTheTree)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display";

    parkThePointer();
    ToolbarOverTree window (300);
    ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return window.getPeer() != nullptr && window.isShowing(); }));

    // A menu closes itself while no window of the program has the keyboard.
    window.toFront (true);
    ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return window.getPeer()->isFocused(); }));

    for (int index : { 9, 14, 15 })     // Tempo Change, Comment, Cue List Cue
    {
        auto* item = dynamic_cast<CueListToolItem*> (window.toolbar.getItemComponent (index));
        ASSERT_NE (item, nullptr);
        SCOPED_TRACE (item->getButtonText());
        ASSERT_FALSE (item->isVisible()) << "it has room in the bar";

        // The bar's button for the items left out opens the menu of them.
        juce::Button* more = nullptr;

        for (auto* c : window.toolbar.getChildren())
            if (auto* b = dynamic_cast<juce::Button*> (c); b != nullptr && dynamic_cast<juce::ToolbarItemComponent*> (c) == nullptr)
                more = b;

        ASSERT_NE (more, nullptr);
        more->triggerClick();
        ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return item->isShowing() && item->getTopLevelComponent() != &window; }));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

        const auto before = window.list.getNumSubCues();
        window.drag (*item, { 300, 200 });
        EXPECT_EQ (window.sources.getLast(), item);
        ASSERT_EQ (window.list.getNumSubCues(), before + 1);
        auto* made = dynamic_cast<CueGroup*> (window.list.getSubCue (before));     // in a group of its own
        ASSERT_NE (made, nullptr);
        ASSERT_EQ (made->getNumSubCues(), 1);
        EXPECT_EQ (made->getSubCue (0)->getTypeId(), item->getCueTypeId());
        ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return item->getParentComponent() == &window.toolbar; }));
    }
}
