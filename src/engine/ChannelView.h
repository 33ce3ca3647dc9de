#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Hands a processor channels that are not its own, as the framework's referring buffer
    does, without allocating at any block length up to the one it was prepared for.

    The framework's referring buffer keeps up to 31 channel pointers in itself and mallocs
    an array for more, every time it is pointed at other channels or given another length.
    This view is a buffer of its own channels at the prepared length, made once: a block of
    any length up to that is laid out within its storage, and the block's channel pointers
    are then written over the view's own. A longer block grows the storage once.

    prepare() runs while no audio thread uses the view (the owner's preparation, on the
    message thread); refer() on the audio thread.
*/
class ChannelView
{
public:
    /** Makes the storage for that many channels of up to maxSamples. */
    void prepare (int numChannels, int maxSamples);

    /** Audio thread: the view of the given channels (as many as prepared) for a block of
        numSamples. */
    juce::AudioBuffer<float>& refer (float* const* channels, int numSamples);

    int getNumChannels() const noexcept     { return view.getNumChannels(); }

private:
    juce::AudioBuffer<float> view;
};
