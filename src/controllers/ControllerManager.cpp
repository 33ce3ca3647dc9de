#include "controllers/ControllerManager.h"

ControllerManager::ControllerManager (DataModule* module)
    : dataModule (module)
{
    juce::ignoreUnused (dataModule);
}

ControllerManager::~ControllerManager()
{
    // Processors that outlive the manager must no longer reach it.
    masterReference.clear();
}

void ControllerManager::resetToDefaultMap()
{
    mapNames.clear();
    mapNames.add (defaultMapName);
    activeMap = 0;
    sendChangeMessage();
}

int ControllerManager::addControllerMap (const juce::String& name)
{
    mapNames.add (name);
    return mapNames.size() - 1;
}

juce::String ControllerManager::getActiveMapName() const
{
    return juce::isPositiveAndBelow (activeMap, mapNames.size()) ? mapNames[activeMap] : juce::String (noMapName);
}

void ControllerManager::setActiveMap (int index)
{
    activeMap = juce::isPositiveAndBelow (index, mapNames.size()) ? index : -1;
    sendChangeMessage();
}

void ControllerManager::setLearnMode (bool shouldLearn)
{
    learnMode = shouldLearn;
    sendChangeMessage();
}
