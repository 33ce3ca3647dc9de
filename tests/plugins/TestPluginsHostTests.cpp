// Hosts the plug-ins of testplugins/ (and Debian's VST2 plug-ins) through JUCE's own
// formats, to show that each one scans, instantiates and does what the tests built on
// them expect. The crash and hang plug-ins are only loaded in child processes.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "common/ScopedConfigHome.h"
#include "common/TestPluginFormats.h"
#include "RunVettrix.h"

#include <atomic>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#if CORVANE_HAVE_TEST_PLUGINS

namespace
{
    // Each instance is created and prepared with this rate and block size, and the buffers are
    // blockSize long. The sample positions in the latency and MIDI tests must therefore stay below
    // 256.
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;

    using TestPluginFormats::Format;
    using TestPluginFormats::dispatchUntil;
    using TestPluginFormats::findFormat;
    using TestPluginFormats::formatManager;
    using TestPluginFormats::formatName;
    using TestPluginFormats::vst2;
    using TestPluginFormats::vst3;

    // Reports a load error as a non-fatal failure and still returns the pointer, because gtest's
    // ASSERT macros only work in functions returning void. Callers must therefore check for null
    // themselves before using the instance.
    std::unique_ptr<juce::AudioPluginInstance> load (const Format& format, const juce::String& path)
    {
        juce::String error;
        auto instance = TestPluginFormats::loadInstance (format.name, path, sampleRate, blockSize, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return instance;
    }

    // Sets one whole channel to a constant, so a test can tell the gain or routing of a channel
    // from a single sample.
    void fill (juce::AudioBuffer<float>& buffer, int channel, float value)
    {
        juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), value, buffer.getNumSamples());
    }

    // Carries no state of its own; GetParam() supplies the format's name, the folder to scan and
    // the choice between a VST3 and a VST2 path. Each TEST_P body below thus runs once per format.
    class TestPlugins  : public ::testing::TestWithParam<Format>
    {
    };
}

TEST_P (TestPlugins, ScanOfTheGoodFolderFindsAllFourByName)
{
    auto* format = findFormat (GetParam().name);
    ASSERT_NE (format, nullptr);

    juce::KnownPluginList list;
    // The scanner notes the plug-in it is about to load in this file, so that a crash can be
    // blamed on it later. A fresh temporary file keeps earlier scans from influencing this one.
    const auto deadMansPedal = juce::File::createTempFile ("pedal");
    juce::PluginDirectoryScanner scanner (list, *format, juce::FileSearchPath (GetParam().folder),
                                          false, deadMansPedal);
    juce::String name;

    // Each call scans one file and returns false once none are left, so the empty body is enough.
    // Results collect in list, failures in the scanner.
    while (scanner.scanNextFile (true, name))
    {
    }

    EXPECT_TRUE (scanner.getFailedFiles().isEmpty()) << scanner.getFailedFiles().joinIntoString (", ");

    juce::StringArray names;
    for (const auto& type : list.getTypes())
    {
        names.add (type.descriptiveName);   // JUCE's VST2 hosting names a plug-in after its file
        EXPECT_EQ (type.manufacturerName, TestPluginPaths::manufacturer);
        EXPECT_EQ (type.pluginFormatName, GetParam().name);
    }

    // Only the found names are sorted, ignoring case; the expected ones are joined as written and
    // must stay listed in that order. Comparing the joined strings also catches a missing, extra
    // or duplicate plug-in.
    names.sort (true);
    EXPECT_EQ (names.joinIntoString (","),
               juce::StringArray ({ TestPluginPaths::busesName, TestPluginPaths::gainName,
                                    TestPluginPaths::latencyName, TestPluginPaths::midiName })
                   .joinIntoString (","));
    deadMansPedal.deleteFile();
}

// Checks names, defaults and channel counts first, then halves the gain and looks at the audio:
// 0.8 must become 0.4 and -0.4 must become -0.2.
TEST_P (TestPlugins, GainHas300ParametersAndScalesByTheFirst)
{
    auto gain = load (GetParam(), GetParam().path (TestPluginPaths::gainVst3, TestPluginPaths::gainVst));
    ASSERT_NE (gain, nullptr);

    const auto& params = gain->getParameters();
    // Must be fatal, since index 299 is read below. More parameters than expected are accepted, as
    // a hosted format may add its own.
    ASSERT_GE (params.size(), TestPluginPaths::gainParameters);
    EXPECT_EQ (params[0]->getName (100), "Gain");
    EXPECT_EQ (params[299]->getName (100), "Param 299");
    EXPECT_FLOAT_EQ (params[0]->getValue(), 1.0f);
    EXPECT_EQ (gain->getTotalNumInputChannels(), 2);
    EXPECT_EQ (gain->getTotalNumOutputChannels(), 2);

    params[0]->setValue (0.5f);
    gain->prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int block = 0; block < 2; ++block)   // a VST3 picks the change up in its next process call
    {
        // processBlock works in place, so the input is written again for each block. Without this
        // the second block would scale the first one's output, giving 0.8, 0.4, 0.2 instead of
        // 0.4.
        fill (buffer, 0, 0.8f);
        fill (buffer, 1, -0.4f);
        gain->processBlock (buffer, midi);
    }

    EXPECT_FLOAT_EQ (buffer.getSample (0, 0), 0.4f);
    EXPECT_FLOAT_EQ (buffer.getSample (1, blockSize - 1), -0.2f);
    gain->releaseResources();
}

// Changes three parameters in one instance, moves its state to a second one and compares. The
// indices 0, 150 and 299 cover the start, middle and end of the list, and index 1 shows that an
// untouched parameter keeps its 0.5.
TEST_P (TestPlugins, GainStateRestoresEveryParameterInANewInstance)
{
    const auto path = GetParam().path (TestPluginPaths::gainVst3, TestPluginPaths::gainVst);
    auto first = load (GetParam(), path);
    ASSERT_NE (first, nullptr);

    first->getParameters()[0]->setValue (0.25f);
    first->getParameters()[150]->setValue (0.75f);
    first->getParameters()[299]->setValue (0.125f);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto second = load (GetParam(), path);
    ASSERT_NE (second, nullptr);
    // Proves that the new instance starts at the default, so that the 0.75 seen later can only
    // come from the restored state.
    EXPECT_FLOAT_EQ (second->getParameters()[150]->getValue(), 0.5f);

    second->setStateInformation (state.getData(), (int) state.getSize());

    // The restored values may arrive only after messages have been dispatched, so this waits for
    // one parameter. The others are read directly once it has arrived.
    EXPECT_TRUE (dispatchUntil ([&] { return std::abs (second->getParameters()[150]->getValue() - 0.75f) < 1.0e-6f; }));
    EXPECT_FLOAT_EQ (second->getParameters()[0]->getValue(), 0.25f);
    EXPECT_FLOAT_EQ (second->getParameters()[299]->getValue(), 0.125f);
    EXPECT_FLOAT_EQ (second->getParameters()[1]->getValue(), 0.5f);
}

TEST_P (TestPlugins, GainProgramsHaveNamesAndSetTheGain)
{
    auto gain = load (GetParam(), GetParam().path (TestPluginPaths::gainVst3, TestPluginPaths::gainVst));
    ASSERT_NE (gain, nullptr);

    ASSERT_EQ (gain->getNumPrograms(), TestPluginPaths::gainPrograms);
    EXPECT_EQ (gain->getProgramName (0), "Unity");
    EXPECT_EQ (gain->getProgramName (3), "Silent");

    gain->prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const auto isVst2 = juce::String (GetParam().name) == "VST";

    struct Case { int program; float gain; float others; };
    // Program 0 comes last because its gain of 1.0 is also the default: after program 2 it has to
    // bring the gain back from 0.25, which a program change that did nothing would not do.
    for (auto c : { Case { 1, 0.5f, 0.4f }, Case { 2, 0.25f, 0.6f }, Case { 0, 1.0f, 0.2f } })
    {
        SCOPED_TRACE (c.program);
        gain->setCurrentProgram (c.program);
        EXPECT_EQ (gain->getCurrentProgram(), c.program);

        // A VST3 takes the program change through its controller and processor.
        EXPECT_TRUE (dispatchUntil ([&]
        {
            // Refilled on each poll because the block is processed in place; otherwise a gain of
            // 0.5 would yield 0.5, then 0.25. With an input of 1.0 the output equals the gain
            // itself, so an exact comparison works.
            fill (buffer, 0, 1.0f);
            fill (buffer, 1, 1.0f);
            gain->processBlock (buffer, midi);
            return buffer.getSample (0, 0) == c.gain && buffer.getSample (1, blockSize - 1) == c.gain;
        }));

        // JUCE's VST3 hosting leaves its parameter cache as it was when a JUCE plug-in
        // without an open editor changes its own parameters; VST2 reports them.
        if (isVst2)
        {
            EXPECT_FLOAT_EQ (gain->getParameters()[0]->getValue(), c.gain);
            EXPECT_NEAR (gain->getParameters()[200]->getValue(), c.others, 1.0e-6f);
        }
    }

    gain->releaseResources();
}

// Sends one impulse per channel, at different positions and with opposite signs, so that swapped
// or mixed channels would show up as well as a wrong delay.
TEST_P (TestPlugins, LatencyReportsItsDelayAndDelaysByIt)
{
    auto latency = load (GetParam(), GetParam().path (TestPluginPaths::latencyVst3, TestPluginPaths::latencyVst));
    ASSERT_NE (latency, nullptr);

    latency->prepareToPlay (sampleRate, blockSize);
    EXPECT_EQ (latency->getLatencySamples(), TestPluginPaths::defaultLatencySamples);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    buffer.clear();
    buffer.setSample (0, 10, 1.0f);
    buffer.setSample (1, 20, -1.0f);
    latency->processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE (ch);
        // The delayed impulse must still fall inside this one block: with the later impulse at 20
        // and 256 samples, the default latency may be at most 235. A larger default would need a
        // second block here.
        const auto expectedAt = (ch == 0 ? 10 : 20) + TestPluginPaths::defaultLatencySamples;

        for (int i = 0; i < blockSize; ++i)
        {
            if (i != expectedAt)
            {
                // Fatal, so that a wrong delay stops at the first stray sample instead of
                // reporting a failure for each one.
                ASSERT_EQ (buffer.getSample (ch, i), 0.0f) << "sample " << i;
            }
        }

        EXPECT_EQ (buffer.getSample (ch, expectedAt), ch == 0 ? 1.0f : -1.0f);
    }

    latency->releaseResources();
}

// Sets the latency through its parameter and waits until the host side shows both the new value
// and a listener call.
TEST_P (TestPlugins, LatencyParameterChangeReachesTheHost)
{
    auto latency = load (GetParam(), GetParam().path (TestPluginPaths::latencyVst3, TestPluginPaths::latencyVst));
    ASSERT_NE (latency, nullptr);

    struct Watcher : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            // Other kinds of change arrive through the same callback, so only those flagged as
            // latency changes are counted.
            latencyChanges += details.latencyChanged ? 1 : 0;
        }
        std::atomic<int> latencyChanges { 0 };   // told on whichever thread set the latency
    } watcher;

    latency->addListener (&watcher);
    latency->prepareToPlay (sampleRate, blockSize);

    auto* param = latency->getParameters()[0];
    EXPECT_EQ (param->getName (100), "Latency");
    // Parameter values are normalised to 0..1, so 128 samples are passed as their share of the
    // maximum.
    param->setValue (128.0f / (float) TestPluginPaths::maxLatencySamples);   // VST2 cannot parse text

    // A VST3 controller reports the change through the host's message thread; the
    // listeners hear of it just after the latency is set, maybe on another thread.
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    EXPECT_TRUE (dispatchUntil ([&]
    {
        buffer.clear();
        // Processing goes on during the wait because a VST3 hands parameter changes to its
        // processor along with a process call.
        latency->processBlock (buffer, midi);
        return latency->getLatencySamples() == 128 && watcher.latencyChanges.load() >= 1;
    }));
    EXPECT_EQ (latency->getLatencySamples(), 128);
    EXPECT_GE (watcher.latencyChanges.load(), 1);

    // The watcher is declared after the plug-in and so is destroyed first; it must be unregistered
    // before that. The checks since addListener are non-fatal so that this line is reached.
    latency->removeListener (&watcher);
    latency->releaseResources();
}

// Feeds three notes and expects two back, transposed, with channel, order and the first one's
// velocity kept, while the audio passes unchanged.
TEST_P (TestPlugins, MidiEchoesNotesTransposedAndPassesAudio)
{
    auto echo = load (GetParam(), GetParam().path (TestPluginPaths::midiVst3, TestPluginPaths::midiVst));
    ASSERT_NE (echo, nullptr);
    EXPECT_TRUE (echo->acceptsMidi());
    EXPECT_TRUE (echo->producesMidi());

    echo->prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    fill (buffer, 0, 0.3f);
    fill (buffer, 1, 0.6f);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 5);
    midi.addEvent (juce::MidiMessage::noteOff (2, 64, (juce::uint8) 0), 40);
    // For this note to be dropped and the other two kept, the default transpose must lie between 8
    // and 63: 120 + 8 is the first value above 127, and 64 + 63 the last within it.
    midi.addEvent (juce::MidiMessage::noteOn (1, 120, (juce::uint8) 90), 50);   // would leave the range
    echo->processBlock (buffer, midi);

    EXPECT_FLOAT_EQ (buffer.getSample (0, 100), 0.3f);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 100), 0.6f);

    std::vector<juce::MidiMessage> notes;
    for (const auto metadata : midi)
        if (metadata.getMessage().isNoteOnOrOff())
            notes.push_back (metadata.getMessage());

    // The buffer is both input and output, so exactly two notes also means that the untransposed
    // originals are gone.
    ASSERT_EQ (notes.size(), 2u);
    EXPECT_TRUE (notes[0].isNoteOn());
    EXPECT_EQ (notes[0].getChannel(), 1);
    EXPECT_EQ (notes[0].getNoteNumber(), 60 + TestPluginPaths::defaultTranspose);
    EXPECT_EQ (notes[0].getVelocity(), 100);
    EXPECT_TRUE (notes[1].isNoteOff());
    EXPECT_EQ (notes[1].getChannel(), 2);
    EXPECT_EQ (notes[1].getNoteNumber(), 64 + TestPluginPaths::defaultTranspose);

    echo->releaseResources();
}

TEST_P (TestPlugins, BusesHaveSideChainAndAuxAndAMainBusOfOneToTwelve)
{
    auto buses = load (GetParam(), GetParam().path (TestPluginPaths::busesVst3, TestPluginPaths::busesVst));
    ASSERT_NE (buses, nullptr);

    if (juce::String (GetParam().name) == "VST")
    {
        // VST2 has no buses: JUCE's wrapper offers all channels as one, in and out.
        EXPECT_EQ (buses->getTotalNumInputChannels(), 4);
        EXPECT_EQ (buses->getTotalNumOutputChannels(), 4);
        return;
    }

    ASSERT_EQ (buses->getBusCount (true), 2);
    ASSERT_EQ (buses->getBusCount (false), 2);
    EXPECT_EQ (buses->getBus (true, 1)->getName(), "Side Chain");
    EXPECT_EQ (buses->getBus (false, 1)->getName(), "Aux");

    auto* mainIn = buses->getBus (true, 0);
    // Goes one past the limit of twelve, so the last round checks that 13 channels are refused. A
    // disabled set is JUCE's answer for a channel count the bus does not support.
    for (int n = 1; n <= 13; ++n)
    {
        SCOPED_TRACE (n);
        EXPECT_EQ (! mainIn->supportedLayoutWithChannels (n).isDisabled(), n <= TestPluginPaths::busesMaxMainChannels);
    }

    // Main 3 in, 4 out; mono side chain; stereo aux.
    auto layout = buses->getBusesLayout();
    layout.inputBuses.getReference (0) = mainIn->supportedLayoutWithChannels (3);
    layout.outputBuses.getReference (0) = buses->getBus (false, 0)->supportedLayoutWithChannels (4);
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::mono();
    layout.outputBuses.getReference (1) = juce::AudioChannelSet::stereo();
    // The four bus changes are made on a copy and applied together, so the plug-in judges the
    // complete layout and not the steps towards it.
    ASSERT_TRUE (buses->setBusesLayout (layout));

    buses->prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (6, blockSize);   // max (3 + 1, 4 + 2)
    // Inputs lie one bus after another in the shared buffer: main in channels 0 to 2, side chain
    // in channel 3. The index is asked from JUCE so that the test does not repeat that rule.
    for (int ch = 0; ch < 3; ++ch)
        fill (buffer, buses->getChannelIndexInProcessBlockBuffer (true, 0, ch), 0.1f * (float) (ch + 1));
    fill (buffer, buses->getChannelIndexInProcessBlockBuffer (true, 1, 0), 0.9f);
    // Channels 4 and 5 carry no input, only outputs. The leftover 0.5 makes sure that the aux
    // values checked below were really written by the plug-in.
    fill (buffer, 4, 0.5f);
    fill (buffer, 5, 0.5f);

    juce::MidiBuffer midi;
    buses->processBlock (buffer, midi);

    // Main inputs come out on the same channels, and the fourth main output, which has no input,
    // is silent. The mono side chain appears on the first aux channel only. Channel 3 holds the
    // side chain going in and main output 4 coming out, so 0.9 has to move to channel 4 before 3
    // is cleared.
    const float expected[6] { 0.1f, 0.2f, 0.3f, 0.0f, 0.9f, 0.0f };   // main out, then aux
    for (int ch = 0; ch < 6; ++ch)
    {
        SCOPED_TRACE (ch);
        EXPECT_FLOAT_EQ (buffer.getSample (ch, blockSize / 2), expected[ch]);
    }

    buses->releaseResources();
}

// Runs the suite for VST3 and then VST2, with formatName labelling each variant in the test names.
INSTANTIATE_TEST_SUITE_P (BothFormats, TestPlugins, ::testing::Values (vst3, vst2), formatName);

// Takes the descriptions from a scan in a separate process, then hosts each installed plug-in here
// for one block with a note in it. Skipped when the folder holds no .so files.
TEST (DebianVst2Plugins, EachScansInstantiatesAndProcessesABlock)
{
    juce::File folder (TestPluginPaths::systemVstFolder);
    const auto files = folder.findChildFiles (juce::File::findFiles, false, "*.so");

    if (files.isEmpty())
        GTEST_SKIP() << "dpf-plugins-vst is not installed";

    // Scanned out of process, as the program does; then each is hosted here.
    ScopedConfigHome config ("debianvst");
    // True only says that the scanner ended within 110 seconds, not that it found anything; the
    // lookup of each file in the list shows that. The config home must already be in place here,
    // as the scanner and readList() share the list file in the settings folder.
    ASSERT_TRUE (RunVettrix::run ({ "scanVST" }, folder.getFullPathName(), 110000));
    const auto types = RunVettrix::readList();

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        const juce::PluginDescription* found = nullptr;

        for (const auto& t : types)
            if (t.fileOrIdentifier == file.getFullPathName())
                found = &t;

        ASSERT_NE (found, nullptr);

        juce::String error;
        auto instance = formatManager().createPluginInstance (*found, sampleRate, blockSize, error);
        ASSERT_NE (instance, nullptr) << error;

        instance->prepareToPlay (sampleRate, blockSize);
        // One buffer serves input and output, so it needs the larger of both counts: 0 in and 2
        // out gives 2 channels. At least one is kept for a plug-in without audio channels.
        juce::AudioBuffer<float> buffer (juce::jmax (1, instance->getTotalNumInputChannels(),
                                                     instance->getTotalNumOutputChannels()), blockSize);
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        instance->processBlock (buffer, midi);
        instance->releaseResources();

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            EXPECT_TRUE (std::isfinite (buffer.getMagnitude (ch, 0, blockSize)));
    }
}

// The bad plug-ins take down whatever loads them, so each is loaded in a death-test child.
namespace
{
    struct BadPlugin
    {
        const char* format;
        const char* path;
    };

    // Exit codes with which the child reports that loading came back, without or with plug-ins
    // found. Both mean that the plug-in did not misbehave as intended, so either one fails the
    // tests below.
    constexpr int loadReturnedEmpty = 40, loadReturnedTypes = 41;

    // Runs in the death-test child. An unknown format also ends with loadReturnedEmpty, so a
    // failed lookup cannot pass for a crash.
    void loadAndReport (const char* formatName, const char* path)
    {
        auto* format = findFormat (formatName);
        juce::OwnedArray<juce::PluginDescription> found;

        if (format != nullptr)
            format->findAllTypesForFile (found, path);

        // _Exit skips destructors and exit handlers, so a fault during clean-up cannot replace the
        // code and be mistaken for one during loading.
        std::_Exit (found.isEmpty() ? loadReturnedEmpty : loadReturnedTypes);   // only if the plug-in let us go
    }

    // Killed by SIGSEGV, or (under a sanitizer that reports the fault and exits) at least
    // never back from loading.
    bool diedWhileLoading (int status)
    {
        // Another signal, such as SIGABRT, does not count as the expected crash.
        if (WIFSIGNALED (status))
            return WTERMSIG (status) == SIGSEGV;

        return WIFEXITED (status) && WEXITSTATUS (status) != loadReturnedEmpty
                                  && WEXITSTATUS (status) != loadReturnedTypes;
    }
}

TEST (BadTestPlugins, CrashPluginKillsTheProcessThatLoadsIt)
{
    // In this style gtest starts the test program afresh for the child instead of only forking,
    // which avoids inheriting a process whose other threads are gone but whose locks may still be
    // held.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    for (auto c : { BadPlugin { "VST3", TestPluginPaths::crashVst3 }, BadPlugin { "VST", TestPluginPaths::crashVst } })
    {
        SCOPED_TRACE (c.format);
        // A missing plug-in would only look like one that loaded without a crash, so this gives
        // the clearer failure. exists() is used because a VST3 may be a bundle folder.
        ASSERT_TRUE (juce::File (c.path).exists());
        EXPECT_EXIT (loadAndReport (c.format, c.path), diedWhileLoading, "");
    }
}

TEST (BadTestPlugins, HangPluginNeverReturnsFromLoading)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    for (auto c : { BadPlugin { "VST3", TestPluginPaths::hangVst3 }, BadPlugin { "VST", TestPluginPaths::hangVst } })
    {
        SCOPED_TRACE (c.format);
        // Checked first, so that a missing path is reported as such and not as loading that
        // returned too early.
        ASSERT_TRUE (juce::File (c.path).exists());
        // The alarm ends the child if loading has not returned within a second.
        EXPECT_EXIT ((alarm (1), loadAndReport (c.format, c.path)), ::testing::KilledBySignal (SIGALRM), "");
    }
}

#else

// Keeps one visibly skipped test in builds without the plug-ins. It can reuse the name TestPlugins
// only because the fixture of that name is compiled out in this branch.
TEST (TestPlugins, NeedTheTestPluginBuild)
{
    GTEST_SKIP() << "built without CORVANE_BUILD_TESTPLUGINS";
}

#endif
