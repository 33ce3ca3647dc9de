#include "cues/CueListManager.h"

CueListManager::CueListManager (DataModule* module)
    : dataModule (module)
{
    juce::ignoreUnused (dataModule);
}

CueListManager::~CueListManager()
{
    stopTimer();
}

void CueListManager::startRunning()
{
    if (! running)
        startTimer (tickMilliseconds);

    running = true;
}

void CueListManager::clear()
{
    running = false;
    stopTimer();
    sendChangeMessage();
    setMidiShowControl (false, 0);
}

void CueListManager::setMidiShowControl (bool shouldBeOn, int deviceId)
{
    mscOn = shouldBeOn;
    mscDeviceId = deviceId;
}
