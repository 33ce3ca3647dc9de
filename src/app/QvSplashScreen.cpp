#include "app/QvSplashScreen.h"
#include "engine/Identifiers.h"

/** Looks for the show every 50 ms, as the framework's own timer looks at the time. */
struct QvSplashScreen::ShowWatch  : private juce::Timer
{
    ShowWatch (QvSplashScreen& s, std::function<bool()> up) : splash (s), showIsUp (std::move (up))
    {
        startTimer (50);
    }

    ~ShowWatch() override   { stopTimer(); }

    void timerCallback() override
    {
        if (showIsUp != nullptr && showIsUp())
        {
            stopTimer();
            delete &splash;
        }
    }

    QvSplashScreen& splash;
    std::function<bool()> showIsUp;
};

QvSplashScreen::QvSplashScreen()
    : juce::SplashScreen ("Corvane", createImage(), false)
{
    versionLabel = std::make_unique<juce::Label>();
    versionLabel->setFont (juce::Font (18.0f));
    versionLabel->setText (getVersionLine(), juce::dontSendNotification);
    versionLabel->setColour (juce::Label::textColourId, juce::Colours::white);
    addAndMakeVisible (*versionLabel);

    secondLabel = std::make_unique<juce::Label>();
    addAndMakeVisible (*secondLabel);

    resized();
}

QvSplashScreen::~QvSplashScreen()
{
    showWatch.reset();
    secondLabel.reset();
    versionLabel.reset();

    // A bare X server without a compositor leaves the splash's pixels on the windows
    // below until they paint that area again, and no expose reaches them for it.
    const auto area = getScreenBounds();

    juce::MessageManager::callAsync ([area]
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* window = desktop.getComponent (i))
                window->repaint (window->getLocalArea (nullptr, area));
    });
}

void QvSplashScreen::leaveOnceTheShowIsUp (std::function<bool()> showIsUp)
{
    showWatch = std::make_unique<ShowWatch> (*this, std::move (showIsUp));
}

juce::String QvSplashScreen::getVersionLine()
{
    // __DATE__ reads "Jun  4 2018"; shown in the framework's "4 Jun 2018" form
    const auto build = juce::Time::getCompilationDate();
    return "Version: " + IDs::versionText + " Compiled " + build.toString (true, false);
}

juce::Image QvSplashScreen::createImage()
{
    // opaque: without a compositing window manager a see-through splash shows black
    juce::Image image (juce::Image::RGB, imageWidth, imageHeight, true);
    juce::Graphics g (image);

    const auto area = image.getBounds().toFloat();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF2B3440), 0.0f, 0.0f,
                                             juce::Colour (0xFF101318), 0.0f, (float) imageHeight, false));
    g.fillRect (area);
    g.setColour (juce::Colour (0xFF5A7A9A));
    g.drawRect (area, 2.0f);

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (64.0f, juce::Font::bold));
    g.drawText ("Corvane 2", juce::Rectangle<int> (26, 50, imageWidth - 52, 80), juce::Justification::centredLeft);
    return image;
}

void QvSplashScreen::resized()
{
    if (versionLabel == nullptr || secondLabel == nullptr)
        return;

    versionLabel->setBounds (26, 138, getWidth() - 20, 25);
    secondLabel->setBounds (versionLabel->getX(), versionLabel->getY() + 20, getWidth() - 20, 20);
}
