// The chain view's row order, which the data module's chain moves go through.

#include "app/DataModuleTestRig.h"

#include "ui/UiComponent.h"
#include "views/ChainViewComp.h"

using namespace DataModuleTestRig;

namespace
{
    using ChainViewCompTest = SettingsFolderTest;
}

TEST_F (ChainViewCompTest, MovingAChainReordersTheRowsAndWritesEveryViewOrder)
{
    Rig rig;
    UiComponent ui (rig.dm);
    auto* a = rig.chains().createChain ("A");
    auto* b = rig.chains().createChain ("B");
    auto* c = rig.chains().createChain ("C");
    ASSERT_TRUE (a != nullptr && b != nullptr && c != nullptr);

    auto& view = *ui.getChainView();
    ASSERT_EQ (view.getNumRows(), 3);

    rig.dm->moveChainToIndex (c, 0);

    EXPECT_EQ (view.getChainAtRow (0), c);
    EXPECT_EQ (view.getChainAtRow (1), a);
    EXPECT_EQ (view.getChainAtRow (2), b);
    EXPECT_EQ (c->getViewOrder(), 0);
    EXPECT_EQ (a->getViewOrder(), 1);
    EXPECT_EQ (b->getViewOrder(), 2);

    // An index past the end puts it last; a chain the view does not show is ignored.
    rig.dm->moveChainToIndex (c, 10);
    EXPECT_EQ (view.getChainAtRow (2), c);
    rig.dm->moveChainToIndex (nullptr, 0);
    EXPECT_EQ (view.getNumRows(), 3);

    rig.chains().removeChain (b, false);
    EXPECT_EQ (view.getNumRows(), 2);
}
