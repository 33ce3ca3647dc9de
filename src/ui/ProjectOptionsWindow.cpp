/*
 * Builds a tabbed dialog with a single MIDI page, which receives the project and the data module,
 * and selects its tab.
 */
#include "ui/ProjectOptionsWindow.h"

#include "ui/ProjectMidiOptions.h"

ProjectOptionsWindow::ProjectOptionsWindow (QvProject* p, DataModule& dataModule)
    : project (p)
{
    setName ("ProjectOptionsWindow");
    getTabs().setTabBarDepth (180);
    addPage ("Midi", std::make_unique<ProjectMidiOptions> (project, dataModule));
    getTabs().setCurrentTabIndex (0);
    setSize (600, 500);
}

ProjectOptionsWindow::~ProjectOptionsWindow() = default;
