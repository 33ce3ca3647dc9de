#include "cueui/WorkspaceCueEditor.h"

#include "app/DataModule.h"
#include "app/Workspace.h"
#include "app/WorkspaceManager.h"
#include "cues/WorkspaceCue.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/ThemeColours.h"
#include "ui/UiComponent.h"

namespace
{
    WorkspaceManager* workspaceManagerOf (DataModule* dataModule)
    {
        auto* ui = dataModule != nullptr ? dataModule->getUiComponent() : nullptr;
        return ui != nullptr ? ui->getWorkspaceManager() : nullptr;
    }
}

WorkspaceCueEditor::WorkspaceCueEditor (Cue* cueToEdit, DataModule* dm)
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
    label.setText (TRANS ("Workspace to recall:"), juce::dontSendNotification);
    label.setFont (OrvelleLookAndFeel::makeFont (15.0f));
    label.setJustificationType (juce::Justification::centredLeft);
    label.setEditable (false, false, false);
    label.setColour (juce::Label::textColourId, ThemeColours::text);
    addAndMakeVisible (label);

    setSize (600, 400);
    updateFromCue();
}

WorkspaceCueEditor::~WorkspaceCueEditor()
{
    combo.removeListener (this);
}

void WorkspaceCueEditor::paint (juce::Graphics&)
{
}

void WorkspaceCueEditor::resized()
{
    combo.setBounds (5, 28, 283, 24);
    label.setBounds (2, 5, 150, 24);
}

void WorkspaceCueEditor::updateFromCue()
{
    combo.clear (juce::dontSendNotification);

    auto* workspaceCue = dynamic_cast<WorkspaceCue*> (cue.get());
    auto* workspaces = workspaceManagerOf (dataModule);
    int chosen = -1;

    if (workspaceCue != nullptr && workspaces != nullptr)
    {
        for (int i = 0; i < workspaces->getNumWorkspaces(); ++i)
        {
            if (auto* workspace = workspaces->getWorkspace (i))
            {
                if (workspace->getName().isNotEmpty())
                    combo.addItem (workspace->getName(), i + 1);

                if (workspace->getId() == workspaceCue->getWorkspaceId())
                    chosen = i;
            }
        }
    }

    combo.setSelectedId (chosen + 1, juce::dontSendNotification);
}

void WorkspaceCueEditor::comboBoxChanged (juce::ComboBox* changed)
{
    auto* workspaceCue = dynamic_cast<WorkspaceCue*> (cue.get());
    auto* workspaces = workspaceManagerOf (dataModule);

    if (changed != &combo || workspaces == nullptr || workspaceCue == nullptr)
        return;

    const int k = combo.getSelectedId();
    workspaceCue->setWorkspace (juce::isPositiveAndBelow (k - 1, workspaces->getNumWorkspaces()) ? workspaces->getWorkspace (k - 1) : nullptr);
}
