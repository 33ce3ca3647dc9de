// What level meters cost the message thread: 64 chains, each a head box with two input
// and two output bars and eight plug-in boxes with the same, fed by an audio-rate thread
// with moving levels, ticked every 66 ms. Each tick runs the meter updater and then paints
// every area a meter asked to repaint, as a window would. Prints the share of the 66 ms
// tick that the message thread spends. Run with --help for the options.

#include <juce_gui_basics/juce_gui_basics.h>

#include "BenchSupport.h"
#include "engine/MeterSource.h"
#include "ui/BarMeter.h"
#include "ui/MeterUpdater.h"
#include "ui/ThemeColours.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace
{
    using BenchSupport::Clock;
    using BenchSupport::msSince;

    /** A box's bar that keeps what a tick asked to repaint, so the bench can paint it. */
    struct BenchBar : BarMeter
    {
        explicit BenchBar (bool isInput) : BarMeter (isInput) {}

        void repaintArea (juce::Rectangle<int> area) override
        {
            dirty = dirty.isEmpty() ? area : dirty.getUnion (area);
        }

        juce::Rectangle<int> dirty;
    };

    /** One box's processor and its four bars (as the chain view sets them up). */
    struct Box
    {
        Box (int width, int height)
        {
            for (int i = 0; i < 4; ++i)
            {
                const auto isInput = i < 2;
                auto& bar = *bars.emplace_back (std::make_unique<BenchBar> (isInput));
                bar.setColours (isInput ? ThemeColours::brightBlue : ThemeColours::orange, ThemeColours::meterBackground);
                bar.setNumSegments (17);
                bar.releaseClipAfterHold();
                bar.setChannel (i % 2);
                bar.setSize (width, height);

                if (isInput)
                    source.addInputMeter (&bar);
                else
                    source.addOutputMeter (&bar);

                MeterUpdater::addMeter (&bar);
            }
        }

        ~Box()
        {
            for (auto& bar : bars)
            {
                MeterUpdater::removeMeter (bar.get());
                source.removeMeter (bar.get());
            }
        }

        MeterSource source;
        std::vector<std::unique_ptr<BenchBar>> bars;
    };

    struct Options
    {
        int chains = 64;
        int boxesPerChain = 8;
        int ticks = 90;
        bool pace = true;
    };

    void printUsage()
    {
        std::printf ("meter_bench [--chains N] [--boxes N] [--ticks N] [--no-pace] [--quick]\n"
                     "  --chains N   chains (head box + plug-in boxes), default 64\n"
                     "  --boxes N    plug-in boxes per chain, default 8\n"
                     "  --ticks N    timed ticks, default 90 (about 6 s)\n"
                     "  --no-pace    tick as fast as possible instead of every 66 ms\n"
                     "  --quick      a short run for CI: 15 ticks\n");
    }
}

int main (int argc, char* argv[])
{
    Options options;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        auto next = [&] { return i + 1 < argc ? juce::String (argv[++i]).getIntValue() : 0; };

        if (arg == "--chains")       options.chains = juce::jmax (1, next());
        else if (arg == "--boxes")   options.boxesPerChain = juce::jmax (0, next());
        else if (arg == "--ticks")   options.ticks = juce::jmax (1, next());
        else if (arg == "--no-pace") options.pace = false;
        else if (arg == "--quick")   options.ticks = 15;
        else { printUsage(); return arg == "--help" ? 0 : 1; }
    }

    juce::ScopedJuceInitialiser_GUI gui;
    MeterUpdater updater;

    // Chain head boxes have 12-pixel bars, plug-in boxes 15-pixel ones, both 55 high.
    std::vector<std::unique_ptr<Box>> boxes;

    for (int c = 0; c < options.chains; ++c)
    {
        boxes.push_back (std::make_unique<Box> (12, 55));

        for (int b = 0; b < options.boxesPerChain; ++b)
            boxes.push_back (std::make_unique<Box> (15, 55));
    }

    // The audio side: 512-sample blocks at 48 kHz, every box's channels moving at its own
    // rate, now and then clipping.
    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        const auto blockTime = std::chrono::microseconds (10667);
        auto next = Clock::now();
        juce::int64 block = 0;

        while (running.load())
        {
            for (size_t i = 0; i < boxes.size(); ++i)
            {
                const auto phase = (double) block * 0.05 * (1.0 + (double) (i % 13) / 7.0);
                const auto level = (float) (0.5 + 0.5 * std::sin (phase));
                auto& source = boxes[i]->source;
                source.setInputLevel (0, level);
                source.setInputLevel (1, level * 0.7f);
                source.setOutputLevel (0, level * 1.01f);
                source.setOutputLevel (1, level * 0.5f);
            }

            ++block;
            next += blockTime;
            std::this_thread::sleep_until (next);
        }
    });

    juce::Image canvas (juce::Image::RGB, 15, 55, true);
    double tickMs = 0.0, paintMs = 0.0, worstMs = 0.0;
    juce::int64 repaints = 0;
    const auto numBars = (juce::int64) boxes.size() * 4;
    auto nextTick = Clock::now();

    for (int t = -5; t < options.ticks; ++t)   // five ticks of warm-up
    {
        if (options.pace)
        {
            nextTick += std::chrono::milliseconds (MeterUpdater::intervalMs);
            std::this_thread::sleep_until (nextTick);
        }

        const auto start = Clock::now();
        updater.timerCallback();
        const auto ticked = msSince (start);

        // One graphics context for the pass, each meter clipped to its area, as a window's
        // paint of its dirty region does.
        const auto paintStart = Clock::now();
        int painted = 0;
        {
            juce::Graphics g (canvas);

            for (auto& box : boxes)
            {
                for (auto& bar : box->bars)
                {
                    if (bar->dirty.isEmpty())
                        continue;

                    juce::Graphics::ScopedSaveState state (g);
                    g.reduceClipRegion (bar->dirty);
                    bar->paint (g);
                    bar->dirty = {};
                    ++painted;
                }
            }
        }

        const auto paintedMs = msSince (paintStart);

        if (t >= 0)
        {
            tickMs += ticked;
            paintMs += paintedMs;
            repaints += painted;
            worstMs = juce::jmax (worstMs, ticked + paintedMs);
        }
    }

    running = false;
    audio.join();
    boxes.clear();

    const auto ticks = (double) options.ticks;
    const auto perTick = (tickMs + paintMs) / ticks;

    std::printf ("meters: %d chains x (head box + %d plug-in boxes), %lld bars, %d ticks%s\n",
                 options.chains, options.boxesPerChain, (long long) numBars, options.ticks,
                 options.pace ? " at 66 ms" : " unpaced");
    std::printf ("  tick (decay, repaint decision, hold): %8.3f ms a tick\n", tickMs / ticks);
    std::printf ("  paint of the areas asked for:         %8.3f ms a tick (%.0f of %lld bars repainted a tick)\n",
                 paintMs / ticks, (double) repaints / ticks, (long long) numBars);
    std::printf ("  message thread, tick + paint:          %8.3f ms a tick, worst %.3f ms\n", perTick, worstMs);
    std::printf ("  share of the %d ms tick:               %8.2f %%  (aim: under 10 %%)\n",
                 MeterUpdater::intervalMs, 100.0 * perTick / MeterUpdater::intervalMs);
    return 0;
}
