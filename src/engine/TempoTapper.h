#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** Turns taps on a button or key into a tempo: the mean of the tempos of the last
    few intervals between taps ("MaxTapCount" of them). A run of taps ends when no
    tap came for the reset time; the next tap then starts a new run.

    Message thread only (taps, the reset timer and the change messages). The
    millisecond clock is injected so that tests can tap without waiting.
*/
class TempoTapper : public juce::Timer,
                    public juce::ChangeBroadcaster
{
public:
    /** Milliseconds on a steady clock; the default is Time::getMillisecondCounterHiRes. */
    using MillisecondClock = std::function<double()>;

    explicit TempoTapper (MillisecondClock clock = {});
    ~TempoTapper() override;

    /** One tap. Returns the new tapped tempo in BPM, or 0 when this tap gave none
        (the first tap of a run, or a tap at the same instant as the last). */
    double tap();

    /** Ends the run of taps; the timer calls it the reset time after the last tap. */
    void timerCallback() override;

    bool isTapping() const noexcept             { return tapping; }
    double getTappedTempo() const noexcept      { return tappedTempo; }
    int getResetTimeMs() const noexcept         { return resetTime; }

    /** Sets the tapped tempo to the mean of the tap tempos (left alone when there are none). */
    void updateAverage();

    /** How many tap tempos are averaged when "MaxTapCount" is not in the settings, and
        the fewest that count (a smaller stored value reads as this). */
    static constexpr int defaultMaxTaps = 4;
    static constexpr int minMaxTaps = 1;

protected:
    double now() const;

    MillisecondClock clock;

private:
    double tappedTempo = 120.0;
    double lastTapTime = 0.0;
    bool tapping = false;
    int resetTime = 2000;
    juce::Array<double> tapTempos;
    int tapCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TempoTapper)
};
