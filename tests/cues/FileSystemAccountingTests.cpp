// Which file system a path really reaches: its links followed, "..", "." and "//"
// resolved as the kernel walks them, on real folders and links in a temporary folder.

#include "cues/AudioCueTestFiles.h"
#include "cues/FileSystemAccounting.h"
#include "common/TestWait.h"

#include <climits>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace AudioCueTestFiles;

namespace
{
    void link (const juce::String& target, const juce::File& at)
    {
        ASSERT_EQ (::symlink (target.toRawUTF8(), at.getFullPathName().toRawUTF8()), 0) << at.getFullPathName();
    }

    /** The folder's real path as the system's realpath gives it. */
    juce::String realPathOf (const juce::File& folder)
    {
        char real[PATH_MAX];
        return ::realpath (folder.getFullPathName().toRawUTF8(), real) != nullptr ? juce::String (real) : juce::String();
    }
}

TEST (FileSystemAccounting, AFolderIsWalkedAsTheKernelWalksItLinksDotsAndEmptyPartsIncluded)
{
    TempFolder temp;
    const auto show = temp.folder.getChildFile ("show");
    const auto share = temp.folder.getChildFile ("share");
    ASSERT_TRUE (show.createDirectory());
    ASSERT_TRUE (share.getChildFile ("takes").createDirectory());
    link (share.getFullPathName(), show.getChildFile ("Audio"));            // absolute
    link ("../share/takes", show.getChildFile ("Takes"));                   // relative
    link ("Audio", show.getChildFile ("AudioAgain"));                       // a link to a link
    link ("loop2", show.getChildFile ("loop1"));
    link ("loop1", show.getChildFile ("loop2"));

    const auto base = realPathOf (temp.folder);
    ASSERT_TRUE (base.isNotEmpty());
    const auto s = show.getFullPathName();

    const std::pair<juce::String, juce::String> rows[] = {
        { s, base + "/show" },
        { s + "/Audio", base + "/share" },
        { s + "//Audio/", base + "/share" },
        { s + "/./Audio/.", base + "/share" },
        { s + "/Takes", base + "/share/takes" },
        { s + "/AudioAgain/takes", base + "/share/takes" },
        // ".." goes back from where the link leads, not from the link.
        { s + "/Takes/..", base + "/share" },
        { s + "/Audio/../show", base + "/show" },
        { s + "/../show/Audio", base + "/share" },
        // What is not there is kept as written from there on.
        { s + "/Audio/missing//deeper", base + "/share/missing/deeper" },
        { "/", "/" },
    };

    for (const auto& [folder, expected] : rows)
        EXPECT_EQ (FileSystemAccounting::resolvePath (folder), expected) << folder;

    // A loop of links ends the walk instead of going round.
    EXPECT_TRUE (FileSystemAccounting::resolvePath (s + "/loop1/x").startsWith (base + "/show/loop"));

    EXPECT_EQ (FileSystemAccounting::withoutEmptyParts ("/a//b/./c/"), "/a/b/c");
    EXPECT_EQ (FileSystemAccounting::withoutEmptyParts ("//"), "/");
    EXPECT_EQ (FileSystemAccounting::withoutEmptyParts ("/a/../b"), "/a/../b");
}

TEST (FileSystemAccounting, APathReachedThroughALinkLiesOnTheFileSystemTheLinkLeadsTo)
{
    // Two mounts of the machine: the temporary folder's and another (a memory file
    // system where there is one).
    TempFolder temp;
    const juce::File elsewhere ("/dev/shm");
    struct stat tempInfo {}, elsewhereInfo {};
    ASSERT_EQ (::stat (temp.folder.getFullPathName().toRawUTF8(), &tempInfo), 0);

    if (::stat ("/dev/shm", &elsewhereInfo) != 0 || elsewhereInfo.st_dev == tempInfo.st_dev || ! elsewhere.hasWriteAccess())
        GTEST_SKIP() << "no second file system to link to";

    const auto target = elsewhere.getNonexistentChildFile ("corvane-fs-" + juce::String ((int) ::getpid()), "", false);
    ASSERT_TRUE (target.createDirectory());
    link (target.getFullPathName(), temp.folder.getChildFile ("Audio"));

    FileSystemAccounting fileSystems;
    const auto direct = fileSystems.fileSystemOf (temp.folder.getFullPathName() + "/x.wav");
    const auto throughLink = fileSystems.fileSystemOf (temp.folder.getFullPathName() + "/Audio/x.wav", 2000);
    const auto withEmptyParts = fileSystems.fileSystemOf (temp.folder.getFullPathName() + "//Audio/./x.wav", 2000);

    EXPECT_EQ (direct.device, (juce::uint64) tempInfo.st_dev);
    EXPECT_EQ (throughLink.device, (juce::uint64) elsewhereInfo.st_dev);
    EXPECT_EQ (throughLink.folder, realPathOf (target));
    EXPECT_EQ (withEmptyParts.device, (juce::uint64) elsewhereInfo.st_dev);

    // Pointed elsewhere, the link is followed again once the folder's walk is old.
    ASSERT_EQ (::unlink (temp.folder.getChildFile ("Audio").getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (temp.folder.getChildFile ("Audio").createDirectory());
    juce::Thread::sleep (FileSystemAccounting::resolvedLifetimeMs + 100);
    fileSystems.fileSystemOf (temp.folder.getFullPathName() + "/Audio/x.wav", 0);   // starts the walk again
    EXPECT_TRUE (TestWait::sleepUntil ([&]
    {
        return fileSystems.fileSystemOf (temp.folder.getFullPathName() + "/Audio/x.wav", 0).device == (juce::uint64) tempInfo.st_dev;
    }));

    target.deleteRecursively();
}

TEST (FileSystemAccounting, ATakeThatIsItselfALinkLiesWhereItsLinksLeadAndARepointedLinkWhereItLeadsNow)
{
    TempFolder temp;
    struct stat tempInfo {}, elsewhereInfo {};
    ASSERT_EQ (::stat (temp.folder.getFullPathName().toRawUTF8(), &tempInfo), 0);

    if (::stat ("/dev/shm", &elsewhereInfo) != 0 || elsewhereInfo.st_dev == tempInfo.st_dev || ! juce::File ("/dev/shm").hasWriteAccess())
        GTEST_SKIP() << "no second file system to link to";

    // A library on the other file system, and a local one.
    const auto library = juce::File ("/dev/shm").getNonexistentChildFile ("corvane-takes-" + juce::String ((int) ::getpid()), "", false);
    const auto local = temp.folder.getChildFile ("local");
    const auto show = temp.folder.getChildFile ("show");
    ASSERT_TRUE (library.createDirectory() && local.createDirectory() && show.createDirectory());
    ASSERT_TRUE (temp.folder.getChildFile ("lib").createDirectory());

    for (auto* name : { "a.wav", "b.wav", "d.wav", "f.wav" })
        ASSERT_TRUE (library.getChildFile (name).replaceWithText ("take"));

    ASSERT_TRUE (local.getChildFile ("e.wav").replaceWithText ("take"));
    ASSERT_TRUE (local.getChildFile ("f.wav").replaceWithText ("take"));
    const auto lib = library.getFullPathName();

    link (lib + "/a.wav", show.getChildFile ("a.wav"));                              // a file link
    link ("c.wav", show.getChildFile ("b.wav"));                                     // a chain of two
    link (lib + "/b.wav", show.getChildFile ("c.wav"));
    link ("../lib", show.getChildFile ("Audio"));                                    // a link in the folder
    link (lib + "/d.wav", temp.folder.getChildFile ("lib").getChildFile ("d.wav"));  // and in the file
    link (lib, show.getChildFile ("Share"));                                         // a folder there, its take back here
    link (local.getFullPathName() + "/e.wav", library.getChildFile ("e.wav"));

    const auto base = realPathOf (temp.folder);
    const auto realLib = realPathOf (library);
    const auto s = show.getFullPathName();

    struct Row { juce::String path, real; juce::uint64 device; };
    const Row rows[] = {
        { s + "/a.wav", realLib + "/a.wav", (juce::uint64) elsewhereInfo.st_dev },
        { s + "/b.wav", realLib + "/b.wav", (juce::uint64) elsewhereInfo.st_dev },
        { s + "/Audio/d.wav", realLib + "/d.wav", (juce::uint64) elsewhereInfo.st_dev },
        { s + "//Audio/./d.wav", realLib + "/d.wav", (juce::uint64) elsewhereInfo.st_dev },
        { s + "/Share/e.wav", base + "/local/e.wav", (juce::uint64) tempInfo.st_dev },
        { s + "/missing.wav", base + "/show/missing.wav", (juce::uint64) tempInfo.st_dev },
    };

    FileSystemAccounting fileSystems;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.path);
        EXPECT_EQ (FileSystemAccounting::resolvePath (row.path), row.real);
        const auto where = fileSystems.fileSystemOf (row.path, 2000);
        EXPECT_EQ (where.device, row.device);
        EXPECT_EQ (where.folder, row.real.upToLastOccurrenceOf ("/", false, false));
    }

    // Known under the local disk, the take is pointed into the library: the next ask
    // that may wait counts it there, long before the kept walk is old.
    const auto f = show.getChildFile ("f.wav");
    link (local.getFullPathName() + "/f.wav", f);
    EXPECT_EQ (fileSystems.fileSystemOf (f.getFullPathName(), 2000).device, (juce::uint64) tempInfo.st_dev);
    ASSERT_EQ (::unlink (f.getFullPathName().toRawUTF8()), 0);
    link (lib + "/f.wav", f);
    juce::Thread::sleep (FileSystemAccounting::linksRenewedAfterMs + 10);
    const auto repointed = fileSystems.fileSystemOf (f.getFullPathName(), 2000);
    EXPECT_EQ (repointed.device, (juce::uint64) elsewhereInfo.st_dev);
    EXPECT_EQ (repointed.folder, realLib);

    library.deleteRecursively();
}

TEST (FileSystemAccounting, AShowOfTenThousandTakesWalksAgainOnlyTheTakesItHasNotAskedForLongest)
{
    TempFolder temp;
    const auto takes = temp.folder.getChildFile ("takes");
    ASSERT_TRUE (takes.createDirectory());
    constexpr int numTakes = 10000;
    std::vector<juce::String> paths;

    for (int i = 0; i < numTakes; ++i)
    {
        paths.push_back (takes.getChildFile ("take" + juce::String (i) + ".wav").getFullPathName());
        ASSERT_TRUE (juce::File (paths.back()).create());
    }

    FileSystemAccounting fileSystems;
    std::vector<juce::uint32> askedAt ((size_t) numTakes);

    // Each take asked for as its cue's GO asks: each walks its own path, once.
    for (int i = 0; i < numTakes; ++i)
    {
        const auto before = fileSystems.getNumWalks();
        askedAt[(size_t) i] = juce::Time::getMillisecondCounter();
        fileSystems.fileSystemOf (paths[(size_t) i]);
        ASSERT_EQ (fileSystems.getNumWalks() - before, 1) << "take " << i;
    }

    // A group's GO of the 3,000 takes asked last, newest first: all of them kept. Only a
    // take whose walk has grown old meanwhile (a slow machine) is walked again, itself.
    const auto before = fileSystems.getNumWalks();
    int grownOld = 0;

    for (int i = numTakes - 1; i >= numTakes - 3000; --i)
    {
        if (juce::Time::getMillisecondCounter() - askedAt[(size_t) i] >= (juce::uint32) FileSystemAccounting::resolvedLifetimeMs - 1)
            ++grownOld;

        fileSystems.fileSystemOf (paths[(size_t) i]);
    }

    EXPECT_LE (fileSystems.getNumWalks() - before, grownOld) << grownOld << " walks had grown old";

    // The takes not asked for longest were let go of: the first one is walked again.
    const auto beforeFirst = fileSystems.getNumWalks();
    fileSystems.fileSystemOf (paths.front());
    EXPECT_EQ (fileSystems.getNumWalks() - beforeFirst, 1);
}
