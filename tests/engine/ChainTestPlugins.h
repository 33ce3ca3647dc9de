/*
 * Loads the test plug-ins as real instances and stands in for the objects a ProcessorChain turns
 * to for plug-ins and for questions to the user. Lifecycle scans the VST3 files into its own
 * plug-in manager, creates containers from the resulting list and logs the restores, duplications,
 * removals and chooser requests it receives. Prompts returns answers set beforehand and logs the
 * questions. A test sets the scripted fields first, lets the chain work, then compares the logs
 * and the chain's members.
 */
#pragma once

// Chains with real members: the test plug-ins of testplugins/ (VST3) loaded through the
// program's plug-in manager, a plug-in lifecycle that restores, duplicates and removes
// them as the data module does, and user prompts that answer from a script.

#include <gtest/gtest.h>

#include "common/ScopedConfigHome.h"
#include "common/TestPluginFormats.h"
#include "engine/PluginLifecycle.h"
#include "engine/PluginSettingsContainer.h"
#include "engine/ProcessorChain.h"
#include "engine/ProcessorTestDoubles.h"
#include "engine/SettingsFolder.h"
#include "engine/UserPrompts.h"
#include "plugins/PluginManager.h"

#if CORVANE_HAVE_TEST_PLUGINS

namespace ChainTestPlugins
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 64;

    struct Environment : PluginEnvironment
    {
        QvControllable::Manager* getControllerManager() override    { return &manager; }
        ProcessorSelection* getProcessorSelection() override        { return &selection; }
        PluginManager* getPluginManager() override                  { return pluginManager; }
        void showPluginMenu (PluginContainer&, juce::Component*) override {}

        ProcessorTestDoubles::FakeManager manager;
        ProcessorTestDoubles::FakeSelection selection;
        // Null until the body of Lifecycle's constructor runs: the environment has to exist before
        // the manager that takes its address, so the link back can only be set afterwards.
        PluginManager* pluginManager = nullptr;
    };

    /** The data module's plug-in operations, as far as chains use them, on the real
        plug-in manager. The test plug-ins are known to it from the start. */
    class Lifecycle : public PluginLifecycle
    {
    public:
        Lifecycle()
        {
            environment.pluginManager = &pluginManager;

            // Each path is scanned with the VST3 format only. The false asks for a scan even if
            // the file is already listed. The descriptions land in the known list, which load()
            // and restorePlugin() search; the found array is dropped.
            for (auto* path : { TestPluginPaths::gainVst3, TestPluginPaths::latencyVst3,
                                TestPluginPaths::midiVst3, TestPluginPaths::busesVst3 })
                for (auto* format : pluginManager.getFormatManager().getFormats())
                    if (format->getName() == "VST3")
                    {
                        juce::OwnedArray<juce::PluginDescription> found;
                        pluginManager.getKnownPluginList().scanAndAddFile (path, false, found, *format);
                    }
        }

        /** A new container of the plug-in in that file, not yet in any chain. */
        std::unique_ptr<PluginContainer> load (const char* path, juce::uint32 id = 0)
        {
            // Paths are compared as text, so the caller must pass the same string that was
            // scanned. The first type with that path is used. The result is empty when no type
            // matches or the instance cannot be created.
            for (const auto& type : pluginManager.getKnownPluginList().getTypes())
            {
                if (type.fileOrIdentifier == juce::String (path))
                {
                    juce::String error;
                    auto container = pluginManager.createPluginInstance (type, sampleRate, blockSize, error);

                    if (container != nullptr)
                        container->setId (id != 0 ? id : drawId());

                    return container;
                }
            }

            return {};
        }

        /** Loads the plug-in in that file onto the end of the chain and returns it; a file
            that does not load fails the test. */
        PluginContainer* append (ProcessorChain& chain, const char* path)
        {
            auto plugin = load (path);
            EXPECT_NE (plugin, nullptr) << path;
            // Taken before the move, which leaves plugin empty.
            auto* raw = plugin.get();
            chain.insertProcessor (std::move (plugin), -1);
            return raw;
        }

        PluginContainer* restorePlugin (const juce::ValueTree& element, bool addToGraph,
                                        bool keepStoredId, bool takeNewId, ProcessorChain* chain) override
        {
            juce::ignoreUnused (addToGraph, takeNewId, chain);
            // Logged before anything can fail, so a restore that returns null still counts. The
            // member count is the chain's at this moment, or -1 without a chain; chain and
            // takeNewId have no effect beyond this record.
            restoreCalls.add ({ keepStoredId, takeNewId, chain, chain != nullptr ? chain->getNumProcessors() : -1 });

            const auto description = pluginManager.findPluginDescription (element["pluginTypeId"].toString());

            if (description == nullptr)
            {
                missing.add (element["pluginName"].toString());
                return nullptr;
            }

            juce::String error;
            auto container = pluginManager.createPluginInstance (*description, sampleRate, blockSize, error);

            if (container == nullptr)
                return nullptr;

            // Going through int64 keeps ids above the range of a signed int, for example
            // 3000000000, before the cut to 32 bits. Without keepStoredId the next drawn id is
            // used instead.
            container->setId (keepStoredId ? (juce::uint32) (juce::int64) element["pluginUid"] : drawId());

            PluginSettingsContainer settings;
            settings.loadPluginFromTree (element);
            settings.restoreTo (*container, keepStoredId);
            // The caller takes over ownership with the raw pointer; the container has not been put
            // into the chain here.
            return container.release();
        }

        PluginContainer* duplicatePlugin (PluginContainer& source, bool addToGraph, ProcessorChain* chain) override
        {
            juce::ignoreUnused (addToGraph);
            duplicateTargets.add (chain);

            juce::String error;
            auto container = pluginManager.createPluginInstance (source.getPluginDescription(), sampleRate, blockSize, error);

            if (container == nullptr)
                return nullptr;

            container->setId (drawId());
            // Takes the source's settings and writes them into the copy. The false matches a
            // restore that does not keep the stored id, as the copy has just been given its own.
            PluginSettingsContainer settings (source);
            settings.restoreTo (*container, false);
            return container.release();
        }

        void removePlugin (PluginContainer* plugin, bool askUser) override
        {
            if (plugin == nullptr)
                return;

            // Id and flag go into two parallel arrays, so entry n of each belongs to the same
            // call. The id is read before the chain lets go of the plug-in. A plug-in whose parent
            // is not a ProcessorChain is only logged.
            removed.add (plugin->getId());
            removedAsking.add (askUser);

            if (auto* chain = dynamic_cast<ProcessorChain*> (plugin->getParentChain()))
                chain->removeProcessor (plugin);
        }

        PluginContainer* chooseAndLoadPluginForComponent (juce::Component* component, ProcessorChain* chain) override
        {
            juce::ignoreUnused (chain);
            chooserAnchors.add (component);
            return chosenPath != nullptr ? load (chosenPath).release() : nullptr;
        }

        struct RestoreCall
        {
            bool keepStoredId, takeNewId;
            ProcessorChain* chain;
            int membersOfChain;   // when asked
        };

        // Members are built in this order and destroyed in reverse: the configuration folder must
        // be in place before the plug-in manager starts and stay until it is gone, and the
        // environment must outlive the manager that points to it.
        ScopedConfigHome configHome { "chainconfig" };   // the plug-in manager keeps its files there
        Environment environment;
        PluginManager pluginManager { &environment };

        const char* chosenPath = nullptr;   // what the chooser "picks"; none: cancelled
        juce::StringArray missing;          // names of the plug-ins that could not be restored
        juce::Array<juce::uint32> removed;
        juce::Array<bool> removedAsking;
        juce::Array<RestoreCall> restoreCalls;
        juce::Array<ProcessorChain*> duplicateTargets;
        juce::Array<juce::Component*> chooserAnchors;

    private:
        // Counts up from 70000 in each Lifecycle, so drawn ids do not repeat within one. An id
        // passed to load() explicitly does not move the counter.
        juce::uint32 drawId()   { return nextId++; }
        juce::uint32 nextId = 70000;
    };

    /** Answers the file choosers from a script and records the warnings. */
    struct Prompts : UserPrompts
    {
        bool askRemoveChain (const juce::String&) override                  { return answerYes; }
        bool editChainSettings (ChainSettingsValues&, bool) override        { return false; }

        void showWarning (const juce::String& title, const juce::String& message) override
        {
            warnings.add (title + ": " + message);
        }

        juce::File chooseFileToOpen (const juce::String& title, const juce::File& initialLocation,
                                     const juce::String& patterns) override
        {
            chooserCalls.add (title + "|" + initialLocation.getFullPathName() + "|" + patterns);
            return fileToOpen;
        }

        juce::File chooseFileToSave (const juce::String& title, const juce::File& initialLocation,
                                     const juce::String& patterns, bool warnAboutOverwriting) override
        {
            chooserCalls.add (title + "|" + initialLocation.getFullPathName() + "|" + patterns
                                + (warnAboutOverwriting ? "|warn" : "|nowarn"));
            return fileToSave;
        }

        bool answerYes = true;
        juce::File fileToOpen, fileToSave;   // File(): cancelled
        juce::StringArray chooserCalls, warnings;
    };

    /** The type ids of the chain's members, in order. */
    inline juce::StringArray memberNames (const ProcessorChain& chain)
    {
        juce::StringArray names;

        // Collects the descriptiveName of each member's description. A member that is not a
        // PluginContainer is skipped, so the list can be shorter than the chain.
        for (int i = 0; i < chain.getNumProcessors(); ++i)
            if (auto* plugin = dynamic_cast<PluginContainer*> (chain.getProcessor (i)))
                names.add (plugin->getPluginDescription().descriptiveName);

        return names;
    }

    // Bus order follows list order: layoutOf ({ stereo, mono }, { stereo }) gives two input buses,
    // the second mono, and one output bus. An empty list gives a direction without buses.
    inline juce::AudioProcessor::BusesLayout layoutOf (std::initializer_list<juce::AudioChannelSet> inputs,
                                                       std::initializer_list<juce::AudioChannelSet> outputs)
    {
        juce::AudioProcessor::BusesLayout layout;

        for (const auto& set : inputs)
            layout.inputBuses.add (set);

        for (const auto& set : outputs)
            layout.outputBuses.add (set);

        return layout;
    }
}

#endif
