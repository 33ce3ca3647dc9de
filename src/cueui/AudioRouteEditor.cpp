/*
 * Keeps a route cue's target and stored patch in step with a combo box and a patch view. A new
 * choice goes to the cue first, then the router's connections are captured into the cue's patch,
 * and updateFromCue finally reloads both widgets from the cue. Without a data module there is no
 * patch view, and a capture leaves the patch empty.
 */
#include "cueui/AudioRouteEditor.h"

#include "app/DataModule.h"
#include "cues/AudioRouteCue.h"
#include "cueui/CuePageWidgets.h"
#include "engine/AudioCore.h"
#include "engine/Router.h"

AudioRouteEditor::AudioRouteEditor (Cue* cueToEdit, DataModule* dm)
    : PluginCueEditorContentBase (cueToEdit, dm)
{
    CuePageWidgets::setUpCombo (comboPlugin, "comboPlugin", {}, {}, *this, *this);
    CuePageWidgets::setUpLabel (processorLabel, "new label", "Processor:", *this);

    if (dm != nullptr)
    {
        patchView = std::make_unique<AudioPatchComponent> (*dm);
        patchView->setBounds (3, 49, 274, 128);
        addAndMakeVisible (*patchView);
    }

    setSize (600, 400);
    updateFromCue();
}

AudioRouteEditor::~AudioRouteEditor()
{
    // The view holds a pointer into the cue's patch, so it goes before the other members and the
    // base.
    patchView.reset();
}

AudioRouteCue* AudioRouteEditor::getRouteCue() const
{
    return dynamic_cast<AudioRouteCue*> (cue.get());
}

void AudioRouteEditor::resized()
{
    comboPlugin.setBounds (5, 19, 267, 24);
    processorLabel.setBounds (2, 2, 150, 15);

    // The patch view sets its own height from its pins.
    if (patchView != nullptr)
        patchView->setBounds (3, 49, 274, patchView->getHeight());
}

void AudioRouteEditor::updateFromCue()
{
    auto* routeCue = getRouteCue();
    fillProcessorCombo (comboPlugin, routeCue, false);

    if (patchView == nullptr)
        return;

    // The view gets the address of the cue's own patch, not a copy; without a route cue both
    // pointers are cleared so that it keeps no old one.
    if (routeCue != nullptr)
        patchView->setProcessor (routeCue->resolveProcessor (dataModule), &routeCue->getPatch());
    else
        patchView->setProcessor (nullptr, nullptr);
}

void AudioRouteEditor::capturePatch (AudioRouteCue& routeCue, QvProcessorBase* processor)
{
    // Clearing comes first, so a null processor or an absent engine leaves no connections of the
    // former target behind.
    routeCue.getPatch().clear();

    if (processor != nullptr && dataModule != nullptr)
        if (auto* core = dataModule->getAudioCore())
            core->getRouter().storeNodeAudioPatch (processor, routeCue.getPatch());
}

void AudioRouteEditor::processorSelectionChanged()
{
    if (auto* routeCue = getRouteCue())
    {
        capturePatch (*routeCue, getSelectedProcessor (comboPlugin));
        updateFromCue();
    }
}

void AudioRouteEditor::comboBoxChanged (juce::ComboBox* combo)
{
    auto* routeCue = getRouteCue();

    if (combo != &comboPlugin || routeCue == nullptr)
        return;

    // Read before updateFromCue, which fills the combo again.
    auto* processor = getSelectedProcessor (comboPlugin);
    routeCue->setProcessor (processor);
    capturePatch (*routeCue, processor);
    updateFromCue();
}
