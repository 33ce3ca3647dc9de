#include "pluginwindows/PluginWindow.h"

#include "engine/PluginContainer.h"

PluginWindow::PluginWindow (PluginContainer& p, CloseRequest onCloseRequest)
    : juce::DocumentWindow (p.getName(), juce::Colours::darkgrey, juce::DocumentWindow::closeButton),
      plugin (p),
      closeRequest (std::move (onCloseRequest))
{
    setUsingNativeTitleBar (false);

    juce::AudioProcessorEditor* editor = nullptr;

    if (auto* instance = plugin.getPlugin())
    {
        if (instance->hasEditor())
            editor = instance->createEditorIfNeeded();

        if (editor == nullptr)
            editor = new juce::GenericAudioProcessorEditor (*instance);
    }

    if (editor != nullptr)
        setContentOwned (editor, true);
    else
        setSize (300, 100);

    setResizable (editor != nullptr && editor->isResizable(), false);
}

PluginWindow::~PluginWindow()
{
    clearContentComponent();
}

void PluginWindow::closeButtonPressed()
{
    if (closeRequest != nullptr)
        closeRequest();
}
