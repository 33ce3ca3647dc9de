#include "engine/SafeFileWrite.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    bool syncToDisk (const juce::File& f)
    {
        const auto fd = ::open (f.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);

        if (fd < 0)
            return false;

        const auto ok = ::fsync (fd) == 0;
        ::close (fd);
        return ok;
    }
}

juce::File SafeFileWrite::temporaryFileFor (const juce::File& target)
{
    return target.getSiblingFile ("." + target.getFileName() + ".saving");
}

juce::Result SafeFileWrite::write (const juce::File& target, const std::function<bool (juce::OutputStream&)>& writer,
                                   size_t bufferSize)
{
    const auto fail = [&target] (const juce::String& why)
    {
        return juce::Result::fail ("Could not write " + target.getFullPathName() + (why.isEmpty() ? juce::String() : ": " + why));
    };

    if (target.getFullPathName().isEmpty() || target.isDirectory())
        return juce::Result::fail ("Not a file: " + target.getFullPathName());

    const auto temporary = temporaryFileFor (target);

    // what a killed save left behind
    if (temporary.exists() && ! temporary.deleteFile())
        return fail ("the temporary file " + temporary.getFileName() + " is in the way");

    juce::int64 bytesWritten = 0;

    {
        juce::FileOutputStream out (temporary, bufferSize);

        if (! out.openedOk())
            return fail (out.getStatus().getErrorMessage());

        const auto ok = writer (out);
        out.flush();
        bytesWritten = out.getPosition();

        if (! ok || out.getStatus().failed())
        {
            const auto why = out.getStatus().getErrorMessage();
            temporary.deleteFile();
            return fail (why);
        }
    }

    // The stream does not notice a short write (a disk that fills up within one buffer),
    // and the rename must not reach the disk before the content does.
    if (temporary.getSize() != bytesWritten || ! syncToDisk (temporary))
    {
        temporary.deleteFile();
        return fail ("the disk took only part of it");
    }

    // Once, without the framework's retries: a save that cannot replace its target says
    // so at once and leaves the target alone.
    if (std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        temporary.deleteFile();
        return juce::Result::fail ("Could not replace " + target.getFullPathName());
    }

    syncToDisk (target.getParentDirectory());
    return juce::Result::ok();
}

juce::Result SafeFileWrite::write (const juce::File& target, const void* data, size_t numBytes)
{
    return write (target, [data, numBytes] (juce::OutputStream& out)
    {
        return numBytes == 0 || out.write (data, numBytes);
    });
}
