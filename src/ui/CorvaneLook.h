#pragma once

#include "ui/OrvelleLookAndFeel.h"

/** The application's default look-and-feel, a member of the application object that
    installs it as the framework's default and uninstalls it at shutdown. */
class CorvaneLook : public OrvelleLookAndFeel
{
public:
    CorvaneLook();
    ~CorvaneLook() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneLook)
};
