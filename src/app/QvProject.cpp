#include "app/QvProject.h"
#include "app/DataModule.h"
#include "engine/DebugLog.h"

QvProject::QvProject (DataModule& dm)
    : recentProjects ("RecentProjectsTree"),
      dataModule (dm)
{
}

QvProject::~QvProject() = default;

void QvProject::newProject()                          {}
void QvProject::openProjectWithDialog()               {}
void QvProject::openProject (const juce::File&)       {}
void QvProject::openRecentProject (int)               {}
void QvProject::saveProject()                         {}
void QvProject::saveProjectAs()                       {}
void QvProject::renameProject()                       {}
void QvProject::closeProjectCommand()                 {}
bool QvProject::closeProject (const juce::File&)      { return true; }
void QvProject::doCloseProject()                      {}

juce::Result QvProject::doSaveProject (const juce::File&, bool, bool)
{
    return juce::Result::fail ("not yet");
}

bool QvProject::loadProject (const juce::File&)       { return false; }
bool QvProject::readProjectTree (const juce::File&, juce::ValueTree&) { return false; }

juce::String QvProject::getProjectName() const
{
    return projectFile.existsAsFile() ? projectFile.getFileNameWithoutExtension() : juce::String ("No Project");
}

void QvProject::addRecentProject (const juce::File&)  {}
juce::File QvProject::getRecentProjectFile (int) const { return {}; }
juce::StringArray QvProject::getRecentProjectNames()  { return {}; }

void QvProject::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (ignoredChangeMessages > 0)
    {
        --ignoredChangeMessages;
        changed = false;
        return;
    }

    changed = true;
}

void QvProject::loadRecentProjects()                  {}
void QvProject::saveRecentProjects() const            {}
