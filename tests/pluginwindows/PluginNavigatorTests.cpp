// The navigator on real chains and test plug-ins: entries following adds, removes and
// moves, the chains view's order, the program's selection, its menus, folders, renaming
// and the row buttons.

#include "app/ModelTestRig.h"

#include "app/UiComponent.h"
#include "common/ScopedSetting.h"
#include "engine/ChainSettingsValues.h"
#include "plugins/PluginMenuComponent.h"
#include "pluginwindows/PluginNavigator.h"
#include "pluginwindows/PluginWindowManager.h"
#include "ui/CorvaneLook.h"
#include "ui/MeterUpdater.h"
#include "ui/WidgetPrompts.h"

#if CORVANE_HAVE_TEST_PLUGINS

namespace
{
    using ModelTestRig::pumpUntil;
    using ModelTestRig::SettingsFolderTest;
    using Navigator = PluginNavigatorList;
    using Entry = PluginNavigatorList::PluginNavigatorItem;
    using NavigatorTest = SettingsFolderTest;

    // Canned answers for the program's dialogs. A test sets the reply fields before an action and
    // reads the two logs after it. A question is logged even when the reply is a cancel, so a test
    // can tell a cancelled question from one that was never asked.
    struct NavigatorPrompts : ModelTestRig::BasicPrompts
    {
        // The default count of 0 acts as a cancelled dialog, since the method then returns false.
        // With newChains at 2 it fills in 2 and returns true.
        bool editChainSettings (ChainSettingsValues& values, bool) override
        {
            values.chainCount = newChains;
            return newChains > 0;
        }

        bool askOkCancel (const juce::String& title, const juce::String& message, const juce::String&, const juce::String&) override
        {
            questions.add (title + "|" + message);
            return answerOk;
        }

        // The text logged is the one the dialog would open with, so renaming "Vox" leaves "Rename
        // chain|Vox" whatever is typed. An empty reply counts as cancel and leaves the caller's
        // text untouched.
        bool askForText (const juce::String& title, const juce::String&, juce::String& text) override
        {
            questions.add (title + "|" + text);

            if (typed.isEmpty())
                return false;

            text = typed;
            return true;
        }

        // The chooser's type is logged through a cast, which shows that the real plug-in menu was
        // handed over. A pick without a name stands for closing it with no choice. The caller gets
        // a copy, so the same pick can serve several calls.
        std::unique_ptr<juce::PluginDescription> choosePlugin (juce::Component& chooser, const juce::Rectangle<int>&) override
        {
            choosers.add (dynamic_cast<PluginMenuComponent*> (&chooser) != nullptr ? "chooser" : "other");
            return pick.name.isEmpty() ? nullptr : std::make_unique<juce::PluginDescription> (pick);
        }

        int newChains = 0;
        bool answerOk = false;
        juce::String typed;
        juce::PluginDescription pick;
        juce::StringArray questions, choosers;
    };

    /** Answers every menu with one item id and keeps the texts it was shown. */
    struct MenuAnswer : WidgetPrompts
    {
        explicit MenuAnswer (int id) : answer (id) {}

        bool askForName (const NameBox&, juce::String& name) override   { name = typedName; return typedName.isNotEmpty(); }

        int showMenu (const juce::PopupMenu& menu) override
        {
            // The iterator stays on the menu's top level. Each item becomes its id and text, such
            // as "100 Add New Chain", and the list keeps growing if one object answers several
            // menus.
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
                items.add (juce::String (it.getItem().itemID) + " " + it.getItem().text);

            // An id of 0 is JUCE's result for a menu dismissed without a choice, so a test can
            // read the items and trigger nothing.
            return answer;
        }

        int answer;
        juce::String typedName;
        juce::StringArray items;
        // Declared last, so it is built after the answer, the name and the item list, and
        // destroyed before them. Whoever reaches this object through it finds those fields alive.
        ScopedOverride scoped { *this };
    };

    // Member order matters here: the navigator takes the window manager that belongs to the UI
    // component, so the UI must be built first and destroyed last.
    struct Rig : ModelTestRig::RigBase<NavigatorPrompts>
    {
        Rig() : RigBase (true)
        {
            gain = describe ("VST3", TestPluginPaths::gainVst3);
            midi = describe ("VST", TestPluginPaths::midiVst);
            // The bounds expected in the tests follow from this size, so changing it means working
            // them out again.
            navigator.setSize (400, 500);
        }

        ChainManager& chains() const                { return core().getChainManager(); }
        PluginWindowManager& windows() const        { return *ui.getPluginWindowManager(); }
        Navigator& list()                           { return navigator.getList(); }

        // Loads with no chain given. The name is set only after the load, so an entry has to
        // follow a later name change for the tests' dumps to match.
        PluginContainer* standAlone (const juce::PluginDescription& d, const juce::String& name)
        {
            auto* p = dm->loadPlugin (d, 0, true, nullptr);

            if (p != nullptr)
                p->setName (name, false);

            return p;
        }

        // Loads a plug-in for the given chain and then inserts it, as two steps. The default index
        // of -1 puts it after the members already there.
        PluginContainer* member (ProcessorChain& chain, const juce::String& name, int index = -1)
        {
            auto* p = dm->loadPlugin (gain, 0, false, &chain);

            if (p != nullptr)
            {
                p->setName (name, false);
                // The unique_ptr hands ownership over in this call. The raw pointer returned below
                // is only for looking at the plug-in and must not be deleted by a test.
                chain.insertProcessor (std::unique_ptr<QvProcessorBase> (p), index);
            }

            return p;
        }

        /** The tree as text: names, chains' members indented, folders in brackets. */
        juce::String dump()
        {
            // The root itself gets no line. A chain with two members and a stand-alone plug-in
            // reads "Drums (open)|>Kick|>Snare|Alone".
            return lines (list().getRootFolder(), 0).joinIntoString ("|");
        }

        // Walks the tree depth first, each item's line coming before those of its children, so the
        // text shows both order and nesting.
        static juce::StringArray lines (juce::TreeViewItem& parent, int depth)
        {
            juce::StringArray result;

            for (int i = 0; i < parent.getNumSubItems(); ++i)
            {
                auto* sub = parent.getSubItem (i);
                // One mark for each level: none at the top, ">" for a chain's member, ">>" for a
                // plug-in in a folder within a folder.
                const auto indent = juce::String::repeatedString (">", depth);

                if (auto* folder = dynamic_cast<FolderItem*> (sub))
                    result.add (indent + "[" + folder->folderName + "]");
                else if (auto* entry = dynamic_cast<Entry*> (sub))
                    result.add (indent + entry->getItemName() + (entry->isChain() && entry->isOpen() ? " (open)" : ""));

                // Children are listed whether or not their parent is open. A closed chain thus
                // still shows its members, and only the "(open)" mark tells the two states apart.
                result.addArray (lines (*sub, depth + 1));
            }

            return result;
        }

        // Looks the entry up on each call, so a test need not keep a reference across changes that
        // may rebuild the tree. Asking for a processor that is not listed fails the test.
        Entry& entry (QvProcessorBase* p)
        {
            auto* e = list().findItemForProcessor (p);
            EXPECT_NE (e, nullptr);
            return *e;
        }

        juce::PluginDescription gain, midi;
        MeterUpdater meters;
        UiComponent ui { dm };
        PluginNavigator navigator { dm.get(), windows() };
    };

    // Builds a mouse event by hand, so item handlers can be called without real input. The default
    // x of 60 lies beyond the strip at the left where a click toggles a chain; a test passes a
    // smaller x to hit that strip.
    juce::MouseEvent click (juce::Component& c, juce::ModifierKeys mods, int x = 60)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { (float) x, 10.0f }, mods, 1.0f,
                                 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), { (float) x, 10.0f },
                                 juce::Time::getCurrentTime(), 1, false);
    }

    const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
    const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };

    // Reads the variable that names the X display. Unset and empty both count as no display.
    bool hasDisplay()
    {
        return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
    }
}

//==============================================================================
TEST_F (NavigatorTest, EntriesFollowChainsAndPluginsAsTheyComeAndGo)
{
    Rig rig;
    EXPECT_EQ (rig.navigator.getBounds().getWidth(), 400);
    EXPECT_EQ (rig.list().getName(), "list");
    // A margin of 3 on the left, right and top gives 400 - 6 = 394 in width. The height of 470
    // ends at 473 and leaves 27 pixels below, where the rename button sits.
    EXPECT_EQ (rig.list().getBounds(), juce::Rectangle<int> (3, 3, 394, 470));
    EXPECT_EQ (rig.dump(), "");

    auto* drums = rig.chains().createChain ("Drums");
    auto* alone = rig.standAlone (rig.midi, "Alone");
    auto* kick = rig.member (*drums, "Kick");
    auto* snare = rig.member (*drums, "Snare");
    ASSERT_TRUE (drums != nullptr && alone != nullptr && kick != nullptr && snare != nullptr);

    // "Alone" was loaded before the two members, yet they appear above it, because a member goes
    // under its chain's entry and not at the end of the list.
    EXPECT_EQ (rig.dump(), "Drums (open)|>Kick|>Snare|Alone");
    EXPECT_TRUE (rig.entry (drums).isChain());
    EXPECT_TRUE (rig.entry (drums).mightContainSubItems());
    EXPECT_FALSE (rig.entry (kick).isChain());
    EXPECT_EQ (rig.entry (kick).getIdText(), juce::String (kick->getId()));
    EXPECT_EQ (rig.entry (kick).getItemHeight(), 27);

    rig.dm->removePlugin (snare, false);
    EXPECT_EQ (rig.dump(), "Drums (open)|>Kick|Alone");

    rig.dm->removePlugin (alone, false);
    EXPECT_EQ (rig.dump(), "Drums (open)|>Kick");

    // Kick is still in the chain here, so its entry has to disappear together with the chain's.
    rig.chains().removeChain (drums, false);
    EXPECT_EQ (rig.dump(), "");
    // The dump writes no line for an item that is neither folder nor entry, so the bare count is
    // checked as well.
    EXPECT_EQ (rig.list().getRootFolder().getNumSubItems(), 0);
}

TEST_F (NavigatorTest, APluginInAChainWithoutAnEntryStaysOnTopUntilItMovesIntoAListedChain)
{
    // The rig's own navigator exists before both chains and would list them. This test therefore
    // reads only the second navigator made below.
    Rig rig;
    auto* early = rig.chains().createChain ("Early");

    // A chain made before the navigator is not listed.
    PluginNavigator late (rig.dm.get(), rig.windows());
    auto* keys = rig.chains().createChain ("Keys");

    // Early has no entry in the second navigator, so Piano finds no parent there and goes to the
    // top level after Keys.
    auto* piano = rig.member (*early, "Piano");
    auto& list = late.getList();
    // Rig::dump reads the rig's navigator, so the same tree walk is applied to the other list.
    auto text = [&] { return Rig::lines (list.getRootFolder(), 0).joinIntoString ("|"); };
    EXPECT_EQ (text(), "Keys|Piano");

    // Moved into a listed chain (kind 1): the entry follows; only an add opens the chain.
    early->moveProcessorToChain (piano, *keys, 0);
    EXPECT_EQ (text(), "Keys|>Piano");

    // Moves inside the chain (kind 2) re-sort its entries.
    auto* organ = rig.member (*keys, "Organ");
    EXPECT_EQ (text(), "Keys (open)|>Piano|>Organ");
    // Index 0 is the destination: Organ moves from second place to first, and Piano slides down
    // behind it.
    keys->moveProcessor (0, organ);
    EXPECT_EQ (text(), "Keys (open)|>Organ|>Piano");
}

TEST_F (NavigatorTest, TheTopLevelFollowsTheChainViewsOrderWithStandAlonePluginsLast)
{
    Rig rig;
    auto* a = rig.chains().createChain ("A");
    auto* alone = rig.standAlone (rig.gain, "Alone");
    auto* b = rig.chains().createChain ("B");
    auto* c = rig.chains().createChain ("C");
    ASSERT_TRUE (a && b && c && alone);
    // No view order has been announced yet, so the top level is still in the order of creation,
    // with the plug-in between the chains.
    EXPECT_EQ (rig.dump(), "A|Alone|B|C");

    // The chains view tells its new order (kind 3).
    a->setViewOrder (2);
    b->setViewOrder (0);
    c->setViewOrder (1);
    // Sent once, after all three values are set, so the tree sorts by a complete order. The values
    // 0, 1 and 2 belong to B, C and A, and the plug-in, which has no place in the chains view,
    // goes last.
    a->sendStructureChanged (3);
    EXPECT_EQ (rig.dump(), "B|C|A|Alone");

    // Dragging a chain's entry reorders the chains view, and the tree follows it.
    auto& list = rig.list();
    rig.entry (a).setSelected (true, true);
    EXPECT_EQ (rig.entry (a).getDragSourceDescription().toString(), "PluginNavigatorItem");
    EXPECT_EQ (rig.entry (alone).getDragSourceDescription().toString(), "PluginNavigatorItem");

    // The details name the list as the source and no single entry, so the selection made above is
    // what tells the drop which entry to move.
    juce::DragAndDropTarget::SourceDetails drag ("PluginNavigatorItem", &list, {});
    ASSERT_TRUE (list.getRootFolder().isInterestedInDragSource (drag));
    // Only the root takes this drop. A chain's entry refuses it, so an entry cannot be dragged
    // into a chain.
    EXPECT_FALSE (rig.entry (b).isInterestedInDragSource (drag));
    list.getRootFolder().itemDropped (drag, 0);

    // A had view order 2. Dropping it at index 0 writes the new order back to the chain itself,
    // and the dump below shows B and C behind it with the plug-in still last.
    EXPECT_EQ (a->getViewOrder(), 0);
    EXPECT_EQ (rig.dump(), "A|B|C|Alone");

    // A plug-in inside a chain is not dragged from here.
    auto* m = rig.member (*b, "Member");
    // JUCE's tree view starts no drag for an item whose description is void.
    EXPECT_TRUE (rig.entry (m).getDragSourceDescription().isVoid());
}

TEST_F (NavigatorTest, ClicksSelectProgramWideAndTheTreeMirrorsTheProgramsSelection)
{
    Rig rig;
    auto* chain = rig.chains().createChain ("Bass");
    auto* synth = rig.member (*chain, "Synth");
    auto* alone = rig.standAlone (rig.gain, "Alone");
    auto& selection = rig.windows().getPluginSelection();

    // The click reaches the program's selection before the call returns, so the checks follow
    // without running the message loop.
    rig.entry (synth).itemClicked (click (rig.list(), leftButton));
    EXPECT_TRUE (selection.isSelected (synth));
    EXPECT_EQ (selection.getNumSelected(), 1);

    // Selected elsewhere: the entry follows, alone.
    selection.selectOnly (alone);
    // In this direction the tree learns of the change through the message loop, hence the wait
    // before the entries are checked.
    ASSERT_TRUE (pumpUntil ([&] { return rig.entry (alone).isSelected(); }));
    EXPECT_FALSE (rig.entry (synth).isSelected());
    EXPECT_EQ (rig.list().getNumSelectedItems(), 1);

    selection.deselectAll();
    ASSERT_TRUE (pumpUntil ([&] { return rig.list().getNumSelectedItems() == 0; }));

    // A click within the first 20 pixels toggles the chain open; it selects all the same.
    ASSERT_TRUE (rig.entry (chain).isOpen());
    // An x of 10 is inside the 20 pixel strip. The chain was open because a member had been added
    // to it, so this click closes it.
    rig.entry (chain).itemClicked (click (rig.list(), leftButton, 10));
    EXPECT_FALSE (rig.entry (chain).isOpen());
    EXPECT_TRUE (selection.isSelected (chain));
}

TEST_F (NavigatorTest, TheChainsMenuAndTheEmptyAreasMenuAddPluginsAndChains)
{
    Rig rig;
    ScopedSetting in ("defaultInputPatchCh", -1), out ("defaultOutputPatchCh", -1), m ("defaultMidiPatchCh", -1);
    auto* chain = rig.chains().createChain ("Pads");
    rig.prompts.pick = rig.gain;

    // A right click on a chain entry selects it first, then offers its one item.
    {
        // The block limits how long this menu answer lives, so the next one starts with an empty
        // item list.
        MenuAnswer menu (Entry::addPluginToChainItem);
        // The whole path runs inside this call: selection, menu, chooser, load and insertion. The
        // checks after the block need no waiting.
        rig.entry (chain).itemClicked (click (rig.list(), rightButton));
        EXPECT_EQ (menu.items, juce::StringArray ({ "100 Add new plugin to chain" }));
    }

    EXPECT_TRUE (rig.windows().getPluginSelection().isSelected (chain));
    EXPECT_EQ (rig.prompts.choosers, juce::StringArray ({ "chooser" }));
    ASSERT_EQ (chain->getNumProcessors(), 1);
    // A plug-in added through the menu keeps its own name, so the expected text is built from what
    // the chain holds.
    EXPECT_EQ (rig.dump(), "Pads (open)|>" + chain->getProcessor (0)->getName());

    // Ctrl with the left button does the same on this platform.
    {
        MenuAnswer menu (Entry::addPluginToChainItem);
        auto ctrl = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
        rig.entry (chain).itemClicked (click (rig.list(), ctrl));
    }

    EXPECT_EQ (chain->getNumProcessors(), 2);

    // The empty area: a new chain through the chain settings, a new stand-alone plug-in.
    {
        MenuAnswer menu (0);
        rig.list().showEmptyAreaMenu();
        // The id 100 also appears in the chain entry's menu with another meaning. Ids only need to
        // differ within one menu.
        EXPECT_EQ (menu.items, juce::StringArray ({ "100 Add New Chain", "200 Add New Plugin" }));
    }

    rig.prompts.newChains = 2;
    {
        MenuAnswer menu (Navigator::addNewChainItem);
        rig.list().showEmptyAreaMenu();
    }

    // The one chain made at the start plus the two asked for.
    EXPECT_EQ (rig.chains().getNumChains(), 3);

    juce::StringArray byUser;
    // Logs only additions made by the user. The plain add and remove calls have to be implemented
    // too but are left empty, so a load that is not reported as the user's would leave the log
    // empty.
    struct Recorder : ProcessorAddRemoveListener
    {
        explicit Recorder (juce::StringArray& l) : log (l) {}
        void processorAdded (PluginContainer*) override {}
        void processorAboutToBeRemoved (PluginContainer*) override {}
        void processorAddedByUser (PluginContainer* p) override   { log.add (p->getName()); }
        juce::StringArray& log;
    } recorder (byUser);
    rig.dm->addProcessorAddRemoveListener (&recorder);

    rig.prompts.pick = rig.midi;
    {
        MenuAnswer menu (Navigator::addNewPluginItem);
        rig.list().showEmptyAreaMenu();
    }

    // The recorder is a local object, so it is taken off the list before it goes out of scope.
    rig.dm->removeProcessorAddRemoveListener (&recorder);
    ASSERT_EQ (byUser.size(), 1);
    // The newest plug-in is last in the manager's list, and its entry is expected to be last in
    // the tree's root as well, after the three chains.
    auto* added = rig.plugins().getPlugin (rig.plugins().getNumPlugins() - 1);
    EXPECT_FALSE (added->isInChain());
    EXPECT_EQ (rig.list().getRootFolder().getSubItem (rig.list().getRootFolder().getNumSubItems() - 1),
               &rig.entry (added));

    // A chooser closed without a pick adds nothing.
    rig.prompts.pick = {};
    const auto count = rig.plugins().getNumPlugins();
    {
        MenuAnswer menu (Navigator::addNewPluginItem);
        rig.list().showEmptyAreaMenu();
    }
    EXPECT_EQ (rig.plugins().getNumPlugins(), count);
}

TEST_F (NavigatorTest, RemovingAFolderRemovesItsPluginsAndEndsOnEntriesItCannotRemove)
{
    Rig rig;
    auto* a = rig.standAlone (rig.gain, "A");
    auto* b = rig.standAlone (rig.midi, "B");
    auto* keep = rig.standAlone (rig.gain, "Keep");
    auto* chain = rig.chains().createChain ("Strings");
    auto& root = rig.list().getRootFolder();

    // This object is here for its typed name, which names each new folder. No menu is opened, so
    // its answer of 0 plays no part.
    MenuAnswer names (0);
    names.typedName = "Live";
    rig.list().addNewFolder ({});
    ASSERT_EQ (rig.dump(), "A|B|Keep|Strings|[Live]");
    // The new folder goes after the four entries already there, which puts it at index 4.
    auto* folder = dynamic_cast<Navigator::PluginNavigatorFolder*> (root.getSubItem (4));
    ASSERT_NE (folder, nullptr);
    EXPECT_EQ (folder->getItemHeight(), 20);

    folder->addSubFolder ("Inner");
    auto* inner = dynamic_cast<Navigator::PluginNavigatorFolder*> (folder->getSubItem (0));
    ASSERT_NE (inner, nullptr);

    // Stand-alone plug-ins move in by a drop; a chain entry put in by hand, as no drop does.
    rig.entry (a).setSelected (true, true);
    juce::DragAndDropTarget::SourceDetails drag ("PluginNavigatorItem", &rig.list(), {});
    inner->itemDropped (drag, 0);
    // The second argument clears the earlier selection. Without it A would still be selected when
    // B is dropped.
    rig.entry (b).setSelected (true, true);
    folder->itemDropped (drag, 1);

    auto& chainEntry = rig.entry (chain);
    // Passing false takes the entry out without deleting it. The folder becomes its owner in the
    // next step, so the reference stays valid.
    root.removeSubItem (chainEntry.getIndexInParent(), false);
    folder->addSubItem (&chainEntry);
    ASSERT_EQ (rig.dump(), "Keep|[Live]|>[Inner]|>>A|>B|>Strings");

    // Cancelled: nothing happens.
    rig.prompts.answerOk = false;
    // The second argument asks for confirmation first. The question is logged even though the
    // answer is no.
    rig.list().removeFolder (folder, true);
    EXPECT_EQ (rig.prompts.questions, juce::StringArray ({ "Delete Folder|Do you want to remove the selected folder and all the plugins inside it?" }));
    EXPECT_EQ (rig.dump(), "Keep|[Live]|>[Inner]|>>A|>B|>Strings");

    rig.prompts.answerOk = true;
    rig.list().removeFolder (folder, true);
    EXPECT_EQ (rig.prompts.questions.size(), 2);   // asked once, not for the inner folder
    // A and B are removed as plug-ins along with both folders. The chain is not removed this way,
    // so its entry moves back up to the root, behind Keep.
    EXPECT_EQ (rig.dump(), "Keep|Strings");
    EXPECT_EQ (rig.plugins().getNumPlugins(), 1);
    EXPECT_EQ (rig.plugins().getPlugin (0), keep);
    EXPECT_EQ (rig.chains().getNumChains(), 1);

    // An entry whose plug-in is gone (a tree nobody told) goes with its folder.
    Navigator bare (rig.windows(), *rig.dm);
    // This list is filled by hand and gets no word of the removal below, so its entry outlives the
    // plug-in.
    bare.addProcessorItem (keep);
    bare.addNewFolder ({});
    // Index 1, since Keep's entry comes first. The folder got its name from the answer object,
    // which is still in force.
    auto* last = dynamic_cast<Navigator::PluginNavigatorFolder*> (bare.getRootFolder().getSubItem (1));
    ASSERT_NE (last, nullptr);
    auto* dead = bare.getRootFolder().getSubItem (0);
    bare.getRootFolder().removeSubItem (0, false);
    last->addSubItem (dead);
    rig.dm->removePlugin (keep, false);
    ASSERT_TRUE (pumpUntil ([&] { return dynamic_cast<Entry*> (dead)->getProcessor() == nullptr; }));   // the graph deletes it

    // Passing false skips the question. Removal must cope with an entry that has no processor left
    // and still delete both entry and folder.
    bare.removeFolder (last, false);
    EXPECT_EQ (bare.getRootFolder().getNumSubItems(), 0);
}

TEST_F (NavigatorTest, TheRenameButtonRenamesTheSelectedEntryOrFolder)
{
    Rig rig;
    auto* chain = rig.chains().createChain ("Vox");
    auto* plugin = rig.standAlone (rig.gain, "Gain");
    auto* button = dynamic_cast<juce::Button*> (rig.navigator.getChildComponent (1));
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->getName(), "renameButton");
    EXPECT_EQ (button->getButtonText(), "rename");
    // The y of 480 is 20 above the bottom edge of a navigator 500 high, below the end of the list
    // at 473.
    EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (6, 480, 18, 14));

    // Nothing selected: nothing asked.
    button->triggerClick();
    // triggerClick only posts the click, so the message loop has to run before the absence of a
    // question means anything. The later cases call buttonClicked directly and need no wait.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (rig.prompts.questions.isEmpty());

    rig.prompts.typed = "Lead Vocals";
    rig.entry (chain).setSelected (true, true);
    rig.navigator.buttonClicked (button);
    EXPECT_EQ (chain->getName(), "Lead Vocals");

    rig.prompts.typed = "Trim";
    rig.entry (plugin).setSelected (true, true);
    rig.navigator.buttonClicked (button);
    EXPECT_EQ (plugin->getName(), "Trim");
    // Each question carries the name held before the change, and the wording depends on whether
    // the entry is a chain or a plug-in.
    EXPECT_EQ (rig.prompts.questions, juce::StringArray ({ "Rename chain|Vox", "Rename plugin|Gain" }));

    // A folder's name is asked for through the widget prompts and not through the rig's dialogs,
    // so it needs this second answer object.
    MenuAnswer names (0);
    names.typedName = "Set 1";
    rig.list().addNewFolder ({});
    auto* folder = dynamic_cast<FolderItem*> (rig.list().getRootFolder().getSubItem (2));
    ASSERT_NE (folder, nullptr);
    folder->setSelected (true, true);
    names.typedName = "Set 2";
    rig.navigator.buttonClicked (button);
    EXPECT_EQ (folder->folderName, "Set 2");
}

TEST_F (NavigatorTest, RowButtonsFollowAndSetTheProcessorsState)
{
    Rig rig;
    auto* chain = rig.chains().createChain ("Guitar");
    auto* plugin = rig.member (*chain, "Amp");

    // The tree view normally asks for a row's component when it shows the row. Here the test asks
    // and owns the result, so the row works without being on screen.
    auto content = rig.entry (plugin).createItemComponent();
    auto* row = dynamic_cast<Entry::NavigatorItemContent*> (content.get());
    ASSERT_NE (row, nullptr);
    row->setSize (300, 27);

    struct Place { IconButton* button; juce::Rectangle<int> bounds; };

    // From the right, the buttons are 20 wide with a gap of 1, so each x is 21 less than the one
    // before: 279, 258, 237, 216, 195. The close button stands alone at the left edge.
    for (auto p : { Place { &row->isolateButton, { 279, 3, 20, 22 } }, Place { &row->midiMuteButton, { 258, 3, 20, 22 } },
                    Place { &row->audioMuteButton, { 237, 3, 20, 22 } }, Place { &row->bypassButton, { 216, 3, 20, 22 } },
                    Place { &row->powerButton, { 195, 3, 20, 22 } }, Place { &row->closeButton, { 3, 7, 17, 14 } } })
    {
        SCOPED_TRACE (p.button->getName());
        EXPECT_EQ (p.button->getBounds(), p.bounds);
    }

    EXPECT_TRUE (row->powerButton.getToggleState());
    EXPECT_TRUE (row->closeButton.isVisible());
    EXPECT_EQ (row->bypassButton.getTooltip(), "Toggle audio bypass.\nWhen bypass is on the audio inputs are routed directly to the outputs");
    EXPECT_EQ (row->isolateButton.getTooltip(), "Exclude this plugin from all automation");

    // Clicks set the state; state changes from elsewhere show.
    row->buttonClicked (&row->bypassButton);
    EXPECT_TRUE (plugin->isBypassed());
    EXPECT_TRUE (row->bypassButton.getToggleState());
    // Power is on at the start, so this click switches processing off, while the other clicks
    // switch something on.
    row->buttonClicked (&row->powerButton);
    EXPECT_FALSE (plugin->isProcessingEnabled());
    row->buttonClicked (&row->midiMuteButton);
    EXPECT_TRUE (plugin->isMidiMuted());
    EXPECT_TRUE (row->midiMuteButton.getToggleState());

    // Set on the plug-in itself, not through the row. The button is checked at once, so the row
    // has to hear of the change within the call.
    plugin->setIsolated (true, false);
    EXPECT_TRUE (row->isolateButton.getToggleState());
    plugin->setAudioMuted (true, false);
    EXPECT_TRUE (row->audioMuteButton.getToggleState());

    // A chain's row has no editor button; the row lets go of a plug-in being removed.
    auto chainContent = rig.entry (chain).createItemComponent();
    auto* chainRow = dynamic_cast<Entry::NavigatorItemContent*> (chainContent.get());
    ASSERT_NE (chainRow, nullptr);
    EXPECT_FALSE (chainRow->closeButton.isVisible());

    // Read before the removal, because the plug-in must not be touched afterwards. A count above
    // zero shows that something was listening to it until then.
    const auto listeners = plugin->getNumProcessorListeners();
    rig.dm->removePlugin (plugin, false);
    EXPECT_GT (listeners, 0);
    row->buttonClicked (&row->bypassButton);   // the plug-in is gone: nothing happens
}

TEST_F (NavigatorTest, ADoubleClickShowsOrHidesThePluginsWindowInTheCurrentViewSet)
{
    if (! hasDisplay())
        GTEST_SKIP() << "plug-in windows need a display";

    Rig rig;
    auto* plugin = rig.standAlone (rig.gain, "Gain");
    ASSERT_FALSE (plugin->isWindowOpen());

    rig.entry (plugin).itemDoubleClicked (click (rig.list(), leftButton));
    // The window opens and closes by way of the message loop, so both directions are waited for.
    ASSERT_TRUE (pumpUntil ([&] { return plugin->isWindowOpen(); }));
    EXPECT_NE (rig.windows().getPluginWindow (plugin), nullptr);

    rig.entry (plugin).itemDoubleClicked (click (rig.list(), leftButton));
    ASSERT_TRUE (pumpUntil ([&] { return ! plugin->isWindowOpen(); }));

    // On a chain a double click toggles it open.
    auto* chain = rig.chains().createChain ("Bus");
    rig.member (*chain, "Member");
    // Adding the member opened the chain, so the double click below has to close it.
    ASSERT_TRUE (rig.entry (chain).isOpen());
    rig.entry (chain).itemDoubleClicked (click (rig.list(), leftButton));
    EXPECT_FALSE (rig.entry (chain).isOpen());
}

TEST_F (NavigatorTest, TheNavigatorPanelHoldsTheNavigatorAndAScreenshotShowsItsRows)
{
    CorvaneLook look;
    // The look must outlive each component that draws with it. The rig therefore lives in an inner
    // block, and the default is reset before the look goes out of scope.
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    {
        Rig rig;
        juce::Array<PluginNavigator*> found;
        // A std::function, because the search calls itself for each child and a plain lambda
        // cannot name itself.
        std::function<void (juce::Component&)> search = [&] (juce::Component& c)
        {
            if (auto* n = dynamic_cast<PluginNavigator*> (&c); n != nullptr && n != &rig.navigator)
                found.add (n);

            for (auto* child : c.getChildren())
                search (*child);
        };

        auto* drums = rig.chains().createChain ("Drums");
        auto* keys = rig.chains().createChain ("Keys");
        rig.member (*drums, "Kick Gain");
        // Bypass here and mute on the next member put some row buttons in their on state, so the
        // picture shows both states.
        rig.member (*drums, "Snare Gain")->setBypassed (true, false);
        rig.member (*keys, "Piano Gain")->setAudioMuted (true, false);
        rig.standAlone (rig.midi, "MIDI Echo");
        rig.windows().getPluginSelection().selectOnly (keys);

        search (rig.ui);
        ASSERT_EQ (found.size(), 1);
        // Two chains and one stand-alone plug-in. The three members sit below their chains and are
        // not counted.
        EXPECT_EQ (found[0]->getList().getRootFolder().getNumSubItems(), 3);   // the panel's own one follows too

        rig.navigator.setSize (300, 260);
        ASSERT_TRUE (pumpUntil ([&] { return rig.entry (keys).isSelected(); }));
        // Gives pending layout and repaints time to finish before the picture is taken.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

        const auto folder = juce::File (CORVANE_BUILD_DIR).getChildFile ("artifacts");
        folder.createDirectory();
        const auto file = folder.getChildFile ("navigator.png");
        // JUCE's file stream appends to an existing file, so an old picture would stay in front of
        // the new one.
        file.deleteFile();
        // A scale of 2 turns the 300 by 260 component into a picture of 600 by 520 pixels.
        const auto image = rig.navigator.createComponentSnapshot (rig.navigator.getLocalBounds(), true, 2.0f);
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

#endif
