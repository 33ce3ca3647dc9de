#pragma once

#include "cueui/PluginCueEditorContentBase.h"
#include "pluginwindows/AudioPatchComponent.h"

class AudioRouteCue;

/** The "Change Routing" page of an audio route cue: the target (a chain or a plug-in
    outside any chain, the graph's nodes) and the audio patch the cue applies, edited in
    place. Choosing a target captures its live audio connections of that moment into
    the cue. Message thread.
*/
class AudioRouteEditor  : public PluginCueEditorContentBase,
                          public juce::ComboBox::Listener
{
public:
    AudioRouteEditor (Cue* cue, DataModule* dataModule);
    ~AudioRouteEditor() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void updateFromCue() override;
    void processorSelectionChanged() override;
    void comboBoxChanged (juce::ComboBox*) override;

    juce::ComboBox& getProcessorCombo() noexcept        { return comboPlugin; }
    /** None without a data module. */
    AudioPatchComponent* getPatchView() noexcept        { return patchView.get(); }

private:
    AudioRouteCue* getRouteCue() const;
    void capturePatch (AudioRouteCue& routeCue, QvProcessorBase* processor);

    juce::ComboBox comboPlugin;
    juce::Label processorLabel;
    std::unique_ptr<AudioPatchComponent> patchView;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioRouteEditor)
};
