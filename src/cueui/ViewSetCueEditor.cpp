#include "cueui/ViewSetCueEditor.h"

#include "app/DataModule.h"
#include "cues/ViewSetCue.h"
#include "pluginwindows/PluginWindowManager.h"
#include "pluginwindows/ViewSet.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/ThemeColours.h"
#include "ui/UiComponent.h"

namespace
{
    PluginWindowManager* windowManagerOf (DataModule* dataModule)
    {
        auto* ui = dataModule != nullptr ? dataModule->getUiComponent() : nullptr;
        return ui != nullptr ? ui->getPluginWindowManager() : nullptr;
    }
}

ViewSetCueEditor::ViewSetCueEditor (Cue* cueToEdit, DataModule* dm)
    : CueEditorContentBase (cueToEdit, dm)
{
    combo.setName ("cmbWorkspace");
    combo.setEditableText (false);
    combo.setJustificationType (juce::Justification::centredLeft);
    combo.setTextWhenNothingSelected ({});
    combo.setTextWhenNoChoicesAvailable (TRANS ("(no choices)"));
    combo.addListener (this);
    addAndMakeVisible (combo);

    label.setName ("new label");
    label.setText (TRANS ("View Set to recall:"), juce::dontSendNotification);
    label.setFont (OrvelleLookAndFeel::makeFont (15.0f));
    label.setJustificationType (juce::Justification::centredLeft);
    label.setEditable (false, false, false);
    label.setColour (juce::Label::textColourId, ThemeColours::text);
    addAndMakeVisible (label);

    setSize (600, 400);
    updateFromCue();
}

ViewSetCueEditor::~ViewSetCueEditor()
{
    combo.removeListener (this);
}

void ViewSetCueEditor::paint (juce::Graphics&)
{
}

void ViewSetCueEditor::resized()
{
    combo.setBounds (2, 31, 283, 24);
    label.setBounds (2, 5, 150, 24);
}

void ViewSetCueEditor::updateFromCue()
{
    combo.clear (juce::dontSendNotification);

    auto* viewSetCue = dynamic_cast<ViewSetCue*> (cue.get());
    auto* windows = windowManagerOf (dataModule);
    int chosen = -1;

    if (viewSetCue != nullptr && windows != nullptr)
    {
        for (int i = 0; i < windows->getNumViewSets(); ++i)
        {
            if (auto* set = windows->getViewSet (i))
            {
                if (set->getName().isNotEmpty())
                    combo.addItem (set->getName(), i + 1);

                if (set->getId() == viewSetCue->getViewSetId())
                    chosen = i;
            }
        }
    }

    combo.setSelectedId (chosen + 1, juce::dontSendNotification);
}

void ViewSetCueEditor::comboBoxChanged (juce::ComboBox* changed)
{
    auto* viewSetCue = dynamic_cast<ViewSetCue*> (cue.get());
    auto* windows = windowManagerOf (dataModule);

    if (changed != &combo || windows == nullptr || viewSetCue == nullptr)
        return;

    const int k = combo.getSelectedId();
    viewSetCue->setViewSet (juce::isPositiveAndBelow (k - 1, windows->getNumViewSets()) ? windows->getViewSet (k - 1) : nullptr);
}
