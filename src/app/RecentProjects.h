#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The recently used project files, newest first: a "RecentProjectsTree" with one
    "ProjectFile" child per entry holding the full path in "file", kept in an XML file
    ("RecentProjects.xml" in the settings folder for the program). At most
    maxEntries entries. Message thread.
*/
class RecentProjects
{
public:
    static constexpr int maxEntries = 10;

    /** Reads the list from the file; a missing or unreadable file gives an empty list. */
    explicit RecentProjects (const juce::File& listFile);

    /** Puts the file first (moving its entry there when it is listed), drops the
        oldest entry past the limit and writes the list. */
    void add (const juce::File& file);

    /** The file of entry n; File() when out of range or empty. */
    juce::File getFile (int index) const;

    /** Drops entries whose file is gone (not written back), then the names of the
        others without folder and extension. */
    juce::StringArray getNames();

    int size() const                            { return tree.getNumChildren(); }
    const juce::ValueTree& getTree() const      { return tree; }
    const juce::File& getListFile() const       { return listFile; }

private:
    void save() const;

    juce::File listFile;
    juce::ValueTree tree;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecentProjects)
};
