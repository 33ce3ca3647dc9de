#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The content of the "New Project" dialog: "Empty Project" and one row per file of
    the template folder with its name and description; "New Project" (result 1) takes
    the selected row, "Cancel" (result 0) nothing.

    The folder is listed on the browser's own "TemplateSearch" thread; the list arrives
    as change messages, and the rows are built and drawn on the message thread.
*/
class TemplateBrowser  : public juce::Component,
                         public juce::ListBoxModel,
                         public juce::ChangeListener,
                         public juce::Button::Listener
{
public:
    TemplateBrowser();
    ~TemplateBrowser() override;

    /** The file of the selected row; File() with none or "Empty Project" selected. */
    juce::File getSelectedTemplateFile() const;

    /** The rows; empty until the folder has been listed. */
    const juce::ValueTree& getTemplateList() const noexcept     { return templateList; }

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void buttonClicked (juce::Button*) override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::ValueTree templateList { "templateList" };
    juce::TimeSliceThread searchThread { "TemplateSearch" };   // a name the system keeps: 15 characters at most
    juce::DirectoryContentsList contents { nullptr, searchThread };
    juce::TextButton newButton { "newButton" };
    juce::TextButton cancelButton { "cancelButton" };
    juce::ListBox listBox { "templateList" };
    juce::Label projectLabel { "projectLabel", "New Project" };
    juce::Label tempLabel { "tempLabel", "Templates:" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TemplateBrowser)
};
