# Patch "flac-frame-channels" on JUCE's FLAC reader.
#
# The reader copies as many channels out of each decoded frame as the stream info
# announces. A damaged file whose frames carry fewer channels makes it read pointers past
# the frame's own: when the decoder seeks into the middle of such a frame it hands over
# an array whose extra entries are uninitialised, and the program ends by SIGSEGV (a 2 KB
# file, a cue with an in point). Nothing in the file can be checked before reading that
# would catch it short of decoding every frame, so the reader is built from a copy of the
# module in which it reads only the frame's channels and repeats the last of them, as it
# already does for channels the decoder leaves empty.
#
# The patch script of codecs/juce_FlacAudioFormat.cpp in juce_audio_formats (JucePatch.cmake):
# the reader is written from JUCE's own text with the replacements below; the build stops
# when JUCE's text no longer holds what is replaced, so that a new JUCE is looked at again.

set (flac_patch_changed "JUCE's FLAC reader has changed: check the patch flac-frame-channels in cmake/JuceFlacFrameChannels.cmake")

replace_or_stop (patched_text
"    void useSamples (const FlacNamespace::FLAC__int32* const buffer[], int numSamples)"
"    void useSamples (const FlacNamespace::FLAC__int32* const buffer[], int numSamples, int numFrameChannels)"
"${flac_patch_changed}")

replace_or_stop (patched_text
"            for (int i = 0; i < (int) numChannels; ++i)
            {
                auto* src = buffer[i];
                int n = i;

                while (src == nullptr && n > 0)
                    src = buffer [--n];

                if (src != nullptr)
                {
                    auto* dest = reinterpret_cast<int*> (reservoir.getWritePointer (i));

                    for (int j = 0; j < numSamples; ++j)
                        dest[j] = src[j] << bitsToShift;
                }
            }"
"            for (int i = 0; i < (int) numChannels; ++i)
            {
                // flac-frame-channels: never past the frame's own channels
                int n = jmin (i, numFrameChannels - 1);
                auto* src = n >= 0 ? buffer[n] : nullptr;

                while (src == nullptr && n > 0)
                    src = buffer [--n];

                auto* dest = reinterpret_cast<int*> (reservoir.getWritePointer (i));

                if (src != nullptr)
                {
                    for (int j = 0; j < numSamples; ++j)
                        dest[j] = src[j] << bitsToShift;
                }
                else
                {
                    zeromem (dest, (size_t) numSamples * sizeof (int));
                }
            }"
"${flac_patch_changed}")

replace_or_stop (patched_text
"        static_cast<FlacReader*> (client_data)->useSamples (buffer, (int) frame->header.blocksize);"
"        static_cast<FlacReader*> (client_data)->useSamples (buffer, (int) frame->header.blocksize, (int) frame->header.channels);"
"${flac_patch_changed}")
