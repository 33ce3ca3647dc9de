// The cue control cue driving the cue lists of a real data module's cue-list manager:
// each action lands within the tick that runs it, on its own list too.

#include "app/DataModuleTestRig.h"
#include "cues/CueControlCue.h"
#include "cues/CueKindIdentifiers.h"
#include "cues/CueListManager.h"
#include "cues/CueRunning.h"

using namespace DataModuleTestRig;

namespace
{
    struct CountingCue : Cue
    {
        void prepareToFire (DataModule* d) override                 { ++timesFired; Cue::prepareToFire (d); }
        bool runStep (CueListManager* m, DataModule* d) override    { ++steps; return Cue::runStep (m, d); }

        int timesFired = 0, steps = 0;
    };

    template <typename Kind = CountingCue>
    Kind* add (CueGroup& parent, const juce::String& name, std::unique_ptr<Kind> cue = std::make_unique<Kind>())
    {
        cue->setName (name);
        return static_cast<Kind*> (parent.addSubCue (std::move (cue), -1, false));
    }

    struct ControlRig : Rig
    {
        ControlRig()
        {
            manager().stopRunning();
            own = manager().addNewCueList();
            other = manager().addNewCueList();
        }

        CueListManager& manager() const     { return *dm->getCueListManager(); }

        /** Fires the control cue on its list and runs one tick of every list. */
        void fireAndTick (CueControlCue& control)
        {
            own->fireCue (&control, false);
            manager().tickAllLists();
        }

        CueList* own = nullptr;
        CueList* other = nullptr;
    };

    using CueControlCueTest = SettingsFolderTest;
}

TEST_F (CueControlCueTest, EachActionActsWithinTheSameTick)
{
    ControlRig rig;
    auto* control = add (*rig.own, "control", std::make_unique<CueControlCue>());
    auto* ownNext = add (*rig.own, "own next");
    auto* b1 = add (*rig.other, "b1");
    auto* b2 = add (*rig.other, "b2");
    auto* group = add<CueGroup> (*rig.other, "group", std::make_unique<CueGroup>());
    auto* inGroup = add (*group, "in group");

    EXPECT_EQ (control->getDefaultName(), "Go Next");
    EXPECT_EQ (control->getExternalListId(), 0u);
    EXPECT_EQ (control->getExternalCueId(), 0u);

    // Go Next on its own list fires the list's next cue, which runs in this tick too.
    control->setExternalListId (rig.own->getUid());
    rig.own->setNextCue (ownNext);
    rig.fireAndTick (*control);
    EXPECT_EQ (ownNext->timesFired, 1);
    EXPECT_EQ (ownNext->steps, 1);

    // Fire Cue on the other list; next moves on past it.
    control->setControlAction (CueControlCue::fireCue);
    EXPECT_EQ (control->getDefaultName(), "Fire Cue");
    control->setExternalListId (rig.other->getUid());
    control->setExternalCueId (b2->getUid());
    rig.other->setNextCue (b2);
    rig.fireAndTick (*control);
    EXPECT_EQ (b2->timesFired, 1);
    EXPECT_EQ (b2->steps, 1);
    EXPECT_EQ (rig.other->getNextCue(), group);

    // A cue inside a group is never a target.
    control->setExternalCueId (inGroup->getUid());
    rig.fireAndTick (*control);
    EXPECT_EQ (inGroup->timesFired, 0);

    control->setControlAction (CueControlCue::setNextCue);
    EXPECT_EQ (control->getDefaultName(), "Set Next Cue");
    control->setExternalCueId (b1->getUid());
    rig.fireAndTick (*control);
    EXPECT_EQ (rig.other->getNextCue(), b1);
    EXPECT_EQ (b1->timesFired, 0);

    // A target that is gone leaves the list without a next cue.
    control->setExternalCueId (inGroup->getUid());
    rig.fireAndTick (*control);
    EXPECT_EQ (rig.other->getNextCue(), nullptr);

    control->setControlAction (CueControlCue::armList);
    EXPECT_EQ (control->getDefaultName(), "Arm List");
    ASSERT_EQ (rig.manager().getArmedCueList(), rig.own);
    rig.fireAndTick (*control);
    EXPECT_EQ (rig.manager().getArmedCueList(), rig.other);
    rig.fireAndTick (*control);
    EXPECT_TRUE (rig.other->isArmed());
    EXPECT_FALSE (rig.own->isArmed());

    // An unknown action does nothing and keeps the name; a list that is gone, nothing.
    control->setControlAction (5);
    EXPECT_EQ (control->getDefaultName(), "Arm List");
    rig.fireAndTick (*control);
    EXPECT_EQ (rig.manager().getArmedCueList(), rig.other);

    control->setControlAction (CueControlCue::goNext);
    control->setExternalListId (12345);
    const auto firedBefore = b1->timesFired + b2->timesFired + ownNext->timesFired;
    rig.fireAndTick (*control);
    EXPECT_EQ (b1->timesFired + b2->timesFired + ownNext->timesFired, firedBefore);
    EXPECT_TRUE (control->isActionDone());
}

TEST (CueControlCue, IdsWithTheTopBitSetRoundTripAsPositiveNumbers)
{
    CueControlCue cue;
    cue.setControlAction (CueControlCue::setNextCue);
    cue.setExternalListId (4026531840u);
    cue.setExternalCueId (4294967295u);

    juce::ValueTree tree ("QVCue");
    cue.saveToTree (tree);
    EXPECT_EQ ((juce::int64) tree[IDs::ExternalListId], (juce::int64) 4026531840);
    EXPECT_EQ (tree.getNumChildren(), 1);   // the trigger only

    auto loaded = CueRunning::roundTrip (cue);
    EXPECT_EQ (loaded->getExternalListId(), 4026531840u);
    EXPECT_EQ (loaded->getExternalCueId(), 4294967295u);
    EXPECT_EQ (loaded->getControlAction(), 2);
    EXPECT_EQ (loaded->getUid(), cue.getUid());

    std::unique_ptr<Cue> holder;
    auto* copy = CueRunning::cloneOf (cue, holder);
    ASSERT_NE (copy, nullptr);
    EXPECT_NE (copy->getUid(), cue.getUid());
    EXPECT_EQ (copy->getExternalListId(), 4026531840u);

    // A stored action without a name keeps the stored default name.
    tree.setProperty (IDs::controlAction, 5, nullptr);
    tree.setProperty (IDs::DefaultName, "Kept", nullptr);
    CueControlCue odd;
    odd.loadFromTree (tree, false);
    EXPECT_EQ (odd.getControlAction(), 5);
    EXPECT_EQ (odd.getDefaultName(), "Kept");
}
