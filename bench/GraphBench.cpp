// Renders the same topologies in our AudioProcessorGraphMultiThreaded and in JUCE's
// AudioProcessorGraph from one "device" thread, and times blocks and rebuilds.
// Run with --help for the options; the README's "Benchmarks" section says how to read the output.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include "BenchSupport.h"
#include "engine/AppSettings.h"
#include "engine/AudioGraphIOProcessor.h"
#include "engine/AudioProcessorGraphMultiThreaded.h"
#include "engine/Identifiers.h"

#include "BenchTopology.h"
#include "SyntheticProcessor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <immintrin.h>
#include <sched.h>

namespace
{
    using BenchSupport::Clock;
    using BenchSupport::Parsed;
    constexpr double sampleRate = 44100.0;
    constexpr int numChannels = 2;

    //==============================================================================
    struct Options
    {
        // Together with minBlocks this sets the length of a run: timedBlocksFor() treats it as a
        // duration in blocks of 64 samples, so the count falls as the block size grows until
        // minBlocks stops it.
        int blocks = 1000;              // timed blocks at 64 samples; other sizes get the same duration
        int minBlocks = 200;
        int warmUpPercent = 10;
        int minWarmUp = 20;
        std::vector<int> workers;       // empty: 1 … cores − 1
        std::vector<int> blockSizes { 64, 512 };
        juce::StringArray topologies { "wide", "deep", "mixed" };
        int biquads = 4;
        bool pace = true;
        bool quick = false;
        bool skipJuce1025 = false;
        bool skipRebuild = false;
        bool skipSplit = false;
        bool lopsided = false;          // only the let-go comparison on a graph of one long series and small branches
        // Set by parseOptions() when the option was on the command line. Only the lopsided branch
        // of finishOptions() reads them, to tell a value the user chose from a default that it may
        // replace with its own.
        bool blocksGiven = false, workersGiven = false, repeatsGiven = false, blockSizesGiven = false;
        int rebuildRepeats = 5;
        int repeats = 1;                // interleaved runs of every row; medians of their medians
        std::vector<int> cpus;          // the CPU affinity to run with; empty: as started

        // Keeps the audio duration constant over the block sizes, but with a floor for the
        // percentiles' sake. With the defaults, 64 samples give 1000 blocks; 512 samples give 1000
        // * 64 / 512 = 125, which minBlocks raises to 200. The block size must not be 0; the
        // option's range starts at 1.
        int timedBlocksFor (int blockSize) const
        {
            return juce::jmax (minBlocks, (int) ((juce::int64) blocks * 64 / blockSize));
        }

        // A share of the timed blocks with its own floor: 1000 timed blocks get 100 warm-up
        // blocks, and 200 get 20. With --quick, 10 timed blocks would get a single one, so the
        // minimum of 5 applies.
        int warmUpBlocksFor (int blockSize) const
        {
            return juce::jmax (minWarmUp, timedBlocksFor (blockSize) * warmUpPercent / 100);
        }
    };

    // The defaults quoted in the text are written out by hand, so a change to Options or to
    // finishOptions() has to be repeated here.
    void printUsage()
    {
        std::printf (
            "graph_bench [options]\n"
            "  --quick              a few seconds: few blocks, workers 1 and max, no JUCE 1025 rebuild\n"
            "  --blocks N           timed blocks at 64 samples (default 1000); other block sizes get the\n"
            "                       same audio duration, at least 200 blocks\n"
            "  --workers LIST       worker counts for our graph, e.g. 1,2,4,7 (default 1 ... cores-1)\n"
            "  --block-sizes LIST   default 64,512\n"
            "  --topologies LIST    any of wide,deep,mixed (default all)\n"
            "  --biquads N          biquads per channel in each processor (default 4)\n"
            "  --no-pace            render blocks back to back instead of once per block period\n"
            "  --rebuild-repeats N  timed rebuilds after an edit, per graph (default 5)\n"
            "  --skip-juce-1025     skip JUCE's rebuilds of the 1025-node graph (about 10 s each)\n"
            "  --skip-rebuild       skip the rebuild timings altogether\n"
            "  --skip-split         skip the split row (the processors on the same threads without a graph)\n"
            "  --lopsided           only this: a graph whose work alone is a little over the period, all but\n"
            "                       small branches in one series, as the program runs it and with the workers\n"
            "                       kept engaged, in rounds (--repeat, default 8; --blocks as for 64 samples,\n"
            "                       default 2000; the first --block-sizes, default 256; --workers, default 3);\n"
            "                       prints the late blocks of each\n"
            "  --repeat N           run every row N times, interleaved (row 1, 2 ... then again), and\n"
            "                       print the median of the N medians (default 1, at most 100)\n"
            "  --cpus LIST          run on these logical processors only, e.g. 0,1 for the 2-core case;\n"
            "                       worker counts follow the processors left\n"
            "Bad options end the program with exit code 2.\n");
    }

    /** The processors this process may use, by number. */
    std::vector<int> allowedCpus()
    {
        return AudioProcessorGraphMultiThreaded::getUsableProcessors();
    }

    /** The split renderer's workers keep to the usable processors but the first, in turn,
        which it leaves to the thread that renders as a device would. */
    void keepToWorkerProcessor (int workerIndex)
    {
        const auto usable = allowedCpus();

        // With processors 2, 3, 5 and 7 usable, workers 0, 1 and 2 get 3, 5 and 7, and worker 3
        // starts over at 3; processor 2 stays free. With a single usable processor there is
        // nothing to leave free, so the thread is not pinned.
        if (usable.size() >= 2 && workerIndex >= 0)
            AudioProcessorGraphMultiThreaded::keepCallingThreadToProcessor (usable[(size_t) (workerIndex % (int) (usable.size() - 1)) + 1]);
    }

    // Writes into o as it goes and stops at the first option it can't accept, so o is only
    // complete when the result is Parsed::run. Values that depend on the machine are left to
    // finishOptions(), because --cpus may still change which processors count.
    Parsed parseOptions (int argc, char** argv, Options& o)
    {
        BenchSupport::CommandLine args ("graph_bench", argc, argv);

        while (args.next())
        {
            const auto& arg = args.option();
            const auto& value = args.value();
            const auto range = [] (int lowest, int highest) { return " (" + juce::String (lowest) + " to " + juce::String (highest) + ")"; };

            if (arg == "--help" || arg == "-h")            { printUsage(); return Parsed::help; }
            else if (arg == "--quick")                      o.quick = true;
            else if (arg == "--no-pace")                    o.pace = false;
            else if (arg == "--skip-juce-1025")             o.skipJuce1025 = true;
            else if (arg == "--skip-rebuild")               o.skipRebuild = true;
            else if (arg == "--skip-split")                 o.skipSplit = true;
            else if (arg == "--lopsided")                   o.lopsided = true;
            else if (arg == "--blocks")                     { if (! args.number (1, 10'000'000, true, o.blocks))     return args.bad ("--blocks needs a whole number" + range (1, 10'000'000)); o.blocksGiven = true; }
            else if (arg == "--biquads")                    { if (! args.number (1, 256, true, o.biquads))           return args.bad ("--biquads needs a whole number" + range (1, 256)); }
            else if (arg == "--rebuild-repeats")            { if (! args.number (1, 1000, true, o.rebuildRepeats))   return args.bad ("--rebuild-repeats needs a whole number" + range (1, 1000)); }
            else if (arg == "--repeat")                     { if (! args.number (1, 100, true, o.repeats))           return args.bad ("--repeat needs a whole number" + range (1, 100)); o.repeatsGiven = true; }
            else if (arg == "--workers")                    { if (! args.wholeNumbers (1, 1024, o.workers))          return args.bad ("--workers needs a list of worker counts" + range (1, 1024) + ", e.g. 1,2,4"); o.workersGiven = true; }
            else if (arg == "--block-sizes")                { if (! args.wholeNumbers (1, 8192, o.blockSizes))       return args.bad ("--block-sizes needs a list of block sizes" + range (1, 8192) + ", e.g. 64,512"); o.blockSizesGiven = true; }
            else if (arg == "--cpus")                       { if (! args.wholeNumbers (0, CPU_SETSIZE - 1, o.cpus))  return args.bad ("--cpus needs a list of processor numbers, e.g. 0,1"); }
            else if (arg == "--topologies")
            {
                if (! args.hasValue())
                    return args.bad ("--topologies needs a list of wide, deep, mixed");

                // Spaces and stray commas are tolerated: "wide, deep," becomes wide and deep. A
                // value of commas alone ends up as an empty list, which the check below refuses.
                // Repeated names are kept, and main() then measures that topology again.
                o.topologies = juce::StringArray::fromTokens (value, ",", {});
                o.topologies.trim();
                o.topologies.removeEmptyStrings();
                args.take();

                if (o.topologies.isEmpty())
                    return args.bad ("--topologies needs a list of wide, deep, mixed");

                for (auto& t : o.topologies)
                    if (t != "wide" && t != "deep" && t != "mixed")
                        return args.bad ("unknown topology \"" + t + "\" (wide, deep or mixed)");
            }
            else
            {
                return args.bad ("unknown option " + arg);
            }
        }

        // Checked after the loop, against the affinity the process was started with, which nothing
        // has changed yet. A processor outside that set is refused here with its number, before
        // applyCpus() asks the kernel for it.
        if (! o.cpus.empty())
        {
            const auto allowed = allowedCpus();

            for (auto c : o.cpus)
                if (std::find (allowed.begin(), allowed.end(), c) == allowed.end())
                    return args.bad ("--cpus: processor " + juce::String (c) + " is not one this process may run on");
        }

        return Parsed::run;
    }

    /** Sets the process's CPU affinity before any thread is made, so that every thread
        (device, workers, message thread) inherits it. */
    bool applyCpus (const std::vector<int>& cpus)
    {
        // An empty list means that --cpus was not given: the affinity stays as it was, and that
        // counts as success.
        if (cpus.empty())
            return true;

        cpu_set_t set;
        CPU_ZERO (&set);

        for (auto c : cpus)
            CPU_SET (c, &set);

        // Process id 0 stands for the calling thread, so the call changes the main thread alone.
        // Threads made later inherit the mask, but one that already existed would keep the old
        // one, hence the need to call this first.
        return sched_setaffinity (0, sizeof (set), &set) == 0;
    }

    /** Fills in what depends on the processors this process may use. */
    void finishOptions (Options& o)
    {
        // The request of 1 << 20 workers is far beyond what a machine offers, so the answer is the
        // graph's own limit for the usable processors. It follows --cpus only if applyCpus() has
        // already run.
        const auto maxWorkers = AudioProcessorGraphMultiThreaded::getNumWorkerThreadsFor (1 << 20, AudioProcessorGraphMultiThreaded::getNumUsableProcessors());

        // This mode returns early, so --quick's smaller floors below don't reach it: minBlocks
        // stays 200. Its 100 blocks come to 100 * 64 / 256 = 25, and timedBlocksFor() raises them
        // to 200.
        if (o.lopsided)
        {
            // Many short rounds, so that what the machine does meanwhile falls on both runs
            // alike; a late block in a thousand is the measure. Blocks of 256 samples, where
            // the timer's and the scheduler's few tens of microseconds weigh less against
            // the period than at 64.
            if (! o.blocksGiven)
                o.blocks = o.quick ? 100 : 2000;   // at 64 samples: 500 blocks of 256

            if (! o.repeatsGiven)
                o.repeats = o.quick ? 2 : 8;

            if (! o.blockSizesGiven)
                o.blockSizes = { 256 };

            if (! o.workersGiven)
                o.workers = { juce::jmin (3, maxWorkers) };

            return;
        }

        // Blocks and rebuild repeats are set outright, even if they were given on the command
        // line, whereas a worker list that was given is kept. At 512 samples the 50 blocks come to
        // 6, so the lower floor makes them 10.
        if (o.quick)
        {
            // Still paced: back to back, the spinning real-time threads would starve
            // whatever else runs beside the smoke test.
            o.blocks = 50;
            o.minBlocks = 10;
            o.minWarmUp = 5;
            o.skipJuce1025 = true;
            o.rebuildRepeats = 2;

            // With a limit of one worker, 1 and the maximum are the same count; listing both would
            // measure the same row twice.
            if (o.workers.empty())
                o.workers = maxWorkers > 1 ? std::vector<int> { 1, maxWorkers } : std::vector<int> { 1 };
        }

        // If the limit is below 1, the list stays empty; main() checks for that before it takes
        // the largest count for the split row.
        if (o.workers.empty())
            for (int n = 1; n <= maxWorkers; ++n)
                o.workers.push_back (n);
    }

    //==============================================================================
    /** What the device thread drives: one graph, or the processors called directly. */
    struct Renderer
    {
        // measure() owns renderers through a pointer to this base, and the derived destructors
        // stop threads and clear settings, so the destructor has to be virtual.
        virtual ~Renderer() = default;
        virtual void renderBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) = 0;

        /** The render work so far as our graph counts it (its DSP load); -1 for others. */
        virtual juce::int64 getRenderWorkNs() const     { return -1; }

        /** Our graph's wake figures so far; none for others. */
        virtual std::optional<AudioProcessorGraphMultiThreaded::WakeStats> getWakeStats() const   { return std::nullopt; }
    };

    std::unique_ptr<SyntheticProcessor> makeProcessor (const BenchTopology& t, int index, int biquads)
    {
        // The flag is true for a processor that nothing in the shape feeds. The index goes along
        // so that processor i is made from the same arguments in each renderer, which is what
        // makes their outputs comparable.
        return std::make_unique<SyntheticProcessor> (biquads, ! t.hasInputs (index), index);
    }

    /** Every processor of the shape, prepared, for the renderers that call them themselves. */
    std::vector<std::unique_ptr<SyntheticProcessor>> makePreparedProcessors (const BenchTopology& t, int blockSize, int biquads)
    {
        std::vector<std::unique_ptr<SyntheticProcessor>> processors;

        for (int i = 0; i < t.numProcessors; ++i)
        {
            processors.push_back (makeProcessor (t, i, biquads));
            // No graph does this for the processors here, so the rate and block size are set and
            // the processor prepared by hand, before the first processBlock().
            processors.back()->setRateAndBufferSizeDetails (sampleRate, blockSize);
            processors.back()->prepareToPlay (sampleRate, blockSize);
        }

        return processors;
    }

    /** The same processors in topological order on one thread, with the least mixing that
        can be done: the single-thread work that the ideals are derived from. */
    class DirectRenderer  : public Renderer
    {
    public:
        // Turns the edge list into one list of sources per processor and one for the output, so
        // that rendering needs no search. An edge listed twice would be added twice. The buffers
        // have the size given here, so a block to render must not be longer.
        DirectRenderer (const BenchTopology& t, int blockSize, int biquads)
            : processors (makePreparedProcessors (t, blockSize, biquads))
        {
            inputsOf.resize ((size_t) t.numProcessors);

            for (int i = 0; i < t.numProcessors; ++i)
                buffers.emplace_back (numChannels, blockSize);

            for (auto& e : t.edges)
            {
                if (e.dest == BenchTopology::output)
                    outputSources.push_back (e.source);
                else
                    inputsOf[(size_t) e.dest].push_back (e.source);
            }
        }

        // Walks the processors by index, so the shape must number a source before whatever it
        // feeds; otherwise a processor would read the previous block. Each renders in place in a
        // buffer of its own, which stays untouched for later readers until the next block.
        void renderBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override
        {
            const auto n = audio.getNumSamples();

            for (size_t i = 0; i < processors.size(); ++i)
            {
                auto& b = buffers[i];
                // The buffer still holds the processor's output of the previous block. Clearing
                // gives a processor without sources silence and starts the sum of the others at
                // zero.
                b.clear();

                for (auto s : inputsOf[i])
                    for (int ch = 0; ch < numChannels; ++ch)
                        b.addFrom (ch, 0, buffers[(size_t) s], ch, 0, n);

                processors[i]->processBlock (b, midi);
            }

            audio.clear();

            for (auto s : outputSources)
                for (int ch = 0; ch < numChannels; ++ch)
                    audio.addFrom (ch, 0, buffers[(size_t) s], ch, 0, n);
        }

    private:
        std::vector<std::unique_ptr<SyntheticProcessor>> processors;
        std::vector<juce::AudioBuffer<float>> buffers;
        std::vector<std::vector<int>> inputsOf;
        std::vector<int> outputSources;
    };

    //==============================================================================
    /** The same processors spread over as many threads by a plan fixed in advance, with
        none of a graph's duties: no claims, no hand-over of late work, no ordered sums
        (each thread adds what it rendered for a summing node into a buffer of its own,
        which that node then adds up, so the bits differ), no counting and no sleeping
        (the workers spin from start to end, at normal priority). What is left is the work,
        the waits for sources and the machine: what any render of the shape can reach on
        these threads, beside which our graph's figures can be read. */
    class SplitRenderer  : public Renderer
    {
    public:
        // The flags are built at their final count because atomics can't be moved, which rules out
        // growing the vector later. plan() has to finish before the first thread starts: the
        // workers read the steps, parts and buffers without a lock, and starting the thread is
        // what makes them visible.
        SplitRenderer (const BenchTopology& t, int blockSize, int biquads, int numWorkers)
            : numThreads (juce::jmax (1, numWorkers + 1)), numSamples (blockSize),
              processors (makePreparedProcessors (t, blockSize, biquads)), flags ((size_t) t.numProcessors)
        {
            if (const auto usable = AudioProcessorGraphMultiThreaded::getUsableProcessors(); ! usable.empty())
                firstUsableProcessor = usable.front();

            plan (t);

            for (int w = 1; w < numThreads; ++w)
                workers.emplace_back ([this, w] { runWorker (w); });
        }

        // The workers look at quit between blocks, so one in the middle of its share finishes that
        // first. They must be joined before the members go, since they use the buffers, flags and
        // steps to the end.
        ~SplitRenderer() override
        {
            quit.store (true);

            for (auto& w : workers)
                w.join();
        }

        void renderBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override
        {
            // The device thread waits for the workers at a higher priority than theirs: on
            // one of their processors it would keep that worker off it (the first usable
            // processor is the one they leave free).
            if (block == 0)
                AudioProcessorGraphMultiThreaded::keepCallingThreadToProcessor (firstUsableProcessor);

            // Counted from 1, because the flags and the workers' served count start at 0, which
            // must not pass for a block that was rendered. The release store pairs with the
            // acquire in runWorker() and publishes the number that the flags are later compared
            // with.
            const auto b = ++block;
            blockToRender.store (b, std::memory_order_release);
            renderShare (0, b, midi);

            audio.clear();

            for (auto* part : outputParts)
            {
                // Once the last source's flag shows this block, its thread has finished adding to
                // the part. The thread won't write there again until the next block number is
                // published, which can't happen before this call returns, so the part can be read
                // without a lock. Thread 0's own part passes at once.
                waitFor (part->lastSource, b);

                for (int ch = 0; ch < numChannels; ++ch)
                    audio.addFrom (ch, 0, part->buffer, ch, 0, audio.getNumSamples());
            }
        }

    private:
        // Aligned to 64 bytes so that neighbouring flags don't share a cache line: a thread that
        // spins on one flag is not disturbed when another is stored. Only equality is tested, so
        // the counter may wrap.
        struct alignas (64) Flag { std::atomic<juce::uint32> block { 0 }; };

        // What one thread adds up for one summing node (or the output): the buffer, and
        // the last of its sources on that thread, whose flag says the buffer is complete.
        struct Part
        {
            // The value -1 means that no source has been added yet; plan() uses it to recognise
            // the first one. It then holds the latest source added, and so ends up as the last.
            int lastSource = -1;
            juce::AudioBuffer<float> buffer;
        };

        // One processor's work in a thread's list. It points into buffers and parts, so neither
        // may move once plan() has handed out addresses: buffers gets its full size before that,
        // and parts holds its elements by pointer, so it may still grow.
        struct Step
        {
            int processor = 0;
            juce::AudioBuffer<float>* buffer = nullptr;   // shared along a series
            bool clearsFirst = false;                     // a chain head: the device's silence
            std::vector<Part*> sums;                      // a summing node: the threads' parts, in order
            Part* addsInto = nullptr;                     // feeds a summing node: this thread's part
            bool startsSum = false;                       // the first source this thread adds there
        };

        // Builds the whole schedule: edges become series, series are dealt to threads, and each
        // thread gets its steps. Example with two threads: 0 feeds 1, 2 feeds 3, 1 and 3 feed 4,
        // and 4 feeds the output. The series are {0, 1}, {2, 3} and {4}; the first and last go to
        // thread 0, the middle one to thread 1. Processors must be numbered with sources first.
        void plan (const BenchTopology& t)
        {
            const auto n = t.numProcessors;
            std::vector<std::vector<int>> sources ((size_t) n), dests ((size_t) n);
            std::vector<int> outputSources;

            for (auto& e : t.edges)
            {
                if (e.dest == BenchTopology::output)
                {
                    outputSources.push_back (e.source);
                }
                else
                {
                    sources[(size_t) e.dest].push_back (e.source);
                    dests[(size_t) e.source].push_back (e.dest);
                }
            }

            // Series: a processor fed by one source that feeds only it continues that series
            // (and renders in its buffer).
            std::vector<int> seriesOf ((size_t) n, -1);
            std::vector<std::vector<int>> series;

            for (int p = 0; p < n; ++p)
            {
                const auto& in = sources[(size_t) p];

                // In plan()'s example 1 has the single source 0, which feeds only 1, so it joins
                // the series of 0. Processor 4 has two sources and starts a series of its own. The
                // source's entry in seriesOf is read here, so it must have been filled in an
                // earlier pass of the loop.
                if (in.size() == 1 && dests[(size_t) in.front()].size() == 1)
                {
                    seriesOf[(size_t) p] = seriesOf[(size_t) in.front()];
                }
                else
                {
                    seriesOf[(size_t) p] = (int) series.size();
                    series.emplace_back();
                }

                series[(size_t) seriesOf[(size_t) p]].push_back (p);
            }

            // Dealt by depth (the longest path of processors before a series' head), then in
            // order, each to the thread with the fewest processors so far; every thread runs
            // its series in that order, so each section of a shape runs before the next.
            std::vector<int> depth ((size_t) n, 0);

            // One pass is enough because sources come first by number. In plan()'s example the
            // depths of 0 to 4 are 0, 1, 0, 1 and 2.
            for (int p = 0; p < n; ++p)
                for (auto src : sources[(size_t) p])
                    depth[(size_t) p] = juce::jmax (depth[(size_t) p], depth[(size_t) src] + 1);

            std::vector<int> order (series.size());
            std::iota (order.begin(), order.end(), 0);
            // The order by depth is also what rules out a deadlock: a summing node waits only for
            // processors whose series begin at a smaller depth, and each thread runs those before
            // anything deeper, so the waits can't form a circle. The stable sort keeps series of
            // equal depth in their numbered order, which makes the plan repeatable.
            std::stable_sort (order.begin(), order.end(), [&] (int a, int b)
                              { return depth[(size_t) series[(size_t) a].front()] < depth[(size_t) series[(size_t) b].front()]; });

            std::vector<int> load ((size_t) numThreads, 0);
            std::vector<std::vector<int>> seriesOfThread ((size_t) numThreads);

            for (auto i : order)
            {
                // The first of the least loaded threads wins a tie. With two threads and series of
                // 4, 1 and 1 processors at the same depth, thread 0 takes the 4 and thread 1 both
                // single ones. Counting processors is a fair measure because they all get the same
                // number of biquads.
                const auto thread = (int) (std::min_element (load.begin(), load.end()) - load.begin());
                load[(size_t) thread] += (int) series[(size_t) i].size();
                seriesOfThread[(size_t) thread].push_back (i);
            }

            steps.resize ((size_t) numThreads);
            // Sized once for the number of series, before any step takes the address of an
            // element; resizing later would leave the steps with dangling pointers.
            buffers.resize (series.size());

            for (auto& b : buffers)
                b.setSize (numChannels, numSamples);

            // Each thread's part of every summing node (and of the output, -1): it holds the
            // sources that thread renders, added in the order it renders them.
            std::map<std::pair<int, int>, Part*> partFor;   // (node, thread)

            const auto partOf = [&] (int node, int thread) -> Part*
            {
                // Looking up a new key inserts a null pointer, and the reference lets it be filled
                // in place. Each pair of node and thread thus gets one part, however many of the
                // node's sources that thread renders.
                auto& part = partFor[{ node, thread }];

                if (part == nullptr)
                {
                    parts.push_back (std::make_unique<Part>());
                    part = parts.back().get();
                    part->buffer.setSize (numChannels, numSamples);
                }

                return part;
            };

            const auto partsInOrder = [&] (int node)
            {
                std::vector<Part*> result;

                // Going by thread number fixes the order in which the parts are added, so it is
                // the same in each block. find() is used because operator[] would insert null
                // entries for threads that feed the node nothing.
                for (int thread = 0; thread < numThreads; ++thread)
                    if (auto it = partFor.find ({ node, thread }); it != partFor.end())
                        result.push_back (it->second);

                return result;
            };

            // In the order each thread runs them: a part is complete once its last source is.
            for (int thread = 0; thread < numThreads; ++thread)
            {
                for (auto i : seriesOfThread[(size_t) thread])
                {
                    for (auto p : series[(size_t) i])
                    {
                        Step step;
                        step.processor = p;
                        step.buffer = &buffers[(size_t) i];
                        // A processor without sources heads its series and would otherwise start
                        // from what the series left in the shared buffer in the previous block. A
                        // summing node needs no clearing, since its first part is copied over the
                        // old contents.
                        step.clearsFirst = sources[(size_t) p].empty();

                        const auto toOutput = std::find (outputSources.begin(), outputSources.end(), p) != outputSources.end();
                        const auto& out = dests[(size_t) p];
                        jassert (out.size() + (toOutput ? 1 : 0) <= 1);   // the benchmark's shapes

                        // A part is needed where the result leaves the series: at the output or at
                        // a node with several sources. If the one destination has a single source,
                        // it is the next processor of the same series and finds the result in the
                        // shared buffer.
                        if (toOutput || (out.size() == 1 && sources[(size_t) out.front()].size() > 1))
                        {
                            auto* part = partOf (toOutput ? -1 : out.front(), thread);
                            // If a thread renders processors 1 and 5 for the same node, in that
                            // order, 1 starts the sum, 5 adds to it, and lastSource ends at 5.
                            // Whoever waits for 5 then finds both in the buffer, because the steps
                            // run in the order in which they are listed here.
                            step.startsSum = part->lastSource < 0;
                            part->lastSource = p;
                            step.addsInto = part;
                        }

                        steps[(size_t) thread].push_back (std::move (step));
                    }
                }
            }

            // A second pass, because a summing node's step may be made before those of a higher
            // thread that feeds it; its parts are known only when all steps exist. In plan()'s
            // example node 4 gets thread 0's part, complete after 1, and thread 1's part, complete
            // after 3.
            for (auto& list : steps)
                for (auto& step : list)
                    if (sources[(size_t) step.processor].size() > 1)
                        step.sums = partsInOrder (step.processor);

            outputParts = partsInOrder (-1);
        }

        void waitFor (int processor, juce::uint32 b) const noexcept
        {
            // The acquire pairs with the release store at the end of a step, so seeing block b
            // also makes the samples written before it visible. The pause tells the processor that
            // this is a spin loop. The wait has no time limit and relies on the order set up in
            // plan().
            while (flags[(size_t) processor].block.load (std::memory_order_acquire) != b)
                _mm_pause();
        }

        // Runs one thread's steps for block b, on the device thread for share 0 and on the workers
        // for the others. It takes no lock: a buffer belongs to one series and so to one thread,
        // and parts pass between threads only through the flags.
        void renderShare (int thread, juce::uint32 b, juce::MidiBuffer& midi) noexcept
        {
            for (auto& step : steps[(size_t) thread])
            {
                auto& buffer = *step.buffer;

                if (step.clearsFirst)
                    buffer.clear();

                for (size_t i = 0; i < step.sums.size(); ++i)
                {
                    const auto* part = step.sums[i];
                    waitFor (part->lastSource, b);

                    for (int ch = 0; ch < numChannels; ++ch)
                    {
                        // Copying the first part replaces what the buffer holds from the previous
                        // block; adding it would mix the two blocks.
                        if (i == 0)
                            buffer.copyFrom (ch, 0, part->buffer, ch, 0, numSamples);
                        else
                            buffer.addFrom (ch, 0, part->buffer, ch, 0, numSamples);
                    }
                }

                processors[(size_t) step.processor]->processBlock (buffer, midi);

                if (auto* part = step.addsInto)
                {
                    for (int ch = 0; ch < numChannels; ++ch)
                    {
                        // The first source overwrites the previous block's sum, which saves
                        // clearing the part. It depends on this step running before the thread's
                        // other sources of that node.
                        if (step.startsSum)
                            part->buffer.copyFrom (ch, 0, buffer, ch, 0, numSamples);
                        else
                            part->buffer.addFrom (ch, 0, buffer, ch, 0, numSamples);
                    }
                }

                // Stored last, after the result has been added to the part: a waiting thread reads
                // the part as soon as it sees b, and an earlier store would let it pick up an
                // unfinished sum.
                flags[(size_t) step.processor].block.store (b, std::memory_order_release);
            }
        }

        void runWorker (int thread)
        {
            // Thread 0 is the device thread, so thread 1 is worker 0 in the count that
            // keepToWorkerProcessor() uses.
            keepToWorkerProcessor (thread - 1);

            // At normal priority: a real-time thread that never sleeps is held off by the
            // kernel for 50 ms in every second.
            juce::MidiBuffer midi;
            juce::uint32 served = 0;

            while (! quit.load (std::memory_order_relaxed))
            {
                // A number other than the last one served means a new block. A worker whose steps
                // lead to the output can't miss one, since the device thread waits for its part
                // before it publishes the next; a worker without steps may skip numbers without
                // harm.
                const auto b = blockToRender.load (std::memory_order_acquire);

                if (b == served)
                {
                    _mm_pause();
                    continue;
                }

                served = b;
                renderShare (thread, b, midi);
            }
        }

        const int numThreads, numSamples;
        int firstUsableProcessor = -1;
        std::vector<std::unique_ptr<SyntheticProcessor>> processors;
        std::vector<juce::AudioBuffer<float>> buffers;          // one per series
        std::vector<std::unique_ptr<Part>> parts;
        std::vector<Part*> outputParts;
        std::vector<std::vector<Step>> steps;                   // per thread, in dependency order
        std::vector<Flag> flags;                                // per processor: the block it last rendered
        std::atomic<juce::uint32> blockToRender { 0 };
        juce::uint32 block = 0;
        std::atomic<bool> quit { false };
        std::vector<std::thread> workers;
    };

    //==============================================================================
    using JuceGraph = juce::AudioProcessorGraph;

    /** Builds the topology in JUCE's graph without rebuilding on every edit; the caller's
        prepareToPlay() then makes the render sequence once. */
    JuceGraph::Node::Ptr buildJuceGraph (JuceGraph& graph, const BenchTopology& t, int blockSize, int biquads)
    {
        // The edits are made with the async kind, so adding hundreds of nodes and connections
        // doesn't rebuild the graph each time.
        graph.setPlayConfigDetails (numChannels, numChannels, sampleRate, blockSize);
        const auto async = JuceGraph::UpdateKind::async;

        // Has to be the first node added: timeJuceRebuild() finds the output at index 0 of the
        // node list and processor i at index i + 1.
        auto output = graph.addNode (std::make_unique<JuceGraph::AudioGraphIOProcessor> (JuceGraph::AudioGraphIOProcessor::audioOutputNode),
                                     {}, async);
        std::vector<JuceGraph::NodeID> ids;

        for (int i = 0; i < t.numProcessors; ++i)
            ids.push_back (graph.addNode (makeProcessor (t, i, biquads), {}, async)->nodeID);

        for (auto& e : t.edges)
        {
            const auto dest = e.dest == BenchTopology::output ? output->nodeID : ids[(size_t) e.dest];

            for (int ch = 0; ch < numChannels; ++ch)
            {
                // The call stands outside the assertion because jassert compiles to nothing in a
                // release build, and the connection would go with it. The attribute silences the
                // warning about the variable that is then unused.
                [[maybe_unused]] const auto added = graph.addConnection ({ { ids[(size_t) e.source], ch }, { dest, ch } }, async);
                jassert (added);
            }
        }

        return output;
    }

    class JuceRenderer  : public Renderer
    {
    public:
        // Has to run on the message thread, where prepareToPlay() builds the render sequence at
        // once, so the first warm-up block already has it.
        JuceRenderer (const BenchTopology& t, int blockSize, int biquads)
        {
            buildJuceGraph (graph, t, blockSize, biquads);
            graph.prepareToPlay (sampleRate, blockSize);
        }

        ~JuceRenderer() override        { graph.releaseResources(); }

        void renderBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override
        {
            graph.processBlock (audio, midi);
        }

    private:
        JuceGraph graph;
    };

    //==============================================================================
    using OurGraph = AudioProcessorGraphMultiThreaded;
    // The output's id is far below the processors' range: processor i gets 65536 + i, so the two
    // can't collide, and an edge can be turned into ids by arithmetic, without a list.
    constexpr juce::uint32 outputNodeId = 2;
    constexpr juce::uint32 firstProcessorId = 0x10000;   // plug-ins and chains take large ids
    // The graph's threading settings; IDs has no constants for them yet.
    const juce::String useMoreThreadsKey { "UseMoreThreads" }, numberOfThreadsKey { "NumberOfThreads" };

    /** Chooses the threading mode for graphs made from now on: 0 workers is own-queue mode. */
    void setThreadingSettings (int numWorkers)
    {
        // These are application-wide settings, so they hold until clearThreadingSettings() removes
        // them. For 0 workers the stored values are false and 1, for 3 workers true and 3.
        auto& settings = AppSettings::get();
        settings.setValue (useMoreThreadsKey, numWorkers > 0);
        settings.setValue (numberOfThreadsKey, juce::jmax (1, numWorkers));
    }

    void clearThreadingSettings()
    {
        auto& settings = AppSettings::get();
        settings.removeValue (useMoreThreadsKey);
        settings.removeValue (numberOfThreadsKey);
    }

    // Makes the same nodes and connections as buildJuceGraph(), but with ids chosen here. It
    // leaves the graph unprepared; the caller goes on with prepareToPlay(), the worker threads and
    // the rebuild, which timeOurRebuild() times separately.
    void buildOurGraph (OurGraph& graph, const BenchTopology& t, int blockSize, int biquads)
    {
        graph.setPlayConfigDetails (numChannels, numChannels, sampleRate, blockSize);
        graph.addNode (std::make_unique<OurGraph::AudioGraphIOProcessor> (OurGraph::AudioGraphIOProcessor::audioOutputNode),
                       outputNodeId);

        for (int i = 0; i < t.numProcessors; ++i)
            graph.addNode (makeProcessor (t, i, biquads), firstProcessorId + (juce::uint32) i);

        for (auto& e : t.edges)
        {
            const auto dest = e.dest == BenchTopology::output ? outputNodeId : firstProcessorId + (juce::uint32) e.dest;

            for (int ch = 0; ch < numChannels; ++ch)
            {
                [[maybe_unused]] const auto added = graph.addConnection (firstProcessorId + (juce::uint32) e.source, ch, dest, ch);
                jassert (added);
            }
        }
    }

    /** Our graph, set up the way the audio core does it: prepare (which rebuilds), start
        the workers, and rebuild so that the new workers get their queues. */
    class OurRenderer  : public Renderer
    {
    public:
        OurRenderer (const BenchTopology& t, int blockSize, int biquads, int numWorkers)
        {
            // The settings have to be in place before the graph is constructed. That is why the
            // graph is held by pointer and made in the body: a plain member would be constructed
            // before this line.
            setThreadingSettings (numWorkers);
            graph = std::make_unique<OurGraph>();
            buildOurGraph (*graph, t, blockSize, biquads);
            graph->prepareToPlay (sampleRate, blockSize);
            graph->startWorkerThreads();
            graph->buildRenderingSequence();
        }

        ~OurRenderer() override
        {
            // The graph is destroyed explicitly, so that its settings are still there until it has
            // gone. Left to the member's own destructor, it would outlive
            // clearThreadingSettings().
            graph->releaseResources();
            graph.reset();
            clearThreadingSettings();
        }

        // The count the graph really uses, which can differ from the one asked for. measure()
        // stores it in the row and adds the requested number to the label if they differ.
        int getNumWorkers() const       { return graph->isOwnQueueMode() ? 0 : graph->getNumWorkerThreads(); }

        void renderBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override
        {
            graph->processBlock (audio, midi);
        }

        juce::int64 getRenderWorkNs() const override    { return graph->getTotalRenderWorkNs(); }

        std::optional<AudioProcessorGraphMultiThreaded::WakeStats> getWakeStats() const override
        {
            if (graph->isOwnQueueMode())
                return std::nullopt;

            return graph->getWakeStats();
        }

    private:
        std::unique_ptr<OurGraph> graph;
    };

    //==============================================================================
    /** Stands in for the audio device: calls the renderer once per block period (or back to
        back without pacing), timing each call. Runs at real-time priority when it may, as
        a device callback does. */
    class DeviceThread  : public juce::Thread
    {
    public:
        DeviceThread (Renderer& r, int blockSizeToUse, int warmUp, int timed, bool shouldPace)
            : Thread ("graph_bench device"), renderer (r), blockSize (blockSizeToUse),
              numWarmUp (warmUp), numTimed (timed), pace (shouldPace),
              lastBlock (numChannels, blockSizeToUse)
        {
            // Room for all timed blocks in advance, so that push_back() never allocates between
            // two blocks of the measurement.
            timesNs.reserve ((size_t) timed);
        }

        // run() uses the members, so they must not go before it has ended; -1 waits without a
        // limit. run() doesn't look at the exit signal, so this can take as long as the remaining
        // blocks.
        ~DeviceThread() override        { stopThread (-1); }

        // Renders the warm-up and then the timed blocks. Only renderBlock() lies between the two
        // clock readings; clearing, hashing and sleeping stay outside. The results are left in the
        // members, which run(), the function that starts the thread, reads after it has ended.
        void run() override
        {
            juce::AudioBuffer<float> audio (numChannels, blockSize);
            juce::MidiBuffer midi;
            midi.ensureSize (2048);
            // The period in whole nanoseconds: 64 samples at 44.1 kHz give 1451247 ns, and 512
            // give about 11.6 ms.
            const auto period = std::chrono::nanoseconds ((juce::int64) (1.0e9 * blockSize / sampleRate));
            auto next = Clock::now();

            for (int i = 0; i < numWarmUp + numTimed; ++i)
            {
                // The counters run on from the start of the process or graph, so they are read
                // once after the warm-up, and the end figures are differences. The CPU time covers
                // the whole process, so hashing and clearing between the timed blocks count in it
                // too.
                if (i == numWarmUp)
                {
                    cpuAtStartNs = BenchSupport::processCpuNs();
                    workAtStartNs = renderer.getRenderWorkNs();
                    wakesAtStart = renderer.getWakeStats();
                }

                // The block is rendered in place, so the buffer still holds the previous output,
                // which must not come back as input.
                audio.clear();   // the device's input: silence
                midi.clear();

                const auto start = Clock::now();
                renderer.renderBlock (audio, midi);
                const auto end = Clock::now();

                if (i >= numWarmUp)
                    timesNs.push_back (std::chrono::duration_cast<std::chrono::nanoseconds> (end - start).count());

                hashBlock (audio);

                if (pace)
                {
                    // The deadline advances by one period from the previous deadline, not from the
                    // moment of waking, so a late wake-up doesn't delay the blocks after it. After
                    // an overrun the schedule restarts at the end of the block, so lost time is
                    // not made up by a burst of blocks.
                    next += period;

                    if (next > end)
                        std::this_thread::sleep_until (next);
                    else
                        next = end;   // overran: the next block starts at once, as after an xrun
                }
            }

            cpuNs = BenchSupport::processCpuNs() - cpuAtStartNs;
            workNs = workAtStartNs < 0 ? -1 : renderer.getRenderWorkNs() - workAtStartNs;

            // The figures exist only for a renderer that reports them both at the start and at the
            // end. Otherwise wakes stays empty, and run() leaves the -1 values that the table
            // shows as dashes.
            if (const auto end = renderer.getWakeStats(); end && wakesAtStart)
            {
                wakes = AudioProcessorGraphMultiThreaded::WakeStats {};
                wakes->callbacks = end->callbacks - wakesAtStart->callbacks;
                wakes->engagedPieces = end->engagedPieces - wakesAtStart->engagedPieces;
                wakes->engagedPiecesAllOnDeviceThread = end->engagedPiecesAllOnDeviceThread - wakesAtStart->engagedPiecesAllOnDeviceThread;
                wakes->deviceWakeCalls = end->deviceWakeCalls - wakesAtStart->deviceWakeCalls;
                wakes->helpReleases = end->helpReleases - wakesAtStart->helpReleases;
                wakes->spinWaits = end->spinWaits - wakesAtStart->spinWaits;
                wakes->spinNs = end->spinNs - wakesAtStart->spinNs;
            }
            lastBlock.makeCopyOf (audio);
        }

        // FNV-1a over the bits of every sample of every block, warm-up included: two runs
        // with the same hash rendered the very same audio.
        void hashBlock (const juce::AudioBuffer<float>& audio) noexcept
        {
            for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            {
                const auto* bytes = reinterpret_cast<const unsigned char*> (audio.getReadPointer (ch));

                // Works on bytes, not on sample values, so even 0.0 and -0.0 give different
                // hashes. The multiplication wraps in 64 bits, which is well defined for an
                // unsigned type. The result depends on the order of channels and blocks, so
                // compare only runs with equal sizes and block counts.
                for (size_t b = 0; b < sizeof (float) * (size_t) audio.getNumSamples(); ++b)
                    outputHash = (outputHash ^ bytes[b]) * 1099511628211ull;
            }
        }

        // Held by reference: the renderer has to outlive this thread. The other members are
        // written by the running thread without a lock, so they may be read only once it has
        // ended.
        Renderer& renderer;
        const int blockSize, numWarmUp, numTimed;
        const bool pace;
        std::vector<juce::int64> timesNs;
        juce::AudioBuffer<float> lastBlock;
        juce::uint64 outputHash = 14695981039346656037ull;

        // Over the timed blocks: the process's CPU time (every thread), and our graph's
        // render work (-1 for the others).
        juce::int64 cpuAtStartNs = 0, workAtStartNs = -1, cpuNs = 0, workNs = -1;

        // Over the timed blocks, our graph with workers only.
        std::optional<AudioProcessorGraphMultiThreaded::WakeStats> wakesAtStart, wakes;
    };

    // The figures of one run, or of several after combine(). In workUs, wakesPerCallback and
    // spinUsPerWait a -1 means that the renderer doesn't count it, as opposed to 0, which is a
    // measured value.
    struct Stats
    {
        double median = 0, p99 = 0, p999 = 0, max = 0;   // microseconds
        int late = 0, blocks = 0;                         // blocks longer than the block period, of all
        double cpuUs = 0, workUs = -1;                    // per block: process CPU time, our render work

        // Our graph with workers: the device thread's wake calls per callback, the engaged
        // blocks it rendered all alone and all engaged blocks, the workers' mean spin per wait.
        double wakesPerCallback = -1, spinUsPerWait = -1;
        int engagedAlone = 0, engagedBlocks = 0, letGo = 0;
    };

    // Takes the times by value because it sorts them. An empty list gives the zeros of a fresh
    // Stats, since the ranks below need at least one element.
    Stats makeStats (std::vector<juce::int64> ns, double periodUs)
    {
        Stats s;

        if (ns.empty())
            return s;

        std::sort (ns.begin(), ns.end());
        const auto at = [&] (size_t i) { return (double) ns[juce::jmin (i, ns.size() - 1)] / 1000.0; };
        // The nearest rank: the smallest time that at least the share q of the blocks doesn't
        // exceed. 1000 blocks put the 99th percentile at index 989. With 200 blocks the 99.9th is
        // ceil (199.8) - 1 = 199, the maximum itself. The lower limit of 1 keeps the unsigned
        // subtraction from wrapping.
        const auto rank = [&] (double q) { return (size_t) juce::jmax (1.0, std::ceil (q * (double) ns.size())) - 1; };
        s.median = ns.size() % 2 == 1 ? at (ns.size() / 2) : 0.5 * (at (ns.size() / 2 - 1) + at (ns.size() / 2));
        s.p99 = at (rank (0.99));
        s.p999 = at (rank (0.999));
        s.max = at (ns.size() - 1);
        s.blocks = (int) ns.size();

        // A block that takes exactly the period is still in time; only a longer one is late.
        for (auto t : ns)
            s.late += (double) t / 1000.0 > periodUs ? 1 : 0;

        return s;
    }

    // With an even count it is the mean of the middle two, so two runs of 100 and 140 give 120. An
    // empty list gives 0.
    double medianOf (std::vector<double> v)
    {
        if (v.empty())
            return 0;

        std::sort (v.begin(), v.end());
        return v.size() % 2 == 1 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
    }

    /** Several runs of one row: the medians of their medians and percentiles, the largest
        maximum, and the late blocks of all runs together. */
    Stats combine (const std::vector<Stats>& runs)
    {
        // A single run is passed through unchanged, so without --repeat the table shows the plain
        // figures of that run.
        if (runs.size() == 1)
            return runs.front();

        Stats s;
        std::vector<double> medians, p99s, p999s, cpus, works, wakes, spins;

        for (auto& r : runs)
        {
            medians.push_back (r.median);
            p99s.push_back (r.p99);
            p999s.push_back (r.p999);
            cpus.push_back (r.cpuUs);
            works.push_back (r.workUs);
            s.max = juce::jmax (s.max, r.max);
            s.late += r.late;
            s.blocks += r.blocks;
            s.engagedAlone += r.engagedAlone;
            s.engagedBlocks += r.engagedBlocks;
            s.letGo += r.letGo;
            wakes.push_back (r.wakesPerCallback);
            spins.push_back (r.spinUsPerWait);
        }

        // If a renderer has no wake figures, all its runs carry -1, so the median is -1 as well
        // and the table still prints a dash.
        s.wakesPerCallback = medianOf (wakes);
        s.spinUsPerWait = medianOf (spins);

        s.median = medianOf (medians);
        s.p99 = medianOf (p99s);
        s.p999 = medianOf (p999s);
        s.cpuUs = medianOf (cpus);
        s.workUs = medianOf (works);
        return s;
    }

    struct RunResult
    {
        Stats stats;
        juce::AudioBuffer<float> lastBlock;
        juce::uint64 outputHash = 0;
        bool realtime = false;
    };

    // Drives the renderer for one complete run on a thread of its own and returns once that has
    // ended. The renderer must be ready to play; it stays usable, and the caller destroys it.
    RunResult run (Renderer& renderer, int blockSize, const Options& o)
    {
        DeviceThread device (renderer, blockSize, o.warmUpBlocksFor (blockSize), o.timedBlocksFor (blockSize), o.pace);

        juce::Thread::RealtimeOptions realtime;
        realtime.priority = 9;   // below the graph's workers, which must never wait for the spinning device thread
        const auto isRealtime = device.startRealtimeThread (realtime);

        // The system may refuse real-time priority. The run then goes ahead at the highest normal
        // one, and the result carries that fact so that the closing lines can report it.
        if (! isRealtime)
            device.startThread (juce::Thread::Priority::highest);

        // Waits without a limit. Only after this is it correct to read the thread's times,
        // counters and last block, which it writes without a lock.
        device.waitForThreadToExit (-1);

        RunResult r;
        r.stats = makeStats (device.timesNs, 1.0e6 * blockSize / sampleRate);
        // At least 1, so that the averages per block can't divide by zero.
        const auto timed = (double) juce::jmax ((size_t) 1, device.timesNs.size());
        r.stats.cpuUs = (double) device.cpuNs / 1000.0 / timed;
        r.stats.workUs = device.workNs < 0 ? -1.0 : (double) device.workNs / 1000.0 / timed;

        if (const auto& w = device.wakes)
        {
            // Without callbacks or waits the average is 0, not -1: the counters exist, they have
            // just counted nothing.
            r.stats.wakesPerCallback = w->callbacks > 0 ? (double) w->deviceWakeCalls / (double) w->callbacks : 0.0;
            r.stats.spinUsPerWait = w->spinWaits > 0 ? (double) w->spinNs / 1000.0 / (double) w->spinWaits : 0.0;
            r.stats.engagedAlone = (int) w->engagedPiecesAllOnDeviceThread;
            r.stats.engagedBlocks = (int) w->engagedPieces;
            r.stats.letGo = (int) w->helpReleases;
        }
        r.lastBlock.makeCopyOf (device.lastBlock);
        r.outputHash = device.outputHash;
        r.realtime = isRealtime;
        return r;
    }

    /** How far a block is from the reference: the largest sample difference relative to the
        reference's peak; negative when the block is silent. */
    double compareBlocks (const juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& reference)
    {
        // A peak of 0.5 and a largest difference of 0.0001 give 0.0002, which measure() accepts as
        // "ok" because it is under 0.001. Channels and samples that only one of the buffers has
        // are left out.
        float peak = 0, difference = 0;

        for (int ch = 0; ch < juce::jmin (block.getNumChannels(), reference.getNumChannels()); ++ch)
        {
            for (int s = 0; s < juce::jmin (block.getNumSamples(), reference.getNumSamples()); ++s)
            {
                peak = juce::jmax (peak, std::abs (reference.getSample (ch, s)));
                difference = juce::jmax (difference, std::abs (block.getSample (ch, s) - reference.getSample (ch, s)));
            }
        }

        // Told apart from a large difference, because a renderer that produced nothing points to
        // another cause than one that computed something else. It takes precedence whatever the
        // reference holds.
        if (block.getMagnitude (0, block.getNumSamples()) == 0.0f)
            return -1.0;

        // If the reference is all zeros there is no peak to divide by, so the difference itself is
        // returned.
        return peak > 0 ? (double) (difference / peak) : (double) difference;
    }

    //==============================================================================
    enum class Kind { direct, juce, ownQueue, workers, split };

    struct Row
    {
        Kind kind;
        int workers = 0;
        juce::String label;
        Stats stats;
        juce::String check;
        juce::uint64 outputHash = 0;
    };

    struct Table
    {
        juce::String topology;
        int blockSize = 0;
        std::vector<Row> rows;

        // The worker count matters only for the two kinds that can have several rows; for the
        // others it is ignored, so callers leave it out. The first match is returned, and null if
        // that row wasn't measured.
        const Row* find (Kind k, int workers = 0) const
        {
            for (auto& r : rows)
                if (r.kind == k && ((k != Kind::workers && k != Kind::split) || r.workers == workers))
                    return &r;

            return nullptr;
        }
    };

    // Set in measure() and read when main() prints its closing lines. If both are true, only some
    // of the runs got real-time priority.
    bool anyRealtime = false, anyNotRealtime = false;

    // Builds one renderer, runs it and turns the result into a row. Without a reference the row
    // counts as the reference itself, and only silence can be held against it; referenceOut, if
    // given, receives its last block for the rows that follow.
    Row measure (Kind kind, int requestedWorkers, const BenchTopology& t, int blockSize, const Options& o,
                 const juce::AudioBuffer<float>* reference, juce::AudioBuffer<float>* referenceOut)
    {
        Row row;
        row.kind = kind;
        std::unique_ptr<Renderer> renderer;

        switch (kind)
        {
            case Kind::direct:  renderer = std::make_unique<DirectRenderer> (t, blockSize, o.biquads);  row.label = "direct calls (no graph)"; break;
            case Kind::split:
                renderer = std::make_unique<SplitRenderer> (t, blockSize, o.biquads, requestedWorkers);
                row.workers = requestedWorkers;
                row.label = "split, no graph, " + juce::String (requestedWorkers) + (requestedWorkers == 1 ? " worker" : " workers");
                break;
            case Kind::juce:    renderer = std::make_unique<JuceRenderer> (t, blockSize, o.biquads);    row.label = "JUCE AudioProcessorGraph"; break;
            case Kind::ownQueue:
            case Kind::workers:
            {
                auto ours = std::make_unique<OurRenderer> (t, blockSize, o.biquads, kind == Kind::ownQueue ? 0 : requestedWorkers);
                // Asked of the graph, not taken from the request, because the graph may settle on
                // another number. idealFor() and Table::find() work with the number stored here.
                row.workers = ours->getNumWorkers();

                if (kind == Kind::ownQueue)
                    row.label = "ours, own queue";
                else
                    row.label = "ours, " + juce::String (row.workers) + (row.workers == 1 ? " worker" : " workers");

                if (kind == Kind::workers && row.workers != requestedWorkers)
                    row.label << " (asked " << requestedWorkers << ")";

                renderer = std::move (ours);
                break;
            }
        }

        auto result = run (*renderer, blockSize, o);
        // Ends the renderer's threads and, for our graph, removes its settings, so nothing of this
        // row is still running when the next one is measured.
        renderer.reset();

        (result.realtime ? anyRealtime : anyNotRealtime) = true;
        row.stats = result.stats;
        row.outputHash = result.outputHash;

        if (referenceOut != nullptr)
            referenceOut->makeCopyOf (result.lastBlock);

        if (reference != nullptr)
        {
            const auto d = compareBlocks (result.lastBlock, *reference);
            row.check = d < 0 ? "SILENT" : d < 1.0e-3 ? "ok" : "DIFFERS " + juce::String (d, 4);
        }
        else
        {
            row.check = result.lastBlock.getMagnitude (0, result.lastBlock.getNumSamples()) > 0 ? "reference" : "SILENT";
        }

        return row;
    }

    // The direct calls' median shared out over the threads that work: 700 us with 6 workers give
    // 700 / 7 = 100 us. The rows that render on one thread are held against the whole median.
    // Without a direct row it is 0, and printTable() then prints a ratio of 0.
    double idealFor (const Table& table, const Row& row)
    {
        const auto* direct = table.find (Kind::direct);
        const auto single = direct != nullptr ? direct->stats.median : 0.0;
        // The device thread renders beside its workers.
        return (row.kind == Kind::workers || row.kind == Kind::split) && row.workers > 0 ? single / (row.workers + 1) : single;
    }

    void printTable (const Table& table, const BenchTopology& t, const Options& o)
    {
        const auto periodUs = 1.0e6 * table.blockSize / sampleRate;
        // The strings made inside the call live until the whole printf expression ends, so their
        // raw pointers are valid here. Kept in a variable and used afterwards, such a pointer
        // would dangle.
        std::printf ("\n%s: %s (%d nodes), %d samples (block period %.0f us), %d blocks after %d warm-up%s\n",
                     t.name.toRawUTF8(), t.description.toRawUTF8(), t.getNumNodes(), table.blockSize, periodUs,
                     o.timedBlocksFor (table.blockSize), o.warmUpBlocksFor (table.blockSize),
                     o.repeats > 1 ? (", " + juce::String (o.repeats) + " interleaved runs per row: medians of their medians, late blocks of all runs").toRawUTF8() : "");
        std::printf ("  %-30s %10s %10s %10s %10s %11s %9s %9s %8s %10s %8s %8s  %-10s %8s %13s %8s %7s\n",
                     "graph", "median us", "p99 us", "p99.9 us", "max us", "late", "/ JUCE", "/ ideal", "% period",
                     "cpu us", "cpu/own", "load %", "output", "wake/cb", "dev alone", "spin us", "let go");

        const auto* juceRow = table.find (Kind::juce);
        const auto* ownRow = table.find (Kind::ownQueue);

        for (auto& r : table.rows)
        {
            const auto ideal = idealFor (table, r);
            const auto vsJuce = juceRow != nullptr && juceRow->stats.median > 0 ? r.stats.median / juceRow->stats.median : 0.0;
            const auto vsIdeal = ideal > 0 ? r.stats.median / ideal : 0.0;
            const auto juceText = r.kind == Kind::direct || r.kind == Kind::juce ? juce::String ("") : juce::String (vsJuce, 2) + "x";
            const auto idealText = r.kind == Kind::direct ? juce::String ("") : juce::String (vsIdeal, 2) + "x";

            const auto lateText = juce::String (r.stats.late) + "/" + juce::String (r.stats.blocks);

            const auto cpuVsOwn = ownRow != nullptr && ownRow->stats.cpuUs > 0 && (r.kind == Kind::ownQueue || r.kind == Kind::workers)
                                    ? juce::String (r.stats.cpuUs / ownRow->stats.cpuUs, 2) + "x" : juce::String();
            // This sums the work of all threads, so it can pass 100%: 2000 us of work in a period
            // of 1451 us give 137.8%, although the block may well be ready in time.
            const auto loadText = r.stats.workUs >= 0 ? juce::String (100.0 * r.stats.workUs / periodUs, 1) + "%" : juce::String ("-");

            // One figure decides for all four columns, since run() fills them in together or not
            // at all.
            const auto hasWakes = r.stats.wakesPerCallback >= 0;
            const auto wakeText = hasWakes ? juce::String (r.stats.wakesPerCallback, 3) : juce::String ("-");
            const auto aloneText = hasWakes ? juce::String (r.stats.engagedAlone) + "/" + juce::String (r.stats.engagedBlocks) : juce::String ("-");
            const auto spinText = hasWakes ? juce::String (r.stats.spinUsPerWait, 1) : juce::String ("-");
            const auto letGoText = hasWakes ? juce::String (r.stats.letGo) : juce::String ("-");

            std::printf ("  %-30s %10.1f %10.1f %10.1f %10.1f %11s %9s %9s %7.1f%% %10.1f %8s %8s  %-10s %8s %13s %8s %7s\n",
                         r.label.toRawUTF8(), r.stats.median, r.stats.p99, r.stats.p999, r.stats.max, lateText.toRawUTF8(),
                         juceText.toRawUTF8(), idealText.toRawUTF8(), 100.0 * r.stats.median / periodUs,
                         r.stats.cpuUs, cpuVsOwn.toRawUTF8(), loadText.toRawUTF8(), r.check.toRawUTF8(),
                         wakeText.toRawUTF8(), aloneText.toRawUTF8(), spinText.toRawUTF8(), letGoText.toRawUTF8());
        }

        std::fflush (stdout);
    }

    //==============================================================================
    struct RebuildTiming
    {
        juce::String graph;
        int numNodes = 0;
        double firstMs = 0;                 // the first build, preparing every node
        std::vector<double> afterEditMs;    // a full rebuild after one connection changed
        bool skipped = false;
    };

    double millisecondsSince (Clock::time_point start)
    {
        return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
    }

    // Times our graph's first build, without workers, and then rebuilds with the workers started.
    // The block size is fixed at 512. The shape must have at least one edge, because the last one
    // serves as the edit.
    RebuildTiming timeOurRebuild (const BenchTopology& t, int numWorkers, int repeats, int biquads)
    {
        RebuildTiming r;
        r.graph = "ours, " + juce::String (numWorkers) + " workers started";
        r.numNodes = t.getNumNodes();

        // Stored before the graph is made. The inner scope then destroys the graph before the
        // settings are removed again, the same order as in OurRenderer.
        setThreadingSettings (numWorkers);
        {
            OurGraph graph;
            buildOurGraph (graph, t, 512, biquads);

            auto start = Clock::now();
            graph.prepareToPlay (sampleRate, 512);
            r.firstMs = millisecondsSince (start);

            graph.startWorkerThreads();
            graph.buildRenderingSequence();

            const auto source = firstProcessorId + (juce::uint32) t.edges.back().source;
            const auto dest = t.edges.back().dest == BenchTopology::output ? outputNodeId
                                                                           : firstProcessorId + (juce::uint32) t.edges.back().dest;

            for (int i = 0; i < repeats; ++i)
            {
                // Taking the connection out and putting it back leaves the same graph, so each
                // repeat rebuilds the same thing. Both edits happen before the clock starts: the
                // figure is the time of buildRenderingSequence() alone.
                graph.removeConnection (source, 0, dest, 0);
                graph.addConnection (source, 0, dest, 0);

                start = Clock::now();
                graph.buildRenderingSequence();
                r.afterEditMs.push_back (millisecondsSince (start));
            }

            graph.releaseResources();
        }
        clearThreadingSettings();
        return r;
    }

    RebuildTiming timeJuceRebuild (const BenchTopology& t, int repeats, int biquads)
    {
        RebuildTiming r;
        r.graph = "JUCE AudioProcessorGraph";
        r.numNodes = t.getNumNodes();

        JuceGraph graph;
        buildJuceGraph (graph, t, 512, biquads);

        auto start = Clock::now();
        graph.prepareToPlay (sampleRate, 512);   // rebuilds at once on the message thread
        r.firstMs = millisecondsSince (start);

        const auto& last = t.edges.back();
        const auto& nodes = graph.getNodes();
        // The same last edge as in timeOurRebuild(). The output sits at index 0, so processor i is
        // found at i + 1. This holds only as long as buildJuceGraph() adds the output first and
        // the processors in order.
        const auto source = nodes[last.source + 1]->nodeID;   // the output node was added first
        const auto dest = last.dest == BenchTopology::output ? nodes[0]->nodeID : nodes[last.dest + 1]->nodeID;
        const JuceGraph::Connection connection { { source, 0 }, { dest, 0 } };

        for (int i = 0; i < repeats; ++i)
        {
            // The removal only requests a rebuild, which would have to wait for the message loop,
            // and this thread doesn't run it here. The addition below then rebuilds on the spot,
            // so its time is that of one edit with one full rebuild.
            graph.removeConnection (connection, JuceGraph::UpdateKind::async);

            start = Clock::now();
            graph.addConnection (connection, JuceGraph::UpdateKind::sync);
            r.afterEditMs.push_back (millisecondsSince (start));
        }

        graph.releaseResources();
        return r;
    }

    void printRebuilds (const std::vector<RebuildTiming>& timings)
    {
        std::printf ("\nFull rebuild (wide graphs, every node rebuilt; ms)\n");
        std::printf ("  %-32s %6s %16s %18s %12s\n", "graph", "nodes", "first (prepares)", "after an edit med", "max");

        for (auto& r : timings)
        {
            if (r.skipped)
            {
                std::printf ("  %-32s %6d %16s %18s %12s\n", r.graph.toRawUTF8(), r.numNodes, "skipped", "", "");
                continue;
            }

            // No edits were timed, as for JUCE's larger graph, where repeats is 0. Only the first
            // build is printed; max_element below must not be given an empty list.
            if (r.afterEditMs.empty())
            {
                std::printf ("  %-32s %6d %16.2f %18s %12s\n", r.graph.toRawUTF8(), r.numNodes, r.firstMs, "-", "-");
                continue;
            }

            const auto maxEdit = *std::max_element (r.afterEditMs.begin(), r.afterEditMs.end());
            std::printf ("  %-32s %6d %16.2f %18.2f %12.2f\n", r.graph.toRawUTF8(), r.numNodes, r.firstMs,
                         medianOf (r.afterEditMs), maxEdit);
        }

        std::fflush (stdout);
    }

    //==============================================================================
    void printAim (const juce::String& text, juce::Optional<bool> met, const juce::String& detail)
    {
        // Three outcomes: an empty optional means that the rows needed weren't measured, which
        // must not look like a missed aim.
        const char* verdict = ! met.hasValue() ? "not measured" : (*met ? "met" : "MISSED");
        std::printf ("  [%-12s] %s%s%s\n", verdict, text.toRawUTF8(), detail.isEmpty() ? "" : ": ", detail.toRawUTF8());
    }

    const Table* findTable (const std::vector<Table>& tables, const juce::String& topology, int blockSize)
    {
        // Returns the first match, also if a topology or block size was listed twice. The pointer
        // leads into the caller's vector and is good only until that is changed.
        for (auto& t : tables)
            if (t.topology == topology && t.blockSize == blockSize)
                return &t;

        return nullptr;
    }

    struct AimContext
    {
        int maxWorkers = 0;
        int numCpus = 0;
    };

    /** JUCE's median over the row's (ours with workers, or the split), for the given worker
        count; nothing without both. */
    juce::Optional<double> speedUpOverJuce (const Table* t, int workers, Kind kind = Kind::workers)
    {
        // Above 1 means faster than JUCE: 1000 us against 200 us give 5. An empty result stands
        // for a missing table or row, or a median of 0 that can't be divided by.
        const auto* row = t != nullptr ? t->find (kind, workers) : nullptr;
        const auto* juceRow = t != nullptr ? t->find (Kind::juce) : nullptr;

        if (row == nullptr || juceRow == nullptr || row->stats.median <= 0)
            return {};

        return juceRow->stats.median / row->stats.median;
    }

    void printAims (const std::vector<Table>& tables, const std::vector<RebuildTiming>& rebuilds, const AimContext& c)
    {
        std::printf ("\nAims (medians; informational, and only meaningful on a quiet machine)\n");
        const auto workersText = juce::String (c.maxWorkers) + (c.maxWorkers == 1 ? " worker" : " workers");

        // Judges the row with the machine's largest worker count. If --workers leaves that count
        // out, there is no such row and the aim prints as not measured. The split's figure is
        // added only for comparison and has no part in the verdict.
        const auto speedAim = [&] (const juce::String& topology, int blockSize, double aim)
        {
            const auto speedUp = speedUpOverJuce (findTable (tables, topology, blockSize), c.maxWorkers);
            juce::Optional<bool> met;

            if (speedUp.hasValue())
                met = *speedUp >= aim;

            auto detail = speedUp.hasValue() ? juce::String (*speedUp, 2) + "x" : juce::String();

            if (const auto reach = speedUpOverJuce (findTable (tables, topology, blockSize), c.maxWorkers, Kind::split); reach.hasValue())
                detail << " (the split without a graph: " << juce::String (*reach, 2) << "x)";

            printAim (topology + ", " + juce::String (blockSize) + " samples, " + workersText + ": at least "
                        + juce::String (aim, 1) + "x faster than JUCE's graph",
                      met, detail);
        };

        speedAim ("wide", 64, 6.0);
        speedAim ("wide", 512, 7.0);
        speedAim ("mixed", 64, 5.5);

        {
            // The 2-core case: --cpus with two processors, "NumberOfThreads" 2 (one worker).
            const auto* t = findTable (tables, "wide", 64);
            const auto* own = t != nullptr ? t->find (Kind::ownQueue) : nullptr;
            const auto* row = t != nullptr ? t->find (Kind::workers, 1) : nullptr;
            juce::Optional<bool> met;
            juce::String detail;

            // Judged only if exactly two processors are usable, as with --cpus 0,1. A median of
            // 1000 us for the own queue and 500 us with the worker gives 2.0, which meets the aim
            // of 1.8.
            if (c.numCpus == 2 && own != nullptr && row != nullptr && row->stats.median > 0)
            {
                const auto speedUp = own->stats.median / row->stats.median;
                met = speedUp >= 1.8;
                detail = juce::String (speedUp, 2) + "x";

                if (const auto* split = t->find (Kind::split, 1); split != nullptr && split->stats.median > 0)
                    detail << " (the split without a graph: " << juce::String (own->stats.median / split->stats.median, 2) << "x)";
            }
            else
            {
                detail = "run with --cpus and two processors";
            }

            printAim ("2 processors, wide, 64 samples, 1 worker: at least 1.8x faster than own queue", met, detail);
        }

        for (auto* t : { findTable (tables, "deep", 64), findTable (tables, "deep", 512) })
        {
            // That block size or topology wasn't run; its aims are then left out altogether
            // instead of being listed as not measured.
            if (t == nullptr)
                continue;

            const auto* own = t->find (Kind::ownQueue);
            const auto* juceRow = t->find (Kind::juce);
            const auto sizeText = "deep, " + juce::String (t->blockSize) + " samples";

            juce::Optional<bool> metOwn;
            juce::String ownDetail;

            if (own != nullptr && juceRow != nullptr)
            {
                metOwn = own->stats.median <= juceRow->stats.median;
                ownDetail = juce::String (own->stats.median / juceRow->stats.median, 2) + "x JUCE's time";
            }

            printAim (sizeText + ": own queue no slower than JUCE's graph", metOwn, ownDetail);

            juce::Optional<bool> metWorkers;
            juce::String workerDetail;

            if (own != nullptr)
            {
                double worst = 0;
                int worstWorkers = 0;

                for (auto& r : t->rows)
                {
                    if (r.kind != Kind::workers)
                        continue;

                    const auto ratio = r.stats.median / own->stats.median;

                    // Keeps the worst of all worker counts, since the aim has to hold for each.
                    // With an own queue of 800 us and workers at 840 and 1000 us, the worst is
                    // 1.25, over the limit of 1.2. If there are no such rows, worstWorkers stays 0
                    // and nothing is judged.
                    if (ratio > worst)
                    {
                        worst = ratio;
                        worstWorkers = r.workers;
                    }
                }

                if (worstWorkers > 0)
                {
                    metWorkers = worst <= 1.2;
                    workerDetail = "worst " + juce::String (worst, 2) + "x own queue, with " + juce::String (worstWorkers)
                                 + (worstWorkers == 1 ? " worker" : " workers");
                }
            }

            printAim (sizeText + ": workers at most 1.2x own-queue mode (every worker count)", metWorkers, workerDetail);
        }

        {
            const auto* t = findTable (tables, "wide", 64);
            const auto* own = t != nullptr ? t->find (Kind::ownQueue) : nullptr;
            const auto* row = t != nullptr ? t->find (Kind::workers, c.maxWorkers) : nullptr;
            juce::Optional<bool> met;
            juce::String detail;

            if (own != nullptr && row != nullptr)
            {
                // The counts can be compared directly because the rows of a table render the same
                // number of blocks in the same number of runs.
                met = row->stats.late <= own->stats.late;
                detail = juce::String (row->stats.late) + " of " + juce::String (row->stats.blocks) + " against "
                       + juce::String (own->stats.late) + " of " + juce::String (own->stats.blocks);
            }

            printAim ("wide, 64 samples, " + workersText + ": no more late blocks than own queue", met, detail);
        }

        {
            juce::Optional<bool> met;
            juce::String detail;

            for (auto& r : rebuilds)
            {
                // 257 nodes are 64 chains of 4 processors and the output. The largest time has to
                // stay under 1 ms, not just the median, so a single slow repeat misses the aim.
                // The first build appears in the text but isn't judged.
                if (r.numNodes == 257 && r.graph.startsWith ("ours") && ! r.afterEditMs.empty())
                {
                    // The first build also prepares every processor, once per project load.
                    const auto worst = *std::max_element (r.afterEditMs.begin(), r.afterEditMs.end());
                    met = worst < 1.0;
                    detail = "after an edit median " + juce::String (medianOf (r.afterEditMs), 2) + " ms, max "
                           + juce::String (worst, 2) + " ms (first build " + juce::String (r.firstMs, 2) + " ms)";
                }
            }

            printAim ("rebuild of 257 nodes after an edit under 1 ms (every repeat)", met, detail);
        }

        {
            bool allSame = true, any = false;

            for (auto& t : tables)
                for (auto& r : t.rows)
                    if (r.kind == Kind::ownQueue || r.kind == Kind::workers)
                    {
                        any = true;
                        // Goes by the words that main() appends to the check, so the wording has
                        // to be the same in both places. The text for a mismatch doesn't contain
                        // "same bits".
                        allSame = allSame && r.check.contains ("same bits");
                    }

            printAim ("our graph renders the same bits in every mode", any ? juce::Optional<bool> (allSame) : juce::Optional<bool>(), {});
        }

        std::fflush (stdout);
    }

    //==============================================================================
    /** What one synthetic processor of that many biquads takes a block alone, per biquad
        of each channel. */
    double microsecondsPerBiquad (int blockSize, int biquads)
    {
        SyntheticProcessor p (biquads, false, 0);
        p.setRateAndBufferSizeDetails (sampleRate, blockSize);
        p.prepareToPlay (sampleRate, blockSize);
        juce::AudioBuffer<float> audio (numChannels, blockSize);
        juce::MidiBuffer midi;
        audio.clear();
        std::vector<juce::int64> ns;

        for (int i = 0; i < 600; ++i)
        {
            const auto start = Clock::now();
            p.processBlock (audio, midi);

            if (i >= 200)
                ns.push_back (std::chrono::duration_cast<std::chrono::nanoseconds> (Clock::now() - start).count());
        }

        return makeStats (ns, 0).median / biquads;
    }

    // The lopsided graph, as shares of the period: the work alone a little over it, the
    // long series' path well under it, and the branches beside it a little over a seventh
    // of the work, under the least share three workers or more must keep (a quarter of
    // theirs with every processor free: three sixteenths for three).
    constexpr double longShare = 0.88, branchShare = 0.16;

    /** A graph whose work alone takes a little over the period: a series of two processors
        into the output taking 0.88 of the period, and branches beside it taking 0.16. As
        the program runs it the long series is the device thread's (it has the most
        processors) and each worker gets a branch of one processor (numBranches, one a
        worker), a share the let-go policy judges. Kept (numBranches 0): the same work and
        the same longest path, but the branches one series of three processors, so that the
        long series goes to a worker and its share keeps the workers engaged throughout.
        No workers: the device thread renders it all, as the work alone. */
    class LopsidedRenderer  : public Renderer
    {
    public:
        LopsidedRenderer (int blockSize, int numWorkers, int numBranches, double usPerBiquad)
        {
            setThreadingSettings (numWorkers);
            graph = std::make_unique<OurGraph>();
            graph->setPlayConfigDetails (numChannels, numChannels, sampleRate, blockSize);
            graph->addNode (std::make_unique<OurGraph::AudioGraphIOProcessor> (OurGraph::AudioGraphIOProcessor::audioOutputNode),
                            outputNodeId);

            const auto periodUs = 1.0e6 * blockSize / sampleRate;
            auto id = firstProcessorId;

            // Appends a series that takes the given share of the period, split evenly over its
            // processors, and connects its end to the output. At 256 samples and 2 us a biquad,
            // the long series gets 0.88 * 5805 / 2 / 2 = 1277 biquads in each of its two
            // processors. The id runs on from one series to the next.
            const auto addSeries = [&] (int numProcessors, double share)
            {
                const auto biquads = juce::jmax (1, juce::roundToInt (share * periodUs / numProcessors / usPerBiquad));
                // 0 means that there is no processor before this one, so the first of a series
                // gets no connection. It can't be mistaken for an id, since those start at
                // firstProcessorId.
                juce::uint32 previous = 0;

                for (int k = 0; k < numProcessors; ++k, ++id)
                {
                    graph->addNode (std::make_unique<SyntheticProcessor> (biquads, k == 0, (int) id), id);

                    for (int ch = 0; ch < numChannels && previous != 0; ++ch)
                        graph->addConnection (previous, ch, id, ch);

                    previous = id;
                }

                for (int ch = 0; ch < numChannels; ++ch)
                    graph->addConnection (previous, ch, outputNodeId, ch);
            };

            addSeries (2, longShare);

            if (numBranches == 0)
                addSeries (3, branchShare);
            else
                for (int i = 0; i < numBranches; ++i)
                    addSeries (1, branchShare / numBranches);

            graph->prepareToPlay (sampleRate, blockSize);
            graph->startWorkerThreads();
            graph->buildRenderingSequence();
        }

        ~LopsidedRenderer() override
        {
            graph->releaseResources();
            graph.reset();
            clearThreadingSettings();
        }

        void renderBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override    { graph->processBlock (audio, midi); }
        juce::int64 getRenderWorkNs() const override                                            { return graph->getTotalRenderWorkNs(); }
        std::optional<AudioProcessorGraphMultiThreaded::WakeStats> getWakeStats() const override { return graph->getWakeStats(); }
        int getNumWorkers() const                                                               { return graph->getNumWorkerThreads(); }

    private:
        std::unique_ptr<OurGraph> graph;
    };

    /** The two runs in turn, round after round; prints their late blocks and whether the
        let-go policy made any more of them than keeping the workers engaged. */
    void runLopsided (const Options& o)
    {
        const auto blockSize = o.blockSizes.front();
        // One graph is enough for this comparison, so only the first block size and the largest
        // worker count of the lists are used.
        const auto numWorkers = *std::max_element (o.workers.begin(), o.workers.end());
        // The number of workers the graph will grant for this request, not the request itself, so
        // that there is one branch for each worker that really runs.
        const auto numBranches = OurGraph::getNumWorkerThreadsFor (numWorkers, OurGraph::getNumUsableProcessors());
        const auto periodUs = 1.0e6 * blockSize / sampleRate;

        // A biquad's time, from a processor of about the long series' size timed alone, then
        // set so that the graph's work, rendered paced by the device thread alone, takes
        // what it should: the same filters take longer in a graph between other blocks.
        const auto estimate = microsecondsPerBiquad (blockSize, 64);
        auto usPerBiquad = microsecondsPerBiquad (blockSize, juce::jmax (64, juce::roundToInt (longShare * periodUs / 2 / estimate)));
        double aloneShare = 0;

        // The first pass measures and corrects, the second renders with the corrected figure and
        // supplies the share that is printed. The aim is 0.88 + 0.16 = 1.04 of the period: a
        // measured 1.144 raises the time per biquad by 1.1, so the graph is built with fewer
        // biquads next time.
        for (int pass = 0; pass < 2; ++pass)
        {
            auto calibration = o;
            // Limits the calibration, whatever --blocks asks for: 1000 blocks at 64 samples are
            // 250 of 256.
            calibration.blocks = juce::jmin (o.blocks, 1000);
            LopsidedRenderer alone (blockSize, 0, numBranches, usPerBiquad);
            const auto result = run (alone, blockSize, calibration);
            aloneShare = result.stats.workUs / periodUs;

            if (pass == 0 && aloneShare > 0)
                usPerBiquad *= aloneShare / (longShare + branchShare);
        }

        // Sums over the rounds of one variant. realtime starts as true and is combined by "and",
        // so a single run without real-time priority is enough for the note in the output.
        struct Total { int late = 0, blocks = 0, letGo = 0, engaged = 0, workers = 0; std::vector<Stats> runs; bool realtime = true; };
        Total asRun, kept;

        std::printf ("lopsided: %d samples (%.1f us), %d worker(s), %.3f us a biquad; the long series %.2f of the period in 2 processors,\n"
                     "the branches %.2f, one processor each worker's (as the program runs it) or one series of 3 (kept: the long series\n"
                     "a worker's); the work alone %.1f %% of the period; %d rounds of %d blocks\n",
                     blockSize, periodUs, numBranches, usPerBiquad, longShare, branchShare, 100.0 * aloneShare, o.repeats, o.timedBlocksFor (blockSize));

        for (int round = 0; round < o.repeats; ++round)
        {
            for (auto keptEngaged : { false, true })
            {
                auto& total = keptEngaged ? kept : asRun;
                // Made anew in each round and destroyed at the end of it, so only one graph and
                // its workers exist at a time, and the next one starts with its own settings.
                LopsidedRenderer renderer (blockSize, numWorkers, keptEngaged ? 0 : numBranches, usPerBiquad);
                const auto result = run (renderer, blockSize, o);
                total.late += result.stats.late;
                total.blocks += result.stats.blocks;
                total.letGo += result.stats.letGo;
                total.engaged += result.stats.engagedBlocks;
                total.workers = renderer.getNumWorkers();
                total.realtime = total.realtime && result.realtime;
                total.runs.push_back (result.stats);
            }
        }

        for (auto* t : { &asRun, &kept })
        {
            const auto s = combine (t->runs);
            std::printf ("  %-26s workers %d, median %.1f us, p99.9 %.1f us, max %.1f us, work %.1f %% of the period, late %d of %d, engaged %d, let go %d, wake/cb %.3f%s\n",
                         t == &asRun ? "as the program runs it:" : "workers kept engaged:", t->workers, s.median, s.p999, s.max,
                         100.0 * s.workUs / periodUs,
                         t->late, t->blocks, t->engaged, t->letGo, s.wakesPerCallback, t->realtime ? "" : " (device thread not real-time)");
        }

        // The figures that the verdict below is based on, in one line of a fixed form. callbacks
        // counts the blocks of the variant with the let-go policy alone, not of both.
        std::printf ("lopsided let-go-late %d kept-late %d callbacks %d\n", asRun.late, kept.late, asRun.blocks);
        // One more late block is allowed for each full thousand callbacks: 8 rounds of 500 blocks
        // are 4000, which allows 4 more than with the workers kept engaged. Below 1000 callbacks
        // the integer division allows none.
        printAim ("lopsided: late with the let-go policy at most late kept engaged + callbacks / 1000",
                  juce::Optional<bool> (asRun.late <= kept.late + asRun.blocks / 1000),
                  juce::String (asRun.late) + " against " + juce::String (kept.late) + " of " + juce::String (asRun.blocks));
        std::fflush (stdout);
    }

    // Any name other than "deep" and "mixed" gives the wide shape; parseOptions() has already
    // refused names that aren't one of the three.
    BenchTopology makeTopology (const juce::String& name)
    {
        if (name == "deep")
            return BenchTopology::deep (64);

        if (name == "mixed")
            return BenchTopology::mixed();

        return BenchTopology::wide (64, 4);
    }
}

//==============================================================================
int main (int argc, char** argv)
{
    Options options;

    if (const auto parsed = parseOptions (argc, argv, options); parsed != Parsed::run)
        return BenchSupport::exitCodeOf (parsed);

    // Before any thread is made: every thread inherits the affinity.
    if (! applyCpus (options.cpus))
    {
        std::fprintf (stderr, "graph_bench: --cpus: the processors could not be set (%s)\n", std::strerror (errno));
        return 2;
    }

    // Only now, after the affinity has been set: the default worker counts are worked out from the
    // processors that are left.
    finishOptions (options);

    // The main thread is the message thread: both graphs rebuild on it.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const auto numCpus = OurGraph::getNumUsableProcessors();
    const auto maxWorkers = OurGraph::getNumWorkerThreadsFor (1 << 20, numCpus);
    const auto start = Clock::now();

    juce::String cpuList;

    for (auto c : allowedCpus())
        cpuList << (cpuList.isEmpty() ? "" : ",") << c;

    std::printf ("graph_bench: %d logical processors usable (%s) of %d, %.1f kHz, %d channels, %d biquads per channel per processor\n",
                 numCpus, cpuList.toRawUTF8(), juce::SystemStats::getNumCpus(), sampleRate / 1000.0, numChannels, options.biquads);
    std::printf ("blocks are %s; times are one processBlock call on the device thread; late = blocks longer than the block period;\n"
                 "ideal = direct median / threads working (workers + the device thread); split = the direct calls dealt to as many\n"
                 "threads in advance, with no graph (spinning, unordered sums): what the machine allows; %% period = the median call against the\n"
                 "period (a device manager's load); cpu us = the process's CPU time per block, every thread, spinning included;\n"
                 "load %% = our graph's render work per block (every thread's, no waiting) against the period (the status bar's);\n"
                 "with workers: wake/cb = the device thread's wake calls per callback; dev alone = blocks with the workers engaged\n"
                 "that the device thread rendered all itself, of all engaged; spin us = the workers' mean spin for an arm per wait;\n"
                 "let go = the times the workers ran too little of the work and the device thread rendered alone for a while\n",
                 options.pace ? "paced at the block period, as a device would call" : "rendered back to back (not paced)");

    // Other work on the machine shows in the tails: say how busy it was.

    if (BenchSupport::loadAverage().isNotEmpty())
        std::printf ("load average at start: %s\n", BenchSupport::loadAverage().toRawUTF8());

    // Replaces the whole benchmark: no tables, rebuild timings or general aims follow.
    if (options.lopsided)
    {
        runLopsided (options);

        if (BenchSupport::loadAverage().isNotEmpty())
            std::printf ("load average at end: %s\n", BenchSupport::loadAverage().toRawUTF8());

        return 0;
    }

    std::vector<Table> tables;

    for (auto& name : options.topologies)
    {
        const auto topology = makeTopology (name);

        for (auto blockSize : options.blockSizes)
        {
            Table table;
            table.topology = name;
            table.blockSize = blockSize;

            struct Planned { Kind kind; int workers; };
            // The order of the first three matters. The direct calls come first because their
            // first run fills the reference that later rows are compared with, and the own queue
            // is third because its hash is read from index 2 below. New kinds have to go after
            // them.
            std::vector<Planned> plan { { Kind::direct, 0 }, { Kind::juce, 0 }, { Kind::ownQueue, 0 } };

            for (auto n : options.workers)
                plan.push_back ({ Kind::workers, n });

            // What any render could reach with the most workers asked for. Its device thread
            // waits for the workers at real-time priority, so each thread needs a processor.
            if (! options.skipSplit && ! options.workers.empty() && numCpus >= 2)
                plan.push_back ({ Kind::split, juce::jmin (maxWorkers, *std::max_element (options.workers.begin(), options.workers.end())) });

            std::vector<std::vector<Stats>> runs (plan.size());
            std::vector<std::vector<juce::uint64>> hashes (plan.size());
            table.rows.resize (plan.size());
            juce::AudioBuffer<float> reference;

            // Interleaved: a spell of load on the machine falls on every row alike.
            for (int repeat = 0; repeat < options.repeats; ++repeat)
            {
                for (size_t i = 0; i < plan.size(); ++i)
                {
                    const auto isDirect = plan[i].kind == Kind::direct;
                    // Only the first direct run fills the reference. Later ones get neither
                    // pointer, so they are marked as the reference too, but they don't replace the
                    // block that the other rows are held against.
                    auto row = measure (plan[i].kind, plan[i].workers, topology, blockSize, options,
                                        isDirect ? nullptr : &reference, isDirect && repeat == 0 ? &reference : nullptr);
                    runs[i].push_back (row.stats);
                    hashes[i].push_back (row.outputHash);

                    // A run that went wrong shows, whichever it was.
                    if (repeat == 0)
                        table.rows[i] = row;
                    else if (! row.check.startsWith ("ok") && row.check != "reference")
                        table.rows[i].check = row.check;
                }
            }

            // Our graph in every mode must render exactly what the own queue renders, in every run.
            const auto ownHash = hashes[2].front();

            for (size_t i = 0; i < plan.size(); ++i)
            {
                table.rows[i].stats = combine (runs[i]);

                // The direct calls, JUCE's graph and the split need not add in the same order, so
                // the rounding may differ. They are only held to the tolerance in compareBlocks().
                if (plan[i].kind != Kind::ownQueue && plan[i].kind != Kind::workers)
                    continue;

                // Covers every repeat, the own queue's included, so a mode that renders
                // differently from one run to the next is noticed as well.
                const auto same = std::all_of (hashes[i].begin(), hashes[i].end(), [&] (juce::uint64 h) { return h == ownHash; });
                table.rows[i].check << (same ? ", same bits" : ", BITS DIFFER from own queue");
            }

            printTable (table, topology, options);
            tables.push_back (std::move (table));
        }
    }

    std::vector<RebuildTiming> rebuilds;

    if (! options.skipRebuild)
    {
        // With 4 processors in each chain and the output, these are graphs of 257 and 1025 nodes,
        // whatever --topologies asked for. printAims() looks for the 257.
        for (auto chains : { 64, 256 })
        {
            const auto topology = BenchTopology::wide (chains, 4);
            rebuilds.push_back (timeOurRebuild (topology, maxWorkers, options.rebuildRepeats, options.biquads));

            // The row is still added, so that the table says it was skipped. Otherwise the larger
            // graph gets its first build alone, and the smaller one at most 3 timed edits.
            if (chains == 256 && options.skipJuce1025)
            {
                RebuildTiming skipped;
                skipped.graph = "JUCE AudioProcessorGraph";
                skipped.numNodes = topology.getNumNodes();
                skipped.skipped = true;
                rebuilds.push_back (skipped);
            }
            else
            {
                // JUCE's rebuild of the larger graph takes seconds: the first build is enough.
                rebuilds.push_back (timeJuceRebuild (topology, chains == 256 ? 0 : juce::jmin (3, options.rebuildRepeats),
                                                     options.biquads));
            }
        }

        printRebuilds (rebuilds);
    }

    // With --skip-rebuild the list of rebuilds is empty, and the aim about them prints as not
    // measured.
    printAims (tables, rebuilds, { maxWorkers, numCpus });

    std::printf ("\nload average at the end: %s\n", BenchSupport::loadAverage().toRawUTF8());
    std::printf ("device thread: %s; total %.1f s\n",
                 anyNotRealtime ? (anyRealtime ? "real-time priority for some runs only" : "normal priority (real-time refused)")
                                : "real-time priority",
                 std::chrono::duration<double> (Clock::now() - start).count());
    return 0;
}
