#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The text field for cue times. It adds nothing to the framework's text editor: whoever
    creates it makes it single-line and reads it back with parseCueTime. Message thread.
*/
class TimecodeEditor  : public juce::TextEditor
{
public:
    explicit TimecodeEditor (const juce::String& componentName);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimecodeEditor)
};

/** Reads a typed cue time, in milliseconds. Text without ":" is decimal seconds ("0.25"
    is 250). Otherwise up to four ":"-separated fields count from the right as hundredths,
    seconds, minutes and hours ("1:30" is 1300, "1::" is 60000); no field is held to its
    usual range. Never fails: what does not read as a number counts 0, and totals beyond
    what a cue time holds are clamped to it.
*/
juce::int64 parseCueTime (const juce::String& text);
