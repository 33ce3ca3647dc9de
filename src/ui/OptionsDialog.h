#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The frame of the program's tabbed settings dialogs: a column of tabs on the left,
    one page per tab, and an "OK" button in the bottom right corner above the pages.

    Pages apply each change the moment it is made, so the dialog holds nothing
    pending: "OK", Escape and the close button all just close it. A window derived
    from this adds its pages with addPage(); the tabbed component owns them and
    deletes them with the window. The dialog is meant to be the content of a
    DialogWindow, whose modal state "OK" ends with 1.

    Message thread only.
*/
class OptionsDialog  : public juce::Component,
                       public juce::Button::Listener
{
public:
    OptionsDialog();
    ~OptionsDialog() override;

    /** Adds a tab holding the page, in the pages' colour; the tabbed component takes
        the page and deletes it with the dialog. The page is resized to the page area. */
    void addPage (const juce::String& tabName, std::unique_ptr<juce::Component> page);

    /** The page of a tab, or none. */
    juce::Component* getPage (int tabIndex) const;

    juce::TabbedComponent& getTabs() noexcept       { return tabs; }
    juce::Button& getOkButton() noexcept            { return okButton; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    static constexpr juce::uint32 backgroundColour = 0xff2d2a2a;

    /** The settings pages' caption: name, text, 15-point font, left, not editable, in the
        theme's text colour. */
    static void styleCaption (juce::Label&, const char* name, const juce::String& text);

private:
    juce::TabbedComponent tabs { juce::TabbedButtonBar::TabsAtLeft };
    juce::TextButton okButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OptionsDialog)
};
