// A file system that stops answering (its opens, stats and reads wait for good, as on a
// hard-mounted share whose server went), stood in for by StuckFileSystem in this test
// program of its own, while the Virtual device's own thread plays the graph and a
// recorder keeps its outputs: the share's cues fail with a notice naming its folder,
// and every other cue is heard within 100 ms of its GO, from its first frame.

#include "cues/AudioCueDeviceRig.h"
#include "cues/stuckfs/StuckFileSystem.h"

#include "common/ChildNamed.h"
#include "cues/CueList.h"
#include "cueui/AudioCueSourceEditor.h"
#include "cueui/AudioCueThumbnail.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace AudioCueTestFiles;
using namespace AudioCueDeviceRig;

namespace
{
    /** One show on the Virtual device: cue lists whose cues play ramp files on outputs of
        their own, some from a folder mounted as a share that can stop answering. */
    struct Show
    {
        Show()
        {
            EXPECT_NE (d.device, nullptr);
            share.createDirectory();
            shareMount = std::make_unique<StuckFileSystem> (share);
        }

        ~Show()
        {
            d.engine().stopAll();
            shareMount.reset();   // answers again and lets every waiting call go
            tickFor (300);
        }

        juce::File rampFile (const juce::File& folder, const juce::String& name, double seconds, float sign = 1.0f)
        {
            return write (folder, name, Kind::wav, 1, d.rate, (juce::int64) (seconds * d.rate),
                          [sign] (int, juce::int64 f) { return sign * rampValue (f); });
        }

        /** A cue on the output; cued when given a player, else opened when fired, as
            after a project load. */
        AudioCue* cueOn (CueGroup& parent, int output, const juce::File& file, bool cued)
        {
            auto* cue = static_cast<AudioCue*> (parent.addSubCue (std::make_unique<AudioCue>(), -1, false));
            routeTo (*cue, output, 1.0f);
            cue->setAudioFile (cued ? &d.engine() : nullptr, file.getFullPathName());

            if (cued)
            {
                EXPECT_TRUE (TestWait::pumpUntil ([cue] { return cue->getPlayer() != nullptr && cue->getPlayer()->isCued(); }));
            }

            return cue;
        }

        CueGroup* fireAllGroup (CueList& l)
        {
            auto* group = static_cast<CueGroup*> (l.addSubCue (std::make_unique<CueGroup>(), -1, false));
            group->setGroupMode (false);
            return group;
        }

        /** Ticks every list as the manager's timer does, every 50 ms, until the condition holds. */
        bool tickUntil (const std::function<bool()>& condition, int timeoutMs = 10000)
        {
            auto next = juce::Time::getMillisecondCounter();
            return TestWait::until (condition, timeoutMs, [&]
            {
                if (juce::Time::getMillisecondCounter() >= next)
                {
                    for (auto* l : { &list, &other })
                        l->tick (nullptr);

                    next += 50;
                }

                juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
            });
        }

        void tickFor (int ms)
        {
            const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
            tickUntil ([until] { return juce::Time::getMillisecondCounter() >= until; }, ms + 1000);
        }

        /** GO on the cue in its list: fired, then the tick that starts it. The frame the
            device had reached when it was fired. */
        juce::int64 go (CueList& l, Cue& cue)
        {
            const auto at = d.recorder.written.load();
            l.fireCue (&cue, false);
            l.tick (nullptr);
            return at;
        }

        /** Where the ramp begins on the output from a frame on (ticking meanwhile), -1 if not in time. */
        juce::int64 startOn (int output, juce::int64 from, float sign = 1.0f, int timeoutMs = 3000)
        {
            juce::int64 start = -1;
            tickUntil ([&] { start = findStart (d.recorder, output, sign, from); return start >= 0; }, timeoutMs);
            return start;
        }

        /** The cue fired at the frame sounds within 100 ms of it, its file from the first
            frame on for the frames given. */
        void expectHeardWithin100Ms (int output, juce::int64 goFrame, juce::int64 frames, float sign = 1.0f)
        {
            const auto start = startOn (output, goFrame, sign);
            ASSERT_GE (start, 0) << "never heard";
            EXPECT_LE (start - goFrame, (juce::int64) (0.1 * d.rate)) << "heard " << (start - goFrame) * 1000 / (juce::int64) d.rate
                                                                      << " ms after its GO";
            ASSERT_TRUE (tickUntil ([&] { return d.recorder.written.load() > start + frames; }));

            for (juce::int64 k = 0; k < frames; ++k)
                ASSERT_EQ (d.recorder.at (output, start + k), sign * rampValue (k)) << "frame " << k << " of output " << output;
        }

        bool silentFrom (int output, juce::int64 from) const
        {
            for (auto f = from; f < d.recorder.written.load(); ++f)
                if (d.recorder.at (output, f) != 0.0f)
                    return false;

            return true;
        }

        int countNotices (const juce::String& text) const
        {
            int n = 0;

            for (auto& w : d.rig.prompts.warnings)
                if (w.contains (text))
                    ++n;

            return n;
        }

        /** Every cue of the share is refused, each with a notice naming the share's folder. */
        void expectTheSharesCuesRefused (int numCues)
        {
            const auto naming = "its folder \"" + share.getFullPathName() + "\" has not answered";
            EXPECT_TRUE (tickUntil ([&] { return countNotices (naming) >= numCues; }, AudioCueOpeningThread::jobTimeLimitMs + 3000))
                << d.rig.prompts.warnings.joinIntoString ("\n");
        }

        DeviceRig d;
        TempFolder temp;
        const juce::File local { temp.folder.getChildFile ("local") }, share { temp.folder.getChildFile ("share") };
        std::unique_ptr<StuckFileSystem> shareMount;
        CueList list { d.rig.dm.get() }, other { d.rig.dm.get() };
    };

    /** The descriptors the process holds open now. */
    int countDescriptors()
    {
        int n = 0;

        if (auto* dir = ::opendir ("/proc/self/fd"))
        {
            while (auto* entry = ::readdir (dir))
                if (entry->d_name[0] != '.')
                    ++n;

            ::closedir (dir);
        }

        return n - 1;   // the listing's own
    }

    /** A FLAC file whose header gives no length, over a terabyte of sparse silence: the
        framework's reader decodes the whole file to count its length. */
    juce::File writeFlacWithoutLength (const juce::File& folder, const juce::String& name)
    {
        const auto file = write (folder, name, Kind::flac, 1, 48000.0, 4800);
        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR);
        EXPECT_GE (fd, 0);

        // STREAMINFO follows "fLaC" and its block header; its 36-bit sample count is at
        // byte 13 (low four bits) to 17.
        unsigned char info[34] = {};
        EXPECT_EQ (::pread (fd, info, sizeof (info), 8), (ssize_t) sizeof (info));
        info[13] &= 0xf0;
        std::fill (info + 14, info + 18, (unsigned char) 0);
        EXPECT_EQ (::pwrite (fd, info, sizeof (info), 8), (ssize_t) sizeof (info));
        EXPECT_EQ (::ftruncate (fd, (off_t) 1 << 40), 0);
        ::close (fd);
        return file;
    }

    /** The file written over in place with another take of the same size, its times put back. */
    void rewriteInPlaceKeepingItsTimes (const juce::File& file, const juce::File& otherTake)
    {
        struct stat before {};
        ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &before), 0);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (otherTake.loadFileAsData (bytes));
        ASSERT_EQ ((juce::int64) bytes.getSize(), (juce::int64) before.st_size);

        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY);
        ASSERT_GE (fd, 0);
        EXPECT_EQ (::write (fd, bytes.getData(), bytes.getSize()), (ssize_t) bytes.getSize());
        ::close (fd);

        const timespec times[2] = { before.st_atim, before.st_mtim };
        ASSERT_EQ (::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0), 0);

        struct stat after {};
        ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &after), 0);
        ASSERT_EQ (after.st_size, before.st_size);
        ASSERT_EQ (after.st_ino, before.st_ino);
        ASSERT_EQ (after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        ASSERT_EQ (after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }
}

TEST (AudioCueEngine, AFileSystemThatStopsAnsweringCostsOnlyItsOwnCuesAndEveryOtherCueIsHeardAtOnce)
{
    enum class Row
    {
        stuckOpens1, stuckOpens8, stuckOpens12, stuckOpens20,
        cuedGoWhoseStatWouldBlock,
        playerWhoseReadStuckFiredAgainOnALocalFile,
        playerGivenALocalFileWhileItsReadHangs,
        sameSizeSameTimeRewrite,
        twelveLongLengthCountsThenAGoodCue,
        sourcePageOfAShareCueEditedPaintedAndClosed,
        twoThroughALink, threeThroughALinkWithEmptyParts, twelveThroughALink, cuedGoThroughALink,
        closesThatHangThen300LocalGos,
        slowShare20, slowShare50, slowShare100, slowShare150
    };

    const std::pair<Row, const char*> rows[] = {
        { Row::stuckOpens1, "an uncued GO on a local file behind 1 stuck open" },
        { Row::stuckOpens8, "an uncued GO on a local file behind 8 stuck opens" },
        { Row::stuckOpens12, "an uncued GO on a local file behind 12 stuck opens" },
        { Row::stuckOpens20, "an uncued GO on a local file behind 20 stuck opens (15 cues and 5 waveforms)" },
        { Row::cuedGoWhoseStatWouldBlock, "a cued GO whose stat would block, then another list's cue" },
        { Row::playerWhoseReadStuckFiredAgainOnALocalFile, "16 players whose reads stuck, one fired again on a local file" },
        { Row::playerGivenALocalFileWhileItsReadHangs, "a player given a local file and fired while its read hangs, before it is left behind" },
        { Row::sameSizeSameTimeRewrite, "a same-size rewrite in place with its times kept" },
        { Row::twelveLongLengthCountsThenAGoodCue, "twelve local files whose length takes long to count, then a good cue" },
        { Row::sourcePageOfAShareCueEditedPaintedAndClosed, "the Source page of a share's cue, edited, painted and closed" },
        { Row::twoThroughALink, "2 share cues fired through a link in the local folder, then a local GO" },
        { Row::threeThroughALinkWithEmptyParts, "3 share cues fired through a link, their paths with \"//\", \"./\" and \"..\", then a local GO" },
        { Row::twelveThroughALink, "12 share cues fired through a link in the local folder, then a local GO" },
        { Row::cuedGoThroughALink, "a cued GO through a link whose stat would block, then a local GO" },
        { Row::closesThatHangThen300LocalGos, "12 share cues played once and let go while closes hang, then 300 local GOs" },
        { Row::slowShare20, "a share whose opens, stats and closes take 20 ms: a cued GO, then a fire-all group of 8" },
        { Row::slowShare50, "a share whose opens, stats and closes take 50 ms: a cued GO, then a fire-all group of 8" },
        { Row::slowShare100, "a share whose opens, stats and closes take 100 ms: a cued GO, then a fire-all group of 8" },
        { Row::slowShare150, "a share whose opens, stats and closes take 150 ms: a cued GO, then a fire-all group of 8" },
    };

    for (const auto& [row, name] : rows)
    {
        SCOPED_TRACE (name);
        Show show;
        ASSERT_NE (show.d.device, nullptr);
        auto& d = show.d;
        show.local.createDirectory();

        switch (row)
        {
            case Row::stuckOpens1:
            case Row::stuckOpens8:
            case Row::stuckOpens12:
            case Row::stuckOpens20:
            {
                const auto numStuck = row == Row::stuckOpens1 ? 1 : row == Row::stuckOpens8 ? 8 : row == Row::stuckOpens12 ? 12 : 20;
                // Fifteen cues at most, past them waveforms: opens of both kinds stuck.
                const auto numCues = juce::jmin (numStuck, AudioCueEngine::numPlayers - 1);
                auto* group = show.fireAllGroup (show.list);
                std::vector<AudioCue*> onShare;

                for (int i = 0; i < numCues; ++i)
                    onShare.push_back (show.cueOn (*group, 1, show.rampFile (show.share, "share" + juce::String (i), 0.5), false));

                auto* good = show.cueOn (show.list, 0, show.rampFile (show.local, "good", 1.0), false);
                show.shareMount->stopAnswering();

                // A fire-all group of the share's cues; past the players' number, the
                // waveform pages of some of them open their files too.
                show.go (show.list, *group);
                std::vector<std::unique_ptr<AudioCueThumbnail>> waveforms;

                for (int i = numCues; i < numStuck; ++i)
                {
                    waveforms.push_back (std::make_unique<AudioCueThumbnail> (onShare[(size_t) (i - numCues)], d.rig.dm.get()));
                    waveforms.back()->updateSource();
                }

                // Long enough for the stuck ones to have held every thread they can.
                show.tickFor (1500);
                show.expectHeardWithin100Ms (0, show.go (show.list, *good), (juce::int64) (0.5 * d.rate));

                // The share's cues fail, each with a word on screen, and none is heard.
                show.expectTheSharesCuesRefused (numCues);
                EXPECT_TRUE (show.silentFrom (1, 0));
                EXPECT_LE (d.engine().getFileSystems().getNumStuckCalls (StuckFileSystem::getDevice()),
                           FileSystemAccounting::maxStuckCalls + AudioCueOpeningThread::numServingThreads);
                waveforms.clear();
                break;
            }

            case Row::cuedGoWhoseStatWouldBlock:
            {
                auto* onShare = show.cueOn (show.list, 1, show.rampFile (show.share, "cued", 3.0), true);
                auto* elsewhere = show.cueOn (show.other, 0, show.rampFile (show.local, "other", 1.0), true);
                show.shareMount->stopAnswering();

                // The GO's tick returns; the message thread ticks on, and the other list's
                // cue fired 300 ms later is heard on time.
                const auto shareGo = show.go (show.list, *onShare);
                show.tickFor (300);
                show.expectHeardWithin100Ms (0, show.go (show.other, *elsewhere), (juce::int64) (0.5 * d.rate));

                show.expectTheSharesCuesRefused (1);
                EXPECT_TRUE (show.silentFrom (1, shareGo));
                break;
            }

            case Row::playerWhoseReadStuckFiredAgainOnALocalFile:
            {
                auto* group = show.fireAllGroup (show.list);
                std::vector<AudioCue*> onShare;

                for (int i = 0; i < AudioCueEngine::numPlayers; ++i)
                    onShare.push_back (show.cueOn (*group, 1 + i % 7, show.rampFile (show.share, "long" + juce::String (i), 6.0), true));

                show.go (show.list, *group);
                ASSERT_TRUE (show.tickUntil ([&] { return std::all_of (onShare.begin(), onShare.end(), [] (AudioCue* c)
                                                          { return c->getPlayer() != nullptr && c->getPlayer()->isActive(); }); }));
                show.tickFor (200);
                show.shareMount->stopAnswering();

                // Every player's read hangs: each sound is dropped and named.
                ASSERT_TRUE (show.tickUntil ([&] { return show.countNotices ("did not return") >= AudioCueEngine::numPlayers; }, 5000))
                    << d.rig.prompts.warnings.joinIntoString ("\n");

                for (int i = 0; i < AudioCueEngine::numPlayers; ++i)
                    EXPECT_TRUE (show.countNotices ("reading its file \"" + onShare[(size_t) i]->getAudioFileName() + "\" did not return") == 1) << i;

                // The last of them to be named, fired again on a file elsewhere, plays it
                // whole: its player streams it on a fresh thread, however many are stuck.
                AudioCue* again = nullptr;

                for (auto& w : d.rig.prompts.warnings)
                    for (auto* c : onShare)
                        if (w.contains ("reading its file \"" + c->getAudioFileName() + "\" did not return"))
                            again = c;

                ASSERT_NE (again, nullptr);
                routeTo (*again, 0, 1.0f);
                again->setAudioFile (&d.engine(), show.rampFile (show.local, "again", 1.0).getFullPathName());
                ASSERT_TRUE (TestWait::pumpUntil ([again] { return again->getPlayer() != nullptr && again->getPlayer()->isCued(); }));
                show.expectHeardWithin100Ms (0, show.go (show.list, *again), (juce::int64) d.rate);
                break;
            }

            case Row::playerGivenALocalFileWhileItsReadHangs:
            {
                auto* cue = show.cueOn (show.list, 1, show.rampFile (show.share, "long", 6.0), true);
                show.go (show.list, *cue);
                ASSERT_TRUE (show.tickUntil ([&] { return cue->getPlayer() != nullptr && cue->getPlayer()->isActive(); }));
                show.tickFor (200);
                show.shareMount->stopAnswering();
                ASSERT_TRUE (show.tickUntil ([] { return StuckFileSystem::getNumCallsWaiting() > 0; }, 2000));

                // Its streaming thread hangs in the share's read; the new file's stream is
                // put live on that thread's watch before the thread is left behind, and is
                // streamed on by the fresh one: all three seconds of it, not the half the
                // open read ahead.
                routeTo (*cue, 0, 1.0f);
                cue->setAudioFile (&d.engine(), show.rampFile (show.local, "new", 3.0).getFullPathName());
                ASSERT_TRUE (TestWait::pumpUntil ([cue] { return cue->getPlayer() != nullptr && cue->getPlayer()->isCued(); }));
                show.expectHeardWithin100Ms (0, show.go (show.list, *cue), (juce::int64) (2.5 * d.rate));
                break;
            }

            case Row::sameSizeSameTimeRewrite:
            {
                const auto file = show.rampFile (show.local, "take", 3.0);
                auto* cue = show.cueOn (show.list, 0, file, true);
                show.tickFor (100);
                rewriteInPlaceKeepingItsTimes (file, show.rampFile (show.temp.folder, "newTake", 3.0, -1.0f));

                // The new take from its first frame, never the old one's read-ahead.
                const auto go = show.go (show.list, *cue);
                show.expectHeardWithin100Ms (0, go, (juce::int64) (0.7 * d.rate), -1.0f);
                EXPECT_EQ (findStart (d.recorder, 0, 1.0f, go), -1) << "the old take was heard";
                break;
            }

            case Row::twelveLongLengthCountsThenAGoodCue:
            {
                // Given up after 1.5 s here (4 s in the show), before the counts' own bound.
                auto limits = d.engine().getOpeningThread().getLimits();
                limits.timeLimitMs = 1500;
                d.engine().getOpeningThread().setLimits (limits);

                auto* group = show.fireAllGroup (show.list);

                for (int i = 0; i < 12; ++i)
                {
                    auto* cue = static_cast<AudioCue*> (group->addSubCue (std::make_unique<AudioCue>(), -1, false));
                    routeTo (*cue, 1, 1.0f);
                    cue->setAudioFile ((AudioCueEngine*) nullptr, writeFlacWithoutLength (show.local, "count" + juce::String (i)).getFullPathName());
                }

                auto* good = show.cueOn (show.list, 0, show.rampFile (show.local, "good", 1.0), false);
                const auto groupGo = show.go (show.list, *group);
                show.tickFor (1000);
                show.expectHeardWithin100Ms (0, show.go (show.list, *good), (juce::int64) (0.3 * d.rate));

                // Given up, the decodes stop within a second: their threads come back.
                ASSERT_TRUE (show.tickUntil ([&] { return show.countNotices ("still opening") >= 12; }, 4000))
                    << d.rig.prompts.warnings.joinIntoString ("\n");
                const auto givenUpAt = juce::Time::getMillisecondCounter();
                EXPECT_TRUE (show.tickUntil ([&] { return d.engine().getOpeningThread().getNumThreadsLeftBehind() == 0; }, 1000))
                    << d.engine().getOpeningThread().getNumThreadsLeftBehind() << " still decoding "
                    << (juce::Time::getMillisecondCounter() - givenUpAt) << " ms after their give-up";
                EXPECT_TRUE (show.silentFrom (1, groupGo));
                break;
            }

            case Row::sourcePageOfAShareCueEditedPaintedAndClosed:
            {
                auto* onShare = show.cueOn (show.list, 1, show.rampFile (show.share, "shown", 3.0), true);
                auto* elsewhere = show.cueOn (show.other, 0, show.rampFile (show.local, "other", 1.0), false);
                auto page = std::make_unique<AudioCueSourceEditor> (onShare, d.rig.dm.get());
                page->setSize (600, 400);
                ASSERT_TRUE (show.tickUntil ([&] { return page->getThumbnail().getThumbnail().isFullyLoaded()
                                                       && page->getThumbnail().getLength() > 0.0; }));

                // Shown once before, as on screen: a page's first paint warms the font and
                // image caches, some tens of milliseconds on a loaded machine, whatever its file.
                page->createComponentSnapshot (page->getLocalBounds());
                show.shareMount->stopAnswering();

                // The page asks again whether its path names a file, paints and closes,
                // while another list's cue is fired: it is heard on time.
                const auto go = show.go (show.other, *elsewhere);
                onShare->edited();
                page->createComponentSnapshot (page->getLocalBounds());
                show.tickFor (200);
                EXPECT_EQ (directChildNamed<juce::Label> (*page, "filePathLabel")->getText(), onShare->getAudioFileName());
                page.reset();
                show.expectHeardWithin100Ms (0, go, (juce::int64) (0.5 * d.rate));
                break;
            }

            case Row::twoThroughALink:
            case Row::threeThroughALinkWithEmptyParts:
            case Row::twelveThroughALink:
            case Row::cuedGoThroughALink:
            {
                // The show folder is local; its "Audio" is a link to the share.
                const auto audio = show.local.getChildFile ("Audio");
                ASSERT_EQ (::symlink (show.share.getFullPathName().toRawUTF8(), audio.getFullPathName().toRawUTF8()), 0);
                const auto cued = row == Row::cuedGoThroughALink;
                const auto numCues = row == Row::twoThroughALink ? 2 : row == Row::threeThroughALinkWithEmptyParts ? 3
                                   : row == Row::twelveThroughALink ? 12 : 1;
                const juce::String ways[] = { "/Audio/", "/Audio//", "/./Audio/", "/../local/Audio/" };
                auto* group = show.fireAllGroup (show.list);

                for (int i = 0; i < numCues; ++i)
                {
                    const auto name = show.rampFile (show.share, "share" + juce::String (i), 3.0).getFileName();
                    const auto way = row == Row::threeThroughALinkWithEmptyParts ? ways[1 + i % 3] : ways[0];
                    auto* cue = static_cast<AudioCue*> (group->addSubCue (std::make_unique<AudioCue>(), -1, false));
                    routeTo (*cue, 1, 1.0f);
                    cue->setAudioFile (cued ? &d.engine() : nullptr, show.local.getFullPathName() + way + name);

                    if (cued)
                    {
                        ASSERT_TRUE (TestWait::pumpUntil ([cue] { return cue->getPlayer() != nullptr && cue->getPlayer()->isCued(); }));
                    }
                }

                auto* good = show.cueOn (show.list, 0, show.rampFile (show.local, "good", 1.0), cued);
                show.shareMount->stopAnswering();
                const auto shareGo = show.go (show.list, *group);
                show.tickFor (cued ? 300 : 1500);
                show.expectHeardWithin100Ms (0, show.go (show.list, *good), (juce::int64) (0.5 * d.rate));

                // Refused by the share's own folder: the operator sees which cues go with it.
                show.expectTheSharesCuesRefused (numCues);
                EXPECT_TRUE (show.silentFrom (1, shareGo));
                EXPECT_GE (d.engine().getFileSystems().getNumStuckCalls (StuckFileSystem::getDevice()), 1);
                break;
            }

            case Row::closesThatHangThen300LocalGos:
            {
                auto* group = show.fireAllGroup (show.list);

                for (int i = 0; i < 12; ++i)
                    show.cueOn (*group, 1, show.rampFile (show.share, "once" + juce::String (i), 3.0), true);

                auto* local = show.cueOn (show.list, 0, show.rampFile (show.local, "local", 1.0), true);
                show.go (show.list, *group);
                show.tickFor (300);
                d.engine().stopAll();
                ASSERT_TRUE (show.tickUntil ([&] { return show.list.getNumRunningCues() == 0; }));

                // Let go while their closes hang: each player gives back its sound's
                // descriptors and its standby's.
                show.shareMount->stopAnswering (StuckFileSystem::closes);

                while (group->getNumSubCues() > 0)
                    group->removeSubCue (0, true);

                show.tickFor (200);
                ASSERT_GT (StuckFileSystem::getNumCallsWaiting(), 0);
                const auto before = countDescriptors();

                for (int i = 0; i < 300; ++i)
                {
                    show.go (show.list, *local);
                    ASSERT_TRUE (show.tickUntil ([&]
                    {
                        auto* p = local->getPlayer();
                        return p != nullptr && p->isActive() && ! p->isOpening() && ! p->isStartPending();
                    }, 5000)) << "GO " << i;
                }

                // Every local descriptor is given back; only the share's wait.
                EXPECT_TRUE (show.tickUntil ([&] { return countDescriptors() <= before + 4; }, 3000))
                    << countDescriptors() - before << " descriptors more than before the GOs";

                // And files open as before: a show is saved beside them.
                const auto saved = show.local.getChildFile ("show.rack2");
                EXPECT_TRUE (saved.replaceWithText ("saved"));
                EXPECT_EQ (saved.loadFileAsString(), "saved");
                break;
            }

            case Row::slowShare20:
            case Row::slowShare50:
            case Row::slowShare100:
            case Row::slowShare150:
            {
                const auto delayMs = row == Row::slowShare20 ? 20 : row == Row::slowShare50 ? 50 : row == Row::slowShare100 ? 100 : 150;
                auto* cued = show.cueOn (show.list, 0, show.rampFile (show.share, "cued", 1.0), true);
                auto* group = show.fireAllGroup (show.list);
                std::vector<AudioCue*> members;

                for (int i = 0; i < 8; ++i)
                    members.push_back (show.cueOn (*group, (i + 1) % 8, show.rampFile (show.share, "member" + juce::String (i), 1.0), false));

                show.shareMount->answerSlowly (delayMs, StuckFileSystem::opens | StuckFileSystem::stats | StuckFileSystem::closes);

                // The cued GO sounds once its file's stat has answered, and a tick.
                const auto goFrame = show.go (show.list, *cued);
                const auto start = show.startOn (0, goFrame);
                ASSERT_GE (start, 0) << "the cued GO never sounded";
                EXPECT_LE (start - goFrame, (juce::int64) ((delayMs + 60) * d.rate / 1000))
                    << "heard " << (start - goFrame) * 1000 / (juce::int64) d.rate << " ms after its GO";

                // Every member of the group plays, to its end; none is refused or dropped.
                ASSERT_TRUE (show.tickUntil ([&] { return ! cued->isPlayerActive(); }));
                const auto groupGo = show.go (show.list, *group);

                // Late ones join the others where they have got to: each is heard to its
                // file's last frame.
                const auto lastFrame = rampValue ((juce::int64) d.rate - 1);
                const auto endsHeard = [&]
                {
                    for (int output = 0; output < 8; ++output)
                    {
                        auto heard = false;

                        for (auto f = groupGo; f < d.recorder.written.load() && ! heard; ++f)
                            heard = d.recorder.at (output, f) == lastFrame;

                        if (! heard)
                            return false;
                    }

                    return true;
                };

                EXPECT_TRUE (show.tickUntil (endsHeard, 8000));

                ASSERT_TRUE (show.tickUntil ([&] { return show.list.getNumRunningCues() == 0; }, 15000));

                for (auto& w : d.rig.prompts.warnings)
                    EXPECT_FALSE (w.contains ("cannot be played") || w.contains ("did not return")) << w;

                EXPECT_EQ (d.engine().getFileSystems().getNumStuckCalls (StuckFileSystem::getDevice()), 0);
                break;
            }
        }
    }
}

// However the show reaches the share (takes linked one by one, a link pointed at it
// after it stopped, folders first used while its walks hang) and whatever of it hangs
// (its closes alone), only its own cues pay.
TEST (AudioCueEngine, AShareThatStopsAnsweringCostsOnlyItsOwnCuesHoweverTheShowReachesItAndWhateverOfItHangs)
{
    enum class Row
    {
        linkedTakes2, linkedTakes3, linkedTakes12,
        folderLinkRepointedToTheShareThenAGroupOf3,
        twelveShareFoldersAskedAgainThenANewFolderElsewhere,
        askedAgainAndAGroupOfAHeldFolderWithALocalCue,
        closesThatHangWhileOpensAnswer300Gos,
        closesThatHangWithoutDescriptorInfo300Gos
    };

    const std::pair<Row, const char*> rows[] = {
        { Row::linkedTakes2, "2 share takes linked one by one into the local folder, fired as the share stops, then a local GO there" },
        { Row::linkedTakes3, "3 share takes linked one by one into the local folder, fired as the share stops, then a local GO there" },
        { Row::linkedTakes12, "12 share takes linked one by one into the local folder, fired as the share stops, then a local GO there" },
        { Row::folderLinkRepointedToTheShareThenAGroupOf3, "a folder link pointed from a local folder to the share after it stopped, a group of 3 through it, then a local GO elsewhere" },
        { Row::twelveShareFoldersAskedAgainThenANewFolderElsewhere, "12 folders of the share walked and asked again after it stopped, then a new folder linked to another file system" },
        { Row::askedAgainAndAGroupOfAHeldFolderWithALocalCue, "20 asks of a held folder, then a fire-all group of 8 of its cues and 1 local cue" },
        { Row::closesThatHangWhileOpensAnswer300Gos, "a share whose closes hang while its opens answer: 300 GOs of its cue, local GOs between" },
        { Row::closesThatHangWithoutDescriptorInfo300Gos, "the same while no descriptor's mount can be read (the process at its limit of descriptors)" },
    };

    for (const auto& [row, name] : rows)
    {
        SCOPED_TRACE (name);
        Show show;
        ASSERT_NE (show.d.device, nullptr);
        auto& d = show.d;
        show.local.createDirectory();

        switch (row)
        {
            case Row::linkedTakes2:
            case Row::linkedTakes3:
            case Row::linkedTakes12:
            {
                // Takes of a library on the share, each linked into the show's local folder.
                const auto numCues = row == Row::linkedTakes2 ? 2 : row == Row::linkedTakes3 ? 3 : 12;
                auto* group = show.fireAllGroup (show.list);

                for (int i = 0; i < numCues; ++i)
                {
                    const auto take = show.rampFile (show.share, "take" + juce::String (i), 3.0);
                    const auto linked = show.local.getChildFile (take.getFileName());
                    ASSERT_EQ (::symlink (take.getFullPathName().toRawUTF8(), linked.getFullPathName().toRawUTF8()), 0);
                    auto* cue = static_cast<AudioCue*> (group->addSubCue (std::make_unique<AudioCue>(), -1, false));
                    routeTo (*cue, 1, 1.0f);
                    cue->setAudioFile ((AudioCueEngine*) nullptr, linked.getFullPathName());
                }

                auto* good = show.cueOn (show.list, 0, show.rampFile (show.local, "good", 1.0), false);
                show.shareMount->stopAnswering();
                const auto shareGo = show.go (show.list, *group);
                show.tickFor (1500);
                show.expectHeardWithin100Ms (0, show.go (show.list, *good), (juce::int64) (0.5 * d.rate));

                // Named by the share's folder; once the share is held, the takes that had no
                // thread yet are refused at once, none of them waiting out its own time.
                const auto naming = "its folder \"" + show.share.getFullPathName() + "\" has not answered";
                EXPECT_GE (show.countNotices (naming), numCues - FileSystemAccounting::maxWorkThatMayWait)
                    << d.rig.prompts.warnings.joinIntoString ("\n");
                show.expectTheSharesCuesRefused (numCues);
                EXPECT_LE (d.engine().getOpeningThread().getNumThreadsLeftBehind(), FileSystemAccounting::maxWorkThatMayWait);
                EXPECT_TRUE (show.silentFrom (1, shareGo));
                break;
            }

            case Row::folderLinkRepointedToTheShareThenAGroupOf3:
            {
                // The show's "media" leads to a local folder while its cues stand by; once the
                // share has stopped answering it is pointed there, where takes of the same
                // names lie.
                const auto takes = show.local.getChildFile ("takes");
                const auto media = show.local.getChildFile ("media");
                const auto elsewhere = show.temp.folder.getChildFile ("elsewhere");
                ASSERT_TRUE (takes.createDirectory() && elsewhere.createDirectory());
                ASSERT_EQ (::symlink (takes.getFullPathName().toRawUTF8(), media.getFullPathName().toRawUTF8()), 0);
                auto* group = show.fireAllGroup (show.list);

                for (int i = 0; i < 3; ++i)
                {
                    const auto name = show.rampFile (takes, "take" + juce::String (i), 3.0).getFileName();
                    show.rampFile (show.share, "take" + juce::String (i), 3.0);
                    auto* cue = static_cast<AudioCue*> (group->addSubCue (std::make_unique<AudioCue>(), -1, false));
                    routeTo (*cue, 1, 1.0f);
                    cue->setAudioFile (&d.engine(), media.getChildFile (name).getFullPathName());
                    ASSERT_TRUE (TestWait::pumpUntil ([cue] { return cue->getPlayer() != nullptr && cue->getPlayer()->isCued(); }));
                }

                auto* good = show.cueOn (show.list, 0, show.rampFile (elsewhere, "good", 1.0), true);
                show.shareMount->stopAnswering();
                ASSERT_EQ (::unlink (media.getFullPathName().toRawUTF8()), 0);
                ASSERT_EQ (::symlink (show.share.getFullPathName().toRawUTF8(), media.getFullPathName().toRawUTF8()), 0);
                show.tickFor (100);

                const auto shareGo = show.go (show.list, *group);
                show.tickFor (300);
                show.expectHeardWithin100Ms (0, show.go (show.list, *good), (juce::int64) (0.5 * d.rate));
                show.expectTheSharesCuesRefused (3);
                EXPECT_EQ (show.countNotices ("its folder \"" + takes.getFullPathName() + "\""), 0)
                    << d.rig.prompts.warnings.joinIntoString ("\n");
                EXPECT_TRUE (show.silentFrom (1, shareGo + (juce::int64) (0.1 * d.rate)));
                break;
            }

            case Row::twelveShareFoldersAskedAgainThenANewFolderElsewhere:
            {
                auto& fileSystems = d.engine().getFileSystems();
                std::vector<juce::String> onShare;

                for (int i = 0; i < 12; ++i)
                {
                    const auto folder = show.share.getChildFile ("scene" + juce::String (i));
                    ASSERT_TRUE (folder.createDirectory());
                    onShare.push_back (show.rampFile (folder, "take", 0.5).getFullPathName());
                    EXPECT_EQ (fileSystems.fileSystemOf (onShare.back(), 2000).device, StuckFileSystem::getDevice());
                }

                // Asked again once their walks are old, each is walked again and waits on
                // the share for good.
                show.shareMount->stopAnswering();
                show.tickFor (FileSystemAccounting::resolvedLifetimeMs + 100);

                for (auto& path : onShare)
                    EXPECT_EQ (fileSystems.fileSystemOf (path).device, StuckFileSystem::getDevice()) << path;

                show.tickFor (FileSystemAccounting::walkWaitsAfterMs * 2);

                // A folder first used now, linked to another memory file system.
                struct stat usbInfo {};
                ASSERT_EQ (::stat ("/dev/shm", &usbInfo), 0);
                const auto usb = juce::File ("/dev/shm").getNonexistentChildFile ("corvane-usb-" + juce::String ((int) ::getpid()), "", false);
                ASSERT_TRUE (usb.createDirectory());
                const auto linked = show.local.getChildFile ("usb");
                ASSERT_EQ (::symlink (usb.getFullPathName().toRawUTF8(), linked.getFullPathName().toRawUTF8()), 0);
                const auto take = linked.getChildFile (show.rampFile (usb, "take", 1.0).getFileName());
                auto* cue = show.cueOn (show.list, 0, take, false);

                const auto askedAt = juce::Time::getMillisecondCounter();
                EXPECT_TRUE (TestWait::sleepUntil ([&] { return fileSystems.fileSystemOf (take.getFullPathName()).device == (juce::uint64) usbInfo.st_dev; }, 100))
                    << "counted under " << (juce::int64) fileSystems.fileSystemOf (take.getFullPathName(), 0).device;
                EXPECT_LE (juce::Time::getMillisecondCounter() - askedAt, 100u);
                show.expectHeardWithin100Ms (0, show.go (show.list, *cue), (juce::int64) (0.5 * d.rate));
                d.engine().stopAll();
                show.tickFor (100);
                usb.deleteRecursively();
                break;
            }

            case Row::askedAgainAndAGroupOfAHeldFolderWithALocalCue:
            {
                const auto held = show.share.getChildFile ("held");
                ASSERT_TRUE (held.createDirectory());
                auto* group = show.fireAllGroup (show.list);

                for (int i = 0; i < 8; ++i)
                    show.cueOn (*group, 1, show.rampFile (held, "take" + juce::String (i), 1.0), false);

                auto* local = show.cueOn (*group, 0, show.rampFile (show.local, "good", 1.0), false);
                auto* earlier = show.fireAllGroup (show.other);

                for (int i = 0; i < 3; ++i)
                    show.cueOn (*earlier, 1, show.rampFile (held, "earlier" + juce::String (i), 1.0), false);

                // Cues of the folder fired before have left calls there that do not return.
                show.shareMount->stopAnswering();
                show.go (show.other, *earlier);
                ASSERT_TRUE (show.tickUntil ([&] { return d.engine().getFileSystems().isHeld (StuckFileSystem::getDevice()); }, 3000));

                // The folder's walk waits on the share from its first ask on; later asks
                // wait for nothing.
                auto& fileSystems = d.engine().getFileSystems();
                const auto first = held.getChildFile ("take0.wav").getFullPathName();
                fileSystems.fileSystemOf (first);
                juce::Thread::sleep (FileSystemAccounting::resolveWaitMs * 4);
                const auto begun = juce::Time::getHighResolutionTicks();

                for (int i = 0; i < 20; ++i)
                    EXPECT_EQ (fileSystems.fileSystemOf (first).device, StuckFileSystem::getDevice());

                const auto tookMs = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - begun) * 1000.0;
                EXPECT_LT (tookMs, 5.0) << "20 asks of a held folder";

                // The group's GO: its local member is heard as if alone.
                const auto groupGo = show.go (show.list, *group);
                show.expectHeardWithin100Ms (0, groupGo, (juce::int64) (0.5 * d.rate));
                const auto naming = "its folder \"" + held.getFullPathName() + "\" has not answered";
                EXPECT_TRUE (show.tickUntil ([&] { return show.countNotices (naming) >= 8 + 3; }, AudioCueOpeningThread::jobTimeLimitMs + 3000))
                    << d.rig.prompts.warnings.joinIntoString ("\n");
                EXPECT_TRUE (show.silentFrom (1, groupGo));
                (void) local;
                break;
            }

            case Row::closesThatHangWhileOpensAnswer300Gos:
            case Row::closesThatHangWithoutDescriptorInfo300Gos:
            {
                auto* onShare = show.cueOn (show.list, 1, show.rampFile (show.share, "take", 1.0), true);
                auto* local = show.cueOn (show.other, 0, show.rampFile (show.local, "local", 1.0), true);
                show.tickFor (200);

                // A FUSE daemon stuck in its flushes: opens, stats and reads answer. Without
                // the kernel's descriptor info, each descriptor is closed in the lane of the
                // device its stream knows.
                show.shareMount->stopAnswering (StuckFileSystem::closes);
                show.shareMount->hideDescriptorInfo (row == Row::closesThatHangWithoutDescriptorInfo300Gos);
                const auto before = countDescriptors();
                const auto settled = [] (AudioCue* c)
                {
                    auto* p = c->getPlayer();
                    return p == nullptr || (! p->isOpening() && ! p->isStartPending());
                };

                for (int i = 0; i < 300; ++i)
                {
                    show.go (show.list, *onShare);
                    ASSERT_TRUE (show.tickUntil ([&] { return settled (onShare); }, 6000)) << "GO " << i;

                    // Local closes go on: a local cue fired now and then plays and gives
                    // its descriptors back.
                    if (i % 50 == 25)
                    {
                        show.go (show.other, *local);
                        ASSERT_TRUE (show.tickUntil ([&] { return local->isPlayerActive() && settled (local); }, 5000)) << "GO " << i;
                    }
                }

                EXPECT_GT (StuckFileSystem::getNumCallsWaiting(), 0);
                EXPECT_TRUE (show.tickUntil ([&] { return countDescriptors() <= before + 8; }, 3000))
                    << countDescriptors() - before << " descriptors more than before the GOs";
                show.shareMount->hideDescriptorInfo (false);

                // The share's cue is refused by its folder, and files open as before: a
                // show is saved beside them.
                EXPECT_GE (show.countNotices ("its folder \"" + show.share.getFullPathName() + "\" has not answered"), 1);
                const auto saved = show.local.getChildFile ("show.rack2");
                EXPECT_TRUE (saved.replaceWithText ("saved"));
                EXPECT_EQ (saved.loadFileAsString(), "saved");
                break;
            }
        }
    }
}

// Cues fired together on a share that has just stopped answering wait for their files,
// past the late-file bound, without holding the players: a local cue fired half a second
// later takes one of them and is heard, and the share's cues are refused each with the
// notice naming its folder. Sounds
// of the share that have run dry keep their players, and the notice says why.
TEST (AudioCueEngine, CuesWaitingForTheirFilesOnADeadShareHoldNoPlayerThatALocalCueNeeds)
{
    enum class Row { group16, group24, group16ThenCuedLocal, group24ThenCuedLocal, sixteenDrySounds };

    const std::pair<Row, const char*> rows[] = {
        { Row::group16, "a fire-all group of 16 share cues, then a local GO 0.5 s later" },
        { Row::group24, "a fire-all group of 24 share cues, then a local GO 0.5 s later" },
        { Row::group16ThenCuedLocal, "a fire-all group of 16 share cues, then a cued local GO 0.5 s later" },
        { Row::group24ThenCuedLocal, "a fire-all group of 24 share cues, then a cued local GO 0.5 s later" },
        { Row::sixteenDrySounds, "16 share sounds run dry as the share stops, then a local GO" },
    };

    for (const auto& [row, name] : rows)
    {
        SCOPED_TRACE (name);
        Show show;
        ASSERT_NE (show.d.device, nullptr);
        auto& d = show.d;
        show.local.createDirectory();

        if (row == Row::sixteenDrySounds)
        {
            auto* group = show.fireAllGroup (show.list);

            for (int i = 0; i < AudioCueEngine::numPlayers; ++i)
                show.cueOn (*group, 1, show.rampFile (show.share, "long" + juce::String (i), 6.0), true);

            auto* local = show.cueOn (show.other, 0, show.rampFile (show.local, "local", 1.0), false);
            show.go (show.list, *group);
            ASSERT_TRUE (show.tickUntil ([&] { return show.silentFrom (1, 0) == false; }));
            show.shareMount->stopAnswering (StuckFileSystem::reads);

            // Past what the rings hold, before a read is given up as stuck.
            show.tickFor (1200);
            show.go (show.other, *local);
            EXPECT_EQ (show.countNotices ("All 16 audio cue players are taken, 16 of them by sounds waiting for their folder \""
                                          + show.share.getFullPathName() + "\" to answer, so \"local\" cannot be played. Stop a sound first."), 1)
                << d.rig.prompts.warnings.joinIntoString ("\n");
            EXPECT_EQ (show.countNotices ("are sounding"), 0);
            continue;
        }

        const auto numCues = row == Row::group16 || row == Row::group16ThenCuedLocal ? 16 : 24;
        const auto cuedLocal = row == Row::group16ThenCuedLocal || row == Row::group24ThenCuedLocal;
        auto* local = show.cueOn (show.other, 0, show.rampFile (show.local, "local", 1.0), cuedLocal);
        auto* group = show.fireAllGroup (show.list);

        for (int i = 0; i < numCues; ++i)
            show.cueOn (*group, 1, show.rampFile (show.share, "share" + juce::String (i), 0.5), false);

        show.shareMount->stopAnswering();
        const auto shareGo = show.go (show.list, *group);
        show.tickFor (500);

        // Those past the players were refused at the GO, beside sixteen that were to sound.
        const auto withPlayers = juce::jmin (numCues, AudioCueEngine::numPlayers);
        EXPECT_EQ (show.countNotices ("audio cue players are sounding"), numCues - withPlayers);
        show.expectHeardWithin100Ms (0, show.go (show.other, *local), (juce::int64) (0.5 * d.rate));

        // The local cue was not refused, and each of the others is, for its folder, once.
        show.expectTheSharesCuesRefused (withPlayers);
        EXPECT_EQ (show.countNotices ("\"local\" cannot be played"), 0) << d.rig.prompts.warnings.joinIntoString ("\n");
        EXPECT_EQ (show.countNotices ("audio cue players are"), numCues - withPlayers) << d.rig.prompts.warnings.joinIntoString ("\n");
        EXPECT_EQ (show.countNotices ("has not answered"), withPlayers) << d.rig.prompts.warnings.joinIntoString ("\n");
        EXPECT_TRUE (show.silentFrom (1, shareGo));
        EXPECT_TRUE (show.tickUntil ([&] { return ! group->isActive(); }));
    }
}
