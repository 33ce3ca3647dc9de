// Linked viewports scroll together, and the echo of a move stops after one exchange.

#include <gtest/gtest.h>

#include "common/ChangeCounter.h"
#include "views/LinkedViewport.h"

namespace
{
    /** Three viewports linked as the patch grid links them, over content larger than they are. */
    struct Linked
    {
        Linked()
        {
            rowLabels.setSize (150, 2000);
            columnLabels.setSize (2000, 150);
            cells.setSize (2000, 2000);

            // False means that the viewport does not delete its content, which is a member of this
            // struct.
            rows.setViewedComponent (&rowLabels, false);
            columns.setViewedComponent (&columnLabels, false);
            xpoints.setViewedComponent (&cells, false);
            rows.setBounds (0, 0, 160, 300);
            columns.setBounds (160, 300, 400, 150);
            xpoints.setBounds (160, 0, 400, 300);

            // The links run in pairs: rows and crosspoints follow each other vertically, columns
            // and crosspoints horizontally. Rows and columns have no link to one another, so
            // moving the one leaves the other alone.
            rows.setVerticalSource (&xpoints);
            columns.setHorizontalSource (&xpoints);
            xpoints.setVerticalSource (&rows);
            xpoints.setHorizontalSource (&columns);

            for (auto* v : { &rows, &columns, &xpoints })
                v->addChangeListener (&counters[v == &rows ? 0 : v == &columns ? 1 : 2]);
        }

        // The counters are declared last and so destroyed first; they are taken off the viewports
        // while both still exist.
        ~Linked()
        {
            for (auto* v : { &rows, &columns, &xpoints })
                v->removeChangeListener (&counters[v == &rows ? 0 : v == &columns ? 1 : 2]);
        }

        void resetCounts()      { for (auto& c : counters) c.count = 0; }
        juce::String counts()   { return juce::String (counters[0].count) + " " + juce::String (counters[1].count) + " " + juce::String (counters[2].count); }

        // Declared before the viewports, so the content outlives the viewports that show it.
        juce::Component rowLabels, columnLabels, cells;
        LinkedViewport rows, columns, xpoints;
        ChangeCounter counters[3];   // rows, columns, crosspoints
    };
}

TEST (LinkedViewport, FollowsItsSourcesAndStopsEchoingAfterOneExchange)
{
    Linked linked;
    // Delivers what the setup itself may have broadcast, so that it is not counted in the first
    // case.
    deliverMessages();

    struct Case { const char* name; LinkedViewport Linked::* moved; juce::Point<int> to; juce::Point<int> rows, columns, xpoints; const char* broadcasts; };

    const Case cases[] =
    {
        // Each moved viewport broadcasts once; each follower that moves broadcasts once;
        // the first viewport hears the echo, finds its own position and stays quiet.
        { "crosspoints down",   &Linked::xpoints, { 0, 400 },   { 0, 400 }, { 0, 0 },   { 0, 400 },   "1 0 1" },
        { "crosspoints right",  &Linked::xpoints, { 300, 400 }, { 0, 400 }, { 300, 0 }, { 300, 400 }, "0 1 1" },
        { "row labels up",      &Linked::rows,    { 0, 100 },   { 0, 100 }, { 300, 0 }, { 300, 100 }, "1 0 1" },
        { "column labels left", &Linked::columns, { 50, 0 },    { 0, 100 }, { 50, 0 },  { 50, 100 },  "0 1 1" },
    };

    // The cases share one set of viewports and build on each other's positions. Moving right keeps
    // y at 400, so the rows have nothing to follow and count 0; moving the row labels to 100
    // leaves the crosspoints at x = 300.
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        linked.resetCounts();
        (linked.*c.moved).setViewPosition (c.to);

        // A move, the follower's answer and its echo may each need a round of messages. The spare
        // rounds would let an echo that does not stop push the counts above 1.
        for (int i = 0; i < 5; ++i)
            deliverMessages();

        EXPECT_EQ (linked.rows.getViewPosition(), c.rows);
        EXPECT_EQ (linked.columns.getViewPosition(), c.columns);
        EXPECT_EQ (linked.xpoints.getViewPosition(), c.xpoints);
        EXPECT_EQ (linked.counts(), juce::String (c.broadcasts));
    }
}

TEST (LinkedViewport, OutlivesItsSource)
{
    // Declared outside the block, so the source dies first. One source serves both axes here, and
    // its end has to clear both links, or the getters would return a dangling pointer.
    LinkedViewport follower;
    {
        LinkedViewport source;
        follower.setVerticalSource (&source);
        follower.setHorizontalSource (&source);
        EXPECT_EQ (follower.getVerticalSource(), &source);
    }

    EXPECT_EQ (follower.getVerticalSource(), nullptr);
    EXPECT_EQ (follower.getHorizontalSource(), nullptr);
}
