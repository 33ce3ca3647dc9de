#include "app/ProjectFile.h"
#include "engine/Identifiers.h"

namespace
{
    // Walks the framework's value-tree stream format without building anything, so
    // that every count and length is checked against the bytes that are really there.
    class StreamWalker
    {
    public:
        StreamWalker (const juce::uint8* d, size_t n) : data (d), size (n) {}

        bool walkWhole()
        {
            return walkTree (0) && pos == size;
        }

    private:
        enum Marker { intMarker = 1, boolTrue, boolFalse, doubleMarker, stringMarker,
                      int64Marker, arrayMarker, binaryMarker, undefinedMarker };

        size_t remaining() const noexcept     { return size - pos; }

        bool readByte (juce::uint8& b)
        {
            if (remaining() < 1)
                return false;

            b = data[pos++];
            return true;
        }

        // Only what OutputStream::writeCompressedInt writes, and no negative numbers.
        bool readCount (int& result)
        {
            juce::uint8 sizeByte = 0;

            if (! readByte (sizeByte))
                return false;

            if ((sizeByte & 0x80) != 0 || sizeByte > 4 || remaining() < sizeByte)
                return false;

            juce::uint32 n = 0;

            for (int i = 0; i < sizeByte; ++i)
                n |= (juce::uint32) data[pos++] << (8 * i);

            if (n > (juce::uint32) std::numeric_limits<int>::max())
                return false;

            result = (int) n;
            return true;
        }

        // A zero-terminated UTF-8 text; empty when allowEmpty is false is refused.
        bool readText (bool allowEmpty)
        {
            auto start = pos;

            while (pos < size && data[pos] != 0)
                ++pos;

            if (pos == size)
                return false;

            auto length = pos - start;
            ++pos;

            if (length == 0)
                return allowEmpty;

            return juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (data + start), (int) length);
        }

        bool walkVar (int depth)
        {
            if (depth > ProjectFile::maxDepth)
                return false;

            int numBytes = 0;

            if (! readCount (numBytes))
                return false;

            if (numBytes == 0)
                return true;

            if ((size_t) numBytes > remaining())
                return false;

            auto end = pos + (size_t) numBytes;
            juce::uint8 marker = 0;
            readByte (marker);

            switch (marker)
            {
                case intMarker:        return numBytes == 5 && skipTo (end);
                case int64Marker:
                case doubleMarker:     return numBytes == 9 && skipTo (end);
                case boolTrue:
                case boolFalse:
                case undefinedMarker:  return numBytes == 1;
                case binaryMarker:     return skipTo (end);

                case stringMarker:
                    return numBytes >= 2 && data[end - 1] == 0 && skipTo (end);

                case arrayMarker:
                {
                    int numItems = 0;

                    if (! readCount (numItems))
                        return false;

                    for (int i = 0; i < numItems; ++i)
                        if (pos >= end || ! walkVar (depth + 1))
                            return false;

                    return pos == end;
                }

                default:
                    return false;
            }
        }

        bool skipTo (size_t end)
        {
            if (end > size)
                return false;

            pos = end;
            return true;
        }

        bool walkTree (int depth)
        {
            if (depth > ProjectFile::maxDepth || ! readText (false))
                return false;

            int numProperties = 0;

            if (! readCount (numProperties))
                return false;

            for (int i = 0; i < numProperties; ++i)
                if (! readText (false) || ! walkVar (depth))
                    return false;

            int numChildren = 0;

            if (! readCount (numChildren))
                return false;

            for (int i = 0; i < numChildren; ++i)
                if (! walkTree (depth + 1))
                    return false;

            return true;
        }

        const juce::uint8* data;
        size_t size;
        size_t pos = 0;
    };
}

//==============================================================================
juce::ValueTree ProjectFile::createRoot (const juce::String& description, bool isTemplate)
{
    juce::ValueTree root (IDs::CorvaneProjectFile);
    root.setProperty (IDs::ProjectFileVersion, fileVersion, nullptr);
    root.setProperty (IDs::appVersion, juce::String (appVersion), nullptr);
    root.setProperty (IDs::description, description, nullptr);
    root.setProperty (IDs::isTemplate, isTemplate, nullptr);
    return root;
}

juce::Result ProjectFile::write (const juce::ValueTree& root, const juce::File& target)
{
    if (target.getFullPathName().isEmpty() || target.isDirectory())
        return juce::Result::fail ("Not a file: " + target.getFullPathName());

    // Deleted again by its destructor unless it became the target.
    juce::TemporaryFile temporary (target);

    juce::int64 bytesWritten = 0;

    {
        juce::FileOutputStream out (temporary.getFile(), 16384);

        if (! out.openedOk())
            return juce::Result::fail (out.getStatus().getErrorMessage());

        root.writeToStream (out);
        out.flush();
        bytesWritten = out.getPosition();

        if (out.getStatus().failed())
            return juce::Result::fail (out.getStatus().getErrorMessage());
    }

    // The stream does not notice a short write (a disk that fills up within one
    // buffer): the file on the disk must hold every byte.
    if (temporary.getFile().getSize() != bytesWritten)
        return juce::Result::fail ("Could not write all of " + target.getFullPathName());

    // Once, without the framework's retries: a save that cannot replace its target
    // says so at once and leaves the target alone.
    if (! temporary.getFile().replaceFileIn (target))
        return juce::Result::fail ("Could not replace " + target.getFullPathName());

    return juce::Result::ok();
}

ProjectFile::ReadResult ProjectFile::read (const juce::File& file)
{
    ReadResult result;
    juce::FileInputStream in (file);

    if (file.isDirectory() || ! in.openedOk())
        return result;

    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes);

    if (in.getStatus().failed())
        return result;

    result.status = ReadStatus::notAProject;

    if (! isWholeTreeStream (bytes.getData(), bytes.getSize()))
        return result;

    auto tree = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());

    if (! tree.isValid() || ! tree.hasType (IDs::CorvaneProjectFile))
        return result;

    result.status = ReadStatus::ok;
    result.tree = tree;
    return result;
}

bool ProjectFile::isWholeTreeStream (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return false;

    return StreamWalker (static_cast<const juce::uint8*> (data), numBytes).walkWhole();
}

juce::String ProjectFile::cannotAccessMessage (const juce::File& file)
{
    return TRANS ("The project") + " " + file.getFileNameWithoutExtension() + " "
             + TRANS ("can not be loaded. The file could not be accessed");
}

juce::String ProjectFile::notAProjectMessage (const juce::File& file)
{
    return TRANS ("The file") + " " + file.getFileNameWithoutExtension() + " "
             + TRANS ("can not be loaded. Not a valid project file");
}

juce::String ProjectFile::cannotWriteMessage (const juce::File& file)
{
    return TRANS ("The project could not be written to") + " " + file.getFullPathName()
             + TRANS (", the previous file was kept.");
}
