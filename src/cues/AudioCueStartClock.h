#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

/** Ties the starts of audio cues to the device's samples, so that the sounds asked for
    together (one tick of the cue lists: one GO, trigger, MSC or OSC message, one "Fire
    all" group) begin in one block on one sample.

    The message thread gathers the starts of one tick into a group and closes it; each
    start takes the group's ticket. At the start of every block the device thread lets
    the closed groups go, each by its own bound: a group goes once all its members have
    their sound ready, or, when some are ready, once the late-file bound has passed since the
    first of them was; a member that is ready only after that joins where the others
    have got to. A group none of whose sounds is ready holds up no other, and goes
    without them after noneReadyBound. No group waits for another's file: a later group
    that goes takes the earlier ones that wait with sounds ready along, so that starts
    of different ticks keep their order, and the distance kept between them never
    exceeds lateFileBoundSeconds.

    Shared by the engine, its players and the opening jobs (which may outlive a player),
    hence held by shared_ptr. Everything is atomics: the device thread neither locks
    nor allocates here.
*/
class AudioCueStartClock
{
public:
    /** How long sounds that are ready wait for a file still being opened. */
    static constexpr double lateFileBoundSeconds = 0.1;
    /** A group none of whose files has come goes without them after this long, so that
        a file that never opens leaves no group waiting for ever. */
    static constexpr double noneReadyGiveUpSeconds = 10.0;

    /** A ticket meaning "in the first block that sees it". */
    static constexpr juce::uint64 atOnce = ~(juce::uint64) 0;
    /** What releaseSampleOf answers for a group that has not gone yet. */
    static constexpr juce::int64 notYet = -1;

    AudioCueStartClock();

    /** The two bounds, in seconds (the defaults above unless set; tests shorten them).
        Any thread. */
    void setBounds (double lateFile, double noneReady) noexcept;
    double getLateFileBound() const noexcept         { return lateFileBound.load(); }
    double getNoneReadyBound() const noexcept        { return noneReadyBound.load(); }

    /** Tells the starts of one tick from those of the ticks before: the same number for
        every start in one together scope, a new one for every start outside any.
        Message thread. */
    juce::uint64 takeStartSerial() noexcept;

    //==============================================================================
    // Message thread.

    /** Starts asked for until the matching endTogether go together (nests). */
    void beginTogether() noexcept;
    void endTogether() noexcept;
    /** Inside a together scope. */
    bool isGathering() const noexcept                { return nesting > 0; }
    /** Inside the outermost together scope only. */
    bool isInOutermostScope() const noexcept         { return nesting == 1; }

    /** A start joins the open group (or a group of its own, closed at once) and gets
        its ticket; ready says whether its sound is there already. */
    juce::uint64 join (bool ready) noexcept;
    /** A member that joined not ready has its sound now. */
    void memberReady (juce::uint64 ticket) noexcept;
    /** A member that joined not ready will not start (stopped, or its file failed). */
    void memberLeft (juce::uint64 ticket) noexcept;

    /** Any thread. */
    bool hasGone (juce::uint64 ticket) const noexcept;
    juce::int64 getReleaseSample (juce::uint64 ticket) const noexcept;
    /** The first sample of the next block the device will start. */
    juce::int64 getNextBlockStart() const noexcept   { return nextBlockStart.load(); }
    double getDeviceRate() const noexcept            { return deviceRate.load(); }
    /** A block has been played lately: the device is open and running. */
    bool isDeviceRunning() const noexcept;
    /** The device has stopped (the engine's resources were released). */
    void deviceStopped() noexcept                    { lastBlockMs.store (0); }

    //==============================================================================
    // Device thread.

    /** Lets go what may go at this block's first sample; call once before the players. */
    void beginBlock (int numSamples, double sampleRate) noexcept;
    juce::int64 getBlockStart() const noexcept       { return blockStart; }
    /** Where the group went, the block start for atOnce or for a group long gone, or
        notYet. */
    juce::int64 releaseSampleOf (juce::uint64 ticket) const noexcept;

private:
    struct Group
    {
        std::atomic<juce::uint64> ticket { 0 };
        std::atomic<int> members { 0 }, ready { 0 };
        std::atomic<juce::int64> closedAt { 0 }, firstReadyAt { notYet }, releasedAt { notYet };
    };

    static constexpr size_t numGroups = 1024;

    Group* groupFor (juce::uint64 ticket) noexcept;
    const Group* groupFor (juce::uint64 ticket) const noexcept;
    juce::uint64 openGroup() noexcept;
    void closeGroup() noexcept;

    std::array<Group, numGroups> groups;

    std::atomic<double> lateFileBound { lateFileBoundSeconds }, noneReadyBound { noneReadyGiveUpSeconds };

    // Message thread.
    int nesting = 0;
    juce::uint64 startSerial = 0;
    bool serialTaken = false;   // in the together scope open now
    juce::uint64 openTicket = 0;   // 0 while none is open
    juce::uint64 lastTicket = 0;
    bool openIsShared = false;   // the open group is an older one, joined because all slots wait

    std::atomic<juce::uint64> newestClosed { 0 }, lastReleased { 0 };
    std::atomic<juce::int64> nextBlockStart { 0 };
    std::atomic<double> deviceRate { 44100.0 };
    std::atomic<juce::uint32> lastBlockMs { 0 };
    std::atomic<int> lastBlockSize { 0 };

    // Device thread.
    juce::int64 blockStart = 0;

    JUCE_DECLARE_NON_COPYABLE (AudioCueStartClock)
};
