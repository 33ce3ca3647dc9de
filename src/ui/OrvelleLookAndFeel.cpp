#include "ui/OrvelleLookAndFeel.h"
#include "ui/ShowThroughBoxes.h"
#include "ui/IconButton.h"

#include <cmath>

using namespace juce;

namespace
{
    // Alert icons: a circle or triangle in its own colour with a dark outline and a black sign.
    const char* const questionIconSvg =
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="80" height="80">)svg"
        R"svg(<circle cx="40" cy="40" r="39" fill="rgb(146,190,215)" stroke="rgb(37,37,37)" stroke-width="2"/>)svg"
        R"svg(<path d="M27 30 C27 21 33 16 41 16 C49 16 55 21 55 29 C55 36 50 39 46 42 C43 44 43 46 43 51 L36 51 )svg"
        R"svg(C36 44 37 40 42 37 C46 34 48 32 48 29 C48 25 45 22 41 22 C37 22 34 25 34 30 Z" fill="black"/>)svg"
        R"svg(<rect x="35.5" y="56" width="8" height="8" fill="black"/>)svg"
        R"svg(</svg>)svg";

    const char* const warningIconSvg =
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="85" height="74">)svg"
        R"svg(<path d="M42.5 1 L84 73 L1 73 Z" fill="rgb(241,78,101)" stroke="rgb(37,37,37)" stroke-width="2" )svg"
        R"svg(stroke-linejoin="round"/>)svg"
        R"svg(<path d="M38.5 24 L46.5 24 L45 52 L40 52 Z" fill="black"/>)svg"
        R"svg(<rect x="38.5" y="57" width="8" height="8" fill="black"/>)svg"
        R"svg(</svg>)svg";

    const char* const informationIconSvg =
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="80" height="80">)svg"
        R"svg(<circle cx="40" cy="40" r="39" fill="rgb(150,212,128)" stroke="rgb(37,37,37)" stroke-width="2"/>)svg"
        R"svg(<rect x="36" y="16" width="8" height="8" fill="black"/>)svg"
        R"svg(<rect x="36" y="30" width="8" height="34" fill="black"/>)svg"
        R"svg(</svg>)svg";

    const Colour titleButtonGrey { 0xfff1f1f1 };

    Image drawTitleButtonImage (OrvelleLookAndFeel::TitleButtonImage kind)
    {
        Image image (Image::ARGB, 16, 14, true);
        Graphics g (image);
        g.setColour (titleButtonGrey);

        switch (kind)
        {
            case OrvelleLookAndFeel::TitleButtonImage::close:
            {
                Path cross;
                cross.startNewSubPath (3.5f, 0.5f);
                cross.lineTo (12.5f, 9.5f);
                cross.startNewSubPath (12.5f, 0.5f);
                cross.lineTo (3.5f, 9.5f);
                g.strokePath (cross, PathStrokeType (2.0f));
                break;
            }
            case OrvelleLookAndFeel::TitleButtonImage::minimise:
                g.fillRect (2, 10, 12, 2);
                break;
            case OrvelleLookAndFeel::TitleButtonImage::maximise:
                g.fillRect (2, 0, 11, 3);
                g.fillRect (2, 0, 1, 11);
                g.fillRect (12, 0, 1, 11);
                g.fillRect (2, 10, 11, 1);
                break;
            case OrvelleLookAndFeel::TitleButtonImage::restore:
                g.drawRect (5, 0, 9, 9, 2);
                image.clear ({ 2, 4, 9, 9 });
                g.drawRect (2, 4, 9, 9, 2);
                break;
        }

        return image;
    }

    void addTriangle (Path& path, Point<float> a, Point<float> b, Point<float> c)
    {
        path.addTriangle (a, b, c);
    }
}

//==============================================================================
OrvelleLookAndFeel::OrvelleLookAndFeel()
{
    setColour (TextButton::buttonColourId, Colour (0xff3c3c3c));
    setColour (TextButton::buttonOnColourId, ThemeColours::active);
    setColour (TextButton::textColourOffId, Colours::white);
    setColour (ToggleButton::textColourId, Colours::white);
    setColour (TextEditor::backgroundColourId, ThemeColours::editorBackground);
    setColour (TextEditor::textColourId, Colours::white);
    setColour (TextEditor::highlightColourId, ThemeColours::textHighlight);
    setColour (TextEditor::highlightedTextColourId, Colours::black);
    setColour (TextEditor::outlineColourId, Colours::black);
    setColour (TextEditor::focusedOutlineColourId, Colour (0xff1e1e1e));
    setColour (Label::textColourId, Colours::white);
    setColour (Label::backgroundWhenEditingColourId, Colours::darkgrey);
    setColour (Label::textWhenEditingColourId, Colours::white);
    setColour (Label::outlineWhenEditingColourId, ThemeColours::blue);
    setColour (ScrollBar::backgroundColourId, Colour (0xff1e1e1e));
    setColour (ScrollBar::thumbColourId, Colour (0xffebebeb));
    setColour (ScrollBar::trackColourId, Colour (0xff3c3c3c));
    setColour (TreeView::backgroundColourId, ThemeColours::darkBackground);
    setColour (TreeView::selectedItemBackgroundColourId, ThemeColours::selection);
    setColour (PopupMenu::backgroundColourId, Colour (0xfff0f0f0));
    setColour (PopupMenu::textColourId, Colours::black);
    setColour (PopupMenu::highlightedBackgroundColourId, Colour (0xff3399ff));
    setColour (PopupMenu::highlightedTextColourId, Colours::white);
    setColour (ComboBox::backgroundColourId, ThemeColours::darkBackground);
    setColour (ComboBox::textColourId, Colours::white);
    setColour (ComboBox::outlineColourId, Colours::black);
    setColour (ComboBox::buttonColourId, ThemeColours::lightGrey);
    setColour (Slider::textBoxTextColourId, Colours::white);
    setColour (Slider::textBoxBackgroundColourId, ThemeColours::editorBackground);
    setColour (Slider::textBoxHighlightColourId, ThemeColours::textHighlight);
    setColour (Slider::textBoxOutlineColourId, Colours::black);
    setColour (AlertWindow::backgroundColourId, Colour (0xffdcdcdc));
    setColour (AlertWindow::outlineColourId, Colours::black);
    setColour (ListBox::backgroundColourId, ThemeColours::darkBackground);
    setColour (ListBox::outlineColourId, Colours::black);
    setColour (ListBox::textColourId, Colours::white);
    setColour (Toolbar::backgroundColourId, ThemeColours::toolbarBackground);
    setColour (Toolbar::buttonMouseOverBackgroundColourId, ThemeColours::toolbarBackground.darker (0.4f));
    setColour (Toolbar::buttonMouseDownBackgroundColourId, ThemeColours::toolbarBackground.brighter (0.4f));
    setColour (FileSearchPathListComponent::backgroundColourId, ThemeColours::darkBackground);
    // the file chooser's lists and boxes sit on the dark list background
    setColour (DirectoryContentsDisplayComponent::textColourId, Colours::white);
    setColour (DirectoryContentsDisplayComponent::highlightColourId, ThemeColours::selection);
    setColour (DirectoryContentsDisplayComponent::highlightedTextColourId, Colours::black);
    setColour (FileBrowserComponent::currentPathBoxBackgroundColourId, ThemeColours::darkBackground);
    setColour (FileBrowserComponent::currentPathBoxTextColourId, Colours::white);
    // The header text is laid out from the look, not from the box that shows it.
    setColour (FileChooserDialogBox::titleTextColourId, Colours::white);
    setColour (FileBrowserComponent::currentPathBoxArrowColourId, Colours::white);
    setColour (FileBrowserComponent::filenameBoxBackgroundColourId, ThemeColours::editorBackground);
    setColour (FileBrowserComponent::filenameBoxTextColourId, Colours::white);
    setColour (TabbedButtonBar::frontOutlineColourId, Colours::black);
    setColour (IconButton::backgroundColourId, Colour (0xff6f798a));
    setColour (IconButton::backgroundOnColourId, Colour (0xff535353));

    for (auto argb : { 0xff4fc4f6u, 0xfffcb150u, 0xffe36176u, 0xff11a8abu, 0xff8de690u,
                       0xff728cb8u, 0xffffd673u, 0xff225b66u, 0xff8dbf67u })
        accentColours.add (Colour (argb));

    setDefaultSansSerifTypefaceName (typefaceName);
}

OrvelleLookAndFeel::~OrvelleLookAndFeel() = default;

Font OrvelleLookAndFeel::makeFont (float height, bool bold)
{
    return Font (typefaceName, height, bold ? Font::bold : Font::plain);
}

Colour OrvelleLookAndFeel::getAccentColour (int index) const
{
    if (index < 0 || accentColours.isEmpty())
        return Colours::transparentBlack;

    return accentColours[index % accentColours.size()];
}

OrvelleLookAndFeel* OrvelleLookAndFeel::findFor (Component& component)
{
    return dynamic_cast<OrvelleLookAndFeel*> (&component.getLookAndFeel());
}

//==============================================================================
void OrvelleLookAndFeel::drawButtonBackground (Graphics& g, Button& button, const Colour& backgroundColour,
                                               bool isMouseOver, bool isButtonDown)
{
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();

    Path outline;
    outline.addRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, 1.0f, 1.0f, true, true, true, true);

    auto base = backgroundColour;

    if (isMouseOver)
        base = base.brighter (isButtonDown ? 0.2f : 0.03f);

    g.setGradientFill (ColourGradient (base.brighter (0.07f), 0.0f, 0.0f, base, 0.0f, h, false));
    g.fillPath (outline);

    g.setColour (Colour (0xff0a0a0a));
    g.strokePath (outline, PathStrokeType (1.0f));

    if (w - 2.0f > 2.0f)
    {
        g.setColour (base.brighter (0.3f));
        g.fillRect (2.0f, 1.0f, w - 4.0f, 1.0f);
    }

    if (h - 2.0f > 1.0f)
    {
        g.setColour (base.brighter (0.1f));
        g.fillRect (1.0f, 1.0f, 1.0f, h - 3.0f);
    }

    g.setColour (base.darker (0.12f));

    if (w - 2.0f > 2.0f)
        g.fillRect (2.0f, h - 2.0f, w - 4.0f, 1.0f);

    if (h - 2.0f > 1.0f)
        g.fillRect (w - 2.0f, 1.0f, 1.0f, h - 3.0f);
}

void OrvelleLookAndFeel::drawFlatButtonBackground (Graphics& g, Button& button, Colour colour,
                                                   bool isMouseOver, bool isButtonDown)
{
    if (isMouseOver)
        colour = colour.brighter (isButtonDown ? 0.2f : 0.03f);

    g.setColour (colour);
    g.fillRect (0, 0, button.getWidth(), button.getHeight());
    g.setColour (Colours::black);
    g.drawRect (0, 0, button.getWidth(), button.getHeight(), 1);
}

void OrvelleLookAndFeel::drawToggleButton (Graphics& g, ToggleButton& button, bool isMouseOver, bool isButtonDown)
{
    const auto h = button.getHeight();
    const auto fontSize = jmin (15.0f, (float) h * 0.75f);
    const auto tickWidth = fontSize * 1.1f;

    drawTickBox (g, button, 4.0f, ((float) h - tickWidth) * 0.5f, tickWidth, tickWidth,
                 button.getToggleState(), button.isEnabled(), isMouseOver, isButtonDown);

    g.setColour (button.findColour (ToggleButton::textColourId));
    g.setFont (makeFont (fontSize));

    if (! button.isEnabled())
        g.setOpacity (0.5f);

    const auto textX = (int) tickWidth + 5;
    g.drawFittedText (button.getButtonText(), textX, 0, button.getWidth() - textX - 2, h,
                      Justification::centredLeft, 10);
}

void OrvelleLookAndFeel::drawTickBox (Graphics& g, Component&, float x, float y, float w, float h,
                                      bool ticked, bool isEnabled, bool isMouseOver, bool isButtonDown)
{
    auto colour = ticked ? ThemeColours::green : Colour (0xff646464);

    if (! isEnabled)
        colour = colour.darker (0.5f);

    if (isMouseOver || isButtonDown)
        colour = colour.brighter (0.4f);

    const Rectangle<float> box (x + 1.0f, y + 2.0f, w - 3.0f, h - 3.0f);
    g.setColour (colour);
    g.fillRect (box);
    g.setColour (Colours::black);
    g.drawRect (box, 1.0f);
}

void OrvelleLookAndFeel::drawLinearSlider (Graphics& g, int x, int y, int width, int height,
                                           float sliderPos, float minSliderPos, float maxSliderPos,
                                           Slider::SliderStyle style, Slider& slider)
{
    if (style != Slider::LinearVertical)
    {
        LookAndFeel_V3::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos,
                                          style, slider);
        return;
    }

    const auto thumbWidth = (float) width * 0.7f;
    const auto thumbHeight = thumbWidth * 1.7f;
    const auto thumbX = ((float) width - thumbWidth) * 0.5f;
    const auto span = (float) (y + height);
    const auto thumbY = sliderPos / span * (span - thumbHeight);

    // marks where the thumb's centre stands at 0, -6, -10 and -20 dB of a gain fader
    g.setColour (Colours::dimgrey);

    for (auto value : { 1.0, 0.5, 0.316, 0.1 })
    {
        const auto position = slider.getPositionOfValue (value);
        const auto markY = (int) (position / span * (span - thumbHeight) + thumbHeight * 0.5f);

        if (width > 0)
            g.fillRect ((float) x, (float) markY, (float) width, 1.0f);
    }

    g.setColour (Colours::black);
    g.fillRect ((float) x + (float) width * 0.5f - 1.0f, (float) y, 2.0f, (float) height);

    const auto thumbColour = slider.findColour (Slider::thumbColourId);
    const auto top = thumbColour.darker (0.4f);
    const auto bottom = thumbColour.brighter (0.1f);

    auto band = [&] (float bandY, float bandHeight)
    {
        g.setGradientFill (ColourGradient (top, 0.0f, bandY, bottom, 0.0f, bandY + bandHeight, false));
        g.fillRect (thumbX, bandY, thumbWidth, bandHeight);
    };

    band (thumbY, thumbHeight * 0.25f);
    band (thumbY + thumbHeight * 0.25f, thumbHeight * 0.5f);
    band (thumbY + thumbHeight * 0.75f, thumbHeight * 0.25f);

    g.setColour (Colours::black);

    if (thumbWidth > 0.0f)
        g.fillRect (thumbX, (float) (int) (thumbY + thumbHeight * 0.5f), thumbWidth, 1.0f);

    g.drawRect (Rectangle<float> (thumbX - 0.1f, thumbY, thumbWidth + 0.2f, thumbHeight), 1.5f);
}

void OrvelleLookAndFeel::drawScrollbar (Graphics& g, ScrollBar& bar, int x, int y, int width, int height,
                                        bool isVertical, int thumbStart, int thumbSize,
                                        bool isMouseOver, bool isMouseDown)
{
    g.setColour (bar.findColour (ScrollBar::backgroundColourId, true));
    g.fillAll();

    if (thumbSize <= 0)
        return;

    const auto inset = (float) (isVertical ? width : height) * 0.25f;
    Path thumb;

    if (isVertical)
    {
        const auto thickness = (float) width - 2.0f * inset;
        thumb.addRoundedRectangle ((float) x + inset, (float) thumbStart + inset,
                                   thickness, (float) thumbSize - 2.0f * inset, thickness * 0.5f);
    }
    else
    {
        const auto thickness = (float) height - 2.0f * inset;
        thumb.addRoundedRectangle ((float) thumbStart + inset, (float) y + inset,
                                   (float) thumbSize - 2.0f * inset, thickness, thickness * 0.5f);
    }

    const bool lit = isMouseOver || isMouseDown;
    const auto colour = lit ? ThemeColours::blue : bar.findColour (ScrollBar::thumbColourId, true);

    g.setColour (colour);
    g.fillPath (thumb);
    g.setColour (colour.contrasting (lit ? 0.2f : 0.1f));
    g.strokePath (thumb, PathStrokeType (1.0f));
}

int OrvelleLookAndFeel::getLitMeterSegments (float level) noexcept
{
    return roundToInt (level * 7.0f);
}

void OrvelleLookAndFeel::drawLevelMeter (Graphics& g, int width, int height, float level)
{
    g.setColour (Colours::black.withAlpha ((uint8) 0xcc));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 3.0f);
    g.setColour (Colours::white.withAlpha ((uint8) 0x26));
    g.drawRoundedRectangle (1.0f, 1.0f, (float) width - 2.0f, (float) height - 2.0f, 3.0f, 1.0f);

    const int lit = getLitMeterSegments (level);
    const auto segmentWidth = (float) (width - 6) / 7.0f;

    for (int i = 0; i < 7; ++i)
    {
        if (i < lit)
            g.setColour (i < 6 ? ThemeColours::active : ThemeColours::warning);
        else
            g.setColour (ThemeColours::panelBackground.withAlpha ((uint8) 0x99));

        g.fillRoundedRectangle (3.0f + (float) i * segmentWidth + segmentWidth * 0.1f, 3.0f,
                                segmentWidth * 0.8f, (float) height - 6.0f, segmentWidth * 0.1f);
    }
}

Path OrvelleLookAndFeel::makeProgressStripes (int width, int height, uint32 milliseconds)
{
    Path stripes;
    const int stripeWidth = 2 * height;

    if (stripeWidth <= 0)
        return stripes;

    const auto h = (float) height;

    for (int x = -(int) ((milliseconds / 40) % (uint32) stripeWidth); x < width + stripeWidth; x += stripeWidth)
    {
        const auto fx = (float) x;
        stripes.startNewSubPath (fx, 0.0f);
        stripes.lineTo (fx + h, 0.0f);
        stripes.lineTo (fx, h);
        stripes.lineTo (fx - h, h);
        stripes.closeSubPath();
    }

    return stripes;
}

void OrvelleLookAndFeel::drawProgressBar (Graphics& g, ProgressBar&, int width, int height,
                                          double progress, const String& text)
{
    g.fillAll (ThemeColours::progressBackground);

    if (progress >= 0.0 && progress < 1.0)
    {
        g.setColour (ThemeColours::green);
        g.fillRect (2, 2, roundToInt ((width - 4) * progress), height - 4);
    }
    else if (width > 0 && height > 0)
    {
        g.setColour (ThemeColours::green.darker (0.4f));
        g.fillRect (2, 2, width - 4, height - 4);

        const auto stripes = makeProgressStripes (width, height, Time::getMillisecondCounter());

        Image fillImage (Image::ARGB, width, height, true);
        {
            Graphics ig (fillImage);
            ig.setColour (ThemeColours::green);
            ig.fillRect (2, 2, width - 4, height - 4);
        }

        g.setTiledImageFill (fillImage, 0, 0, 0.85f);
        g.fillPath (stripes);
    }

    if (text.isNotEmpty())
    {
        g.setColour (Colour::contrasting (ThemeColours::progressBackground, ThemeColours::green));
        g.setFont (makeFont ((float) height * 0.6f));
        g.drawText (text, Rectangle<float> (0.0f, 0.0f, (float) width, (float) height),
                    Justification::centred, false);
    }
}

//==============================================================================
void OrvelleLookAndFeel::preparePopupMenuWindow (Component& newWindow)
{
    LookAndFeel_V3::preparePopupMenuWindow (newWindow);
    ShowThroughBoxes::watchKeysOf (newWindow);
}

Component* OrvelleLookAndFeel::getParentComponentForMenuOptions (const PopupMenu::Options& options)
{
    ShowThroughBoxes::menuOpening (options);
    return LookAndFeel_V3::getParentComponentForMenuOptions (options);
}

void OrvelleLookAndFeel::drawPopupMenuBackground (Graphics& g, int width, int height)
{
    g.fillAll (findColour (PopupMenu::backgroundColourId));
    g.setColour (Colours::black.withAlpha ((uint8) 0x99));
    g.drawRect (0, 0, width, height, 1);
}

Font OrvelleLookAndFeel::getPopupMenuFont()
{
    return makeFont (15.0f);
}

int OrvelleLookAndFeel::getDefaultMenuBarHeight()
{
    return 25;
}

void OrvelleLookAndFeel::drawMenuBarBackground (Graphics&, int, int, bool, MenuBarComponent&)
{
}

Font OrvelleLookAndFeel::getMenuBarFont (MenuBarComponent& bar, int, const String&)
{
    return makeFont ((float) bar.getHeight() * 0.8f);
}

int OrvelleLookAndFeel::getMenuBarItemWidth (MenuBarComponent& bar, int itemIndex, const String& itemText)
{
    return (int) std::ceil (getMenuBarFont (bar, itemIndex, itemText).getStringWidthFloat (itemText)) + 12;
}

void OrvelleLookAndFeel::drawMenuBarItem (Graphics& g, int width, int height, int itemIndex,
                                          const String& itemText, bool isMouseOverItem, bool isMenuOpen,
                                          bool, MenuBarComponent& bar)
{
    g.setColour (Colours::white);

    if (isMenuOpen || isMouseOverItem)
    {
        g.setColour (ThemeColours::titleBar.brighter (0.1f));
        g.fillAll();
        g.setColour (Colours::white);
    }

    g.setFont (getMenuBarFont (bar, itemIndex, itemText));
    g.drawFittedText (itemText, 0, 0, width, height, Justification::centred, 1);
}

//==============================================================================
Font OrvelleLookAndFeel::getComboBoxFont (ComboBox& box)
{
    return makeFont (jmin ((float) box.getHeight() * 0.85f, 15.0f)).withHorizontalScale (0.9f);
}

void OrvelleLookAndFeel::drawComboBox (Graphics& g, int width, int height, bool isButtonDown,
                                       int buttonX, int buttonY, int buttonW, int buttonH, ComboBox& box)
{
    const auto background = box.findColour (ComboBox::backgroundColourId);
    const auto button = box.findColour (ComboBox::buttonColourId);

    g.fillAll (background);
    g.setColour (isButtonDown ? button : background);
    g.fillRect (buttonX, buttonY, buttonW, buttonH);
    g.setColour (box.findColour (ComboBox::outlineColourId));
    g.drawRect (0, 0, width, height, 1);

    if (box.isEnabled() && (box.getParentComponent() == nullptr || box.getParentComponent()->isEnabled()))
    {
        const auto bx = (float) buttonX, by = (float) buttonY, bw = (float) buttonW, bh = (float) buttonH;
        Path arrows;
        addTriangle (arrows, { bx + 0.5f * bw, by + 0.15f * bh }, { bx + 0.8f * bw, by + 0.45f * bh },
                     { bx + 0.2f * bw, by + 0.45f * bh });
        addTriangle (arrows, { bx + 0.5f * bw, by + 0.85f * bh }, { bx + 0.8f * bw, by + 0.55f * bh },
                     { bx + 0.2f * bw, by + 0.55f * bh });

        g.setColour (isButtonDown ? background : button);
        g.fillPath (arrows);
    }
}

//==============================================================================
Font OrvelleLookAndFeel::getAlertWindowFont()
{
    return makeFont (18.0f);
}

Font OrvelleLookAndFeel::getAlertWindowMessageFont()
{
    return makeFont (15.0f);
}

std::unique_ptr<Drawable> OrvelleLookAndFeel::createAlertIcon (AlertIcon icon)
{
    const char* text = icon == AlertIcon::question ? questionIconSvg
                     : icon == AlertIcon::warning  ? warningIconSvg
                                                   : informationIconSvg;

    if (auto xml = parseXML (String (text)))
        return Drawable::createFromSVG (*xml);

    return {};
}

void OrvelleLookAndFeel::drawAlertBox (Graphics& g, AlertWindow& alert, const Rectangle<int>& textArea,
                                       TextLayout& layout)
{
    g.fillAll (alert.findColour (AlertWindow::backgroundColourId));

    int iconSpace = 0;
    const auto type = alert.getAlertType();

    if (type != MessageBoxIconType::NoIcon)
    {
        const auto which = type == MessageBoxIconType::QuestionIcon ? AlertIcon::question
                         : type == MessageBoxIconType::WarningIcon  ? AlertIcon::warning
                                                                    : AlertIcon::information;

        if (auto drawable = createAlertIcon (which))
            drawable->drawWithin (g, Rectangle<float> (15.0f, (float) (alert.getHeight() / 2 - 40), 70.0f, 70.0f),
                                  RectanglePlacement::centred, 1.0f);

        iconSpace = 85;
    }

    g.setColour (alert.findColour (AlertWindow::textColourId));
    layout.draw (g, Rectangle<int> (textArea.getX() + iconSpace, textArea.getY(),
                                    textArea.getWidth() - iconSpace, textArea.getHeight()).toFloat());

    g.setColour (alert.findColour (AlertWindow::outlineColourId));
    g.drawRect (0, 0, alert.getWidth(), alert.getHeight(), 1);
}

//==============================================================================
void OrvelleLookAndFeel::fillTitleBar (DocumentWindow& window, Graphics& g, int w, int h)
{
    g.fillAll (window.isActiveWindow() ? ThemeColours::titleBar : ThemeColours::titleBar.brighter (0.1f));
    g.setColour (ThemeColours::titleBar.darker (0.4f));
    g.drawLine (0.0f, (float) h, (float) w, (float) h, 1.0f);
}

Font OrvelleLookAndFeel::getTitleBarFont (int titleBarHeight)
{
    return makeFont ((float) titleBarHeight * 0.55f);
}

void OrvelleLookAndFeel::drawTitleBarText (DocumentWindow& window, Graphics& g, int w, int h,
                                           int titleSpaceX, int titleSpaceW, const Image* icon,
                                           bool drawTitleTextOnLeft)
{
    const bool isActive = window.isActiveWindow();
    const auto font = getTitleBarFont (h);
    g.setFont (font);

    int textW = (int) std::ceil (font.getStringWidthFloat (window.getName()));
    int iconW = 0, iconH = 0;

    if (icon != nullptr && icon->isValid() && icon->getHeight() > 0)
    {
        iconH = (int) font.getHeight();
        iconW = iconH * icon->getWidth() / icon->getHeight() + 4;
    }

    textW = jmin (titleSpaceW, textW + iconW);
    int textX = drawTitleTextOnLeft ? titleSpaceX : jmax (titleSpaceX, (w - textW) / 2);

    if (textX + textW > titleSpaceX + titleSpaceW)
        textX = titleSpaceX + titleSpaceW - textW;

    if (iconW > 0)
    {
        g.setOpacity (isActive ? 1.0f : 0.6f);
        g.drawImageWithin (*icon, textX, (h - iconH) / 2, iconW, iconH, RectanglePlacement::centred, false);
        textX += iconW;
        textW -= iconW;
    }

    g.setColour (ThemeColours::titleBar.contrasting (1.0f).darker (0.4f));
    g.drawText (window.getName(), textX, 0, textW, h, Justification::centredLeft, true);
}

void OrvelleLookAndFeel::drawDocumentWindowTitleBar (DocumentWindow& window, Graphics& g, int w, int h,
                                                     int titleSpaceX, int titleSpaceW, const Image* icon,
                                                     bool drawTitleTextOnLeft)
{
    fillTitleBar (window, g, w, h);
    drawTitleBarText (window, g, w, h, titleSpaceX, titleSpaceW, icon, drawTitleTextOnLeft);
}

Image OrvelleLookAndFeel::getTitleButtonImage (TitleButtonImage kind)
{
    const auto hash = (int64) 0x7e1d0c0 + (int64) kind;
    auto image = ImageCache::getFromHashCode (hash);

    if (! image.isValid())
    {
        image = drawTitleButtonImage (kind);
        ImageCache::addImageToCache (image, hash);
    }

    return image;
}

Button* OrvelleLookAndFeel::createDocumentWindowButton (int buttonType)
{
    if (buttonType != DocumentWindow::closeButton && buttonType != DocumentWindow::minimiseButton
         && buttonType != DocumentWindow::maximiseButton)
        return nullptr;

    auto* button = new ImageButton ("closeWindowButton");
    const auto none = Colours::transparentBlack;

    const auto normal = getTitleButtonImage (buttonType == DocumentWindow::closeButton    ? TitleButtonImage::close
                                           : buttonType == DocumentWindow::minimiseButton ? TitleButtonImage::minimise
                                                                                          : TitleButtonImage::maximise);
    const auto down = buttonType == DocumentWindow::maximiseButton ? getTitleButtonImage (TitleButtonImage::restore)
                                                                   : Image();

    button->setImages (true, false, false,
                       normal, 1.0f, none,
                       Image(), 1.0f, none,
                       down, 1.0f, none,
                       0.0f);
    return button;
}

OrvelleLookAndFeel::TitleButtonBounds OrvelleLookAndFeel::placeTitleBarButtons (int titleBarX, int titleBarY,
                                                                                int titleBarW, int titleBarH,
                                                                                bool hasMinimise, bool hasMaximise,
                                                                                bool hasClose, bool onLeft)
{
    TitleButtonBounds bounds;
    const int buttonW = titleBarH - titleBarH / 8;
    int x = onLeft ? titleBarX + 4 : titleBarX + titleBarW - buttonW - buttonW / 4;

    if (hasClose)
    {
        bounds.close = { x, titleBarY, buttonW, titleBarH };
        x += onLeft ? buttonW : -(buttonW + buttonW / 4);
    }

    const bool hasSecond = onLeft ? hasMinimise : hasMaximise;

    if (hasSecond)
    {
        (onLeft ? bounds.minimise : bounds.maximise) = { x, titleBarY, buttonW, titleBarH };
        x += onLeft ? buttonW : -buttonW;
    }

    const bool hasLast = onLeft ? hasMaximise : hasMinimise;

    if (hasLast)
        (onLeft ? bounds.maximise : bounds.minimise) = { x, titleBarY, buttonW, titleBarH };

    return bounds;
}

void OrvelleLookAndFeel::positionDocumentWindowButtons (DocumentWindow&, int titleBarX, int titleBarY,
                                                        int titleBarW, int titleBarH,
                                                        Button* minimiseButton, Button* maximiseButton,
                                                        Button* closeButton, bool onLeft)
{
    const auto bounds = placeTitleBarButtons (titleBarX, titleBarY, titleBarW, titleBarH,
                                              minimiseButton != nullptr, maximiseButton != nullptr,
                                              closeButton != nullptr, onLeft);

    if (closeButton != nullptr)     closeButton->setBounds (bounds.close);
    if (minimiseButton != nullptr)  minimiseButton->setBounds (bounds.minimise);
    if (maximiseButton != nullptr)  maximiseButton->setBounds (bounds.maximise);
}

//==============================================================================
void OrvelleLookAndFeel::paintToolbarBackground (Graphics& g, int w, int h, Toolbar& bar)
{
    const auto colour = bar.findColour (Toolbar::backgroundColourId);

    g.setGradientFill (ColourGradient (colour, 0.0f, 0.0f, colour.darker (0.1f),
                                       bar.isVertical() ? (float) (w - 1) : 0.0f,
                                       bar.isVertical() ? 0.0f : (float) (h - 1), false));
    g.fillAll();
}

void OrvelleLookAndFeel::paintToolbarButtonBackground (Graphics& g, int, int, bool isMouseOver, bool isMouseDown,
                                                       ToolbarItemComponent& item)
{
    if (isMouseDown)
        g.fillAll (item.findColour (Toolbar::buttonMouseDownBackgroundColourId, true));
    else if (isMouseOver)
        g.fillAll (item.findColour (Toolbar::buttonMouseOverBackgroundColourId, true));
}

void OrvelleLookAndFeel::drawTableHeaderBackground (Graphics& g, TableHeaderComponent& header)
{
    g.fillAll (Colour (0xffbababa));
    g.setColour (Colours::black);
    g.drawRect (0, 0, header.getWidth(), header.getHeight(), 1);

    const int numColumns = header.getNumColumns (true);

    for (int i = numColumns; --i >= 0;)
    {
        int x = 0;

        for (int j = 0; j < i; ++j)
            x += header.getColumnWidth (header.getColumnIdOfIndex (j, true));

        x += header.getColumnWidth (header.getColumnIdOfIndex (i, true)) - 1;
        g.fillRect (x, 0, 1, header.getHeight());
    }
}

void OrvelleLookAndFeel::drawTableHeaderColumn (Graphics& g, TableHeaderComponent&, const String& columnName,
                                                int, int width, int height, bool isMouseOver, bool isMouseDown,
                                                int columnFlags)
{
    if (isMouseDown)
        g.fillAll (Colour (0x8890ff8d));
    else if (isMouseOver)
        g.fillAll (Colour (0x55d4f0ff));

    int textWidth = width - 4;

    if ((columnFlags & (TableHeaderComponent::sortedForwards | TableHeaderComponent::sortedBackwards)) != 0)
    {
        const auto h = (float) height;
        const auto ratio = (columnFlags & TableHeaderComponent::sortedForwards) != 0 ? 0.35f : 0.65f;
        const auto x0 = (float) textWidth - h * 0.5f * 1.25f;
        textWidth = (int) x0;

        Path triangle;
        triangle.addTriangle (x0, h - h * ratio, x0 + h / 4.0f, h * ratio, x0 + h / 2.0f, h - h * ratio);
        g.setColour (Colours::black.withAlpha ((uint8) 0x99));
        g.fillPath (triangle);
    }

    g.setColour (Colours::black);
    g.setFont (makeFont ((float) height * 0.5f, true));
    g.drawFittedText (columnName, 4, 0, textWidth - 4, height, Justification::centredLeft, 1);
}
