// The MIDI mute page on a real rig: plug-ins, then chains, as rows; a click steps a
// row through mute, un-mute and untouched; "Mute All" and "Clear All"; rows follow the
// rig from one refresh to the next.

#include "cueui/CuePageTestRig.h"

#include "cues/CueRunning.h"
#include "cues/MidiMuteCue.h"
#include "cueui/MidiMuteCueEditor.h"

using namespace CuePageTestRig;

namespace
{
    // Both colours are opaque, so a row with an entry can't be confused with an untouched one,
    // whose background has alpha 0.
    const juce::Colour red (0xffff097a), green (0xff99eb3f);

    // Asks the page row by row, so comparing the result checks the order of the rows as well as
    // which processors have one.
    std::vector<juce::uint32> rowIds (MidiMuteCueEditor& page)
    {
        std::vector<juce::uint32> ids;

        for (int row = 0; row < page.getNumRows(); ++row)
            ids.push_back (page.getRowProcessor (row)->getId());

        return ids;
    }
}

TEST_F (PageTest, MidiMuteRowsArePluginsThenChainsAndAClickCyclesTheirEntry)
{
    PageRig rig;
#if ! CORVANE_HAVE_TEST_PLUGINS
    GTEST_SKIP() << "no test plug-ins";
#endif
    MidiMuteCue cue;
    MidiMuteCueEditor page (&cue, rig.dm.get());

    // A chain member and its chain are separate rows.
    EXPECT_EQ (rowIds (page), (std::vector<juce::uint32> { rig.solo->getId(), rig.member->getId(),
                                                           rig.keys->getId(), rig.pads->getId() }));
    for (int row = 0; row < page.getNumRows(); ++row)
        EXPECT_EQ (rowColour (page, row).getAlpha(), 0) << row;   // nothing behind an untouched row

    // The cue takes its ids as int while processors hand out uint32, hence the casts here and
    // below.
    const auto keys = (int) rig.keys->getId();

    struct Step { bool listed; bool muted; juce::Colour colour; };
    // Each click starts from the state the last one left, so the order of the steps matters. The
    // third click removes the entry instead of storing another value, so both queries are false.
    for (auto s : { Step { true, true, red }, Step { true, false, green }, Step { false, false, juce::Colours::transparentBlack } })
    {
        // Traces as 3, 2 and 0 for the three steps.
        SCOPED_TRACE (s.listed * 2 + s.muted);
        page.listBoxItemClicked (2, clickOn (page.getList()));
        EXPECT_EQ (cue.hasMuteState (keys), s.listed);
        EXPECT_EQ (cue.isMuted (keys), s.muted);
        EXPECT_EQ (rowColour (page, 2), s.colour);
    }

    EXPECT_FALSE (cue.hasMuteState ((int) rig.member->getId()));
}

TEST_F (PageTest, MuteAllThenClearAllLeavesNoEntries)
{
    PageRig rig;
    MidiMuteCue cue;
    // This entry has no row but still counts in getNumMuteStates(), which the total after "Mute
    // All" relies on.
    cue.setMuteState (424242, false, false);        // a processor that is gone: no row
    MidiMuteCueEditor page (&cue, rig.dm.get());
    EXPECT_EQ (page.getNumRows(), rig.plugins().getNumPlugins() + rig.chains().getNumChains());

    click (page.getMuteAllButton());
    for (int row = 0; row < page.getNumRows(); ++row)
    {
        SCOPED_TRACE (row);
        EXPECT_TRUE (cue.isMuted ((int) page.getRowProcessor (row)->getId()));
        EXPECT_EQ (rowColour (page, row), red);
    }
    // One entry for each row plus the stale one, which "Mute All" leaves in place.
    EXPECT_EQ (cue.getNumMuteStates(), page.getNumRows() + 1);

    click (page.getClearButton());
    // Zero means the entries are removed, the one without a row included. Un-mute entries would
    // still act when the cue runs.
    EXPECT_EQ (cue.getNumMuteStates(), 0);

    // Running it now changes nothing.
    rig.keys->setMidiMuted (true, false);
    // The two chains start in opposite states, so a cue that wrongly muted or un-muted both would
    // fail one of the checks.
    rig.pads->setMidiMuted (false, false);
    CueRunning::fireAndRun (cue, rig.dm.get());
    EXPECT_TRUE (rig.keys->isMidiMuted());
    EXPECT_FALSE (rig.pads->isMidiMuted());

    EXPECT_EQ (page.getClearButton().getButtonText(), "Clear All");
    EXPECT_EQ (page.getClearButton().getTooltip(), "Un-mute All");
    EXPECT_EQ (page.getMuteAllButton().getTooltip(), "Midi-Mute All Plugins");
    // The left edge is 511 and 511 + 86 = 597, three pixels short of 600.
    EXPECT_EQ (page.getMuteAllButton().getBounds(), juce::Rectangle<int> (600 - 89, 0, 86, 24));
}

TEST_F (PageTest, AProcessorAddedWhileThePageIsOpenGetsItsRowAtTheNextRefresh)
{
    PageRig rig;
    MidiMuteCue cue;
    MidiMuteCueEditor page (&cue, rig.dm.get());
    const int before = page.getNumRows();

    auto* drums = rig.chains().createChain ("Drums");
    cue.setMuteState ((int) drums->getId(), true, true);
    // The new row and its colour are checked after the pending messages have run.
    deliverMessages();

    EXPECT_EQ (page.getNumRows(), before + 1);
    EXPECT_EQ (page.getList().getModel(), &page);
    // Rows count from 0, so the old row count is the index of the new last row. A chain added last
    // lands there because chains follow the plug-ins.
    EXPECT_EQ (page.getRowProcessor (before), drums);
    EXPECT_EQ (rowColour (page, before), red);
}
