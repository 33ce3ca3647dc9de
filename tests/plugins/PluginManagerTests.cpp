// The plug-in manager on real plug-ins and a real "PluginsX64.xml" in a settings folder
// of the test's own: the catalogue, the registry of loaded containers, the recent list
// and plug-in creation, with the test plug-ins and Debian's VST2 plug-ins.

#include <gtest/gtest.h>

#include "common/ScopedConfigHome.h"
#include "common/TestPluginFormats.h"
#include "engine/SettingsFolder.h"
#include "plugins/PluginManager.h"
#include "RunVettrix.h"

#include <cmath>

#if CORVANE_HAVE_TEST_PLUGINS

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;

    // The smallest environment a manager can work with. Manager and environment need each other,
    // so the pointer is filled in after the manager has been constructed; until then
    // getPluginManager() returns null.
    struct Environment : PluginEnvironment
    {
        QvControllable::Manager* getControllerManager() override    { return nullptr; }
        ProcessorSelection* getProcessorSelection() override        { return nullptr; }
        PluginManager* getPluginManager() override                  { return manager; }
        void showPluginMenu (PluginContainer&, juce::Component*) override {}

        PluginManager* manager = nullptr;
    };

    /** Each test gets a settings folder of its own: tests run as parallel processes. */
    class PluginManagerTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (configHome.isDirectory());
        }

        static juce::File listFile()    { return getSettingsFolder().getChildFile ("PluginsX64.xml"); }

        /** Scans one file into the manager's known list as the scanner would. */
        static juce::Array<juce::PluginDescription> scan (PluginManager& manager, const juce::String& formatName,
                                                          const juce::String& path)
        {
            // Picks the format by name, and an unknown name gives an empty result. The plug-in is
            // loaded into the test process itself, so this suits only files that load without
            // crashing or hanging.
            for (auto* format : manager.getFormatManager().getFormats())
            {
                if (format->getName() == formatName)
                {
                    juce::OwnedArray<juce::PluginDescription> found;
                    // The false argument makes JUCE examine the file even when it is already
                    // listed. The descriptions belong to the OwnedArray, so they are copied out
                    // below before it is destroyed.
                    manager.getKnownPluginList().scanAndAddFile (path, false, found, *format);

                    juce::Array<juce::PluginDescription> result;

                    for (auto* d : found)
                        result.add (*d);

                    return result;
                }
            }

            return {};
        }

        // For files that hold exactly one plug-in. An ASSERT can't be used in a function that
        // returns a value, so a wrong count is reported and an empty description keeps the test
        // from reading an empty array.
        static juce::PluginDescription scanOne (PluginManager& manager, const juce::String& formatName, const juce::String& path)
        {
            const auto found = scan (manager, formatName, path);
            EXPECT_EQ (found.size(), 1) << path;
            return found.isEmpty() ? juce::PluginDescription() : found.getFirst();
        }

        // Must stay above configHome, which is initialised from it: members are built in the order
        // of declaration.
        ScopedConfigHome scopedConfigHome;
        const juce::File configHome { scopedConfigHome.folder };
    };

    struct TestPlugin { const char* format; const char* path; const char* name; };

    // Each plug-in appears in both formats. The order matters to the recent list test, which
    // creates the first six entries and works out the expected list from them.
    const TestPlugin testPlugins[] = {
        { "VST3", TestPluginPaths::gainVst3,    TestPluginPaths::gainName },
        { "VST",  TestPluginPaths::gainVst,     TestPluginPaths::gainName },
        { "VST3", TestPluginPaths::latencyVst3, TestPluginPaths::latencyName },
        { "VST",  TestPluginPaths::latencyVst,  TestPluginPaths::latencyName },
        { "VST3", TestPluginPaths::midiVst3,    TestPluginPaths::midiName },
        { "VST",  TestPluginPaths::midiVst,     TestPluginPaths::midiName },
        { "VST3", TestPluginPaths::busesVst3,   TestPluginPaths::busesName },
        { "VST",  TestPluginPaths::busesVst,    TestPluginPaths::busesName },
    };
}

TEST_F (PluginManagerTest, FormatsAreVstThenVst3AndTheFilesLiveInTheSettingsFolder)
{
    PluginManager manager (nullptr);
    ASSERT_EQ (manager.getFormatManager().getNumFormats(), 2);
    EXPECT_EQ (manager.getFormatManager().getFormat (0)->getName(), "VST");
    EXPECT_EQ (manager.getFormatManager().getFormat (1)->getName(), "VST3");
    EXPECT_EQ (manager.getCrashMarkerFile(), getSettingsFolder().getChildFile ("CrashedPlugs.xml"));
    ASSERT_NE (manager.getPluginListFile(), nullptr);
    EXPECT_EQ (manager.getPluginListFile()->getFile(), listFile());
    // The settings folder is new, so there is no list file yet; that counts as an empty catalogue
    // and not as an error.
    EXPECT_EQ (manager.getKnownPluginList().getNumTypes(), 0);
    EXPECT_TRUE (manager.getRecentPlugins().isEmpty());
}

TEST_F (PluginManagerTest, TestPluginsAreFoundDescribedAndKeptInThePluginListFile)
{
    {
        // The block ends this manager before the file is examined, so the checks below depend on
        // what was saved and not on its memory.
        PluginManager manager (nullptr);

        for (auto& p : testPlugins)
        {
            SCOPED_TRACE (p.path);
            const auto d = scanOne (manager, p.format, p.path);
            EXPECT_EQ (d.descriptiveName, p.name);
            EXPECT_EQ (d.pluginFormatName, p.format);
            EXPECT_EQ (d.manufacturerName, TestPluginPaths::manufacturer);
        }

        manager.saveKnownPluginList();
        ASSERT_TRUE (listFile().existsAsFile());
    }

    // The framework's properties file, with the framework's list inside.
    const auto xml = juce::parseXML (listFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
    juce::XmlElement* known = nullptr;

    // JUCE stores a value that is itself XML as a child element of VALUE, not in its val
    // attribute, so the list is the first child of the entry with this name.
    for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
        if (value->getStringAttribute ("name") == "KnownPluginList")
            known = value->getFirstChildElement();

    ASSERT_NE (known, nullptr);
    EXPECT_TRUE (known->hasTagName ("KNOWNPLUGINS"));
    // One element per plug-in and format: the four plug-ins in two formats give 8, so the same
    // name in VST and VST3 does not merge.
    EXPECT_EQ (known->getNumChildElements(), (int) std::size (testPlugins));

    PluginManager reopened (nullptr);
    EXPECT_EQ (reopened.getKnownPluginList().getNumTypes(), (int) std::size (testPlugins));

    for (auto& p : testPlugins)
        EXPECT_NE (reopened.getKnownPluginList().getTypeForFile (p.path), nullptr) << p.path;
}

TEST_F (PluginManagerTest, AMissingPluginLeavesTheCatalogueAtOpenButStaysInTheFileUntilTheNextSave)
{
    // Works on a copy because the file is deleted below, and the built plug-in is needed by other
    // tests.
    const auto folder = configHome.getChildFile ("plugins");
    ASSERT_TRUE (folder.createDirectory());
    const auto copy = folder.getChildFile ("MovedGain.so");
    ASSERT_TRUE (juce::File (TestPluginPaths::gainVst).copyFileTo (copy));

    {
        PluginManager manager (nullptr);
        scanOne (manager, "VST", copy.getFullPathName());
        // A second plug-in that stays in place shows that one missing file takes out its own entry
        // and not the whole list.
        scanOne (manager, "VST", TestPluginPaths::midiVst);
        manager.saveKnownPluginList();
    }

    ASSERT_TRUE (copy.deleteFile());

    {
        PluginManager manager (nullptr);
        // Two entries were saved and one file is gone, which leaves 1 in memory. The file text
        // checked below still names the missing one, so opening the list does not write it.
        EXPECT_EQ (manager.getKnownPluginList().getNumTypes(), 1);
        EXPECT_EQ (manager.getKnownPluginList().getTypeForFile (copy.getFullPathName()), nullptr);
        EXPECT_TRUE (listFile().loadFileAsString().contains ("MovedGain.so"));

        // Saving writes the list from memory, and that is the moment the missing entry is lost
        // from the file too.
        manager.saveKnownPluginList();
        EXPECT_FALSE (listFile().loadFileAsString().contains ("MovedGain.so"));
    }
}

TEST_F (PluginManagerTest, ReloadPicksUpWhatAnotherProcessWroteIntoTheFile)
{
    // Opened before the list is written, so its catalogue is empty and stays so until it is told
    // to reload.
    PluginManager host (nullptr);
    EXPECT_EQ (host.getKnownPluginList().getNumTypes(), 0);

    {
        // The scanner program writes the same file through its own properties file.
        PluginManager scanner (nullptr);
        scanOne (scanner, "VST3", TestPluginPaths::gainVst3);
        scanner.saveKnownPluginList();
    }

    host.reloadKnownPluginList();
    EXPECT_EQ (host.getKnownPluginList().getNumTypes(), 1);
}

TEST_F (PluginManagerTest, AnUnreadableListFileStartsAnEmptyCatalogue)
{
    // Three kinds of unusable content: an empty file, text that is no XML, and a valid properties
    // file whose list value is plain text.
    for (auto content : { "", "not xml at all <<<", "<PROPERTIES><VALUE name=\"KnownPluginList\" val=\"garbage\"/></PROPERTIES>" })
    {
        SCOPED_TRACE (content);
        // Has to come before the manager, whose constructor reads the file. It also wipes the list
        // saved by the previous pass, which would otherwise make the count below 1.
        ASSERT_TRUE (listFile().replaceWithText (content));

        PluginManager manager (nullptr);
        EXPECT_EQ (manager.getKnownPluginList().getNumTypes(), 0);
        EXPECT_TRUE (manager.getRecentPlugins().isEmpty());

        // A bad file must not block later use: a scan and a save replace it with a list that a new
        // manager can open.
        scanOne (manager, "VST", TestPluginPaths::gainVst);
        manager.saveKnownPluginList();

        PluginManager reopened (nullptr);
        EXPECT_EQ (reopened.getKnownPluginList().getNumTypes(), 1);
    }
}

TEST_F (PluginManagerTest, CreatedContainersAreInTheRegistryUntilRemovedOrDeleted)
{
    Environment environment;
    PluginManager manager (&environment);
    // Set before any container is created, because containers find their manager through the
    // environment, as the getPluginManager() check below shows.
    environment.manager = &manager;
    const auto gain = scanOne (manager, "VST3", TestPluginPaths::gainVst3);

    juce::String error;
    auto first = manager.createPluginInstance (gain, sampleRate, blockSize, error);
    ASSERT_NE (first, nullptr) << error;
    auto second = manager.createPluginInstance (gain, sampleRate, blockSize, error);
    ASSERT_NE (second, nullptr) << error;

    EXPECT_EQ (first->getPluginManager(), &manager);
    EXPECT_EQ (first->getId(), 0u);   // the data module gives the id
    EXPECT_EQ (manager.getNumPlugins(), 2);
    // The index follows the order of creation. One past the end and -1 both give null, so callers
    // may pass an index without checking it first.
    EXPECT_EQ (manager.getPlugin (0), first.get());
    EXPECT_EQ (manager.getPlugin (1), second.get());
    EXPECT_EQ (manager.getPlugin (2), nullptr);
    EXPECT_EQ (manager.getPlugin (-1), nullptr);
    EXPECT_EQ (manager.indexOfPlugin (second.get()), 1);

    // Two containers sharing an id: the first created wins.
    first->setId (500);
    second->setId (500);
    EXPECT_EQ (manager.getPluginById (500), first.get());
    EXPECT_EQ (manager.getPluginById (501), nullptr);

    // The same plug-in twice: the recent list is unchanged the second time.
    EXPECT_EQ (manager.getRecentPlugins(), juce::StringArray (gain.createIdentifierString()));

    // The registry takes a plain pointer and does not own the container; the unique_ptr stays
    // responsible for it. With the first one out, the same id 500 now leads to the second.
    manager.removePlugin (first.get());
    EXPECT_EQ (manager.getNumPlugins(), 1);
    EXPECT_EQ (manager.getPluginById (500), second.get());
    EXPECT_NE (first, nullptr);   // removal never deletes

    // A container deleted without being removed is no longer found.
    second.reset();
    // The registry has to notice the deletion by itself, so a lookup can't return a pointer to a
    // destroyed container, and the count drops to 0 without a call to removePlugin.
    EXPECT_EQ (manager.getPluginById (500), nullptr);
    EXPECT_EQ (manager.getNumPlugins(), 0);
}

TEST_F (PluginManagerTest, RecentListKeepsTheLastFiveNewestFirstAndIsStored)
{
    juce::StringArray created;
    {
        PluginManager manager (nullptr);
        // Declared after the manager, so the containers are destroyed before it.
        std::vector<std::unique_ptr<PluginContainer>> containers;

        for (int i = 0; i < 6; ++i)
        {
            const auto d = scanOne (manager, testPlugins[i].format, testPlugins[i].path);
            juce::String error;
            containers.push_back (manager.createPluginInstance (d, sampleRate, blockSize, error));
            ASSERT_NE (containers.back(), nullptr) << error;
            // Inserting at the front builds the expected order, newest first. After six rounds the
            // entries run from plug-in 5 down to 0.
            created.insert (0, d.createIdentifierString());
        }

        // Removes the one element at index 5, the oldest, and leaves plug-ins 5 to 1: the sixth
        // creation has pushed out the first.
        created.removeRange (5, 1);
        EXPECT_EQ (manager.getRecentPlugins(), created);
    }

    // No save was called above, so the recent list must have reached the file through the manager
    // itself.
    PluginManager reopened (nullptr);
    EXPECT_EQ (reopened.getRecentPlugins(), created);
    // Each entry has its own key, numbered from 0 for the newest to 4 for the oldest.
    EXPECT_EQ (reopened.getPluginListFile()->getValue ("RecentPlugin0"), created[0]);
    EXPECT_EQ (reopened.getPluginListFile()->getValue ("RecentPlugin4"), created[4]);
}

TEST_F (PluginManagerTest, FindsADescriptionByItsIdentifierOrByFormatNameAndUniqueId)
{
    PluginManager manager (nullptr);
    const auto gain = scanOne (manager, "VST", TestPluginPaths::gainVst);
    const auto midi = scanOne (manager, "VST3", TestPluginPaths::midiVst3);
    const auto identifier = gain.createIdentifierString();
    // A JUCE identifier consists of format, name, a hash of the file path and the unique id,
    // joined by dashes. A dash in the name would give more parts, so the count of 4 is checked
    // before the cases are put together from them.
    const auto tokens = juce::StringArray::fromTokens (identifier, "-", {});
    ASSERT_EQ (tokens.size(), 4);

    struct Case { const char* name; juce::String identifier; bool found; };

    // The path hash may differ and the plug-in is still found, so moving the file does not lose
    // it. Format and unique id have to match, and an identifier cut off after the name finds
    // nothing.
    const Case cases[] = {
        { "exact",                  identifier,                                                  true },
        { "file moved",             tokens[0] + "-" + tokens[1] + "-1234abcd-" + tokens[3],      true },
        { "other unique id",        tokens[0] + "-" + tokens[1] + "-" + tokens[2] + "-1",        false },
        { "other format",           "VST3-" + tokens[1] + "-" + tokens[2] + "-" + tokens[3],     false },
        { "garbage",                "nothing like it",                                           false },
        { "only format and name",   tokens[0] + "-" + tokens[1],                                 false },
        { "empty",                  {},                                                          false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto found = manager.findPluginDescription (c.identifier);
        // Both sides are bool, so the same line covers found and not found. It is an ASSERT, so a
        // wrong answer ends the test at that case.
        ASSERT_EQ (found != nullptr, c.found);

        if (found != nullptr)
        {
            EXPECT_TRUE (found->isDuplicateOf (gain));
        }
    }

    // Both plug-ins are in the catalogue, so this also shows that the lookup picks the right entry
    // and does not return the first one.
    const auto byIdentifier = manager.findPluginDescription (midi.createIdentifierString());
    ASSERT_NE (byIdentifier, nullptr);
    EXPECT_TRUE (byIdentifier->isDuplicateOf (midi));
}

TEST_F (PluginManagerTest, CreationErrorsComeBackAsTextAndChangeNothing)
{
    PluginManager manager (nullptr);

    // This file exists but holds plain text, so it gets as far as the loader, unlike the missing
    // one, which is turned away earlier with a different message.
    const auto broken = configHome.getChildFile ("Broken.so");
    ASSERT_TRUE (broken.replaceWithText ("this is no plug-in"));

    juce::PluginDescription missing;
    missing.pluginFormatName = "VST";
    missing.name = "Gone";
    missing.fileOrIdentifier = configHome.getChildFile ("Gone.so").getFullPathName();

    auto brokenVst = missing;
    brokenVst.name = "Broken";
    brokenVst.fileOrIdentifier = broken.getFullPathName();

    auto brokenVst3 = brokenVst;
    brokenVst3.pluginFormatName = "VST3";
    brokenVst3.fileOrIdentifier = configHome.getChildFile ("Broken.vst3").getFullPathName();
    ASSERT_TRUE (juce::File (brokenVst3.fileOrIdentifier).replaceWithText ("no bundle"));

    // Neither of the manager's two formats has this name, so it gives the same text as a missing
    // file: in both cases no format accepts the description.
    auto unknownFormat = missing;
    unknownFormat.pluginFormatName = "AudioUnit";

    // A null error means that the wording is not fixed for that case; the test then asks only for
    // some text.
    struct Case { const char* name; juce::PluginDescription description; const char* error; };

    for (auto& c : { Case { "missing file",   missing,       "No compatible plug-in format exists for this plug-in" },
                     Case { "broken VST",     brokenVst,     "Unable to load VST-2 plug-in file" },
                     Case { "broken VST3",    brokenVst3,    nullptr },
                     Case { "unknown format", unknownFormat, "No compatible plug-in format exists for this plug-in" } })
    {
        SCOPED_TRACE (c.name);
        // Declared inside the loop, so a message left from the previous case can't pass for this
        // one.
        juce::String error;
        auto container = manager.createPluginInstance (c.description, sampleRate, blockSize, error);
        EXPECT_EQ (container, nullptr);
        EXPECT_TRUE (error.isNotEmpty());

        if (c.error != nullptr)
        {
            EXPECT_EQ (error, c.error);
        }
    }

    // A failed creation must leave no trace: nothing in the registry, and nothing in the recent
    // list that a user could pick again.
    EXPECT_EQ (manager.getNumPlugins(), 0);
    EXPECT_TRUE (manager.getRecentPlugins().isEmpty());
}

TEST_F (PluginManagerTest, ADebianPluginIsScannedLoadedAndRunsABlockThroughItsContainer)
{
    const juce::File eq (juce::String (TestPluginPaths::systemVstFolder) + "/3BandEQ-vst.so");

    // Depends on a system package, so the test is skipped, not failed, where the file is absent.
    if (! eq.existsAsFile())
        GTEST_SKIP() << "dpf-plugins-vst is not installed";

    // Scanned out of process, as the program does.
    ASSERT_TRUE (RunVettrix::run ({ "--file=" + eq.getFullPathName() }, {}, 60000));
    // Reads back what Vettrix found: the plug-in was examined in that process, and only its
    // description has come over so far.
    const auto scanned = RunVettrix::readList();
    ASSERT_EQ (scanned.size(), 1);
    const auto description = scanned.getFirst();
    EXPECT_TRUE (description.name.isNotEmpty());

    // Created after the scan because the list is read on construction; an earlier manager would
    // need a reload first.
    PluginManager reopened (nullptr);
    const auto found = reopened.findPluginDescription (description.createIdentifierString());
    ASSERT_NE (found, nullptr);

    juce::String error;
    auto container = reopened.createPluginInstance (*found, sampleRate, blockSize, error);
    ASSERT_NE (container, nullptr) << error;
    EXPECT_EQ (container->getName(), container->getPluginDescription().descriptiveName);

    // A maker of at most ten characters keeps its name and gets a single point; the
    // latency shows once the container has a sample rate.
    const auto maker = container->getPluginDescription().manufacturerName;
    ASSERT_TRUE (maker.isNotEmpty());
    // The text expected below holds only for a maker of at most ten characters, so this condition
    // is checked before the text is built.
    ASSERT_LE (maker.length(), 10);
    const auto text = container->getPluginDescription().descriptiveName + " by " + maker + ".";
    EXPECT_EQ (container->getDescriptionText(), text);

    // prepareToPlay does not store the rate in a JUCE processor; this call does. Without it the
    // container would have no sample rate and the latency part of the text would be missing.
    container->setRateAndBufferSizeDetails (sampleRate, blockSize);
    container->prepareToPlay (sampleRate, blockSize);
    EXPECT_EQ (container->getDescriptionText(), text + " Latency: 0.0ms");

    // processBlock reads its input from and writes its output to the same buffer, so the buffer
    // needs the larger of the two channel counts.
    const auto channels = juce::jmax (container->getTotalNumInputChannels(), container->getTotalNumOutputChannels());
    ASSERT_GT (channels, 0);
    juce::AudioBuffer<float> block (channels, blockSize);
    // The fixed seed gives the same noise in each run. nextFloat() lies in 0 to 1, so the samples
    // below run from -0.25 up to just under 0.25.
    juce::Random random (1);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < blockSize; ++i)
            block.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);

    juce::MidiBuffer midi;
    container->processBlock (block, midi);
    EXPECT_TRUE (container->hasProcessedBlock());

    // Collects the result in one flag, so a bad block gives a single failure and not one for each
    // sample.
    bool finite = true;

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < blockSize; ++i)
            finite = finite && std::isfinite (block.getSample (ch, i));

    EXPECT_TRUE (finite);
    // Finite samples could still be silence; a peak above zero shows that a signal came through.
    EXPECT_GT (block.getMagnitude (0, blockSize), 0.0f);

    container->releaseResources();
}

#endif

//==============================================================================
// Thumbnails: never taken from an editor off the screen, taken once, and cleared on
// request (capture and upload on a display: tests/pluginwindows).

#include "common/ScopedSetting.h"
#include "app/ModelTestRig.h"
#include "engine/UserPrompts.h"
#include "plugins/PluginThumbnail.h"
#include "LoopbackHttpServer.h"

#if CORVANE_HAVE_TEST_PLUGINS

namespace
{
    using AnsweringPrompts = ModelTestRig::QuestionPrompts;
}

TEST_F (PluginManagerTest, AThumbnailIsNeverTakenFromAnEditorOffTheScreenNorTakenTwice)
{
    LoopbackHttpServer server ([] (const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response::text ("no"); });
    ScopedSetting address (thumbnailDbAccess::serverAddressKey, server.getAddress());
    // With a server address and consent both set, neither setting stands in the way of an upload.
    // If nothing is sent, it is because saveEditorThumbnail had nothing to offer.
    ScopedSetting consent (thumbnailDbAccess::uploadThumbnailsKey, true);

    Environment environment;
    PluginManager manager (&environment);
    environment.manager = &manager;
    const auto description = scanOne (manager, "VST3", TestPluginPaths::gainVst3);
    juce::String error;
    auto container = manager.createPluginInstance (description, sampleRate, blockSize, error);
    ASSERT_NE (container, nullptr) << error;

    const auto file = PluginThumbnail::getFile (description);
    // The name joins the format and a hash of the descriptive name. Neither path nor version is
    // part of it, so copies of a plug-in in one format share a picture.
    EXPECT_EQ (file.getFileName(), "VST3-" + PluginThumbnail::hashText (description.descriptiveName) + ".jpg");
    file.deleteFile();

    // No editor open: nothing.
    manager.saveEditorThumbnail (container.get());
    EXPECT_FALSE (file.exists());

    // An editor that is on no screen has no picture of its own window (its painting
    // would be a black tile): nothing is stored or offered.
    std::unique_ptr<juce::AudioProcessorEditor> editor (container->getPlugin()->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    // The editor has a real size, so the missing picture below is due to its not being on a screen
    // and not to an empty area.
    ASSERT_GT (editor->getWidth(), 0);
    manager.saveEditorThumbnail (container.get());
    EXPECT_FALSE (file.exists());

    // A stored picture is kept and not offered again.
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // Text instead of a picture makes an overwrite easy to see: any new capture would replace the
    // word "kept".
    ASSERT_TRUE (file.replaceWithText ("kept"));
    manager.saveEditorThumbnail (container.get());
    EXPECT_EQ (file.loadFileAsString(), "kept");
    EXPECT_FALSE (manager.isImageExchangeRunning());
    EXPECT_TRUE (server.getRequests().isEmpty());
    file.deleteFile();

    // A JUCE editor must be deleted before the processor it belongs to, so it goes ahead of the
    // container, which the end of the test destroys.
    editor.reset();
    manager.removePlugin (container.get());
}

TEST_F (PluginManagerTest, ClearingThumbnailsAsksFirstAndLeavesAnEmptyFolder)
{
    PluginManager manager (nullptr);
    AnsweringPrompts prompts;
    const auto folder = PluginThumbnail::getFolder();
    folder.getChildFile ("VST-17862.jpg").replaceWithText ("x");

    manager.clearThumbnails (prompts);
    EXPECT_EQ (prompts.questions, juce::StringArray ("Clear Plugin Thumbnails|Do you want to clear the plugin images in the plugin menu?"));
    // The answer is still at its default here, which counts as no, so the file must survive the
    // question.
    EXPECT_TRUE (folder.getChildFile ("VST-17862.jpg").existsAsFile());

    // Stays true for the rest of the test, so the last call, made without a folder, is confirmed
    // as well.
    prompts.answer = true;
    manager.clearThumbnails (prompts);
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    // no folder at all: still an empty one afterwards
    folder.deleteRecursively();
    manager.clearThumbnails (prompts);
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

#endif
