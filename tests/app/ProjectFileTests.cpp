/*
 * Tests how a project is written to disk, read back, compared by digest and judged as edited or
 * not. The first tests work on bare value trees: a helper builds a tree, ProjectFile writes it,
 * and the bytes are held against the framework's own stream of the same tree. The later ones build
 * a running show in a Rig, save it, close it and open it again, then compare ids, states, wires
 * and tempo with values noted before the save. Failures are made with a file size limit,
 * unreadable paths and damaged bytes, and the checks afterwards look at the old file, leftover
 * files, prompts and whether audio is running again. The tests that need real plug-ins are
 * compiled under CORVANE_HAVE_TEST_PLUGINS.
 */
#include "app/AutoSave.h"
#include "app/ProjectFile.h"
#include "app/QvProjectTestRig.h"
#include "common/StatePluginProbe.h"
#include "engine/ChainManager.h"
#include "engine/PluginStateBytes.h"
#include "snapshots/GlobalSnapshotList.h"
#include "engine/DebugLog.h"
#include "engine/GraphProcessor.h"
#include "cues/CueIdentifiers.h"
#include "engine/Identifiers.h"
#include "engine/PluginContainer.h"
#include "engine/ProcessorChain.h"

#include <unistd.h>
#include "common/ProjectWaits.h"

using namespace QvProjectTestRig;

namespace
{
    // Holds one property of each kind the tests care about: int, 64-bit int, double, non-ASCII
    // text, both booleans, binary and an array, plus a nested child. Two calls have to give equal
    // trees, because some tests build it again instead of keeping the first one. A value kind
    // added here is picked up by the byte comparison, the digest test and the truncation test at
    // once.
    juce::ValueTree richTree()
    {
        auto root = ProjectFile::createRoot ("A show", false);

        juce::ValueTree a ("Alpha");
        a.setProperty ("int", 42, nullptr);
        // The cast binds before the shift, so the shift is done in 64 bits. The result,
        // 1099511627776, does not fit an int, so a writer that narrowed it would lose the value.
        a.setProperty ("int64", (juce::int64) 1 << 40, nullptr);
        a.setProperty ("double", 0.25, nullptr);
        // The literal is split before the "e" because a hex escape takes in as many hex digits as
        // follow. Joined up, the compiler would read \x9fe as one escape and not as the byte 9f
        // and a letter.
        a.setProperty ("text", juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f" "e")), nullptr);
        a.setProperty ("yes", true, nullptr);
        a.setProperty ("no", false, nullptr);

        juce::MemoryBlock chunk;
        // Takes the first byte of the int at each turn, which on a little-endian machine is its
        // low byte, so the block holds 0, 1, 2 up to 99. The leading zero byte would show up code
        // that treats binary as terminated text.
        for (int i = 0; i < 100; ++i)
            chunk.append (&i, 1);
        a.setProperty ("chunk", chunk, nullptr);

        juce::Array<juce::var> list { 1, "two", 3.0 };
        a.setProperty ("list", list, nullptr);

        juce::ValueTree b ("Beta");
        // Gamma has neither properties nor children, so its encoding is a name and two zero
        // counts, and it sits two levels below the root.
        b.appendChild (juce::ValueTree ("Gamma"), nullptr);
        root.appendChild (a, nullptr);
        root.appendChild (b, nullptr);
        return root;
    }

    // The reference encoding. It uses the framework's writer and not ProjectFile, so a change to
    // the project writer cannot shift both sides of a comparison together.
    juce::MemoryBlock streamOf (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        return out.getMemoryBlock();
    }

    juce::File writeBytes (const juce::File& file, const void* data, size_t size)
    {
        // Earlier content goes first, so that what the test reads afterwards can only come from
        // this call. An empty block takes the create() branch, where the data pointer is not used.
        file.deleteFile();

        if (size == 0)
            file.create();      // replaceWithData() deletes the file for no data
        else
            file.replaceWithData (data, size);

        return file;
    }

    /** A folder holding an earlier "Show.rack2", for writes that must leave it as it was. */
    struct OldShowFile
    {
        /** Call under ASSERT_NO_FATAL_FAILURE. */
        void write()
        {
            // A fatal assertion returns from write() alone and not from the test that called it.
            // Without the wrapper at the call, the test would run on with an empty "before" and
            // compare against nothing.
            ASSERT_TRUE (folder.createDirectory());
            ASSERT_TRUE (ProjectFile::write (ProjectFile::createRoot ("old", false), target).wasOk());
            before = bytesOf (target);
        }

        void expectUntouched() const
        {
            EXPECT_EQ (bytesOf (target), before);
            // Counts files and not folders: one means just the target is there, and a temporary
            // file left beside it would make two. A test may therefore create subfolders here and
            // still use this count.
            EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1);
        }

        juce::TemporaryFile folderHolder;
        // Members are initialised in the order they are declared, so this has to stay after
        // folderHolder and before target, which is built from it.
        const juce::File folder { folderHolder.getFile() };
        const juce::File target { folder.getChildFile ("Show.rack2") };
        juce::MemoryBlock before;
    };
}

//==============================================================================
TEST (ProjectFile, RootCarriesVersionAppVersionDescriptionAndTemplateFlagInOrder)
{
    auto root = ProjectFile::createRoot ("Notes", true);

    ASSERT_EQ (root.getType(), IDs::CorvaneProjectFile);
    // The order of the properties is part of the format, since the stream writes them in the order
    // they were set. A swap would change the bytes of each saved file even though lookups by name
    // still worked.
    ASSERT_EQ (root.getNumProperties(), 4);
    EXPECT_EQ (root.getPropertyName (0), IDs::ProjectFileVersion);
    EXPECT_EQ (root.getPropertyName (1), IDs::appVersion);
    EXPECT_EQ (root.getPropertyName (2), IDs::description);
    EXPECT_EQ (root.getPropertyName (3), IDs::isTemplate);
    // The kind is checked apart from the value because a var converts when it is cast or compared:
    // the text "1" would pass the cast to int below, yet be stored under another type in the
    // stream.
    EXPECT_TRUE (root[IDs::ProjectFileVersion].isInt());
    EXPECT_EQ ((int) root[IDs::ProjectFileVersion], 1);
    EXPECT_TRUE (root[IDs::appVersion].isString());
    EXPECT_EQ (root[IDs::appVersion].toString(), "2.1.2");
    EXPECT_EQ (root[IDs::description].toString(), "Notes");
    EXPECT_TRUE (root[IDs::isTemplate].isBool());
    EXPECT_TRUE ((bool) root[IDs::isTemplate]);
}

TEST (ProjectFile, FileIsTheFrameworkStreamOfTheTreeAndNothingElse)
{
    juce::TemporaryFile temp (".rack2");
    auto tree = richTree();

    ASSERT_TRUE (ProjectFile::write (tree, temp.getFile()).wasOk());
    // Equal bytes rule out a header, compression, padding or a trailer. The read below then shows
    // that the same bytes come back as an equivalent tree.
    EXPECT_EQ (bytesOf (temp.getFile()), streamOf (tree));

    auto read = ProjectFile::read (temp.getFile());
    ASSERT_EQ (read.status, ProjectFile::ReadStatus::ok);
    EXPECT_TRUE (read.tree.isEquivalentTo (tree));
}

TEST (ProjectFile, AStateHeldAsSharedBytesIsWrittenAndDigestedAsTheBinaryItStandsFor)
{
    const auto copied = richTree();
    // createCopy() is deep. A plain assignment would give a second handle to the same nodes, and
    // replacing the chunk would change the reference tree too.
    auto shared = copied.createCopy();
    auto alpha = shared.getChildWithName ("Alpha");
    alpha.setProperty ("chunk", juce::var (new PluginStateBytes (juce::MemoryBlock (*alpha["chunk"].getBinaryData()))), nullptr);
    // Makes sure the property really holds the shared object. Had it turned back into plain
    // binary, the two trees would be alike and the checks below would prove nothing.
    ASSERT_NE (PluginStateBytes::fromVar (alpha["chunk"]), nullptr);

    juce::MemoryOutputStream out;
    ProjectFile::writeTree (shared, out);
    // The expected bytes come from the plain copy, as the framework's stream has no encoding for
    // an object held in a var. Putting the binary in its place is the job of ProjectFile's own
    // writer, and encodedSize() has to count it in the same way.
    EXPECT_EQ (out.getMemoryBlock(), streamOf (copied));
    EXPECT_EQ (ProjectFile::encodedSize (shared), (juce::int64) streamOf (copied).getSize());
    EXPECT_TRUE (ProjectFile::digestsOf (shared) == ProjectFile::digestsOf (copied));

    juce::TemporaryFile temp (".rack2");
    ASSERT_TRUE (ProjectFile::write (shared, temp.getFile()).wasOk());
    EXPECT_EQ (bytesOf (temp.getFile()), streamOf (copied));
    // The file's digests come as an optional, so their presence is asserted before the next line
    // dereferences them. They must match those taken from the tree in memory, which lets a saved
    // file be compared with an open project.
    ASSERT_TRUE (ProjectFile::digestsOf (temp.getFile()).has_value());
    EXPECT_TRUE (*ProjectFile::digestsOf (temp.getFile()) == ProjectFile::digestsOf (copied));
}

TEST (ProjectFile, TheDigestsMoveWithWhatTheFileHoldsAndNotWithWhatMovesAtEveryWrite)
{
    // Builds a fresh tree for each call, so one case's edit does not carry over into the next. The
    // children stand at 0 hardware, 1 settings and 2 cues, which the moving case relies on.
    const auto show = []
    {
        auto root = ProjectFile::createRoot ("A show", false);
        juce::ValueTree hardware (IDs::AudioMidiHardware), settings (IDs::projectSettings), cues (IDs::CueLists);
        hardware.setProperty ("deviceName", "Virtual Stereo", nullptr);
        settings.setProperty ("AutoSaveCounter", 3, nullptr);
        juce::MemoryBlock chunk (1000, true);
        cues.setProperty ("chunk", chunk, nullptr);
        root.appendChild (hardware, nullptr);
        root.appendChild (settings, nullptr);
        root.appendChild (cues, nullptr);
        return root;
    };

    // The two flags say which digest should react to the edit: the one over the whole tree, and
    // the one that leaves the device element out.
    struct Case { const char* edit; std::function<void (juce::ValueTree&)> apply; bool wholeMoves, withoutDeviceMoves; };

    // In the last case moveChild (0, 2) turns hardware, settings, cues into settings, cues,
    // hardware. The whole digest sees a new order. With the device left out both trees read
    // settings, cues, so the other digest stays. The counter moves neither digest, since it
    // changes with saving and not with editing.
    const Case cases[] = {
        { "nothing",            [] (juce::ValueTree&) {},                                                                  false, false },
        { "the backup counter", [] (juce::ValueTree& r) { r.getChildWithName (IDs::projectSettings).setProperty ("AutoSaveCounter", 4, nullptr); }, false, false },
        { "one state byte",     [] (juce::ValueTree& r)
                                {
                                    juce::MemoryBlock chunk (1000, true);
                                    // The last byte of a block that is otherwise the same zeroes
                                    // as in show(), so a digest that read just the start of a
                                    // large state would miss the change.
                                    chunk[999] = 1;
                                    r.getChildWithName (IDs::CueLists).setProperty ("chunk", chunk, nullptr);
                                },                                                                                          true, true },
        { "the device",         [] (juce::ValueTree& r) { r.getChildWithName (IDs::AudioMidiHardware).setProperty ("deviceName", "Other", nullptr); }, true, false },
        { "a child's place",    [] (juce::ValueTree& r) { r.moveChild (0, 2, nullptr); },                                   true, false },
    };

    const auto before = ProjectFile::digestsOf (show());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.edit);
        auto edited = show();
        c.apply (edited);
        const auto after = ProjectFile::digestsOf (edited);
        // Comparing the inequality with the flag tests both directions: a digest that should move
        // and does not fails, and so does one that moves without cause.
        EXPECT_EQ (after.whole != before.whole, c.wholeMoves);
        EXPECT_EQ (after.withoutDevice != before.withoutDevice, c.withoutDeviceMoves);
    }
}

TEST (ProjectFile, EveryShortenedStreamIsRefused)
{
    const auto bytes = streamOf (richTree());
    // The whole stream has to be accepted first. Otherwise a check that refused everything would
    // pass the loop, which tries each prefix from zero bytes up to one byte short.
    ASSERT_TRUE (ProjectFile::isWholeTreeStream (bytes.getData(), bytes.getSize()));

    for (size_t n = 0; n < bytes.getSize(); ++n)
    {
        SCOPED_TRACE (n);
        EXPECT_FALSE (ProjectFile::isWholeTreeStream (bytes.getData(), n));
    }
}

TEST (ProjectFile, DamagedStreamsAreRefusedWithoutBuildingThem)
{
    struct Case { const char* name; std::function<juce::MemoryBlock()> make; };

    // The hand-made streams follow the tree layout: type name, property count, then for each
    // property its name, the length of its value, a type byte and the value, and last the child
    // count. Each case spoils one part and keeps the rest well formed where it can, so that the
    // refusal has one cause. The lengths include the type byte.
    const Case cases[] =
    {
        { "trailing byte",       [] { auto b = streamOf (richTree()); b.append ("x", 1); return b; } },
        { "second tree after it", [] { auto b = streamOf (richTree()); b.append (streamOf (richTree()).getData(), 30); return b; } },
        { "huge child count",    [] { juce::MemoryOutputStream o; o.writeString ("CorvaneProjectFile");
                                      // No properties, then 2147483647 children with no bytes
                                      // behind them. A reader that believed the count would loop
                                      // or reserve memory for children that cannot be there.
                                      o.writeCompressedInt (0); o.writeCompressedInt (0x7fffffff); return o.getMemoryBlock(); } },
        { "negative count",      [] { juce::MemoryOutputStream o; o.writeString ("CorvaneProjectFile");
                                      o.writeCompressedInt (-3); o.writeCompressedInt (0); return o.getMemoryBlock(); } },
        { "huge binary length",  [] { juce::MemoryOutputStream o; o.writeString ("CorvaneProjectFile");
                                      // Announces a value of 1073741824 bytes, 1 GiB, and then
                                      // supplies the type byte and one more. The length has to be
                                      // held against the bytes that remain before memory is set
                                      // aside for it.
                                      o.writeCompressedInt (1); o.writeString ("chunk"); o.writeCompressedInt (0x40000000);
                                      o.writeByte (8); o.writeCompressedInt (0); return o.getMemoryBlock(); } },
        { "empty property name", [] { juce::MemoryOutputStream o; o.writeString ("CorvaneProjectFile");
                                      o.writeCompressedInt (1); o.writeString (""); o.writeCompressedInt (0);
                                      o.writeCompressedInt (0); return o.getMemoryBlock(); } },
        { "int of wrong size",   [] { juce::MemoryOutputStream o; o.writeString ("CorvaneProjectFile");
                                      // The length 3 covers the type byte and the two bytes of the
                                      // short, so the framing is consistent and the child count is
                                      // found where it should be. What is wrong is the size: an
                                      // int needs four bytes, not two.
                                      o.writeCompressedInt (1); o.writeString ("v"); o.writeCompressedInt (3);
                                      o.writeByte (1); o.writeShort (7); o.writeCompressedInt (0); return o.getMemoryBlock(); } },
        { "unknown value type",  [] { juce::MemoryOutputStream o; o.writeString ("CorvaneProjectFile");
                                      // Length 2 is the type byte 77 plus one byte, so the stream
                                      // can be walked to its end. The value type is the one thing
                                      // to object to.
                                      o.writeCompressedInt (1); o.writeString ("v"); o.writeCompressedInt (2);
                                      o.writeByte (77); o.writeByte (0); o.writeCompressedInt (0); return o.getMemoryBlock(); } },
        { "nesting too deep",    [] { juce::ValueTree t ("CorvaneProjectFile"), inner = t;
                                      // Both variables are handles to nodes, so "inner" walks down
                                      // while "t" stays at the top and owns the growing chain. The
                                      // result is a proper stream with more levels than maxDepth
                                      // permits, refused for its depth alone. A reader that
                                      // recurses uses stack for each level, which is why depth has
                                      // a bound.
                                      for (int i = 0; i < ProjectFile::maxDepth + 5; ++i)
                                      { juce::ValueTree c ("Deeper"); inner.appendChild (c, nullptr); inner = c; }
                                      return streamOf (t); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto bytes = c.make();
        EXPECT_FALSE (ProjectFile::isWholeTreeStream (bytes.getData(), bytes.getSize()));
    }
}

TEST (ProjectFile, UnreadableFilesCannotBeOpened)
{
    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());

    EXPECT_EQ (ProjectFile::read (folder.getFile().getChildFile ("missing.rack2")).status, ProjectFile::ReadStatus::cannotOpen);
    // A folder exists but has no bytes to read, and it has to give the same status as a missing
    // file, not the one for wrong content.
    EXPECT_EQ (ProjectFile::read (folder.getFile()).status, ProjectFile::ReadStatus::cannotOpen);

    // Opens, but every read fails.
    EXPECT_EQ (ProjectFile::read (juce::File ("/proc/self/mem")).status, ProjectFile::ReadStatus::cannotOpen);

    // Root may read a file whatever its mode bits say, so as root the locked file would open and
    // the expectation would fail.
    if (::geteuid() != 0)
    {
        auto locked = folder.getFile().getChildFile ("locked.rack2");
        // The content is a proper project, so that the refusal below can come from the permissions
        // alone.
        ASSERT_TRUE (ProjectFile::write (richTree(), locked).wasOk());
        ASSERT_TRUE (locked.setReadOnly (true));
        ::chmod (locked.getFullPathName().toRawUTF8(), 0);
        EXPECT_EQ (ProjectFile::read (locked).status, ProjectFile::ReadStatus::cannotOpen);
        ::chmod (locked.getFullPathName().toRawUTF8(), 0600);
    }
}

TEST (ProjectFile, AFailedWriteLeavesThePreviousFileAndNoLeftovers)
{
    OldShowFile old;
    ASSERT_NO_FATAL_FAILURE (old.write());

    // Big enough not to fit under the size limit below.
    auto big = richTree();
    juce::MemoryBlock chunk (1 << 20, true);
    // Sets a mebibyte of zeroes on the root itself, which is sixteen times the limit of 64 KiB
    // used below.
    big.setProperty ("chunk", chunk, nullptr);

    {
        // Stands in for a disk that fills up in the middle of a write. The block ends the limit
        // before the later checks: "big" would fail under it anyway, and the missing folder and
        // the occupied path would then not be tested at all.
        ScopedFileSizeLimit fullDisk (64 * 1024);
        auto result = ProjectFile::write (big, old.target);
        EXPECT_TRUE (result.failed());
    }

    old.expectUntouched();

    // Into a folder that is not there, and onto a folder.
    EXPECT_TRUE (ProjectFile::write (big, old.folder.getChildFile ("gone").getChildFile ("Show.rack2")).failed());

    // A folder already sits where the file should go. The write must fail, leave the folder in
    // place and clear away whatever it wrote beside it. The folder itself is not in the count of
    // files, so that count stays at one.
    auto occupied = old.folder.getChildFile ("Folder.rack2");
    ASSERT_TRUE (occupied.createDirectory());
    EXPECT_TRUE (ProjectFile::write (big, occupied).failed());
    EXPECT_TRUE (occupied.isDirectory());
    EXPECT_EQ (old.folder.getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST (ProjectFile, AShortWriteWithinOneBufferIsAFailedWrite)
{
    OldShowFile old;
    ASSERT_NO_FATAL_FAILURE (old.write());

    // Smaller than the stream's buffer, so that the disk fills up in its only write.
    auto small = ProjectFile::createRoot ("new and longer than the room left on the disk", false);

    {
        // The new description has 45 characters against the 3 of "old", and the rest of the root
        // is the same, so the new file is 42 bytes longer than the old one. With room for 8 more
        // the write has to fall short. A description at most 8 characters longer than the old one
        // would fit and spoil the test.
        ScopedFileSizeLimit fullDisk ((rlim_t) old.before.getSize() + 8);
        EXPECT_TRUE (ProjectFile::write (small, old.target).failed());
    }

    old.expectUntouched();
    // The same tree and target work once the limit is gone, so the failure above came from the
    // lack of room and not from the data.
    EXPECT_TRUE (ProjectFile::write (small, old.target).wasOk());
}

TEST (ProjectFile, AWriteReplacesTheWholeOldFile)
{
    juce::TemporaryFile temp (".rack2");
    // A long file goes first. If the second write reused it without cutting it, the tail of the
    // long one would remain behind the short root and the bytes would differ.
    ASSERT_TRUE (ProjectFile::write (richTree(), temp.getFile()).wasOk());

    auto small = ProjectFile::createRoot ({}, false);
    ASSERT_TRUE (ProjectFile::write (small, temp.getFile()).wasOk());
    EXPECT_EQ (bytesOf (temp.getFile()), streamOf (small));
}

TEST (ProjectFile, ReadProjectTreeCopiesOnlyTheRootProperties)
{
    juce::TemporaryFile temp (".rack2");
    ASSERT_TRUE (ProjectFile::write (ProjectFile::createRoot ("Template text", true), temp.getFile()).wasOk());

    // The receiving tree starts with another type, a property the file does not have and a child,
    // to show which of these a read replaces.
    juce::ValueTree tree ("Anything");
    tree.setProperty ("stale", 1, nullptr);
    tree.appendChild (juce::ValueTree ("Child"), nullptr);

    EXPECT_TRUE (QvProject::readProjectTree (temp.getFile(), tree));
    // Four properties mean that "stale" is gone: the root's properties replace the old ones and
    // are not merged into them, while the child is kept.
    EXPECT_EQ (tree.getNumProperties(), 4);
    EXPECT_EQ (tree[IDs::description].toString(), "Template text");
    EXPECT_EQ (tree.getNumChildren(), 1);

    // A sound stream with a different root type. The read must return false and leave the tree as
    // the earlier read filled it, with no half-copied properties.
    juce::TemporaryFile foreign (".rack2");
    juce::ValueTree chain ("CorvaneChain");
    chain.setProperty ("x", 1, nullptr);
    ASSERT_TRUE (ProjectFile::write (chain, foreign.getFile()).wasOk());

    EXPECT_FALSE (QvProject::readProjectTree (foreign.getFile(), tree));
    EXPECT_EQ (tree[IDs::description].toString(), "Template text");
}

//==============================================================================
#if CORVANE_HAVE_TEST_PLUGINS

namespace
{
    struct SavedShow
    {
        // Ids noted before the save, used to find the same processors after a reopen. They stay 0
        // until the whole show is built, so a zero firstId tells a caller that building stopped
        // early.
        juce::uint32 firstId = 0, secondId = 0, thirdId = 0, chainId = 0, memberId = 0;
        std::set<Wire> wires;
    };

    /** Three stand-alone test plug-ins of both formats, a gain between the device
        nodes and two MIDI plug-ins with MIDI from one to the other, each with a state
        of its own, and an odd tempo. */
    SavedShow buildShow (Rig& rig)
    {
        SavedShow show;
        rig.openVirtual (2, 2);

        auto* first = rig.dm->loadPlugin (rig.describe ("VST3", TestPluginPaths::gainVst3), 0, true, nullptr);
        auto* second = rig.dm->loadPlugin (rig.describe ("VST", TestPluginPaths::midiVst), 0, true, nullptr);
        auto* third = rig.dm->loadPlugin (rig.describe ("VST3", TestPluginPaths::midiVst3), 0, true, nullptr);

        // This function returns a value, so a fatal assertion, which returns nothing, would not
        // compile here. It records a failure and returns the show with zero ids, and the caller
        // decides whether to go on.
        if (first == nullptr || second == nullptr || third == nullptr)
        {
            ADD_FAILURE() << "test plug-ins did not load";
            return show;
        }

        // The three values differ from each other, so plug-ins that come back with their states
        // exchanged are noticed.
        first->getPlugin()->getParameters()[0]->setValueNotifyingHost (0.3f);
        second->getPlugin()->getParameters()[0]->setValueNotifyingHost (0.75f);
        third->getPlugin()->getParameters()[0]->setValueNotifyingHost (0.25f);
        third->setName ("Third", false);

        auto& router = rig.router();

        // Clears whatever is connected so far, so that the wires added below are the whole routing
        // of these three plug-ins and the saved set is known.
        for (auto* p : { first, second, third })
        {
            router.disconnectAllInputs (p);
            router.disconnectAllOutputs (p);
        }

        router.disconnectDeviceOutputs();

        // The first two wires cross over, channel 0 to 1 and 1 to 0. A loader that restored the
        // plug-ins but patched them straight through would give a different set of wires.
        EXPECT_TRUE (router.setConnection (1, first->getId(), 0, 1, false));
        EXPECT_TRUE (router.setConnection (1, first->getId(), 1, 0, false));
        EXPECT_TRUE (router.setConnection (first->getId(), second->getId(), 0, 0, false));
        EXPECT_TRUE (router.setConnection (second->getId(), 2, 1, 1, false));
        EXPECT_TRUE (router.connectMidi (second->getId(), third->getId(), false, false));

        // A chain with a plug-in of each format in it, patched to the device as new
        // chains are.
        auto* chain = rig.core().getChainManager().createChain ("Strings");

        if (chain == nullptr)
        {
            ADD_FAILURE() << "no chain";
            return show;
        }

        auto* member = rig.loadIntoChain (rig.describe ("VST3", TestPluginPaths::gainVst3), *chain);
        auto* secondMember = rig.loadIntoChain (rig.describe ("VST", TestPluginPaths::gainVst), *chain);

        if (member == nullptr || secondMember == nullptr)
        {
            ADD_FAILURE() << "chain members did not load";
            return show;
        }

        member->getPlugin()->getParameters()[0]->setValueNotifyingHost (0.6f);
        secondMember->getPlugin()->getParameters()[0]->setValueNotifyingHost (0.9f);

        rig.core().getGraphProcessor().setTempoAndTimeSignature (133.0, 7, 8);

        // Noted last, after the chain has been patched, so that the set of wires covers the
        // chain's connections as well.
        show.chainId = chain->getId();
        show.memberId = member->getId();
        show.firstId = first->getId();
        show.secondId = second->getId();
        show.thirdId = third->getId();
        show.wires = rig.allWires();
        return show;
    }

    float firstParameter (PluginContainer* p)
    {
        // A normalised parameter lies between 0 and 1, so -1 stands for a missing plug-in: the
        // comparison then fails with a readable number where a null pointer would crash.
        return p != nullptr ? p->getPlugin()->getParameters()[0]->getValue() : -1.0f;
    }

    /** Where two trees first differ, ignoring the times at which states were
        captured (time and id of each capture), and "pluginName": a restored plug-in takes its stored display name
        as a name of its own (the settings container's restore), which a save then
        writes; empty when they match. */
    juce::String firstDifference (const juce::ValueTree& a, const juce::ValueTree& b, const juce::String& path)
    {
        // Compares type, properties and child count, then goes into the children in order, so the
        // first mismatch met on the way down is reported. The path grows as it descends: for a
        // Beta holding a Gamma and an empty starting path it reads "/Beta", then "/Beta[0]/Gamma".
        auto here = path + "/" + a.getType().toString();

        if (a.getType() != b.getType())
            return here + " type " + b.getType().toString();

        auto props = [] (const juce::ValueTree& t)
        {
            juce::NamedValueSet set;
            // Both exceptions depend on the parent, so the nodes must still be attached to their
            // tree when compared. A capture directly under a plug-in may have a new id, while one
            // inside a global snapshot may not. In the same way stored global snapshots must keep
            // their id and time, and just the current state is let off.
            const bool isCapture = t.hasType (IDs::PluginSnapshot) && t.getParent().hasType (IDs::Plugin);
            // The current state is a new snapshot at every save.
            const bool isCurrentState = t.hasType (IDs::GlobalSnapshot) && ! t.getParent().hasType (IDs::GlobalSnapshots);

            for (int i = 0; i < t.getNumProperties(); ++i)
                if (t.getPropertyName (i) != IDs::updateTime && t.getPropertyName (i) != IDs::pluginName
                     && ! (isCapture && t.getPropertyName (i) == IDs::uId)
                     && ! (isCurrentState && (t.getPropertyName (i) == IDs::GSid || t.getPropertyName (i) == IDs::GSupdateTime)))
                    set.set (t.getPropertyName (i), t[t.getPropertyName (i)]);

            return set;
        };

        // The sets are compared by name and value, so a different order of properties is not
        // reported here. Tests that care about order compare bytes.
        if (props (a) != props (b))
        {
            juce::String text;

            // The text lists the properties by position and includes those the comparison ignores,
            // so a pair that differs in the message is not necessarily the one that caused it.
            for (int i = 0; i < juce::jmax (a.getNumProperties(), b.getNumProperties()); ++i)
                text << " " << a.getPropertyName (i).toString() << "=" << a[a.getPropertyName (i)].toString()
                     << "/" << b.getPropertyName (i).toString() << "=" << b[b.getPropertyName (i)].toString();

            return here + " properties" + text;
        }

        if (a.getNumChildren() != b.getNumChildren())
            return here + " children " + juce::String (a.getNumChildren()) + " vs " + juce::String (b.getNumChildren());

        for (int i = 0; i < a.getNumChildren(); ++i)
        {
            auto d = firstDifference (a.getChild (i), b.getChild (i), here + "[" + juce::String (i) + "]");

            if (d.isNotEmpty())
                return d;
        }

        return {};
    }

    // Records a bad read without stopping, since it has to return a tree. The caller's own checks
    // on the result then fail as well.
    juce::ValueTree readTree (const juce::File& file)
    {
        auto read = ProjectFile::read (file);
        EXPECT_EQ (read.status, ProjectFile::ReadStatus::ok);
        return read.tree;
    }

    /** A project element that nothing here owns yet, as a fuller program writes it. */
    juce::ValueTree nodePositions()
    {
        // Gives the same three nodes at each call, x at 0, 10.5 and 21 and y at 20, 21 and 22. One
        // call goes into a file and a later one serves as the expected value after a load and a
        // save.
        juce::ValueTree wireView (IDs::WireView), nodes ("Nodes");

        for (int i = 0; i < 3; ++i)
        {
            juce::ValueTree node (IDs::WireViewNode);
            node.setProperty ("NodeId", (juce::int64) (i + 1), nullptr);
            node.setProperty ("x", 10.5 * i, nullptr);
            node.setProperty ("y", 20.0 + i, nullptr);
            nodes.appendChild (node, nullptr);
        }

        wireView.appendChild (nodes, nullptr);
        return wireView;
    }
}

// Adds nothing to its base and gives these tests a suite name of their own. The folder they write
// to comes from the base fixture.
class ProjectFileRoundTrip : public ProjectTest {};

TEST_F (ProjectFileRoundTrip, WritesEveryElementInItsOrder)
{
    Rig rig;
    buildShow (rig);

    auto file = folder.getChildFile ("Show.rack2");
    ASSERT_TRUE (ProjectWaits::saveNow (rig.project(), file, true, false).wasOk());

    auto root = readTree (file);
    const juce::Identifier order[] = { IDs::AudioMidiHardware, IDs::projectSettings, IDs::Plugins, IDs::Chains,
                                       IDs::WindowManager, IDs::Workspaces, IDs::TempoAndSync, IDs::GlobalSnapshots,
                                       IDs::GlobalSnapshot, IDs::CueLists, IDs::HardwareControllers, IDs::WireView };

    // The count is asserted before the loop, so the loop cannot run past the end of the list of
    // types, and an element missing at the end is caught too.
    ASSERT_EQ (root.getNumChildren(), (int) std::size (order));

    for (int i = 0; i < root.getNumChildren(); ++i)
        EXPECT_EQ (root.getChild (i).getType(), order[i]) << i;

    // The chain's members are saved with their chain only.
    EXPECT_EQ (root.getChildWithName (IDs::Plugins).getNumChildren(), 3);
    ASSERT_EQ (root.getChildWithName (IDs::Chains).getNumChildren(), 1);
    EXPECT_EQ (root.getChildWithName (IDs::Chains).getChild (0).getChildWithName (IDs::ChainPlugins).getNumChildren(), 2);
    EXPECT_EQ ((int) root.getChildWithName (IDs::projectSettings)["BufferSize"], 512);
    EXPECT_EQ ((int) root.getChildWithName (IDs::projectSettings)["AutoSaveCounter"], 1);
    EXPECT_TRUE (root.getChildWithName (IDs::GlobalSnapshot).getChildWithName (IDs::AudioPatch).isValid());
    EXPECT_FALSE (ProjectWaits::changedNow (rig.project()));
    EXPECT_EQ (rig.project().getRecentProjectFile (0), file);
}

TEST_F (ProjectFileRoundTrip, AReopenedProjectHasTheSamePluginsStatesRoutingAndTempo)
{
    Rig rig;
    auto show = buildShow (rig);
    ASSERT_NE (show.firstId, 0u);

    auto first = folder.getChildFile ("First.rack2");
    ASSERT_TRUE (ProjectWaits::saveNow (rig.project(), first, true, false).wasOk());

    // The same file again, now with node positions from a fuller program in it.
    auto tree = readTree (first);
    // The element being replaced is the last child of the root, so appending the new one puts it
    // back in the same place. The comparison by index further down depends on that.
    tree.removeChild (tree.getChildWithName (IDs::WireView), nullptr);
    tree.appendChild (nodePositions(), nullptr);
    ASSERT_TRUE (ProjectFile::write (tree, first).wasOk());

    ProjectWaits::closeCommandNow (rig.project());
    // Shows that closing really cleared the plug-ins and the tempo. Without this, values left over
    // from the built show could pass for values read from the file.
    ASSERT_EQ (rig.plugins().getNumPlugins(), 0);
    ASSERT_NE (rig.core().getGraphProcessor().getTempo(), 133.0);

    ProjectWaits::openNow (rig.project(), first);
    EXPECT_TRUE (rig.prompts.warnings.isEmpty()) << rig.prompts.warnings.joinIntoString ("\n");
    EXPECT_EQ (rig.project().getProjectFile(), first);
    EXPECT_EQ (rig.project().getProjectName(), "First");
    EXPECT_FALSE (ProjectWaits::changedNow (rig.project()));
    EXPECT_FALSE (rig.router().isSuspended());

    // Three stand-alone plug-ins and two in the chain: the manager counts the chain's members too,
    // although the file keeps them under their chain.
    ASSERT_EQ (rig.plugins().getNumPlugins(), 5);
    ASSERT_EQ (rig.core().getChainManager().getNumChains(), 1);
    auto* chain = rig.core().getChainManager().getChain (0);
    EXPECT_EQ (chain->getId(), show.chainId);
    EXPECT_EQ (chain->getName(), "Strings");
    ASSERT_EQ (chain->getNumProcessors(), 2);
    EXPECT_EQ (chain->getProcessor (0)->getId(), show.memberId);
    EXPECT_NEAR (firstParameter (dynamic_cast<PluginContainer*> (chain->getProcessor (0))), 0.6f, 1.0e-4f);
    EXPECT_NEAR (firstParameter (dynamic_cast<PluginContainer*> (chain->getProcessor (1))), 0.9f, 1.0e-4f);

    auto* third = rig.plugins().getPluginById ((int) show.thirdId);
    EXPECT_NEAR (firstParameter (rig.plugins().getPluginById ((int) show.firstId)), 0.3f, 1.0e-4f);
    EXPECT_NEAR (firstParameter (rig.plugins().getPluginById ((int) show.secondId)), 0.75f, 1.0e-4f);
    EXPECT_NEAR (firstParameter (third), 0.25f, 1.0e-4f);
    ASSERT_NE (third, nullptr);
    EXPECT_EQ (third->getName(), "Third");
    // The wires are compared as a set noted before the save. They name processors by id, so this
    // holds just when the load gives each plug-in and chain its old id back.
    EXPECT_EQ (rig.allWires(), show.wires);

    auto& player = rig.core().getGraphProcessor();
    EXPECT_EQ (player.getTempo(), 133.0);
    EXPECT_EQ (player.getTimeSigNumerator(), 7);
    EXPECT_EQ (player.getTimeSigDenominator(), 8);

    // Saved again, element by element the same file.
    auto second = folder.getChildFile ("Second.rack2");
    ASSERT_TRUE (ProjectWaits::saveNow (rig.project(), second, true, false).wasOk());

    auto before = readTree (first), after = readTree (second);
    ASSERT_EQ (before.getNumChildren(), after.getNumChildren());

    // Goes through the root's children one at a time, so that each element reports its own first
    // difference and one mismatch does not hide those in later elements.
    for (int i = 0; i < before.getNumChildren(); ++i)
    {
        EXPECT_EQ (firstDifference (before.getChild (i), after.getChild (i), {}), juce::String());
    }

    // The positions were put into the file by hand, so their return in the second save shows that
    // an element without an owner is carried through load and save unchanged.
    EXPECT_TRUE (after.getChildWithName (IDs::WireView).isEquivalentTo (nodePositions()));
}

TEST_F (ProjectFileRoundTrip, AnIsolatedPluginKeepsIsolateAndItsOwnRoutingAfterTheLoad)
{
    Rig rig;
    auto show = buildShow (rig);
    ASSERT_NE (show.firstId, 0u);
    // Isolated after the wires were noted. The final comparison therefore asks for the plug-in's
    // own routing as it was before, not for what isolation makes of it.
    rig.plugins().getPluginById ((int) show.secondId)->setIsolated (true, false);

    auto file = folder.getChildFile ("Isolated.rack2");
    ASSERT_TRUE (ProjectWaits::saveNow (rig.project(), file, true, false).wasOk());
    ProjectWaits::closeCommandNow (rig.project());
    ProjectWaits::openNow (rig.project(), file);

    auto* b = rig.plugins().getPluginById ((int) show.secondId);
    ASSERT_NE (b, nullptr);
    EXPECT_TRUE (b->isIsolated());
    EXPECT_FALSE (rig.plugins().getPluginById ((int) show.firstId)->isIsolated());
    EXPECT_EQ (rig.allWires(), show.wires);
}

TEST_F (ProjectFileRoundTrip, ATemplateIsNotAddedToTheRecentListAndAnyVersionLoads)
{
    Rig rig;
    auto file = folder.getChildFile ("Template.RACK2");
    ASSERT_TRUE (ProjectWaits::saveNow (rig.project(), file, false, true).wasOk());
    EXPECT_EQ (rig.project().getNumRecentProjects(), 0);
    EXPECT_TRUE ((bool) readTree (file)[IDs::isTemplate]);

    ProjectWaits::openNow (rig.project(), file);
    EXPECT_TRUE (rig.prompts.warnings.isEmpty());
    EXPECT_EQ (rig.project().getNumRecentProjects(), 0);

    auto tree = readTree (file);
    // Neither a higher file version nor a different app version may stop the load or raise a
    // warning. Clearing the template flag lets the same content enter the recent list, which it
    // did not do as a template.
    tree.setProperty (IDs::ProjectFileVersion, 7, nullptr);
    tree.setProperty (IDs::appVersion, "9.9", nullptr);
    tree.setProperty (IDs::isTemplate, false, nullptr);
    tree.setProperty (IDs::description, "Later", nullptr);
    auto later = folder.getChildFile ("Later.rack2");
    ASSERT_TRUE (ProjectFile::write (tree, later).wasOk());

    ProjectWaits::openNow (rig.project(), later);
    EXPECT_TRUE (rig.prompts.warnings.isEmpty());
    EXPECT_EQ (rig.project().getProjectFile(), later);
    EXPECT_EQ (rig.project().getDescription(), "Later");
    EXPECT_EQ (rig.project().getRecentProjectFile (0), later);
}

TEST_F (ProjectFileRoundTrip, ABufferSizeMismatchAsksAndChangesTheDeviceOnlyOnYes)
{
    for (bool answerYes : { false, true })
    {
        SCOPED_TRACE (answerYes ? "Yes" : "No");
        Rig rig;
        rig.openVirtual (2, 2, 256);
        ASSERT_EQ (rig.core().getCurrentBufferSize(), 256);

        auto file = folder.getChildFile ("Small.rack2");
        ASSERT_TRUE (ProjectWaits::saveNow (rig.project(), file, true, false).wasOk());
        ProjectWaits::closeCommandNow (rig.project());

        // The file was saved at 256 samples and the device now runs at 512. The rig's answer has
        // to be set before the open, because the question comes up while the project loads.
        rig.openVirtual (2, 2, 512);
        ASSERT_EQ (rig.core().getCurrentBufferSize(), 512);

        rig.prompts.okAnswer = answerYes;
        ProjectWaits::openNow (rig.project(), file);

        ASSERT_EQ (rig.prompts.questions.size(), 1);
        EXPECT_EQ (rig.prompts.questions[0],
                   "Audio Buffer Size Mismatch|This project was last saved with a buffer size of 256 samples, but the "
                   "system is currently running with a buffer size of 512 samples .Do you want to change the system "
                   "buffer size to match the saved project ?|Yes|No");
        EXPECT_EQ (rig.core().getCurrentBufferSize(), answerYes ? 256 : 512);
        EXPECT_TRUE (rig.prompts.warnings.isEmpty());

        // The same size again asks nothing.
        rig.prompts.questions.clear();
        ProjectWaits::closeCommandNow (rig.project());
        ProjectWaits::openNow (rig.project(), file);
        // After Yes the device runs at 256 like the file, so opening again finds no mismatch.
        // After No it still runs at 512, so the same question comes once more. The list was
        // cleared first, as the rig adds to it.
        EXPECT_EQ (rig.prompts.questions.size(), answerYes ? 0 : 1);
    }
}

TEST_F (ProjectFileRoundTrip, DamagedOrForeignFilesSayCantLoadAndLeaveAnEmptyRunningProject)
{
    juce::MemoryBlock good;

    {
        Rig rig;
        buildShow (rig);
        auto file = folder.getChildFile ("Good.rack2");
        ASSERT_TRUE (ProjectWaits::saveNow (rig.project(), file, true, false).wasOk());
        // Just the bytes leave this block. Its rig is gone before the cases start, so none of them
        // can see this show's plug-ins.
        good = bytesOf (file);
    }

    ASSERT_GT (good.getSize(), 1000u);

    // Copies the first n bytes of the good file. The size check above keeps the fixed lengths used
    // below inside the block, as they are far under 1000.
    auto prefix = [&good] (size_t n) { return juce::MemoryBlock (good.getData(), n); };

    auto chainFile = [] { juce::ValueTree chain ("CorvaneChain"); chain.setProperty ("ChainViewOrder", 0, nullptr);
                          return chain.toXmlString(); };

    // A complete stream with a version property but a foreign root type: it passes as a tree and
    // has to be refused for what it is.
    auto streamWithRoot = [] (const char* type)
    {
        juce::ValueTree t (type);
        t.setProperty (IDs::ProjectFileVersion, 1, nullptr);
        return streamOf (t);
    };

    struct Case { const char* name; juce::MemoryBlock bytes; };
    // Five bytes end inside the 18 characters of the root name, and thirty end after it. The chain
    // file is XML text and not a stream. Content of whatever kind that can be read but is no
    // project must give the same message, unlike the unreadable file at the end of this test.
    const Case cases[] =
    {
        { "empty",                 {} },
        { "one zero",              juce::MemoryBlock (1, true) },
        { "zeroes",                juce::MemoryBlock (4096, true) },
        { "truncated in the root name", prefix (5) },
        { "truncated after the root",   prefix (30) },
        { "truncated early",       prefix (good.getSize() / 10) },
        { "truncated in half",     prefix (good.getSize() / 2) },
        { "truncated near the end", prefix (good.getSize() - 1) },
        { "a chain file",          juce::MemoryBlock (chainFile().toRawUTF8(), chainFile().getNumBytesAsUTF8()) },
        { "a snapshot stream",     streamWithRoot ("PluginSnapshot") },
        { "text",                  juce::MemoryBlock ("hello project", 13) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new rig for each case starts with an empty list of warnings, which is what makes the
        // count of exactly one meaningful.
        Rig rig;
        rig.openVirtual (2, 2);

        auto file = writeBytes (folder.getChildFile ("Damaged.rack2"), c.bytes.getData(), c.bytes.getSize());
        ProjectWaits::openNow (rig.project(), file);

        ASSERT_EQ (rig.prompts.warnings.size(), 1);
        EXPECT_EQ (rig.prompts.warnings[0], "Can't load project|The file Damaged can not be loaded. Not a valid project file");
        EXPECT_EQ (rig.plugins().getNumPlugins(), 0);
        EXPECT_EQ (rig.project().getProjectName(), "No Project");
        EXPECT_EQ (rig.project().getProjectFile(), juce::File());
        EXPECT_NE (rig.project().getRecentProjectFile (0), file);
        EXPECT_FALSE (ProjectWaits::changedNow (rig.project()));
        // A load suspends audio while it rebuilds, so a refused file must also reach the step that
        // resumes it. Otherwise the program would stay silent after a bad file.
        EXPECT_FALSE (rig.router().isSuspended());
    }

    // Opens as a file, but cannot be read.
    Rig rig;
    // On Linux this opens for the process itself, but reading from its start fails because no
    // memory is mapped at address zero. The warning has to speak of access here and not of an
    // invalid project.
    ProjectWaits::openNow (rig.project(), juce::File ("/proc/self/mem"));
    ASSERT_EQ (rig.prompts.warnings.size(), 1);
    EXPECT_EQ (rig.prompts.warnings[0], "Can't load project|The project mem can not be loaded. The file could not be accessed");
    EXPECT_EQ (rig.project().getProjectFile(), juce::File());
    EXPECT_FALSE (rig.router().isSuspended());
}

TEST_F (ProjectFileRoundTrip, SavingOverAProjectOnAFullDiskKeepsTheOldFileAndTheChangesAndSaysSo)
{
    Rig rig;
    buildShow (rig);
    auto file = folder.getChildFile ("Full.rack2");
    ASSERT_TRUE (rig.saveAs (file));
    const auto before = bytesOf (file);
    // The file needs more than twice the 8192 bytes allowed below, so the save is sure to run out
    // of room.
    ASSERT_GT (before.getSize(), 16384u);

    auto logFile = folder.getChildFile ("debuglog.txt");
    DebugLog log (logFile);
    DebugLog::setProgramLogger (&log);
    // Marks an edit before the failing save, so that the check on the changed state afterwards can
    // tell whether the failure kept it.
    rig.project().setChanged();

    {
        ScopedFileSizeLimit fullDisk (8192);
        EXPECT_FALSE (ProjectWaits::saveProjectNow (rig.project()));
    }

    // Read before the second save, which succeeds and logs "Saved project". Read later, the log
    // would hold both outcomes and the check that the words are absent would fail.
    const auto failedLog = logFile.loadFileAsString();
    EXPECT_EQ (bytesOf (file), before);
    EXPECT_TRUE (ProjectWaits::changedNow (rig.project()));
    ASSERT_EQ (rig.prompts.warnings.size(), 1);
    EXPECT_TRUE (rig.prompts.warnings[0].startsWith ("Can't save project|"));
    EXPECT_TRUE (failedLog.contains ("doSaveProject"));
    EXPECT_FALSE (failedLog.contains ("Saved project"));
    // The two files are the project and the log.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 2);   // no temporary file left

    EXPECT_TRUE (ProjectWaits::saveProjectNow (rig.project()));
    EXPECT_FALSE (ProjectWaits::changedNow (rig.project()));
    EXPECT_TRUE (logFile.loadFileAsString().contains ("Saved project"));
    // The logger was registered as a pointer to a local object, so it is taken out again before
    // that object goes at the end of the test.
    DebugLog::setProgramLogger (nullptr);
}

TEST_F (ProjectFileRoundTrip, LoadingPausesFirstAndSuspendsAudioForTheWholeRebuild)
{
    Rig rig;
    buildShow (rig);
    auto file = folder.getChildFile ("Plain.rack2");
    ASSERT_TRUE (rig.saveAs (file));
    ProjectWaits::closeCommandNow (rig.project());

    // Every plug-in of the file, stand-alone or in the chain, arrives while audio is off.
    // Nothing is dispatched inside the close and the load: a message posted as the old
    // show goes comes after the load.
    struct AudioStateAtLoad : ProcessorAddRemoveListener
    {
        explicit AudioStateAtLoad (Router& r) : router (r) {}
        void processorAdded (PluginContainer*) override               { suspended.add (router.isSuspended()); }
        void processorAboutToBeRemoved (PluginContainer*) override
        {
            // The exchange lets the first removal through and no later one, so a single message is
            // posted. The lambda holds its own reference to the flag, so it has a valid place to
            // write even if the watcher is gone when the message arrives.
            if (! std::exchange (posted, true))
                juce::MessageManager::callAsync ([d = delivered] { *d = true; });
        }
        void processorAddedByUser (PluginContainer*) override         {}
        Router& router;
        juce::Array<bool> suspended;
        bool posted = false;
        std::shared_ptr<bool> delivered = std::make_shared<bool> (false);
    } watcher (rig.router());

    // Opened once before the watcher listens. The second open then has an old show to remove,
    // which posts the message, and a new one to load, which fills the list of audio states.
    ASSERT_TRUE (ProjectWaits::openNow (rig.project(), file));
    rig.dm->addProcessorAddRemoveListener (&watcher);
    // Stays empty until the callback runs, and then keeps whether the posted message had arrived
    // by that moment. The copy is needed because the flag itself turns true later.
    std::optional<bool> deliveredWhenOpened;
    rig.project().openProject (file, [&] (bool) { deliveredWhenOpened = *watcher.delivered; });
    ProjectWaits::pumpUntil ([&] { return deliveredWhenOpened.has_value(); });
    rig.dm->removeProcessorAddRemoveListener (&watcher);
    EXPECT_TRUE (watcher.posted);
    // Two things at once: the callback has run, and the message posted while the old show was
    // going had not been dispatched before the load finished.
    EXPECT_EQ (deliveredWhenOpened, std::optional<bool> (false));
    // One entry for each plug-in added, the three stand-alone and the two in the chain, with audio
    // suspended at each of them.
    EXPECT_EQ (watcher.suspended, juce::Array<bool> ({ true, true, true, true, true }));
    EXPECT_FALSE (rig.router().isSuspended());
    // The message does arrive in the end, so the false noted above means that it was held back and
    // not lost.
    EXPECT_TRUE (*watcher.delivered);
}

#endif

TEST (ProjectFile, WhatTheUserLooksAtAndWhatTheShowsRunLearnsAreNoEditButWhatTheyProgramIs)
{
    auto root = ProjectFile::createRoot ("", false);
    // Three elements share the tempo type but hang in different places: under the root, under the
    // current state and under a stored snapshot. The verdict has to come from the position as well
    // as from type and property.
    juce::ValueTree tempo (IDs::TempoAndSync), current (IDs::GlobalSnapshot), currentTempo (IDs::TempoAndSync);
    juce::ValueTree stored (IDs::GlobalSnapshots), storedSnapshot (IDs::GlobalSnapshot), storedTempo (IDs::TempoAndSync);
    juce::ValueTree windows ("CueListWindows"), entry ("CueListWorkspaceEntry"), windowState (IDs::CueListWindowState);
    juce::ValueTree cue (IDs::QVCue);
    root.appendChild (tempo, nullptr);
    root.appendChild (current, nullptr);
    current.appendChild (currentTempo, nullptr);
    root.appendChild (stored, nullptr);
    stored.appendChild (storedSnapshot, nullptr);
    storedSnapshot.appendChild (storedTempo, nullptr);
    current.appendChild (windows, nullptr);
    windows.appendChild (entry, nullptr);
    entry.appendChild (windowState, nullptr);
    root.appendChild (cue, nullptr);

    // The element is a handle to a node still attached to the root built above, so isNoEdit() can
    // look up through its parents.
    struct Case { const char* what; juce::ValueTree element; juce::Identifier property; bool isNoEdit; };

    // Playing shows the rule best: it is no edit at the root and in the current state, but it is
    // one in a stored snapshot, whose content the user has programmed. Tempo counts as an edit in
    // both places tried here, so the exemption is for the property and not for the whole element.
    for (const auto& c : { Case { "rows opened, scrolled, selected", windowState, IDs::CueListOpennessState, true },
                           Case { "the window's place", windowState, "WindowState", false },
                           Case { "the list the live view shows", windows, IDs::SelectedLiveListId, true },
                           Case { "a sound's length read from its file", cue, IDs::AudioFileDuration, true },
                           Case { "the sound file", cue, IDs::AudioFileName, false },
                           Case { "the transport running", tempo, IDs::Playing, true },
                           Case { "the transport running, in the current state", currentTempo, IDs::Playing, true },
                           Case { "a stored snapshot's transport", storedTempo, IDs::Playing, false },
                           Case { "the tempo", tempo, IDs::Tempo, false },
                           Case { "the current state's tempo", currentTempo, IDs::Tempo, false } })
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (ProjectFile::isNoEdit (c.element, c.property), c.isNoEdit);
    }
}

#if CORVANE_HAVE_TEST_PLUGINS
TEST (ProjectFile, AMetersValueIsNoEditWhereverAPluginsParametersAreKeptButItsControlsAre)
{
    // VST2 has no read-only mark: there a meter is a parameter like any other.
    struct Case { TestPluginFormats::Format format; const char* path; bool marksOutputs; };

    for (const auto& c : { Case { TestPluginFormats::vst3, TestPluginPaths::stateVst3, true },
                           Case { TestPluginFormats::vst2, TestPluginPaths::stateVst, false } })
    {
        SCOPED_TRACE (c.path);
        auto instance = TestPluginFormats::loadInstance (c.format.name, c.path, 48000.0, 256);
        ASSERT_NE (instance, nullptr);
        PluginContainer plugin (std::move (instance), nullptr);
        const auto typeId = plugin.getPluginIdentifierString();

        // A plug-in's own element, a snapshot of a global snapshot: the same parameters list.
        juce::ValueTree snapshot (IDs::PluginSnapshot);
        // The parameters list itself has no plug-in type. The type written on its parent is what
        // ties a name such as "P3" to a parameter of this plug-in.
        snapshot.setProperty (IDs::pluginTypeId, typeId, nullptr);
        juce::ValueTree parameters (IDs::parameters);
        snapshot.appendChild (parameters, nullptr);

        for (int i = 0; i < 6; ++i)
            parameters.setProperty ("P" + juce::String (i), 0.5, nullptr);

        const auto meter = juce::Identifier ("P" + juce::String (TestPluginPaths::stateMeterParameter));
        const auto instanceNumber = juce::Identifier ("P" + juce::String (TestPluginPaths::stateInstanceParameter));
        const auto level = juce::Identifier ("P" + juce::String (TestPluginPaths::stateLevelParameter));
        const auto hidden = juce::Identifier ("P" + juce::String (TestPluginPaths::stateHiddenParameter));

        // The expected value follows the format: true for VST3, where the plug-in can mark a
        // parameter as read-only, and false for VST2, where the same parameter counts as an edit.
        EXPECT_EQ (ProjectFile::isNoEdit (parameters, meter), c.marksOutputs);
        EXPECT_EQ (ProjectFile::isNoEdit (parameters, instanceNumber), c.marksOutputs);
        EXPECT_FALSE (ProjectFile::isNoEdit (parameters, level));
        EXPECT_FALSE (ProjectFile::isNoEdit (parameters, hidden)) << "writable, though not automatable";
        EXPECT_FALSE (ProjectFile::isNoEdit (parameters, "name"));
        EXPECT_FALSE (ProjectFile::isNoEdit (snapshot, IDs::chunkData));

        // Another type's parameters of the same numbers are edits.
        snapshot.setProperty (IDs::pluginTypeId, typeId + "-other", nullptr);
        // The same name and value under another type id must not inherit the exemption, since the
        // number may belong to a control in that plug-in.
        EXPECT_FALSE (ProjectFile::isNoEdit (parameters, meter));

        // And a meter's moves leave the tree's digest as it was; a control's do not.
        snapshot.setProperty (IDs::pluginTypeId, typeId, nullptr);
        // Taken after the type id is put back, because the digest includes the type and depends on
        // it to know which parameters to leave out.
        const auto before = ProjectFile::digestOf (snapshot);
        parameters.setProperty (meter, 0.9, nullptr);
        EXPECT_EQ (ProjectFile::digestOf (snapshot) == before, c.marksOutputs);
        parameters.setProperty (level, 0.9, nullptr);
        // For VST3 the meter has left the digest alone, so the level is what moves it here. For
        // VST2 the meter's change has already moved it, and the result is the same.
        EXPECT_FALSE (ProjectFile::digestOf (snapshot) == before);
    }
}
#endif

#if CORVANE_HAVE_TEST_PLUGINS
//==============================================================================
namespace
{
    /** Plug-ins "Corvane Test State" of stateKb each, every one with a level of its own,
        and two stored global snapshots: each state is in the file four times. */
    std::vector<PluginContainer*> buildStatefulShow (Rig& rig, int numPlugins, int stateKb)
    {
        std::vector<PluginContainer*> made;
        const auto type = rig.describe ("VST3", TestPluginPaths::stateVst3);

        for (int i = 0; i < numPlugins; ++i)
        {
            auto* p = rig.dm->loadPlugin (type, 0, true, nullptr);

            // An empty result means that a plug-in did not load. The caller asserts the number it
            // asked for and so stops there.
            if (p == nullptr)
                return {};

            auto& parameters = p->getPlugin()->getParameters();
            // Parameters take values from 0 to 1, so the wanted size is given as a fraction of the
            // largest one. A stateKb above stateMaxKb would leave that range.
            parameters[TestPluginPaths::stateKbParameter]->setValueNotifyingHost ((float) stateKb / (float) TestPluginPaths::stateMaxKb);
            // Spreads the levels evenly, with eight plug-ins 0, 0.125, 0.25 and on to 0.875, so no
            // two states are alike and an exchange between plug-ins shows.
            parameters[TestPluginPaths::stateLevelParameter]->setValueNotifyingHost ((float) i / (float) numPlugins);
            made.push_back (p);
        }

        if (rig.dm->getGlobalSnapshotList() == nullptr)
            rig.dm->createGlobalSnapshotList (nullptr);

        // Taken after size and level are set, so that the stored snapshots hold the full states
        // and add their share to the size of the file.
        rig.dm->getGlobalSnapshotList()->createSnapshot ("One");
        rig.dm->getGlobalSnapshotList()->createSnapshot ("Two");
        return made;
    }

    std::map<juce::uint32, juce::MemoryBlock> statesOf (PluginManager& plugins)
    {
        std::map<juce::uint32, juce::MemoryBlock> states;

        // The index operator makes an empty block for a new id and getStateInformation() fills it
        // in place. Keying by id makes two results comparable even if the plug-ins come back in
        // another order.
        for (int i = 0; i < plugins.getNumPlugins(); ++i)
            plugins.getPlugin (i)->getPlugin()->getStateInformation (states[plugins.getPlugin (i)->getId()]);

        return states;
    }
}

// The writer and the reader take a limit: a small show reaches one given to them. The
// bench saves and opens the full-size show (200 plug-ins of 1 MB with two stored snapshots)
// under the program's own.
TEST_F (ProjectFileRoundTrip, AShowAtTheLimitSavesAndOpensEqualToWhatWasSavedAndOnePastItIsRefusedAtTheSave)
{
    Rig rig;
    const auto made = buildStatefulShow (rig, 8, 256);
    ASSERT_EQ (made.size(), 8u);

    const auto file = folder.getChildFile ("Show.rack2");
    ASSERT_TRUE (rig.saveAs (file));
    const auto size = file.getSize();
    // Eight states of 256 KiB, four times each, come to 8388608 bytes. A smaller file would mean
    // that some of the states were not saved in full.
    ASSERT_GT (size, 8 * 256 * 1024 * 4);
    const auto saved = bytesOf (file);
    const auto states = statesOf (*rig.dm->getPluginManager());
    const auto tree = ProjectFile::read (file).tree;
    ASSERT_TRUE (tree.isValid());

    // One byte less than the show: refused before anything is written, named, the file kept.
    {
        // The limit is passed in, so a show of a few megabytes can test the refusal. The sizes in
        // the message are the encoded size and the limit, one byte apart.
        const auto result = ProjectFile::write (tree, file, size - 1);
        EXPECT_TRUE (result.failed());
        EXPECT_EQ (result.getErrorMessage(), ProjectFile::tooBigMessage (size, size - 1));
        EXPECT_TRUE (result.getErrorMessage().contains (juce::String ((double) size / (1024.0 * 1024.0), 1) + " MB"));
        EXPECT_EQ (bytesOf (file), saved);

        // What the writer refuses, the reader would: the file as it stands is past it.
        EXPECT_EQ (ProjectFile::read (file, size - 1).status, ProjectFile::ReadStatus::notAProject);
    }

    // Exactly at the limit: written and read again, equal to what was saved.
    EXPECT_TRUE (ProjectFile::write (tree, file, size).wasOk());
    EXPECT_EQ (bytesOf (file), saved);
    // The limit is inclusive on both sides: a file of exactly that many bytes is written and read,
    // and one byte less refuses it.
    ASSERT_EQ (ProjectFile::read (file, size).status, ProjectFile::ReadStatus::ok);

    rig.project().doCloseProject();
    ASSERT_TRUE (rig.project().loadProject (file));
    // loadProject() returns before the show is complete, so messages are pumped until loading
    // ends. Comparing sooner could find plug-ins missing.
    ASSERT_TRUE (pumpUntil ([&] { return ! rig.project().isLoading(); }));

    // Compares ids and state bytes together, so a plug-in that returned with a new id or with
    // another one's state would fail here.
    EXPECT_EQ (statesOf (*rig.dm->getPluginManager()), states);
    ASSERT_NE (rig.dm->getGlobalSnapshotList(), nullptr);
    EXPECT_EQ (rig.dm->getGlobalSnapshotList()->getNumSnapshots(), 2);
    EXPECT_FALSE (ProjectWaits::changedNow (rig.project()));
}
#endif
