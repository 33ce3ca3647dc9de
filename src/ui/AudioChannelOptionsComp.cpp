#include "ui/AudioChannelOptionsComp.h"

#include "engine/AudioCore.h"
#include "engine/UserPrompts.h"
#include "ui/AudioChannelSelectionList.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/ThemeColours.h"

namespace
{
    const juce::String saveTitle { "Save Audio Channels Settings" };
    const juce::String loadTitle { "Load Audio Channels Settings" };
}

AudioChannelOptionsComp::AudioChannelOptionsComp (AudioCore& c, UserPrompts& p)
    : core (c), prompts (p)
{
    setName ("AudioChannelOptionsComp");

    auto& warning = addLabel (warningLabel, "warningLabel",
                              TRANS ("Warning!") + "\n"
                                  + TRANS ("Enabling or disabling inputs/outputs might change/shuffle the current audio routing in the project"));
    warning.setFont (OrvelleLookAndFeel::makeFont (12.0f));
    warning.setColour (juce::Label::textColourId, juce::Colour (0xffffb9cf));

    addLabel (audioInputsLabel, "audioInputsLabel", TRANS ("Audio Inputs"));

    inputPatchList = std::make_unique<AudioChannelSelectionList> (core, AudioChannelSelectionList::Direction::inputs);
    inputPatchList->setName ("inputPatchList");
    addAndMakeVisible (*inputPatchList);

    addButton (btnEnableAllInputs, "btnEnableAllInputs", TRANS ("Enable All"), TRANS ("Enable all available inputs"));
    addButton (btnEnableSelected, "btnEnableSelected", TRANS ("Enable Selected"), TRANS ("Enable all selected inputs"));
    addButton (btnDisableSelected, "btnDisableSelected", TRANS ("Disable Selected"), TRANS ("Disable all selected inputs"));

    addLabel (audioOutputsLabel, "audioOutputsLabel", TRANS ("Audio Outputs"));

    outputPatchList = std::make_unique<AudioChannelSelectionList> (core, AudioChannelSelectionList::Direction::outputs);
    outputPatchList->setName ("OutputPatchList");
    addAndMakeVisible (*outputPatchList);

    addButton (btnEnableAllOutputs, "btnEnableAllOutputs", TRANS ("Enable All"), TRANS ("Enable all available outputs"));
    addButton (btnEnableSelectedOutputs, "btnEnableSelectedOutputs", TRANS ("Enable Selected"), TRANS ("Enable all selected outputs"));
    addButton (btnDisableSelectedOutputs, "btnDisableSelectedOutputs", TRANS ("Disable Selected"), TRANS ("Disable all selected outputs"));

    addLabel (defaultLabel, "defaultLabel", TRANS ("User Labels:"));
    addButton (saveDefaultButton, "SaveDefaultButton", TRANS ("Save Default Labels"),
               TRANS ("Sets the current user labels as the default channel names for new projects"));
    addButton (restoreDefaultButton, "RestoreDefaultButton", TRANS ("Load Default Labels"),
               TRANS ("Loads the user labels previously saved using the Use As Default button"));

    addLabel (activeChannelsLabel, "ActiveChannels", TRANS ("Active Channels:"));
    addButton (saveChannelsButton, "saveChannelsButton", TRANS ("Save setup to file"), TRANS ("Save the audio channel setup to a file"));
    addButton (loadChannelsButton, "loadChannelsButton", TRANS ("Load setup from file"), TRANS ("Load the channels setup from a file"));

    setSize (600, 400);
}

AudioChannelOptionsComp::~AudioChannelOptionsComp() = default;

juce::Label& AudioChannelOptionsComp::addLabel (std::unique_ptr<juce::Label>& label, const juce::String& name,
                                                const juce::String& text)
{
    label = std::make_unique<juce::Label> (name, text);
    label->setFont (OrvelleLookAndFeel::makeFont (15.0f));
    label->setJustificationType (juce::Justification::centredLeft);
    label->setEditable (false, false, false);
    label->setColour (juce::Label::textColourId, ThemeColours::text);
    label->setColour (juce::TextEditor::textColourId, juce::Colours::black);
    label->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    addAndMakeVisible (*label);
    return *label;
}

juce::TextButton& AudioChannelOptionsComp::addButton (std::unique_ptr<juce::TextButton>& button, const juce::String& name,
                                                      const juce::String& text, const juce::String& tooltip)
{
    button = std::make_unique<juce::TextButton> (text, tooltip);
    button->setName (name);
    button->addListener (this);
    addAndMakeVisible (*button);
    return *button;
}

void AudioChannelOptionsComp::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff3c3c3c));
}

void AudioChannelOptionsComp::resized()
{
    const auto w = getWidth();

    warningLabel->setBounds (4, 6, juce::roundToInt (w * 0.98), 42);
    audioInputsLabel->setBounds (4, 45, 150, 24);
    inputPatchList->setBounds (8, 69, w - 20, 195);
    btnEnableAllInputs->setBounds (8, 272, 128, 24);
    btnEnableSelected->setBounds (141, 272, 128, 24);
    btnDisableSelected->setBounds (272, 272, 128, 24);
    audioOutputsLabel->setBounds (4, 305, 150, 24);
    outputPatchList->setBounds (8, 329, w - 20, 193);
    btnEnableAllOutputs->setBounds (7, 529, 128, 24);
    btnEnableSelectedOutputs->setBounds (140, 529, 128, 24);
    btnDisableSelectedOutputs->setBounds (271, 529, 128, 24);
    defaultLabel->setBounds (0, 570, 150, 24);
    saveDefaultButton->setBounds (8, 594, 130, 24);
    restoreDefaultButton->setBounds (142, 594, 120, 24);
    activeChannelsLabel->setBounds (275, 570, 150, 24);
    saveChannelsButton->setBounds (279, 594, 120, 24);
    loadChannelsButton->setBounds (403, 594, 120, 24);
}

void AudioChannelOptionsComp::buttonClicked (juce::Button* button)
{
    if (button == btnEnableAllInputs.get())              inputPatchList->enableAllChannels();
    else if (button == btnEnableSelected.get())          inputPatchList->getChannelModel().setSelectedRowsActive (true);
    else if (button == btnDisableSelected.get())         inputPatchList->getChannelModel().setSelectedRowsActive (false);
    else if (button == btnEnableAllOutputs.get())        outputPatchList->enableAllChannels();
    else if (button == btnEnableSelectedOutputs.get())   outputPatchList->getChannelModel().setSelectedRowsActive (true);
    else if (button == btnDisableSelectedOutputs.get())  outputPatchList->getChannelModel().setSelectedRowsActive (false);
    else if (button == saveDefaultButton.get())          core.saveDefaultChannelLabels();
    else if (button == restoreDefaultButton.get())
    {
        core.loadDefaultChannelLabels();
        inputPatchList->updateContent();
        outputPatchList->updateContent();
    }
    else if (button == saveChannelsButton.get())         saveChannelSetup();
    else if (button == loadChannelsButton.get())         loadChannelSetup();
}

void AudioChannelOptionsComp::saveChannelSetup()
{
    // The chooser shows without waiting: the page may be gone by the answer.
    prompts.chooseFileToSaveAsync (TRANS (saveTitle), juce::File::getSpecialLocation (juce::File::userHomeDirectory), "*.xml", true,
                                   [safeThis = juce::Component::SafePointer<AudioChannelOptionsComp> (this)] (const juce::File& file)
    {
        if (safeThis == nullptr || file == juce::File())
            return;

        const auto result = safeThis->core.exportChannelLabels (file);

        if (result.failed())
            safeThis->prompts.showWarning (TRANS (saveTitle), result.getErrorMessage());
    });
}

void AudioChannelOptionsComp::loadChannelSetup()
{
    prompts.chooseFileToOpenAsync (TRANS (loadTitle), juce::File::getSpecialLocation (juce::File::userHomeDirectory), "*.xml",
                                   [safeThis = juce::Component::SafePointer<AudioChannelOptionsComp> (this)] (const juce::File& file)
    {
        if (safeThis == nullptr || file == juce::File())
            return;

        const auto result = safeThis->core.importChannelLabels (file);

        if (result.failed())
            safeThis->prompts.showWarning (TRANS (loadTitle), result.getErrorMessage());

        safeThis->refreshTables();
    });
}

void AudioChannelOptionsComp::refreshTables()
{
    inputPatchList->updateContent();
    inputPatchList->repaint();
    outputPatchList->updateContent();
    outputPatchList->repaint();
}
