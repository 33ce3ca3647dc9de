/*
 * Turns raw datagram bytes into an OSC message or bundle, or into nothing when the bytes are
 * malformed or a limit is exceeded. read() starts a Decoder whose readElement() looks at the first
 * byte and passes on to readMessage() or readBundle(), and the latter calls readElement() again
 * for its contents. Each works on its own Cursor by value, while the Decoder's element count and
 * pattern cost add up over the whole datagram. A failure at any depth travels up as an empty
 * optional, so no partial result gets out.
 */
#include "controllers/OSCPacketReader.h"

#include "engine/InputChecks.h"

#include <cstring>
#include <map>

namespace
{
    // A bounds-checked reading position. pos never passes end, so remaining() cannot wrap round;
    // each read checks the space before it advances. After a failed read the position may have
    // moved, so callers give up instead of trying another read.
    struct Cursor
    {
        const juce::uint8* data;
        size_t end;
        size_t pos = 0;

        size_t remaining() const noexcept       { return end - pos; }

        bool readInt32 (juce::int32& value) noexcept
        {
            if (remaining() < 4)
                return false;

            value = (juce::int32) juce::ByteOrder::bigEndianInt (data + pos);
            pos += 4;
            return true;
        }

        bool readUint64 (juce::uint64& value) noexcept
        {
            if (remaining() < 8)
                return false;

            value = juce::ByteOrder::bigEndianInt64 (data + pos);
            pos += 8;
            return true;
        }

        bool skipPadding (size_t length) noexcept
        {
            // Zero bytes needed to reach a multiple of four: length 5 gives 3, length 8 gives 0.
            // Padding that is missing or not zero fails the read.
            const auto padding = (4 - (length % 4)) % 4;

            if (remaining() < padding)
                return false;

            for (size_t i = 0; i < padding; ++i)
                if (data[pos + i] != 0)
                    return false;

            pos += padding;
            return true;
        }

        /** A NUL-ended string padded to four bytes. */
        bool readString (const char*& start, size_t& length) noexcept
        {
            auto* begin = data + pos;
            // The search is limited to the remaining bytes, so text without an end is refused. The
            // length leaves out the NUL, but the padding counts it: "/ab" has length 3, takes 4
            // bytes and needs no padding.
            auto* nul = static_cast<const juce::uint8*> (std::memchr (begin, 0, remaining()));

            if (nul == nullptr)
                return false;

            start = reinterpret_cast<const char*> (begin);
            length = (size_t) (nul - begin);
            pos += length + 1;
            return skipPadding (length + 1);
        }

        bool readBlob (juce::MemoryBlock& blob)
        {
            juce::int32 size = 0;

            // The size is compared with the bytes left before the copy, so a false size cannot
            // cause a large allocation.
            if (! readInt32 (size) || size < 0 || (size_t) size > remaining())
                return false;

            blob = juce::MemoryBlock (data + pos, (size_t) size);
            pos += (size_t) size;
            return skipPadding ((size_t) size);
        }
    };

    bool isPrintableAscii (const char* text, size_t length) noexcept
    {
        for (size_t i = 0; i < length; ++i)
            if (text[i] < ' ' || text[i] > '~')
                return false;

        return true;
    }

    // State shared by all messages and bundles of one datagram. It only grows, so a fresh Decoder
    // is needed for each datagram.
    struct Decoder
    {
        int numElements = 0;
        double patternCost = 0.0;

        std::optional<juce::OSCMessage> readMessage (Cursor c)
        {
            // Counted before parsing, so the limit stops the work early: element 1024 is still
            // read, element 1025 is refused.
            if (++numElements > OSCPacketReader::maxElementsPerPacket)
                return {};

            const char* address = nullptr;
            size_t addressLength = 0;

            if (! c.readString (address, addressLength) || ! isPrintableAscii (address, addressLength))
                return {};

            const juce::String addressText (address, addressLength);

            if (! OSCPacketReader::isTamePattern (addressText))
                return {};

            // The budget covers the datagram: four patterns of cost 4096 reach 16384 and pass,
            // while a further pattern with wildcards is refused.
            patternCost += OSCPacketReader::patternCost (addressText);

            if (patternCost > OSCPacketReader::maxPacketPatternCost)
                return {};

            std::optional<juce::OSCMessage> message;

            try
            {
                message.emplace (juce::OSCAddressPattern (addressText));
            }
            catch (const juce::OSCFormatError&)
            {
                return {};
            }

            // Very old senders leave out the type tags of a message without arguments.
            if (c.remaining() == 0)
                return message;

            const char* tags = nullptr;
            size_t numTags = 0;

            if (! c.readString (tags, numTags) || numTags == 0 || tags[0] != ',')
                return {};

            for (size_t i = 1; i < numTags; ++i)
            {
                switch (tags[i])
                {
                    case 'i':
                    {
                        juce::int32 v = 0;

                        if (! c.readInt32 (v))
                            return {};

                        message->addInt32 (v);
                        break;
                    }
                    case 'f':
                    {
                        juce::int32 bits = 0;

                        if (! c.readInt32 (bits))
                            return {};

                        // The four bytes were read as an integer to fix the byte order; memcpy
                        // then reinterprets them as a float without breaking aliasing rules.
                        float v;
                        std::memcpy (&v, &bits, sizeof (v));
                        message->addFloat32 (v);
                        break;
                    }
                    case 's':
                    {
                        const char* text = nullptr;
                        size_t length = 0;

                        if (! c.readString (text, length) || ! InputChecks::isValidUtf8 (text, length))
                            return {};

                        message->addString (juce::String::fromUTF8 (text, (int) length));
                        break;
                    }
                    case 'b':
                    {
                        juce::MemoryBlock blob;

                        if (! c.readBlob (blob))
                            return {};

                        message->addBlob (std::move (blob));
                        break;
                    }
                    case 'r':
                    {
                        juce::int32 v = 0;

                        if (! c.readInt32 (v))
                            return {};

                        message->addColour (juce::OSCColour::fromInt32 ((juce::uint32) v));
                        break;
                    }
                    default:
                        return {};
                }
            }

            // Every byte of the element belongs to the message.
            if (c.remaining() != 0)
                return {};

            return message;
        }

        std::optional<juce::OSCBundle> readBundle (Cursor c, int depth)
        {
            // The outermost bundle arrives with depth 1, so level 8 is accepted and level 9
            // refused, which also bounds the recursion.
            if (depth > OSCPacketReader::maxBundleDepth || ++numElements > OSCPacketReader::maxElementsPerPacket)
                return {};

            const char* head = nullptr;
            size_t headLength = 0;
            juce::uint64 timeTag = 0;

            if (! c.readString (head, headLength) || juce::String (head, headLength) != "#bundle" || ! c.readUint64 (timeTag))
                return {};

            juce::OSCBundle bundle { juce::OSCTimeTag (timeTag) };

            while (c.remaining() > 0)
            {
                juce::int32 size = 0;

                if (! c.readInt32 (size) || size < 4 || (size % 4) != 0 || (size_t) size > c.remaining())
                    return {};

                // The inner cursor shares the data pointer but ends where its element ends, so an
                // element cannot read into its neighbour. It must be built before c.pos moves on.
                Cursor inner { c.data, c.pos + (size_t) size, c.pos };
                c.pos += (size_t) size;

                auto element = readElement (inner, depth);

                if (! element.has_value())
                    return {};

                bundle.addElement (*element);
            }

            return bundle;
        }

        std::optional<juce::OSCBundle::Element> readElement (Cursor c, int depth)
        {
            if (c.remaining() < 4)
                return {};

            if (c.data[c.pos] == '/')
            {
                if (auto m = readMessage (c))
                    return juce::OSCBundle::Element (std::move (*m));

                return {};
            }

            if (c.data[c.pos] == '#')
            {
                if (auto b = readBundle (c, depth + 1))
                    return juce::OSCBundle::Element (std::move (*b));
            }

            return {};
        }
    };
}

namespace OSCPacketReader
{
    std::optional<Packet> read (const void* data, size_t numBytes)
    {
        if (data == nullptr || numBytes < 4 || (numBytes % 4) != 0)
            return {};

        Decoder decoder;
        auto element = decoder.readElement (Cursor { static_cast<const juce::uint8*> (data), numBytes }, 0);

        if (! element.has_value())
            return {};

        return Packet { std::move (*element), decoder.numElements };
    }

    bool isTamePattern (const juce::String& pattern) noexcept
    {
        int stars = 0, sets = 0;

        for (auto c : pattern)
        {
            // Counts run over the whole pattern, not part by part: the fifth star or fifth brace
            // group is refused before any cost is worked out.
            if (c == '*' && ++stars > maxStarsPerPattern)
                return false;

            if (c == '{' && ++sets > maxSetsPerPattern)
                return false;
        }

        return patternCost (pattern) <= maxPatternCost;
    }

    double patternCost (const juce::String& pattern) noexcept
    {
        // Plain addresses cost nothing, so they never use up the datagram's budget.
        if (! pattern.containsAnyOf ("*?{}[]"))
            return 0.0;

        // Read as the framework's matcher reads it: "{...}" holds plain text split at
        // commas, "[...]" single characters, ranges and a leading "!".
        double total = 0.0, choices = 1.0;
        int length = 0;
        auto p = pattern.getCharPointer();

        auto endPart = [&]
        {
            total += (length + 1) * choices;
            choices = 1.0;
            length = 0;
        };

        while (! p.isEmpty())
        {
            const auto c = p.getAndAdvance();
            ++length;

            if (c == '/')
            {
                endPart();
            }
            else if (c == '*')
            {
                choices *= 32.0;
            }
            else if (c == '{')
            {
                // One alternative more than there are commas: "{x,y}" gives 2. The closing brace
                // is left for the outer loop, which counts it in the length.
                int alternatives = 1;

                while (! p.isEmpty() && *p != '}')
                {
                    alternatives += (p.getAndAdvance() == ',') ? 1 : 0;
                    ++length;
                }

                choices *= alternatives;
            }
            else if (c == '[')
            {
                std::map<juce::juce_wchar, int> counts;
                juce::juce_wchar previous = 0;
                int most = 1;

                while (! p.isEmpty() && *p != ']')
                {
                    const auto member = p.getAndAdvance();
                    ++length;

                    if (member == '-' && previous != 0 && ! p.isEmpty() && *p != ']')
                    {
                        // a range lists every character from the one before it
                        const auto last = p.getAndAdvance();
                        ++length;

                        // The range starts one past the character already counted. In "[a-cb]" a,
                        // b and c count once, then the last b makes 2, so the set doubles the
                        // choices. Stopping at 0x7f bounds the loop.
                        for (auto r = previous + 1; r <= last && r <= 0x7f; ++r)
                            most = juce::jmax (most, ++counts[r]);

                        previous = last;
                        continue;
                    }

                    most = juce::jmax (most, ++counts[member]);
                    previous = member;
                }

                choices *= most;
            }

            // A capped part still ends over both limits, as the length is at least 1 here: (1 + 1)
            // * 16385 = 32770.
            if (choices > maxPacketPatternCost)
                choices = maxPacketPatternCost + 1.0;   // far past any limit; keeps the product finite
        }

        endPart();
        return total;
    }
}
