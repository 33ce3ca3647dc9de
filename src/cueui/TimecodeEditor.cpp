/*
 * Converts typed cue times to milliseconds and lets a text field give back the exact time it was
 * shown. showTime stores the time together with its text; getTime compares the two and parses only
 * a text that differs. Parsing picks decimal seconds or colon-separated fields, and both ways stop
 * at the 64-bit limits instead of overflowing.
 */
#include "cueui/TimecodeEditor.h"

#include "cues/Cue.h"

#include <cmath>
#include <limits>

namespace
{
    using Limits = std::numeric_limits<juce::int64>;

    juce::int64 saturatingMultiplyAdd (juce::int64 value, juce::int64 factor, juce::int64 addend) noexcept
    {
        juce::int64 product = 0, sum = 0;

        // The true product is negative exactly when the signs of the factors differ, which tells
        // the limit to return.
        if (__builtin_mul_overflow (value, factor, &product))
            return (value < 0) != (factor < 0) ? Limits::min() : Limits::max();

        // A sum can overflow only when both parts have the same sign, so the sign of the addend is
        // enough.
        if (__builtin_add_overflow (product, addend, &sum))
            return addend < 0 ? Limits::min() : Limits::max();

        return sum;
    }

    /** What the C library's text-to-integer conversion reads (white space, an optional
        sign, digits up to the first non-digit), held at the 64-bit limits instead of
        running over. */
    juce::int64 readField (const juce::String& field)
    {
        auto p = field.getCharPointer().findEndOfWhitespace();
        bool negative = false;

        if (*p == '-' || *p == '+')
            negative = (p.getAndAdvance() == '-');

        juce::int64 value = 0;

        // Digits of a negative number are subtracted as they come, so the lowest 64-bit value is
        // reached without negating a number that has no positive counterpart.
        for (; p.isDigit(); ++p)
            value = saturatingMultiplyAdd (value, 10, negative ? -(juce::int64) (*p - '0')
                                                               : (juce::int64) (*p - '0'));

        return value;
    }

    juce::int64 readDecimalSeconds (const juce::String& text)
    {
        const double seconds = text.getDoubleValue();

        if (std::isnan (seconds))
            return 0;

        // The seconds go through a float, as they always have; only out-of-range
        // values are held at the limits on the way.
        const float maxFloat = std::numeric_limits<float>::max();
        const float ms = (float) juce::jlimit ((double) -maxFloat, (double) maxFloat, seconds) * 1000.0f;

        // As a float the upper limit rounds up to 2^63, which no longer fits the result, so
        // equality has to be caught before llround.
        if (ms >= (float) Limits::max())
            return Limits::max();

        if (ms <= (float) Limits::min())
            return Limits::min();

        return (juce::int64) std::llround (ms);
    }
}

TimecodeEditor::TimecodeEditor (const juce::String& componentName)
    : juce::TextEditor (componentName, 0)
{
}

void TimecodeEditor::showTime (juce::int64 milliseconds, bool sendTextChangeMessage)
{
    shownTime = milliseconds;
    shownText = formatCueTime (milliseconds);
    hasShownTime = true;
    setText (shownText, sendTextChangeMessage);
}

bool TimecodeEditor::isEdited() const
{
    // Before the first showTime any text counts as typed.
    return ! hasShownTime || getText() != shownText;
}

juce::int64 TimecodeEditor::getTime() const
{
    return isEdited() ? parseTypedCueTime (getText()) : shownTime;
}

juce::int64 parseCueTime (const juce::String& text)
{
    if (! text.containsChar (':'))
        return readDecimalSeconds (text);

    // Fields from the right: hundredths, seconds, minutes, hours; anything further left
    // is ignored.
    juce::int64 fields[4] = {};
    auto remaining = text;

    // For "1:30" the first pass reads 30 and leaves "1", the second reads 1 and leaves nothing,
    // and the last two read 0.
    for (auto& field : fields)
    {
        const int colon = remaining.lastIndexOfChar (':');
        field = readField (remaining.substring (colon + 1));
        remaining = colon >= 0 ? remaining.substring (0, colon) : juce::String();
    }

    const auto minutes = saturatingMultiplyAdd (fields[3], 60, fields[2]);
    const auto seconds = saturatingMultiplyAdd (minutes, 60, fields[1]);
    // "1:30" gives 1 * 100 + 30 = 130 hundredths, which the next line turns into 1300 ms.
    const auto hundredths = saturatingMultiplyAdd (seconds, 100, fields[0]);
    return saturatingMultiplyAdd (hundredths, 10, 0);
}

juce::int64 parseTypedCueTime (const juce::String& text)
{
    return juce::jlimit ((juce::int64) 0, maxTypedCueTime, parseCueTime (text));
}
