/*
 * Owns the controls and map presets of one hardware controller and moves them to and from trees
 * and files. Saving builds a tree, serialises it in memory and writes it out in one go. readFile()
 * goes the other way in stages, from raw bytes over a walk of the stream to a parsed and checked
 * tree, which loadFromTree() can then take in. The dialogs answer later, so their callbacks hold
 * weak references and test them first. Questions about controllables and the active map are passed
 * on to the manager.
 */
#include "controllers/QvController.h"

#include "controllers/ControlTransform.h"
#include "controllers/ControllerManager.h"
#include "controllers/OSCcontroller.h"
#include "engine/Identifiers.h"
#include "engine/InputChecks.h"
#include "engine/MidiPortLayer.h"
#include "engine/SafeFileWrite.h"
#include "engine/TreeStreamCheck.h"
#include "engine/UserPrompts.h"
#include "ui/showNameDialog.h"

#include <cmath>

QvController::QvController (ControllerManager& m)
    : manager (m),
      id (QvControl::drawNewId()),
      presets (std::make_unique<ControllerMapPresetList> (*this))
{
}

QvController::~QvController()
{
    // Cleared first, so that a dialog callback or other weak holder sees null before the presets
    // and controls start to go.
    masterReference.clear();
    presets.reset();
    deleteControls();
}

void QvController::deleteControls()
{
    while (! controls.empty())
    {
        // Each control leaves the list before it is stopped and destroyed, so a lookup made
        // meanwhile cannot return one that is half gone. stopFeedback() has to run while the
        // derived control is still whole.
        auto last = std::move (controls.back());
        controls.pop_back();
        last->stopFeedback();
        last.reset();
    }
}

DataModule* QvController::getDataModule() const noexcept
{
    return manager.getDataModule();
}

QvControl* QvController::addNewControl (std::unique_ptr<QvControl> control, int style)
{
    // The plain pointer is taken before ownership moves into the list and stays valid until the
    // control is removed. The control must not be null here, since it is used before addControl()
    // is reached.
    auto* c = control.get();
    c->setStyle (style);
    c->setName (style == QvControl::knob ? "Knob"
              : style == QvControl::fader ? "Fader"
              : style == QvControl::button ? "Button" : "Control");
    addControl (std::move (control));
    return c;
}

void QvController::addControl (std::unique_ptr<QvControl> control)
{
    if (control == nullptr)
        return;

    controls.push_back (std::move (control));
    sendChangeMessage();
}

void QvController::removeControl (QvControl* control)
{
    if (control == nullptr)
        return;

    for (auto it = controls.begin(); it != controls.end(); ++it)
    {
        if (it->get() == control)
        {
            // Detaches the change listeners first, so none of them is told about a control on its
            // way out.
            control->removeAllChangeListeners();
            // Ownership is moved out before the erase; otherwise the erase would destroy the
            // control before stopFeedback() could run on it.
            auto removed = std::move (*it);
            controls.erase (it);
            removed->stopFeedback();
            removed.reset();
            sendChangeMessage();
            // The erase has invalidated the iterator, so the loop must not continue.
            return;
        }
    }
}

void QvController::setName (const juce::String& newName)
{
    name = newName;
    sendChangeMessage();
}

QvControl* QvController::getControl (int index) const
{
    // An index that is negative or past the end gives null, so callers can pass an unchecked one.
    return juce::isPositiveAndBelow (index, (int) controls.size()) ? controls[(size_t) index].get() : nullptr;
}

QvControl* QvController::findControlById (int controlId) const
{
    // Should two controls share an id, the one earlier in the list is found.
    for (auto& c : controls)
        if (c->getId() == controlId)
            return c.get();

    return nullptr;
}

void QvController::deleteController()
{
    manager.removeController (this);
}

QvControllable* QvController::findControllable (const juce::String& controllableId) const
{
    return manager.findControllable (controllableId);
}

ControllerMap* QvController::getActiveMap() const
{
    return manager.getActiveMap();
}

//==============================================================================
void QvController::saveToTree (juce::ValueTree& element)
{
    element.setProperty (IDs::ControllerName, name, nullptr);
    element.setProperty (IDs::ControllerType, getTypeName(), nullptr);
    element.setProperty (IDs::uID, (juce::int64) id, nullptr);

    // Controls and presets each get a child element of their own. The presence of the controls
    // element, even an empty one, is what loadFromTree() uses to recognise this layout.
    juce::ValueTree controlsElement (IDs::Controls);

    for (auto& c : controls)
    {
        juce::ValueTree child (IDs::HardwareControl);
        c->saveToTree (child);
        controlsElement.appendChild (child, nullptr);
    }

    element.appendChild (controlsElement, nullptr);

    juce::ValueTree presetsElement (IDs::MapPresets);
    presets->saveToTree (presetsElement);
    element.appendChild (presetsElement, nullptr);
}

// Keys that are missing keep the current name and id. The control list is not cleared here, so the
// loaded controls come on top of those already present.
void QvController::loadFromTree (const juce::ValueTree& element)
{
    if (! element.isValid())
        return;

    name = element.getProperty (IDs::ControllerName, name).toString();
    id = (int) InputChecks::readInt64 (element.getProperty (IDs::uID), (juce::int64) id);

    auto controlsElement = element.getChildWithName (IDs::Controls);
    // In the older layout the controls are direct children of the controller element, and no
    // presets are read from it. checkControllerContent() makes the same distinction, so the two
    // must change together.
    const bool olderLayout = ! controlsElement.isValid();

    for (const auto& child : olderLayout ? element : controlsElement)
        if (auto* control = createControl (QvControl::button))
            control->loadFromTree (child);

    if (! olderLayout)
    {
        auto presetsElement = element.getChildWithName (IDs::MapPresets);

        if (presetsElement.isValid())
            presets->loadFromTree (presetsElement);
    }

    sendChangeMessage();
}

//==============================================================================
juce::Result QvController::saveToFile (const juce::File& file)
{
    juce::ValueTree tree (IDs::QVController);
    saveToTree (tree);

    juce::MemoryOutputStream data;
    tree.writeToStream (data);

    // Written beside the target and moved over it, so the old file survives a failure.
    return SafeFileWrite::write (file, [&data] (juce::OutputStream& out)
    {
        return out.write (data.getData(), data.getDataSize());
    }, 16384);
}

namespace
{
    using InputChecks::isMissingOrWithin;

    // Ids are accepted from the lowest int up to the highest unsigned 32-bit value, so both signed
    // and unsigned spellings load: -1 and 4294967295 become the same int. Styles, ports, parameter
    // ids and device ids have to fit a plain int.
    constexpr juce::int64 intMin = std::numeric_limits<int>::min();
    constexpr juce::int64 intMax = std::numeric_limits<int>::max();
    constexpr juce::int64 uint32Max = std::numeric_limits<juce::uint32>::max();

    // An absent property reads as a void var, which is how the checks tell missing from wrong.
    bool isTextOrMissing (const juce::var& v)      { return v.isVoid() || v.isString(); }

    /** A missing bound takes the record's default. */
    bool readBound (const juce::ValueTree& t, const juce::Identifier& key, double fallback, double& result)
    {
        const auto& v = t.getProperty (key);

        if (v.isVoid())
        {
            result = fallback;
            return true;
        }

        // A bool is refused explicitly because a var would otherwise convert it to 0 or 1.
        if (! InputChecks::isMissingOrFinite (v) || v.isBool())
            return false;

        // This reading serves only the finite test; the value handed back is read again below.
        result = v.isString() ? v.toString().getDoubleValue() : (double) v;

        if (! std::isfinite (result))
            return false;

        // compared as the transform will hold them: clamped to 0 to 1, as floats
        result = ControlTransform::readBound (v, (float) fallback);
        return true;
    }

    // Returns an empty string when all is well, otherwise a phrase that completes "it holds ...".
    // A missing transform passes. checkControl() and checkPresets() report in the same way.
    juce::String checkTransform (const juce::ValueTree& t)
    {
        if (! t.isValid())
            return {};

        double maxOut, minOut, maxIn, minIn;

        if (! readBound (t, "MaxOpValue", 1.0, maxOut) || ! readBound (t, "MinOpValue", 0.0, minOut)
             || ! readBound (t, "MaxInpValue", 1.0, maxIn) || ! readBound (t, "MinInpValue", 0.0, minIn))
            return "a control range that is not a number";

        // Equal bounds are refused too. Because the bounds are compared after clamping, a minimum
        // of 1.5 with a maximum of 2 fails, as both have become 1. A missing bound takes part with
        // its default, so a lone minimum of 1 fails against the default maximum of 1.
        if (! (minOut < maxOut) || ! (minIn < maxIn))
            return "a control range whose minimum is not below its maximum";

        return {};
    }

    bool isWellFormedMidi (const juce::MemoryBlock& block)
    {
        // Shorter than two bytes reads as the empty default message.
        return block.getSize() < 2
            || MidiPortLayer::isWellFormed (static_cast<const juce::uint8*> (block.getData()), (int) block.getSize());
    }

    // Looks at the MIDI and the OSC properties of each control whatever the controller's kind, as
    // the one a control does not use is simply missing.
    juce::String checkControl (const juce::ValueTree& c)
    {
        if (! isTextOrMissing (c.getProperty (IDs::Name)))
            return "a control without a proper name";

        if (! isMissingOrWithin (c.getProperty (IDs::id), intMin, uint32Max)
             || ! isMissingOrWithin (c.getProperty (IDs::ControlStyle), intMin, intMax))
            return "a control with a broken id or style";

        const auto& midi = c.getProperty (IDs::MidiData);

        // The order matters: getBinaryData() may be dereferenced only once isBinaryData() has
        // held.
        if (! midi.isVoid() && (! midi.isBinaryData() || ! isWellFormedMidi (*midi.getBinaryData())))
            return "a control with a damaged MIDI message";

        if (! isTextOrMissing (c.getProperty ("OSCAddressPatern")))
            return "a control with a damaged OSC address";

        return checkTransform (c.getChildWithName (IDs::ControlTransform));
    }

    juce::String checkPresets (const juce::ValueTree& presetsElement)
    {
        for (const auto& preset : presetsElement.getChildWithName (IDs::Presets))
        {
            if (! isTextOrMissing (preset.getProperty (IDs::Name)) || ! isTextOrMissing (preset.getProperty (IDs::TypeId))
                 || ! isMissingOrWithin (preset.getProperty (IDs::ControllerId), intMin, uint32Max))
                return "a damaged map preset";

            // A missing level gives an invalid tree, which has no children, so a preset without
            // assignments passes.
            for (const auto& a : preset.getChildWithName (IDs::ControllerMapPreset).getChildWithName (IDs::Assignments))
            {
                if (! isMissingOrWithin (a.getProperty (IDs::ControllerId), intMin, uint32Max)
                     || ! isMissingOrWithin (a.getProperty (IDs::ParameterId), intMin, intMax)
                     || ! isTextOrMissing (a.getProperty (IDs::ControllableId)))
                    return "a damaged map preset";

                auto why = checkTransform (a.getChildWithName (IDs::Transform));

                if (why.isNotEmpty())
                    return why;
            }
        }

        return {};
    }
}

juce::Result QvController::checkControllerTree (const juce::ValueTree& tree)
{
    if (! tree.isValid() || ! tree.hasType (IDs::QVController))
        return juce::Result::fail ("it holds no controller");

    // Beyond the element's type, which is tested above, everything else is left to
    // checkControllerContent(), which can therefore also serve a controller element stored under
    // another type name.
    return checkControllerContent (tree);
}

juce::Result QvController::checkControllerContent (const juce::ValueTree& tree)
{
    const auto fail = [] (const juce::String& why) { return juce::Result::fail (why); };

    // The kind is the one property here that must be present; the others may be missing but not
    // malformed.
    if (! tree.getProperty (IDs::ControllerType).isString() || ! isTextOrMissing (tree.getProperty (IDs::ControllerName)))
        return fail ("it names no kind of controller");

    if (! isMissingOrWithin (tree.getProperty (IDs::uID), intMin, uint32Max))
        return fail ("its id is damaged");

    // A port outside 1 to 65535 does not spoil the controller, which loads unconnected;
    // only a value that is no whole number at all marks the element as damaged.
    for (auto* port : { &IDs::OSCInPort, &IDs::OSCOutPort })
        if (! isMissingOrWithin (tree.getProperty (*port), intMin, intMax))
            return fail ("a port that is no whole number");

    if (! isTextOrMissing (tree.getProperty (IDs::OSChostIp)))
        return fail ("a damaged OSC host");

    const auto& listen = tree.getProperty (IDs::OSCListenAddress);

    // A missing address passes; one that is present has to be text in IPv4 form.
    if (! listen.isVoid() && ! (listen.isString() && OSCcontroller::isIPv4Address (listen.toString())))
        return fail ("an OSC listen address that is not an IPv4 address");

    const auto& allowed = tree.getProperty (IDs::OSCAllowedSenders);
    // The list is parsed only for the verdict, and the addresses themselves are thrown away.
    juce::StringArray ignored;

    if (! allowed.isVoid() && ! (allowed.isString() && OSCcontroller::parseAddressList (allowed.toString(), ignored)))
        return fail ("an OSC sender list that holds something other than IPv4 addresses");

    for (auto* key : { &IDs::MidiInputId, &IDs::MidiOutputId })
        if (! isMissingOrWithin (tree.getProperty (*key), intMin, intMax))
            return fail ("a damaged MIDI device id");

    auto controlsElement = tree.getChildWithName (IDs::Controls);

    // Walks the same children that loadFromTree() would turn into controls.
    for (const auto& control : controlsElement.isValid() ? controlsElement : tree)
    {
        auto why = checkControl (control);

        if (why.isNotEmpty())
            return fail ("it holds " + why);
    }

    // Presets are read only in the newer layout, so only there can a damaged one spoil the load.
    if (controlsElement.isValid())
    {
        auto why = checkPresets (tree.getChildWithName (IDs::MapPresets));

        if (why.isNotEmpty())
            return fail ("it holds " + why);
    }

    return juce::Result::ok();
}

// The stages must keep their order, as each relies on the one before it: bounded read, stream
// walk, parsing, then the check of the contents. Whichever stage fails, the caller gets a message
// and its tree is left untouched.
juce::Result QvController::readFile (const juce::File& file, juce::ValueTree& tree)
{
    const auto fail = [&file] (const juce::String& why)
    {
        return juce::Result::fail (file.getFileName() + " is not a controller file: " + why);
    };

    juce::MemoryBlock data;

    // Has its own wording, because a file that could not be read says nothing about whether it is
    // a controller file.
    if (InputChecks::readRegularFile (file, data, InputChecks::maxDocumentBytes).failed())
        return juce::Result::fail ("Could not read " + file.getFullPathName());

    if (data.isEmpty())
        return fail ("it is empty");

    // The framework's reader trusts every count and recurses once a level: the whole
    // stream is walked first.
    if (! TreeStreamCheck::isWholeTreeStream (data.getData(), data.getSize()))
        return fail ("it is damaged or cut short");

    // Passing false makes the stream refer to the block without copying it, so the block has to
    // outlive the stream.
    juce::MemoryInputStream stream (data, false);
    auto read = juce::ValueTree::readFromStream (stream);

    // Bytes left over after the tree mean the file is more than a controller, and it is refused.
    if (stream.getPosition() != (juce::int64) data.getSize())
        return fail ("it does not end where the controller ends");

    auto checked = checkControllerTree (read);

    if (checked.failed())
        return fail (checked.getErrorMessage());

    // Assigned only after every stage has passed.
    tree = read;
    return juce::Result::ok();
}

//==============================================================================
void QvController::saveMapPreset (const juce::String& controllableId, ControllerMap* map)
{
    // Without a map or a known target there is nothing to store, so no name is asked for.
    if (map == nullptr)
        return;

    auto* target = manager.findControllable (controllableId);

    if (target == nullptr)
        return;

    // The box shows without waiting: the controller, the map or the target may be gone
    // by the answer; the target is found again by its id.
    showNameDialogAsync (TRANS ("New Preset Name"), TRANS ("Preset Name"), "New Preset",
                         [self = juce::WeakReference<QvController> (this), controllableId,
                          targetMap = juce::WeakReference<ControllerMap> (map)] (const juce::String& presetName)
                         {
                             auto* controller = self.get();
                             auto* m = targetMap.get();

                             // Both are tested before use, because either may have been deleted
                             // while the box was open.
                             if (controller == nullptr || m == nullptr)
                                 return;

                             auto* found = controller->manager.findControllable (controllableId);

                             if (found == nullptr)
                                 return;

                             // Presets are matched by name and target type together. Saving "Mix"
                             // again for the same type refills the existing preset, while "Mix"
                             // for another type gets a preset of its own.
                             auto* preset = controller->presets->getPreset (controller->presets->indexOfName (presetName, found->getControllableTypeId()));

                             if (preset == nullptr)
                                 preset = controller->presets->addNewPreset();

                             preset->setName (presetName);
                             createMapPresetFromMap (*preset, *controller, *m, *found);
                         });
}

void QvController::saveToFileWithDialog()
{
    // The chooser shows without waiting: the controller may be gone by the answer.
    manager.getUserPrompts().chooseFileToSaveAsync (TRANS ("Save Controller"),
                                                    juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                                                    "*.ctrl2", true,
                                                    [self = juce::WeakReference<QvController> (this)] (const juce::File& chosen)
    {
        // The weak reference is tested before anything else because the rest of the callback works
        // through it. An empty File leaves nothing to write to.
        if (self == nullptr || chosen == juce::File())
            return;

        // a name typed without extension would not show up in the "*.ctrl2" chooser
        const auto file = chosen.getFileExtension().isEmpty() ? chosen.withFileExtension (fileExtension) : chosen;
        auto result = self->saveToFile (file);

        // The save runs after this function has long returned, so a failure cannot go back to the
        // caller and is shown to the user instead.
        if (result.failed())
            self->manager.getUserPrompts().showWarning (TRANS ("Can't save controller"), result.getErrorMessage());
    });
}
