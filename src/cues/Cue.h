#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include "engine/ProcessorCue.h"

#include <memory>
#include <optional>

class Cue;
class CueGroup;
class CueList;
class CueListManager;
class DataModule;

//==============================================================================
/** The MIDI message that fires a cue, owned by that cue. While it is active it is
    entered in the trigger list of the cue's list, which the list's tick matches
    incoming MIDI against. Message thread.
*/
class CueMidiTrigger
{
public:
    explicit CueMidiTrigger (Cue& owner);

    /** On: joins the trigger list of the cue's list, when the cue is in one. Off:
        leaves it. Nothing when the cue is gone. */
    void setActive (bool shouldBeActive);
    bool isActive() const noexcept                      { return active; }

    /** The learned message; by default the empty system-exclusive message F0 F7. */
    const juce::MidiMessage& getMessage() const noexcept { return triggerMessage; }

    /** Stores the message (time stamp 0) and tells the cue's list, which matches by it;
        the cue sends its change message and the project counts as changed. */
    void setMessage (const juce::MidiMessage& message);

    Cue* getCue() const noexcept                        { return cue.get(); }
    juce::uint32 getCueId() const noexcept              { return cueId; }

    /** Appends "active", "cueId" and "triggerMessage" to the tree. */
    void saveToTree (juce::ValueTree& tree) const;

    /** Reads the three back and then switches the trigger on or off by "active". A
        tree whose "triggerMessage" holds no memory block changes nothing; a block of
        fewer than 2 bytes gives the default message. */
    void loadFromTree (const juce::ValueTree& tree);

private:
    juce::WeakReference<Cue> cue;
    juce::uint32 cueId = 0;
    bool active = false;
    juce::MidiMessage triggerMessage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CueMidiTrigger)
};

//==============================================================================
/** The base of everything a cue list holds: every cue kind, every group and the list
    itself. It carries the cue's identity (uid, number, name, kind), its waits and fade
    time, its MIDI trigger, its place in the tree and the run state that the list's
    50 ms tick advances: pre-wait, action, post-wait.

    Kinds override the virtual operations; their setters end with edited(), so views
    refresh and the project counts as changed. Processors keep a weak reference to the
    cue that drives them and ask it to stop when another takes over.

    Message thread only, like all cue objects.
*/
class Cue  : public juce::ChangeBroadcaster,
             public ProcessorCue
{
public:
    static constexpr int plainTypeId = 0;
    static constexpr int groupTypeId = 16;
    static constexpr juce::int64 tickMilliseconds = 50;

    explicit Cue (int typeId = plainTypeId);
    ~Cue() override;

    //==============================================================================
    virtual bool hasDuration() const                    { return false; }
    virtual juce::int64 getDuration() const             { return 0; }
    virtual bool usesFadeTime() const                   { return hasDuration(); }
    virtual bool isRunning() const                      { return active && started; }

    /** True while the cue is the next cue; otherwise true once after each change
        that asks for a repaint (consuming the request). */
    virtual bool needsRepaint();
    virtual bool isNextCue() const                      { return isNext; }

    /** Run time of the action against its duration, 0 outside (0, duration). */
    virtual float getProgress() const;

    virtual bool isGroup() const                        { return false; }
    /** This cue as a list; none for every other cue. */
    virtual CueList* asCueList() noexcept               { return nullptr; }
    virtual int getNumSubCues() const                   { return 0; }
    virtual bool acceptsCueDrops() const                { return false; }

    /** A copy with every stored property and a new uid, not placed in any group. */
    virtual std::unique_ptr<Cue> clone() const;

    /** Writes the common properties and the "MidiTrigger" child into the tree. */
    virtual void saveToTree (juce::ValueTree& tree) const;

    /** Reads them back; with freshUid the stored uid is ignored and a new one drawn.
        Sends no change message. */
    virtual void loadFromTree (const juce::ValueTree& tree, bool freshUid);

    /** Resets the run state and makes the cue active; the list calls it when it fires
        the cue. */
    virtual void prepareToFire (DataModule* dataModule);

    /** Once per firing, when the pre-wait has passed. */
    virtual void onFire (DataModule* dataModule)        { juce::ignoreUnused (dataModule); }

    /** One tick of the action; true when it is done. The plain cue has none. */
    virtual bool runStep (CueListManager* manager, DataModule* dataModule);

    virtual void setDefaultName();
    virtual void resetRunState();

    //==============================================================================
    juce::uint32 getUid() const noexcept                { return uid; }
    int getTypeId() const noexcept                      { return typeId; }

    const juce::String& getNumber() const noexcept      { return number; }
    void setNumber (const juce::String& newNumber);
    const juce::String& getName() const noexcept        { return name; }
    void setName (const juce::String& newName);
    const juce::String& getDefaultName() const noexcept { return defaultName; }
    /** The name, or the kind's default name when the name is empty. */
    juce::String getDisplayName() const;

    juce::int64 getPreWait() const noexcept             { return preWait; }
    void setPreWait (juce::int64 milliseconds);
    juce::int64 getPostWait() const noexcept            { return postWait; }
    void setPostWait (juce::int64 milliseconds);
    juce::int64 getFadeTime() const noexcept            { return fadeTime; }

    juce::int64 getPreWaitElapsed() const noexcept      { return preWaitElapsed; }
    juce::int64 getPostWaitElapsed() const noexcept     { return postWaitElapsed; }
    juce::int64 getRunElapsed() const noexcept          { return runElapsed; }

    CueGroup* getParent() const noexcept                { return parent; }
    bool hasParent() const noexcept                     { return parent != nullptr; }
    /** The list at the top of the parent chain; none for a list itself and for a cue
        not placed in a list. */
    CueList* getRootCueList() const;
    /** The list whose tree holds this cue: the root list, or the cue itself when it is
        a list. */
    CueList* getListOfTree() const;

    bool isActive() const noexcept                      { return active; }
    bool isStarted() const noexcept                     { return started; }
    bool isActionDone() const noexcept                  { return actionDone; }
    bool isStopRequested() const noexcept               { return stopRequested; }
    bool isCurrentCue() const noexcept                  { return isCurrent; }

    /** The cue has run its action and its post-wait is still counting. A cue that has
        not started, or whose pre-wait or action still runs, is not in its post-wait. */
    bool isInPostWait() const noexcept;

    float getPreWaitProgress() const noexcept;
    float getPostWaitProgress() const noexcept;

    void setIsNextCue (bool shouldBeNext);
    void setIsCurrentCue (bool shouldBeCurrent);

    CueMidiTrigger& getMidiTrigger() const noexcept     { return *midiTrigger; }
    void setMidiTriggerActive (bool shouldBeActive);

    /** Ends the action at the next tick; the waits still count. */
    void requestStop() override;

    /** One 50 ms tick of a fired cue: pre-wait, then the action, then the post-wait.
        Within one tick of its list a cue is advanced once, however many runners
        (its group, the list) reach it. */
    void advance (CueListManager* manager, DataModule* dataModule);

    /** Sends the change message and marks the project of the cue's list changed:
        the end of every setter of what a project stores. */
    void edited();

protected:
    /** Marks the row for a repaint without a change message. */
    void setDirty() noexcept                            { dirty = true; }
    void setActiveFlag (bool isNowActive) noexcept      { active = isNowActive; }
    void setActionDoneFlag (bool isDone) noexcept       { actionDone = isDone; }
    void setRunElapsed (juce::int64 milliseconds) noexcept { runElapsed = milliseconds; }
    void setFadeTimeValue (juce::int64 milliseconds) noexcept { fadeTime = milliseconds; }
    void setDefaultNameText (const juce::String& text)  { defaultName = text; }

private:
    friend class CueGroup;
    friend class CueList;

    /** A new uid by the rule of cue ids (milliseconds since 1970 plus 100000 plus a
        random number below 100000, kept to 32 bits), drawn again while any cue in memory,
        so any cue of the project in every list and group, has it; counted as in use. */
    static juce::uint32 takeNewUid();
    /** The stored uid, or a new one; the uids in use follow. */
    void setUid (std::optional<juce::uint32> stored);

    juce::uint32 uid;
    juce::String number, name, defaultName;
    int typeId;
    juce::int64 preWait = 0, postWait = 0, fadeTime = 0;
    juce::int64 preWaitElapsed = 0, postWaitElapsed = 0, runElapsed = 0;
    std::unique_ptr<CueMidiTrigger> midiTrigger;
    bool started = false, active = false, actionDone = false, inStep = false, fired = false;
    bool dirty = false, isNext = false, isCurrent = false, stopRequested = false;
    CueGroup* parent = nullptr;

    // What the list keeps about its running cues, so that its tick stays cheap.
    CueList* runningIn = nullptr;
    juce::uint64 lastAdvancedTick = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Cue)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Cue)
};

//==============================================================================
/** Minutes, seconds and hundredths, two digits each, joined by ":" (700 ms gives
    "00:00:70"); from one hour on the hours lead: "1:01:01:00". A negative time, which
    runs as none, shows as "00:00:00". */
juce::String formatCueTime (juce::int64 milliseconds);
