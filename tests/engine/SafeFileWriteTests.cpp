/*
 * Checks that SafeFileWrite::write replaces a file whole, by way of one hidden temporary in the
 * target's folder. The temporary's name follows from the target, so the next save meets what a
 * killed one left and clears it away. The tests compare folder listings, hidden files included, to
 * show that nothing else stays behind.
 */
#include <gtest/gtest.h>

#include "common/ScopedConfigHome.h"
#include "engine/SafeFileWrite.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    // The first search skips hidden files, so a second one asks for names that start with a dot.
    // Sorting makes the result independent of the order in which the folder is read.
    juce::StringArray namesIn (const juce::File& folder)
    {
        juce::StringArray names;

        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*", juce::File::FollowSymlinks::no))
            names.add (f.getFileName());

        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, ".*", juce::File::FollowSymlinks::no))
            names.addIfNotAlreadyThere (f.getFileName());

        names.sort (false);
        return names;
    }
}

TEST (SafeFileWrite, TheTemporaryIsHiddenAndDoesNotCarryTheExtension)
{
    const auto target = juce::File ("/tmp/shows/Show.rack2");
    const auto temporary = SafeFileWrite::temporaryFileFor (target);

    EXPECT_EQ (temporary.getParentDirectory(), target.getParentDirectory());
    EXPECT_TRUE (temporary.getFileName().startsWithChar ('.'));
    EXPECT_FALSE (temporary.getFileName().endsWithIgnoreCase (".rack2"));
    // hasFileExtension takes several extensions, separated by semicolons.
    EXPECT_FALSE (temporary.hasFileExtension ("rack2;snp2;chain"));
}

TEST (SafeFileWrite, ReplacesTheTargetWholeAndLeavesNothingElse)
{
    ScopedConfigHome home;
    const auto target = home.folder.getChildFile ("Show.rack2");
    ASSERT_TRUE (target.replaceWithText ("old"));

    // what an earlier killed save left behind
    ASSERT_TRUE (SafeFileWrite::temporaryFileFor (target).replaceWithText ("half"));

    EXPECT_TRUE (SafeFileWrite::write (target, "new", 3).wasOk());
    EXPECT_EQ (target.loadFileAsString(), "new");
    EXPECT_EQ (namesIn (home.folder), juce::StringArray ("Show.rack2"));

    // a writer that gives up leaves the old file and no temporary
    EXPECT_TRUE (SafeFileWrite::write (target, [] (juce::OutputStream& out) { out << "partial"; return false; }).failed());
    EXPECT_EQ (target.loadFileAsString(), "new");
    EXPECT_EQ (namesIn (home.folder), juce::StringArray ("Show.rack2"));
}

TEST (SafeFileWrite, SavesKilledHalfWayLeaveAtMostOneHiddenFile)
{
    ScopedConfigHome home;
    const auto target = home.folder.getChildFile ("Show.rack2");
    // Big enough for a kill to land in the middle of a write.
    const std::string big (4 * 1024 * 1024, 'x');

    // The kill comes after 2 ms to 11 ms, in steps of 1.5 ms, so that it hits different points of
    // a save: run 6 waits 2000 + 1500 * 6 = 11000 microseconds.
    for (int run = 0; run < 30; ++run)
    {
        const auto child = ::fork();
        ASSERT_GE (child, 0);

        if (child == 0)
        {
            // The child must never leave this loop, or it would run the rest of the tests as a
            // second process.
            for (;;)
                SafeFileWrite::write (target, big.data(), big.size());
        }

        ::usleep ((useconds_t) (2000 + 1500 * (run % 7)));
        ::kill (child, SIGKILL);
        // Waiting for the child's end means that two children never write at the same time.
        int status = 0;
        ::waitpid (child, &status, 0);
    }

    // at most the target and the one temporary of this target
    auto names = namesIn (home.folder);
    // Neither file has to exist, as a kill can come before the first save is complete.
    names.removeString ("Show.rack2");
    names.removeString (SafeFileWrite::temporaryFileFor (target).getFileName());
    EXPECT_TRUE (names.isEmpty()) << names.joinIntoString (", ");

    EXPECT_TRUE (SafeFileWrite::write (target, "done", 4).wasOk());
    EXPECT_EQ (namesIn (home.folder), juce::StringArray ("Show.rack2"));
}
