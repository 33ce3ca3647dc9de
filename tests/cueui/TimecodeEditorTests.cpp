// Reading typed cue times.

#include <gtest/gtest.h>

#include "cueui/TimecodeEditor.h"

#include <limits>

TEST (TimecodeEditor, ReadsSecondsAndColonFieldsFromTheRight)
{
    struct Case { const char* text; juce::int64 ms; };
    const Case cases[] = {
        { "", 0 },
        { "abc", 0 },
        { " 2", 2000 },
        { "5", 5000 },
        { "0.25", 250 },
        { "1.5e1", 15000 },
        { "-0.5", -500 },
        { "3s", 3000 },               // reading stops at the first character that does not fit
        { "1:30", 1300 },             // the rightmost field is always hundredths
        { "01:02:50", 62500 },
        { "1:00:00:00", 3600000 },
        { "2:5", 2050 },
        { ":", 0 },
        { "1::", 60000 },
        { "0:90:00", 90000 },         // no field is held to its usual range
        { " 7x:3", 7030 },
        { "9:1:00:00:00", 3600000 },  // left of a fourth colon is ignored
        { "00:59:99", 59990 },
        { "59:59:99", 3599990 },
        { "596:31:23:64", 2147483640 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (parseCueTime (c.text), c.ms);
    }
}

TEST (TimecodeEditor, LongInputIsHeldAtWhatACueTimeHolds)
{
    constexpr auto maxTime = std::numeric_limits<juce::int64>::max();
    constexpr auto minTime = std::numeric_limits<juce::int64>::min();

    struct Case { const char* text; juce::int64 ms; };
    const Case cases[] = {
        { "600:00:00:00", 2160000000 },   // beyond 32 bits, still exact
        { "99999999999999999999999:00:00:00", maxTime },
        { "-99999999999999999999999:00:00:00", minTime },
        { "0:0:0:99999999999999999999999999", maxTime },
        { "1e300", maxTime },
        { "-1e300", minTime },
        { "1e20", maxTime },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (parseCueTime (c.text), c.ms);
    }
}

TEST (TimecodeEditor, IsAPlainNamedTextField)
{
    TimecodeEditor editor ("editor1");
    EXPECT_EQ (editor.getName(), "editor1");
    EXPECT_EQ (editor.getPasswordCharacter(), 0u);
}
