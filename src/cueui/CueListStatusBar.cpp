/*
 * Turns clicks on the four buttons into calls on the tree, the manager and the list, and shows the
 * arm and mode states. A click changes only the model; the look of a button follows when
 * changeListenerCallback reads the state again, on the manager's message or when the owning
 * component calls it. The shown list is not stored here: each call asks the tree for it, so the
 * bar follows the tree to another list.
 */
#include "cueui/CueListStatusBar.h"

#include "cues/CueListManager.h"
#include "cueui/CueListPropertiesWindow.h"
#include "ui/ShowThroughBoxes.h"
#include "cueui/CueListUi.h"
#include "ui/CorvaneIcons.h"
#include "ui/IconButton.h"

namespace
{
    // A colourOn of 0 means that the on-colour stays as the look-and-feel has it; the GO button
    // passes it, as nothing here switches that button on. The on-text colour comes before the
    // off-text colour.
    void colourButton (juce::TextButton& button, juce::uint32 colour, juce::uint32 colourOn,
                       juce::uint32 textOn, juce::uint32 textOff)
    {
        button.setColour (juce::TextButton::buttonColourId, juce::Colour (colour));

        if (colourOn != 0)
            button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (colourOn));

        button.setColour (juce::TextButton::textColourOnId, juce::Colour (textOn));
        button.setColour (juce::TextButton::textColourOffId, juce::Colour (textOff));
    }
}

CueListStatusBar::CueListStatusBar (CueListUi* cueTree, CueListManager* manager, DataModule* dm)
    : tree (cueTree), cueListManager (manager), dataModule (dm)
{
    showModeButton = std::make_unique<juce::TextButton> ("showModeButton");
    showModeButton->setButtonText (TRANS ("Edit Mode"));
    colourButton (*showModeButton, 0xfffde5a9, 0xffff445a, 0xff0f0f0f, 0xff080808);
    addAndMakeVisible (*showModeButton);
    showModeButton->addListener (this);

    goButton = std::make_unique<juce::TextButton> ("goButton");
    goButton->setButtonText (TRANS ("Go Next"));
    colourButton (*goButton, 0xff6cd048, 0, 0xff050505, 0xff0c0c0c);
    addAndMakeVisible (*goButton);
    goButton->addListener (this);
    ShowThroughBoxes::letThrough (*goButton);     // GO while a box is open

    settingsButton = std::make_unique<IconButton> ("iconButton", TRANS ("Cue List Settings"));
    settingsButton->setName ("settingsButton");

    if (auto icon = CorvaneIcons::createDrawable (CorvaneIcons::Id::options))
        settingsButton->setImages (icon.get());

    addAndMakeVisible (*settingsButton);
    settingsButton->addListener (this);

    armButton = std::make_unique<juce::TextButton> ("armButton");
    armButton->setButtonText (TRANS ("Armed"));
    colourButton (*armButton, 0xffda8c8c, 0xffff445a, 0xff080808, 0xff0f0f0f);
    addAndMakeVisible (*armButton);
    armButton->addListener (this);

    if (cueListManager != nullptr)
        cueListManager->addChangeListener (this);

    // Both calls need all four buttons: the first lays them out, the second gives them their state
    // without waiting for a message.
    setSize (600, 32);
    changeListenerCallback (nullptr);
}

CueListStatusBar::~CueListStatusBar()
{
    // The tree pointer is not used here, because CueListComponent destroys its tree before this
    // bar.
    if (cueListManager != nullptr)
        cueListManager->removeChangeListener (this);
}

juce::Button& CueListStatusBar::getSettingsButton() const noexcept
{
    // Defined here because the header only declares IconButton by name, and turning it into a
    // juce::Button needs the full type.
    return *settingsButton;
}

void CueListStatusBar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff505050));
}

void CueListStatusBar::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    // At a width of 600 GO covers x 2 to 168, the mode button 406 to 490, arm 492 to 566 and
    // settings 568 to 600. At 300 the mode button starts at 106, so GO shrinks to 102 and ends 2
    // pixels before it; at 194 or less GO has no width.
    showModeButton->setBounds (w - 194, 0, 84, h);
    // In a narrow view GO gives way, so that it never covers the mode button.
    goButton->setBounds (2, 0, juce::jlimit (0, 166, showModeButton->getX() - 4), h);
    armButton->setBounds (w - 108, 0, 74, h);
    settingsButton->setBounds (w - 32, 0, 32, h);
}

void CueListStatusBar::changeListenerCallback (juce::ChangeBroadcaster*)
{
    auto* list = tree != nullptr ? tree->getCueList() : nullptr;
    // The null test keeps two null pointers from comparing equal, which would light the button
    // while no list is shown.
    const bool armed = list != nullptr && cueListManager != nullptr && cueListManager->getArmedCueList() == list;
    armButton->setToggleState (armed, juce::dontSendNotification);

    // Taken from the tree and not from the list, so the button shows the mode that is applied. The
    // tree must therefore be switched before this is called.
    const bool showMode = tree != nullptr && tree->getShowMode();
    showModeButton->setToggleState (showMode, juce::dontSendNotification);
    showModeButton->setButtonText (showMode ? TRANS ("Show Mode") : TRANS ("Edit Mode"));
}

void CueListStatusBar::buttonClicked (juce::Button* button)
{
    auto* list = tree != nullptr ? tree->getCueList() : nullptr;

    if (list == nullptr)
        return;

    if (button == goButton.get())
    {
        tree->goNext();
    }
    else if (button == armButton.get())
    {
        // Arms the list, or disarms it if it is the armed one already.
        if (cueListManager != nullptr)
            cueListManager->setListArmed (list, cueListManager->getArmedCueList() != list);
    }
    else if (button == showModeButton.get())
    {
        // Only the list's flag changes here. CueListComponent applies it to the tree and then
        // refreshes this bar in its own change callback.
        list->setShowMode (! list->isShowMode());
    }
    else if (button == settingsButton.get())
    {
        showSettings();
    }
}

void CueListStatusBar::showSettings()
{
    auto* list = tree != nullptr ? tree->getCueList() : nullptr;

    if (list == nullptr)
        return;

    // The window holds the list weakly, so the box can stay open after the list is gone.
    ShowThroughBoxes::launchCallOut (std::make_unique<CueListPropertiesWindow> (list, dataModule),
                                            settingsButton->getScreenBounds(), nullptr);
}
