/*
 * Holds the list in one ValueTree: the constructor loads it, add() reorders and saves it,
 * getNames() prunes it in memory. Names and getFile() share the child order, so an index from
 * getNames() stays valid until the next add() or getNames().
 */
#include "app/RecentProjects.h"

#include "engine/InputChecks.h"

namespace
{
    const juce::Identifier recentProjectsTree { "RecentProjectsTree" };
    const juce::Identifier projectFileEntry { "ProjectFile" };
    const juce::Identifier fileProperty { "file" };
}

RecentProjects::RecentProjects (const juce::File& file)
    : listFile (file),
      tree (recentProjectsTree)
{
    if (auto xml = InputChecks::readSettingsXmlFile (listFile))
    {
        auto loaded = juce::ValueTree::fromXml (*xml);

        // With a wrong root type, tree keeps the empty root made above, so add() can still fill
        // it.
        if (loaded.hasType (recentProjectsTree))
            tree = loaded;
        else
            InputChecks::setAsideAndNote (listFile, "not a list of recent projects");
    }
}

void RecentProjects::add (const juce::File& file)
{
    auto path = file.getFullPathName();
    bool found = false;

    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        if (tree.getChild (i)[fileProperty].toString() == path)
        {
            // Moving child i to the front shifts only children already visited, so the loop can go
            // on.
            tree.moveChild (i, 0, nullptr);
            found = true;
        }
    }

    if (! found)
    {
        juce::ValueTree entry (projectFileEntry);
        entry.setProperty (fileProperty, path, nullptr);
        tree.addChild (entry, 0, nullptr);
    }

    // A loaded list of 14 plus one new entry is cut from 15 to 10 here.
    while (tree.getNumChildren() > maxEntries)
        tree.removeChild (tree.getNumChildren() - 1, nullptr);

    save();
}

juce::File RecentProjects::getFile (int index) const
{
    if (! juce::isPositiveAndBelow (index, tree.getNumChildren()))
        return {};

    auto path = tree.getChild (index)[fileProperty].toString();

    if (! juce::File::isAbsolutePath (path))
        return {};

    return juce::File (path);
}

juce::StringArray RecentProjects::getNames()
{
    // Backwards, so a removal does not shift the entries still to be checked.
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (! getFile (i).existsAsFile())
            tree.removeChild (i, nullptr);

    juce::StringArray names;

    for (int i = 0; i < tree.getNumChildren(); ++i)
        names.add (getFile (i).getFileNameWithoutExtension());

    return names;
}

void RecentProjects::save() const
{
    if (listFile == juce::File())
        return;

    if (auto xml = tree.createXml())
    {
        juce::XmlElement::TextFormat format;
        format.newLineChars = "\r\n";
        xml->writeTo (listFile, format);
    }
}
