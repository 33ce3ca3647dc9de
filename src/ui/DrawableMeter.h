#pragma once

#include "ui/MeterBase.h"

/** A meter drawn from a pair of pictures, one for on and one for off. It draws
    nothing itself; DrawableLedMeter is the one that is made. Message thread.
*/
class DrawableMeter : public MeterBase
{
public:
    explicit DrawableMeter (bool isInputMeter);
    ~DrawableMeter() override;

    /** Keeps copies of both pictures (either may be none) in place of the previous ones. */
    void setImages (const juce::Drawable* onPicture, const juce::Drawable* offPicture);

    const juce::Drawable* getOnImage() const noexcept   { return onImage.get(); }
    const juce::Drawable* getOffImage() const noexcept  { return offImage.get(); }

protected:
    std::unique_ptr<juce::Drawable> onImage;
    std::unique_ptr<juce::Drawable> offImage;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrawableMeter)
};
