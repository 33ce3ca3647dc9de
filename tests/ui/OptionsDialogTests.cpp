// The options dialog frame: its tabs on the left, pages owned by the tabs, and the
// "OK" button that ends the enclosing dialog window. Needs a display (Xvfb).

#include <gtest/gtest.h>

#include "app/DialogUserPrompts.h"
#include "common/TestWait.h"
#include "ui/OptionsDialog.h"
#include "ui/SpecialLooks.h"

namespace
{
    // Sets a bool owned by the test when it is destroyed, so the test can ask afterwards whether a
    // page is gone. It keeps a reference, so the bool must outlive the component.
    struct DeletionFlag  : juce::Component
    {
        explicit DeletionFlag (bool& f) : flag (f) {}
        ~DeletionFlag() override { flag = true; }
        bool& flag;
    };

    /** The dialog shown the way the main component shows it, modal, its result kept. */
    struct ShownDialog
    {
        explicit ShownDialog (juce::Component& content)
        {
            DialogUserPrompts prompts;
            juce::DialogWindow::LaunchOptions options;
            prompts.fillDialogOptions (options, content, "Program Options");
            window.reset (options.create());
            window->setVisible (true);
            // The last argument keeps JUCE from deleting the window on dismissal, because the
            // unique_ptr owns it. The callback holds this, so the object has to stay until the
            // callback has run.
            window->enterModalState (true, juce::ModalCallbackFunction::create ([this] (int r) { result = r; }), false);
        }

        // Ends a dialog that a failed assertion left open, then pumps messages until the callback
        // has written result. The callback arrives as a message, so leaving earlier would let it
        // write into a destroyed object.
        ~ShownDialog()
        {
            if (window != nullptr && window->isCurrentlyModal())
                window->exitModalState (0);

            TestWait::pumpUntil ([this] { return result >= 0; }, 2000);
            window.reset();
        }

        bool waitForResult() { return TestWait::pumpUntil ([this] { return result >= 0; }, 5000); }

        std::unique_ptr<juce::DialogWindow> window;
        // -1 means still open; the endings tested here give 0 or 1, so both waits test for >= 0.
        int result = -1;
    };
}

TEST (OptionsDialog, HasItsTabsOnTheLeftAndKeepsOkAboveThePageAtTheBottomRight)
{
    OptionsDialog dialog;
    EXPECT_EQ (dialog.getWidth(), 600);
    EXPECT_EQ (dialog.getHeight(), 400);
    EXPECT_EQ (dialog.getTabs().getOrientation(), juce::TabbedButtonBar::TabsAtLeft);
    EXPECT_EQ (dialog.getTabs().getTabBarDepth(), 59);
    EXPECT_EQ (dialog.getOkButton().getName(), "okButton");
    EXPECT_EQ (dialog.getOkButton().getButtonText(), "OK");

    dialog.addPage ("First", std::make_unique<juce::Component>());
    dialog.getTabs().setCurrentTabIndex (0);

    for (auto size : { juce::Point<int> (600, 400), juce::Point<int> (900, 650), juce::Point<int> (300, 200) })
    {
        SCOPED_TRACE (size.toString());
        dialog.setSize (size.x, size.y);
        EXPECT_EQ (dialog.getTabs().getBounds(), dialog.getLocalBounds());
        // At 600 by 400 this is x 443, y 367, so the right edge is 593 and the bottom 391; at 300
        // by 200 it is x 143, y 167. The button stays 150 by 24 throughout.
        EXPECT_EQ (dialog.getOkButton().getBounds(), juce::Rectangle<int> (size.x - 157, size.y - 33, 150, 24));
        // 7 pixels from the right edge, 9 from the bottom, drawn above the tabs and page.
        EXPECT_EQ (dialog.getWidth() - dialog.getOkButton().getRight(), 7);
        EXPECT_EQ (dialog.getHeight() - dialog.getOkButton().getBottom(), 9);
        // JUCE draws children in index order, so the higher index lies in front.
        EXPECT_GT (dialog.getIndexOfChildComponent (&dialog.getOkButton()),
                   dialog.getIndexOfChildComponent (&dialog.getTabs()));
    }
}

TEST (OptionsDialog, DrawsWithTheSpecialLookWhenThereIsOne)
{
    auto& special = SpecialLooks::createGlobal();
    {
        // The inner scope destroys the dialog before deleteGlobal() removes the look it draws
        // with.
        OptionsDialog dialog;
        EXPECT_EQ (&dialog.getLookAndFeel(), &special);
        dialog.addPage ("Page", std::make_unique<juce::Component>());
        EXPECT_EQ (&dialog.getPage (0)->getLookAndFeel(), &special);
    }
    SpecialLooks::deleteGlobal();

    OptionsDialog withoutSpecial;
    EXPECT_EQ (&withoutSpecial.getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
}

TEST (OptionsDialog, PagesGetTheirTabInThePageColourAndGoWithTheDialog)
{
    // Declared outside the scope below because the pages write to them while the dialog is
    // destroyed.
    bool firstGone = false, secondGone = false;
    {
        OptionsDialog dialog;
        dialog.addPage ("General", std::make_unique<DeletionFlag> (firstGone));
        dialog.addPage ("Auto Save", std::make_unique<DeletionFlag> (secondGone));

        ASSERT_EQ (dialog.getTabs().getNumTabs(), 2);
        EXPECT_EQ (dialog.getTabs().getTabNames(), juce::StringArray ({ "General", "Auto Save" }));

        for (int i = 0; i < 2; ++i)
        {
            SCOPED_TRACE (i);
            EXPECT_EQ (dialog.getTabs().getTabBackgroundColour (i), juce::Colour (0xff3b3b3b));
            EXPECT_NE (dialog.getPage (i), nullptr);
        }

        EXPECT_EQ (dialog.getPage (2), nullptr);
        EXPECT_FALSE (firstGone || secondGone);
    }
    EXPECT_TRUE (firstGone);
    EXPECT_TRUE (secondGone);
}

TEST (OptionsDialog, OkEndsTheEnclosingDialogWithOneAndEscapeOrCloseWithZero)
{
    struct Case { const char* how; int expected; };

    for (auto c : { Case { "ok", 1 }, Case { "escape", 0 }, Case { "close", 0 } })
    {
        SCOPED_TRACE (c.how);
        // Declared before shown, so it is destroyed after the window that displays it.
        OptionsDialog dialog;
        dialog.addPage ("Page", std::make_unique<juce::Component>());
        ShownDialog shown (dialog);
        ASSERT_TRUE (shown.window->isCurrentlyModal());

        // The click is posted and handled later by the message loop, which is why the result is
        // awaited below. The escape key goes through the Component base, where keyPressed is
        // public, and the virtual call still reaches the window's own handler.
        if (juce::String (c.how) == "ok")
            dialog.getOkButton().triggerClick();
        else if (juce::String (c.how) == "escape")
            static_cast<juce::Component&> (*shown.window).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        else
            shown.window->closeButtonPressed();

        ASSERT_TRUE (shown.waitForResult());
        EXPECT_EQ (shown.result, c.expected);
    }
}
