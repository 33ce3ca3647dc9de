/*
 * Draws one row for a control and keeps it in step with that control. setControl registers the row
 * for two kinds of news: change messages, which refresh the assignment count and the Learn
 * highlight, and delivered values, which move the bar. Both paths store what they learn in members
 * and ask for a repaint, so paint queries the control for nothing. The control is held weakly, and
 * each use checks that it still exists.
 */
#include "controllers/ControlListItem.h"

#include "controllers/ControllerEditor.h"
#include "controllers/ControllerIcons.h"
#include "controllers/ControllerManager.h"
#include "controllers/ControllerMap.h"
#include "ui/OrvelleLookAndFeel.h"

ControlListItem::ControlListItem (ControllerEditor& o)
    : owner (o)
{
    setName ("controlListItem");
    // Clicks beside the Learn button select the row.
    setInterceptsMouseClicks (false, true);

    learnButton.setName ("learnButton");
    learnButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff99eb3f));
    learnButton.setColour (juce::TextButton::textColourOnId, juce::Colours::black);
    learnButton.addListener (this);
    addAndMakeVisible (learnButton);
}

ControlListItem::~ControlListItem()
{
    stopListening();
}

void ControlListItem::stopListening()
{
    // A control that was deleted has already cleared the weak reference, so there is nothing left
    // to unregister from.
    if (auto* c = control.get())
    {
        c->removeChangeListener (this);
        c->removeListener (this);
    }
}

void ControlListItem::setControl (QvControl* newControl)
{
    learnButton.setVisible (! owner.isMapMode());

    // Showing the same control again only refreshes the count and the highlight; the registrations
    // and the icon stay as they are.
    if (newControl == control.get() && newControl != nullptr)
    {
        changeListenerCallback (nullptr);
        return;
    }

    // Must run before control is overwritten, because it unregisters from whatever control still
    // points to.
    stopListening();
    control = newControl;

    if (newControl == nullptr)
        return;

    newControl->addChangeListener (this);
    newControl->addListener (this);
    // The listener reports only later values, so the bar starts from the value the control holds
    // now.
    lastValue = newControl->getValue();
    changeListenerCallback (nullptr);

    if (auto image = ControllerIcons::createForStyle (newControl->getStyle()))
        icon = std::move (image);
}

void ControlListItem::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (auto* c = control.get())
    {
        auto* map = owner.getControllerManager().getActiveMap();
        numAssignments = map != nullptr ? map->countAssignmentsOfControl (c) : 0;
        // The highlight follows the control's learning state, and setting it without a
        // notification keeps it from coming back as a click.
        learnButton.setToggleState (c->isLearning(), juce::dontSendNotification);
    }

    repaint();
}

void ControlListItem::controlValueChanged (float value)
{
    lastValue = value;
    repaint();
}

void ControlListItem::buttonClicked (juce::Button* button)
{
    // A click only asks the control to switch learning; the button's highlight is set in
    // changeListenerCallback.
    if (button == &learnButton)
        if (auto* c = control.get())
            c->toggleLearning();
}

void ControlListItem::resized()
{
    const int h = getHeight();
    // For a row of 300 by 20 the button is 40 wide and starts at 258, which leaves 2 pixels at the
    // right edge.
    learnButton.setBounds (getWidth() - 2 * h - 2, 0, 2 * h, h);
}

void ControlListItem::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    if (icon != nullptr)
        icon->drawWithin (g, { 0.0f, 0.0f, h, h }, juce::RectanglePlacement::centred, 1.0f);

    if (lastValue > 0.0f)
    {
        // At 300 by 20 the bar starts at 22, past the square icon, and is 236 wide, so it ends at
        // 258 where the Learn button begins.
        const juce::Rectangle<float> bar (h + 2.0f, h - 4.0f, w - 3.0f * h - 4.0f, 4.0f);
        g.setColour (juce::Colours::black);
        g.drawRect (bar, 1.0f);
        g.setColour (juce::Colour (0xff379bc0));
        // The fill is capped at the full bar: 0.5 fills 118 of 236 pixels, and a value above 1
        // fills all 236.
        g.fillRect (bar.withWidth (bar.getWidth() * juce::jmin (1.0f, lastValue)));
    }

    if (numAssignments > 0 && owner.isMapMode())
    {
        const juce::Rectangle<float> badge (w - 2.0f * h, 2.0f, 2.0f * h, h - 4.0f);
        g.setColour (juce::Colour (0xff99eb3f));
        g.fillRoundedRectangle (badge, 3.0f);
        g.setColour (juce::Colours::black);
        g.drawRoundedRectangle (badge, 3.0f, 1.0f);
        g.setFont (OrvelleLookAndFeel::makeFont (juce::jmax (8.0f, h * 0.48f)));
        g.drawFittedText ("Mapped", badge.reduced (3.0f, 0.0f).toNearestInt(), juce::Justification::centred, 1);
    }
}
