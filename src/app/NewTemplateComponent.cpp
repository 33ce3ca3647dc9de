/*
 * Lays out the dialog's fields and ends the modal state of the window around it when a button is
 * clicked. The constructor fills in the translated texts and sets the size last, which triggers
 * the layout. Whoever shows the dialog reads the name and description through the getters once the
 * result is 1, so the component has to live until then.
 */
#include "app/NewTemplateComponent.h"
#include "app/ProjectTemplates.h"

namespace
{
    void setUpLabel (juce::Label& label, float fontHeight)
    {
        label.setFont (juce::Font (fontHeight));
        label.setJustificationType (juce::Justification::centredLeft);
        label.setEditable (false, false, false);
    }
}

NewTemplateComponent::NewTemplateComponent()
{
    nameEditor.setMultiLine (false);
    nameEditor.setTooltip (TRANS ("Name of the new template"));
    addAndMakeVisible (nameEditor);

    nameLabel.setText (TRANS ("Template Name:"), juce::dontSendNotification);
    setUpLabel (nameLabel, 15.0f);
    addAndMakeVisible (nameLabel);

    descEditor.setMultiLine (true);
    descEditor.setReturnKeyStartsNewLine (true);
    descEditor.setScrollbarsShown (true);
    descEditor.setTooltip (TRANS ("Describe the template"));
    addAndMakeVisible (descEditor);

    descLabel.setText (TRANS ("Description:"), juce::dontSendNotification);
    setUpLabel (descLabel, 15.0f);
    addAndMakeVisible (descLabel);

    newLabel.setText (TRANS ("New Template"), juce::dontSendNotification);
    setUpLabel (newLabel, 20.0f);
    addAndMakeVisible (newLabel);

    btnSave.setButtonText (TRANS ("Save"));
    btnSave.addListener (this);
    addAndMakeVisible (btnSave);

    btnCancel.setButtonText (TRANS ("Cancel"));
    btnCancel.addListener (this);
    addAndMakeVisible (btnCancel);

    // Comes after the children are set up: the change of size calls resized(), which places them.
    setSize (400, 200);
}

NewTemplateComponent::~NewTemplateComponent()
{
    btnSave.removeListener (this);
    btnCancel.removeListener (this);
}

juce::String NewTemplateComponent::getTemplateName() const
{
    auto name = nameEditor.getText().trim();
    // A name of spaces alone is empty after trimming and gets the default too.
    return name.isEmpty() ? juce::String (ProjectTemplates::defaultName) : name;
}

juce::String NewTemplateComponent::getDescription() const
{
    return descEditor.getText();
}

void NewTemplateComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff313131));
}

void NewTemplateComponent::resized()
{
    const int w = getWidth(), h = getHeight();

    newLabel.setBounds (2, 0, 150, 24);
    nameLabel.setBounds (6, 23, 150, 24);
    nameEditor.setBounds (10, 47, w - 20, 24);
    descLabel.setBounds (7, 76, 150, 24);
    descEditor.setBounds (11, 100, w - 20, 63);
    btnSave.setBounds (50, h - 30, 150, 24);
    // Measured from the right edge: at the width of 400 it starts at 200, just where "Save" ends
    // (50 + 150).
    btnCancel.setBounds (w - 200, h - 30, 150, 24);
}

void NewTemplateComponent::buttonClicked (juce::Button* button)
{
    // The modal state belongs to the enclosing window, not to this content, so it is ended there.
    if (auto* top = getTopLevelComponent())
        top->exitModalState (button == &btnSave ? 1 : 0);
}
