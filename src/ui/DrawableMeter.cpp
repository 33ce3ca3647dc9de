/*
 * Holds the on and off pictures as its own copies, so the caller's drawables need not outlive
 * setImages().
 */
#include "ui/DrawableMeter.h"

DrawableMeter::DrawableMeter (bool isInputMeter)
    : MeterBase (isInputMeter)
{
}

DrawableMeter::~DrawableMeter() = default;

void DrawableMeter::setImages (const juce::Drawable* onPicture, const juce::Drawable* offPicture)
{
    onImage = onPicture != nullptr ? onPicture->createCopy() : nullptr;
    offImage = offPicture != nullptr ? offPicture->createCopy() : nullptr;
    repaint();
}
