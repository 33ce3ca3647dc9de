/*
 * Turns what stat or fstat reports into a FileIdentity through one shared conversion, so
 * identities from a path and from a descriptor compare field by field.
 */
#include "cues/FileIdentity.h"

#include <sys/stat.h>

namespace
{
    FileIdentity identityFrom (const struct stat& info)
    {
        FileIdentity id;
        id.device = (juce::uint64) info.st_dev;
        id.inode = (juce::uint64) info.st_ino;
        id.size = (juce::int64) info.st_size;
        id.modifiedSeconds = (juce::int64) info.st_mtim.tv_sec;
        id.modifiedNanoseconds = (juce::int64) info.st_mtim.tv_nsec;
        id.changedSeconds = (juce::int64) info.st_ctim.tv_sec;
        id.changedNanoseconds = (juce::int64) info.st_ctim.tv_nsec;
        id.isRegularFile = S_ISREG (info.st_mode);
        return id;
    }
}

FileIdentity FileIdentity::ofPath (const juce::String& path)
{
    struct stat info {};
    // stat follows links, so a link gives its target's identity; a failure of any kind leaves size
    // at -1, which isValid() rejects.
    return path.isNotEmpty() && ::stat (path.toRawUTF8(), &info) == 0 ? identityFrom (info) : FileIdentity();
}

FileIdentity FileIdentity::ofDescriptor (int fd)
{
    struct stat info {};
    // Asks about the open file itself, so a rename or a replacement at its path does not redirect
    // the answer.
    return fd >= 0 && ::fstat (fd, &info) == 0 ? identityFrom (info) : FileIdentity();
}
