/*
 * Shows a processor's levels as a row of small meters, each registered both with the processor and
 * with MeterUpdater. The constructor makes the lamp once, then rebuildMeters() replaces the bars
 * through releaseBars(). Only resized() puts the meters in their places, so after a rebuild the
 * owner asks getRequiredWidth() and sizes the strip again. The processor is held weakly, and its
 * share of the work is skipped once it is gone.
 */
#include "ui/PluginWindowMeter.h"

#include "ui/CorvaneIcons.h"
#include "ui/MeterUpdater.h"
#include "ui/ThemeColours.h"

PluginWindowMeter::PluginWindowMeter (QvProcessorBase& p)
    : processor (&p)
{
    setOpaque (false);

    if (p.acceptsMidi())
    {
        midiLight = std::make_unique<DrawableLedMeter> (true);
        addAndMakeVisible (*midiLight);
        midiLight->setOpaque (false);
        midiLight->setColours (juce::Colours::white, juce::Colours::transparentBlack);
        const auto on = CorvaneIcons::createDrawable (CorvaneIcons::Id::midi, juce::Colour ((juce::uint8) 37, (juce::uint8) 167, (juce::uint8) 252));
        const auto off = CorvaneIcons::createDrawable (CorvaneIcons::Id::midi, juce::Colours::black);
        midiLight->setImages (on.get(), off.get());
        midiLight->setChannel (QvProcessorBase::midiMeterChannel);
        midiLight->setThreshold (0.1f);
        MeterUpdater::addMeter (midiLight.get());
        p.addInputMeter (midiLight.get());
    }

    rebuildMeters();
    setInterceptsMouseClicks (false, false);
}

PluginWindowMeter::~PluginWindowMeter()
{
    // The lamp leaves both registrations before reset() deletes it, since both were handed its raw
    // pointer.
    if (midiLight != nullptr)
    {
        MeterUpdater::removeMeter (midiLight.get());

        if (auto* p = processor.get())
            p->removeMeter (midiLight.get());
    }

    releaseBars();
    midiLight.reset();
}

void PluginWindowMeter::releaseBars()
{
    auto* p = processor.get();

    for (auto* bars : { &inputBars, &outputBars })
    {
        for (auto* bar : *bars)
        {
            if (p != nullptr)
                p->removeMeter (bar);

            MeterUpdater::removeMeter (bar);
        }

        // The array owns its bars, so this deletes them; it must follow the removals above.
        bars->clear();
    }
}

void PluginWindowMeter::rebuildMeters()
{
    // Shrinking first means that the owner's next sizing is a real change, which makes resized()
    // run and place the new bars.
    setSize (10, 10);
    releaseBars();

    auto* p = processor.get();

    if (p == nullptr)
        return;

    auto makeBars = [this, p] (bool isInput)
    {
        const auto numChannels = isInput ? p->getTotalNumInputChannels() : p->getTotalNumOutputChannels();
        auto& bars = isInput ? inputBars : outputBars;

        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* bar = bars.add (std::make_unique<BarMeter> (isInput));
            bar->setSize (10, 10);
            bar->setChannel (channel);
            bar->setColours (isInput ? ThemeColours::brightBlue : ThemeColours::orange, ThemeColours::meterBackground);
            bar->setNumSegments (numBarSegments);
            bar->hidePeak();
            bar->releaseClipAfterHold();
            addAndMakeVisible (bar);

            if (isInput)
                p->addInputMeter (bar);
            else
                p->addOutputMeter (bar);

            MeterUpdater::addMeter (bar);
        }
    };

    makeBars (true);
    makeBars (false);
}

int PluginWindowMeter::getRequiredWidth() const
{
    const auto* p = processor.get();
    const auto lampWidth = (p != nullptr && p->acceptsMidi()) ? getHeight() : 0;
    // With two inputs, two outputs, a lamp and height 30: 10 * 4 + 2 + 30 = 72.
    return barPitch * (inputBars.size() + outputBars.size()) + 2 + lampWidth;
}

void PluginWindowMeter::resized()
{
    const auto h = getHeight();
    auto x = 2;

    if (midiLight != nullptr)
    {
        midiLight->setBounds (2, 6, h - 12, h - 12);
        // At height 30 the lamp spans x 2 to 20 and the first bar starts at 23; without a lamp it
        // starts at 2.
        x = h - 7;
    }

    for (auto* bars : { &inputBars, &outputBars })
    {
        for (auto* bar : *bars)
        {
            bar->setBounds (x, 1, barWidth, h - 2);
            x += barPitch;
        }
    }
}
