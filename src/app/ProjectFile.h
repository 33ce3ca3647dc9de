#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "engine/PluginStateBytes.h"

#include <functional>
#include <optional>

/** The frame of a project file "*.rack2": one value tree in the framework's binary
    stream form, uncompressed, nothing before or after it, with the root
    "CorvaneProjectFile". What goes into the root is the project's business; this
    writes such a tree safely and reads one back, refusing anything else.

    Writes go to a temporary file beside the target, which replaces the target only
    once it was written and flushed whole: a failed write, a full disk or a crash
    leaves the previous file as it was.

    Reads check the whole stream before the framework parses it, so that a truncated,
    padded or foreign file is refused instead of giving part of a project (the
    framework's reader stops quietly at the end of the data) or sizing memory from
    garbage counts.

    Any thread; nothing here is shared.
*/
struct ProjectFile
{
    /** The root with its four properties in their order. */
    static juce::ValueTree createRoot (const juce::String& description, bool isTemplate);

    /** XXH3-128: of a file's bytes (what a backup follows), or of what a tree holds. */
    using Digest = PluginStateBytes::Digest;

    /** Called as each piece is written, with the bytes written so far; false stops the
        write, the target kept. Any thread. */
    using KeepGoing = std::function<bool (juce::int64 bytesWritten)>;

    /** Writes the tree to the file through a temporary file beside it. A tree whose
        file would pass the limit is refused (tooBigMessage()) before anything is
        written: the reader would refuse it. With bytesDigest, the digest of the bytes
        written goes there. */
    static juce::Result write (const juce::ValueTree& root, const juce::File& target, juce::int64 limit = maxBytes(),
                               const KeepGoing& keepGoing = {}, Digest* bytesDigest = nullptr);

    /** Writes the tree in the framework's value-tree stream form. State chunks a pass
        holds as shared bytes (PluginStateBytes) are written as the binary values they
        stand for, so the bytes equal those of the framework's writer for the same show. */
    static void writeTree (const juce::ValueTree& root, juce::OutputStream& out);

    /** The number of bytes writeTree() writes, counted without writing. */
    static juce::int64 encodedSize (const juce::ValueTree& root);

    /** The largest project file written or read: the reader's limit for documents. */
    static juce::int64 maxBytes() noexcept;

    enum class ReadStatus
    {
        ok,
        cannotOpen,     // missing, a folder, not readable, or a read error
        notAProject     // empty, damaged, truncated, padded, or another root type
    };

    struct ReadResult
    {
        ReadStatus status = ReadStatus::cannotOpen;
        juce::ValueTree tree;
        Digest bytesDigest {};      // of the file's bytes, when read
    };

    static ReadResult read (const juce::File& file, juce::int64 limit = maxBytes());

    /** A backup's own record in its "projectSettings", which the reader of the project
        ignores: the digest of the project file's bytes it follows (hexadecimal), and when
        it was written (milliseconds since 1970). */
    static const juce::Identifier backupOf, backupTime;

    /** The "projectSettings" element of a project file, read from its first bytes only
        (it comes second, after the device's); invalid when the file holds none there or
        is no project file. */
    static juce::ValueTree readSettings (const juce::File& file);

    /** True when the bytes hold exactly one well-formed value-tree stream, checked
        without allocating anything from the counts it holds. */
    static bool isWholeTreeStream (const void* data, size_t numBytes);

    /** True for a property of a project tree's element whose value moves at every write
        though nothing was edited: the backup counter and a backup's own record, the ids and time of the current
        state's snapshot, and those of each plug-in's state; and what a show's use moves
        without an edit: the values of the parameters that a plug-in type loaded in this
        program reports as outputs (its meters), wherever its parameter values are kept,
        the cue lists' open rows, scroll and selection and the list the live view shows,
        a sound file's length learnt, and whether the transport runs. The change check
        leaves these out; the file keeps them. */
    static bool isNoEdit (const juce::ValueTree& element, const juce::Identifier& property);

    //==============================================================================
    /** Digests of what a project tree holds, less what isNoEdit() names: two trees
        describe the same project when these are equal. The tree is walked as it stands,
        nothing copied; binary values (and shared state bytes) count by their own digest,
        so a state read from a file and the same state captured compare equal. */
    struct Digests
    {
        Digest whole {};
        /** Less the device: the hardware element, the project settings and the current
            state's patches (the device nodes' wires), for an untitled project. */
        Digest withoutDevice {};

        bool operator== (const Digests& other) const noexcept   { return whole == other.whole && withoutDevice == other.withoutDevice; }
        bool operator!= (const Digests& other) const noexcept   { return ! operator== (other); }
    };

    /** For an element, a digest to take instead of the element's own (or null). */
    using DigestStandIn = std::function<const Digest* (const juce::ValueTree& element)>;

    static Digests digestsOf (const juce::ValueTree& root, const DigestStandIn& standIn = {});

    /** The digest of one element and all it holds, less what isNoEdit() names. */
    static Digest digestOf (const juce::ValueTree& element, const DigestStandIn& standIn = {});

    /** digestsOf() the file's tree; none when it is no readable project. */
    static std::optional<Digests> digestsOf (const juce::File& file);

    /** Nesting deeper than this is refused (the framework's reader recurses). */
    static constexpr int maxDepth = 200;

    //==============================================================================
    static constexpr int fileVersion = 1;
    static constexpr const char* appVersion = "2.1.2";
    static constexpr const char* fileExtension = ".rack2";
    static constexpr const char* templateExtension = ".RACK2";
    static constexpr const char* filePattern = "*.rack2";

    static juce::String cantLoadTitle()     { return "Can't load project"; }
    static juce::String cannotAccessMessage (const juce::File& file);
    static juce::String notAProjectMessage (const juce::File& file);

    static juce::String cantSaveTitle()     { return "Can't save project"; }
    static juce::String cannotWriteMessage (const juce::File& file);
    /** A save given up because its folder stopped answering. */
    static juce::String notAnsweringMessage (const juce::File& file);
    /** A save refused because its file would be bigger than the limit. */
    static juce::String tooBigMessage (juce::int64 numBytes, juce::int64 limit = maxBytes());
};
