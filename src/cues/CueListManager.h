#pragma once

#include <juce_events/juce_events.h>

class DataModule;

/** Runs the project's cue lists: every 50 ms tick advances all cue timing. The data
    module makes it and starts the tick at once; a project close clears it and a new
    or loaded project starts it again.

    So far it keeps the tick, the running flag and the MIDI Show Control switch; the
    cue lists come with the cue list class. Message thread only.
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

    void setMidiShowControl (bool shouldBeOn, int deviceId);
    bool isMidiShowControlOn() const noexcept           { return mscOn; }
    int getMidiShowControlId() const noexcept           { return mscDeviceId; }

private:
    void timerCallback() override {}

    DataModule* dataModule;
    bool running = false;
    bool mscOn = false;
    int mscDeviceId = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CueListManager)
};
