#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Checks that input read from files passes before the framework's readers see it.

    The framework's XML parser reads past the end of text that is not valid UTF-8, and its
    settings-file round trip crashes on values whose shape it does not expect; so every
    XML file and every settings file is read through here, bounded in size, and refused
    as damaged when it fails. A damaged settings file is moved aside (never deleted) and
    noted, so that the program can tell the user once.

    Any thread; the notes of damaged files lock.
*/
namespace InputChecks
{
    /** Largest XML file or text the program reads. */
    inline constexpr juce::int64 maxXmlBytes = 32 * 1024 * 1024;

    /** True for well-formed UTF-8 (no overlong forms, surrogates, code points above
        U+10FFFF or NUL bytes). */
    bool isValidUtf8 (const void* data, size_t numBytes) noexcept;

    /** Deepest nesting of elements the program reads from XML. */
    inline constexpr int maxXmlDepth = 200;

    /** Parses XML text held in memory after the size and UTF-8 checks (a leading byte
        order mark is allowed) and a walk over its structure that the framework's parser
        needs to finish: plainly well formed, no processing instruction inside an element,
        at most maxXmlDepth levels, and "base64:" attributes whose size fits their text.
        Null when it fails any of them. */
    std::unique_ptr<juce::XmlElement> parseXml (const void* data, size_t numBytes,
                                                juce::int64 maxBytes = maxXmlBytes);

    std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text);

    /** Reads and parses an XML file after the same checks; null when the file is
        missing, too large, not UTF-8 or not XML. */
    std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file,
                                                    juce::int64 maxBytes = maxXmlBytes);

    /** An XML value kept in a settings file, through the same checks; null when it is
        missing or fails them. */
    std::unique_ptr<juce::XmlElement> parseXmlValue (const juce::PropertySet& settings, juce::StringRef key);

    /** True when the framework's parser finishes on this text: it holds no element the
        parser would descend into, or it passes the structure checks. The framework's
        properties file runs every stored value through that parser when it saves. */
    bool isSafeForXmlParser (const juce::String& text);

    /** Reads one of the program's XML settings files; a file that is there but cannot be
        read is set aside and noted as damaged. Null when missing or damaged. */
    std::unique_ptr<juce::XmlElement> readSettingsXmlFile (const juce::File& file);

    /** True for a regular file (after links), not a FIFO, device or folder. */
    bool isRegularFile (const juce::File& file);

    /** Opens a regular file for reading without ever blocking in the open: the file is
        opened non-blocking and its kind checked on the descriptor, so that a file replaced
        by a FIFO or a device after an earlier check is refused instead of waited for.
        Null, with the reason in whyNot ("not a regular file", or the system's), when it
        fails. The stream's length is the file's at the open. */
    std::unique_ptr<juce::InputStream> openRegularFile (const juce::File& file, juce::String& whyNot);

    /** Reads a whole regular file of at most maxBytes; fails for anything else (a FIFO
        would block, /dev/zero never ends). */
    juce::Result readRegularFile (const juce::File& file, juce::MemoryBlock& bytes, juce::int64 maxBytes);

    /** Largest project or snapshot file the program reads, and so the largest project
        it writes: a show of 200 plug-ins of 1 MB of state (1.4 MB as the VST3 host
        wraps it) with two stored snapshots holds each state four times. Below 2 GB, as
        the framework counts a stream's parts in ints. */
    inline constexpr juce::int64 maxDocumentBytes = (juce::int64) 1536 * 1024 * 1024;

    //==============================================================================
    /** A stored number read as a double: true when it is finite, whole and within
        [minValue, maxValue], with the value in result. A missing value (void) is false. */
    bool readWholeNumber (const juce::var& value, juce::int64 minValue, juce::int64 maxValue, juce::int64& result);

    /** True when the stored value is missing, or a whole number within the bounds. */
    bool isMissingOrWithin (const juce::var& value, juce::int64 minValue, juce::int64 maxValue);

    /** A stored number read into an int: a number that is not finite, a missing value
        or one of another kind gives the fallback; one beyond the int range is clamped to
        it (converting it as it is would be undefined). Text reads as the framework reads
        it. */
    int readInt (const juce::var& value, int fallback = 0);

    /** The same for a 64-bit integer (ids and times). */
    juce::int64 readInt64 (const juce::var& value, juce::int64 fallback = 0);

    /** A stored 32-bit id: the low 32 bits of the integer it holds (ids are stored as
        their unsigned value), 0 when it is missing or not a number. */
    juce::uint32 readId (const juce::var& value);

    /** True when the stored value is missing or a finite number. */
    bool isMissingOrFinite (const juce::var& value);

    /** A stored number as a double: true when it is a finite number (or text of one),
        with the value in result. A missing value or one of another kind is false. */
    bool readFiniteNumber (const juce::var& value, double& result);

    /** A stored whole number within [minValue, maxValue]; the fallback when it is
        missing, not whole, not finite or beyond the bounds. */
    juce::int64 readWholeNumberOr (const juce::var& value, juce::int64 minValue, juce::int64 maxValue,
                                   juce::int64 fallback);

    /** A stored number within [minValue, maxValue]; the fallback when it is missing,
        not finite or beyond the bounds. */
    double readNumberOr (const juce::var& value, double minValue, double maxValue, double fallback);

    /** A stored number clamped to [minValue, maxValue] (a control's range); the fallback
        when it is missing or not a finite number. */
    double readClampedNumber (const juce::var& value, double minValue, double maxValue, double fallback);

    /** The longest time a stored time may hold: a day, in milliseconds. */
    inline constexpr juce::int64 maxStoredTimeMs = 24 * 60 * 60 * 1000;

    /** Most channels a bus or a device side may have. */
    inline constexpr int maxChannels = 64;

    //==============================================================================
    /** Whether a settings file ("settings.xml", "AudioMidiSettings.xml" and the others
        the framework's properties file keeps) has the shape the framework reads back
        safely: a root "PROPERTIES" holding only "VALUE" elements, each with a name and
        either a "val" attribute or a single element and no text. A missing file is fine. */
    juce::Result checkSettingsFile (const juce::File& file);

    /** Checks a settings file and, when it is damaged, moves it aside (renamed, beside it)
        and notes it. True when the file can be handed to the framework as it is. */
    bool checkOrSetAsideSettingsFile (const juce::File& file);

    /** The framework's properties file on a checked settings file: a damaged one is moved
        aside first and the program goes on with defaults (when it cannot be moved, the
        properties file starts empty and leaves it alone). */
    std::unique_ptr<juce::PropertiesFile> openSettingsFile (const juce::File& file,
                                                            const juce::PropertiesFile::Options& options);

    /** Moves a damaged file to "<name>.damaged" (a free variant of it) beside it; the
        new place, or File() when it could not be moved. */
    juce::File setAside (const juce::File& file);

    /** A damaged file found and moved aside: where it was and where it is now. */
    struct DamagedFile
    {
        juce::File original, setAsideAs;
        juce::String reason;
    };

    void noteDamagedFile (const DamagedFile& damaged);

    /** Sets a damaged settings file aside and notes it, with the reason to show. */
    void setAsideAndNote (const juce::File& file, const juce::String& reason);

    /** The damaged files noted since the last call, and forgets them. */
    juce::Array<DamagedFile> takeDamagedFiles();
}
