#pragma once

#include "pluginwindows/IOBandSeperator.h"
#include "pluginwindows/PluginPatchComponent.h"

/** The input and output pin lists of one processor under their two bands; its
    height follows the pins. Used live by the "Audio" panel and in patch mode by the
    audio route cue editor. Message thread only.
*/
class AudioPatchComponent : public juce::Component
{
public:
    explicit AudioPatchComponent (DataModule& dataModule);
    ~AudioPatchComponent() override;

    /** Shows a side only when the processor has it; none hides everything. */
    void setProcessor (QvProcessorBase* processor, PatchContainer* patch);

    PluginPatchComponent& getInputList() noexcept       { return inputList; }
    PluginPatchComponent& getOutputList() noexcept      { return outputList; }
    IOBandSeperator& getInputBand() noexcept            { return inputBand; }
    IOBandSeperator& getOutputBand() noexcept           { return outputBand; }

    void resized() override;

private:
    IOBandSeperator inputBand { "Inputs" };
    PluginPatchComponent inputList;
    IOBandSeperator outputBand { "Outputs" };
    PluginPatchComponent outputList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPatchComponent)
};
