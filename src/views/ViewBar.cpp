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

    // A wide window has every part at its place, and the view sets take what is left. In
    // a narrower one the view sets keep room for "+", one set and their two buttons, and
    // the other parts give way in turn: the plug-in's name to a short one, the project's
    // name to a short one, the view-mode buttons to what their texts need, the controller
    // map's name to a short one, then the rest of the plug-in's name, and last the rest of
    // the project's name. So the show's name stays readable down to the smallest window.
    constexpr int nameWidth = 220, shortName = 80, gap = 4, modesGap = 6;
    constexpr int viewSetsRoom = 31 + ViewSetBar::buttonWidth + 62;

    auto name = nameWidth;
    auto status = StatusBar::fullWidth;
    auto modes = ViewModeBar::fullWidth;
    auto tooNarrowBy = name + gap + viewSetsRoom + status + modesGap + modes - getWidth();

    auto giveWay = [&tooNarrowBy] (int& width, int narrowest)
    {
        const auto given = juce::jlimit (0, juce::jmax (0, width - narrowest), tooNarrowBy);
        width -= given;
        tooNarrowBy -= given;
    };

    giveWay (name, shortName);
    giveWay (status, StatusBar::widthWithShortName);
    giveWay (modes, juce::jmin (modes, viewModeBar->getNarrowestWidth (h)));
    giveWay (status, StatusBar::widthWithShortNames);
    giveWay (name, 0);
    giveWay (status, StatusBar::widthWithShortNames - StatusBar::shortProjectNameWidth);

    // Narrower than this the plug-in's name would show dots alone: it goes, and the view
    // sets take its place.
    constexpr int shortestName = 40;

    if (name < shortestName)
        name = 0;

    const auto modesX = getWidth() - modes;
    const auto statusX = juce::jmax (0, modesX - modesGap - status);
    const auto viewSetsX = name + gap;
    statusBar->setBounds (statusX, 0, status, h);
    labelSelected->setBounds (0, 0, name, 30);
    viewModeBar->setBounds (modesX, 0, modes, h);
    viewSetBar->setBounds (viewSetsX, 0, juce::jmax (0, statusX - viewSetsX), h);
}
