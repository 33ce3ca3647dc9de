// Reading typed cue times, and what a typed time stores through every field that takes one.

#include "cueui/CuePageTestRig.h"

#include "cues/CueAction.h"
#include "cues/PluginSnapshotCue.h"
#include "cues/TempoChangeCue.h"
#include "cueui/CueBasicsEditor.h"
#include "cueui/DropDownTimeEditor.h"
#include "cueui/PluginSnapshotCueContent.h"
#include "cueui/TempoCueContent.h"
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

//==============================================================================
namespace
{
    using TimeEntryTest = CuePageTestRig::PageTest;

    /** One place a time is typed in: the page it is on, the field, and the cue time the
        field stands for. The drop-down editor writes at each keystroke, the pages when
        the field loses the focus or Return is pressed. */
    struct TimeField
    {
        const char* name;
        int typeId;
        std::function<std::unique_ptr<juce::Component> (Cue&, DataModule*)> makePage;
        const char* fieldName;
        std::function<void (Cue&, juce::int64)> store;
        std::function<juce::int64 (const Cue&)> stored;
        bool isPage;
    };

    juce::int64 fadeOf (const Cue& c)   { return c.getDuration(); }
    void setFade (Cue& c, juce::int64 ms)   { dynamic_cast<CueAction&> (c).setFadeTime (ms); }
    void setPre (Cue& c, juce::int64 ms)    { c.setPreWait (ms); }
    void setPost (Cue& c, juce::int64 ms)   { c.setPostWait (ms); }
    juce::int64 preOf (const Cue& c)    { return c.getPreWait(); }
    juce::int64 postOf (const Cue& c)   { return c.getPostWait(); }

    template <typename Page>
    std::function<std::unique_ptr<juce::Component> (Cue&, DataModule*)> page()
    {
        return [] (Cue& c, DataModule* dm) { return std::make_unique<Page> (&c, dm); };
    }

    /** What is queued now: the page's own messages and the field's. */
    void pump()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (3);
    }

    std::function<std::unique_ptr<juce::Component> (Cue&, DataModule*)> dropDown (int mode)
    {
        return [mode] (Cue& c, DataModule*) { return std::make_unique<DropDownTimeEditor> (&c, mode); };
    }
}

TEST_F (TimeEntryTest, ATypedTimeIsStoredWithinZeroAndTheLongestShownAndAnUntouchedOneExactly)
{
    CuePageTestRig::PageRig rig;
    CueList list (rig.dm.get());

    const TimeField fields[] = {
        { "Cue page, pre-wait", CueFactory::gainChangeCue, page<CueBasicsEditor>(), "editPreWait", setPre, preOf, true },
        { "Cue page, post-wait", CueFactory::gainChangeCue, page<CueBasicsEditor>(), "editPostWait", setPost, postOf, true },
        { "Cue page, fade time", CueFactory::gainChangeCue, page<CueBasicsEditor>(), "editFadeTime", setFade, fadeOf, true },
        { "drop-down, pre-wait", CueFactory::gainChangeCue, dropDown (DropDownTimeEditor::waitTimes), "editor1", setPre, preOf, false },
        { "drop-down, post-wait", CueFactory::gainChangeCue, dropDown (DropDownTimeEditor::waitTimes), "editor2", setPost, postOf, false },
        { "drop-down, fade time", CueFactory::gainChangeCue, dropDown (DropDownTimeEditor::fadeTime), "editor1", setFade, fadeOf, false },
        { "plug-in snapshot page", CueFactory::pluginSnapshotCue, page<PluginSnapshotCueContent>(), "editFadeTime", setFade, fadeOf, true },
        { "tempo page", CueFactory::tempoChangeCue, page<TempoCueContent>(), "editFadeTime", setFade, fadeOf, true },
    };

    struct Row { const char* typed; juce::int64 before, after; };   // typed none: left as it was
    const Row rows[] = {
        { "2.5", 0, 2500 },
        { "1:30", 0, 1300 },
        { "00:01:01", 1005, 1010 },
        { "00:01:00", 1005, 1005 },                 // typed back to what it showed
        { "", 1000, 0 },
        { "-5", 1000, 0 },
        { "-0.01", 1000, 0 },
        { "-1:00:00", 1000, 0 },
        { "-99999999999999999999999", 1000, 0 },
        { "23:59:59:99", 0, 86399990 },
        { "25:00:00:00", 0, maxTypedCueTime },      // what a reopened project would read back
        { "99:59:59:99", 0, maxTypedCueTime },
        { "100:00:00:00", 0, maxTypedCueTime },
        { "1e20", 0, maxTypedCueTime },
        { "99999999999999999999999:00:00:00", 0, maxTypedCueTime },
        { nullptr, 1005, 1005 },
        { nullptr, 61005, 61005 },
        { nullptr, 7200001, 7200001 },
        { nullptr, -5000, -5000 },                  // shown as 00:00:00, and never turned into 59:55:00
    };

    // One bound for what is typed and what a project reads back.
    EXPECT_EQ (maxTypedCueTime, InputChecks::maxStoredTimeMs);
    EXPECT_EQ (formatCueTime (maxTypedCueTime), "24:00:00:00");

    for (auto& f : fields)
    {
        for (auto& row : rows)
        {
            SCOPED_TRACE (juce::String (f.name) + ", " + juce::String (row.before) + " ms, typed "
                          + (row.typed != nullptr ? "\"" + juce::String (row.typed) + "\"" : juce::String ("nothing")));

            auto* cue = list.addSubCue (CueFactory::createCue (f.typeId), -1, false);
            ASSERT_NE (cue, nullptr);
            f.store (*cue, row.before);

            auto page = f.makePage (*cue, rig.dm.get());
            pump();       // shown, before the user types
            auto* field = BarTestHelpers::findNamed<TimecodeEditor> (*page, f.fieldName);
            ASSERT_NE (field, nullptr);
            EXPECT_EQ (field->getText(), formatCueTime (row.before));

            if (row.typed != nullptr)
            {
                field->selectAll();
                field->insertTextAtCaret (row.typed);
                pump();
                field->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
                pump();
            }
            else
            {
                field->focusLost (juce::Component::focusChangedByMouseClick);
                pump();
                field->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
                pump();
            }

            EXPECT_EQ (f.stored (*cue), row.after);

            if (f.isPage)
            {
                EXPECT_EQ (field->getText(), formatCueTime (row.after));
            }

            page.reset();
            list.removeSubCueObject (cue, true);
        }
    }
}
