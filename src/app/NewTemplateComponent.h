#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The content of the "New Template" dialog: the template's name and description,
    "Save" (result 1) and "Cancel" (result 0). Message thread.
*/
class NewTemplateComponent  : public juce::Component,
                              public juce::Button::Listener
{
public:
    NewTemplateComponent();
    ~NewTemplateComponent() override;

    /** The typed name without surrounding spaces, or "New Template" when none. */
    juce::String getTemplateName() const;
    juce::String getDescription() const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

private:
    juce::TextEditor nameEditor { "nameEditor" };
    juce::Label nameLabel { "nameLabel", "Template Name:" };
    juce::TextEditor descEditor { "descEditor" };
    juce::Label descLabel { "descLabel", "Description:" };
    juce::Label newLabel { "new label", "New Template" };
    juce::TextButton btnSave { "btnSave" };
    juce::TextButton btnCancel { "btnCancel" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewTemplateComponent)
};
