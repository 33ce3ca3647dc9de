#pragma once

// The show of ShowProject.h built into a model with the program's main content around
// it, on a virtual stereo device: what the change-check tests edit, play and reopen.

#include "app/DataModuleTestRig.h"
#include "app/QvProject.h"
#include "app/ShowProject.h"
#include "app/UiComponent.h"
#include "common/ProjectWaits.h"

#if CORVANE_HAVE_TEST_PLUGINS

struct ShowWithUi
{
    /** Builds the show; error says what failed, if anything did. The sound file goes
        into the folder. */
    explicit ShowWithUi (const juce::File& folder)
    {
        rig.openVirtual ("Virtual Stereo", 2, 2);
        ui = std::make_unique<UiComponent> (rig.dm);
        project().setUiComponent (ui.get());
        project().doCloseProject();
        rig.core().resumeAudio();

        sound = ShowProject::writeSound (folder);
        error = ShowProject::build (*rig.dm, sound, rig.gain(), rig.describe ("VST3", TestPluginPaths::paramsVst3), 0, made);
    }

    ~ShowWithUi()
    {
        project().setUiComponent (nullptr);
        ui.reset();
    }

    QvProject& project() const      { return *rig.dm->getProject(); }

    /** What the rebuild and the device's reopening set going, delivered. */
    static void letRun (int milliseconds = 250)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    /** Opens the file as the user does: true when it asked nothing and opened it. */
    bool open (const juce::File& file)
    {
        rig.prompts.questions.clear();
        const bool opened = ProjectWaits::openNow (project(), file);
        letRun();
        return opened && rig.prompts.questions.isEmpty() && project().getProjectFile() == file;
    }

    DataModuleTestRig::Rig rig;
    std::unique_ptr<UiComponent> ui;
    juce::File sound;
    ShowProject::Show made;   // what the build made; an open replaces all of it
    juce::String error;
};

#endif
