/*
 * Builds a two-page tabbed dialog, handing the data module to the auto-save page alone; the pages
 * are added before tab 0 is selected.
 */
#include "ui/ProgramOptionsWindow.h"

#include "ui/AutoSaveOptions.h"
#include "ui/GenericProgramOptions.h"

ProgramOptionsWindow::ProgramOptionsWindow (DataModule& dataModule)
{
    setName ("ProgramOptionsWindow");
    getTabs().setTabBarDepth (180);
    addPage ("General", std::make_unique<GenericProgramOptions>());
    addPage ("Auto Save", std::make_unique<AutoSaveOptions> (dataModule));
    getTabs().setCurrentTabIndex (0);
    setSize (600, 500);
}

ProgramOptionsWindow::~ProgramOptionsWindow() = default;
