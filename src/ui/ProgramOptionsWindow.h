#pragma once

#include "ui/OptionsDialog.h"

class DataModule;

/** The "Program Options" dialog: the "General" and "Auto Save" pages of the
    program-wide settings. Made afresh for each showing, so it opens on the current
    values with the first tab selected. Message thread only.
*/
class ProgramOptionsWindow  : public OptionsDialog
{
public:
    explicit ProgramOptionsWindow (DataModule& dataModule);
    ~ProgramOptionsWindow() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgramOptionsWindow)
};
