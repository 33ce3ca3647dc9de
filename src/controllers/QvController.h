#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "controllers/ControllerMapPresetList.h"
#include "controllers/QvControl.h"

#include <memory>
#include <vector>

class ControllerManager;
class ControllerMap;
class DataModule;
class QvControllable;

/** The common base of the hardware controllers (MIDI, OSC): a named set of controls
    with a library of map presets. The controller manager owns every controller and
    saves it in the project; one controller can also be written to a ".ctrl2" file of
    its own, in the framework's binary value-tree format with the root "QVController",
    and read back, so that a layout with its presets is reused across projects.

    A kind names itself (getTypeName() is what stored trees use to create it again),
    makes its controls, sends feedback values to its hardware, and adds its own keys to
    the tree after the base's.

    Message thread, except sendControlValue(), which feedback may call on the thread
    that reported a parameter change. A kind's destructor calls deleteControls() first,
    so that no feedback reaches a half-destroyed controller.
*/
class QvController  : public juce::ChangeBroadcaster
{
public:
    explicit QvController (ControllerManager& manager);
    ~QvController() override;

    virtual juce::String getTypeName() const = 0;
    virtual juce::String getShortTypeName() const = 0;

    /** Makes a control of the kind with the style, names it after the style ("Knob",
        "Fader", "Button", else "Control") and appends it. */
    virtual QvControl* createControl (int style) = 0;

    /** The editors of the controllers window; none until a kind offers them. */
    virtual std::unique_ptr<juce::Component> createInputEditor()         { return {}; }
    virtual std::unique_ptr<juce::Component> createSettingsComponent()   { return {}; }

    /** Sends the control's feedback value to the hardware. Any thread. */
    virtual void sendControlValue (QvControl& control, float value) = 0;

    /** "ControllerName", "ControllerType", "uID", the "Controls" and the "MapPresets". */
    virtual void saveToTree (juce::ValueTree& element);
    /** Appends the stored controls (in the older layout every child is one) and reads
        the presets; the name and id fall back to the current ones. */
    virtual void loadFromTree (const juce::ValueTree& element);

    /** Writes the ".ctrl2" file through a temporary file beside it, so that a failure
        leaves the old file as it was. */
    virtual juce::Result saveToFile (const juce::File& file);

    /** Reads a ".ctrl2" file and checks it before anything is made from it: the root
        "QVController", the shape of the controller tree, every control's MIDI message,
        finite transform bounds with each minimum below its maximum, and ports within
        1 to 65535. */
    static juce::Result readFile (const juce::File& file, juce::ValueTree& tree);
    /** The checks of readFile() on a tree already read. */
    static juce::Result checkControllerTree (const juce::ValueTree& tree);
    /** The same without the root's type: a controller element of a project. */
    static juce::Result checkControllerContent (const juce::ValueTree& element);

    void addControl (std::unique_ptr<QvControl> control);
    void removeControl (QvControl* control);
    void setName (const juce::String& newName);

    const juce::String& getName() const noexcept        { return name; }
    int getId() const noexcept                          { return id; }
    int getNumControls() const noexcept                 { return (int) controls.size(); }
    QvControl* getControl (int index) const;
    QvControl* findControlById (int controlId) const;

    /** Removes this controller from the manager, which deletes it. */
    void deleteController();

    QvControllable* findControllable (const juce::String& controllableId) const;
    ControllerMap* getActiveMap() const;
    ControllerManager* getManager() const noexcept      { return &manager; }
    DataModule* getDataModule() const noexcept;
    ControllerMapPresetList& getPresets() noexcept      { return *presets; }

    /** Asks for a preset name and files the map's assignments of the target under it,
        replacing a preset of that name of any type. */
    void saveMapPreset (const juce::String& controllableId, ControllerMap* map);

    /** Asks for a file ("Save Controller", "*.ctrl2") and saves there; a failure is
        shown. */
    void saveToFileWithDialog();

    static constexpr const char* fileExtension = ".ctrl2";

protected:
    /** Applies the style and its name to a new control and appends it. */
    QvControl* addNewControl (std::unique_ptr<QvControl> control, int style);

    /** Deletes the controls, last first. */
    void deleteControls();

private:
    juce::String name;
    std::vector<std::unique_ptr<QvControl>> controls;
    ControllerManager& manager;
    int id;
    std::unique_ptr<ControllerMapPresetList> presets;

    JUCE_DECLARE_WEAK_REFERENCEABLE (QvController)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QvController)
};
