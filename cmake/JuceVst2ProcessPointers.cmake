# Patch "vst2-process-pointers" on JUCE's VST2 hosting.
#
# For every block, the hosting wraps the plug-in's channels in a referring AudioBuffer
# before handing their pointers on to the plug-in. Such a buffer keeps up to 31 channel
# pointers in itself and mallocs an array for more: every VST2 plug-in of 32 channels or
# more cost the audio thread an allocation and a free in every block. The hosting is
# built from a copy of the module in which the plug-in gets the same pointers, copied
# into arrays made once, as JUCE already does for the AudioBuffer's pointers, with no
# AudioBuffer in between.
#
# The patch script of format_types/juce_VSTPluginFormat.cpp in juce_audio_processors
# (JucePatch.cmake): the hosting is written from JUCE's own text with the replacements
# below; the build stops when JUCE's text no longer holds what is replaced, so that a new
# JUCE is looked at again. (The file has Windows line ends, so every text replaced is one
# line.)

set (vst2_patch_changed "JUCE's VST2 hosting has changed: check the patch vst2-process-pointers in cmake/JuceVst2ProcessPointers.cmake")

replace_or_stop (patched_text
"                AudioBuffer<FloatType> processBuffer (channels, maxChannels, numSamples);"
"                // vst2-process-pointers: the pointers go to the plug-in without an AudioBuffer view"
"${vst2_patch_changed}")

replace_or_stop (patched_text
"                invokeProcessFunction (processBuffer, numSamples);"
"                invokeProcessFunction (channels, maxChannels, numSamples);"
"${vst2_patch_changed}")

replace_or_stop (patched_text
"    inline void invokeProcessFunction (AudioBuffer<float>& buffer, int32 sampleFrames)"
"    // vst2-process-pointers: the plug-in may change the arrays it is handed, so it gets
    // copies, made in arrays that are only ever resized beyond 128 channels.
    template <typename FloatType>
    static FloatType** copyOfPointers (std::vector<FloatType*>& pointers, FloatType* const* source, int numChannels)
    {
        if ((int) pointers.size() < numChannels)
            pointers.resize ((size_t) numChannels);

        std::copy (source, source + numChannels, pointers.begin());
        return pointers.data();
    }

    inline void invokeProcessFunction (float* const* channels, int numChannels, int32 sampleFrames)
    {
        auto** ins = copyOfPointers (processPointersFloat[0], channels, numChannels);

        if ((vstEffect->flags & Vst2::effFlagsCanReplacing) != 0)
        {
            vstEffect->processReplacing (vstEffect, ins, copyOfPointers (processPointersFloat[1], channels, numChannels), sampleFrames);
        }
        else
        {
            outOfPlaceBuffer.setSize (vstEffect->numOutputs, sampleFrames);
            outOfPlaceBuffer.clear();

            vstEffect->process (vstEffect, ins,
                                copyOfPointers (processPointersFloat[1], outOfPlaceBuffer.getArrayOfWritePointers(), outOfPlaceBuffer.getNumChannels()),
                                sampleFrames);

            for (int i = vstEffect->numOutputs; --i >= 0;)
                FloatVectorOperations::copy (channels[i], outOfPlaceBuffer.getReadPointer (i), sampleFrames);
        }
    }

    inline void invokeProcessFunction (double* const* channels, int numChannels, int32 sampleFrames)
    {
        vstEffect->processDoubleReplacing (vstEffect, copyOfPointers (processPointersDouble[0], channels, numChannels),
                                                      copyOfPointers (processPointersDouble[1], channels, numChannels), sampleFrames);
    }

    std::vector<float*> processPointersFloat[2] { std::vector<float*> (128), std::vector<float*> (128) };
    std::vector<double*> processPointersDouble[2] { std::vector<double*> (128), std::vector<double*> (128) };

    inline void invokeProcessFunction (AudioBuffer<float>& buffer, int32 sampleFrames)"
"${vst2_patch_changed}")
