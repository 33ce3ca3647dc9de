#pragma once

#include <juce_core/juce_core.h>

/** Finds the crash records of this program that the system keeps for the current
    user: systemd-coredump's stored core dumps, apport's ".crash" reports and a core
    file left in the settings folder. The folders it looks in and the user and program
    it looks for can be given, so that tests point it at a prepared folder.

    Only plain files directly inside each folder count (no links, no sub-folders),
    and only those whose names say they belong to this user and this program, so a
    planted link or someone else's dump never ends up in a report. Any thread.
*/
class CrashRecordLocator
{
public:
    enum class Kind
    {
        systemdCoredump,   // core.<program>.<uid>.<boot id>.<pid>.<time>[.zst|.lz4|.xz]
        apportReport,      // <path with '_' for '/'>.<uid>.crash
        coreFile           // core or core.<pid> in the settings folder
    };

    struct Record
    {
        juce::File file;
        Kind kind;
    };

    struct Roots
    {
        juce::File systemdCoredump;   // a non-existent File() skips that source
        juce::File apportCrash;
        juce::File coreFileFolder;
    };

    /** Looks where Debian keeps them, for the running program and user. */
    CrashRecordLocator();

    CrashRecordLocator (Roots roots, const juce::String& executableName, juce::uint32 userId);

    /** The records in search order: systemd's, then apport's, then core files, each
        source sorted by file name. */
    juce::Array<Record> findRecords() const;

    static Roots systemRoots();
    static juce::String currentExecutableName();
    static juce::uint32 currentUserId();

    /** The name a record gets in the archive: "Report" + index + an ending of our
        own choosing for its kind; nothing of the record's own name is used. */
    static juce::String archiveNameFor (const Record& record, int index);

private:
    bool isSystemdCoredumpOfOurs (const juce::String& fileName) const;
    bool isApportReportOfOurs (const juce::String& fileName) const;
    static bool isCoreFileName (const juce::String& fileName);

    Roots roots;
    juce::String executableName;
    juce::uint32 userId = 0;
};
