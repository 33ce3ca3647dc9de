#include "engine/GraphWorkerPool.h"

#include "engine/ThreadName.h"

#include <chrono>
#include <climits>
#include <thread>

#if JUCE_LINUX
 #include <linux/futex.h>
 #include <sched.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

using Graph = AudioProcessorGraphMultiThreaded;
using Pool = Graph::WorkerPool;
using Worker = Graph::WorkerThread;

namespace
{
    // A worker between blocks sleeps until the device thread arms it, and looks again
    // after this long whatever happens.
    constexpr juce::int64 longestSleepNs = 5'000'000'000;

    // While the workers are engaged, a worker that has served a block wakes on a timer a
    // lead before the next callback is due. Each worker's lead starts here and follows its
    // own wake-ups within the bounds, toward a spin for the arm of about the target: a timer
    // wake on a busy or virtual machine comes tens of microseconds late, by its own amount.
    constexpr juce::int64 initialLeadNs = 60'000;
    constexpr juce::int64 minLeadNs = 5'000;
    constexpr juce::int64 maxLeadNs = 300'000;
    constexpr juce::int64 shortestTargetSpinNs = 20'000;
    constexpr juce::int64 longestTargetSpinNs = 80'000;
    constexpr juce::int64 leadGrowthNs = 10'000;

    // A spin for an arm lasts at most this long, and at most a quarter of the callbacks'
    // spacing: past it the worker sleeps until woken. Spacings above the limit are not
    // predicted at all.
    constexpr juce::int64 longestSpinNs = 150'000;
    constexpr juce::int64 longestPredictedIntervalNs = 100'000'000;

    // Workers are woken for blocks once the graph's work, smoothed over some 16 callbacks,
    // passes a seventh of their duration: below that the device thread renders the block
    // alone in less time than waking the workers and their spinning would cost the machine.
    // Spread over the workers the same work counts for more (nodes find their inputs in
    // other cores' caches), so while it reads below that share, one callback in 32 is
    // rendered by the device thread alone to measure it, and the workers sleep again when
    // that one took under 0.8 of the share.
    constexpr double engageShare = 1.0 / 7.0;
    constexpr double releaseShare = 0.8 / 7.0;
    constexpr double workSmoothing = 1.0 / 16.0;
    constexpr int probeEveryCallbacks = 32;

    // Engaged workers that run less than a quarter of the work they would with every
    // processor free (over their first 32 callbacks, then smoothed over some 16) are let
    // go, but only while the device thread's work alone, smoothed over some 8 callbacks,
    // takes under 0.6 of the period: it then renders alone with room to spare. A callback
    // that ran past 0.8 of its period ends a hold at once; if the hold's cause may still
    // be there, the workers are judged after 8 callbacks.
    constexpr double leastHelpOfFairShare = 0.25;
    constexpr double helpSmoothing = 1.0 / 16.0;
    constexpr int helpJudgedAfterCallbacks = 32;
    constexpr int lateJudgedAfterCallbacks = 8;
    constexpr double roomForAloneShare = 0.6;
    constexpr double aloneSmoothing = 1.0 / 8.0;
    constexpr double lateShare = 0.8;

    // Workers that came to fewer than half of the engaged pieces in time were kept off the
    // processors: while let go for that, each looks before every fourth callback whether a
    // processor is free for it as the callback begins (within an eighth of its duration),
    // and the first that finds one ends the hold. Where nothing predicts the callbacks they
    // cannot look: such a hold ends after 4 s. Workers that came and found little (the
    // graph's shape) are judged again after a second.
    constexpr double presentForIdle = 0.5;
    constexpr int lookEveryCallbacks = 4;
    constexpr juce::int64 longestKeptOffHoldNs = 4'000'000'000;
    constexpr juce::int64 longestIdleHoldNs = 1'000'000'000;

    inline juce::int64 nowNs() noexcept
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    // The kernel's wait on a word: sleeps while it holds the expected value, until a wake
    // or the deadline (on the steady clock). Returns at once when the word differs.
    void waitOnWord (std::atomic<juce::uint32>& word, juce::uint32 expected, juce::int64 deadlineNs) noexcept
    {
       #if JUCE_LINUX
        static_assert (sizeof (std::atomic<juce::uint32>) == sizeof (juce::uint32), "the futex is the atomic's own word");
        timespec until {};
        until.tv_sec = (time_t) (deadlineNs / 1'000'000'000);
        until.tv_nsec = (long) (deadlineNs % 1'000'000'000);
        syscall (SYS_futex, reinterpret_cast<juce::uint32*> (&word), FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG,
                 expected, &until, nullptr, FUTEX_BITSET_MATCH_ANY);
       #else
        juce::ignoreUnused (word, expected);
        std::this_thread::sleep_for (std::chrono::nanoseconds (juce::jlimit ((juce::int64) 0, (juce::int64) 200'000, deadlineNs - nowNs())));
       #endif
    }

    // Wakes one thread waiting on the word; no lock, and nothing that waits for it.
    void wakeWaiterOn (std::atomic<juce::uint32>& word) noexcept
    {
       #if JUCE_LINUX
        syscall (SYS_futex, reinterpret_cast<juce::uint32*> (&word), FUTEX_WAKE | FUTEX_PRIVATE_FLAG, 1, nullptr, nullptr, 0);
       #else
        juce::ignoreUnused (word);
       #endif
    }
}

//==============================================================================
Worker::WorkerThread (Pool& p)
    : juce::Thread ("AudioProcessingThread"), pool (p)
{
    addListener (this);
}

Worker::~WorkerThread()
{
    stopThread (10000);
    removeListener (this);
}

void Worker::arm() noexcept
{
    armCount.fetch_add (1, std::memory_order_seq_cst);
}

bool Worker::wakeIfAsleep() noexcept
{
    // Pairs with the worker raising its state before it checks armCount: either it sees
    // the new arm, or whoever looks here after the arm sees it asleep.
    auto expected = (juce::uint32) asleep;

    if (sleepState.load (std::memory_order_seq_cst) != asleep
         || ! sleepState.compare_exchange_strong (expected, awake, std::memory_order_seq_cst))
        return false;

    wakeWaiterOn (sleepState);
    return true;
}

void Worker::wake() noexcept
{
    if (sleepState.exchange (wakePending, std::memory_order_seq_cst) == asleep)
        wakeWaiterOn (sleepState);
}

void Worker::exitSignalSent()
{
    wake();
}

bool Worker::isArmedSince (juce::uint32 served) const noexcept
{
    return armCount.load (std::memory_order_seq_cst) != served;
}

void Worker::sleepUntil (juce::int64 deadlineNs, juce::uint32 served)
{
    auto expected = (juce::uint32) awake;

    // A wake that came while the worker was awake ends this sleep before it starts.
    if (! sleepState.compare_exchange_strong (expected, asleep, std::memory_order_seq_cst))
    {
        sleepState.store (awake, std::memory_order_seq_cst);
        return;
    }

    // A waker that took the state down may still be on its way into the kernel; its wake
    // then ends a later sleep early, which simply looks again and sleeps on.
    while (sleepState.load (std::memory_order_seq_cst) == asleep && ! isArmedSince (served)
            && ! threadShouldExit() && nowNs() < deadlineNs)
        waitOnWord (sleepState, asleep, deadlineNs);

    sleepState.store (awake, std::memory_order_seq_cst);
}

void Worker::waitForNextBlock (juce::uint32 served)
{
    if (threadShouldExit() || isArmedSince (served))
        return;

    if (pool.engaged.load (std::memory_order_relaxed))
    {
        // A callback is under way and another piece of it, or its first, is coming: the
        // pieces of one long callback follow each other at once, and the arm is so near
        // that the worker takes the device thread's priority for it now.
        if (pool.piecesLeft.load (std::memory_order_acquire) > 0)
        {
            renderAtDevicePriority();
            const auto seen = pool.callbackMark.load (std::memory_order_acquire);

            if (spinForArm (nowNs() + longestSpinNs, served, seen) != Spin::ranOut)
                return;
        }
        else
        {
            waitForNextCallback (served);
            return;
        }
    }
    else if (pool.lookingForProcessors.load (std::memory_order_relaxed))
    {
        lookForAProcessor (served);
        return;
    }

    // While the device thread renders alone nothing is due: sleep until woken.
    if (! threadShouldExit() && ! isArmedSince (served))
    {
        waitBelowDevicePriority();
        sleepUntil (nowNs() + longestSleepNs, served);
    }
}

Worker::Prediction Worker::predictNextCallback() const noexcept
{
    // Published by the device thread before the callback's first arm. A device calls once
    // per buffer, each call a little late by a varying amount, so near the buffer's own
    // duration that duration predicts the next call better than the smoothed spacing.
    const auto last = pool.lastCallbackNs.load (std::memory_order_relaxed);
    const auto nominal = pool.callbackDurationNs.load (std::memory_order_relaxed);
    const auto measured = pool.callbackIntervalNs.load (std::memory_order_relaxed);
    const auto nearNominal = measured <= 0 || (measured > nominal * 3 / 4 && measured < nominal * 4 / 3);
    const auto interval = nominal > 0 && nearNominal ? nominal : measured;

    if (interval <= 0 || interval > longestPredictedIntervalNs || last <= 0)
        return {};

    return { last + interval, interval };
}

void Worker::waitForNextCallback (juce::uint32 served)
{
    waitBelowDevicePriority();

    const auto seen = pool.callbackMark.load (std::memory_order_acquire);
    const auto next = predictNextCallback();

    if (next.intervalNs <= 0)
    {
        sleepUntil (nowNs() + longestSleepNs, served);
        return;
    }

    const auto interval = next.intervalNs;

    if (leadNs <= 0)
        leadNs = initialLeadNs;

    // Long callbacks afford a longer spin, a sixty-fourth of their spacing, which a late
    // timer then misses less often; the spin may last three times that.
    const auto targetSpin = juce::jlimit (shortestTargetSpinNs, longestTargetSpinNs, interval / 64);
    const auto spinLimit = juce::jmin (juce::jmax (longestSpinNs, 3 * targetSpin), interval / 4);
    const auto due = next.dueNs;
    const auto wakeAt = due - juce::jmin (leadNs, interval / 2);
    auto now = nowNs();

    // Later than any spin would wait: the callback, when it comes, wakes a worker.
    if (now >= due + spinLimit)
    {
        sleepUntil (now + longestSleepNs, served);
        return;
    }

    while (now < wakeAt)
    {
        sleepUntil (wakeAt, served);

        if (threadShouldExit() || pool.deviceSchedulingGeneration.load (std::memory_order_acquire) != schedulingFollowed)
            return;

        // The callback came before the timer: wake earlier next time. The run loop looks
        // at the arm, or spins for a piece that is coming.
        const auto mark = pool.callbackMark.load (std::memory_order_acquire);

        if (isArmedSince (served) || (mark != seen && (mark & 1) == 0))
        {
            adaptLead (juce::jmax (leadNs / 4, leadGrowthNs), interval);
            return;
        }

        if (mark != seen)
            return;

        now = nowNs();
    }

    const auto spun = spinForArm (juce::jmin (now + spinLimit, due + spinLimit), served, seen);

    if (spun == Spin::armed)
    {
        adaptLead ((targetSpin - lastSpinNs) / 4, interval);
    }
    else if (spun == Spin::ranOut)
    {
        adaptLead (-leadNs / 4, interval);

        if (! threadShouldExit() && ! isArmedSince (served))
            sleepUntil (nowNs() + longestSleepNs, served);
    }
}

void Worker::lookForAProcessor (juce::uint32 served)
{
    // Let go because the workers were kept off the processors: a lead before every fourth
    // callback, the worker looks whether it runs when the callback begins. It does not
    // spin long, and it waits below the device thread, so that it takes no processor
    // another program's device thread wants.
    waitBelowDevicePriority();
    const auto next = predictNextCallback();

    if (next.intervalNs <= 0)
    {
        sleepUntil (nowNs() + longestSleepNs, served);
        return;
    }

    // The spin is centred on the due time, whatever lead the worker's timer has grown to
    // while it could not run.
    const auto interval = next.intervalNs;
    const auto due = next.dueNs + (lookEveryCallbacks - 1) * interval;
    const auto spinLimit = juce::jmin (juce::jmax (longestSpinNs, interval / 16), interval / 4);
    sleepUntil (due - spinLimit / 2, served);

    if (threadShouldExit() || isArmedSince (served) || ! pool.lookingForProcessors.load (std::memory_order_relaxed)
         || pool.deviceSchedulingGeneration.load (std::memory_order_acquire) != schedulingFollowed)
        return;

    const auto seen = pool.callbackMark.load (std::memory_order_acquire);
    const auto until = juce::jmax (nowNs(), due) + spinLimit / 2;

    for (int turns = 0; ! threadShouldExit(); ++turns)
    {
        if (const auto mark = pool.callbackMark.load (std::memory_order_acquire); mark != seen)
        {
            // Running within an eighth of the callback's start: a processor was free for it.
            const auto started = pool.lastCallbackNs.load (std::memory_order_relaxed);
            const auto duration = pool.callbackDurationNs.load (std::memory_order_relaxed);

            if (nowNs() - started < duration / 8)
                pool.processorsFound.fetch_add (1, std::memory_order_relaxed);

            break;
        }

        if ((turns & 3) == 3 && nowNs() >= until)
            break;

        std::this_thread::yield();
    }
}

Worker::Spin Worker::spinForArm (juce::int64 deadlineNs, juce::uint32 served, juce::uint32 callbackSeen)
{
    const auto start = nowNs();
    auto result = Spin::ranOut;

    for (int turns = 0; ! threadShouldExit(); ++turns)
    {
        if (isArmedSince (served))
        {
            result = Spin::armed;
            break;
        }

        // A callback the device thread renders alone arms nobody; one with the workers
        // arms them once it is set up, which hides most of the priority's system call.
        if (const auto mark = pool.callbackMark.load (std::memory_order_acquire); mark != callbackSeen)
        {
            if ((mark & 1) != 0)
            {
                result = Spin::aloneCallback;
                break;
            }

            renderAtDevicePriority();
        }

        if ((turns & 3) == 3 && nowNs() >= deadlineNs)
            break;

        // Below the device thread's priority the worker gives way to any device thread
        // that wakes; the yield gives the processor to a thread of its own priority
        // queued on it.
        std::this_thread::yield();
    }

    lastSpinNs = nowNs() - start;
    pool.statSpinNs.fetch_add (lastSpinNs, std::memory_order_relaxed);
    pool.statSpinWaits.fetch_add (1, std::memory_order_relaxed);
    return result;
}

void Worker::adaptLead (juce::int64 changeNs, juce::int64 intervalNs) noexcept
{
    leadNs = juce::jlimit (minLeadNs, juce::jmax (minLeadNs, juce::jmin (maxLeadNs, intervalNs / 2)), leadNs + changeNs);
}

void Worker::followDeviceThread() noexcept
{
    const auto generation = pool.deviceSchedulingGeneration.load (std::memory_order_acquire);

    if (generation == schedulingFollowed)
        return;

    schedulingFollowed = generation;

   #if JUCE_LINUX
    // The device thread's own policy and priority: never above it, so never above the
    // audio server that runs it, and nothing of another program's at that priority is
    // starved by a worker. Without the rights for it, an ordinary thread.
    sched_param param {};
    const auto policy = pool.devicePolicy.load (std::memory_order_relaxed);
    param.sched_priority = pool.devicePriority.load (std::memory_order_relaxed);

    if (pthread_setschedparam (pthread_self(), policy, &param) != 0)
    {
        // Handed series, an ordinary thread would give them back when the system pleases,
        // while the device thread waits in real time: the graph keeps it out instead.
        sched_param normal {};
        pthread_setschedparam (pthread_self(), SCHED_OTHER, &normal);
        policyTaken = SCHED_OTHER;
        renderPriority = waitPriority = priorityNow = 0;
        schedulingRefused.store (generation, std::memory_order_release);
        return;
    }

    const auto realtime = policy == SCHED_FIFO || policy == SCHED_RR;
    policyTaken = policy;
    renderPriority = priorityNow = param.sched_priority;
    waitPriority = realtime && param.sched_priority > sched_get_priority_min (policy) ? param.sched_priority - 1
                                                                                       : param.sched_priority;
   #endif

    schedulingTaken.store (generation, std::memory_order_release);
}

void Worker::setOwnPriority (int priority) noexcept
{
    if (priority == priorityNow)
        return;

   #if JUCE_LINUX
    sched_param param {};
    param.sched_priority = priority;

    // Lowering is always allowed, and raising back to a priority the worker had.
    if (pthread_setschedparam (pthread_self(), policyTaken, &param) == 0)
        priorityNow = priority;
   #endif
}

void Worker::renderAtDevicePriority() noexcept
{
    setOwnPriority (renderPriority);
}

void Worker::waitBelowDevicePriority() noexcept
{
    setOwnPriority (waitPriority);
}

void Worker::run()
{
    static std::atomic<int> numbering { 0 };
    ThreadName::set (ThreadName::numbered ("AudioProc", numbering));

    // No worker keeps to a processor: every program's workers would take the same ones.
    auto served = servedArmCount;

    while (! threadShouldExit())
    {
        followDeviceThread();

        const auto armed = armCount.load (std::memory_order_acquire);

        if (armed == served)
        {
            waitForNextBlock (served);
            continue;
        }

        served = armed;
        armTaken.store (armed, std::memory_order_relaxed);
        renderAtDevicePriority();
        helpWithBlock();
    }
}

void Worker::helpWithBlock()
{
    // Pairs with a scan pause raising its flag before it waits for this one to fall:
    // either the worker sees the pause and stays out, or the pause waits for it.
    scanning.store (true, std::memory_order_seq_cst);

    if (! pool.scansPaused.load (std::memory_order_seq_cst))
    {
        // Two each: every sleeping worker is on its way after a few wake-ups in a row.
        if (pool.wakeSleepingWorker (queueIndex))
            pool.wakeSleepingWorker (queueIndex);

        pool.graph.renderWorkersShare (*this);
    }

    scanning.store (false, std::memory_order_release);
}

//==============================================================================
Pool::ScanPause::ScanPause (Pool& p) : pool (p)
{
    if (pool.scanPauses++ > 0)
        return;

    pool.scansPaused.store (true, std::memory_order_seq_cst);

    for (auto* w : pool.workers)
        while (w->scanning.load (std::memory_order_seq_cst))
            std::this_thread::yield();
}

Pool::ScanPause::~ScanPause()
{
    if (--pool.scanPauses == 0)
        pool.scansPaused.store (false, std::memory_order_seq_cst);
}

//==============================================================================
Pool::WorkerPool (Graph& g) : graph (g)
{
}

Pool::~WorkerPool()
{
    stopWorkers();
    workers.clear();
}

void Pool::createWorkers (int wanted)
{
    const ScanPause pause (*this);   // the list may move while it grows

    while (workers.size() < wanted)
        workers.add (new WorkerThread (*this));
}

void Pool::startWorkers()
{
    for (auto* w : workers)
    {
        if (w->isThreadRunning())
            continue;

        w->servedArmCount = w->armCount.load();
        w->armTaken.store (w->servedArmCount);

        // A new thread: it takes the device thread's present scheduling on as it starts.
        const auto generation = deviceSchedulingGeneration.load();
        w->schedulingFollowed = ~generation;
        w->schedulingTaken.store (~generation);
        w->schedulingRefused.store (~generation);
        w->sleepState.store (WorkerThread::awake);
        w->startThread();
    }

    // A worker whose thread could not be made would never finish its queue.
    for (int i = workers.size(); --i >= 0;)
        if (! workers.getUnchecked (i)->isThreadRunning())
            workers.remove (i);

    // The work is measured again from the first block on, by the device thread alone.
    engaged.store (false);
    lookingForProcessors.store (false);
    workersRefusedScheduling.store (false);
    workShare = aloneShare = 0.0;
    callbacksSinceProbe = 0;
    hold = Hold::none;
}

void Pool::stopWorkers()
{
    for (auto* w : workers)
        w->signalThreadShouldExit();

    for (auto* w : workers)
        w->stopThread (10000);
}

void Pool::deleteWorkers()
{
    const ScanPause pause (*this);
    workers.clear();
}

void Pool::queuesChanged() noexcept
{
    // Another graph, or another deal of it: what the workers get of it is judged anew.
    if (hold != Hold::none)
        endHold();

    engagedCallbacks = 0;
    windowWorkNs = windowWorkersWorkNs = 0;
    windowPresent = windowSlots = 0;
}

//==============================================================================
bool Pool::isAnyWorkerAwake() const noexcept
{
    for (auto* w : workers)
        if (w->getNumJobs() > 0 && w->sleepState.load (std::memory_order_seq_cst) != WorkerThread::asleep)
            return true;

    return false;
}

bool Pool::wakeSleepingWorker (int from) noexcept
{
    const auto numWorkers = workers.size();

    for (int k = 0; k < numWorkers; ++k)
    {
        auto* w = workers.getUnchecked ((from + k) % numWorkers);

        if (w->getNumJobs() > 0 && w->wakeIfAsleep())
            return true;
    }

    return false;
}

bool Pool::wakeOneCounted() noexcept
{
    if (! wakeSleepingWorker (0))
        return false;

    statWakeCalls.store (statWakeCalls.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    return true;
}

void Pool::noteDeviceThread() noexcept
{
   #if JUCE_LINUX
    const auto self = pthread_self();

    if (deviceThreadKnown && pthread_equal (self, deviceThread))
        return;

    deviceThread = self;
    deviceThreadKnown = true;

    int policy = SCHED_OTHER;
    sched_param param {};

    if (pthread_getschedparam (self, &policy, &param) != 0)
        return;

    devicePolicy.store (policy & ~SCHED_RESET_ON_FORK, std::memory_order_relaxed);
    devicePriority.store (param.sched_priority, std::memory_order_relaxed);
    deviceSchedulingGeneration.fetch_add (1, std::memory_order_release);

    // Only when the device's thread changes: each worker takes its scheduling on now,
    // whether or not this block needs it.
    for (auto* w : workers)
    {
        w->wake();
        statWakeCalls.store (statWakeCalls.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
   #endif
}

bool Pool::workersFollowDeviceThread() noexcept
{
    const auto generation = deviceSchedulingGeneration.load (std::memory_order_relaxed);
    bool allTaken = true, refused = false;
    numWorkersWithJobs = 0;

    for (auto* w : workers)
    {
        if (w->getNumJobs() == 0)
            continue;

        ++numWorkersWithJobs;

        if (w->schedulingRefused.load (std::memory_order_acquire) == generation)
            refused = true;
        else if (w->schedulingTaken.load (std::memory_order_acquire) != generation)
            allTaken = false;
    }

    if (refused != workersRefusedScheduling.load (std::memory_order_relaxed))
        workersRefusedScheduling.store (refused, std::memory_order_relaxed);

    return allTaken && ! refused;
}

bool Pool::beginCallback (int numSamples, double sampleRate, int numPieces, bool workersMayHelp) noexcept
{
    noteDeviceThread();

    // The spacing is smoothed: after a callback that came late the next one comes early,
    // and neither says when the one after will come.
    const auto now = nowNs();
    const auto previous = lastCallbackNs.load (std::memory_order_relaxed);
    const auto spacing = previous > 0 ? now - previous : 0;
    const auto smoothed = callbackIntervalNs.load (std::memory_order_relaxed);
    const auto steady = smoothed > 0 && smoothed <= longestPredictedIntervalNs
                     && spacing > 0 && spacing <= longestPredictedIntervalNs;
    callbackIntervalNs.store (steady ? smoothed + (spacing - smoothed) / 8 : spacing, std::memory_order_relaxed);
    callbackDurationNs.store (sampleRate > 0 ? (juce::int64) (1.0e9 * numSamples / sampleRate) : 0, std::memory_order_relaxed);
    lastCallbackNs.store (now, std::memory_order_relaxed);
    statCallbacks.store (statCallbacks.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);

    // Series go only to workers that run at the device thread's own scheduling.
    mayHelpThisCallback = workersMayHelp;
    workersFollowing = workersMayHelp && workersFollowDeviceThread();
    aloneThisCallback = ! workersFollowing || ! engaged.load (std::memory_order_relaxed);

    if (! aloneThisCallback && workShare < engageShare && ++callbacksSinceProbe >= probeEveryCallbacks)
    {
        callbacksSinceProbe = 0;
        aloneThisCallback = true;
    }

    // Read by the waiting workers: whether an arm is coming in this callback, and how many.
    piecesLeft.store (aloneThisCallback ? 0 : numPieces, std::memory_order_relaxed);
    callbackMark.store (((callbackMark.load (std::memory_order_relaxed) >> 1) + 1) << 1 | (aloneThisCallback ? 1u : 0u),
                        std::memory_order_release);

    return ! aloneThisCallback;
}

void Pool::armPiece (int piecesAfter) noexcept
{
    piecesLeft.store (piecesAfter, std::memory_order_relaxed);

    for (auto* w : workers)
        if (w->getNumJobs() > 0)
            w->arm();

    // Workers seen awake after the arm are sure to see it, and one that starts wakes the
    // others: the device thread spends a system call only when none is awake. It wakes
    // none before the arm, which would find nothing to take and could sleep again.
    if (! isAnyWorkerAwake())
        wakeOneCounted();
}

void Pool::endPiece (bool allOnDeviceThread) noexcept
{
    statEngagedPieces.store (statEngagedPieces.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);

    if (allOnDeviceThread)
        statPiecesAllOnDevice.store (statPiecesAllOnDevice.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);

    // A worker that took up this piece's arm before it was done came in time, whether or
    // not it found a series left; one that did not was asleep, late, or kept off.
    if (numWorkersWithJobs > 0)
    {
        int present = 0;

        for (auto* w : workers)
            if (w->getNumJobs() > 0 && w->armTaken.load (std::memory_order_relaxed) == w->armCount.load (std::memory_order_relaxed))
                ++present;

        if (engagedCallbacks < judgedAfterCallbacks)
        {
            windowPresent += present;
            windowSlots += numWorkersWithJobs;
        }
        else
        {
            presentShare += helpSmoothing * ((double) present / numWorkersWithJobs - presentShare);
        }
    }
}

void Pool::endCallback (juce::int64 workNs, juce::int64 workersWorkNs) noexcept
{
    const auto durationNs = callbackDurationNs.load (std::memory_order_relaxed);

    if (! mayHelpThisCallback || workersRefusedScheduling.load (std::memory_order_relaxed))
    {
        engaged.store (false, std::memory_order_relaxed);

        if (hold != Hold::none)
            endHold();

        return;
    }

    if (durationNs <= 0)
        return;

    const auto now = nowNs();
    const auto share = (double) workNs / (double) durationNs;
    const auto late = now - lastCallbackNs.load (std::memory_order_relaxed) > (juce::int64) (lateShare * (double) durationNs);

    // A callback the device thread was preempted in counts as heavy, but no heavier, so
    // that a few such stalls of a light graph do not wake the workers. What the device
    // thread would take alone is not capped: spread over the workers the work reads a
    // little higher than alone, which errs toward keeping them.
    workShare += workSmoothing * (juce::jmin (share, 2.0 * engageShare) - workShare);
    aloneShare += aloneSmoothing * (juce::jmin (share, 2.0) - aloneShare);

    const auto isEngaged = engaged.load (std::memory_order_relaxed);

    if (isEngaged && aloneThisCallback)
    {
        if (share < releaseShare)
        {
            workShare = share;
            engaged.store (false, std::memory_order_relaxed);
        }

        return;
    }

    if (isEngaged)
    {
        // Workers that other programs' threads keep off the processors, or that the
        // graph's shape leaves little, only add wake-ups: the device thread renders alone
        // for a while, as long as it has the room for it.
        // The first callbacks are judged as a whole, then smoothed.
        if (engagedCallbacks < judgedAfterCallbacks)
        {
            windowWorkNs += workNs;
            windowWorkersWorkNs += workersWorkNs;

            if (++engagedCallbacks < judgedAfterCallbacks)
                return;

            if (windowWorkNs > 0)
                helpShare = (double) windowWorkersWorkNs / (double) windowWorkNs;

            if (windowSlots > 0)
                presentShare = (double) windowPresent / (double) windowSlots;
        }
        else if (workNs > 0)
        {
            helpShare += helpSmoothing * ((double) workersWorkNs / (double) workNs - helpShare);
        }

        if (helpShare < leastHelpShare && aloneShare < roomForAloneShare && ! late)
            letGo (now);

        return;
    }

    auto judgeAfter = helpJudgedAfterCallbacks;

    if (hold != Hold::none)
    {
        const auto foundAProcessor = hold == Hold::workersKeptOff
                                  && processorsFound.load (std::memory_order_relaxed) != processorsFoundSeen;

        const auto longest = hold == Hold::workersKeptOff ? longestKeptOffHoldNs : longestIdleHoldNs;

        if (! late && aloneShare < roomForAloneShare && ! foundAProcessor && now - holdSinceNs < longest)
            return;

        // Late while the cause of the hold may still be there (a busy machine makes the
        // device thread late too): the workers are back at once, and judged again soon.
        if (late && ! foundAProcessor)
            judgeAfter = lateJudgedAfterCallbacks;

        endHold();
    }

    if (workShare > engageShare && workersFollowing)
        engage (judgeAfter);
}

void Pool::engage (int judgeAfter) noexcept
{
    // Judged against the share the workers would have with every processor free.
    const auto withJobs = juce::jmax (1, numWorkersWithJobs);
    leastHelpShare = leastHelpOfFairShare * withJobs / (withJobs + 1.0);
    judgedAfterCallbacks = judgeAfter;
    engagedCallbacks = 0;
    windowWorkNs = windowWorkersWorkNs = 0;
    windowPresent = windowSlots = 0;
    callbacksSinceProbe = 0;
    engaged.store (true, std::memory_order_relaxed);
}

void Pool::letGo (juce::int64 now) noexcept
{
    engaged.store (false, std::memory_order_relaxed);
    statHelpReleases.store (statHelpReleases.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);

    // Workers that came to the pieces and found little are idle for the graph's shape;
    // those that did not come were kept off, and look for a processor from now on.
    hold = presentShare >= presentForIdle ? Hold::workersIdle : Hold::workersKeptOff;
    holdSinceNs = now;
    processorsFoundSeen = processorsFound.load (std::memory_order_relaxed);
    lookingForProcessors.store (hold == Hold::workersKeptOff, std::memory_order_relaxed);
}

void Pool::endHold() noexcept
{
    hold = Hold::none;
    lookingForProcessors.store (false, std::memory_order_relaxed);
}

Graph::WakeStats Pool::getStats() const noexcept
{
    WakeStats stats;
    stats.callbacks = statCallbacks.load (std::memory_order_relaxed);
    stats.engagedPieces = statEngagedPieces.load (std::memory_order_relaxed);
    stats.engagedPiecesAllOnDeviceThread = statPiecesAllOnDevice.load (std::memory_order_relaxed);
    stats.deviceWakeCalls = statWakeCalls.load (std::memory_order_relaxed);
    stats.helpReleases = statHelpReleases.load (std::memory_order_relaxed);
    stats.spinWaits = statSpinWaits.load (std::memory_order_relaxed);
    stats.spinNs = statSpinNs.load (std::memory_order_relaxed);
    return stats;
}
