/*
 * Builds the application's about panel: four text labels, an OK button and a button that gathers a
 * crash report. The constructor makes the texts once, from the version text, the compilation date
 * and the machine's core count and memory, so they don't change while the panel is open. Its
 * closing setSize() leads to resized(), which places the children. Both buttons report to
 * buttonClicked(), which either ends the modal state of the enclosing window or starts the crash
 * report.
 */
#include "app/AboutBox.h"

#include "app/CrashReport.h"
#include "app/MemoryStatus.h"
#include "engine/Identifiers.h"

namespace
{
    // The text is set without notifying listeners, and all three editing flags are off, so neither
    // clicks nor keyboard focus turn a label into an editor.
    void setUpLabel (juce::Label& label, const juce::String& name, const juce::String& text,
                     float fontHeight, juce::Justification justification)
    {
        label.setName (name);
        label.setText (text, juce::dontSendNotification);
        label.setFont (juce::Font (fontHeight));
        label.setJustificationType (justification);
        label.setEditable (false, false, false);
        label.setColour (juce::Label::textColourId, juce::Colours::white);
        label.setColour (juce::TextEditor::textColourId, juce::Colours::black);
        label.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    }
}

juce::String AboutBox::appNameText()
{
    return "Corvane :" + IDs::versionText;
}

// Integer division drops the remainder, and the added 1 only matters just below a multiple of
// 1000: 7999 gives 8, 16384 gives 16 and 65536 gives 65. Anything under 999 MiB shows as 0.
juce::int64 AboutBox::gigabytesShown (juce::int64 totalMiB)
{
    return (totalMiB + 1) / 1000;
}

// Everything but the version text comes in as an argument, so fixed values give a repeatable line;
// currentBuildLine() passes the real ones. The toString() flags keep the date and leave out the
// time.
juce::String AboutBox::buildLine (const juce::Time& compiled, int numCores, juce::int64 totalMiB)
{
    return IDs::versionText + " - 64 bit"
         + " Compiled " + compiled.toString (true, false)
         + " - " + juce::String (numCores) + " Cores, "
         + juce::String (gigabytesShown (totalMiB)) + "GB Ram";
}

juce::String AboutBox::currentBuildLine()
{
    return buildLine (juce::Time::getCompilationDate(), juce::SystemStats::getNumCpus(),
                      MemoryStatus::query().getTotalPhysicalMiB());
}

AboutBox::AboutBox (UserPrompts& p)
    : prompts (p)
{
    setUpLabel (labelAppName, "labelAppName", appNameText(), 30.0f, juce::Justification::centredLeft);
    addAndMakeVisible (labelAppName);

    setUpLabel (labelVersion, "labelVersion", currentBuildLine(), 18.0f, juce::Justification::centredLeft);
    addAndMakeVisible (labelVersion);

    // The year is that of the build, not of the day the panel is opened.
    setUpLabel (labelCredits, "labelCredits",
                "(c) " + juce::String (juce::Time::getCompilationDate().getYear()) + " orvelle\n"
                    + TRANS ("Written by the Corvane 2 developers"),
                15.0f, juce::Justification::topLeft);
    addAndMakeVisible (labelCredits);

    setUpLabel (labelTrademarks, "labelTrademarks",
                "VST and ASIO are trademarks of Steinberg Media Technologies GmbH - Audio Units is a trademark of Apple.\n"
                    + TRANS ("Corvane is built with the JUCE framework."),
                12.0f, juce::Justification::topLeft);
    addAndMakeVisible (labelTrademarks);

    btnOk.setName ("btnOk");
    btnOk.setButtonText (TRANS ("Ok"));
    btnOk.setTooltip ({});
    btnOk.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff8fe954));
    btnOk.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff575757));
    btnOk.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff050505));
    btnOk.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff050505));
    btnOk.addListener (this);
    addAndMakeVisible (btnOk);

    btnCrashLog.setName ("btnCrashLog");
    btnCrashLog.setButtonText (TRANS ("Send Crash Logs"));
    btnCrashLog.addListener (this);
    addAndMakeVisible (btnCrashLog);

    setSize (600, 320);
}

AboutBox::~AboutBox()
{
    btnOk.removeListener (this);
    btnCrashLog.removeListener (this);
}

void AboutBox::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff383838));
}

void AboutBox::resized()
{
    labelAppName.setBounds (16, 14, 568, 24);
    labelVersion.setBounds (18, 38, 566, 24);
    labelCredits.setBounds (16, 64, 440, 56);
    labelTrademarks.setBounds (16, 115, 568, 24);
    btnOk.setBounds (448, 280, 140, 28);
    btnCrashLog.setBounds (24, 288, 192, 24);
}

// Buttons are told apart by address, so translated captions have no effect here.
void AboutBox::buttonClicked (juce::Button* button)
{
    if (button == &btnOk)
    {
        // The search covers parents only. Without a DialogWindow above, the top-level component is
        // used instead, unless that is this panel itself, in which case the click does nothing.
        if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
            window->exitModalState (0);
        else if (auto* top = getTopLevelComponent(); top != nullptr && top != this)
            top->exitModalState (0);
    }
    else if (button == &btnCrashLog)
    {
        // The result is held in a member, so it outlasts this call until another click replaces
        // it.
        crashReport = collectCrashReport (prompts, CrashReport::Reason::userRequest);
    }
}
