#pragma once

#include <juce_events/juce_events.h>

#include "cues/CueList.h"
#include "engine/MidiShowControlMessage.h"

#include <memory>
#include <vector>

class DataModule;

/** Owns the project's cue lists and runs them on one 50 ms message-thread timer:
    every tick of every list, so all cue timing, MIDI triggering and MIDI Show Control
    answers advance here. It keeps the armed list (the one the program's cue commands
    act on; at most one), the MIDI Show Control settings all lists share, and reads and
    writes the project's "CueLists" element.

    The data module makes and owns it; the timer runs from construction, a project
    close clears it and a load or close starts it again. Message thread only.
*/
class CueListManager  : public juce::ChangeBroadcaster,
                        private juce::Timer
{
public:
    static constexpr int tickMilliseconds = 50;

    explicit CueListManager (DataModule* dataModule);
    ~CueListManager() override;

    /** Starts the tick when not running, and marks it running. */
    void startRunning();
    void stopRunning();
    bool isRunning() const noexcept                     { return running; }
    bool isTicking() const                              { return isTimerRunning(); }

    /** Not running, tick stopped, every cue list deleted (the last first), a change
        message, and MIDI Show Control off with device id 0. */
    void clear();

    /** One child "CueList" per list, then "MSCenabled" and "MSCid". */
    void saveToTree (juce::ValueTree& tree) const;
    /** A new list for every child (the first list of an empty manager is armed), then
        the MIDI Show Control settings. */
    void loadFromTree (const juce::ValueTree& tree);

    /** Appends a list named "Cue List <count>"; the only list is armed. */
    CueList* addNewCueList();

    /** "Rename Cue List" and "Do you want to delete the selected cue list?" through the
        program's prompts, without waiting: the answer acts on the list that was at the
        index when asked, if it and the manager are still there. */
    void renameCueList (int index);
    void deleteCueList (int index);

    /** One of the lists has a new display name, however it got it: a change message. */
    void cueListRenamed (const CueList& list);

    /** Arming one list disarms the one before; disarming only the armed list. */
    void setListArmed (CueList* list, bool shouldBeArmed);

    int getNumCueLists() const noexcept                 { return (int) cueLists.size(); }
    CueList* getCueList (int index) const;
    CueList* getCueListById (juce::uint32 uid) const;
    int indexOfCueListWithId (juce::uint32 uid) const;
    CueList* getArmedCueList() const noexcept           { return armedList.get(); }
    /** The first list whose number is the text; none when no list has it. */
    CueList* getCueListByNumber (const juce::String& listNumber) const;

    // The program's cue commands: each acts on the armed list, nothing without one.
    void fireNextOnArmedList();
    void stepUpOnArmedList();
    void stepDownOnArmedList();
    void firePreviousOnArmedList();
    void goToTopOnArmedList();

    /** "Stop All Audio Cues": every audio cue player stops. */
    void stopAllAudioCues();

    //==============================================================================
    /** "MSCenabled" and "MSCid" (127 answers every device id); the project counts as
        changed. */
    void setMidiShowControl (bool shouldBeOn, int deviceId);
    void setMidiShowControlEnabled (bool shouldBeOn);
    void setMidiShowControlId (int deviceId);
    bool isMidiShowControlOn() const noexcept           { return mscMessage.isListenEnabled(); }
    int getMidiShowControlId() const noexcept           { return mscMessage.getListenDeviceId(); }

    /** The MIDI Show Control message the lists' ticks parsed last. */
    MidiShowControlMessage& getMidiShowControlMessage() noexcept { return mscMessage; }

    /** Runs one tick of every list, as the timer does. */
    void tickAllLists();

private:
    void timerCallback() override                       { tickAllLists(); }
    void markProjectChanged();
    void removeCueList (CueList* list);

    std::vector<std::unique_ptr<CueList>> cueLists;
    juce::WeakReference<CueList> armedList;
    DataModule* dataModule;
    MidiShowControlMessage mscMessage;
    bool running = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CueListManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CueListManager)
};
