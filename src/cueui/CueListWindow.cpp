/*
 * Hosts one cue-list component in a floating window over the application's main component, and
 * carries the window's place and the tree's openness to and from the list shown. Storing packs
 * both into one state tree and hands it to the list; restoring applies the place first, then the
 * openness. The list must be set in the content beforehand, as without one both directions do
 * nothing.
 */
#include "cueui/CueListWindow.h"

#include "app/DataModule.h"
#include "app/UiComponent.h"
#include "cues/CueList.h"
#include "cueui/CueListComponent.h"
#include "cueui/CueListWindowManager.h"
#include "ui/WindowPlacement.h"

namespace
{
    const juce::Identifier windowStateType ("CueListWindowState");
    const juce::Identifier windowStateProperty ("WindowState");

    juce::Component* ownerOf (DataModule* dataModule)
    {
        return dataModule != nullptr ? dataModule->getUiComponent() : nullptr;
    }
}

CueListWindow::CueListWindow (CueListWindowManager* windowManager, CueListManager* cueLists, DataModule* dataModule)
    : ToolBoxStyleWindow ("Cue List", juce::Colour (0xff000000), ownerOf (dataModule)),
      manager (windowManager),
      cueListManager (cueLists)
{
    setUsingNativeTitleBar (false);
    setMinimumSize (minimumSize, minimumSize);
    setConstrainer (this);

    content = std::make_unique<CueListComponent> (cueListManager, dataModule);
    // The unique_ptr stays the owner; the window only shows the component and takes its size from
    // it.
    setContentNonOwned (content.get(), true);
    setResizable (true, false);

    if (auto* ui = dataModule != nullptr ? dataModule->getUiComponent() : nullptr)
        if (auto* commands = ui->getCommandManager())
            addKeyListener (commands->getKeyMappings());
}

CueListWindow::~CueListWindow()
{
    clearContentComponent();
    content.reset();
}

void CueListWindow::closeButtonPressed()
{
    // The manager deletes this window inside the call, so no member may be touched after it.
    if (manager != nullptr)
        manager->closeWindow (this);
}

void CueListWindow::saveWindowState (juce::ValueTree& state)
{
    state.setProperty (windowStateProperty, getWindowStateAsString(), nullptr);
    content->saveOpennessState (state);
}

void CueListWindow::storeStateInList()
{
    juce::ValueTree state (windowStateType);
    saveWindowState (state);

    if (auto* list = content->getCueList())
        list->setWindowState (state);
}

void CueListWindow::restoreWindowState (const juce::ValueTree& state)
{
    // A list that never stored a state gives an empty text here, and the window is then centred at
    // its present size.
    const auto text = state.getProperty (windowStateProperty).toString();

    if (text.isNotEmpty())
        restoreWindowStateFromString (text);
    else
        centreWithSize (getWidth(), getHeight());

    // A place kept from a larger screen, or centred on a smaller one, would leave the
    // title bar out of reach.
    WindowPlacement::keepOnScreen (*this);
    content->restoreOpennessState (state);
}

void CueListWindow::restoreStateFromList()
{
    if (auto* list = content->getCueList())
        restoreWindowState (list->getWindowState());
}
