/*
 * Shows one of up to three owned image copies as a child component over the background that
 * paintButton() draws. buttonStateChanged() picks the image from the pressed and toggle states,
 * swaps the child if the choice differs and sets its opacity; layOutImage() fits it into an inset
 * area. currentImage merely points at one of the copies, so it has to be let go before they are
 * replaced.
 */
#include "ui/IconButton.h"

using namespace juce;

IconButton::IconButton (const String& name, const String& tooltip)
    : Button (name)
{
    setButtonText ({});
    setTooltip (tooltip);
}

IconButton::~IconButton()
{
    if (currentImage != nullptr)
        removeChildComponent (currentImage);
}

void IconButton::setImages (const Drawable* normal, const Drawable* down, const Drawable* on)
{
    // Cleared before the old copies are destroyed below; otherwise buttonStateChanged() would
    // compare with, and remove, a dangling pointer.
    if (currentImage != nullptr)
    {
        removeChildComponent (currentImage);
        currentImage = nullptr;
    }

    normalImage = normal != nullptr ? normal->createCopy() : nullptr;
    downImage = down != nullptr ? down->createCopy() : nullptr;
    onImage = on != nullptr ? on->createCopy() : nullptr;

    buttonStateChanged();
}

void IconButton::setEdgeIndent (float newIndent)
{
    edgeIndent = newIndent;
    resized();
    repaint();
}

void IconButton::setRound (bool shouldBeRound)
{
    round = shouldBeRound;
    setOpaque (false);
    resized();
    repaint();
}

void IconButton::setOnColour (Colour colour)
{
    setColour (backgroundOnColourId, colour);
}

Colour IconButton::getTextColourFor (Colour background)
{
    return background.getBrightness() > 0.6f ? Colours::black : Colours::white;
}

void IconButton::buttonStateChanged()
{
    repaint();

    const float opacity = isEnabled() ? 1.0f : 0.4f;

    Drawable* image = nullptr;

    // Later choices win: the toggle state overrides the pressed state, and the normal image stands
    // in whenever the chosen one is missing.
    if (getState() == buttonDown)
        image = downImage.get();

    if (getToggleState())
        image = onImage != nullptr ? onImage.get() : downImage.get();

    if (image == nullptr)
        image = normalImage.get();

    if (image != currentImage)
    {
        if (currentImage != nullptr)
            removeChildComponent (currentImage);

        currentImage = image;

        if (currentImage != nullptr)
        {
            // Lets clicks on the icon reach the button beneath it.
            currentImage->setInterceptsMouseClicks (false, false);
            addAndMakeVisible (currentImage);
            layOutImage();
        }
    }

    // Done even when the image stays the same, because enablementChanged() comes here just to
    // change the opacity.
    if (currentImage != nullptr)
        currentImage->setAlpha (opacity);
}

void IconButton::enablementChanged()
{
    Button::enablementChanged();
    buttonStateChanged();
}

void IconButton::layOutImage()
{
    if (currentImage == nullptr)
        return;

    const auto w = getWidth(), h = getHeight();
    // About a sixth of the side, but at least 3 pixels: a width of 48 with no edge indent gives 8
    // on each side and leaves 32 for the image.
    const int insetX = jmax (3, (int) (((float) w + 2.0f * edgeIndent) / 6.0f));
    const int insetY = jmax (3, (int) (((float) h + 2.0f * edgeIndent) / 6.0f));

    const Rectangle<float> area ((float) insetX, (float) insetY,
                                 (float) jmax (0, w - 2 * insetX), (float) jmax (0, h - 2 * insetY));

    currentImage->setTransformToFit (area, RectanglePlacement::centred);
}

void IconButton::resized()
{
    layOutImage();

    large = (getWidth() > 30 && getHeight() > 30) || round;
    // Only the small style fills its whole bounds; rounded corners and circles leave pixels that
    // the parent has to paint.
    setOpaque (! large);
}

void IconButton::paintButton (Graphics& g, bool isMouseOver, bool isButtonDown)
{
    auto c = findColour (getToggleState() ? backgroundOnColourId : backgroundColourId, true);
    // Taken from the plain background, before the shading below, so that the text does not flip
    // between black and white on hover or press.
    const auto textColour = getTextColourFor (c);

    if (isMouseOver || isButtonDown)
        c = c.brighter (0.15f);

    if (! isEnabled())
        c = c.darker (0.35f);

    if (isButtonDown)
        c = c.darker (0.4f);

    const auto w = (float) getWidth(), h = (float) getHeight();

    if (round)
    {
        const auto m = jmin (w, h);
        const Rectangle<float> circle ((w - m) / 2.0f + edgeIndent / 2.0f, edgeIndent / 2.0f,
                                       m - edgeIndent, m - edgeIndent);
        g.setColour (c);
        g.fillEllipse (circle);
        g.setColour (c.darker (2.5f));
        g.drawEllipse (circle, 1.0f);
        return;
    }

    auto drawText = [&]
    {
        g.setColour (textColour);
        g.drawFittedText (getButtonText(), 2, 1, getWidth() - 4, getHeight() - 2, Justification::centred, 2, 1.0f);
    };

    if (large)
    {
        // 15 % of the shorter side, but no less than cornerSize: 60 by 40 with a corner size of 3
        // gives 6.
        const auto radius = jmin (jmax (cornerSize, w * 0.15f), jmax (cornerSize, h * 0.15f));
        g.setColour (c.darker (1.5f));
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, radius);
        g.setColour (c);
        g.fillRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, radius);
        drawText();
        return;
    }

    g.fillAll (c);
    drawText();
    g.setColour (c.darker (1.5f));
    g.drawRect (0, 0, getWidth(), getHeight(), 1);
}
