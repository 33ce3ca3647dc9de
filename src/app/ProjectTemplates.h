#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The project templates: project files named after the template with the extension
    ".RACK2" in the folder "Templates" of the per-user settings folder, and the list of
    them that the template browser shows.
    Message thread (the list reads the files).
*/
struct ProjectTemplates
{
    /** The folder "Templates" in the settings folder; not created here. */
    static juce::File getFolder();

    /** The template file for a name typed by the user; File() for a name that is no
        plain file name inside the template folder (separators, "." or "..", a home
        folder or absolute path, unprintable characters). */
    static juce::File getTemplateFile (const juce::String& name);

    /** The browser's "templateList": the "Empty Project" row, then one "template" row
        per file in the given order, with every root property of a project file, its
        "Name" (file name without extension) and its "Path" (full path). */
    static juce::ValueTree buildList (const juce::Array<juce::File>& files);

    static constexpr const char* defaultName = "New Template";
    static constexpr const char* emptyProjectName = "Empty Project";

    static juce::String cantSaveTitle()     { return "Can't save template"; }
    static juce::String notATemplateNameMessage (const juce::String& name);
};
