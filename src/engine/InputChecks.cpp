/*
 * Checks bytes, text and loosely typed values before the rest of the program relies on them. File
 * content passes from a descriptor that openRegularFile has verified, through the size limits of
 * readRegularFile, to the UTF-8 check, the XML structure walk and then JUCE's own parser, whose
 * tree gets one last look at its binary attributes. Settings files are also checked for their
 * PROPERTIES layout, and one that fails is renamed and recorded. The numeric readers are separate:
 * some refuse a bad value, others clamp it or return a fallback. The list of damaged files is the
 * one piece of shared mutable state; it is used under its lock and grows until takeDamagedFiles
 * empties it.
 */
#include "engine/InputChecks.h"
#include "engine/FileCloser.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // Built on first use, so a call made while other globals are still being constructed also
    // finds a ready lock.
    juce::CriticalSection& damagedLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }

    // Hands out a bare reference, so the caller must hold damagedLock for as long as it uses the
    // list.
    juce::Array<InputChecks::DamagedFile>& damagedFiles()
    {
        static juce::Array<InputChecks::DamagedFile> files;
        return files;
    }

    // True for 0x80 to 0xbf, the bytes whose top two bits are 10: 0xa9 & 0xc0 is 0x80, while 0xc3
    // & 0xc0 is 0xc0.
    bool isContinuation (juce::uint8 b) noexcept     { return (b & 0xc0) == 0x80; }

    /** An element tree the framework writes back as it read it: no element holds text
        beside other elements, and it is not nested without end. */
    bool isPlainElementTree (const juce::XmlElement& e, int depth)
    {
        // The first call passes 0, so an element 64 levels below it is still accepted and the 65th
        // is refused. This also bounds the recursion below.
        if (depth > 64)
            return false;

        bool hasText = false, hasElements = false;

        for (auto* child = e.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        {
            if (child->isTextElement())
            {
                hasText = true;
                continue;
            }

            hasElements = true;

            if (! isPlainElementTree (*child, depth + 1))
                return false;
        }

        // Text alone, elements alone and an empty element all pass; <a>x<b/></a> sets both flags
        // and fails.
        return ! (hasText && hasElements);
    }
}

namespace
{
    /** Walks XML text the way the framework's parser will, without building anything, and
        refuses what that parser handles badly: a processing instruction inside an element
        (the parser rolls back before it and never moves on), nesting deep enough to run the
        stack out (the parser recurses once a level), entities it would read past their end,
        a document type (entities of its own) and anything not plainly well formed, since
        only then do this walk and the parser agree on where elements start and end. */
    class XmlStructureCheck
    {
    public:
        // Stores pointers into the caller's buffer, which must outlive this object and needs no
        // terminating zero.
        XmlStructureCheck (const char* text, size_t numBytes) noexcept
            : p (text), end (text + numBytes) {}

        // Counts depth in an integer instead of recursing, so deep input costs this walk no stack.
        // Success means the root element was closed, or closed itself, within the limits.
        juce::Result run()
        {
            // before the root: space, comments and the declaration (the parser skips them)
            for (;;)
            {
                skipSpace();

                if (p == end)
                    return fail ("no root element");

                if (startsWith ("<!--"))
                {
                    if (! skipPast ("-->"))
                        return fail ("an unterminated comment");
                }
                else if (startsWith ("<?"))
                {
                    if (! skipPast ("?>"))
                        return fail ("an unterminated processing instruction");
                }
                else
                {
                    break;
                }
            }

            // A document type stops here: the loop above does not skip "<!DOCTYPE", and '!' is not
            // a name character. The p + 1 test keeps a lone '<' at the very end from being read
            // past.
            if (*p != '<' || ! isNameChar (p + 1 < end ? p[1] : 0))
                return fail ("no root element");

            int depth = 0;

            // The depth is still 0 when the root tag is read, so the test has to come after the
            // body. For <a><b/></a> the depth goes 1, 1, 0 and the walk ends; for <a/> it stays 0
            // and one pass is enough.
            do
            {
                if (p == end)
                    return fail ("unmatched tags");

                if (*p == '<')
                {
                    if (startsWith ("<!--"))
                    {
                        if (! skipPast ("-->"))
                            return fail ("an unterminated comment");
                    }
                    else if (startsWith ("<![CDATA["))
                    {
                        if (! skipPast ("]]>"))
                            return fail ("an unterminated CDATA section");
                    }
                    else if (startsWith ("</"))
                    {
                        if (! skipPast (">"))
                            return fail ("an unterminated closing tag");

                        // Cannot go below zero: the first pass starts at a '<' followed by a name
                        // character, and later passes run only while the depth is above 0.
                        --depth;
                    }
                    else if (startsWith ("<?"))
                    {
                        return fail ("a processing instruction inside an element");
                    }
                    else
                    {
                        // Whatever else follows '<' lands here, so a document type or other "<!"
                        // markup inside an element fails in readTag for want of a name.
                        bool opens = false;
                        auto tag = readTag (opens);

                        if (tag.failed())
                            return tag;

                        // Depth is counted only for a tag that stays open; a self-closing one
                        // leaves it alone. A depth equal to maxXmlDepth is still accepted.
                        if (opens && ++depth > InputChecks::maxXmlDepth)
                            return fail ("nested too deeply");
                    }
                }
                else if (*p == '&')
                {
                    if (! skipEntity())
                        return fail ("an unknown entity");
                }
                else
                {
                    ++p;
                }
            }
            while (depth > 0);

            return juce::Result::ok();   // the parser ignores what follows the root
        }

    private:
        // The read position. Every step keeps it at or below end, which the unsigned length
        // comparisons below depend on.
        const char* p;
        const char* const end;

        static juce::Result fail (const char* why)      { return juce::Result::fail (why); }

        static bool isNameChar (char c) noexcept
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                    || c == '_' || c == '-' || c == ':' || c == '.';
        }

        static bool isSpace (char c) noexcept      { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

        void skipSpace() noexcept
        {
            while (p < end && isSpace (*p))
                ++p;
        }

        bool startsWith (const char* s) const noexcept
        {
            const auto n = std::strlen (s);
            // The remaining length is compared first, so memcmp never reads past the end of the
            // buffer.
            return (size_t) (end - p) >= n && std::memcmp (p, s, n) == 0;
        }

        // Moves p just behind the next s, or leaves p where it was and returns false. Needs p
        // below end, so that the search can start at p + 1 without the unsigned difference
        // wrapping around.
        bool skipPast (const char* s) noexcept
        {
            const auto n = std::strlen (s);

            for (auto* q = p + 1; (size_t) (end - q) >= n; ++q)
            {
                if (std::memcmp (q, s, n) == 0)
                {
                    p = q + n;
                    return true;
                }
            }

            return false;
        }

        /** The entities the parser reads as one character, nothing else. */
        bool skipEntity() noexcept
        {
            for (auto* named : { "&amp;", "&quot;", "&apos;", "&lt;", "&gt;" })
            {
                if (startsWith (named))
                {
                    p += std::strlen (named);
                    return true;
                }
            }

            // Numeric form: "&#65;" or "&#x41;". As in the named case, p moves only on success, to
            // the character after the semicolon.
            auto* q = p + 1;

            if (q >= end || *q != '#')
                return false;

            ++q;
            const bool hex = q < end && (*q == 'x' || *q == 'X');

            if (hex)
                ++q;

            int digits = 0;

            for (; q < end && *q != ';'; ++q, ++digits)
            {
                const auto c = *q;
                const bool isDigit = (c >= '0' && c <= '9')
                                      || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));

                // The test comes before the count goes up, so eight digits pass and a ninth is
                // refused. Eight hex digits still fit in 32 bits.
                if (! isDigit || digits >= 8)
                    return false;
            }

            // Refuses a reference that runs into the end of the text without a semicolon, and an
            // empty one such as "&#;" or "&#x;".
            if (q >= end || digits == 0)
                return false;

            p = q + 1;
            return true;
        }

        /** An opening tag: a name, quoted attributes, then ">" or "/>". */
        juce::Result readTag (bool& opens)
        {
            // Entered with p on the '<'. On success p is behind the '>' and opens tells the caller
            // whether a closing tag must follow; on failure opens keeps its value and the walk
            // ends.
            ++p;

            if (p >= end || ! isNameChar (*p))
                return fail ("a tag without a name");

            while (p < end && isNameChar (*p))
                ++p;

            for (;;)
            {
                // Remembered before skipSpace removes the evidence: an attribute must be set off
                // by space, so <a b="1"c="2"> is refused further down. Space before '>' or "/>" is
                // optional.
                const bool spaced = p < end && isSpace (*p);
                skipSpace();

                if (p >= end)
                    return fail ("an unterminated tag");

                if (*p == '>')
                {
                    ++p;
                    opens = true;
                    return juce::Result::ok();
                }

                if (*p == '/')
                {
                    if (p + 1 >= end || p[1] != '>')
                        return fail ("a damaged tag");

                    p += 2;
                    opens = false;
                    return juce::Result::ok();
                }

                if (! spaced || ! isNameChar (*p))
                    return fail ("a damaged attribute");

                while (p < end && isNameChar (*p))
                    ++p;

                skipSpace();

                if (p >= end || *p != '=')
                    return fail ("an attribute without a value");

                ++p;
                skipSpace();

                if (p >= end || (*p != '"' && *p != '\''))
                    return fail ("an attribute value without quotes");

                // Only the same kind of quote ends the value, so an apostrophe may stand inside
                // double quotes. A '>' in there does not end the tag either, as the tag's end is
                // looked for only between attributes.
                const auto quote = *p++;

                for (;;)
                {
                    if (p >= end)
                        return fail ("unmatched quotes");

                    if (*p == quote)
                    {
                        ++p;
                        break;
                    }

                    if (*p == '&')
                    {
                        // Entities in attribute values get the same check as those in element
                        // text; a bare '&' fails the whole document.
                        if (! skipEntity())
                            return fail ("an unknown entity");
                    }
                    else
                    {
                        ++p;
                    }
                }
            }
        }
    };

    /** "base64:" attributes become binary values in a tree: the framework sizes the block
        from the number before the dot without checking it, so a negative or huge one
        aborts the program. The size must be a plain number that the text after the dot
        can actually fill. */
    bool isSoundBase64Attribute (const juce::String& value)
    {
        const auto dot = value.indexOfChar ('.');

        // Catches a missing dot (-1), a dot with nothing before it, a sign, and more than ten
        // digits. Ten digits are enough for the largest int, 2147483647.
        if (dot <= 0 || dot > 10 || ! value.substring (0, dot).containsOnly ("0123456789"))
            return false;

        // Read as 64 bits because ten digits can reach 9999999999, which does not fit an int. The
        // comparison below then works on the true number.
        const auto size = value.substring (0, dot).getLargeIntValue();
        const auto numChars = (juce::int64) value.length() - dot - 1;

        // Each character carries 6 bits, and the 5 is slack of less than one character. A size of
        // 3 needs 24 bits: four characters allow 29 and pass, three allow 23 and fail. The
        // products are 64-bit, so they cannot overflow at these sizes.
        return size <= std::numeric_limits<int>::max() && size * 8 <= numChars * 6 + 5;
    }

    juce::Result checkBase64Attributes (const juce::XmlElement& root)
    {
        // An explicit stack of elements still to visit, in place of recursion. The pointers belong
        // to the tree under root, which has to stay alive and unchanged meanwhile.
        juce::Array<const juce::XmlElement*> pending { &root };

        while (! pending.isEmpty())
        {
            auto* e = pending.removeAndReturn (pending.size() - 1);

            for (int i = 0; i < e->getNumAttributes(); ++i)
                if (e->getAttributeName (i).startsWith ("base64:") && ! isSoundBase64Attribute (e->getAttributeValue (i)))
                    return juce::Result::fail ("a damaged binary value");

            for (auto* child = e->getFirstChildElement(); child != nullptr; child = child->getNextElement())
                pending.add (child);
        }

        return juce::Result::ok();
    }

    /** The framework's parser on text that passed the checks above. */
    std::unique_ptr<juce::XmlElement> parseCheckedUtf8 (const char* bytes, size_t numBytes)
    {
        // Has to come before the parser, since it is the parser that it shields. The base64 check
        // comes after, because it needs the finished tree.
        if (XmlStructureCheck (bytes, numBytes).run().failed())
            return {};

        // The byte count is narrowed to int, so callers must have limited it beforehand.
        auto xml = juce::XmlDocument (juce::String::fromUTF8 (bytes, (int) numBytes)).getDocumentElement();

        if (xml == nullptr || checkBase64Attributes (*xml).failed())
            return {};

        return xml;
    }
}

bool InputChecks::isValidUtf8 (const void* data, size_t numBytes) noexcept
{
    const auto* p = static_cast<const juce::uint8*> (data);
    const auto* end = p + numBytes;

    // A null pointer counts as valid text only when it comes with a length of zero.
    if (p == nullptr)
        return numBytes == 0;

    while (p < end)
    {
        const auto b = *p;

        // A zero byte is legal UTF-8, but it would end the text early wherever it is handled as a
        // C string, so it is refused.
        if (b == 0)
            return false;

        if (b < 0x80)
        {
            ++p;
            continue;
        }

        int length = 0;
        juce::uint32 codePoint = 0;

        // The lead byte gives the length, and the mask keeps its share of the code point. 0xc0 and
        // 0xc1 could only start overlong forms, 0xf5 and up would exceed 0x10ffff, and 0x80 to
        // 0xbf are continuation bytes without a lead; all of these reach the last branch.
        if (b >= 0xc2 && b <= 0xdf)        { length = 2; codePoint = b & 0x1fu; }
        else if (b >= 0xe0 && b <= 0xef)   { length = 3; codePoint = b & 0x0fu; }
        else if (b >= 0xf0 && b <= 0xf4)   { length = 4; codePoint = b & 0x07u; }
        else                               return false;

        // A sequence cut off by the end of the data is refused before its missing bytes are read.
        if (end - p < length)
            return false;

        for (int i = 1; i < length; ++i)
        {
            if (! isContinuation (p[i]))
                return false;

            // Each continuation byte adds six bits. For e2 82 ac the value goes from 0x2 to 0x82
            // to 0x20ac, the euro sign.
            codePoint = (codePoint << 6) | (p[i] & 0x3fu);
        }

        // Rejects what the lead byte alone cannot rule out: overlong forms (e0 80 af gives 0x2f),
        // values past the Unicode range (f4 90 80 80 gives 0x110000) and surrogates (ed a0 80
        // gives 0xd800).
        if ((length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000)
             || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        p += length;
    }

    return true;
}

// Returns null for every kind of refusal, so a caller cannot tell an oversized input from a
// malformed one.
std::unique_ptr<juce::XmlElement> InputChecks::parseXml (const void* data, size_t numBytes, juce::int64 maxBytes)
{
    if (data == nullptr || numBytes == 0 || (juce::int64) numBytes > maxBytes)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    // Skips a UTF-8 byte order mark, which the structure walk would otherwise take for stray text
    // before the root. The casts matter where char is signed. Input that is nothing but the mark
    // goes on with zero bytes and is refused for having no root.
    if (numBytes >= 3 && (juce::uint8) bytes[0] == 0xef && (juce::uint8) bytes[1] == 0xbb && (juce::uint8) bytes[2] == 0xbf)
    {
        bytes += 3;
        numBytes -= 3;
    }

    if (! isValidUtf8 (bytes, numBytes))
        return {};

    return parseCheckedUtf8 (bytes, numBytes);
}

std::unique_ptr<juce::XmlElement> InputChecks::parseXml (const juce::String& text)
{
    // A juce::String is valid UTF-8 already; only the size remains to check.
    const auto numBytes = text.getNumBytesAsUTF8();

    if (numBytes == 0 || (juce::int64) numBytes > maxXmlBytes)
        return {};

    return parseCheckedUtf8 (text.toRawUTF8(), numBytes);
}

// Null covers a missing, unreadable, irregular or oversized file as well as bad XML. The file is
// left untouched; setting it aside is up to the caller.
std::unique_ptr<juce::XmlElement> InputChecks::parseXmlFile (const juce::File& file, juce::int64 maxBytes)
{
    juce::MemoryBlock bytes;

    if (readRegularFile (file, bytes, maxBytes).failed())
        return {};

    return parseXml (bytes.getData(), bytes.getSize(), maxBytes);
}

// Accepts a number, a boolean or numeric text whose value is whole and in range; result is written
// only on success. "1.2e1" gives 12, while 1.5 is refused, not rounded.
bool InputChecks::readWholeNumber (const juce::var& value, juce::int64 minValue, juce::int64 maxValue, juce::int64& result)
{
    if (value.isVoid() || value.isUndefined() || value.isObject() || value.isArray() || value.isBinaryData())
        return false;

    const auto number = value.isString() ? value.toString().trim().getDoubleValue() : (double) value;

    // getDoubleValue reads a leading number and ignores what follows, so "12abc" would come out as
    // 12 without this test.
    if (value.isString() && ! value.toString().trim().containsOnly ("+-0123456789.eE"))
        return false;

    // Finiteness is tested first, which keeps NaN and infinity away from the comparisons and the
    // cast below.
    if (! std::isfinite (number) || number != std::floor (number)
         || number < (double) minValue || number > (double) maxValue)
        return false;

    result = (juce::int64) number;
    return true;
}

// More lenient than readWholeNumber: fractions are cut off and large values clamped, so 2.9 gives
// 2 and 1e12 gives 2147483647. Text goes through getIntValue, so the fallback does not apply to
// it.
int InputChecks::readInt (const juce::var& value, int fallback)
{
    if (value.isInt() || value.isBool())
        return (int) value;

    if (value.isString())
        return value.toString().getIntValue();

    if (! (value.isInt64() || value.isDouble()))
        return fallback;

    const auto number = (double) value;

    if (! std::isfinite (number))
        return fallback;

    // Clamped before the cast, because converting a double outside the int range is undefined
    // behaviour. Both int limits are exact as doubles.
    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), number);
}

juce::int64 InputChecks::readInt64 (const juce::var& value, juce::int64 fallback)
{
    // Integers are returned without a detour through double, which could not hold every value
    // above 2^53.
    if (value.isInt() || value.isInt64() || value.isBool())
        return (juce::int64) value;

    if (value.isString())
        return value.toString().getLargeIntValue();

    if (! value.isDouble())
        return fallback;

    const auto number = (double) value;

    if (! std::isfinite (number))
        return fallback;

    // 2^63 itself is not an int64: the top is the largest double below it.
    constexpr auto top = 9223372036854774784.0;
    // A double of 1e19 therefore gives 9223372036854774784 instead of an undefined conversion; the
    // lower limit is the same number negated.
    return (juce::int64) juce::jlimit (-top, top, number);
}

juce::uint32 InputChecks::readId (const juce::var& value)
{
    // Keeps the low 32 bits, so an id stored as a signed int survives: -1 and 4294967295 both give
    // 4294967295. A value that readInt64 cannot use gives 0.
    return (juce::uint32) (juce::uint64) readInt64 (value, 0);
}

bool InputChecks::isMissingOrWithin (const juce::var& value, juce::int64 minValue, juce::int64 maxValue)
{
    juce::int64 ignored = 0;
    // Only a void value counts as missing; an undefined one goes on to readWholeNumber, which
    // refuses it.
    return value.isVoid() || readWholeNumber (value, minValue, maxValue, ignored);
}

bool InputChecks::isMissingOrFinite (const juce::var& value)
{
    if (value.isVoid())
        return true;

    if (value.isString())
        return std::isfinite (value.toString().getDoubleValue()) && value.toString().trim().containsOnly ("+-0123456789.eE");

    return (value.isInt() || value.isInt64() || value.isDouble() || value.isBool()) && std::isfinite ((double) value);
}

// Leaves result alone on failure. Text must be numeric throughout apart from outer space: " 3.5 "
// gives 3.5, "3.5 dB" is refused.
bool InputChecks::readFiniteNumber (const juce::var& value, double& result)
{
    double number = 0.0;

    if (value.isString())
    {
        const auto text = value.toString().trim();

        if (text.isEmpty() || ! text.containsOnly ("+-0123456789.eE"))
            return false;

        number = text.getDoubleValue();
    }
    else if (value.isInt() || value.isInt64() || value.isDouble())
    {
        number = (double) value;
    }
    else
    {
        // Booleans end up here and are refused, although isMissingOrFinite lets them pass.
        return false;
    }

    if (! std::isfinite (number))
        return false;

    result = number;
    return true;
}

juce::int64 InputChecks::readWholeNumberOr (const juce::var& value, juce::int64 minValue, juce::int64 maxValue,
                                            juce::int64 fallback)
{
    juce::int64 result = 0;
    // A value out of range gives the fallback, not the nearest limit. The fallback itself is not
    // checked against the range.
    return readWholeNumber (value, minValue, maxValue, result) ? result : fallback;
}

double InputChecks::readNumberOr (const juce::var& value, double minValue, double maxValue, double fallback)
{
    double number = 0.0;

    if (! readFiniteNumber (value, number) || number < minValue || number > maxValue)
        return fallback;

    return number;
}

double InputChecks::readClampedNumber (const juce::var& value, double minValue, double maxValue, double fallback)
{
    double number = 0.0;
    return readFiniteNumber (value, number) ? juce::jlimit (minValue, maxValue, number) : fallback;
}

std::unique_ptr<juce::XmlElement> InputChecks::parseXmlValue (const juce::PropertySet& settings, juce::StringRef key)
{
    const auto text = settings.getValue (key);
    return text.isEmpty() ? nullptr : parseXml (text);
}

// For text that the framework will parse by itself later. It covers structure only; the size and
// base64 checks of parseXml are not part of it.
bool InputChecks::isSafeForXmlParser (const juce::String& text)
{
    // Without both brackets the parser never opens an element's content.
    if (! text.containsChar ('<') || ! text.containsChar ('>'))
        return true;

    return XmlStructureCheck (text.toRawUTF8(), text.getNumBytesAsUTF8()).run().wasOk();
}

std::unique_ptr<juce::XmlElement> InputChecks::readSettingsXmlFile (const juce::File& file)
{
    // A missing file is no damage: it gives null without a record. A file that exists but does not
    // parse is moved away below, so this read can rename files.
    if (! file.exists())
        return {};

    if (auto xml = parseXmlFile (file))
        return xml;

    setAsideAndNote (file, "not readable XML in UTF-8 of a sane size");
    return {};
}

// stat follows symbolic links, so a link to a regular file counts. The answer holds for this
// moment only; openRegularFile makes its own check on the file it has opened.
bool InputChecks::isRegularFile (const juce::File& file)
{
    struct stat info {};
    return file.getFullPathName().isNotEmpty()
            && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

namespace
{
    /** Reads a regular file through a descriptor opened and checked by openRegularFile.
        One thread at a time, like the framework's file stream. */
    class RegularFileInputStream  : public juce::InputStream
    {
    public:
        // Takes over the descriptor, which the destructor closes; the creator must not close it as
        // well.
        RegularFileInputStream (int descriptor, juce::int64 numBytes, juce::uint64 deviceOfFile) noexcept
            : fd (descriptor), size (numBytes), device (deviceOfFile) {}

        ~RegularFileInputStream() override        { FileCloser::close (fd, device); }

        // The size when the file was opened. It does not follow later growth or shrinking, which
        // is why readRegularFile compares it with what was actually read.
        juce::int64 getTotalLength() override      { return size; }
        bool isExhausted() override                { return position >= size; }
        juce::int64 getPosition() override         { return position; }

        bool setPosition (juce::int64 newPosition) override
        {
            // A position beyond the end is accepted; a read there simply returns no bytes.
            position = juce::jmax ((juce::int64) 0, newPosition);
            return true;
        }

        int read (void* destBuffer, int maxBytesToRead) override
        {
            auto* dest = static_cast<char*> (destBuffer);
            int done = 0;

            while (done < maxBytesToRead)
            {
                // pread takes the offset as an argument, so position is the only read position and
                // setPosition needs no system call. A short read is continued by the next pass,
                // which asks for the rest.
                const auto got = ::pread (fd, dest + done, (size_t) (maxBytesToRead - done), (off_t) position);

                // A signal interrupted the call before any data arrived; nothing has moved, so the
                // same request is repeated.
                if (got < 0 && errno == EINTR)
                    continue;

                if (got < 0)
                    readFailed = true;

                // Zero is the end of the file. After an error too, bytes from earlier passes are
                // still returned, so the count alone does not reveal the failure; hasFailed does.
                if (got <= 0)
                    break;

                done += (int) got;
                position += got;
            }

            return done;
        }

        /** True once a read failed rather than met the end (a file in /proc that opens
            but cannot be read, an I/O error). */
        bool hasFailed() const noexcept             { return readFailed; }

    private:
        const int fd;
        const juce::int64 size;
        const juce::uint64 device;   // its file system, for its close
        juce::int64 position = 0;
        bool readFailed = false;

        JUCE_DECLARE_NON_COPYABLE (RegularFileInputStream)
    };
}

// Returns null with a reason in whyNot, or a stream that owns the descriptor, in which case whyNot
// is left as it was.
std::unique_ptr<juce::InputStream> InputChecks::openRegularFile (const juce::File& file, juce::String& whyNot)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty())
    {
        whyNot = "not a regular file";
        return {};
    }

    // Non-blocking, so that a FIFO without a writer opens at once and can be refused.
    const auto fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
    {
        // errno is read at once, before another call can overwrite it.
        whyNot = juce::String (std::strerror (errno));
        return {};
    }

    struct stat info {};

    // Asks the open descriptor, not the path, so the file examined is the very one that will be
    // read even if the path is replaced meanwhile.
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        whyNot = "not a regular file";
        return {};
    }

    // Reads of a regular file never block on the flag, but nothing here wants it kept.
    ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) & ~O_NONBLOCK);
    return std::make_unique<RegularFileInputStream> (fd, (juce::int64) info.st_size, (juce::uint64) info.st_dev);
}

// Use bytes only when the result is ok: after a failure it may hold its old content or a part of
// the file.
juce::Result InputChecks::readRegularFile (const juce::File& file, juce::MemoryBlock& bytes, juce::int64 maxBytes)
{
    juce::String whyNot;
    auto in = openRegularFile (file, whyNot);

    if (in == nullptr)
        return juce::Result::fail (whyNot);

    if (in->getTotalLength() > maxBytes)
        return juce::Result::fail ("too large");

    // readIntoMemoryBlock appends, so old content has to go first.
    bytes.reset();
    // Asks for one byte more than allowed, to notice a file that grew after it was opened: with a
    // limit of 100, getting 101 bytes back makes the last check fail, where a read of exactly 100
    // would look complete.
    in->readIntoMemoryBlock (bytes, (ssize_t) (maxBytes + 1));

    // Checked before the length, because a file that reports a size of 0 would pass the length
    // test even when its read failed.
    if (auto* opened = dynamic_cast<RegularFileInputStream*> (in.get()); opened != nullptr && opened->hasFailed())
        return juce::Result::fail ("could not be read");

    if ((juce::int64) bytes.getSize() < in->getTotalLength())   // it shrank while being read
        return juce::Result::fail ("could not be read in full");

    if ((juce::int64) bytes.getSize() > maxBytes)
        return juce::Result::fail ("too large");

    return juce::Result::ok();
}

//==============================================================================
juce::Result InputChecks::checkSettingsFile (const juce::File& file)
{
    // A missing file is fine: there are simply no settings yet.
    if (! file.exists())
        return juce::Result::ok();

    if (! file.existsAsFile())
        return juce::Result::fail ("not a file");

    // parseXmlFile would refuse an empty file too; testing here gives it a reason of its own.
    if (file.getSize() == 0)
        return juce::Result::fail ("empty");

    auto xml = parseXmlFile (file);

    if (xml == nullptr)
        return juce::Result::fail ("not readable XML in UTF-8 of a sane size");

    if (! xml->hasTagName ("PROPERTIES"))
        return juce::Result::fail ("not a settings file");

    for (auto* value = xml->getFirstChildElement(); value != nullptr; value = value->getNextElement())
    {
        if (! value->hasTagName ("VALUE") || value->getStringAttribute ("name").isEmpty())
            return juce::Result::fail ("an entry without a name");

        // An entry holds its value either in the "val" attribute or in a single child element.
        // Both at once, as in <VALUE name="x" val="1"><A/></VALUE>, is refused below.
        const auto numChildren = value->getNumChildElements();

        if (numChildren == 0)
        {
            // the framework parses every value again when it saves the file
            if (! isSafeForXmlParser (value->getStringAttribute ("val")))
                return juce::Result::fail ("an entry the framework cannot read back");

            continue;
        }

        if (numChildren > 1 || value->hasAttribute ("val"))
            return juce::Result::fail ("an entry with more than one value");

        auto* child = value->getFirstChildElement();

        if (child->isTextElement() || ! juce::XmlElement::isValidXmlName (child->getTagName()))
            return juce::Result::fail ("an entry with text beside its value");

        if (! isPlainElementTree (*child, 0))
            return juce::Result::fail ("an entry with text mixed with elements");
    }

    return juce::Result::ok();
}

juce::File InputChecks::setAside (const juce::File& file)
{
    // Keeps earlier copies: "a.settings" becomes "a.settings.damaged", and if that name is taken,
    // a numbered variant of it.
    const auto aside = file.getSiblingFile (file.getFileName() + ".damaged").getNonexistentSibling (false);

    // An empty File tells the caller that the original is still in place.
    if (! file.moveFileTo (aside))
        return {};

    return aside;
}

// True when the file is missing or passed the check. False says only that it failed, whether or
// not the move worked; openSettingsFile tells the two apart by asking if the file still exists.
bool InputChecks::checkOrSetAsideSettingsFile (const juce::File& file)
{
    const auto check = checkSettingsFile (file);

    if (check.wasOk())
        return true;

    setAsideAndNote (file, check.getErrorMessage());

    // Could not be moved: the framework must still not read it.
    return false;
}

std::unique_ptr<juce::PropertiesFile> InputChecks::openSettingsFile (const juce::File& file,
                                                                    const juce::PropertiesFile::Options& options)
{
    // If the damaged file could not be moved, the settings get no file at all, so neither loading
    // nor saving touches it. If it was moved, the path is free and the settings start afresh under
    // the usual name.
    if (! checkOrSetAsideSettingsFile (file) && file.exists())
        return std::make_unique<juce::PropertiesFile> (juce::File(), options);

    return std::make_unique<juce::PropertiesFile> (file, options);
}

void InputChecks::setAsideAndNote (const juce::File& file, const juce::String& reason)
{
    // The move happens while the record is being built, before noteDamagedFile takes the lock, so
    // no file work is done under it. A failed move leaves the second field an empty File.
    noteDamagedFile ({ file, setAside (file), reason });
}

void InputChecks::noteDamagedFile (const DamagedFile& damaged)
{
    const juce::ScopedLock sl (damagedLock());

    // The first record for a file wins; later ones are dropped until the list is taken, so
    // repeated checks of one bad file give a single entry.
    for (auto& d : damagedFiles())
        if (d.original == damaged.original)
            return;

    damagedFiles().add (damaged);
}

juce::Array<InputChecks::DamagedFile> InputChecks::takeDamagedFiles()
{
    const juce::ScopedLock sl (damagedLock());
    juce::Array<DamagedFile> result;
    // Swapping under the lock hands over all records and leaves the list empty in one step, so
    // none is lost or delivered twice. A file that fails again afterwards is recorded anew.
    result.swapWith (damagedFiles());
    return result;
}
