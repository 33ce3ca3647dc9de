/*
 * Gives the engine tests recording fakes for the objects around a processor. A test passes a
 * FakeEnvironment to a TestProcessor, drives the processor, then reads the vectors and string
 * arrays in which the fakes logged their calls. The fakes only record; the one way to act during a
 * call is the onChange hook of RecordingListener. Logged pointers are raw, so they may be compared
 * after the target has died but not followed.
 */
#pragma once

#include "engine/QvProcessorBase.h"
#include "engine/ProcessorSelection.h"

#include <utility>
#include <vector>

// Stand-ins for what sits above the engine: a processor kind, the controller manager,
// assignments, the selection and the program environment that ties them together.
namespace ProcessorTestDoubles
{
    struct TestProcessor : QvProcessorBase
    {
        using QvProcessorBase::QvProcessorBase;

        bool hasAudioInputs() override      { return true; }
        bool hasAudioOutputs() override     { return true; }
        bool canReceiveMidi() override      { return true; }
        bool canSendMidi() override         { return true; }
        juce::String getControllableTypeId() override  { return "TestProcessor"; }
        void nameChanged() override         { ++ownNameChanges; }

        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        bool acceptsMidi() const override   { return true; }
        bool producesMidi() const override  { return true; }

        // Counts the processor's own nameChanged hook, apart from the nameChanged call that its
        // listeners get.
        int ownNameChanges = 0;
    };

    struct FakeManager : QvControllable::Manager
    {
        bool isInLearnMode() const override     { return learning; }
        void targetChosen (QvControllable& target, int parameterId) override   { learned.push_back ({ &target, parameterId }); }
        void sendFeedbackFor (const juce::String& id) override  { feedbackRequests.add (id); }
        void removeAssignmentsOfControllable (const juce::String& id) override  { removedIds.add (id); }

        bool learning = false;
        std::vector<std::pair<QvControllable*, int>> learned;
        juce::StringArray feedbackRequests, removedIds;
    };

    struct FakeAssignment : QvControllable::Assignment
    {
        void sendFeedback (int parameterId, float value) override   { sent.push_back ({ parameterId, value }); }
        std::vector<std::pair<int, float>> sent;
    };

    struct FakeSelection : ProcessorSelection
    {
        void selectOnly (QvProcessorBase* p) override   { selected.push_back (p); }
        std::vector<QvProcessorBase*> selected;
    };

    struct FakeEnvironment : ProcessorEnvironment
    {
        // Points at a member, so the manager and the selection die together with the environment.
        QvControllable::Manager* getControllerManager() override    { return &manager; }
        ProcessorSelection* getProcessorSelection() override        { return &selection; }

        FakeManager manager;
        FakeSelection selection;
    };

    // Records every listener call as text, in order.
    struct RecordingListener : qvProcessorListener
    {
        // The log is held by reference and must outlive the listener. Listeners can share one log,
        // where the tag tells them apart: tag "a " gives "a processorChanged".
        explicit RecordingListener (juce::StringArray& log, juce::String tag = {}) : calls (log), name (std::move (tag)) {}

        // The entry is written before onChange runs, so a listener that removes itself in the hook
        // still shows up in the log.
        void processorChanged (QvProcessorBase*) override       { calls.add (name + "processorChanged"); if (onChange) onChange(); }
        void structureChanged (QvProcessorBase*, int code) override { calls.add (name + "structureChanged " + juce::String (code)); }
        void channelsChanged (QvProcessorBase*) override        { calls.add (name + "channelsChanged"); }
        void nameChanged (QvProcessorBase*) override            { calls.add (name + "nameChanged"); }
        void stateChanged (QvProcessorBase*) override           { calls.add (name + "stateChanged"); }

        juce::StringArray& calls;
        juce::String name;
        // Empty unless a test sets it; calling an empty std::function throws, hence the check
        // before the call.
        std::function<void()> onChange;
    };
}
