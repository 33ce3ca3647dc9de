/*
 * Narrows three folders down to the crash records of one user and one program, in two stages: the
 * file name is matched first, then the file itself is checked through lstat and access. Folders,
 * program name and uid are set at construction, from the running process or from the caller, and
 * the search only reads them, so it carries nothing over from one call to the next. Naming a
 * record for the archive is separate and needs only the record and a number from the caller.
 */
#include "app/CrashRecordLocator.h"

#include "engine/SettingsFolder.h"

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // systemd names the dump after the process's comm, which the kernel cuts to 15 bytes
    constexpr int maxCommLength = 15;

    /** A plain file itself, not a link to one, that we may read; owner when asked. */
    bool isOwnPlainFile (const juce::File& f, std::optional<juce::uint32> requiredOwner)
    {
        struct stat info {};

        // lstat looks at a link itself, so a link fails S_ISREG even when its target is a plain
        // file. A file that vanished after the folder was listed fails here too.
        if (::lstat (f.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
            return false;

        if (requiredOwner.has_value() && info.st_uid != (uid_t) *requiredOwner)
            return false;

        return ::access (f.getFullPathName().toRawUTF8(), R_OK) == 0;
    }

    juce::Array<juce::File> plainFilesIn (const juce::File& folder)
    {
        juce::Array<juce::File> files;

        if (folder == juce::File() || ! folder.isDirectory())
            return files;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
            files.add (entry.getFile());

        // A folder is listed in no fixed order; sorting gives the same records the same sequence
        // each time.
        std::sort (files.begin(), files.end(),
                   [] (const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });
        return files;
    }
}

CrashRecordLocator::CrashRecordLocator()
    : CrashRecordLocator (systemRoots(), currentExecutableName(), currentUserId())
{
}

CrashRecordLocator::CrashRecordLocator (Roots r, const juce::String& exeName, juce::uint32 uid)
    : roots (std::move (r)), executableName (exeName), userId (uid)
{
}

CrashRecordLocator::Roots CrashRecordLocator::systemRoots()
{
    return { juce::File ("/var/lib/systemd/coredump"), juce::File ("/var/crash"), getSettingsFolder() };
}

juce::String CrashRecordLocator::currentExecutableName()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileName();
}

juce::uint32 CrashRecordLocator::currentUserId()
{
    return (juce::uint32) ::getuid();
}

bool CrashRecordLocator::isSystemdCoredumpOfOurs (const juce::String& fileName) const
{
    const auto comm = executableName.substring (0, maxCommLength);
    // For program "Corvane2Application" and uid 1000 the prefix is "core.Corvane2Applica.1000.".
    // The closing dot keeps uid 100 from matching a dump of uid 1000.
    return comm.isNotEmpty() && fileName.startsWith ("core." + comm + "." + juce::String (userId) + ".");
}

bool CrashRecordLocator::isApportReportOfOurs (const juce::String& fileName) const
{
    // With uid 1000, "_usr_bin_prog.1000.crash" is cut to "_usr_bin_prog", which must end in
    // "_prog"; the underscore keeps "_usr_bin_myprog" out.
    const auto ending = "." + juce::String (userId) + ".crash";

    if (executableName.isEmpty() || ! fileName.endsWith (ending))
        return false;

    // apport writes the program's path with '_' for every '/'
    return fileName.dropLastCharacters (ending.length()).endsWith ("_" + executableName);
}

bool CrashRecordLocator::isCoreFileName (const juce::String& fileName)
{
    if (fileName == "core")
        return true;

    // "core.1234" leaves "1234", while "core." leaves nothing and "core.12.bak" leaves more than
    // digits. "mycore.12" would leave "12" as well, hence the startsWith test below.
    const auto pid = fileName.fromFirstOccurrenceOf ("core.", false, false);
    return fileName.startsWith ("core.") && pid.isNotEmpty() && pid.containsOnly ("0123456789");
}

juce::Array<CrashRecordLocator::Record> CrashRecordLocator::findRecords() const
{
    juce::Array<Record> records;

    // systemd's dumps belong to root and name their user; apport's name theirs too
    for (auto& f : plainFilesIn (roots.systemdCoredump))
        if (isSystemdCoredumpOfOurs (f.getFileName()) && isOwnPlainFile (f, std::nullopt))
            records.add ({ f, Kind::systemdCoredump });

    for (auto& f : plainFilesIn (roots.apportCrash))
        if (isApportReportOfOurs (f.getFileName()) && isOwnPlainFile (f, std::nullopt))
            records.add ({ f, Kind::apportReport });

    // A core file's name tells neither user nor program, so here the file's owner must match.
    for (auto& f : plainFilesIn (roots.coreFileFolder))
        if (isCoreFileName (f.getFileName()) && isOwnPlainFile (f, userId))
            records.add ({ f, Kind::coreFile });

    return records;
}

juce::String CrashRecordLocator::archiveNameFor (const Record& record, int index)
{
    const auto stem = "Report" + juce::String (index);

    switch (record.kind)
    {
        case Kind::apportReport:
            return stem + ".crash";

        case Kind::systemdCoredump:
            // A compressed dump keeps its ending so that it can still be unpacked: with index 2, a
            // ".zst" dump becomes "Report2.core.zst".
            for (auto* compressed : { ".zst", ".lz4", ".xz" })
                if (record.file.getFileName().endsWith (compressed))
                    return stem + ".core" + compressed;

            return stem + ".core";

        case Kind::coreFile:
            break;
    }

    return stem + ".core";
}
