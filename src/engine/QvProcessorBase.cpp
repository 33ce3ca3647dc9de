/*
 * Holds the user-facing state of one processor and passes its changes on to listeners and hardware
 * controls. A setter first lets the value from before the show's run be kept, then writes the new
 * one, updates the kept copy and notifies. Controls enter through setParameterFromControl, which
 * takes the same steps but sends nothing back to the controls. The audio thread meets the message
 * thread in the atomic state: gains are stored as targets that the ramps catch up with, and note
 * releases are requests taken by the next MIDI stage.
 */
#include "engine/QvProcessorBase.h"
#include "engine/ProcessorSelection.h"
#include "engine/ShowRun.h"

namespace
{
    // A processor without an environment gets a null manager, so it can be built and used outside
    // a running engine.
    QvControllable::Manager* managerOf (ProcessorEnvironment* environment)
    {
        return environment != nullptr ? environment->getControllerManager() : nullptr;
    }

    // A gain parameter is the linear gain divided by 4: controls span gains 0 to 4.
    constexpr float gainToParameter = 0.25f;
    // Must stay the reciprocal of gainToParameter, or a control that sends back the value it was
    // shown would move the gain. A gain of 2 is shown as 0.5, and 0.5 * 4 gives 2 again.
    constexpr float parameterToGain = 4.0f;
}

juce::AudioProcessor::BusesProperties QvProcessorBase::getDefaultBuses()
{
    return BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                            .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

QvProcessorBase::QvProcessorBase (ProcessorEnvironment* env)
    : QvProcessorBase (env, getDefaultBuses())
{
}

// The bases are built before the members, so the manager is taken from the argument; the
// environment field has no value yet at that point.
QvProcessorBase::QvProcessorBase (ProcessorEnvironment* env, const BusesProperties& buses)
    : PlainAudioProcessor (buses),
      QvControllable (managerOf (env)),
      environment (env),
      midiProperties (std::make_unique<MidiProperties>())
{
}

QvProcessorBase::~QvProcessorBase()
{
    // Weak references to this processor turn null before any of its parts go away, so their
    // holders cannot reach a half-destroyed object.
    masterReference.clear();
    activeCue = nullptr;
    midiProperties.reset();

    // The controllable part removes the map entries under this id; a processor whose
    // id was never asked for must still clean up after itself.
    cachedControllableId = "Processor" + juce::String (getId());
}

template <typename Callback>
void QvProcessorBase::callListeners (Callback&& callback)
{
    // Last to first; a listener may remove listeners, and the walk then goes on from
    // the new last one.
    for (int i = listeners.size(); --i >= 0;)
    {
        // With four listeners the walk starts at index 3. If that call removes three of them, the
        // next index, 2, lies past the end and is pulled back to 0, the one that is left. An
        // emptied list gives -1 and ends the walk.
        if (i >= listeners.size())
        {
            i = listeners.size() - 1;

            if (i < 0)
                break;
        }

        callback (*listeners.getUnchecked (i));
    }
}

void QvProcessorBase::numChannelsChanged()
{
    sendChannelsChanged();
}

// Has to run before the setter writes, or the copy would already hold the show's value. Only the
// first change made by the run takes the copy; later ones find it present and leave it alone.
void QvProcessorBase::noteStateSetter()
{
    if (ShowRun::isActing() && userStateBeforeShow == nullptr)
        userStateBeforeShow = std::make_unique<UserState> (UserState { processingState, midiProperties->isMute() });
}

// Runs after the write and does nothing while the run itself is acting. Example: the run moves the
// mute and sets the input gain from 1 to 0.5, then the user sets the gain to 2. The kept copy now
// has gain 2 but still the mute from before the run.
void QvProcessorBase::keepUsersValue (StateField field)
{
    if (ShowRun::isActing() || userStateBeforeShow == nullptr)
        return;

    auto& user = *userStateBeforeShow;

    switch (field)
    {
        case StateField::enabled:       user.state.enabled = processingState.enabled.load(); break;
        case StateField::bypassed:      user.state.bypassed = processingState.bypassed.load(); break;
        case StateField::audioMute:     user.state.audioMute = processingState.audioMute.load(); break;
        case StateField::midiMute:      user.midiMute = midiProperties->isMute(); break;
        case StateField::isolate:       user.state.isolate = processingState.isolate.load(); break;
        case StateField::inputGain:     user.state.targetInputGain = processingState.targetInputGain.load(); break;
        case StateField::outputGain:    user.state.targetOutputGain = processingState.targetOutputGain.load(); break;
    }
}

// Listeners hear of the change before the controls do. The switches use sendBoolFeedback and so
// make no learn offer here, while the gain setters go through parameterChanged, which does.
void QvProcessorBase::stateSetterDone (int parameterId, bool value, bool notify)
{
    sendProcessorChanged();
    sendStateChanged();

    if (notify)
        sendBoolFeedback (parameterId, value);
}

void QvProcessorBase::setProcessingEnabled (bool shouldBeEnabled, bool notify)
{
    noteStateSetter();

    // Only a real switch fades: a recall that leaves it as it is must not dip the audio.
    if (processingState.enabled.load() != shouldBeEnabled)
        fadePending = true;

    // Written after the fade request, so the audio thread cannot see the new state ahead of its
    // request.
    processingState.enabled = shouldBeEnabled;
    keepUsersValue (StateField::enabled);
    stateSetterDone (enableProcessingId, shouldBeEnabled, notify);
}

// Unlike enable and audio mute, a bypass change requests no fade here.
void QvProcessorBase::setBypassed (bool shouldBeBypassed, bool notify)
{
    noteStateSetter();
    processingState.bypassed = shouldBeBypassed;
    keepUsersValue (StateField::bypassed);
    stateSetterDone (bypassProcessingId, shouldBeBypassed, notify);
}

void QvProcessorBase::setAudioMuted (bool shouldBeMuted, bool notify)
{
    noteStateSetter();
    // Same rule as for enabling: setting the mute to the value it already has requests no fade.
    if (processingState.audioMute.load() != shouldBeMuted)
        fadePending = true;

    processingState.audioMute = shouldBeMuted;
    keepUsersValue (StateField::audioMute);
    stateSetterDone (audioMuteId, shouldBeMuted, notify);
}

// The MIDI mute lives in the MIDI properties, not in ProcessingState, which is why UserState
// carries it as a separate field.
void QvProcessorBase::setMidiMuted (bool shouldBeMuted, bool notify)
{
    noteStateSetter();
    midiProperties->setMute (shouldBeMuted);
    keepUsersValue (StateField::midiMute);
    stateSetterDone (midiMuteId, shouldBeMuted, notify);
}

void QvProcessorBase::setIsolated (bool shouldBeIsolated, bool notify)
{
    noteStateSetter();
    processingState.isolate = shouldBeIsolated;
    keepUsersValue (StateField::isolate);
    stateSetterDone (isolateId, shouldBeIsolated, notify);
}

// Stores only the target, as given and without a range check; the audible gain follows when
// applyInputGainRamp next runs. Listeners get processorChanged but not stateChanged. With notify,
// a gain of 2 reaches the controls as 0.5.
void QvProcessorBase::setInputGain (float linearGain, bool notify)
{
    noteStateSetter();
    processingState.targetInputGain = linearGain;
    keepUsersValue (StateField::inputGain);
    sendProcessorChanged();

    if (notify)
        parameterChanged (inputGainId, linearGain * gainToParameter);
}

void QvProcessorBase::setOutputGain (float linearGain, bool notify)
{
    noteStateSetter();
    processingState.targetOutputGain = linearGain;
    keepUsersValue (StateField::outputGain);
    sendProcessorChanged();

    if (notify)
        parameterChanged (outputGainId, linearGain * gainToParameter);
}

bool QvProcessorBase::processIncomingMidi (juce::MidiBuffer& midi, juce::MidiBuffer& thruBuffer) noexcept
{
    if (! midi.isEmpty())
        setInputLevel (midiMeterChannel, 1.0f);

    auto& properties = getMidiProperties();
    // Works on the buffer in place, so the thru copy below holds what is left after mute and
    // filters.
    properties.processMidi (midi);

    // Taking the request also clears it, so one request releases the notes once. Channel 0
    // addresses all 16 channels of the keyboard state.
    if (properties.takeAllNotesOffRequest())
        properties.getKeyboardState().allNotesOff (0);

    // Read once, so the copy and the returned answer agree even if the setting changes during the
    // block.
    const auto thru = properties.isMidiThru();
    thruBuffer.clear();

    // A sample count of -1 copies the events from sample 0 to the end of the buffer, with no time
    // offset.
    if (thru)
        thruBuffer.addEvents (midi, 0, -1, 0);

    return thru;
}

void QvProcessorBase::applyInputGainRamp (juce::AudioBuffer<float>& buffer) noexcept
{
    // The target is read once and then becomes the current gain. If the message thread changes it
    // during the block, the next ramp starts where this one ended, without a jump. Going from 1 to
    // 0.5, this block slides down and the next one stays at 0.5.
    const float target = processingState.targetInputGain.load();
    buffer.applyGainRamp (0, buffer.getNumSamples(), processingState.currentInputGain.load(), target);
    processingState.currentInputGain = target;
}

void QvProcessorBase::applyOutputGainRamp (juce::AudioBuffer<float>& buffer) noexcept
{
    const float target = processingState.targetOutputGain.load();
    buffer.applyGainRamp (0, buffer.getNumSamples(), processingState.currentOutputGain.load(), target);
    processingState.currentOutputGain = target;
}

// Without notify just the name is stored: neither the listeners nor the subclass hook hear of it.
void QvProcessorBase::setName (const juce::String& newName, bool notify)
{
    name = newName;

    if (notify)
    {
        sendProcessorChanged();
        sendNameChanged();
        nameChanged();
    }
}

bool QvProcessorBase::isMidiChannelEnabled (int channel) const
{
    return midiProperties->isChannelEnabled (channel);
}

// The release is requested before the channel list changes, because a note held on a channel that
// is switched off might never get its note-off through the filter.
void QvProcessorBase::setMidiChannel (int channel, bool exclusive)
{
    midiProperties->requestAllNotesOff();
    midiProperties->setChannelEnabled (channel, exclusive, false);
    sendProcessorChanged();
}

void QvProcessorBase::setMidiChannels (const juce::Array<int>& channels)
{
    midiProperties->requestAllNotesOff();
    midiProperties->setChannels (channels);
}

juce::String QvProcessorBase::getMidiChannelText() const
{
    return midiProperties->getChannelText();
}

void QvProcessorBase::requestAllNotesOff() noexcept
{
    midiProperties->requestAllNotesOff();
}

// Releases whether or not a request was pending. Taking the request first keeps the next
// processIncomingMidi from releasing a second time.
void QvProcessorBase::flushAllNotesOff() noexcept
{
    midiProperties->takeAllNotesOffRequest();
    midiProperties->getKeyboardState().allNotesOff (0);
}

// Listeners are kept as plain pointers and not owned, so a listener has to remove itself before it
// is destroyed.
void QvProcessorBase::addProcessorListener (qvProcessorListener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void QvProcessorBase::removeProcessorListener (qvProcessorListener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void QvProcessorBase::sendProcessorChanged()
{
    callListeners ([this] (qvProcessorListener& l) { l.processorChanged (this); });
}

void QvProcessorBase::sendStructureChanged (int changeCode)
{
    callListeners ([this, changeCode] (qvProcessorListener& l) { l.structureChanged (this, changeCode); });
}

void QvProcessorBase::sendChannelsChanged()
{
    callListeners ([this] (qvProcessorListener& l) { l.channelsChanged (this); });
}

void QvProcessorBase::sendNameChanged()
{
    callListeners ([this] (qvProcessorListener& l) { l.nameChanged (this); });
}

void QvProcessorBase::sendStateChanged()
{
    callListeners ([this] (qvProcessorListener& l) { l.stateChanged (this); });
}

// Built anew on each call, so a changed id shows at once and the copy kept for the base destructor
// is refreshed. Id 7 gives "Processor7".
juce::String QvProcessorBase::getControllableId()
{
    cachedControllableId = "Processor" + juce::String (getId());
    return cachedControllableId;
}

// The group node carries id -1, which is a heading only: setParameterFromControl refuses it. The
// array order is the order of the child nodes.
void QvProcessorBase::fillParameterTree (juce::ValueTree& parent)
{
    auto group = createMapNode (this, processingStateGroup, "Processing State");

    const std::pair<int, const char*> parameters[] = {
        { selectId,           "Select" },
        { enableProcessingId, "Enable Processing" },
        { bypassProcessingId, "Bypass Processing" },
        { audioMuteId,        "Audio Mute" },
        { midiMuteId,         "Midi Mute" },
        { isolateId,          "Isolate" },
        { inputGainId,        "Input Gain" },
        { outputGainId,       "Output Gain" }
    };

    for (auto& [parameterId, parameterName] : parameters)
        group.appendChild (createMapNode (this, parameterId, parameterName), nullptr);

    parent.appendChild (group, nullptr);
}

// Gains are reported from the target, not from where the ramp stands, and divided by 4: unity gain
// reads 0.25. An unknown id gives -1, a value no switch returns.
float QvProcessorBase::getParameterValue (int parameterId)
{
    const auto asFloat = [] (bool b) { return b ? 1.0f : 0.0f; };

    switch (parameterId)
    {
        case enableProcessingId:  return asFloat (isProcessingEnabled());
        case bypassProcessingId:  return asFloat (isBypassed());
        case audioMuteId:         return asFloat (isAudioMuted());
        case midiMuteId:          return asFloat (isMidiMuted());
        case inputGainId:         return getInputGain() * gainToParameter;
        case outputGainId:        return getOutputGain() * gainToParameter;
        case isolateId:           return asFloat (isIsolated());
        case selectId:            return asFloat (isSelected());
        default:                  return -1.0f;
    }
}

bool QvProcessorBase::setParameterFromControl (int parameterId, float value, Mapping& transform)
{
    // In select mode the value is dropped but the id still counts as known. Select itself is let
    // through, or an unselected processor could not be selected from such a control.
    if (transform.isSelectMode() && ! isSelected() && parameterId != selectId)
        return true;

    switch (parameterId)
    {
        case enableProcessingId:  setProcessingEnabled (transform.mapToggle (value, isProcessingEnabled()), false); return true;
        case bypassProcessingId:  setBypassed (transform.mapToggle (value, isBypassed()), false); return true;
        case audioMuteId:         setAudioMuted (transform.mapToggle (value, isAudioMuted()), false); return true;
        case midiMuteId:          setMidiMuted (transform.mapToggle (value, isMidiMuted()), false); return true;
        case isolateId:           setIsolated (transform.mapToggle (value, isIsolated()), false); return true;

        case inputGainId:
            noteStateSetter();
            // The transform sees the current gain in control scale, and its result is scaled back.
            // With a gain of 2 it is handed 0.5; if it answers 0.75, the new target is 3. The
            // steps are those of setInputGain without the feedback, so the moving control gets no
            // echo.
            processingState.targetInputGain = transform.mapContinuous (value, getInputGain() * gainToParameter) * parameterToGain;
            keepUsersValue (StateField::inputGain);
            sendProcessorChanged();
            return true;

        case outputGainId:
            noteStateSetter();
            processingState.targetOutputGain = transform.mapContinuous (value, getOutputGain() * gainToParameter) * parameterToGain;
            keepUsersValue (StateField::outputGain);
            sendProcessorChanged();
            return true;

        // Selecting ignores both the value and the transform, so any message from the control
        // selects. Without a selection object nothing happens, yet the id still counts as known.
        case selectId:
            if (environment != nullptr)
                if (auto* selection = environment->getProcessorSelection())
                    selection->selectOnly (this);

            return true;

        default:
            return false;
    }
}

// The flag is set before the feedback goes out, so the select parameter is read with its new
// value.
void QvProcessorBase::setSelected (bool shouldBeSelected)
{
    selected = shouldBeSelected;
    sendAllFeedback();
}

// The link is weak, so a cue that has been destroyed reads as null and is not asked to stop.
// Setting the same cue again does not stop it either.
void QvProcessorBase::setActiveCue (ProcessorCue* cue)
{
    if (auto* previous = activeCue.get())
        if (previous != cue && cue != nullptr)
            previous->requestStop();

    activeCue = cue;
}
