// The X11 declarations JUCE keeps to itself; this must come before any JUCE header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "scanner/MainComponent.h"
#include "ui/ThemeColours.h"

MainComponent::MainComponent (std::unique_ptr<OrvelleLookAndFeel> look, std::unique_ptr<ScanMaster> master)
    : lookAndFeel (std::move (look)), scanMaster (std::move (master))
{
    // The listener goes on before the first refresh at the end of this constructor. The scan may
    // have begun in ScanMaster's own constructor, when nobody was listening yet.
    scanMaster->addChangeListener (this);

    progressBar.setName ("progBar");
    addAndMakeVisible (progressBar);

    for (auto* label : { &titleLabel, &pluginLabel })
    {
        label->setJustificationType (juce::Justification::centred);
        label->setEditable (false);
        label->setColour (juce::Label::textColourId, ThemeColours::text);
        addAndMakeVisible (*label);
    }

    titleLabel.setFont (OrvelleLookAndFeel::makeFont (20.0f));
    pluginLabel.setFont (OrvelleLookAndFeel::makeFont (15.0f));

    cancelButton.setName ("test");
    cancelButton.setButtonText ("Cancel");
    cancelButton.addListener (this);
    addAndMakeVisible (cancelButton);

    setSize (520, 200);
    // Pulls the current status and progress once instead of waiting for the next broadcast. The
    // component has no peer yet, so paintNow returns early here.
    changeListenerCallback (nullptr);
}

MainComponent::~MainComponent()
{
    // Members are destroyed after this body, so scanMaster still exists here.
    scanMaster->removeChangeListener (this);
}

void MainComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // progressBar holds a reference to this member, so assigning it is enough to feed the bar.
    progress = scanMaster->getProgress();
    pluginLabel.setText (scanMaster->getStatusText(), juce::dontSendNotification);
    paintNow();
}

void MainComponent::paintNow()
{
    auto* peer = getPeer();

    if (peer == nullptr)
        return;

    // repaint only marks the area dirty. The next call paints it synchronously, before the caller
    // goes on to load a plug-in that may block this thread.
    repaint();
    peer->performAnyPendingRepaintsNow();

   #if JUCE_LINUX || JUCE_BSD
    // Into the server before the next plug-in loads, which may never come back.
    if (auto* display = juce::XWindowSystem::getInstance()->getDisplay())
    {
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        // Waits until the server has handled the requests sent so far; False keeps the queued
        // events.
        juce::X11Symbols::getInstance()->xSync (display, False);
    }
   #endif
}

void MainComponent::buttonClicked (juce::Button* button)
{
    if (button == &cancelButton)
        juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff424245));
}

void MainComponent::resized()
{
    const auto w = getWidth();
    // The bar leaves 5% free on each side: at a width of 520 it starts at 26 and is 468 wide.
    progressBar.setBounds (juce::roundToInt (0.05 * w), 80, juce::roundToInt (0.9 * w), 24);
    titleLabel.setBounds (0, 32, w, 24);
    pluginLabel.setBounds (8, 108, w - 16, 24);
    cancelButton.setBounds (209, 144, 96, 24);
}
