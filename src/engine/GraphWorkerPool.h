#pragma once

#include "engine/AudioProcessorGraphMultiThreaded.h"

#include <atomic>
#include <pthread.h>

//==============================================================================
/** A worker: each time the device thread arms it, runs the series of its own queue that
    nobody has taken yet, then any other queue's, until every series of the block is
    taken (those of a worker that woke late are run by the others).

    While the workers are engaged, a worker that has served a block sleeps on a timer
    until a short lead before the next callback is due (the last callback's start plus
    the buffer's duration, or the callbacks' smoothed spacing where that differs much),
    then spins for the arm for a bounded time (150 us at most, up to 240 us when the
    callbacks are long, never over a quarter of their spacing, yielding the processor
    to any thread of its priority that wants it), and otherwise sleeps until the device
    thread or a worker that started wakes it (5000 ms at most). It waits and spins one
    below the device thread's priority, so that any program's device thread that wakes
    takes its processor at once, and takes the device thread's own priority once the
    callback has begun, before it claims a series. Waking a sleeping thread costs a block
    a hundred microseconds and more, which short device blocks cannot afford, while
    spinning past the due time takes the processors from the device thread and other
    programs. Each worker's lead follows its own wake-ups: it grows when the arm came
    before the timer, shrinks when a spin ran out, and moves toward a short spin (a 64th
    of the callbacks' spacing, 20 to 80 us). Between the pieces of one long callback a
    worker spins for the next piece's arm, again for a bounded time. While the device
    thread renders alone it sleeps until woken, except that while the workers are let go
    for being kept off the processors it wakes on its timer before every fourth callback
    to see whether it gets a processor when one begins. A worker that could not take the
    device thread's scheduling sleeps until woken.

    Only its own thread touches its lead and its priority. */
class AudioProcessorGraphMultiThreaded::WorkerThread  : public juce::Thread,
                                                        public DSPjobQueue,
                                                        private juce::Thread::Listener
{
public:
    explicit WorkerThread (WorkerPool&);
    ~WorkerThread() override;

    void run() override;

private:
    friend class AudioProcessorGraphMultiThreaded;
    friend class WorkerPool;

    void arm() noexcept;            // device thread
    void helpWithBlock();
    bool wakeIfAsleep() noexcept;   // false when it was awake
    void wake() noexcept;           // also one that is awake: its next sleep ends at once
    void exitSignalSent() override;

    bool isArmedSince (juce::uint32 served) const noexcept;
    void sleepUntil (juce::int64 deadlineNs, juce::uint32 served);
    void waitForNextBlock (juce::uint32 served);
    void waitForNextCallback (juce::uint32 served);
    void lookForAProcessor (juce::uint32 served);

    // The next callback as the device thread's timing predicts it: its due time and the
    // spacing of the callbacks; none when nothing predicts it.
    struct Prediction { juce::int64 dueNs = 0, intervalNs = 0; };
    Prediction predictNextCallback() const noexcept;

    enum class Spin { armed, aloneCallback, ranOut };
    Spin spinForArm (juce::int64 deadlineNs, juce::uint32 served, juce::uint32 callbackSeen);
    void adaptLead (juce::int64 changeNs, juce::int64 intervalNs) noexcept;

    void followDeviceThread() noexcept;     // the device thread's scheduling, once it changes

    // Only a worker about to claim series runs at the device thread's priority; one
    // that waits or spins runs one below it, so that any program's device thread that
    // wakes takes its processor at once (a yield gives way only to threads queued on
    // the same processor). Never called with a series claimed and unfinished.
    void renderAtDevicePriority() noexcept;
    void waitBelowDevicePriority() noexcept;
    void setOwnPriority (int priority) noexcept;

    WorkerPool& pool;
    std::atomic<juce::uint32> armCount { 0 };
    juce::uint32 servedArmCount = 0;     // the worker's own, set before each start
    int queueIndex = 0;                  // its place in the graph's queues, set by a rebuild
    juce::uint32 schedulingFollowed = 0; // the device thread's scheduling it has tried to take on

    // The last arm the worker took up: written by the worker, read by the device thread
    // once a piece is done, to tell a worker that came from one that never did.
    std::atomic<juce::uint32> armTaken { 0 };

    // The generation of the device thread's scheduling the worker took on, and the one
    // it could not: written by the worker, read by the device thread before it hands
    // the worker series.
    std::atomic<juce::uint32> schedulingTaken { 0 }, schedulingRefused { ~0u };

    // The worker's own: its policy and the priorities it renders and waits at, taken
    // from the device thread, and the one it has now.
    int policyTaken = 0, renderPriority = 0, waitPriority = 0, priorityNow = 0;

    // The worker's own: how long before a callback is due its timer wakes it.
    juce::int64 leadNs = 0;
    juce::int64 lastSpinNs = 0;

    // Raised while the worker looks through the queues; a scan pause waits for it to fall.
    std::atomic<bool> scanning { false };

    // The word the worker sleeps on (a futex where there is one): awake, asleep, or a
    // wake that came while it was awake. A waker takes it from asleep to awake with one
    // atomic exchange and then wakes the sleeper in the kernel, so no wake ever waits for
    // the worker or a lock it holds.
    enum SleepState : juce::uint32 { awake = 0, asleep = 1, wakePending = 2 };
    std::atomic<juce::uint32> sleepState { awake };

    JUCE_DECLARE_NON_COPYABLE (WorkerThread)
};

//==============================================================================
/** The graph's "AudioProcessingThread" workers and when they run: their threads, the
    scheduling they take from the device thread, their wait for a callback and how they
    are woken for it, and whether the device thread takes them into a callback at all.

    The workers are engaged (woken for blocks) once the graph's work, smoothed over some 16
    callbacks, passes a seventh of the callbacks' duration. Engaged workers that run less
    than a quarter of the share they would with every processor free are let go: the
    device thread renders alone, but only while its own recent work leaves room in the
    period. A hold ends at once when a callback runs past 0.8 of its period or the work
    alone would take 0.6 of it, and once the queues are dealt anew. Workers that were kept
    off the processors are let go until one of them finds a processor free as a callback
    begins (4 s at most, where nothing predicts the callbacks); workers that came and found
    little for a second. The workers are then judged again.

    Threads: the message thread creates, starts, stops and deletes the workers, and the
    graph's rebuild tells it of new queues, all under the graph's render lock; the device
    thread calls beginCallback(), armPiece(), endPiece() and endCallback() within its
    callback, also under that lock, and only it touches the policy's state; the workers run
    their own loop; the getters from any thread. Nothing the device thread calls here takes
    a lock or waits for a worker. */
class AudioProcessorGraphMultiThreaded::WorkerPool
{
public:
    explicit WorkerPool (AudioProcessorGraphMultiThreaded&);
    ~WorkerPool();

    //==============================================================================
    // Message thread, under the render lock.

    /** Adds workers, their threads made but not started, until there are this many. */
    void createWorkers (int wanted);

    /** Starts every worker whose thread is not running and drops those whose thread could
        not be made. The work is judged anew from the next callback on, with the workers
        not engaged. */
    void startWorkers();

    /** Asks every worker to stop and waits for each (10 s at most, then it is ended). */
    void stopWorkers();

    void deleteWorkers();

    const juce::OwnedArray<WorkerThread>& getWorkers() const noexcept   { return workers; }

    /** The queues were dealt anew: a hold for the workers' share of them ends. */
    void queuesChanged() noexcept;

    /** Keeps the workers out of the queues and the worker list while it lives: a late one
        may still be looking after its block ended. Nests. */
    class ScanPause
    {
    public:
        explicit ScanPause (WorkerPool&);
        ~ScanPause();

    private:
        WorkerPool& pool;
        JUCE_DECLARE_NON_COPYABLE (ScanPause)
    };

    //==============================================================================
    // Device thread, within its callback.

    /** Notes the device thread's scheduling and the callbacks' timing, and says whether
        the workers take part in this callback (false: the device thread renders it alone).
        workersMayHelp is false in own-queue mode. */
    bool beginCallback (int numSamples, double sampleRate, int numPieces, bool workersMayHelp) noexcept;

    /** Arms every worker with jobs for one piece of the callback and wakes one when none
        is awake. The device thread has claimed its first series by then. */
    void armPiece (int piecesAfter) noexcept;

    /** A piece the workers were armed for is rendered. */
    void endPiece (bool allOnDeviceThread) noexcept;

    /** The callback is rendered: the work every thread did in it, in nanoseconds, and
        the workers' part of it. Decides whether the workers take part in the next ones. */
    void endCallback (juce::int64 workNs, juce::int64 workersWorkNs) noexcept;

    //==============================================================================
    // Any thread.

    bool areEngaged() const noexcept                { return engaged.load (std::memory_order_relaxed); }
    bool isRefusingScheduling() const noexcept      { return workersRefusedScheduling.load (std::memory_order_relaxed); }
    WakeStats getStats() const noexcept;

private:
    friend class WorkerThread;

    bool workersFollowDeviceThread() noexcept;
    void noteDeviceThread() noexcept;
    bool isAnyWorkerAwake() const noexcept;
    bool wakeSleepingWorker (int from) noexcept;   // the first asleep with jobs, from the given one on
    bool wakeOneCounted() noexcept;
    void engage (int judgeAfterCallbacks) noexcept;
    void letGo (juce::int64 now) noexcept;
    void endHold() noexcept;

    AudioProcessorGraphMultiThreaded& graph;
    juce::OwnedArray<WorkerThread> workers;

    std::atomic<bool> scansPaused { false };
    int scanPauses = 0;   // under the render lock

    // Device thread writes, the workers read to time their wake: the duration of the
    // current callback's audio, its start, the callbacks' smoothed spacing, and a mark that
    // counts the callbacks with the lowest bit set for one the device thread renders alone;
    // and before each arm, the pieces of the callback still to come.
    std::atomic<juce::int64> callbackDurationNs { 0 };
    std::atomic<juce::int64> lastCallbackNs { 0 };
    std::atomic<juce::int64> callbackIntervalNs { 0 };
    std::atomic<juce::uint32> callbackMark { 0 };
    std::atomic<int> piecesLeft { 0 };

    // The device thread's scheduling, which the workers take on: it notes its own thread
    // in every callback and, when that thread changed, its policy and priority.
    pthread_t deviceThread {};
    bool deviceThreadKnown = false;
    std::atomic<int> devicePolicy { 0 }, devicePriority { 0 };
    std::atomic<juce::uint32> deviceSchedulingGeneration { 0 };

    // Whether a worker with jobs could not take the device thread's scheduling, which
    // keeps the workers out until it changes.
    std::atomic<bool> workersRefusedScheduling { false };

    // Device thread writes, anyone reads: whether the workers are woken for blocks, and
    // whether they are let go for being kept off the processors (then they look for one).
    std::atomic<bool> engaged { false };
    std::atomic<bool> lookingForProcessors { false };

    // Workers add a look that found a processor free as a callback began, while let go.
    std::atomic<juce::uint64> processorsFound { 0 };

    // Device thread writes, anyone reads (WakeStats); the workers add their spins.
    std::atomic<juce::uint64> statCallbacks { 0 }, statEngagedPieces { 0 }, statPiecesAllOnDevice { 0 }, statWakeCalls { 0 };
    std::atomic<juce::uint64> statHelpReleases { 0 }, statSpinWaits { 0 };
    std::atomic<juce::int64> statSpinNs { 0 };

    // The device thread's, under the render lock (reset by a start).
    bool mayHelpThisCallback = false;   // not own-queue mode
    bool aloneThisCallback = true;
    bool workersFollowing = false;      // every worker with jobs runs at the device thread's scheduling
    int numWorkersWithJobs = 0;         // counted once a callback

    // The work against the callbacks' duration, smoothed: capped, to judge whether the
    // workers pay for themselves; and uncapped, what the device thread would take alone.
    // The callbacks since one was rendered alone to measure a light graph.
    double workShare = 0.0, aloneShare = 0.0;
    int callbacksSinceProbe = 0;

    // While engaged: the workers' share of the work and of the pieces they came to in
    // time, over the first callbacks and then smoothed; the least share they must keep;
    // the callbacks since engaged, and after how many they are judged.
    double helpShare = 0.0, leastHelpShare = 0.0, presentShare = 0.0;
    int engagedCallbacks = 0, judgedAfterCallbacks = 0;
    juce::int64 windowWorkNs = 0, windowWorkersWorkNs = 0;
    int windowPresent = 0, windowSlots = 0;

    // While let go: why, since when, and the workers' finds of a free processor seen so far.
    enum class Hold { none, workersIdle, workersKeptOff };
    Hold hold = Hold::none;
    juce::int64 holdSinceNs = 0;
    juce::uint64 processorsFoundSeen = 0;

    JUCE_DECLARE_NON_COPYABLE (WorkerPool)
};
