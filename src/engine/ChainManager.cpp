#include "engine/ChainManager.h"

ChainManager::ChainManager (DataModule* module, Router& graph)
    : dataModule (module), router (graph)
{
}

ChainManager::~ChainManager() = default;
