// The keyboard shortcut editor: its layout, its "OK", and "KeyCommands.xml" written
// after the dialog, however it was closed. Needs a display (Xvfb).

#include "app/DataModuleTestRig.h"

#include "app/CommandIDs.h"
#include "app/DialogUserPrompts.h"
#include "app/KeyMappings.h"
#include "app/UiComponent.h"
#include "ui/ShortcutEditor.h"

namespace
{
    using ShortcutEditorTest = ModelTestRig::SettingsFolderTest;

    // Replaces the modal dialog with a synchronous call: no window opens, the test's callback gets
    // the content component, and the command carries on as soon as runDialog returns.
    struct DialogPrompts : ModelTestRig::BasicPrompts
    {
        int runDialog (juce::Component& content, const juce::String& title) override
        {
            titles.add (title);

            // Calling an empty std::function throws, so a test that sets no callback just gets the
            // title recorded.
            if (whileOpen)
                whileOpen (content);

            return 0;   // as Escape and the close button end it
        }

        juce::StringArray titles;
        std::function<void (juce::Component&)> whileOpen;
    };

    struct EditorRig : ModelTestRig::RigBase<DialogPrompts>
    {
        EditorRig() : RigBase (false)
        {
            commands.setFirstCommandTarget (&ui);
        }

        ~EditorRig()
        {
            // The manager keeps a raw pointer to its first target, and ui is destroyed before
            // commands, so the pointer is cleared while both still exist.
            commands.setFirstCommandTarget (nullptr);
        }

        /** The mappings a fresh start would restore from the file. */
        std::unique_ptr<juce::KeyPressMappingSet> restored()
        {
            // Works on a copy so the live mappings stay untouched. Resetting it first drops
            // unsaved edits; otherwise a key added in memory would be found here even if the file
            // had never been written.
            auto set = std::make_unique<juce::KeyPressMappingSet> (*commands.getKeyMappings());
            set->resetToDefaultMappings();
            KeyMappings::restoreFromFile (*set);
            return set;
        }

        // Must stay declared before ui, which is given its address and has to be destroyed first.
        juce::ApplicationCommandManager commands;
        UiComponent ui { dm, &commands };
    };

    // Depth-first search that returns the first exact text match, or nullptr. The parent itself is
    // not tested.
    juce::Button* findButtonWithText (juce::Component& parent, const juce::String& text)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* button = dynamic_cast<juce::Button*> (child))
                if (button->getButtonText() == text)
                    return button;

            if (auto* found = findButtonWithText (*child, text))
                return found;
        }

        return nullptr;
    }

    const juce::KeyPress ctrlK ('k', juce::ModifierKeys::ctrlModifier, 0);
}

TEST_F (ShortcutEditorTest, HoldsTheMappingEditorWithItsResetButtonAndOkBelow)
{
    juce::ApplicationCommandManager commands;
    ShortcutEditor editor (*commands.getKeyMappings());
    EXPECT_EQ (editor.getWidth(), 500);
    EXPECT_EQ (editor.getHeight(), 600);
    EXPECT_EQ (editor.getMapEditor().getName(), "mapEditor");
    EXPECT_EQ (&editor.getMapEditor().getMappings(), commands.getKeyMappings());
    EXPECT_NE (findButtonWithText (editor.getMapEditor(), juce::translate ("reset to defaults")), nullptr);
    EXPECT_EQ (editor.getOkButton().getName(), "btnOk");
    EXPECT_EQ (editor.getOkButton().getButtonText(), "OK");

    // The first size equals the initial one, so it checks the layout as constructed; the second
    // forces a new layout. At 700 x 450 the mapping editor gets 700 x 415 and the button sits at
    // (594, 423), leaving 6 pixels to its right and 3 below.
    for (auto size : { juce::Point<int> (500, 600), juce::Point<int> (700, 450) })
    {
        SCOPED_TRACE (size.toString());
        editor.setSize (size.x, size.y);
        EXPECT_EQ (editor.getMapEditor().getBounds(), juce::Rectangle<int> (0, 0, size.x, size.y - 35));
        EXPECT_EQ (editor.getOkButton().getBounds(), juce::Rectangle<int> (size.x - 106, size.y - 27, 100, 24));
    }
}

TEST_F (ShortcutEditorTest, OkEndsTheEnclosingDialogWithOne)
{
    juce::ApplicationCommandManager commands;
    ShortcutEditor editor (*commands.getKeyMappings());
    DialogUserPrompts prompts;
    juce::DialogWindow::LaunchOptions options;
    prompts.fillDialogOptions (options, editor, "Edit Keyboard Shortcuts");
    std::unique_ptr<juce::DialogWindow> window (options.create());
    // Starts outside the possible results, so the wait ends on 0 as well as 1 and the comparison
    // then tells them apart.
    int result = -1;
    window->setVisible (true);
    // The last argument stops JUCE deleting the window on dismissal, because the unique_ptr owns
    // it.
    window->enterModalState (true, juce::ModalCallbackFunction::create ([&] (int r) { result = r; }), false);

    // triggerClick only posts a message, so the result arrives while the loop is pumped.
    editor.getOkButton().triggerClick();
    EXPECT_TRUE (TestWait::pumpUntil ([&] { return result >= 0; }));
    EXPECT_EQ (result, 1);
}

TEST_F (ShortcutEditorTest, EditsAndAResetAreStoredWhenTheDialogCloses)
{
    EditorRig rig;
    auto& mappings = *rig.commands.getKeyMappings();
    const auto keyFile = KeyMappings::getFile();
    // Ctrl+K must start out unassigned, or finding it later would prove nothing.
    ASSERT_EQ (mappings.findCommandForKeyPress (ctrlK), 0);

    // An added key, closed without OK.
    rig.prompts.whileOpen = [&] (juce::Component& content)
    {
        // A failed ASSERT leaves only this lambda, so the edit is skipped but the test body
        // continues.
        ASSERT_NE (dynamic_cast<ShortcutEditor*> (&content), nullptr);
        EXPECT_FALSE (keyFile.existsAsFile());
        mappings.addKeyPress (CommandIDs::viewWire, ctrlK);
    };

    // Passing false runs the command before the call returns, so the file can be checked straight
    // away.
    ASSERT_TRUE (rig.commands.invokeDirectly (CommandIDs::keyboardShortcuts, false));
    EXPECT_EQ (rig.prompts.titles, juce::StringArray ("Edit Keyboard Shortcuts"));
    ASSERT_TRUE (keyFile.existsAsFile());
    EXPECT_EQ (rig.restored()->findCommandForKeyPress (ctrlK), CommandIDs::viewWire);

    // "reset to defaults": the file then holds the command table's keys again.
    rig.prompts.whileOpen = [&] (juce::Component&) { mappings.resetToDefaultMappings(); };
    // The file still holds Ctrl+K from the first run, so this passes only if closing overwrites
    // it.
    ASSERT_TRUE (rig.commands.invokeDirectly (CommandIDs::keyboardShortcuts, false));
    auto afterReset = rig.restored();
    EXPECT_EQ (afterReset->findCommandForKeyPress (ctrlK), 0);
    EXPECT_EQ (afterReset->findCommandForKeyPress (juce::KeyPress (juce::KeyPress::F8Key)), CommandIDs::viewWire);
}

TEST_F (ShortcutEditorTest, EscapeInTheRealDialogStoresTheMappings)
{
    EditorRig rig;
    DialogUserPrompts prompts;
    prompts.setMainComponent (&rig.ui);
    rig.dm->setUserPrompts (&prompts);
    auto& mappings = *rig.commands.getKeyMappings();

    // Once the dialog is up: an edit, then Escape on its window.
    bool sawDialog = false;
    // Declared apart from its lambda so the lambda can reschedule itself by name.
    std::function<void()> pressEscape;
    pressEscape = [&]
    {
        auto* window = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent());

        if (window == nullptr)
        {
            juce::Timer::callAfterDelay (10, pressEscape);
            return;
        }

        // Evaluated before Escape, while the window and its content are certain to exist.
        sawDialog = window->getName() == "Edit Keyboard Shortcuts"
                     && dynamic_cast<ShortcutEditor*> (window->getContentComponent()) != nullptr;
        mappings.addKeyPress (CommandIDs::viewChains, ctrlK);
        // Called through Component, where keyPressed is public; virtual dispatch still reaches the
        // window's own handler.
        static_cast<juce::Component*> (window)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    };

    // The dialog shows without waiting: the mappings are stored once it has closed.
    juce::Timer::callAfterDelay (10, pressEscape);
    rig.ui.showShortcutEditor();
    // Having no modal component is also true before the dialog appears, so sawDialog must hold
    // too.
    EXPECT_TRUE (ModelTestRig::pumpUntil ([&] { return sawDialog && juce::Component::getCurrentlyModalComponent() == nullptr; }));
    // The local prompts object is destroyed before rig, so the rig's own prompts go back in first.
    rig.dm->setUserPrompts (&rig.prompts);

    EXPECT_TRUE (sawDialog);
    EXPECT_EQ (rig.restored()->findCommandForKeyPress (ctrlK), CommandIDs::viewChains);
}
