#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Writes a picture of the component, as it paints itself, into build/artifacts/. */
inline bool writeArtifactPng (juce::Component& component, const juce::String& fileName)
{
    const auto folder = juce::File (CORVANE_BUILD_DIR).getChildFile ("artifacts");
    folder.createDirectory();
    const auto file = folder.getChildFile (fileName);
    file.deleteFile();

    juce::FileOutputStream out (file);
    return out.openedOk()
        && juce::PNGImageFormat().writeImageToStream (component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f), out);
}
