#include "ui/OrvelleLookAndFeel.h"

OrvelleLookAndFeel::OrvelleLookAndFeel()
    : juce::LookAndFeel_V4 (juce::LookAndFeel_V4::getDarkColourScheme())
{
}

OrvelleLookAndFeel::~OrvelleLookAndFeel() = default;
