#pragma once

#include <juce_events/juce_events.h>

#include "cues/CueList.h"

#include <memory>
#include <vector>

class DataModule;

/** Runs the project's cue lists: every 50 ms tick advances all cue timing. The data
    module makes it and starts the tick at once; a project close clears it and a new
    or loaded project starts it again.

    It owns the cue lists, finds them by number and knows the armed one, keeps the
    tick, the running flag and the MIDI Show Control switch. Message thread only.
*/
class CueListManager  : public juce::ChangeBroadcaster,
                        private juce::Timer
{
public:
    static constexpr int tickMilliseconds = 50;

    /** Not running until startRunning(). */
    explicit CueListManager (DataModule* dataModule);
    ~CueListManager() override;

    /** Starts the tick when not running, and marks it running. */
    void startRunning();
    bool isRunning() const noexcept                     { return running; }
    bool isTicking() const                              { return isTimerRunning(); }

    /** Not running, tick stopped, every cue list deleted, a change message, and MIDI
        Show Control off with device id 0. */
    void clear();

    /** Appends the list and returns it; the first list added is armed. */
    CueList* addCueList (std::unique_ptr<CueList> list);
    int getNumCueLists() const noexcept                 { return (int) cueLists.size(); }
    CueList* getCueList (int index) const;
    /** The first list whose number is the text; none when no list has it. */
    CueList* getCueListByNumber (const juce::String& listNumber) const;

    /** The list that the transport and remote recalls act on; none when no list is
        armed. A list that is not one of these is not armed. */
    void setArmedCueList (CueList* list);
    CueList* getArmedCueList() const noexcept           { return dynamic_cast<CueList*> (armed.get()); }

    void setMidiShowControl (bool shouldBeOn, int deviceId);
    bool isMidiShowControlOn() const noexcept           { return mscOn; }
    int getMidiShowControlId() const noexcept           { return mscDeviceId; }

private:
    void timerCallback() override {}

    DataModule* dataModule;
    std::vector<std::unique_ptr<CueList>> cueLists;
    juce::WeakReference<Cue> armed;
    bool running = false;
    bool mscOn = false;
    int mscDeviceId = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CueListManager)
};
