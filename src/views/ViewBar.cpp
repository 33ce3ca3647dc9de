#include "views/ViewBar.h"

#include "app/DataModule.h"
#include "engine/PluginContainer.h"
#include "pluginwindows/PluginWindowManager.h"
#include "pluginwindows/ViewSetBar.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/ThemeColours.h"
#include "views/StatusBar.h"
#include "views/ViewModeBar.h"

ViewBar::ViewBar (PluginWindowManager& windows, DataModule& dm, juce::ApplicationCommandManager* commandManager)
    : pluginWindowManager (windows),
      dataModule (dm)
{
    setName ("viewBar");

    statusBar = std::make_unique<StatusBar> (&dataModule, commandManager);
    addAndMakeVisible (*statusBar);

    viewSetBar = std::make_unique<ViewSetBar> (&pluginWindowManager, commandManager);
    addAndMakeVisible (*viewSetBar);

    labelSelected = std::make_unique<juce::Label> ("labelSelected", "-");
    labelSelected->setFont (OrvelleLookAndFeel::makeFont (19.0f));
    labelSelected->setJustificationType (juce::Justification::centredLeft);
    labelSelected->setEditable (false, true, false);
    labelSelected->setColour (juce::Label::textColourId, ThemeColours::text);
    labelSelected->setColour (juce::Label::textWhenEditingColourId, ThemeColours::text);
    labelSelected->setColour (juce::TextEditor::textColourId, ThemeColours::text);
    labelSelected->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    labelSelected->addListener (this);
    addAndMakeVisible (*labelSelected);

    viewModeBar = std::make_unique<ViewModeBar> (commandManager);
    addAndMakeVisible (*viewModeBar);

    statusBar->attach (&dataModule);
    dataModule.addProcessorAddRemoveListener (this);

    setSize (600, 30);
}

ViewBar::~ViewBar()
{
    dataModule.removeProcessorAddRemoveListener (this);
    stopFollowing();
    labelSelected->removeListener (this);
}

PluginContainer* ViewBar::getFollowedPlugin() const
{
    return followedPlugin.get();
}

void ViewBar::stopFollowing()
{
    if (auto* plugin = followedPlugin.get())
        plugin->removeProcessorListener (this);

    followedPlugin = nullptr;
}

//==============================================================================
void ViewBar::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &pluginWindowManager.getPluginSelection())
        selectionChanged();
}

void ViewBar::selectionChanged()
{
    stopFollowing();

    auto& selection = pluginWindowManager.getPluginSelection();

    if (selection.getNumSelected() == 0)
    {
        labelSelected->setText (juce::translate ("No selection"), juce::dontSendNotification);
        labelSelected->setEditable (false, false, false);
        return;
    }

    auto* processor = selection.getSelectedItem (0);

    if (auto* plugin = dynamic_cast<PluginContainer*> (processor))
    {
        followedPlugin = plugin;
        plugin->addProcessorListener (this);
        labelSelected->setText (plugin->getName(), juce::dontSendNotification);
        labelSelected->setEditable (true, false, false);
        return;
    }

    // A chain: shown, but neither followed nor renamed from here.
    labelSelected->setText (processor != nullptr ? processor->getName() : juce::String(), juce::dontSendNotification);
    labelSelected->setEditable (false, false, false);
}

void ViewBar::processorChanged (QvProcessorBase* processor)
{
    auto* plugin = followedPlugin.get();

    if (plugin != nullptr && processor == plugin)
        labelSelected->setText (plugin->getName(), juce::dontSendNotification);
}

void ViewBar::labelTextChanged (juce::Label* label)
{
    if (label != labelSelected.get())
        return;

    if (auto* plugin = followedPlugin.get())
        plugin->setName (label->getText(), true);
}

void ViewBar::processorAboutToBeRemoved (PluginContainer* plugin)
{
    if (plugin != nullptr && plugin == followedPlugin.get())
        stopFollowing();
}

//==============================================================================
void ViewBar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff2a2a2a));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x9c000000), 0.0f, 0.0f,
                                             juce::Colours::transparentBlack, 0.0f, 15.0f, false));
    g.fillRect (0, 0, getWidth(), 20);
}

void ViewBar::resized()
{
    const auto h = getHeight();
    statusBar->setBounds (juce::jmax (0, getWidth() - 780), 0, 455, h);
    // In a narrow window the plug-in's name gives way, so that it never runs into the
    // project's name at the status bar's left end.
    labelSelected->setBounds (0, 0, juce::jlimit (0, 220, statusBar->getX() - 4), 30);
    viewModeBar->setBounds (getWidth() - 319, 0, 319, h);
    viewSetBar->setBounds (224, 0, juce::jmax (0, statusBar->getX() - 224), h);
}
