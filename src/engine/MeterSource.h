#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** The part of a processor that feeds level meters: a list of input-side and a list
    of output-side meters, each meter bound to one channel (audio channels from 0,
    4096 for MIDI activity). Processors derive from it.

    Audio threads (the device thread and the graph workers) hand each block's channel
    peaks to setInputLevel() and setOutputLevel(); the message thread adds and removes
    meters. Both sides take meterLock only around one walk or one list change. The
    audio side only tries the lock: while a view is adding or removing a meter, that
    block's report is dropped, which a meter shows as nothing more than a missed peak.
    The lists never own their meters: a view adds a meter, and removes it again
    before it deletes the meter or the processor goes away.
*/
class MeterSource
{
public:
    /** A level meter as the engine sees it: a channel and the level shown there.
        The user interface's meter components derive from it and add drawing, peak
        and clip handling. The level is written by the audio threads (setLevel) and
        by the message thread (the decay in update), so it is a single atomic value;
        a decay step lost to a concurrent setLevel is harmless.
    */
    class Meter
    {
    public:
        Meter() = default;
        virtual ~Meter() = default;

        /** The channel this meter shows: 0, 1, 2 ... for audio, 4096 for MIDI. Set it
            on the message thread before registering the meter. */
        void setChannel (int newChannel) noexcept       { channel.store (newChannel, std::memory_order_relaxed); }
        int getChannel() const noexcept                 { return channel.load (std::memory_order_relaxed); }

        float getLevel() const noexcept                 { return level.load (std::memory_order_relaxed); }

        /** Factor applied to the level by every meter tick (0.85 unless changed). */
        void setDecay (float newDecay) noexcept         { decay.store (newDecay, std::memory_order_relaxed); }
        float getDecay() const noexcept                 { return decay.load (std::memory_order_relaxed); }

        /** Audio threads, under the source's lock: shows this level. Must not paint,
            allocate or block. */
        virtual void setLevel (float newLevel) noexcept  { level.store (newLevel, std::memory_order_relaxed); }

        /** For a meter of this channel, shows the higher of the level and what it
            shows now, so that between ticks a meter keeps the highest block peak. */
        void setLevelIfChannel (int channelNumber, float newLevel) noexcept
        {
            if (channelNumber == getChannel())
                setLevel (juce::jmax (newLevel, getLevel()));
        }

        /** Message thread, once per meter tick: lets the level decay. Meter components
            also repaint what changed and count down their hold times here. */
        virtual void update()                            { applyDecay(); }

    protected:
        /** level × decay, and exactly 0 once that falls below 0.0001. */
        void applyDecay() noexcept
        {
            auto l = getLevel() * getDecay();
            level.store (l < 0.0001f ? 0.0f : l, std::memory_order_relaxed);
        }

        std::atomic<float> level { 0.0f };

    private:
        std::atomic<int> channel { 0 };
        std::atomic<float> decay { 0.85f };

        JUCE_DECLARE_WEAK_REFERENCEABLE (Meter)
        JUCE_DECLARE_NON_COPYABLE (Meter)
    };

    MeterSource() = default;
    ~MeterSource() = default;

    /** Message thread. Null and meters already in the list are ignored. */
    void addInputMeter (Meter* meter);
    void addOutputMeter (Meter* meter);

    /** Message thread: removes the meter from both lists, wherever it stands. */
    void removeMeter (Meter* meter);

    /** Message thread: empties both lists. */
    void clearMeters();

    /** Audio threads: one block's level (linear peak) of one channel. */
    void setInputLevel (int channel, float level) noexcept;
    void setOutputLevel (int channel, float level) noexcept;

protected:
    /** Tells every meter of the list bound to the channel the higher of the level and
        the level it shows, walking the list from its last meter to its first.
        The caller holds meterLock. */
    static void setLevel (const juce::Array<Meter*>& meters, int channel, float level) noexcept;

    juce::CriticalSection meterLock;
    juce::Array<Meter*> inputMeters;
    juce::Array<Meter*> outputMeters;

private:
    JUCE_DECLARE_NON_COPYABLE (MeterSource)
};
