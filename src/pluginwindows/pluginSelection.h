#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/ProcessorSelection.h"
#include "engine/QvProcessorBase.h"

/** The program's selection of processors (in practice zero or one, a chain or a
    plug-in), owned by the plug-in window manager. Selecting sets the processor's
    selected flag; every change sends an asynchronous change message, which plug-in
    windows, editor panels and the navigator follow. Processors reach it through the
    engine's ProcessorSelection. Message thread.

    A processor must be deselected before it is deleted.
*/
class pluginSelection : public juce::SelectedItemSet<QvProcessorBase*>,
                        public ProcessorSelection
{
public:
    pluginSelection() = default;

    void selectOnly (QvProcessorBase* processor) override;

    void itemSelected (QvProcessorBase* processor) override;
    void itemDeselected (QvProcessorBase* processor) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (pluginSelection)
};
