#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A list row that can be dragged out of its list (to drop a workspace or snapshot
    elsewhere) and still selects and clicks like the list's own rows. The list model
    sets the row and its flags each time it hands the component out. Message thread.
*/
class DraggableListBoxItem  : public juce::Component,
                              public juce::DragAndDropContainer
{
public:
    explicit DraggableListBoxItem (juce::ListBox& owner);
    ~DraggableListBoxItem() override;

    void setRow (int newRow) noexcept               { row = newRow; }
    void setSelected (bool isSelected) noexcept     { selected = isSelected; }
    void setCurrent (bool isCurrent) noexcept       { current = isCurrent; }
    void setMarked (bool isMarked) noexcept         { marked = isMarked; }

    int getRow() const noexcept                     { return row; }
    bool isSelected() const noexcept                { return selected; }
    bool isCurrent() const noexcept                 { return current; }
    bool isMarked() const noexcept                  { return marked; }

    /** The row's text. */
    virtual juce::String getText() = 0;
    /** What a drag of this row carries, for its drop targets to recognise. */
    virtual juce::String getDragDescription() = 0;

    /** The background for the flags: alert when marked, else highlight when current,
        else none (transparent black). */
    static juce::Colour getBackgroundFor (bool isMarked, bool isCurrent);

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

protected:
    juce::ListBox& owner;
    int row = 0;
    bool selected = false, current = false, marked = false;
    juce::String userText;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DraggableListBoxItem)
};
