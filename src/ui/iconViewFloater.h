#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The pop-out of a dock panel whose column is collapsed to icons: a small top-level
    window beside the icon that shows the panel's content, borrowed from the panel
    for as long as the panel is in icon view. Message thread only.
*/
class iconViewFloater : public juce::Component
{
public:
    static constexpr int topMargin = 12;

    explicit iconViewFloater (const juce::String& name);
    ~iconViewFloater() override;

    /** Makes the content (not owned; none lets go of the current one) the visible
        child and lays out. */
    void showContent (juce::Component* newContent);
    juce::Component* getContent() const noexcept    { return content; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::Component* content = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (iconViewFloater)
};
