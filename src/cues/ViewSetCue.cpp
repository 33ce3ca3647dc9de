/*
 * Keeps the id of one view set in a cue and, when the cue runs, passes that id to the plug-in
 * window manager. The cue holds no pointer to the set, and the id travels through the tree as a
 * plain number.
 */
#include "cues/ViewSetCue.h"

#include "app/DataModule.h"
#include "app/UiComponent.h"
#include "cues/CueFactory.h"
#include "cues/RecallCueIdentifiers.h"
#include "engine/InputChecks.h"
#include "pluginwindows/PluginWindowManager.h"
#include "pluginwindows/ViewSet.h"

ViewSetCue::ViewSetCue()
    : CueAction (CueFactory::viewSetCue)
{
    ViewSetCue::setDefaultName();
}

ViewSetCue::~ViewSetCue() = default;

std::unique_ptr<Cue> ViewSetCue::clone() const
{
    auto copy = std::make_unique<ViewSetCue>();
    copyStateTo (*copy);
    return copy;
}

void ViewSetCue::saveToTree (juce::ValueTree& tree) const
{
    CueAction::saveToTree (tree);
    // Through uint32, an id with its top bit set is stored as a positive number: -1 becomes
    // 4294967295.
    tree.setProperty (IDs::viewSetId, (juce::int64) (juce::uint32) viewSetId, nullptr);
}

void ViewSetCue::loadFromTree (const juce::ValueTree& tree, bool freshUid)
{
    CueAction::loadFromTree (tree, freshUid);
    viewSetId = (int) InputChecks::readId (tree.getProperty (IDs::viewSetId));
}

void ViewSetCue::setDefaultName()
{
    setDefaultNameText (TRANS ("Recall View Set"));
}

void ViewSetCue::setViewSet (ViewSet* viewSet)
{
    if (viewSet != nullptr)
    {
        viewSetId = viewSet->getId();
        setDefaultNameText (TRANS ("Recall View Set: ") + viewSet->getName());
    }
    else
    {
        viewSetId = 0;
    }

    edited();
}

bool ViewSetCue::runStep (CueListManager*, DataModule* dataModule)
{
    setDirty();
    // Held while the window manager is reached, since JUCE components may be used off the message
    // thread only under this lock.
    const juce::MessageManagerLock lock;

    if (auto* ui = dataModule != nullptr ? dataModule->getUiComponent() : nullptr)
        if (auto* windows = ui->getPluginWindowManager())
            windows->recallViewSetById (viewSetId);

    return true;
}
