#include "views/ViewModeBar.h"

#include "app/CommandIDs.h"
#include "app/Corvane2Application.h"
#include "ui/FlatButton.h"
#include "ui/ThemeColours.h"

namespace
{
    struct ModeButton
    {
        const char* text;
        const char* tooltip;
        const char* name;
        juce::CommandID command;
    };

    // In the order of the view modes; laid out from the right edge leftwards.
    const ModeButton modeButtons[ViewModeBar::numButtons] = {
        { "Chains",      "Click to view signal chains", "chainModeButton",     CommandIDs::viewChains },
        { "Cue List",    "View fullscreen cue list",    "cueListModeButton",   CommandIDs::viewLiveCueList },
        { "Audio Patch", "View Patch Grid",             "patchGridModeButton", CommandIDs::viewPatchGrid },
        { "Wire",        "Wire View",                   "wireViewModeButton",  CommandIDs::viewWire }
    };
}

ViewModeBar::ViewModeBar (juce::ApplicationCommandManager* manager)
{
    setName ("viewModeBar");

    if (manager == nullptr)
        manager = Corvane2Application::getCommandManager();

    for (size_t i = 0; i < buttons.size(); ++i)
    {
        const auto& row = modeButtons[i];
        buttons[i] = std::make_unique<FlatButton> (row.name, juce::translate (row.text), juce::translate (row.tooltip));
        addAndMakeVisible (*buttons[i]);
    }

    for (size_t i = 0; i < buttons.size(); ++i)
    {
        buttons[i]->setColour (juce::TextButton::buttonOnColourId, ThemeColours::highlight);

        if (manager != nullptr)
            buttons[i]->setCommandToTrigger (manager, modeButtons[i].command, true);
    }

    setSize (400, 31);
}

ViewModeBar::~ViewModeBar()
{
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it)
        it->reset();
}

int ViewModeBar::getWidthNeeded (size_t index, int height) const
{
    auto& button = *buttons[index];
    height = juce::jmax (1, height);
    const auto font = button.getLookAndFeel().getTextButtonFont (button, height);

    // The framework's button text keeps this much from either edge at this height.
    const auto indent = juce::jmin (juce::roundToInt (font.getHeight() * 0.6f), 2 + juce::jmin (height, buttonWidth) / 2 / 2);
    const auto text = (int) std::ceil (font.getStringWidthFloat (button.getButtonText()));
    return juce::jmin (buttonWidth, text + 2 * indent);
}

int ViewModeBar::getNarrowestWidth (int height) const
{
    int width = -1;

    for (size_t i = 0; i < buttons.size(); ++i)
        width += getWidthNeeded (i, height);

    return width;
}

void ViewModeBar::resized()
{
    // Narrower than its full width, each button gives way in proportion to what it can
    // spare of its width, so that every text stays whole down to the narrowest width.
    const auto h = getHeight();
    std::array<int, numButtons> spare {};
    int allSpare = 0;

    for (size_t i = 0; i < buttons.size(); ++i)
        allSpare += (spare[i] = buttonWidth - getWidthNeeded (i, h));

    const auto given = juce::jlimit (0, allSpare, fullWidth - getWidth());
    auto right = getWidth();

    for (size_t i = 0; i < buttons.size(); ++i)
    {
        auto width = buttonWidth - (allSpare > 0 ? (given * spare[i] + allSpare / 2) / allSpare : 0);

        // The last takes what rounding left, starting a pixel early as at full width.
        if (given > 0 && i + 1 == buttons.size())
            width = right + 1;

        buttons[i]->setBounds (right - width, 0, width, h);
        right -= width;
    }
}
