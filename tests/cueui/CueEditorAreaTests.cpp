// The tabbed cue editor in its area: the tabs of every cue kind, the tab carried over
// when the selection changes, text fields that commit when they lose the focus, and the
// processor selectors of the pages aimed at one processor.

#include "app/ModelTestRig.h"

#include "common/ChangeCounter.h"
#include "cues/CueAction.h"
#include "cues/CueFactory.h"
#include "cues/PluginCueAction.h"
#include "cueui/CueEditorArea.h"
#include "cueui/CueEditorBase.h"
#include "cueui/PluginCueEditorContentBase.h"
#include "views/BarTestHelpers.h"

#if CORVANE_HAVE_TEST_PLUGINS
 #include "TestPluginPaths.h"
#endif

namespace
{
    // An area without an editor gives an empty array, so callers need no null check of their own.
    juce::StringArray tabsOf (CueEditorArea& area)
    {
        auto* editor = area.getEditor();
        return editor != nullptr ? editor->getTabNames() : juce::StringArray();
    }

    juce::StringArray list (std::initializer_list<const char*> items)
    {
        juce::StringArray result;

        for (auto* item : items)
            result.add (item);

        return result;
    }

    /** A page with two fields that commits the first into the cue's name on Return,
        reading the second as it does so. */
    struct NamePage : CueEditorContentBase
    {
        // The counter belongs to the test and is held by reference, so it can still be read after
        // the page has been deleted. It has to outlive the page.
        NamePage (Cue* c, int& commitCount) : CueEditorContentBase (c, nullptr), commits (commitCount)
        {
            for (auto* f : { &nameField, &noteField })
            {
                f->addListener (this);
                addAndMakeVisible (*f);
            }

            nameField.setBounds (0, 0, 100, 24);
            noteField.setBounds (0, 30, 100, 24);
            // Called from the constructor, this runs the version below and counts as the first
            // refresh, which is why a fresh page reports 1.
            updateFromCue();
        }

        void updateFromCue() override
        {
            ++refreshes;

            // The cue may be gone while the page lives on, so it is fetched anew each time. The
            // text is set without a notification, so a refresh does not look like typing.
            if (auto* c = cue.get())
                nameField.setText (c->getName(), false);
        }

        void textEditorReturnKeyPressed (juce::TextEditor& f) override
        {
            // Counted before the cue is checked, so commits counts the calls and not the names
            // written.
            ++commits;

            // The second field is read as part of the commit, so both fields must still exist at
            // that moment. "Act 1" and "!" give the name "Act 1!".
            if (auto* c = cue.get(); c != nullptr && &f == &nameField)
                c->setName (nameField.getText() + noteField.getText());
        }

        int& commits;
        int refreshes = 0;
        juce::TextEditor nameField { "nameField" }, noteField { "noteField" };
    };

    /** What a field does when a click elsewhere takes the keyboard focus from it. */
    void clickElsewhere (juce::TextEditor& field)
    {
        // JUCE's focusLost() posts a message, and the listeners hear of it when that message runs.
        // A test has to deliver messages before it can see the commit, and may do other things in
        // between.
        field.focusLost (juce::Component::focusChangedByMouseClick);
    }
}

TEST (CueEditorArea, EveryCueKindHasItsPagesAndThenTheCueTab)
{
    // The last three ids, 5, 32 and -1, have no pages of their own and still get the "Cue" tab.
    struct Case { int typeId; juce::StringArray tabs; };
    const Case cases[] = {
        { CueFactory::plainCue, list ({ "Cue" }) },
        { CueFactory::group, list ({ "Cue" }) },
        { CueFactory::pluginSnapshotCue, list ({ "Plugin Snapshot Settings", "Snapshot Filter", "Cue" }) },
        { CueFactory::globalSnapshotCue, list ({ "Global Snapshot", "Cue" }) },
        { CueFactory::audioRouteCue, list ({ "Change Routing", "Cue" }) },
        { CueFactory::gainChangeCue, list ({ "Change Gain", "Cue" }) },
        { CueFactory::pluginStateCue, list ({ "Processing States", "Cue" }) },
        { CueFactory::tempoChangeCue, list ({ "Tempo Settings", "Cue" }) },
        { CueFactory::midiSendCue, list ({ "Send Midi Message", "Cue" }) },
        { CueFactory::midiRouteCue, list ({ "Midi Routing", "Key Zones & Filter", "Cue" }) },
        { CueFactory::midiMuteCue, list ({ "Midi Mute", "Cue" }) },
        { CueFactory::cueControlCue, list ({ "Control Cues", "Cue" }) },
        { CueFactory::commentCue, list ({ "Comment", "Cue" }) },
        { CueFactory::workspaceCue, list ({ "Change Workspace", "Cue" }) },
        { CueFactory::viewSetCue, list ({ "Recall View Set", "Cue" }) },
        { CueFactory::controllerMapCue, list ({ "Controller Map", "Cue" }) },
        { CueFactory::audioCue, list ({ "Source", "Levels", "Cue" }) },
        { 5, list ({ "Cue" }) },
        { 32, list ({ "Cue" }) },
        { -1, list ({ "Cue" }) },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.typeId);
        // A plain Cue that merely carries the type id, with no data module. The tabs therefore
        // follow from the id, and the pages must be constructible without the derived cue class.
        Cue cue (c.typeId);
        CueEditorBase editor (&cue, nullptr);
        EXPECT_EQ (editor.getTabNames(), c.tabs);
        EXPECT_EQ (editor.getCurrentTabIndex(), 0);
        EXPECT_EQ (editor.getOrientation(), juce::TabbedButtonBar::TabsAtTop);

        for (int i = 0; i < editor.getNumTabs(); ++i)
            EXPECT_EQ (editor.getTabBackgroundColour (i), juce::Colour (0xff3b3b3b));
    }
}

TEST (CueEditorArea, EditsTheFirstSelectedCueOnTheTabOfTheSameIndex)
{
    Cue snapshotCue (CueFactory::pluginSnapshotCue), globalCue (CueFactory::globalSnapshotCue),
        audioCue (CueFactory::audioCue);
    CueEditorArea area (nullptr);
    area.setSize (600, 400);

    // Two cues are selected, and the first of them is the one edited.
    area.selectedCuesChanged ({ &snapshotCue, &globalCue });
    ASSERT_NE (area.getEditor(), nullptr);
    EXPECT_EQ (area.getEditor()->getCue(), &snapshotCue);
    EXPECT_EQ (area.getEditor()->getBounds(), area.getLocalBounds());
    // Index 2 is the "Cue" tab here, the last of three.
    area.getEditor()->setCurrentTabIndex (2);

    // Carried over by number, not by title.
    area.selectedCuesChanged ({ &globalCue });
    // The global snapshot cue has tabs 0 and 1, so index 2 does not exist and the first tab is
    // shown. Its own "Cue" tab at index 1 is not looked for.
    EXPECT_EQ (area.getEditor()->getCurrentTabIndex(), 0);
    EXPECT_EQ (area.getEditor()->getCurrentTabName(), "Global Snapshot");

    area.selectedCuesChanged ({ &snapshotCue });
    area.getEditor()->setCurrentTabIndex (2);
    // An audio cue has three tabs as well, so index 2 carries over and happens to be "Cue" again.
    area.selectedCuesChanged ({ &audioCue });
    EXPECT_EQ (area.getEditor()->getCurrentTabName(), "Cue");

    // The same cue again: new pages on the same tab.
    area.getEditor()->setCurrentTabIndex (1);
    // The old editor is taken out of the area at once but deleted later, when messages run. The
    // safe pointer turns null at that point, where a raw pointer would dangle.
    const juce::Component::SafePointer<CueEditorBase> before (area.getEditor());
    area.selectedCuesChanged ({ &audioCue });
    EXPECT_NE (area.getEditor(), before.getComponent());
    EXPECT_FALSE (area.isParentOf (before));
    deliverMessages();
    EXPECT_EQ (before, nullptr);
    EXPECT_EQ (area.getEditor()->getCurrentTabName(), "Levels");

    // Nothing selected: the dark area alone.
    area.selectedCuesChanged ({});
    EXPECT_EQ (area.getEditor(), nullptr);
    EXPECT_EQ (area.getNumChildComponents(), 0);
    // The area is 600 by 400, so the pixel below is its centre.
    const auto image = area.createComponentSnapshot (area.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getPixelAt (300, 200), juce::Colour (0xff3b3b3b));
    EXPECT_TRUE (tabsOf (area).isEmpty());
}

TEST (CueEditorArea, APageRefreshesOnItsCuesChangesUntilTheCueIsGone)
{
    int commits = 0;
    // Held by a unique_ptr so that the cue can be destroyed while the page is still open.
    auto cue = std::make_unique<Cue>();
    NamePage page (cue.get(), commits);
    EXPECT_EQ (page.refreshes, 1);

    cue->setName ("Intro");
    // The refresh arrives with the cue's change message: the count goes from 1 to 2 for one
    // renaming.
    deliverMessages();
    EXPECT_EQ (page.refreshes, 2);
    EXPECT_EQ (page.nameField.getText(), "Intro");

    cue.reset();
    EXPECT_EQ (page.getCue(), nullptr);
    page.textEditorReturnKeyPressed (page.nameField);   // nothing to write into
    page.updateFromCue();
}

TEST (CueEditorArea, AFieldLosingTheFocusCommitsAsReturnAlsoWhenTheSelectionChanges)
{
    Cue first (CueFactory::commentCue), second (CueFactory::commentCue);
    CueEditorArea area (nullptr);
    area.setSize (600, 400);

    int commits = 0;
    area.selectedCuesChanged ({ &first });
    // The last argument of addTab hands the page to the tab, which deletes it together with the
    // editor. The raw pointer is good until then.
    auto* page = new NamePage (&first, commits);
    area.getEditor()->addTab ("Test", juce::Colours::grey, page, true);

    // Typing, then clicking elsewhere.
    page->noteField.setText ("!", false);
    // Set without a notification, so a commit can come from the lost focus alone.
    page->nameField.setText ("Act 1", false);
    clickElsewhere (page->nameField);
    deliverMessages();
    EXPECT_EQ (commits, 1);
    EXPECT_EQ (first.getName(), "Act 1!");

    // Typing, then clicking another cue: the field hears of its lost focus only after
    // the selection has changed. The old page has left the area by then but is still
    // whole, and goes once it has committed the field.
    page->nameField.setText ("Act 2", false);
    const juce::Component::SafePointer<NamePage> safePage (page);
    // The order matters: the focus message is posted first and still waiting when the selection
    // changes. Deleting the old page at once would lose "Act 2".
    clickElsewhere (page->nameField);
    area.selectedCuesChanged ({ &second });
    // The raw pointer may still be used here, as the old page is deleted in the delivery below.
    // After that, only the safe pointer is asked.
    EXPECT_FALSE (area.isParentOf (page));
    EXPECT_EQ (area.getEditor()->getCue(), &second);
    deliverMessages();
    EXPECT_EQ (safePage, nullptr);
    EXPECT_EQ (commits, 2);
    EXPECT_EQ (first.getName(), "Act 2!");
    // The late commit went to the cue the page was made for, not to the one now selected.
    EXPECT_EQ (second.getName(), "");
}

TEST (CueEditorArea, AnEditorDeletedAtOnceDetachesItsPagesFromTheirFieldsFirst)
{
    Cue cue (CueFactory::commentCue);
    int commits = 0;
    // Used without an area, so the reset below deletes the editor on the spot instead of after the
    // pending messages.
    auto editor = std::make_unique<CueEditorBase> (&cue, nullptr);
    auto* page = new NamePage (&cue, commits);
    editor->addTab ("Test", juce::Colours::grey, page, true);

    // Detaching takes the page off its fields' listeners, so the focus loss that follows reaches
    // nobody and the count stays 0.
    page->detachFromTextEditors();
    clickElsewhere (page->nameField);
    deliverMessages();
    EXPECT_EQ (commits, 0);

    // Deleted with a focus loss still on its way.
    page->nameField.addListener (page);
    page->nameField.setText ("Late", false);
    clickElsewhere (page->nameField);
    editor.reset();
    deliverMessages();
    EXPECT_EQ (commits, 0);
    // The cue outlives the editor, so its empty name shows that "Late" was not written.
    EXPECT_EQ (cue.getName(), "");
}

#if CORVANE_HAVE_TEST_PLUGINS
namespace
{
    // Leaves the two overrides empty, so the base class's combo box functions are tried without
    // any page of their own around them.
    struct ProcessorPage : PluginCueEditorContentBase
    {
        ProcessorPage (Cue* c, DataModule* dm) : PluginCueEditorContentBase (c, dm) {}
        void updateFromCue() override {}
        void processorSelectionChanged() override {}
    };

    juce::StringArray itemsOf (juce::ComboBox& combo)
    {
        juce::StringArray items;

        for (int i = 0; i < combo.getNumItems(); ++i)
            items.add (combo.getItemText (i));

        return items;
    }

    // Walks the combo's root menu, because the combo's item count leaves separators out. The index
    // counts the menu entries from 0: "Solo", separator, "Strings" gives 1. Without a separator
    // the result is -1.
    int separatorIndex (juce::ComboBox& combo)
    {
        int index = 0;

        for (juce::PopupMenu::MenuItemIterator it (*combo.getRootMenu()); it.next(); ++index)
            if (it.getItem().isSeparator)
                return index;

        return -1;
    }

    struct Rig : ModelTestRig::RigBase<ModelTestRig::BasicPrompts>
    {
        Rig() : RigBase (false) {}

        // Returns null when the plugin does not load, and names it only when it does. Callers
        // assert the result before using it.
        PluginContainer* loadNode (const juce::String& name)
        {
            auto* p = dm->loadPlugin (gain, 0, true, nullptr);

            if (p != nullptr)
                p->setName (name, false);

            return p;
        }

        juce::PluginDescription gain { describe ("VST3", TestPluginPaths::gainVst3) };
    };

    using ProcessorComboTest = ModelTestRig::SettingsFolderTest;
}

TEST_F (ProcessorComboTest, ListsPluginsThenAfterASeparatorTheChainsAndSelectsTheCuesProcessor)
{
    Rig rig;
    auto* solo = rig.loadNode ("Solo");
    auto* chain = rig.core().getChainManager().createChain ("Strings");
    // Checked before the next line, which dereferences the chain.
    ASSERT_NE (chain, nullptr);
    auto* member = rig.loadIntoChain (rig.gain, *chain);
    ASSERT_NE (solo, nullptr);
    ASSERT_NE (member, nullptr);
    member->setName ("Violin", false);

    PluginCueAction cue (CueFactory::gainChangeCue);
    ProcessorPage page (&cue, rig.dm.get());
    juce::ComboBox combo;

    // separatorAt equals the number of plugins listed before the chains: one without the chain's
    // members, two with them.
    struct Case { bool listMembers; juce::StringArray items; int separatorAt; };
    const Case cases[] = {
        { false, list ({ "Solo", "Strings" }), 1 },              // an audio route cue
        { true, list ({ "Solo", "Violin", "Strings" }), 2 },     // a gain cue
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE ((int) c.listMembers);
        cue.setProcessor (member);
        // The same combo is filled again and again, so each filling has to replace the entries of
        // the one before.
        page.fillProcessorCombo (combo, &cue, c.listMembers);
        EXPECT_EQ (itemsOf (combo), c.items);
        EXPECT_EQ (separatorIndex (combo), c.separatorAt);
        // The cue aims at a chain member. When members are not listed, its id matches no entry, so
        // the selected id is 0 and the selected processor null.
        EXPECT_EQ (combo.getSelectedId(), c.listMembers ? (int) member->getId() : 0);
        EXPECT_EQ (page.getSelectedProcessor (combo), c.listMembers ? (QvProcessorBase*) member : nullptr);

        cue.setProcessor (chain);
        page.fillProcessorCombo (combo, &cue, c.listMembers);
        EXPECT_EQ (combo.getSelectedId(), (int) chain->getId());
        EXPECT_EQ (page.getSelectedProcessor (combo), chain);

        // The cue still aims at the chain here, so getSelectedProcessor() has to read the combo
        // and not the cue.
        combo.setSelectedId ((int) solo->getId(), juce::dontSendNotification);
        EXPECT_EQ (page.getSelectedProcessor (combo), solo);
    }

    // A stored id that matches nothing selects nothing; no cue leaves the combo empty.
    cue.setProcessor (nullptr);
    page.fillProcessorCombo (combo, &cue, true);
    EXPECT_EQ (combo.getSelectedId(), 0);
    EXPECT_EQ (page.getSelectedProcessor (combo), nullptr);

    // The combo still holds the entries of the filling above, so an empty one shows that they were
    // cleared.
    page.fillProcessorCombo (combo, nullptr, true);
    EXPECT_EQ (combo.getNumItems(), 0);
}
#endif
