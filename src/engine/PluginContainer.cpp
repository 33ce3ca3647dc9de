#include "engine/PluginContainer.h"
#include "engine/Identifiers.h"
#include "engine/PathSwitch.h"
#include "engine/PluginSettingsContainer.h"
#include "engine/ShowRun.h"

#include <limits>
#include <map>
#include <shared_mutex>
#include <vector>

namespace juce
{
    // Added to the framework's VST3 hosting by cmake/JuceVst3ReadOnlyParameters.cmake.
    bool isHostedVst3ParameterReadOnly (const AudioProcessorParameter&);
}

namespace
{
    constexpr int maxBusChannels = 9;
    constexpr int reservedMidiBytes = 4096;

    /** The outputs of every plug-in type loaded so far, by its identifier string: written
        on the message thread as plug-ins load, read by whatever compares stored trees. */
    struct OutputParameters
    {
        static OutputParameters& get()
        {
            static OutputParameters instance;
            return instance;
        }

        void set (const juce::String& typeId, std::vector<bool> outputs)
        {
            const std::unique_lock<std::shared_mutex> lock (mutex);
            byType[typeId] = std::move (outputs);
        }

        bool isOutput (const juce::String& typeId, int index) const
        {
            const std::shared_lock<std::shared_mutex> lock (mutex);
            const auto found = byType.find (typeId);
            return found != byType.end() && juce::isPositiveAndBelow (index, (int) found->second.size())
                    && found->second[(size_t) index];
        }

        mutable std::shared_mutex mutex;
        std::map<juce::String, std::vector<bool>> byType;
    };
}

bool PluginContainer::isOutputParameterOf (const juce::String& pluginTypeId, int parameterIndex)
{
    return OutputParameters::get().isOutput (pluginTypeId, parameterIndex);
}

PluginContainer::PluginContainer (std::unique_ptr<juce::AudioPluginInstance> instance, PluginEnvironment* environment)
    : PluginContainerBase (std::move (instance), environment),
      snapshotList (std::make_unique<PluginSnapshotList> (*this))
{
    if (plugin == nullptr)
        return;

    {
        const auto description = plugin->getPluginDescription();
        identifierString = description.createIdentifierString();
        descriptiveName = description.descriptiveName;
    }

    // Only what the format marks read-only is an output. Whether a parameter is offered
    // for automation says nothing of it: set-up parameters are often writable but not
    // automatable, and an edit of one is an edit. VST2 has no such mark at all.
    for (auto* p : plugin->getParameters())
        outputs.push_back (juce::isHostedVst3ParameterReadOnly (*p));

    OutputParameters::get().set (identifierString, outputs);

    plugin->addListener (this);
    plugin->setPlayHead (getPlayHead());
    adoptPluginLatency();
    snapshotList->updateCompatibility (*this);
    numChannelsChanged();

    sendProcessorChanged();
    sendChannelsChanged();
    sendStructureChanged (0);

    widenToMaxChannels();
}

PluginContainer::~PluginContainer()
{
    masterReference.clear();

    // Stop listening before this part is gone: a plug-in may report a parameter
    // change from another thread while the container is being destroyed.
    if (plugin != nullptr)
        plugin->removeListener (this);

    cancelPendingUpdate();
    snapshotList.reset();
}

//==============================================================================
void PluginContainer::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    thruBuffer.ensureSize (reservedMidiBytes);

    // The chain's buffer may be wider than the plug-in; channels beyond the copy are ones
    // the plug-in never writes, so they need none.
    const auto chainChannels = inChain && parentChain != nullptr ? parentChain->getWorkChannels() : 0;
    const auto channels = juce::jmax (1, getTotalNumInputChannels(), getTotalNumOutputChannels(), chainChannels);
    dryBuffer.setSize (channels, juce::jmax (1, maximumExpectedSamplesPerBlock), false, true, false);

    // A member mutes every channel it writes, its main and aux outputs, and the chain's main
    // outputs, which carry its audio past it where it has fewer; what lies beyond (a side
    // chain it only reads) is not its to mute.
    if (inChain && parentChain != nullptr)
        mutedChannels = juce::jmax (1, parentChain->getMainOutputChannels(), getTotalNumOutputChannels());
    else
        mutedChannels = 0;

    // What is played from here on is taken to be the state as it is now: a switch from the
    // next block on crosses over from it. The audio thread does not run this container now.
    const auto& state = getProcessingState();
    const auto enabled = state.enabled.load(), bypassed = state.bypassed.load();
    const auto nodeOff = ! inChain && ! enabled && ! bypassed;
    const auto passedOver = inChain && ! enabled;
    played = { enabled && ! bypassed, 1.0f, ! passedOver && (nodeOff || state.audioMute.load()) ? 0.0f : 1.0f, 0 };

    PluginContainerBase::prepareToPlay (sampleRate, maximumExpectedSamplesPerBlock);
    preparePluginView (maximumExpectedSamplesPerBlock);
}

void PluginContainer::preparePluginView (int blockSize)
{
    // Made here, once: the audio thread only writes the block's channel pointers into it.
    const auto own = plugin != nullptr ? juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()) : 0;

    pluginView.prepare (juce::jmax (0, own), juce::jmax (1, blockSize));
}

void PluginContainer::reportLevels (const juce::AudioBuffer<float>& buffer, int numChannels, bool input) noexcept
{
    numChannels = juce::jmin (numChannels, buffer.getNumChannels());
    const auto numSamples = buffer.getNumSamples();

    for (int c = 0; c < numChannels; ++c)
    {
        const auto peak = buffer.hasBeenCleared() ? 0.0f : buffer.getMagnitude (c, 0, numSamples);

        if (input)
            setInputLevel (c, peak);
        else
            setOutputLevel (c, peak);
    }
}

void PluginContainer::crossOver (juce::AudioBuffer<float>& buffer, int numChannels, float wetFrom, float wetTo,
                                 float gainFrom, float gainTo) const noexcept
{
    crossOverPaths (buffer, dryBuffer, numChannels, buffer.getNumSamples(), wetFrom, wetTo, gainFrom, gainTo);
}

void PluginContainer::processPluginOnItsChannels (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // The framework's hosting clears every channel beyond the plug-in's inputs; in a chain
    // wider than the plug-in those carry the chain's side chain and aux past it, so the
    // plug-in is handed only its own, through the view made at the prepare.
    const auto own = juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
    const auto numSamples = buffer.getNumSamples();

    if (own <= 0 || own >= buffer.getNumChannels())
    {
        plugin->processBlock (buffer, midi);
        return;
    }

    // A plug-in whose channels changed since the prepare (it is prepared again before long)
    // gets a view made here, once.
    if (pluginView.getNumChannels() != own)
        pluginView.prepare (own, numSamples);

    plugin->processBlock (pluginView.refer (buffer.getArrayOfWritePointers(), numSamples), midi);
}

void PluginContainer::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (plugin == nullptr)
        return;

    auto& midiProperties = getMidiProperties();
    const auto& state = getProcessingState();
    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();

    const auto enabled = state.enabled.load();
    const auto bypassed = state.bypassed.load();
    const auto muted = state.audioMute.load();

    // A chain passes over a switched-off member, mute and all: what comes in goes on.
    // A graph node switched off (and not bypassed) is silent.
    const auto passedOver = inChain && ! enabled;
    const auto nodeOff = ! inChain && ! enabled && ! bypassed;
    const auto wantWet = (enabled && ! bypassed) || (nodeOff && played.wet);
    const auto wantOwnGain = ! passedOver && (muted || nodeOff) ? 0.0f : 1.0f;

    // The switches below tell a change from what was played; the base's fade request is not needed.
    clearFadePending();

    const auto settled = played.wet == wantWet && played.pathGain == 1.0f && played.ownGain == wantOwnGain;

    if (passedOver && settled)
    {
        played.fedSamples = 0;
        return;
    }

    const auto thru = processIncomingMidi (midi, thruBuffer);
    const auto ownChannels = mutedChannels > 0 ? juce::jmin (mutedChannels, numChannels) : numChannels;

    if (nodeOff && settled && played.ownGain == 0.0f)
    {
        // silent and still: the plug-in does not run, and nothing is metered
        played.fedSamples = 0;

        for (int ch = ownChannels; --ch >= 0;)
            buffer.clear (ch, 0, numSamples);
    }
    else
    {
        const auto latency = juce::jmax (0, plugin->getLatencySamples());
        const auto fed = played.fedSamples;
        auto fromWet = played.wet, toWet = played.wet;
        auto pathFrom = played.pathGain, pathTo = 1.0f;
        auto ownTo = wantOwnGain;

        if (played.wet != wantWet)
            stepPathSwitch (wantWet, latency, fed, pathFrom, fromWet, toWet, pathTo);

        // A graph node switched back on is heard once its output is of the live input.
        if (toWet && played.ownGain == 0.0f && fed < latency)
            ownTo = 0.0f;

        const auto dryChannels = juce::jmin (numChannels, dryBuffer.getNumChannels());

        if ((fromWet || toWet || wantWet) && ! (fromWet && toWet) && numSamples > dryBuffer.getNumSamples())
        {
            // longer than announced: no room for the input, so the switch is made at once
            fromWet = toWet = wantWet;
            pathFrom = pathTo = 1.0f;
        }

        const auto runsPlugin = fromWet || toWet || wantWet;

        if (enabled)
        {
            applyInputGainRamp (buffer);
            reportLevels (buffer, getTotalNumInputChannels(), true);
        }

        if (runsPlugin)
        {
            const auto keepDry = ! (fromWet && toWet);

            if (keepDry)
                for (int ch = 0; ch < dryChannels; ++ch)
                    dryBuffer.copyFrom (ch, 0, buffer, ch, 0, numSamples);

            processPluginOnItsChannels (buffer, midi);
            played.fedSamples = juce::jmin (fed + numSamples, std::numeric_limits<int>::max() / 2);

            if (keepDry)
                crossOver (buffer, dryChannels, fromWet ? 1.0f : 0.0f, toWet ? 1.0f : 0.0f, pathFrom, pathTo);
            else if (pathFrom != 1.0f || pathTo != 1.0f)
                buffer.applyGainRamp (0, numSamples, pathFrom, pathTo);
        }
        else
        {
            played.fedSamples = 0;

            if (pathFrom != 1.0f || pathTo != 1.0f)
                buffer.applyGainRamp (0, numSamples, pathFrom, pathTo);
        }

        if (enabled)
        {
            applyOutputGainRamp (buffer);
            reportLevels (buffer, getTotalNumOutputChannels(), false);
        }

        // Mute covers every channel the member writes, and the chain's main channels, which
        // carry its audio past it in a chain wider than the plug-in. Channels it only reads
        // go on as they do while it plays.
        const auto ownFrom = played.ownGain;

        if (ownFrom == 0.0f && ownTo == 0.0f)
        {
            for (int ch = ownChannels; --ch >= 0;)
                buffer.clear (ch, 0, numSamples);
        }
        else if (ownFrom != 1.0f || ownTo != 1.0f)
        {
            for (int ch = ownChannels; --ch >= 0;)
                buffer.applyGainRamp (ch, 0, numSamples, ownFrom, ownTo);
        }

        played.wet = toWet;
        played.pathGain = pathTo;
        played.ownGain = ownTo;
    }

    const auto thruSwitchedOff = midiProperties.takeThruOffPending();

    if (thru || thruSwitchedOff)
    {
        if (thruSwitchedOff)
        {
            thruBuffer.clear();
            midiProperties.takeAllNotesOffRequest();
            midiProperties.getKeyboardState().allNotesOff (0);
        }

        // What the plug-in sent in this block is dropped.
        midi.clear();
        midi.addEvents (thruBuffer, 0, -1, 0);
    }

    processedBlock = true;
}

//==============================================================================
const juce::String PluginContainer::getName() const
{
    const auto ownName = QvProcessorBase::getName();

    if (ownName.isNotEmpty() || plugin == nullptr)
        return ownName;

    return descriptiveName;
}

juce::String PluginContainer::getFullName() const
{
    const auto name = getName();

    if (inChain && parentChain != nullptr)
        return parentChain->getName() + " - " + name;

    return name;
}

juce::String PluginContainer::getDescriptionText() const
{
    if (plugin == nullptr)
        return {};

    const auto description = getPluginDescription();
    auto maker = description.manufacturerName;

    if (maker.length() > 10)
        maker = maker.substring (0, 10) + ".";

    juce::String latency;
    const auto sampleRate = getSampleRate();

    if (sampleRate > 0.0)
        latency = " Latency: " + juce::String (getPluginLatency() / sampleRate * 1000.0, 1) + "ms";

    return description.descriptiveName + juce::translate (" by ") + maker + "." + latency;
}

juce::PluginDescription PluginContainer::getPluginDescription() const
{
    return plugin != nullptr ? plugin->getPluginDescription() : juce::PluginDescription();
}

juce::String PluginContainer::getPluginIdentifierString() const
{
    return identifierString;
}

int PluginContainer::getPluginLatency() const
{
    return plugin != nullptr ? plugin->getLatencySamples() : 0;
}

PluginManager* PluginContainer::getPluginManager() const
{
    return pluginEnvironment != nullptr ? pluginEnvironment->getPluginManager() : nullptr;
}

//==============================================================================
int PluginContainer::getMaxSupportedChannels (bool isInput) const
{
    if (plugin == nullptr || plugin->getBusCount (isInput) == 0)
        return 0;

    const auto* mainBus = plugin->getBus (isInput, 0);
    int supported = 0;

    for (int n = 1; n <= maxBusChannels; ++n)
    {
        if (mainBus->supportedLayoutWithChannels (n).isDisabled())
            break;

        supported = n;
    }

    return supported;
}

void PluginContainer::setMainBusChannels (int numChannels, bool isInput)
{
    if (plugin == nullptr || ! juce::isPositiveAndNotGreaterThan (numChannels, maxBusChannels)
        || getBusCount (isInput) == 0 || plugin->getBusCount (isInput) == 0)
        return;

    auto* ownBus = getBus (isInput, 0);

    if (ownBus->getLastEnabledLayout().size() == numChannels)
        return;

    const auto layout = ownBus->supportedLayoutWithChannels (numChannels);

    if (! plugin->getBus (isInput, 0)->setCurrentLayout (layout))
        return;

    if (ownBus->setCurrentLayout (layout))
    {
        numChannelsChanged();
        sendChannelsChanged();
    }
}

void PluginContainer::widenToMaxChannels()
{
    // Only ever widens: counting up stops at the first refused count, so a plug-in
    // that takes stereo but not mono would otherwise have its main buses switched
    // off here.
    for (const auto isInput : { true, false })
    {
        const auto maxChannels = getMaxSupportedChannels (isInput);

        if (getBusCount (isInput) > 0 && maxChannels > getChannelCountOfBus (isInput, 0))
            setMainBusChannels (maxChannels, isInput);
    }
}

bool PluginContainer::hasAudioInputs()   { return getTotalNumInputChannels() > 0 && ! inChain; }
bool PluginContainer::hasAudioOutputs()  { return getTotalNumOutputChannels() > 0 && ! inChain; }
bool PluginContainer::canReceiveMidi()   { return acceptsMidi() && ! inChain; }
bool PluginContainer::canSendMidi()      { return producesMidi() && ! inChain; }

//==============================================================================
juce::Array<PluginContainer::MenuItem> PluginContainer::getPluginMenuItems() const
{
    juce::Array<MenuItem> items;
    items.add ({ renamePluginItem, juce::translate ("Rename plugin") });

    if (! inChain)
    {
        items.add ({ insertBeforeItem, juce::translate ("Insert new effect before plugin") });
        items.add ({ insertAfterItem, juce::translate ("Insert new effect after plugin") });
    }

    items.add ({ replacePluginItem, juce::translate ("Replace plugin") });
    items.add ({ duplicatePluginItem, juce::translate ("Duplicate Plugin") });
    items.add ({ removePluginItem, juce::translate (inChain ? "Remove plugin from chain" : "Remove plugin from project") });
    return items;
}

void PluginContainer::showPluginMenu (juce::Component* anchor)
{
    if (pluginEnvironment != nullptr)
        pluginEnvironment->showPluginMenu (*this, anchor);
}

//==============================================================================
void PluginContainer::saveToTree (juce::ValueTree& pluginElement)
{
    pluginElement.setProperty (IDs::pluginTypeId, getPluginIdentifierString(), nullptr);
    pluginElement.setProperty (IDs::pluginTypeName, descriptiveName, nullptr);
    pluginElement.setProperty (IDs::pluginUid, (juce::int64) getId(), nullptr);
    pluginElement.setProperty (IDs::pluginName, QvProcessorBase::getName(), nullptr);

    // Then "ProcessorSettingsContainer" and the inner "Plugin" with the state.
    PluginSettingsContainer settings (*this);
    settings.saveToTree (pluginElement);
}

//==============================================================================
void PluginContainer::fillParameterTree (juce::ValueTree& parent)
{
    QvProcessorBase::fillParameterTree (parent);

    auto node = createMapNode (this, -1, "Plugin Parameters");
    const auto count = juce::jmin (getNumParameters(), maxControllableParameters);

    for (int i = 0; i < count; ++i)
        node.appendChild (createMapNode (this, i, getParameterName (i)), nullptr);

    parent.appendChild (node, nullptr);
}

juce::String PluginContainer::getControllableTypeId()
{
    if (plugin == nullptr)
        return {};

    return "plugin-UID" + juce::String (getPluginDescription().uniqueId);
}

float PluginContainer::getParameterValue (int parameterId)
{
    if (parameterId >= enableProcessingId)
        return QvProcessorBase::getParameterValue (parameterId);

    auto* p = getPluginParameter (parameterId);
    return p != nullptr ? p->getValue() : 0.0f;
}

bool PluginContainer::setParameterFromControl (int parameterId, float value, Mapping& transform)
{
    if (QvProcessorBase::setParameterFromControl (parameterId, value, transform))
        return true;

    if (auto* p = getPluginParameter (parameterId))
    {
        p->setValue (transform.mapContinuous (value, p->getValue()));

        if (isEditableParameter (parameterId))
            noteStateChange();
    }

    return true;
}

void PluginContainer::noteStateChange() noexcept
{
    if (! ShowRun::isActing())
        stateChangeCount.fetch_add (1);
}

bool PluginContainer::isEditableParameter (int parameterIndex) const noexcept
{
    return ! juce::isPositiveAndBelow (parameterIndex, (int) outputs.size()) || ! outputs[(size_t) parameterIndex];
}

void PluginContainer::setCurrentProgram (int index)
{
    const PluginAnswersTheSet answers (*this);
    PluginContainerBase::setCurrentProgram (index);
    noteStateChange();
}

void PluginContainer::setStateInformation (const void* data, int sizeInBytes)
{
    const PluginAnswersTheSet answers (*this);
    PluginContainerBase::setStateInformation (data, sizeInBytes);
    noteStateChange();
}

void PluginContainer::setCurrentProgramStateInformation (const void* data, int sizeInBytes)
{
    const PluginAnswersTheSet answers (*this);
    PluginContainerBase::setCurrentProgramStateInformation (data, sizeInBytes);
    noteStateChange();
}

PluginContainer::PluginAnswersTheSet::PluginAnswersTheSet (PluginContainer& c)
    : container (c)
{
    ++container.setsBeingAnswered;
}

PluginContainer::PluginAnswersTheSet::~PluginAnswersTheSet()
{
    // A VST2 plug-in's display update reaches the host through the message loop, after
    // the set: whatever the plug-in posted while it took the set is delivered before a
    // message posted now.
    juce::WeakReference<PluginContainer> weak (&container);

    if (! juce::MessageManager::callAsync ([weak]
                                           {
                                               if (auto* c = weak.get())
                                                   --c->setsBeingAnswered;
                                           }))
        --container.setsBeingAnswered;
}

void PluginContainer::setParameter (int index, float newValue)
{
    PluginContainerBase::setParameter (index, newValue);

    if (isEditableParameter (index))
        noteStateChange();
}

void PluginContainer::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue)
{
    // Any thread, the audio thread too: a meter reports from there.
    if (isEditableParameter (parameterIndex))
        noteStateChange();

    parameterChanged (parameterIndex, newValue);
}

void PluginContainer::audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails& details)
{
    // A new program or a state the plug-in says is unsaved. The framework's VST3 hosting
    // reports every restart the plug-in asks for, its latency's too, as a program change,
    // and its VST2 hosting every display update: both count, the bytes then tell. What a
    // plug-in answers a program or state set with is that set's, counted with it or, for
    // the show's own recalls, not at all.
    if ((details.programChanged || details.nonParameterStateChanged) && setsBeingAnswered.load() == 0)
        noteStateChange();

    // The processor listeners belong to the message thread; a plug-in that reports
    // from elsewhere is answered from there.
    if (juce::MessageManager::existsAndIsCurrentThread())
        pluginChanged();
    else
        triggerAsyncUpdate();
}

void PluginContainer::handleAsyncUpdate()
{
    pluginChanged();
}

void PluginContainer::adoptPluginLatency()
{
    if (plugin != nullptr && plugin->getLatencySamples() != getLatencySamples())
        setLatencySamples (plugin->getLatencySamples());
}

void PluginContainer::pluginChanged()
{
    if (plugin == nullptr)
        return;

    if (plugin->getLatencySamples() != getLatencySamples())
    {
        setLatencySamples (plugin->getLatencySamples());

        if (inChain && parentChain != nullptr)
            parentChain->updateLatency();
    }

    updateHostDisplay();
    sendProcessorChanged();
}
