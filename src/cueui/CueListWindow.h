#pragma once

#include "ui/ToolBoxStyleWindow.h"

#include <memory>

class CueListComponent;
class CueListManager;
class CueListWindowManager;
class DataModule;

/** A floating tool window over the main window holding one cue-list component, titled
    with its list's name, at least 480 by 480. The application's shortcuts work while it
    has the focus. Its place and tree state go into its list when it closes, and come
    back from there when it opens again. The window manager owns it.

    Message thread only.
*/
class CueListWindow  : public ToolBoxStyleWindow,
                       public juce::DragAndDropContainer,
                       public juce::ComponentBoundsConstrainer
{
public:
    static constexpr int minimumSize = 480;

    /** Not made visible here. */
    CueListWindow (CueListWindowManager* windowManager, CueListManager* cueListManager, DataModule* dataModule);
    ~CueListWindow() override;

    void closeButtonPressed() override;

    /** A new "CueListWindowState" with this window's place and the tree's openness,
        handed to the list when there is one. */
    void storeStateInList();
    /** Writes "WindowState" and "CueListOpennessState" into the tree. */
    void saveWindowState (juce::ValueTree& state);
    /** Puts the window where the state says (centred at its size without a place) and
        restores the tree's openness from it. */
    void restoreWindowState (const juce::ValueTree& state);
    /** restoreWindowState with the list's state, when there is a list. */
    void restoreStateFromList();

    CueListComponent& getContent() const noexcept       { return *content; }

private:
    std::unique_ptr<CueListComponent> content;
    CueListWindowManager* manager;
    CueListManager* cueListManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CueListWindow)
};
