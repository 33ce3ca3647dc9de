#include "views/ChannelMeterBars.h"

#include "ui/MeterUpdater.h"
#include "ui/ThemeColours.h"

ChannelMeterBars::ChannelMeterBars (juce::Component& ownerComponent)
    : owner (ownerComponent)
{
}

ChannelMeterBars::~ChannelMeterBars()
{
    for (auto* bar : inputBars)
        MeterUpdater::removeMeter (bar);

    for (auto* bar : outputBars)
        MeterUpdater::removeMeter (bar);

    // Last first, as they were made.
    while (outputBars.size() > 0)
        outputBars.removeLast();

    while (inputBars.size() > 0)
        inputBars.removeLast();
}

void ChannelMeterBars::update (QvProcessorBase& processor)
{
    updateSide (processor, true);
    updateSide (processor, false);
}

void ChannelMeterBars::updateSide (QvProcessorBase& processor, bool isInput)
{
    auto& bars = isInput ? inputBars : outputBars;
    const auto wanted = isInput ? processor.getTotalNumInputChannels() : processor.getTotalNumOutputChannels();

    while (bars.size() < wanted)
    {
        auto* bar = bars.add (std::make_unique<BarMeter> (isInput));
        bar->setColours (isInput ? ThemeColours::brightBlue : ThemeColours::orange, ThemeColours::meterBackground);
        bar->setNumSegments (numSegments);
        bar->releaseClipAfterHold();
        owner.addAndMakeVisible (bar);
        MeterUpdater::addMeter (bar);
    }

    while (bars.size() > wanted)
    {
        auto* first = bars.getFirst();
        MeterUpdater::removeMeter (first);
        processor.removeMeter (first);
        bars.remove (0);
    }

    for (int k = 0; k < bars.size(); ++k)
    {
        auto* bar = bars.getUnchecked (k);
        bar->setChannel (k);

        if (isInput)
            processor.addInputMeter (bar);
        else
            processor.addOutputMeter (bar);
    }
}

void ChannelMeterBars::detachFrom (QvProcessorBase& processor)
{
    for (auto* bar : inputBars)
        processor.removeMeter (bar);

    for (auto* bar : outputBars)
        processor.removeMeter (bar);
}
