#include "app/QvProject.h"
#include "app/DataModule.h"
#include "engine/DebugLog.h"

QvProject::QvProject (DataModule& dm)
    : dataModule (dm)
{
}

QvProject::~QvProject() = default;
