#pragma once

#include <juce_events/juce_events.h>

#include "engine/MeterSource.h"

/** The one timer that drives every level meter of the program: every 66 ms it lets
    each registered meter decay, repaint what changed and count down its hold times.

    Message thread only. The application creates one instance, which becomes the
    global one that the static operations act on, and deletes it after the main
    window. Meters are held weakly, so a meter deleted without being removed is
    skipped (and dropped) by the next tick. The updater's lock is never held
    together with a MeterSource's lock.
*/
class MeterUpdater : public juce::Timer
{
public:
    static constexpr int intervalMs = 66;

    /** Made with the timer stopped; the first instance becomes the global one. */
    MeterUpdater();
    ~MeterUpdater() override;

    /** The global instance, or null before start-up made it and after shutdown. */
    static MeterUpdater* getInstance() noexcept;

    /** Registers a meter with the global updater; null and meters already there are ignored. */
    static void addMeter (MeterSource::Meter* meter);

    /** Unregisters a meter from the global updater; unknown meters are ignored. */
    static void removeMeter (MeterSource::Meter* meter);

    /** Starts (every intervalMs) or stops the global updater's ticks. */
    static void setRunning (bool shouldRun);

    /** One tick: every live meter, in registration order. */
    void timerCallback() override;

    int getNumMeters() const;

private:
    void add (MeterSource::Meter* meter);
    void remove (MeterSource::Meter* meter);

    juce::Array<juce::WeakReference<MeterSource::Meter>> meters;
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterUpdater)
};
