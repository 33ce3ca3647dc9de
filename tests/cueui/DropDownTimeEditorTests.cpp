// The drop-down time editor of the cue rows: its two fields, what each keystroke writes
// into the cue, and Return closing its call-out box.

#include <gtest/gtest.h>

#include "common/ChangeCounter.h"
#include "common/TestWait.h"
#include "cues/CueAction.h"
#include "cues/CueFactory.h"
#include "cueui/DropDownTimeEditor.h"
#include "views/BarTestHelpers.h"

namespace
{
    // Finds a time field by its component name. A missing field throws instead of returning null,
    // which ends the test there, so callers can use the reference without a check.
    TimecodeEditor& field (juce::Component& editor, const juce::String& name)
    {
        auto* f = BarTestHelpers::findNamed<TimecodeEditor> (editor, name);

        if (f == nullptr)
            throw std::runtime_error (("no field " + name).toStdString());

        return *f;
    }

    /** Replaces the field's text as typing would, and lets its change message arrive. */
    void type (TimecodeEditor& f, const juce::String& text)
    {
        // Selecting everything first makes the insertion replace the old text. With an empty
        // string it simply deletes the selection, which is how the "" case below clears a field.
        f.selectAll();
        f.insertTextAtCaret (text);
        deliverMessages();
    }
}

TEST (DropDownTimeEditor, LaysOutBothWaitsOrTheFadeTimeAlone)
{
    struct Case { int mode; juce::Rectangle<int> first; bool secondShown; juce::Rectangle<int> second; };
    // The rectangles hold for an editor of 200 by 50: two fields of 96 with a gap of 8 end exactly
    // at 200. The fade case leaves its second rectangle empty because a hidden field's bounds are
    // not compared.
    const Case cases[] = {
        { DropDownTimeEditor::waitTimes, { 0, 8, 96, 24 }, true, { 104, 8, 96, 24 } },
        { DropDownTimeEditor::fadeTime, { 0, 8, 194, 24 }, false, {} },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        CueAction cue (CueFactory::audioRouteCue);
        DropDownTimeEditor editor (&cue, c.mode);
        EXPECT_EQ (editor.getWidth(), 600);
        EXPECT_EQ (editor.getHeight(), 400);

        // The constructor gives the editor 600 by 400, so it has to be resized before the bounds
        // are compared.
        editor.setSize (200, 50);
        EXPECT_EQ (field (editor, "editor1").getBounds(), c.first);
        EXPECT_EQ (field (editor, "editor2").isVisible(), c.secondShown);

        if (c.secondShown)
        {
            EXPECT_EQ (field (editor, "editor2").getBounds(), c.second);
        }

        for (auto* name : { "editor1", "editor2" })
        {
            auto& f = field (editor, name);
            EXPECT_FALSE (f.isMultiLine());
            EXPECT_FALSE (f.getReturnKeyStartsNewLine());
            EXPECT_FALSE (f.isReadOnly());
        }
    }
}

TEST (DropDownTimeEditor, ShowsTheCueTimesAndWritesEachKeystrokeIntoTheCue)
{
    CueAction cue (CueFactory::gainChangeCue);
    // Times are in milliseconds and shown as minutes, seconds and hundredths: 1300 reads 00:01:30.
    // The last 5 ms of 61005 are less than a hundredth, so it reads 01:01:00.
    cue.setPreWait (1300);
    cue.setPostWait (61005);
    cue.setFadeTime (700);

    DropDownTimeEditor waits (&cue, DropDownTimeEditor::waitTimes);
    EXPECT_EQ (field (waits, "editor1").getText(), "00:01:30");
    EXPECT_EQ (field (waits, "editor2").getText(), "01:01:00");

    DropDownTimeEditor fade (&cue, DropDownTimeEditor::fadeTime);
    EXPECT_EQ (field (fade, "editor1").getText(), "00:00:70");

    struct Case { DropDownTimeEditor* editor; const char* field; const char* typed; juce::int64 pre, post, fadeMs; };
    // The cases run in order on one cue, so each row's untouched columns carry what earlier rows
    // wrote. A lone number is seconds ("0.25" gives 250), the last part after a colon is
    // hundredths ("2:5" is 2 s and 5 hundredths, 2050), and an empty field writes 0.
    const Case cases[] = {
        { &waits, "editor2", "3", 1300, 3000, 700 },
        { &waits, "editor1", "0.25", 250, 3000, 700 },
        { &waits, "editor1", "1:00:00", 60000, 3000, 700 },
        { &fade, "editor1", "2:5", 60000, 3000, 2050 },
        { &fade, "editor1", "", 60000, 3000, 0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.field) + " <- " + c.typed);
        type (field (*c.editor, c.field), c.typed);
        EXPECT_EQ (cue.getPreWait(), c.pre);
        EXPECT_EQ (cue.getPostWait(), c.post);
        // The cue's duration is where the fade time is read back.
        EXPECT_EQ (cue.getDuration(), c.fadeMs);
    }
}

TEST (DropDownTimeEditor, APlainCueHasNoFadeTimeAndAGoneCueIsLeftAlone)
{
    Cue plain;
    // The fade editor opens on a plain cue too; what is typed there must change neither its
    // duration nor its pre-wait.
    DropDownTimeEditor fade (&plain, DropDownTimeEditor::fadeTime);
    type (field (fade, "editor1"), "5");
    EXPECT_EQ (plain.getDuration(), 0);
    EXPECT_EQ (plain.getPreWait(), 0);

    auto gone = std::make_unique<Cue>();
    DropDownTimeEditor waits (gone.get(), DropDownTimeEditor::waitTimes);
    // The cue goes while the editor is still open on it. Typing afterwards must change the field's
    // text and nothing else.
    gone.reset();
    type (field (waits, "editor1"), "5");   // nothing to write into, and no harm
    EXPECT_EQ (field (waits, "editor1").getText(), "5");
}

TEST (DropDownTimeEditor, EveryFormattedTimeReadsBackToTheHundredth)
{
    for (juce::int64 ms : { 0, 700, 1300, 59999, 61005, 3599990, 3600000, 3661000, 86399990 })
    {
        SCOPED_TRACE (ms);
        // Integer division drops the last digit, the part the text cannot hold: 61005 becomes
        // 61000. The other values are whole hundredths and must come back unchanged, on both sides
        // of the minute and the hour.
        EXPECT_EQ (parseCueTime (formatCueTime (ms)), ms / 10 * 10) << formatCueTime (ms);
    }
}

TEST (DropDownTimeEditor, ReturnClosesItsCallOutAndLosingTheFocusDoesNot)
{
    CueAction cue (CueFactory::audioRouteCue);
    juce::Component anchor;
    anchor.setBounds (100, 100, 40, 20);
    anchor.addToDesktop (0);
    anchor.setVisible (true);

    auto editor = std::make_unique<DropDownTimeEditor> (&cue, DropDownTimeEditor::waitTimes);
    editor->setSize (200, 50);
    // The call-out box takes over the editor at launch, leaving the unique_ptr empty. The safe
    // pointer still reaches the editor and turns null once the box has deleted it.
    juce::Component::SafePointer<DropDownTimeEditor> shown (editor.get());
    juce::CallOutBox::launchAsynchronously (std::move (editor), anchor.getScreenBounds(), nullptr);
    ASSERT_TRUE (TestWait::pumpUntil ([&] { return BarTestHelpers::findCallOuts().size() == 1; }));

    auto& first = field (*shown, "editor1");
    auto& second = field (*shown, "editor2");
    // Moving the focus from one field to the other makes the first lose it, which must not close
    // the box.
    first.grabKeyboardFocus();
    second.grabKeyboardFocus();
    deliverMessages();
    EXPECT_EQ (BarTestHelpers::findCallOuts().size(), 1);

    type (second, "4");
    // The key goes straight to the field, so this step does not depend on the window really having
    // the keyboard.
    EXPECT_TRUE (second.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (TestWait::pumpUntil ([&] { return BarTestHelpers::findCallOuts().isEmpty() && shown == nullptr; }));
    // Read after the editor is gone: the typed 4 seconds were already in the cue, and closing did
    // not undo them.
    EXPECT_EQ (cue.getPostWait(), 4000);
}
