// The audio route cue on chains of a real data module: it gives its processor the
// stored audio patch and its audio mute, leaves MIDI connections to the MIDI routing,
// and leaves isolated processors and loops alone.

#include "app/DataModuleTestRig.h"
#include "common/ChangeCounter.h"
#include "cues/AudioRouteCue.h"
#include "cues/CueKindIdentifiers.h"
#include "cues/CueRunning.h"

using namespace DataModuleTestRig;

namespace
{
    constexpr int midiPin = Router::midiChannel;

    struct RouteRig : Rig
    {
        RouteRig()
        {
            for (auto name : { "A", "B", "C", "D" })
                chain.push_back (chains().createChain (name));
        }

        juce::uint32 id (int index) const   { return chain[(size_t) index]->getId(); }

        bool connect (int from, int fromChannel, int to, int toChannel)
        {
            return router().setConnection (id (from), id (to), fromChannel, toChannel, false);
        }

        std::set<Wire> audioOf (int index) const
        {
            std::set<Wire> result;

            for (auto& w : wiresOf (id (index)))
                if (std::get<1> (w) != midiPin)
                    result.insert (w);

            return result;
        }

        std::set<Wire> midiOf (int index) const
        {
            std::set<Wire> result;

            for (auto& w : wiresOf (id (index)))
                if (std::get<1> (w) == midiPin)
                    result.insert (w);

            return result;
        }

        std::vector<ProcessorChain*> chain;
    };

    using AudioRouteCueTest = SettingsFolderTest;
}

TEST_F (AudioRouteCueTest, FiringGivesTheNodeItsStoredAudioAndKeepsItsMidi)
{
    RouteRig rig;
    ASSERT_TRUE (rig.connect (0, 0, 1, 0) && rig.connect (0, 1, 1, 1) && rig.connect (1, 0, 2, 0));
    ASSERT_TRUE (rig.router().connectMidi (rig.id (0), rig.id (1), false, false));
    ASSERT_TRUE (rig.router().connectMidi (rig.id (1), rig.id (2), false, false));
    const auto storedAudio = rig.audioOf (1);
    const auto midiBefore = rig.midiOf (1);

    AudioRouteCue cue;
    EXPECT_EQ (cue.getDefaultName(), "");
    cue.setProcessor (rig.chain[1]);
    EXPECT_EQ (cue.getDefaultName(), "Change routing on B");
    rig.router().storeNodeAudioPatch (rig.chain[1], cue.getPatch());

    // The live routing moves on, the processor is muted; firing brings the stored audio
    // back and un-mutes, because a cue made in the program stores no mute.
    rig.router().disconnectNode (rig.id (1));
    ASSERT_TRUE (rig.connect (3, 0, 1, 0));
    ASSERT_TRUE (rig.router().connectMidi (rig.id (3), rig.id (1), false, false));
    rig.chain[1]->setAudioMuted (true, false);
    const auto midiNow = rig.midiOf (1);

    EXPECT_EQ (CueRunning::fireAndRun (cue, rig.dm.get()), 1);
    EXPECT_EQ (rig.audioOf (1), storedAudio);
    EXPECT_EQ (rig.midiOf (1), midiNow);
    EXPECT_NE (rig.midiOf (1), midiBefore);
    EXPECT_FALSE (rig.chain[1]->isAudioMuted());

    // An empty patch disconnects the audio, and the MIDI still stays.
    AudioRouteCue empty;
    empty.setProcessor (rig.chain[1]);
    EXPECT_EQ (CueRunning::fireAndRun (empty, rig.dm.get()), 1);
    EXPECT_TRUE (rig.audioOf (1).empty());
    EXPECT_EQ (rig.midiOf (1), midiNow);
}

TEST_F (AudioRouteCueTest, IsolatedEndsAndLoopsAreLeftOutAndAnIsolatedProcessorIsLeftAlone)
{
    RouteRig rig;
    AudioRouteCue cue;
    cue.setProcessor (rig.chain[1]);
    cue.getPatch().addConnection (rig.id (0), 0, rig.id (1), 0);
    cue.getPatch().addConnection (rig.id (1), 0, rig.id (0), 1);    // a loop with the one above
    cue.getPatch().addConnection (rig.id (1), 0, rig.id (2), 0);    // C is isolated
    cue.getPatch().addConnection (rig.id (1), 1, rig.id (3), 1);
    cue.getPatch().addConnection (rig.id (1), 0, 99999, 0);         // gone
    rig.chain[2]->setIsolated (true, false);

    EXPECT_EQ (CueRunning::fireAndRun (cue, rig.dm.get()), 1);
    EXPECT_EQ (rig.audioOf (1), (std::set<Wire> { { rig.id (0), 0, rig.id (1), 0 }, { rig.id (1), 1, rig.id (3), 1 } }));

    // Isolated, the processor keeps its routing and its mute.
    AudioRouteCue empty;
    empty.setProcessor (rig.chain[1]);
    rig.chain[1]->setAudioMuted (true, false);
    rig.chain[1]->setIsolated (true, false);
    const auto before = rig.allWires();
    EXPECT_EQ (CueRunning::fireAndRun (empty, rig.dm.get()), 1);
    EXPECT_EQ (rig.allWires(), before);
    EXPECT_TRUE (rig.chain[1]->isAudioMuted());

    // Without a processor nothing happens and the cue completes.
    AudioRouteCue aimless;
    aimless.setProcessor (nullptr);
    EXPECT_EQ (aimless.getDefaultName(), "Re-Route Audio");
    EXPECT_EQ (CueRunning::fireAndRun (aimless, rig.dm.get()), 1);
    EXPECT_EQ (rig.allWires(), before);
}

TEST (AudioRouteCue, TreeCloneAndPatchEdits)
{
    AudioRouteCue cue;
    cue.getPatch().addConnection (11, 0, 12, 1);

    // A patch edit is a change of the cue.
    ChangeCounter counter;
    cue.addChangeListener (&counter);
    cue.getPatch().addConnection (11, 1, 12, 0);
    deliverMessages();
    deliverMessages();
    EXPECT_GE (counter.count, 1);
    cue.removeChangeListener (&counter);

    juce::ValueTree tree ("QVCue");
    cue.saveToTree (tree);
    EXPECT_FALSE ((bool) tree[IDs::audioMute]);
    EXPECT_EQ (tree.getChild (tree.getNumChildren() - 1).getType(), IDs::audioPatch);

    std::unique_ptr<Cue> holder;
    auto* copy = CueRunning::cloneOf (cue, holder);
    ASSERT_NE (copy, nullptr);
    EXPECT_NE (copy->getUid(), cue.getUid());
    EXPECT_TRUE (copy->getPatch().isConnected (11, 1, 12, 0));
    copy->getPatch().clear();
    EXPECT_TRUE (cue.getPatch().isConnected (11, 0, 12, 1));

    // A stored mute is kept; a tree without the cue's own parts loads unmuting and empty.
    tree.setProperty (IDs::audioMute, true, nullptr);
    AudioRouteCue muting;
    muting.loadFromTree (tree, false);
    EXPECT_TRUE (muting.getAudioMute());
    EXPECT_EQ (muting.getPatch().getNumOutputPins(), 2);

    AudioRouteCue bare;
    bare.loadFromTree (juce::ValueTree ("QVCue"), false);
    EXPECT_FALSE (bare.getAudioMute());
    EXPECT_EQ (bare.getPatch().getNumOutputPins(), 0);
}
