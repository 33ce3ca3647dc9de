#pragma once

// Real test plug-ins from testplugins/, wrapped in plug-in containers as the plug-in
// manager does, for the snapshot and settings tests.

#include <gtest/gtest.h>

#include "common/TestPluginFormats.h"
#include "engine/FakePluginEnvironment.h"
#include "engine/PluginContainer.h"

#if CORVANE_HAVE_TEST_PLUGINS

namespace SnapshotTestPlugins
{
    using TestPluginFormats::Format;
    using TestPluginFormats::formatName;
    using TestPluginFormats::vst2;
    using TestPluginFormats::vst3;

    /** Records the questions and messages and answers with the next queued answer
        (yes, and the proposed name, when none is queued). */
    struct RecordingPrompts : PluginSnapshot::Prompts
    {
        bool confirm (const juce::String& title, const juce::String& message) override
        {
            asked.add (title + ": " + message);
            return answers.isEmpty() ? true : answers.removeAndReturn (0);
        }

        bool askForName (const juce::String& title, const juce::String& label, juce::String& name) override
        {
            asked.add (title + ": " + label + " " + name);

            if (names.isEmpty())
                return true;

            auto next = names[0];
            names.remove (0);

            if (next == "<cancel>")
                return false;

            name = next;
            return true;
        }

        void showMessage (const juce::String& title, const juce::String& message) override
        {
            messages.add (title + ": " + message);
        }

        juce::Array<bool> answers;
        juce::StringArray names, asked, messages;
    };

    /** A fixture that makes containers of the test plug-ins in the format under test. */
    class PluginFixture : public ::testing::TestWithParam<Format>
    {
    protected:
        std::unique_ptr<PluginContainer> make (const char* vst3Path, const char* vstPath)
        {
            auto instance = TestPluginFormats::loadInstance (GetParam().name, GetParam().path (vst3Path, vstPath), 48000.0, 64);

            if (instance == nullptr)
                return {};

            return std::make_unique<PluginContainer> (std::move (instance), &environment);
        }

        std::unique_ptr<PluginContainer> makeGain()     { return make (TestPluginPaths::gainVst3, TestPluginPaths::gainVst); }
        std::unique_ptr<PluginContainer> makeLatency()  { return make (TestPluginPaths::latencyVst3, TestPluginPaths::latencyVst); }

        /** Another gain plug-in (the same type) and a latency plug-in (another type); run it
            under ASSERT_NO_FATAL_FAILURE, as either may fail to load. */
        void makeOtherGainAndLatency (std::unique_ptr<PluginContainer>& otherGain, std::unique_ptr<PluginContainer>& latency)
        {
            otherGain = makeGain();
            latency = makeLatency();
            ASSERT_NE (otherGain, nullptr);
            ASSERT_NE (latency, nullptr);
        }

        static float parameter (PluginContainer& container, int index)
        {
            return container.getPlugin()->getParameters()[index]->getValue();
        }

        static void setParameter (PluginContainer& container, int index, float value)
        {
            container.getPlugin()->getParameters()[index]->setValue (value);
        }

        static int numParameters (PluginContainer& container)
        {
            return container.getPlugin()->getParameters().size();
        }

        FakePluginEnvironment environment;
    };
}

#endif
