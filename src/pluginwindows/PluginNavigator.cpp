/*
 * Feeds the navigator tree: plug-ins are announced by the data module and chains by the chain
 * manager, and both routes end in the list's addProcessorItem() and removeProcessorItem(). A
 * change of the window manager only repaints the list. The destructor takes back the constructor's
 * registrations, so the data module and the window manager must outlive the panel.
 */
#include "pluginwindows/PluginNavigator.h"

#include "app/DataModule.h"
#include "engine/AudioCore.h"
#include "engine/PluginContainer.h"
#include "pluginwindows/PluginWindowManager.h"
#include "ui/CorvaneIcons.h"

using namespace juce;

namespace
{
    /** The rename button's picture: a pencil on a 26 x 15 image. */
    Image createRenameImage (Colour colour)
    {
        Image image (Image::ARGB, 26, 15, true);
        Graphics g (image);
        Path pencil;
        pencil.startNewSubPath (4.0f, 12.0f);
        pencil.lineTo (5.0f, 8.5f);
        pencil.lineTo (15.0f, 1.5f);
        pencil.lineTo (17.5f, 4.5f);
        pencil.lineTo (7.5f, 11.5f);
        pencil.closeSubPath();
        g.setColour (colour);
        g.fillPath (pencil);
        g.fillRect (10, 13, 14, 1);
        return image;
    }
}

PluginNavigator::PluginNavigator (DataModule* dm, PluginWindowManager& w)
    : PropertiesPanelBase (dm),
      windows (w),
      list (w, *dm)
{
    setName ("PluginNavigator");
    addAndMakeVisible (list);

    renameButton.setName ("renameButton");
    renameButton.setButtonText ("rename");
    renameButton.setTooltip (TRANS ("Rename the selected item"));
    // Grey, white and green pictures serve the normal, hover and pressed states. The button keeps
    // its own size and scales the 26 x 15 image into it.
    renameButton.setImages (false, true, true,
                            createRenameImage (Colour (0xffd5d5d5)), 1.0f, Colours::transparentBlack,
                            createRenameImage (Colours::white), 1.0f, Colours::transparentBlack,
                            createRenameImage (Colour (0xff99eb3f)), 1.0f, Colours::transparentBlack);
    renameButton.addListener (this);
    addAndMakeVisible (renameButton);

    dataModule->addProcessorAddRemoveListener (this);

    // Without an audio core there is no chain manager, and the panel then hears of no chains.
    if (auto* chains = getChainManager())
        chains->addListener (this);

    windows.addChangeListener (this);
    setSize (260, 200);
}

PluginNavigator::~PluginNavigator()
{
    windows.removeChangeListener (this);

    if (auto* chains = getChainManager())
        chains->removeListener (this);

    dataModule->removeProcessorAddRemoveListener (this);
    renameButton.removeListener (this);
}

ChainManager* PluginNavigator::getChainManager() const
{
    auto* core = dataModule != nullptr ? dataModule->getAudioCore() : nullptr;
    return core != nullptr ? &core->getChainManager() : nullptr;
}

void PluginNavigator::processorAdded (PluginContainer* plugin)
{
    list.addProcessorItem (plugin);
}

void PluginNavigator::processorAboutToBeRemoved (PluginContainer* plugin)
{
    // Null is stopped here because removeProcessorItem() gives it a meaning of its own: it then
    // sweeps out entries whose processor is gone.
    if (plugin != nullptr)
        list.removeProcessorItem (plugin);
}

void PluginNavigator::processorAdded (QvProcessorBase* processor)
{
    list.addProcessorItem (processor);
}

void PluginNavigator::processorAboutToBeRemoved (QvProcessorBase* processor)
{
    // Null is passed on, unlike in the plug-in overload, to start that sweep.
    list.removeProcessorItem (processor);
}

void PluginNavigator::changeListenerCallback (ChangeBroadcaster*)
{
    list.repaint();
}

void PluginNavigator::buttonClicked (Button* button)
{
    if (button == &renameButton)
        list.renameSelected();
}

void PluginNavigator::resized()
{
    // The list ends 27 pixels above the bottom edge, and the rename button takes the strip from 20
    // to 6 pixels above it.
    list.setBounds (3, 3, getWidth() - 6, getHeight() - 30);
    renameButton.setBounds (6, getHeight() - 20, 18, 14);
}
