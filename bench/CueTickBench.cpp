// What one 50 ms cue tick costs the message thread: 10 cue lists, each with 200 running
// cues and 200 active MIDI triggers, and a full ring of 1023 waiting messages per list.
// The rings are refilled between ticks; only the tick is timed. Two loads: messages that
// match no trigger (controllers with other values), and messages that each fire a cue.
// Then a sender keeps every ring full while the lists tick: each tick still ends. For
// comparison it also times the matching as one comparison per message and trigger.
// Run with --help for the options.

#include <juce_events/juce_events.h>

#include "BenchSupport.h"
#include "cues/CueListManager.h"
#include "engine/MidiTrigger.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
    using BenchSupport::Clock;
    using BenchSupport::msSince;

    struct Options
    {
        int lists = 10, cues = 200, triggers = 200, messages = 1023, ticks = 200;
    };

    void printUsage()
    {
        std::printf ("cue_tick_bench [--lists N] [--cues N] [--triggers N] [--messages N] [--ticks N] [--quick]\n"
                     "  --lists N     cue lists, default 10\n"
                     "  --cues N      running cues per list, default 200\n"
                     "  --triggers N  active MIDI triggers per list, default 200\n"
                     "  --messages N  waiting messages per list and tick (at most 1023), default 1023\n"
                     "  --ticks N     timed ticks per load, default 200\n"
                     "  --quick       a short run for CI: 5 ticks\n");
    }

    juce::MidiMessage triggerMessage (int i)
    {
        // Controllers of value 127 on every channel and controller number.
        return juce::MidiMessage (0xb0 | (i % 16), (i / 16) % 128, 127);
    }

    struct Figures { double median, worst; };

    Figures summarise (std::vector<double> times)
    {
        std::sort (times.begin(), times.end());
        return { times[times.size() / 2], times.back() };
    }
}

int main (int argc, char* argv[])
{
    Options options;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        auto next = [&] { return i + 1 < argc ? juce::String (argv[++i]).getIntValue() : 0; };

        if (arg == "--lists")           options.lists = juce::jmax (1, next());
        else if (arg == "--cues")       options.cues = juce::jmax (0, next());
        else if (arg == "--triggers")   options.triggers = juce::jmax (0, next());
        else if (arg == "--messages")   options.messages = juce::jlimit (0, 1023, next());
        else if (arg == "--ticks")      options.ticks = juce::jmax (1, next());
        else if (arg == "--quick")      options.ticks = 5;
        else { printUsage(); return arg == "--help" ? 0 : 1; }
    }

    juce::ScopedJuceInitialiser_GUI gui;
    CueListManager manager (nullptr);
    manager.stopRunning();

    // Each list: the running cues wait out a pre-wait of an hour, so they are advanced in
    // every tick and none holds the others back; the triggers belong to cues of their own.
    for (int l = 0; l < options.lists; ++l)
    {
        auto* list = manager.addNewCueList();

        for (int c = 0; c < options.cues; ++c)
        {
            auto* cue = list->addSubCue (std::make_unique<Cue>(), -1, false);
            cue->setPreWait (3600000);
            list->fireCue (cue, false);
        }

        for (int t = 0; t < options.triggers; ++t)
        {
            auto* cue = list->addSubCue (std::make_unique<Cue>(), -1, false);
            cue->getMidiTrigger().setMessage (triggerMessage (t));
            cue->setMidiTriggerActive (true);
        }
    }

    auto fill = [&] (bool matching)
    {
        for (int l = 0; l < manager.getNumCueLists(); ++l)
        {
            auto* list = manager.getCueList (l);

            for (int m = 0; m < options.messages; ++m)
            {
                auto message = triggerMessage (m % juce::jmax (1, options.triggers));

                if (! matching)
                    message = juce::MidiMessage (message.getRawData()[0], message.getRawData()[1], m % 127);

                list->handleIncomingMidiMessage (nullptr, message);
            }
        }
    };

    std::printf ("%d lists x %d running cues x %d triggers, %d waiting messages per list, %d ticks\n",
                 options.lists, options.cues, options.triggers, options.messages, options.ticks);

    for (bool matching : { false, true })
    {
        std::vector<double> times;

        for (int t = 0; t < options.ticks + 1; ++t)
        {
            fill (matching);
            const auto start = Clock::now();
            manager.tickAllLists();
            const auto ms = msSince (start);

            if (t > 0)      // the first tick builds the trigger indexes
                times.push_back (ms);
        }

        const auto f = summarise (times);
        std::printf ("%-34s median %.3f ms, max %.3f ms\n",
                     matching ? "every message fires a cue:" : "no message matches a trigger:", f.median, f.worst);
    }

    // A sender that keeps every ring full while the lists tick, as a device flooding its
    // port would: a tick takes only what was waiting when it began, so it ends whatever
    // the sender does. (The ticks' own filling is off here: the sender is the one writer.)
    {
        std::atomic<bool> stop { false };
        std::atomic<juce::int64> sent { 0 };

        std::thread sender ([&]
        {
            for (int m = 0; ! stop.load(); ++m)
            {
                for (int l = 0; l < manager.getNumCueLists(); ++l)
                    manager.getCueList (l)->handleIncomingMidiMessage (nullptr, triggerMessage (m % juce::jmax (1, options.triggers)));

                sent += manager.getNumCueLists();
            }
        });

        while (sent.load() < (juce::int64) manager.getNumCueLists() * 4096)
            std::this_thread::yield();

        std::vector<double> times;
        juce::int64 sentDuring = 0;

        for (int t = 0; t < options.ticks; ++t)
        {
            // the rings full again before each tick
            const auto wanted = sent.load() + (juce::int64) manager.getNumCueLists() * MidiMessageFifo::capacity;
            const auto deadline = Clock::now() + std::chrono::milliseconds (200);

            while (sent.load() < wanted && Clock::now() < deadline)
                std::this_thread::yield();

            const auto before = sent.load();
            const auto start = Clock::now();
            manager.tickAllLists();
            times.push_back (msSince (start));
            sentDuring += sent.load() - before;
        }

        stop = true;
        sender.join();

        const auto f = summarise (times);
        std::printf ("%-34s median %.3f ms, max %.3f ms (%.0f messages sent during each tick, on top of the %d waiting a list)\n",
                     "a sender keeps the rings full:", f.median, f.worst,
                     (double) sentDuring / (double) options.ticks, MidiMessageFifo::capacity - 1);

        // What is left over is taken by later ticks.
        for (int t = 0; t < 3; ++t)
            manager.tickAllLists();
    }

    // The same matching as one comparison of every message with every trigger.
    {
        std::vector<juce::MidiMessage> triggerMessages, received;

        for (int t = 0; t < options.triggers; ++t)
            triggerMessages.push_back (triggerMessage (t));

        for (int m = 0; m < options.messages; ++m)
        {
            auto message = triggerMessage (m % juce::jmax (1, options.triggers));
            received.push_back (juce::MidiMessage (message.getRawData()[0], message.getRawData()[1], m % 127));
        }

        std::vector<double> times;
        int matches = 0;

        for (int t = 0; t < juce::jmin (options.ticks, 20); ++t)
        {
            const auto start = Clock::now();

            for (int l = 0; l < options.lists; ++l)
                for (auto& message : received)
                    for (auto& trigger : triggerMessages)
                        matches += matchMidiTrigger (trigger, message, false, true) ? 1 : 0;

            times.push_back (msSince (start));
        }

        const auto f = summarise (times);
        std::printf ("%-34s median %.3f ms, max %.3f ms (%d matches)\n",
                     "matching message x trigger:", f.median, f.worst, matches);
    }

    return 0;
}
