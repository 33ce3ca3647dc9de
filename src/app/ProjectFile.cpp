/*
 * Writes and reads a project as a value tree in the framework's binary stream form, and computes
 * digests that tell whether a project was edited. Writing measures the tree first, then streams it
 * through WatchedStream into SafeFileWrite, which can be stopped on the way. Reading checks the
 * file, its size and its form before a tree is built; readSettings takes a shorter way and steps
 * through the raw bytes up to the settings. The edit digests are built from the leaves up, leaving
 * out what isNoEdit names, and so differ from the digest of a file's bytes.
 */
#include "app/ProjectFile.h"
#include "engine/Identifiers.h"
#include "cues/CueIdentifiers.h"
#include "engine/InputChecks.h"
#include "engine/PluginContainer.h"
#include "engine/PluginSnapshot.h"
#include "engine/SafeFileWrite.h"
#include "engine/TreeStreamCheck.h"

#include <xxhash.h>

#include <limits>

//==============================================================================
namespace
{
    const juce::Identifier AutoSaveCounter { "AutoSaveCounter" };

    // The framework's marker of a binary value in its stream form.
    constexpr char binaryMarker = 8;

    /** The bytes a binary value holds, whether as a copy or shared. */
    const juce::MemoryBlock* binaryOf (const juce::var& value) noexcept
    {
        if (auto* bytes = value.getBinaryData())
            return bytes;

        if (auto* shared = PluginStateBytes::fromVar (value))
            return &shared->getBytes();

        return nullptr;
    }

    void writeValue (const juce::var& value, juce::OutputStream& out)
    {
        // Written by hand so that shared state bytes go out in the same form as a plain binary
        // value, without first being copied into one.
        if (auto* bytes = binaryOf (value))
        {
            // The size counts the marker too: 100 bytes are announced as 101.
            out.writeCompressedInt (1 + (int) bytes->getSize());
            out.writeByte (binaryMarker);
            out.write (bytes->getData(), bytes->getSize());
            return;
        }

        value.writeToStream (out);
    }

    void writeElement (const juce::ValueTree& element, juce::OutputStream& out)
    {
        // The order is the stream form's own and PrefixReader relies on it: type, number of
        // properties, name and value pairs, number of children, then the children in the same way.
        out.writeString (element.getType().toString());
        out.writeCompressedInt (element.getNumProperties());

        for (int i = 0; i < element.getNumProperties(); ++i)
        {
            const auto name = element.getPropertyName (i);
            out.writeString (name.toString());
            writeValue (element.getProperty (name), out);
        }

        out.writeCompressedInt (element.getNumChildren());

        for (const auto& child : element)
            writeElement (child, out);
    }

    /** Counts what is written and keeps none of it. */
    struct CountingStream  : public juce::OutputStream
    {
        void flush() override {}
        bool setPosition (juce::int64) override     { return false; }
        juce::int64 getPosition() override          { return count; }
        bool write (const void*, size_t numBytes) override
        {
            // Adding up sizes is all that encodedSize needs, so a project can be measured without
            // a second copy of it in memory.
            count += (juce::int64) numBytes;
            return true;
        }

        juce::int64 count = 0;
    };

    ProjectFile::Digest digestOfStream (const juce::MemoryOutputStream& out)
    {
        return PluginStateBytes::digestOf (out.getData(), out.getDataSize());
    }

    /** An element's digest from its own properties and its children's digests. */
    ProjectFile::Digest compose (const juce::ValueTree& element, const std::vector<ProjectFile::Digest>& children)
    {
        juce::MemoryOutputStream out;
        out.writeString (element.getType().toString());

        // Names and values go in by their stored order, so that order is part of the digest.
        for (int i = 0; i < element.getNumProperties(); ++i)
        {
            const auto name = element.getPropertyName (i);

            // Neither name nor value is hashed, so adding, changing or removing such a property
            // leaves the digest as it was.
            if (ProjectFile::isNoEdit (element, name))
                continue;

            const auto& value = element.getProperty (name);
            out.writeString (name.toString());

            // A chunk counts by its digest: the walk hashes each big state once.
            if (auto* shared = PluginStateBytes::fromVar (value))
            {
                out.writeByte (binaryMarker);
                out.write (shared->getDigest().data(), shared->getDigest().size());
            }
            else if (auto* bytes = value.getBinaryData())
            {
                // A plain copy is reduced to a digest as well, so it enters in the same shape as
                // shared bytes do: marker, then digest.
                const auto digest = PluginStateBytes::digestOf (bytes->getData(), bytes->getSize());
                out.writeByte (binaryMarker);
                out.write (digest.data(), digest.size());
            }
            else
            {
                value.writeToStream (out);
            }
        }

        out.writeCompressedInt ((int) children.size());

        // Only the digests of the children go in, so a child whose digest is already known need
        // not be walked again.
        for (const auto& child : children)
            out.write (child.data(), child.size());

        return digestOfStream (out);
    }

    std::vector<ProjectFile::Digest> digestsOfChildren (const juce::ValueTree& element, const ProjectFile::DigestStandIn& standIn)
    {
        // One digest per child in the children's order; digestsOf relies on this to pair them up
        // by index.
        std::vector<ProjectFile::Digest> result;
        result.reserve ((size_t) element.getNumChildren());

        for (const auto& child : element)
            result.push_back (ProjectFile::digestOf (child, standIn));

        return result;
    }
}

const juce::Identifier ProjectFile::backupOf { "BackupOf" };
const juce::Identifier ProjectFile::backupTime { "BackupTime" };

bool ProjectFile::isNoEdit (const juce::ValueTree& element, const juce::Identifier& property)
{
    // Several rules depend on where the element sits. One taken out of its tree has an invalid
    // parent and no longer matches them, so ask while it is still attached.
    const auto parent = element.getParent();

    if (element.hasType (IDs::projectSettings))
        return property == AutoSaveCounter || property == backupOf || property == backupTime;

    // Each write captures a plug-in's state as a snapshot of its own, with an id and time
    // of its own.
    if (element.hasType (IDs::PluginSnapshot) && parent.hasType (IDs::Plugin))
        return property == IDs::uId || property == IDs::updateTime;

    // The current state is a snapshot taken anew at each write.
    const auto isCurrentState = [] (const juce::ValueTree& tree)
    {
        // The same type deeper in the tree is a stored snapshot, whose id and time do count as
        // edits.
        return tree.hasType (IDs::GlobalSnapshot) && tree.getParent().hasType (IDs::CorvaneProjectFile);
    };

    if (isCurrentState (element))
        return property == IDs::GSid || property == IDs::GSupdateTime;

    if (element.hasType (IDs::Workspace) && isCurrentState (parent))
        return property == IDs::WorkspaceId;

    // Whether the transport runs is the show's run, not what it holds; a stored
    // snapshot's is what its recall does.
    if (element.hasType (IDs::TempoAndSync) && property == IDs::Playing)
        return parent.hasType (IDs::CorvaneProjectFile) || isCurrentState (parent);

    // Where the user looks: the cue lists' open rows, scroll and selection, and the list
    // the live view shows.
    if (element.hasType (IDs::CueListWindowState))
        return property == IDs::CueListOpennessState;

    // Holds on whatever element carries the property.
    if (property == IDs::SelectedLiveListId)
        return true;

    // Learnt from the sound file whenever it is read; the file's name is the edit.
    if (element.hasType (IDs::QVCue))
        return property == IDs::AudioFileDuration;

    // A plug-in's meters and other outputs move with the sound; wherever a plug-in's
    // parameter values are kept, theirs say nothing of an edit.
    if (element.hasType (IDs::parameters) && parent.hasType (IDs::PluginSnapshot))
    {
        // A negative index means the property is no parameter, which then counts as an edit. The
        // plug-in's type is read from the snapshot, the parent of the parameters element.
        const auto index = PluginSnapshot::parameterIndexOf (property);
        return index >= 0 && PluginContainer::isOutputParameterOf (parent[IDs::pluginTypeId].toString(), index);
    }

    return false;
}

ProjectFile::Digest ProjectFile::digestOf (const juce::ValueTree& element, const DigestStandIn& standIn)
{
    if (standIn != nullptr)
        if (auto* given = standIn (element))
            return *given;

    return compose (element, digestsOfChildren (element, standIn));
}

ProjectFile::Digests ProjectFile::digestsOf (const juce::ValueTree& root, const DigestStandIn& standIn)
{
    // One walk gives both: the device's parts are left out of the second only.
    const auto isDevicePart = [] (const juce::ValueTree& child)
    {
        return child.hasType (IDs::AudioMidiHardware) || child.hasType (IDs::projectSettings);
    };

    const auto firstOfType = [&root] (const juce::ValueTree& child)
    {
        // getChildWithName finds the first child of a type, and == on trees asks whether both are
        // the same node. A second element of a device type therefore stays in both digests.
        return root.getChildWithName (child.getType()) == child;
    };

    std::vector<Digest> all, withoutDevice;

    for (const auto& child : root)
    {
        if (child.hasType (IDs::GlobalSnapshot) && firstOfType (child))
        {
            auto parts = digestsOfChildren (child, standIn);
            all.push_back (compose (child, parts));

            std::vector<Digest> lessPatches;
            bool leftOut[2] = { false, false };

            for (int i = 0; i < child.getNumChildren(); ++i)
            {
                const auto part = child.getChild (i);
                // 0 and 1 index leftOut, and -1 marks a part that always stays. Only the first
                // patch of each kind is left out, as with the device's parts of the root.
                const int patch = part.hasType (IDs::AudioPatch) ? 0 : part.hasType (IDs::MidiPatch) ? 1 : -1;

                if (patch >= 0 && ! leftOut[patch])
                {
                    leftOut[patch] = true;
                    continue;
                }

                lessPatches.push_back (parts[(size_t) i]);
            }

            // The snapshot's own properties go into both digests; only the list of parts differs.
            withoutDevice.push_back (compose (child, lessPatches));
            continue;
        }

        const auto digest = digestOf (child, standIn);
        all.push_back (digest);

        if (! (isDevicePart (child) && firstOfType (child)))
            withoutDevice.push_back (digest);
    }

    // The root's properties are in both results, so a change there shows in either one.
    return { compose (root, all), compose (root, withoutDevice) };
}

std::optional<ProjectFile::Digests> ProjectFile::digestsOf (const juce::File& file)
{
    // Reads the whole file; no digests come back for one that is missing, unreadable or no
    // project.
    const auto result = read (file);

    if (result.status != ReadStatus::ok)
        return std::nullopt;

    return digestsOf (result.tree);
}

void ProjectFile::writeTree (const juce::ValueTree& root, juce::OutputStream& out)
{
    writeElement (root, out);
}

juce::int64 ProjectFile::encodedSize (const juce::ValueTree& root)
{
    CountingStream counter;
    // Uses the same walk as writeTree, so the count is exactly what a write would produce.
    writeElement (root, counter);
    return counter.count;
}

juce::int64 ProjectFile::maxBytes() noexcept
{
    return InputChecks::maxDocumentBytes;
}

juce::ValueTree ProjectFile::createRoot (const juce::String& description, bool isTemplate)
{
    juce::ValueTree root (IDs::CorvaneProjectFile);
    // The null undo manager keeps the building of a root out of any undo history.
    root.setProperty (IDs::ProjectFileVersion, fileVersion, nullptr);
    root.setProperty (IDs::appVersion, juce::String (appVersion), nullptr);
    root.setProperty (IDs::description, description, nullptr);
    root.setProperty (IDs::isTemplate, isTemplate, nullptr);
    return root;
}

namespace
{
    /** Passes what is written on, digesting it and asking whether to go on at each piece. */
    class WatchedStream  : public juce::OutputStream
    {
    public:
        // Both the stream and the callback are kept by reference and must outlive this object. The
        // hash state exists only when a digest is wanted; the other members test for it.
        WatchedStream (juce::OutputStream& o, const ProjectFile::KeepGoing& k, bool digest)
            : out (o), keepGoing (k), state (digest ? XXH3_createState() : nullptr)
        {
            if (state != nullptr)
                XXH3_128bits_reset (state);
        }

        ~WatchedStream() override
        {
            if (state != nullptr)
                XXH3_freeState (state);
        }

        void flush() override                       { out.flush(); }
        bool setPosition (juce::int64) override     { return false; }
        juce::int64 getPosition() override          { return out.getPosition(); }

        bool write (const void* data, size_t numBytes) override
        {
            // Asked once a block, not at every small piece of the form.
            if (written >= nextAsk && keepGoing != nullptr)
            {
                // The first question comes at byte 0. If the next is put at 70000 because a large
                // piece went before, the one after comes at 135536 or later, not at a fixed
                // multiple.
                nextAsk = written + 65536;
                // Once stopped it stays so, and the callback is not asked again.
                stopped = stopped || ! keepGoing (written);
            }

            // writeElement does not look at the result, so the walk runs on to its end with each
            // further piece dropped here. The caller learns of the stop through wasStopped().
            if (stopped)
                return false;

            if (state != nullptr)
                XXH3_128bits_update (state, data, numBytes);

            written += (juce::int64) numBytes;
            return out.write (data, numBytes);
        }

        bool wasStopped() const noexcept            { return stopped; }

        ProjectFile::Digest digest() const
        {
            // The canonical form has a fixed byte order, so the digest does not depend on the
            // machine. Only valid to ask for when the stream was made with digest set, since it
            // needs the hash state.
            XXH128_canonical_t canonical;
            XXH128_canonicalFromHash (&canonical, XXH3_128bits_digest (state));
            ProjectFile::Digest result;
            std::copy (std::begin (canonical.digest), std::end (canonical.digest), result.begin());
            return result;
        }

    private:
        juce::OutputStream& out;
        const ProjectFile::KeepGoing& keepGoing;
        XXH3_state_t* state;
        juce::int64 written = 0, nextAsk = 0;
        bool stopped = false;
    };

    /** Reads the stream form's counts and texts from a prefix of a file, for the few
        elements before the one wanted; false where the prefix ends or the form breaks. */
    struct PrefixReader
    {
        // Borrowed: the block behind it must stay alive and unchanged while the reader is used.
        // pos never passes size, so size - pos cannot wrap round.
        const juce::uint8* data;
        size_t size, pos = 0;

        bool count (int& result)
        {
            if (pos >= size)
                return false;

            // The first byte says how many bytes follow, lowest first: 300 is stored as 2, 44, 1
            // and read as 44 + 1 * 256. A negative number has the top bit set in that first byte
            // and fails the test for more than 4.
            const auto bytes = data[pos++];

            if (bytes > 4 || size - pos < bytes)
                return false;

            juce::uint32 n = 0;

            for (int i = 0; i < bytes; ++i)
                n |= (juce::uint32) data[pos++] << (8 * i);

            // Four bytes can hold more than an int; such a number is refused instead of turning
            // negative.
            if (n > (juce::uint32) std::numeric_limits<int>::max())
                return false;

            result = (int) n;
            return true;
        }

        bool text (juce::String& result)
        {
            const auto start = pos;

            while (pos < size && data[pos] != 0)
                ++pos;

            // No terminating zero before the end of the prefix: the text is cut off and must not
            // be used.
            if (pos >= size)
                return false;

            // The length leaves out the terminator, while pos moves on past it.
            result = juce::String::fromUTF8 ((const char*) data + start, (int) (pos++ - start));
            return true;
        }

        /** A value as the framework wrote it: its size, then as many bytes. */
        bool value (juce::var* result)
        {
            int n = 0;

            // Compared with what is left before anything is copied or skipped, so a false size
            // cannot lead outside the data.
            if (! count (n) || (size_t) n > size - pos)
                return false;

            if (result != nullptr)
            {
                // The framework's reader of a value takes its size first.
                juce::MemoryOutputStream sized;
                sized.writeCompressedInt (n);
                sized.write (data + pos, (size_t) n);
                juce::MemoryInputStream whole (sized.getData(), sized.getDataSize(), false);
                *result = juce::var::readFromStream (whole);
            }

            pos += (size_t) n;
            return true;
        }

        bool properties (juce::ValueTree* into)
        {
            // With a null tree the values are stepped over undecoded, which keeps large plug-in
            // states cheap to pass.
            int n = 0;

            if (! count (n))
                return false;

            for (int i = 0; i < n; ++i)
            {
                juce::String name;
                juce::var v;

                if (! text (name) || name.isEmpty() || ! value (into != nullptr ? &v : nullptr))
                    return false;

                // Properties read before a failure stay in the tree, so it may be used only when
                // the result is true.
                if (into != nullptr)
                    into->setProperty (name, v, nullptr);
            }

            return true;
        }

        bool skipElement (int depth)
        {
            juce::String type;
            int children = 0;

            // The depth limit bounds the recursion, whatever nesting the bytes claim.
            if (depth > ProjectFile::maxDepth || ! text (type) || ! properties (nullptr) || ! count (children))
                return false;

            // A huge number of children does no harm to the running time: each one must read its
            // type and counts, so the loop ends as soon as the data does.
            for (int i = 0; i < children; ++i)
                if (! skipElement (depth + 1))
                    return false;

            return true;
        }
    };
}

juce::Result ProjectFile::write (const juce::ValueTree& root, const juce::File& target, juce::int64 limit,
                                 const KeepGoing& keepGoing, Digest* bytesDigest)
{
    // Every file written must open again.
    const auto size = encodedSize (root);

    // Refused before SafeFileWrite is called, so the target is not touched. A size equal to the
    // limit still passes.
    if (size > limit)
        return juce::Result::fail (tooBigMessage (size, limit));

    std::optional<Digest> digest;

    const auto result = SafeFileWrite::write (target, [&] (juce::OutputStream& out)
    {
        WatchedStream watched (out, keepGoing, bytesDigest != nullptr);
        writeTree (root, watched);

        // Asked explicitly, because writeTree returns nothing and would let a stopped write look
        // complete.
        if (watched.wasStopped())
            return false;

        if (bytesDigest != nullptr)
            digest = watched.digest();

        return true;
    });

    // The caller's digest changes only after a successful write; on failure it keeps its former
    // value.
    if (result.wasOk() && bytesDigest != nullptr && digest.has_value())
        *bytesDigest = *digest;

    return result;
}

ProjectFile::ReadResult ProjectFile::read (const juce::File& file, juce::int64 limit)
{
    ReadResult result;

    // A missing file or a folder returns the result with its initial status, as a failed read
    // below does; the other exits set one.
    if (file.isDirectory() || ! file.exists())
        return result;

    // a FIFO would block the message thread and a device never end
    if (! InputChecks::isRegularFile (file))
    {
        result.status = ReadStatus::notAProject;
        return result;
    }

    juce::MemoryBlock bytes;

    if (InputChecks::readRegularFile (file, bytes, limit).failed())
    {
        // Tells the two causes of a failed read apart: a file over the limit is treated as no
        // project, while other failures keep the initial status.
        if (file.getSize() > limit)
            result.status = ReadStatus::notAProject;

        return result;
    }

    // The bytes are in memory now, so whatever goes wrong from here on is a matter of content, not
    // of access.
    result.status = ReadStatus::notAProject;

    // Comes before readFromData so that no tree is built from a stream that fails the check.
    if (! isWholeTreeStream (bytes.getData(), bytes.getSize()))
        return result;

    auto tree = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());

    if (! tree.isValid() || ! tree.hasType (IDs::CorvaneProjectFile))
        return result;

    result.status = ReadStatus::ok;
    result.tree = tree;
    // Taken over the raw bytes as stored, with nothing left out, unlike the digests of digestsOf.
    result.bytesDigest = PluginStateBytes::digestOf (bytes.getData(), bytes.getSize());
    return result;
}

juce::ValueTree ProjectFile::readSettings (const juce::File& file)
{
    if (! InputChecks::isRegularFile (file))
        return {};

    // The device's element before it is small; a file whose first bytes do not reach the
    // settings is read whole.
    for (const juce::int64 prefix : { (juce::int64) 256 * 1024, maxBytes() })
    {
        juce::MemoryBlock bytes;
        // Opened anew in each round, so the longer prefix starts at the beginning again.
        juce::FileInputStream in (file);

        if (! in.openedOk() || in.readIntoMemoryBlock (bytes, (ssize_t) prefix) <= 0)
            return {};

        PrefixReader reader { static_cast<const juce::uint8*> (bytes.getData()), bytes.getSize() };
        juce::String type;
        int children = 0;

        if (reader.text (type) && type == IDs::CorvaneProjectFile.toString()
             && reader.properties (nullptr) && reader.count (children))
        {
            for (int i = 0; i < children; ++i)
            {
                // The type is read ahead to see whether this is the wanted element. If not, pos
                // goes back, because skipElement reads the type itself.
                const auto start = reader.pos;
                juce::String childType;

                if (! reader.text (childType))
                    break;

                if (childType == IDs::projectSettings.toString())
                {
                    // Only the properties are filled in; children of the settings element are not
                    // read.
                    juce::ValueTree settings (IDs::projectSettings);

                    if (reader.properties (&settings))
                        return settings;

                    // The settings were found but break off. Leaving the loop lets the longer
                    // prefix have a try when the first one was full.
                    break;
                }

                reader.pos = start;

                if (! reader.skipElement (0))
                    break;
            }
        }

        // Broken within the file, or no settings at all: reading more gives nothing.
        if ((juce::int64) bytes.getSize() < prefix)
            return {};
    }

    return {};
}

bool ProjectFile::isWholeTreeStream (const void* data, size_t numBytes)
{
    // Empty data is turned down here, before the check is called.
    if (data == nullptr || numBytes == 0)
        return false;

    return TreeStreamCheck::isWholeTreeStream (data, numBytes, maxDepth);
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

juce::String ProjectFile::tooBigMessage (juce::int64 numBytes, juce::int64 limit)
{
    // One decimal place, with 1024 * 1024 bytes to the megabyte: 1572864 bytes read as "1.5 MB".
    const auto inMegabytes = [] (juce::int64 n) { return juce::String ((double) n / (1024.0 * 1024.0), 1) + " MB"; };

    return TRANS ("The project would take") + " " + inMegabytes (numBytes) + ", "
             + TRANS ("more than the") + " " + inMegabytes (limit) + " "
             + TRANS ("a project file can hold: it was not written, and the previous file was kept.");
}

juce::String ProjectFile::notAnsweringMessage (const juce::File& file)
{
    // Names the folder first, since that is what fails to answer, and then the file with its
    // extension.
    return TRANS ("The folder") + " " + file.getParentDirectory().getFullPathName() + " "
             + TRANS ("does not answer: the project was not written to") + " " + file.getFileName()
             + TRANS (", the previous file was kept.");
}

juce::String ProjectFile::cannotWriteMessage (const juce::File& file)
{
    return TRANS ("The project could not be written to") + " " + file.getFullPathName()
             + TRANS (", the previous file was kept.");
}
