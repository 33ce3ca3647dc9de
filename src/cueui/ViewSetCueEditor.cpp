/*
 * Supplies the combo page with the view sets of the plug-in window manager and points the cue at
 * the chosen one. Both overrides look up the cue and the manager anew on each call and do nothing
 * when either is missing.
 */
#include "cueui/ViewSetCueEditor.h"

#include "app/DataModule.h"
#include "app/UiComponent.h"
#include "cues/ViewSetCue.h"
#include "pluginwindows/PluginWindowManager.h"
#include "pluginwindows/ViewSet.h"

namespace
{
    PluginWindowManager* windowManagerOf (DataModule* dataModule)
    {
        auto* ui = dataModule != nullptr ? dataModule->getUiComponent() : nullptr;
        return ui != nullptr ? ui->getPluginWindowManager() : nullptr;
    }
}

ViewSetCueEditor::ViewSetCueEditor (Cue* cueToEdit, DataModule* dm)
    : TargetComboCueEditor (cueToEdit, dm, TRANS ("View Set to recall:"), { 2, 31, 283, 24 })
{
    // Called here because readTargets is still pure virtual while the base constructor runs.
    updateFromCue();
}

juce::StringArray ViewSetCueEditor::readTargets (int& chosen) const
{
    juce::StringArray names;
    auto* viewSetCue = dynamic_cast<ViewSetCue*> (cue.get());
    auto* windows = windowManagerOf (dataModule);

    if (viewSetCue == nullptr || windows == nullptr)
        return names;

    for (int i = 0; i < windows->getNumViewSets(); ++i)
    {
        auto* set = windows->getViewSet (i);
        // A missing set adds an empty name, so that positions in the list stay equal to the
        // manager's indices, which chooseTarget relies on.
        names.add (set != nullptr ? set->getName() : juce::String());

        if (set != nullptr && set->getId() == viewSetCue->getViewSetId())
            chosen = i;
    }

    return names;
}

void ViewSetCueEditor::chooseTarget (int index)
{
    auto* viewSetCue = dynamic_cast<ViewSetCue*> (cue.get());
    auto* windows = windowManagerOf (dataModule);

    // An index of -1, which the page passes when nothing is selected, clears the cue's target.
    if (windows != nullptr && viewSetCue != nullptr)
        viewSetCue->setViewSet (juce::isPositiveAndBelow (index, windows->getNumViewSets()) ? windows->getViewSet (index) : nullptr);
}
