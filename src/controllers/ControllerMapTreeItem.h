#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ControllerMapTree;

/** One row of the controller map tree: a group (program commands, a chain, a plug-in,
    a parameter group) or a parameter. It paints itself by the active map's assignments
    at paint time, so it follows learn mode and presets at the next repaint. Message
    thread.
*/
class ControllerMapTreeItem  : public juce::TreeViewItem
{
public:
    ControllerMapTreeItem (ControllerMapTree& owner, const juce::ValueTree& node);
    ~ControllerMapTreeItem() override;

    bool mightContainSubItems() override;
    juce::String getUniqueName() const override;
    int getItemHeight() const override                      { return rowHeight; }
    std::unique_ptr<juce::Component> createItemComponent() override;
    void paintItem (juce::Graphics&, int width, int height) override;
    void itemClicked (const juce::MouseEvent&) override;
    void itemDoubleClicked (const juce::MouseEvent&) override;

    const juce::ValueTree& getNode() const noexcept         { return node; }
    const juce::String& getControllableId() const noexcept  { return controllableId; }
    int getParameterId() const noexcept                     { return parameterId; }
    juce::String getParameterName() const;

    bool isLeaf() const                                     { return node.getNumChildren() == 0; }
    /** A parameter that can be mapped: a known target and a parameter id of 0 or more. */
    bool hasRealTarget() const;
    /** This node or one below it is mapped to the current control. */
    bool isMine() const;
    /** The same for any control. */
    bool isMappedToAny() const;
    juce::Colour getBackgroundColour() const;

    static constexpr int rowHeight = 24;
    /** The left area of a row where a click maps (or opens a group). */
    static constexpr int mapZoneWidth = 56;

private:
    static bool anyNode (const juce::ValueTree& node, const std::function<bool (const juce::String&, int)>& test);

    ControllerMapTree& tree;
    juce::ValueTree node;
    juce::String controllableId;
    int parameterId;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllerMapTreeItem)
};
