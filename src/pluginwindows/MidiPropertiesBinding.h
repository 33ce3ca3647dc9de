#pragma once

#include "engine/QvProcessorBase.h"

/** What a MIDI tab edits: the MIDI properties of a processor, reached through a weak
    reference so that a processor deleted under a bound tab leaves it unbound, or
    properties stored elsewhere (a cue's), kept valid by their owner. Message thread.
*/
class MidiPropertiesBinding
{
public:
    void bind (MidiProperties* properties) noexcept
    {
        processor = nullptr;
        stored = properties;
        throughProcessor = false;
    }

    void bind (QvProcessorBase* newProcessor) noexcept
    {
        processor = newProcessor;
        stored = nullptr;
        throughProcessor = newProcessor != nullptr;
    }

    MidiProperties* get() const noexcept
    {
        if (throughProcessor)
        {
            auto* p = processor.get();
            return p != nullptr ? &p->getMidiProperties() : nullptr;
        }

        return stored;
    }

private:
    juce::WeakReference<QvProcessorBase> processor;
    MidiProperties* stored = nullptr;
    bool throughProcessor = false;
};
