#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/CommandIDs.h"
#include "app/DataModule.h"
#include "app/UiComponent.h"
#include "engine/UserPrompts.h"
#include "plugins/PluginManager.h"
#include "ui/ShowThroughBoxes.h"

#include <cstdio>
#include <functional>
#include <memory>

/** The program's own pieces as a benchmark sets them up, the way the application does. */
namespace BenchProgram
{
    /** Runs the loop until the project's work answers (a save, an open, a check: the
        plug-ins are asked over message-loop passes and the file written on a thread of its
        own). */
    inline bool untilAnswered (const std::function<void (std::function<void (bool)>)>& start)
    {
        auto answer = std::make_shared<int> (-1);
        start ([answer] (bool result) { *answer = result ? 1 : 0; });

        while (*answer < 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);

        return *answer == 1;
    }

    /** The plug-in of the format in the file, as the program's scan describes it; empty
        when the file holds none. */
    inline juce::PluginDescription describePlugin (PluginManager& plugins, const juce::String& formatName, const juce::String& path)
    {
        for (auto* format : plugins.getFormatManager().getFormats())
        {
            if (format->getName() == formatName)
            {
                juce::OwnedArray<juce::PluginDescription> found;
                plugins.getKnownPluginList().scanAndAddFile (path, false, found, *format);

                if (! found.isEmpty())
                    return *found[0];
            }
        }

        return {};
    }

    /** Answers at once: chains may go, nothing else is confirmed ("No" drops changes),
        saves go to the one file given, warnings are printed and counted. */
    struct Prompts  : UserPrompts
    {
        bool askRemoveChain (const juce::String&) override                      { return true; }
        bool editChainSettings (ChainSettingsValues&, bool) override            { return false; }
        int askYesNoCancel (const juce::String&, const juce::String&) override  { return 2; }

        juce::File chooseFileToSave (const juce::String&, const juce::File&, const juce::String&, bool) override
        {
            return fileToSave;
        }

        void showWarning (const juce::String& title, const juce::String& message) override
        {
            ++warnings;
            std::printf ("  warning: %s: %s\n", title.toRawUTF8(), message.toRawUTF8());
        }

        juce::File fileToSave;
        int warnings = 0;
    };

    //==============================================================================
    /** The program's main window as the application builds it: the main content with the
        program's commands and key mappings (GO on space too), the show keys through boxes
        and the menu bar, shown at the top left. The project is closed before it goes, as
        at a quit: the close reaches the main content's plug-in windows. */
    class MainWindow
    {
    public:
        explicit MainWindow (DataModule* dm)
        {
            window = std::make_unique<juce::DocumentWindow> ("Corvane 2", juce::Colour (0xff151515), juce::DocumentWindow::allButtons, true);
            auto content = std::make_unique<UiComponent> (dm, &commands);
            ui = content.get();
            content->setSize (1200, 740);
            window->setContentOwned (content.release(), true);
            window->setUsingNativeTitleBar (false);
            putFirst (*ui);
            showThroughBoxes = std::make_unique<ShowThroughBoxes::ScopedInstall> (commands);
            ShowThroughBoxes::MenuBar::setMenuBarOf (*window, ui->getMenuBarModel());
            window->addKeyListener (commands.getKeyMappings());
            window->setTopLeftPosition (20, 20);
            window->setVisible (true);
            window->toFront (true);
        }

        ~MainWindow()
        {
            commands.setFirstCommandTarget (nullptr);
            window.reset();
            showThroughBoxes.reset();
        }

        /** Puts a target of commands ahead of the main content (the application window's own,
            say) and gives every command its default keys again, GO on space too. */
        void putFirst (juce::ApplicationCommandTarget& target)
        {
            commands.registerAllCommandsForTarget (&target);
            commands.setFirstCommandTarget (&target);
            commands.getKeyMappings()->resetToDefaultMappings();
            commands.getKeyMappings()->addKeyPress (CommandIDs::fireNextCue, juce::KeyPress (juce::KeyPress::spaceKey));
        }

        juce::DocumentWindow& getWindow()                   { return *window; }
        UiComponent& getUi()                                { return *ui; }
        juce::ApplicationCommandManager& getCommands()      { return commands; }

        /** Brings the window to the front and waits, 5 s at most, until it has the keyboard,
            so that the keys go to it; false when it never took it. */
        bool takeKeyboard()
        {
            window->toFront (true);

            for (int i = 0; i < 250 && ! hasKeyboard(); ++i)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

            return hasKeyboard();
        }

    private:
        bool hasKeyboard() const        { return window->getPeer() != nullptr && window->getPeer()->isFocused(); }

        juce::ApplicationCommandManager commands;
        std::unique_ptr<juce::DocumentWindow> window;
        UiComponent* ui = nullptr;
        std::unique_ptr<ShowThroughBoxes::ScopedInstall> showThroughBoxes;
    };
}
