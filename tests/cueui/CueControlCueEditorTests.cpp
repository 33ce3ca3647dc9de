// The cue control page on real cue lists of a data module's cue-list manager: the
// four commands and what they store, when the cue selector shows, what the list and
// cue selectors offer, and the control cue's own group kept out of reach.

#include "cueui/CuePageTestRig.h"

#include "cues/CueControlCue.h"
#include "cues/CueFactory.h"
#include "cues/CueGroup.h"
#include "cues/CueList.h"
#include "cues/CueListManager.h"
#include "cueui/CueControlCueEditor.h"

using namespace CuePageTestRig;

namespace
{
    // Two lists for the page to choose from. The first holds "Intro" and the group "Verse", and
    // the control cue under edit sits inside that group; the second, "Band", holds one cue.
    struct ControlRig : PageRig
    {
        ControlRig()
        {
            // The first list gets no name of its own, so the tests compare its entry with
            // getDisplayName().
            first = manager().addNewCueList();
            second = manager().addNewCueList();
            second->setName ("Band");

            intro = first->addSubCue (std::make_unique<Cue>(), -1, false);
            intro->setNumber ("1");
            intro->setName ("Intro");
            group = dynamic_cast<CueGroup*> (first->addSubCue (std::make_unique<CueGroup>(), -1, false));
            group->setNumber ("2");
            group->setName ("Verse");
            // The cast gives null if the factory makes another type, which the first test checks
            // before it goes on.
            control = dynamic_cast<CueControlCue*> (group->addSubCue (CueFactory::createCue (CueFactory::cueControlCue), -1, false));
            // A neighbour of the control cue inside the group. It must not turn up in the cue
            // selector, which offers top-level cues.
            inner = group->addSubCue (std::make_unique<Cue>(), -1, false);

            outro = second->addSubCue (std::make_unique<Cue>(), -1, false);
            // Numbered but not named, so its entry is "9 - " followed by the display name.
            outro->setNumber ("9");
        }

        CueListManager& manager() const     { return *dm->getCueListManager(); }

        // Borrowed pointers: the lists and cues belong to the data module's manager, which the
        // base class keeps alive as long as the rig.
        CueList* first = nullptr;
        CueList* second = nullptr;
        Cue* intro = nullptr;
        CueGroup* group = nullptr;
        CueControlCue* control = nullptr;
        Cue* inner = nullptr;
        Cue* outro = nullptr;
    };

    // Gives the entries in their order, so one comparison covers number, order and wording.
    juce::StringArray itemTexts (const juce::ComboBox& combo)
    {
        juce::StringArray texts;

        for (int i = 0; i < combo.getNumItems(); ++i)
            texts.add (combo.getItemText (i));

        return texts;
    }
}

TEST_F (PageTest, ANewControlCueFiresTheNextCueWithNoListChosen)
{
    ControlRig rig;
    ASSERT_NE (rig.control, nullptr);
    CueControlCueEditor page (rig.control, rig.dm.get());

    EXPECT_EQ (itemTexts (page.getCommandCombo()),
               (juce::StringArray { "Fire Cue", "Fire Next Cue In List", "Go To Cue (Set as \"Next\")", "Arm List" }));
    // The command ids count from 1 in the order of the entries, so 2 is "Fire Next Cue In List".
    // The list and cue selectors are checked by index, which counts from 0.
    EXPECT_EQ (page.getCommandCombo().getSelectedId(), 2);
    // The cue selector is hidden for a command that needs no cue, while its label stays.
    EXPECT_FALSE (page.getCueCombo().isVisible());
    EXPECT_TRUE (page.getCueLabel().isVisible());
    EXPECT_EQ (page.getListCombo().getSelectedItemIndex(), -1);
    EXPECT_EQ (page.getListCombo().getTextWhenNothingSelected(), "Select List");
    EXPECT_EQ (itemTexts (page.getListCombo()), (juce::StringArray { rig.first->getDisplayName(), "Band" }));
    EXPECT_EQ (page.getCueCombo().getNumItems(), 0);
    EXPECT_EQ (page.getCueCombo().getTextWhenNothingSelected(), "Select Cue");
    EXPECT_EQ (page.getListCombo().getBounds(), juce::Rectangle<int> (195, 30, 179, 24));
}

TEST_F (PageTest, EachCommandStoresItsActionAndShowsTheCueSelectorWhenItNeedsOne)
{
    ControlRig rig;
    CueControlCueEditor page (rig.control, rig.dm.get());

    struct Case { int itemId; int action; bool cueShown; const char* defaultName; };
    // The order matters. A new control cue starts on id 2, and JUCE sends no change when the same
    // id is selected again, so 2 comes last. The cue selector is hidden at first and then has to
    // switch at each step: shown, hidden, shown, hidden.
    for (auto c : { Case { 1, CueControlCue::fireCue, true, "Fire Cue" },
                    Case { 4, CueControlCue::armList, false, "Arm List" },
                    Case { 3, CueControlCue::setNextCue, true, "Set Next Cue" },
                    Case { 2, CueControlCue::goNext, false, "Go Next" } })
    {
        SCOPED_TRACE (c.itemId);
        page.getCommandCombo().setSelectedId (c.itemId, juce::sendNotificationSync);
        deliverMessages();
        EXPECT_EQ (rig.control->getControlAction(), c.action);
        EXPECT_EQ (page.getCueCombo().isVisible(), c.cueShown);
        EXPECT_TRUE (page.getCueLabel().isVisible());
        // The default name follows the stored action and has its own wording: "Go Next" for the
        // entry "Fire Next Cue In List".
        EXPECT_EQ (rig.control->getDefaultName(), c.defaultName);
    }
}

TEST_F (PageTest, ChoosingAListOffersItsTopLevelCuesWithTheOwnGroupDisabled)
{
    ControlRig rig;
    CueControlCueEditor page (rig.control, rig.dm.get());
    // A new control cue hides the cue selector, so a command that needs a cue is chosen first.
    page.getCommandCombo().setSelectedId (1, juce::sendNotificationSync);

    // The control cue's own list: top-level cues only, its group disabled.
    page.getListCombo().setSelectedItemIndex (0, juce::sendNotificationSync);
    // The id is stored within the synchronous notification. The selectors are checked after the
    // messages have been delivered, because the page refreshes from the cue's change message.
    EXPECT_EQ (rig.control->getExternalListId(), rig.first->getUid());
    deliverMessages();
    EXPECT_EQ (page.getListCombo().getSelectedItemIndex(), 0);
    EXPECT_EQ (itemTexts (page.getCueCombo()), (juce::StringArray { "1 - Intro", "2 - Verse" }));
    // isItemEnabled() takes an item id, not an index: 1 is "Intro" and 2 is "Verse", the group
    // that contains the control cue.
    EXPECT_TRUE (page.getCueCombo().isItemEnabled (1));
    EXPECT_FALSE (page.getCueCombo().isItemEnabled (2));
    EXPECT_EQ (page.getCueCombo().getSelectedItemIndex(), -1);

    page.getCueCombo().setSelectedItemIndex (0, juce::sendNotificationSync);
    EXPECT_EQ (rig.control->getExternalCueId(), rig.intro->getUid());
    deliverMessages();
    EXPECT_EQ (page.getCueCombo().getText(), "1 - Intro");

    // Another list: its cues, the kept cue id matching none of them.
    page.getListCombo().setSelectedItemIndex (1, juce::sendNotificationSync);
    deliverMessages();
    // Changing the list leaves the stored cue id alone. It still names "Intro", which "Band" does
    // not contain, so no entry is selected.
    EXPECT_EQ (rig.control->getExternalCueId(), rig.intro->getUid());
    EXPECT_EQ (itemTexts (page.getCueCombo()), (juce::StringArray { "9 - " + rig.outro->getDisplayName() }));
    EXPECT_EQ (page.getCueCombo().getSelectedItemIndex(), -1);
    EXPECT_TRUE (page.getCueCombo().isItemEnabled (1));

    // A list that is gone: nothing chosen, no cues.
    rig.control->setExternalListId (12345);
    deliverMessages();
    EXPECT_EQ (page.getListCombo().getSelectedItemIndex(), -1);
    EXPECT_EQ (page.getListCombo().getNumItems(), 2);
    EXPECT_EQ (page.getCueCombo().getNumItems(), 0);
}

TEST_F (PageTest, WithoutCueListsTheListSelectorIsEmpty)
{
    PageRig rig;
    // This control cue belongs to no list or group, so the page also has to manage without a
    // parent to look up.
    CueControlCue control;
    control.setControlAction (CueControlCue::armList);
    CueControlCueEditor page (&control, rig.dm.get());

    EXPECT_EQ (page.getListCombo().getNumItems(), 0);
    EXPECT_EQ (page.getCommandCombo().getSelectedId(), 4);
    EXPECT_FALSE (page.getCueCombo().isVisible());
}
