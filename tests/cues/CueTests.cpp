#include <gtest/gtest.h>

#include "cues/Cue.h"

TEST (Cue, StopRequestSetsBothFlagsAndWeakLinksSeeItGo)
{
    juce::WeakReference<ProcessorCue> link;
    {
        Cue cue;
        link = &cue;
        EXPECT_FALSE (cue.isStopRequested());
        link->requestStop();
        EXPECT_TRUE (cue.isStopRequested());
        EXPECT_TRUE (cue.isActionDone());
    }
    EXPECT_EQ (link.get(), nullptr);
}

#include "cues/CueListManager.h"

namespace
{
    std::unique_ptr<Cue> cueNumbered (const char* number, std::unique_ptr<Cue> cue = std::make_unique<Cue>())
    {
        cue->setNumber (number);
        return cue;
    }
}

TEST (CueList, CuesAreFoundDepthFirstAndFiringMovesTheNextCueOnlyWhenAsked)
{
    CueList list;
    list.addCue (cueNumbered ("1"));
    auto* group = static_cast<CueGroup*> (list.addCue (cueNumbered ("2", std::make_unique<CueGroup>())));
    auto* inner = group->addCue (cueNumbered ("2.5"));
    group->addCue (cueNumbered ("3"));                   // found before the outer "3"
    auto* outerThree = list.addCue (cueNumbered ("3"));
    auto* four = list.addCue (cueNumbered ("4"));

    EXPECT_EQ (list.findCueByNumber ("2.5"), inner);
    EXPECT_EQ (list.findCueByNumber ("3"), group->getCue (1));
    EXPECT_EQ (list.findCueByNumber ("9"), nullptr);

    list.setNextCue (four);
    list.fireCue (inner, false);
    EXPECT_EQ (list.getCurrentCue(), inner);
    EXPECT_EQ (inner->getNumTimesFired(), 1);
    EXPECT_EQ (list.getNextCue(), four);

    list.fireCue (inner, true);
    EXPECT_EQ (list.getNextCue(), group->getCue (1));

    list.fireCue (outerThree, true);
    EXPECT_EQ (list.getNextCue(), four);

    Cue stranger;
    list.fireCue (&stranger, true);
    EXPECT_EQ (stranger.getNumTimesFired(), 0);
    EXPECT_EQ (list.getCurrentCue(), outerThree);
}

TEST (CueList, TheManagerFindsListsByNumberAndKeepsTheArmedOne)
{
    CueListManager manager (nullptr);
    EXPECT_EQ (manager.getArmedCueList(), nullptr);

    auto make = [] (const char* number)
    {
        auto list = std::make_unique<CueList>();
        list->setListNumber (number);
        return list;
    };

    auto* first = manager.addCueList (make ("1"));
    auto* second = manager.addCueList (make ("2"));
    EXPECT_EQ (manager.getArmedCueList(), first);
    EXPECT_EQ (manager.getCueListByNumber ("2"), second);
    EXPECT_EQ (manager.getCueListByNumber ("3"), nullptr);

    manager.setArmedCueList (second);
    EXPECT_EQ (manager.getArmedCueList(), second);

    CueList foreign;
    manager.setArmedCueList (&foreign);
    EXPECT_EQ (manager.getArmedCueList(), second);

    manager.clear();
    EXPECT_EQ (manager.getNumCueLists(), 0);
    EXPECT_EQ (manager.getArmedCueList(), nullptr);
}
