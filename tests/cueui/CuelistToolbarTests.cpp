// The cue-kind toolbar: its items, and that a press drags instead of clicking.

#include "common/ParkedPointer.h"
#include "app/DataModuleTestRig.h"

#include "cues/CueList.h"
#include "cueui/CueListUi.h"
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
