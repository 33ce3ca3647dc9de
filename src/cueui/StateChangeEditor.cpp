/*
 * Edits the target processor and the four on/off states of a plug-in state cue. The cue is the one
 * store: the handlers write to it, and updateFromCue loads the widgets from it. Choosing a
 * processor in the combo sets the target, copies that processor's present states into the cue and
 * then reloads the page. getStateCue casts the cue anew for each handler, so the page keeps no
 * plain pointer to it.
 */
#include "cueui/StateChangeEditor.h"

#include "cues/PluginStateCue.h"
#include "cueui/CuePageWidgets.h"
#include "engine/QvProcessorBase.h"
#include "ui/ThemeColours.h"
#include "views/ProcessorButtonIcons.h"

StateChangeEditor::StateChangeEditor (Cue* cueToEdit, DataModule* dm)
    : PluginCueEditorContentBase (cueToEdit, dm)
{
    CuePageWidgets::setUpCombo (comboPlugin, "comboPlugin", {}, {}, *this, *this);
    CuePageWidgets::setUpLabel (processorLabel, "new label", "Processor:", *this);

    ProcessorButtonIcons::setUpStateButtons (powerButton, bypassButton, audioMuteButton, midiMuteButton, *this, *this);

    setSize (600, 400);
    updateFromCue();
}

StateChangeEditor::~StateChangeEditor() = default;

PluginStateCue* StateChangeEditor::getStateCue() const
{
    return dynamic_cast<PluginStateCue*> (cue.get());
}

void StateChangeEditor::resized()
{
    comboPlugin.setBounds (6, 21, 210, 24);
    processorLabel.setBounds (3, 4, 150, 15);

    int i = 0;

    // Steps of 44 with a width of 42 leave gaps of 2: the buttons start at 19, 63, 107 and 151.
    for (auto* button : { &powerButton, &bypassButton, &audioMuteButton, &midiMuteButton })
        button->setBounds (19 + 44 * i++, 53, 42, 42);
}

void StateChangeEditor::updateFromCue()
{
    auto* stateCue = getStateCue();
    // Runs before the null test so that a missing cue empties the combo.
    fillProcessorCombo (comboPlugin, stateCue, true);

    if (stateCue == nullptr)
        return;

    powerButton.setToggleState (stateCue->getEnableProcessing(), juce::dontSendNotification);
    bypassButton.setToggleState (stateCue->getBypass(), juce::dontSendNotification);
    audioMuteButton.setToggleState (stateCue->getAudioMute(), juce::dontSendNotification);
    midiMuteButton.setToggleState (stateCue->getMidiMute(), juce::dontSendNotification);
}

void StateChangeEditor::copyStatesOf (QvProcessorBase& processor, PluginStateCue& stateCue)
{
    stateCue.setAudioMute (processor.isAudioMuted());
    stateCue.setMidiMute (processor.isMidiMuted());
    stateCue.setBypass (processor.isBypassed());
    stateCue.setEnableProcessing (processor.isProcessingEnabled());
}

void StateChangeEditor::processorSelectionChanged()
{
    auto* stateCue = getStateCue();

    if (stateCue == nullptr)
        return;

    if (auto* processor = getSelectedProcessor (comboPlugin))
        copyStatesOf (*processor, *stateCue);

    updateFromCue();
}

void StateChangeEditor::comboBoxChanged (juce::ComboBox* combo)
{
    auto* stateCue = getStateCue();

    if (combo != &comboPlugin || stateCue == nullptr)
        return;

    auto* processor = getSelectedProcessor (comboPlugin);
    stateCue->setProcessor (processor);

    // With no processor resolved, the cue keeps its four states.
    if (processor != nullptr)
        copyStatesOf (*processor, *stateCue);

    // The combo is refilled silently, so this does not call comboBoxChanged again.
    updateFromCue();
}

void StateChangeEditor::buttonClicked (juce::Button* button)
{
    auto* stateCue = getStateCue();

    if (stateCue == nullptr)
        return;

    // Each press inverts the cue's value and does not read the button's own state.
    if (button == &powerButton)
        stateCue->setEnableProcessing (! stateCue->getEnableProcessing());
    else if (button == &bypassButton)
        stateCue->setBypass (! stateCue->getBypass());
    else if (button == &audioMuteButton)
        stateCue->setAudioMute (! stateCue->getAudioMute());
    else if (button == &midiMuteButton)
        stateCue->setMidiMute (! stateCue->getMidiMute());
    else
        return;

    // Reached only after one of the states was set; another button returns above.
    stateCue->edited();
}
