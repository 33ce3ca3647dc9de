/*
 * Lists the programs of the shown plug-in and switches to one on a double-click. Names and counts
 * are not stored: the list box asks this object as its model, which asks the plug-in. The show
 * methods enable or disable the panel and make the list count its rows again.
 */
#include "snapshots/PluginPresetComponent.h"

#include "engine/PluginContainer.h"
#include "ui/paintListBoxRow.h"

PluginPresetComponent::PluginPresetComponent (PluginWindowManager& manager, DataModule& dm)
    : PropertiesPanelBase (&dm),
      PluginEditorBase (manager, dm)
{
    listBox.setRowHeight (20);
    listBox.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (listBox);

    setName ("PluginPresetComponent");
    setSize (233, 184);
    showNoProcessor();
}

PluginPresetComponent::~PluginPresetComponent()
{
    // Runs while the list box and this class's overrides still exist; by the time a base
    // destructor runs, both are gone.
    stopFollowing();
    listBox.setModel (nullptr);
}

void PluginPresetComponent::showProcessor()
{
    setEnabled (true);
    listBox.updateContent();
    listBox.repaint();
}

void PluginPresetComponent::showNoProcessor()
{
    setEnabled (false);
    listBox.updateContent();
    listBox.repaint();
}

int PluginPresetComponent::getNumRows()
{
    // A negative program count is treated as an empty list.
    if (auto* plugin = getShownPlugin())
        return juce::jmax (0, plugin->getNumPrograms());

    return 0;
}

void PluginPresetComponent::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool isRowSelected)
{
    auto* plugin = getShownPlugin();

    // The count is asked again because the plug-in may report fewer programs than at the last
    // updateContent.
    if (plugin == nullptr || row < 0 || row >= plugin->getNumPrograms())
        return;

    paintListBoxRow (plugin->getProgramName (row), row, g, width, height, isRowSelected);
}

void PluginPresetComponent::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    auto* plugin = getShownPlugin();

    if (plugin != nullptr && row >= 0 && row < plugin->getNumPrograms())
        plugin->setCurrentProgram (row);
}

void PluginPresetComponent::resized()
{
    listBox.setBounds (getLocalBounds().reduced (3));
}
