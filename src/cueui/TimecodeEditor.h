#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/InputChecks.h"

/** The longest time a time field takes: what a project stores and reads back (a day),
    so that a typed time survives a save and a reopen. Longer typed times are held to it. */
inline constexpr juce::int64 maxTypedCueTime = InputChecks::maxStoredTimeMs;

/** The text field for cue times. Whoever creates it makes it single-line. It remembers
    the time it was given with showTime(), so that a field left as it was gives that time
    back exactly: the text shows hundredths only, and a 1005 ms fade read back from its
    text would become 1000 ms. Message thread.
*/
class TimecodeEditor  : public juce::TextEditor
{
public:
    explicit TimecodeEditor (const juce::String& componentName);

    /** Shows a stored time as formatCueTime writes it, and remembers it. */
    void showTime (juce::int64 milliseconds, bool sendTextChangeMessage = false);

    /** Whether the text is other than what showTime() put there. */
    bool isEdited() const;

    /** The time to store: the shown one while the text is as shown, else the typed one
        as parseTypedCueTime reads it. */
    juce::int64 getTime() const;

private:
    juce::int64 shownTime = 0;
    juce::String shownText;
    bool hasShownTime = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimecodeEditor)
};

/** Reads a typed cue time, in milliseconds. Text without ":" is decimal seconds ("0.25"
    is 250). Otherwise up to four ":"-separated fields count from the right as hundredths,
    seconds, minutes and hours ("1:30" is 1300, "1::" is 60000); no field is held to its
    usual range. Never fails: what does not read as a number counts 0, and totals beyond
    what a cue time holds are clamped to it.
*/
juce::int64 parseCueTime (const juce::String& text);

/** A typed time as a cue takes it: what parseCueTime reads, a negative time as 0 and a
    longer one than maxTypedCueTime as that. */
juce::int64 parseTypedCueTime (const juce::String& text);
