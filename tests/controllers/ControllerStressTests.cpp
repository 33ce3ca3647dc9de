// Feedback from another thread while the message thread reshapes the maps: run in the
// ThreadSanitizer build. A reporting thread hammers a target's feedback while maps are
// switched, assignments made and removed, controls deleted and transforms edited.

#include <gtest/gtest.h>

#include "common/TestWait.h"
#include "controllers/ControllerManager.h"
#include "controllers/MidiController.h"
#include "controllers/ProgramActionControl.h"

#include <atomic>
#include <thread>

namespace
{
    // The smallest command target that can be asked about and can perform one command. Its id,
    // 0x100900, has to match the id used by the assignments and by the reporter thread below,
    // otherwise the feedback would be for a command nobody has mapped.
    struct OneCommand : juce::ApplicationCommandTarget
    {
        juce::ApplicationCommandTarget* getNextCommandTarget() override    { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>& ids) override    { ids.add (0x100900); }
        void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo& info) override  { info.setInfo ("Play", "", "Transport", 0); }
        bool perform (const InvocationInfo&) override                       { return true; }
    };

    /** Counts what reaches the hardware side, from any thread. */
    struct CountingControl : MidiControl
    {
        using MidiControl::MidiControl;
        // Counts first, then runs the real MIDI send. The counter is static because controls are
        // deleted during the test and their share of the total must outlive them, and atomic
        // because the reporter thread increments it.
        void sendValue (float value) override   { ++sent; MidiControl::sendValue (value); }
        static inline std::atomic<int> sent { 0 };
    };
}

TEST (ControllerFeedbackStress, FeedbackOnAnotherThreadSurvivesMapsChangingUnderIt)
{
    ControllerManager manager (nullptr);
    OneCommand commands;
    ProgramActionControl target (commands, nullptr, &manager);

    auto* midi = manager.addController (std::make_unique<MidiController> (manager));
    auto& controller = *dynamic_cast<MidiController*> (midi);

    // The controller owns the new control once addControl has taken it, so the returned pointer is
    // good only until that control is removed.
    auto makeControl = [&]
    {
        auto control = std::make_unique<CountingControl> (controller);
        control->setMidiData (juce::MidiMessage::controllerEvent (1, 7, 0));
        auto* c = control.get();
        controller.addControl (std::move (control));
        return c;
    };

    for (int i = 0; i < 4; ++i)
        makeControl();

    auto* first = manager.getActiveMap();
    auto* second = manager.createMap();

    std::atomic<bool> stop { false };
    std::thread reporter ([&]
    {
        float v = 0.0f;

        while (! stop.load())
        {
            // Climbs in steps of 0.01 until it has passed 1, then restarts at 0, so the boolean
            // feedback below changes sides at 0.5 on every sweep.
            v = v > 1.0f ? 0.0f : v + 0.01f;
            target.parameterChanged (0x100900, v);
            target.sendBoolFeedback (0x100900, v > 0.5f);
        }
    });

    for (int round = 0; round < 300; ++round)
    {
        // Even rounds fill and activate the first map, odd rounds the second, so every round swaps
        // the map that the reporter's feedback goes through.
        auto* map = round % 2 == 0 ? first : second;

        for (int i = 0; i < controller.getNumControls(); ++i)
            map->assign (*controller.getControl (i), "ProgramActions", 0x100900);

        manager.setActiveMap (map);
        controller.getControl (0)->getTransform().setMaxOutput (round % 3 == 0 ? 0.5f : 1.0f);
        controller.getControl (1)->getTransform().setReversed (round % 2 == 0);

        if (round % 5 == 0)
        {
            // The index moves along as rounds pass: with four controls, rounds 0, 5, 10 and 15
            // remove controls 0, 1, 2 and 3. Adding one straight back keeps the count at four,
            // which getControl (0) and getControl (1) above rely on.
            controller.removeControl (controller.getControl (round % controller.getNumControls()));
            makeControl();
        }

        if (round % 7 == 0)
            map->removeAssignmentsOfControllable ("ProgramActions");

        // Gives the message loop a moment each round so that queued change messages are delivered
        // while the reporter is still running.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    // The thread uses stop and target by reference, so it must be joined before either leaves
    // scope, and before the final checks read a settled state.
    stop = true;
    reporter.join();

    EXPECT_GT (CountingControl::sent.load(), 0);
    manager.resetToDefaultMap();
    EXPECT_EQ (target.getNumAssignments(), 0);
}
