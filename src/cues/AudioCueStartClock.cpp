#include "cues/AudioCueStartClock.h"

AudioCueStartClock::AudioCueStartClock() = default;

void AudioCueStartClock::setBounds (double lateFile, double noneReady) noexcept
{
    lateFileBound.store (juce::jmax (0.0, lateFile));
    noneReadyBound.store (juce::jmax (0.0, noneReady));
}

juce::uint64 AudioCueStartClock::takeStartSerial() noexcept
{
    if (nesting == 0)
        return ++startSerial;

    if (! serialTaken)
    {
        serialTaken = true;
        ++startSerial;
    }

    return startSerial;
}

AudioCueStartClock::Group* AudioCueStartClock::groupFor (juce::uint64 ticket) noexcept
{
    return &groups[(size_t) (ticket % numGroups)];
}

const AudioCueStartClock::Group* AudioCueStartClock::groupFor (juce::uint64 ticket) const noexcept
{
    return &groups[(size_t) (ticket % numGroups)];
}

//==============================================================================
void AudioCueStartClock::beginTogether() noexcept
{
    ++nesting;
}

void AudioCueStartClock::endTogether() noexcept
{
    if (nesting > 0 && --nesting == 0)
    {
        serialTaken = false;

        if (openTicket != 0)
            closeGroup();
    }
}

juce::uint64 AudioCueStartClock::openGroup() noexcept
{
    // Every slot holds a group that has not gone (no device has played for a long
    // time): the newest one is joined instead, nothing being heard yet anyway.
    if (lastTicket > 0 && lastTicket - lastReleased.load() >= numGroups - 1)
    {
        openIsShared = true;
        return lastTicket;
    }

    openIsShared = false;
    const auto ticket = ++lastTicket;
    auto* g = groupFor (ticket);
    g->members = 0;
    g->ready = 0;
    g->closedAt = 0;
    g->firstReadyAt = notYet;
    g->releasedAt = notYet;
    g->ticket = ticket;
    return ticket;
}

void AudioCueStartClock::closeGroup() noexcept
{
    if (! openIsShared)
    {
        groupFor (openTicket)->closedAt = nextBlockStart.load();
        newestClosed.store (openTicket, std::memory_order_release);
    }

    openTicket = 0;
    openIsShared = false;
}

juce::uint64 AudioCueStartClock::join (bool ready) noexcept
{
    if (openTicket == 0)
        openTicket = openGroup();

    const auto ticket = openTicket;
    auto* g = groupFor (ticket);

    // Counted before the group is closed, so the device thread never sees it short.
    g->members.fetch_add (1);

    if (ready)
        g->ready.fetch_add (1);

    if (nesting == 0)
        closeGroup();

    return ticket;
}

void AudioCueStartClock::memberReady (juce::uint64 ticket) noexcept
{
    if (ticket == 0 || ticket == atOnce)
        return;

    if (auto* g = groupFor (ticket); g->ticket.load() == ticket)
        g->ready.fetch_add (1);
}

void AudioCueStartClock::memberLeft (juce::uint64 ticket) noexcept
{
    if (ticket == 0 || ticket == atOnce)
        return;

    if (auto* g = groupFor (ticket); g->ticket.load() == ticket)
        g->members.fetch_sub (1);
}

bool AudioCueStartClock::hasGone (juce::uint64 ticket) const noexcept
{
    if (ticket == atOnce || ticket == 0)
        return true;

    const auto* g = groupFor (ticket);
    return g->ticket.load() != ticket || g->releasedAt.load (std::memory_order_acquire) != notYet;
}

juce::int64 AudioCueStartClock::getReleaseSample (juce::uint64 ticket) const noexcept
{
    if (ticket == atOnce || ticket == 0)
        return notYet;

    const auto* g = groupFor (ticket);
    return g->ticket.load() == ticket ? g->releasedAt.load (std::memory_order_acquire) : notYet;
}

bool AudioCueStartClock::isDeviceRunning() const noexcept
{
    const auto last = lastBlockMs.load();

    if (last == 0)
        return false;

    const auto rate = deviceRate.load();
    const auto blockMs = rate > 0.0 ? 1000.0 * lastBlockSize.load() / rate : 0.0;
    const auto limit = (juce::uint32) juce::jmax (150.0, 3.0 * blockMs);
    return juce::Time::getMillisecondCounter() - last < limit;
}

//==============================================================================
void AudioCueStartClock::beginBlock (int numSamples, double sampleRate) noexcept
{
    if (sampleRate > 0.0)
        deviceRate.store (sampleRate);

    blockStart = nextBlockStart.load (std::memory_order_relaxed);
    const auto rate = deviceRate.load();
    const auto bound = (juce::int64) std::ceil (lateFileBound.load() * rate);
    const auto giveUp = (juce::int64) std::ceil (noneReadyBound.load() * rate);
    const auto newest = newestClosed.load (std::memory_order_acquire);
    const auto first = lastReleased.load (std::memory_order_relaxed) + 1;

    enum class Verdict { gone, goes, waitsWithSound, waitsForAny };

    const auto judge = [&] (Group& g, juce::uint64 ticket)
    {
        if (g.ticket.load() != ticket || g.releasedAt.load() != notYet)
            return Verdict::gone;

        const auto members = g.members.load();
        const auto ready = g.ready.load();
        const auto closedAt = g.closedAt.load();

        // Nothing left to start (its files failed or were stopped): it simply goes.
        if (members <= 0 || ready >= members)
            return Verdict::goes;

        // None of its sounds is there: it holds up nothing, and should no file ever
        // come, it goes without them at its bound.
        if (ready == 0)
            return blockStart >= closedAt + giveUp ? Verdict::goes : Verdict::waitsForAny;

        // The ready ones wait from when the first of them was ready.
        if (g.firstReadyAt.load() == notYet)
            g.firstReadyAt = blockStart;

        return blockStart >= juce::jmax (closedAt, g.firstReadyAt.load()) + bound ? Verdict::goes
                                                                                  : Verdict::waitsWithSound;
    };

    // The newest group that goes now by its own bound: the ones before it that wait
    // with sounds ready go with it, so that no start overtakes one asked for earlier.
    juce::uint64 newestGoing = 0;

    for (auto ticket = first; ticket <= newest; ++ticket)
        if (judge (*groupFor (ticket), ticket) == Verdict::goes)
            newestGoing = ticket;

    auto released = first - 1;
    auto allBeforeGone = true;

    for (auto ticket = first; ticket <= newest; ++ticket)
    {
        auto* g = groupFor (ticket);
        const auto verdict = judge (*g, ticket);
        auto gone = verdict == Verdict::gone;

        if (verdict == Verdict::goes || (verdict == Verdict::waitsWithSound && ticket < newestGoing))
        {
            g->releasedAt.store (blockStart, std::memory_order_release);
            gone = true;
        }

        if (! gone)
            allBeforeGone = false;
        else if (allBeforeGone)
            released = ticket;
    }

    lastReleased.store (released, std::memory_order_release);
    nextBlockStart.store (blockStart + numSamples);
    lastBlockSize.store (numSamples);
    lastBlockMs.store (juce::jmax ((juce::uint32) 1, juce::Time::getMillisecondCounter()));
}

juce::int64 AudioCueStartClock::releaseSampleOf (juce::uint64 ticket) const noexcept
{
    if (ticket == atOnce || ticket == 0)
        return blockStart;

    const auto* g = groupFor (ticket);

    if (g->ticket.load() != ticket)
        return blockStart;   // gone so long ago that its slot is another group's

    return g->releasedAt.load();
}
