#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/OkCancelButtons.h"

class DataModule;
class OSCcontroller;

/** The settings of an OSC controller: name, the host it sends to, its input and output
    ports, the local address it listens on and the senders it accepts. It serves as the
    "New OSC Controller" dialog (no controller attached: the controller manager reads
    the values afterwards) and as the settings of an existing controller (OK applies
    the values; only a side whose values changed reconnects; "Reconnect" reconnects
    with the stored values). OK refuses ports outside 1 to 65535 and addresses that are
    not IPv4, saying why, and keeps the panel open. Message thread; the attached
    controller must outlive the panel.
*/
class OSCcontrollerSettings  : public juce::Component,
                               private juce::Button::Listener
{
public:
    OSCcontrollerSettings (DataModule* dataModule, bool showSaveButton);
    ~OSCcontrollerSettings() override;

    void setValues (const juce::String& name, const juce::String& host, int inPort, int outPort,
                    OSCcontroller* controller);

    juce::String getName() const;
    juce::String getHostIp() const;
    /** The port fields as whole numbers; anything else reads as 0. */
    int getInPort() const;
    int getOutPort() const;
    juce::String getListenAddress() const;
    /** False when the field holds anything but IPv4 addresses. */
    bool getAllowedSenders (juce::StringArray& result) const;

    /** The status texts of both sides of the attached controller. */
    void updateStatus();

    /** Checks the fields; on success applies them to the attached controller (if any)
        and returns true, else shows why and returns false. What OK does before it
        closes the panel. */
    bool confirm();

    /** Name, host, listen address and senders, then each port that differs (which
        connects its side). The fields must have passed the checks. */
    void applyTo (OSCcontroller& controller) const;

    /** The reason the last OK was refused; empty when it was not. */
    juce::String getError() const               { return errorLabel.getText(); }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void buttonClicked (juce::Button*) override;
    void showError (const juce::String& text);

    OSCcontroller* controller = nullptr;
    DataModule* dataModule;

    juce::TextEditor controllerName, ipEdit, inputPortEdit, outputPortEdit, listenEdit, allowEdit;
    juce::Label nameLabel, ipLabel, inputPortLabel, outputPortLabel, listenLabel, allowLabel;
    juce::Label labelInput, labelOutput, errorLabel;
    juce::TextButton connectButton, saveButton;
    OkCancelButtons okButtons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OSCcontrollerSettings)
};
