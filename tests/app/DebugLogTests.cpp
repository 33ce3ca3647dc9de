/*
 * Runs the debug log against real files in temporary folders: a test builds a DebugLog on a path,
 * writes to it through writeToDebugLog or JUCE's own logger, and compares the file's contents.
 * Building the log already cuts an old file and adds the header; a message is written only if a
 * logger is installed and the calling thread does not count as an audio thread. The installed
 * logger is shared by the whole program, so its guard is declared after the log and clears it
 * before the log goes.
 */
#include <gtest/gtest.h>

#include "engine/DebugLog.h"

#include <regex>
#include <thread>

namespace
{
    const juce::String stars (juce::String::repeatedString ("*", 58));

    // JUCE picks an unused temporary name, which serves as a folder here. The folder member is
    // initialised from temp, so the order of the two matters.
    struct TempFolder
    {
        juce::TemporaryFile temp;
        juce::File folder { temp.getFile() };

        TempFolder()    { folder.createDirectory(); }
        ~TempFolder()   { folder.deleteRecursively(); }
    };

    juce::String readAll (const juce::File& f)
    {
        juce::MemoryBlock data;
        f.loadFileAsData (data);
        return juce::String::fromUTF8 ((const char*) data.getData(), (int) data.getSize());
    }

    // Literal text, not a regular expression: the header up to its date, so a search finds it
    // whatever the time.
    juce::String headerPattern()
    {
        return "\r\n" + stars + "\r\nDebugLog\r\nLog started: ";
    }

    /** Installs the log as the program's logger for the length of a test. */
    struct ScopedProgramLogger
    {
        explicit ScopedProgramLogger (juce::FileLogger& l)   { DebugLog::setProgramLogger (&l); }
        ~ScopedProgramLogger()                               { DebugLog::setProgramLogger (nullptr); }
    };
}

TEST (DebugLog, WritesTheHeaderExactlyThenOneLinePerMessageWithCrLf)
{
    TempFolder temp;
    // Only the temporary folder exists, so the log has to create CrashLogs itself.
    const auto file = temp.folder.getChildFile ("CrashLogs/debuglog.txt");

    {
        DebugLog log (file);
        const ScopedProgramLogger installed (log);
        writeToDebugLog ("loadProject");
        writeToDebugLog ("loadProject - done");
    }

    const auto text = readAll (file).toStdString();
    // regex_match needs the whole file to fit, so a stray byte fails. The hour has no leading
    // zero: 9:07:03pm fits, 09:07:03pm does not.
    const std::regex expected ("\r\n\\*{58}\r\nDebugLog\r\nLog started: "
                               "([1-9]|[12][0-9]|3[01]) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4} "
                               "([1-9]|1[0-2]):[0-5][0-9]:[0-5][0-9](am|pm)\r\n\r\n"
                               "loadProject\r\nloadProject - done\r\n");
    EXPECT_TRUE (std::regex_match (text, expected)) << text;
}

TEST (DebugLog, WritesNothingWithoutAnInstalledLogger)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("debuglog.txt");
    DebugLog log (file);
    const auto before = readAll (file);

    writeToDebugLog ("Chain add done");

    EXPECT_EQ (readAll (file), before);
}

TEST (DebugLog, CutsALongLogToItsLast128KiBFromALineBoundary)
{
    struct Case { const char* name; int bytes; bool withLineBreaks; bool expectCut; };

    for (auto c : { Case { "short log stays", 100000, true, false },
                    Case { "exactly at the limit stays", 131072, true, false },
                    Case { "200000 bytes are cut", 200000, true, true },
                    Case { "no line break in the tail stays", 200000, false, false } })
    {
        SCOPED_TRACE (c.name);
        TempFolder temp;
        const auto file = temp.folder.getChildFile ("debuglog.txt");

        std::string lines;
        // Nine-digit numbers keep each line at 21 bytes, so 200000 bytes hold 9523 lines and 17
        // bytes of the next.
        for (int i = 0; (int) lines.size() < c.bytes; ++i)
            lines += c.withLineBreaks ? "operation " + std::to_string (100000000 + i) + "\r\n" : std::string (64, 'x');
        const juce::String old (lines.substr (0, (size_t) c.bytes));
        ASSERT_TRUE (file.replaceWithText (old, false, false, nullptr));
        // Plain ASCII without a byte order mark, so string positions below equal byte offsets.
        ASSERT_EQ (file.getSize(), (juce::int64) c.bytes);

        { DebugLog log (file); }

        const auto text = readAll (file);
        const auto headerStart = text.lastIndexOf (headerPattern());
        ASSERT_GE (headerStart, 0);
        const auto kept = text.substring (0, headerStart);

        if (! c.expectCut)
        {
            EXPECT_EQ (kept, old);
            continue;
        }

        // For 200000 bytes the tail starts at 68928, six bytes into the line numbered 100003282.
        // Its break is 13 characters on, and the break itself is kept, which leaves 131059 bytes.
        const auto tail = old.substring (old.length() - (int) DebugLog::maxInitialSize);
        const auto firstBreak = tail.indexOfAnyOf ("\r\n");
        ASSERT_GE (firstBreak, 0);
        EXPECT_EQ (kept, tail.substring (firstBreak));
        EXPECT_LE (kept.length(), (int) DebugLog::maxInitialSize);
        EXPECT_TRUE (kept.startsWithChar ('\r') || kept.startsWithChar ('\n'));
    }
}

TEST (DebugLog, DropsLinesFromAudioThreads)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("debuglog.txt");
    DebugLog log (file);
    const ScopedProgramLogger installed (log);
    // The same log also serves JUCE's logger, so both ways in are tested; the pointer is cleared
    // below while the log still exists.
    juce::Logger::setCurrentLogger (&log);

    // a thread the device runs the marker callback on
    std::thread device ([]
    {
        DebugLog::AudioThreadMarker marker;
        float left[64], right[64];
        // Starting at 1.0f shows that the callback writes the zeros: samples left untouched would
        // add up to 4.
        std::fill (std::begin (left), std::end (left), 1.0f);
        std::fill (std::begin (right), std::end (right), 1.0f);
        float* outputs[] = { left, right };
        marker.audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, 64, {});

        EXPECT_TRUE (DebugLog::isCurrentThreadAnAudioThread());
        EXPECT_EQ (left[0] + left[63] + right[0] + right[63], 0.0f);   // silence of its own

        writeToDebugLog ("from the device thread");
        juce::Logger::writeToLog ("through the framework's logger");
    });
    device.join();

    // a thread the engine marked itself
    std::thread marked ([]
    {
        DebugLog::markCurrentThreadAsAudioThread();
        writeToDebugLog ("from a marked thread");
    });
    marked.join();

    // any other thread writes
    std::thread worker ([] { writeToDebugLog ("from a plain thread"); });
    worker.join();

    juce::Logger::setCurrentLogger (nullptr);

    EXPECT_FALSE (DebugLog::isCurrentThreadAnAudioThread());

    const auto text = readAll (file);
    EXPECT_FALSE (text.contains ("device thread"));
    EXPECT_FALSE (text.contains ("framework's logger"));
    EXPECT_FALSE (text.contains ("marked thread"));
    // The blank line is the header's end, so nothing was written between it and the plain thread's
    // line.
    EXPECT_TRUE (text.endsWith ("\r\n\r\nfrom a plain thread\r\n"));
}

TEST (DebugLog, DropsLinesFromTheGraphWorkers)
{
    // No mark is set on this thread; unlike the plain std::thread above, whose line is written, it
    // is a juce::Thread with this name.
    struct Worker : juce::Thread
    {
        Worker() : juce::Thread ("AudioProcessingThread") {}
        void run() override    { writeToDebugLog ("from a worker"); }
    };

    TempFolder temp;
    const auto file = temp.folder.getChildFile ("debuglog.txt");
    DebugLog log (file);
    const ScopedProgramLogger installed (log);

    Worker w;
    w.startThread();
    ASSERT_TRUE (w.waitForThreadToExit (5000));

    EXPECT_FALSE (readAll (file).contains ("from a worker"));
}
