// The Open chooser through its window, as a user types into it: the full path of a show in
// another folder, typed into the file field, opens that show at the first Return; typing
// on past a file's name leaves the folder box on a folder that is there; a folder's path
// opens the folder. Real keys through XTest on a display of its own.

#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <unistd.h>

#include "app/DialogUserPrompts.h"
#include "app/ModelTestRig.h"
#include "app/QvProject.h"
#include "common/ProjectWaits.h"
#include "common/ScreenPicture.h"
#include "common/XTestInput.h"
#include "cues/CueList.h"
#include "cues/CueListManager.h"

namespace
{
    using OpenChooserOnOwnDisplay = ModelTestRig::SettingsFolderTest;

    /** Types the text as a hand does, a key at a time (letters, digits, '/', '.', '-', '_'). */
    bool typeText (const juce::String& text)
    {
        for (auto c : text)
        {
            bool typed = false;

            if (c >= 'a' && c <= 'z')
                typed = XTestInput::pressKeys ({ (unsigned long) (XK_a + (c - 'a')) });
            else if (c >= 'A' && c <= 'Z')
                typed = XTestInput::pressKeys ({ XK_Shift_L, (unsigned long) (XK_a + (c - 'A')) });
            else if (c >= '0' && c <= '9')
                typed = XTestInput::pressKeys ({ (unsigned long) (XK_0 + (c - '0')) });
            else if (c == '/')
                typed = XTestInput::pressKeys ({ XK_slash });
            else if (c == '.')
                typed = XTestInput::pressKeys ({ XK_period });
            else if (c == '-')
                typed = XTestInput::pressKeys ({ XK_minus });
            else if (c == '_')
                typed = XTestInput::pressKeys ({ XK_Shift_L, XK_minus });

            if (! typed)
                return false;
        }

        return true;
    }

    juce::FileChooserDialogBox* openChooser()
    {
        return dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
    }

    template <typename Type>
    Type* findIn (juce::Component& c)
    {
        if (auto* found = dynamic_cast<Type*> (&c))
            return found;

        for (auto* child : c.getChildren())
            if (auto* found = findIn<Type> (*child))
                return found;

        return nullptr;
    }
}

TEST_F (OpenChooserOnOwnDisplay, AFullPathTypedIntoTheFileFieldOpensAtTheFirstReturnAndTheFolderBoxStaysOnAFolder)
{
    ASSERT_TRUE (XTestInput::isAvailable());

    // The show, in a folder the chooser does not start in (it starts in the home folder).
    const auto shows = juce::File ("/tmp").getChildFile ("corvane-open-chooser-" + juce::String ((int) getpid()));
    ASSERT_TRUE (shows.getChildFile ("evening").createDirectory());
    const auto evening = shows.getChildFile ("evening").getChildFile ("Evening_2.rack2");

    {
        ModelTestRig::RigBase<ModelTestRig::BasicPrompts> writer { true };
        writer.dm->getProject()->doCloseProject();
        writer.dm->getCueListManager()->addNewCueList()->setName ("Evening list");
        ASSERT_TRUE (ProjectWaits::saveNow (*writer.dm->getProject(), evening).wasOk());
    }

    ModelTestRig::RigBase<ModelTestRig::BasicPrompts> rig { true };
    DialogUserPrompts dialogs;
    rig.dm->setUserPrompts (&dialogs);
    auto& project = *rig.dm->getProject();
    project.doCloseProject();

    juce::DocumentWindow window ("Corvane", juce::Colour (0xff151515), 0, true);
    window.setUsingNativeTitleBar (false);
    window.setBounds (60, 60, 900, 600);
    window.setVisible (true);
    dialogs.setMainComponent (&window);

    const auto fieldOf = [] (juce::FileChooserDialogBox& box) -> juce::TextEditor*
    {
        auto* browser = findIn<juce::FileBrowserComponent> (box);
        return browser != nullptr ? findIn<juce::TextEditor> (*browser) : nullptr;
    };

    // The field with the keyboard, and still with it a moment later: without a window
    // manager a late focus event may hand the keyboard to the window for a moment.
    const auto chooserWithTheKeyboard = [&]
    {
        const auto fieldHasIt = [&]
        {
            auto* box = openChooser();
            auto* field = box != nullptr ? fieldOf (*box) : nullptr;
            return field != nullptr && box->getPeer() != nullptr && box->getPeer()->isFocused() && field->hasKeyboardFocus (false);
        };

        for (int i = 0; i < 20; ++i)
        {
            if (! ModelTestRig::pumpUntil (fieldHasIt))
                return false;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

            if (fieldHasIt())
                return true;
        }

        return false;
    };

    struct Row
    {
        const char* name;
        juce::String typed;
        bool opens;
        juce::File folderShown;     // in the folder box, when the chooser stays
        juce::String fieldHolds;
    };

    const Row rows[] =
    {
        { "a folder's path", shows.getChildFile ("evening").getFullPathName(), false, shows.getChildFile ("evening"), {} },
        { "past a file's name", evening.getFullPathName() + "/more", false, evening.getParentDirectory(),
          evening.getFileName() + "/more" },
        { "a path to nothing", shows.getFullPathName() + "/none/x.rack2", false, shows, "none/x.rack2" },
        { "the show's full path", evening.getFullPathName(), true, {}, {} },
    };

    for (auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        project.openProjectWithDialog();
        ASSERT_TRUE (chooserWithTheKeyboard());
        auto* box = openChooser();
        auto* field = fieldOf (*box);
        ASSERT_NE (field, nullptr);
        field->selectAll();

        ASSERT_TRUE (typeText (row.typed));
        ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return field->getText() == row.typed; })) << field->getText();
        ASSERT_TRUE (XTestInput::pressKeys ({ XK_Return }));

        if (row.opens)
        {
            // One Return: the chooser goes and the show opens.
            EXPECT_TRUE (ModelTestRig::pumpUntil ([&] { return project.getProjectFile() == evening && ! project.isLoading(); }))
                << "the chooser has " << (openChooser() != nullptr ? fieldOf (*openChooser())->getText().quoted() : juce::String ("gone"));
            EXPECT_EQ (openChooser(), nullptr);
            ASSERT_EQ (rig.dm->getCueListManager()->getNumCueLists(), 1);
            EXPECT_EQ (rig.dm->getCueListManager()->getCueList (0)->getName(), "Evening list");
            continue;
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        ASSERT_EQ (openChooser(), box) << "the chooser went";
        auto* browser = findIn<juce::FileBrowserComponent> (*box);
        ASSERT_NE (browser, nullptr);
        EXPECT_EQ (browser->getRoot(), row.folderShown);
        EXPECT_TRUE (browser->getRoot().isDirectory());
        auto* folderBox = findIn<juce::ComboBox> (*browser);
        ASSERT_NE (folderBox, nullptr);
        EXPECT_EQ (folderBox->getText(), row.folderShown.getFullPathName());
        EXPECT_EQ (field->getText(), row.fieldHolds);
        EXPECT_NE (project.getProjectFile(), evening);

        if (row.fieldHolds.contains ("/more"))
        {
            waitUntilScreenShowsCurrentPicture (*box);
            writeScreenToArtifacts ("corvane-open-chooser-typed-past-a-file.png");
        }

        box->exitModalState (0);
        ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return openChooser() == nullptr && ! project.refusesCommands(); }));
    }

    dialogs.setMainComponent (nullptr);
    rig.dm->setUserPrompts (&rig.prompts);
    shows.deleteRecursively();
}
