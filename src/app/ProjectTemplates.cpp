/*
 * Maps template names to files in one folder and builds the value tree for the template browser. A
 * typed name must pass a character check, and the file made from it must then have the template
 * folder as its parent; a name refused by either check gives an empty File. The list comes from
 * the files the caller passes, so the folder is not scanned here.
 */
#include "app/ProjectTemplates.h"
#include "app/ProjectFile.h"
#include "app/QvProject.h"
#include "engine/SettingsFolder.h"

namespace
{
    const juce::Identifier templateListType { "templateList" };
    const juce::Identifier templateType { "template" };
    const juce::Identifier nameProperty { "Name" };
    const juce::Identifier pathProperty { "Path" };

    bool isPlainName (const juce::String& name)
    {
        // "~" first would make the framework read the name as a home folder path.
        if (name.isEmpty() || name == "." || name == ".." || name.containsAnyOf ("/\\") || name.startsWithChar ('~'))
            return false;

        // Control characters (0 to 31, and 127) are refused; spaces and accented letters pass.
        for (auto c : name)
            if (c < 32 || c == 127)
                return false;

        return true;
    }
}

juce::File ProjectTemplates::getFolder()
{
    return getSettingsFolder().getChildFile ("Templates");
}

juce::File ProjectTemplates::getTemplateFile (const juce::String& name)
{
    if (! isPlainName (name))
        return {};

    const auto folder = getFolder();
    const auto file = folder.getChildFile (name + ProjectFile::templateExtension);

    // Checks the resolved path too, so only a direct child of the folder is returned.
    if (file.getParentDirectory() != folder)
        return {};

    return file;
}

juce::ValueTree ProjectTemplates::buildList (const juce::Array<juce::File>& files)
{
    juce::ValueTree list (templateListType);

    juce::ValueTree empty (templateType);
    empty.setProperty (nameProperty, emptyProjectName, nullptr);
    empty.setProperty (pathProperty, juce::String(), nullptr);
    list.appendChild (empty, nullptr);

    for (const auto& file : files)
    {
        // Files that are no project files are rows too, named after the file.
        juce::ValueTree row (templateType);
        QvProject::readProjectTree (file, row);
        // Set after the read, so these two values replace any the project's root has under the
        // same names.
        row.setProperty (nameProperty, file.getFileNameWithoutExtension(), nullptr);
        row.setProperty (pathProperty, file.getFullPathName(), nullptr);
        list.appendChild (row, nullptr);
    }

    return list;
}

juce::String ProjectTemplates::notATemplateNameMessage (const juce::String& name)
{
    return "\"" + name + "\" " + TRANS ("is not a file name in the template folder.");
}
