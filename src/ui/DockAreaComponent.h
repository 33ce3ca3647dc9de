#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class DockablePanelComponent;

/** One dock column (side 0 left, 1 right): its panels in display order, stacked from
    the top. Hidden panels keep their place in the order. Message thread.
*/
class DockAreaComponent : public juce::Component
{
public:
    static constexpr int expandedWidth = 224;
    static constexpr int emptyWidth = 5;

    explicit DockAreaComponent (int side);
    ~DockAreaComponent() override;

    int getSide() const noexcept                    { return side; }

    /** Docks the panel at the end of this column (remembering its floating bounds
        when it floated; taking it out of another column first) and relayouts. */
    void addPanel (DockablePanelComponent* panel);
    /** Takes the panel out of this column. */
    void removePanel (DockablePanelComponent* panel);

    int getNumPanels() const noexcept               { return panels.size(); }
    DockablePanelComponent* getPanel (int index) const noexcept { return panels[index]; }

    bool isExpanded() const noexcept                { return expanded; }
    void setExpanded (bool shouldBeExpanded);

    /** The width the column takes: wide when expanded with a visible panel. */
    int getRequiredWidth() const;

    /** Restacks the visible panels. */
    void updateLayout();

    /** "DockAreaExpanded" and a "PanelOrder" child. */
    void saveState (juce::ValueTree& element) const;
    /** A missing element expands the column and keeps the order. */
    void restoreState (const juce::ValueTree& element, const std::function<DockablePanelComponent* (int)>& findPanel);

    void resized() override     { updateLayout(); }

private:
    const int side;
    juce::Array<DockablePanelComponent*> panels;   // not owned: the dock manager owns them
    bool expanded = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DockAreaComponent)
};
