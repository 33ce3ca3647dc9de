/*
 * Gives controller tests a running project in which feedback can be observed without hardware. A
 * Rig registers the test kind with the project's manager, and addController puts a controller with
 * knobs into that manager, which owns it from then on. Feedback the controller is told to send
 * goes straight to the control, which stores the value and the sending thread under a lock, so a
 * test can collect them from the message thread while another thread is still sending. NamePrompts
 * stands in for the name box, so code that asks for a name runs without a user.
 */
#pragma once

// A data module with its project and the test plug-ins (the rig of the project tests),
// and a controller kind that records the feedback its controls are given.

#include "app/QvProjectTestRig.h"
#include "common/ChangeCounter.h"
#include "controllers/ControlAssignment.h"
#include "controllers/ControllerManager.h"
#include "controllers/ControllerMap.h"
#include "controllers/QvController.h"
#include "engine/AudioCore.h"
#include "engine/ChainManager.h"
#include "engine/PluginContainer.h"
#include "engine/ProcessorChain.h"
#include "ui/WidgetPrompts.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace ControllerTestRig
{
    /** Controls that keep every feedback value sent to them, with the sending thread. */
    struct RecordingControl : QvControl
    {
        using QvControl::QvControl;

        void sendValue (float value) override
        {
            // One lock covers both vectors, so a value and its thread id are added together and a
            // reader never sees one without the other.
            const std::lock_guard<std::mutex> lock (sentLock);
            sent.push_back (value);
            threads.push_back (std::this_thread::get_id());
            // Atomic, so a test can poll the count without the lock. takeSent leaves it alone, so
            // it is a running total and not the number of values waiting.
            ++numSent;
        }

        // Hands over the values so far and leaves the list empty, so the next call returns only
        // what came in between. The thread ids go as well, which means anySentFromAnotherThread
        // must be asked before this if it is to cover these values.
        std::vector<float> takeSent()
        {
            const std::lock_guard<std::mutex> lock (sentLock);
            threads.clear();
            return std::exchange (sent, {});
        }

        bool anySentFromAnotherThread (std::thread::id messageThread)
        {
            const std::lock_guard<std::mutex> lock (sentLock);

            for (auto id : threads)
                if (id != messageThread)
                    return true;

            return false;
        }

        std::mutex sentLock;
        std::vector<float> sent;
        std::vector<std::thread::id> threads;
        std::atomic<int> numSent { 0 };
    };

    struct TestController : QvController
    {
        static constexpr const char* typeName = "Test Controller";

        using QvController::QvController;
        // The controls refer back to their controller, so they are deleted while it is still a
        // complete TestController. In the base destructor the overrides in this class would no
        // longer be reached.
        ~TestController() override     { deleteControls(); }

        juce::String getTypeName() const override       { return typeName; }
        juce::String getShortTypeName() const override  { return "TEST"; }

        QvControl* createControl (int style) override
        {
            return addNewControl (std::make_unique<RecordingControl> (*this), style);
        }

        // Skips any transport and passes the value to the control itself, where RecordingControl
        // keeps it.
        void sendControlValue (QvControl& control, float value) override    { control.sendValue (value); }

        // The index must be that of an existing control made by createControl; the cast result is
        // dereferenced without a check.
        RecordingControl& control (int index)   { return *dynamic_cast<RecordingControl*> (getControl (index)); }
    };

    // Lets the manager build this kind from its type name, which is how a controller is recreated
    // when only its stored type is known.
    inline void addTestKind (ControllerManager& manager)
    {
        manager.addControllerKind (TestController::typeName, [] (ControllerManager& m)
        {
            return std::make_unique<TestController> (m);
        });
    }

    /** Answers every name box with the text given, or cancels without one. */
    struct NamePrompts : WidgetPrompts
    {
        // Records the question together with the name suggested in the box before answering, so a
        // cancelled box is recorded too. On cancel the caller's name is left untouched.
        bool askForName (const NameBox& box, juce::String& name) override
        {
            asked.add (box.title + "|" + box.label + "|" + name);

            if (answer.isEmpty())
                return false;

            name = answer;
            return true;
        }

        int showMenu (const juce::PopupMenu&) override  { return 0; }

        juce::String answer;
        juce::StringArray asked;
    };

    struct Rig : QvProjectTestRig::Rig
    {
        Rig()
        {
            addTestKind (manager());
        }

        ControllerManager& manager() const      { return *dm->getControllerManagerObject(); }
        ChainManager& chains() const            { return core().getChainManager(); }

        // The reference stays valid until the manager removes the controller. All controls made
        // here are knobs; other styles are added by the test through createControl.
        TestController& addController (int numControls = 2)
        {
            auto* c = manager().addController (std::make_unique<TestController> (manager()));
            c->setName ("Surface");

            for (int i = 0; i < numControls; ++i)
                c->createControl (QvControl::knob);

            return *dynamic_cast<TestController*> (c);
        }

#if CORVANE_HAVE_TEST_PLUGINS
        juce::PluginDescription params()        { return describe ("VST3", TestPluginPaths::paramsVst3); }
        juce::PluginDescription gain()          { return describe ("VST3", TestPluginPaths::gainVst3); }
#endif

        ProcessorChain& addChain (const juce::String& name = "Chain")
        {
            return *chains().createChain (name);
        }

        /** A plug-in on its own in the graph. */
        PluginContainer* loadStandalone (const juce::PluginDescription& d)
        {
            return dm->loadPlugin (d, 0, true, nullptr);
        }

        // Needs a container whose plug-in is loaded and an index inside its parameter list.
        juce::AudioProcessorParameter& parameter (PluginContainer& p, int index)
        {
            return *p.getPlugin()->getParameters()[index];
        }
    };
}
