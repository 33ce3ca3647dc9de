#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/FlatButton.h"

#include <array>

/** The four buttons at the right end of the view bar that switch the main area between
    the chain view, the live cue list, the patch grid and the wire view. Each button
    runs its view-mode command through the command manager, which also lights the
    button of the current view (its command is the ticked one). Message thread.
*/
class ViewModeBar  : public juce::Component
{
public:
    /** Without a command manager the application's is used, when there is one. */
    explicit ViewModeBar (juce::ApplicationCommandManager* commandManager = nullptr);
    ~ViewModeBar() override;

    void resized() override;

    int getNumButtons() const noexcept              { return (int) buttons.size(); }
    juce::Button* getButton (int index) const       { return buttons[(size_t) index].get(); }

    static constexpr int numButtons = 4;
    static constexpr int buttonWidth = 80;
    /** The leftmost button starts a pixel left of the bar's edge. */
    static constexpr int fullWidth = numButtons * buttonWidth - 1;

    /** How narrow the bar can be with every button's text whole: narrower than its full
        width, each button gives way towards what its text needs. */
    int getNarrowestWidth (int height) const;

private:
    /** What the button's text needs, as the look-and-feel draws it, up to the full width. */
    int getWidthNeeded (size_t index, int height) const;

    std::array<std::unique_ptr<FlatButton>, numButtons> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewModeBar)
};
