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

void ViewModeBar::resized()
{
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setBounds (getWidth() - buttonWidth * ((int) i + 1), 0, buttonWidth, getHeight());
}
