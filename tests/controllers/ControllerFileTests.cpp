// Controllers in ".ctrl2" files and in their tree: round trips, the older layout,
// appended controls, presets by name, safe saves and damaged files.

#include <gtest/gtest.h>

#include "ControllerTestRig.h"
#include "controllers/MidiController.h"
#include "engine/Identifiers.h"
#include "engine/SafeFileWrite.h"

#include <cmath>
#include <limits>

#if CORVANE_HAVE_TEST_PLUGINS

using namespace ControllerTestRig;
using QvProjectTestRig::pumpUntil;

namespace
{
    class ControllerFile : public QvProjectTestRig::ProjectTest {};

    // Trees are compared as XML text, so that a failed comparison prints both and shows where they
    // differ.
    juce::String treeText (const juce::ValueTree& t)
    {
        return t.toXmlString();
    }

    // The manager owns the new controller; the reference ends with its removal from the manager.
    MidiController& addMidi (Rig& rig)
    {
        auto* c = rig.manager().addController (std::make_unique<MidiController> (rig.manager()));
        return *dynamic_cast<MidiController*> (c);
    }

    // Writes the tree in JUCE's binary form, straight to the file and without the controller's own
    // save, so damaged trees can be stored as well. A failing ASSERT leaves only this helper, not
    // the calling test.
    void writeTree (const juce::File& file, const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        ASSERT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));
    }
}

TEST_F (ControllerFile, AControllerRoundTripsWithControlsAndPresetsAndTheFileIsReplacedWhole)
{
    Rig rig;
    auto& chain = rig.addChain();
    auto& midi = addMidi (rig);
    midi.setName ("Faders");
    midi.setOutputDevice (64);

    auto* knob = dynamic_cast<MidiControl*> (midi.createControl (QvControl::knob));
    auto* button = dynamic_cast<MidiControl*> (midi.createControl (QvControl::button));
    knob->setMidiData (juce::MidiMessage::controllerEvent (2, 7, 0));
    knob->getTransform().setReversed (true);
    knob->getTransform().setMinOutput (0.25f);
    button->setMidiData (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    EXPECT_EQ (knob->getName(), "Knob");
    EXPECT_EQ (button->getName(), "Button");

    // A preset is made from the map's assignments to a target, so the knob needs one before the
    // preset is saved.
    rig.manager().getActiveMap()->assign (*knob, chain.getControllableId(), 0x3004);
    NamePrompts names;
    names.answer = "Chain Gain";
    // The override answers the name question while it is in scope. It refers to "names", which is
    // declared before it and so outlives it.
    WidgetPrompts::ScopedOverride answers (names);
    midi.saveMapPreset (chain.getControllableId(), rig.manager().getActiveMap());
    ASSERT_EQ (midi.getPresets().getNumPresets(), 1);
    EXPECT_EQ (names.asked[0], "New Preset Name|Preset Name|New Preset");

    // The reference for both comparisons below: the file read back as a tree, and the tree saved
    // by the loaded controller.
    juce::ValueTree saved ("QVController");
    midi.saveToTree (saved);

    const auto file = folder.getChildFile ("faders.ctrl2");
    // Gives the save an existing file to replace, so the comparison after reading also shows that
    // none of the old text is left.
    ASSERT_TRUE (file.replaceWithText ("an older, much longer file that the save must replace completely ................"));
    ASSERT_TRUE (midi.saveToFile (file).wasOk());
    // The save must not leave its temporary file next to the finished one.
    EXPECT_FALSE (SafeFileWrite::temporaryFileFor (file).exists());

    juce::ValueTree read;
    ASSERT_TRUE (QvController::readFile (file, read).wasOk());
    EXPECT_EQ (treeText (read), treeText (saved));

    auto result = juce::Result::ok();
    auto* loaded = rig.manager().loadControllerFromFile (file, result);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    ASSERT_NE (loaded, nullptr);
    EXPECT_EQ (loaded->getTypeName(), "Midi Controller");

    juce::ValueTree again ("QVController");
    loaded->saveToTree (again);
    EXPECT_EQ (treeText (again), treeText (saved));
    // The stored id is kept on loading, even while the controller it was saved from is still there
    // with the same id.
    EXPECT_EQ (loaded->getId(), midi.getId());
    EXPECT_EQ (dynamic_cast<MidiControl*> (loaded->getControl (0))->getMidiData().getRawDataSize(), 3);
}

TEST_F (ControllerFile, TheOlderLayoutLoadsAndLoadingAppendsControlsWithTheirDefaultNames)
{
    Rig rig;
    auto& midi = addMidi (rig);
    // This control is there before the loading and must stay at index 0; the two from the tree
    // follow it, which makes three.
    midi.createControl (QvControl::fader);

    // Controls as direct children, no presets; the second one has no name and no style.
    juce::ValueTree older ("HardwareController");
    older.setProperty ("ControllerName", "Old Box", nullptr);
    older.setProperty ("ControllerType", "Midi Controller", nullptr);
    juce::ValueTree first ("HardwareControl");
    first.setProperty ("Name", "Volume", nullptr);
    first.setProperty ("id", (juce::int64) 1234, nullptr);
    first.setProperty ("ControlStyle", 0, nullptr);
    older.appendChild (first, nullptr);
    // An element with no properties at all: it becomes a control with the style button and that
    // style's default name.
    older.appendChild (juce::ValueTree ("HardwareControl"), nullptr);

    midi.loadFromTree (older);
    ASSERT_EQ (midi.getNumControls(), 3);
    EXPECT_EQ (midi.getName(), "Old Box");
    EXPECT_EQ (midi.getControl (0)->getName(), "Fader");
    EXPECT_EQ (midi.getControl (1)->getName(), "Volume");
    EXPECT_EQ (midi.getControl (1)->getId(), 1234);
    EXPECT_EQ (midi.getControl (2)->getName(), "Button");
    EXPECT_EQ (midi.getControl (2)->getStyle(), QvControl::button);
    EXPECT_EQ (midi.getPresets().getNumPresets(), 0);
    // A loaded control must be known to the manager under its stored id, not just sit in its
    // controller's list.
    EXPECT_EQ (rig.manager().findControlById (1234), midi.getControl (1));
}

TEST_F (ControllerFile, APresetSavedUnderAnExistingNameReplacesItWhateverItsType)
{
    Rig rig;
    auto& chain = rig.addChain();
    auto* plugin = rig.loadStandalone (rig.params());
    ASSERT_NE (plugin, nullptr);
    auto& surface = rig.addController (2);
    auto* map = rig.manager().getActiveMap();
    // Two assignments to two different targets, so each preset below can show that it takes only
    // those of the target it was asked for.
    map->assign (surface.control (0), chain.getControllableId(), 0x3004);
    map->assign (surface.control (1), plugin->getControllableId(), 5);

    NamePrompts names;
    WidgetPrompts::ScopedOverride answers (names);
    // The prompt has no answer set yet, which counts as a cancel: the name is asked for, but no
    // preset is stored.
    surface.saveMapPreset (chain.getControllableId(), map);     // cancelled
    EXPECT_EQ (surface.getPresets().getNumPresets(), 0);

    names.answer = "Mine";
    surface.saveMapPreset (chain.getControllableId(), map);
    surface.saveMapPreset ("Processor999999", map);              // no such target: not asked
    // No map to take assignments from: this call returns without asking for a name, like the one
    // before it.
    surface.saveMapPreset (plugin->getControllableId(), nullptr);
    ASSERT_EQ (surface.getPresets().getNumPresets(), 1);
    EXPECT_EQ (surface.getPresets().getPreset (0)->getTypeId(), "ProcessorChain");

    // The same name for another target: the chain's preset "Mine" gives way to the plugin's, so
    // the count stays at 1 and the type changes.
    surface.saveMapPreset (plugin->getControllableId(), map);
    ASSERT_EQ (surface.getPresets().getNumPresets(), 1);
    auto* preset = surface.getPresets().getPreset (0);
    EXPECT_EQ (preset->getTypeId(), plugin->getControllableTypeId());
    EXPECT_EQ (preset->getControllerId(), surface.getId());

    const auto stored = preset->getPresetTree().getChildWithName ("Assignments");
    // The chain's assignment is on the same map but not in this preset; only the plugin's, with
    // parameter 5, is stored.
    ASSERT_EQ (stored.getNumChildren(), 1);
    EXPECT_EQ ((int) stored.getChild (0)["ParameterId"], 5);
    // Three questions: the cancelled one, the chain's preset and the plugin's. The two calls
    // without a target or a map add none.
    EXPECT_EQ (names.asked.size(), 3);
}

TEST_F (ControllerFile, ABareNameChosenForTheFileGetsTheExtension)
{
    Rig rig;
    auto& midi = addMidi (rig);

    rig.prompts.fileToSave = folder.getChildFile ("faders");
    midi.saveToFileWithDialog();
    EXPECT_TRUE (folder.getChildFile ("faders.ctrl2").existsAsFile());
    // The extension is added before the write, so nothing may appear under the bare name.
    EXPECT_FALSE (folder.getChildFile ("faders").exists());
    EXPECT_TRUE (rig.prompts.warnings.isEmpty());
}

TEST_F (ControllerFile, AFailedSaveLeavesTheOldFileAndIsShown)
{
    Rig rig;
    auto& midi = addMidi (rig);
    // A plain file stands where the path below needs a folder, so the write fails without
    // depending on access rights.
    const auto blocker = folder.getChildFile ("not a folder");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    const auto file = blocker.getChildFile ("box.ctrl2");

    // The direct save reports only through its result. The single warning counted below therefore
    // comes from the save with the dialog.
    EXPECT_TRUE (midi.saveToFile (file).failed());

    rig.prompts.fileToSave = file;
    midi.saveToFileWithDialog();
    EXPECT_EQ (rig.prompts.choosers, juce::StringArray ({ "Save Controller|*.ctrl2|warn" }));
    ASSERT_EQ (rig.prompts.warnings.size(), 1);
    EXPECT_TRUE (rig.prompts.warnings[0].startsWith ("Can't save controller|Could not write"));
    EXPECT_EQ (blocker.loadFileAsString(), "x");
}

TEST_F (ControllerFile, ADamagedFileIsRefusedWithAMessageAndChangesNothing)
{
    Rig rig;
    auto& midi = addMidi (rig);
    auto* control = midi.createControl (QvControl::knob);
    // Gives the control a valid three-byte message, so that the MIDI cases below replace something
    // that would load.
    dynamic_cast<MidiControl*> (control)->setMidiData (juce::MidiMessage::controllerEvent (1, 1, 0));

    juce::ValueTree good ("QVController");
    midi.saveToTree (good);
    // The saved tree is independent of the controller, which goes away so that a count of 0 after
    // each refused file means nothing was added.
    rig.manager().removeController (&midi);

    using Edit = std::function<void (juce::ValueTree&)>;
    // These reach the first control's transform and the control itself. A ValueTree is a handle to
    // shared data, so setting a property on the returned one changes the case's tree.
    auto transformOf = [] (juce::ValueTree& t) { return t.getChildWithName ("Controls").getChild (0).getChildWithName ("ControlTransform"); };
    auto midiOf = [] (juce::ValueTree& t) { return t.getChildWithName ("Controls").getChild (0); };

    struct Case { const char* name; Edit edit; };
    // A tree's type is fixed, so this case builds one with another root and copies the content
    // over. In the MIDI cases, 10 has its top bit clear and cannot start a message, B0 07 lacks
    // its value byte, and F0 01 02 has no closing F7.
    const Case cases[] = {
        { "another root",        [] (juce::ValueTree& t) { auto copy = juce::ValueTree ("Controller"); copy.copyPropertiesAndChildrenFrom (t, nullptr); t = copy; } },
        { "no kind",             [] (juce::ValueTree& t) { t.removeProperty ("ControllerType", nullptr); } },
        { "unknown kind",        [] (juce::ValueTree& t) { t.setProperty ("ControllerType", "Theremin", nullptr); } },
        { "id not a number",     [] (juce::ValueTree& t) { t.setProperty ("uID", "twelve", nullptr); } },
        { "not a number bound",  [&] (juce::ValueTree& t) { transformOf (t).setProperty ("MaxOpValue", std::nan (""), nullptr); } },
        { "infinite bound",      [&] (juce::ValueTree& t) { transformOf (t).setProperty ("MinInpValue", -HUGE_VAL, nullptr); } },
        { "min above max",       [&] (juce::ValueTree& t) { transformOf (t).setProperty ("MinOpValue", 2.0, nullptr); } },
        { "min equal to max",    [&] (juce::ValueTree& t) { transformOf (t).setProperty ("MaxInpValue", 0.0, nullptr); } },
        { "no status byte",      [&] (juce::ValueTree& t) { midiOf (t).setProperty ("MidiData", juce::var (juce::MemoryBlock ("\x10\x20\x30", 3)), nullptr); } },
        { "short controller",    [&] (juce::ValueTree& t) { midiOf (t).setProperty ("MidiData", juce::var (juce::MemoryBlock ("\xB0\x07", 2)), nullptr); } },
        { "open sysex",          [&] (juce::ValueTree& t) { midiOf (t).setProperty ("MidiData", juce::var (juce::MemoryBlock ("\xF0\x01\x02", 3)), nullptr); } },
        { "message as text",     [&] (juce::ValueTree& t) { midiOf (t).setProperty ("MidiData", "B0 07 00", nullptr); } },
        { "port as text",        [] (juce::ValueTree& t) { t.setProperty ("OSCOutPort", "8000x", nullptr); } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A deep copy for each case, so each file has just one thing wrong with it.
        auto tree = good.createCopy();
        c.edit (tree);

        const auto file = folder.getChildFile (juce::String (c.name).replaceCharacter (' ', '-') + ".ctrl2");
        writeTree (file, tree);

        rig.prompts.warnings.clear();
        rig.prompts.fileToOpen = file;
        rig.manager().loadControllerFromFile();

        EXPECT_EQ (rig.manager().getNumControllers(), 0);
        ASSERT_EQ (rig.prompts.warnings.size(), 1);
        EXPECT_TRUE (rig.prompts.warnings[0].startsWith ("Can't load controller|" + file.getFileName() + " is not a controller file: "))
            << rig.prompts.warnings[0];
    }

    // Bytes that are no tree at all.
    juce::MemoryOutputStream whole;
    good.writeToStream (whole);

    // Cuts at nothing, 5 bytes, half and all but the last byte. The last one shows that even a
    // tree short of a single byte is refused and not filled up silently.
    for (size_t cut : { (size_t) 0, (size_t) 5, whole.getDataSize() / 2, whole.getDataSize() - 1 })
    {
        SCOPED_TRACE ((int) cut);
        const auto file = folder.getChildFile ("cut.ctrl2");
        file.replaceWithData (whole.getData(), cut);
        // Starts out as a success, so the failure checked below has to come from the loading.
        auto result = juce::Result::ok();
        EXPECT_EQ (rig.manager().loadControllerFromFile (file, result), nullptr);
        EXPECT_TRUE (result.failed());
    }

    // The good one loads.
    const auto file = folder.getChildFile ("good.ctrl2");
    writeTree (file, good);
    auto result = juce::Result::ok();
    EXPECT_NE (rig.manager().loadControllerFromFile (file, result), nullptr);
    EXPECT_EQ (rig.manager().getNumControllers(), 1);
}

namespace
{
    /** Sets the property on every element of the type anywhere in the tree. */
    void setEverywhere (juce::ValueTree tree, const juce::Identifier& type, const juce::Identifier& key, const juce::var& value)
    {
        if (tree.hasType (type))
            tree.setProperty (key, value, nullptr);

        for (auto child : tree)
            setEverywhere (child, type, key, value);
    }

    bool boundsAreSound (const ControlTransform& t)
    {
        // The finite check is needed for NaN: both range comparisons are false for it, so it would
        // otherwise pass as lying within 0 to 1.
        for (auto v : { t.getMinInput(), t.getMaxInput(), t.getMinOutput(), t.getMaxOutput() })
            if (! std::isfinite (v) || v < 0.0f || v > 1.0f)
                return false;

        return true;
    }
}

TEST_F (ControllerFile, TransformBoundsOutOfRangeAreClampedAndSurviveASaveAndReload)
{
    Rig rig;
    auto& chain = rig.addChain();
    addMidi (rig).createControl (QvControl::knob);
    auto& second = addMidi (rig);
    auto* knob = second.createControl (QvControl::knob);
    rig.manager().getActiveMap()->assign (*knob, chain.getControllableId(), 0x3004);

    // This goes through the whole project tree, not a controller file. A controller file with such
    // bounds is refused with a message, while a project keeps its controllers and has the bounds
    // corrected.
    juce::ValueTree stored ("Project");
    rig.manager().saveToTree (stored);

    // What a damaged or hand-made project may hold: bounds beyond a float, below zero,
    // and a map assignment whose transform is not a number at all.
    setEverywhere (stored, IDs::ControlTransform, "MaxOpValue", 1.0e300);
    setEverywhere (stored, IDs::ControlTransform, "MinOpValue", -1.0e300);
    setEverywhere (stored, IDs::ControlTransform, "MaxInpValue", 2.0);
    // The assignments keep their limits in elements of another type than the controls do, so both
    // types are damaged separately.
    setEverywhere (stored, IDs::Transform, "MaxOpValue", std::numeric_limits<double>::quiet_NaN());
    setEverywhere (stored, IDs::Transform, "MinInpValue", std::numeric_limits<double>::infinity());

    // The first round loads the damaged tree. The next two load what the round before saved, so a
    // bound that was repaired in memory but stored badly would show up.
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        rig.manager().loadFromTree (stored);
        ASSERT_EQ (rig.manager().getNumControllers(), 2);

        for (int i = 0; i < 2; ++i)
        {
            auto* controller = rig.manager().getController (i);
            ASSERT_EQ (controller->getNumControls(), 1);
            EXPECT_TRUE (boundsAreSound (controller->getControl (0)->getTransform()));
            // The maximum of 1.0e300 comes down to 1 and the minimum of -1.0e300 comes up to 0.
            EXPECT_EQ (controller->getControl (0)->getTransform().getMaxOutput(), 1.0f);
            EXPECT_EQ (controller->getControl (0)->getTransform().getMinOutput(), 0.0f);
        }

        auto* map = rig.manager().getActiveMap();

        // No map may be active after the loading, so the first one is taken instead.
        if (map == nullptr)
            map = rig.manager().getMap (0);

        ASSERT_NE (map, nullptr);
        ASSERT_EQ (map->getNumAssignments(), 1);
        EXPECT_TRUE (boundsAreSound (map->getAssignment (0)->getTransform()));

        // A new tree for each save, so nothing of the damaged one can be carried into the next
        // round.
        stored = juce::ValueTree ("Project");
        rig.manager().saveToTree (stored);
    }
}

namespace
{
    /** Every (element, property) below the tree, as paths of child indices. */
    void collectProperties (const juce::ValueTree& tree, juce::Array<int> path,
                            std::vector<std::pair<juce::Array<int>, juce::Identifier>>& result)
    {
        for (int i = 0; i < tree.getNumProperties(); ++i)
            result.push_back ({ path, tree.getPropertyName (i) });

        for (int i = 0; i < tree.getNumChildren(); ++i)
        {
            auto childPath = path;
            childPath.add (i);
            collectProperties (tree.getChild (i), childPath, result);
        }
    }

    // Follows a recorded path from the given tree; an empty path gives the tree itself. The
    // assignment only moves the local handle and changes nothing in the tree.
    juce::ValueTree at (juce::ValueTree tree, const juce::Array<int>& path)
    {
        for (auto i : path)
            tree = tree.getChild (i);

        return tree;
    }
}

TEST_F (ControllerFile, EveryControllerThatLoadsIsSavedBackLoadable)
{
    Rig rig;
    auto& chain = rig.addChain();
    // This controller is never damaged, so at least one must load whatever happens to the second.
    auto& first = addMidi (rig);
    first.createControl (QvControl::knob);
    auto& second = addMidi (rig);
    auto* fader = second.createControl (QvControl::fader);
    fader->getTransform().setMinOutput (0.25f);
    rig.manager().getActiveMap()->assign (*fader, chain.getControllableId(), 0x3004);

    juce::ValueTree original ("Project");
    rig.manager().saveToTree (original);
    const auto controllers = original.getChildWithName (IDs::HardwareControllers);
    ASSERT_EQ (controllers.getNumChildren(), 2);

    std::vector<std::pair<juce::Array<int>, juce::Identifier>> properties;
    collectProperties (controllers.getChild (1), {}, properties);
    // Guards against a loop that passes because it had next to nothing to try.
    ASSERT_GT (properties.size(), 10u);

    // Not-a-number and infinite values, numbers far beyond a float, a whole number too large for
    // 32 bits (1 << 40 is 1099511627776), a negative one, a fraction and a text. Each property
    // gets each of them in turn.
    const juce::var hostile[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                  1.0e300, -1.0e300, (juce::int64) 1 << 40, -1, 2.5, juce::String ("x") };

    for (auto& [path, name] : properties)
    {
        for (auto& value : hostile)
        {
            SCOPED_TRACE (name.toString() + " = " + value.toString());
            // Copied anew for each value; changing the original would let the damage of earlier
            // passes pile up.
            auto stored = original.createCopy();
            at (stored.getChildWithName (IDs::HardwareControllers).getChild (1), path).setProperty (name, value, nullptr);

            rig.manager().loadFromTree (stored);
            // Either 1 or 2: a damaged value may cost the second controller its place. What counts
            // is that whatever was accepted here is written in a form that loads again, so the
            // number must be the same after the save.
            const auto loaded = rig.manager().getNumControllers();
            EXPECT_GE (loaded, 1);

            juce::ValueTree saved ("Project");
            rig.manager().saveToTree (saved);
            rig.manager().loadFromTree (saved);
            EXPECT_EQ (rig.manager().getNumControllers(), loaded);
        }
    }
}

#endif
