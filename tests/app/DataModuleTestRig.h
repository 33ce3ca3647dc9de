#pragma once

// A data module on a settings folder of the test's own, with scripted prompts, a
// message-loop pause that only dispatches what is queued, and the test plug-ins in
// its catalogue.

#include <gtest/gtest.h>

#include "app/DataModule.h"
#include "common/TestPluginFormats.h"
#include "cues/AudioCueEngine.h"
#include "engine/AudioCore.h"
#include "engine/AudioHardwareProcessor.h"
#include "engine/ChainManager.h"
#include "engine/PluginContainer.h"
#include "engine/ProcessorChain.h"
#include "engine/Router.h"
#include "engine/UserPrompts.h"
#include "plugins/PluginManager.h"

#include <cstdlib>
#include <set>
#include <tuple>

namespace DataModuleTestRig
{
    using Wire = std::tuple<juce::uint32, int, juce::uint32, int>;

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

    struct ScriptedPrompts : UserPrompts
    {
        bool askRemoveChain (const juce::String&) override              { return false; }
        bool editChainSettings (ChainSettingsValues&, bool) override    { return false; }

        bool askOkCancel (const juce::String& title, const juce::String& message,
                          const juce::String& okText, const juce::String& cancelText) override
        {
            questions.add (title + "|" + message + "|" + okText + "|" + cancelText);
            return answerYes;
        }

        void showWarning (const juce::String& title, const juce::String& message) override
        {
            warnings.add (title + "|" + message);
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
        juce::StringArray questions, warnings;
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

    /** Each test gets a settings folder of its own ("AudioMidiSettings.xml",
        "PluginsX64.xml"); tests may run as parallel processes. */
    class SettingsFolderTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            const auto* previous = std::getenv ("XDG_CONFIG_HOME");
            hadConfigHome = previous != nullptr;
            previousConfigHome = hadConfigHome ? juce::String (previous) : juce::String();

            configHome = juce::File::createTempFile ("config");
            ASSERT_TRUE (configHome.createDirectory());
            ::setenv ("XDG_CONFIG_HOME", configHome.getFullPathName().toRawUTF8(), 1);
        }

        void TearDown() override
        {
            if (hadConfigHome)
                ::setenv ("XDG_CONFIG_HOME", previousConfigHome.toRawUTF8(), 1);
            else
                ::unsetenv ("XDG_CONFIG_HOME");

            configHome.deleteRecursively();
        }

        juce::File configHome;
        juce::String previousConfigHome;
        bool hadConfigHome = false;
    };

    /** Runs the message loop until the condition holds, five seconds at most. */
    inline bool pumpUntil (std::function<bool()> condition)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        }

        return true;
    }

    struct Rig
    {
        Rig()
        {
            dm->setUserPrompts (&prompts);
            dm->setMessageLoopPause ([this] (int ms)
            {
                pauses.add (ms);
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            });
        }

        ~Rig()
        {
            dm->setUserPrompts (nullptr);
        }

        Router& router() const              { return dm->getAudioCore()->getRouter(); }
        ChainManager& chains() const        { return dm->getAudioCore()->getChainManager(); }
        PluginManager& plugins() const      { return *dm->getPluginManager(); }

        /** Scans the file into the catalogue and returns its first plug-in. */
        juce::PluginDescription describe (const juce::String& formatName, const juce::String& path)
        {
            for (auto* format : plugins().getFormatManager().getFormats())
            {
                if (format->getName() == formatName)
                {
                    juce::OwnedArray<juce::PluginDescription> found;
                    plugins().getKnownPluginList().scanAndAddFile (path, false, found, *format);

                    if (! found.isEmpty())
                        return *found[0];
                }
            }

            ADD_FAILURE() << "no plug-in in " << path;
            return {};
        }

#if CORVANE_HAVE_TEST_PLUGINS
        juce::PluginDescription gain()      { return describe ("VST3", TestPluginPaths::gainVst3); }
        juce::PluginDescription midi()      { return describe ("VST3", TestPluginPaths::midiVst3); }
#endif

        /** A chain member loaded through the data module and taken in by the chain. */
        PluginContainer* loadIntoChain (const juce::PluginDescription& d, ProcessorChain& chain)
        {
            auto* p = dm->loadPlugin (d, 0, false, &chain);

            if (p != nullptr)
                chain.insertProcessor (std::unique_ptr<QvProcessorBase> (p), -1);

            return p;
        }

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

        std::set<Wire> allWires() const
        {
            std::set<Wire> result;

            for (int i = 0; i < router().getNumConnections(); ++i)
            {
                auto* c = router().getConnection (i);
                result.insert ({ c->sourceNodeId, c->sourceChannelIndex, c->destNodeId, c->destChannelIndex });
            }

            return result;
        }

        /** Opens a virtual device and waits until the device nodes follow it. */
        void openVirtual (const juce::String& name, int numInputs, int numOutputs)
        {
            auto& core = *dm->getAudioCore();
            core.getAvailableDeviceTypes();
            core.setCurrentAudioDeviceType ("Virtual", true);

            auto setup = core.getAudioDeviceSetup();
            setup.inputDeviceName = name;
            setup.outputDeviceName = name;
            setup.inputChannels.clear();
            setup.outputChannels.clear();
            setup.inputChannels.setRange (0, numInputs, true);
            setup.outputChannels.setRange (0, numOutputs, true);
            setup.useDefaultInputChannels = false;
            setup.useDefaultOutputChannels = false;
            ASSERT_TRUE (core.setAudioDeviceSetup (setup, true).isEmpty());
            ASSERT_NE (core.getCurrentAudioDevice(), nullptr);
            ASSERT_TRUE (pumpUntil ([&] { return core.getActiveInputNames().size() == numInputs
                                              && core.getActiveOutputNames().size() == numOutputs
                                              && router().getInputNode() != nullptr
                                              && router().getInputNode()->getTotalNumOutputChannels() == numInputs
                                              && router().getOutputNode()->getTotalNumInputChannels() == numOutputs; }));
        }

        ScriptedPrompts prompts;
        juce::Array<int> pauses;
        DataModule::Ptr dm { new DataModule() };
    };
}
