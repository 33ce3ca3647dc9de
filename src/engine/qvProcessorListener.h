#pragma once

class QvProcessorBase;

/** Told synchronously of every change of a processor, on the thread that made the
    change (the message thread). Processors call their listeners from the last
    registered to the first, and a listener may remove itself during the call.
*/
class qvProcessorListener
{
public:
    virtual ~qvProcessorListener() = default;

    /** The processing state, gains or MIDI channels changed. */
    virtual void processorChanged (QvProcessorBase* processor) = 0;

    /** Members changed: 0 plug-in instance replaced, 1 member taken over from elsewhere,
        2 member inserted or moved, 3 the chain's display position changed. */
    virtual void structureChanged (QvProcessorBase* processor, int changeCode)  {}

    virtual void channelsChanged (QvProcessorBase* processor)  {}
    virtual void nameChanged (QvProcessorBase* processor)  {}
    virtual void stateChanged (QvProcessorBase* processor)  {}
};
