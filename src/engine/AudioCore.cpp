/*
 * Runs the audio device and ties it to the processing graph. The graph player is the device's
 * callback and drives the router, on which the MIDI handler and the chain manager are built. When
 * the device changes, changeListenerCallback fits the label lists to it, rebuilds the names of the
 * active channels and starts the worker threads unless audio is suspended. A project's hardware
 * state is checked before it is applied, and device restarts made through applyDeviceSetup or
 * resetAudioDevice are wrapped in saving and restoring the JACK connections.
 */
#include "engine/AudioCore.h"

#include "engine/AudioHardwareProcessor.h"
#include "engine/ChainManager.h"
#include "engine/DebugLog.h"
#include "engine/GraphProcessor.h"
#include "engine/InputChecks.h"
#include "engine/MidiHandler.h"
#include "engine/MidiInputDevice.h"
#include "engine/MidiInputDeviceList.h"
#include "engine/Router.h"
#include "engine/SettingsFolder.h"
#include "engine/VirtualAudioDeviceType.h"

// Names used by this class alone.
namespace
{
    const juce::Identifier IOdeviceProperties { "IOdeviceProperties" };
    const juce::Identifier inputDeviceName { "inputDeviceName" };
    const juce::Identifier outputDeviceName { "outputDeviceName" };
    const juce::Identifier ActiveInputChannels { "ActiveInputChannels" };
    const juce::Identifier ActiveOutputChannels { "ActiveOutputChannels" };
    const juce::Identifier AudioInputs { "AudioInputs" };
    const juce::Identifier AudioOutputs { "AudioOutputs" };
    const juce::Identifier InputChannel { "InputChannel" };
    const juce::Identifier OutputChannel { "OutputChannel" };
    const juce::Identifier Index { "Index" };
    const juce::Identifier UserLabel { "UserLabel" };
    const juce::Identifier MidiDevices { "MidiDevices" };
    const juce::Identifier AudioChannels { "AudioChannels" };

    const juce::String AudioUserLabels { "AudioUserLabels" };
    const juce::String InputLabels { "InputLabels" };
    const juce::String OutputLabels { "OutputLabels" };
    const juce::String labelTag { "label" };
    const juce::String AudioDeviceState { "AudioDeviceState" };
    const juce::String UserLabels { "UserLabels" };
    const juce::String defaultLabelsFileName { "DefaultAudioLabels.xml" };

    // Cuts or pads at the end, so that the entries that stay keep their channel positions.
    void resizeTo (juce::StringArray& names, int size)
    {
        while (names.size() > size)
            names.remove (names.size() - 1);

        while (names.size() < size)
            names.add ({});
    }

    void writeLabels (juce::XmlElement& parent, const juce::String& tag, const juce::StringArray& labels)
    {
        auto* list = parent.createNewChildElement (tag);

        for (auto& label : labels)
            list->createNewChildElement (labelTag)->addTextElement (label);
    }

    // Fills existing places only: labels beyond the size of the list are dropped, and places the
    // XML does not reach keep what they had. An empty list therefore takes nothing in.
    void readLabels (const juce::XmlElement* list, juce::StringArray& labels)
    {
        if (list == nullptr)
            return;

        int i = 0;

        for (auto* label : list->getChildWithTagNameIterator (labelTag))
        {
            if (i >= labels.size())
                break;

            labels.set (i++, label->getAllSubText());
        }
    }

    // A property that is missing or not binary leaves both the mask and the flag as they were. A
    // mask without any bit set asks for the device's default channels instead of switching them
    // all off.
    void readMask (const juce::ValueTree& properties, const juce::Identifier& name,
                   juce::BigInteger& mask, bool& useDefault)
    {
        if (auto* block = properties.getProperty (name).getBinaryData())
        {
            mask.loadFromMemoryBlock (*block);
            useDefault = mask.isZero();
        }
    }
}

//==============================================================================
AudioCore::AudioCore (DataModule* dataModule)
{
    // The order follows the dependencies: the MIDI handler and the chain manager take the router,
    // and the player is given the router last, once it is prepared and the chain manager listens
    // to it.
    graphProcessor = std::make_unique<GraphProcessor>();
    addAudioCallback (graphProcessor.get());

    router = std::make_unique<Router> (this);

    // The device nodes get the addresses of the two name lists. updateChannelNames therefore
    // changes the lists in place, and the destructor clears them after the router has dropped its
    // nodes.
    for (auto* node : { router->getInputNode(), router->getOutputNode() })
        if (node != nullptr)
            node->setChannelLabels (&activeInputNames, &activeOutputNames);

    router->setPlayHead (graphProcessor.get());

    midiHandler = std::make_unique<MidiHandler> (*router);

    // Usable before any device opens; the player prepares it again when one starts.
    router->prepareToPlay (44100.0, 512);

    chainManager = std::make_unique<ChainManager> (dataModule, *router);
    router->addChangeListener (chainManager.get());

    graphProcessor->setProcessor (router.get());

    // The device manager broadcasts a change when its device or setup changes; listening to itself
    // is how this class learns of it.
    addChangeListener (this);
    startTimer (1000);
}

// Takes things down from the outside in: the timer, the listener and the device callback first,
// then the player's hold on the router, then the nodes, and last the objects themselves. The chain
// manager and the MIDI handler are built on the router, so they go before it.
AudioCore::~AudioCore()
{
    stopTimer();
    removeChangeListener (this);
    removeAudioCallback (graphProcessor.get());

    // Taking the processor out of the player releases it when it was prepared.
    graphProcessor->setProcessor (nullptr);

    // Deletes every node's processor: the device nodes, the chains and the MIDI devices.
    router->clear();

    // Has to come before the chain manager is deleted, or the router would keep a pointer to a
    // dead listener.
    router->removeChangeListener (chainManager.get());

    inputLabels.clear();
    activeInputNames.clear();
    outputLabels.clear();
    activeOutputNames.clear();

    chainManager.reset();
    midiHandler.reset();
    router.reset();
    graphProcessor.reset();
}

void AudioCore::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    // The base class adds the platform's own device types first; the array takes ownership of the
    // virtual one added after them.
    juce::AudioDeviceManager::createAudioDeviceTypes (types);
    types.add (new VirtualAudioDeviceType());
}

void AudioCore::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != this)
        return;

    if (auto* device = getCurrentAudioDevice())
    {
        // The label lists follow the device's channel count. Going from 8 inputs to 2 drops the
        // labels of inputs 3 to 8, and going back to 8 brings empty ones.
        resizeTo (inputLabels, device->getInputChannelNames().size());
        resizeTo (outputLabels, device->getOutputChannelNames().size());
        graphProcessor->setSampleRate (device->getCurrentSampleRate());
    }
    else
    {
        inputLabels.clear();
        inputLabels.minimiseStorageOverheads();
        outputLabels.clear();
        outputLabels.minimiseStorageOverheads();
    }

    // Comes after the resizing, because the names are taken from the labels.
    updateChannelNames();

    // A device that changes while audio is suspended must not set the graph going again, so the
    // suspension is repeated if the router has lost it. Otherwise the threads are started only if
    // they are not running yet, since this callback comes at every device change.
    if (audioSuspended)
    {
        if (! router->isSuspended())
            router->suspendProcessing();
    }
    else if (! router->isSuspended() && ! router->isStarted())
    {
        router->startWorkerThreads();
    }
}

//==============================================================================
void AudioCore::keepJackConnections()
{
    if (jackConnectionsKept)    // kept before an earlier close that is not undone yet
        return;

    auto* device = getCurrentAudioDevice();
    // For any other device type, or when the program's own client is ambiguous, the flag stays
    // false and the later restore does nothing.
    jackConnectionsKept = device != nullptr && device->getTypeName() == "JACK"
                           && JackConnections::isOwnClientUnambiguous();
    keptJackConnections = jackConnectionsKept ? JackConnections::read() : juce::Array<JackConnections::Connection>();
}

void AudioCore::restoreJackConnections()
{
    // The flag is cleared whatever happens below, so one saving serves one restore at most. If the
    // device that comes back is not an open JACK device, the saved connections are thrown away.
    if (! std::exchange (jackConnectionsKept, false))
        return;

    auto* device = getCurrentAudioDevice();

    if (device != nullptr && device->isOpen() && device->getTypeName() == "JACK" && JackConnections::isOwnClientUnambiguous())
        JackConnections::restore (keptJackConnections);

    keptJackConnections.clear();
}

void AudioCore::applyDeviceSetup (const juce::AudioDeviceManager::AudioDeviceSetup& setup)
{
    // An unchanged setup leaves the open device alone. A change starts it anew, which on
    // JACK drops every connection of the program's ports: they are put back.
    if (getCurrentAudioDevice() != nullptr && setup == getAudioDeviceSetup())
        return;

    keepJackConnections();
    // The second argument marks the setup as the chosen one, which makes the device manager record
    // it for createStateXml and so for writeDeviceState. The connections have to be read before
    // this call, while the old ports still exist.
    const auto error = setAudioDeviceSetup (setup, true);
    restoreJackConnections();

    if (error.isNotEmpty())
        writeToDebugLog ("Audio device error: " + error);
}

void AudioCore::resetAudioDevice()
{
    // A JACK device is the server's, and goes on as it was whatever the program does: its
    // client closed and opened again would only leave the outputs silent meanwhile and
    // drop the connections to other programs. The graph starts anew on it instead,
    // prepared again for the device as an opening prepares it.
    if (auto* device = getCurrentAudioDevice(); device != nullptr && device->getTypeName() == "JACK" && device->isPlaying())
    {
        // Removing the callback tells the player that the device has stopped, and adding it tells
        // the player that the device is about to start. The graph is so released and prepared
        // again while the device itself stays open.
        removeAudioCallback (graphProcessor.get());
        addAudioCallback (graphProcessor.get());
        return;
    }

    // The connections are read before the close and put back after the reopening, since closing
    // the client removes its ports.
    keepJackConnections();
    closeAudioDevice();
    restartLastAudioDevice();
    restoreJackConnections();
}

void AudioCore::suspendAudio()
{
    // The flag is what changeListenerCallback goes by, so the suspension outlasts a change of
    // device. Unlike suspendProcessing, this also gives up the worker threads.
    audioSuspended = true;
    router->suspendProcessing();
    router->deleteWorkerThreads();
}

void AudioCore::suspendProcessing()
{
    audioSuspended = true;
    router->suspendProcessing();
}

void AudioCore::resumeAudio()
{
    // With the flag cleared, a device change may start the worker threads again.
    audioSuspended = false;
    router->resumeProcessing();
}

//==============================================================================
int AudioCore::getCurrentBufferSize() const
{
    if (auto* device = getCurrentAudioDevice())
        return device->getCurrentBufferSizeSamples();

    // The same block size the constructor prepares the router with.
    return 512;
}

double AudioCore::getCurrentSampleRate() const
{
    if (auto* device = getCurrentAudioDevice())
        return device->getCurrentSampleRate();

    return 48000.0;
}

double AudioCore::getCpuUsage() const
{
    // The graph's render work, not the callback's length: with workers the device thread
    // spends most of a light block waiting for them.
    return juce::jlimit (0.0, 1.0, router->getRenderLoad());
}

const char* const AudioCore::renderingAloneLogLine
    = "Audio graph: its worker threads may not take the audio device thread's real-time priority; "
      "the graph renders on the device thread alone";

bool AudioCore::isRenderingOnDeviceThreadOnly() const
{
    return router->isRenderingAloneForScheduling();
}

// Writes the line when the state turns from shared to alone, not on each call. If the graph goes
// back to sharing and later renders alone again, the line is written once more.
void AudioCore::logRenderingAlone()
{
    const auto alone = isRenderingOnDeviceThreadOnly();

    if (alone && ! renderingAloneLogged)
        writeToDebugLog (renderingAloneLogLine);

    renderingAloneLogged = alone;
}

// True means that the setup was accepted, not that this exact size is in use: the device manager
// picks another one if the device does not offer it. getCurrentBufferSize tells the size in
// effect.
bool AudioCore::setBufferSize (int samples)
{
    if (getCurrentAudioDevice() == nullptr)
        return false;

    auto setup = getAudioDeviceSetup();
    setup.bufferSize = samples;
    return setAudioDeviceSetup (setup, true).isEmpty();
}

int AudioCore::getNumDeviceInputChannels() const
{
    if (auto* device = getCurrentAudioDevice())
        return device->getInputChannelNames().size();

    return 0;
}

int AudioCore::getNumDeviceOutputChannels() const
{
    if (auto* device = getCurrentAudioDevice())
        return device->getOutputChannelNames().size();

    return 0;
}

juce::BigInteger AudioCore::getActiveInputChannels() const
{
    if (auto* device = getCurrentAudioDevice())
        return device->getActiveInputChannels();

    return {};
}

juce::BigInteger AudioCore::getActiveOutputChannels() const
{
    if (auto* device = getCurrentAudioDevice())
        return device->getActiveOutputChannels();

    return {};
}

int AudioCore::getNumActiveInputChannels() const
{
    return getActiveInputChannels().countNumberOfSetBits();
}

int AudioCore::getNumActiveOutputChannels() const
{
    return getActiveOutputChannels().countNumberOfSetBits();
}

// Finds the device channel of the active channel at position n, counting from 0. With channels 0,
// 2 and 5 active, n = 1 passes bit 0 and returns 2. If there is no such position, n itself comes
// back, so a result is not proof that the channel is active.
int AudioCore::getActiveChannelNumber (const juce::BigInteger& mask, int n) const
{
    int count = 0;

    for (int bit = mask.findNextSetBit (0); bit >= 0; bit = mask.findNextSetBit (bit + 1))
        if (count++ == n)
            return bit;

    return n;
}

int AudioCore::getActiveInputChannelNumber (int n) const
{
    return getActiveChannelNumber (getActiveInputChannels(), n);
}

int AudioCore::getActiveOutputChannelNumber (int n) const
{
    return getActiveChannelNumber (getActiveOutputChannels(), n);
}

bool AudioCore::isInputChannelActive (int channel) const
{
    return channel >= 0 && getActiveInputChannels()[channel];
}

bool AudioCore::isOutputChannelActive (int channel) const
{
    return channel >= 0 && getActiveOutputChannels()[channel];
}

void AudioCore::setChannelActive (int channel, bool shouldBeActive, bool isInput)
{
    if (getCurrentAudioDevice() == nullptr || channel < 0)
        return;

    // The last active channel of a direction cannot be switched off: with one left the count is 1
    // and the call returns without touching the device.
    if (! shouldBeActive && (isInput ? getNumActiveInputChannels() : getNumActiveOutputChannels()) < 2)
        return;

    auto setup = getAudioDeviceSetup();
    auto& mask = isInput ? setup.inputChannels : setup.outputChannels;
    mask.setBit (channel, shouldBeActive);

    // While the flag is set, the device manager chooses the channels itself and the mask changed
    // above would have no effect.
    if (isInput)
        setup.useDefaultInputChannels = false;
    else
        setup.useDefaultOutputChannels = false;

    const auto error = setAudioDeviceSetup (setup, true);

    if (error.isNotEmpty())
        writeToDebugLog ("Audio device error: " + error);
}

void AudioCore::setInputChannelActive (int channel, bool shouldBeActive)
{
    setChannelActive (channel, shouldBeActive, true);
}

void AudioCore::setOutputChannelActive (int channel, bool shouldBeActive)
{
    setChannelActive (channel, shouldBeActive, false);
}

//==============================================================================
juce::String AudioCore::getChannelName (int channel, bool fromActiveList, bool isInput)
{
    // With fromActiveList the number is a position among the active channels, not a device
    // channel, and one out of range gives an empty name. updateChannelNames passes false, because
    // it is filling that very list.
    if (fromActiveList)
        return (isInput ? activeInputNames : activeOutputNames)[channel];

    const auto& labels = isInput ? inputLabels : outputLabels;

    // The user's label comes first, then the device's own name. A channel outside the label list
    // gets a made-up name counted from 1, so input channel 2 becomes "Input 3".
    if (channel < 0 || channel >= labels.size())
        return (isInput ? "Input " : "Output ") + juce::String (channel + 1);

    if (labels[channel].isNotEmpty())
        return labels[channel];

    if (auto* device = getCurrentAudioDevice())
        return (isInput ? device->getInputChannelNames() : device->getOutputChannelNames())[channel];

    return juce::String (channel);
}

juce::String AudioCore::getInputChannelName (int channel, bool fromActiveList)
{
    return getChannelName (channel, fromActiveList, true);
}

juce::String AudioCore::getOutputChannelName (int channel, bool fromActiveList)
{
    return getChannelName (channel, fromActiveList, false);
}

void AudioCore::setChannelLabel (juce::StringArray& labels, int channel, const juce::String& label)
{
    // loadHardwareState passes -1 for a channel without a usable index, which ends here. The upper
    // bound limits how far a large number can make the list grow.
    if (channel < 0 || channel >= InputChecks::maxChannels)
        return;

    // Filled up to the channel, so a label never lands on another channel's place.
    while (labels.size() < channel)
        labels.add ({});

    // Setting the place just past the end appends. With two labels and channel 4, the loop pads
    // the list to four entries and this adds the fifth.
    labels.set (channel, label);
    updateChannelNames();
}

void AudioCore::setInputChannelLabel (int channel, const juce::String& label)
{
    setChannelLabel (inputLabels, channel, label);
}

void AudioCore::setOutputChannelLabel (int channel, const juce::String& label)
{
    setChannelLabel (outputLabels, channel, label);
}

// Rebuilds the names from the labels and the device's active channels, so it has to run after a
// change to either. With inputs 0 and 2 active the list has two entries, and the second is the
// name of channel 2.
void AudioCore::updateChannelNames()
{
    resizeTo (activeInputNames, getNumActiveInputChannels());

    for (int i = 0; i < activeInputNames.size(); ++i)
        activeInputNames.set (i, getInputChannelName (getActiveInputChannelNumber (i), false));

    resizeTo (activeOutputNames, getNumActiveOutputChannels());

    for (int i = 0; i < activeOutputNames.size(); ++i)
        activeOutputNames.set (i, getOutputChannelName (getActiveOutputChannelNumber (i), false));
}

void AudioCore::writeChannelLabelsXml (juce::XmlElement& parent) const
{
    auto* labels = parent.createNewChildElement (AudioUserLabels);
    writeLabels (*labels, InputLabels, inputLabels);
    writeLabels (*labels, OutputLabels, outputLabels);
}

void AudioCore::readChannelLabelsXml (const juce::XmlElement& parent)
{
    auto* labels = parent.getChildByName (AudioUserLabels);

    if (labels == nullptr)
        return;

    // A block that is present replaces the labels as a whole: they are emptied but not removed,
    // because readLabels fills existing places only. Without the block the method has returned
    // already and the labels stay.
    for (auto& label : inputLabels)
        label = {};

    for (auto& label : outputLabels)
        label = {};

    readLabels (labels->getChildByName (InputLabels), inputLabels);
    readLabels (labels->getChildByName (OutputLabels), outputLabels);
    updateChannelNames();
}

void AudioCore::saveDefaultChannelLabels() const
{
    juce::XmlElement root ("root");
    writeChannelLabelsXml (root);

    auto file = openSettingsPropertiesFile (defaultLabelsFileName);
    // The element is stored as XML text and remains the property of root.
    file->setValue (UserLabels, root.getChildByName (AudioUserLabels));
    file->saveIfNeeded();
}

void AudioCore::loadDefaultChannelLabels()
{
    juce::XmlElement root ("root");
    auto file = openSettingsPropertiesFile (defaultLabelsFileName);

    // The root takes over the parsed element, which readChannelLabelsXml then finds by its tag.
    // With nothing stored the root stays empty and the current labels are kept.
    if (auto labels = InputChecks::parseXmlValue (*file, UserLabels))
        root.addChildElement (labels.release());

    readChannelLabelsXml (root);
}

std::unique_ptr<juce::PropertiesFile> AudioCore::openSettingsPropertiesFile (const juce::String& name)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = 3000;
    options.ignoreCaseOfKeyNames = false;
    options.commonToAllUsers = false;
    options.osxLibrarySubFolder = "Application Support";

    return InputChecks::openSettingsFile (getSettingsFile (name), options);
}

//==============================================================================
void AudioCore::saveHardwareState (juce::ValueTree tree) const
{
    // A ValueTree is a reference to shared data, so what is appended to this copy appears in the
    // caller's tree.
    const auto setup = getAudioDeviceSetup();

    juce::ValueTree properties (IOdeviceProperties);
    properties.setProperty (inputDeviceName, setup.inputDeviceName, nullptr);
    properties.setProperty (outputDeviceName, setup.outputDeviceName, nullptr);
    properties.setProperty (ActiveInputChannels, setup.inputChannels.toMemoryBlock(), nullptr);
    properties.setProperty (ActiveOutputChannels, setup.outputChannels.toMemoryBlock(), nullptr);
    tree.appendChild (properties, nullptr);

    const auto addChannels = [&] (const juce::Identifier& listType, const juce::Identifier& channelType,
                                  const juce::BigInteger& active, const juce::StringArray& labels)
    {
        juce::ValueTree list (listType);

        // Writes one entry for each active channel, under its device channel number. The label of
        // an inactive channel is not saved, and an active channel beyond the label list gets an
        // empty label.
        for (int bit = active.findNextSetBit (0); bit >= 0; bit = active.findNextSetBit (bit + 1))
        {
            juce::ValueTree channel (channelType);
            channel.setProperty (Index, bit, nullptr);
            channel.setProperty (UserLabel, labels[bit], nullptr);
            list.appendChild (channel, nullptr);
        }

        tree.appendChild (list, nullptr);
    };

    addChannels (AudioInputs, InputChannel, getActiveInputChannels(), inputLabels);
    addChannels (AudioOutputs, OutputChannel, getActiveOutputChannels(), outputLabels);

    juce::ValueTree midi (MidiDevices);
    midiHandler->saveDeviceSetup (midi);
    tree.appendChild (midi, nullptr);
}

juce::Result AudioCore::checkHardwareState (const juce::ValueTree& tree)
{
    // A missing index passes; loadHardwareState then skips that channel. One that is present has
    // to lie between 0 and maxChannels - 1, because it becomes a bit number and a place in a label
    // list.
    for (const auto& list : { AudioInputs, AudioOutputs })
        for (const auto& channel : tree.getChildWithName (list))
            if (! InputChecks::isMissingOrWithin (channel[Index], 0, InputChecks::maxChannels - 1))
                return juce::Result::fail ("a channel index is out of range");

    const auto properties = tree.getChildWithName (IOdeviceProperties);

    // 16 bytes are 128 bits, one for each channel. The size is tested here because readMask loads
    // the block whole.
    for (const auto& mask : { ActiveInputChannels, ActiveOutputChannels })
        if (auto* block = properties.getProperty (mask).getBinaryData(); block != nullptr && block->getSize() > 16)
            return juce::Result::fail ("a channel mask is too large");

    return juce::Result::ok();
}

// Walks the whole tree depth first and checks each node that holds a list of audio inputs or
// outputs. The first failure ends the walk and is returned.
juce::Result AudioCore::checkAllHardwareStatesBelow (const juce::ValueTree& tree)
{
    if (tree.getChildWithName (AudioInputs).isValid() || tree.getChildWithName (AudioOutputs).isValid())
        if (auto r = checkHardwareState (tree); r.failed())
            return r;

    for (const auto& child : tree)
        if (auto r = checkAllHardwareStatesBelow (child); r.failed())
            return r;

    return juce::Result::ok();
}

void AudioCore::loadHardwareState (const juce::ValueTree& tree)
{
    // The check comes before any change, so a tree that fails it leaves the device, the labels and
    // the MIDI devices as they were.
    if (! tree.isValid() || checkHardwareState (tree).failed())
        return;

    const auto properties = tree.getChildWithName (IOdeviceProperties);

    if (properties.isValid())
    {
        auto setup = getAudioDeviceSetup();
        const auto savedOutput = properties[outputDeviceName].toString();

        // The saved device is not opened: setup keeps the names of the current one and takes over
        // just the channel masks below. That is why a different name leads to a warning.
        if (savedOutput != setup.outputDeviceName)
            warningListeners.call ([&] (WarningListener& l)
            {
                l.audioCoreWarning ("Audio Device Changed",
                                    "This project was saved using the audio device: " + savedOutput
                                        + ". Please check the audio routing after loading");
            });

        readMask (properties, ActiveInputChannels, setup.inputChannels, setup.useDefaultInputChannels);
        readMask (properties, ActiveOutputChannels, setup.outputChannels, setup.useDefaultOutputChannels);
        applyDeviceSetup (setup);
    }

    const auto indexOf = [] (const juce::ValueTree& channel)
    {
        // Starts at -1, so that a channel without a readable index is told apart from channel 0.
        juce::int64 index = -1;
        InputChecks::readWholeNumber (channel[Index], 0, InputChecks::maxChannels - 1, index);
        return (int) index;
    };

    // The channels the project switches on, in one change of the device's setup: a
    // device started again for each would drop out each time.
    auto channels = getAudioDeviceSetup();

    for (auto channel : tree.getChildWithName (AudioInputs))
    {
        const auto index = indexOf (channel);

        if (index >= 0)
        {
            // Bits are only added here, on top of the channels already active; switching channels
            // off is left to the saved masks applied above.
            channels.inputChannels.setBit (index);
            channels.useDefaultInputChannels = false;
        }

        setChannelLabel (inputLabels, index, channel[UserLabel].toString());
    }

    for (auto channel : tree.getChildWithName (AudioOutputs))
    {
        const auto index = indexOf (channel);

        if (index >= 0)
        {
            channels.outputChannels.setBit (index);
            channels.useDefaultOutputChannels = false;
        }

        setChannelLabel (outputLabels, index, channel[UserLabel].toString());
    }

    // When the masks have already switched on these channels, the setup is unchanged and
    // applyDeviceSetup leaves the device running. Without a device the labels alone are taken
    // over.
    if (getCurrentAudioDevice() != nullptr)
        applyDeviceSetup (channels);

    // setChannelLabel has refreshed the names too, but with the channels that were active before
    // the setup was applied.
    updateChannelNames();

    midiHandler->loadDeviceSetup (tree.getChildWithName (MidiDevices), true);
}

juce::Result AudioCore::exportChannelLabels (const juce::File& file) const
{
    // The file holds the whole hardware state, with device names, channel masks and MIDI devices,
    // not just the labels. The type given to this tree becomes the root tag that
    // importChannelLabels looks for.
    juce::ValueTree channels (AudioChannels);
    saveHardwareState (channels);

    // Whatever extension the caller gives is replaced, so the file written can differ from the one
    // passed in; the error message names the real target.
    const auto target = file.withFileExtension ("xml");

    if (auto xml = channels.createXml(); xml != nullptr && xml->writeTo (target))
        return juce::Result::ok();

    return juce::Result::fail ("The file " + target.getFullPathName() + " could not be written.");
}

juce::Result AudioCore::importChannelLabels (const juce::File& file)
{
    auto result = juce::Result::ok();
    const auto xml = InputChecks::parseXmlFile (file);

    // loadHardwareState makes the same check but returns without a word, so it is made here as
    // well to give the caller a failure to show.
    if (xml != nullptr && xml->hasTagName (AudioChannels.toString())
         && checkHardwareState (juce::ValueTree::fromXml (*xml)).wasOk())
        loadHardwareState (juce::ValueTree::fromXml (*xml));
    else
        result = juce::Result::fail ("The file " + file.getFullPathName() + " holds no audio channel setup and was not loaded.");

    // Sent after a failed import too. The message also reaches changeListenerCallback, which fits
    // the labels to the device again.
    sendChangeMessage();
    return result;
}

void AudioCore::writeDeviceState (juce::XmlElement& parent) const
{
    auto* state = parent.createNewChildElement (AudioDeviceState);

    // There is no state to save until a setup has been recorded as chosen; the element is then
    // left empty.
    if (auto saved = createStateXml())
        state->addChildElement (saved.release());
}

void AudioCore::readDeviceState (const juce::XmlElement& parent)
{
    // An empty element gives a null state, for which the device manager opens a default device.
    // The true asks for the same fallback when the saved device cannot be opened. Without the
    // element the current device is left alone.
    if (auto* state = parent.getChildByName (AudioDeviceState))
        initialise (64, 64, state->getFirstChildElement(), true, {}, nullptr);
}

//==============================================================================
double AudioCore::tapTempo()                        { return graphProcessor->tapTempo(); }
void AudioCore::rewind()                            { graphProcessor->rewind(); }
bool AudioCore::isPlaying() const                   { return graphProcessor->isPlaying(); }
int AudioCore::getMidiClockDevice() const           { return graphProcessor->getMidiClockDevice(); }
void AudioCore::resetTempoAndSync()                 { graphProcessor->resetTempoAndSync(); }
void AudioCore::saveTempoAndSync (juce::ValueTree& tree) const  { graphProcessor->saveTempoAndSync (tree); }

void AudioCore::setPlaying (bool shouldPlay)
{
    if (shouldPlay)
        graphProcessor->play();
    else
        graphProcessor->stop();
}

void AudioCore::setMidiClockDevice (int id)
{
    // The old node is found through the id the player still holds, so it has to be looked up
    // before the call that replaces that id.
    auto* oldNode = midiHandler->getInputDeviceById (graphProcessor->getMidiClockDevice());
    auto* newNode = midiHandler->getInputDeviceById (id);
    graphProcessor->setMidiClockDevice (oldNode, newNode, id);
}

void AudioCore::loadTempoAndSync (const juce::ValueTree& tree)
{
    // The player hands the clock device's id back through this callback, because the input nodes
    // are looked up here, through the MIDI handler.
    graphProcessor->loadTempoAndSync (tree, [this] (int id) { setMidiClockDevice (id); });
}

//==============================================================================
bool AudioCore::nodeExists (int id) const
{
    // The router's ids are unsigned, so an id of -1 is not refused but looked up as 4294967295.
    return router->hasNode ((juce::uint32) id);
}

juce::String AudioCore::getNodeName (int id) const
{
    if (auto* processor = router->getProcessorForId ((juce::uint32) id))
        return processor->getName();

    return "Device Not Found";
}
