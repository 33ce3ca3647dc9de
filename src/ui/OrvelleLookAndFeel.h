#pragma once

#include <array>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/ThemeColours.h"

/** The program's dark look-and-feel on the framework's third look: the colour table,
    the one typeface, the accent colours and the drawing of buttons, sliders, scroll
    bars, meters, progress bars, menus, combo boxes, alerts, title bars, toolbars and
    table headers. The scanner program uses it unchanged. Message thread.
*/
class OrvelleLookAndFeel  : public juce::LookAndFeel_V3
{
public:
    OrvelleLookAndFeel();
    ~OrvelleLookAndFeel() override;

    /** The one face every text of the program is drawn in. DejaVu ships with every
        Debian desktop, so text widths are the same on every machine we run on. */
    static constexpr const char* typefaceName = "DejaVu Sans";

    /** A plain or bold font of the program's face; tests measure text with it too. */
    static juce::Font makeFont (float height, bool bold = false);

    /** A distinguishing colour for numbered items: the list wraps after nine; a
        negative index gives transparent black. */
    juce::Colour getAccentColour (int index) const;
    int getNumAccentColours() const noexcept    { return accentColours.size(); }

    /** The look-and-feel a component draws with, when it is one of ours (its own, a
        parent's, else the default). */
    static OrvelleLookAndFeel* findFor (juce::Component& component);

    /** The background of flat buttons: the colour (lit while the mouse is over) and a
        black one-pixel frame. */
    static void drawFlatButtonBackground (juce::Graphics&, juce::Button&, juce::Colour colour,
                                          bool isMouseOver, bool isButtonDown);

    /** Where the title-bar buttons go, as close, minimise and maximise bounds (empty
        for a button the window lacks). */
    struct TitleButtonBounds
    {
        juce::Rectangle<int> close, minimise, maximise;
    };

    static TitleButtonBounds placeTitleBarButtons (int titleBarX, int titleBarY, int titleBarW, int titleBarH,
                                                   bool hasMinimise, bool hasMaximise, bool hasClose,
                                                   bool onLeft);

    /** The font of window titles in a title bar of that height. */
    static juce::Font getTitleBarFont (int titleBarHeight);

    /** The stripes of an indeterminate progress bar at a given time. */
    static juce::Path makeProgressStripes (int width, int height, juce::uint32 milliseconds);

    /** The number of lit segments of the device level meter (of seven). */
    static int getLitMeterSegments (float level) noexcept;

    //==============================================================================
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOver, bool isButtonDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isMouseOver, bool isButtonDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled, bool isMouseOver, bool isButtonDown) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isVertical, int thumbStart, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;
    void drawLevelMeter (juce::Graphics&, int width, int height, float level) override;
    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height,
                          double progress, const juce::String& text) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    /** A menu never takes the keyboard: its window hands the show's keys on. */
    void preparePopupMenuWindow (juce::Component& newWindow) override;
    /** Each menu that opens is told to the pass-through, so that a menu bar's can come back. */
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options& options) override;
    juce::Font getPopupMenuFont() override;

    int getDefaultMenuBarHeight() override;
    void drawMenuBarBackground (juce::Graphics&, int width, int height, bool isMouseOverBar,
                                juce::MenuBarComponent&) override;
    juce::Font getMenuBarFont (juce::MenuBarComponent&, int itemIndex, const juce::String& itemText) override;
    int getMenuBarItemWidth (juce::MenuBarComponent&, int itemIndex, const juce::String& itemText) override;
    void drawMenuBarItem (juce::Graphics&, int width, int height, int itemIndex, const juce::String& itemText,
                          bool isMouseOverItem, bool isMenuOpen, bool isMouseOverBar,
                          juce::MenuBarComponent&) override;

    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;

    juce::Font getAlertWindowFont() override;
    juce::Font getAlertWindowMessageFont() override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;

    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h,
                                     int titleSpaceX, int titleSpaceW, const juce::Image* icon,
                                     bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;
    void positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY,
                                        int titleBarW, int titleBarH,
                                        juce::Button* minimiseButton, juce::Button* maximiseButton,
                                        juce::Button* closeButton, bool positionTitleBarButtonsOnLeft) override;

    void paintToolbarBackground (juce::Graphics&, int width, int height, juce::Toolbar&) override;
    void paintToolbarButtonBackground (juce::Graphics&, int width, int height, bool isMouseOver,
                                       bool isMouseDown, juce::ToolbarItemComponent&) override;

    void drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) override;
    void drawTableHeaderColumn (juce::Graphics&, juce::TableHeaderComponent&, const juce::String& columnName,
                                int columnId, int width, int height, bool isMouseOver, bool isMouseDown,
                                int columnFlags) override;

    //==============================================================================
    /** The embedded pictures, for the gallery and for tests. */
    enum class AlertIcon { question, warning, information };
    static std::unique_ptr<juce::Drawable> createAlertIcon (AlertIcon);

    enum class TitleButtonImage { close, minimise, maximise, restore };
    static juce::Image getTitleButtonImage (TitleButtonImage);

protected:
    /** Title-bar background and its bottom line. */
    static void fillTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h);
    /** Title-bar icon and name. */
    static void drawTitleBarText (juce::DocumentWindow&, juce::Graphics&, int w, int h,
                                  int titleSpaceX, int titleSpaceW, const juce::Image* icon,
                                  bool drawTitleTextOnLeft);

private:
    juce::Array<juce::Colour> accentColours;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvelleLookAndFeel)
};
