// Plug-in boxes dragged within a chain and between chain rows, on real chains of our
// test gain plug-in, and the locks a move between chains takes.

#include "views/ChainViewTestRig.h"

#include "views/ChainPlugBox.h"
#include "views/ChainUiComp.h"

#include <thread>

using namespace ChainViewTestRig;

#if CORVANE_HAVE_TEST_PLUGINS
namespace
{
    using Details = juce::DragAndDropTarget::SourceDetails;

    // The position is read in the coordinates of the component that gets the drop. Drops on a box
    // leave it at the default; drops on a row pass a point in that row.
    Details dragOf (ChainPlugBox& box, juce::Point<int> at = {})
    {
        return Details (juce::var (ChainUiComp::dragDescription), &box, at);
    }

    // Sets JUCE's global modifier state, which the drop code reads to choose between move and
    // copy. The destructor clears it to no modifiers instead of restoring the previous value, so
    // scopes must not be nested.
    struct ScopedModifiers
    {
        explicit ScopedModifiers (juce::ModifierKeys mods)  { juce::ModifierKeys::currentModifiers = mods; }
        ~ScopedModifiers()                                  { juce::ModifierKeys::currentModifiers = {}; }
    };

    /** Whether another thread could take the lock now. */
    bool isFreeForOthers (juce::CriticalSection& lock)
    {
        bool free = false;
        // A juce::CriticalSection is re-entrant: tryEnter on the calling thread would succeed even
        // while that thread holds the lock. A second thread gives the true answer. tryEnter never
        // waits, so the join cannot deadlock, and the join also makes the plain bool readable
        // afterwards.
        std::thread other ([&]
        {
            if (lock.tryEnter())
            {
                free = true;
                lock.exit();
            }
        });
        other.join();
        return free;
    }

    /** Two chain rows side by side, as the chain view builds them. */
    struct Rows
    {
        explicit Rows (Rig& r)
            : rig (r), ui (r.dm),
              first (*r.dm, *ui.getPluginWindowManager()),
              second (*r.dm, *ui.getPluginWindowManager())
        {
            first.setBounds (0, 0, 1200, 115);
            second.setBounds (0, 119, 1200, 115);
        }

        // Either chain may be null, which detaches the row. The tests do this before they remove a
        // chain, so that no row still shows it.
        void show (ProcessorChain* a, ProcessorChain* b)
        {
            first.setProcessor (a);
            second.setProcessor (b);
        }

        // The index must be that of an existing box, since the pointer is dereferenced unchecked.
        ChainPlugBox& box (ChainUiComp& row, int index)   { return *row.getPluginArea().getBox (index); }

        Rig& rig;
        // Must stay declared before the two rows: their constructors take its plug-in window
        // manager, and members are built in declaration order and destroyed in reverse.
        UiComponent ui;
        ChainUiComp first, second;
    };
}

TEST_F (ChainViewTest, ABoxDroppedOnAnotherBoxOfItsChainTakesItsPlace)
{
    Rig rig;
    Rows rows (rig);

    // In the expected names "+" stands for the copy. copyIndex is where the copy ends up, or -1
    // for a move.
    struct Case { int from; int onto; bool copy; const char* result; int copyIndex; };

    // A move leaves the dragged plug-in at the index the target had: A (0) onto C (2) gives B C A.
    // A copy goes in at that index and pushes the target right: A copied onto C gives A B + C.
    const Case cases[] =
    {
        { 0, 2, false, "B C A", -1 },
        { 2, 0, false, "C A B", -1 },
        { 1, 0, false, "B A C", -1 },
        { 0, 2, true,  "A B + C", 2 },
        { 2, 0, true,  "+ A B C", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " onto " + juce::String (c.onto) + (c.copy ? " copy" : ""));
        // Each case starts from a fresh A B C, because the drop before it has changed the order.
        auto* chain = rig.chainOf ("Row", "ABC");
        ASSERT_EQ (chain->getNumProcessors(), 3);
        rows.show (chain, nullptr);
        // Taken before the drop, so that the original can be told from its copy afterwards.
        auto* dragged = chain->getProcessor (c.from);

        auto& target = rows.box (rows.first, c.onto);
        auto details = dragOf (rows.box (rows.first, c.from));
        EXPECT_TRUE (target.isInterestedInDragSource (details));
        // A box refuses itself as a drop target.
        EXPECT_FALSE (rows.box (rows.first, c.from).isInterestedInDragSource (details));

        {
            ScopedModifiers mods (c.copy ? juce::ModifierKeys::ctrlModifier : 0);
            target.itemDropped (details);
        }

        EXPECT_EQ (namesOf (*chain), c.result);

        if (c.copy)
        {
            EXPECT_NE (chain->getProcessor (c.copyIndex), dragged);
            // The original shifts by one only if the copy went in at or before it: from 0 with the
            // copy at 2 it stays at 0, from 2 with the copy at 0 it is now at 3.
            EXPECT_EQ (chain->indexOfProcessor (dragged), c.from < c.copyIndex ? c.from : c.from + 1);
        }

        // The strip follows at once.
        EXPECT_EQ (rows.first.getPluginArea().getNumBoxes(), chain->getNumProcessors());
        rows.show (nullptr, nullptr);
        rig.chains().removeChain (chain, false);
    }
}

TEST_F (ChainViewTest, BoxesDroppedOnRowsMoveOrCopyBetweenChains)
{
    Rig rig;
    Rows rows (rig);

    struct Case
    {
        const char* what;
        bool fromSecond;       // the dragged box is in the second chain (else the first)
        bool ontoFirstRow;     // dropped on the first chain's row (else the second's)
        int x;                 // in the target row's coordinates
        juce::ModifierKeys::Flags mods;
        const char* first;
        const char* second;
    };

    // The first chain holds A B C, the second X Y; the dragged box is always the first one.
    const Case cases[] =
    {
        { "head box of the other row appends",           false, false, 50,  juce::ModifierKeys::noModifiers,  "B C",   "X Y A" },
        { "head box, Alt copies to the end",             false, false, 50,  juce::ModifierKeys::altModifier,  "A B C", "X Y +" },
        { "head box, Ctrl copies to the end",            false, false, 100, juce::ModifierKeys::ctrlModifier, "A B C", "X Y +" },
        { "first gap of the strip",                      false, false, 140, juce::ModifierKeys::noModifiers,  "B C",   "A X Y" },
        { "gap between X and Y",                         false, false, 134 + 206 - 10, juce::ModifierKeys::noModifiers, "B C", "X A Y" },
        { "right of the last box appends",               false, false, 1100, juce::ModifierKeys::noModifiers, "B C",   "X Y A" },
        { "from the second chain into the first",        true,  true,  134 + 391 - 10, juce::ModifierKeys::noModifiers, "A B X C", "Y" },
        { "own row without a modifier: nothing",         false, true,  1100, juce::ModifierKeys::noModifiers, "A B C", "X Y" },
        { "own row with Ctrl: a copy at the gap",        false, true,  134 + 391 - 10, juce::ModifierKeys::ctrlModifier, "A B + C", "X Y" },
        { "own head box with Alt: a copy at the end",    false, true,  50,  juce::ModifierKeys::altModifier,  "A B C +", "X Y" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto* a = rig.chainOf ("First", "ABC");
        auto* b = rig.chainOf ("Second", "XY");
        rows.show (a, b);

        auto& sourceRow = c.fromSecond ? rows.second : rows.first;
        auto& targetRow = c.ontoFirstRow ? rows.first : rows.second;
        auto* sourceChain = c.fromSecond ? b : a;
        auto* dragged = sourceChain->getProcessor (0);
        const auto details = dragOf (rows.box (sourceRow, 0), { c.x, 60 });

        // This holds for the dragged box's own row without a modifier too. That such a drop
        // changes nothing is decided in itemDropped, not here.
        EXPECT_TRUE (targetRow.isInterestedInDragSource (details));

        {
            ScopedModifiers mods (c.mods);
            targetRow.itemDropped (details);
        }

        EXPECT_EQ (namesOf (*a), c.first);
        EXPECT_EQ (namesOf (*b), c.second);

        // A moved plug-in is the same object, now a member of the other chain.
        if (c.mods == juce::ModifierKeys::noModifiers && c.fromSecond == c.ontoFirstRow)
        {
            // The two flags are equal exactly when source and target rows differ: both false is
            // first to second, both true is second to first.
            auto* other = c.fromSecond ? a : b;
            EXPECT_GE (other->indexOfProcessor (dragged), 0);
            // The plug-in's own link to its chain has to follow the move, not just the chain's
            // list.
            EXPECT_EQ (dynamic_cast<PluginContainer*> (dragged)->getParentChain(), other);
        }

        // Both strips are checked, as a move takes a box from one and adds one to the other.
        EXPECT_EQ (rows.first.getPluginArea().getNumBoxes(), a->getNumProcessors());
        EXPECT_EQ (rows.second.getPluginArea().getNumBoxes(), b->getNumProcessors());
        rows.show (nullptr, nullptr);
        rig.chains().removeChain (a, false);
        rig.chains().removeChain (b, false);
    }

    // A box of another chain dropped on a box changes nothing; other drags are ignored.
    auto* a = rig.chainOf ("First", "AB");
    auto* b = rig.chainOf ("Second", "X");
    rows.show (a, b);
    // itemDropped is called without asking isInterestedInDragSource first, so the box itself has
    // to turn down a plug-in from another chain. Dropped on the row, the same drag would be a
    // move.
    rows.box (rows.second, 0).itemDropped (dragOf (rows.box (rows.first, 0)));
    EXPECT_EQ (namesOf (*a), "A B");
    EXPECT_EQ (namesOf (*b), "X");

    juce::Label notABox;
    // The right description, but the source component is no plug-in box.
    const Details foreign (juce::var (ChainUiComp::dragDescription), &notABox, { 50, 50 });
    rows.second.itemDropped (foreign);
    // The reverse: a real box under another description.
    const Details otherKind (juce::var ("GridDrag"), &rows.box (rows.first, 0), { 50, 50 });
    EXPECT_FALSE (rows.second.isInterestedInDragSource (otherKind));
    EXPECT_FALSE (rows.box (rows.second, 0).isInterestedInDragSource (otherKind));
    rows.second.itemDropped (otherKind);
    EXPECT_EQ (namesOf (*a), "A B");
    EXPECT_EQ (namesOf (*b), "X");
    // A row dragged with the right description is no plug-in box either.
    EXPECT_FALSE (rows.second.isInterestedInDragSource (Details (juce::var (ChainUiComp::dragDescription), &rows.second, {})));
    rows.show (nullptr, nullptr);
}

TEST_F (ChainViewTest, ADropOnAScrolledStripLandsAtTheGapUnderThePointer)
{
    Rig rig;
    Rows rows (rig);
    // Narrow enough that five boxes overflow the viewport, which the assertion on the widths below
    // confirms.
    rows.second.setSize (600, 115);
    auto* target = rig.chainOf ("Long", "ABCDE");
    auto* source = rig.chainOf ("Source", "Z");
    rows.show (source, target);

    auto& strip = rows.second.getPluginArea();
    auto& viewport = rows.second.getPlugViewport();
    ASSERT_EQ (strip.getWidth(), strip.getWidthFor (5));
    ASSERT_GT (strip.getWidth(), viewport.getWidth());
    EXPECT_EQ (strip.getHeight(), 111 - 10);   // the scroll bar takes its height

    for (auto scroll : { 0, 200, 480 })
    {
        viewport.setViewPosition (scroll, 0);

        // Each add button marks a gap; the one under the pointer is where the plug-in lands.
        for (int slot = 0; slot <= 5; ++slot)
        {
            SCOPED_TRACE ("scroll " + juce::String (scroll) + ", slot " + juce::String (slot));
            auto* gap = strip.getAddButton (slot);
            // The conversion takes in the scroll offset, so the same button gives a different row
            // position at each scroll.
            const auto at = rows.second.getLocalPoint (&strip, gap->getBounds().getCentre());

            // A button scrolled off to the left can still fall inside the row's bounds, but there
            // the point is left of the viewport, where a drop means the end and not this slot.
            if (! rows.second.getLocalBounds().contains (at) || at.x < viewport.getX())
                continue;   // out of sight at this scroll position

            EXPECT_EQ (rows.second.getDropIndexAt (at), slot);

            // And a real drop puts it there, then back to its own chain.
            auto* z = source->getProcessor (0);
            rows.second.itemDropped (dragOf (rows.box (rows.first, 0), at));
            EXPECT_EQ (target->indexOfProcessor (z), slot);
            // Put back at index 0, so the next slot again finds Z as the source's first plug-in
            // and first box.
            target->moveProcessorToChain (z, *source, 0);
            // An assertion, because the later slots are meaningless if the order is not restored.
            ASSERT_EQ (namesOf (*target), "A B C D E");
            // The strip has grown to six boxes and shrunk again, so the offset is set anew instead
            // of being relied on.
            viewport.setViewPosition (scroll, 0);
        }
    }

    // The head box and the space right of the strip mean the end.
    EXPECT_EQ (rows.second.getDropIndexAt ({ 20, 50 }), 5);
    rows.show (nullptr, nullptr);
}

TEST_F (ChainViewTest, AMoveLocksTheSourceChainBeforeTheTargetAndACopyLoadsUnlocked)
{
    Rig rig;
    Rows rows (rig);
    auto* a = rig.chainOf ("Source", "AB");
    auto* b = rig.chainOf ("Target", "X");
    rows.show (a, b);

    // The target tells its listeners inside the insertion, under its own lock.
    struct InsertProbe : qvProcessorListener
    {
        InsertProbe (ProcessorChain& s, ProcessorChain& t) : source (s), target (t) {}
        void processorChanged (QvProcessorBase*) override {}

        void structureChanged (QvProcessorBase*, int reason) override
        {
            // Other reasons are not counted. Each insertion in this test is expected to report
            // reason 2 once.
            if (reason != 2)
                return;

            ++calls;
            // Runs inside the callback, while the inserting code still holds its locks. Each call
            // overwrites both flags, so they describe the latest insertion.
            sourceHeld = ! isFreeForOthers (source.getListLock());
            targetHeld = ! isFreeForOthers (target.getListLock());
        }

        ProcessorChain& source;
        ProcessorChain& target;
        int calls = 0;
        bool sourceHeld = false, targetHeld = false;
    } probe (*a, *b);
    b->addProcessorListener (&probe);

    // Without a modifier this is a move: A leaves the source, and x = 50 appends it to the target.
    rows.second.itemDropped (dragOf (rows.box (rows.first, 0), { 50, 50 }));
    EXPECT_EQ (namesOf (*b), "X A");
    EXPECT_EQ (probe.calls, 1);
    EXPECT_TRUE (probe.sourceHeld);
    EXPECT_TRUE (probe.targetHeld);

    // The copy's plug-in is loaded while the source keeps playing.
    int loads = 0;
    bool sourceFreeDuringLoad = false;
    juce::StringArray log;
    DataModuleTestRig::RecordingListener loading (log, "");
    loading.onCall = [&]
    {
        ++loads;
        sourceFreeDuringLoad = isFreeForOthers (a->getListLock());
    };
    // Added after the move, so only what the copy triggers is recorded.
    rig.dm->addProcessorAddRemoveListener (&loading);

    {
        ScopedModifiers mods (juce::ModifierKeys::altModifier);
        // A has moved away, so box 0 of the first row is now B. Alt copies it: the source stays B
        // and the target becomes X A +.
        rows.second.itemDropped (dragOf (rows.box (rows.first, 0), { 50, 50 }));
    }

    // Both listeners are locals and must be unregistered before they go out of scope, as the
    // objects they listen to live longer.
    rig.dm->removeProcessorAddRemoveListener (&loading);
    b->removeProcessorListener (&probe);
    EXPECT_EQ (namesOf (*a), "B");
    EXPECT_EQ (namesOf (*b), "X A +");
    // Without at least one call the lock check below would have sampled nothing.
    EXPECT_GE (loads, 1);
    EXPECT_TRUE (sourceFreeDuringLoad);
    EXPECT_EQ (probe.calls, 2);
    // This is now the copy's insertion: the source lock is free while the plug-in loads, but held
    // again when the copy goes into the target.
    EXPECT_TRUE (probe.sourceHeld);
    rows.show (nullptr, nullptr);
}
#endif
