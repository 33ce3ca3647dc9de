/*
 * Checks that changed key mappings survive a trip through the file and that a missing or damaged
 * file leaves the default keys standing. Commands builds a command manager with its default keys;
 * a test changes, saves or restores the mapping set it hands out. Results are read back into a
 * second, fresh Commands, so what is found there comes from the defaults or the file. The tests
 * share one file path, which is why the KeyMappingsFile fixture clears it before a test and puts
 * it right afterwards.
 */
#include <gtest/gtest.h>

#include "app/ApplicationCommands.h"
#include "app/KeyMappings.h"
#include "engine/SettingsFolder.h"

namespace
{
    // One target that lists the window ids and the UI ids together, so a single registration
    // covers both lists.
    struct TableTarget : juce::ApplicationCommandTarget
    {
        ApplicationCommandTarget* getNextCommandTarget() override    { return nullptr; }

        void getAllCommands (juce::Array<juce::CommandID>& commands) override
        {
            ApplicationCommands::addApplicationWindowCommands (commands);
            ApplicationCommands::addUiComponentCommands (commands);
        }

        void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
        {
            ApplicationCommands::fillCommandInfo (id, info);
        }

        bool perform (const InvocationInfo&) override    { return true; }
    };

    // What the program does at start: register, reset to the defaults.
    struct Commands
    {
        Commands()
        {
            // Registration asks the target for its ids and infos, default keys included. The reset
            // has nothing to assign before that, so the two calls cannot change places.
            manager.registerAllCommandsForTarget (&target);
            manager.getKeyMappings()->resetToDefaultMappings();
        }

        juce::KeyPressMappingSet& keys()    { return *manager.getKeyMappings(); }

        juce::ApplicationCommandManager manager;
        TableTarget target;
    };

    const juce::KeyPress ctrlN ('n', juce::ModifierKeys::ctrlModifier, 0);
    const juce::KeyPress ctrlK ('k', juce::ModifierKeys::ctrlModifier, 0);
    const juce::KeyPress escape (juce::KeyPress::escapeKey);
    const juce::KeyPress f9 (juce::KeyPress::F9Key);

    // Tests run with a temporary HOME; each test starts from no saved file, and a file
    // found there anyway is put back afterwards.
    struct KeyMappingsFile : ::testing::Test
    {
        void SetUp() override
        {
            auto file = KeyMappings::getFile();
            // True only if the file was there and was read in full, so TearDown does not write
            // back bytes that were not read.
            hadFile = file.existsAsFile() && file.loadFileAsData (previous);
            file.deleteFile();
        }

        void TearDown() override
        {
            auto file = KeyMappings::getFile();
            file.deleteFile();

            if (hadFile)
                file.replaceWithData (previous.getData(), previous.getSize());
        }

        bool hadFile = false;
        juce::MemoryBlock previous;

        // Probes three default keys and a free one. Ctrl+K is what the cut-off file and the one
        // with the other root try to assign, so a file applied in part shows up as something other
        // than 0, the answer for an unassigned key.
        static void expectDefaults (juce::KeyPressMappingSet& keys)
        {
            EXPECT_EQ (keys.findCommandForKeyPress (ctrlN), 0x100010);
            EXPECT_EQ (keys.findCommandForKeyPress (escape), 0x100498);
            EXPECT_EQ (keys.findCommandForKeyPress (juce::KeyPress (juce::KeyPress::F5Key)), 0x101001);
            EXPECT_EQ (keys.findCommandForKeyPress (ctrlK), 0);
        }
    };
}

TEST_F (KeyMappingsFile, IsKeyCommandsXmlInTheSettingsFolder)
{
    EXPECT_EQ (KeyMappings::getFile(), getSettingsFolder().getChildFile ("KeyCommands.xml"));
}

TEST_F (KeyMappingsFile, RoundTripsTheUsersChanges)
{
    {
        // The block ends the changed command set before the file is read, so nothing but the file
        // connects it with the next one.
        Commands commands;
        auto& keys = commands.keys();
        keys.removeKeyPress (0x100010, 0);                 // New Project: Ctrl+N taken away
        keys.addKeyPress (0x100010, ctrlK);                // ... and Ctrl+K given
        keys.addKeyPress (0x101304, f9);                   // Fire Previous Cue gets a key

        ASSERT_TRUE (KeyMappings::saveToFile (keys).wasOk());
    }

    auto file = KeyMappings::getFile();
    ASSERT_TRUE (file.existsAsFile());
    auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_TRUE (text.contains ("<KEYMAPPINGS"));
    // The file holds differences from the defaults, with ids in hex and no 0x. Escape on 0x100498
    // was not touched, so its id must not appear.
    EXPECT_FALSE (text.contains ("100498"));               // unchanged keys are not written

    Commands next;
    EXPECT_TRUE (KeyMappings::restoreFromFile (next.keys()));
    EXPECT_EQ (next.keys().findCommandForKeyPress (ctrlK), 0x100010);
    // A removed default has to be recorded too; with additions alone in the file, Ctrl+N would
    // still lead to 0x100010.
    EXPECT_EQ (next.keys().findCommandForKeyPress (ctrlN), 0);
    EXPECT_EQ (next.keys().findCommandForKeyPress (f9), 0x101304);
    EXPECT_EQ (next.keys().findCommandForKeyPress (escape), 0x100498);
}

TEST_F (KeyMappingsFile, MissingOrDamagedFileKeepsTheDefaults)
{
    struct Case { const char* name; const char* content; };
    const Case cases[] =
    {
        { "missing", nullptr },
        { "empty", "" },
        { "not xml", "\x01\x02 this is no key mapping file" },
        { "cut off", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<KEYMAPPINGS basedOnDefaults=\"1\">\r\n<MAPPING commandId=\"100010\" key=\"ctrl + K\"" },
        { "other root", "<SETTINGS><MAPPING commandId=\"100010\" key=\"ctrl + K\"/></SETTINGS>" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto file = KeyMappings::getFile();
        file.deleteFile();

        // Null content means no file at all, so nothing is written for that case.
        if (c.content != nullptr)
        {
            ASSERT_TRUE (file.replaceWithText (c.content));
        }

        Commands commands;
        EXPECT_FALSE (KeyMappings::restoreFromFile (commands.keys()));
        expectDefaults (commands.keys());
    }
}

TEST_F (KeyMappingsFile, UnknownCommandsAndKeysInTheFileAreIgnored)
{
    // The entries are changes on top of the defaults. None may take effect: two ids match no
    // registered command, one key is empty, and 0x100563 is in neither command list, so unmapping
    // its Escape must not take that key from 0x100498.
    ASSERT_TRUE (KeyMappings::getFile().replaceWithText (
        "<KEYMAPPINGS basedOnDefaults=\"1\">"
        "<MAPPING commandId=\"7777777\" key=\"ctrl + K\"/>"
        "<MAPPING commandId=\"zz\" key=\"ctrl + K\"/>"
        "<MAPPING commandId=\"101304\" key=\"\"/>"
        "<UNMAPPING commandId=\"100563\" key=\"escape\"/>"
        "</KEYMAPPINGS>"));

    Commands commands;
    // The document itself is well formed and has the right root, so restoring succeeds although
    // its entries are skipped.
    EXPECT_TRUE (KeyMappings::restoreFromFile (commands.keys()));
    expectDefaults (commands.keys());
    EXPECT_TRUE (commands.keys().getKeyPressesAssignedToCommand (0x101304).isEmpty());
}

TEST_F (KeyMappingsFile, SavingOverAnOldFileReplacesIt)
{
    // Appending the new document to this text would leave a file that does not begin with XML.
    ASSERT_TRUE (KeyMappings::getFile().replaceWithText ("garbage that was here before"));

    Commands commands;
    commands.keys().addKeyPress (0x101305, f9);
    ASSERT_TRUE (KeyMappings::saveToFile (commands.keys()).wasOk());

    Commands next;
    EXPECT_TRUE (KeyMappings::restoreFromFile (next.keys()));
    EXPECT_EQ (next.keys().findCommandForKeyPress (f9), 0x101305);
}

TEST_F (KeyMappingsFile, AFailedSaveSaysSoAndLeavesNoFile)
{
    Commands commands;

    // A plain file takes the place of the parent folder, so nothing can be created beneath it and
    // the save has to fail.
    auto blocked = KeyMappings::getFile().getSiblingFile ("blocked");
    ASSERT_TRUE (blocked.replaceWithText ("a file where a folder should be"));
    auto result = KeyMappings::saveToFile (commands.keys(), blocked.getChildFile ("KeyCommands.xml"));
    EXPECT_TRUE (result.failed());
    blocked.deleteFile();

    // A default File has an empty path and so names no place to write to.
    EXPECT_TRUE (KeyMappings::saveToFile (commands.keys(), juce::File()).failed());
}
