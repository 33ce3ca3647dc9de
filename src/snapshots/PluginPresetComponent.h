#pragma once

#include "pluginwindows/PluginEditorBase.h"
#include "ui/PropertiesPanelBase.h"

/** The content of the "Plugin Presets" dock panel: the current plug-in's own
    programs as it reports them (asked at every paint); a double-click makes one the
    current program. Chains are not shown. Message thread only.
*/
class PluginPresetComponent : public PropertiesPanelBase,
                              public PluginEditorBase,
                              public juce::ListBoxModel
{
public:
    PluginPresetComponent (PluginWindowManager& windowManager, DataModule& dataModule);
    ~PluginPresetComponent() override;

    juce::ListBox& getList() noexcept           { return listBox; }

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool isRowSelected) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;

    void resized() override;

protected:
    void showProcessor() override;
    void showNoProcessor() override;
    void attachToProcessor() override       {}
    void detachFromProcessor() override     {}

private:
    juce::ListBox listBox { "listBox", this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginPresetComponent)
};
