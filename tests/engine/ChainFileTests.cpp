// The chain file: written and read with real test plug-ins (VST3) through the plug-in
// manager and a plug-in lifecycle that works as the data module's does.

#include <gtest/gtest.h>

#include "engine/ChainTestPlugins.h"

#if CORVANE_HAVE_TEST_PLUGINS

namespace
{
    using namespace ChainTestPlugins;

    // Each test gets its own folder, lifecycle and prompts, and all chains of one test share them.
    // What the lifecycle and the prompts record therefore adds up over every chain and call in
    // that test, so a count covers all that came before it unless the list is cleared.
    class ChainFileTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // createTempFile only picks an unused name, so the folder still has to be created. A
            // failed assertion here keeps the test body from running.
            folder = juce::File::createTempFile ("chainfiles");
            ASSERT_TRUE (folder.createDirectory());
        }

        void TearDown() override
        {
            chains.clear();   // before the plug-in manager goes
            folder.deleteRecursively();
        }

        // The fixture owns the chain and the caller gets a reference. Each chain sits behind a
        // unique_ptr, so references from earlier calls stay valid when the vector grows. The chain
        // is handed pointers to the fixture's lifecycle and prompts, which must outlive it.
        ProcessorChain& makeChain (const juce::String& name)
        {
            auto chain = std::make_unique<ProcessorChain> (&lifecycle.environment, nullptr, sampleRate, blockSize);
            chain->prepareToPlay (sampleRate, blockSize);
            chain->setPluginLifecycle (&lifecycle);
            chain->setUserPrompts (&prompts);
            chain->setName (name, false);
            chains.push_back (std::move (chain));
            return *chains.back();
        }

        PluginContainer* add (ProcessorChain& chain, const char* path)
        {
            return lifecycle.append (chain, path);
        }

        // Sets the first parameter, in the normalised range 0 to 1. The plug-in must not be null
        // and must have at least one parameter.
        static void setGain (PluginContainer* plugin, float gain)
        {
            plugin->getPlugin()->getParameters()[0]->setValue (gain);
        }

        // Returns -1 for a null member or one that is not a plug-in container. No normalised
        // parameter value can be -1, so a comparison then fails cleanly instead of crashing.
        static float gainOf (QvProcessorBase* member)
        {
            auto* plugin = dynamic_cast<PluginContainer*> (member);
            return plugin != nullptr ? plugin->getPlugin()->getParameters()[0]->getValue() : -1.0f;
        }

        // A chain whose file has two plug-ins and settings of its own.
        ProcessorChain& makeSource()
        {
            auto& source = makeChain ("Source");

            // Starts from the chain's current settings and changes three fields, so all the others
            // go back in as they were.
            ChainSettingsValues v;
            source.storeSettings (v);
            v.colour = 0xFF224466;
            // Two input buses, stereo and mono, make 2 + 1 = 3 input channels, against 2 output
            // channels.
            v.layout = layoutOf ({ juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono() },
                                 { juce::AudioChannelSet::stereo() });
            v.manualDelayMs = 12.5f;
            source.applySettings (v, false, false);
            source.setInputGain (0.5f, false);
            source.setOutputGain (0.75f, false);
            source.setBypassed (true, false);
            source.setMidiMuted (true, false);

            // The gain lives inside the plug-in, not in the chain's settings, so it shows whether
            // the plug-in's own state survives the trip through the file.
            setGain (add (source, TestPluginPaths::gainVst3), 0.25f);
            add (source, TestPluginPaths::latencyVst3);
            return source;
        }

        juce::File file (const juce::String& name) const    { return folder.getChildFile (name); }

        Lifecycle lifecycle;
        Prompts prompts;
        juce::File folder;
        // Declared last and so destroyed first: the chains never outlive the lifecycle and prompts
        // they point to.
        std::vector<std::unique_ptr<ProcessorChain>> chains;
    };

    // What a refused load must leave exactly as it was.
    struct ChainState
    {
        // Takes copies of the values, so the snapshot does not follow later changes to the chain.
        explicit ChainState (const ProcessorChain& chain)
            : id (chain.getId()), name (chain.getName()), colour (chain.getColour().getARGB()),
              layout (chain.getBusesLayout()), inputGain (chain.getProcessingState().targetInputGain.load()),
              manualDelayMs (chain.getManualDelayMs())
        {
            for (int i = 0; i < chain.getNumProcessors(); ++i)
                members.add (chain.getProcessor (i));
        }

        // The floats are compared exactly on purpose: a value nobody touched has no rounding to
        // allow for.
        bool operator== (const ChainState& other) const
        {
            return id == other.id && name == other.name && colour == other.colour && layout == other.layout
                    && inputGain == other.inputGain && manualDelayMs == other.manualDelayMs && members == other.members;
        }

        juce::uint32 id;
        juce::String name;
        juce::uint32 colour;
        juce::AudioProcessor::BusesLayout layout;
        float inputGain;
        float manualDelayMs;
        // Compared by address and order, never dereferenced. Swapping a member for an equal new
        // instance therefore counts as a change.
        juce::Array<QvProcessorBase*> members;
    };
}

TEST_F (ChainFileTest, TwoPluginsLoadIntoAnotherChainAsNewInstancesWithTheSavedSettings)
{
    auto& source = makeSource();
    const auto sourceIds = juce::Array<juce::uint32> { source.getProcessor (0)->getId(), source.getProcessor (1)->getId() };
    ASSERT_TRUE (source.saveToFile (file ("two.chain")));

    auto& target = makeChain ("Target");
    auto* old = add (target, TestPluginPaths::midiVst3);
    // The ids are copied now because the load removes this member, after which the pointer must
    // not be used.
    const auto oldId = old->getId();
    const auto targetId = target.getId();
    target.setViewOrder (7);

    ASSERT_TRUE (target.loadFromFile (file ("two.chain")));
    EXPECT_TRUE (prompts.warnings.isEmpty()) << prompts.warnings.joinIntoString ("\n");

    // The old member went through the lifecycle, without a question.
    EXPECT_EQ (lifecycle.removed, juce::Array<juce::uint32> { oldId });
    EXPECT_EQ (lifecycle.removedAsking, juce::Array<bool> { false });

    // Must stop the test on failure, as the code below reads members 0 and 1.
    ASSERT_EQ (target.getNumProcessors(), 2);
    EXPECT_EQ (memberNames (target), juce::StringArray (TestPluginPaths::gainName, TestPluginPaths::latencyName));

    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (i);
        // A new instance has another address than its source, an id that neither source member
        // uses, and an id other than 0.
        EXPECT_NE (target.getProcessor (i), source.getProcessor (i));
        EXPECT_FALSE (sourceIds.contains (target.getProcessor (i)->getId()));
        EXPECT_NE (target.getProcessor (i)->getId(), 0u);
    }

    EXPECT_NEAR (gainOf (target.getProcessor (0)), 0.25f, 1.0e-4f);   // the plug-in's own state

    for (const auto& call : lifecycle.restoreCalls)
    {
        EXPECT_FALSE (call.keepStoredId);
        EXPECT_TRUE (call.takeNewId);
        EXPECT_EQ (call.chain, &target);
        // Each restore call must see exactly one member. For the second call this also means that
        // the first new plug-in had not joined the chain yet: the new members are all made first,
        // and only then do they replace the old one.
        EXPECT_EQ (call.membersOfChain, 1);   // the old member was still there
    }

    // The file's settings ...
    EXPECT_EQ (target.getColour().getARGB(), 0xFF224466u);
    EXPECT_EQ (target.getBusesLayout(), source.getBusesLayout());
    // Input bus 1 is the second one, the mono bus of the saved layout.
    EXPECT_EQ (target.getChannelCountOfBus (true, 1), 1);
    EXPECT_FLOAT_EQ (target.getManualDelayMs(), 12.5f);
    EXPECT_FLOAT_EQ (target.getProcessingState().targetInputGain.load(), 0.5f);
    EXPECT_FLOAT_EQ (target.getProcessingState().targetOutputGain.load(), 0.75f);
    EXPECT_TRUE (target.getProcessingState().bypassed.load());
    EXPECT_TRUE (target.getMidiProperties().isMute());

    // ... but its own name, id and place.
    EXPECT_EQ (target.getName(), "Target");
    EXPECT_EQ (target.getId(), targetId);
    EXPECT_EQ (target.getViewOrder(), 7);

    // The members run in the loaded chain.
    juce::AudioBuffer<float> buffer (3, blockSize);
    // Three channels hold the larger side of the layout, 3 in against 2 out. A new AudioBuffer has
    // undefined content, hence the clear.
    buffer.clear();
    juce::MidiBuffer midi;
    target.processBlock (buffer, midi);
}

TEST_F (ChainFileTest, FileStartsWithTheDeclarationABlankLineAndTheChainElement)
{
    auto& source = makeSource();
    source.setViewOrder (3);
    const auto path = file ("start.chain");
    ASSERT_TRUE (source.saveToFile (path));

    // Reads the raw bytes, so that the checks see the line breaks just as they are on disk.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (path.loadFileAsData (bytes));
    const auto text = bytes.toString();

    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<CorvaneChain ChainViewOrder=\"3\">\r\n"))
        << text.substring (0, 120);
    EXPECT_TRUE (text.endsWith ("</CorvaneChain>\r\n"));

    // Every line break is CR LF, and long elements wrap their attributes.
    EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\n'), -1);
    EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\r'), -1);
    // The input count of 2 matches the two buses, not their three channels.
    EXPECT_TRUE (text.contains ("ChainColour=\"ff224466\" DelayMode=\"0\" ManualDelayMs=\"12.5\"\r\n"
                                "                 ChainInputCount=\"2\"")) << text;

    const auto xml = juce::parseXML (text);
    // parseXML returns null for text it cannot parse, and the lines below dereference the result.
    ASSERT_NE (xml, nullptr);
    ASSERT_EQ (xml->getNumChildElements(), 2);
    EXPECT_EQ (xml->getChildElement (0)->getTagName(), "ChainSettings");
    EXPECT_EQ (xml->getChildElement (1)->getTagName(), "ChainPlugins");
    EXPECT_EQ (xml->getChildElement (1)->getNumChildElements(), 2);
    // The view order is the root's only attribute.
    EXPECT_EQ (xml->getNumAttributes(), 1);

    // Saving again replaces the file whole, and no temporary file is left.
    source.setViewOrder (5);
    ASSERT_TRUE (source.saveToFile (path));
    EXPECT_TRUE (path.loadFileAsString().contains ("ChainViewOrder=\"5\""));
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (ChainFileTest, MissingSecondPluginLeavesTheOtherTwoInOrder)
{
    auto& source = makeChain ("Three");
    add (source, TestPluginPaths::gainVst3);
    auto* midi = add (source, TestPluginPaths::midiVst3);
    add (source, TestPluginPaths::latencyVst3);
    // A name of its own lets the test tell that the missing plug-in is reported by its saved name.
    midi->setName ("Arp", false);
    const auto midiType = midi->getPluginIdentifierString();

    const auto path = file ("three.chain");
    ASSERT_TRUE (source.saveToFile (path));

    // The middle plug-in is one this host does not have.
    ASSERT_TRUE (path.replaceWithText (path.loadFileAsString().replace (midiType, "VST3-Gone Plugin-1-2-3"), false, false, "\r\n"));

    auto& target = makeChain ("Target");
    // A missing plug-in does not fail the load: the chain takes those that can be made and the
    // call returns true.
    ASSERT_TRUE (target.loadFromFile (path));

    EXPECT_EQ (memberNames (target), juce::StringArray (TestPluginPaths::gainName, TestPluginPaths::latencyName));
    EXPECT_EQ (lifecycle.missing, juce::StringArray ("Arp"));
    EXPECT_TRUE (prompts.warnings.isEmpty());   // the lifecycle has told the user
}

TEST_F (ChainFileTest, DamagedOrForeignFilesAreRefusedAndLeaveTheChainAsItWas)
{
    auto& source = makeSource();
    const auto good = file ("good.chain");
    ASSERT_TRUE (source.saveToFile (good));
    const auto goodText = good.loadFileAsString();

    // Well-formed XML with another root element.
    juce::ValueTree project ("CorvaneProjectFile");
    project.setProperty ("ProjectFileVersion", 1, nullptr);

    // The function gets a path where nothing exists yet and puts the bad content there.
    struct Case { const char* name; std::function<void (const juce::File&)> make; };

    // "wrong root" renames the opening and closing tags alike, so the XML stays well-formed and
    // only the name is wrong. "truncated" keeps the first half and so loses the closing tag.
    // "unreadable" puts a folder at the path, and "missing" leaves nothing there.
    const Case cases[] = {
        { "wrong root",  [&] (const juce::File& f) { f.replaceWithText (goodText.replace ("CorvaneChain", "SomeOtherRoot")); } },
        { "foreign",     [&] (const juce::File& f) { f.replaceWithText (project.toXmlString()); } },
        { "truncated",   [&] (const juce::File& f) { f.replaceWithText (goodText.substring (0, goodText.length() / 2)); } },
        { "empty",       [] (const juce::File& f) { f.create(); } },
        { "not XML",     [] (const juce::File& f) { f.replaceWithText ("This is a shopping list.\r\nMilk\r\n"); } },
        { "binary",      [] (const juce::File& f) { const char bytes[] = { 0, 1, 2, 3, '<', 0 }; f.replaceWithData (bytes, sizeof (bytes)); } },
        { "unreadable",  [] (const juce::File& f) { f.createDirectory(); } },
        { "missing",     [] (const juce::File&) {} },
    };

    auto& target = makeChain ("Target");
    add (target, TestPluginPaths::midiVst3);
    add (target, TestPluginPaths::gainVst3);
    target.setColour (juce::Colour (0xFF010203));
    target.setInputGain (0.3f, false);
    // Taken once before the loop, so a change made by any case also shows in the cases after it.
    const ChainState before (target);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto damaged = file (juce::String (c.name).replace (" ", "_") + ".chain");
        c.make (damaged);
        // Cleared for each case, so the count of one below belongs to this load alone.
        prompts.warnings.clearQuick();

        EXPECT_FALSE (target.loadFromFile (damaged));

        ASSERT_EQ (prompts.warnings.size(), 1);
        EXPECT_TRUE (prompts.warnings[0].startsWith ("Can't load chain: ")) << prompts.warnings[0];
        EXPECT_TRUE (prompts.warnings[0].contains (damaged.getFullPathName())) << prompts.warnings[0];
        EXPECT_TRUE (ChainState (target) == before);
        // A refused file never gets as far as the plug-ins: nothing is removed and nothing is
        // restored. These lists are not cleared between cases, so they must stay empty throughout.
        EXPECT_TRUE (lifecycle.removed.isEmpty());
        EXPECT_TRUE (lifecycle.restoreCalls.isEmpty());
    }

    // The good file still loads after all that.
    EXPECT_TRUE (target.loadFromFile (good));
    EXPECT_EQ (target.getNumProcessors(), 2);
}

TEST_F (ChainFileTest, FailedWriteKeepsWhatWasThereAndWarns)
{
    auto& source = makeSource();

    // A folder stands where the file should go: the new content cannot replace it.
    const auto blocked = file ("blocked.chain");
    ASSERT_TRUE (blocked.createDirectory());
    // The file inside shows whether the failed save touched the folder's content.
    ASSERT_TRUE (blocked.getChildFile ("inside.txt").replaceWithText ("keep me"));

    EXPECT_FALSE (source.saveToFile (blocked));
    ASSERT_EQ (prompts.warnings.size(), 1);
    EXPECT_TRUE (prompts.warnings[0].startsWith ("Can't save chain: ")) << prompts.warnings[0];
    EXPECT_TRUE (prompts.warnings[0].contains (blocked.getFullPathName()));
    EXPECT_EQ (blocked.getChildFile ("inside.txt").loadFileAsString(), "keep me");
    // The count does not look into subfolders, so the one entry is the blocked folder itself.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);   // no temporary left

    // A folder that does not exist.
    const auto nowhere = file ("no such folder").getChildFile ("x.chain");
    EXPECT_FALSE (source.saveToFile (nowhere));
    // Two, because the warning from the first failed save is still in the list.
    EXPECT_EQ (prompts.warnings.size(), 2);
    EXPECT_FALSE (nowhere.exists());
}

TEST_F (ChainFileTest, ChoosersStartInTheHomeFolderAndCancellingDoesNothing)
{
    auto& source = makeSource();
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();

    // No file has been set in the prompts yet, so both choosers act as if the user had cancelled.
    source.saveToFile();
    source.loadFromFile();
    // Each entry holds the title, the start folder and the file pattern, and the save entry also
    // ends in "warn".
    EXPECT_EQ (prompts.chooserCalls, juce::StringArray ("Save Chain To File|" + home + "|*.chain|warn",
                                                        "Load Chain From File|" + home + "|*.chain"));
    EXPECT_EQ (source.getNumProcessors(), 2);
    EXPECT_TRUE (prompts.warnings.isEmpty());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    prompts.fileToSave = file ("chosen.chain");
    source.saveToFile();
    ASSERT_TRUE (file ("chosen.chain").existsAsFile());

    auto& target = makeChain ("Target");
    prompts.fileToOpen = file ("chosen.chain");
    target.loadFromFile();
    EXPECT_EQ (target.getNumProcessors(), 2);

    // a bare name gets the extension, so that the load chooser lists the file
    prompts.fileToSave = file ("bare");
    source.saveToFile();
    EXPECT_TRUE (file ("bare.chain").existsAsFile());
    EXPECT_FALSE (file ("bare").exists());
}

#endif
