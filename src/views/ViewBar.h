#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class DataModule;
class PluginWindowManager;

/** The bar above the main views. It follows the plug-in selection (the main content
    component registers it); its buttons and fields come with the chain views.
    Message thread.
*/
class ViewBar : public juce::Component,
                public juce::ChangeListener
{
public:
    ViewBar (PluginWindowManager& pluginWindowManager, DataModule& dataModule);
    ~ViewBar() override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void paint (juce::Graphics& g) override;

private:
    PluginWindowManager& pluginWindowManager;
    DataModule& dataModule;
    juce::String selectedName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewBar)
};
