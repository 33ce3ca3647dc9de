#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/ProcessorAddRemoveListener.h"

class DataModule;

/** Main view 3 ("Patch"): the audio routing patch grid. The grid, its labels and
    crosspoints come with the chain views; this takes the view's place and follows the
    data module's plug-in additions and removals. Message thread.
*/
class PatchGridView : public juce::Component,
                      public ProcessorAddRemoveListener
{
public:
    explicit PatchGridView (DataModule& dataModule);
    ~PatchGridView() override;

    void processorAdded (PluginContainer*) override                 { repaint(); }
    void processorAboutToBeRemoved (PluginContainer*) override      { repaint(); }
    void processorAddedByUser (PluginContainer*) override           {}

    void paint (juce::Graphics& g) override;

private:
    DataModule& dataModule;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchGridView)
};
