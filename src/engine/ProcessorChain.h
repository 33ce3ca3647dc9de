#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/ChainSettingsValues.h"
#include "engine/PluginContainerBase.h"
#include "engine/QvProcessorBase.h"

class PluginContainer;
class PluginLifecycle;
class Router;
class UserPrompts;

/** A signal chain: one node of the processing graph that runs an ordered list of
    processors (plug-in containers) in series inside its own processBlock. Around the
    members it adds what every processor has (gains, meters, MIDI properties, enable,
    bypass, mute) plus a bus layout with an optional "Side Chain" input and auxiliary
    output, latency reporting and a compensation delay line.

    processBlock runs on whichever audio thread the graph gives the node. It only
    tries listLock and then removalLock; when either is busy, or while the layout is
    being changed, the block is silent and its MIDI passes on untouched. It works in
    a buffer made on the message thread (prepare, insert, layout), so a block costs
    no allocation. Everything else runs on the message thread.

    The chain's own mute and switching off fade its outputs over one block (switched
    off, it plays that block as before); switched on or unmuted, it stays silent until
    its late members have taken their latency of live input, then fades in; a plug-in member switched off or on is still
    called, and crosses over between its output and its input itself. The chain's bypass
    crosses over within one block between what its members give and its own input. When
    the members are late (they report latency), the two cannot be lined up: the old path
    fades out over one block and the new one in over the next, and on the way back the
    members first take the live input for as long as their latency while the input goes
    on, so that what they held from before the bypass is not heard.
*/
class ProcessorChain : public QvProcessorBase,
                       public qvProcessorListener,
                       public PluginContainerBase::ParentChain
{
public:
    /** Who aligns the chains of one ADC group (the chain manager). */
    class DelayGroups
    {
    public:
        virtual ~DelayGroups() = default;
        virtual void updateAdcGroupDelay (int group) = 0;
    };

    /** The compensation delay: while it is in use, a ring for each channel that leaves the
        chain, holding the whole second that the longest delay reaches and a block; none
        while it is not. A change of the delay only moves the read position, so what the
        ring holds plays on: a longer delay replays audio the ring already has, a shorter one
        skips some, and neither is ever heard as silence once the ring has run for the
        delay (a ring that has just come into use starts silent). The message thread makes a new ring when
        the delay comes into use or the channel count or the rate changes, never for a
        change of the delay; it builds it without the audio lock and swaps it in under it.
    */
    struct DelayLine
    {
        /** lock: the one the audio thread holds around process(). */
        explicit DelayLine (const juce::CriticalSection& lock);

        /** Message thread; best called without the lock held. */
        void setup (int newSampleRate, int newDelaySamples, float newMaxSeconds);
        void setNumChannels (int newNumChannels);
        /** Builds the ring (in use) or frees it (not). */
        void setInUse (bool shouldBeInUse);
        /** Message thread. Limited to 0 .. getLength(); the ring stays as it is. */
        void setDelaySamples (int newDelaySamples);

        int getDelaySamples() const noexcept        { return delaySamples.load(); }
        /** The longest delay allowed, in samples. */
        int getLength() const noexcept              { return length; }
        int getNumChannels() const noexcept         { return numChannels; }
        int getSampleRate() const noexcept          { return sampleRate; }
        bool isInUse() const noexcept               { return inUse; }
        /** Samples per channel the ring holds now; 0 while not in use. */
        int getRingSamples() const noexcept         { return ring.getNumSamples(); }
        const float* getRingData() const noexcept   { return ring.getNumChannels() > 0 ? ring.getReadPointer (0) : nullptr; }
        /** Samples per channel of a ring in use: a second and a block, rounded up. */
        int ringSamplesFor() const noexcept;

        /** Audio thread. The write comes before the read, so delay 0 passes through;
            without a ring the audio passes undelayed. */
        void process (juce::AudioBuffer<float>& buffer) noexcept;

    private:
        void rebuild (int newNumChannels, int newRingSamples, bool keepAudio);

        const juce::CriticalSection& audioLock;
        juce::AudioBuffer<float> ring;
        int sampleRate = 44100;
        float maxSeconds = 1.0f;
        int numChannels = 1;
        int writePos = 0;
        int length = 0;
        std::atomic<int> delaySamples { 0 };   // written by the message thread, read per block
        bool inUse = false;
    };

    enum DelayMode
    {
        noDelay = 0,
        adcGroupDelay = 1,
        manualDelay = 2
    };

    /** Draws an id no node of the router has (the router may be null). Nothing is
        prepared here; the rate and block size are only stored. */
    ProcessorChain (ProcessorEnvironment* environment, Router* router, double sampleRate, int blockSize);

    /** Deletes the members, last first. */
    ~ProcessorChain() override;

    //==============================================================================
    const juce::String getName() const override     { return QvProcessorBase::getName(); }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    /** Hands the play head to every member too: the graph sets it after prepareToPlay(),
        so members added before the first prepare would otherwise never get it. */
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    bool canAddBus (bool) const override            { return true; }
    bool canRemoveBus (bool) const override         { return true; }
    bool acceptsMidi() const override               { return true; }
    bool producesMidi() const override              { return true; }
    // No programs, and no processor state: a chain is saved through its tree.
    int getNumPrograms() override                   { return 0; }

    bool hasAudioInputs() override                  { return true; }
    bool hasAudioOutputs() override                 { return true; }
    bool canReceiveMidi() override                  { return true; }
    bool canSendMidi() override                     { return true; }

    /** Member names shown to the user contain the chain's name. */
    void nameChanged() override;

    juce::String getControllableTypeId() override   { return "ProcessorChain"; }
    /** The chain itself, else the first member that knows the id. */
    QvControllable* findControllable (const juce::String& controllableId) override;

    //==============================================================================
    // As listener of the members.
    void processorChanged (QvProcessorBase*) override {}
    void stateChanged (QvProcessorBase*) override;

    // What a member asks of its chain.
    int getMainOutputChannels() const override      { return getBusCount (false) > 0 ? getChannelCountOfBus (false, 0) : 0; }
    int getWorkChannels() const override            { return channelsNeeded(); }

    //==============================================================================
    /** Takes ownership; index -1 (or past the end) appends. A processor that is
        already a member is left alone. */
    void insertProcessor (std::unique_ptr<QvProcessorBase> processor, int index);
    /** Moves a member; -1 or an index past the end means the last place. With copy
        the member stays and a duplicate from the plug-in lifecycle is inserted at
        the index instead. */
    void moveProcessor (int newIndex, QvProcessorBase* processor, bool copy = false);
    /** Hands a member to another chain, which takes it in at the index; with copy the
        target gets a duplicate and the member stays here. The duplicate is loaded
        before any lock is taken; the insertion holds this chain's list lock, then the
        target's. */
    void moveProcessorToChain (QvProcessorBase* processor, ProcessorChain& target, int index, bool copy = false);
    /** Takes the member out under removalLock and deletes it. */
    void removeProcessor (QvProcessorBase* processor);
    /** Hands every member to the plug-in lifecycle to be removed without asking (it
        tells its listeners); members it does not take are removed here. */
    void removeAllProcessors();

    /** The plug-in chooser at the anchor; the chosen plug-in is loaded for this chain
        and inserted at the index (-1: after the last member). Nothing when the user
        picks nothing or the load fails. */
    void insertNewPlugin (int index, juce::Component* anchor);

    int indexOfProcessor (const QvProcessorBase* processor) const;
    QvProcessorBase* getProcessor (int index) const;
    int getNumProcessors() const;
    QvProcessorBase* getProcessorById (juce::uint32 processorId) const;

    /** Buses, graph node and members to the layout. Silent while it runs; a member
        that cannot take the layout keeps its own and gets the bus warning. */
    void applyChannelLayout (const BusesLayout& layout);
    void updateDelayChannels();

    void applySettings (const ChainSettingsValues& values, bool notify, bool onlyChanged);
    void storeSettings (ChainSettingsValues& values) const;

    //==============================================================================
    // Latency and delay compensation.
    void updateLatency() override;
    void setDelayMode (int newMode);
    void setAdcGroup (int newGroup);
    void setManualDelayMs (float milliseconds);
    void setDelayActive (bool shouldBeActive);
    /** Used by the group alignment; only acts in ADC group mode. */
    void setGroupDelay (int delaySamples);
    float getLatencyMs() const;
    void refreshLatency();
    void requestGroupUpdate();
    void setCompensationDelay (int delaySamples);

    /** Aligns the chains in ADC group mode whose group is the one given: each is
        delayed up to the latency of the group's slowest member. */
    static void alignAdcGroup (const juce::Array<ProcessorChain*>& chains, int group);

    int getDelayMode() const noexcept               { return delayMode; }
    int getAdcGroup() const noexcept                { return adcGroup; }
    float getManualDelayMs() const noexcept         { return manualDelayMs; }
    int getPluginLatency() const noexcept           { return pluginLatency; }
    bool isDelayActive() const noexcept             { return delayActive.load(); }
    int getDelaySamples() const noexcept            { return delayLine.getDelaySamples(); }
    const DelayLine& getDelayLine() const noexcept  { return delayLine; }
    int getMaxChannels() const noexcept             { return maxChannels; }
    int getViewOrder() const noexcept               { return viewOrder; }
    void setViewOrder (int newOrder) noexcept       { viewOrder = newOrder; }
    bool isReady() const noexcept                   { return ready.load(); }

    void setDelayGroups (DelayGroups* groups) noexcept { delayGroups = groups; }

    //==============================================================================
    // The chain tree and the chain file.

    /** Fills the element the caller made: "ChainSettings", "ChainViewOrder" and
        "ChainPlugins" with one "Plugin" per member. */
    void saveToTree (juce::ValueTree& element);

    /** Settings and members from a chain tree; the members are recreated through the
        plug-in lifecycle and put first, in stored order. With restore the
        stored view order, name, isolate state and member ids are taken too (a
        project load), without it they are not (a duplicate, a chain file). A chain
        that is a graph node keeps its node id. */
    void loadFromTree (const juce::ValueTree& element, bool restore);

    /** The processor id stored in the tree's "ChainSettings", else 0. */
    static juce::uint32 readStoredId (const juce::ValueTree& element);

    /** Asks for a "*.chain" file in the home folder and writes the chain into it. */
    void saveToFile();
    /** Asks for a "*.chain" file in the home folder and loads it into this chain. */
    void loadFromFile();

    /** Writes the chain file through a temporary file, so that a failed write leaves
        the old file alone; a failure is shown as a warning. True when written. */
    bool saveToFile (const juce::File& file);
    /** Replaces settings and members by the file's. A file that cannot be read, is no
        XML or has another root than "CorvaneChain" is refused with a warning, and the
        chain is left as it was: the new members are loaded before the old ones go.
        True when loaded. Members whose plug-in this system lacks are left out at first
        (a show may be running); the questions about them then come one after the other
        without waiting, and a replacement picked takes the missing member's place,
        provided the chain still holds what this load put in it. */
    bool loadFromFile (const juce::File& file);

    /** Where the file choosers and warnings go; may be none (then nothing is asked). */
    void setUserPrompts (UserPrompts* prompts) noexcept         { userPrompts = prompts; }

    /** Who loads, duplicates and removes the member plug-ins; may be none. */
    void setPluginLifecycle (PluginLifecycle* lifecycle) noexcept { pluginLifecycle = lifecycle; }
    PluginLifecycle* getPluginLifecycle() const noexcept          { return pluginLifecycle; }

    /** Isolates (or not) every member, then the chain. */
    void setIsolatedAll (bool shouldBeIsolated);

    /** Guards the member list, the buses and the delay line. Re-entrant; the audio
        thread only tries it. */
    juce::CriticalSection& getListLock() noexcept    { return listLock; }
    /** Held while a member is taken out and deleted. Re-entrant; the audio thread
        only tries it. */
    juce::CriticalSection& getRemovalLock() noexcept { return removalLock; }

protected:
    /** The framework's answer; an added input bus is named "Side Chain". */
    bool canApplyBusCountChange (bool isInput, bool isAddingBuses, BusProperties& outNewBusProperties) override;

private:
    /** The channels the chain's node carries: its own inputs and outputs. */
    int ownChannels() const noexcept;
    int channelsNeeded() const noexcept;
    /** Message thread, under listLock: the work buffer and thru buffer fit. */
    void prepareWorkBuffers();
    void setReportedLatency (int samples);
    void giveLayoutTo (QvProcessorBase& member, const BusesLayout& layout, bool setWarning);
    void reportLevels (const juce::AudioBuffer<float>& buffer, int numChannels, float factor, bool input) noexcept;
    /** Audio thread: the latency of the members that run, those enabled and not bypassed. */
    int latencyOfMembers() const noexcept;
    /** Audio thread: mixes the members' output in the work buffer with the input kept in
        dryBuffer, the members' share going from one value to the other and the whole
        scaled by a second ramp. */
    void crossOver (int numChannels, int numSamples, float wetFrom, float wetTo, float gainFrom, float gainTo) noexcept;
    /** Message thread, under listLock: what is played from the next block on is the state
        as it is now. */
    void startPlayedFromState() noexcept;

    /** A member left out of a load because its plug-in is missing: asked about later. */
    struct MissingMember
    {
        juce::ValueTree element;
        int membersBefore = 0;      // loaded members ahead of it in the stored order
    };

    /** With missing given, members whose plug-in is missing are put there instead of
        being asked about now. */
    std::vector<std::unique_ptr<PluginContainer>> restoreMembers (const juce::ValueTree& element, bool restore,
                                                                  std::vector<MissingMember>* missing = nullptr);
    /** Asks about the missing members from next on, one after the other; placed counts
        the replacements already taken in. */
    void replaceMissingMembers (std::shared_ptr<const std::vector<MissingMember>> missing, size_t next, int placed);
    void applyStoredSettings (const juce::ValueTree& element, bool restore);
    void appendMembers (std::vector<std::unique_ptr<PluginContainer>> members);
    void warn (const juce::String& title, const juce::String& message);

    juce::OwnedArray<QvProcessorBase> processors;
    juce::CriticalSection listLock;
    juce::CriticalSection removalLock;
    std::atomic<bool> ready { false };
    DelayLine delayLine { listLock };
    int maxChannels = 1;
    int delayMode = noDelay;
    std::atomic<bool> delayActive { false };
    int adcGroup = 0;
    float manualDelayMs = 0.0f;
    int pluginLatency = 0;
    int viewOrder = 0;
    juce::uint32 memberListChanges = 0;     // loads of members, and clears of them all

    DelayGroups* delayGroups = nullptr;
    PluginLifecycle* pluginLifecycle = nullptr;
    UserPrompts* userPrompts = nullptr;
    Router* router = nullptr;

    juce::AudioBuffer<float> workBuffer;   // audio thread, sized on the message thread

    /** How the audio thread last played the chain's own switches: the gain of its outputs
        (0 while muted or switched off) and the state it played them with, so that a chain
        switched off fades out what it played before; and the path its bypass played.
        Audio thread only, but for prepareToPlay, which starts it from the state. Between
        blocks every gain is either 0 or 1. */
    struct Played
    {
        float outputGain = 1.0f;
        bool enabled = true;
        bool bypassed = false;
        bool wet = true;          // what the members give, else the chain's input
        float pathGain = 1.0f;    // 0 between the halves of a fade through silence
        int fedSamples = 0;       // live input the members have taken since they last stood still
    };

    Played played;
    juce::AudioBuffer<float> dryBuffer;    // audio thread, sized on the message thread
    juce::MidiBuffer thruBuffer;           // audio thread, reserved on the message thread
    int preparedBlockSize = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ProcessorChain)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorChain)
};
