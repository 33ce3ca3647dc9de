/*
 * Polls the device manager's input level on a timer, ignores tiny changes and hands the
 * look-and-feel a cube-rooted value to draw.
 */
#include "ui/SimpleDeviceManagerInputLevelMeter.h"

#include <cmath>

SimpleDeviceManagerInputLevelMeter::SimpleDeviceManagerInputLevelMeter (juce::AudioDeviceManager& m)
    : manager (m),
      levelGetter (m.getInputLevelGetter())
{
    startTimer (50);
}

SimpleDeviceManagerInputLevelMeter::~SimpleDeviceManagerInputLevelMeter()
{
    stopTimer();
    levelGetter = nullptr;
}

void SimpleDeviceManagerInputLevelMeter::update()
{
    if (! isShowing())
    {
        level = 0.0f;
        return;
    }

    const auto newLevel = (float) levelGetter->getCurrentLevel();

    // A skipped reading leaves level as it was, so slow drift adds up: from 0.500, 0.504 is
    // ignored but 0.506 is taken.
    if (std::abs (level - newLevel) > 0.005f)
    {
        level = newLevel;
        repaint();
    }
}

void SimpleDeviceManagerInputLevelMeter::paint (juce::Graphics& g)
{
    // A cube root spreads the quiet part of the range over more of the meter.
    const auto shown = level > 0.0f ? (float) std::exp (std::log (level) / 3.0) : 0.0f;
    getLookAndFeel().drawLevelMeter (g, getWidth(), getHeight(), shown);
}
