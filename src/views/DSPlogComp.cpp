#include "views/DSPlogComp.h"

#include "ui/OrvelleLookAndFeel.h"
#include "ui/ThemeColours.h"
#include "views/StatusBar.h"

DSPlogComp::DSPlogComp (StatusBar* bar)
    : statusBar (bar)
{
    setName ("dspLog");

    title = std::make_unique<juce::Label> ("new label", juce::translate ("DSP Load over time"));
    title->setFont (OrvelleLookAndFeel::makeFont (13.0f));
    title->setJustificationType (juce::Justification::centredLeft);
    title->setEditable (false, false, false);
    title->setColour (juce::Label::textColourId, ThemeColours::text);
    addAndMakeVisible (*title);

    startTimer (StatusBar::timerIntervalMs);
    setSize (400, 120);
}

DSPlogComp::~DSPlogComp()
{
    stopTimer();
}

juce::Path DSPlogComp::createHistoryOutline (const std::array<double, StatusBar::historySize>& history, int nextPosition)
{
    constexpr int n = StatusBar::historySize;
    juce::Path path;
    path.startNewSubPath (0.0f, 1.0f);
    path.lineTo (1.0f, 1.0f);

    for (int i = 0; i < n; ++i)
    {
        const auto slot = ((nextPosition - 1 - i) % n + n) % n;
        path.lineTo ((float) (n - i) / (float) n, (float) (1.0 - history[(size_t) slot]));
    }

    path.lineTo (0.0f, 1.0f);
    return path;
}

void DSPlogComp::timerCallback()
{
    repaint();
}

void DSPlogComp::resized()
{
    const auto w = (double) getWidth();
    const auto h = (double) getHeight();

    auto band = [] (double x1, double y1, double x2, double y2)
    {
        return juce::Rectangle<int>::leftTopRightBottom (juce::roundToInt (x1), juce::roundToInt (y1),
                                                         juce::roundToInt (x2), juce::roundToInt (y2));
    };

    halfBand = band (0.0, 0.5 * h, w, 0.52 * h);
    highBand = band (1.0, 0.1 * h, 1.0025 * w, 0.12 * h);
    title->setBounds (-1, -7, 150, 24);
}

void DSPlogComp::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
    g.setColour (juce::Colour (halfBandColour));
    g.fillRect (halfBand);
    g.setColour (juce::Colour (highBandColour));
    g.fillRect (highBand);

    auto* bar = statusBar.get();

    if (bar == nullptr)
        return;

    auto outline = createHistoryOutline (bar->getLoadHistory(), bar->getHistoryPosition());
    outline.applyTransform (juce::AffineTransform::scale ((float) getWidth(), (float) (getHeight() - 2)));

    g.setColour (juce::Colour (historyColour));
    g.fillPath (outline);
    g.setColour (ThemeColours::outline);
    g.strokePath (outline, juce::PathStrokeType (1.0f));
}
