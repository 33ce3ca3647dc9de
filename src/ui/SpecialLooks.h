#pragma once

#include "ui/OrvelleLookAndFeel.h"

/** The look of the options dialog: the program's look with flat, squared tabs of
    its own. One instance lives in a process-wide global from start-up until shutdown
    deletes it. Message thread.
*/
class SpecialLooks  : public OrvelleLookAndFeel
{
public:
    SpecialLooks();
    ~SpecialLooks() override;

    /** Makes the global instance (replacing any earlier one) and returns it. */
    static SpecialLooks& createGlobal();
    /** The global instance, or none before start-up and after shutdown. */
    static SpecialLooks* getGlobal() noexcept;
    /** Deletes the global instance; nothing when there is none. */
    static void deleteGlobal();

    int getTabButtonSpaceAroundImage() override;
    int getTabButtonOverlap (int tabDepth) override;
    int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;
    void createTabButtonShape (juce::TabBarButton&, juce::Path&, bool isMouseOver, bool isMouseDown) override;
    void fillTabButtonShape (juce::TabBarButton&, juce::Graphics&, const juce::Path&,
                             bool isMouseOver, bool isMouseDown) override;
    void drawTabButtonText (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;

    /** The outline of one tab of the given size for the bar's orientation. */
    static juce::Path makeTabShape (float w, float h, juce::TabbedButtonBar::Orientation);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpecialLooks)
};
