#pragma once

#include <juce_core/juce_core.h>

/** What tells one version of a file from another: its device, inode, size, and the
    times of its last change. The change time (st_ctim) is moved by every write and by
    every change of the file's times, and nothing sets it back, so a file written over
    in place with its size and modification time kept (cp -p, rsync -t --inplace, a
    restore) still counts as another version.

    Both calls ask the file system and may block for as long as it does not answer: a
    worker thread's work, never the message thread's or the device thread's.
*/
struct FileIdentity
{
    juce::uint64 device = 0, inode = 0;
    juce::int64 size = -1;
    juce::int64 modifiedSeconds = 0, modifiedNanoseconds = 0;
    juce::int64 changedSeconds = 0, changedNanoseconds = 0;
    /** A regular file, rather than a folder, a FIFO or a device; not part of the comparison. */
    bool isRegularFile = false;

    bool isValid() const noexcept   { return size >= 0; }

    bool operator== (const FileIdentity& o) const noexcept
    {
        return device == o.device && inode == o.inode && size == o.size
            && modifiedSeconds == o.modifiedSeconds && modifiedNanoseconds == o.modifiedNanoseconds
            && changedSeconds == o.changedSeconds && changedNanoseconds == o.changedNanoseconds;
    }

    bool operator!= (const FileIdentity& o) const noexcept   { return ! operator== (o); }

    /** The same bytes as far as the file's times tell, its change time left out: a
        rename, a move, a chmod or chown, a hard link added or removed and an extended
        attribute move the change time and change no byte. What a descriptor already
        open reads is judged by this; whether a path still names the version a stream
        was opened on, by ==. */
    bool hasSameContentAs (const FileIdentity& o) const noexcept
    {
        return device == o.device && inode == o.inode && size == o.size
            && modifiedSeconds == o.modifiedSeconds && modifiedNanoseconds == o.modifiedNanoseconds;
    }

    /** stat of the path: invalid when there is no file. */
    static FileIdentity ofPath (const juce::String& path);
    /** fstat of an open descriptor. */
    static FileIdentity ofDescriptor (int fd);
};
