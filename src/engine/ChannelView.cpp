#include "engine/ChannelView.h"

void ChannelView::prepare (int numChannels, int newMaxSamples)
{
    view.setSize (juce::jmax (0, numChannels), juce::jmax (0, newMaxSamples));
}

juce::AudioBuffer<float>& ChannelView::refer (float* const* channels, int numSamples)
{
    if (numSamples != view.getNumSamples())
    {
        // A view the processor cleared would have its whole storage cleared first.
        view.getArrayOfWritePointers();

        // Within the storage made at the prepare: only the channel pointers are laid out.
        view.setSize (view.getNumChannels(), numSamples, false, false, true);
    }

    // The view's own pointer array, written in place: its storage is not const, only the
    // framework's accessor is.
    auto** pointers = const_cast<float**> (view.getArrayOfWritePointers());
    std::copy (channels, channels + view.getNumChannels(), pointers);
    return view;
}
