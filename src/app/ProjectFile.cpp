#include "app/ProjectFile.h"
#include "engine/Identifiers.h"
#include "engine/InputChecks.h"
#include "engine/PluginContainer.h"
#include "engine/PluginSnapshot.h"
#include "engine/SafeFileWrite.h"
#include "engine/TreeStreamCheck.h"

//==============================================================================
namespace
{
    const juce::Identifier AutoSaveCounter { "AutoSaveCounter" };

    void leaveOutWhatIsNoEdit (juce::ValueTree element)
    {
        for (int i = element.getNumProperties(); --i >= 0;)
        {
            const auto name = element.getPropertyName (i);

            if (ProjectFile::isNoEdit (element, name))
                element.removeProperty (name, nullptr);
        }

        for (auto child : element)
            leaveOutWhatIsNoEdit (child);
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

    // A plug-in's meters and other outputs move with the sound; wherever a plug-in's
    // parameter values are kept, theirs say nothing of an edit.
    if (element.hasType (IDs::parameters) && parent.hasType (IDs::PluginSnapshot))
    {
        const auto index = PluginSnapshot::parameterIndexOf (property);
        return index >= 0 && PluginContainer::isOutputParameterOf (parent[IDs::pluginTypeId].toString(), index);
    }

    return false;
}

juce::MemoryBlock ProjectFile::describeContent (const juce::ValueTree& original)
{
    auto root = original.createCopy();
    leaveOutWhatIsNoEdit (root);

    juce::MemoryOutputStream out;
    root.writeToStream (out);
    return out.getMemoryBlock();
}

juce::MemoryBlock ProjectFile::describeContent (const juce::File& file)
{
    const auto result = read (file);
    return result.status == ReadStatus::ok ? describeContent (result.tree) : juce::MemoryBlock();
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
    return SafeFileWrite::write (target, [&root] (juce::OutputStream& out)
    {
        root.writeToStream (out);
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

    if (InputChecks::readRegularFile (file, bytes, InputChecks::maxDocumentBytes).failed())
    {
        if (file.getSize() > InputChecks::maxDocumentBytes)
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

juce::String ProjectFile::cannotWriteMessage (const juce::File& file)
{
    return TRANS ("The project could not be written to") + " " + file.getFullPathName()
             + TRANS (", the previous file was kept.");
}
