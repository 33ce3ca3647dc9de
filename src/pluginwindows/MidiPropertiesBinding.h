#pragma once

#include "engine/QvProcessorBase.h"

#include <functional>

/** What a MIDI tab edits: the MIDI properties of a processor, reached through a weak
    reference so that a processor deleted under a bound tab leaves it unbound, or
    properties stored elsewhere (a cue's), kept valid by their owner or bound together
    with a check, asked before every use, that their owner is still there. Message
    thread.
*/
class MidiPropertiesBinding
{
public:
    void bind (MidiProperties* properties, std::function<bool()> isOwnerAlive = {})
    {
        processor = nullptr;
        stored = properties;
        ownerAlive = std::move (isOwnerAlive);
        throughProcessor = false;
    }

    void bind (QvProcessorBase* newProcessor) noexcept
    {
        processor = newProcessor;
        stored = nullptr;
        ownerAlive = nullptr;
        throughProcessor = newProcessor != nullptr;
    }

    MidiProperties* get() const noexcept
    {
        if (throughProcessor)
        {
            auto* p = processor.get();
            return p != nullptr ? &p->getMidiProperties() : nullptr;
        }

        if (ownerAlive != nullptr && ! ownerAlive())
            return nullptr;

        return stored;
    }

private:
    juce::WeakReference<QvProcessorBase> processor;
    MidiProperties* stored = nullptr;
    std::function<bool()> ownerAlive;
    bool throughProcessor = false;
};
