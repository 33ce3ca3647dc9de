/*
 * Builds, draws and moves the box of one graph node. rebuildPins asks the router for the processor
 * and makes one pin component for each channel, plus one for MIDI; the number of pins sets the
 * box's height, and resized places them. paint draws the strips and channel numbers that go with
 * these pins. Mouse presses select the box through the canvas and then either open the menu or
 * start a drag, in which the canvas moves the other selected boxes by the same offset.
 */
#include "views/NodeBase.h"

#include "engine/Router.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/ThemeColours.h"
#include "ui/WidgetPrompts.h"
#include "views/GraphView.h"

NodeBase::NodeBase (juce::uint32 id, Router& r, GraphView& v)
    : router (r), nodeId (id), view (v)
{
    setName ("node " + juce::String (id));
    refreshProcessor();
    // Gives the box a size even when the router has no processor for the id, as rebuildPins then
    // returns without setting one.
    setSize (boxWidth, boxWidth);
    rebuildPins();
}

NodeBase::~NodeBase() = default;

void NodeBase::refreshProcessor()
{
    // The cast gives null for a processor of another type. The reference is weak, so it also turns
    // null when the processor is deleted.
    processorReference = dynamic_cast<QvProcessorBase*> (getProcessor());
}

juce::AudioProcessor* NodeBase::getProcessor() const
{
    return router.getProcessorForId (nodeId);
}

QvProcessorBase* NodeBase::getProcessorBase() const
{
    return processorReference.get();
}

int NodeBase::getNumInputChannels() const
{
    if (auto* p = getProcessor())
        return p->getTotalNumInputChannels();

    return 0;
}

int NodeBase::getNumOutputChannels() const
{
    if (auto* p = getProcessor())
        return p->getTotalNumOutputChannels();

    return 0;
}

int NodeBase::getStripWidth() noexcept
{
    return juce::roundToInt ((float) pinSize * stripFactor);
}

int NodeBase::getHeightForPins (int numPins) noexcept
{
    // At least two pins are counted, so that a box with none or one keeps room for its text. Two
    // pins give 2 * 26 * 0.8 + 17 + 24 = 82.6, so 83; eight give 207.4, so 207.
    return juce::roundToInt ((float) juce::jmax (numPins, 2) * (float) pinSize * pinSpacing
                               + (float) topMargin + (float) bottomMargin);
}

int NodeBase::getPinY (int index) noexcept
{
    // Pins are 20.8 apart, so the first three start at 17, 38 and 59. That is less than their
    // height of 26, so their bounds overlap; the discs do not touch, as each fills only the middle
    // 13 pixels.
    return juce::roundToInt ((float) topMargin + (float) index * (float) pinSize * pinSpacing);
}

juce::String NodeBase::getChannelLabel (int channel)
{
    return channel == Router::midiChannel ? juce::String ("M") : juce::String (channel + 1);
}

void NodeBase::rebuildPins()
{
    auto* processor = getProcessor();

    // Leaves before the pins are cleared, so a box whose processor has gone keeps its last pins
    // and size.
    if (processor == nullptr)
        return;

    // Deletes the old pins, which also leave this component as they go. A pointer from getInputPin
    // or getOutputPin must not be kept across a rebuild.
    inputPins.clear();
    outputPins.clear();

    const auto numInputs = processor->getTotalNumInputChannels();
    const auto numOutputs = processor->getTotalNumOutputChannels();

    for (int i = 0; i < numInputs; ++i)
        inputPins.add (new IOpinComp (view, nodeId, i, true));

    // Added after the audio channels, so the MIDI pin sits lowest on its side.
    if (processor->acceptsMidi())
        inputPins.add (new IOpinComp (view, nodeId, Router::midiChannel, true));

    for (int i = 0; i < numOutputs; ++i)
        outputPins.add (new IOpinComp (view, nodeId, i, false));

    if (processor->producesMidi())
        outputPins.add (new IOpinComp (view, nodeId, Router::midiChannel, false));

    for (auto* pin : inputPins)
        addAndMakeVisible (pin);

    for (auto* pin : outputPins)
        addAndMakeVisible (pin);

    hasInputs = ! inputPins.isEmpty();
    hasOutputs = ! outputPins.isEmpty();

    setSize (boxWidth, getHeightForPins (juce::jmax (inputPins.size(), outputPins.size())));
    // setSize calls resized only when the size really changes. Going from one pin to two keeps the
    // height at 83, and without this call the new pins would have no bounds.
    resized();
    repaint();
}

void NodeBase::rebuildPinsIfChanged()
{
    auto* processor = getProcessor();

    if (processor == nullptr)
        return;

    // MIDI counts as one more pin, just as rebuildPins adds it.
    const auto wantedInputs = processor->getTotalNumInputChannels() + (processor->acceptsMidi() ? 1 : 0);
    const auto wantedOutputs = processor->getTotalNumOutputChannels() + (processor->producesMidi() ? 1 : 0);

    if (wantedInputs != inputPins.size() || wantedOutputs != outputPins.size())
        rebuildPins();
}

bool NodeBase::getPinCentre (int channel, bool isInput, float& x, float& y) const
{
    for (auto* pin : isInput ? inputPins : outputPins)
    {
        if (pin->getChannel() == channel)
        {
            // A pin's position is relative to its box, so the box's own is added. For a box at
            // (100, 50), the first output pin's centre is x = 100 + 134 + 13 = 247 and y = 50 + 17
            // + 13 = 80.
            x = (float) (getX() + pin->getX()) + (float) pin->getWidth() * 0.5f;
            y = (float) (getY() + pin->getY()) + (float) pin->getHeight() * 0.5f;
            return true;
        }
    }

    return false;
}

void NodeBase::setLabel (const juce::String& text)
{
    label = text;
    repaint();
}

void NodeBase::setSelected (bool shouldBeSelected)
{
    if (selected != shouldBeSelected)
    {
        selected = shouldBeSelected;
        repaint();
    }
}

juce::Colour NodeBase::getBackgroundColour() const
{
    return selected ? ThemeColours::wireBoxSelected : ThemeColours::wireBox;
}

void NodeBase::resized()
{
    for (int i = 0; i < inputPins.size(); ++i)
        inputPins[i]->setBounds (0, getPinY (i), pinSize, pinSize);

    for (int i = 0; i < outputPins.size(); ++i)
        outputPins[i]->setBounds (getWidth() - pinSize, getPinY (i), pinSize, pinSize);
}

void NodeBase::paint (juce::Graphics& g)
{
    const auto s = getStripWidth();
    const auto w = getWidth(), h = getHeight();
    const auto background = getBackgroundColour();
    const auto strip = background.darker();

    g.setColour (background);
    g.fillRect (1, 1, w - 2, h - 2);
    g.setColour (ThemeColours::outline);
    g.drawRect (1, 1, w - 2, h - 2, 1);

    if (auto* processor = getProcessor())
    {
        // A side without pins has no strip and leaves its width to the text. With both strips the
        // text gets 158 - 31 - 31 - 6 = 90 pixels.
        const auto left = hasInputs ? s : 0;
        const auto right = hasOutputs ? s : 0;
        const auto textWidth = (w - 2) - right - left - 6;

        g.setFont (OrvelleLookAndFeel::makeFont (15.0f));
        g.drawFittedText (processor->getName(), left + 5, 3, textWidth, 15, juce::Justification::centredLeft, 2);
        g.setFont (OrvelleLookAndFeel::makeFont (10.0f));
        g.drawFittedText (label, left + 5, 16, textWidth, 15, juce::Justification::centredLeft, 2);   // a long one wraps its end (the latency) onto a second line
    }

    g.setFont (OrvelleLookAndFeel::makeFont (12.0f));

    if (hasOutputs)
    {
        g.setColour (strip);
        // The 32 is the strip's width of 31 plus the 1 pixel margin at the right edge. It is
        // written out, so it has to be changed along with pinSize or stripFactor.
        g.fillRect (w - 32, 1, s, h - 2);
        g.setColour (ThemeColours::outline);
        g.drawRect (w - 32, 1, s, h - 2, 1);

        for (auto* pin : outputPins)
            g.drawFittedText (getChannelLabel (pin->getChannel()), w - 28, pin->getY(), 23, pinSize,
                              juce::Justification::centredLeft, 1);
    }

    if (hasInputs)
    {
        g.setColour (strip);
        g.fillRect (1, 1, s, h - 2);
        g.setColour (ThemeColours::outline);
        g.drawRect (1, 1, s, h - 2, 1);

        for (auto* pin : inputPins)
            g.drawFittedText (getChannelLabel (pin->getChannel()), 5, pin->getY(), 23, pinSize,
                              juce::Justification::centredRight, 1);
    }
}

void NodeBase::moved()
{
    view.updateCanvasSize();
}

void NodeBase::addMenuItems (juce::PopupMenu& menu)
{
    menu.addItem (arrangeVerticalItem, juce::translate ("Arrange Vertical"));
    menu.addItem (layoutOutputsItem, juce::translate ("Layout outputs"));
}

void NodeBase::handleMenuResult (int itemId)
{
    if (itemId == arrangeVerticalItem)
        view.arrangeSelectedVertically();
    else if (itemId == layoutOutputsItem)
        view.layoutSelectedOutputs();
}

void NodeBase::mouseDown (const juce::MouseEvent& e)
{
    // Stays false for a menu press, so that mouseDrag ignores any movement after it. A box that is
    // already selected leaves the selection as it is, which lets a press on one of several
    // selected boxes drag them all.
    dragging = false;

    // The selection itself, not the flag: that follows only at its change message.
    if (! view.getSelection().isSelected (this))
        view.selectOnly (this);

    if (e.mods.isPopupMenu())
    {
        juce::PopupMenu menu;
        addMenuItems (menu);

        // The menu shows without waiting: the node may be gone by the answer.
        WidgetPrompts::get().showMenuAsync (menu, juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                                            [safeThis = juce::Component::SafePointer<NodeBase> (this)] (int itemId)
                                            {
                                                if (safeThis != nullptr)
                                                    safeThis->handleMenuResult (itemId);
                                            });
    }
    else
    {
        lastPosition = getPosition();
        dragger.startDraggingComponent (this, e);
        dragging = true;
    }

    toFront (true);
}

void NodeBase::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    // Moves this box first; the others then get only the step since the last event. From (100, 50)
    // to (104, 53) that is (4, 3). lastPosition must advance each time, or earlier steps would be
    // added again. The wires come last, when the boxes have their new positions.
    dragger.dragComponent (this, e, nullptr);

    const auto offset = getPosition() - lastPosition;
    lastPosition = getPosition();
    view.moveSelectedNodesBy (offset, this);
    view.updateConnectorPositions();
}

void NodeBase::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
}
