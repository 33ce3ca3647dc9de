#include "views/ControllerMapBarComp.h"
#include "ui/ShowThroughBoxes.h"

#include "controllers/ControllerManager.h"
#include "controllers/ControllerMapListComp.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/ThemeColours.h"

ControllerMapBarComp::ControllerMapBarComp (ControllerManager* m)
    : manager (m)
{
    setName ("controllerMapBarComp");

    if (manager != nullptr)
        manager->addChangeListener (this);
}

ControllerMapBarComp::~ControllerMapBarComp()
{
    if (manager != nullptr)
        manager->removeChangeListener (this);
}

void ControllerMapBarComp::changeListenerCallback (juce::ChangeBroadcaster*)
{
    repaint();
}

void ControllerMapBarComp::mouseDown (const juce::MouseEvent& e)
{
    handleClick (e.mods);
}

void ControllerMapBarComp::handleClick (const juce::ModifierKeys& mods)
{
    if (manager == nullptr)
        return;

    const bool learning = manager->isInLearnMode();

    if (learning || mods.isRightButtonDown())
    {
        manager->setLearnMode (! learning);
        return;
    }

    ShowThroughBoxes::launchCallOut (std::make_unique<ControllerMapListComp> (*manager),
                                            getScreenBounds(), nullptr);
}

void ControllerMapBarComp::paint (juce::Graphics& g)
{
    if (manager == nullptr)
        return;

    const auto w = getWidth();
    const auto h = getHeight();
    const juce::Rectangle<int> textArea (0, 3, juce::jmax (0, w), juce::jmax (0, h - 6));

    if (manager->isInLearnMode())
    {
        g.fillAll (ThemeColours::magenta);
        g.setColour (ThemeColours::outline);
        g.setFont (OrvelleLookAndFeel::makeFont (17.0f));
        g.drawFittedText (juce::translate ("Quick Assign"), textArea, juce::Justification::centred, 1);
        return;
    }

    g.setColour (ThemeColours::text);
    g.setFont (OrvelleLookAndFeel::makeFont (13.0f));
    g.drawFittedText (manager->getActiveMapName(), textArea, juce::Justification::centred, 1);
    g.setColour (ThemeColours::active);
    g.fillRect (0, h - 3, w, 3);
}
