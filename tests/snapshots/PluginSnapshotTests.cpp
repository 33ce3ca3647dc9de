// Plug-in snapshots on the real test plug-ins: capture, recall and its refusals, the
// stored tree, fade steps and the ".snp2" file.

#include "snapshots/SnapshotTestPlugins.h"

#include "common/ScopedFileSizeLimit.h"

#include "engine/AppSettings.h"
#include "engine/Identifiers.h"
#include "engine/PluginSnapshot.h"

#if CORVANE_HAVE_TEST_PLUGINS

namespace
{
    using namespace SnapshotTestPlugins;

    /** Every test starts from a gain plug-in of the format under test. */
    class PluginSnapshotTest : public PluginFixture
    {
    protected:
        void SetUp() override
        {
            gain = makeGain();
            ASSERT_NE (gain, nullptr);
        }

        using Values = std::initializer_list<std::pair<int, float>>;

        // The program is set first because changing it may load that program's own values, which
        // would overwrite parameters set before.
        static void setState (PluginContainer& p, int program, Values values)
        {
            p.setCurrentProgram (program);

            for (auto [index, value] : values)
                setParameter (p, index, value);
        }

        // The tolerance covers float rounding on the way through the plug-in, and the trace names
        // the parameter that failed, since the check sits in a shared loop.
        static void expectParameters (PluginContainer& p, Values values)
        {
            for (auto [index, value] : values)
            {
                SCOPED_TRACE (index);
                EXPECT_NEAR (parameter (p, index), value, 1.0e-6f);
            }
        }

        std::unique_ptr<PluginContainer> gain;
    };

    // Asks the plug-in for its state directly, without any snapshot code, so it can serve as an
    // independent reference for the captured chunk.
    juce::MemoryBlock stateOf (PluginContainer& container)
    {
        juce::MemoryBlock block;
        container.getPlugin()->getStateInformation (block);
        return block;
    }

    // Gives the plain binary form of a tree, which the tests below use as the expected file
    // content and as raw material for damaged files.
    juce::MemoryBlock streamOf (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        return out.getMemoryBlock();
    }
}

TEST_P (PluginSnapshotTest, CapturesTypeChunkProgramAndEveryParameter)
{
    setState (*gain, 2, { { 0, 0.25f }, { 7, 0.9f }, { 8, 0.6f } });

    PluginSnapshot snapshot;
    // A snapshot that never captured anything has update time 0 and counts as compatible until it
    // is compared with a plug-in.
    EXPECT_EQ (snapshot.getUpdateTime(), 0);
    EXPECT_TRUE (snapshot.isCompatible());

    // Taken before the capture, so the update time can be equal to it within the same millisecond
    // but never earlier.
    const auto before = juce::Time::currentTimeMillis();
    EXPECT_TRUE (snapshot.updateFromPlugin (gain.get(), false));

    EXPECT_EQ (snapshot.getPluginTypeId(), gain->getPluginIdentifierString());
    EXPECT_FALSE (snapshot.getPluginTypeId().isEmpty());
    EXPECT_EQ (snapshot.getProgram(), 2);
    EXPECT_EQ (snapshot.getStateChunk(), stateOf (*gain));
    // Without this, two empty chunks would also pass the comparison above.
    EXPECT_GT (snapshot.getStateChunk().getSize(), 0u);
    EXPECT_GE (snapshot.getUpdateTime(), before);
    EXPECT_TRUE (snapshot.hasParameters());

    ASSERT_EQ (snapshot.getNumParameters(), numParameters (*gain));
    EXPECT_NEAR (snapshot.getParameterValue (0), 0.25, 1.0e-6);
    EXPECT_NEAR (snapshot.getParameterValue (7), 0.9, 1.0e-6);
    EXPECT_NEAR (snapshot.getParameterValue (8), 0.6, 1.0e-6);
    // An index past the stored values reads as 0.0, so callers get a number and no error.
    EXPECT_EQ (snapshot.getParameterValue (100000), 0.0);
}

TEST_P (PluginSnapshotTest, RecallBringsBackProgramChunkAndParameters)
{
    setState (*gain, 2, { { 0, 0.25f }, { 7, 0.9f }, { 8, 0.6f } });

    PluginSnapshot snapshot;
    snapshot.updateFromPlugin (gain.get(), false);

    // Moves the program and all three parameters away from the captured state, so nothing can look
    // recalled just because it was never changed.
    setState (*gain, 1, { { 0, 1.0f }, { 7, 0.1f }, { 8, 0.3f } });

    EXPECT_TRUE (snapshot.recallTo (gain.get(), true));
    EXPECT_EQ (gain->getPlugin()->getCurrentProgram(), 2);
    expectParameters (*gain, { { 0, 0.25f }, { 7, 0.9f }, { 8, 0.6f } });
}

TEST_P (PluginSnapshotTest, RecallIsRefusedOnIsolatedPluginsAndOnOtherTypes)
{
    std::unique_ptr<PluginContainer> otherGain, latency;
    ASSERT_NO_FATAL_FAILURE (makeOtherGainAndLatency (otherGain, latency));

    setParameter (*gain, 5, 0.9f);
    PluginSnapshot snapshot;
    snapshot.updateFromPlugin (gain.get(), false);

    // Isolated: nothing happens, not even on a plug-in of the right type.
    otherGain->setIsolated (true, false);
    // The plug-in has the right type, so isolation alone is the reason for the refusal. Parameter
    // 5 stays at 0.5 instead of taking the captured 0.9.
    EXPECT_FALSE (snapshot.recallTo (otherGain.get(), true));
    EXPECT_NEAR (parameter (*otherGain, 5), 0.5f, 1.0e-6f);

    // Another type: nothing happens, and the stored values stay as they were.
    const auto latencyBefore = parameter (*latency, 0);
    // A recall fits the stored values to the number of parameters of its plug-in. The count is
    // checked below because a refused recall must not do that with a plug-in of another type.
    EXPECT_FALSE (snapshot.recallTo (latency.get(), true));
    EXPECT_EQ (parameter (*latency, 0), latencyBefore);
    EXPECT_EQ (snapshot.getNumParameters(), numParameters (*gain));

    // Once out of isolate the same instance takes it.
    otherGain->setIsolated (false, false);
    // The refusals above left the snapshot whole, so it still delivers the captured 0.9.
    EXPECT_TRUE (snapshot.recallTo (otherGain.get(), true));
    EXPECT_NEAR (parameter (*otherGain, 5), 0.9f, 1.0e-6f);

    // The flag follows the plug-in compared last, so it can turn false and then true again on the
    // same snapshot.
    snapshot.updateCompatibility (latency.get());
    EXPECT_FALSE (snapshot.isCompatible());
    snapshot.updateCompatibility (otherGain.get());
    EXPECT_TRUE (snapshot.isCompatible());
}

TEST_P (PluginSnapshotTest, AnExcludedParameterAlsoKeepsProgramAndChunkOut)
{
    // Exclusions map a parameter index to a flag, and being listed is not enough: an entry with
    // false excludes nothing. The last member doubles as the expectation for parameter 3.
    struct Case { const char* name; PluginSnapshot::Exclusions exclusions; bool programLoaded; };

    for (const auto& c : { Case { "3 excluded", { { 3, true } }, false },
                           Case { "3 listed but not excluded", { { 3, false } }, true } })
    {
        SCOPED_TRACE (c.name);
        // A fresh instance keeps the program and values left by one case from showing up in the
        // next.
        auto fresh = makeGain();    // a new instance for each case
        ASSERT_NE (fresh, nullptr);
        setState (*fresh, 2, { { 3, 0.6f }, { 4, 0.6f }, { 7, 0.9f } });

        PluginSnapshot snapshot;
        snapshot.updateFromPlugin (fresh.get(), false);

        setState (*fresh, 1, { { 3, 0.1f }, { 4, 0.4f }, { 7, 0.2f } });

        EXPECT_TRUE (snapshot.recallTo (fresh.get(), true, &c.exclusions));
        // With 3 excluded, it stays at 0.1 while 4 and 7 go back to 0.6 and 0.9 one by one. The
        // chunk holds the whole state, parameter 3 included, so loading it would break the
        // exclusion. Without an active exclusion parameter 3 returns to 0.6.
        expectParameters (*fresh, { { 3, c.programLoaded ? 0.6f : 0.1f }, { 4, 0.6f }, { 7, 0.9f } });

        // JUCE's VST3 host reports program changes late; VST2 answers at once.
        if (! GetParam().isVst3)
        {
            EXPECT_EQ (fresh->getPlugin()->getCurrentProgram(), c.programLoaded ? 2 : 1);
        }
    }
}

TEST_P (PluginSnapshotTest, StoredValuesFollowAPluginThatNowHasMoreParameters)
{
    // A snapshot of the same type that knew only ten parameters.
    juce::ValueTree tree (IDs::PluginSnapshot);
    // The type id has to match the plug-in, or the recall would be refused before any value is
    // looked at. The tree has neither chunk nor program, so the result comes from the parameter
    // values alone.
    tree.setProperty (IDs::pluginTypeId, gain->getPluginIdentifierString(), nullptr);
    juce::ValueTree parameters (IDs::parameters);

    for (int i = 0; i < 10; ++i)
        parameters.setProperty ("P" + juce::String (i), 0.3, nullptr);

    tree.appendChild (parameters, nullptr);

    PluginSnapshot snapshot;
    snapshot.loadFromTree (tree, false);
    ASSERT_EQ (snapshot.getNumParameters(), 10);

    EXPECT_TRUE (snapshot.recallTo (gain.get(), false));
    // The recall itself extends the stored values from ten to the number the plug-in has.
    EXPECT_EQ (snapshot.getNumParameters(), numParameters (*gain));
    EXPECT_NEAR (parameter (*gain, 9), 0.3f, 1.0e-6f);
    // The added values are 0 and are sent to the plug-in as well: parameter 9 is the last one with
    // the stored 0.3, and 10 and 11 go to 0.
    EXPECT_EQ (parameter (*gain, 10), 0.0f);
    EXPECT_EQ (parameter (*gain, 11), 0.0f);
}

TEST_P (PluginSnapshotTest, StoredValuesAreFittedToAPluginThatNowHasFewerParameters)
{
    juce::ValueTree tree (IDs::PluginSnapshot);
    tree.setProperty (IDs::pluginTypeId, gain->getPluginIdentifierString(), nullptr);
    juce::ValueTree parameters (IDs::parameters);
    // Five more values than the plug-in has parameters, counted from the plug-in so the test holds
    // for any size.
    const auto count = numParameters (*gain) + 5;

    for (int i = 0; i < count; ++i)
        parameters.setProperty ("P" + juce::String (i), 0.4, nullptr);

    tree.appendChild (parameters, nullptr);

    PluginSnapshot snapshot;
    snapshot.loadFromTree (tree, false);
    ASSERT_EQ (snapshot.getNumParameters(), count);

    EXPECT_TRUE (snapshot.recallTo (gain.get(), false));
    // The surplus is dropped from the snapshot for good, not just skipped: a later save writes the
    // shorter set.
    EXPECT_EQ (snapshot.getNumParameters(), numParameters (*gain));
    EXPECT_EQ (snapshot.saveToTree().getChildWithName (IDs::parameters).getNumProperties(), numParameters (*gain));
    // The last real parameter still gets its value, so the cut does not take one too many.
    EXPECT_NEAR (parameter (*gain, numParameters (*gain) - 1), 0.4f, 1.0e-6f);
}

TEST_P (PluginSnapshotTest, ReadingATreeGrowsTheValuesHeldAndNeverShrinksThem)
{
    setState (*gain, 0, { { 0, 0.1f }, { 1, 0.2f }, { 2, 0.3f }, { 3, 0.4f } });
    PluginSnapshot snapshot;
    snapshot.updateFromPlugin (gain.get(), false);
    const auto captured = snapshot.getNumParameters();
    // The checks below read the values 0 to 3, so at least four have to be captured.
    ASSERT_GT (captured, 3);

    // A shorter element sets its own values and keeps the rest.
    juce::ValueTree tree (IDs::PluginSnapshot);
    tree.setProperty (IDs::pluginTypeId, gain->getPluginIdentifierString(), nullptr);
    juce::ValueTree parameters (IDs::parameters);
    parameters.setProperty ("P0", 0.9, nullptr);
    parameters.setProperty ("P1", 0.8, nullptr);
    tree.appendChild (parameters, nullptr);

    // Loads onto a snapshot that already holds values. P0 and P1 are replaced by 0.9 and 0.8,
    // while 2 and 3 keep the captured 0.3 and 0.4 and the count stays the same.
    snapshot.loadFromTree (tree, false);
    EXPECT_TRUE (snapshot.hasParameters());
    ASSERT_EQ (snapshot.getNumParameters(), captured);
    EXPECT_NEAR (snapshot.getParameterValue (0), 0.9, 1.0e-6);
    EXPECT_NEAR (snapshot.getParameterValue (1), 0.8, 1.0e-6);
    EXPECT_NEAR (snapshot.getParameterValue (2), 0.3, 1.0e-6);
    EXPECT_NEAR (snapshot.getParameterValue (3), 0.4, 1.0e-6);

    // A longer one grows them.
    for (int i = 0; i < captured + 3; ++i)
        parameters.setProperty ("P" + juce::String (i), 0.5, nullptr);

    // A ValueTree is a handle to shared data, so the properties added through "parameters" are
    // already in the tree. It now has three values more than the snapshot, which grows to take
    // them.
    snapshot.loadFromTree (tree, false);
    EXPECT_EQ (snapshot.getNumParameters(), captured + 3);
}

TEST_P (PluginSnapshotTest, TreeReadsBackWhatWasCapturedAndTheIdOnlyWhenAsked)
{
    // A program other than 0 shows that the number was really read back and is not just a default.
    gain->setCurrentProgram (3);

    PluginSnapshot original;
    original.setName ("Verse");
    original.updateFromPlugin (gain.get(), false);
    const auto tree = original.saveToTree();

    EXPECT_EQ (tree.getType(), IDs::PluginSnapshot);
    // These check the stored types: 64-bit integers for the id and the time, and raw binary for
    // the chunk instead of text. A change here would change the file format too.
    EXPECT_TRUE (tree[IDs::uId].isInt64());
    EXPECT_TRUE (tree[IDs::updateTime].isInt64());
    EXPECT_TRUE (tree[IDs::chunkData].isBinaryData());
    EXPECT_EQ (tree.getChildWithName (IDs::parameters).getNumProperties(), numParameters (*gain));

    for (bool readId : { false, true })
    {
        SCOPED_TRACE (readId);
        PluginSnapshot copy;
        // Noted before loading, since a new snapshot already has an id and must keep it when the
        // stored one is not wanted.
        const auto ownId = copy.getId();
        copy.loadFromTree (tree, readId);

        EXPECT_EQ (copy.getName(), "Verse");
        EXPECT_EQ (copy.getUpdateTime(), original.getUpdateTime());
        EXPECT_EQ (copy.getPluginTypeId(), original.getPluginTypeId());
        EXPECT_EQ (copy.getProgram(), 3);
        EXPECT_EQ (copy.getStateChunk(), original.getStateChunk());
        ASSERT_EQ (copy.getNumParameters(), original.getNumParameters());

        for (int i = 0; i < copy.getNumParameters(); ++i)
            ASSERT_FLOAT_EQ ((float) copy.getParameterValue (i), (float) original.getParameterValue (i)) << i;

        // The id is the one part that depends on the flag. The other fields are read the same way
        // in both rounds.
        EXPECT_EQ (copy.getId(), readId ? original.getId() : ownId);
    }

    // Other trees change nothing.
    PluginSnapshot untouched;
    // A tree of another type and an invalid tree are ignored without an error, so the name set
    // here has to survive both.
    untouched.setName ("Keep");
    untouched.loadFromTree (juce::ValueTree ("PluginSnapshotList"), true);
    untouched.loadFromTree (juce::ValueTree(), true);
    EXPECT_EQ (untouched.getName(), "Keep");
}

TEST_P (PluginSnapshotTest, ATreeWithoutParametersSetsNoneAndStaysSo)
{
    setParameter (*gain, 2, 0.8f);

    juce::ValueTree tree (IDs::PluginSnapshot);
    tree.setProperty (IDs::pluginTypeId, gain->getPluginIdentifierString(), nullptr);
    // The element is there but empty. That differs from a short one: missing values are not filled
    // up with 0 here.
    tree.appendChild (juce::ValueTree (IDs::parameters), nullptr);

    PluginSnapshot snapshot;
    snapshot.loadFromTree (tree, false);
    EXPECT_FALSE (snapshot.hasParameters());
    // The recall succeeds but sends no values, so the parameter keeps its 0.8. With ten stored
    // values instead of none, those past the tenth would have gone to 0.
    EXPECT_TRUE (snapshot.recallTo (gain.get(), false));
    EXPECT_NEAR (parameter (*gain, 2), 0.8f, 1.0e-6f);

    PluginSnapshot again;
    again.loadFromTree (snapshot.saveToTree(), false);
    EXPECT_FALSE (again.hasParameters());
    // Checked after the recall, which must not have extended the empty set to the plug-in's
    // parameters. Otherwise the next recall would set them to 0.
    EXPECT_EQ (snapshot.saveToTree().getChildWithName (IDs::parameters).getNumProperties(), 0);
}

TEST_P (PluginSnapshotTest, FadeStepsStopAtTheStoredValue)
{
    setParameter (*gain, 1, 0.5f);
    setParameter (*gain, 2, 0.5f);
    setParameter (*gain, 3, 0.5f);

    PluginSnapshot snapshot;
    snapshot.updateFromPlugin (gain.get(), false);

    setParameter (*gain, 1, 0.4f);               // below: steps up
    setParameter (*gain, 2, 0.9f);               // above: steps down
    setParameter (*gain, 3, 0.1f);               // excluded

    // Both arrays are indexed by parameter, so parameter 0 needs an entry even though its step is
    // 0.
    const juce::Array<float> starts { parameter (*gain, 0), 0.4f, 0.9f, 0.1f };
    const juce::Array<float> steps { 0.0f, 0.25f, -0.25f, 0.25f };
    const PluginSnapshot::Exclusions exclusions { { 3, true } };

    snapshot.stepParametersTowards (gain.get(), starts, steps, 1, 10, &exclusions);
    // Parameter 1 would reach 0.4 + 0.25 = 0.65 and stops at the stored 0.5. Parameter 2 goes to
    // 0.9 - 0.25 = 0.65 and is still on its way. Parameter 3 has a step as well, but its exclusion
    // keeps it at 0.1.
    expectParameters (*gain, { { 1, 0.5f }, { 2, 0.65f }, { 3, 0.1f } });

    snapshot.stepParametersTowards (gain.get(), starts, steps, 2, 10, &exclusions);
    // Two steps down from 0.9 would give 0.4, below the target, so parameter 2 stops at 0.5.
    // Parameter 1 stays where it arrived.
    expectParameters (*gain, { { 1, 0.5f }, { 2, 0.5f } });
}

// Step k lands k steps from where the fade started, whatever the parameter reads now,
// and the last planned step lands on the stored value even when the steps fall short.
TEST_P (PluginSnapshotTest, FadeStepsCountFromTheStartAndTheLastLandsOnTheStoredValue)
{
    setParameter (*gain, 1, 0.5f);

    PluginSnapshot snapshot;
    snapshot.updateFromPlugin (gain.get(), false);

    juce::Array<float> starts, steps;

    // Fills the entries for parameters 0 and 1 with a step of 0, and the one under test is then
    // replaced. Set needs an existing entry at that index to replace it.
    for (int i = 0; i < 2; ++i)
    {
        starts.add (parameter (*gain, i));
        steps.add (0.0f);
    }

    starts.set (1, 0.9f);
    steps.set (1, -0.09f);                       // four of them fall short of 0.5
    setParameter (*gain, 1, 0.9f);

    snapshot.stepParametersTowards (gain.get(), starts, steps, 1, 4);
    expectParameters (*gain, { { 1, 0.81f } });

    setParameter (*gain, 1, 0.2f);               // moved meanwhile: the fade goes on from its start
    snapshot.stepParametersTowards (gain.get(), starts, steps, 3, 4);
    // Three steps from the start give 0.9 - 0.27 = 0.63. Counting from the present 0.2 would have
    // given a different value.
    expectParameters (*gain, { { 1, 0.63f } });

    snapshot.stepParametersTowards (gain.get(), starts, steps, 4, 4);
    // Four steps reach just 0.9 - 0.36 = 0.54. Because step 4 is the last of 4, the stored 0.5 is
    // set directly, so a fade does not end beside its target.
    expectParameters (*gain, { { 1, 0.5f } });
}

TEST_P (PluginSnapshotTest, FadeStepsTakeParametersPastTheStoredValuesTowardsZero)
{
    // Values for parameters 0 to 3 only; one stored value is damaged.
    juce::ValueTree tree (IDs::PluginSnapshot);
    tree.setProperty (IDs::pluginTypeId, gain->getPluginIdentifierString(), nullptr);
    juce::ValueTree parameters (IDs::parameters);

    for (int i = 0; i < 4; ++i)
        parameters.setProperty ("P" + juce::String (i), 0.5, nullptr);

    // Text in place of a number. JUCE would convert it to 0, so reading it without a check would
    // make 0 the target of parameter 2.
    parameters.setProperty ("P2", "damaged", nullptr);
    tree.appendChild (parameters, nullptr);

    PluginSnapshot snapshot;
    snapshot.loadFromTree (tree, false);

    for (auto index : { 1, 2, 10 })
        setParameter (*gain, index, 0.3f);

    juce::Array<float> starts, steps;

    // Eleven entries, so the arrays reach parameter 10, for which the snapshot holds no value.
    for (int i = 0; i < 11; ++i)
    {
        starts.add (parameter (*gain, i));
        steps.add (-0.2f);
    }

    steps.set (1, 0.1f);
    snapshot.stepParametersTowards (gain.get(), starts, steps, 1, 10);
    // Parameter 1 rises to 0.4. Parameter 2 has a step of -0.2 but stays at 0.3, because its
    // damaged value gives no target. Parameter 10 counts as stored with 0 and falls to 0.1.
    expectParameters (*gain, { { 1, 0.4f }, { 2, 0.3f }, { 10, 0.1f } });

    snapshot.stepParametersTowards (gain.get(), starts, steps, 2, 10);
    // Parameter 10 would reach 0.3 - 0.4 = -0.1 and stops at 0, the same limit as for a stored
    // target.
    expectParameters (*gain, { { 1, 0.5f }, { 2, 0.3f }, { 10, 0.0f } });
}

TEST_P (PluginSnapshotTest, AskedUpdateFollowsTheConfirmSetting)
{
    auto& settings = AppSettings::get();
    // The settings are shared by the whole process. Noting whether the key existed, and not just
    // its value, lets the end of the test restore a missing key as missing.
    const auto hadKey = settings.containsKey (IDs::PluginSnapshotConfirm);
    const auto oldValue = settings.getValue (IDs::PluginSnapshotConfirm);
    settings.removeValue (IDs::PluginSnapshotConfirm);

    PluginSnapshot snapshot;
    snapshot.setName ("Chorus");
    RecordingPrompts prompts;

    // Never stored: asked, and a No changes nothing.
    prompts.answers.add (false);
    // With the key absent the question is asked, so asking is the default. The empty type id below
    // shows that the No came before anything was captured.
    EXPECT_FALSE (snapshot.updateFromPlugin (gain.get(), true, &prompts));
    EXPECT_TRUE (snapshot.getPluginTypeId().isEmpty());
    EXPECT_EQ (prompts.asked, juce::StringArray ("Update Snapshot: Do you want to update Chorus?"));

    // Switched off: no question.
    settings.setValue (IDs::PluginSnapshotConfirm, false);
    EXPECT_TRUE (snapshot.updateFromPlugin (gain.get(), true, &prompts));
    // Still the one question from before, so the second update went through without asking.
    EXPECT_EQ (prompts.asked.size(), 1);
    EXPECT_EQ (snapshot.getPluginTypeId(), gain->getPluginIdentifierString());

    // The checks above use EXPECT, which goes on after a failure, so this restore is reached. An
    // ASSERT placed before it could leave the setting changed for later tests.
    if (hadKey)
        settings.setValue (IDs::PluginSnapshotConfirm, oldValue);
    else
        settings.removeValue (IDs::PluginSnapshotConfirm);
}

TEST_P (PluginSnapshotTest, CopyKeepsItsOwnIdOnlyWhenAsked)
{
    PluginSnapshot source;
    source.setName ("Source");
    source.updateFromPlugin (gain.get(), false);
    // Saves the snapshot, changes the id in the saved tree and reads it back with its id. That
    // gives the source a known id, 555, that the copies can be checked against.
    source.loadFromTree ([&] { auto t = source.saveToTree(); t.setProperty (IDs::uId, 555, nullptr); return t; }(), true);

    PluginSnapshot kept, taken;
    const auto keptId = kept.getId();
    // The flag means keeping the target's own id: true leaves it alone, and false takes over the
    // source's. The rest of the content is copied either way.
    kept.copyFrom (source, true);
    taken.copyFrom (source, false);

    EXPECT_EQ (kept.getId(), keptId);
    EXPECT_EQ (taken.getId(), 555);
    EXPECT_TRUE (kept.saveToTree().getChildWithName (IDs::parameters)
                     .isEquivalentTo (source.saveToTree().getChildWithName (IDs::parameters)));
    EXPECT_EQ (kept.getStateChunk(), source.getStateChunk());
    EXPECT_EQ (kept.getName(), "Source");
}

TEST_P (PluginSnapshotTest, FileIsExactlyTheBinaryTreeStreamAndReadsBack)
{
    setParameter (*gain, 4, 0.7f);

    PluginSnapshot snapshot;
    snapshot.setName ("On Disk");
    snapshot.updateFromPlugin (gain.get(), false);

    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto file = folder.getFile().getChildFile ("one.snp2");

    // An older file of that name is replaced.
    ASSERT_TRUE (file.replaceWithText ("old contents"));
    // The old text must disappear completely, which the comparison of the bytes below confirms.
    ASSERT_TRUE (snapshot.saveToFile (file).wasOk());

    juce::MemoryBlock written;
    ASSERT_TRUE (file.loadFileAsData (written));
    // The file has no header or checksum around the stream. Anything added to it would show here
    // as a difference.
    EXPECT_EQ (written, streamOf (snapshot.saveToTree()));
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);   // no temporary left

    PluginSnapshot loaded;
    ASSERT_TRUE (loaded.loadFromFile (file).wasOk());
    EXPECT_TRUE (loaded.saveToTree().isEquivalentTo (snapshot.saveToTree()));
    // Reading from a file takes the stored id along, without a flag to ask for it.
    EXPECT_EQ (loaded.getId(), snapshot.getId());
}

TEST_P (PluginSnapshotTest, AFileReadsBackAsItWasSavedWhateverElseItsParametersHold)
{
    setParameter (*gain, 2, 0.3f);
    PluginSnapshot captured;
    captured.setName ("Captured");
    captured.updateFromPlugin (gain.get(), false);
    const auto count = numParameters (*gain);
    ASSERT_GT (count, 3);

    // The extra names look like parameters in different degrees: none of them is a P followed by a
    // number the reader accepts. The last one uses the limit itself as its index.
    struct Case { const char* what; juce::StringArray others; };
    const std::vector<Case> cases {
        { "as the program saves it", {} },
        { "with three properties that are not parameters", { "Version", "P", "Px7" } },
        { "with one that names no parameter of the plug-in", { "P" + juce::String (PluginSnapshot::maxParameters) } },
    };

    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto tree = captured.saveToTree();
        // Shares its data with the tree, so properties added here are part of what gets written
        // below.
        auto parameters = tree.getChildWithName (IDs::parameters);

        for (const auto& name : c.others)
            parameters.setProperty (name, 0.5, nullptr);

        // Makes sure the extra names really were added, since one that replaced an existing
        // parameter would make the case pointless.
        ASSERT_EQ (parameters.getNumProperties(), count + c.others.size());
        const auto file = folder.getFile().getChildFile ("other.snp2");
        {
            // JUCE opens an existing file for appending, and the cases share one file name. Going
            // back to the start and truncating removes the bytes of the previous case. The block
            // around it closes the stream before the file is read.
            juce::FileOutputStream out (file);
            out.setPosition (0);
            out.truncate();
            tree.writeToStream (out);
        }

        // Read, saved and read again: the same snapshot each time.
        PluginSnapshot loaded;
        ASSERT_TRUE (loaded.loadFromFile (file).wasOk());
        EXPECT_EQ (loaded.getNumParameters(), count);
        // Equal to the tree without the extras, so the other names were dropped on reading and did
        // not add to the count.
        EXPECT_TRUE (loaded.saveToTree().isEquivalentTo (captured.saveToTree()));

        const auto again = folder.getFile().getChildFile ("again.snp2");
        // Saves what was read, to show that the loss of the extra names happens once and the
        // content is stable from then on.
        ASSERT_TRUE (loaded.saveToFile (again).wasOk());
        PluginSnapshot reloaded;
        ASSERT_TRUE (reloaded.loadFromFile (again).wasOk());
        EXPECT_EQ (reloaded.getNumParameters(), loaded.getNumParameters());
        EXPECT_TRUE (reloaded.saveToTree().isEquivalentTo (loaded.saveToTree()));

        // Exact comparison, without a tolerance: the values are stored as doubles and must not
        // drift over two trips through a file.
        for (int i = 0; i < count; ++i)
            ASSERT_EQ (reloaded.getParameterValue (i), captured.getParameterValue (i)) << i;
    }
}

TEST_P (PluginSnapshotTest, AFailedWriteIsReportedAndKeepsTheOldFile)
{
    PluginSnapshot snapshot;
    snapshot.updateFromPlugin (gain.get(), false);
    // The stream has to be clearly larger than the limit of 1024 bytes below, or the write would
    // simply succeed.
    ASSERT_GT (streamOf (snapshot.saveToTree()).getSize(), 4096u);

    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto file = folder.getFile().getChildFile ("kept.snp2");
    ASSERT_TRUE (file.replaceWithText ("the old snapshot"));

    // Declared outside the block so the limit is lifted again before the checks read the file and
    // the folder.
    juce::Result result = juce::Result::ok();
    {
        ScopedFileSizeLimit limit (1024);        // the disk fills up part way
        result = snapshot.saveToFile (file);
    }

    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("kept.snp2")) << result.getErrorMessage();
    // The old content is complete, so the file was not opened for writing until the new data was
    // known to be good. The count below shows that the partly written data was removed.
    EXPECT_EQ (file.loadFileAsString(), "the old snapshot");
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // A folder that does not exist.
    const auto nowhere = folder.getFile().getChildFile ("missing/deeper/x.snp2");
    // The missing folders are not created on the way, so the save fails and there is nothing at
    // that path afterwards.
    EXPECT_TRUE (snapshot.saveToFile (nowhere).failed());
    EXPECT_FALSE (nowhere.exists());
}

TEST_P (PluginSnapshotTest, EmptyTruncatedAndForeignFilesAreRefusedAndChangeNothing)
{
    PluginSnapshot good;
    good.setName ("Good");
    good.updateFromPlugin (gain.get(), false);
    const auto stream = streamOf (good.saveToTree());

    juce::MemoryOutputStream xml;
    xml << "<?xml version=\"1.0\"?><PluginSnapshot name=\"x\"/>";
    const auto otherTree = streamOf (juce::ValueTree ("GlobalSnapshot").setProperty ("name", "x", nullptr));
    juce::MemoryBlock trailing (stream);
    // The tree in front is complete and readable, so this case is refused only if the reader
    // checks that the stream ends where the tree does.
    trailing.append ("extra", 5);

    // The flag tells a missing file from an empty one, as both have no data.
    struct Case { const char* name; juce::MemoryBlock data; bool createFile; };
    // A tree stream starts with its type name and a closing zero byte. "PluginSnapshot" has 14
    // characters, so 15 bytes hold the name and nothing after it. The cuts from there to the last
    // byte test different depths, and the other tree is well formed but of the wrong type.
    const std::vector<Case> cases {
        { "missing file", {}, false },
        { "empty", {}, true },
        { "cut after the type name", juce::MemoryBlock (stream.getData(), 15), true },
        { "cut in the middle", juce::MemoryBlock (stream.getData(), stream.getSize() / 2), true },
        { "last byte missing", juce::MemoryBlock (stream.getData(), stream.getSize() - 1), true },
        { "bytes after the tree", trailing, true },
        { "XML text", xml.getMemoryBlock(), true },
        { "another tree", otherTree, true },
        { "random bytes", juce::MemoryBlock ("\x07\xff\x13\x00\x42\x99", 6), true },
    };

    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getFile().getChildFile ("bad.snp2");
        // Removes the file of the previous case, so a case that creates none really finds none.
        file.deleteFile();

        if (c.createFile)
        {
            ASSERT_TRUE (file.replaceWithData (c.data.getData(), c.data.getSize()));
        }

        PluginSnapshot target;
        target.setName ("Untouched");
        // The target holds real values, a chunk and a name, so even a partly applied read would
        // show up in the comparison.
        target.updateFromPlugin (gain.get(), false);
        const auto before = target.saveToTree();

        const auto result = target.loadFromFile (file);
        EXPECT_TRUE (result.failed());
        // The message has to name the file, because the list passes such errors on to the user.
        EXPECT_TRUE (result.getErrorMessage().contains ("bad.snp2")) << result.getErrorMessage();
        // Compares the whole saved tree, id and update time included, so a failed load must leave
        // no trace in any stored field.
        EXPECT_TRUE (target.saveToTree().isEquivalentTo (before));
    }
}

// Runs each test for both formats. The case that depends on how a format reports its program looks
// at the parameter to tell them apart.
INSTANTIATE_TEST_SUITE_P (Formats, PluginSnapshotTest, ::testing::Values (vst3, vst2), formatName);

#endif
