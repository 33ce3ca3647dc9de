#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editable cell of the device and channel tables: edited on a double-click only,
    so that a single click still selects the row, and an edit survives losing the
    focus. It remembers the row and column it shows, so its listener knows which
    entry the new text belongs to. Message thread.
*/
class tableEditLabel  : public juce::Label
{
public:
    tableEditLabel();
    ~tableEditLabel() override;

    void setRowAndColumn (int newRow, int newColumnId) noexcept  { row = newRow; columnId = newColumnId; }
    int getRow() const noexcept                                  { return row; }
    int getColumnId() const noexcept                             { return columnId; }

    /** Passed to the parent, which selects the row. */
    void mouseDown (const juce::MouseEvent& event) override;

private:
    int row = -1;
    int columnId = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (tableEditLabel)
};
