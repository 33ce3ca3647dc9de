// What the machine itself takes from its processors: one thread on each processor it may run
// on, at a real-time priority above any audio program's, wakes on a timer every half a
// millisecond and notes each wake that came late by more than a threshold. Such a stall hits
// every thread on that processor alike, whatever it is and whatever its priority (a virtual
// machine's host taking the processor, the kernel's own work), so share_bench.sh counts the
// late callbacks within one apart from those our own threads can answer for.
// Runs until its time is up or it is stopped (SIGTERM, SIGINT), then prints what it saw.
// Run with --help for the options.

#include "BenchSupport.h"

#include <csignal>
#include <pthread.h>
#include <sched.h>

namespace
{
    using BenchSupport::Parsed;

    struct Options
    {
        double seconds = 3600.0;    // at most; a SIGTERM ends it sooner
        int periodUs = 500;
        int reportUs = 200;
        int priority = 90;
    };

    void printUsage()
    {
        std::printf (
            "stall_probe [options]\n"
            "  --seconds S       stop after this long (default 3600; SIGTERM or SIGINT stops it sooner)\n"
            "  --period-us N     each thread's wake-up spacing (default 500)\n"
            "  --report-us N     note wakes that came this much late or more (default 200)\n"
            "  --priority N      the real-time (FIFO) priority of its threads (default 90)\n"
            "  --quick           1 s: a smoke test\n"
            "Runs one thread on each processor it may run on (taskset chooses them). Prints one line\n"
            "\"stall_probe on\" with what it got, then one \"stall_probe stall\" line per stall (its start\n"
            "and length on the monotonic clock, in microseconds) and one \"stall_probe done\" line.\n"
            "Bad options end with exit code 2.\n");
    }

    Parsed parseOptions (int argc, char** argv, Options& o)
    {
        BenchSupport::CommandLine args ("stall_probe", argc, argv);

        while (args.next())
        {
            const auto& arg = args.option();

            if (arg == "--help" || arg == "-h")     { printUsage(); return Parsed::help; }
            else if (arg == "--quick")               { o.seconds = 1.0; }
            else if (arg == "--seconds")             { if (! args.number (0.1, 86400.0, false, o.seconds)) return args.bad ("--seconds needs a number of seconds (0.1 to 86400)"); }
            else if (arg == "--period-us")           { if (! args.number (50, 100000, true, o.periodUs))   return args.bad ("--period-us needs a whole number (50 to 100000)"); }
            else if (arg == "--report-us")           { if (! args.number (10, 1000000, true, o.reportUs))  return args.bad ("--report-us needs a whole number (10 to 1000000)"); }
            else if (arg == "--priority")            { if (! args.number (1, 99, true, o.priority))        return args.bad ("--priority needs a whole number (1 to 99)"); }
            else                                     { return args.bad ("unknown option " + arg); }
        }

        return Parsed::run;
    }

    juce::int64 monotonicNs()
    {
        timespec t {};
        clock_gettime (CLOCK_MONOTONIC, &t);
        return (juce::int64) t.tv_sec * 1'000'000'000 + (juce::int64) t.tv_nsec;
    }

    struct Stall { juce::int64 fromNs, lengthNs; };

    /** One processor's watch. Its own thread writes everything until it is joined; the
        stalls are kept in memory and printed at the end, so the watch never waits on output. */
    struct Watch
    {
        int processor = 0;
        std::atomic<bool>* stop = nullptr;
        Options options;
        pthread_t thread {};
        bool realtime = false;
        juce::int64 wakes = 0, longestNs = 0;
        std::vector<Stall> stalls;

        static void* run (void* self)    { static_cast<Watch*> (self)->watch(); return nullptr; }

        void watch()
        {
            const auto periodNs = (juce::int64) options.periodUs * 1000;
            const auto reportNs = (juce::int64) options.reportUs * 1000;
            auto due = monotonicNs() + periodNs;

            while (! stop->load (std::memory_order_relaxed))
            {
                const timespec at { (time_t) (due / 1'000'000'000), (long) (due % 1'000'000'000) };
                clock_nanosleep (CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);

                const auto now = monotonicNs();
                const auto late = now - due;
                ++wakes;
                longestNs = juce::jmax (longestNs, late);

                // One stall is one line, however many wakes it swallowed.
                if (late >= reportNs && stalls.size() < stalls.capacity())
                    stalls.push_back ({ due, late });

                due += periodNs;

                if (due <= now)
                    due = now + periodNs;
            }
        }
    };
}

//==============================================================================
int main (int argc, char** argv)
{
    Options options;

    if (const auto parsed = parseOptions (argc, argv, options); parsed != Parsed::run)
        return BenchSupport::exitCodeOf (parsed);

    cpu_set_t allowed;
    CPU_ZERO (&allowed);

    if (sched_getaffinity (0, sizeof (allowed), &allowed) != 0)
    {
        std::fprintf (stderr, "stall_probe: cannot read the processors it may run on\n");
        return 1;
    }

    // The stop signals are taken by the main thread alone, through sigtimedwait.
    sigset_t stopSignals;
    sigemptyset (&stopSignals);
    sigaddset (&stopSignals, SIGTERM);
    sigaddset (&stopSignals, SIGINT);
    pthread_sigmask (SIG_BLOCK, &stopSignals, nullptr);

    std::atomic<bool> stop { false };
    std::vector<std::unique_ptr<Watch>> watches;
    juce::String processors;

    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    {
        if (! CPU_ISSET (cpu, &allowed))
            continue;

        auto w = std::make_unique<Watch>();
        w->processor = cpu;
        w->stop = &stop;
        w->options = options;
        w->stalls.reserve (1 << 16);

        pthread_attr_t attr;
        pthread_attr_init (&attr);
        cpu_set_t one;
        CPU_ZERO (&one);
        CPU_SET (cpu, &one);
        pthread_attr_setaffinity_np (&attr, sizeof (one), &one);

        // Real-time where the rights allow it; otherwise it still watches, but then its own
        // wakes wait for every other thread too, and it says so.
        sched_param param {};
        param.sched_priority = options.priority;
        pthread_attr_setinheritsched (&attr, PTHREAD_EXPLICIT_SCHED);
        pthread_attr_setschedpolicy (&attr, SCHED_FIFO);
        pthread_attr_setschedparam (&attr, &param);
        w->realtime = pthread_create (&w->thread, &attr, &Watch::run, w.get()) == 0;

        if (! w->realtime)
        {
            pthread_attr_setinheritsched (&attr, PTHREAD_INHERIT_SCHED);

            if (pthread_create (&w->thread, &attr, &Watch::run, w.get()) != 0)
            {
                std::fprintf (stderr, "stall_probe: cannot start a thread on processor %d\n", cpu);
                return 1;
            }
        }

        pthread_attr_destroy (&attr);
        processors << (processors.isEmpty() ? "" : ",") << cpu;
        watches.push_back (std::move (w));
    }

    const auto realtime = std::all_of (watches.begin(), watches.end(), [] (auto& w) { return w->realtime; });
    std::printf ("stall_probe on processors=%s realtime=%s period_us=%d report_us=%d\n", processors.toRawUTF8(),
                 realtime ? ("FIFO:" + juce::String (options.priority)).toRawUTF8() : "no", options.periodUs, options.reportUs);
    std::fflush (stdout);

    const timespec limit { (time_t) options.seconds, (long) ((options.seconds - std::floor (options.seconds)) * 1.0e9) };
    sigtimedwait (&stopSignals, nullptr, &limit);
    stop.store (true);

    for (auto& w : watches)
        pthread_join (w->thread, nullptr);

    for (auto& w : watches)
    {
        for (auto& s : w->stalls)
            std::printf ("stall_probe stall cpu=%d from_us=%lld us=%lld\n", w->processor, (long long) (s.fromNs / 1000),
                         (long long) (s.lengthNs / 1000));

        std::printf ("stall_probe done cpu=%d wakes=%lld stalls=%zu longest_us=%lld\n", w->processor, (long long) w->wakes,
                     w->stalls.size(), (long long) (w->longestNs / 1000));
    }

    return 0;
}
