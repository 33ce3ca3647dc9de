/*
 * Feeds damaged, oversized and hostile input to the checks that stand between stored data and the
 * framework's parsers, and confirms that sound input still gets through. It starts with raw bytes
 * and XML text, goes on to settings files, plug-in states, snapshot streams and special files, and
 * ends with single numbers read from a tree. Tests that touch the disk create a ScopedConfigHome
 * first and work below it. Damaged settings files are reported through a list that
 * takeDamagedFiles empties, so tests that count its entries drain it before they begin.
 */
#include <gtest/gtest.h>

#include "common/ScopedConfigHome.h"
#include "common/TestWait.h"
#include "engine/AudioCore.h"
#include "engine/ChainSettingsContainer.h"
#include "engine/Identifiers.h"
#include "engine/InputChecks.h"
#include "engine/PluginContainerBase.h"
#include "engine/PluginSnapshot.h"
#include "engine/SettingsFolder.h"

#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
    // Takes the length from the string, so a zero byte inside the text doesn't end the block
    // early.
    juce::MemoryBlock bytesOf (const std::string& s)      { return { s.data(), s.size() }; }

    // Opens elements and never closes them: nested (2) gives <a><a>. The result is therefore both
    // deep and incomplete.
    std::string nested (int levels)
    {
        std::string text;

        for (int i = 0; i < levels; ++i)
            text += "<a>";

        return text;
    }

    // Returns void because a fatal gtest assertion needs that.
    void writeBytes (const juce::File& f, const std::string& s)
    {
        f.deleteFile();
        // A failure here leaves this helper but not the calling test, which goes on to its own
        // checks with the file unwritten.
        ASSERT_TRUE (f.replaceWithData (s.data(), s.size()));
    }
}

// Runs the byte check over valid text and over several ways a sequence can be broken: cut short,
// overlong, out of range, or with a continuation byte standing alone.
TEST (InputChecks, TellsValidUtf8FromDamagedBytes)
{
    struct Case { std::string bytes; bool valid; };
    // The row with the zero byte passes its length of 3 explicitly. Built from the literal alone,
    // the string would end at the zero and hold just "a", which is valid text.
    const Case cases[] = {
        { "plain ascii <a/>", true },
        { "\xc3\xa4\xe2\x82\xac\xf0\x9f\x8e\xb9", true },         // ä € a four-byte emoji
        { "\xc3", false },                                        // cut after the lead byte
        { "\xe2\x82", false },
        { "\xc0\xaf", false },                                    // overlong '/'
        { "\xe0\x80\xaf", false },
        { "\xed\xa0\x80", false },                                // a surrogate
        { "\xf4\x90\x80\x80", false },                            // above U+10FFFF
        { "\xff\xfe<a/>", false },
        { std::string ("a\0b", 3), false },                       // a NUL byte
        { "\x80", false },
    };

    for (auto& c : cases)
    {
        // Shows the bytes in hex, because a damaged sequence can't be printed as text in the
        // failure message.
        SCOPED_TRACE (juce::String::toHexString (c.bytes.data(), (int) c.bytes.size()));
        EXPECT_EQ (InputChecks::isValidUtf8 (c.bytes.data(), c.bytes.size()), c.valid);
    }
}

// Checks the encoding and size rules of parseXml, then the same rules when the text comes from a
// file through parseXmlFile.
TEST (InputChecks, RefusesXmlThatIsNotUtf8OrTooLarge)
{
    const std::string good = "<ROOT a=\"\xc3\xa4\"><CHILD/></ROOT>";
    auto xml = InputChecks::parseXml (good.data(), good.size());
    ASSERT_NE (xml, nullptr);
    // A non-null result alone wouldn't show that the two bytes were read as one character, so the
    // attribute is compared as well.
    EXPECT_EQ (xml->getStringAttribute ("a"), juce::String (juce::CharPointer_UTF8 ("\xc3\xa4")));

    // A UTF-8 byte order mark in front of the root must not count as damage.
    const std::string withBom = "\xef\xbb\xbf" + good;
    EXPECT_NE (InputChecks::parseXml (withBom.data(), withBom.size()), nullptr);

    // The damage sits in an attribute, after the opening tag, and at the very end of a text that
    // was cut off, so checking just the start of the input wouldn't be enough.
    for (const std::string& bad : { std::string ("<ROOT a=\"\xc3\"/>"), std::string ("<ROOT>\xff\xff\xff"),
                                    std::string ("<ROOT a=\"x\xe2\x82") })
        EXPECT_EQ (InputChecks::parseXml (bad.data(), bad.size()), nullptr);

    // The third argument is a size limit in bytes. The text is 28 bytes long, so a limit of 8
    // refuses it although the same text parsed above.
    EXPECT_EQ (InputChecks::parseXml (good.data(), good.size(), 8), nullptr);

    ScopedConfigHome home;
    const auto file = home.folder.getChildFile ("x.xml");
    writeBytes (file, good);
    EXPECT_NE (InputChecks::parseXmlFile (file), nullptr);
    // The limit applies to files too: the same file was accepted one line earlier without it.
    EXPECT_EQ (InputChecks::parseXmlFile (file, 8), nullptr);
    writeBytes (file, "<ROOT>\xc3");
    EXPECT_EQ (InputChecks::parseXmlFile (file), nullptr);
}

// Takes each damaged text through the whole path: write it as the settings file, open it, find
// defaults, save a new value, then find the old bytes in a second file. Opening has to succeed in
// every case, because the program must still start.
TEST (InputChecks, SetsADamagedSettingsFileAsideAndStartsOnDefaults)
{
    struct Case { const char* what; std::string text; };
    const Case cases[] = {
        { "text beside an element in a value", "<PROPERTIES><VALUE name=\"a\">x<B/>y</VALUE></PROPERTIES>" },
        { "text mixed with elements deeper in a value",
          "<PROPERTIES><VALUE name=\"AudioMidiSettings\"><AudioMidiSettings>t<AudioDeviceState>u<DEVICESETUP>v"
          "</DEVICESETUP></AudioDeviceState></AudioMidiSettings></VALUE></PROPERTIES>" },
        { "text as a value",                   "<PROPERTIES><VALUE name=\"a\">text</VALUE></PROPERTIES>" },
        { "two elements in a value",           "<PROPERTIES><VALUE name=\"a\"><B/><C/></VALUE></PROPERTIES>" },
        { "an entry without a name",           "<PROPERTIES><VALUE val=\"1\"/></PROPERTIES>" },
        { "another root",                      "<SETTINGS/>" },
        { "not UTF-8",                         "<PROPERTIES><VALUE name=\"a\" val=\"\xc3\"/></PROPERTIES>" },
        { "not XML",                           "PROPERTIES junk" },
        { "a processing instruction in an element", "<i u=\"\"><?\?>>" },
        { "a value the framework parses again on save",
          "<PROPERTIES><VALUE name=\"a\" val=\"&lt;i u=&quot;&quot;&gt;&lt;??&gt;&gt;\"/></PROPERTIES>" },
        { "a binary value it cannot size",     "<PROPERTIES><VALUE name=\"a\"><T base64:a=\"-1.\"/></VALUE></PROPERTIES>" },
        { "nested without end",                nested (29000) },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScopedConfigHome home;
        // Empties the list, so that the count of one further down belongs to this case alone.
        InputChecks::takeDamagedFiles();
        const auto file = getSettingsFile ("AudioMidiSettings.xml");
        writeBytes (file, c.text);

        {
            // The inner scope destroys the settings object before the file is opened again, so the
            // second reading comes from disk and not from this object.
            auto settings = AudioCore::openSettingsPropertiesFile ("AudioMidiSettings.xml");
            EXPECT_TRUE (settings->getAllProperties().size() == 0);
            // Several of the damaged texts store a value under "a"; none of it may show up in the
            // fresh settings.
            EXPECT_EQ (settings->getXmlValue ("a"), nullptr);
            settings->setValue ("fresh", 1);
            // Saving matters because it writes to the original path. Had the damaged file not been
            // moved away first, this would overwrite it.
            EXPECT_TRUE (settings->saveIfNeeded());
        }

        const auto damaged = InputChecks::takeDamagedFiles();
        // Fatal on purpose, since the lines below index the first entry.
        ASSERT_EQ (damaged.size(), 1);
        EXPECT_EQ (damaged[0].original, file);
        EXPECT_TRUE (damaged[0].setAsideAs.existsAsFile());
        juce::MemoryBlock kept;
        EXPECT_TRUE (damaged[0].setAsideAs.loadFileAsData (kept));
        // Compares the whole content, so the file set aside must be byte for byte what was
        // written, including bytes that aren't valid text.
        EXPECT_EQ (kept, bytesOf (c.text));
        // Checks just the start of the name and leaves its ending open.
        EXPECT_TRUE (damaged[0].setAsideAs.getFileName().startsWith ("AudioMidiSettings.xml.damaged"));

        // the fresh file is readable again, without a second warning
        auto again = AudioCore::openSettingsPropertiesFile ("AudioMidiSettings.xml");
        EXPECT_EQ (again->getIntValue ("fresh"), 1);
        // The list was drained above, so an entry here could only come from the second opening.
        EXPECT_TRUE (InputChecks::takeDamagedFiles().isEmpty());
    }
}

// Lists texts that parseXml must refuse before the framework's parser sees them, then texts that
// look similar but must still read. A stricter check could break the second half, a looser one the
// first.
TEST (InputChecks, RefusesXmlTheFrameworkParserCannotFinish)
{
    // Repeats the opening text and then the closing text: two levels of <a> and </a> give
    // <a><a></a></a>. An empty closing text leaves the elements open.
    auto deep = [] (int levels, const std::string& open, const std::string& close)
    {
        std::string text;

        for (int i = 0; i < levels; ++i)
            text += open;

        for (int i = 0; i < levels; ++i)
            text += close;

        return text;
    };

    struct Case { const char* what; std::string text; };
    // In a base64 attribute the number before the dot is the size in bytes. For 2000000000.AAAA
    // the four characters carry 24 bits, or 3 bytes, so the claimed size can't be filled. The
    // depth rows go beyond maxXmlDepth, one of them by a single level.
    const Case refused[] = {
        { "a processing instruction inside an element", "<i u=\"\"><?\?>>" },
        { "one with text after it",          "<a><?pi x?>text</a>" },
        { "one deeper down",                 "<a><b><c><?x?>t</c></b></a>" },
        { "a size below zero",               "<T base64:a=\"-1.\"/>" },
        { "a size the text cannot fill",     "<T base64:a=\"2000000000.AAAA\"/>" },
        { "a size beyond an int",            "<T base64:a=\"99999999999.\"/>" },
        { "a size that is no number",        "<T base64:a=\"1e9.AAAA\"/>" },
        { "one deeper in the tree",          "<A><B><C base64:x=\"4294967295.\"/></B></A>" },
        { "deeper than the parser's stack",  deep (29000, "<a>", "</a>") },
        { "just past the depth limit",       deep (InputChecks::maxXmlDepth + 1, "<a x=\"1\">", "</a>") },
        { "depth hidden behind quotes",      deep (40000, "<a x=\"/>\">", "") },
        { "an entity reaching past a quote", "<a x=\"&unknown\"><b/>;\"/></a>" },
        { "a document type",                 "<!DOCTYPE a [<!ENTITY e \"<b>\">]><a>&e;</a>" },
        { "a tag without a name",            "<a>< b/></a>" },
        { "an unterminated comment",         "<a><!-- </a>" },
        { "unquoted attributes",             "<a x=1/>" },
    };

    for (auto& c : refused)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (InputChecks::parseXml (c.text.data(), c.text.size()), nullptr);
        // The overload that takes a juce::String must apply the same rules as the one that takes
        // bytes.
        EXPECT_EQ (InputChecks::parseXml (juce::String::fromUTF8 (c.text.data(), (int) c.text.size())), nullptr);
    }

    // What the framework and people write still reads.
    juce::ValueTree tree ("TREE");
    // Binary properties are written as base64 attributes, the form that the refused rows abuse, so
    // this shows that a true size still passes. The empty block covers a size of zero.
    tree.setProperty ("blob", juce::var (juce::MemoryBlock ("\x01\x02\x03\x04\x05", 5)), nullptr);
    tree.setProperty ("empty", juce::var (juce::MemoryBlock()), nullptr);
    // Contains markup characters, both kinds of quotes and a line break, which have to be escaped
    // on writing and restored on reading.
    tree.setProperty ("text", "a < b & \"c\" > 'd'\r\n", nullptr);
    tree.appendChild (juce::ValueTree ("CHILD"), nullptr);
    const auto written = tree.toXmlString().toStdString();

    // The depth row uses exactly maxXmlDepth levels and reads, while one more level is refused
    // above, so the limit itself is allowed. The last row shows that text behind the closed root
    // doesn't matter.
    const Case read[] = {
        { "a tree with binary values",       written },
        { "comments and the declaration",    "<?xml version=\"1.0\"?>\n<!-- c --><a><!-- <b> --><b x='1'/>t&#13;&#x4e;&amp;</a>\n" },
        { "character data",                  "<a><![CDATA[<?x?> <b>]]>after</a>" },
        { "the depth limit",                 deep (InputChecks::maxXmlDepth, "<a>", "</a>") },
        { "anything after the root",         "<a/><?x?>junk<" },
    };

    for (auto& c : read)
    {
        SCOPED_TRACE (c.what);
        EXPECT_NE (InputChecks::parseXml (c.text.data(), c.text.size()), nullptr);
    }

    // Reading without an error isn't enough for the written tree, so it is parsed once more and
    // compared in full.
    auto xml = InputChecks::parseXml (written.data(), written.size());
    ASSERT_NE (xml, nullptr);
    const auto back = juce::ValueTree::fromXml (*xml);
    // Compares type, properties and children, so a blob that lost a byte or a changed line break
    // would fail.
    EXPECT_TRUE (back.isEquivalentTo (tree));
}

// When a settings file is saved, the framework tries to parse each value as XML, so a plain string
// value can reach the parser too. The check has to let ordinary text pass.
TEST (InputChecks, ValuesTheFrameworkParsesOnSaveAreChecked)
{
    struct Case { juce::String text; bool safe; };
    // Safe doesn't mean that the text is XML: "a<b" and a path with > in it are allowed although
    // neither parses. The last row is refused for the processing instruction inside its element.
    const Case cases[] = {
        { "plain text", true },
        { "a<b", true },
        { "/home/me/a>b", true },
        { "<DEVICESETUP type=\"JACK\"/>", true },
        { "<i u=\"\"><?\?>>", false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (InputChecks::isSafeForXmlParser (c.text), c.safe);
    }
}

// The counterpart to the damaged files: what the program saves itself must pass the check, keep
// its values and cause no warning.
TEST (InputChecks, KeepsASoundSettingsFile)
{
    ScopedConfigHome home;
    InputChecks::takeDamagedFiles();

    {
        auto settings = AudioCore::openSettingsPropertiesFile ("AudioMidiSettings.xml");
        // Stores an element inside a value, the structure that several damaged files get wrong, so
        // the check must tell one proper element from a malformed one.
        juce::XmlElement element ("DEVICESETUP");
        element.setAttribute ("deviceType", "JACK");
        settings->setValue ("xml", &element);
        settings->setValue ("number", 42);
        settings->saveIfNeeded();
    }

    // Asks the check directly before reopening, so a refusal shows up here and not just as missing
    // values below.
    EXPECT_TRUE (InputChecks::checkSettingsFile (getSettingsFile ("AudioMidiSettings.xml")).wasOk());
    auto settings = AudioCore::openSettingsPropertiesFile ("AudioMidiSettings.xml");
    EXPECT_EQ (settings->getIntValue ("number"), 42);
    // Fatal, so a lost element stops the test at this point.
    ASSERT_NE (settings->getXmlValue ("xml"), nullptr);
    EXPECT_TRUE (InputChecks::takeDamagedFiles().isEmpty());
}

// Builds state blocks with and without an XML header and asks whether they may go to a plug-in.
// XML is held to UTF-8, while a block in a format of the plug-in's own is let through unread.
TEST (InputChecks, HandsOnlyUtf8XmlStatesToPlugins)
{
    // Writes two ints, the text and a closing zero byte. The stored length is a separate argument,
    // so a test can store one that doesn't match the text.
    auto makeState = [] (const std::string& text, int storedLength)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt (storedLength);
        out.write (text.data(), text.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    };

    const std::string good = "<STATE a=\"1\"/>";
    const auto sound = makeState (good, (int) good.size());
    EXPECT_TRUE (PluginContainerBase::isStateSafeToHandOver (sound.getData(), (int) sound.getSize()));

    // The 14 is the true byte count of this text, so the refusal comes from the broken character
    // and not from a wrong length.
    const auto damaged = makeState ("<STATE a=\"\xc3\"/>", 14);
    EXPECT_FALSE (PluginContainerBase::isStateSafeToHandOver (damaged.getData(), (int) damaged.getSize()));

    // The stored length claims about a billion bytes while the block holds 4 + 4 + 14 + 1 = 23.
    // That alone is no reason to refuse a state whose text is sound.
    const auto longerThanStored = makeState (good, 1 << 30);
    EXPECT_TRUE (PluginContainerBase::isStateSafeToHandOver (longerThanStored.getData(), (int) longerThanStored.getSize()));

    // Lacks the leading int that makeState writes, so its bytes, valid UTF-8 or not, aren't judged
    // as XML.
    const char opaque[] = "\x01\x02\xff\xfe binary chunk of the plug-in's own";
    EXPECT_TRUE (PluginContainerBase::isStateSafeToHandOver (opaque, (int) sizeof (opaque)));
    // No data at all counts as not fit to hand over.
    EXPECT_FALSE (PluginContainerBase::isStateSafeToHandOver (nullptr, 0));
}

// Writes broken binary snapshots to disk and reads them through readFileTree, which must report
// failure and leave the caller's tree alone. A sound snapshot at the end proves that the reader
// doesn't simply refuse everything.
TEST (InputChecks, RefusesDamagedSnapshotStreamsQuickly)
{
    ScopedConfigHome home;
    // The length of 15 covers the 14 letters and the zero that ends the type name in the stream;
    // without it the zero would be dropped.
    const std::string type ("PluginSnapshot\0", 15);

    std::string deep = type;
    // Each round adds 3 + 15 = 18 bytes, so the text grows to about 1.8 MB and describes a chain
    // of trees, each the child of the one before.
    for (int i = 0; i < 100000; ++i)
        deep += std::string ("\x00\x01\x01", 3) + type;   // no properties, one child, the next tree

    struct Case { const char* what; std::string bytes; };
    // In the first row substr drops the last byte, so 15 + 5 gives the 20 bytes named there and
    // the child count itself is cut short.
    const Case cases[] = {
        { "20 bytes with a huge child count",   type + std::string ("\x00\x04\xff\xff\xff\x7f", 6).substr (0, 5) },
        { "25 bytes asking for 16 GB",          type + std::string ("\x04\xff\xff\xff\x7f", 5) + "name\0\x04\xff\xff" },
        { "nested 100000 deep",                 deep },
        { "a text that is not UTF-8",           type + std::string ("\x01\x05" "na\xc3\0", 6) + std::string ("\x02\x05\0", 3) },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = home.folder.getChildFile ("bad.snp2");
        writeBytes (file, c.bytes);

        // Starts with a type that no snapshot has, so any write to the tree during a failed read
        // becomes visible.
        juce::ValueTree tree ("Untouched");
        EXPECT_TRUE (PluginSnapshot::readFileTree (file, tree).failed());
        EXPECT_TRUE (tree.hasType ("Untouched"));
    }

    // a sound one still reads
    juce::ValueTree good (IDs::PluginSnapshot);
    // The literal is split before the e because a hex escape takes in every hex digit that
    // follows: joined, \x9fe would be read as one escape.
    good.setProperty (IDs::name, juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f" "e")), nullptr);
    good.appendChild (juce::ValueTree (IDs::parameters), nullptr);
    const auto file = home.folder.getChildFile ("good.snp2");
    ASSERT_TRUE (PluginSnapshot::writeFileTree (file, good).wasOk());
    juce::ValueTree read;
    EXPECT_TRUE (PluginSnapshot::readFileTree (file, read).wasOk());
    // Compares the whole tree, so the non-ASCII name and the empty child have to survive writing
    // and reading.
    EXPECT_TRUE (read.isEquivalentTo (good));
}

// Names that exist but aren't regular files must be refused before any reading starts, since a
// read from them could wait or go on for ever. The second half checks the size limit on an
// ordinary file.
TEST (InputChecks, ReadsOnlyRegularFiles)
{
    ScopedConfigHome home;
    const auto fifo = home.folder.getChildFile ("fifo.snp2");
    // Fatal, because without the FIFO the checks below would fail for a missing file and prove
    // nothing.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    juce::MemoryBlock bytes;
    EXPECT_TRUE (InputChecks::readRegularFile (fifo, bytes, 1000).failed());        // would block
    EXPECT_TRUE (InputChecks::readRegularFile (juce::File ("/dev/zero"), bytes, 1000).failed());   // never ends
    EXPECT_TRUE (InputChecks::readRegularFile (home.folder, bytes, 1000).failed());

    juce::ValueTree tree;
    // The snapshot reader must keep the same rule, so it can't hang on a path that the lower
    // function refuses.
    EXPECT_TRUE (PluginSnapshot::readFileTree (fifo, tree).failed());
    EXPECT_TRUE (PluginSnapshot::readFileTree (juce::File ("/dev/zero"), tree).failed());

    const auto big = home.folder.getChildFile ("big.bin");
    writeBytes (big, std::string (2000, 'x'));
    EXPECT_TRUE (InputChecks::readRegularFile (big, bytes, 1000).failed());
    // A file of 2000 bytes passes with a limit of 2000 and fails with 1000, so the limit is the
    // largest size allowed.
    EXPECT_TRUE (InputChecks::readRegularFile (big, bytes, 2000).wasOk());
    EXPECT_EQ (bytes.getSize(), 2000u);
}

// Checks first that the returned stream reads and seeks like a normal file stream, then that
// opening a FIFO returns at once. The second part runs on its own thread, because a blocking open
// would otherwise hang the whole test run.
TEST (InputChecks, OpensARegularFileThroughItsDescriptorAndRefusesAFifoWithoutWaitingForAWriter)
{
    ScopedConfigHome home;
    const auto file = home.folder.getChildFile ("sound.wav");
    writeBytes (file, "0123456789");

    juce::String whyNot;
    auto in = InputChecks::openRegularFile (file, whyNot);
    ASSERT_NE (in, nullptr) << whyNot;
    EXPECT_EQ (in->getTotalLength(), 10);
    // From position 6 of 10 bytes, four are left, so the next read returns 6789 and reaches the
    // end exactly.
    EXPECT_TRUE (in->setPosition (6));
    // The fifth char stays zero and ends the text for the string comparison.
    char four[5] = {};
    EXPECT_EQ (in->read (four, 4), 4);
    EXPECT_STREQ (four, "6789");
    EXPECT_TRUE (in->isExhausted());
    EXPECT_EQ (in->read (four, 4), 0);

    // The file was checked, then replaced by a FIFO with no writer before the open.
    ASSERT_TRUE (file.deleteFile());
    // Uses the same path as the sound file before, so nothing in the name tells the two apart.
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);

    // Atomic because the other thread writes them while this one reads.
    std::atomic<bool> refused { false }, done { false };
    // Captures locals by reference, so the thread has to be joined before the test ends; both
    // branches below do that.
    std::thread opener ([&]
    {
        juce::String why;
        // Checks the reason as well as the null result, so a failure for another cause, such as a
        // missing file, doesn't count. The result is stored before done is set, so whoever sees
        // done also sees the final answer.
        refused = InputChecks::openRegularFile (file, why) == nullptr && why == "not a regular file";
        done = true;
    });

    // Waits at most five seconds, which turns a blocked open into a failed check instead of a test
    // that never ends.
    const auto returned = TestWait::sleepUntil ([&] { return done.load(); }, 5000);

    if (! returned)   // it blocked in the open: a writer releases it, so the test still ends
    {
        // Opened without blocking, so the rescue can't get stuck itself.
        const auto writer = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        // The join comes before the close, so the writer stays open until the other thread has
        // finished.
        opener.join();
        ::close (writer);
    }
    else
    {
        opener.join();
    }

    EXPECT_TRUE (returned);
    EXPECT_TRUE (refused.load());
    // A folder and a missing file give a null stream as well, so callers have one failure case to
    // handle.
    EXPECT_EQ (InputChecks::openRegularFile (home.folder, whyNot), nullptr);
    EXPECT_EQ (InputChecks::openRegularFile (home.folder.getChildFile ("missing.wav"), whyNot), nullptr);
}

// Reads stored values with bounds of 0 and 64 and expects a plain yes or no: nothing is rounded or
// clamped to make a value fit.
TEST (InputChecks, StoredNumbersAreWholeFiniteAndWithinBounds)
{
    struct Case { juce::var value; bool ok; juce::int64 expected; };
    // Both bounds belong to the range: 64 passes, 65 and -1 don't. A double counts if it is whole,
    // so 2.0 gives 2 while 2.5 is refused. Text counts if it is a number.
    const Case cases[] = {
        { 5, true, 5 }, { (juce::int64) 64, true, 64 }, { 65, false, 0 }, { -1, false, 0 },
        { 2.0, true, 2 }, { 2.5, false, 0 }, { std::numeric_limits<double>::quiet_NaN(), false, 0 },
        { std::numeric_limits<double>::infinity(), false, 0 }, { 2.0e9, false, 0 },
        { "12", true, 12 }, { "twelve", false, 0 }, { juce::var(), false, 0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.value.toString());
        // Starts outside the range, so a call that reports success without writing a result fails
        // the comparison below.
        juce::int64 result = -7;
        EXPECT_EQ (InputChecks::readWholeNumber (c.value, 0, 64, result), c.ok);

        if (c.ok)
        {
            EXPECT_EQ (result, c.expected);
        }
    }
}

// In contrast to readWholeNumber, readInt always gives a number: fractions lose their decimals,
// large values stop at the limits of int, and what isn't a finite number gives the default.
TEST (InputChecks, FloatsReadIntoIntsAreFiniteAndClamped)
{
    struct Case { const char* what; juce::var stored; int expected; };
    // Infinity gives the default of 7, while 1e300 is finite and becomes the largest int. A
    // fraction is cut and not rounded, so 2.75 gives 2.
    const Case cases[] = {
        { "an int",          42,                                          42 },
        { "a whole double",  -3.0,                                        -3 },
        { "a fraction",      2.75,                                        2 },
        { "1e300",           1.0e300,                                     std::numeric_limits<int>::max() },
        { "-1e300",          -1.0e300,                                    std::numeric_limits<int>::min() },
        { "64-bit",          (juce::int64) 1 << 40,                       std::numeric_limits<int>::max() },
        { "not a number",    std::numeric_limits<double>::quiet_NaN(),    7 },
        { "infinite",        std::numeric_limits<double>::infinity(),     7 },
        { "missing",         juce::var(),                                 7 },
        { "binary",          juce::var (juce::MemoryBlock (4, true)),     7 },
        { "text",            "12",                                        12 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (InputChecks::readInt (c.stored, 7), c.expected);
    }

    // ids and times: 64 bits, the same rules
    EXPECT_EQ (InputChecks::readInt64 (1.0e300, 7), std::numeric_limits<juce::int64>::max() - 1023);
    // Near 2^63 doubles are 1024 apart, so the largest one that fits is 2^63 - 1024, which is the
    // int64 maximum less 1023. The negative side mirrors that value and doesn't reach the int64
    // minimum.
    EXPECT_EQ (InputChecks::readInt64 (-1.0e300, 7), -(std::numeric_limits<juce::int64>::max() - 1023));
    EXPECT_EQ (InputChecks::readInt64 (std::numeric_limits<double>::quiet_NaN(), 7), 7);
    // The same value is cut to the int maximum by readInt above but fits here unchanged.
    EXPECT_EQ (InputChecks::readInt64 ((juce::int64) 1 << 40, 7), (juce::int64) 1 << 40);
    EXPECT_EQ (InputChecks::readInt64 (4294967295.0, 7), 4294967295);
    EXPECT_EQ (InputChecks::readInt64 (juce::var(), 7), 7);
}

// Sends one stored value through four readers at once, to show where they differ: two fall back to
// a default when a value is out of range, one clamps it, and one turns it into a 32-bit id.
TEST (InputChecks, StoredTimesGainsAndIdsKeepTheirDefaultOrAreHeldToTheirRange)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    struct Case { const char* what; juce::var stored; juce::int64 time; double point; double gain; juce::uint32 id; };
    // Take the stored 1500: it is a valid time, lies outside 0 to 10 and so gives the default
    // point of 0.5, is clamped to a gain of 4, and is kept as an id. A stored -1 gives gain 0 and
    // wraps to the id 4294967295. For 1e300 the id is the low 32 bits of the clamped 64-bit value,
    // which is 4294966272.
    const Case cases[] = {
        // what                 stored              time 0..day  point 0..10  gain 0..4  id
        { "missing",            juce::var(),        7,           0.5,         1.0,       0u },
        { "an int",             1500,               1500,        0.5,         4.0,       1500u },
        { "a whole double",     2.0,                2,           2.0,         2.0,       2u },
        { "a fraction",         0.25,               7,           0.25,        0.25,      0u },
        { "negative",           -1,                 7,           0.5,         0.0,       4294967295u },
        { "beyond a day",       (juce::int64) 86400001, 7,       0.5,         4.0,       86400001u },
        { "a day",              (juce::int64) 86400000, 86400000, 0.5,        4.0,       86400000u },
        { "not a number",       nan,                7,           0.5,         1.0,       0u },
        { "infinite",           inf,                7,           0.5,         1.0,       0u },
        { "-infinite",          -inf,               7,           0.5,         1.0,       0u },
        { "1e6",                1.0e6,              1000000,     0.5,         4.0,       1000000u },
        { "1e300",              1.0e300,            7,           0.5,         4.0,       (juce::uint32) (juce::uint64) (std::numeric_limits<juce::int64>::max() - 1023) },
        { "text of a number",   "3",                3,           3.0,         3.0,       3u },
        { "text",               "loud",             7,           0.5,         1.0,       0u },
        { "binary",             juce::var (juce::MemoryBlock (8, true)), 7, 0.5, 1.0,     0u },
        { "an unsigned id",     (juce::int64) 4294967295, 7,     0.5,         4.0,       4294967295u },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The upper limit is 24 * 60 * 60 * 1000 = 86400000 ms and is itself allowed; one more
        // gives the default of 7, as does a fraction.
        EXPECT_EQ (InputChecks::readWholeNumberOr (c.stored, 0, InputChecks::maxStoredTimeMs, 7), c.time);
        EXPECT_EQ (InputChecks::readNumberOr (c.stored, 0.0, 10.0, 0.5), c.point);
        // Clamping applies to finite numbers. NaN and both infinities give the default of 1.0, so
        // a broken gain ends neither silent nor at the maximum.
        EXPECT_EQ (InputChecks::readClampedNumber (c.stored, 0.0, 4.0, 1.0), c.gain);
        EXPECT_EQ (InputChecks::readId (c.stored), c.id);
    }
}

// Stores one setting at a time and checks it twice, once on the settings tree itself and once
// through the project that contains it. Both ways have to agree.
TEST (InputChecks, ChainCountsOutOfBoundsAreRefusedBeforeAnythingChanges)
{
    struct Case { const char* what; juce::Identifier id; juce::var value; bool ok; };
    // The lower limit depends on the setting: zero inputs are refused, while a side chain of zero
    // just means that it is off. A count of 64 is still allowed and 65 isn't.
    const Case cases[] = {
        { "stereo",                 IDs::ChainInputCount, 2, true },
        { "64 outputs",             IDs::ChainOutputCount, 64, true },
        { "100000 inputs",          IDs::ChainInputCount, 100000, false },
        { "no main input",          IDs::ChainInputCount, 0, false },
        { "NaN outputs",            IDs::ChainOutputCount, std::numeric_limits<double>::quiet_NaN(), false },
        { "infinite side chain",    IDs::SideChainCount, std::numeric_limits<double>::infinity(), false },
        { "side chain off",         IDs::SideChainCount, 0, true },
        { "aux of 65",              IDs::AuxCount, 65, false },
        { "old count of 2e9",       IDs::ChainIOcount, 2.0e9, false },
        { "NaN delay",              IDs::ManualDelayMs, std::numeric_limits<double>::quiet_NaN(), false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::ValueTree settings (IDs::ChainSettings);
        settings.setProperty (c.id, c.value, nullptr);
        juce::ValueTree chain ("Chain");
        // A ValueTree is a handle to shared data, so settings stays usable after this and refers
        // to the node now inside the chain.
        chain.appendChild (settings, nullptr);
        juce::ValueTree project ("CorvaneProjectFile");
        project.appendChild (chain, nullptr);

        EXPECT_EQ (ChainSettingsContainer::checkStoredValues (settings).wasOk(), c.ok);
        // Starts two levels above the settings, so the search has to go down through the chain to
        // find the bad value.
        EXPECT_EQ (ChainSettingsContainer::checkAllBelow (project).wasOk(), c.ok);
    }
}

// Builds a small hardware tree around one channel and checks that its index lies between 0 and 63.
// The index is the one thing that varies, so it alone decides the outcome.
TEST (InputChecks, ChannelIndicesOutOfBoundsAreRefused)
{
    struct Case { juce::var index; bool ok; };

    // 63 and 64 mark the two sides of the upper limit. NaN has its own case because it compares
    // false with every bound and could slip through a plain range test.
    for (auto c : { Case { 0, true }, Case { 63, true }, Case { 64, false }, Case { 2000000000, false },
                    Case { -3, false }, Case { std::numeric_limits<double>::quiet_NaN(), false } })
    {
        SCOPED_TRACE (c.index.toString());
        juce::ValueTree hardware ("AudioMidiHardware");
        juce::ValueTree inputs ("AudioInputs");
        juce::ValueTree channel ("InputChannel");
        channel.setProperty ("Index", c.index, nullptr);
        channel.setProperty ("UserLabel", "Vocal", nullptr);
        inputs.appendChild (channel, nullptr);
        hardware.appendChild (inputs, nullptr);

        // The check gets the outermost tree, so it has to find the channel two levels down.
        EXPECT_EQ (AudioCore::checkHardwareState (hardware).wasOk(), c.ok);
    }
}
