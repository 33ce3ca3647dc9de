#include "ui/OptionsDialog.h"

#include "ui/OrvelleLookAndFeel.h"
#include "ui/SpecialLooks.h"
#include "ui/ThemeColours.h"

OptionsDialog::OptionsDialog()
{
    setName ("OptionsDialog");

    tabs.setName ("tabs");
    tabs.setTabBarDepth (59);
    addAndMakeVisible (tabs);

    okButton.setName ("okButton");
    okButton.setButtonText (juce::translate ("OK"));
    okButton.addListener (this);
    addAndMakeVisible (okButton);

    if (auto* special = SpecialLooks::getGlobal())
        if (&getLookAndFeel() != special)
            setLookAndFeel (special);

    setSize (600, 400);
}

OptionsDialog::~OptionsDialog()
{
    okButton.removeListener (this);
    setLookAndFeel (nullptr);
}

void OptionsDialog::addPage (const juce::String& tabName, std::unique_ptr<juce::Component> page)
{
    jassert (page != nullptr);
    tabs.addTab (juce::translate (tabName), ThemeColours::panelBackground, page.release(), true);
}

juce::Component* OptionsDialog::getPage (int tabIndex) const
{
    return tabs.getTabContentComponent (tabIndex);
}

void OptionsDialog::styleCaption (juce::Label& label, const char* name, const juce::String& text)
{
    label.setName (name);
    label.setText (text, juce::dontSendNotification);
    label.setFont (OrvelleLookAndFeel::makeFont (15.0f));
    label.setJustificationType (juce::Justification::centredLeft);
    label.setEditable (false, false, false);
    label.setColour (juce::Label::textColourId, ThemeColours::text);
}

void OptionsDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
}

void OptionsDialog::resized()
{
    tabs.setBounds (getLocalBounds());
    okButton.setBounds (getWidth() - 157, getHeight() - 33, 150, 24);
    okButton.toFront (false);
}

void OptionsDialog::buttonClicked (juce::Button* button)
{
    if (button != &okButton)
        return;

    if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
        dialog->exitModalState (1);
}
