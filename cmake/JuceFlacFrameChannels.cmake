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
# The module is copied into the build tree without the FLAC reader, which is written from
# JUCE's own text with the two replacements below; configuration stops when JUCE's text
# no longer holds what is replaced, so that a new JUCE is looked at again.

include (${CMAKE_CURRENT_LIST_DIR}/ReplaceOrStop.cmake)
copy_juce_module_without (juce_audio_formats codecs/juce_FlacAudioFormat.cpp FLAC_READER_TEXT)
set (flac_patch_changed "JUCE's FLAC reader has changed: check the patch flac-frame-channels in cmake/JuceFlacFrameChannels.cmake")

replace_or_stop (FLAC_READER_TEXT
"    void useSamples (const FlacNamespace::FLAC__int32* const buffer[], int numSamples)"
"    void useSamples (const FlacNamespace::FLAC__int32* const buffer[], int numSamples, int numFrameChannels)"
"${flac_patch_changed}")

replace_or_stop (FLAC_READER_TEXT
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

replace_or_stop (FLAC_READER_TEXT
"        static_cast<FlacReader*> (client_data)->useSamples (buffer, (int) frame->header.blocksize);"
"        static_cast<FlacReader*> (client_data)->useSamples (buffer, (int) frame->header.blocksize, (int) frame->header.channels);"
"${flac_patch_changed}")

use_patched_juce_module (juce_audio_formats codecs/juce_FlacAudioFormat.cpp "${FLAC_READER_TEXT}")
