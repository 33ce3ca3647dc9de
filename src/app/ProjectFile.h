#pragma once

#include <juce_data_structures/juce_data_structures.h>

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

    /** Writes the tree to the file through a temporary file beside it. */
    static juce::Result write (const juce::ValueTree& root, const juce::File& target);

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
    };

    static ReadResult read (const juce::File& file);

    /** True when the bytes hold exactly one well-formed value-tree stream, checked
        without allocating anything from the counts it holds. */
    static bool isWholeTreeStream (const void* data, size_t numBytes);

    /** True for a property of a project tree's element whose value moves at every write
        though nothing was edited: the backup counter, the ids and time of the current
        state's snapshot, and those of each plug-in's state; and the values of the
        parameters that a plug-in type loaded in this program reports as outputs (its
        meters), wherever its parameter values are kept. The change check leaves these
        out; the file keeps them. */
    static bool isNoEdit (const juce::ValueTree& element, const juce::Identifier& property);

    /** A project tree as bytes to compare with another, less what isNoEdit() names. Two
        trees describe the same project when these are equal. */
    static juce::MemoryBlock describeContent (const juce::ValueTree& root);

    /** describeContent() of the file's tree; empty when it is no readable project. */
    static juce::MemoryBlock describeContent (const juce::File& file);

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
};
