#pragma once

// A data module on a settings folder of the test's own, with scripted prompts, a
// message-loop pause that only dispatches what is queued, and the test plug-ins in
// its catalogue.

#include "app/ModelTestRig.h"
#include "cues/AudioCueEngine.h"

namespace DataModuleTestRig
{
    using ModelTestRig::Wire;
    using ModelTestRig::pumpUntil;
    using ModelTestRig::SettingsFolderTest;

    inline juce::StringArray list (std::initializer_list<juce::String> items)
    {
        juce::StringArray result;

        for (auto& item : items)
            result.add (item);

        return result;
    }

    /** The plug-in's first parameter, through the parameter objects. */
    inline juce::AudioProcessorParameter& firstParameter (PluginContainer& p)
    {
        return *p.getPlugin()->getParameters()[0];
    }

    struct ScriptedPrompts : ModelTestRig::BasicPrompts
    {
        bool askOkCancel (const juce::String& title, const juce::String& message,
                          const juce::String& okText, const juce::String& cancelText) override
        {
            questions.add (title + "|" + message + "|" + okText + "|" + cancelText);
            return answerYes;
        }

        bool askForText (const juce::String&, const juce::String&, juce::String& text) override
        {
            if (typedText.isEmpty())
                return false;

            text = typedText;
            return true;
        }

        bool answerYes = false;
        juce::String typedText;
        juce::StringArray questions;
    };

    /** Records every call as "<slot>:<name>", in order, under its own tag. */
    struct RecordingListener : ProcessorAddRemoveListener
    {
        RecordingListener (juce::StringArray& sharedLog, juce::String ownTag) : log (sharedLog), tag (std::move (ownTag)) {}

        void processorAdded (PluginContainer* p) override               { record ("added", p); }
        void processorAboutToBeRemoved (PluginContainer* p) override    { record ("removing", p); }
        void processorAddedByUser (PluginContainer* p) override         { record ("byUser", p); }

        void record (const char* slot, PluginContainer* p)
        {
            log.add (tag + juce::String (slot) + ":" + juce::String (p != nullptr ? p->getId() : 0u));

            if (onCall)
                onCall();
        }

        juce::StringArray& log;
        juce::String tag;
        std::function<void()> onCall;
    };

    /** Keeps the stored device state of earlier rigs: the tests reopen what they left. */
    struct Rig : ModelTestRig::RigBase<ScriptedPrompts>
    {
        Rig() : RigBase (false) {}

        ChainManager& chains() const        { return core().getChainManager(); }

#if CORVANE_HAVE_TEST_PLUGINS
        juce::PluginDescription gain()      { return describe ("VST3", TestPluginPaths::gainVst3); }
        juce::PluginDescription midi()      { return describe ("VST3", TestPluginPaths::midiVst3); }
#endif

        std::set<Wire> wiresOf (juce::uint32 id) const
        {
            std::set<Wire> result;

            for (int i = 0; i < router().getNumConnections(); ++i)
            {
                auto* c = router().getConnection (i);

                if (c->sourceNodeId == id || c->destNodeId == id)
                    result.insert ({ c->sourceNodeId, c->sourceChannelIndex, c->destNodeId, c->destChannelIndex });
            }

            return result;
        }

        /** Opens a virtual device and waits until the device nodes and the active
            channel names follow it. */
        void openVirtual (const juce::String& name, int numInputs, int numOutputs)
        {
            openVirtualDevice (name, numInputs, numOutputs, 0, [this, numInputs, numOutputs]
            {
                return core().getActiveInputNames().size() == numInputs
                    && core().getActiveOutputNames().size() == numOutputs;
            });
        }
    };
}
