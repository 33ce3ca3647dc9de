#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/ProcessorAddRemoveListener.h"
#include "engine/qvProcessorListener.h"

class DataModule;
class PluginContainer;
class PluginWindowManager;
class StatusBar;
class ViewModeBar;
class ViewSetBar;

/** The 30-pixel bar above the main views: the name of the selected plug-in (edit it to
    rename the plug-in), the view-set strip, the status bar and the view-mode buttons.

    The main content component registers it with the plug-in selection. While a plug-in
    is selected the bar follows it as a processor listener, through a weak reference;
    it also lets go of it when the data module announces the plug-in's removal, which
    comes before the selection's own change message. Message thread.
*/
class ViewBar : public juce::Component,
                public juce::ChangeListener,
                public qvProcessorListener,
                public juce::Label::Listener,
                private ProcessorAddRemoveListener
{
public:
    /** Without a command manager the application's is used, when there is one. */
    ViewBar (PluginWindowManager& pluginWindowManager, DataModule& dataModule,
             juce::ApplicationCommandManager* commandManager = nullptr);
    ~ViewBar() override;

    /** The plug-in whose name the label shows and edits, or none. */
    PluginContainer* getFollowedPlugin() const;

    StatusBar* getStatusBar() const noexcept        { return statusBar.get(); }
    ViewSetBar* getViewSetBar() const noexcept      { return viewSetBar.get(); }
    juce::Label* getSelectedLabel() const noexcept  { return labelSelected.get(); }
    ViewModeBar* getViewModeBar() const noexcept    { return viewModeBar.get(); }

    //==============================================================================
    /** Acts on change messages of the plug-in selection only. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void processorChanged (QvProcessorBase* processor) override;
    void labelTextChanged (juce::Label* label) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void processorAdded (PluginContainer*) override {}
    void processorAboutToBeRemoved (PluginContainer* plugin) override;
    void processorAddedByUser (PluginContainer*) override {}

    void selectionChanged();
    void stopFollowing();

    PluginWindowManager& pluginWindowManager;
    DataModule& dataModule;
    juce::WeakReference<PluginContainer> followedPlugin;

    std::unique_ptr<StatusBar> statusBar;
    std::unique_ptr<ViewSetBar> viewSetBar;
    std::unique_ptr<juce::Label> labelSelected;
    std::unique_ptr<ViewModeBar> viewModeBar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewBar)
};
