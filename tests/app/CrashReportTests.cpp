/*
 * Follows a crash report along its whole path: the locator finds the user's own crash records, the
 * report gathers them with the log and the settings, asks in a dialog, writes a zip and hands it
 * to a sender. ScriptedPrompts answers the dialog with preset values and RecordingSender keeps
 * what it is given, so no person and no network is needed. The record and log helpers write into
 * the settings folder, so the tests set up a ScopedConfigHome before using them. The last groups
 * check the real dialog and the real uploader by themselves.
 */
#include "app/CrashRecordLocator.h"
#include "app/CrashReport.h"
#include "app/CrashReportDialog.h"
#include "app/CrashReportSender.h"
#include "app/CrashReportUploader.h"
#include "engine/AppSettings.h"
#include "engine/Identifiers.h"
#include "engine/SettingsFolder.h"
#include "engine/UserPrompts.h"

#include "common/ScopedConfigHome.h"
#include "common/ScopedSetting.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <unistd.h>

namespace
{
    // Looks at direct children only and gives null if nothing fits. A child with the right name
    // but another type is passed over and the search goes on.
    template <typename ComponentType>
    ComponentType* findChild (juce::Component& parent, const juce::String& name)
    {
        for (auto* c : parent.getChildren())
            if (c->getName() == name)
                if (auto* typed = dynamic_cast<ComponentType*> (c))
                    return typed;

        return nullptr;
    }

    /** Answers the crash-report dialog as a test tells it: it may type a description
        and tick "Don't ask again" first, then closes with the given result. */
    struct ScriptedPrompts final : public UserPrompts
    {
        bool askRemoveChain (const juce::String&) override                 { return false; }
        bool editChainSettings (ChainSettingsValues&, bool) override        { return false; }

        // Returns at once where a real dialog would wait. It works on the actual components inside
        // content, so the text and the tick pass through the dialog's own code before the result
        // goes back.
        int runDialog (juce::Component& content, const juce::String& title) override
        {
            ++dialogsShown;
            lastTitle = title;

            if (description.isNotEmpty())
                if (auto* editor = findChild<juce::TextEditor> (content, "noteEdit"))
                    editor->setText (description);

            if (tickDontAskAgain)
                if (auto* toggle = findChild<juce::ToggleButton> (content, "btnAskAgain"))
                    toggle->setToggleState (true, juce::sendNotificationSync);

            return result;
        }

        void showMessage (const juce::String&, const juce::String& message) override   { messages.add (message); }
        void showWarning (const juce::String&, const juce::String& message) override   { warnings.add (message); }

        // What the dialog closes with: 1 means Send and 0 means Not now. Other values count as a
        // refusal, as the case with -1 further down shows.
        int result = 0;
        juce::String description;
        bool tickDontAskAgain = false;

        int dialogsShown = 0;
        juce::String lastTitle;
        juce::StringArray messages, warnings;
    };

    // Counts the calls and keeps the arguments of the latest one. willStart is the answer it
    // gives. A test sets sending by hand to act out an upload under way; startSending does not
    // change it.
    struct RecordingSender final : public CrashReportSender
    {
        bool startSending (const juce::URL& e, const juce::File& a, const juce::String& d) override
        {
            ++calls;
            endpoint = e;
            archive = a;
            description = d;
            return willStart;
        }

        bool isSending() const override  { return sending; }

        int calls = 0;
        juce::URL endpoint;
        juce::File archive;
        juce::String description;
        bool willStart = true;
        bool sending = false;
    };

    // Takes String items, for expected names that are put together at run time with the user id.
    juce::StringArray strings (std::initializer_list<juce::String> items)
    {
        juce::StringArray a;
        for (auto& s : items)
            a.add (s);
        return a;
    }

    juce::uint32 ourUid()  { return (juce::uint32) ::getuid(); }

    // Creates the parent folders, so callers can name a path in a folder that does not exist yet.
    // A failed ASSERT ends this function but not the test that called it; the failure is still
    // recorded.
    void writeText (const juce::File& f, const juce::String& text)
    {
        f.getParentDirectory().createDirectory();
        ASSERT_TRUE (f.replaceWithText (text));
    }

    // Keeps the order in which the entries stand in the zip, which the tests compare as well. A
    // file that does not exist gives an empty list.
    juce::StringArray entryNamesOf (const juce::File& zip)
    {
        juce::ZipFile z (zip);
        juce::StringArray names;

        for (int i = 0; i < z.getNumEntries(); ++i)
            names.add (z.getEntry (i)->filename);

        return names;
    }

    juce::String entryText (const juce::File& zip, const juce::String& name)
    {
        juce::ZipFile z (zip);
        // The caller owns the stream, hence the unique_ptr. It is declared after the zip it reads
        // from, so it is destroyed first.
        std::unique_ptr<juce::InputStream> in (z.createStreamForEntry (z.getIndexOfFileName (name)));
        // An absent entry gives a marker text, so it cannot be mistaken for an entry that is there
        // but empty.
        return in != nullptr ? in->readEntireStreamAsString() : juce::String ("<missing>");
    }

    /** A prepared folder of crash records, some of them ours, some not. */
    struct FakeCrashRecords
    {
        FakeCrashRecords()
        {
            // createTempFile picks an unused name without creating anything, so a folder can be
            // made there.
            root = juce::File::createTempFile ("crash-records");
            root.createDirectory();
            const auto uid = juce::String (ourUid());
            // Another user is acted out through the number in the file name alone; the files
            // themselves belong to whoever runs the test.
            const auto other = juce::String (ourUid() + 1);
            const auto systemd = root.getChildFile ("coredump");
            const auto apport = root.getChildFile ("crash");
            // Lies outside the two record folders and is the target of the links made below. Its
            // text turning up in a result means that a link was followed.
            secret = root.getChildFile ("elsewhere/secret.txt");
            writeText (secret, "not for sending");

            // The later record is written first, so finding 111 ahead of 222 cannot be an effect
            // of the order of creation.
            writeText (systemd.getChildFile ("core.Corvane2." + uid + ".b00t.222.1700000001000000"), "dump two");
            writeText (systemd.getChildFile ("core.Corvane2." + uid + ".b00t.111.1700000000000000.zst"), "dump one");
            writeText (systemd.getChildFile ("core.Vettrix." + uid + ".b00t.333.1700000002000000.zst"), "other program");
            writeText (systemd.getChildFile ("core.Corvane2." + other + ".b00t.444.1700000003000000.zst"), "other user");
            // The start of the name fits a record, but it is a folder, so the name alone must not
            // decide.
            systemd.getChildFile ("core.Corvane2." + uid + ".folder").createDirectory();
            // A link whose name fits the pattern in full; nothing but its being a link keeps it
            // out.
            secret.createSymbolicLink (systemd.getChildFile ("core.Corvane2." + uid + ".b00t.555.1.zst"), true);

            writeText (apport.getChildFile ("_usr_bin_Corvane2." + uid + ".crash"), "apport report");
            // This name ends with the program's name too, so the match has to take in the
            // underscore in front of it.
            writeText (apport.getChildFile ("_usr_bin_NotCorvane2." + uid + ".crash"), "other program");
            writeText (apport.getChildFile ("_usr_bin_Corvane2." + other + ".crash"), "other user");
            secret.createSymbolicLink (apport.getChildFile ("_opt_Corvane2." + uid + ".crash"), true);

            // The order of the roots is the order of the results: the systemd folder, the apport
            // folder, then the settings folder with its core file.
            roots = { systemd, apport, getSettingsFolder() };
            writeText (getSettingsFolder().getChildFile ("core"), "core file");
            // In the settings folder the bare name core counts, and a longer name that starts with
            // it does not.
            writeText (getSettingsFolder().getChildFile ("core.dump"), "not a core file name");
        }

        // Takes the record folders and the secret along. The two core files lie in the settings
        // folder and are not covered by this.
        ~FakeCrashRecords()  { root.deleteRecursively(); }

        CrashRecordLocator locator() const  { return CrashRecordLocator (roots, "Corvane2", ourUid()); }

        juce::File root, secret;
        CrashRecordLocator::Roots roots;
    };

    // The names the four fake records get in an archive. One number runs through all the roots,
    // and the ending tells the kind: .core.zst for a compressed dump, .core for a plain one and
    // .crash for an apport report.
    const juce::StringArray expectedRecordEntries { "Report1.core.zst", "Report2.core", "Report3.crash", "Report4.core" };

    CrashRecordLocator noRecords()
    {
        // Three empty paths leave nowhere to search, so crash records that happen to lie on the
        // test machine cannot get into a result.
        return CrashRecordLocator ({ juce::File(), juce::File(), juce::File() }, "Corvane2", ourUid());
    }

    // Writes the two files that go into a report besides the records. The log lies in the
    // CrashLogs subfolder, where the archive goes too.
    void writeLogAndSettings()
    {
        writeText (getSettingsFile ("CrashLogs/debuglog.txt"), "the log of the last run");
        writeText (getSettingsFile ("settings.xml"), "<PROPERTIES/>");
    }

    /** The outcome a collection gives once the prompts have answered its dialog; none
        when no outcome came. */
    std::optional<CrashReport::Outcome> outcomeOf (CrashReport&& report, CrashReport::Reason reason)
    {
        std::optional<CrashReport::Outcome> outcome;
        // The callback writes to a local through a reference, so it has to run before collect
        // returns; with prompts that answer at once, it does. If it does not come, the empty
        // optional compares unequal to an Outcome.
        report.collect (reason, [&outcome] (CrashReport::Outcome o) { outcome = o; });
        return outcome;
    }

    /** A user who answers the dialog with Send, with an upload address set. */
    struct SendingUser
    {
        SendingUser()  { prompts.result = 1; }

        // Makes a new report per call but keeps the prompts and the sender, so their counts add up
        // over several calls.
        std::optional<CrashReport::Outcome> collect (CrashReport::Reason reason, CrashRecordLocator records = noRecords())
        {
            return outcomeOf (CrashReport (prompts, sender, std::move (records)), reason);
        }

        // Set for as long as this object lives. The .invalid ending is reserved and does not
        // resolve, so no real server could be reached.
        ScopedSetting url { IDs::CrashReportUrl, "https://crash.invalid/report" };
        ScriptedPrompts prompts;
        RecordingSender sender;
    };
}

//==============================================================================
TEST (CrashRecordLocator, FindsOnlyThisUsersPlainRecordsOfThisProgramInSearchOrder)
{
    // Has to stand before the fake records, whose constructor writes into the settings folder.
    ScopedConfigHome settings ("crash-settings");
    FakeCrashRecords fake;

    juce::StringArray found, contents;

    for (auto& r : fake.locator().findRecords())
    {
        found.add (r.file.getFileName());
        contents.add (r.file.loadFileAsString());
    }

    const auto uid = juce::String (ourUid());
    // Four of the twelve things laid out remain. Other programs, the other user, the folder, both
    // links and core.dump have been dropped.
    EXPECT_EQ (found, strings ({ "core.Corvane2." + uid + ".b00t.111.1700000000000000.zst",
                                           "core.Corvane2." + uid + ".b00t.222.1700000001000000",
                                           "_usr_bin_Corvane2." + uid + ".crash",
                                           "core" }));
    // Looks at the contents as well, which would expose the link's target under whatever name it
    // came.
    EXPECT_FALSE (contents.contains ("not for sending"));
}

TEST (CrashRecordLocator, MatchesSystemdsShortenedNameOfALongProgramName)
{
    auto root = juce::File::createTempFile ("crash-records");
    root.createDirectory();
    // Linux keeps 15 characters of a process name, and systemd names its dumps after that. The 20
    // characters of AVeryLongProgramName therefore appear as AVeryLongProgra, and comparing the
    // full name would miss the record.
    writeText (root.getChildFile ("core.AVeryLongProgra." + juce::String (ourUid()) + ".b.1.2"), "x");

    CrashRecordLocator locator ({ root, juce::File(), juce::File() }, "AVeryLongProgramName", ourUid());
    EXPECT_EQ (locator.findRecords().size(), 1);
    root.deleteRecursively();
}

TEST (CrashRecordLocator, MissingFoldersGiveNoRecords)
{
    // A folder that does not exist and an empty path both have to end in an empty list, not in an
    // error.
    const auto nowhere = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("no-such-crash-folder");
    CrashRecordLocator locator ({ nowhere, nowhere, juce::File() }, "Corvane2", ourUid());
    EXPECT_TRUE (locator.findRecords().isEmpty());
}

TEST (CrashRecordLocator, LeavesOutRecordsItCannotRead)
{
    // Root can read a file whatever its mode, so the record would be found and the check would
    // fail for no fault of the locator.
    if (::getuid() == 0)
        GTEST_SKIP() << "root reads every file";

    ScopedConfigHome settings ("crash-settings");
    FakeCrashRecords fake;
    const auto unreadable = fake.roots.apportCrash.getChildFile ("_usr_bin_Corvane2." + juce::String (ourUid()) + ".crash");
    ASSERT_TRUE (unreadable.setReadOnly (false));
    // With mode 0 the file still exists and its name still fits, so it can be told apart only by
    // whether it can be read.
    ASSERT_EQ (::chmod (unreadable.getFullPathName().toRawUTF8(), 0), 0);

    for (auto& r : fake.locator().findRecords())
        EXPECT_NE (r.file, unreadable);
}

//==============================================================================
TEST (CrashReport, ArchiveHoldsTheRecordsThenTheLogThenTheSettingsStoredUncompressed)
{
    ScopedConfigHome settings ("crash-settings");
    FakeCrashRecords fake;
    writeLogAndSettings();
    SendingUser user;
    user.prompts.description = "it crashed when I pressed play";

    EXPECT_EQ (user.collect (CrashReport::Reason::uncleanExit, fake.locator()), CrashReport::Outcome::sending);

    const auto zip = CrashReport::archiveFile();
    EXPECT_EQ (zip, getSettingsFolder().getChildFile ("CrashLogs/CrashLogs.zip"));

    auto expected = expectedRecordEntries;
    // The records come first, then the log, then the settings, six entries in all. The list is
    // compared in order.
    expected.addArray ({ "debuglog.txt", "settings.xml" });
    EXPECT_EQ (entryNamesOf (zip), expected);

    // The record 111 is found first and so becomes Report1. Its bytes must arrive unchanged, since
    // it is a compressed dump already and keeps its .zst ending.
    EXPECT_EQ (entryText (zip, "Report1.core.zst"), "dump one");
    EXPECT_EQ (entryText (zip, "Report3.crash"), "apport report");
    EXPECT_EQ (entryText (zip, "debuglog.txt"), "the log of the last run");

    juce::ZipFile z (zip);
    // An entry has to carry the content itself. A stored link would merely name a path on the
    // user's machine.
    for (int i = 0; i < z.getNumEntries(); ++i)
        EXPECT_FALSE (z.getEntry (i)->isSymbolicLink);

    EXPECT_EQ (user.prompts.dialogsShown, 1);
    EXPECT_EQ (user.prompts.lastTitle, "Crash Report");
    EXPECT_EQ (user.sender.calls, 1);
    EXPECT_EQ (user.sender.archive, zip);
    EXPECT_EQ (user.sender.description, "it crashed when I pressed play");
    EXPECT_EQ (user.sender.endpoint.toString (false), "https://crash.invalid/report");
}

TEST (CrashReport, WithoutRecordsTheArchiveStillHoldsTheLogAndTheSettings)
{
    ScopedConfigHome settings ("crash-settings");
    writeLogAndSettings();
    SendingUser user;

    // Crash records are not a condition for a report; the log and the settings are enough for one
    // to be offered and sent.
    EXPECT_EQ (user.collect (CrashReport::Reason::uncleanExit), CrashReport::Outcome::sending);
    EXPECT_EQ (entryNamesOf (CrashReport::archiveFile()), juce::StringArray ({ "debuglog.txt", "settings.xml" }));
    EXPECT_EQ (user.sender.calls, 1);
}

TEST (CrashReport, AMissingLogOrSettingsFileIsLeftOut)
{
    ScopedConfigHome settings ("crash-settings");
    writeText (getSettingsFile ("settings.xml"), "<PROPERTIES/>");
    ScriptedPrompts prompts;
    RecordingSender sender;

    // Shows that no archive exists yet, so the list read at the end comes from the writeArchive
    // call in between.
    EXPECT_EQ (entryNamesOf (CrashReport::archiveFile()), juce::StringArray());
    // Calls the two steps directly instead of collect, so neither the dialog nor the sender takes
    // part and no address is needed.
    ASSERT_TRUE (CrashReport::writeArchive (CrashReport (prompts, sender, noRecords()).gatherEntries(),
                                            CrashReport::archiveFile()).wasOk());
    EXPECT_EQ (entryNamesOf (CrashReport::archiveFile()), juce::StringArray ({ "settings.xml" }));
}

TEST (CrashReport, NoChoiceSendsWithoutAYesAndNothingIsSentWithoutAnAddress)
{
    // One run of collect: the settings, the reason and the user's answer go in, and the fields
    // from outcome on say what must have happened afterwards.
    struct Case
    {
        const char* name;
        CrashReport::Reason reason;
        juce::var askForCrashInfo;     // void = never set
        juce::var url;
        int dialogResult;
        bool tickDontAskAgain;
        CrashReport::Outcome outcome;
        int dialogs;
        bool archiveWritten;
        int sent;
        bool askAfterwards;
    };

    using R = CrashReport::Reason;
    using O = CrashReport::Outcome;
    const juce::var none;
    const juce::var address ("https://crash.invalid/report");

    // Three gates in a row. The reason and the ask setting decide whether the dialog appears:
    // turned off, an unclean exit ends at notOffered, while a request from the user still asks.
    // Then only the result 1 leads to an archive. The address comes last: without a usable one the
    // archive is written all the same, nothing is sent and the outcome is notSent.
    const Case cases[] =
    {
        { "send",                              R::uncleanExit, none,  address,  1, false, O::sending,    1, true,  1, true },
        { "no, not now with a description",    R::uncleanExit, none,  address,  0, false, O::declined,   1, false, 0, true },
        { "any other close",                   R::uncleanExit, none,  address, -1, false, O::declined,   1, false, 0, true },
        { "don't ask again, then not now",     R::uncleanExit, none,  address,  0, true,  O::declined,   1, false, 0, false },
        { "don't ask again, then send",        R::uncleanExit, none,  address,  1, true,  O::sending,    1, true,  1, false },
        { "turned off: no dialog, no upload",  R::uncleanExit, false, address,  1, false, O::notOffered, 0, false, 0, false },
        { "turned off, About box still asks",  R::userRequest, false, address,  0, false, O::declined,   1, false, 0, false },
        { "turned off, About box, yes",        R::userRequest, false, address,  1, false, O::sending,    1, true,  1, false },
        { "yes without an address",            R::uncleanExit, none,  none,     1, false, O::notSent,    1, true,  0, true },
        { "yes with a blank address",          R::uncleanExit, none,  "  ",     1, false, O::notSent,    1, true,  0, true },
        { "yes with a plain http address",     R::userRequest, none,  "http://crash.invalid/report", 1, false, O::notSent, 1, true, 0, true },
        { "yes with a file address",           R::userRequest, none,  "file:///tmp/x.zip", 1, false, O::notSent, 1, true, 0, true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Created anew inside the loop, so an archive or a stored choice from one case does not
        // reach the next.
        ScopedConfigHome settings ("crash-settings");
        writeLogAndSettings();
        ScopedSetting ask (IDs::AskForCrashInfo, c.askForCrashInfo);
        ScopedSetting url (IDs::CrashReportUrl, c.url);

        ScriptedPrompts prompts;
        prompts.result = c.dialogResult;
        // Typing something is no consent: the cases that end with Not now carry this text too and
        // must send nothing.
        prompts.description = "I typed this";
        prompts.tickDontAskAgain = c.tickDontAskAgain;
        RecordingSender sender;

        EXPECT_EQ (outcomeOf (CrashReport (prompts, sender, noRecords()), c.reason), c.outcome);
        EXPECT_EQ (prompts.dialogsShown, c.dialogs);
        EXPECT_EQ (CrashReport::archiveFile().existsAsFile(), c.archiveWritten);
        EXPECT_EQ (sender.calls, c.sent);
        // Read with true as the default, so a setting that was never stored counts as still
        // asking. After "don't ask again, then send" it is false, as the tick is kept whichever
        // button ends the dialog.
        EXPECT_EQ (AppSettings::get().getBoolValue (IDs::AskForCrashInfo, true), c.askAfterwards);

        // With notSent the user has agreed, so they must be told that nothing went out and where
        // the archive lies. The other outcomes in this table pass without a message.
        if (c.outcome == O::notSent)
        {
            ASSERT_EQ (prompts.messages.size(), 1);
            EXPECT_TRUE (prompts.messages[0].contains ("nothing was sent"));
            EXPECT_TRUE (prompts.messages[0].contains (CrashReport::archiveFile().getFullPathName()));
        }
        else
        {
            EXPECT_TRUE (prompts.messages.isEmpty());
        }
    }
}

TEST (CrashReport, DontAskAgainStopsLaterOffersAfterAnUncleanExit)
{
    ScopedConfigHome settings ("crash-settings");
    writeLogAndSettings();
    // Clears the setting, so the first run starts as if the user had never been asked.
    ScopedSetting ask (IDs::AskForCrashInfo, juce::var());
    ScopedSetting url (IDs::CrashReportUrl, "https://crash.invalid/report");
    RecordingSender sender;

    // Its result stays at 0, so this user ticks the box and closes with Not now.
    ScriptedPrompts first;
    first.tickDontAskAgain = true;
    EXPECT_EQ (outcomeOf (CrashReport (first, sender, noRecords()), CrashReport::Reason::uncleanExit),
               CrashReport::Outcome::declined);

    ScriptedPrompts later;
    later.result = 1;   // would say yes, but is never asked
    EXPECT_EQ (outcomeOf (CrashReport (later, sender, noRecords()), CrashReport::Reason::uncleanExit),
               CrashReport::Outcome::notOffered);
    EXPECT_EQ (later.dialogsShown, 0);
    EXPECT_EQ (sender.calls, 0);
    // Neither run may leave a file: the first was declined, and the second did not get as far as
    // asking.
    EXPECT_FALSE (CrashReport::archiveFile().exists());
}

TEST (CrashReport, AnOlderArchiveIsReplacedNeverAppendedTo)
{
    ScopedConfigHome settings ("crash-settings");
    FakeCrashRecords fake;
    writeLogAndSettings();
    ScriptedPrompts prompts;
    RecordingSender sender;

    CrashReport full (prompts, sender, fake.locator());
    ASSERT_TRUE (CrashReport::writeArchive (full.gatherEntries(), CrashReport::archiveFile()).wasOk());
    // Four records, the log and the settings. The size is asserted so that the second, smaller
    // archive really has something to replace.
    ASSERT_EQ (entryNamesOf (CrashReport::archiveFile()).size(), 6);

    CrashReport bare (prompts, sender, noRecords());
    ASSERT_TRUE (CrashReport::writeArchive (bare.gatherEntries(), CrashReport::archiveFile()).wasOk());
    // Entries added to the old zip would show up here as Report1 to Report4.
    EXPECT_EQ (entryNamesOf (CrashReport::archiveFile()), juce::StringArray ({ "debuglog.txt", "settings.xml" }));
}

TEST (CrashReport, RefusesEntryNamesThatCouldLeaveTheArchivesFolder)
{
    ScopedConfigHome settings ("crash-settings");
    writeLogAndSettings();
    const auto log = getSettingsFile ("CrashLogs/debuglog.txt");

    // Names with a step to the parent folder, a subfolder, an absolute path, a backslash, a drive
    // letter or a home shortcut, and an empty one. An entry name has to be a plain file name,
    // because unpacking tools may read the rest as a path.
    for (auto* name : { "../escape.txt", "sub/dir.txt", "/abs.txt", "..", "back\\slash.txt", "C:drive.txt", "~home", "" })
    {
        SCOPED_TRACE (name);
        const auto zip = CrashReport::archiveFile();
        EXPECT_TRUE (CrashReport::writeArchive ({ { log, name } }, zip).failed());
        // One bad name stops the whole archive. No file is left that lacks the entry or holds a
        // part of it.
        EXPECT_FALSE (zip.exists());
    }

    // The same log under a plain name goes through, so the refusals above were due to the names.
    EXPECT_TRUE (CrashReport::writeArchive ({ { log, "debuglog.txt" } }, CrashReport::archiveFile()).wasOk());
}

TEST (CrashReport, LinksInPlaceOfTheLogOrTheArchiveAreNotFollowed)
{
    ScopedConfigHome settings ("crash-settings");
    const auto outside = settings.folder.getChildFile ("outside/private.txt");
    writeText (outside, "private");
    // A link can be made only in a folder that exists, and here no writeText call creates it.
    getSettingsFolder().getChildFile ("CrashLogs").createDirectory();
    ASSERT_TRUE (outside.createSymbolicLink (getSettingsFolder().getChildFile ("CrashLogs/debuglog.txt"), true));
    ASSERT_TRUE (outside.createSymbolicLink (getSettingsFolder().getChildFile ("settings.xml"), true));

    ScriptedPrompts prompts;
    RecordingSender sender;
    // Both the log and the settings are links now, so nothing is left to gather.
    EXPECT_TRUE (CrashReport (prompts, sender, noRecords()).gatherEntries().isEmpty());

    // an archive that is a link to a file elsewhere is refused, and that file stays
    ASSERT_TRUE (outside.createSymbolicLink (getSettingsFolder().getChildFile ("CrashLogs/CrashLogs.zip"), true));
    // An empty File is the answer when a link sits in the archive's place. Further down, collect
    // turns that into archiveFailed.
    EXPECT_EQ (CrashReport::archiveFile(), juce::File());

    ScopedSetting url (IDs::CrashReportUrl, "https://crash.invalid/report");
    prompts.result = 1;
    EXPECT_EQ (outcomeOf (CrashReport (prompts, sender, noRecords()), CrashReport::Reason::userRequest),
               CrashReport::Outcome::archiveFailed);
    // Writing through the link would have replaced this text with a zip.
    EXPECT_EQ (outside.loadFileAsString(), "private");
    EXPECT_EQ (sender.calls, 0);
    // A failure comes as a warning, whereas notSent uses a message.
    EXPECT_EQ (prompts.warnings.size(), 1);
}

TEST (CrashReport, OversizedRecordsAreLeftOutAndTheRestNumberedWithoutGaps)
{
    ScopedConfigHome settings ("crash-settings");
    auto root = juce::File::createTempFile ("crash-records");
    root.createDirectory();
    const auto uid = juce::String (ourUid());

    writeText (root.getChildFile ("core.Corvane2." + uid + ".b.1.1"), "small");
    {
        // The inner block closes the stream, so the file has its final size on disk before the
        // report looks at it.
        juce::FileOutputStream big (root.getChildFile ("core.Corvane2." + uid + ".b.2.2"));
        ASSERT_TRUE (big.openedOk());
        // Seeking beyond the limit and writing one byte gives a size of maxRecordBytes + 2. Where
        // the file system supports sparse files, the gap takes up almost no space.
        ASSERT_TRUE (big.setPosition (CrashReport::maxRecordBytes + 1));   // sparse
        big.writeByte (0);
    }
    writeText (root.getChildFile ("core.Corvane2." + uid + ".b.3.3"), "small too");

    ScriptedPrompts prompts;
    RecordingSender sender;
    CrashReport report (prompts, sender, CrashRecordLocator ({ root, juce::File(), juce::File() }, "Corvane2", ourUid()));

    juce::StringArray names;
    for (auto& e : report.gatherEntries())
        names.add (e.name + "=" + e.file.getFileName());

    // The numbers count the records that are kept: the third file becomes Report2, since the
    // second was dropped before numbering.
    EXPECT_EQ (names, strings ({ "Report1.core=core.Corvane2." + uid + ".b.1.1",
                                           "Report2.core=core.Corvane2." + uid + ".b.3.3" }));
    root.deleteRecursively();
}

TEST (CrashReport, AReportStillBeingSentIsNotOverwritten)
{
    ScopedConfigHome settings ("crash-settings");
    writeLogAndSettings();
    // Plain text instead of a zip, so the comparison further down shows whether the file was
    // touched at all.
    writeText (CrashReport::archiveFile(), "the archive being sent");
    SendingUser user;
    // The sender is still reading that file, so collect has to stop with busy before it writes a
    // new archive in the same place.
    user.sender.sending = true;

    EXPECT_EQ (user.collect (CrashReport::Reason::userRequest), CrashReport::Outcome::busy);
    EXPECT_EQ (CrashReport::archiveFile().loadFileAsString(), "the archive being sent");
    EXPECT_EQ (user.sender.calls, 0);
    // The user asked for this report, so the refusal has to be explained and not pass in silence.
    EXPECT_EQ (user.prompts.messages.size(), 1);
}

TEST (CrashReport, ASenderThatWillNotStartIsReported)
{
    ScopedConfigHome settings ("crash-settings");
    SendingUser user;
    user.sender.willStart = false;

    // startSending answered false, so the outcome must not be sending. The user has already said
    // yes and gets a warning. This test writes neither a log nor settings, and the run still gets
    // as far as the sender.
    EXPECT_EQ (user.collect (CrashReport::Reason::userRequest), CrashReport::Outcome::sendFailed);
    EXPECT_EQ (user.prompts.warnings.size(), 1);
}

//==============================================================================
TEST (CrashReportDialog, HasItsChildrenInOrderWithTheirTexts)
{
    CrashReportDialog dialog;
    EXPECT_EQ (dialog.getWidth(), 630);
    EXPECT_EQ (dialog.getHeight(), 320);

    juce::StringArray names;
    for (auto* c : dialog.getChildren())
        names.add (c->getName());

    // The order of the children is what the indices below rely on. Three of them share the name
    // "new label", so labels cannot be told apart by name.
    EXPECT_EQ (names, juce::StringArray ({ "new label", "new label", "noteEdit", "sendButton", "new label",
                                           "buttonClose", "btnAskAgain" }));

    auto& kids = dialog.getChildren();
    EXPECT_EQ (dynamic_cast<juce::Label*> (kids[0])->getText(), CrashReportDialog::introductionText());
    EXPECT_TRUE (CrashReportDialog::introductionText().startsWith ("It seems like Corvane was closed unexpectedly"));
    EXPECT_EQ (dynamic_cast<juce::Label*> (kids[1])->getText(), "Send Crash Report");
    EXPECT_EQ (dynamic_cast<juce::Button*> (kids[3])->getButtonText(), "Send crash logs and my description");
    EXPECT_EQ (dynamic_cast<juce::Button*> (kids[5])->getButtonText(), "No, Not now");
    EXPECT_EQ (dynamic_cast<juce::Button*> (kids[6])->getButtonText(), "Don't ask again");
    EXPECT_FALSE (dynamic_cast<juce::Button*> (kids[6])->getToggleState());

    // Bounds for the size of 630 by 320: the editor is 606 wide and ends at 619, and the tick box
    // ends 14 short of the right edge and 8 above the bottom.
    EXPECT_EQ (kids[2]->getBounds(), juce::Rectangle<int> (13, 129, 630 - 24, 80));
    EXPECT_EQ (kids[6]->getBounds(), juce::Rectangle<int> (488, 288, 128, 24));

    auto* editor = findChild<juce::TextEditor> (dialog, "noteEdit");
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (editor->isMultiLine());
    EXPECT_TRUE (editor->getReturnKeyStartsNewLine());
    EXPECT_TRUE (dialog.getDescription().isEmpty());
    editor->setText ("line one\nline two");
    EXPECT_EQ (dialog.getDescription(), "line one\nline two");
}

TEST (CrashReportDialog, DontAskAgainIsStoredAtOnceEitherWay)
{
    ScopedSetting ask (IDs::AskForCrashInfo, juce::var());
    CrashReportDialog dialog;
    auto* toggle = findChild<juce::ToggleButton> (dialog, "btnAskAgain");
    ASSERT_NE (toggle, nullptr);

    // The box says "don't ask" and the setting says "ask", so ticking it has to store false.
    toggle->setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (AppSettings::get().containsKey (IDs::AskForCrashInfo));
    // The default passed in is the opposite of the expected value, here and after the second
    // click, so a missing key cannot pass for a stored one.
    EXPECT_FALSE (AppSettings::get().getBoolValue (IDs::AskForCrashInfo, true));

    toggle->setToggleState (false, juce::sendNotificationSync);
    EXPECT_TRUE (AppSettings::get().getBoolValue (IDs::AskForCrashInfo, false));
}

TEST (CrashReportDialog, DontAskAgainReachesTheSettingsFileOnDiskAtOnce)
{
    const auto file = juce::File::createTempFile (".xml");
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = 60000;   // only an explicit save writes within the test
    juce::PropertiesFile settings (file, options);
    // AppSettings works on this local object from here on, so the test has to install nullptr
    // again before settings goes out of scope.
    AppSettings::install (&settings);

    {
        CrashReportDialog dialog;
        findChild<juce::ToggleButton> (dialog, "btnAskAgain")->setToggleState (true, juce::sendNotificationSync);
    }

    AppSettings::install (nullptr);
    // A second object reads the file from disk and does not see the first one's memory. The first
    // is still alive, so its destructor, which saves pending changes, cannot have done the
    // writing.
    juce::PropertiesFile reread (file, options);
    EXPECT_TRUE (reread.containsKey (IDs::AskForCrashInfo));
    EXPECT_FALSE (reread.getBoolValue (IDs::AskForCrashInfo, true));
    file.deleteFile();
}

TEST (CrashReportDialog, ItsButtonsEndTheEnclosingModalStateWithOneOrZero)
{
    struct Case { const char* button; int result; };

    for (auto c : { Case { "sendButton", 1 }, Case { "buttonClose", 0 } })
    {
        SCOPED_TRACE (c.button);
        juce::Component holder;
        CrashReportDialog dialog;
        // The modal component is the holder, not the dialog, so a button has to find the modal
        // parent around it and end that.
        holder.addAndMakeVisible (dialog);

        // Neither button gives -1, so it marks that the callback has not run yet.
        int result = -1;
        holder.enterModalState (false, juce::ModalCallbackFunction::create ([&result] (int r) { result = r; }));
        ASSERT_TRUE (holder.isCurrentlyModal());

        auto* button = findChild<juce::Button> (dialog, c.button);
        ASSERT_NE (button, nullptr);
        // Calls the handler directly, so its effect on the modal state can be checked in the next
        // line without a mouse event.
        dialog.buttonClicked (button);
        EXPECT_FALSE (holder.isCurrentlyModal());

        // The modal state ends at once, but its callback arrives through the message loop. The
        // loop runs in slices of 5 ms, at most 200 of them or about a second, and stops as soon as
        // a result of 0 or 1 is in.
        for (int i = 0; i < 200 && result < 0; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        EXPECT_EQ (result, c.result);
    }
}

//==============================================================================
TEST (CrashReportUploader, PostsOnlyToWebAddresses)
{
    struct Case { const char* url; bool usable; };

    // Https is required, in upper or lower case, and a host has to follow it. Plain http is
    // refused like a file or ftp address, and so is an address without a scheme.
    for (auto c : { Case { "https://crash.invalid/report", true }, Case { "http://crash.invalid/report", false },
                    Case { "HTTPS://crash.invalid", true }, Case { "file:///etc/passwd", false },
                    Case { "ftp://crash.invalid/", false }, Case { "", false }, Case { "crash.invalid/report", false },
                    Case { "https://", false } })
    {
        SCOPED_TRACE (c.url);
        EXPECT_EQ (CrashReportUploader::isUsableEndpoint (juce::URL (c.url)), c.usable);
    }
}

TEST (CrashReportUploader, TheRequestCarriesTheDescriptionAndTheArchive)
{
    const auto archive = juce::File::createTempFile (".zip");
    // The temporary name has no file behind it until this line writes one.
    ASSERT_TRUE (archive.replaceWithText ("zip"));
    const auto request = CrashReportUploader::makeRequest (juce::URL ("https://crash.invalid/report"), archive,
                                                           "what happened");

    // toString (false) leaves the parameters out, so this shows that the address itself was not
    // changed.
    EXPECT_EQ (request.toString (false), "https://crash.invalid/report");
    // The description travels as the one named parameter. The archive is attached as a file and
    // must not show up in this list.
    ASSERT_EQ (request.getParameterNames(), juce::StringArray ({ "description" }));
    EXPECT_EQ (request.getParameterValues()[0], "what happened");
    archive.deleteFile();
}

TEST (CrashReportUploader, RefusesToStartWithoutAUsableAddress)
{
    CrashReportUploader uploader;
    const auto archive = juce::File::createTempFile (".zip");

    // The real uploader is used here. It has to refuse before a request begins, so the test needs
    // no network.
    for (auto* url : { "", "file:///tmp/x.zip", "mailto:someone@crash.invalid" })
    {
        SCOPED_TRACE (url);
        EXPECT_FALSE (uploader.startSending (juce::URL (url), archive, "text"));
        // A refused start must not leave the uploader marked as sending, because collect answers
        // busy for as long as its sender says so.
        EXPECT_FALSE (uploader.isSending());
    }
}
