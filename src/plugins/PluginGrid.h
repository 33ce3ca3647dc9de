#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/GridLayout.h"

#include <optional>

/** Plug-ins as pictures: one cell per plug-in, laid out by the grid. A click on a cell
    makes its plug-in the grid's choice and sends a change message; the chooser's tree
    and the recent strip decide what follows. The grid owns its cells. Message thread.
*/
class PluginGrid  : public GridLayout,
                    public juce::ChangeBroadcaster
{
public:
    /** One plug-in: its thumbnail from the "Thumbnails" folder or, when it has none, a
        coloured placeholder with the first letters of its name; its name and a badge
        for its format; the whole name as its tooltip. No mouse handling of its own: the
        grid listens to it. */
    class PluginGridCell  : public juce::Component,
                            public juce::SettableTooltipClient
    {
    public:
        explicit PluginGridCell (const juce::PluginDescription& description);
        ~PluginGridCell() override;

        const juce::PluginDescription& getDescription() const noexcept    { return description; }
        const juce::String& getLabel() const noexcept                     { return label; }
        juce::Colour getPlaceholderColour() const noexcept                { return placeholderColour; }
        juce::Drawable* getBadge() const noexcept                         { return badge.get(); }

        static constexpr int maxLabelLength = 5;

        /** The placeholder colour for a label: the palette entry its hash picks (a
            non-negative remainder, so that every name gets a visible colour), or the
            default when the look-and-feel has no palette. */
        static juce::Colour placeholderColourFor (const juce::String& label, juce::LookAndFeel& lookAndFeel);

        /** The thumbnail files tried, in order: the name the capture and the database
            store, the plug-in's identifier string, and the first name with the unique id
            added. A candidate whose name could leave the folder is left out. */
        static juce::Array<juce::File> thumbnailCandidates (const juce::PluginDescription& description);

        /** The badge of a format ("VST", "VST3" or "AudioUnit"); none for any other. */
        static std::unique_ptr<juce::Drawable> createBadge (const juce::String& formatName);

        void paint (juce::Graphics&) override;
        void resized() override;
        void mouseEnter (const juce::MouseEvent&) override     { repaint(); }
        void mouseExit (const juce::MouseEvent&) override      { repaint(); }

    private:
        void drawThumbnail (juce::Graphics&, juce::Rectangle<int> area, bool& found);

        const juce::PluginDescription description;
        juce::String label;
        juce::Colour placeholderColour { 0xffffaa62 };
        std::unique_ptr<juce::Drawable> badge;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginGridCell)
    };

    PluginGrid();
    ~PluginGrid() override;

    /** The name as it fits the width in the font: whole when it fits, else its start and
        its end around an ellipsis, the end given the larger share, so that names that
        share a long start stay apart. Used by the cells and the chooser's text rows. */
    static juce::String fitName (const juce::String& name, const juce::Font& font, float width);

    /** A visible cell for the plug-in, with the grid listening to its mouse. */
    PluginGridCell* addPlugin (const juce::PluginDescription& description);

    int getNumCells() const noexcept        { return cells.size(); }
    PluginGridCell* getCell (int index) const noexcept  { return cells[index]; }

    /** The plug-in of the cell last clicked, or none. */
    const juce::PluginDescription* getChosenPlugin() const noexcept  { return chosen ? &*chosen : nullptr; }

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    juce::OwnedArray<PluginGridCell> cells;
    std::optional<juce::PluginDescription> chosen;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginGrid)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginGrid)
};
