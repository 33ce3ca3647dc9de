// What the cue tree's 150 ms poll costs the message thread: a list of 2,000 cues (groups
// of ten) of which 50 are running, three 50 ms ticks of the list between polls (not
// timed), then one poll (the repaint pass over every row and the next-cue check) and a
// full repaint of the tree's visible rows into an image. Run with --help for the options.

#include <juce_gui_basics/juce_gui_basics.h>

#include "BenchSupport.h"
#include "cues/CueList.h"
#include "cueui/CueListUi.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
    using BenchSupport::Clock;
    using BenchSupport::msSince;

    struct Figures { double median, worst; };

    Figures summarise (std::vector<double> times)
    {
        std::sort (times.begin(), times.end());
        return { times[times.size() / 2], times.back() };
    }

    void printUsage()
    {
        std::printf ("cue_tree_bench [--cues N] [--running N] [--polls N] [--quick]\n"
                     "  --cues N     cues in the list, in groups of ten, default 2000\n"
                     "  --running N  running cues (the first of the list), default 50\n"
                     "  --polls N    timed polls, default 200\n"
                     "  --quick      a short run for CI: 5 polls\n");
    }
}

int main (int argc, char* argv[])
{
    int numCues = 2000, numRunning = 50, polls = 200;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        auto next = [&] { return i + 1 < argc ? juce::String (argv[++i]).getIntValue() : 0; };

        if (arg == "--cues")            numCues = juce::jmax (10, next());
        else if (arg == "--running")    numRunning = juce::jmax (0, next());
        else if (arg == "--polls")      polls = juce::jmax (1, next());
        else if (arg == "--quick")      polls = 5;
        else { printUsage(); return arg == "--help" ? 0 : 1; }
    }

    juce::ScopedJuceInitialiser_GUI gui;
    CueList list;
    std::vector<Cue*> plain;

    // groups of ten: the group and nine cues
    for (int g = 0; g < numCues / 10; ++g)
    {
        auto* group = static_cast<CueGroup*> (list.addSubCue (std::make_unique<CueGroup>(), -1, false));
        group->setName ("Group " + juce::String (g + 1));

        for (int c = 0; c < 9; ++c)
        {
            auto* cue = group->addSubCue (std::make_unique<Cue>(), -1, false);
            cue->setName ("Cue " + juce::String (g + 1) + "." + juce::String (c + 1));
            plain.push_back (cue);
        }
    }

    // an hour's pre-wait keeps them counting, and asking for a repaint, at every tick
    for (int r = 0; r < juce::jmin (numRunning, (int) plain.size()); ++r)
    {
        plain[(size_t) r]->setPreWait (3600000);
        list.fireCue (plain[(size_t) r], false);
    }

    list.setNextCue (plain.back());

    CueListUi tree;
    tree.setCueList (&list);
    tree.setSize (800, 600);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    juce::Image image (juce::Image::ARGB, tree.getWidth(), tree.getHeight(), true);

    std::vector<double> pollTimes, paintTimes, both;

    for (int p = 0; p < polls + 2; ++p)
    {
        for (int t = 0; t < 3; ++t)
            list.tick (nullptr);

        auto start = Clock::now();
        tree.poll();
        const auto pollTime = msSince (start);

        start = Clock::now();
        {
            juce::Graphics g (image);
            tree.paintEntireComponent (g, true);
        }
        const auto paintTime = msSince (start);

        if (p >= 2)     // the first passes build the row components
        {
            pollTimes.push_back (pollTime);
            paintTimes.push_back (paintTime);
            both.push_back (pollTime + paintTime);
        }
    }

    const auto pollFigures = summarise (pollTimes), paintFigures = summarise (paintTimes), total = summarise (both);
    std::printf ("cue tree: %d cues, %d running, %d polls\n", numCues, list.getNumRunningCues(), polls);
    std::printf ("  poll (repaint pass):       median %.3f ms, worst %.3f ms\n", pollFigures.median, pollFigures.worst);
    std::printf ("  repaint of visible rows:   median %.3f ms, worst %.3f ms\n", paintFigures.median, paintFigures.worst);
    std::printf ("  poll and repaint together: median %.3f ms, worst %.3f ms\n", total.median, total.worst);
    return 0;
}
