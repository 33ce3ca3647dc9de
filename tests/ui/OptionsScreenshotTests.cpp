// Pictures of the options windows and the shortcut editor, each in its dialog window
// with the program's looks, for build/artifacts/. Needs a display (Xvfb).

#include "app/DataModuleTestRig.h"

#include "app/DialogUserPrompts.h"
#include "app/UiComponent.h"
#include "engine/GraphProcessor.h"
#include "engine/MidiHandler.h"
#include "ui/CorvaneLook.h"
#include "ui/ProgramOptionsWindow.h"
#include "ui/ProjectOptionsWindow.h"
#include "ui/ShortcutEditor.h"
#include "ui/SpecialLooks.h"

#include <set>

namespace
{
    using OptionsScreenshots = ModelTestRig::SettingsFolderTest;

    // Makes the program's look the default one for as long as the rig lives, so windows in a test
    // have to be declared after the rig and go before it.
    struct ScreenshotRig : ModelTestRig::RigBase<ModelTestRig::BasicPrompts>
    {
        ScreenshotRig() : RigBase (false)
        {
            juce::LookAndFeel::setDefaultLookAndFeel (&look);
            SpecialLooks::createGlobal();
        }

        // Runs before the member look is destroyed, so JUCE is handed back its own default while
        // the old one still exists.
        ~ScreenshotRig()
        {
            SpecialLooks::deleteGlobal();
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        }

        /** Shows the content in its dialog window and writes the window's picture. */
        void shoot (juce::Component& content, const juce::String& title, const juce::String& fileName)
        {
            DialogUserPrompts prompts;
            juce::DialogWindow::LaunchOptions options;
            prompts.fillDialogOptions (options, content, title);
            std::unique_ptr<juce::DialogWindow> window (options.create());
            window->setVisible (true);
            TestWait::pumpUntil ([&] { return window->isShowing(); }, 2000);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (300);   // trees lay out asynchronously

            const auto image = window->createComponentSnapshot (window->getLocalBounds());
            const auto folder = juce::File (CORVANE_BUILD_DIR).getChildFile ("artifacts");
            folder.createDirectory();
            const auto file = folder.getChildFile (fileName);
            // FileOutputStream appends to an existing file, so a picture from an earlier run has
            // to go first or the new one would land behind it.
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat png;
            // A failed ASSERT leaves shoot() but not the calling test, which goes on to its next
            // picture.
            ASSERT_TRUE (out.openedOk());
            ASSERT_TRUE (png.writeImageToStream (image, out));

            // Something was drawn on the page beyond its background: not an empty frame.
            EXPECT_EQ (image.getWidth(), window->getWidth());
            // The page's area in window coordinates, cut to the picture so that getPixelAt() stays
            // inside it.
            const auto page = window->getLocalArea (&content, content.getLocalBounds()).getIntersection (image.getBounds());
            ASSERT_FALSE (page.isEmpty());
            std::set<juce::uint32> colours;

            // Samples every second pixel in both directions; one colour alone would mean a blank
            // page.
            for (int y = page.getY(); y < page.getBottom(); y += 2)
                for (int x = page.getX(); x < page.getRight(); x += 2)
                    colours.insert (image.getPixelAt (x, y).getARGB());

            EXPECT_GT (colours.size(), 1u) << fileName;
            window->setVisible (false);
        }

        CorvaneLook look;
    };
}

TEST_F (OptionsScreenshots, ProgramOptionsPages)
{
    ScreenshotRig rig;
    ProgramOptionsWindow window (*rig.dm);
    rig.shoot (window, "Program Options", "options-program-general.png");
    // The same window is shot again on its second page; the dialog window around it was destroyed
    // when shoot() returned.
    window.getTabs().setCurrentTabIndex (1);
    rig.shoot (window, "Program Options", "options-program-autosave.png");
}

TEST_F (OptionsScreenshots, ProjectOptionsMidiPage)
{
    ScreenshotRig rig;
    auto& midi = rig.core().getMidiHandler();
    // Drops the machine's own inputs, so the picture shows the two added below whatever is plugged
    // in.
    midi.removeAllInputDevices();
    midi.addInputDevice (-1, 21, "Clock In", true);
    midi.addInputDevice (-1, 22, "Keyboard", true);
    rig.core().setMidiClockDevice (21);
    rig.core().getGraphProcessor().setMidiClockOffset (256);

    ProjectOptionsWindow window (rig.dm->getProject(), *rig.dm);
    rig.shoot (window, "Project Options", "options-project-midi.png");
}

TEST_F (OptionsScreenshots, ShortcutEditor)
{
    ScreenshotRig rig;
    // Used by both the component and the editor, so it is declared before them and destroyed after
    // them.
    juce::ApplicationCommandManager commands;
    UiComponent ui (rig.dm, &commands);
    ShortcutEditor editor (*commands.getKeyMappings());
    rig.shoot (editor, "Edit Keyboard Shortcuts", "shortcut-editor.png");
}
