/*
 * Fills a list with the files of the template folder and ends the enclosing dialog with the user's
 * choice. The constructor starts the search thread and points the directory list at the folder;
 * its change messages reach changeListenerCallback, which turns the finished listing into a value
 * tree. Row drawing and getSelectedTemplateFile both look up that tree by row number, so rows and
 * children must stay in step.
 */
#include "app/TemplateBrowser.h"
#include "app/ProjectTemplates.h"

namespace
{
    const juce::Identifier nameProperty { "Name" };
    const juce::Identifier pathProperty { "Path" };
    const juce::Identifier descriptionProperty { "description" };

    void setUpLabel (juce::Label& label, float fontHeight)
    {
        label.setFont (juce::Font (fontHeight));
        label.setJustificationType (juce::Justification::centredLeft);
        label.setEditable (false, false, false);
    }
}

TemplateBrowser::TemplateBrowser()
{
    newButton.setButtonText (TRANS ("New Project"));
    newButton.addListener (this);
    addAndMakeVisible (newButton);

    cancelButton.setButtonText (TRANS ("Cancel"));
    cancelButton.addListener (this);
    addAndMakeVisible (cancelButton);

    listBox.setModel (this);
    listBox.setRowHeight (48);
    addAndMakeVisible (listBox);

    projectLabel.setText (TRANS ("New Project"), juce::dontSendNotification);
    setUpLabel (projectLabel, 24.0f);
    addAndMakeVisible (projectLabel);

    tempLabel.setText (TRANS ("Templates:"), juce::dontSendNotification);
    setUpLabel (tempLabel, 15.0f);
    addAndMakeVisible (tempLabel);

    setSize (400, 400);

    searchThread.startThread();
    // The listener and the hidden-file setting come before setDirectory, which begins the scan, so
    // the scan runs once with the right setting.
    contents.addChangeListener (this);
    contents.setIgnoresHiddenFiles (false);
    contents.setDirectory (ProjectTemplates::getFolder(), false, true);
}

TemplateBrowser::~TemplateBrowser()
{
    // The scan stops first, with half a second to finish, before the listeners are taken off.
    searchThread.stopThread (500);
    contents.removeChangeListener (this);
    listBox.setModel (nullptr);
    newButton.removeListener (this);
    cancelButton.removeListener (this);
}

juce::File TemplateBrowser::getSelectedTemplateFile() const
{
    // With nothing selected the row is -1, for which getChild gives an invalid tree and the test
    // below returns an empty File.
    const auto row = templateList.getChild (listBox.getSelectedRow());
    const auto path = row[pathProperty].toString();

    if (! row.isValid() || ! juce::File::isAbsolutePath (path))
        return {};

    return juce::File (path);
}

int TemplateBrowser::getNumRows()
{
    return templateList.getNumChildren();
}

void TemplateBrowser::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    const auto item = templateList.getChild (row);

    g.fillAll (juce::Colour (0xff3c3c3c));
    g.setColour (juce::Colours::black);
    g.drawRect (0, 0, width, height, 1);

    // Half transparent, so the grey and the border drawn before it show through.
    if (rowIsSelected)
        g.fillAll (juce::Colour (0x7fa9b3c2));

    const auto justification = juce::Justification::centredLeft;

    g.setColour (rowIsSelected ? juce::Colours::black : juce::Colours::white);
    g.setFont (20.0f);
    g.drawFittedText (item[nameProperty].toString(), 8, 4, width - 3, height / 2, justification, 1, 0.8f);

    g.setColour (rowIsSelected ? juce::Colour (0xff0f0f0f) : juce::Colour (0xff969696));
    g.setFont (13.0f);
    g.drawFittedText (item[descriptionProperty].toString(), 8, height / 2, width - 3, height / 2, justification, 1, 0.8f);
}

void TemplateBrowser::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Messages also come in mid-scan; building then would show a partial list.
    if (contents.isStillLoading())
        return;

    juce::Array<juce::File> files;

    for (int i = 0; i < contents.getNumFiles(); ++i)
        files.add (contents.getFile (i));

    templateList = ProjectTemplates::buildList (files);
    listBox.updateContent();
    listBox.repaint();
}

void TemplateBrowser::buttonClicked (juce::Button* button)
{
    if (auto* top = getTopLevelComponent())
        top->exitModalState (button == &newButton ? 1 : 0);
}

void TemplateBrowser::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff313131));
}

void TemplateBrowser::resized()
{
    const int w = getWidth(), h = getHeight();

    projectLabel.setBounds (4, 2, 164, 24);
    tempLabel.setBounds (4, 32, 150, 24);
    // At 400 by 400 the list covers y 56 to 336 and the buttons start at 345, New Project from x
    // 155 to 319 and Cancel right beside it.
    listBox.setBounds (2, 56, w - 4, h - 120);
    newButton.setBounds (w - 245, h - 55, 164, 48);
    cancelButton.setBounds (w - 81, h - 55, 78, 48);
}
