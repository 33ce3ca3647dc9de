#pragma once

#include "engine/MeterSource.h"
#include "engine/MidiProperties.h"
#include "engine/PlainAudioProcessor.h"
#include "engine/ProcessingState.h"
#include "engine/ProcessorCue.h"
#include "engine/ProcessorEnvironment.h"
#include "engine/QvControllable.h"
#include "engine/qvProcessorListener.h"

/** The common base of every processor the user sees as one unit: signal chains,
    plug-in containers and the audio-cue engine.

    It adds an id and a name, the processing state (enable, bypass, audio mute,
    isolate, input and output gain), the MIDI properties, synchronous listeners, the
    controllable parameters 0x3000 to 0x3007, level meters, a colour, the selected
    flag and a weak link to the cue acting on it. It does not process audio itself:
    subclasses read the state in processBlock and call the gain ramps and the MIDI
    properties' processMidi.

    Setters, listeners and controls belong to the message thread. The audio thread
    reads the state (atomics), runs the gain ramps, and takes the fade request.
*/
class QvProcessorBase : public PlainAudioProcessor,
                        public QvControllable,
                        public MeterSource
{
public:
    using MidiProperties = ::MidiProperties;
    using MidiKeyZone = ::MidiKeyZone;

    enum ParameterId
    {
        processingStateGroup = -1,
        enableProcessingId = 0x3000,
        bypassProcessingId = 0x3001,
        audioMuteId = 0x3002,
        midiMuteId = 0x3003,
        inputGainId = 0x3004,
        outputGainId = 0x3005,
        isolateId = 0x3006,
        selectId = 0x3007
    };

    /** One stereo input bus "Input" and one stereo output bus "Output". */
    explicit QvProcessorBase (ProcessorEnvironment* environment);
    QvProcessorBase (ProcessorEnvironment* environment, const BusesProperties& buses);
    ~QvProcessorBase() override;

    virtual bool hasAudioInputs() = 0;
    virtual bool hasAudioOutputs() = 0;
    virtual bool canReceiveMidi() = 0;
    virtual bool canSendMidi() = 0;

    /** Called after a notified rename. */
    virtual void nameChanged() {}

    const juce::String getName() const override     { return name; }
    void numChannelsChanged() override;

    ProcessorEnvironment* getEnvironment() const noexcept  { return environment; }

    juce::uint32 getId() const noexcept             { return id.load(); }
    void setId (juce::uint32 newId) noexcept        { id = newId; }

    juce::Colour getColour() const noexcept         { return colour; }
    void setColour (juce::Colour newColour) noexcept { colour = newColour; }

    const ProcessingState& getProcessingState() const noexcept  { return processingState; }
    MidiProperties& getMidiProperties() noexcept    { return *midiProperties; }
    const MidiProperties& getMidiProperties() const noexcept { return *midiProperties; }

    // State setters. With notify the controls assigned to the parameter are told;
    // recalls and controls pass false, so that nothing is echoed back.
    void setProcessingEnabled (bool shouldBeEnabled, bool notify);
    void setBypassed (bool shouldBeBypassed, bool notify);
    void setAudioMuted (bool shouldBeMuted, bool notify);
    void setMidiMuted (bool shouldBeMuted, bool notify);
    void setIsolated (bool shouldBeIsolated, bool notify);
    void setInputGain (float linearGain, bool notify);
    void setOutputGain (float linearGain, bool notify);

    /** What the user last set of the switches and gains (and the MIDI mute), each field
        kept from the first time the show's own cues (ShowRun) moved one of them; a field
        the user sets again takes the user's new value. Null while the run moved none. The stored tree shows these, so that a
        show that only ran is not changed. Message thread. */
    struct UserState
    {
        ProcessingState state;
        bool midiMute = false;
    };

    const UserState* getUserStateBeforeShow() const noexcept    { return userStateBeforeShow.get(); }

    bool isProcessingEnabled() const noexcept       { return processingState.enabled.load(); }
    bool isBypassed() const noexcept                { return processingState.bypassed.load(); }
    bool isAudioMuted() const noexcept              { return processingState.audioMute.load(); }
    bool isMidiMuted() const noexcept               { return midiProperties->isMute(); }
    bool isIsolated() const noexcept                { return processingState.isolate.load(); }
    float getInputGain() const noexcept             { return processingState.targetInputGain.load(); }
    float getOutputGain() const noexcept            { return processingState.targetOutputGain.load(); }

    /** The one-block fade request, armed by enable and audio-mute changes. */
    bool isFadePending() const noexcept             { return fadePending.load(); }
    void clearFadePending() noexcept                { fadePending = false; }

    /** Audio thread: ramps the whole block from the current to the target gain over
        its length, then makes the target current. Locks and allocates nothing. */
    void applyInputGainRamp (juce::AudioBuffer<float>& buffer) noexcept;
    void applyOutputGainRamp (juce::AudioBuffer<float>& buffer) noexcept;

    /** Audio thread: the MIDI stage every processing node runs first. Lights the MIDI
        meter on any input (before mute and filters act), runs the MIDI properties,
        releases held notes when asked, and copies the result into thruBuffer when thru
        is on (thruBuffer is cleared either way; reserve it beforehand). Returns whether
        thru is on. Locks nothing; allocates only if thruBuffer lacks room. */
    bool processIncomingMidi (juce::MidiBuffer& midi, juce::MidiBuffer& thruBuffer) noexcept;

    /** The meter channel that shows MIDI activity. */
    static constexpr int midiMeterChannel = 4096;

    /** With notify: processorChanged and nameChanged on every listener, then the own
        nameChanged(). */
    void setName (const juce::String& newName, bool notify);

    // MIDI channels and held notes, acting on the MIDI properties.
    bool isMidiChannelEnabled (int channel) const;
    /** Requests an all-notes-off, edits the list (99 = all) and tells the listeners. */
    void setMidiChannel (int channel, bool exclusive);
    /** Requests an all-notes-off and replaces the list; no listener call. */
    void setMidiChannels (const juce::Array<int>& channels);
    juce::String getMidiChannelText() const;
    void requestAllNotesOff() noexcept;
    /** Audio thread: clears the request and releases every held note. */
    void flushAllNotesOff() noexcept;

    /** Ignores null and listeners already present. */
    void addProcessorListener (qvProcessorListener* listener);
    void removeProcessorListener (qvProcessorListener* listener);
    int getNumProcessorListeners() const noexcept   { return listeners.size(); }

    void sendProcessorChanged();
    void sendStructureChanged (int changeCode);
    void sendChannelsChanged();
    void sendNameChanged();
    void sendStateChanged();

    // As a controllable target.
    juce::String getControllableId() override;
    void fillParameterTree (juce::ValueTree& parent) override;
    float getParameterValue (int parameterId) override;
    bool setParameterFromControl (int parameterId, float value, Mapping& transform) override;

    /** Stores the flag and has the active controller map show this processor's values
        on the controls assigned to it. Called by the plug-in selection. */
    void setSelected (bool shouldBeSelected);
    bool isSelected() const noexcept                { return selected; }

    /** A different live cue loses control (it is asked to stop) when a new one takes
        over; nullptr just clears the link. */
    void setActiveCue (ProcessorCue* cue);
    /** The name the cue subsystems use for the same operation. */
    void setActiveSnapshot (ProcessorCue* cue)      { setActiveCue (cue); }
    ProcessorCue* getActiveCue() const noexcept     { return activeCue.get(); }

private:
    static BusesProperties getDefaultBuses();

    template <typename Callback>
    void callListeners (Callback&& callback);

    void stateSetterDone (int parameterId, bool value, bool notify);
    enum class StateField { enabled, bypassed, audioMute, midiMute, isolate, inputGain, outputGain };

    /** Before each setter: keeps the user's state when the show's run moves it first. */
    void noteStateSetter();

    /** After each setter: a value the user set is the user's from now on, while what the
        show's run moved of the other fields stays kept. */
    void keepUsersValue (StateField field);

    std::unique_ptr<UserState> userStateBeforeShow;

    ProcessorEnvironment* environment;
    std::unique_ptr<MidiProperties> midiProperties;
    std::atomic<juce::uint32> id { 0 };
    ProcessingState processingState;
    juce::String name;
    juce::Array<qvProcessorListener*> listeners;
    juce::WeakReference<ProcessorCue> activeCue;
    std::atomic<bool> fadePending { false };
    juce::Colour colour { 0x00000000 };
    bool selected = false;

    juce::WeakReference<QvProcessorBase>::Master masterReference;
    friend class juce::WeakReference<QvProcessorBase>;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QvProcessorBase)
};
