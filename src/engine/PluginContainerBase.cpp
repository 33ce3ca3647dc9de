/*
 * Wraps a hosted plug-in instance so that the rest of the engine can treat it as one of its own
 * processors. Most calls test the plug-in pointer and pass straight through; index-based parameter
 * calls go through getPluginParameter, and stored states through isStateSafeToHandOver. Bus
 * changes take more care: the framework asks canApplyBusCountChange and canApplyBusesLayout, which
 * consult the plug-in before the container's own buses move. prepareToPlay then brings a plug-in
 * that has drifted back in line and notes that it is prepared, which the destructor needs to know.
 */
#include "engine/PluginContainerBase.h"
#include "engine/InputChecks.h"

#include <cstring>

// Static because it runs while the base class is still being built, before any member exists. It
// copies each bus's default layout and default enablement, not the ones currently in use, and
// keeps the plug-in's order so that bus indexes agree on both sides.
juce::AudioProcessor::BusesProperties PluginContainerBase::busesOf (const juce::AudioPluginInstance* p)
{
    BusesProperties buses;

    if (p == nullptr)
        return buses;

    for (const auto isInput : { true, false })
        for (int i = 0; i < p->getBusCount (isInput); ++i)
            if (auto* bus = p->getBus (isInput, i))
                buses.addBus (isInput, bus->getName(), bus->getDefaultLayout(), bus->isEnabledByDefault());

    return buses;
}

// The base class is initialised before the members, so busesOf still sees the instance through the
// parameter; only afterwards is it moved into plugin.
PluginContainerBase::PluginContainerBase (std::unique_ptr<juce::AudioPluginInstance> instance,
                                          PluginEnvironment* environment)
    : QvProcessorBase (environment, busesOf (instance.get())),
      plugin (std::move (instance)),
      pluginEnvironment (environment)
{
}

PluginContainerBase::~PluginContainerBase()
{
    if (plugin != nullptr)
    {
        // Stop listening first, so that nothing the plug-in reports while it is suspended and
        // released reaches an object that is being destroyed.
        plugin->removeListener (this);
        plugin->suspendProcessing (true);   // takes the plug-in's callback lock

        // Only a prepared plug-in is released: releasing again powers a VST2 plug-in
        // off a second time, which some plug-ins treat as an error.
        if (pluginPrepared)
            plugin->releaseResources();

        // Deleted here rather than with the other members, so that the plug-in goes while the rest
        // of this layer still exists.
        plugin.reset();
    }
}

void PluginContainerBase::setParentChain (ParentChain* chain) noexcept
{
    // The flag follows the pointer here, but setInChain can change the flag alone. Code that needs
    // the chain itself should therefore test parentChain, not inChain.
    parentChain = chain;
    inChain = chain != nullptr;
}

bool PluginContainerBase::applyBusesLayout (const BusesLayout& layout)
{
    auto accepted = setBusesLayout (layout);

    // The plug-in is asked even when the container has refused, which is why accepted stands last
    // in the condition. The format check stands first, so that too wide a bus never reaches the
    // plug-in from here. Nothing is rolled back: after a false result the two sides may hold
    // different layouts.
    if (plugin != nullptr)
        accepted = fitsTheFormat (layout) && plugin->setBusesLayout (layout) && accepted;

    // Sent after a refusal as well, since one of the two sides may have changed.
    sendChannelsChanged();
    return accepted;
}

juce::AudioProcessorParameter* PluginContainerBase::getPluginParameter (int index) const
{
    // The framework's array answers an index out of range with a null pointer, so callers need
    // just one test for a bad index and for a missing plug-in.
    return plugin != nullptr ? plugin->getParameters()[index] : nullptr;
}

//==============================================================================
void PluginContainerBase::releaseResources()
{
    if (plugin != nullptr)
        plugin->releaseResources();

    // Tells the destructor that the plug-in has already been released.
    pluginPrepared = false;
}

void PluginContainerBase::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (plugin != nullptr)
        plugin->processBlockBypassed (buffer, midi);
}

bool PluginContainerBase::canAddBus (bool isInput) const
{
    return plugin == nullptr || plugin->canAddBus (isInput);
}

bool PluginContainerBase::canRemoveBus (bool isInput) const
{
    return plugin != nullptr && plugin->canRemoveBus (isInput);
}

bool PluginContainerBase::supportsDoublePrecisionProcessing() const
{
    return plugin != nullptr && plugin->supportsDoublePrecisionProcessing();
}

double PluginContainerBase::getTailLengthSeconds() const
{
    return plugin != nullptr ? plugin->getTailLengthSeconds() : 0.0;
}

bool PluginContainerBase::acceptsMidi() const   { return plugin != nullptr && plugin->acceptsMidi(); }
bool PluginContainerBase::producesMidi() const  { return plugin != nullptr && plugin->producesMidi(); }
bool PluginContainerBase::supportsMPE() const   { return plugin != nullptr && plugin->supportsMPE(); }
bool PluginContainerBase::isMidiEffect() const  { return plugin != nullptr && plugin->isMidiEffect(); }

void PluginContainerBase::reset()
{
    if (plugin != nullptr)
        plugin->reset();
}

juce::AudioProcessorEditor* PluginContainerBase::createEditor()
{
    // The caller owns the editor; nothing here keeps it. It has to be deleted before the plug-in
    // is.
    return plugin != nullptr ? plugin->createEditor() : nullptr;
}

bool PluginContainerBase::hasEditor() const
{
    return plugin != nullptr && plugin->hasEditor();
}

//==============================================================================
int PluginContainerBase::getNumParameters()
{
    return plugin != nullptr ? plugin->getParameters().size() : 0;
}

const juce::String PluginContainerBase::getParameterName (int index)
{
    auto* p = getPluginParameter (index);
    return p != nullptr ? p->getName (1024) : juce::String();
}

juce::String PluginContainerBase::getParameterName (int index, int maximumStringLength)
{
    auto* p = getPluginParameter (index);
    return p != nullptr ? p->getName (maximumStringLength) : juce::String();
}

juce::String PluginContainerBase::getParameterID (int index)
{
    // What the framework's plug-in instances answer: the index as text.
    return plugin != nullptr ? juce::String (index) : juce::String();
}

float PluginContainerBase::getParameter (int index)
{
    auto* p = getPluginParameter (index);
    return p != nullptr ? p->getValue() : 0.0f;
}

const juce::String PluginContainerBase::getParameterText (int index)
{
    auto* p = getPluginParameter (index);
    return p != nullptr ? p->getCurrentValueAsText() : juce::String();
}

int PluginContainerBase::getParameterNumSteps (int index)
{
    if (auto* p = getPluginParameter (index))
        return p->getNumSteps();

    // An index without a parameter gets the framework's default step count; 0 is the answer when
    // there is no plug-in.
    return plugin != nullptr ? juce::AudioProcessor::getDefaultNumParameterSteps() : 0;
}

float PluginContainerBase::getParameterDefaultValue (int index)
{
    auto* p = getPluginParameter (index);
    return p != nullptr ? p->getDefaultValue() : 0.0f;
}

juce::String PluginContainerBase::getParameterLabel (int index) const
{
    auto* p = getPluginParameter (index);
    return p != nullptr ? p->getLabel() : juce::String();
}

bool PluginContainerBase::isParameterOrientationInverted (int index) const
{
    auto* p = getPluginParameter (index);
    return p != nullptr && p->isOrientationInverted();
}

void PluginContainerBase::setParameter (int index, float newValue)
{
    // setValue just hands the normalised value over. The framework's setValueNotifyingHost would
    // also call the parameter's listeners.
    if (auto* p = getPluginParameter (index))
        p->setValue (newValue);
}

bool PluginContainerBase::isParameterAutomatable (int index) const
{
    if (auto* p = getPluginParameter (index))
        return p->isAutomatable();

    // With a plug-in loaded, an index that has no parameter counts as automatable.
    return plugin != nullptr;
}

bool PluginContainerBase::isMetaParameter (int index) const
{
    auto* p = getPluginParameter (index);
    return p != nullptr && p->isMetaParameter();
}

//==============================================================================
int PluginContainerBase::getNumPrograms()
{
    return plugin != nullptr ? plugin->getNumPrograms() : 0;
}

int PluginContainerBase::getCurrentProgram()
{
    return plugin != nullptr ? plugin->getCurrentProgram() : 0;
}

void PluginContainerBase::setCurrentProgram (int index)
{
    if (plugin != nullptr)
        plugin->setCurrentProgram (index);
}

const juce::String PluginContainerBase::getProgramName (int index)
{
    return plugin != nullptr ? plugin->getProgramName (index) : juce::String();
}

void PluginContainerBase::changeProgramName (int index, const juce::String& newName)
{
    if (plugin != nullptr)
        plugin->changeProgramName (index, newName);
}

void PluginContainerBase::getStateInformation (juce::MemoryBlock& destData)
{
    if (plugin != nullptr)
        plugin->getStateInformation (destData);
}

void PluginContainerBase::getCurrentProgramStateInformation (juce::MemoryBlock& destData)
{
    if (plugin != nullptr)
        plugin->getCurrentProgramStateInformation (destData);
}

bool PluginContainerBase::isStateSafeToHandOver (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return false;

    // The framework's own state form (its VST3 hosting among others) is XML behind a
    // magic number, parsed without checking that the text is UTF-8.
    constexpr juce::uint32 xmlInBinaryMagic = 0x21324356;

    // Eight bytes or fewer leave no room for text behind the header, and any other first word
    // means a format of the plug-in's own; both pass unexamined. The size is tested first, so a
    // block shorter than four bytes is not read as a number.
    if (sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != xmlInBinaryMagic)
        return true;

    const auto* text = static_cast<const char*> (data) + 8;
    const auto stored = (int) juce::ByteOrder::littleEndianInt (static_cast<const char*> (data) + 4);
    // The header's length is not relied on beyond the real size. With 108 bytes and a stored
    // length of 500, min (100, 500) gives 100 bytes to check. A stored value too large for an int
    // turns negative and is refused below.
    auto length = juce::jmin (sizeInBytes - 8, stored);

    if (length <= 0)
        return false;

    // Text ends at its first zero byte: with one at offset 60 of those 100 bytes, 60 are checked
    // and the rest is ignored.
    if (auto* end = static_cast<const char*> (std::memchr (text, 0, (size_t) length)))
        length = (int) (end - text);

    return InputChecks::isValidUtf8 (text, (size_t) length);
}

void PluginContainerBase::setStateInformation (const void* data, int sizeInBytes)
{
    // A refused state is dropped without notice, and the plug-in keeps the one it has.
    if (plugin != nullptr && isStateSafeToHandOver (data, sizeInBytes))
    {
        const juce::MemoryBlock copy (data, (size_t) sizeInBytes);
        plugin->setStateInformation (copy.getData(), sizeInBytes);
    }
}

void PluginContainerBase::setCurrentProgramStateInformation (const void* data, int sizeInBytes)
{
    if (plugin != nullptr && isStateSafeToHandOver (data, sizeInBytes))
    {
        // The copy lives until the call returns; the plug-in must not hold on to the pointer.
        const juce::MemoryBlock copy (data, (size_t) sizeInBytes);
        plugin->setCurrentProgramStateInformation (copy.getData(), sizeInBytes);
    }
}

void PluginContainerBase::numChannelsChanged()
{
    if (plugin != nullptr)
        plugin->numChannelsChanged();
}

void PluginContainerBase::numBusesChanged()
{
    if (plugin != nullptr)
        plugin->numBusesChanged();
}

void PluginContainerBase::processorLayoutsChanged()
{
    if (plugin != nullptr)
        plugin->processorLayoutsChanged();
}

//==============================================================================
void PluginContainerBase::matchPluginBusCounts()
{
    // Normally equal, since bus count changes reach the plug-in through the
    // container first. A plug-in that changed its own buses is brought back to the
    // container's counts, as far as it lets itself be.
    for (const auto isInput : { true, false })
    {
        // The container's count is the target: with 1 input bus here and 3 on the plug-in, two are
        // removed. Leaving the loop at the first refusal keeps a plug-in with fixed buses from
        // holding it forever. The caller has already checked that there is a plug-in.
        const auto wanted = getBusCount (isInput);

        while (plugin->getBusCount (isInput) < wanted)
            if (! plugin->addBus (isInput))
                break;

        while (plugin->getBusCount (isInput) > wanted)
            if (! plugin->removeBus (isInput))
                break;
    }
}

void PluginContainerBase::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    if (plugin == nullptr)
        return;

    // The order matters. A layout has one entry per bus, so the counts are matched before the
    // layout is set, and the plug-in needs its rate, block size and channels before it prepares.
    plugin->setRateAndBufferSizeDetails (sampleRate, maximumExpectedSamplesPerBlock);
    matchPluginBusCounts();
    plugin->setBusesLayout (getBusesLayout());   // a refusal leaves the plug-in its own layout
    plugin->prepareToPlay (sampleRate, maximumExpectedSamplesPerBlock);
    pluginPrepared = true;
}

void PluginContainerBase::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    juce::AudioProcessor::setPlayHead (newPlayHead);

    if (plugin != nullptr)
        plugin->setPlayHead (newPlayHead);
}

bool PluginContainerBase::isBusesLayoutSupported (const BusesLayout& layout) const
{
    // The bus counts are compared before the plug-in is asked, because a layout with another
    // number of buses cannot be matched to it bus by bus. The question changes nothing in the
    // plug-in.
    if (plugin == nullptr
        || layout.inputBuses.size() != plugin->getBusCount (true)
        || layout.outputBuses.size() != plugin->getBusCount (false)
        || ! fitsTheFormat (layout))
        return false;

    return plugin->checkBusesLayoutSupported (layout);
}

bool PluginContainerBase::fitsTheFormat (const BusesLayout& layout) const
{
    // The framework writes a VST3 bus as a 64-bit speaker mask, and past 37 untyped channels
    // it shifts beyond the mask: such a bus is never handed to it.
    if (plugin == nullptr || plugin->getPluginDescription().pluginFormatName != "VST3")
        return true;

    // One bus too many channels wide refuses the whole layout: 37 channels pass, while a stereo
    // input beside a 38-channel output does not.
    for (auto* buses : { &layout.inputBuses, &layout.outputBuses })
        for (auto& bus : *buses)
            if (bus.size() > maxVst3BusChannels)
                return false;

    return true;
}

bool PluginContainerBase::canApplyBusesLayout (const BusesLayout& layout) const
{
    // The qualified name bypasses virtual dispatch, so a subclass that overrides
    // isBusesLayoutSupported does not change which layouts can be applied.
    return PluginContainerBase::isBusesLayoutSupported (layout);
}

// More than a question: the plug-in's bus is really added or removed here, and true lets the
// framework do the same to the container. Calling it just to find out would leave the two with
// different counts.
bool PluginContainerBase::canApplyBusCountChange (bool isInput, bool isAddingBuses, BusProperties& outNewBusProperties)
{
    if (plugin == nullptr)
        return false;

    if (! isAddingBuses)
        return plugin->removeBus (isInput);

    // The new bus goes at the end, so the old count is its index: with buses 0 and 1 present, the
    // added one is 2.
    const auto previousCount = plugin->getBusCount (isInput);

    if (! plugin->addBus (isInput))
        return false;

    auto* added = plugin->getBus (isInput, previousCount);

    if (added == nullptr)
        return false;

    outNewBusProperties.busName = added->getName();
    outNewBusProperties.defaultLayout = added->getDefaultLayout();
    outNewBusProperties.isActivatedByDefault = added->isEnabledByDefault();
    return true;
}
