#include "engine/InputChecks.h"

#include <cmath>
#include <sys/stat.h>

namespace
{
    juce::CriticalSection& damagedLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }

    juce::Array<InputChecks::DamagedFile>& damagedFiles()
    {
        static juce::Array<InputChecks::DamagedFile> files;
        return files;
    }

    bool isContinuation (juce::uint8 b) noexcept     { return (b & 0xc0) == 0x80; }

    /** An element tree the framework writes back as it read it: no element holds text
        beside other elements, and it is not nested without end. */
    bool isPlainElementTree (const juce::XmlElement& e, int depth)
    {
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

        return ! (hasText && hasElements);
    }
}

bool InputChecks::isValidUtf8 (const void* data, size_t numBytes) noexcept
{
    const auto* p = static_cast<const juce::uint8*> (data);
    const auto* end = p + numBytes;

    if (p == nullptr)
        return numBytes == 0;

    while (p < end)
    {
        const auto b = *p;

        if (b == 0)
            return false;

        if (b < 0x80)
        {
            ++p;
            continue;
        }

        int length = 0;
        juce::uint32 codePoint = 0;

        if (b >= 0xc2 && b <= 0xdf)        { length = 2; codePoint = b & 0x1fu; }
        else if (b >= 0xe0 && b <= 0xef)   { length = 3; codePoint = b & 0x0fu; }
        else if (b >= 0xf0 && b <= 0xf4)   { length = 4; codePoint = b & 0x07u; }
        else                               return false;

        if (end - p < length)
            return false;

        for (int i = 1; i < length; ++i)
        {
            if (! isContinuation (p[i]))
                return false;

            codePoint = (codePoint << 6) | (p[i] & 0x3fu);
        }

        if ((length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000)
             || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        p += length;
    }

    return true;
}

std::unique_ptr<juce::XmlElement> InputChecks::parseXml (const void* data, size_t numBytes, juce::int64 maxBytes)
{
    if (data == nullptr || numBytes == 0 || (juce::int64) numBytes > maxBytes)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (numBytes >= 3 && (juce::uint8) bytes[0] == 0xef && (juce::uint8) bytes[1] == 0xbb && (juce::uint8) bytes[2] == 0xbf)
    {
        bytes += 3;
        numBytes -= 3;
    }

    if (! isValidUtf8 (bytes, numBytes))
        return {};

    return juce::XmlDocument (juce::String::fromUTF8 (bytes, (int) numBytes)).getDocumentElement();
}

std::unique_ptr<juce::XmlElement> InputChecks::parseXml (const juce::String& text)
{
    // A juce::String is valid UTF-8 already; only the size remains to check.
    const auto numBytes = text.getNumBytesAsUTF8();

    if (numBytes == 0 || (juce::int64) numBytes > maxXmlBytes)
        return {};

    return juce::XmlDocument (text).getDocumentElement();
}

std::unique_ptr<juce::XmlElement> InputChecks::parseXmlFile (const juce::File& file, juce::int64 maxBytes)
{
    juce::MemoryBlock bytes;

    if (readRegularFile (file, bytes, maxBytes).failed())
        return {};

    return parseXml (bytes.getData(), bytes.getSize(), maxBytes);
}

bool InputChecks::readWholeNumber (const juce::var& value, juce::int64 minValue, juce::int64 maxValue, juce::int64& result)
{
    if (value.isVoid() || value.isUndefined() || value.isObject() || value.isArray() || value.isBinaryData())
        return false;

    const auto number = value.isString() ? value.toString().trim().getDoubleValue() : (double) value;

    if (value.isString() && ! value.toString().trim().containsOnly ("+-0123456789.eE"))
        return false;

    if (! std::isfinite (number) || number != std::floor (number)
         || number < (double) minValue || number > (double) maxValue)
        return false;

    result = (juce::int64) number;
    return true;
}

bool InputChecks::isMissingOrWithin (const juce::var& value, juce::int64 minValue, juce::int64 maxValue)
{
    juce::int64 ignored = 0;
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

bool InputChecks::isRegularFile (const juce::File& file)
{
    struct stat info {};
    return file.getFullPathName().isNotEmpty()
            && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

juce::Result InputChecks::readRegularFile (const juce::File& file, juce::MemoryBlock& bytes, juce::int64 maxBytes)
{
    if (! isRegularFile (file))
        return juce::Result::fail ("not a regular file");

    if (file.getSize() > maxBytes)
        return juce::Result::fail ("too large");

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return juce::Result::fail (in.getStatus().getErrorMessage());

    bytes.reset();
    in.readIntoMemoryBlock (bytes, (ssize_t) (maxBytes + 1));

    if (in.getStatus().failed())
        return juce::Result::fail (in.getStatus().getErrorMessage());

    if ((juce::int64) bytes.getSize() > maxBytes)
        return juce::Result::fail ("too large");

    return juce::Result::ok();
}

//==============================================================================
juce::Result InputChecks::checkSettingsFile (const juce::File& file)
{
    if (! file.exists())
        return juce::Result::ok();

    if (! file.existsAsFile())
        return juce::Result::fail ("not a file");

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

        const auto numChildren = value->getNumChildElements();

        if (numChildren == 0)
            continue;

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
    const auto aside = file.getSiblingFile (file.getFileName() + ".damaged").getNonexistentSibling (false);

    if (! file.moveFileTo (aside))
        return {};

    return aside;
}

bool InputChecks::checkOrSetAsideSettingsFile (const juce::File& file)
{
    const auto check = checkSettingsFile (file);

    if (check.wasOk())
        return true;

    DamagedFile damaged { file, setAside (file), check.getErrorMessage() };
    noteDamagedFile (damaged);

    // Could not be moved: the framework must still not read it.
    return false;
}

std::unique_ptr<juce::PropertiesFile> InputChecks::openSettingsFile (const juce::File& file,
                                                                    const juce::PropertiesFile::Options& options)
{
    if (! checkOrSetAsideSettingsFile (file) && file.exists())
        return std::make_unique<juce::PropertiesFile> (juce::File(), options);

    return std::make_unique<juce::PropertiesFile> (file, options);
}

void InputChecks::noteDamagedFile (const DamagedFile& damaged)
{
    const juce::ScopedLock sl (damagedLock());

    for (auto& d : damagedFiles())
        if (d.original == damaged.original)
            return;

    damagedFiles().add (damaged);
}

juce::Array<InputChecks::DamagedFile> InputChecks::takeDamagedFiles()
{
    const juce::ScopedLock sl (damagedLock());
    juce::Array<DamagedFile> result;
    result.swapWith (damagedFiles());
    return result;
}
