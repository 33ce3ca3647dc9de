#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/MidiMessageFifo.h"
#include "engine/PlainAudioProcessor.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

/** The host's processing graph: nodes that each wrap one AudioProcessor, and a sorted
    list of audio and MIDI connections between their channels.

    Every node owns its own audio and MIDI buffers and mixes its inputs itself from its
    sources' buffers; a node fed one-to-one by a source that feeds nothing else renders in
    place in that source's memory instead, as a series of effects does. Once per block every node of the render order runs exactly once,
    either on the device thread alone (own-queue mode) or on the device thread together with a
    pool of "AudioProcessingThread" workers, each with a queue of its own. With workers, a
    queue holds whole series of nodes, and whichever thread claims a series first in a block
    runs all of it: each thread starts with its own queue's series and then takes those of
    any queue nobody has started, so that a worker that wakes late holds the block back no
    longer than its work takes the others. A node runs only after all its sources have run
    in that block; the dependencies are resolved at run time by per-node counters, not by a
    sorted plan.

    Threads: edits, lookups, rebuilds, preparing, starting and stopping run on the message
    thread under the node lock; processBlock() runs on the audio device thread; the
    workers run nodes only while the device thread renders beside them inside processBlock().
    The workers' threads, their scheduling, their wait and wake and whether a callback takes
    them at all are the WorkerPool's (engine/GraphWorkerPool.h).
    Node::addMidiMessage() may be called from any other threads at any time.
    Lock order: the node lock, then the callback lock or the render lock, then a node's lock.
*/
class AudioProcessorGraphMultiThreaded  : public PlainAudioProcessor,
                                          public juce::AsyncUpdater
{
public:
    /** The channel index that stands for a node's MIDI pin. */
    static constexpr int midiChannelIndex = 4096;

    class AudioGraphIOProcessor;   // engine/AudioGraphIOProcessor.h
    class Node;
    class DSPjobQueue;
    class WorkerThread;            // engine/GraphWorkerPool.h
    class WorkerPool;              // engine/GraphWorkerPool.h

    //==============================================================================
    /** One connection from a source channel to a destination channel; both channels are
        midiChannelIndex for a MIDI connection. */
    struct Connection
    {
        juce::uint32 sourceNodeId = 0;
        int sourceChannelIndex = 0;
        juce::uint32 destNodeId = 0;
        int destChannelIndex = 0;

        bool isMidi() const noexcept   { return sourceChannelIndex == midiChannelIndex && destChannelIndex == midiChannelIndex; }

        bool operator== (const Connection& other) const noexcept
        {
            return sourceNodeId == other.sourceNodeId && sourceChannelIndex == other.sourceChannelIndex
                && destNodeId == other.destNodeId && destChannelIndex == other.destChannelIndex;
        }

        /** The list's order: source id, destination id (both unsigned), source channel,
            destination channel. */
        bool operator< (const Connection& other) const noexcept;
    };

    /** One end of a connection as the render step sees it: a copy of the connection and
        the node at the other end (the source for an input, the destination for an output).
        Made only by a rebuild. */
    struct NodeLink
    {
        Connection connection;
        juce::ReferenceCountedObjectPtr<Node> node;

        // Set by the rebuild on a connection that would close a loop: it carries nothing
        // and is not waited for, so that a block always completes.
        bool closesLoop = false;
    };

    //==============================================================================
    /** One processor in the graph, with its own buffers and its ring of MIDI queued from
        outside. Shared by counted references: the node list, the render order and the
        neighbours' links each hold one. */
    class Node  : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<Node>;

        ~Node() override;

        const juce::uint32 nodeId;

        juce::AudioProcessor* getProcessor() const noexcept     { return processor.get(); }

        /** Queues a message for sample 0 of this node's next block; nothing for none or
            one over 8 KiB. Any threads but the audio ones; each writer's order is kept. */
        void addMidiMessage (const juce::MidiMessage* message);

        bool isPrepared() const noexcept                        { return prepared.load (std::memory_order_acquire); }
        int getNumInputLinks() const noexcept                   { return (int) inputs.size(); }
        int getNumOutputLinks() const noexcept                  { return (int) outputs.size(); }

        /** Channels and samples per block of the node's own buffer (message thread). */
        int getBufferNumChannels() const noexcept               { return buffer.getNumChannels(); }
        int getPreparedBlockSize() const noexcept               { return preparedBlockSize; }

    private:
        friend class AudioProcessorGraphMultiThreaded;
        friend class DSPjobQueue;

        Node (juce::uint32 id, std::unique_ptr<juce::AudioProcessor>, AudioProcessorGraphMultiThreaded&);

        void prepare (double sampleRate, int blockSize);
        void unprepare();
        void resetBlockState();
        void setBlockLength (int numSamples) noexcept;   // device thread, workers parked
        void referToInPlaceRoot() noexcept;              // after the root's layout changed
        void clearLinks();                               // message thread, under the render lock
        bool process() noexcept;                         // the thread whose queue holds the node

        // Mixes the audio links from the cursor on, in link order: those whose sources have
        // rendered in this block, or every one once all have.
        void mixInputs (int numSamples, juce::uint32 block, bool allSourcesDone) noexcept;
        void startMixing (juce::uint32 block) noexcept;
        void clearUnfedChannels (int numSamples) noexcept;

        // Worker mode, called by a source that has just rendered: mixes what is ready unless
        // another thread is mixing into this node now, which then looks again.
        void mixReadySources (juce::uint32 block) noexcept;

        // The buffer the processor renders in and the destinations read from.
        juce::AudioBuffer<float>& renderBuffer() noexcept   { return inPlaceSource != nullptr ? inPlaceView : buffer; }

        std::unique_ptr<juce::AudioProcessor> processor;
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midiBuffer;
        std::unique_ptr<MidiMessageFifo> midiFifo;
        std::vector<NodeLink> inputs, outputs;
        int numInputsToWaitFor = 0;

        // Set by a rebuild on a node fed one-to-one on every channel by one source that
        // feeds nothing else: it renders in place in the memory its source rendered in,
        // which belongs to the first node of such a run (the root), instead of copying.
        // Each destination this node signals, once per block, with its number of links.
        struct SignalTarget { Node* node; int numLinks; };
        std::vector<SignalTarget> signalTargets;

        Node* inPlaceSource = nullptr;
        Node* inPlaceRoot = nullptr;
        Node* nextInSeries = nullptr;   // with workers: run next by the same thread
        juce::AudioBuffer<float> inPlaceView;
        bool sharesStorage = false;   // a root or a follower: the clear flags can be stale
        bool acceptsMidi = false;

        // With workers, a node that sums several sources has each mixed in by the thread
        // that rendered it, from that thread's cache and while the others still render,
        // instead of fetching all of them from other cores once the last is done. The order
        // of the sums is the link order in every mode, so the bits are the same.
        bool mixesEarly = false;
        bool feedsEarlyMixer = false;
        std::atomic<juce::uint32> outputBlock { 0 };   // the block this node last rendered in
        std::atomic<bool> mixing { false };
        juce::uint32 mixBlock = 0;                     // the block the cursor belongs to
        size_t mixCursor = 0;
        std::vector<char> channelFed;

        std::atomic<int> inputsDone { 0 };
        std::atomic<bool> processed { false };
        std::atomic<bool> prepared { false };
        double preparedSampleRate = 0.0;
        int preparedBlockSize = 0;
        int rebuildIndex = 0;
        bool inRenderOrder = false;   // message thread, only while a rebuild looks

        juce::CriticalSection lock;
        AudioProcessorGraphMultiThreaded& graph;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Node)
    };

    //==============================================================================
    /** The nodes one thread is meant to run in a block, refilled only by a rebuild.

        Alone on the device thread (own-queue mode) the queue is stepped node by node. With
        workers it is a list of series: a series is claimed for a block by one thread, which
        runs it whole, so that no step of a series waits for a hand-over. A claim is the
        block's number written over the one before, so nothing needs resetting between
        blocks and a thread that looks late can never take a series twice. */
    class DSPjobQueue
    {
    public:
        DSPjobQueue() = default;

        enum class Step { waiting, ranNode, finished };

        void arm() noexcept;
        bool isFinished() const noexcept;
        void addJob (Node*);

        /** Appends a series in dependency order; it counts as claimed in the given block. */
        void addSeries (const std::vector<Node*>&, juce::uint32 claimedInBlock);
        void clear();

        /** Own-queue mode: tries the node at the cursor; a node whose inputs are not all done
            yet is retried on a later turn. Returns finished once every node has run. */
        Step processNextJob() noexcept;

        enum class Take { ran, notReady, taken };

        /** What one thread has run in worker mode, in total: written by that thread alone
            (the owner of the queue that holds it) and read by the device thread, on a line
            of its own, so that counting a series off takes no locked instruction and no
            line another thread writes. */
        struct alignas (64) Tally
        {
            std::atomic<juce::uint64> seriesRun { 0 };
            std::atomic<juce::int64> workNs { 0 };
        };

        /** Worker mode: claims the series for the block if nobody has and its first node's
            sources are done, runs it, resets its nodes for the next block and counts it in
            the running thread's tally. Any thread may call it while the block is being rendered. */
        Take tryRunSeries (int seriesIndex, juce::uint32 block, Tally& runner) noexcept;

        /** The two halves of tryRunSeries(): ran means claimed, and the claimer must run it.
            The time the series took is added to the running thread's tally. */
        Take tryClaimSeries (int seriesIndex, juce::uint32 block) noexcept;
        void runClaimedSeries (int seriesIndex, Tally& runner) noexcept;

        Tally tally;   // the owning thread's

        int getNumJobs() const noexcept     { return jobCount.load (std::memory_order_acquire); }
        int getNumSeries() const noexcept   { return (int) seriesClaims.size(); }

    protected:
        std::atomic<int> done { 0 };
        std::atomic<int> jobCount { 0 };
        int cursor = 0;
        std::vector<Node*> jobs;
        std::vector<int> seriesStarts;                     // into jobs, one more than series
        std::deque<std::atomic<juce::uint32>> seriesClaims;  // the block each series last ran in

        JUCE_DECLARE_NON_COPYABLE (DSPjobQueue)
    };

    //==============================================================================
    AudioProcessorGraphMultiThreaded();
    ~AudioProcessorGraphMultiThreaded() override;

    //==============================================================================
    // Structure. Message thread; every call takes the node lock.

    /** Adds a node owning the processor; id 0 takes the next free id, an id in use replaces
        that node. Returns none for no processor. The node runs from the next rebuild on. */
    Node::Ptr addNode (std::unique_ptr<juce::AudioProcessor> processor, juce::uint32 nodeId = 0);

    /** Disconnects the node and rebuilds at once, so that nothing is fed by it in the very
        next block; then takes it out of the node list. False when no node has the id. */
    bool removeNode (juce::uint32 nodeId);

    Node* getNodeForId (juce::uint32 nodeId) const;
    Node* getNode (int index) const;
    int getNumNodes() const;
    int indexOfNode (const Node*) const;

    bool canConnect (juce::uint32 sourceId, int sourceChannel, juce::uint32 destId, int destChannel) const;
    bool addConnection (juce::uint32 sourceId, int sourceChannel, juce::uint32 destId, int destChannel);
    const Connection* getConnectionBetween (juce::uint32 sourceId, int sourceChannel, juce::uint32 destId, int destChannel) const;
    int getNumConnections() const;
    const Connection* getConnection (int index) const;
    bool removeConnection (juce::uint32 sourceId, int sourceChannel, juce::uint32 destId, int destChannel);
    void removeConnectionAt (int index);
    bool disconnectNode (juce::uint32 nodeId);
    bool isConnectionLegal (const Connection&) const;
    bool removeIllegalConnections();

    /** True when a path of connections leads from the possible source to the possible
        destination. addConnection() does not test for loops: callers ask this first. */
    bool isAnInputTo (juce::uint32 possibleSourceId, juce::uint32 possibleDestId) const;
    bool isAnInputToRecursive (juce::uint32 possibleSourceId, juce::uint32 possibleDestId, int recursionBudget) const;

    /** Stops the workers and removes every node and connection. */
    void clear();

    /** Turns the node and connection lists into links, the render order, prepared nodes
        and job queues. Waits for the block in progress. */
    void buildRenderingSequence();

    /** Held by every edit and lookup; re-entrant. Hold it to read several things at once. */
    const juce::CriticalSection& getNodeLock() const noexcept   { return nodeLock; }

    //==============================================================================
    // Rendering.

    void prepareToPlay (double sampleRate, int estimatedSamplesPerBlock) override;
    void releaseResources() override;

    /** Device thread. Callbacks of another length than the prepared block size are
        rendered in pieces of at most that size. */
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    void createWorkerThreads();
    void startWorkerThreads();
    void stopWorkerThreads();
    void deleteWorkerThreads();

    int getNumWorkerThreads() const;
    bool isStarted() const noexcept         { return started.load(); }
    bool isOwnQueueMode() const noexcept    { return ownQueueMode.load(); }

    /** How many workers run for a "NumberOfThreads" value: at least 1, and never more than
        the processors less one, so that the device thread keeps a core of its own. */
    static int getNumWorkerThreadsFor (int numberOfThreadsSetting, int numCpus) noexcept;

    /** The logical processors this process may run on (its CPU affinity on Linux), by
        number, in order; none where the affinity cannot be read. */
    static std::vector<int> getUsableProcessors();

    /** How many of them there are (all the machine's where the affinity cannot be read). */
    static int getNumUsableProcessors() noexcept;

    /** Keeps the calling thread to one processor from now on; -1 (or no affinity on this
        platform) leaves it as it is. The workers keep to none; benchmarks may. */
    static void keepCallingThreadToProcessor (int cpu) noexcept;

    /** The render work of the last blocks as a share of their audio's duration, smoothed
        over a few callbacks: the time every thread spent running nodes, summed, and none
        of the time the device thread or the workers waited or spun. With workers it can
        pass 1. Any thread. */
    double getRenderLoad() const noexcept           { return renderLoad.load (std::memory_order_relaxed); }

    /** The render work of every block since the graph was made, in nanoseconds. Any thread. */
    juce::int64 getTotalRenderWorkNs() const noexcept { return totalRenderWorkNs.load (std::memory_order_relaxed); }

    /** True while the workers are woken for blocks: the work of the last blocks was large
        enough against their duration to pay for it, and the workers are not let go for
        running too little of it (which they are only while the device thread renders alone
        with room in the period). Any thread. */
    bool areWorkersEngaged() const noexcept;

    /** True when a worker could not take the device thread's real-time scheduling (the
        program may not raise its own threads, while the device's thread was made real-time
        by the audio server): the graph then renders on the device thread alone, since such
        a worker runs when the system pleases. Any thread. */
    bool isRenderingAloneForScheduling() const noexcept;

    /** What waking the workers has cost since the graph was made: the device thread's
        callbacks, the pieces it rendered with the workers engaged and those of them whose
        every series it ran itself, its wake calls (each a system call), the times the
        workers were let go since they ran too little of the work, and the workers' spins
        for an arm. Any thread; the counts are read one by one. */
    struct WakeStats
    {
        juce::uint64 callbacks = 0, engagedPieces = 0, engagedPiecesAllOnDeviceThread = 0, deviceWakeCalls = 0;
        juce::uint64 helpReleases = 0;   // the times the workers were let go for taking too little of the work
        juce::uint64 spinWaits = 0;
        juce::int64 spinNs = 0;
    };

    WakeStats getWakeStats() const noexcept;

    //==============================================================================
    const juce::String getName() const override                 { return "Audio Graph"; }
    bool acceptsMidi() const override                           { return true; }
    bool producesMidi() const override                          { return true; }
    int getNumPrograms() override                               { return 0; }

private:
    void handleAsyncUpdate() override;
    void rebuildJobQueues();
    void forgetQueues() noexcept;

    std::vector<std::vector<Node*>> findSeries() const;
    void collectConnections();
    void breakLoops();
    int findConnectionIndex (const Connection&) const;
    bool isAnInputToRecursive (juce::uint32 a, juce::uint32 b, int budget, juce::HashMap<juce::uint32, int>& explored) const;
    bool channelsAreLegal (const Connection&) const;
    void clearAllLinks();
    void linkInPlaceBuffers();
    void findEarlyMixers();
    void renderPiece (int numSamples, int piecesAfter) noexcept;
    void noteBlockWork (juce::int64 blockDurationNs) noexcept;
    void renderBesideWorkers (juce::uint32 block) noexcept;
    void resetAllBlockStates() noexcept;

    /** A worker armed for the block being rendered: claims and runs series until none
        is left to claim. */
    void renderWorkersShare (WorkerThread&) noexcept;

    struct Pass { bool ran = false, unclaimedLeft = false; };
    Pass runUnclaimedSeries (int queueIndex, juce::uint32 block, DSPjobQueue::Tally& runner) noexcept;
    juce::uint64 sumSeriesRun() const noexcept;
    juce::int64 sumTallyWork() const noexcept;

    juce::uint32 findFreeNodeId();

    // structure, under nodeLock
    juce::ReferenceCountedArray<Node> nodes;
    juce::OwnedArray<Connection> connections;
    juce::uint32 lastNodeId = 0;
    juce::CriticalSection nodeLock;

    // render side, changed only under renderLock
    juce::ReferenceCountedArray<Node> renderOrder;
    juce::CriticalSection renderLock;
    std::atomic<bool> processing { false };
    std::atomic<bool> started { false };
    std::atomic<bool> ownQueueMode { true };
    DSPjobQueue ownQueue;
    std::unique_ptr<WorkerPool> pool;
    int renderBlockSize = 0;
    int currentPieceLength = 0;   // device thread, published to the workers by arming
    bool renderingAlone = true;   // the piece runs on the device thread only: no atomic counts
    bool aloneThisCallback = true;   // the workers take no part in the callback
    bool mixingEarly = false;     // published to the workers by the block's number
    bool workersHaveJobs = false;

    // Worker mode: every queue, the device thread's first; the series of all of them; the
    // number of the block being rendered (claims compare against it).
    std::vector<DSPjobQueue*> queues;
    int numSeries = 0;
    std::atomic<juce::uint32> blockNumber { 0 };

    // Device thread: the tallies' total of series run once the block is done, and of work
    // at the last callback; stale after the queues changed.
    juce::uint64 seriesRunTarget = 0;
    juce::int64 tallyWorkCounted = 0, deviceTallyWorkCounted = 0;
    bool talliesStale = true;

    int laidOutPieceLength = -1;  // the length every node buffer has now, -1 after a rebuild

    // The time the device thread alone spent running nodes in the callback being rendered
    // (the threads' tallies hold the rest), read and reset once the callback is rendered.
    std::atomic<juce::int64> callbackWorkNs { 0 };

    // Device thread writes, anyone reads: the last blocks' work, smoothed and in total.
    std::atomic<double> renderLoad { 0.0 };
    std::atomic<juce::int64> totalRenderWorkNs { 0 };

    // published to the I/O processors for the piece being rendered
    const juce::AudioBuffer<float>* currentAudioInput = nullptr;
    int currentInputStart = 0;
    juce::AudioBuffer<float> outputBuffer { 1, 1 };
    const juce::MidiBuffer* currentMidiInput = nullptr;
    juce::MidiBuffer midiOutput;
    juce::MidiBuffer pieceMidiInput, blockMidiOutput;   // only for callbacks in pieces
    juce::SpinLock outputLock;                          // output processors on several workers

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioProcessorGraphMultiThreaded)
};
