// A pass over the show makes the tree an element or more a message-loop pass: when the
// model moves between two parts, the tree is made again from its start, so that what is
// written is one moment's show.

#include "app/QvProjectTestRig.h"
#include "app/StoredState.h"
#include "common/ProjectWaits.h"

#include <thread>

using namespace QvProjectTestRig;

class StoredStateTest : public ProjectTest
{
};

TEST_F (StoredStateTest, ATreeMadeInPartsIsMadeAgainWhenTheModelMovedBetweenTwoParts)
{
    Rig rig;
    auto& stored = rig.project().getStoredState();

    // A model of one value, moved by a message that comes between the first part's turn and
    // the next; each part is long enough to end its turn.
    int value = 1;
    juce::uint32 generation = 0;
    int partsMade = 0;
    bool moved = false;

    StoredState::TreeParts parts;
    parts.numParts = 3;
    parts.root = [] { return juce::ValueTree ("Root"); };
    parts.generation = [&generation] { return generation; };
    parts.add = [&] (PluginSnapshot::StatePass&, juce::ValueTree& root, int part)
    {
        ++partsMade;
        root.appendChild (juce::ValueTree ("Part").setProperty ("value", value, nullptr), nullptr);
        std::this_thread::sleep_for (std::chrono::milliseconds ((int) StoredState::turnMilliseconds + 2));

        if (part == 0 && ! std::exchange (moved, true))
            juce::MessageManager::callAsync ([&] { value = 2; ++generation; });
    };

    juce::ValueTree made;
    auto pass = stored.startPass (StoredState::Purpose::save, parts, [&made] (StoredState::Pass& p) { made = p.getTree(); });
    ProjectWaits::pumpUntil ([&made] { return made.isValid(); });

    ASSERT_EQ (made.getNumChildren(), 3);

    for (const auto& child : made)
        EXPECT_EQ ((int) child["value"], 2);

    EXPECT_EQ (partsMade, 4);
}
