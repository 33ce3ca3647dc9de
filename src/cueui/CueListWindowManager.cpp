#include "cueui/CueListWindowManager.h"

#include "engine/InputChecks.h"

namespace
{
    const juce::Identifier selectedLiveListIdProperty ("SelectedLiveListId");
}

CueListWindowManager::CueListWindowManager (DataModule& dm, CueListManager* manager)
    : dataModule (dm),
      cueListManager (manager)
{
}

CueListWindowManager::~CueListWindowManager()
{
    closeAllWindows();
}

void CueListWindowManager::openWindowForList (CueList* list)
{
    juce::ignoreUnused (list);
}

void CueListWindowManager::closeAllWindows()
{
}

void CueListWindowManager::saveToWorkspace (juce::ValueTree& tree) const
{
    tree.setProperty (selectedLiveListIdProperty, selectedLiveListId, nullptr);
}

void CueListWindowManager::restoreFromWorkspace (const juce::ValueTree& tree)
{
    setSelectedLiveListId (InputChecks::readInt (tree.getProperty (selectedLiveListIdProperty), 0));
}

void CueListWindowManager::setSelectedLiveListId (int id)
{
    if (selectedLiveListId != id)
    {
        selectedLiveListId = id;
        sendChangeMessage();
    }
}
