#pragma once

// A data module with its project on a settings folder of the test's own, answers to
// every question scripted, a message-loop pause that only dispatches what is queued,
// the test plug-ins in its catalogue and a temporary folder for project files.

#include <gtest/gtest.h>

#include "app/DataModule.h"
#include "app/QvProject.h"
#include "common/TestPluginFormats.h"
#include "engine/AudioCore.h"
#include "engine/AudioHardwareProcessor.h"
#include "engine/ChainManager.h"
#include "engine/PluginContainer.h"
#include "engine/ProcessorChain.h"
#include "engine/Router.h"
#include "engine/SettingsFolder.h"
#include "engine/UserPrompts.h"
#include "plugins/PluginManager.h"

#include <cstdlib>
#include <set>
#include <tuple>

namespace QvProjectTestRig
{
    using Wire = std::tuple<juce::uint32, int, juce::uint32, int>;

    struct ScriptedPrompts : UserPrompts
    {
        bool askRemoveChain (const juce::String&) override              { return false; }
        bool editChainSettings (ChainSettingsValues&, bool) override    { return false; }

        bool askOkCancel (const juce::String& title, const juce::String& message,
                          const juce::String& okText, const juce::String& cancelText) override
        {
            questions.add (title + "|" + message + "|" + okText + "|" + cancelText);

            if (whileAsking != nullptr)
                whileAsking (title);

            return okAnswer;
        }

        int askYesNoCancel (const juce::String& title, const juce::String& message) override
        {
            questions.add (title + "|" + message);

            if (whileAsking != nullptr)
                whileAsking (title);

            return yesNoCancelAnswer;
        }

        void showWarning (const juce::String& title, const juce::String& message) override
        {
            warnings.add (title + "|" + message);
        }

        juce::File chooseFileToOpen (const juce::String& title, const juce::File&, const juce::String& patterns) override
        {
            choosers.add (title + "|" + patterns);
            return fileToOpen;
        }

        juce::File chooseFileToSave (const juce::String& title, const juce::File&, const juce::String& patterns,
                                     bool warnAboutOverwriting) override
        {
            choosers.add (title + "|" + patterns + "|" + (warnAboutOverwriting ? "warn" : "nowarn"));
            return fileToSave;
        }

        bool askForText (const juce::String& title, const juce::String& message, juce::String& text) override
        {
            questions.add (title + "|" + message + "|" + text);

            if (! textConfirmed)
                return false;

            text = typedText;
            return true;
        }

        /** Fills in the dialog's content as the user would and gives its result;
            without one every dialog is cancelled. */
        int runDialog (juce::Component& content, const juce::String& title) override
        {
            dialogs.add (title);
            return answerDialog != nullptr ? answerDialog (content) : 0;
        }

        /** Runs while a question box is open, as timers and messages do while the
            real box runs its modal loop. */
        std::function<void (const juce::String& title)> whileAsking;
        std::function<int (juce::Component&)> answerDialog;
        juce::StringArray dialogs;

        bool okAnswer = false;
        int yesNoCancelAnswer = 0;
        juce::File fileToOpen, fileToSave;
        bool textConfirmed = false;
        juce::String typedText;
        juce::StringArray questions, warnings, choosers;
    };

    /** Each test gets a settings folder ("RecentProjects.xml", "PluginsX64.xml" ...) and
        a project folder of its own. */
    class ProjectTest : public ::testing::Test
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

            folder = juce::File::createTempFile ("projects");
            ASSERT_TRUE (folder.createDirectory());
        }

        void TearDown() override
        {
            if (hadConfigHome)
                ::setenv ("XDG_CONFIG_HOME", previousConfigHome.toRawUTF8(), 1);
            else
                ::unsetenv ("XDG_CONFIG_HOME");

            configHome.deleteRecursively();
            folder.deleteRecursively();
        }

        juce::File configHome, folder;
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

    inline juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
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

            // A fresh project, as the main window makes one at start-up.
            project().doCloseProject();
            core().resumeAudio();
        }

        ~Rig()
        {
            dm->setUserPrompts (nullptr);
        }

        QvProject& project() const          { return *dm->getProject(); }
        AudioCore& core() const             { return *dm->getAudioCore(); }
        Router& router() const              { return core().getRouter(); }
        PluginManager& plugins() const      { return *dm->getPluginManager(); }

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
        void openVirtual (int numInputs, int numOutputs, int bufferSize = 512)
        {
            auto& c = core();
            c.getAvailableDeviceTypes();
            c.setCurrentAudioDeviceType ("Virtual", true);

            auto setup = c.getAudioDeviceSetup();
            setup.inputDeviceName = "Virtual Stereo";
            setup.outputDeviceName = "Virtual Stereo";
            setup.inputChannels.clear();
            setup.outputChannels.clear();
            setup.inputChannels.setRange (0, numInputs, true);
            setup.outputChannels.setRange (0, numOutputs, true);
            setup.useDefaultInputChannels = false;
            setup.useDefaultOutputChannels = false;
            setup.bufferSize = bufferSize;
            ASSERT_TRUE (c.setAudioDeviceSetup (setup, true).isEmpty());
            ASSERT_NE (c.getCurrentAudioDevice(), nullptr);
            ASSERT_TRUE (pumpUntil ([&] { return router().getInputNode() != nullptr
                                              && router().getInputNode()->getTotalNumOutputChannels() == numInputs
                                              && router().getOutputNode()->getTotalNumInputChannels() == numOutputs; }));
        }

        /** A chain member loaded through the data module and taken in by the chain. */
        PluginContainer* loadIntoChain (const juce::PluginDescription& d, ProcessorChain& chain)
        {
            auto* p = dm->loadPlugin (d, 0, false, &chain);

            if (p != nullptr)
                chain.insertProcessor (std::unique_ptr<QvProcessorBase> (p), -1);

            return p;
        }

        /** Saves through "Save As", so that the file becomes the project's file. */
        bool saveAs (const juce::File& file)
        {
            const auto previous = prompts.fileToSave;
            prompts.fileToSave = file;
            const bool saved = project().saveProjectAs();
            prompts.fileToSave = previous;
            prompts.choosers.removeString ("Save project as|*.rack2|warn");
            return saved;
        }

        ScriptedPrompts prompts;
        juce::Array<int> pauses;

        // An earlier rig of the same test leaves a device state without a setup, which
        // opens the default device (a JACK server, when one runs): each rig starts with
        // no device, as the first start does, and opens the one it needs.
        bool noStoredDevice = getSettingsFile ("AudioMidiSettings.xml").deleteFile();

        DataModule::Ptr dm { new DataModule() };
    };
}
