#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The processor and tool button of every view: an icon (a child drawable) on a
    coloured background, one colour when off and one when toggled on. Small buttons
    are square and opaque; large (over 30 pixels both ways) or round ones are drawn
    with rounded corners or as a circle. Message thread.
*/
class IconButton  : public juce::Button
{
public:
    enum ColourIds
    {
        backgroundColourId   = 0x1014011,   ///< background while the toggle state is off
        backgroundOnColourId = 0x1014012    ///< background while it is on
    };

    IconButton (const juce::String& name, const juce::String& tooltip);
    ~IconButton() override;

    /** Copies of the images for the normal, pressed and toggled-on states; any may be
        missing (a toggled-on button without an on image shows the down image). */
    void setImages (const juce::Drawable* normal, const juce::Drawable* down = nullptr,
                    const juce::Drawable* on = nullptr);

    void setEdgeIndent (float newIndent);
    void setRound (bool shouldBeRound);
    void setOnColour (juce::Colour colour);
    void setCornerSize (float newSize)                  { cornerSize = newSize; repaint(); }

    bool isLarge() const noexcept                       { return large; }
    bool isRound() const noexcept                       { return round; }
    /** The image shown now (one of the three), for tests and subclasses. */
    juce::Drawable* getCurrentImage() const noexcept    { return currentImage; }
    juce::Drawable* getNormalImage() const noexcept     { return normalImage.get(); }
    juce::Drawable* getDownImage() const noexcept       { return downImage.get(); }
    juce::Drawable* getOnImage() const noexcept         { return onImage.get(); }

    /** Black on light backgrounds, white on dark ones. */
    static juce::Colour getTextColourFor (juce::Colour background);

    void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;
    void buttonStateChanged() override;
    void enablementChanged() override;
    void resized() override;

private:
    std::unique_ptr<juce::Drawable> normalImage, downImage, onImage;
    juce::Drawable* currentImage = nullptr;
    float cornerSize = 3.0f;
    float edgeIndent = 0.0f;
    bool round = false;
    bool large = false;

    void layOutImage();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
};
