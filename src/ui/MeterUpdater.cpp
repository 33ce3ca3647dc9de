/*
 * Runs one shared timer that updates the registered meters in turn. The static operations forward
 * to the instance in globalUpdater and do nothing while there is none, so a meter added before it
 * exists stays unregistered. The lock guards the list of meters.
 */
#include "ui/MeterUpdater.h"

namespace
{
    MeterUpdater* globalUpdater = nullptr;
}

MeterUpdater::MeterUpdater()
{
    jassert (globalUpdater == nullptr);   // one updater for the whole program

    if (globalUpdater == nullptr)
        globalUpdater = this;
}

MeterUpdater::~MeterUpdater()
{
    stopTimer();

    // An instance that did not become the global one must leave the pointer alone.
    if (globalUpdater == this)
        globalUpdater = nullptr;
}

MeterUpdater* MeterUpdater::getInstance() noexcept
{
    return globalUpdater;
}

void MeterUpdater::addMeter (MeterSource::Meter* meter)
{
    if (auto* u = getInstance())
        u->add (meter);
}

void MeterUpdater::removeMeter (MeterSource::Meter* meter)
{
    if (auto* u = getInstance())
        u->remove (meter);
}

void MeterUpdater::setRunning (bool shouldRun)
{
    if (auto* u = getInstance())
    {
        if (shouldRun)
            u->startTimer (intervalMs);
        else
            u->stopTimer();
    }
}

void MeterUpdater::add (MeterSource::Meter* meter)
{
    if (meter == nullptr)
        return;

    const juce::ScopedLock sl (lock);

    // A meter listed twice would be updated twice per tick, and its decay and clip hold would run
    // at double speed.
    for (auto& m : meters)
        if (m.get() == meter)
            return;

    meters.add (meter);
}

void MeterUpdater::remove (MeterSource::Meter* meter)
{
    if (meter == nullptr)
        return;

    const juce::ScopedLock sl (lock);

    for (int i = 0; i < meters.size(); ++i)
    {
        if (meters.getReference (i).get() == meter)
        {
            meters.remove (i);
            return;
        }
    }
}

void MeterUpdater::timerCallback()
{
    const juce::ScopedLock sl (lock);

    // The index advances only past a live meter, since removing an entry moves the next one into
    // its place.
    for (int i = 0; i < meters.size();)
    {
        if (auto* m = meters.getReference (i).get())
        {
            m->update();
            ++i;
        }
        else
        {
            meters.remove (i);   // deleted without being removed
        }
    }
}

int MeterUpdater::getNumMeters() const
{
    const juce::ScopedLock sl (lock);
    return meters.size();
}
