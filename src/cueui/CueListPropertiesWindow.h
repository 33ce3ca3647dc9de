#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "cues/CueList.h"

#include <memory>

class DataModule;

/** The settings of one cue list (name, number, MIDI trigger input, MIDI only when armed)
    and the MIDI Show Control settings all lists share. The status bar shows it in a
    call-out box, which owns it. Every control writes through at once; the model is read
    once, when it is built. Once its list is gone the controls do nothing.

    Message thread only.
*/
class CueListPropertiesWindow  : public juce::Component,
                                 public juce::TextEditor::Listener,
                                 public juce::Slider::Listener,
                                 public juce::Button::Listener
{
public:
    static constexpr int notConnectedItem = -1;

    CueListPropertiesWindow (CueList* list, DataModule* dataModule);
    ~CueListPropertiesWindow() override;

    /** "Not Connected", then every enabled MIDI input by its id. */
    juce::PopupMenu createDeviceMenu() const;
    /** Stores a device menu choice (0: none chosen) and shows the device's name. */
    void applyDeviceChoice (int menuResult);

    juce::String getDeviceNameText() const          { return deviceName->getText(); }

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;

private:
    void refreshDeviceName();

    juce::WeakReference<CueList> list;
    DataModule* dataModule;

    std::unique_ptr<juce::TextEditor> nameEditor;
    std::unique_ptr<juce::Label> nameLabel;
    std::unique_ptr<juce::Label> deviceHeading;
    std::unique_ptr<juce::Label> deviceName;
    std::unique_ptr<juce::Label> deviceNote;
    std::unique_ptr<juce::Slider> mscIdSlider;
    std::unique_ptr<juce::Label> mscIdLabel;
    std::unique_ptr<juce::ToggleButton> mscEnableButton;
    std::unique_ptr<juce::Label> mscHeading;
    std::unique_ptr<juce::Label> numberLabel;
    std::unique_ptr<juce::ToggleButton> armedOnlyToggle;
    std::unique_ptr<juce::TextEditor> numberEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CueListPropertiesWindow)
};
