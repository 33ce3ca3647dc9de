/*
 * Moves a part's listener registration from one processor to the next before both refreshes run.
 */
#include "views/ChainUiCompBase.h"

// releaseProcessor() is not called here, as the derived part that implements it is already
// destroyed.
ChainUiCompBase::~ChainUiCompBase()
{
    if (auto* p = processor.get())
        p->removeProcessorListener (this);
}

void ChainUiCompBase::setProcessor (QvProcessorBase* newProcessor)
{
    if (newProcessor != processor.get())
    {
        if (auto* previous = processor.get())
        {
            releaseProcessor (previous);
            previous->removeProcessorListener (this);
        }

        processor = newProcessor;

        if (newProcessor != nullptr)
            newProcessor->addProcessorListener (this);
    }

    updateChannels();
    updateContent();
}
