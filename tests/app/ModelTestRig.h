#pragma once

// What the data-module and project rigs share: a data module on a settings folder of
// the test's own, a message-loop pause that only dispatches what is queued, the test
// plug-ins in its catalogue and a virtual device.

#include <gtest/gtest.h>

#include "app/DataModule.h"
#include "common/ScopedConfigHome.h"
#include "common/TestPluginFormats.h"
#include "common/TestWait.h"
#include "engine/AudioCore.h"
#include "engine/AudioHardwareProcessor.h"
#include "engine/ChainManager.h"
#include "engine/PluginContainer.h"
#include "engine/ProcessorChain.h"
#include "engine/Router.h"
#include "engine/RouterWires.h"
#include "engine/SettingsFolder.h"
#include "engine/UserPrompts.h"
#include "plugins/PluginManager.h"

#include <functional>
#include <set>
#include <tuple>

namespace ModelTestRig
{
    using RouterWires::Wire;

    /** Runs the message loop until the condition holds, five seconds at most. */
    inline bool pumpUntil (std::function<bool()> condition)
    {
        return TestWait::until (condition, 5000, [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (2); });
    }

    /** The answers both rigs give alike; warnings are recorded as "title|message". */
    struct BasicPrompts : UserPrompts
    {
        bool askRemoveChain (const juce::String&) override              { return false; }
        bool editChainSettings (ChainSettingsValues&, bool) override    { return false; }

        void showWarning (const juce::String& title, const juce::String& message) override
        {
            warnings.add (title + "|" + message);
        }

        juce::StringArray warnings;
    };

    /** Answers every OK/Cancel question the same way, keeping "title|message" of each. */
    struct QuestionPrompts : BasicPrompts
    {
        bool askOkCancel (const juce::String& title, const juce::String& message,
                          const juce::String&, const juce::String&) override
        {
            questions.add (title + "|" + message);
            return answer;
        }

        bool answer = false;
        juce::StringArray questions;
    };

    /** Each test gets a settings folder of its own; tests may run as parallel processes. */
    class SettingsFolderTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (configHome.isDirectory());
        }

        ScopedConfigHome scopedConfigHome;
        const juce::File configHome { scopedConfigHome.folder };
    };

    /** Scans the file into the catalogue and returns its first plug-in of that format. */
    inline juce::PluginDescription describePlugin (PluginManager& plugins, const juce::String& formatName,
                                                   const juce::String& path)
    {
        for (auto* format : plugins.getFormatManager().getFormats())
        {
            if (format->getName() == formatName)
            {
                juce::OwnedArray<juce::PluginDescription> found;
                plugins.getKnownPluginList().scanAndAddFile (path, false, found, *format);

                if (! found.isEmpty())
                    return *found[0];
            }
        }

        ADD_FAILURE() << "no plug-in in " << path;
        return {};
    }

    /** A chain member loaded through the data module and taken in by the chain. */
    inline PluginContainer* loadIntoChain (DataModule& dm, const juce::PluginDescription& d, ProcessorChain& chain)
    {
        auto* p = dm.loadPlugin (d, 0, false, &chain);

        if (p != nullptr)
            chain.insertProcessor (std::unique_ptr<QvProcessorBase> (p), -1);

        return p;
    }

    template <typename Prompts>
    struct RigBase
    {
        /** With startWithoutStoredDevice, the stored device state is deleted before the
            data module reads it. */
        explicit RigBase (bool startWithoutStoredDevice)
            : noStoredDevice (startWithoutStoredDevice && getSettingsFile ("AudioMidiSettings.xml").deleteFile())
        {
            dm->setUserPrompts (&prompts);
        }

        ~RigBase()
        {
            dm->setUserPrompts (nullptr);
        }

        RigBase (const RigBase&) = delete;
        RigBase& operator= (const RigBase&) = delete;

        AudioCore& core() const             { return *dm->getAudioCore(); }
        Router& router() const              { return core().getRouter(); }
        PluginManager& plugins() const      { return *dm->getPluginManager(); }

        /** Scans the file into the catalogue and returns its first plug-in. */
        juce::PluginDescription describe (const juce::String& formatName, const juce::String& path)
        {
            return describePlugin (plugins(), formatName, path);
        }

        /** A chain member loaded through the data module and taken in by the chain. */
        PluginContainer* loadIntoChain (const juce::PluginDescription& d, ProcessorChain& chain)
        {
            return ModelTestRig::loadIntoChain (*dm, d, chain);
        }

        std::set<Wire> allWires() const     { return RouterWires::of (router()); }

        /** Opens a virtual device (with the driver's buffer size when bufferSize is 0)
            and waits until the device nodes follow it and alsoWaitFor holds. */
        void openVirtualDevice (const juce::String& name, int numInputs, int numOutputs, int bufferSize,
                                std::function<bool()> alsoWaitFor = {})
        {
            auto& c = core();
            c.getAvailableDeviceTypes();
            c.setCurrentAudioDeviceType ("Virtual", true);

            auto setup = c.getAudioDeviceSetup();
            setup.inputDeviceName = name;
            setup.outputDeviceName = name;
            setup.inputChannels.clear();
            setup.outputChannels.clear();
            setup.inputChannels.setRange (0, numInputs, true);
            setup.outputChannels.setRange (0, numOutputs, true);
            setup.useDefaultInputChannels = false;
            setup.useDefaultOutputChannels = false;

            if (bufferSize > 0)
                setup.bufferSize = bufferSize;

            ASSERT_TRUE (c.setAudioDeviceSetup (setup, true).isEmpty());
            ASSERT_NE (c.getCurrentAudioDevice(), nullptr);
            ASSERT_TRUE (pumpUntil ([&] { return (alsoWaitFor == nullptr || alsoWaitFor())
                                              && router().getInputNode() != nullptr
                                              && router().getInputNode()->getTotalNumOutputChannels() == numInputs
                                              && router().getOutputNode()->getTotalNumInputChannels() == numOutputs; }));
        }

        Prompts prompts;
        const bool noStoredDevice;
        DataModule::Ptr dm { new DataModule() };
    };
}
