// The "Cue" page on real cues of a real list: name and number at each keystroke, times
// on Return, the fade field by kind, the group mode and the trigger editor.

#include "cueui/CuePageTestRig.h"

#include "cues/AudioCue.h"
#include "cues/AudioCueTestFiles.h"
#include "cues/CueAction.h"
#include "cues/CueFactory.h"
#include "cues/CueList.h"
#include "cueui/CueBasicsEditor.h"
#include "cueui/CueEditorArea.h"
#include "cueui/CueEditorBase.h"
#include "cueui/CueMidiTriggerEditor.h"

using namespace DataModuleTestRig;
using CuePageTestRig::settle;
using CuePageTestRig::child;

namespace
{
    // Looks the trigger editor up by its type among the page's direct children and returns the
    // first match. The result is null when there is none, so a caller has to check it before use.
    CueMidiTriggerEditor* triggerEditorOf (juce::Component& page)
    {
        for (auto* c : page.getChildren())
            if (auto* editor = dynamic_cast<CueMidiTriggerEditor*> (c))
                return editor;

        return nullptr;
    }

    /** Types into a field as the keyboard does, one character at a time. */
    void type (juce::TextEditor& field, const juce::String& text)
    {
        // With the old text selected, the first character replaces it and the later ones follow at
        // the caret: "4a" typed over an old number gives "4", then "4a".
        field.selectAll();

        for (auto ch : text)
        {
            field.insertTextAtCaret (juce::String::charToString (ch));
            // JUCE text fields report a change through a posted message, so messages run after
            // each character. A page that commits while typing has then handled "4" before "a"
            // arrives.
            settle();
        }
    }

    void pressReturn (juce::TextEditor& field)
    {
        // The key goes straight to the field, so neither a window nor the keyboard focus is
        // needed.
        field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        settle();
    }

    struct PageTest : SettingsFolderTest
    {
        // Declared before the list, which is built on its data module. Members are destroyed in
        // reverse order, so the list goes while the data module still exists.
        ModelTestRig::RigBase<ScriptedPrompts> rig { false };
        CueList list { rig.dm.get() };

        // The list takes the new cue over and index -1 appends it. The returned pointer is
        // borrowed and holds until the cue is removed or the fixture ends.
        Cue* add (int typeId)
        {
            return list.addSubCue (CueFactory::createCue (typeId), -1, false);
        }
    };

    using CueBasicsEditorTest = PageTest;
}

TEST_F (CueBasicsEditorTest, IsTheLastTabOfEveryKind)
{
    for (int typeId : { (int) Cue::plainTypeId, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31 })
    {
        SCOPED_TRACE (typeId);
        auto* cue = add (typeId);
        CueEditorBase editor (cue, rig.dm.get());
        // Without a tab the index below would be -1, so the test stops here instead.
        ASSERT_GT (editor.getNumTabs(), 0);
        EXPECT_EQ (editor.getTabNames()[editor.getNumTabs() - 1], "Cue");
        EXPECT_NE (dynamic_cast<CueBasicsEditor*> (editor.getTabContentComponent (editor.getNumTabs() - 1)), nullptr);
    }
}

TEST_F (CueBasicsEditorTest, NameAndNumberCommitAtEachKeystroke)
{
    auto* cue = add (CueFactory::gainChangeCue);
    CueBasicsEditor page (cue, rig.dm.get());
    // The page has this size straight from its constructor; nothing here has set its bounds.
    EXPECT_EQ (page.getBounds(), juce::Rectangle<int> (0, 0, 600, 400));

    auto* name = child<juce::TextEditor> (page, "editName");
    auto* number = child<juce::TextEditor> (page, "editCueNumber");
    ASSERT_NE (name, nullptr);
    ASSERT_NE (number, nullptr);
    EXPECT_EQ (name->getText(), cue->getDefaultName());
    EXPECT_EQ (name->getTooltip(), "Name of the cue");

    // Typed by hand rather than with type(), so the cue can be checked between the characters:
    // "L", then "Lx". The second insertion does not select again, so "Lx" also requires the caret
    // to have stayed behind the "L" after the first commit.
    name->selectAll();
    name->insertTextAtCaret ("L");
    settle();
    EXPECT_EQ (cue->getName(), "L");
    name->insertTextAtCaret ("x");
    settle();
    EXPECT_EQ (cue->getName(), "Lx");

    type (*number, "4a");
    EXPECT_EQ (cue->getNumber(), "4a");

    // Emptied, the field shows the default name again while the name stays empty.
    name->selectAll();
    // Inserting an empty string over a selection deletes the selected text.
    name->insertTextAtCaret ("");
    settle();
    EXPECT_EQ (cue->getName(), "");
    EXPECT_EQ (name->getText(), cue->getDefaultName());
}

TEST_F (CueBasicsEditorTest, TimesCommitOnReturnAsParsed)
{
    auto* cue = add (CueFactory::gainChangeCue);
    CueBasicsEditor page (cue, rig.dm.get());

    // The stored values are milliseconds: "2.5" gives 2500 and "3" gives 3000. The colon form
    // "1:30" gives 1300, the same as 1.3 seconds, and not ninety seconds.
    struct Case { const char* field; const char* typed; juce::int64 stored; };
    const Case cases[] = { { "editPreWait", "2.5", 2500 }, { "editPostWait", "1:30", 1300 }, { "editFadeTime", "3", 3000 } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.field);
        auto* field = child<juce::TextEditor> (page, c.field);
        ASSERT_NE (field, nullptr);

        type (*field, c.typed);
        pressReturn (*field);
        // After Return the field shows the stored time in the common format, not the characters
        // that were typed. The expected text comes from formatCueTime, so a change of format does
        // not break this line.
        EXPECT_EQ (field->getText(), formatCueTime (c.stored));
    }

    EXPECT_EQ (cue->getPreWait(), 2500);
    EXPECT_EQ (cue->getPostWait(), 1300);
    EXPECT_EQ (cue->getFadeTime(), 3000);

    // Typed but not committed, a time does not reach the cue.
    auto* preWait = child<juce::TextEditor> (page, "editPreWait");
    type (*preWait, "9");
    EXPECT_EQ (cue->getPreWait(), 2500);
}

TEST_F (CueBasicsEditorTest, TheFadeFieldIsLiveOnlyForTheFadingKinds)
{
    struct Case { int typeId; bool enabled; };
    const Case cases[] = { { CueFactory::gainChangeCue, true }, { CueFactory::tempoChangeCue, true },
                           { CueFactory::pluginSnapshotCue, true }, { CueFactory::audioRouteCue, false },
                           { CueFactory::group, false }, { Cue::plainTypeId, false }, { CueFactory::audioCue, false } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.typeId);
        CueBasicsEditor page (add (c.typeId), rig.dm.get());
        auto* fade = child<juce::TextEditor> (page, "editFadeTime");
        ASSERT_NE (fade, nullptr);
        EXPECT_EQ (fade->isEnabled(), c.enabled);
    }

    // An audio cue shows its file's play length there.
    const auto folder = configHome.getChildFile ("sounds");
    folder.createDirectory();
    // 96000 samples at 48000 Hz last two seconds, hence the duration of 2000 ms expected below.
    const auto file = AudioCueTestFiles::write (folder, "two-seconds", AudioCueTestFiles::Kind::wav, 2, 48000.0, 96000);
    auto* audio = static_cast<AudioCue*> (add (CueFactory::audioCue));
    audio->setAudioFile (rig.dm.get(), file.getFullPathName());
    // The duration has to be known before the page is built, since the fade field is read right
    // after construction. The assertion below ends the test if it is not.
    AudioCueTestFiles::EngineRig::waitForFile (*audio);
    ASSERT_EQ (audio->getDuration(), 2000);

    CueBasicsEditor page (audio, rig.dm.get());
    EXPECT_EQ (child<juce::TextEditor> (page, "editFadeTime")->getText(), formatCueTime (2000));
}

TEST_F (CueBasicsEditorTest, GroupModeTogglesStoreTheClickedMode)
{
    auto* group = static_cast<CueGroup*> (add (CueFactory::group));
    // Set before the page exists, so the toggles have to pick the mode up on construction. True is
    // the step-in mode, false the fire-all mode.
    group->setGroupMode (true);
    CueBasicsEditor page (group, rig.dm.get());

    auto* stepIn = child<juce::ToggleButton> (page, "groupModeStepIn");
    auto* fireAll = child<juce::ToggleButton> (page, "groupModeFireAll");
    ASSERT_NE (stepIn, nullptr);
    ASSERT_NE (fireAll, nullptr);
    EXPECT_TRUE (stepIn->isVisible());
    EXPECT_TRUE (stepIn->getToggleState());
    EXPECT_FALSE (fireAll->getToggleState());

    // triggerClick() only posts the click; the mode changes when settle() runs the messages.
    fireAll->triggerClick();
    settle();
    EXPECT_FALSE (group->getGroupMode());
    EXPECT_FALSE (stepIn->getToggleState());
    EXPECT_TRUE (fireAll->getToggleState());

    // Clicking the toggle that is on already keeps its mode.
    fireAll->triggerClick();
    settle();
    EXPECT_FALSE (group->getGroupMode());

    stepIn->triggerClick();
    settle();
    EXPECT_TRUE (group->getGroupMode());
    EXPECT_FALSE (fireAll->getToggleState());

    // The page of a plain cue has the same group controls, but hidden. They must still be found by
    // name, because the lookup result is used without a null check.
    CueBasicsEditor plainPage (add (Cue::plainTypeId), rig.dm.get());
    for (auto* name : { "groupModeStepIn", "groupModeFireAll", "labelGroupMode" })
        EXPECT_FALSE (child<juce::Component> (plainPage, name)->isVisible()) << name;
}

TEST_F (CueBasicsEditorTest, EveryCueShowsItsTriggerEditor)
{
    for (int typeId : { (int) Cue::plainTypeId, (int) CueFactory::group, (int) CueFactory::midiSendCue })
    {
        SCOPED_TRACE (typeId);
        CueBasicsEditor page (add (typeId), rig.dm.get());
        page.setSize (640, 300);
        auto* trigger = triggerEditorOf (page);
        ASSERT_NE (trigger, nullptr);
        EXPECT_TRUE (trigger->isVisible());
        // The editor sits in the top right corner: 640 - 160 = 480.
        EXPECT_EQ (trigger->getBounds(), juce::Rectangle<int> (480, 0, 160, 96));
    }
}

TEST_F (CueBasicsEditorTest, AGoneCueChangesNothing)
{
    auto* cue = add (Cue::plainTypeId);
    CueBasicsEditor page (cue, rig.dm.get());
    // The page stays open while its cue is removed. The cue pointer is not used after this line.
    list.removeSubCue (list.indexOfSubCue (cue), true);
    settle();

    // There is nothing left to compare, so the test passes when typing, Return and a refresh all
    // get through without a cue.
    auto* name = child<juce::TextEditor> (page, "editName");
    type (*name, "still here");
    pressReturn (*child<juce::TextEditor> (page, "editPreWait"));
    page.updateFromCue();
}
