#pragma once

#include "engine/ChannelView.h"
#include "engine/PluginContainerBase.h"
#include "engine/PluginSnapshotList.h"

#include <vector>

/** The processing node that carries one loaded VST or VST3 plug-in: a graph node of
    its own or a member of a signal chain.

    Around the plug-in it runs the processing state of every processor (enable,
    bypass, audio mute, input and output gain ramps, meters) and
    the MIDI properties (mute, channels, modifiers, key zone, filter, thru), keeps the
    plug-in's snapshot list, offers the plug-in's parameters to hardware controls, and
    writes its "Plugin" element.

    processBlock runs on the audio device thread or a graph worker (or inside its
    chain's processing); it reads the state without locking, takes the meter lock
    once per reported channel and allocates nothing beyond what the plug-in does.
    Everything else is message-thread work; parameter changes reported by the
    plug-in arrive on whatever thread the plug-in reports them from.

    No switch is heard as a step. The audio thread compares the state with what it
    played last and crosses over within one block: from the plug-in's output (wet) to
    its input (dry) when it is bypassed, or switched off in a chain, and back. A
    plug-in that reports latency cannot be lined up with its input, so there the old
    path fades out over one block and the new one in over the next; on the way back
    the plug-in first runs on the live input for as long as its latency, so that none
    of what it held from before is heard. Audio mute fades every channel the member
    writes (its own outputs, main and aux, and its chain's main outputs), or all of a
    graph node's, over one block, and leaves the rest, a side chain it only reads, as
    it came.
*/
class PluginContainer : public PluginContainerBase,
                        private juce::AsyncUpdater
{
public:
    /** The items of the plug-in's context menu. */
    enum MenuItemId
    {
        renamePluginItem = 1,
        removePluginItem = 2,
        insertAfterItem = 3,
        insertBeforeItem = 4,
        replacePluginItem = 5,
        duplicatePluginItem = 6
    };

    struct MenuItem
    {
        int id;
        juce::String text;
    };

    /** At most this many plug-in parameters are offered to hardware controls. */
    static constexpr int maxControllableParameters = 150;

    /** Takes ownership of a freshly created plug-in instance. The container is in no
        chain or graph yet, and its id is still 0. */
    PluginContainer (std::unique_ptr<juce::AudioPluginInstance> plugin, PluginEnvironment* environment);
    ~PluginContainer() override;

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    /** Also reserves the MIDI thru buffer and the copy of the input the switches cross
        over with, so that neither costs the audio thread an allocation. */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;

    /** The own display name, else the plug-in's descriptive name. */
    const juce::String getName() const override;
    /** getName(), after the chain's name and " - " for a chain member. */
    juce::String getFullName() const;
    /** Name, maker (cut to 10 characters) and, once a sample rate is known, latency. */
    juce::String getDescriptionText() const;

    juce::PluginDescription getPluginDescription() const;
    /** The framework's identifier string of the plug-in's description. */
    juce::String getPluginIdentifierString() const;
    int getPluginLatency() const;

    PluginManager* getPluginManager() const;

    /** The largest channel count from 1 to 9 that the plug-in's main bus on that side
        takes, counting up from 1; 0 when one channel is refused or there is no bus. */
    int getMaxSupportedChannels (bool isInput) const;
    /** Gives the main bus of that side n channels (0 to 9), the plug-in first. */
    void setMainBusChannels (int numChannels, bool isInput);
    /** Gives each main bus the largest count the plug-in takes, when that is more
        than it has. */
    void widenToMaxChannels();

    bool hasAudioInputs() override;
    bool hasAudioOutputs() override;
    bool canReceiveMidi() override;
    bool canSendMidi() override;

    // The context menu. The environment shows it; the items depend on whether the
    // plug-in is in a chain.
    juce::Array<MenuItem> getPluginMenuItems() const;
    void showPluginMenu (juce::Component* anchor);

    /** Fills the "Plugin" element the caller made: the four plug-in properties, then
        the processor settings and the plug-in's state with its snapshot list. */
    void saveToTree (juce::ValueTree& pluginElement);

    PluginSnapshotList& getSnapshotList() noexcept  { return *snapshotList; }

    bool hasBusWarning() const noexcept             { return busWarning; }
    void setBusWarning (bool shouldWarn) noexcept   { busWarning = shouldWarn; }

    /** True once a block has gone through processBlock; never reset. Any thread. */
    bool hasProcessedBlock() const noexcept         { return processedBlock.load(); }

    bool isWindowOpen() const noexcept              { return windowOpen; }
    void setWindowOpen (bool isOpen) noexcept       { windowOpen = isOpen; }

    /** (-1, -1) while none is stored. */
    juce::Point<int> getWindowPosition() const noexcept         { return windowPosition; }
    void setWindowPosition (juce::Point<int> position) noexcept { windowPosition = position; }

    /** What a recall within a PluginSnapshot::RepeatedRecallSkip last gave this plug-in;
        0 for nothing. Message thread. */
    juce::uint64 getLastRecallFingerprint (juce::uint32 skipScope) const noexcept
    {
        return recallSkipScope == skipScope ? lastRecallFingerprint : 0;
    }

    void setLastRecallFingerprint (juce::uint32 skipScope, juce::uint64 fingerprint) noexcept
    {
        recallSkipScope = skipScope;
        lastRecallFingerprint = fingerprint;
    }

    /** Moves whenever something may have moved the plug-in's stored state: an edit of a
        parameter the host may write, automatable or not (from the user, a controller, a
        snapshot recall, the plug-in's editor), a state or program set, and the plug-in's
        change messages that say more than that its parameter info or latency changed;
        but not what the show's own cues do to it (a recall, a fade), what the plug-in
        reports back at once while they do it, and the display updates and dirty marks it
        answers a program or state set with.
        Moves of the plug-in's meters and other outputs (parameters its format marks
        read-only) leave it alone. A plug-in may change its stored state without reporting
        anything (a file loaded in its own editor), so only its bytes tell for sure. The
        count moves on whatever thread the plug-in reports from; read it on the message
        thread. */
    juce::uint64 getStateChangeCount() const noexcept   { return stateChangeCount.load(); }

    /** For what hands the plug-in values past this container (a snapshot's recall or
        fade). What the show's own cues set (ShowRun) is no edit and is not counted: the
        stored state keeps what the user last left. Any thread; lock-free. */
    void noteStateChange() noexcept;

    /** False for the plug-in's outputs: the parameters its format marks read-only (VST3's
        read-only flag, as the plug-in gave it when it loaded; VST2 has none). Any thread. */
    bool isEditableParameter (int parameterIndex) const noexcept;

    /** Whether parameter index of the plug-in type (its identifier string) is an output
        of a plug-in of that type loaded in this program (see isEditableParameter): its
        values in a stored tree tell nothing of an edit. Any thread. */
    static bool isOutputParameterOf (const juce::String& pluginTypeId, int parameterIndex);

    // Each also counts as a state change. Message thread.
    void setCurrentProgram (int index) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void setCurrentProgramStateInformation (const void* data, int sizeInBytes) override;
    void setParameter (int index, float newValue) override;

    // As a hardware-control target: the processing state, then "Plugin Parameters".
    void fillParameterTree (juce::ValueTree& parent) override;
    juce::String getControllableTypeId() override;
    float getParameterValue (int parameterId) override;
    bool setParameterFromControl (int parameterId, float value, Mapping& transform) override;

    // The plug-in's notifications.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) override;

private:
    void handleAsyncUpdate() override;
    void pluginChanged();
    void adoptPluginLatency();
    void reportLevels (const juce::AudioBuffer<float>& buffer, int numChannels, bool input) noexcept;
    /** Audio thread: the plug-in runs on the buffer's first channels, as many as it has;
        the others stay as they came. */
    void processPluginOnItsChannels (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    /** Audio thread: mixes the plug-in's output in buffer with the input kept in dryBuffer,
        the share of the output going from one value to the other and the whole scaled by
        a second ramp. */
    void crossOver (juce::AudioBuffer<float>& buffer, int numChannels, float wetFrom, float wetTo,
                    float gainFrom, float gainTo) const noexcept;

    std::unique_ptr<PluginSnapshotList> snapshotList;
    std::atomic<juce::uint64> stateChangeCount { 0 };
    // Which parameters are outputs, by index. Set once, at construction.
    std::vector<bool> outputs;

    /** While one lives, and until the message loop has delivered what the plug-in posted
        meanwhile, the plug-in's change messages are its answer to a program or state set
        and count as no change of their own. Message thread. */
    struct PluginAnswersTheSet
    {
        explicit PluginAnswersTheSet (PluginContainer&);
        ~PluginAnswersTheSet();
        PluginContainer& container;
    };

    std::atomic<int> setsBeingAnswered { 0 };
    // The type's identifier and name, asked of the plug-in once: a hosted plug-in's
    // description is built anew at every request, and each pass over the show asks often.
    juce::String identifierString, descriptiveName;
    bool busWarning = false;
    std::atomic<bool> processedBlock { false };
    bool windowOpen = false;
    juce::Point<int> windowPosition { -1, -1 };
    juce::uint32 recallSkipScope = 0;
    juce::uint64 lastRecallFingerprint = 0;

    juce::MidiBuffer thruBuffer;   // audio thread only, reserved in prepareToPlay

    /** What the audio thread played last; only it reads and writes these, but for
        prepareToPlay, which starts them from the state. Between blocks every gain is
        either 0 or 1. */
    struct Played
    {
        bool wet = true;          // the plug-in's output, else its input
        float pathGain = 1.0f;    // 0 between the halves of a fade through silence
        float ownGain = 1.0f;     // 0 while muted (or a graph node switched off)
        int fedSamples = 0;       // live input the plug-in has taken since it last stood still
    };

    Played played;
    juce::AudioBuffer<float> dryBuffer;   // audio thread, sized in prepareToPlay
    int mutedChannels = 0;                // 0: every channel; set in prepareToPlay

    /** Message thread, in prepareToPlay: the view of a wider buffer's first channels that
        the plug-in is handed, for every block length up to the prepared one. */
    void preparePluginView (int blockSize);
    ChannelView pluginView;                       // audio thread, made in prepareToPlay

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginContainer)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginContainer)
};
