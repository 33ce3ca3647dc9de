#pragma once

// Finding and loading the test plug-ins of testplugins/ through JUCE's own VST3 and VST2
// formats, for the test programs that host them.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "common/TestWait.h"

#include <functional>

#if __has_include("TestPluginPaths.h")
 #include "TestPluginPaths.h"
 #define CORVANE_HAVE_TEST_PLUGINS 1
#else
 #define CORVANE_HAVE_TEST_PLUGINS 0
#endif

#if CORVANE_HAVE_TEST_PLUGINS

namespace TestPluginFormats
{
    struct Format
    {
        const char* name;       // JUCE's format name
        bool isVst3;
        const char* folder;     // where the good test plug-ins of this format are

        const char* path (const char* vst3Path, const char* vstPath) const    { return isVst3 ? vst3Path : vstPath; }
    };

    inline void PrintTo (const Format& format, std::ostream* os)  { *os << format.name; }

    inline const Format vst3 { "VST3", true, TestPluginPaths::vst3Folder };
    inline const Format vst2 { "VST", false, TestPluginPaths::vstFolder };

    /** Names the instances of a test suite run in both formats. */
    inline std::string formatName (const ::testing::TestParamInfo<Format>& info)
    {
        return info.param.isVst3 ? "Vst3" : "Vst2";
    }

    /** One per test program, made on first use. */
    inline juce::AudioPluginFormatManager& formatManager()
    {
        static juce::AudioPluginFormatManager manager;

        if (manager.getNumFormats() == 0)
        {
            manager.addFormat (new juce::VSTPluginFormat());
            manager.addFormat (new juce::VST3PluginFormat());
        }

        return manager;
    }

    inline juce::AudioPluginFormat* findFormat (const juce::String& name)
    {
        for (auto* format : formatManager().getFormats())
            if (format->getName() == name)
                return format;

        return nullptr;
    }

    /** The first plug-in type in the file, instantiated; nothing if the format has none there. */
    inline std::unique_ptr<juce::AudioPluginInstance> loadInstance (const juce::String& formatName, const juce::String& path,
                                                                    double sampleRate, int blockSize, juce::String& error)
    {
        auto* format = findFormat (formatName);

        if (format == nullptr)
            return {};

        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, path);

        if (found.isEmpty())
            return {};

        return formatManager().createPluginInstance (*found[0], sampleRate, blockSize, error);
    }

    inline std::unique_ptr<juce::AudioPluginInstance> loadInstance (const juce::String& formatName, const juce::String& path,
                                                                    double sampleRate, int blockSize)
    {
        juce::String error;
        return loadInstance (formatName, path, sampleRate, blockSize, error);
    }

    /** Runs the message loop until the condition holds, for at most five seconds: plug-ins
        report some changes asynchronously. */
    inline bool dispatchUntil (std::function<bool()> condition)
    {
        return TestWait::pumpUntil (condition, 5000);
    }
}

#endif
