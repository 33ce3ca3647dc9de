/*
 * Builds and runs a small form with a free-text field, an email hint and three controls, and turns
 * the user's choice into a modal result. The constructor fills and shows the child components,
 * then sets the size, which leads to resized() and the fixed layout. buttonClicked() handles all
 * three buttons: two of them end the modal state, while the toggle writes a setting and leaves the
 * form open. The typed text stays in the note field, so the caller has to read getDescription()
 * before the dialog is deleted.
 */
#include "app/CrashReportDialog.h"

#include "engine/AppSettings.h"
#include "engine/Identifiers.h"

namespace
{
    void setUpLabel (juce::Label& label, const juce::String& text, float fontHeight)
    {
        label.setName ("new label");
        label.setText (text, juce::dontSendNotification);
        label.setFont (juce::Font (fontHeight));
        label.setJustificationType (juce::Justification::centredLeft);
        label.setEditable (false, false, false);
    }
}

juce::String CrashReportDialog::introductionText()
{
    // The whole text is the lookup key that TRANS gets in the constructor, so changing a single
    // character here makes an existing translation miss and the English text appear.
    return "It seems like Corvane was closed unexpectedly the last time. This could be because of a crash "
           "and is something we take very seriously.\n\n"
           "It would be greatly appreciated it you could describe what happened leading up to the crash, "
           "like what buttons where clicked, or other information that can be used to reproduce the crash.\n";
}

CrashReportDialog::CrashReportDialog()
{
    setUpLabel (introLabel, TRANS (introductionText()), 15.0f);
    addAndMakeVisible (introLabel);

    setUpLabel (titleLabel, TRANS ("Send Crash Report"), 20.0f);
    addAndMakeVisible (titleLabel);

    noteEdit.setName ("noteEdit");
    noteEdit.setMultiLine (true);
    noteEdit.setReturnKeyStartsNewLine (true);
    noteEdit.setScrollbarsShown (true);
    noteEdit.setReadOnly (false);
    addAndMakeVisible (noteEdit);

    sendButton.setName ("sendButton");
    sendButton.setButtonText (TRANS ("Send crash logs and my description"));
    sendButton.addListener (this);
    addAndMakeVisible (sendButton);

    setUpLabel (contactLabel, TRANS ("If you include your email, we can contact you to work on the issue, "
                                     "if not all information is anonymous"), 15.0f);
    addAndMakeVisible (contactLabel);

    buttonClose.setName ("buttonClose");
    buttonClose.setButtonText (TRANS ("No, Not now"));
    buttonClose.addListener (this);
    addAndMakeVisible (buttonClose);

    btnAskAgain.setName ("btnAskAgain");
    btnAskAgain.setButtonText (TRANS ("Don't ask again"));
    btnAskAgain.setToggleState (false, juce::dontSendNotification);
    btnAskAgain.addListener (this);
    addAndMakeVisible (btnAskAgain);

    // Setting the size calls resized() at once, which gives the children their bounds.
    setSize (630, 320);
}

CrashReportDialog::~CrashReportDialog()
{
    // The dialog is the listener of its own buttons, so it signs off before they are destroyed as
    // members.
    sendButton.removeListener (this);
    buttonClose.removeListener (this);
    btnAskAgain.removeListener (this);
}

juce::String CrashReportDialog::getDescription() const
{
    return noteEdit.getText();
}

void CrashReportDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff696969));
}

void CrashReportDialog::resized()
{
    // Only the introduction, note field and contact line follow the width. The lower buttons are
    // placed for 630 pixels: 432 + 184 and 488 + 128 both end at 616.
    const auto w = getWidth();
    // The introduction runs to six lines (a blank one between its paragraphs): it takes
    // the room down to the note field so that none of them is cut.
    introLabel.setBounds (8, 36, w - 20, 92);
    titleLabel.setBounds (4, 9, 256, 24);
    noteEdit.setBounds (13, 129, w - 24, 80);
    sendButton.setBounds (15, 251, 304, 24);
    contactLabel.setBounds (8, 221, w - 16, 22);
    buttonClose.setBounds (432, 251, 184, 24);
    btnAskAgain.setBounds (488, 288, 128, 24);
}

void CrashReportDialog::buttonClicked (juce::Button* button)
{
    if (button == &sendButton || button == &buttonClose)
    {
        // The modal component is normally the window around the dialog, so that is the one to end.
        // getTopLevelComponent() returns the dialog itself when it has no parent, and the else
        // branch then ends its own modal state.
        if (auto* top = getTopLevelComponent(); top != nullptr && top != this)
            top->exitModalState (button == &sendButton ? 1 : 0);
        else
            exitModalState (button == &sendButton ? 1 : 0);
    }
    else if (button == &btnAskAgain)
    {
        auto& settings = AppSettings::get();
        // The setting is the opposite of the tick: ticking "Don't ask again" stores false, and
        // clearing it stores true.
        settings.setValue (IDs::AskForCrashInfo, ! btnAskAgain.getToggleState());

        if (auto* file = dynamic_cast<juce::PropertiesFile*> (&settings))
            file->saveIfNeeded();
    }
}
