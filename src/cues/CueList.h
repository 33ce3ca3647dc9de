#pragma once

#include "cues/CueGroup.h"
#include "engine/MidiListener.h"
#include "engine/MidiMessageFifo.h"

#include <atomic>
#include <unordered_map>
#include <vector>

/** The top-level group of one show's cues and the engine that runs them. It keeps the
    cues that are running, the next cue that GO fires and the current (last fired) cue;
    it listens to one MIDI input, fires the cues whose trigger matches, answers MIDI Show
    Control GO messages, and on every 50 ms tick of the cue-list manager advances its
    running cues.

    MIDI arrives on the input's own thread and only goes into the ring (dropped while
    "ArmedMidi" is on and the list is not armed); everything else runs on the message
    thread, in the tick. Triggers are matched through an index by message, so a tick
    costs about one look-up per waiting message whatever the number of triggers.
*/
class CueList  : public CueGroup,
                 public MidiListener
{
public:
    explicit CueList (DataModule* dataModule = nullptr);
    ~CueList() override;

    bool needsRepaint() override                        { return false; }
    void saveToTree (juce::ValueTree& tree) const override;
    void loadFromTree (const juce::ValueTree& tree, bool freshUid) override;
    bool isSubGroup() const override                    { return false; }
    CueList* asCueList() noexcept override              { return this; }

    /** True once after firing moved the next cue. */
    bool consumeNextCueChanged();

    /** MIDI input thread: queues the message for the next tick. */
    void handleIncomingMidiMessage (MidiInputDevice* source, const juce::MidiMessage& message) override;

    //==============================================================================
    /** One 50 ms step: matches the MIDI waiting when it begins (triggers, then MIDI Show
        Control; what arrives meanwhile is left for the next tick), then advances the
        running cues in firing order; a cue in its post-wait holds back the cues fired
        after it. */
    void tick (CueListManager* manager);

    /** Fires a cue of this list now (a cue of another tree is refused). With advance,
        firing the next cue moves the next cue on. */
    void fireCue (Cue* cue, bool advance);

    /** GO: fires the next cue, the first one when there is none. */
    void goNext();

    Cue* getNextCue() const noexcept                    { return nextCue.get(); }
    void setNextCue (Cue* cue);
    void selectFirstCueAsNext();
    bool stepNextDown();
    bool stepNextUp();
    /** Fires the cue above the one fired last and leaves that one the next cue. */
    void firePrevious();

    Cue* getCurrentCue() const noexcept                 { return currentCue.get(); }
    void setCurrentCue (Cue* cue);

    /** The cue after this one in firing order: into a group in "Step in to group" mode,
        over the other groups, out of a finished group; none at the end. */
    static Cue* findNextCueInTree (CueGroup* parent, Cue* cue, bool fromBelow);

    void setArmed (bool shouldBeArmed);
    bool isArmed() const noexcept                       { return armed.load(); }
    void setShowMode (bool shouldBeInShowMode);
    bool isShowMode() const noexcept                    { return showMode; }
    void setArmedMidiOnly (bool onlyWhenArmed);
    bool isArmedMidiOnly() const noexcept               { return armedMidi.load(); }

    void setListNumber (const juce::String& newNumber);
    const juce::String& getListNumber() const noexcept  { return listNumber; }

    /** Listens to the MIDI input with that id (0: none), leaving the one before. */
    void setMidiTriggerDevice (int deviceId);
    int getMidiTriggerDeviceId() const noexcept         { return midiTriggerDeviceId; }
    /** Leaves the current input; the id stays. Returns only when no message of that
        input is being delivered to this list any more. */
    void stopListeningToMidi();

    //==============================================================================
    void addTrigger (CueMidiTrigger* trigger);
    void removeTrigger (CueMidiTrigger* trigger);
    int getNumTriggers() const noexcept                 { return (int) triggers.size(); }
    bool hasTrigger (const CueMidiTrigger* trigger) const;
    /** A trigger's message changed: the index is rebuilt before the next match. */
    void triggersChanged() noexcept                     { triggerIndexStale = true; }

    void removeRunningCue (Cue* cue);
    int getNumRunningCues() const noexcept              { return (int) runningCues.size(); }
    Cue* getRunningCue (int index) const;

    /** Whether another cue's trigger already uses the message; then the alert
        "Duplicate Midi Trigger" is shown. Only warns. */
    bool warnIfTriggerUsed (Cue* cue, const juce::MidiMessage& message);

    /** Whether a trigger message and a received one are the same for the cue lists:
        the channels agree; controllers by number, and with matchControllerValue by
        value too; other 2- and 3-byte messages by status and first data byte, a note on
        of velocity 0 counting as a note off; system-exclusive messages byte for byte,
        the unlearned F0 F7 never. */
    static bool triggerMatches (const juce::MidiMessage& trigger, const juce::MidiMessage& incoming,
                                bool matchControllerValue);

    //==============================================================================
    juce::ValueTree getWindowState() const              { return windowState; }
    void setWindowState (const juce::ValueTree& state)  { windowState = state.createCopy(); }

    DataModule* getDataModule() const noexcept          { return dataModule; }

    /** A cue of this list (or the list) changed something a project stores. A new name
        of the list itself goes on to the cue-list manager's listeners, which show the
        lists by name and hear only the manager. */
    void cueEdited();

    /** The number of the tick being run, 0 between ticks. */
    juce::uint64 getCurrentTick() const noexcept        { return ticking ? tickNumber : 0; }

private:
    void matchTriggers (const juce::MidiMessage& message);
    void handleMidiShowControl (CueListManager& manager, const juce::MidiMessage& message);
    void rebuildTriggerIndex();
    Cue* firstCue() const                               { return getSubCue (0); }
    Cue* lastCue() const                                { return getSubCue (getNumSubCues() - 1); }
    MidiInputDevice* findMidiInput (int deviceId) const;

    MidiMessageFifo midiRing;
    std::vector<Cue*> runningCues;
    juce::WeakReference<Cue> nextCue, currentCue;
    DataModule* dataModule;
    juce::ValueTree windowState;
    juce::String nameTheManagerShows;
    std::vector<CueMidiTrigger*> triggers;
    int midiTriggerDeviceId = 0;
    juce::String listNumber;
    std::atomic<bool> armed { false };
    bool showMode = false;
    std::atomic<bool> armedMidi { false };
    bool ticking = false;
    bool nextCueChanged = false;
    juce::uint64 tickNumber = 0;

    // Triggers by the key of their message, each in trigger-list order.
    std::unordered_map<juce::uint64, std::vector<CueMidiTrigger*>> triggerIndex;
    bool triggerIndexStale = true;
    std::vector<juce::WeakReference<Cue>> matchedCues;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CueList)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CueList)
};
