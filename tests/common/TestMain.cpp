#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Tests run on the process's main thread, which JUCE takes as the message thread.
// Returning no application object makes JUCE behave as an application (X error
// handlers installed), so that windows can be shown on a bare Xvfb.
int main (int argc, char** argv)
{
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
