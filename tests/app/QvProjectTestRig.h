#pragma once

// A data module with its project on a settings folder of the test's own, answers to
// every question scripted, a message-loop pause that only dispatches what is queued,
// the test plug-ins in its catalogue and a temporary folder for project files.

#include "app/ModelTestRig.h"
#include "app/QvProject.h"
#include "common/ScopedFileSizeLimit.h"
#include "common/ProjectWaits.h"

namespace QvProjectTestRig
{
    using ModelTestRig::Wire;
    using ModelTestRig::pumpUntil;

    struct ScriptedPrompts : ModelTestRig::BasicPrompts
    {
        bool askOkCancel (const juce::String& title, const juce::String& message,
                          const juce::String& okText, const juce::String& cancelText) override
        {
            questions.add (title + "|" + message + "|" + okText + "|" + cancelText);

            if (whileAsking != nullptr)
                whileAsking (title);

            return okAnswer;
        }

        int askYesNoCancel (const juce::String& title, const juce::String& message) override
        {
            questions.add (title + "|" + message);

            if (whileAsking != nullptr)
                whileAsking (title);

            return yesNoCancelAnswer;
        }

        juce::File chooseFileToOpen (const juce::String& title, const juce::File&, const juce::String& patterns) override
        {
            choosers.add (title + "|" + patterns);
            return fileToOpen;
        }

        juce::File chooseFileToSave (const juce::String& title, const juce::File&, const juce::String& patterns,
                                     bool warnAboutOverwriting) override
        {
            choosers.add (title + "|" + patterns + "|" + (warnAboutOverwriting ? "warn" : "nowarn"));
            return fileToSave;
        }

        bool askForText (const juce::String& title, const juce::String& message, juce::String& text) override
        {
            questions.add (title + "|" + message + "|" + text);

            if (! textConfirmed)
                return false;

            text = typedText;
            return true;
        }

        /** Fills in the dialog's content as the user would and gives its result;
            without one every dialog is cancelled. */
        int runDialog (juce::Component& content, const juce::String& title) override
        {
            dialogs.add (title);
            return answerDialog != nullptr ? answerDialog (content) : 0;
        }

        /** Runs while a question box is open, as timers and messages do while the
            real box runs its modal loop. */
        std::function<void (const juce::String& title)> whileAsking;
        std::function<int (juce::Component&)> answerDialog;
        juce::StringArray dialogs;

        bool okAnswer = false;
        int yesNoCancelAnswer = 0;
        juce::File fileToOpen, fileToSave;
        bool textConfirmed = false;
        juce::String typedText;
        juce::StringArray questions, choosers;
    };

    /** Each test gets a settings folder ("RecentProjects.xml", "PluginsX64.xml" ...) and
        a project folder of its own. */
    class ProjectTest : public ModelTestRig::SettingsFolderTest
    {
    protected:
        void SetUp() override
        {
            ModelTestRig::SettingsFolderTest::SetUp();

            folder = juce::File::createTempFile ("projects");
            ASSERT_TRUE (folder.createDirectory());
        }

        void TearDown() override
        {
            folder.deleteRecursively();
        }

        juce::File folder;
    };

    inline juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    /** Each rig starts without a stored device: an earlier rig of the same test leaves
        a device state without a setup, which opens the default device (a JACK server,
        when one runs), so it starts as the first start does and opens the one it needs. */
    struct Rig : ModelTestRig::RigBase<ScriptedPrompts>
    {
        Rig() : RigBase (true)
        {
            // A fresh project, as the main window makes one at start-up.
            project().doCloseProject();
            core().resumeAudio();
        }

        QvProject& project() const          { return *dm->getProject(); }

        /** Opens a virtual device and waits until the device nodes follow it. */
        void openVirtual (int numInputs, int numOutputs, int bufferSize = 512)
        {
            openVirtualDevice ("Virtual Stereo", numInputs, numOutputs, bufferSize);
        }

        /** "Save As Template" with the prompts answering at once: whether the template
            was written. A box that gives no answer fails the test. */
        bool saveAsTemplate()
        {
            std::optional<bool> saved;
            project().saveAsTemplate ([&] (bool written) { saved = written; });
            ProjectWaits::pumpUntil ([&] { return saved.has_value(); });
            return saved.value_or (false);
        }

        /** Saves through "Save As", so that the file becomes the project's file. */
        bool saveAs (const juce::File& file)
        {
            const auto previous = prompts.fileToSave;
            prompts.fileToSave = file;
            const bool saved = ProjectWaits::saveProjectAsNow (project());
            prompts.fileToSave = previous;
            prompts.choosers.removeString ("Save project as|*.rack2|warn");
            return saved;
        }
    };
}
