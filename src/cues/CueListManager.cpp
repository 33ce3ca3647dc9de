#include "cues/CueListManager.h"

CueListManager::CueListManager (DataModule* module)
    : dataModule (module)
{
    juce::ignoreUnused (dataModule);
}

CueListManager::~CueListManager()
{
    stopTimer();
    armed = nullptr;

    while (! cueLists.empty())
        cueLists.pop_back();
}

CueList* CueListManager::addCueList (std::unique_ptr<CueList> list)
{
    if (list == nullptr)
        return nullptr;

    cueLists.push_back (std::move (list));
    auto* added = cueLists.back().get();

    if (armed == nullptr)
        armed = added;

    sendChangeMessage();
    return added;
}

CueList* CueListManager::getCueList (int index) const
{
    return juce::isPositiveAndBelow (index, (int) cueLists.size()) ? cueLists[(size_t) index].get() : nullptr;
}

CueList* CueListManager::getCueListByNumber (const juce::String& listNumber) const
{
    for (auto& list : cueLists)
        if (list->getListNumber() == listNumber)
            return list.get();

    return nullptr;
}

void CueListManager::setArmedCueList (CueList* list)
{
    for (auto& l : cueLists)
        if (l.get() == list)
            armed = list;

    if (list == nullptr)
        armed = nullptr;

    sendChangeMessage();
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
    armed = nullptr;

    while (! cueLists.empty())
        cueLists.pop_back();

    sendChangeMessage();
    setMidiShowControl (false, 0);
}

void CueListManager::setMidiShowControl (bool shouldBeOn, int deviceId)
{
    mscOn = shouldBeOn;
    mscDeviceId = deviceId;
}
