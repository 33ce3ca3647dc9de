// The name boxes shown without waiting (the widgets' name box, which the cue rows use,
// and the prompts' text box): they take the keyboard in their text field at once, typed
// keys as a hand types them replace the offered name, Return answers with the typed name
// and Escape with the offered one. On a display of its own (the keyboard focus is the
// point), under Xvfb; a picture of the cue row's rename box lands in build/artifacts/.

#include "common/X11Input.h"
#include <gtest/gtest.h>

#include "app/DialogUserPrompts.h"
#include "common/ArtifactPng.h"
#include "common/ChildNamed.h"
#include "common/TestWait.h"
#include "cueui/CueListUiItem.h"
#include "ui/CorvaneLook.h"
#include "ui/WidgetPrompts.h"

using X11Input::pressKeys;

namespace
{
    juce::AlertWindow* openBox()
    {
        return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    }

    using Answer = std::function<void (bool, const juce::String&)>;
    struct Case { const char* name; const char* editorName; std::function<void (Answer)> ask; };

    /** Both boxes, each offering "Snapshot 1". */
    std::vector<Case> nameBoxes (DialogUserPrompts& prompts)
    {
        return {
            { "the cue row's rename box", "NameBox",
              [] (Answer a) { WidgetPrompts::launchNameBox ({ CueListUiItem::renameTitle, CueListUiItem::renameLabel }, "Snapshot 1", a); } },
            { "the prompts' text box", "text",
              [&prompts] (Answer a) { prompts.askForTextAsync ("New Snapshot", "Snapshot Name:", "Snapshot 1", a); } },
        };
    }

}

// Keys can reach a box before the message loop has come round once since it opened
// (typed ahead, or read in one batch with the box's focus): the name typed then is the
// answer, not the offered one.
TEST (NameBoxes, KeepWhatIsTypedBeforeTheMessageLoopComesRound)
{
    DialogUserPrompts prompts;
    const auto cases = nameBoxes (prompts);

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        int answers = 0;
        juce::String answered;
        c.ask ([&] (bool, const juce::String& text) { ++answers; answered = text; });

        auto* box = openBox();
        ASSERT_NE (box, nullptr);
        auto* editor = box->getTextEditor (c.editorName);
        ASSERT_NE (editor, nullptr);

        // the offered name is selected: typing replaces it
        for (auto letter : juce::String ("Verse"))
            editor->keyPressed (juce::KeyPress (juce::CharacterFunctions::toLowerCase (letter), {}, letter));

        box->exitModalState (1);   // what OK and Return do
        EXPECT_TRUE (TestWait::pumpUntil ([&] { return answers == 1; }));
        EXPECT_EQ (answered, "Verse");
        EXPECT_TRUE (TestWait::pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
    }
}

TEST (NameBoxesOnOwnDisplay, TakeTheKeyboardAtOnceAndAnswerWithWhatWasTyped)
{
    CorvaneLook look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    DialogUserPrompts prompts;
    const auto cases = nameBoxes (prompts);

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        for (auto accept : { true, false })
        {
            SCOPED_TRACE (accept ? "Return" : "Escape");
            int answers = 0;
            bool accepted = ! accept;
            juce::String answered;
            c.ask ([&] (bool ok, const juce::String& text) { ++answers; accepted = ok; answered = text; });
            EXPECT_EQ (answers, 0);   // it does not wait

            ASSERT_TRUE (TestWait::pumpUntil ([] { return openBox() != nullptr && openBox()->getPeer() != nullptr
                                                       && openBox()->getPeer()->isFocused(); }));
            auto* box = openBox();
            auto* editor = box->getTextEditor (c.editorName);
            ASSERT_NE (editor, nullptr);
            EXPECT_TRUE (TestWait::pumpUntil ([&] { return juce::Component::getCurrentlyFocusedComponent() == editor; }));
            EXPECT_EQ (buttonTextsOf (*box), juce::StringArray ({ "OK", "Cancel" }));

            if (juce::String (c.editorName) == "NameBox" && accept)
            {
                EXPECT_EQ (box->getName(), "Rename Cue");
                juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
                EXPECT_TRUE (writeArtifactPng (*box, "corvane-cue-rename-box.png"));
            }

            // the offered name is selected: typing replaces it
            ASSERT_TRUE (pressKeys ({ "Shift_L+v", "e", "r", "s", "e", accept ? "Return" : "Escape" }));
            EXPECT_TRUE (TestWait::pumpUntil ([&] { return answers == 1; }));
            EXPECT_EQ (accepted, accept);
            EXPECT_EQ (answered, accept ? "Verse" : "Snapshot 1");
            EXPECT_TRUE (TestWait::pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
        }
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
