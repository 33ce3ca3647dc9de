#include "engine/AudioProcessorGraphMultiThreaded.h"

#include "engine/AppSettings.h"
#include "engine/AudioGraphIOProcessor.h"
#include "engine/GraphWorkerPool.h"
#include "engine/Identifiers.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <unordered_map>

#if JUCE_LINUX
 #include <sched.h>
#endif

#if defined (__x86_64__) || defined (__i386__)
 #include <immintrin.h>
#endif

using Graph = AudioProcessorGraphMultiThreaded;

namespace
{
    // A key of "settings.xml" that only the graph reads; the options page writes UseMoreThreads.
    const char* const numberOfThreadsKey = "NumberOfThreads";

    // Room for a busy block's MIDI in every node, so that the render step reuses storage.
    constexpr size_t midiBufferBytes = 12 * 1024;

    // What one event of a MidiBuffer occupies in its storage.
    constexpr size_t bufferBytesFor (int numMessageBytes) noexcept
    {
        return (size_t) numMessageBytes + sizeof (juce::int32) + sizeof (juce::uint16);
    }

    // A node's queued MIDI is drained into its buffer only while one more message of
    // the longest queued size still fits the reserved storage: a sysex then costs the
    // device thread no allocation. The rest waits for the next block.
    constexpr int maxQueuedMessageBytes = 8 * 1024;
    constexpr size_t nodeMidiBufferBytes = midiBufferBytes + bufferBytesFor (maxQueuedMessageBytes);

    // The rings take one writer at a time, and MIDI send cues, controllers and others
    // push from threads of their own. One lock serves every node: writers are few and
    // push a handful of messages. Only writers take it, never an audio thread.
    juce::CriticalSection midiRingWriteLock;

    // Waiting threads spin this many turns with a pause, then yield on every turn: a
    // spinning thread must not keep a worker it waits for off the core it needs.
    constexpr int spinTurnsBeforeYield = 1000;

    // The smoothing of the render load, as the device manager smooths its own.
    constexpr double loadSmoothing = 0.2;

    inline juce::int64 nowNs() noexcept
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    inline void pauseBriefly() noexcept
    {
       #if defined (__x86_64__) || defined (__i386__)
        _mm_pause();
       #elif defined (__aarch64__)
        asm volatile ("yield");
       #endif
    }

    // A yield only gives way to threads of the same real-time priority. A wait that has
    // yielded this long sleeps a little on every turn, so that no thread of lower
    // priority (the device thread, another program) is starved behind it.
    constexpr int yieldTurnsBeforeSleep = 2000;

    // The device thread waiting for a worker's series spins this long without yielding.
    constexpr juce::int64 deviceSpinBeforeYieldNs = 300'000;

    inline void backOff (int turns) noexcept
    {
        if (turns < spinTurnsBeforeYield)
            pauseBriefly();
        else if (turns < spinTurnsBeforeYield + yieldTurnsBeforeSleep)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for (std::chrono::microseconds (20));
    }

    inline void prefetchChannel (const juce::AudioBuffer<float>& buffer, int channel, int numSamples) noexcept
    {
        if (channel >= buffer.getNumChannels())
            return;

        const auto* data = reinterpret_cast<const char*> (buffer.getReadPointer (channel));
        const auto bytes = (size_t) numSamples * sizeof (float);

        for (size_t offset = 0; offset < bytes; offset += 64)
            __builtin_prefetch (data + offset);
    }

    bool useMoreThreads()
    {
        return AppSettings::get().getBoolValue (IDs::UseMoreThreads, false);
    }
}

//==============================================================================
bool Graph::Connection::operator< (const Connection& other) const noexcept
{
    if (sourceNodeId != other.sourceNodeId)             return sourceNodeId < other.sourceNodeId;
    if (destNodeId != other.destNodeId)                 return destNodeId < other.destNodeId;
    if (sourceChannelIndex != other.sourceChannelIndex) return sourceChannelIndex < other.sourceChannelIndex;
    return destChannelIndex < other.destChannelIndex;
}

//==============================================================================
Graph::Node::Node (juce::uint32 id, std::unique_ptr<juce::AudioProcessor> p, Graph& g)
    : nodeId (id), processor (std::move (p)), midiFifo (std::make_unique<MidiMessageFifo>()), graph (g)
{
}

Graph::Node::~Node()
{
    midiFifo.reset();
    processor.reset();
    inputs.clear();
    outputs.clear();
}

void Graph::Node::addMidiMessage (const juce::MidiMessage* message)
{
    if (message == nullptr || message->getRawDataSize() > maxQueuedMessageBytes)
        return;

    const juce::ScopedLock sl (midiRingWriteLock);
    midiFifo->push (*message);
}

void Graph::Node::prepare (double sampleRate, int blockSize)
{
    auto* io = dynamic_cast<AudioGraphIOProcessor*> (processor.get());

    // A prepared node is left alone unless what it was prepared for has changed: buffers
    // smaller than the block or with too few channels would be overrun.
    if (prepared.load())
    {
        const auto channelsChanged = [&]
        {
            if (io != nullptr)
            {
                const auto ins = io->getType() == AudioGraphIOProcessor::audioOutputNode ? graph.getTotalNumOutputChannels() : 0;
                const auto outs = io->getType() == AudioGraphIOProcessor::audioInputNode ? graph.getTotalNumInputChannels() : 0;

                if (ins != io->getTotalNumInputChannels() || outs != io->getTotalNumOutputChannels())
                    return true;
            }

            const auto channels = juce::jmax (1, processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels());
            return channels != buffer.getNumChannels();
        };

        if (sampleRate == preparedSampleRate && blockSize == preparedBlockSize && ! channelsChanged())
            return;

        unprepare();
    }

    if (io != nullptr)
        io->setParentGraph (&graph);

    const auto channels = juce::jmax (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels());

    buffer = juce::AudioBuffer<float>();
    buffer.setSize (juce::jmax (1, channels), blockSize);
    buffer.clear();

    midiBuffer.clear();
    midiBuffer.ensureSize (nodeMidiBufferBytes);
    acceptsMidi = processor->acceptsMidi();

    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    processor->setPlayHead (graph.getPlayHead());

    preparedSampleRate = sampleRate;
    preparedBlockSize = blockSize;
    prepared.store (true, std::memory_order_release);
}

void Graph::Node::unprepare()
{
    if (prepared.exchange (false))
        processor->releaseResources();
}

void Graph::Node::resetBlockState()
{
    const juce::ScopedLock sl (lock);
    inputsDone.store (0, std::memory_order_relaxed);
    processed.store (false, std::memory_order_relaxed);
}

void Graph::Node::setBlockLength (int numSamples) noexcept
{
    if (! prepared.load (std::memory_order_relaxed) || numSamples > preparedBlockSize
         || numSamples == buffer.getNumSamples())
        return;

    // Within the storage made at prepare time: only the channel pointers are laid out anew.
    buffer.setSize (buffer.getNumChannels(), numSamples, false, false, true);
}

void Graph::Node::referToInPlaceRoot() noexcept
{
    if (inPlaceRoot == nullptr)
        return;

    // Fewer than 32 channels, so the view keeps its channel pointers without allocating.
    auto& rootBuffer = inPlaceRoot->buffer;
    inPlaceView.setDataToReferTo (rootBuffer.getArrayOfWritePointers(),
                                  juce::jmin (buffer.getNumChannels(), rootBuffer.getNumChannels()),
                                  rootBuffer.getNumSamples());
}

bool Graph::Node::process() noexcept
{
    if (! graph.processing.load (std::memory_order_relaxed)
         || processed.load (std::memory_order_relaxed)
         || inputsDone.load (std::memory_order_acquire) < numInputsToWaitFor)
        return false;

    const auto numSamples = graph.currentPieceLength;
    auto& out = renderBuffer();

    // A node that is not prepared for this piece passes its turn but still signals its
    // outputs, so that the block completes.
    if (prepared.load (std::memory_order_relaxed) && out.getNumSamples() == numSamples)
    {
        // Another node's processor may have cleared or written the shared memory since
        // this buffer's clear flag was last set.
        if (sharesStorage)
            out.setNotClear();

        if (inPlaceSource != nullptr)
        {
            // The source's output is already in place, unless the source passed its turn.
            if (! inPlaceSource->prepared.load (std::memory_order_relaxed)
                 || inPlaceSource->renderBuffer().getNumSamples() != numSamples)
                out.clear();
        }
        else if (mixesEarly && graph.mixingEarly)
        {
            // Most sources were mixed in as they finished; the rest are done now too.
            const auto block = graph.blockNumber.load (std::memory_order_relaxed);

            for (int turns = 0; mixing.exchange (true, std::memory_order_acquire);)
                backOff (++turns);

            if (mixBlock != block)
                startMixing (block);

            mixInputs (numSamples, block, true);
            clearUnfedChannels (numSamples);
            mixing.store (false, std::memory_order_release);
        }
        else
        {
            startMixing (mixBlock);
            mixInputs (numSamples, mixBlock, true);
            clearUnfedChannels (numSamples);
        }

        midiBuffer.clear();

        if (acceptsMidi)
            for (auto& link : inputs)
                if (! link.closesLoop && link.connection.isMidi())
                    midiBuffer.addEvents (link.node->midiBuffer, 0, -1, 0);

        while ((size_t) midiBuffer.data.size() <= midiBufferBytes && midiFifo->pop (midiBuffer, 0))
        {}

        processor->processBlock (out, midiBuffer);
    }

    // Alone on the device thread nobody else counts: a plain add spares a locked
    // instruction, which would wait for all of the processor's stores to drain.
    if (graph.renderingAlone)
    {
        for (auto& t : signalTargets)
            t.node->inputsDone.store (t.node->inputsDone.load (std::memory_order_relaxed) + t.numLinks,
                                      std::memory_order_relaxed);
    }
    else
    {
        const auto block = graph.blockNumber.load (std::memory_order_relaxed);
        const auto mixEarly = feedsEarlyMixer && graph.mixingEarly;

        // Seen by a thread that mixes into a destination before the signal below.
        if (mixEarly)
            outputBlock.store (block, std::memory_order_seq_cst);

        // The next node of a series runs on this thread: only other series need the lock.
        for (auto& t : signalTargets)
        {
            if (mixEarly && t.node->mixesEarly)
                t.node->mixReadySources (block);

            if (t.node == nextInSeries)
                t.node->inputsDone.store (t.node->inputsDone.load (std::memory_order_relaxed) + t.numLinks,
                                          std::memory_order_relaxed);
            else
                t.node->inputsDone.fetch_add (t.numLinks, std::memory_order_release);
        }
    }

    processed.store (true, std::memory_order_relaxed);
    return true;
}

void Graph::Node::startMixing (juce::uint32 block) noexcept
{
    mixBlock = block;
    mixCursor = 0;
    std::fill (channelFed.begin(), channelFed.end(), 0);

    // Another node's processor may have cleared or written the shared memory since this
    // buffer's clear flag was last set.
    if (sharesStorage)
        renderBuffer().setNotClear();
}

namespace
{
    // The links are kept from the last connection to the first; sources are summed in the
    // connections' order, the order they are dealt out to the threads in.
    const Graph::NodeLink& linkAtMixingPosition (const std::vector<Graph::NodeLink>& inputs, size_t i) noexcept
    {
        return inputs[inputs.size() - 1 - i];
    }
}

void Graph::Node::mixInputs (int numSamples, juce::uint32 block, bool allSourcesDone) noexcept
{
    auto& out = renderBuffer();
    const auto numLinks = inputs.size();
    const auto linkAt = [&] (size_t i) -> const NodeLink&   { return linkAtMixingPosition (inputs, i); };
    const auto carriesAudio = [] (const NodeLink& link)     { return ! link.closesLoop && ! link.connection.isMidi(); };

    auto end = mixCursor;

    while (end < numLinks && (allSourcesDone || ! carriesAudio (linkAt (end))
                               || linkAt (end).node->outputBlock.load (std::memory_order_acquire) == block))
        ++end;

    // Sources mixed late are in other cores' caches: asking for all of them first lets
    // the fetches overlap.
    if (end - mixCursor > 2)
        for (auto i = mixCursor; i < end; ++i)
            if (const auto& link = linkAt (i); carriesAudio (link))
                prefetchChannel (link.node->renderBuffer(), link.connection.sourceChannelIndex, numSamples);

    for (; mixCursor < end; ++mixCursor)
    {
        const auto& link = linkAt (mixCursor);

        if (! carriesAudio (link))
            continue;

        const auto ch = link.connection.destChannelIndex;
        const auto& source = link.node->renderBuffer();
        const auto sourceChannel = link.connection.sourceChannelIndex;

        if (ch < 0 || ch >= out.getNumChannels() || (size_t) ch >= channelFed.size()
             || sourceChannel >= source.getNumChannels() || source.getNumSamples() != numSamples)
            continue;

        if (channelFed[(size_t) ch] != 0)
            out.addFrom (ch, 0, source, sourceChannel, 0, numSamples);
        else
            out.copyFrom (ch, 0, source, sourceChannel, 0, numSamples);

        channelFed[(size_t) ch] = 1;
    }
}

void Graph::Node::clearUnfedChannels (int numSamples) noexcept
{
    auto& out = renderBuffer();

    for (int ch = 0; ch < out.getNumChannels(); ++ch)
        if ((size_t) ch >= channelFed.size() || channelFed[(size_t) ch] == 0)
            out.clear (ch, 0, numSamples);
}

void Graph::Node::mixReadySources (juce::uint32 block) noexcept
{
    const auto numSamples = graph.currentPieceLength;

    if (! prepared.load (std::memory_order_relaxed) || renderBuffer().getNumSamples() != numSamples)
        return;

    for (;;)
    {
        // seq_cst with the sources' stamps: a source that finds the flag raised has stamped
        // before the holder looks at it once more below.
        if (mixing.exchange (true, std::memory_order_seq_cst))
            return;

        if (mixBlock != block)
            startMixing (block);

        mixInputs (numSamples, block, false);
        const auto* next = mixCursor < inputs.size() ? linkAtMixingPosition (inputs, mixCursor).node.get() : nullptr;
        mixing.store (false, std::memory_order_seq_cst);

        if (next == nullptr || next->outputBlock.load (std::memory_order_seq_cst) != block)
            return;
    }
}

//==============================================================================
void Graph::DSPjobQueue::arm() noexcept
{
    cursor = 0;
    done.store (0, std::memory_order_relaxed);
}

bool Graph::DSPjobQueue::isFinished() const noexcept
{
    return done.load (std::memory_order_acquire) == jobCount.load (std::memory_order_acquire);
}

void Graph::DSPjobQueue::addJob (Node* node)
{
    jobs.push_back (node);
    jobCount.store ((int) jobs.size(), std::memory_order_release);
}

void Graph::DSPjobQueue::addSeries (const std::vector<Node*>& series, juce::uint32 claimedInBlock)
{
    if (series.empty())
        return;

    if (seriesStarts.empty())
        seriesStarts.push_back ((int) jobs.size());

    for (size_t i = 0; i < series.size(); ++i)
    {
        series[i]->nextInSeries = i + 1 < series.size() ? series[i + 1] : nullptr;
        addJob (series[i]);
    }

    seriesStarts.push_back ((int) jobs.size());
    seriesClaims.emplace_back (claimedInBlock);
}

void Graph::DSPjobQueue::clear()
{
    jobs.clear();
    jobs.shrink_to_fit();
    seriesStarts.clear();
    seriesStarts.shrink_to_fit();
    seriesClaims.clear();
    seriesClaims.shrink_to_fit();
    jobCount.store (0);
    done.store (0);
    cursor = 0;
}

Graph::DSPjobQueue::Step Graph::DSPjobQueue::processNextJob() noexcept
{
    const auto numJobs = (int) jobs.size();

    if (numJobs == 0)
        return Step::finished;

    bool ran = false;

    if ((unsigned) cursor < (unsigned) numJobs)
    {
        auto* node = jobs[(size_t) cursor];
        ran = ! node->processed.load (std::memory_order_relaxed) && node->process();
    }

    if (++cursor >= numJobs)
        cursor = 0;

    if (! ran)
        return Step::waiting;

    // Only this queue's thread counts its nodes within a block.
    const auto nowDone = done.load (std::memory_order_relaxed) + 1;

    if (nowDone < numJobs)
    {
        done.store (nowDone, std::memory_order_release);
        return Step::ranNode;
    }

    // Every node here has run, so all their sources have counted in: nothing touches their
    // block state again until the next block, which is armed only after the release below.
    // Each queue resets its own nodes, from its own cache, instead of the device thread
    // resetting all of them after the last worker.
    for (auto* node : jobs)
    {
        node->inputsDone.store (0, std::memory_order_relaxed);
        node->processed.store (false, std::memory_order_relaxed);
    }

    // The last write of the block: once done reaches the job count the device thread may
    // re-arm this queue.
    done.store (numJobs, std::memory_order_release);
    return Step::finished;
}

Graph::DSPjobQueue::Take Graph::DSPjobQueue::tryClaimSeries (int seriesIndex, juce::uint32 block) noexcept
{
    auto& claim = seriesClaims[(size_t) seriesIndex];
    auto before = block - 1;

    if (claim.load (std::memory_order_relaxed) != before)
        return Take::taken;

    // Claimed only once it can run: the rest of a series waits for nothing but the node
    // before it, so the thread that claims it never waits inside it.
    auto* head = jobs[(size_t) seriesStarts[(size_t) seriesIndex]];

    if (head->inputsDone.load (std::memory_order_acquire) < head->numInputsToWaitFor)
        return Take::notReady;

    // Every series is claimed once in every block, so a claim for this block finds the
    // last block's number; a thread holding an older block's number finds none.
    if (! claim.compare_exchange_strong (before, block, std::memory_order_acquire, std::memory_order_relaxed))
        return Take::taken;

    return Take::ran;
}

void Graph::DSPjobQueue::runClaimedSeries (int seriesIndex, Tally& runner) noexcept
{
    const auto first = seriesStarts[(size_t) seriesIndex];
    const auto end = seriesStarts[(size_t) seriesIndex + 1];
    const auto started = nowNs();

    // A series is claimed once its head's inputs are in, and each later node's only
    // source is the node before it: no node here waits for another thread.
    for (int i = first; i < end; ++i)
        while (! jobs[(size_t) i]->process())
            pauseBriefly();

    // Only the running thread writes its tally; the work is in before the series counts,
    // so the device thread sees it once the block is done.
    runner.workNs.store (runner.workNs.load (std::memory_order_relaxed) + nowNs() - started, std::memory_order_relaxed);

    // Every node here has run, so all their sources have counted in: nothing else touches
    // their block state until the next block, which starts only after the count below.
    for (int i = first; i < end; ++i)
    {
        auto* node = jobs[(size_t) i];
        node->inputsDone.store (0, std::memory_order_relaxed);
        node->processed.store (false, std::memory_order_relaxed);
    }

    runner.seriesRun.store (runner.seriesRun.load (std::memory_order_relaxed) + 1, std::memory_order_release);
}

Graph::DSPjobQueue::Take Graph::DSPjobQueue::tryRunSeries (int seriesIndex, juce::uint32 block,
                                                           Tally& runner) noexcept
{
    const auto take = tryClaimSeries (seriesIndex, block);

    if (take == Take::ran)
        runClaimedSeries (seriesIndex, runner);

    return take;
}

//==============================================================================
bool Graph::areWorkersEngaged() const noexcept
{
    return pool->areEngaged();
}

bool Graph::isRenderingAloneForScheduling() const noexcept
{
    return pool->isRefusingScheduling();
}

Graph::WakeStats Graph::getWakeStats() const noexcept
{
    return pool->getStats();
}

void Graph::renderWorkersShare (WorkerThread& worker) noexcept
{
    // Published after the block was set up; a block that has ended since leaves nothing
    // to claim under its number.
    const auto block = blockNumber.load (std::memory_order_acquire);

    for (int turns = 0;;)
    {
        const auto pass = runUnclaimedSeries (worker.queueIndex, block, worker.tally);

        if (! pass.unclaimedLeft)
            break;

        if (pass.ran)
            turns = 0;
        else
            backOff (++turns);
    }
}

//==============================================================================
Graph::AudioProcessorGraphMultiThreaded()
    : pool (std::make_unique<WorkerPool> (*this))
{
    createWorkerThreads();
}

Graph::~AudioProcessorGraphMultiThreaded()
{
    cancelPendingUpdate();
    stopWorkerThreads();

    {
        const juce::ScopedLock nl (nodeLock);
        const juce::ScopedLock rl (renderLock);

        clearAllLinks();
        ownQueue.clear();

        for (auto* w : pool->getWorkers())
            w->clear();

        renderOrder.clear();
        nodes.clear();
        connections.clear();
    }

    deleteWorkerThreads();
}

void Graph::handleAsyncUpdate()
{
    buildRenderingSequence();
}

//==============================================================================
Graph::Node::Ptr Graph::addNode (std::unique_ptr<juce::AudioProcessor> processor, juce::uint32 nodeId)
{
    if (processor == nullptr)
        return {};

    const juce::ScopedLock sl (nodeLock);

    if (nodeId != 0)
    {
        if (getNodeForId (nodeId) != nullptr)
            removeNode (nodeId);

        if (nodeId > lastNodeId)
            lastNodeId = nodeId;
    }
    else
    {
        nodeId = findFreeNodeId();
    }

    Node::Ptr node (new Node (nodeId, std::move (processor), *this));

    if (auto* io = dynamic_cast<AudioGraphIOProcessor*> (node->getProcessor()))
        io->setParentGraph (this);

    nodes.add (node);
    triggerAsyncUpdate();
    return node;
}

juce::uint32 Graph::findFreeNodeId()
{
    if (lastNodeId != std::numeric_limits<juce::uint32>::max())
        if (getNodeForId (lastNodeId + 1) == nullptr)
            return ++lastNodeId;

    // Only after the ids have run out at the top: the lowest id not in use.
    for (juce::uint32 id = 1; id != 0; ++id)
        if (getNodeForId (id) == nullptr)
            return id;

    jassertfalse;
    return 0;
}

bool Graph::removeNode (juce::uint32 nodeId)
{
    const juce::ScopedLock sl (nodeLock);

    disconnectNode (nodeId);
    buildRenderingSequence();

    for (int i = nodes.size(); --i >= 0;)
    {
        if (nodes.getUnchecked (i)->nodeId == nodeId)
        {
            nodes.remove (i);
            triggerAsyncUpdate();
            return true;
        }
    }

    return false;
}

Graph::Node* Graph::getNodeForId (juce::uint32 nodeId) const
{
    const juce::ScopedLock sl (nodeLock);

    for (int i = nodes.size(); --i >= 0;)
        if (nodes.getUnchecked (i)->nodeId == nodeId)
            return nodes.getUnchecked (i).get();

    return nullptr;
}

Graph::Node* Graph::getNode (int index) const
{
    const juce::ScopedLock sl (nodeLock);
    return nodes[index].get();
}

int Graph::getNumNodes() const
{
    const juce::ScopedLock sl (nodeLock);
    return nodes.size();
}

int Graph::indexOfNode (const Node* node) const
{
    const juce::ScopedLock sl (nodeLock);
    return nodes.indexOf (node);
}

//==============================================================================
bool Graph::channelsAreLegal (const Connection& c) const
{
    const auto sc = c.sourceChannelIndex;
    const auto dc = c.destChannelIndex;

    if (sc < 0 || dc < 0 || (sc == midiChannelIndex) != (dc == midiChannelIndex))
        return false;

    auto* source = getNodeForId (c.sourceNodeId);
    auto* dest = getNodeForId (c.destNodeId);

    if (source == nullptr || dest == nullptr)
        return false;

    auto& sp = *source->getProcessor();
    auto& dp = *dest->getProcessor();

    if (sc == midiChannelIndex)
        return sp.producesMidi() && dp.acceptsMidi();

    return sc < sp.getTotalNumOutputChannels() && dc < dp.getTotalNumInputChannels();
}

bool Graph::canConnect (juce::uint32 sourceId, int sourceChannel, juce::uint32 destId, int destChannel) const
{
    if (sourceId == destId)
        return false;

    const juce::ScopedLock sl (nodeLock);
    const Connection c { sourceId, sourceChannel, destId, destChannel };

    return channelsAreLegal (c) && findConnectionIndex (c) < 0;
}

int Graph::findConnectionIndex (const Connection& c) const
{
    int start = 0, end = connections.size();

    while (start < end)
    {
        const auto mid = start + (end - start) / 2;
        const auto& m = *connections.getUnchecked (mid);

        if (m == c)
            return mid;

        if (m < c)
            start = mid + 1;
        else
            end = mid;
    }

    return -1;
}

bool Graph::addConnection (juce::uint32 sourceId, int sourceChannel, juce::uint32 destId, int destChannel)
{
    const juce::ScopedLock sl (nodeLock);

    if (! canConnect (sourceId, sourceChannel, destId, destChannel))
        return false;

    auto c = std::make_unique<Connection> (Connection { sourceId, sourceChannel, destId, destChannel });

    int index = 0, end = connections.size();

    while (index < end)
    {
        const auto mid = index + (end - index) / 2;

        if (*connections.getUnchecked (mid) < *c)
            index = mid + 1;
        else
            end = mid;
    }

    connections.insert (index, c.release());
    triggerAsyncUpdate();
    return true;
}

const Graph::Connection* Graph::getConnectionBetween (juce::uint32 sourceId, int sourceChannel,
                                                      juce::uint32 destId, int destChannel) const
{
    const juce::ScopedLock sl (nodeLock);
    return connections[findConnectionIndex ({ sourceId, sourceChannel, destId, destChannel })];
}

int Graph::getNumConnections() const
{
    const juce::ScopedLock sl (nodeLock);
    return connections.size();
}

const Graph::Connection* Graph::getConnection (int index) const
{
    const juce::ScopedLock sl (nodeLock);
    return connections[index];
}

bool Graph::removeConnection (juce::uint32 sourceId, int sourceChannel, juce::uint32 destId, int destChannel)
{
    const juce::ScopedLock sl (nodeLock);
    const Connection c { sourceId, sourceChannel, destId, destChannel };
    bool removed = false;

    for (int i = connections.size(); --i >= 0;)
    {
        if (*connections.getUnchecked (i) == c)
        {
            removeConnectionAt (i);
            removed = true;
        }
    }

    return removed;
}

void Graph::removeConnectionAt (int index)
{
    const juce::ScopedLock sl (nodeLock);

    if (! juce::isPositiveAndBelow (index, connections.size()))
        return;

    connections.remove (index);
    triggerAsyncUpdate();
}

bool Graph::disconnectNode (juce::uint32 nodeId)
{
    const juce::ScopedLock sl (nodeLock);
    bool removed = false;

    for (int i = connections.size(); --i >= 0;)
    {
        const auto& c = *connections.getUnchecked (i);

        if (c.sourceNodeId == nodeId || c.destNodeId == nodeId)
        {
            removeConnectionAt (i);
            removed = true;
        }
    }

    return removed;
}

bool Graph::isConnectionLegal (const Connection& c) const
{
    const juce::ScopedLock sl (nodeLock);
    return channelsAreLegal (c);
}

bool Graph::removeIllegalConnections()
{
    const juce::ScopedLock sl (nodeLock);
    bool removed = false;

    for (int i = connections.size(); --i >= 0;)
    {
        if (! isConnectionLegal (*connections.getUnchecked (i)))
        {
            removeConnectionAt (i);
            removed = true;
        }
    }

    return removed;
}

bool Graph::isAnInputTo (juce::uint32 possibleSourceId, juce::uint32 possibleDestId) const
{
    const juce::ScopedLock sl (nodeLock);
    return isAnInputToRecursive (possibleSourceId, possibleDestId, nodes.size());
}

bool Graph::isAnInputToRecursive (juce::uint32 possibleSourceId, juce::uint32 possibleDestId, int recursionBudget) const
{
    const juce::ScopedLock sl (nodeLock);

    // Each node is explored once per budget it is reached with; without this, graphs of
    // parallel (stereo) connections take time exponential in their depth.
    juce::HashMap<juce::uint32, int> explored;
    return isAnInputToRecursive (possibleSourceId, possibleDestId, recursionBudget, explored);
}

bool Graph::isAnInputToRecursive (juce::uint32 a, juce::uint32 b, int budget, juce::HashMap<juce::uint32, int>& explored) const
{
    if (budget <= 0)
        return false;

    if (explored.contains (b) && explored[b] >= budget)
        return false;

    explored.set (b, budget);

    for (int i = connections.size(); --i >= 0;)
    {
        const auto& c = *connections.getUnchecked (i);

        if (c.destNodeId == b)
            if (c.sourceNodeId == a || isAnInputToRecursive (a, c.sourceNodeId, budget - 1, explored))
                return true;
    }

    return false;
}

void Graph::clear()
{
    const juce::ScopedLock sl (nodeLock);

    stopWorkerThreads();

    {
        const juce::ScopedLock rl (renderLock);
        clearAllLinks();
    }

    nodes.clear();
    connections.clear();
    triggerAsyncUpdate();
}

void Graph::Node::clearLinks()
{
    inputs.clear();
    outputs.clear();
    signalTargets.clear();
    inPlaceSource = nullptr;
    inPlaceRoot = nullptr;
    sharesStorage = false;
}

void Graph::clearAllLinks()
{
    for (auto* n : nodes)
        n->clearLinks();

    for (auto* n : renderOrder)
    {
        n->inputs.clear();
        n->outputs.clear();
        n->signalTargets.clear();
    }
}

//==============================================================================
void Graph::buildRenderingSequence()
{
    const juce::ScopedLock sl (nodeLock);

    // A plug-in's prepareToPlay can take milliseconds. Nodes the render step does not
    // hold yet are prepared before the render lock is taken, so that the device thread
    // does not wait for them (the render order changes only on this thread).
    if (getSampleRate() > 0 && getBlockSize() > 0)
    {
        for (auto* n : renderOrder)
            n->inRenderOrder = true;

        for (auto* n : nodes)
            if (! n->inRenderOrder)
                n->prepare (getSampleRate(), getBlockSize());

        for (auto* n : renderOrder)
            n->inRenderOrder = false;
    }

    const juce::ScopedLock rl (renderLock);
    const WorkerPool::ScanPause pause (*pool);

    for (auto* n : renderOrder)
        n->clearLinks();

    // Released at the end, after the queues no longer point into it.
    juce::ReferenceCountedArray<Node> oldRenderOrder;
    oldRenderOrder.swapWith (renderOrder);
    renderOrder = nodes;

    const auto sampleRate = getSampleRate();
    const auto blockSize = getBlockSize();
    renderBlockSize = sampleRate > 0 ? juce::jmax (0, blockSize) : 0;
    laidOutPieceLength = -1;   // nodes prepared now have buffers of the whole block

    // Not before the graph itself is prepared: processors are never prepared for no block.
    if (renderBlockSize > 0)
        for (auto* n : nodes)
            n->prepare (sampleRate, blockSize);

    collectConnections();

    for (auto* n : nodes)
        n->resetBlockState();

    breakLoops();
    linkInPlaceBuffers();
    findEarlyMixers();
    rebuildJobQueues();
}

void Graph::linkInPlaceBuffers()
{
    for (auto* n : nodes)
    {
        // Links to the same destination are next to each other: the list is sorted.
        n->signalTargets.clear();

        for (auto& link : n->outputs)
        {
            if (link.closesLoop)
                continue;

            if (! n->signalTargets.empty() && n->signalTargets.back().node == link.node.get())
                ++n->signalTargets.back().numLinks;
            else
                n->signalTargets.push_back ({ link.node.get(), 1 });
        }

        n->inPlaceSource = nullptr;
        n->inPlaceRoot = nullptr;
        n->sharesStorage = false;
        n->channelFed.assign ((size_t) n->buffer.getNumChannels(), 0);
        n->mixCursor = 0;
    }

    // The source whose output this node may take over as its own input: its only audio
    // source, feeding every one of its channels from the same channel and nothing else.
    const auto inPlaceSourceOf = [] (Node& n) -> Node*
    {
        const auto channels = n.buffer.getNumChannels();

        if (! n.isPrepared() || channels <= 0 || channels >= 32)
            return nullptr;

        Node* source = nullptr;
        juce::uint32 fedChannels = 0;

        for (auto& link : n.inputs)
        {
            const auto& c = link.connection;

            if (link.closesLoop)
                return nullptr;

            if (c.isMidi())
                continue;

            if ((source != nullptr && source != link.node.get())
                 || c.sourceChannelIndex != c.destChannelIndex
                 || c.destChannelIndex < 0 || c.destChannelIndex >= channels
                 || (fedChannels & (1u << c.destChannelIndex)) != 0)
                return nullptr;

            source = link.node.get();
            fedChannels |= 1u << c.destChannelIndex;
        }

        if (source == nullptr || source == &n || fedChannels != (1u << channels) - 1
             || ! source->isPrepared() || source->preparedBlockSize != n.preparedBlockSize
             || source->buffer.getNumChannels() < channels)
            return nullptr;

        // Nobody else may read the source's audio: this node overwrites it.
        for (auto& link : source->outputs)
            if (link.closesLoop || (! link.connection.isMidi() && link.node.get() != &n))
                return nullptr;

        return source;
    };

    for (auto* n : nodes)
        n->inPlaceSource = inPlaceSourceOf (*n);

    for (auto* n : nodes)
    {
        if (n->inPlaceSource == nullptr)
            continue;

        auto* root = n->inPlaceSource;

        // The links followed here are all part of the loop-free render order, so the walk
        // ends; the bound only keeps a broken graph from hanging the rebuild.
        for (int steps = 0; root->inPlaceSource != nullptr && steps <= nodes.size(); ++steps)
            root = root->inPlaceSource;

        if (root->inPlaceSource != nullptr)
        {
            for (auto* m : nodes)
            {
                m->inPlaceSource = nullptr;
                m->inPlaceRoot = nullptr;
                m->sharesStorage = false;
            }

            return;
        }

        n->inPlaceRoot = root;
        n->sharesStorage = true;
        root->sharesStorage = true;
        n->referToInPlaceRoot();
    }
}

void Graph::findEarlyMixers()
{
    // A node mixes early when it sums more than one source; its sources then stamp their
    // output for it.
    for (auto* n : nodes)
    {
        const Node* firstSource = nullptr;
        n->mixesEarly = false;

        if (n->inPlaceSource == nullptr)
        {
            for (auto& link : n->inputs)
            {
                if (link.closesLoop || link.connection.isMidi())
                    continue;

                if (firstSource != nullptr && link.node.get() != firstSource)
                {
                    n->mixesEarly = true;
                    break;
                }

                firstSource = link.node.get();
            }
        }
    }

    for (auto* n : nodes)
    {
        n->feedsEarlyMixer = false;

        for (auto& t : n->signalTargets)
            n->feedsEarlyMixer = n->feedsEarlyMixer || t.node->mixesEarly;
    }
}

void Graph::collectConnections()
{
    // One pass over the connections: looking each end up in the node list instead would
    // make large graphs rebuild in time that grows with the square of their size.
    std::unordered_map<juce::uint32, Node*> nodesById;
    nodesById.reserve ((size_t) nodes.size());

    for (auto* n : nodes)
    {
        n->inputs.clear();
        n->outputs.clear();
        nodesById[n->nodeId] = n;   // the last node of an id wins, as getNodeForId() finds it
    }

    // From the last connection to the first, so each node's links keep that order.
    for (int i = connections.size(); --i >= 0;)
    {
        const auto& c = *connections.getUnchecked (i);
        const auto source = nodesById.find (c.sourceNodeId);
        const auto dest = nodesById.find (c.destNodeId);

        if (source == nodesById.end() || dest == nodesById.end())
            continue;

        dest->second->inputs.push_back ({ c, source->second, false });
        source->second->outputs.push_back ({ c, dest->second, false });
    }

    for (auto* n : nodes)
        n->numInputsToWaitFor = (int) n->inputs.size();
}

void Graph::breakLoops()
{
    // A depth-first walk along the outputs; a link back to a node still on the walk closes
    // a loop. Such links are cut, so every node can see all the inputs it waits for.
    const auto numNodes = nodes.size();

    for (int i = 0; i < numNodes; ++i)
        nodes.getUnchecked (i)->rebuildIndex = i;

    std::vector<char> state ((size_t) numNodes, 0);   // 0 unvisited, 1 on the walk, 2 done

    std::function<void (Node&)> visit = [&] (Node& n)
    {
        state[(size_t) n.rebuildIndex] = 1;

        for (auto& out : n.outputs)
        {
            auto& dest = *out.node;
            auto& destState = state[(size_t) dest.rebuildIndex];

            if (destState == 1)
            {
                out.closesLoop = true;

                for (auto& in : dest.inputs)
                {
                    if (! in.closesLoop && in.connection == out.connection)
                    {
                        in.closesLoop = true;
                        --dest.numInputsToWaitFor;
                        break;
                    }
                }
            }
            else if (destState == 0)
            {
                visit (dest);
            }
        }

        state[(size_t) n.rebuildIndex] = 2;
    };

    for (auto* n : nodes)
        if (state[(size_t) n->rebuildIndex] == 0)
            visit (*n);
}

std::vector<std::vector<Graph::Node*>> Graph::findSeries() const
{
    // Kahn's order over the links the render step waits for; nodes that are ready together
    // keep their render order.
    const auto numNodes = renderOrder.size();
    std::vector<int> waitingFor ((size_t) numNodes, 0);
    std::vector<Node*> sorted;
    sorted.reserve ((size_t) numNodes);

    for (auto* n : renderOrder)
    {
        waitingFor[(size_t) n->rebuildIndex] = n->numInputsToWaitFor;

        if (n->numInputsToWaitFor == 0)
            sorted.push_back (n);
    }

    for (size_t i = 0; i < sorted.size(); ++i)
        for (auto& out : sorted[i]->outputs)
            if (! out.closesLoop && --waitingFor[(size_t) out.node->rebuildIndex] == 0)
                sorted.push_back (out.node.get());

    if ((int) sorted.size() < numNodes)   // cannot happen with the loops cut; keep every node
        for (auto* n : renderOrder)
            if (waitingFor[(size_t) n->rebuildIndex] > 0)
                sorted.push_back (n);

    // The one node a node feeds, when it feeds exactly one (over any number of links).
    const auto onlyNeighbour = [] (const std::vector<NodeLink>& links) -> Node*
    {
        Node* only = nullptr;

        for (auto& link : links)
        {
            if (link.closesLoop)
                continue;

            if (only != nullptr && only != link.node.get())
                return nullptr;

            only = link.node.get();
        }

        return only;
    };

    // A node that is its source's only destination, and whose only source that is,
    // continues its source's series.
    std::vector<Node*> next ((size_t) numNodes, nullptr);
    std::vector<char> continues ((size_t) numNodes, 0);

    for (auto* n : sorted)
    {
        if (auto* dest = onlyNeighbour (n->outputs))
        {
            if (onlyNeighbour (dest->inputs) == n)
            {
                next[(size_t) n->rebuildIndex] = dest;
                continues[(size_t) dest->rebuildIndex] = 1;
            }
        }
    }

    std::vector<std::vector<Node*>> series;

    for (auto* n : sorted)
    {
        if (continues[(size_t) n->rebuildIndex])
            continue;

        series.emplace_back();

        for (auto* m = n; m != nullptr; m = next[(size_t) m->rebuildIndex])
            series.back().push_back (m);
    }

    return series;
}

void Graph::rebuildJobQueues()
{
    ownQueue.clear();
    workersHaveJobs = false;
    queues.clear();
    numSeries = 0;
    talliesStale = true;

    const auto useWorkers = useMoreThreads();

    if (ownQueueMode.load() && useWorkers)
    {
        stopWorkerThreads();
        deleteWorkerThreads();
    }

    ownQueueMode.store (! useWorkers);

    for (auto* w : pool->getWorkers())
        w->clear();

    for (auto* n : renderOrder)
        n->nextInSeries = nullptr;

    // Each series in dependency order: a queue then finds its next node ready at once.
    const auto series = findSeries();

    if (! useWorkers)
    {
        for (auto& s : series)
            for (auto* n : s)
                ownQueue.addJob (n);

        return;
    }

    // Each queue gets a share of the series for its thread to start with. The device thread
    // renders a share of its own (queue 0, so it gets the longest series: a graph of one
    // series then never leaves it), and the workers the rest. The longest go first, each to
    // the queue with the fewest nodes so far; a queue then runs its series in dependency
    // order.
    queues.push_back (&ownQueue);

    for (auto* w : pool->getWorkers())
    {
        w->queueIndex = (int) queues.size();
        queues.push_back (w);
    }

    std::vector<size_t> longestFirst (series.size());

    for (size_t i = 0; i < series.size(); ++i)
        longestFirst[i] = i;

    std::stable_sort (longestFirst.begin(), longestFirst.end(),
                      [&] (size_t a, size_t b) { return series[a].size() > series[b].size(); });

    std::vector<std::vector<size_t>> dealt (queues.size());
    std::vector<size_t> load (queues.size(), 0);

    // The device thread also sets the block up and ends it, and it can take the workers'
    // series when it runs out but they cannot take its own: after its longest series it
    // counts as holding half a share more than it does, and evens the rest out by taking
    // from the workers.
    const auto handicap = (size_t) renderOrder.size() / (queues.size() * 2);

    for (auto i : longestFirst)
    {
        const auto w = i == longestFirst.front() ? (size_t) 0
                                                 : (size_t) (std::min_element (load.begin(), load.end()) - load.begin());
        dealt[w].push_back (i);
        load[w] += series[i].size() + (w == 0 && dealt[0].size() == 1 ? handicap : 0);
    }

    // Every series counts as run in the block before the next one.
    const auto lastBlock = blockNumber.load();

    for (size_t w = 0; w < dealt.size(); ++w)
    {
        std::sort (dealt[w].begin(), dealt[w].end());

        for (auto i : dealt[w])
            queues[w]->addSeries (series[i], lastBlock);
    }

    numSeries = (int) series.size();

    for (auto* w : pool->getWorkers())
        workersHaveJobs = workersHaveJobs || w->getNumJobs() > 0;

    pool->queuesChanged();
}

//==============================================================================
int Graph::getNumWorkerThreadsFor (int numberOfThreadsSetting, int numCpus) noexcept
{
    return juce::jlimit (1, juce::jmax (1, numCpus - 1), numberOfThreadsSetting);
}

std::vector<int> Graph::getUsableProcessors()
{
    std::vector<int> usable;

   #if JUCE_LINUX
    cpu_set_t set;
    CPU_ZERO (&set);

    if (sched_getaffinity (0, sizeof (set), &set) == 0)
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET (c, &set))
                usable.push_back (c);
   #endif

    return usable;
}

int Graph::getNumUsableProcessors() noexcept
{
    if (const auto n = (int) getUsableProcessors().size(); n > 0)
        return n;

    return juce::SystemStats::getNumCpus();
}

void Graph::keepCallingThreadToProcessor (int cpu) noexcept
{
   #if JUCE_LINUX
    if (cpu < 0 || cpu >= CPU_SETSIZE)
        return;

    cpu_set_t set;
    CPU_ZERO (&set);
    CPU_SET (cpu, &set);
    pthread_setaffinity_np (pthread_self(), sizeof (set), &set);
   #else
    juce::ignoreUnused (cpu);
   #endif
}

int Graph::getNumWorkerThreads() const
{
    const juce::ScopedLock rl (renderLock);
    return pool->getWorkers().size();
}

void Graph::createWorkerThreads()
{
    if (! useMoreThreads())
        return;

    const auto numCpus = getNumUsableProcessors();
    const auto wanted = getNumWorkerThreadsFor (AppSettings::get().getIntValue (numberOfThreadsKey, numCpus - 1), numCpus);

    const juce::ScopedLock rl (renderLock);
    pool->createWorkers (wanted);
    talliesStale = true;
}

void Graph::startWorkerThreads()
{
    {
        const juce::ScopedLock rl (renderLock);

        if (pool->getWorkers().isEmpty())
            createWorkerThreads();

        for (auto* w : pool->getWorkers())
            if (! w->isThreadRunning())
                for (auto* n : w->jobs)
                    n->resetBlockState();

        pool->startWorkers();
        talliesStale = true;

        started.store (true);
        ownQueueMode.store (pool->getWorkers().isEmpty());
    }

    // Stopping emptied the render order and the queues: refill them now, so that
    // processing resumes with the next block.
    buildRenderingSequence();
}

void Graph::stopWorkerThreads()
{
    if (! started.load())
        return;

    // With the render lock held no block is in progress, so every worker is parked.
    const juce::ScopedLock rl (renderLock);
    pool->stopWorkers();

    for (auto* w : pool->getWorkers())
        w->clear();

    ownQueue.clear();
    forgetQueues();
    renderOrder.clear();
    started.store (false);
}

void Graph::deleteWorkerThreads()
{
    const juce::ScopedLock rl (renderLock);
    const WorkerPool::ScanPause pause (*pool);
    forgetQueues();
    pool->deleteWorkers();
}

void Graph::forgetQueues() noexcept
{
    // Until the next rebuild a block has no series to wait for and no worker to look at.
    queues.clear();
    numSeries = 0;
    workersHaveJobs = false;
    talliesStale = true;
}

//==============================================================================
void Graph::prepareToPlay (double sampleRate, int estimatedSamplesPerBlock)
{
    setRateAndBufferSizeDetails (sampleRate, estimatedSamplesPerBlock);

    {
        const juce::ScopedLock rl (renderLock);

        currentAudioInput = nullptr;
        currentMidiInput = nullptr;
        outputBuffer.setSize (juce::jmax (1, getTotalNumOutputChannels()), juce::jmax (1, estimatedSamplesPerBlock));
        midiOutput.clear();
        midiOutput.ensureSize (midiBufferBytes);
        pieceMidiInput.ensureSize (midiBufferBytes);
        blockMidiOutput.ensureSize (midiBufferBytes);
    }

    buildRenderingSequence();
}

void Graph::releaseResources()
{
    stopWorkerThreads();
    suspendProcessing (true);

    {
        const juce::ScopedLock sl (nodeLock);

        for (auto* n : nodes)
            n->unprepare();
    }

    {
        const juce::ScopedLock rl (renderLock);

        outputBuffer.setSize (1, 1);
        currentAudioInput = nullptr;
        currentMidiInput = nullptr;
        midiOutput.clear();
    }

    suspendProcessing (false);
}

void Graph::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedLock cl (getCallbackLock());

    if (isSuspended())
    {
        buffer.clear();
        return;
    }

    const juce::ScopedLock rl (renderLock);

    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();
    const auto pieceSize = renderBlockSize;

    if (! started.load (std::memory_order_relaxed) || pieceSize <= 0)
    {
        buffer.clear();
        return;
    }

    // Series go only to workers that run at the device thread's own scheduling, and
    // only while their help pays.
    const auto numPieces = (numSamples + pieceSize - 1) / pieceSize;
    aloneThisCallback = ! pool->beginCallback (numSamples, getSampleRate(), numPieces,
                                               ! ownQueueMode.load (std::memory_order_relaxed));

    // Reallocates only when the device has more channels than any block before.
    outputBuffer.setSize (juce::jmax (1, numChannels), pieceSize, false, false, true);

    const auto inPieces = numSamples > pieceSize;

    if (inPieces)
        blockMidiOutput.clear();

    currentAudioInput = &buffer;
    currentMidiInput = &midi;

    for (int start = 0, piece = 1; start < numSamples; start += pieceSize, ++piece)
    {
        const auto n = juce::jmin (pieceSize, numSamples - start);

        currentInputStart = start;

        if (inPieces)
        {
            pieceMidiInput.clear();
            pieceMidiInput.addEvents (midi, start, n, -start);
            currentMidiInput = &pieceMidiInput;
        }

        outputBuffer.clear();
        midiOutput.clear();

        renderPiece (n, numPieces - piece);

        // The device buffer still holds the input of later pieces: write this piece's part only.
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.copyFrom (ch, start, outputBuffer, ch, 0, n);

        if (inPieces)
            blockMidiOutput.addEvents (midiOutput, 0, n, start);
    }

    currentAudioInput = nullptr;
    currentMidiInput = nullptr;
    currentInputStart = 0;

    midi.clear();
    midi.addEvents (inPieces ? blockMidiOutput : midiOutput, 0, numSamples, 0);

    noteBlockWork (getSampleRate() > 0 ? (juce::int64) (1.0e9 * numSamples / getSampleRate()) : 0);
}

void Graph::noteBlockWork (juce::int64 blockDurationNs) noexcept
{
    // Every series of the callback has been counted off, each after its work, so every
    // thread's work is in.
    auto work = callbackWorkNs.exchange (0, std::memory_order_relaxed);
    juce::int64 workersWork = 0;

    if (! talliesStale)
    {
        const auto tallied = sumTallyWork();
        const auto byDevice = ownQueue.tally.workNs.load (std::memory_order_relaxed);
        work += tallied - tallyWorkCounted;
        workersWork = (tallied - tallyWorkCounted) - (byDevice - deviceTallyWorkCounted);
        tallyWorkCounted = tallied;
        deviceTallyWorkCounted = byDevice;
    }

    totalRenderWorkNs.store (totalRenderWorkNs.load (std::memory_order_relaxed) + work, std::memory_order_relaxed);

    if (blockDurationNs > 0)
    {
        const auto load = renderLoad.load (std::memory_order_relaxed);
        renderLoad.store (load + loadSmoothing * ((double) work / (double) blockDurationNs - load), std::memory_order_relaxed);
    }

    pool->endCallback (work, workersWork);
}

void Graph::renderPiece (int numSamples, int piecesAfter) noexcept
{
    // Node buffers keep the length of the last piece until another length comes.
    if (numSamples != laidOutPieceLength)
    {
        for (auto* n : renderOrder)
            n->setBlockLength (numSamples);

        for (auto* n : renderOrder)
            n->referToInPlaceRoot();

        laidOutPieceLength = numSamples;
    }

    currentPieceLength = numSamples;

    // With every node on the device thread's own queue nothing runs beside it.
    renderingAlone = ownQueueMode.load (std::memory_order_relaxed) || ! workersHaveJobs;
    processing.store (true, std::memory_order_relaxed);

    if (renderingAlone)
    {
        const auto started = nowNs();
        ownQueue.arm();

        // Every turn round the queue makes progress unless something is badly wrong; a
        // block that cannot complete ends instead of hanging the device thread.
        const auto maxIdleTurns = ownQueue.getNumJobs() + 1;

        for (int idleTurns = 0; ! ownQueue.isFinished();)
        {
            const auto step = ownQueue.processNextJob();

            if (step == DSPjobQueue::Step::finished)
                break;

            if (step == DSPjobQueue::Step::ranNode)
                idleTurns = 0;
            else if (++idleTurns > maxIdleTurns)
                break;
        }

        processing.store (false, std::memory_order_relaxed);

        // A finished queue has reset its nodes itself.
        if (! ownQueue.isFinished())
            resetAllBlockStates();

        callbackWorkNs.store (callbackWorkNs.load (std::memory_order_relaxed) + nowNs() - started, std::memory_order_relaxed);
    }
    else
    {
        // Between blocks nobody runs a series, so the tallies stand still.
        if (talliesStale)
        {
            seriesRunTarget = sumSeriesRun();
            tallyWorkCounted = sumTallyWork();
            deviceTallyWorkCounted = ownQueue.tally.workNs.load (std::memory_order_relaxed);
            talliesStale = false;
        }

        seriesRunTarget += (juce::uint64) numSeries;

        // A callback the device thread renders alone gains nothing from mixing early and
        // would pay its locked instructions; a node then mixes all its sources at its turn.
        mixingEarly = ! aloneThisCallback;

        // Last of the set-up: a thread that reads the new number sees all of it.
        const auto block = blockNumber.load (std::memory_order_relaxed) + 1;
        blockNumber.store (block, std::memory_order_release);

        // Too little work to pay for the workers: the device thread renders every series
        // itself, and nobody is armed or woken. A worker that looks late may still help.
        if (aloneThisCallback)
        {
            renderBesideWorkers (block);
            processing.store (false, std::memory_order_relaxed);
            return;
        }

        // The device thread's first series is its own before any worker can look: waking
        // them costs it more than a small series takes a worker that is already awake.
        int first = -1;

        for (int i = 0; i < ownQueue.getNumSeries() && first < 0; ++i)
            if (ownQueue.tryClaimSeries (i, block) == DSPjobQueue::Take::ran)
                first = i;

        pool->armPiece (piecesAfter);

        const auto ranByDeviceThread = ownQueue.tally.seriesRun.load (std::memory_order_relaxed);

        if (first >= 0)
            ownQueue.runClaimedSeries (first, ownQueue.tally);

        renderBesideWorkers (block);
        processing.store (false, std::memory_order_relaxed);

        pool->endPiece (ownQueue.tally.seriesRun.load (std::memory_order_relaxed) - ranByDeviceThread == (juce::uint64) numSeries);
    }
}

void Graph::renderBesideWorkers (juce::uint32 block) noexcept
{
    // Every series is claimed here or by a running worker, which runs it whole, so the
    // block always completes: at worst the device thread renders all of it. Once none is
    // left to claim, the rest is held by workers at work, which nothing of their priority
    // preempts; a yield would hand this processor to whatever thread of this priority is
    // queued on it, another program's device thread too, for all of its block. So the
    // device thread spins without one for a while first.
    juce::int64 waitStart = 0;

    for (int turns = 0; sumSeriesRun() != seriesRunTarget;)
    {
        if (runUnclaimedSeries (0, block, ownQueue.tally).ran)
        {
            turns = 0;
            waitStart = 0;
            continue;
        }

        if (++turns < spinTurnsBeforeYield || (turns & 63) != 0)
        {
            pauseBriefly();
            continue;
        }

        const auto now = nowNs();

        if (waitStart == 0)
            waitStart = now;

        if (now - waitStart >= deviceSpinBeforeYieldNs)
            backOff (spinTurnsBeforeYield + turns / 64);
    }
}

Graph::Pass Graph::runUnclaimedSeries (int queueIndex, juce::uint32 block, DSPjobQueue::Tally& runner) noexcept
{
    // A thread's own queue first, in dependency order; then the other workers' from their
    // ends, away from where their own threads are working. The device thread's queue is
    // its own: that thread is rendering from the start of the block, so nothing there
    // waits for a thread to wake.
    Pass pass;
    const auto numQueues = (int) queues.size();

    const auto runFrom = [&] (DSPjobQueue& q, bool fromEnd)
    {
        const auto n = q.getNumSeries();

        for (int k = 0; k < n; ++k)
        {
            const auto take = q.tryRunSeries (fromEnd ? n - 1 - k : k, block, runner);

            if (take == DSPjobQueue::Take::ran)
                pass.ran = true;
            else if (take == DSPjobQueue::Take::notReady)
                pass.unclaimedLeft = true;
        }
    };

    if (queueIndex < numQueues)
        runFrom (*queues[(size_t) queueIndex], false);

    for (int k = 1; k < numQueues; ++k)
        if (const auto other = (queueIndex + k) % numQueues; other != 0)
            runFrom (*queues[(size_t) other], true);

    return pass;
}

juce::uint64 Graph::sumSeriesRun() const noexcept
{
    auto sum = ownQueue.tally.seriesRun.load (std::memory_order_acquire);

    for (auto* w : pool->getWorkers())
        sum += w->tally.seriesRun.load (std::memory_order_acquire);

    return sum;
}

juce::int64 Graph::sumTallyWork() const noexcept
{
    auto sum = ownQueue.tally.workNs.load (std::memory_order_relaxed);

    for (auto* w : pool->getWorkers())
        sum += w->tally.workNs.load (std::memory_order_relaxed);

    return sum;
}

void Graph::resetAllBlockStates() noexcept
{
    for (auto* n : renderOrder)
    {
        const juce::ScopedLock sl (n->lock);
        n->inputsDone.store (0, std::memory_order_relaxed);
        n->processed.store (false, std::memory_order_relaxed);
    }
}
