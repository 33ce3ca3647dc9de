#pragma once

#include "ui/OptionsDialog.h"

class DataModule;
class QvProject;

/** The "Project Options" dialog: the "Midi" page of settings kept with the open
    project. Made afresh for each showing. Message thread only.
*/
class ProjectOptionsWindow  : public OptionsDialog
{
public:
    ProjectOptionsWindow (QvProject* project, DataModule& dataModule);
    ~ProjectOptionsWindow() override;

private:
    QvProject* project;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectOptionsWindow)
};
