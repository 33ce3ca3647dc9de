#pragma once

class QvProcessorBase;

/** The program's selection of processors as the engine reaches it: the plug-in
    windows' selection implements it, so that a control on a processor's "Select"
    parameter can make that processor the selected one. Message thread.
*/
class ProcessorSelection
{
public:
    virtual ~ProcessorSelection() = default;

    /** Deselects every other processor and selects this one. */
    virtual void selectOnly (QvProcessorBase* processor) = 0;
};
