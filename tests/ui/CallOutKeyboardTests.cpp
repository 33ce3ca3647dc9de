// A call-out that holds a text field (the cue-list properties, the wait times) opens with
// the keyboard in its first field, so that typed keys land there and not on the show.
// Keys are pressed as a hand presses them.

#include "common/X11Input.h"
#include <gtest/gtest.h>

#include "common/TestWait.h"
#include "ui/CorvaneLook.h"
#include "ui/ShowThroughBoxes.h"

using X11Input::pressKeys;

namespace
{
    struct Content  : public juce::Component
    {
        Content()
        {
            for (auto* c : std::initializer_list<juce::Component*> { &button, &lower, &upper, &readOnly })
                addAndMakeVisible (c);

            readOnly.setReadOnly (true);
            setSize (300, 140);
        }

        void resized() override
        {
            readOnly.setBounds (10, 10, 120, 24);
            button.setBounds (150, 10, 120, 24);
            upper.setBounds (150, 50, 120, 24);
            lower.setBounds (10, 90, 120, 24);
        }

        juce::TextButton button { "Apply" };
        juce::TextEditor lower { "lower" }, upper { "upper" }, readOnly { "readOnly" };
    };

}

TEST (CallOutKeyboard, TheFirstFieldTakesWhatIsTyped)
{
    CorvaneLook look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    juce::Component anchor;
    anchor.setBounds (100, 100, 400, 300);
    anchor.addToDesktop (0);
    anchor.setVisible (true);
    ASSERT_TRUE (TestWait::pumpUntil ([&] { return anchor.isShowing(); }));

    auto content = std::make_unique<Content>();
    auto* fields = content.get();
    auto& box = ShowThroughBoxes::launchCallOut (std::move (content), anchor.getScreenBounds().withSizeKeepingCentre (20, 20), nullptr);
    juce::Component::SafePointer<juce::CallOutBox> open (&box);

    // The highest editable field, left before right; the read-only one is passed by.
    ASSERT_TRUE (TestWait::pumpUntil ([&] { return open != nullptr && fields->upper.hasKeyboardFocus (false)
                                                   && open->getPeer() != nullptr && open->getPeer()->isFocused(); }))
        << "the keyboard is with: " << (juce::Component::getCurrentlyFocusedComponent() != nullptr
                                           ? juce::Component::getCurrentlyFocusedComponent()->getName() : "nothing");
    ASSERT_TRUE (pressKeys (juce::StringArray { "a", "space", "b" }));
    EXPECT_TRUE (TestWait::pumpUntil ([&] { return fields->upper.getText() == "a b"; })) << fields->upper.getText();
    EXPECT_TRUE (fields->lower.isEmpty());

    box.dismiss();
    EXPECT_TRUE (TestWait::pumpUntil ([&] { return open == nullptr; }));
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
