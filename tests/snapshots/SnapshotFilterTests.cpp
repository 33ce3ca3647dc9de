/*
 * Exercises SnapshotFilter through its public calls: exclusion flags, per-plug-in entries,
 * category states, owner callbacks, bulk recall, storage and copying. Each test builds its own
 * filters, so no state passes from one test to the next. Where callbacks matter, a CountingOwner
 * is attached first and its counter is zeroed after set-up edits, so that the count covers just
 * the call under test. Stored forms are checked by saving into an outer element, loading that into
 * another filter and comparing the two.
 */
#include <gtest/gtest.h>

#include "engine/Identifiers.h"
#include "snapshots/SnapshotFilter.h"

namespace
{
    // Keeps a count rather than a yes or no, so a test can tell one callback for a whole operation
    // from one per changed value.
    struct CountingOwner : public SnapshotFilter::Owner
    {
        void notifyFilterChanged() override  { ++changes; }
        int changes = 0;
    };

    // Looks only at the plug-in ids passed in, so an excluded id left out of the list goes
    // unnoticed. The flags need no list, as getAllFlags() supplies them.
    bool excludesAnything (const SnapshotFilter& f, std::initializer_list<juce::uint32> pluginIds)
    {
        for (auto& flag : SnapshotFilter::getAllFlags())
            if (f.isExcluded (flag))
                return true;

        for (auto id : pluginIds)
            if (f.isPluginExcluded (id))
                return true;

        return false;
    }
}

TEST (SnapshotFilter, AFreshFilterRecallsEverything)
{
    SnapshotFilter filter;
    // Pins the number of flags. The loops over getAllFlags() would silently follow a longer or
    // shorter list, so this is the check that notices a change in it.
    EXPECT_EQ (SnapshotFilter::getAllFlags().size(), 17);
    EXPECT_FALSE (excludesAnything (filter, { 0, 1, 42, 4294967295u }));
    EXPECT_TRUE (filter.getName().isEmpty());

    auto& tree = filter.getTree();
    EXPECT_TRUE (tree.hasType (IDs::SnapshotFilter));
    // The order of the children is fixed as well as their types: global flags at index 0, plug-in
    // entries at index 1.
    ASSERT_EQ (tree.getNumChildren(), 2);
    EXPECT_TRUE (tree.getChild (0).hasType (IDs::GlobalFilter));
    EXPECT_TRUE (tree.getChild (1).hasType (IDs::PluginFilter));
}

TEST (SnapshotFilter, SetsEachFlagAndPluginOnItsOwn)
{
    for (auto& flag : SnapshotFilter::getAllFlags())
    {
        SCOPED_TRACE (flag.toString().toStdString());
        // A new filter for each flag means that exactly one is set when the inner loop runs. If
        // two flags shared a stored property, setting one would also exclude the other and fail
        // here.
        SnapshotFilter filter;
        filter.setExcluded (flag, true);

        for (auto& other : SnapshotFilter::getAllFlags())
            EXPECT_EQ (filter.isExcluded (other), other == flag) << other.toString();

        filter.setExcluded (flag, false);
        EXPECT_FALSE (filter.isExcluded (flag));
    }

    SnapshotFilter filter;
    filter.setPluginExcluded (7, true);
    // The largest juce::uint32, 0xFFFFFFFF, reads as -1 once it passes through a signed 32-bit
    // int. An id such as 7 looks the same either way, so it takes this one to show that the
    // property name is built from the unsigned value.
    filter.setPluginExcluded (4294967295u, true);
    EXPECT_TRUE (filter.isPluginExcluded (7));
    EXPECT_TRUE (filter.isPluginExcluded (4294967295u));
    EXPECT_FALSE (filter.isPluginExcluded (8));
    EXPECT_TRUE ((bool) filter.getTree().getChildWithName (IDs::PluginFilter)["4294967295"]);   // never "-1"
    EXPECT_FALSE (filter.getTree().getChildWithName (IDs::PluginFilter).hasProperty ("-1"));
}

TEST (SnapshotFilter, ReportsCategoryStates)
{
    // The state is 0 when none of the category's flags is excluded, 1 when some but not all are,
    // and 2 when all are.
    struct Case { std::vector<juce::Identifier> set; juce::Identifier category; int state; };
    // Flags outside the category don't count: chainEffectType alone leaves signal chains at 0, and
    // next to chainOrder it gives 1, not 2. The MIDI category reaches 2 with its three flags, and
    // midiMute is not one of them. An unknown category gives 0 whatever is set.
    const Case cases[] = {
        { {},                                       SnapshotFilter::signalChainsCategory, 0 },
        { { IDs::chainSettings },                   SnapshotFilter::signalChainsCategory, 1 },
        { { IDs::chainSettings, IDs::chainOrder },  SnapshotFilter::signalChainsCategory, 2 },
        { { IDs::chainEffectType },                 SnapshotFilter::signalChainsCategory, 0 },
        { { IDs::chainOrder, IDs::chainEffectType }, SnapshotFilter::signalChainsCategory, 1 },
        { { IDs::midiFilter },                      SnapshotFilter::midiCategory, 1 },
        { { IDs::midiModifers, IDs::midiFilter, IDs::midiKeyZone }, SnapshotFilter::midiCategory, 2 },
        { { IDs::midiMute },                        SnapshotFilter::midiCategory, 0 },
        { { IDs::audioPatch },                      SnapshotFilter::routingCategory, 1 },
        { { IDs::audioPatch, IDs::midiPatch },      SnapshotFilter::routingCategory, 2 },
        { { IDs::audioPatch, IDs::midiPatch },      juce::Identifier ("Other"), 0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.category.toString().toStdString() + " with " + std::to_string (c.set.size()) + " set");
        SnapshotFilter filter;

        for (auto& f : c.set)
            filter.setExcluded (f, true);

        EXPECT_EQ (filter.getCategoryState (c.category), c.state);
    }
}

TEST (SnapshotFilter, SetsWholeCategoriesAndNotifiesItsOwner)
{
    CountingOwner owner;
    SnapshotFilter filter;
    filter.setOwner (&owner);

    filter.setCategory (SnapshotFilter::routingCategory, true);
    EXPECT_TRUE (filter.isExcluded (IDs::audioPatch));
    EXPECT_TRUE (filter.isExcluded (IDs::midiPatch));
    EXPECT_EQ (filter.getCategoryState (SnapshotFilter::routingCategory), 2);
    // The routing category covers two flags, audioPatch and midiPatch, so the count is 2 + 1 = 3.
    EXPECT_EQ (owner.changes, 3);   // one per flag, then once more

    filter.setCategory (SnapshotFilter::midiCategory, true);
    filter.setCategory (SnapshotFilter::midiCategory, false);
    EXPECT_EQ (filter.getCategoryState (SnapshotFilter::midiCategory), 0);

    // The MIDI category calls have notified too; clearing the count leaves one callback for each
    // of the two single edits below.
    owner.changes = 0;
    filter.setPluginExcluded (3, true);
    filter.setExcluded (IDs::tempoSync, true);
    EXPECT_EQ (owner.changes, 2);

    {
        // This owner is destroyed at the end of the block without being detached from the filter,
        // so the next edit has to notice that it is gone.
        CountingOwner shortLived;
        filter.setOwner (&shortLived);
    }

    filter.setExcluded (IDs::workspace, true);   // owner gone: stops notifying
    EXPECT_TRUE (filter.isExcluded (IDs::workspace));
}

TEST (SnapshotFilter, RecallsEverythingOrNothingForTheLoadedPlugins)
{
    SnapshotFilter filter;
    filter.setPluginExcluded (99, true);   // a plug-in that is not loaded now

    filter.recallNothing ({ 1, 2, 4294967295u });

    for (auto& flag : SnapshotFilter::getAllFlags())
        EXPECT_TRUE (filter.isExcluded (flag)) << flag.toString();

    EXPECT_TRUE (filter.isPluginExcluded (1));
    EXPECT_TRUE (filter.isPluginExcluded (4294967295u));
    EXPECT_FALSE (filter.isPluginExcluded (3));   // loaded later: no entry, so recalled

    // Flags are cleared outright, but plug-in entries only for the ids listed, here 1 and 2. The
    // entry for 4294967295 was made by recallNothing and the one for 99 by hand; neither id is
    // listed, so both survive.
    filter.recallEverything ({ 1, 2 });
    EXPECT_FALSE (excludesAnything (filter, { 1, 2 }));
    EXPECT_TRUE (filter.isPluginExcluded (4294967295u));   // not loaded now: keeps its entry
    EXPECT_TRUE (filter.isPluginExcluded (99));
}

TEST (SnapshotFilter, RoundTripsFlagsAndPluginEntriesThroughXmlAndBinary)
{
    SnapshotFilter filter;
    filter.setName ("Keep routing");
    filter.setExcluded (IDs::audioPatch, true);
    filter.setExcluded (IDs::midiModifers, true);
    filter.setExcluded (IDs::viewSet, true);
    // Explicit false values are stored beside the true ones, here and for plug-in 6, to check that
    // they don't come back as exclusions.
    filter.setExcluded (IDs::pluginGain, false);
    filter.setPluginExcluded (5, true);
    filter.setPluginExcluded (6, false);
    filter.setPluginExcluded (4294967295u, true);

    juce::ValueTree stored (IDs::GlobalSnapshotFilter);
    filter.saveToTree (stored);
    EXPECT_EQ (stored[IDs::name].toString(), "Keep routing");
    ASSERT_TRUE (stored.getChild (0).hasType (IDs::SnapshotFilter));

    // XML hands properties back as strings while the binary form keeps their types, so both have
    // to be loaded and give the same answers.
    auto viaXml = juce::ValueTree::fromXml (stored.toXmlString());
    juce::MemoryOutputStream out;
    stored.writeToStream (out);
    auto viaBinary = juce::ValueTree::readFromData (out.getData(), out.getDataSize());

    for (auto& source : { viaXml, viaBinary })
    {
        SnapshotFilter loaded;
        CountingOwner owner;
        // Attached before loading: however many values the load replaces, the owner hears of it
        // once.
        loaded.setOwner (&owner);
        loaded.loadFromTree (source);

        EXPECT_EQ (owner.changes, 1);
        EXPECT_EQ (loaded.getName(), "Keep routing");

        for (auto& flag : SnapshotFilter::getAllFlags())
            EXPECT_EQ (loaded.isExcluded (flag), filter.isExcluded (flag)) << flag.toString();

        EXPECT_TRUE (loaded.isPluginExcluded (5));
        EXPECT_FALSE (loaded.isPluginExcluded (6));
        EXPECT_TRUE (loaded.isPluginExcluded (4294967295u));
        EXPECT_TRUE (loaded.getTree().isEquivalentTo (filter.getTree()));
    }
}

TEST (SnapshotFilter, CopiesFlagsButKeepsItsNameAndOwner)
{
    SnapshotFilter source;
    source.setName ("Source");
    source.setExcluded (IDs::chainOrder, true);
    source.setPluginExcluded (12, true);

    SnapshotFilter target;
    CountingOwner owner;
    target.setName ("Target");
    target.setOwner (&owner);
    // Not set in the source, so it must be cleared by the copy: copyFrom replaces the target's
    // flags and doesn't merge the two sets.
    target.setExcluded (IDs::tempoSync, true);
    owner.changes = 0;

    target.copyFrom (source);
    EXPECT_EQ (owner.changes, 1);
    EXPECT_EQ (target.getName(), "Target");
    EXPECT_TRUE (target.isExcluded (IDs::chainOrder));
    EXPECT_FALSE (target.isExcluded (IDs::tempoSync));
    EXPECT_TRUE (target.isPluginExcluded (12));

    source.setExcluded (IDs::audioMute, true);   // a deep copy: later edits of the source stay there
    EXPECT_FALSE (target.isExcluded (IDs::audioMute));
}

TEST (SnapshotFilter, LoadsOddOrMissingStoredElementsSafely)
{
    SnapshotFilter filter;
    filter.setName ("Before");
    filter.setExcluded (IDs::workspace, true);

    filter.loadFromTree ({});   // invalid: nothing changes
    EXPECT_EQ (filter.getName(), "Before");
    EXPECT_TRUE (filter.isExcluded (IDs::workspace));

    juce::ValueTree nameless (IDs::GlobalSnapshotFilter);
    // Saving a default filter gives a complete element, so removing the name leaves that as the
    // only thing missing. The name then falls back to "Filter", while the stored flags still
    // replace the earlier workspace exclusion.
    SnapshotFilter().saveToTree (nameless);
    nameless.removeProperty (IDs::name, nullptr);
    filter.loadFromTree (nameless);
    EXPECT_EQ (filter.getName(), "Filter");
    EXPECT_FALSE (filter.isExcluded (IDs::workspace));

    // A stored element without its filter child recalls everything, and later edits
    // still take effect and are saved.
    juce::ValueTree childless (IDs::GlobalSnapshotFilter);
    childless.setProperty (IDs::name, "Empty", nullptr);
    filter.loadFromTree (childless);
    EXPECT_FALSE (excludesAnything (filter, { 1 }));
    filter.setExcluded (IDs::midiMute, true);
    filter.setPluginExcluded (1, true);
    EXPECT_TRUE (filter.isExcluded (IDs::midiMute));

    juce::ValueTree resaved (IDs::GlobalSnapshotFilter);
    filter.saveToTree (resaved);
    // Asking the edited filter alone would not show that its edits reach the saved element; a
    // second filter loaded from it does.
    SnapshotFilter reloaded;
    reloaded.loadFromTree (resaved);
    EXPECT_TRUE (reloaded.isExcluded (IDs::midiMute));
    EXPECT_TRUE (reloaded.isPluginExcluded (1));

    // A first child of another type is taken whatever it is called; missing lists are added.
    juce::ValueTree odd (IDs::GlobalSnapshotFilter);
    // Holds a GlobalFilter list but no PluginFilter one. The stored tempoSync must come through,
    // and the edit for plug-in 4 must find a list to go into.
    juce::ValueTree legacy ("OldFilter");
    juce::ValueTree global (IDs::GlobalFilter);
    global.setProperty (IDs::tempoSync, true, nullptr);
    legacy.addChild (global, -1, nullptr);
    odd.addChild (legacy, -1, nullptr);
    filter.loadFromTree (odd);
    EXPECT_TRUE (filter.isExcluded (IDs::tempoSync));
    filter.setPluginExcluded (4, true);
    EXPECT_TRUE (filter.isPluginExcluded (4));
}
