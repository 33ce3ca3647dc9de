#include "cueui/CueListWindowManager.h"

#include "cues/CueIdentifiers.h"
#include "cues/CueListManager.h"
#include "cueui/CueListComponent.h"
#include "cueui/CueListWindow.h"
#include "engine/InputChecks.h"
#include "ui/RepaintUnder.h"

namespace
{
    const juce::Identifier entryType ("CueListWorkspaceEntry");
    const juce::Identifier listIdProperty ("CueListId");
    const juce::Identifier listVisibleProperty ("ListVisible");
    const juce::Identifier windowStateType ("CueListWindowState");

    // Uids are stored as their 32 bits read unsigned; a reader keeps the low 32 bits.
    juce::uint32 readUid (const juce::var& v)
    {
        return (juce::uint32) InputChecks::readInt64 (v, 0);
    }

    /** Without a compositor the X server leaves a closed window's picture standing until
        the windows below paint the place, which they learn of only from the next event
        the program receives: they paint it now, when asked. */
    void deleteWindow (std::unique_ptr<CueListWindow> window, CueListWindowManager::RepaintBelow repaintBelow)
    {
        if (window == nullptr)
            return;

        if (repaintBelow == CueListWindowManager::RepaintBelow::yes)
            RepaintUnder::hideAndRepaint (*window);

        window.reset();
    }
}

CueListWindowManager::CueListWindowManager (DataModule& dm, CueListManager* manager)
    : dataModule (dm),
      cueListManager (manager)
{
    if (cueListManager != nullptr)
        cueListManager->addChangeListener (this);
}

CueListWindowManager::~CueListWindowManager()
{
    closeAllWindows();

    if (cueListManager != nullptr)
        cueListManager->removeChangeListener (this);
}

CueListWindow* CueListWindowManager::getWindow (int index) const
{
    return juce::isPositiveAndBelow (index, windows.size()) ? windows[(size_t) index].get() : nullptr;
}

CueListWindow* CueListWindowManager::findWindowForList (CueList* list) const
{
    if (list == nullptr)
        return nullptr;

    for (auto& w : windows)
        if (w->getContent().getCueList() == list)
            return w.get();

    return nullptr;
}

CueListWindow* CueListWindowManager::openWindowForList (CueList* list)
{
    if (list == nullptr)
        return nullptr;

    auto* window = findWindowForList (list);

    if (window == nullptr)
    {
        windows.push_back (std::make_unique<CueListWindow> (this, cueListManager, &dataModule));
        window = windows.back().get();
        window->getContent().setCueList (list);
    }

    if (! window->isVisible())
    {
        window->restoreStateFromList();
        window->setVisible (true);
    }
    else if (window->isMinimised())
    {
        // Minimised on its own, it has no taskbar entry to come back from: opening the
        // list again brings it back where it was.
        window->setMinimised (false);
        window->toFront (true);
    }

    return window;
}

void CueListWindowManager::closeWindow (CueListWindow* window)
{
    auto found = std::find_if (windows.begin(), windows.end(), [window] (auto& w) { return w.get() == window; });

    if (found == windows.end())
        return;

    window->storeStateInList();

    // Out of the list before it goes, so that nothing it sets off while dying finds it.
    auto owned = std::move (*found);
    windows.erase (found);
    deleteWindow (std::move (owned), RepaintBelow::yes);
}

void CueListWindowManager::closeAllWindows (RepaintBelow repaintBelow)
{
    while (! windows.empty())
    {
        auto last = std::move (windows.back());
        windows.pop_back();
        deleteWindow (std::move (last), repaintBelow);
    }
}

void CueListWindowManager::changeListenerCallback (juce::ChangeBroadcaster*)
{
    for (size_t i = windows.size(); i-- > 0;)
    {
        if (windows[i]->getContent().getCueList() == nullptr)
        {
            auto owned = std::move (windows[i]);
            windows.erase (windows.begin() + (std::ptrdiff_t) i);
            deleteWindow (std::move (owned), RepaintBelow::yes);
        }
    }
}

void CueListWindowManager::saveToWorkspace (juce::ValueTree& tree)
{
    // Entries of an earlier store would pile up in a workspace stored again and again.
    tree.removeAllChildren (nullptr);

    if (cueListManager != nullptr)
    {
        for (int i = 0; i < cueListManager->getNumCueLists(); ++i)
        {
            auto* list = cueListManager->getCueList (i);
            juce::ValueTree entry (entryType);
            entry.setProperty (listIdProperty, (juce::int64) list->getUid(), nullptr);

            auto* window = findWindowForList (list);

            if (window != nullptr)
                window->storeStateInList();

            const auto state = list->getWindowState();
            entry.setProperty (listVisibleProperty, window != nullptr, nullptr);

            if (state.isValid())
                entry.appendChild (state.createCopy(), nullptr);

            tree.appendChild (entry, nullptr);
        }
    }

    tree.setProperty (IDs::SelectedLiveListId, (juce::int64) selectedLiveListId, nullptr);
}

void CueListWindowManager::restoreFromWorkspace (const juce::ValueTree& tree)
{
    if (cueListManager != nullptr)
    {
        for (const auto& entry : tree)
        {
            const auto uid = readUid (entry.getProperty (listIdProperty));
            auto* list = cueListManager->getCueListById (uid);

            if (list == nullptr)
                continue;

            list->setWindowState (entry.getChildWithName (windowStateType));

            if ((bool) entry.getProperty (listVisibleProperty, false))
            {
                if (auto* window = openWindowForList (list))
                    window->restoreStateFromList();
            }
            else if (auto* window = findWindowForList (list))
            {
                closeWindow (window);
            }
        }
    }

    selectedLiveListId = readUid (tree.getProperty (IDs::SelectedLiveListId));
    sendChangeMessage();
}
