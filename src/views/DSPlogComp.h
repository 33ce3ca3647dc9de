#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "views/StatusBar.h"

/** The graph of the status bar's DSP load history: the newest sample at the right
    edge, the oldest at the left, with bands at 50 % and 90 %. Shown in a call-out box,
    which owns it; it repaints every 2000 ms and draws nothing once the status bar is
    gone. Message thread.
*/
class DSPlogComp  : public juce::Component,
                    public juce::Timer
{
public:
    explicit DSPlogComp (StatusBar* statusBar);
    ~DSPlogComp() override;

    /** The history's outline in unit coordinates: (0, 1), (1, 1), then one point per
        slot from the newest at x = 1 back to the oldest at x = 1/600, each at
        y = 1 - load, and back to (0, 1). */
    static juce::Path createHistoryOutline (const std::array<double, StatusBar::historySize>& history, int nextPosition);

    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Rectangle<int> getHalfLoadBand() const noexcept   { return halfBand; }
    juce::Rectangle<int> getHighLoadBand() const noexcept   { return highBand; }

    static constexpr juce::uint32 backgroundColour = 0x18bababa;
    static constexpr juce::uint32 halfBandColour = 0xfffffd51;
    static constexpr juce::uint32 highBandColour = 0xfffb407d;
    static constexpr juce::uint32 historyColour = 0xffa3e963;

private:
    juce::WeakReference<StatusBar> statusBar;
    std::unique_ptr<juce::Label> title;
    juce::Rectangle<int> halfBand, highBand;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DSPlogComp)
};
