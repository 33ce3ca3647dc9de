#pragma once

#include "engine/MeterSource.h"

/** A meter that reads one channel (or the MIDI channel) of what it is attached to. */
struct TestMeter : MeterSource::Meter
{
    explicit TestMeter (int channel)    { setChannel (channel); }
};
