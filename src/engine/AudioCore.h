#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>

#include "engine/JackConnections.h"

#include <memory>

class ChainManager;
class DataModule;
class GraphProcessor;
class MidiHandler;
class Router;

/** The program's audio device manager and the owner of the audio engine: the graph
    player (the device callback, transport and play head), the router (the processing
    graph with its two device nodes), the MIDI handler and the chain manager.

    Around the device it keeps the user's labels for the device's channels, switches
    single channels on and off, names the active channels for the device nodes and the
    routing views, and writes and reads the device part of a project, an audio-channels
    file and the default label file "DefaultAudioLabels.xml".

    It opens and closes no device by itself: whoever changes the device (the settings
    page, the data module, the framework) causes a change message, on which the labels,
    the active channel names and the player's sample rate follow the device.

    Message thread only. The device's own thread runs the graph through the player.
*/
class AudioCore  : public juce::AudioDeviceManager,
                   public juce::ChangeListener,
                   private juce::Timer
{
public:
    /** Told of what the user should see while a project is loaded (message thread). */
    class WarningListener
    {
    public:
        virtual ~WarningListener() = default;
        virtual void audioCoreWarning (const juce::String& title, const juce::String& message) = 0;
    };

    /** The data module may be none (tests); it is handed to the chain manager. */
    explicit AudioCore (DataModule* dataModule);
    ~AudioCore() override;

    GraphProcessor& getGraphProcessor() const noexcept  { return *graphProcessor; }
    Router& getRouter() const noexcept                  { return *router; }
    MidiHandler& getMidiHandler() const noexcept        { return *midiHandler; }
    ChainManager& getChainManager() const noexcept      { return *chainManager; }

    void addWarningListener (WarningListener* listener)     { warningListeners.add (listener); }
    void removeWarningListener (WarningListener* listener)  { warningListeners.remove (listener); }

    /** Follows this object's own change messages only. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    //==============================================================================
    /** Silence from the next block on; the graph's workers are stopped and deleted. */
    void suspendAudio();
    /** Ends the silence and starts the workers, making them first when there are none. */
    void resumeAudio();
    /** As suspendAudio(), but the workers are kept. */
    void suspendProcessing();

    //==============================================================================
    /** Before a device reset: notes the connections of the program's JACK ports (nothing
        for another device type). Noted ones not yet put back are kept as they are. */
    void keepJackConnections();
    /** After it: puts the noted connections back once the JACK device is open again. */
    void restoreJackConnections();
    /** Closes the device and opens it again as it was. A JACK device stays open, with its
        connections: the graph is started anew on it, prepared again for the device. */
    void resetAudioDevice();

    //==============================================================================
    // Each of these is safe without an open device.

    /** 512 without a device. */
    int getCurrentBufferSize() const;
    /** 48000 without a device. */
    double getCurrentSampleRate() const;
    /** The graph's render load (the work of its nodes on every thread against the blocks'
        duration, without any waiting), within 0 to 1. */
    double getCpuUsage() const;

    /** True while the graph renders on the device thread alone because its workers may not
        take the device thread's real-time scheduling. */
    bool isRenderingOnDeviceThreadOnly() const;

    /** Writes one line to the debug log when the graph has come to render on the device
        thread alone for that reason; nothing again until it renders with workers. Runs
        once a second from this object's timer. */
    void logRenderingAlone();

    /** The debug log's line for it. */
    static const char* const renderingAloneLogLine;

    /** True when the device took the size; false without a device. */
    bool setBufferSize (int samples);

    int getNumDeviceInputChannels() const;
    int getNumDeviceOutputChannels() const;
    juce::BigInteger getActiveInputChannels() const;
    juce::BigInteger getActiveOutputChannels() const;
    int getNumActiveInputChannels() const;
    int getNumActiveOutputChannels() const;

    /** The device channel of the n-th active channel; n itself when there is none. */
    int getActiveInputChannelNumber (int n) const;
    int getActiveOutputChannelNumber (int n) const;

    bool isInputChannelActive (int channel) const;
    bool isOutputChannelActive (int channel) const;

    /** Reopens the device with that channel switched; the last active channel of a
        direction cannot be switched off. Nothing without a device. An error text of
        the device goes to the debug log. */
    void setInputChannelActive (int channel, bool shouldBeActive);
    void setOutputChannelActive (int channel, bool shouldBeActive);

    //==============================================================================
    /** With fromActiveList, the display name of the channel-th active channel (empty
        past the end); otherwise the name of device channel channel: its label, else
        the device's own name for it, else "Input " (or "Output ") and its number. */
    juce::String getInputChannelName (int channel, bool fromActiveList);
    juce::String getOutputChannelName (int channel, bool fromActiveList);

    void setInputChannelLabel (int channel, const juce::String& label);
    void setOutputChannelLabel (int channel, const juce::String& label);

    /** The labels by device channel (empty = none). The options page edits them in
        place and then calls updateChannelNames(). */
    juce::StringArray& getInputLabels() noexcept                { return inputLabels; }
    juce::StringArray& getOutputLabels() noexcept               { return outputLabels; }

    /** The names of the active channels in ascending channel order: graph channel i of
        a device node is the i-th entry. */
    const juce::StringArray& getActiveInputNames() const noexcept   { return activeInputNames; }
    const juce::StringArray& getActiveOutputNames() const noexcept  { return activeOutputNames; }

    void updateChannelNames();

    /** The "AudioUserLabels" element. */
    void writeChannelLabelsXml (juce::XmlElement& parent) const;
    void readChannelLabelsXml (const juce::XmlElement& parent);

    /** "DefaultAudioLabels.xml" in the settings folder; a missing file changes nothing. */
    void saveDefaultChannelLabels() const;
    void loadDefaultChannelLabels();

    //==============================================================================
    /** The project's "AudioMidiHardware" element: device names, channel masks, the
        active channels' labels and the MIDI device set. */
    void saveHardwareState (juce::ValueTree tree) const;

    /** Keeps the current device (warning when the project was saved with another
        output device) and restores channel masks, labels and MIDI devices. */
    void loadHardwareState (const juce::ValueTree& tree);

    /** An "AudioChannels" file; the extension is always made "xml". Fails when the
        file cannot be written. */
    juce::Result exportChannelLabels (const juce::File& file) const;
    /** Reads such a file; a change message follows whether or not it could be read.
        A file that is no XML, or whose root is not "AudioChannels", changes nothing
        and fails. */
    juce::Result importChannelLabels (const juce::File& file);

    /** The "AudioDeviceState" element with the device manager's saved state. */
    void writeDeviceState (juce::XmlElement& parent) const;
    /** Fails when a stored hardware state names a channel outside the 64 a device side may
        have (or one that is not a whole number); loadHardwareState() then changes nothing. */
    static juce::Result checkHardwareState (const juce::ValueTree& tree);

    /** The same for every hardware state anywhere below the tree (a project). */
    static juce::Result checkAllHardwareStatesBelow (const juce::ValueTree& tree);

    /** Opens the device from it (64 channels each way at most, the default device on failure). */
    void readDeviceState (const juce::XmlElement& parent);

    /** A properties file of that name in the settings folder. */
    static std::unique_ptr<juce::PropertiesFile> openSettingsPropertiesFile (const juce::String& name);

    //==============================================================================
    // Transport, tempo and MIDI clock, forwarded to the graph player.

    double tapTempo();
    void rewind();
    bool isPlaying() const;
    void setPlaying (bool shouldPlay);

    /** Moves the clock follower to the MIDI input node with that id (the id is kept
        even when no such node exists). */
    void setMidiClockDevice (int id);
    int getMidiClockDevice() const;

    void resetTempoAndSync();
    void saveTempoAndSync (juce::ValueTree& tree) const;
    void loadTempoAndSync (const juce::ValueTree& tree);

    //==============================================================================
    bool nodeExists (int id) const;
    /** The node's processor name, or "Device Not Found". */
    juce::String getNodeName (int id) const;

protected:
    /** JUCE's types for this platform, then "Virtual", which works without a sound card. */
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;

private:
    void timerCallback() override       { logRenderingAlone(); }
    bool renderingAloneLogged = false;

    void setChannelActive (int channel, bool shouldBeActive, bool isInput);
    /** Gives the device the setup unless it has it already. */
    void applyDeviceSetup (const juce::AudioDeviceManager::AudioDeviceSetup& setup);
    int getActiveChannelNumber (const juce::BigInteger& mask, int n) const;
    juce::String getChannelName (int channel, bool fromActiveList, bool isInput);
    void setChannelLabel (juce::StringArray& labels, int channel, const juce::String& label);

    std::unique_ptr<GraphProcessor> graphProcessor;
    std::unique_ptr<Router> router;
    std::unique_ptr<MidiHandler> midiHandler;
    std::unique_ptr<ChainManager> chainManager;
    juce::StringArray inputLabels;
    juce::StringArray activeInputNames;
    juce::StringArray outputLabels;
    juce::StringArray activeOutputNames;

    juce::ListenerList<WarningListener> warningListeners;
    juce::Array<JackConnections::Connection> keptJackConnections;
    bool jackConnectionsKept = false;

    // Set by suspendAudio() and suspendProcessing() until resumeAudio(). A device restart
    // releases the graph, which clears the graph's own suspended flag; this one keeps
    // the graph silent until whoever suspended it resumes it.
    bool audioSuspended = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioCore)
};
