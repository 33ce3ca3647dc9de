// Every thread the program starts shows in the system (/proc/self/task/*/comm, what
// top -H, a debugger and a crash record show) under a short name that says what it is,
// while the graph plays on its workers, a cue plays with its waveform shown, and the
// controllers listen and send: none shows as the program itself.

#include "cues/AudioCueDeviceRig.h"

#include "common/ScopedSetting.h"
#include "controllers/ControllerManager.h"
#include "controllers/OSCTestRig.h"
#include "cues/CueList.h"
#include "cueui/AudioCueThumbnail.h"
#include "engine/LoopbackMidiPortLayer.h"
#include "engine/MidiOutputDevice.h"
#include "engine/ThreadName.h"

#include <sys/types.h>
#include <thread>
#include <unistd.h>

using namespace AudioCueTestFiles;
using namespace AudioCueDeviceRig;

namespace
{
    juce::String readFirstLine (const juce::File& file)
    {
        return file.loadFileAsString().upToFirstOccurrenceOf ("\n", false, false);
    }

    /** The system name of each thread of this process but the main one. */
    juce::StringArray namesOfTheOtherThreads()
    {
        juce::StringArray names;

        for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
            if (task.getFileName() != juce::String ((int) ::getpid()))
                names.add (readFirstLine (task.getChildFile ("comm")));

        return names;
    }

    int countStartingWith (const juce::StringArray& names, const juce::String& start)
    {
        int n = 0;

        for (auto& name : names)
            n += name.startsWith (start) ? 1 : 0;

        return n;
    }
}

TEST (ThreadName, ANameTheKernelWouldRefuseIsCutToFifteenCharacters)
{
    struct Case { const char* name; const char* given; const char* shown; };

    for (auto c : { Case { "a short name", "CueOpen 3", "CueOpen 3" },
                    Case { "fifteen characters", "TemplateSearch1", "TemplateSearch1" },
                    Case { "a framework's long name", "AudioProcessingThread", "AudioProcessing" },
                    Case { "a long name that ends in a character of two bytes", "Lecture 12345 \xc3\xa9", "Lecture 12345 " } })
    {
        SCOPED_TRACE (c.name);
        juce::String shown;
        std::thread t ([&] { ThreadName::set (juce::String::fromUTF8 (c.given)); shown = ThreadName::get(); });
        t.join();
        EXPECT_EQ (shown, juce::String::fromUTF8 (c.shown));
        EXPECT_LE (shown.getNumBytesAsUTF8(), (size_t) ThreadName::maxLength);
    }

    std::atomic<int> counter { 0 };
    EXPECT_EQ (ThreadName::numbered ("CueStream", counter), "CueStream 1");
    EXPECT_EQ (ThreadName::numbered ("CueStream", counter), "CueStream 2");
}

TEST (ThreadName, EveryThreadWeStartShowsInTheSystemUnderAShortNameThatSaysWhatItIs)
{
    // The graph on worker threads of its own, MIDI ports that loop back in the process.
    const ScopedSetting moreThreads ("UseMoreThreads", true);
    const ScopedSetting numThreads ("NumberOfThreads", 2);
    LoopbackMidiPortLayer midiPorts;
    midiPorts.addPort ("Synth");
    MidiPortLayer::install (&midiPorts);

    {
        DeviceRig d;
        ASSERT_NE (d.device, nullptr);
        TempFolder temp;

        // A cue cued and fired, so that its file is checked, opened and streamed.
        CueList list (d.rig.dm.get());
        auto* cue = static_cast<AudioCue*> (list.addSubCue (std::make_unique<AudioCue>(), -1, false));
        routeTo (*cue, 0, 1.0f);
        cue->setAudioFile (&d.engine(), write (temp.folder, "ramp", Kind::wav, 1, d.rate, (juce::int64) d.rate,
                                               [] (int, juce::int64 f) { return rampValue (f); }).getFullPathName());
        ASSERT_TRUE (TestWait::pumpUntil ([cue] { return cue->getPlayer() != nullptr && cue->getPlayer()->isCued(); }));
        list.fireCue (cue, false);
        ASSERT_TRUE (d.tickUntil (list, [cue] { return cue->isPlayerActive(); }));

        // Its waveform, read by a thread of its own.
        AudioCueThumbnail waveform (cue, d.rig.dm.get());
        waveform.setSize (600, 200);
        waveform.updateSource();

        // An OSC controller that listens, a MIDI output node that sends.
        auto& controllers = *d.rig.dm->getControllerManagerObject();
        auto* osc = static_cast<OSCcontroller*> (controllers.addController (std::make_unique<OSCcontroller> (controllers, nullptr)));
        const auto port = OSCTestRig::listenOnFreePort (*osc);
        ASSERT_NE (port, 0);
        MidiOutputDevice midiOut (midiPorts.getOutputNames().indexOf ("Synth"));
        midiPorts.inject ("Synth", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
        ASSERT_TRUE (midiPorts.waitUntilDelivered (5000));

        juce::StringArray names;
        const auto expected = { juce::String ("AudioProc "), juce::String ("VirtualDevice"), juce::String ("CueOpen "),
                                juce::String ("CueStream "), juce::String ("CueCheck "), juce::String ("OSC in ") + juce::String (port),
                                juce::String ("MIDI out "), juce::String ("MIDI input"), juce::String ("CueWave ") };
        const auto allThere = [&]
        {
            names = namesOfTheOtherThreads();
            return std::all_of (expected.begin(), expected.end(), [&] (const juce::String& e) { return countStartingWith (names, e) > 0; });
        };

        EXPECT_TRUE (TestWait::pumpUntil (allThere)) << names.joinIntoString (", ");
        SCOPED_TRACE (names.joinIntoString (", ").toStdString());

        for (auto& e : expected)
            EXPECT_GT (countStartingWith (names, e), 0) << e;

        // As many as the graph made: two where the machine allows them, fewer on a small one.
        const auto workers = d.rig.router().getNumWorkerThreads();
        EXPECT_GE (workers, 1);
        EXPECT_EQ (countStartingWith (names, "AudioProc "), workers);
        EXPECT_EQ (countStartingWith (names, "CueStream "), AudioCueEngine::numPlayers);

        // Nothing of ours shows as the program, and no name was refused for its length.
        const auto program = readFirstLine (juce::File ("/proc/self/comm"));

        for (auto& name : names)
        {
            EXPECT_NE (name, program);
            EXPECT_LE (name.getNumBytesAsUTF8(), (size_t) ThreadName::maxLength) << name;
        }

        d.engine().stopAll();
    }

    MidiPortLayer::install (nullptr);
}
