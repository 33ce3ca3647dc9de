#include "engine/ProcessorChain.h"
#include "engine/ChainSettingsContainer.h"
#include "engine/Identifiers.h"
#include "engine/InputChecks.h"
#include "engine/PathSwitch.h"
#include "engine/PluginContainer.h"
#include "engine/PluginLifecycle.h"
#include "engine/Router.h"
#include "engine/SafeFileWrite.h"
#include "engine/UserPrompts.h"

#include <cmath>
#include <limits>

namespace
{
    constexpr int reservedMidiBytes = 4096;
    constexpr int fallbackBlockSize = 512;
    constexpr int fileBufferSize = 16384;

    // The delay ring: a block of this many samples is written whole before it is read,
    // and the ring's length is a multiple of the granule.
    constexpr int blockRoom = 1024;
    constexpr int ringGranule = 1024;

    const juce::Identifier chainViewOrder { "ChainViewOrder" };
    const juce::Identifier chainFileRoot { "CorvaneChain" };
    const juce::String chainFilePattern { "*.chain" };
}

//==============================================================================
ProcessorChain::DelayLine::DelayLine (const juce::CriticalSection& lock)
    : audioLock (lock)
{
    setup (44100, 0, 1.0f);
}

int ProcessorChain::DelayLine::ringSamplesFor() const noexcept
{
    // The whole second any delay may reach, and a block to be written whole before it is
    // read; rounded up so that rates close to each other share one size.
    const auto wanted = length + blockRoom;
    return (wanted + ringGranule - 1) / ringGranule * ringGranule;
}

void ProcessorChain::DelayLine::setup (int newSampleRate, int newDelaySamples, float newMaxSeconds)
{
    const auto rate = juce::jmax (1, newSampleRate);
    const auto rateChanged = rate != sampleRate || newMaxSeconds != maxSeconds;

    sampleRate = rate;
    maxSeconds = newMaxSeconds;
    length = (int) ((float) rate * newMaxSeconds);

    // what a ring of another rate holds cannot be played on
    if (rateChanged && inUse)
        rebuild (numChannels, ringSamplesFor(), false);

    setDelaySamples (newDelaySamples);
}

void ProcessorChain::DelayLine::setNumChannels (int newNumChannels)
{
    const auto channels = juce::jmax (1, newNumChannels);

    if (channels == numChannels)
        return;

    if (inUse)
    {
        rebuild (channels, ring.getNumSamples(), true);
    }
    else
    {
        const juce::ScopedLock sl (audioLock);
        numChannels = channels;
    }
}

void ProcessorChain::DelayLine::setInUse (bool shouldBeInUse)
{
    if (shouldBeInUse == inUse)
        return;

    inUse = shouldBeInUse;
    rebuild (numChannels, inUse ? ringSamplesFor() : 0, false);
}

void ProcessorChain::DelayLine::setDelaySamples (int newDelaySamples)
{
    // The ring holds every delay allowed: a change only moves where it is read.
    delaySamples = juce::jlimit (0, length, newDelaySamples);
}

void ProcessorChain::DelayLine::rebuild (int newNumChannels, int newRingSamples, bool keepAudio)
{
    juce::AudioBuffer<float> fresh;

    if (inUse && newRingSamples > 0)
    {
        fresh.setSize (newNumChannels, newRingSamples);
        fresh.clear();
    }

    {
        const juce::ScopedLock sl (audioLock);
        const auto oldSamples = ring.getNumSamples();

        // Only the channels the old ring had: the copy is what the audio thread waits for.
        if (keepAudio && oldSamples > 0 && fresh.getNumSamples() >= oldSamples)
        {
            const auto channels = juce::jmin (ring.getNumChannels(), newNumChannels);

            if (fresh.getNumSamples() == oldSamples)
            {
                for (int c = 0; c < channels; ++c)
                    fresh.copyFrom (c, 0, ring, c, 0, oldSamples);
            }
            else
            {
                // Oldest first, so that the newest sample lies just before the write position.
                const auto start = writePos < oldSamples ? writePos : 0;

                for (int c = 0; c < channels; ++c)
                {
                    fresh.copyFrom (c, 0, ring, c, start, oldSamples - start);
                    fresh.copyFrom (c, oldSamples - start, ring, c, 0, start);
                }

                writePos = oldSamples;
            }
        }
        else
        {
            writePos = 0;
        }

        std::swap (ring, fresh);
        numChannels = newNumChannels;
    }

    // the old ring is freed here, outside the lock
}

void ProcessorChain::DelayLine::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto ringLength = ring.getNumSamples();

    if (ringLength == 0)
        return;

    const auto delay = juce::jmin (delaySamples.load (std::memory_order_relaxed), ringLength - 1);
    const auto channels = juce::jmin (numChannels, buffer.getNumChannels(), ring.getNumChannels());
    const auto numSamples = buffer.getNumSamples();
    auto* const* in = buffer.getArrayOfWritePointers();
    auto* const* store = ring.getArrayOfWritePointers();

    if (writePos >= ringLength)
        writePos = 0;

    // Channel by channel, a block at a time: the ring is a second long, and walking all its
    // channels sample by sample would touch a cache line of each for every sample. Writing
    // the whole block before reading any of it is the same as sample by sample as long as
    // no write reaches a sample the block still reads.
    if (numSamples + delay <= ringLength)
    {
        const auto firstWrite = juce::jmin (numSamples, ringLength - writePos);
        auto readPos = writePos - delay;

        if (readPos < 0)
            readPos += ringLength;

        const auto firstRead = juce::jmin (numSamples, ringLength - readPos);

        for (int c = 0; c < channels; ++c)
        {
            auto* io = in[c];
            auto* r = store[c];

            juce::FloatVectorOperations::copy (r + writePos, io, firstWrite);
            juce::FloatVectorOperations::copy (r, io + firstWrite, numSamples - firstWrite);
            juce::FloatVectorOperations::copy (io, r + readPos, firstRead);
            juce::FloatVectorOperations::copy (io + firstRead, r, numSamples - firstRead);
        }

        writePos += numSamples;

        if (writePos >= ringLength)
            writePos -= ringLength;

        return;
    }

    for (int s = 0; s < numSamples; ++s)
    {
        if (writePos >= ringLength)
            writePos = 0;

        auto readPos = writePos - delay;

        if (readPos < 0)
            readPos += ringLength;

        for (int c = 0; c < channels; ++c)
        {
            store[c][writePos] = in[c][s];
            in[c][s] = store[c][readPos];
        }

        ++writePos;
    }
}

//==============================================================================
ProcessorChain::ProcessorChain (ProcessorEnvironment* environment, Router* graph, double sampleRate, int blockSize)
    : QvProcessorBase (environment),
      router (graph)
{
    auto newId = juce::Time::getApproximateMillisecondCounter()
                   + (juce::uint32) juce::Random::getSystemRandom().nextInt (300000);

    if (router != nullptr)
        while (newId == 0 || router->hasNode (newId))
            ++newId;

    setId (newId);
    setRateAndBufferSizeDetails (sampleRate, blockSize);
    maxChannels = juce::jmax (maxChannels, getTotalNumInputChannels(), getTotalNumOutputChannels());

    {
        const juce::ScopedLock sl (listLock);
        prepareWorkBuffers();
    }

    delayLine.setNumChannels (ownChannels());

    ready = true;
}

ProcessorChain::~ProcessorChain()
{
    masterReference.clear();

    const juce::ScopedLock sl (listLock);
    const juce::ScopedLock rl (removalLock);

    for (auto* member : processors)
        member->removeProcessorListener (this);

    while (! processors.isEmpty())
        processors.removeLast();
}

//==============================================================================
int ProcessorChain::ownChannels() const noexcept
{
    return juce::jmax (1, getTotalNumInputChannels(), getTotalNumOutputChannels());
}

int ProcessorChain::channelsNeeded() const noexcept
{
    return juce::jmax (maxChannels, getTotalNumInputChannels(), getTotalNumOutputChannels());
}

void ProcessorChain::prepareWorkBuffers()
{
    const auto blockSize = getBlockSize() > 0 ? getBlockSize() : fallbackBlockSize;
    preparedBlockSize = juce::jmax (preparedBlockSize, blockSize);
    workBuffer.setSize (juce::jmax (workBuffer.getNumChannels(), channelsNeeded()), preparedBlockSize, false, true, true);
    dryBuffer.setSize (juce::jmax (dryBuffer.getNumChannels(), channelsNeeded()), preparedBlockSize, false, true, true);
    thruBuffer.ensureSize (reservedMidiBytes);
}

void ProcessorChain::startPlayedFromState() noexcept
{
    const auto& state = getProcessingState();
    const auto enabled = state.enabled.load(), bypassed = state.bypassed.load();
    const auto silent = state.audioMute.load() || (! enabled && ! bypassed);
    played = { silent ? 0.0f : 1.0f, enabled, bypassed, enabled && ! bypassed, 1.0f, 0 };
}

void ProcessorChain::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // before the lock: a new ring, when one is needed at all, is built while the chain plays
    delayLine.setup ((int) sampleRate, delayLine.getDelaySamples(), 1.0f);

    const juce::ScopedLock sl (listLock);

    setRateAndBufferSizeDetails (sampleRate, maximumExpectedSamplesPerBlock);
    prepareWorkBuffers();

    // A switch from the next block on crosses over from the state as it is now; the audio
    // thread does not run the chain while the lock is held.
    startPlayedFromState();

    for (auto* member : processors)
    {
        member->setRateAndBufferSizeDetails (sampleRate, maximumExpectedSamplesPerBlock);
        member->prepareToPlay (sampleRate, maximumExpectedSamplesPerBlock);
        member->setPlayHead (getPlayHead());
    }
}

void ProcessorChain::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    QvProcessorBase::setPlayHead (newPlayHead);

    const juce::ScopedLock sl (listLock);

    for (auto* member : processors)
        member->setPlayHead (newPlayHead);
}

void ProcessorChain::releaseResources()
{
    const juce::ScopedLock sl (listLock);

    for (auto* member : processors)
        member->releaseResources();
}

void ProcessorChain::reportLevels (const juce::AudioBuffer<float>& buffer, int numChannels, float factor, bool input) noexcept
{
    const auto numSamples = buffer.getNumSamples();

    for (int c = 0; c < numChannels; ++c)
    {
        const auto peak = buffer.hasBeenCleared() ? 0.0f : buffer.getMagnitude (c, 0, numSamples);

        if (input)
            setInputLevel (c, peak * factor);
        else
            setOutputLevel (c, peak * factor);
    }
}

int ProcessorChain::latencyOfMembers() const noexcept
{
    int sum = 0;

    for (auto* member : processors)
    {
        const auto& state = member->getProcessingState();

        if (! state.enabled.load() || state.bypassed.load())
            continue;

        if (auto* plugin = dynamic_cast<PluginContainer*> (member))
            sum += plugin->getPluginLatency();
        else
            sum += member->getLatencySamples();
    }

    return sum;
}

void ProcessorChain::crossOver (int numChannels, int numSamples, float wetFrom, float wetTo,
                                float gainFrom, float gainTo) noexcept
{
    crossOverPaths (workBuffer, dryBuffer, numChannels, numSamples, wetFrom, wetTo, gainFrom, gainTo);
}

void ProcessorChain::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (! ready.load())
    {
        buffer.clear();
        return;
    }

    const juce::ScopedTryLock listTry (listLock);

    if (! listTry.isLocked())     // members being edited: one silent block, MIDI passes on
    {
        buffer.clear();
        return;
    }

    const juce::ScopedTryLock removalTry (removalLock);

    if (! removalTry.isLocked())  // a member being deleted
    {
        buffer.clear();
        return;
    }

    const auto numSamples = buffer.getNumSamples();
    const auto numBufferChannels = buffer.getNumChannels();
    const auto& state = getProcessingState();
    auto& midiProperties = getMidiProperties();

    // Fits without allocating unless the host sends a longer block than it announced.
    workBuffer.setSize (juce::jmax (channelsNeeded(), numBufferChannels), numSamples, false, false, true);
    workBuffer.clear();

    for (int c = 0; c < numBufferChannels; ++c)
        if (! buffer.hasBeenCleared())
            workBuffer.copyFrom (c, 0, buffer, c, 0, numSamples);

    reportLevels (buffer, numBufferChannels, state.targetInputGain.load(), true);

    const auto thru = processIncomingMidi (midi, thruBuffer);

    // Muted, or switched off and not bypassed, the outputs fade out over one block; a
    // chain switched off plays that block as it played the one before.
    const auto silent = state.audioMute.load() || (! state.enabled.load() && ! state.bypassed.load());
    auto outputGainTo = silent ? 0.0f : 1.0f;
    const auto fadingOut = silent && played.outputGain > 0.0f;
    const auto enabled = fadingOut ? played.enabled : state.enabled.load();
    const auto bypassed = fadingOut ? played.bypassed : state.bypassed.load();
    const auto outputGainFrom = played.outputGain;

    // The bypass: what the members give (wet) or the chain's input (dry).
    const auto wantWet = enabled && ! bypassed;
    const auto fed = played.fedSamples;
    auto fromWet = played.wet, toWet = played.wet;
    auto pathFrom = played.pathGain, pathTo = 1.0f;

    if (outputGainFrom == 0.0f)
    {
        // Nothing was heard: the path is taken at once, and the outputs fade in from silence,
        // but only once late members give what they made of the live input, not what they
        // held from before the chain went silent.
        fromWet = toWet = wantWet;
        pathFrom = 1.0f;

        if (toWet && outputGainTo > 0.0f && fed < latencyOfMembers())
            outputGainTo = 0.0f;
    }
    else if (played.wet != wantWet)
    {
        stepPathSwitch (wantWet, latencyOfMembers(), fed, pathFrom, fromWet, toWet, pathTo);
    }

    const auto dryChannels = juce::jmin (workBuffer.getNumChannels(), dryBuffer.getNumChannels());
    auto runsMembers = fromWet || toWet || wantWet;
    auto keepDry = runsMembers && ! (fromWet && toWet);

    if (keepDry && numSamples > dryBuffer.getNumSamples())
    {
        // longer than announced: no room for the input, so the switch is made at once
        fromWet = toWet = wantWet;
        pathFrom = pathTo = 1.0f;
        runsMembers = wantWet;
        keepDry = false;
    }

    if (enabled)
        applyInputGainRamp (workBuffer);

    auto fedNow = 0;

    if (runsMembers)
    {
        if (keepDry)
            for (int c = 0; c < dryChannels; ++c)
                dryBuffer.copyFrom (c, 0, workBuffer, c, 0, numSamples);

        // A plug-in container is called even while switched off: it crosses over to its
        // input itself, and once it has it is passed over as before.
        for (auto* member : processors)
            if (member->getProcessingState().enabled.load() || dynamic_cast<PluginContainer*> (member) != nullptr)
                member->processBlock (workBuffer, midi);

        fedNow = juce::jmin (fed + numSamples, std::numeric_limits<int>::max() / 2);

        if (keepDry)
            crossOver (dryChannels, numSamples, fromWet ? 1.0f : 0.0f, toWet ? 1.0f : 0.0f, pathFrom, pathTo);
        else if (pathFrom != 1.0f || pathTo != 1.0f)
            workBuffer.applyGainRamp (0, numSamples, pathFrom, pathTo);
    }
    else if (pathFrom != 1.0f || pathTo != 1.0f)
    {
        workBuffer.applyGainRamp (0, numSamples, pathFrom, pathTo);
    }

    if (enabled)
        applyOutputGainRamp (workBuffer);

    if (outputGainFrom != 1.0f || outputGainTo != 1.0f)
    {
        for (int c = juce::jmin (getTotalNumOutputChannels(), workBuffer.getNumChannels()); --c >= 0;)
        {
            if (outputGainFrom == 0.0f && outputGainTo == 0.0f)
                workBuffer.clear (c, 0, numSamples);
            else
                workBuffer.applyGainRamp (c, 0, numSamples, outputGainFrom, outputGainTo);
        }
    }

    played = { outputGainTo, enabled, bypassed, toWet, pathTo, fedNow };

    const auto thruSwitchedOff = midiProperties.takeThruOffPending();

    if (thru || thruSwitchedOff)
    {
        if (thruSwitchedOff)
        {
            thruBuffer.clear();
            midiProperties.takeAllNotesOffRequest();
            midiProperties.getKeyboardState().allNotesOff (0);
        }

        // What the members sent in this block is dropped.
        midi.swapWith (thruBuffer);
    }

    if (delayActive.load())
        delayLine.process (workBuffer);

    for (int c = 0; c < numBufferChannels; ++c)
        buffer.copyFrom (c, 0, workBuffer, c, 0, numSamples);

    reportLevels (buffer, numBufferChannels, 1.0f, false);
}

//==============================================================================
bool ProcessorChain::canApplyBusCountChange (bool isInput, bool isAddingBuses, BusProperties& outNewBusProperties)
{
    const auto accepted = juce::AudioProcessor::canApplyBusCountChange (isInput, isAddingBuses, outNewBusProperties);

    if (accepted && isInput && isAddingBuses)
        outNewBusProperties.busName = "Side Chain";

    return accepted;
}

void ProcessorChain::nameChanged()
{
    for (auto* member : processors)
        member->sendNameChanged();
}

QvControllable* ProcessorChain::findControllable (const juce::String& controllableId)
{
    if (auto* own = QvProcessorBase::findControllable (controllableId))
        return own;

    for (auto* member : processors)
        if (auto* found = member->findControllable (controllableId))
            return found;

    return nullptr;
}

void ProcessorChain::stateChanged (QvProcessorBase*)
{
    updateLatency();
    sendProcessorChanged();
}

//==============================================================================
void ProcessorChain::giveLayoutTo (QvProcessorBase& member, const BusesLayout& layout, bool setWarning)
{
    auto* container = dynamic_cast<PluginContainerBase*> (&member);
    bool accepted = false;

    if (member.checkBusesLayoutSupported (layout))
        accepted = container != nullptr ? container->applyBusesLayout (layout)
                                        : member.setBusesLayout (layout);

    if (setWarning)
    {
        if (accepted && container == nullptr)
            member.sendChannelsChanged();   // a container tells its listeners itself

        if (auto* plugin = dynamic_cast<PluginContainer*> (&member))
            plugin->setBusWarning (! accepted);
    }
}

void ProcessorChain::insertProcessor (std::unique_ptr<QvProcessorBase> processor, int index)
{
    if (processor == nullptr)
        return;

    auto* p = processor.get();

    {
        const juce::ScopedLock sl (listLock);

        if (processors.contains (p))
        {
            processor.release();   // already ours
            return;
        }
    }

    // Laid out and prepared before it goes in, outside the lock: a plug-in can take longer
    // than a block for it, and the audio thread finding the lock held plays a silent block.
    // Nothing renders the member before it is in the list.
    if (auto* container = dynamic_cast<PluginContainerBase*> (p))
        container->setParentChain (this);

    const auto channelsBefore = juce::jmax (p->getTotalNumInputChannels(), p->getTotalNumOutputChannels());
    p->setRateAndBufferSizeDetails (getSampleRate(), getBlockSize());
    giveLayoutTo (*p, getBusesLayout(), false);

    if (getSampleRate() > 0.0)
        p->prepareToPlay (getSampleRate(), getBlockSize());

    p->setPlayHead (getPlayHead());

    {
        const juce::ScopedLock sl (listLock);

        // The member's own channels, and those the layout may have widened it to.
        maxChannels = juce::jmax (maxChannels, channelsBefore, p->getTotalNumInputChannels(), p->getTotalNumOutputChannels());

        if (index < 0)
            processors.add (processor.release());
        else
            processors.insert (juce::jmin (index, processors.size()), processor.release());

        p->addProcessorListener (this);

        // the work buffer fits the member before the audio thread meets it
        maxChannels = channelsNeeded();
        prepareWorkBuffers();
    }

    // outside the lock; the delay ring follows the chain's own channels, which no member changes
    updateDelayChannels();

    // listeners are told under the lock, as the member went in
    const juce::ScopedLock sl (listLock);
    updateLatency();
    sendProcessorChanged();
    sendStructureChanged (2);
}

void ProcessorChain::moveProcessor (int newIndex, QvProcessorBase* processor, bool copy)
{
    if (copy)
    {
        auto* source = dynamic_cast<PluginContainer*> (processor);

        if (source != nullptr && pluginLifecycle != nullptr)
        {
            if (auto* duplicate = pluginLifecycle->duplicatePlugin (*source, false, this))
            {
                insertProcessor (std::unique_ptr<QvProcessorBase> (duplicate), newIndex);
                updateLatency();
                duplicate->sendChannelsChanged();
            }
        }
    }
    else
    {
        const juce::ScopedLock sl (listLock);
        const auto oldIndex = processors.indexOf (processor);

        if (oldIndex >= 0 && newIndex != oldIndex)
        {
            const auto last = processors.size() - 1;
            processors.move (oldIndex, newIndex < 0 ? last : juce::jmin (newIndex, last));
        }
    }

    sendStructureChanged (2);
    sendProcessorChanged();
}

void ProcessorChain::moveProcessorToChain (QvProcessorBase* processor, ProcessorChain& target, int index, bool copy)
{
    if (&target == this)
        return moveProcessor (index, processor, copy);

    if (! processors.contains (processor))
        return;

    if (copy)
    {
        auto* source = dynamic_cast<PluginContainer*> (processor);

        if (source == nullptr || pluginLifecycle == nullptr)
            return;

        // Loaded before any lock: this chain keeps playing through the load and its
        // error box. A failed load has been reported and changes nothing.
        std::unique_ptr<QvProcessorBase> duplicate (pluginLifecycle->duplicatePlugin (*source, false, &target));

        if (duplicate == nullptr)
            return;

        // Always this chain's list first, then the target's (inside insertProcessor).
        const juce::ScopedLock sl (listLock);
        target.insertProcessor (std::move (duplicate), index);
    }
    else
    {
        const juce::ScopedLock sl (listLock);
        processor->removeProcessorListener (this);
        processors.removeObject (processor, false);
        target.insertProcessor (std::unique_ptr<QvProcessorBase> (processor), index);
    }

    target.sendStructureChanged (1);
    updateLatency();
    sendProcessorChanged();
    processor->sendChannelsChanged();
}

void ProcessorChain::removeProcessor (QvProcessorBase* processor)
{
    const juce::ScopedLock rl (removalLock);

    if (! processors.contains (processor))
        return;

    processor->removeProcessorListener (this);
    processor->releaseResources();
    processors.removeObject (processor, true);

    updateLatency();
    sendProcessorChanged();
}

void ProcessorChain::removeAllProcessors()
{
    ++memberListChanges;

    while (auto* first = getProcessor (0))
    {
        if (auto* plugin = dynamic_cast<PluginContainer*> (first); plugin != nullptr && pluginLifecycle != nullptr)
            pluginLifecycle->removePlugin (plugin, false);

        // Whatever the lifecycle left here goes all the same, or this would never end.
        if (getProcessor (0) == first)
            removeProcessor (first);
    }
}

void ProcessorChain::insertNewPlugin (int index, juce::Component* anchor)
{
    if (pluginLifecycle == nullptr)
        return;

    // The chooser shows without waiting: the lifecycle loads the pick only while this
    // chain is still there.
    pluginLifecycle->chooseAndLoadPluginForComponentAsync (anchor, this, [self = juce::WeakReference<ProcessorChain> (this), index] (PluginContainer* plugin)
    {
        if (plugin != nullptr && self != nullptr)
            self->insertProcessor (std::unique_ptr<QvProcessorBase> (plugin), index < 0 ? -1 : index);
    });
}

int ProcessorChain::indexOfProcessor (const QvProcessorBase* processor) const
{
    return processors.indexOf (processor);
}

QvProcessorBase* ProcessorChain::getProcessor (int index) const
{
    return processors[index];
}

int ProcessorChain::getNumProcessors() const
{
    return processors.size();
}

QvProcessorBase* ProcessorChain::getProcessorById (juce::uint32 processorId) const
{
    for (auto* member : processors)
        if (member->getId() == processorId)
            return member;

    return nullptr;
}

//==============================================================================
void ProcessorChain::applyChannelLayout (const BusesLayout& layout)
{
    ready = false;

    {
        const juce::ScopedLock sl (listLock);

        for (int side = 0; side < 2; ++side)
        {
            const auto isInput = side == 0;
            const auto wanted = isInput ? layout.inputBuses.size() : layout.outputBuses.size();

            while (getBusCount (isInput) < wanted)
                if (! addBus (isInput))
                    break;

            while (getBusCount (isInput) > wanted)
                if (! removeBus (isInput))
                    break;
        }

        setBusesLayout (layout);

        if (router != nullptr)
            router->refreshNodeChannels (getId());

        for (auto* member : processors)
        {
            member->releaseResources();
            giveLayoutTo (*member, layout, true);
            member->setRateAndBufferSizeDetails (getSampleRate(), getBlockSize());
            member->prepareToPlay (getSampleRate(), getBlockSize());
            maxChannels = juce::jmax (maxChannels, member->getTotalNumInputChannels(), member->getTotalNumOutputChannels());
        }
    }

    updateDelayChannels();
    sendChannelsChanged();
    ready = true;
}

void ProcessorChain::updateDelayChannels()
{
    {
        const juce::ScopedLock sl (listLock);
        maxChannels = channelsNeeded();
        prepareWorkBuffers();
    }

    // The delay runs on the channels that leave the chain, not on those only a wider member
    // uses: with a second of them in the ring, a member's 64 channels would cost 12 MB
    // and a walk through all of them in every block. A new ring only when that count
    // changed, built outside the lock: until it is swapped in, the channels beyond the old
    // count pass undelayed.
    delayLine.setNumChannels (ownChannels());
}

void ProcessorChain::applySettings (const ChainSettingsValues& values, bool notify, bool onlyChanged)
{
    const juce::ScopedLock sl (listLock);

    if (! onlyChanged || values.name != getName())
        setName (values.name, notify);

    if (! onlyChanged || values.colour != getColour().getARGB())
        setColour (juce::Colour (values.colour));

    const auto current = getBusesLayout();

    if (! onlyChanged || values.layout.inputBuses != current.inputBuses
                      || values.layout.outputBuses != current.outputBuses)
        applyChannelLayout (values.layout);

    if (! onlyChanged || values.manualDelayMs != manualDelayMs)
        setManualDelayMs (values.manualDelayMs);

    if (! onlyChanged || values.adcGroup != adcGroup)
        setAdcGroup (values.adcGroup);

    if (! onlyChanged || values.delayMode != delayMode)
        setDelayMode (values.delayMode);

    if (notify)
        sendProcessorChanged();
}

void ProcessorChain::storeSettings (ChainSettingsValues& values) const
{
    values.colour = getColour().getARGB();
    values.name = getName();
    values.layout = getBusesLayout();
    values.delayMode = delayMode;
    values.manualDelayMs = manualDelayMs;
    values.adcGroup = adcGroup;
}

//==============================================================================
void ProcessorChain::setReportedLatency (int samples)
{
    if (samples != getLatencySamples())
        setLatencySamples (samples);
}

void ProcessorChain::updateLatency()
{
    pluginLatency = latencyOfMembers();
    refreshLatency();

    if (delayMode == adcGroupDelay)
        requestGroupUpdate();

    sendProcessorChanged();
}

void ProcessorChain::refreshLatency()
{
    setReportedLatency (pluginLatency + (delayMode != noDelay ? delayLine.getDelaySamples() : 0));
}

void ProcessorChain::requestGroupUpdate()
{
    if (delayGroups != nullptr)
        delayGroups->updateAdcGroupDelay (adcGroup);
}

void ProcessorChain::setCompensationDelay (int delaySamples)
{
    delayLine.setDelaySamples (delaySamples);
}

void ProcessorChain::setDelayActive (bool shouldBeActive)
{
    // The ring is there before the audio thread may use it, and goes only after it stops.
    if (shouldBeActive)
        delayLine.setInUse (true);

    delayActive = shouldBeActive;

    if (! shouldBeActive)
        delayLine.setInUse (false);

    updateLatency();
    sendProcessorChanged();
}

void ProcessorChain::setDelayMode (int newMode)
{
    const auto oldMode = delayMode;
    delayMode = newMode;

    if (oldMode == adcGroupDelay)
        requestGroupUpdate();

    if (newMode == adcGroupDelay)
    {
        requestGroupUpdate();
        setDelayActive (true);
    }
    else if (newMode == manualDelay)
    {
        setManualDelayMs (manualDelayMs);
        setDelayActive (true);
    }
    else
    {
        setDelayActive (false);
        setReportedLatency (pluginLatency);
    }

    sendProcessorChanged();
}

void ProcessorChain::setAdcGroup (int newGroup)
{
    const auto oldGroup = adcGroup;
    adcGroup = newGroup;

    if (delayGroups != nullptr)
        delayGroups->updateAdcGroupDelay (oldGroup);

    if (delayMode == adcGroupDelay)
    {
        requestGroupUpdate();
        sendProcessorChanged();
    }
}

void ProcessorChain::setManualDelayMs (float milliseconds)
{
    manualDelayMs = milliseconds;

    if (delayMode == manualDelay)
    {
        const auto samples = std::nearbyint ((double) milliseconds / 1000.0 * getSampleRate());
        const auto limited = (int) juce::jlimit (0.0, (double) delayLine.getLength(), samples);
        delayLine.setDelaySamples (limited);
        setReportedLatency (pluginLatency + delayLine.getDelaySamples());
    }

    sendProcessorChanged();
}

void ProcessorChain::setGroupDelay (int delaySamples)
{
    if (delayMode != adcGroupDelay)
        return;

    delayLine.setDelaySamples (delaySamples);
    setReportedLatency (pluginLatency + delayLine.getDelaySamples());
    sendProcessorChanged();
}

float ProcessorChain::getLatencyMs() const
{
    const auto rate = getSampleRate();
    return rate > 0.0 ? (float) (getLatencySamples() / rate * 1000.0) : 0.0f;
}

void ProcessorChain::alignAdcGroup (const juce::Array<ProcessorChain*>& chains, int group)
{
    auto inGroup = [group] (const ProcessorChain* c)
    {
        return c != nullptr && c->delayMode == adcGroupDelay && c->adcGroup == group;
    };

    int slowest = 0;

    for (auto* c : chains)
        if (inGroup (c))
            slowest = juce::jmax (slowest, c->pluginLatency);

    for (auto* c : chains)
        if (inGroup (c))
            c->setGroupDelay (juce::jmax (0, slowest - c->pluginLatency));
}

void ProcessorChain::setIsolatedAll (bool shouldBeIsolated)
{
    for (auto* member : processors)
        member->setIsolated (shouldBeIsolated, true);

    setIsolated (shouldBeIsolated, true);
}

//==============================================================================
void ProcessorChain::saveToTree (juce::ValueTree& element)
{
    ChainSettingsContainer settings;
    settings.captureFrom (*this);

    juce::ValueTree settingsElement (IDs::ChainSettings);
    settings.saveToTree (settingsElement);
    element.appendChild (settingsElement, nullptr);

    element.setProperty (chainViewOrder, viewOrder, nullptr);

    juce::ValueTree plugins (IDs::ChainPlugins);

    for (auto* member : processors)
    {
        if (auto* plugin = dynamic_cast<PluginContainer*> (member))
        {
            juce::ValueTree pluginElement (IDs::Plugin);
            plugin->saveToTree (pluginElement);
            plugins.appendChild (pluginElement, nullptr);
        }
    }

    element.appendChild (plugins, nullptr);
}

void ProcessorChain::loadFromTree (const juce::ValueTree& element, bool restore)
{
    if (restore && element.hasProperty (chainViewOrder))
        viewOrder = InputChecks::readInt (element[chainViewOrder]);

    applyStoredSettings (element, restore);
    appendMembers (restoreMembers (element, restore));
    ++memberListChanges;

    sendProcessorChanged();
    sendStructureChanged (3);
}

void ProcessorChain::applyStoredSettings (const juce::ValueTree& element, bool restore)
{
    const auto settingsElement = element.getChildWithName (IDs::ChainSettings);

    if (! settingsElement.isValid())
        return;

    ChainSettingsContainer settings;
    settings.loadFromTree (settingsElement);

    // A graph node is known by its id: the stored one only replaces a drawn id
    // before the chain is added to the graph.
    const auto nodeId = getId();
    settings.restoreTo (*this, restore);

    if (router != nullptr && getId() != nodeId && router->getProcessorForId (nodeId) == this)
        setId (nodeId);
}

std::vector<std::unique_ptr<PluginContainer>> ProcessorChain::restoreMembers (const juce::ValueTree& element, bool restore,
                                                                              std::vector<MissingMember>* missing)
{
    std::vector<std::unique_ptr<PluginContainer>> restored;
    const auto plugins = element.getChildWithName (IDs::ChainPlugins);

    if (! plugins.isValid() || pluginLifecycle == nullptr)
        return restored;

    // A missing plug-in has been reported by the lifecycle; the next one takes its place.
    for (const auto& pluginElement : plugins)
    {
        if (missing != nullptr && ! pluginLifecycle->canRestorePlugin (pluginElement))
        {
            missing->push_back ({ pluginElement, (int) restored.size() });
            continue;
        }

        if (auto* plugin = pluginLifecycle->restorePlugin (pluginElement, false, restore, ! restore, this))
            restored.emplace_back (plugin);
    }

    return restored;
}

void ProcessorChain::replaceMissingMembers (std::shared_ptr<const std::vector<MissingMember>> missing, size_t next, int placed)
{
    if (missing == nullptr || next >= missing->size() || pluginLifecycle == nullptr)
        return;

    // Another load, the chain emptied or removed (its deletion may come later): the rest
    // of the questions are moot.
    const juce::WeakReference<ProcessorChain> self (this);
    const auto changes = memberListChanges;
    auto stillWanted = [self, changes] { return self != nullptr && self->memberListChanges == changes; };

    pluginLifecycle->restoreMissingPluginAsync ((*missing)[next].element, false, true, this, stillWanted,
                                                [self, stillWanted, missing, next, placed] (PluginContainer* replacement)
    {
        std::unique_ptr<PluginContainer> owned (replacement);

        if (! stillWanted())
            return;

        auto* chain = self.get();
        auto nowPlaced = placed;

        if (owned != nullptr)
        {
            // Behind the members stored before it, and the replacements taken in before it.
            const auto index = juce::jlimit (0, chain->getNumProcessors(), (*missing)[next].membersBefore + placed);
            chain->insertProcessor (std::move (owned), index);
            chain->sendProcessorChanged();
            chain->sendStructureChanged (3);
            ++nowPlaced;
        }

        chain->replaceMissingMembers (missing, next + 1, nowPlaced);
    });
}

void ProcessorChain::appendMembers (std::vector<std::unique_ptr<PluginContainer>> members)
{
    // In stored order, ahead of any members the chain had already.
    int index = 0;

    for (auto& member : members)
        insertProcessor (std::move (member), index++);
}

juce::uint32 ProcessorChain::readStoredId (const juce::ValueTree& element)
{
    if (! element.isValid())
        return 0;

    const auto settingsElement = element.getChildWithName (IDs::ChainSettings);

    if (! settingsElement.isValid())
        return 0;

    ChainSettingsContainer settings;
    settings.loadFromTree (settingsElement);
    return settings.getId();
}

//==============================================================================
void ProcessorChain::warn (const juce::String& title, const juce::String& message)
{
    if (userPrompts != nullptr)
        userPrompts->showWarning (title, message);
}

void ProcessorChain::saveToFile()
{
    if (userPrompts == nullptr)
        return;

    // The chooser shows without waiting: the chain may be gone by the answer.
    userPrompts->chooseFileToSaveAsync (juce::translate ("Save Chain To File"),
                                        juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                                        chainFilePattern, true,
                                        [self = juce::WeakReference<ProcessorChain> (this)] (const juce::File& file)
                                        {
                                            // a name typed without extension would not show up in the "*.chain" chooser
                                            if (self != nullptr && file != juce::File())
                                                self->saveToFile (file.getFileExtension().isEmpty() ? file.withFileExtension (".chain") : file);
                                        });
}

void ProcessorChain::loadFromFile()
{
    if (userPrompts == nullptr)
        return;

    userPrompts->chooseFileToOpenAsync (juce::translate ("Load Chain From File"),
                                        juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                                        chainFilePattern,
                                        [self = juce::WeakReference<ProcessorChain> (this)] (const juce::File& file)
                                        {
                                            if (self != nullptr && file != juce::File())
                                                self->loadFromFile (file);
                                        });
}

bool ProcessorChain::saveToFile (const juce::File& file)
{
    juce::ValueTree tree (chainFileRoot);
    saveToTree (tree);
    const auto xml = tree.createXml();

    juce::XmlElement::TextFormat format;
    format.newLineChars = "\r\n";
    format.lineWrapLength = 60;

    // The old file is only replaced once the new one has been written whole.
    const auto written = xml != nullptr
                          && SafeFileWrite::write (file, [&xml, &format] (juce::OutputStream& out)
                             {
                                 xml->writeTo (out, format);
                                 return true;
                             }, fileBufferSize).wasOk();

    if (! written)
        warn (juce::translate ("Can't save chain"),
              juce::translate ("The chain could not be written to the file XXX.").replace ("XXX", file.getFullPathName()));

    return written;
}

bool ProcessorChain::loadFromFile (const juce::File& file)
{
    const auto refuse = [this, &file] (const juce::String& message)
    {
        warn (juce::translate ("Can't load chain"), juce::translate (message).replace ("XXX", file.getFullPathName()));
        return false;
    };

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return refuse ("The chain file XXX could not be read.");

    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, (ssize_t) (InputChecks::maxXmlBytes + 1));

    if (in.getStatus().failed())
        return refuse ("The chain file XXX could not be read.");

    auto xml = InputChecks::parseXml (bytes.getData(), bytes.getSize());

    if (xml == nullptr)
        return refuse ("The file XXX is not a valid chain file.");

    if (! xml->hasTagName (chainFileRoot.toString()))
        return refuse ("The file XXX does not hold a signal chain.");

    const auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid() || ChainSettingsContainer::checkAllBelow (tree).failed())
        return refuse ("The file XXX is not a valid chain file.");

    // The new members first: while they load, the chain still has its own. Missing ones
    // are asked about once the chain is whole again, without waiting.
    std::vector<MissingMember> missing;
    auto restored = restoreMembers (tree, false, &missing);

    removeAllProcessors();
    applyStoredSettings (tree, false);
    appendMembers (std::move (restored));
    ++memberListChanges;

    sendProcessorChanged();
    sendStructureChanged (3);

    replaceMissingMembers (std::make_shared<const std::vector<MissingMember>> (std::move (missing)), 0, 0);
    return true;
}
