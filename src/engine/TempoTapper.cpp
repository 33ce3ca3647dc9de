/*
 * Each tap restarts the timer and adds one tempo to the average, until the timer fires and clears
 * the run.
 */
#include "engine/TempoTapper.h"

#include "engine/AppSettings.h"
#include "engine/Identifiers.h"

TempoTapper::TempoTapper (MillisecondClock c)
    : clock (c != nullptr ? std::move (c) : MillisecondClock ([] { return juce::Time::getMillisecondCounterHiRes(); }))
{
}

TempoTapper::~TempoTapper()
{
    stopTimer();
}

double TempoTapper::now() const
{
    return clock();
}

double TempoTapper::tap()
{
    startTimer (resetTime);   // every tap postpones the end of the run

    const auto t = now();
    tapping = true;

    // Zero marks that no run is open, so this tap only sets the starting time.
    if (! (lastTapTime > 0.0))
    {
        sendChangeMessage();
        lastTapTime = t;
        return 0.0;
    }

    const auto interval = t - lastTapTime;

    // A clock that did not move gives no interval to measure; keep the run as it is.
    if (interval <= 0.0)
        return 0.0;

    // Milliseconds per minute over the interval: 500 ms gives 120 BPM. Tempos are averaged, not
    // intervals, so 500 and 400 ms give 135.
    tapTempos.add (60000.0 / interval);

    const auto maxTaps = juce::jmax (minMaxTaps, AppSettings::get().getIntValue (IDs::MaxTapCount, defaultMaxTaps));

    if (tapTempos.size() > maxTaps)
        tapTempos.remove (0);

    updateAverage();

    ++tapCount;
    lastTapTime = t;
    sendChangeMessage();

    return tappedTempo;
}

void TempoTapper::timerCallback()
{
    // The timer would otherwise keep firing. tappedTempo is not reset, so getTappedTempo() still
    // answers the last result.
    stopTimer();
    tapCount = 0;
    lastTapTime = 0.0;
    tapping = false;
    tapTempos.clear();
    sendChangeMessage();
}

void TempoTapper::updateAverage()
{
    if (tapTempos.isEmpty())
        return;

    double sum = 0.0;

    for (auto t : tapTempos)
        sum += t;

    tappedTempo = sum / (double) tapTempos.size();
}
