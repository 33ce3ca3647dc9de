#include "engine/PluginContainer.h"
#include "engine/Identifiers.h"
#include "engine/PluginSettingsContainer.h"

namespace
{
    constexpr int maxBusChannels = 9;
    constexpr int reservedMidiBytes = 4096;
}

PluginContainer::PluginContainer (std::unique_ptr<juce::AudioPluginInstance> instance, PluginEnvironment* environment)
    : PluginContainerBase (std::move (instance), environment),
      snapshotList (std::make_unique<PluginSnapshotList> (*this))
{
    if (plugin == nullptr)
        return;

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
    PluginContainerBase::prepareToPlay (sampleRate, maximumExpectedSamplesPerBlock);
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

void PluginContainer::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (plugin == nullptr)
        return;

    auto& midiProperties = getMidiProperties();
    const auto& state = getProcessingState();
    const auto numSamples = buffer.getNumSamples();

    const auto thru = processIncomingMidi (midi, thruBuffer);

    const auto enabled = state.enabled.load();
    const auto bypassed = state.bypassed.load();

    if (enabled)
    {
        applyInputGainRamp (buffer);
        reportLevels (buffer, getTotalNumInputChannels(), true);

        // A bypassed plug-in leaves every channel as it came: the framework's own bypass
        // clears the outputs beyond the plug-in's inputs, and here they are the chain's.
        if (! bypassed)
            plugin->processBlock (buffer, midi);

        applyOutputGainRamp (buffer);
        reportLevels (buffer, getTotalNumOutputChannels(), false);
    }

    // Silence covers every channel of the buffer, not only the plug-in's outputs: in a
    // chain wider than the plug-in the other channels carry the chain's audio past it,
    // and a muted plug-in must silence them too. The fade ramps the same channels.
    if ((! enabled && ! bypassed) || state.audioMute.load())
    {
        if (isFadePending())
        {
            buffer.applyGainRamp (0, numSamples, 1.0f, 0.0f);
            clearFadePending();
        }
        else
        {
            for (int ch = buffer.getNumChannels(); --ch >= 0;)
                buffer.clear (ch, 0, numSamples);
        }
    }

    if (isFadePending())
    {
        buffer.applyGainRamp (0, numSamples, 0.0f, 1.0f);
        clearFadePending();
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

    return plugin->getPluginDescription().descriptiveName;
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
    return plugin != nullptr ? getPluginDescription().createIdentifierString() : juce::String();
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
    const auto description = getPluginDescription();

    pluginElement.setProperty (IDs::pluginTypeId, getPluginIdentifierString(), nullptr);
    pluginElement.setProperty (IDs::pluginTypeName, plugin != nullptr ? description.descriptiveName : juce::String(), nullptr);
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
        p->setValue (transform.mapContinuous (value, p->getValue()));

    return true;
}

void PluginContainer::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue)
{
    parameterChanged (parameterIndex, newValue);
}

void PluginContainer::audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&)
{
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
