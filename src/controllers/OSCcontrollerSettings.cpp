/*
 * Collects the connection settings of an OSC controller in text fields, checks them and hands them
 * over. setValues() fills the fields and may attach a controller; the getters parse the fields
 * afresh on each call, so a caller can also read the result with no controller attached. OK runs
 * through buttonClicked() to confirm(), which checks the fields, calls applyTo() when a controller
 * is attached and lets the dialog close only on success. The status labels are a snapshot that
 * updateStatus() takes from the attached controller.
 */
#include "controllers/OSCcontrollerSettings.h"

#include "controllers/OSCcontroller.h"
#include "ui/OptionsDialog.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/ThemeColours.h"

namespace
{
    const juce::Colour connectedColour { 0xff99eb3f };
    const juce::Colour errorColour { 0xffff8a7a };

    // Returns 0, which is no valid port, for anything but one to five digits, so "", "-1" and
    // "80a" all give 0 while " 8000 " gives 8000. The length limit keeps the number well inside an
    // int. The upper end is not tested here: "70000" comes back as 70000 and is left to
    // isValidPort() in confirm().
    int readPort (const juce::String& text)
    {
        const auto t = text.trim();

        if (t.isEmpty() || t.length() > 5 || ! t.containsOnly ("0123456789"))
            return 0;

        return t.getIntValue();
    }
}

OSCcontrollerSettings::OSCcontrollerSettings (DataModule* dm, bool showSaveButton)
    : dataModule (dm)
{
    juce::ignoreUnused (dataModule);
    setName ("OSCcontrollerSettings");

    auto setUpLabel = [this] (juce::Label& label, const char* name, const juce::String& text)
    {
        OptionsDialog::styleCaption (label, name, text);
        addAndMakeVisible (label);
    };

    auto setUpEditor = [this] (juce::TextEditor& editor, const char* name, const juce::String& text)
    {
        editor.setName (name);
        editor.setMultiLine (false);
        editor.setText (text, false);
        addAndMakeVisible (editor);
    };

    setUpLabel (nameLabel, "nameLabel", TRANS ("Controller Name:"));
    setUpEditor (controllerName, "controllerName", "New OSC Controller");
    setUpLabel (ipLabel, "ipLabel", TRANS ("IP-Address of controller:"));
    setUpEditor (ipEdit, "ipEdit", {});
    setUpLabel (inputPortLabel, "inputPortLabel", TRANS ("Input Port:"));
    setUpEditor (inputPortEdit, "inputPortEdit", "8000");
    setUpLabel (outputPortLabel, "outputPortLabel", TRANS ("Output Port:"));
    setUpEditor (outputPortEdit, "outputPortEdit", "8001");

    setUpLabel (listenLabel, "listenLabel", TRANS ("Listen on:"));
    setUpEditor (listenEdit, "listenEdit", OSCcontroller::defaultListenAddress);
    listenEdit.setTooltip (TRANS ("The address of this computer to listen on: 127.0.0.1 hears only programs on this "
                                  "computer, 0.0.0.0 every network it is on"));
    setUpLabel (allowLabel, "allowLabel", TRANS ("Accept only from:"));
    setUpEditor (allowEdit, "allowEdit", {});
    allowEdit.setTooltip (TRANS ("The sender addresses that are heard, separated by commas; "
                                 "empty hears every sender that reaches the port"));

    connectButton.setName ("connectButton");
    connectButton.setButtonText (TRANS ("Reconnect"));
    connectButton.setTooltip (TRANS ("Connect to the controller, and start listening"));
    connectButton.addListener (this);
    addAndMakeVisible (connectButton);

    setUpLabel (labelInput, "labelInput", "Corvane > Controller: Not Connected");
    setUpLabel (labelOutput, "labelOutput", "Controller > Corvane: Not Connected");
    // setUpLabel() has just made both status labels visible. They are hidden again because
    // updateStatus() returns early without a controller, so a dialog for a new controller shows no
    // status.
    labelInput.setVisible (false);
    labelOutput.setVisible (false);

    setUpLabel (errorLabel, "errorLabel", {});
    errorLabel.setFont (OrvelleLookAndFeel::makeFont (13.0f));
    errorLabel.setJustificationType (juce::Justification::topLeft);
    errorLabel.setColour (juce::Label::textColourId, errorColour);
    // A scale of 1 stops the label from squeezing a long message horizontally to make it fit.
    errorLabel.setMinimumHorizontalScale (1.0f);

    saveButton.setName ("saveButton");
    saveButton.setButtonText (TRANS ("Save To File"));
    saveButton.setTooltip (TRANS ("Save the hardware setup to a file so you can use it again in other projects"));
    saveButton.addListener (this);
    addChildComponent (saveButton);
    // addChildComponent() leaves visibility alone, so the constructor's flag alone decides whether
    // the button shows.
    saveButton.setVisible (showSaveButton);

    okButtons.setName ("okButtons");
    // OK is checked here first; Cancel keeps the pair's own handling.
    okButtons.getOkButton().removeListener (&okButtons);
    okButtons.getOkButton().addListener (this);
    addAndMakeVisible (okButtons);

    setSize (400, 340);
    updateStatus();
}

OSCcontrollerSettings::~OSCcontrollerSettings()
{
    okButtons.getOkButton().removeListener (this);
    connectButton.removeListener (this);
    saveButton.removeListener (this);
}

// Fills the fields without notifying text listeners and keeps a plain, non-owning pointer to the
// controller. Without a controller the listen and sender fields are left as they are, which after
// construction means the default listen address and no senders.
void OSCcontrollerSettings::setValues (const juce::String& name, const juce::String& host, int inPort, int outPort,
                                       OSCcontroller* c)
{
    controllerName.setText (name, false);
    ipEdit.setText (host, false);
    inputPortEdit.setText (juce::String (inPort), false);
    outputPortEdit.setText (juce::String (outPort), false);
    controller = c;

    if (c != nullptr)
    {
        listenEdit.setText (c->getListenAddress(), false);
        allowEdit.setText (c->getAllowedSenders().joinIntoString (", "), false);
    }

    updateStatus();
}

// Hides juce::Component::getName(), which is not virtual: called through this class it gives the
// typed controller name, called through a Component reference it gives the component name set in
// the constructor.
juce::String OSCcontrollerSettings::getName() const            { return controllerName.getText(); }
juce::String OSCcontrollerSettings::getHostIp() const          { return ipEdit.getText().trim(); }
int OSCcontrollerSettings::getInPort() const                   { return readPort (inputPortEdit.getText()); }
int OSCcontrollerSettings::getOutPort() const                  { return readPort (outputPortEdit.getText()); }
juce::String OSCcontrollerSettings::getListenAddress() const   { return listenEdit.getText().trim(); }

bool OSCcontrollerSettings::getAllowedSenders (juce::StringArray& result) const
{
    return OSCcontroller::parseAddressList (allowEdit.getText(), result);
}

// Nothing here follows the connection by itself, so this has to be called again after each step
// that may connect or disconnect a side.
void OSCcontrollerSettings::updateStatus()
{
    if (controller == nullptr)
        return;

    const bool in = controller->isReceiverConnected();
    const bool out = controller->isSenderConnected();

    // Only the receiving side gives a reason for being unconnected; the sending side reports just
    // its state.
    labelInput.setText (in ? juce::String ("Controller > Corvane: Listening")
                           : "Controller > Corvane: Not Connected (" + controller->getReceiverProblem() + ")",
                        juce::dontSendNotification);
    labelInput.setColour (juce::Label::textColourId, in ? connectedColour : juce::Colours::white);
    labelOutput.setText (out ? "Corvane > Controller : Connected" : "Corvane > Controller : Not Connected", juce::dontSendNotification);
    labelOutput.setColour (juce::Label::textColourId, out ? connectedColour : juce::Colours::white);

    // What the receiver really does is shown once there is a controller to ask.
    labelInput.setVisible (true);
    labelOutput.setVisible (true);
}

void OSCcontrollerSettings::showError (const juce::String& text)
{
    errorLabel.setText (text, juce::dontSendNotification);
}

// The tests form one chain, so the first failing one decides the message: with a bad port and a
// bad listen address only the port is reported. A port field that readPort() turned into 0 fails
// in the first test.
bool OSCcontrollerSettings::confirm()
{
    juce::StringArray senders;

    if (! OSCcontroller::isValidPort (getInPort()) || ! OSCcontroller::isValidPort (getOutPort()))
        showError (TRANS ("Ports must be whole numbers from 1 to 65535."));
    else if (! OSCcontroller::isIPv4Address (getListenAddress()))
        showError (TRANS ("Listen on: enter an IPv4 address such as 127.0.0.1."));
    else if (! getAllowedSenders (senders))
        showError (TRANS ("Accept only from: enter IPv4 addresses separated by commas."));
    else
        showError ({});

    // The label text doubles as the verdict. Only the branch where every test passed empties it,
    // which also clears the message of an earlier refusal; that branch must stay, or one refusal
    // would block each later OK.
    if (errorLabel.getText().isNotEmpty())
        return false;

    // With no controller attached there is nothing to apply; the result is still true and the
    // values wait in the fields for the caller.
    if (controller != nullptr)
        applyTo (*controller);

    return true;
}

// The ports come last because setting one connects its side, and that connection should already
// find the new host, listen address and senders.
void OSCcontrollerSettings::applyTo (OSCcontroller& c) const
{
    juce::StringArray senders;
    // The verdict is dropped because confirm() has parsed the same text before; another caller has
    // to do that check itself.
    getAllowedSenders (senders);

    c.setName (getName());
    c.setHostIp (getHostIp());
    c.setListenAddress (getListenAddress());
    c.setAllowedSenders (senders);

    // The comparison spares an unchanged port its reconnection. With input 8000 changed to 9000
    // and output still 8001, only setInPort() runs.
    if (getInPort() != c.getInPort())
        c.setInPort (getInPort());

    if (getOutPort() != c.getOutPort())
        c.setOutPort (getOutPort());
}

void OSCcontrollerSettings::buttonClicked (juce::Button* button)
{
    if (button == &okButtons.getOkButton())
    {
        // A refused OK stops here, so the dialog stays open with its message and the typed values.
        if (! confirm())
            return;

        // The panel may also sit in a window that is not modal; then OK applies the values and
        // leaves the window alone. Passing false accepts a modal window that has another modal one
        // in front of it.
        if (auto* top = getTopLevelComponent())
            if (top->isCurrentlyModal (false))
                top->exitModalState (1);
    }
    else if (button == &connectButton)
    {
        // Works on what the controller has stored: text typed since the last OK plays no part. The
        // labels are refreshed afterwards to show the outcome.
        if (controller != nullptr)
        {
            controller->connectReceiver();
            controller->connectSender();
            updateStatus();
        }
    }
    else if (button == &saveButton)
    {
        if (controller != nullptr)
            controller->saveToFileWithDialog();
    }
}

void OSCcontrollerSettings::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff2d2a2a));
}

// Several widths depend on the panel's width. At the initial 400 by 340 the two port fields are
// 400 - 290 = 110 wide and span 10 to 120 and 135 to 245, which leaves room for the button at 256.
// The error label ends at y = 292, one pixel above the OK and Cancel pair at 340 - 47 = 293, so a
// taller message area needs a taller panel.
void OSCcontrollerSettings::resized()
{
    const auto w = getWidth(), h = getHeight();

    nameLabel.setBounds (2, 6, w - 4, 24);
    controllerName.setBounds (10, 30, w - 20, 24);
    ipLabel.setBounds (2, 61, w - 4, 24);
    ipEdit.setBounds (10, 87, w - 20, 24);
    inputPortLabel.setBounds (2, 117, 120, 24);
    inputPortEdit.setBounds (10, 141, w - 290, 24);
    outputPortLabel.setBounds (128, 117, 120, 24);
    outputPortEdit.setBounds (135, 141, w - 290, 24);
    connectButton.setBounds (256, 141, 118, 24);
    listenLabel.setBounds (2, 168, 120, 24);
    listenEdit.setBounds (10, 192, w - 290, 24);
    allowLabel.setBounds (128, 168, 240, 24);
    allowEdit.setBounds (135, 192, w - 155, 24);
    labelInput.setBounds (8, 222, 368, 24);
    labelOutput.setBounds (8, 240, 368, 24);
    saveButton.setBounds (8, 270, 150, 24);
    errorLabel.setBounds (165, 262, w - 170, 30);
    okButtons.setBounds (w - 230, h - 47, 225, 38);
}
