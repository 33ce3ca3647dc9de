#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A titled, coloured band over a list of pins ("Inputs", "Outputs"), used by the
    audio and MIDI routing panels and the route cue editors. Message thread only.
*/
class IOBandSeperator : public juce::Component
{
public:
    explicit IOBandSeperator (const juce::String& title);
    ~IOBandSeperator() override;

    void setTitle (const juce::String& title, juce::Colour colour);
    juce::String getTitle() const                   { return labelTitle.getText(); }
    juce::Colour getBandColour() const noexcept     { return bandColour; }

    /** Each of red, green and blue moved a tenth of the way to full brightness. */
    static juce::Colour brightenedForGradient (juce::Colour colour) noexcept;

    void paint (juce::Graphics&) override;

    static constexpr juce::uint32 inputColour = 0xff25a7fc;
    static constexpr juce::uint32 outputColour = 0xfffca525;

private:
    juce::Colour bandColour { 0x00000000 };
    juce::Label labelTitle { "labelTitle", {} };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IOBandSeperator)
};
