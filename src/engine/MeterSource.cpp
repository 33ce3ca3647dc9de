/*
 * Keeps two lists of meter pointers and passes block peaks to the meters bound to a channel. List
 * edits wait for meterLock, while the level setters only try it and return at once when it is
 * taken.
 */
#include "engine/MeterSource.h"

void MeterSource::addInputMeter (Meter* meter)
{
    if (meter == nullptr)
        return;

    const juce::ScopedLock sl (meterLock);
    inputMeters.addIfNotAlreadyThere (meter);
}

void MeterSource::addOutputMeter (Meter* meter)
{
    if (meter == nullptr)
        return;

    const juce::ScopedLock sl (meterLock);
    outputMeters.addIfNotAlreadyThere (meter);
}

void MeterSource::removeMeter (Meter* meter)
{
    const juce::ScopedLock sl (meterLock);
    inputMeters.removeAllInstancesOf (meter);
    outputMeters.removeAllInstancesOf (meter);
}

void MeterSource::clearMeters()
{
    const juce::ScopedLock sl (meterLock);
    inputMeters.clear();
    outputMeters.clear();
}

void MeterSource::setInputLevel (int channel, float level) noexcept
{
    const juce::ScopedTryLock sl (meterLock);

    // The try also fails while another thread is reporting a level, because both lists share one
    // lock.
    if (sl.isLocked())
        setLevel (inputMeters, channel, level);
}

void MeterSource::setOutputLevel (int channel, float level) noexcept
{
    const juce::ScopedTryLock sl (meterLock);

    if (sl.isLocked())
        setLevel (outputMeters, channel, level);
}

void MeterSource::setLevel (const juce::Array<Meter*>& meters, int channel, float level) noexcept
{
    // With 3 meters i runs 2, 1, 0; an empty list starts at -1 and skips the loop.
    for (int i = meters.size(); --i >= 0;)
        meters.getUnchecked (i)->setLevelIfChannel (channel, level);
}
