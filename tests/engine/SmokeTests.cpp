/*
 * Checks that the test program links and runs JUCE code.
 */
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

TEST (Build, JuceIsLinked)
{
    EXPECT_EQ (juce::String ("Corvane"), juce::String ("Corv") + "ane");
}
