#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The program's look-and-feel: a dark scheme on the framework's fourth look. Its
    own drawing of buttons, sliders, menus and tables comes with the user-interface
    shell. Shared with the scanner program. Message thread.
*/
class OrvelleLookAndFeel : public juce::LookAndFeel_V4
{
public:
    OrvelleLookAndFeel();
    ~OrvelleLookAndFeel() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvelleLookAndFeel)
};
