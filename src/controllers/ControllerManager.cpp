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
}
