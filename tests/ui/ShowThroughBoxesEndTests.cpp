// The pass-through of the show's keys ends at the quit with boxes and call-outs still
// open, some of them going before it ends and some after: its end touches none of them,
// the ones left take keys harmlessly, and a later install hears them again. Fifty quits,
// as the program quits with whatever is open.

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/ModelTestRig.h"
#include "ui/DialogLaunch.h"
#include "ui/ShowThroughBoxes.h"

namespace
{
    constexpr juce::CommandID goCommand = 0x7001;

    /** One show command on F9, counted. */
    struct GoTarget  : juce::ApplicationCommandTarget
    {
        juce::ApplicationCommandTarget* getNextCommandTarget() override     { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>& ids) override    { ids.add (goCommand); }

        void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo& info) override
        {
            info.setInfo ("Fire Next Cue", {}, ShowThroughBoxes::showCommandCategory, 0);
            info.addDefaultKeypress (juce::KeyPress::F9Key, 0);
        }

        bool perform (const InvocationInfo&) override                       { ++fired; return true; }

        int fired = 0;
    };

    /** A box with a field, on the desktop and modal, as the program's boxes are. */
    struct Box  : juce::Component
    {
        Box()
        {
            field.setBounds (10, 10, 180, 24);
            addAndMakeVisible (field);
            setBounds (200, 200, 200, 60);
            addToDesktop (juce::ComponentPeer::windowIsTemporary);
            setVisible (true);
            enterModalState (false);
            DialogLaunch::giveKeyboardToFirstField (*this);
        }

        juce::TextEditor field;
    };

    bool pressF9 (juce::Component& c)
    {
        auto* peer = c.getPeer();
        return peer != nullptr && peer->handleKeyPress (juce::KeyPress (juce::KeyPress::F9Key));
    }

    using ShowThroughBoxesEnd = ModelTestRig::SettingsFolderTest;
}

TEST_F (ShowThroughBoxesEnd, EndsWithBoxesAndCallOutsOpenTouchingNoneAndThoseLeftTakeKeysHarmlessly)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display";

    juce::ApplicationCommandManager commands;
    GoTarget target;
    commands.registerAllCommandsForTarget (&target);
    commands.setFirstCommandTarget (&target);
    commands.getKeyMappings()->resetToDefaultMappings();

    for (int quit = 0; quit < 50; ++quit)
    {
        SCOPED_TRACE (quit);
        auto install = std::make_unique<ShowThroughBoxes::ScopedInstall> (commands);

        auto goneBefore = std::make_unique<Box>();
        auto left = std::make_unique<Box>();
        auto content = std::make_unique<juce::TextEditor>();
        content->setSize (160, 24);
        juce::Component::SafePointer<juce::CallOutBox> callOut (&ShowThroughBoxes::launchCallOut (std::move (content), { 500, 300, 10, 10 }));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (quit == 0 ? 200 : 20);

        // While installed, F9 in a box is GO.
        const auto firedBefore = target.fired;
        EXPECT_TRUE (pressF9 (*left));
        EXPECT_EQ (target.fired, firedBefore + 1);

        // Some go before the end, in either order with the call-out.
        if (quit % 2 == 0 && callOut != nullptr)
            callOut->dismiss();

        goneBefore.reset();
        install.reset();

        // Those left hear nothing of a watch that is gone, and go afterwards.
        pressF9 (*left);
        EXPECT_EQ (target.fired, firedBefore + 1);

        if (quit % 3 == 0)
        {
            // A later install hears them again.
            ShowThroughBoxes::ScopedInstall again (commands);
            EXPECT_TRUE (pressF9 (*left));
            EXPECT_EQ (target.fired, firedBefore + 2);
        }

        left.reset();

        if (callOut != nullptr)
            callOut->dismiss();

        ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return callOut == nullptr; }));
    }
}
