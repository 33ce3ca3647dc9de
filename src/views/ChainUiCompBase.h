#pragma once

#include "engine/QvProcessorBase.h"

/** The common base of the chain view's parts that follow one processor (the row, its
    head box and its plug-in strip): it listens to the processor and turns its
    notifications into two refreshes, updateChannels() and updateContent().
    Message thread.
*/
class ChainUiCompBase : public qvProcessorListener
{
public:
    ChainUiCompBase() = default;
    /** Stops listening to the processor it still follows. */
    ~ChainUiCompBase() override;

    /** The one way to attach a part to a processor (none detaches). Another processor
        is listened to in place of the previous one, which is first handed to
        releaseProcessor(); in every case, also for the same processor, both
        refreshes run. */
    void setProcessor (QvProcessorBase* newProcessor);
    QvProcessorBase* getProcessor() const noexcept  { return processor.get(); }

    void processorChanged (QvProcessorBase*) override   { updateContent(); }
    void channelsChanged (QvProcessorBase*) override    { updateChannels(); }

    /** Told before another processor (or none) replaces the previous one. */
    virtual void releaseProcessor (QvProcessorBase* previous) = 0;
    /** The processor's channel layout may have changed, or a processor was just set. */
    virtual void updateChannels() = 0;
    /** The processor's state may have changed, or a processor was just set. */
    virtual void updateContent() = 0;

protected:
    juce::WeakReference<QvProcessorBase> processor;

private:
    JUCE_DECLARE_NON_COPYABLE (ChainUiCompBase)
};
