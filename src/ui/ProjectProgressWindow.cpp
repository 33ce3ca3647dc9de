/*
 * Shows a status line above a progress bar and paints three coloured dots beneath them. Setting
 * the progress only writes a number, which the bar polls by itself, while a new status text goes
 * straight into the label.
 */
#include "ui/ProjectProgressWindow.h"
#include "ui/OrvelleLookAndFeel.h"

using namespace juce;

ProjectProgressWindow::ProjectProgressWindow (DataModule* module)
    : dataModule (module)
{
    // The bar keeps a reference to this member and reads it on a timer, so the member must outlive
    // the bar.
    progressBar = std::make_unique<ProgressBar> (progress);
    progressBar->setName ("progBar");
    addAndMakeVisible (*progressBar);

    statusLabel = std::make_unique<Label> ("labelStatus", TRANS ("Please wait"));
    statusLabel->setFont (OrvelleLookAndFeel::makeFont (22.0f));
    statusLabel->setJustificationType (Justification::centred);
    statusLabel->setEditable (false, false, false);
    statusLabel->setColour (Label::textColourId, Colours::white);
    statusLabel->setColour (TextEditor::textColourId, Colours::black);
    statusLabel->setColour (TextEditor::backgroundColourId, Colours::transparentBlack);
    addAndMakeVisible (*statusLabel);

    // Comes last because it calls resized(), which uses both children.
    setSize (400, 100);
}

ProjectProgressWindow::~ProjectProgressWindow()
{
    progressBar.reset();
    statusLabel.reset();
}

void ProjectProgressWindow::setStatusText (const String& text)
{
    statusLabel->setText (text, dontSendNotification);
}

void ProjectProgressWindow::resized()
{
    // At the initial height of 100 the text spans 16 to 40 and the bar 46 to 58, clear of the dots
    // at 71.
    progressBar->setBounds (16, roundToInt (getHeight() * 0.46), getWidth() - 32, 12);
    statusLabel->setBounds (16, roundToInt (getHeight() * 0.16), getWidth() - 32, 24);
}

std::array<Point<int>, 3> ProjectProgressWindow::getDotPositions (int width)
{
    // A width of 400 gives left edges of 166, 190 and 214: dots 20 wide with gaps of 4.
    return { Point<int> (roundToInt (width * 0.465) - 20, 71),
             Point<int> (roundToInt (width * 0.5) - 10, 71),
             Point<int> (roundToInt (width * 0.535), 71) };
}

void ProjectProgressWindow::paint (Graphics& g)
{
    g.fillAll (Colour (0xff3f3f3f));

    const auto dots = getDotPositions (getWidth());
    const Colour colours[] = { Colour (0xff77ff58), Colour (0xff58b2ff), Colour (0xffe93e98) };

    for (size_t i = 0; i < dots.size(); ++i)
    {
        g.setColour (colours[i]);
        g.fillEllipse ((float) dots[i].x, (float) dots[i].y, 20.0f, 20.0f);
    }
}
