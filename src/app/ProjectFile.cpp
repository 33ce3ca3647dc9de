#include "app/ProjectFile.h"
#include "engine/Identifiers.h"
#include "cues/CueIdentifiers.h"
#include "engine/InputChecks.h"
#include "engine/PluginContainer.h"
#include "engine/PluginSnapshot.h"
#include "engine/SafeFileWrite.h"
#include "engine/TreeStreamCheck.h"

//==============================================================================
namespace
{
    const juce::Identifier AutoSaveCounter { "AutoSaveCounter" };

    // The framework's marker of a binary value in its stream form.
    constexpr char binaryMarker = 8;

    std::atomic<juce::int64> sizeLimit { InputChecks::maxDocumentBytes };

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
        if (auto* bytes = binaryOf (value))
        {
            out.writeCompressedInt (1 + (int) bytes->getSize());
            out.writeByte (binaryMarker);
            out.write (bytes->getData(), bytes->getSize());
            return;
        }

        value.writeToStream (out);
    }

    void writeElement (const juce::ValueTree& element, juce::OutputStream& out)
    {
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

        for (int i = 0; i < element.getNumProperties(); ++i)
        {
            const auto name = element.getPropertyName (i);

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

        for (const auto& child : children)
            out.write (child.data(), child.size());

        return digestOfStream (out);
    }

    std::vector<ProjectFile::Digest> digestsOfChildren (const juce::ValueTree& element, const ProjectFile::DigestStandIn& standIn)
    {
        std::vector<ProjectFile::Digest> result;
        result.reserve ((size_t) element.getNumChildren());

        for (const auto& child : element)
            result.push_back (ProjectFile::digestOf (child, standIn));

        return result;
    }
}

bool ProjectFile::isNoEdit (const juce::ValueTree& element, const juce::Identifier& property)
{
    const auto parent = element.getParent();

    if (element.hasType (IDs::projectSettings))
        return property == AutoSaveCounter;

    // Each write captures a plug-in's state as a snapshot of its own, with an id and time
    // of its own.
    if (element.hasType (IDs::PluginSnapshot) && parent.hasType (IDs::Plugin))
        return property == IDs::uId || property == IDs::updateTime;

    // The current state is a snapshot taken anew at each write.
    const auto isCurrentState = [] (const juce::ValueTree& tree)
    {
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

    if (property == IDs::SelectedLiveListId)
        return true;

    // Learnt from the sound file whenever it is read; the file's name is the edit.
    if (element.hasType (IDs::QVCue))
        return property == IDs::AudioFileDuration;

    // A plug-in's meters and other outputs move with the sound; wherever a plug-in's
    // parameter values are kept, theirs say nothing of an edit.
    if (element.hasType (IDs::parameters) && parent.hasType (IDs::PluginSnapshot))
    {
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
                const int patch = part.hasType (IDs::AudioPatch) ? 0 : part.hasType (IDs::MidiPatch) ? 1 : -1;

                if (patch >= 0 && ! leftOut[patch])
                {
                    leftOut[patch] = true;
                    continue;
                }

                lessPatches.push_back (parts[(size_t) i]);
            }

            withoutDevice.push_back (compose (child, lessPatches));
            continue;
        }

        const auto digest = digestOf (child, standIn);
        all.push_back (digest);

        if (! (isDevicePart (child) && firstOfType (child)))
            withoutDevice.push_back (digest);
    }

    return { compose (root, all), compose (root, withoutDevice) };
}

std::optional<ProjectFile::Digests> ProjectFile::digestsOf (const juce::File& file)
{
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
    writeElement (root, counter);
    return counter.count;
}

juce::int64 ProjectFile::maxBytes() noexcept
{
    return sizeLimit.load();
}

ProjectFile::ScopedSizeLimit::ScopedSizeLimit (juce::int64 limit) noexcept
    : previous (sizeLimit.exchange (limit))
{
}

ProjectFile::ScopedSizeLimit::~ScopedSizeLimit() noexcept
{
    sizeLimit.store (previous);
}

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
    // Every file written must open again.
    const auto size = encodedSize (root);

    if (size > maxBytes())
        return juce::Result::fail (tooBigMessage (size));

    return SafeFileWrite::write (target, [&root] (juce::OutputStream& out)
    {
        writeTree (root, out);
        return true;
    });
}

ProjectFile::ReadResult ProjectFile::read (const juce::File& file)
{
    ReadResult result;

    if (file.isDirectory() || ! file.exists())
        return result;

    // a FIFO would block the message thread and a device never end
    if (! InputChecks::isRegularFile (file))
    {
        result.status = ReadStatus::notAProject;
        return result;
    }

    juce::MemoryBlock bytes;

    if (InputChecks::readRegularFile (file, bytes, maxBytes()).failed())
    {
        if (file.getSize() > maxBytes())
            result.status = ReadStatus::notAProject;

        return result;
    }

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

juce::String ProjectFile::tooBigMessage (juce::int64 numBytes)
{
    const auto inMegabytes = [] (juce::int64 n) { return juce::String ((double) n / (1024.0 * 1024.0), 1) + " MB"; };

    return TRANS ("The project would take") + " " + inMegabytes (numBytes) + ", "
             + TRANS ("more than the") + " " + inMegabytes (maxBytes()) + " "
             + TRANS ("a project file can hold: it was not written, and the previous file was kept.");
}

juce::String ProjectFile::cannotWriteMessage (const juce::File& file)
{
    return TRANS ("The project could not be written to") + " " + file.getFullPathName()
             + TRANS (", the previous file was kept.");
}
