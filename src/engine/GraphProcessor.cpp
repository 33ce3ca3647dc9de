#include "engine/GraphProcessor.h"

#include "engine/Identifiers.h"
#include "engine/InputChecks.h"
#include "engine/MidiInputDevice.h"
#include "engine/PluginSnapshot.h"
#include "engine/ShowRun.h"

#include <cmath>

namespace
{
    constexpr int ticksPerMeasurement = 6;          // a sixteenth note of MIDI clock
    constexpr double msPerMeasurementAt1Bpm = 15000.0;
    constexpr double clockJumpBpm = 10.0;           // bigger changes are taken at once
    constexpr int clockSeedCount = 10;
    constexpr double clockSeedTempo = 120.0;

    bool isValidTempo (double bpm) noexcept
    {
        return bpm > 0.0 && std::isfinite (bpm);
    }
}

GraphProcessor::GraphProcessor (MillisecondClock c)
    : TempoTapper (std::move (c))
{
}

GraphProcessor::~GraphProcessor()
{
    stopTimer();
}

//==============================================================================
void GraphProcessor::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // Held across the player's own preparation, so that no block reaches the graph
    // while it is being prepared for a new size (those blocks are silent).
    const juce::ScopedLock sl (ioLock);

    deviceInputs = device->getActiveInputChannels().countNumberOfSetBits();
    deviceOutputs = device->getActiveOutputChannels().countNumberOfSetBits();
    deviceBlockSize = juce::jmax (0, device->getCurrentBufferSizeSamples());

    silentInput.setSize (1, juce::jmax (1, deviceBlockSize));
    silentInput.clear();
    spareOutputs.setSize (juce::jmax (1, deviceOutputs), juce::jmax (1, deviceBlockSize));
    inputPointers.assign ((size_t) deviceInputs, nullptr);
    outputPointers.assign ((size_t) deviceOutputs, nullptr);

    AudioProcessorPlayer::audioDeviceAboutToStart (device);
    prepareGraphView();
}

void GraphProcessor::audioDeviceStopped()
{
    const juce::ScopedLock sl (ioLock);
    deviceBlockSize = 0;
    AudioProcessorPlayer::audioDeviceStopped();
}

void GraphProcessor::setProcessor (juce::AudioProcessor* processorToPlay)
{
    const juce::ScopedLock sl (ioLock);
    AudioProcessorPlayer::setProcessor (processorToPlay);
    prepareGraphView();
}

void GraphProcessor::prepareGraphView()
{
    // The player has given the graph the channels it plays it with.
    auto* graph = getCurrentProcessor();
    graphInputs = graph != nullptr ? graph->getTotalNumInputChannels() : 0;
    graphOutputs = graph != nullptr ? graph->getTotalNumOutputChannels() : 0;

    const auto total = juce::jmax (graphInputs, graphOutputs);
    const auto blockSize = juce::jmax (1, deviceBlockSize);

    graphSpareInputs.setSize (juce::jmax (1, graphInputs - graphOutputs), blockSize);
    graphChannels.assign ((size_t) total, graphSpareInputs.getWritePointer (0));

    graphView.prepare (total, blockSize);

    graphMidi.ensureSize (4096);
    callbackMidi.ensureSize (4096);
}

void GraphProcessor::audioDeviceIOCallbackWithContext (const float* const* ins, int numIns,
                                                       float* const* outs, int numOuts,
                                                       int numSamples, const juce::AudioIODeviceCallbackContext& context)
{
    numIns = ins != nullptr ? juce::jmax (0, numIns) : 0;
    numOuts = outs != nullptr ? juce::jmax (0, numOuts) : 0;
    numSamples = juce::jmax (0, numSamples);

    const juce::ScopedTryLock sl (ioLock);

    if (sl.isLocked() && deviceBlockSize > 0)
    {
        renderBlock (ins, numIns, outs, numOuts, numSamples, context);
        return;
    }

    // Not started, or being prepared: one silent block, and time goes on.
    for (int c = 0; c < numOuts; ++c)
        juce::FloatVectorOperations::clear (outs[c], numSamples);

    advancePosition (numSamples);
}

void GraphProcessor::advancePosition (int numSamples) noexcept
{
    if (playing.load())
        samplePosition.fetch_add (numSamples);
}

CallbackSegment GraphProcessor::getCallbackSegment() const noexcept
{
    return { pieceStart.load (std::memory_order_relaxed), pieceCallbackLength.load (std::memory_order_relaxed) };
}

void GraphProcessor::renderBlock (const float* const* ins, int numIns, float* const* outs, int numOuts,
                                  int numSamples, const juce::AudioIODeviceCallbackContext& context)
{
    // Pieces no longer than the graph was prepared for, nor than the view was made for.
    auto pieceLength = deviceBlockSize;

    if (auto* graph = getCurrentProcessor(); graph != nullptr && graph->getBlockSize() > 0)
        pieceLength = juce::jmin (pieceLength, graph->getBlockSize());

    if (numIns == deviceInputs && numOuts == deviceOutputs && numSamples <= pieceLength)
    {
        pieceStart.store (0, std::memory_order_relaxed);
        pieceCallbackLength.store (numSamples, std::memory_order_relaxed);

        // Every processor of the block reads the position of its first sample; it moves
        // on only after the whole graph has rendered the block.
        playGraph (ins, numIns, outs, numOuts, numSamples, context);
        advancePosition (numSamples);
        return;
    }

    // The player and the graph were prepared for the started device's channels and
    // block size: give them exactly that, with silence for inputs the device did not
    // deliver and spare buffers for outputs it has no room for. Each piece is played in
    // its own time: the position moves on after each, and the callback's MIDI, taken
    // once, is shared out among the pieces by sample position.
    callbackMidi.clear();
    getMidiMessageCollector().removeNextBlockOfMessages (callbackMidi, juce::jmax (1, numSamples));
    pieceCallbackLength.store (numSamples, std::memory_order_relaxed);

    for (int start = 0; start < numSamples; start += pieceLength)
    {
        const auto n = juce::jmin (pieceLength, numSamples - start);

        for (int c = 0; c < deviceInputs; ++c)
            inputPointers[(size_t) c] = c < numIns ? ins[c] + start : silentInput.getReadPointer (0);

        for (int c = 0; c < deviceOutputs; ++c)
            outputPointers[(size_t) c] = c < numOuts ? outs[c] + start : spareOutputs.getWritePointer (c);

        pieceStart.store (start, std::memory_order_relaxed);
        playGraph (inputPointers.data(), deviceInputs, outputPointers.data(), deviceOutputs, n, context,
                   &callbackMidi, start);
        advancePosition (n);
    }

    pieceStart.store (0, std::memory_order_relaxed);

    for (int c = deviceOutputs; c < numOuts; ++c)
        juce::FloatVectorOperations::clear (outs[c], numSamples);
}

void GraphProcessor::playGraph (const float* const* ins, int numIns, float* const* outs, int numOuts,
                                int numSamples, const juce::AudioIODeviceCallbackContext& context,
                                const juce::MidiBuffer* midiOfCallback, int start)
{
    auto* graph = getCurrentProcessor();
    const auto total = juce::jmax (graphInputs, graphOutputs);

    // What the view was not made for (no graph, one that changed its channels since, or
    // fewer outputs than it has) goes through the framework's player as it always did.
    if (graph == nullptr || total == 0 || numOuts < graphOutputs
         || graph->getTotalNumInputChannels() != graphInputs || graph->getTotalNumOutputChannels() != graphOutputs
         || graphView.getNumChannels() != total || numSamples > graphSpareInputs.getNumSamples())
    {
        AudioProcessorPlayer::audioDeviceIOCallbackWithContext (ins, numIns, outs, numOuts, numSamples, context);
        return;
    }

    // As the player lays the channels out: the graph's first channels are the device's
    // outputs, carrying the device's inputs of the same number (wrapped round when there
    // are fewer), and the inputs beyond the outputs get spare channels.
    const auto bytes = (size_t) numSamples * sizeof (float);

    auto takeInput = [&] (int index, float* dest)
    {
        if (numIns == 0 || ins == nullptr)
            juce::zeromem (dest, bytes);
        else
            std::memcpy (dest, ins[index % numIns], bytes);
    };

    for (int c = 0; c < graphOutputs; ++c)
    {
        graphChannels[(size_t) c] = outs[c];

        if (c < graphInputs)
            takeInput (c, outs[c]);
        else
            juce::zeromem (outs[c], bytes);
    }

    for (int c = graphOutputs; c < graphInputs; ++c)
    {
        graphChannels[(size_t) c] = graphSpareInputs.getWritePointer (c - graphOutputs);
        takeInput (c, graphChannels[(size_t) c]);
    }

    auto& view = graphView.refer (graphChannels.data(), numSamples);

    graphMidi.clear();

    if (midiOfCallback != nullptr)
        graphMidi.addEvents (*midiOfCallback, start, numSamples, -start);
    else
        getMidiMessageCollector().removeNextBlockOfMessages (graphMidi, numSamples);

    {
        const juce::ScopedLock sl (graph->getCallbackLock());

        if (! graph->isSuspended())
        {
            graph->processBlock (view, graphMidi);
            return;
        }
    }

    for (int c = 0; c < numOuts; ++c)
        juce::zeromem (outs[c], bytes);

    juce::ignoreUnused (context);
}

//==============================================================================
juce::Optional<juce::AudioPlayHead::PositionInfo> GraphProcessor::getPosition() const
{
    juce::int64 position;
    double rate, bpm;
    int num, den;
    bool isPlayingNow;

    {
        const juce::SpinLock::ScopedLockType sl (lock);
        position = samplePosition.load();
        rate = sampleRate;
        bpm = tempo.load();
        num = numerator.load();
        den = denominator.load();
        isPlayingNow = playing.load();
    }

    PositionInfo info;
    info.setBpm (bpm);
    info.setTimeSignature (TimeSignature { num, den });
    info.setIsPlaying (isPlayingNow);
    info.setIsRecording (false);
    info.setIsLooping (false);
    info.setLoopPoints (LoopPoints { 0.0, 0.0 });
    info.setTimeInSamples (position);

    const auto seconds = (double) position / rate;
    info.setTimeInSeconds (seconds);
    info.setEditOriginTime (0.0);

    // Recomputed from the sample position on every call, so a tempo change rescales
    // the whole position from the next call on.
    const auto ppq = seconds * bpm / 60.0;
    info.setPpqPosition (ppq);

    // A bar is numerator notes of 1/denominator, i.e. numerator * 4 / denominator quarters.
    const auto barLength = (double) num * 4.0 / (double) den;
    info.setPpqPositionOfLastBarStart (barLength > 0.0 ? std::floor (ppq / barLength) * barLength : 0.0);

    info.setFrameRate (FrameRate());   // unknown
    return info;
}

//==============================================================================
void GraphProcessor::play()
{
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        playing = true;
    }

    sendChangeMessage();
}

void GraphProcessor::stop()
{
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        playing = false;
    }

    sendChangeMessage();
}

void GraphProcessor::rewind()
{
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        samplePosition = clockSync.load() ? (juce::int64) clockOffset.load() : 0;
    }

    sendChangeMessage();
}

juce::int64 GraphProcessor::getSamplePosition() const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return samplePosition.load();
}

double GraphProcessor::getSampleRate() const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return sampleRate;
}

double GraphProcessor::getTimeInSeconds() const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return (double) samplePosition.load() / sampleRate;
}

void GraphProcessor::noteTempoSetter()
{
    if (ShowRun::isActing() && userTempoBeforeShow == nullptr)
        userTempoBeforeShow = std::make_unique<UserTempo> (UserTempo { getTempo(), getTimeSigNumerator(), getTimeSigDenominator() });
}

void GraphProcessor::keepUsersTempo (bool tempoSet, bool signatureSet)
{
    if (ShowRun::isActing() || userTempoBeforeShow == nullptr)
        return;

    if (tempoSet)
        userTempoBeforeShow->tempo = getTempo();

    if (signatureSet)
    {
        userTempoBeforeShow->numerator = getTimeSigNumerator();
        userTempoBeforeShow->denominator = getTimeSigDenominator();
    }
}

void GraphProcessor::setTempo (double bpm)
{
    noteTempoSetter();

    if (isValidTempo (bpm))
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        tempo = bpm;
    }

    keepUsersTempo (true, false);
    sendChangeMessage();
}

void GraphProcessor::setTimeSigNumerator (int newNumerator)
{
    noteTempoSetter();

    if (newNumerator > 0)
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        numerator = newNumerator;
    }

    keepUsersTempo (false, true);
    sendChangeMessage();
}

void GraphProcessor::setTimeSigDenominator (int newDenominator)
{
    noteTempoSetter();

    if (newDenominator > 0)
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        denominator = newDenominator;
    }

    keepUsersTempo (false, true);
    sendChangeMessage();
}

void GraphProcessor::setTempoAndTimeSignature (double bpm, int newNumerator, int newDenominator)
{
    noteTempoSetter();

    if (isValidTempo (bpm))
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        tempo = bpm;

        // Plug-ins divide by the denominator: a signature of n/0 must never reach them.
        if (newNumerator > 0)
            numerator = newNumerator;

        if (newDenominator > 0)
            denominator = newDenominator;
    }

    keepUsersTempo (true, true);
    sendChangeMessage();
}

void GraphProcessor::setSampleRate (double newSampleRate)
{
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        sampleRate = newSampleRate;
    }
}

double GraphProcessor::tapTempo()
{
    noteTempoSetter();

    const auto tapped = tap();

    if (tapped > 0.0)
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        tempo = tapped;
    }

    keepUsersTempo (true, false);
    return tapped;
}

//==============================================================================
void GraphProcessor::setMidiClockSync (bool shouldSync)
{
    clockSync = shouldSync;

    {
        const juce::SpinLock::ScopedLockType sl (clockLock);
        lastClockTime = 0.0;
        clockHistorySize = 0;

        // Averaging starts from 120 BPM.
        for (int i = 0; i < clockSeedCount; ++i)
            clockHistory[(size_t) clockHistorySize++] = clockSeedTempo;
    }

    if (shouldSync)
        samplePosition = (juce::int64) clockOffset.load();

    sendChangeMessage();
}

void GraphProcessor::setMidiClockDevice (MidiInputDevice* oldNode, MidiInputDevice* newNode, int id)
{
    clockDevice = id;

    if (oldNode != nullptr)
        oldNode->removeMidiListener (this);

    if (newNode != nullptr)
        newNode->addMidiListener (this);
}

void GraphProcessor::clearClockTempoHistory()
{
    const juce::SpinLock::ScopedLockType sl (clockLock);
    clockHistorySize = 0;
}

juce::Array<double> GraphProcessor::getClockTempoHistory() const
{
    std::array<double, maxClockHistory> copy;
    int size;

    {
        const juce::SpinLock::ScopedLockType sl (clockLock);
        copy = clockHistory;
        size = clockHistorySize;
    }

    return juce::Array<double> (copy.data(), size);
}

void GraphProcessor::handleIncomingMidiMessage (MidiInputDevice*, const juce::MidiMessage& message)
{
    if (! clockSync.load() || message.getRawDataSize() < 1)
        return;

    switch (message.getRawData()[0])
    {
        case 0xfa:  // Start
        case 0xfb:  // Continue
        {
            {
                const juce::SpinLock::ScopedLockType sl (clockLock);
                lastClockTime = 0.0;   // measure from the next clock tick
            }

            play();
            break;
        }

        case 0xfc:  // Stop
            stop();
            rewind();
            break;

        case 0xf8:  // Timing Clock
            clockTick();
            break;

        default:
            break;
    }
}

void GraphProcessor::clockTick()
{
    const auto now = clock();
    const juce::SpinLock::ScopedLockType sl (clockLock);

    if (lastClockTime == 0.0)
    {
        lastClockTime = now;
        tickCounter = 0;
        return;
    }

    if (++tickCounter < ticksPerMeasurement)
        return;

    const auto span = now - lastClockTime;

    if (span <= 0.0)    // a clock that did not move measures nothing; start again
    {
        lastClockTime = now;
        tickCounter = 0;
        return;
    }

    auto measured = msPerMeasurementAt1Bpm / span;

    if (clockAveraging.load())
    {
        if (historyIndex >= maxClockHistory)
            historyIndex = 0;

        if (std::abs (measured - lastClockTempo) > clockJumpBpm)
        {
            clockHistorySize = 0;
            historyIndex = 0;
        }

        lastClockTempo = measured;

        if (historyIndex < clockHistorySize)
            clockHistory[(size_t) historyIndex] = measured;
        else if (clockHistorySize < maxClockHistory)
            clockHistory[(size_t) clockHistorySize++] = measured;

        ++historyIndex;

        double sum = 0.0;

        for (int i = 0; i < clockHistorySize; ++i)
            sum += clockHistory[(size_t) i];

        measured = std::round (sum / (double) clockHistorySize);
    }

    lastClockTime = now;
    tempo = measured;
    tickCounter = 0;
}

//==============================================================================
void GraphProcessor::saveTempoAndSync (juce::ValueTree& tree) const
{
    // The stored tree shows what the user set, not what the show's run moved since.
    const auto* user = PluginSnapshot::isMakingStoredTree() ? getUserTempoBeforeShow() : nullptr;
    tree.setProperty (IDs::Tempo, user != nullptr ? user->tempo : getTempo(), nullptr);
    tree.setProperty (IDs::Playing, isPlaying(), nullptr);
    tree.setProperty (IDs::TimeSigNum, user != nullptr ? user->numerator : getTimeSigNumerator(), nullptr);
    tree.setProperty (IDs::TimeSigDenum, user != nullptr ? user->denominator : getTimeSigDenominator(), nullptr);
    tree.setProperty (IDs::MidiClockActive, isMidiClockSync(), nullptr);
    // Stored as the unsigned 32-bit id: no device (-1) is 4294967295.
    tree.setProperty (IDs::MidiClockDevice, (juce::int64) (juce::uint32) getMidiClockDevice(), nullptr);
    tree.setProperty (IDs::MidiClockOffset, getMidiClockOffset(), nullptr);
    tree.setProperty (IDs::MidiClockAverage, isMidiClockAveraging(), nullptr);
}

void GraphProcessor::loadTempoAndSync (const juce::ValueTree& tree, const std::function<void (int)>& chooseClockDevice)
{
    if (! tree.hasType (IDs::TempoAndSync))
        return;

    setTempo ((double) tree.getProperty (IDs::Tempo, 120.0));
    setTimeSigNumerator (InputChecks::readInt (tree.getProperty (IDs::TimeSigNum), 0));
    setTimeSigDenominator (InputChecks::readInt (tree.getProperty (IDs::TimeSigDenum), 0));

    // Cut back to 32 bits, so 4294967295 is no device (-1) again.
    const auto deviceId = (int) (juce::uint32) InputChecks::readInt64 (tree.getProperty (IDs::MidiClockDevice), 0);

    if (chooseClockDevice != nullptr)
        chooseClockDevice (deviceId);
    else
        clockDevice = deviceId;

    clockOffset = InputChecks::readInt (tree.getProperty (IDs::MidiClockOffset), 0);
    setMidiClockSync ((bool) tree.getProperty (IDs::MidiClockActive, false));

    const auto average = (bool) tree.getProperty (IDs::MidiClockAverage, false);
    clockAveraging = average;

    if (average)
        clearClockTempoHistory();

    if ((bool) tree.getProperty (IDs::Playing, false))
        play();
    else
        stop();
}

void GraphProcessor::resetTempoAndSync()
{
    stop();
    // Sync off before the rewind: a rewind while following clock would leave the
    // position at the old project's clock offset.
    setMidiClockSync (false);
    rewind();
    setTempo (120.0);
    clockOffset = 0;

    {
        const juce::SpinLock::ScopedLockType sl (lock);
        denominator = 4;
    }

    sendChangeMessage();

    {
        const juce::SpinLock::ScopedLockType sl (lock);
        numerator = 4;
    }

    sendChangeMessage();

    clockAveraging = true;
    clearClockTempoHistory();
}
