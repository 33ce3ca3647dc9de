/*
 * Steps once through a serialised value tree and answers whether its bytes form one complete tree
 * and nothing more. isWholeTreeStream turns away null or empty data, then a walker moves a single
 * read position, pos, forward through the bytes: walkTree takes a node's type name, properties and
 * children, and hands each property's value to walkVar. A false from any step is passed straight
 * up, so pos is not restored after a failure.
 */
#include "engine/TreeStreamCheck.h"
#include "engine/InputChecks.h"

#include <limits>

namespace
{
    // Walks the framework's value-tree stream format without building anything, so
    // that every count and length is checked against the bytes that are really there.
    class StreamWalker
    {
    public:
        StreamWalker (const juce::uint8* d, size_t n, int depthLimit) : data (d), size (n), maxDepth (depthLimit) {}

        bool walkWhole()
        {
            return walkTree (0) && pos == size;
        }

    private:
        enum Marker { intMarker = 1, boolTrue, boolFalse, doubleMarker, stringMarker,
                      int64Marker, arrayMarker, binaryMarker, undefinedMarker };

        // pos never passes size, so this subtraction cannot wrap.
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

            // The top bit marks a negative number, and an int needs four bytes at most. The value
            // follows lowest byte first: 02 2C 01 reads as 0x2C + 0x01 * 256 = 300, and a lone 00
            // as 0.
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

            return InputChecks::isValidUtf8 (data + start, length);
        }

        // A value is a byte count followed by that many bytes, the first of them the marker; a
        // count of 0 is a void value with no marker at all.
        bool walkVar (int depth)
        {
            if (depth > maxDepth)
                return false;

            int numBytes = 0;

            if (! readCount (numBytes))
                return false;

            if (numBytes == 0)
                return true;

            if ((size_t) numBytes > remaining())
                return false;

            // numBytes includes the marker, so a four-byte int must say 5 and a bool 1. readByte
            // cannot fail here, as at least one byte remains.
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

                // With two bytes or more, end - 1 lies past the marker and must hold the closing
                // zero. An empty text has numBytes 2 and leaves 0 bytes to validate.
                case stringMarker:
                    return numBytes >= 2 && data[end - 1] == 0
                            && InputChecks::isValidUtf8 (data + pos, end - 1 - pos) && skipTo (end);

                case arrayMarker:
                {
                    int numItems = 0;

                    if (! readCount (numItems))
                        return false;

                    // Items check their lengths against the whole stream, not this array, so one
                    // may run past end; the test before each item and the final pos == end catch
                    // that. A huge numItems fails once the bytes run out, because each item uses
                    // at least one.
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
            // Tested before anything is read, which bounds the recursion. The root is depth 0 and
            // arrays count on from their node's depth: with maxDepth 200, a node at 199 may hold
            // an array, its items being at 200, but items of an array inside that one are refused.
            if (depth > maxDepth || ! readText (false))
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
        int maxDepth;
        size_t pos = 0;
    };
}

bool TreeStreamCheck::isWholeTreeStream (const void* data, size_t numBytes, int maxDepth)
{
    if (data == nullptr || numBytes == 0)
        return false;

    return StreamWalker (static_cast<const juce::uint8*> (data), numBytes, maxDepth).walkWhole();
}
