#include "app/Corvane2Application.h"
#include "app/DisplayCheck.h"
#include "engine/SettingsFolder.h"

#include <cstdio>

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new Corvane2Application(); }

int main (int argc, char* argv[])
{
    // Without a display the framework would crash while building the first window.
    if (! DisplayCheck::canConnectToDisplay())
    {
        std::fprintf (stderr, "%s\n", DisplayCheck::noDisplayMessage ("Corvane 2").toRawUTF8());
        return DisplayCheck::noDisplayExitCode;
    }

    // A settings folder the program cannot name would take every setting somewhere else.
    if (const auto folder = checkSettingsFolderPath(); folder.failed())
    {
        std::fprintf (stderr, "%s\n", folder.getErrorMessage().toRawUTF8());
        return DisplayCheck::noDisplayExitCode + 1;
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
