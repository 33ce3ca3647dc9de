/*
 * Wraps a content component in a panel that is either docked in a column, at full size or as an
 * icon with a pop-out, or floating in a desktop window of its own. dockInto and becomeFloating
 * switch between the two, and setIconView moves the content between the panel and the pop-out.
 * Since one component takes all these sizes, dockHeight and the floating bounds remember the ones
 * not in use and must be stored before each change of size. The mouse handlers start these
 * changes, and restoreState replays them from a saved element.
 */
#include "ui/DockablePanelComponent.h"

#include "engine/InputChecks.h"
#include "ui/DockAreaComponent.h"
#include "ui/DockManager.h"
#include "ui/OrvelleLookAndFeel.h"

namespace
{
    // The properties of one "dockablePanel" element of the saved layout.
    const juce::Identifier idProperty ("ID"), dockedProperty ("docked"), rolledUpProperty ("rolledUp"),
                           iconViewProperty ("iconView"), widthProperty ("Width"), heightProperty ("Height"),
                           xProperty ("xPos"), yProperty ("yPos"), dockHeightProperty ("dockHeight"),
                           floatingXProperty ("floatingX"), floatingYProperty ("floatingY"),
                           floatingHeightProperty ("floatingHeight"), floatingWidthProperty ("floatingWidth"),
                           visibleProperty ("Visible"), dockPosProperty ("dockPos");

    const juce::Colour bodyColour (0xff3e3e3e), titleBarColour (0xff323232);

    // The smallest size the corner resizer allows, and also the smallest that keepOnDesk gives to
    // restored bounds.
    constexpr int minimumWidth = 150, minimumHeight = 60;

    /** A stored pixel count: a number that is not finite, or one far beyond any screen
        (it would not even fit an int), reads as the fallback or the nearest sane value. */
    int readPixels (const juce::ValueTree& element, const juce::Identifier& property, int fallback)
    {
        const auto& value = element.getProperty (property);

        if (value.isVoid() || value.isString() || ! InputChecks::isMissingOrFinite (value))
            return fallback;

        // The limit comes before the cast, because casting a double outside the range of int is
        // undefined. A stored 3.0e9 becomes 1000000.
        return (int) juce::jlimit (-1.0e6, 1.0e6, (double) value);
    }

    /** Bounds stored in a layout (or a global snapshot, so possibly over the network),
        kept within the displays there are now: never larger than the desk, and placed
        on it. */
    juce::Rectangle<int> keepOnDesk (juce::Rectangle<int> bounds)
    {
        auto desk = juce::Desktop::getInstance().getDisplays().getTotalBounds (false);

        // Without any display there is no desk to fit into, so a fixed square stands in and the
        // limits below stay usable.
        if (desk.isEmpty())
            desk = { 0, 0, 4096, 4096 };

        // The size is settled first, because the limits of the position depend on it. On a 1920 ×
        // 1080 desk, bounds of 300 × 200 at x = 2500 move to x = 1620, and an all-zero rectangle
        // becomes 150 × 60 at the origin. The inner jmax calls keep each upper limit from falling
        // below its lower one, which jlimit requires, even on a desk smaller than the minimum
        // size.
        const auto w = juce::jlimit (minimumWidth, juce::jmax (minimumWidth, desk.getWidth()), bounds.getWidth());
        const auto h = juce::jlimit (minimumHeight, juce::jmax (minimumHeight, desk.getHeight()), bounds.getHeight());
        const auto x = juce::jlimit (desk.getX(), juce::jmax (desk.getX(), desk.getRight() - w), bounds.getX());
        const auto y = juce::jlimit (desk.getY(), juce::jmax (desk.getY(), desk.getBottom() - h), bounds.getY());
        return { x, y, w, h };
    }

    // The roll-up button's 14 × 15 triangle: pointing down while unrolled, right while rolled up.
    juce::Image makeTriangle (bool pointingRight)
    {
        juce::Image image (juce::Image::ARGB, 14, 15, true);
        juce::Graphics g (image);
        juce::Path triangle;

        if (pointingRight)
            triangle.addTriangle (3.5f, 2.5f, 11.5f, 7.5f, 3.5f, 12.5f);
        else
            triangle.addTriangle (2.5f, 4.0f, 11.5f, 4.0f, 7.0f, 11.5f);

        g.setColour (juce::Colour (203, 203, 203));
        g.fillPath (triangle);
        g.setColour (juce::Colours::black);
        g.strokePath (triangle, juce::PathStrokeType (1.0f));
        return image;
    }

    std::unique_ptr<juce::Drawable> makeCross()
    {
        juce::Path cross;
        cross.startNewSubPath (0.0f, 0.0f);
        cross.lineTo (10.0f, 10.0f);
        cross.startNewSubPath (10.0f, 0.0f);
        cross.lineTo (0.0f, 10.0f);

        auto drawable = std::make_unique<juce::DrawablePath>();
        drawable->setPath (cross);
        // The path consists of two open lines, so the fill is transparent and the stroke alone
        // draws the cross.
        drawable->setFill (juce::FillType (juce::Colours::transparentBlack));
        drawable->setStrokeFill (juce::FillType (juce::Colours::white));
        drawable->setStrokeType (juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        return drawable;
    }
}

DockablePanelComponent::DockablePanelComponent (std::unique_ptr<juce::Component> c, const juce::Drawable* iconPicture,
                                                int id, const juce::String& name, DockManager& owner)
    : juce::Component (name),
      content (std::move (c)),
      panelId (id),
      panelName (name),
      iconFloater (name),
      manager (owner)
{
    // Opaque promises that paint covers the whole area, which its fillAll with a solid colour
    // does. A translucent body colour would break that promise.
    setOpaque (true);
    constrainer.setMinimumSize (minimumWidth, minimumHeight);
    resizer = std::make_unique<juce::ResizableCornerComponent> (this, &constrainer);

    if (iconPicture != nullptr)
        icon = iconPicture->createCopy();

    // From here on content is never null, and the other methods use it without a check.
    if (content == nullptr)
        content = std::make_unique<juce::Component> (name);

    addAndMakeVisible (*content);
    addAndMakeVisible (*resizer);

    // An ImageButton shows its third image while pressed and also while its toggle state is on, so
    // the right-pointing triangle doubles as the rolled-up sign.
    const auto down = makeTriangle (false), right = makeTriangle (true);
    rollUpButton.setImages (true, false, true,
                            down, 1.0f, juce::Colours::transparentBlack,
                            down, 1.0f, juce::Colours::white.withAlpha ((juce::uint8) 0x33),
                            right, 1.0f, juce::Colours::transparentBlack);
    // A click must not flip the state by itself: setRolledUp sets it, so the triangle also follows
    // roll-ups that come from a restored layout.
    rollUpButton.setClickingTogglesState (false);
    rollUpButton.setTopLeftPosition (3, 3);
    rollUpButton.addListener (this);
    addAndMakeVisible (rollUpButton);

    const auto cross = makeCross();
    closeButton.setImages (cross.get(), cross.get());
    closeButton.setColour (juce::TextButton::buttonColourId, titleBarColour);
    closeButton.addListener (this);
    addAndMakeVisible (closeButton);

    // The content arrives at its preferred size and the title bar is added above it. This calls
    // resized, which uses content and resizer, so both must exist by now.
    setSize (content->getWidth(), content->getHeight() + titleBarHeight);
    floatingWidth = getWidth();
    floatingHeight = getHeight();
    dockHeight = getHeight();
    // The corner overlaps the content and must lie above it to receive the mouse.
    resizer->toFront (false);
}

DockablePanelComponent::~DockablePanelComponent()
{
    // The pop-out has to let go of the content, which this panel owns and is about to delete.
    if (iconFloater.getContent() != nullptr)
        iconFloater.showContent (nullptr);

    // The column keeps a plain pointer to the panel, which would dangle after this.
    if (docked && dockArea != nullptr)
        dockArea->removePanel (this);
}

//==============================================================================
void DockablePanelComponent::setRolledUp (bool r)
{
    // More than a shortcut: rolling up a second time would store the title bar's height as
    // dockHeight and lose the full one.
    if (r == rolledUp)
        return;

    rolledUp = r;

    // In icon view the content lives in the pop-out and the icon keeps its square: the
    // flag alone changes, and leaving icon view applies it.
    if (rolledUp)
    {
        if (! iconView)
        {
            content->setVisible (false);
            // Read before setSize shrinks the panel. A panel 300 high stores 300 here, shrinks to
            // titleBarHeight, and gets the 300 back when it is unrolled in a column.
            dockHeight = getHeight();

            // Unrolling a floating window gives back the size it was given by hand.
            if (! docked)
                floatingHeight = getHeight();

            setSize (getWidth(), titleBarHeight);
        }

        resizer->setVisible (false);
        rollUpButton.setToggleState (true, juce::dontSendNotification);
    }
    else
    {
        // In icon view the resizer stays hidden, and setIconView (false) shows it again.
        if (! iconView)
        {
            content->setVisible (true);
            resizer->setVisible (true);
            setSize (getWidth(), docked ? dockHeight : floatingHeight);
        }

        rollUpButton.setToggleState (false, juce::dontSendNotification);
    }
}

// Moves the content into the pop-out or back into the panel. The pop-out itself stays closed
// either way; showIconFloater opens it.
void DockablePanelComponent::setIconView (bool on)
{
    if (on == iconView)
        return;

    iconView = on;

    if (iconView)
    {
        // While rolled up, the current height is just the title bar, and dockHeight already holds
        // the full one.
        if (! rolledUp)
            dockHeight = getHeight();

        // Rolling up had hidden the content, but the pop-out shows it whether the panel is rolled
        // up or not.
        content->setVisible (true);
        iconFloater.setSize (floatingWidth, floatingHeight);
        iconFloater.showContent (content.get());
        iconFloater.setVisible (false);
        rollUpButton.setVisible (false);
        resizer->setVisible (false);
    }
    else
    {
        // The pop-out gives the content up before the panel takes it back as a child below.
        iconFloater.showContent (nullptr);

        if (iconFloater.isOnDesktop())
            iconFloater.removeFromDesktop();

        iconFloater.setVisible (false);

        // addChildComponent leaves the visible flag alone, so the next line can decide it from
        // rolledUp.
        addChildComponent (*content);
        content->setVisible (! rolledUp);
        resizer->setVisible (! rolledUp);
        rollUpButton.setVisible (true);
        setSize (getWidth(), rolledUp ? titleBarHeight : dockHeight);
        // The content was just added again on top of the resizer.
        resizer->toFront (false);
        // setSize does nothing when the size stays the same, yet the returned content and the
        // close button still need their bounds for this view.
        resized();
    }

    repaint();
}

void DockablePanelComponent::showIconFloater (bool show)
{
    // A pop-out needs an icon in a column to open beside; in other states the call has no effect.
    if (! (docked && iconView && dockArea != nullptr))
        return;

    if (show)
    {
        const auto iconBounds = getScreenBounds();
        // The pop-out opens towards the main view. Beside a left column whose icon ends at x = 55
        // it starts at 55; beside a right one whose icon starts at 1865, a width of 300 puts it at
        // 1565.
        const int x = dockArea->getSide() == 0 ? iconBounds.getRight() : iconBounds.getX() - floatingWidth;

        // Placed before it goes on the desktop, so that its window does not first appear
        // elsewhere.
        iconFloater.setBounds (x, iconBounds.getY(), floatingWidth, floatingHeight);

        if (! iconFloater.isOnDesktop())
            manager.addToDesktopAsToolWindow (iconFloater);

        iconFloater.setBounds (x, iconBounds.getY(), floatingWidth, floatingHeight);
        iconFloater.setVisible (true);
        iconFloater.toFront (false);
        // Called directly, since setBounds skips it when the size is unchanged.
        iconFloater.resized();
        // This reaches the panel's own column alone, so a pop-out of the other column can stay
        // open.
        dockArea->hideFloatersExcept (this);
    }
    else
    {
        iconFloater.setVisible (false);
    }

    // The icon is drawn brighter while its pop-out is open.
    repaint();
}

//==============================================================================
void DockablePanelComponent::dockInto (DockAreaComponent& area)
{
    // Sets the panel's own side of the docking: nothing here adds it to the area's list or makes
    // it a child, which is left to the area. Docking again into the same area skips both branches
    // and so keeps the remembered floating bounds.
    if (docked && dockArea != nullptr && dockArea != &area)
        dockArea->removePanel (this);
    else if (! docked)
    {
        // Must be read before the panel gets a parent, because afterwards its position counts from
        // the column and no longer from the screen.
        floatingX = getX();
        floatingY = getY();
        floatingWidth = getWidth();

        // A rolled-up window is only its title bar: it floats again at its full height.
        if (! rolledUp)
            floatingHeight = getHeight();
    }

    docked = true;
    dockArea = &area;

    // Kept above the main window while it floated; in a column it is one panel of many.
    if (isOnDesktop())
        removeFromDesktop();

    if (isAlwaysOnTop())
        setAlwaysOnTop (false);

    // The view follows the column: icon while it is collapsed, full panel while it is expanded.
    setIconView (! area.isExpanded());

    // setIconView returns early when the panel was an icon already, so a pop-out left open is
    // closed here.
    if (! area.isExpanded() && iconView)
    {
        iconFloater.setVisible (false);
        repaint();
    }
}

void DockablePanelComponent::undock()
{
    undockAt (juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt());
}

void DockablePanelComponent::undockAt (juce::Point<int> screenPosition)
{
    if (docked && dockArea != nullptr)
    {
        // Kept in a local, because becomeFloating clears dockArea and the column is still needed
        // afterwards.
        auto* area = dockArea;
        area->removePanel (this);
        becomeFloating (screenPosition);
        // An empty column narrows to its strip only when no drag is over it, so the flag is
        // cleared before the manager asks for the widths.
        area->setDragOver (false);
        manager.resized();
        area->updateLayout();
    }
    else
    {
        // A panel that is not docked goes to its remembered floating position, and the screen
        // position passed in is not used.
        becomeFloating();
        setVisible (true);
    }
}

void DockablePanelComponent::becomeFloating()
{
    becomeFloating ({ floatingX, floatingY });
}

void DockablePanelComponent::becomeFloating (juce::Point<int> topLeft)
{
    // Cleared before the steps below, which change sizes as for a floating panel.
    docked = false;
    // Brings the content back from the pop-out, so that the window has something to show.
    setIconView (false);

    // A panel starts floating unrolled. restoreState therefore applies a saved roll-up after
    // undocking.
    if (rolledUp)
    {
        rolledUp = false;
        content->setVisible (true);
        resizer->setVisible (true);
        setSize (getWidth(), floatingHeight);
        rollUpButton.setToggleState (false, juce::dontSendNotification);
    }

    // Placed on the screen before it goes on the desktop, so its window never shows
    // anywhere else (as a child its position would count from the column).
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);

    setBounds (topLeft.x, topLeft.y, floatingWidth, floatingHeight);
    manager.addToDesktopAsToolWindow (*this);
    dockArea = nullptr;
}

void DockablePanelComponent::showPanel()
{
    setVisible (true);
    // Columns stack their visible panels, so a change of visibility needs a new layout there.
    updateDockArea();
}

void DockablePanelComponent::hidePanel()
{
    setVisible (false);
    updateDockArea();
}

void DockablePanelComponent::visibilityChanged()
{
    // A closed panel's pop-out must not stay open on its own.
    if (! isVisible())
        iconFloater.setVisible (false);
}

void DockablePanelComponent::updateDockArea()
{
    if (auto* area = getDockArea())
        area->updateLayout();
}

//==============================================================================
void DockablePanelComponent::saveState (juce::ValueTree& element) const
{
    element.setProperty (idProperty, panelId, nullptr);
    element.setProperty (dockedProperty, docked, nullptr);
    element.setProperty (rolledUpProperty, rolledUp, nullptr);
    element.setProperty (iconViewProperty, iconView, nullptr);
    element.setProperty (widthProperty, getWidth(), nullptr);
    element.setProperty (heightProperty, getHeight(), nullptr);
    element.setProperty (xProperty, getX(), nullptr);
    element.setProperty (yProperty, getY(), nullptr);
    // The live height counts just when the panel stands at full size in a column. Rolled up or as
    // an icon, its current height is that of the title bar or the square, so the remembered one is
    // written: a panel rolled up from 300 saves 300.
    element.setProperty (dockHeightProperty, docked && ! rolledUp && ! iconView ? getHeight() : dockHeight, nullptr);
    element.setProperty (floatingXProperty, floatingX, nullptr);
    element.setProperty (floatingYProperty, floatingY, nullptr);
    element.setProperty (floatingHeightProperty, floatingHeight, nullptr);
    element.setProperty (floatingWidthProperty, floatingWidth, nullptr);
    element.setProperty (visibleProperty, isVisible(), nullptr);
    // A panel without a column writes 0, the same as one on the left; the docked property tells
    // the two apart.
    element.setProperty (dockPosProperty, getDockArea() != nullptr ? dockArea->getSide() : 0, nullptr);
}

void DockablePanelComponent::restoreState (const juce::ValueTree& element)
{
    // An element that belongs to another panel, or to none, changes nothing.
    if (! element.hasProperty (idProperty) || (int) element.getProperty (idProperty) != panelId)
        return;

    const bool shouldBeDocked = element.getProperty (dockedProperty, false);
    const bool shouldBeRolledUp = element.getProperty (rolledUpProperty, false);

    // A size missing or damaged in the file would float a window too small to see or grab,
    // or one far larger than the screen.
    const auto readFloatingBounds = [this, &element]
    {
        const auto floating = keepOnDesk ({ readPixels (element, floatingXProperty, 0),
                                            readPixels (element, floatingYProperty, 0),
                                            readPixels (element, floatingWidthProperty, 0),
                                            readPixels (element, floatingHeightProperty, 0) });
        floatingX = floating.getX();
        floatingY = floating.getY();
        floatingWidth = floating.getWidth();
        floatingHeight = floating.getHeight();
    };

    // Needed before the docking as well, because a collapsed column sizes the pop-out from these
    // values, and undocking sizes the window from them.
    readFloatingBounds();

    if (shouldBeDocked)
    {
        const int side = element.getProperty (dockPosProperty, 0);

        // With any other side the panel stays where it is now.
        if (side == 0 || side == 1)
            manager.dockPanel (this, side);

        // Docking a floating panel records where it floated; the layout's place wins.
        readFloatingBounds();
    }
    else
    {
        // Undocking puts the panel at the mouse. It has to come before setBounds, which counts
        // from the screen only once the panel has left its column.
        if (docked)
            undock();

        // Keep it on the displays there are now: a layout saved on a larger desk.
        setBounds (keepOnDesk ({ juce::jmax (0, readPixels (element, xProperty, 0)),
                                 juce::jmax (0, readPixels (element, yProperty, 0)),
                                 readPixels (element, widthProperty, 0),
                                 readPixels (element, heightProperty, 0) }));
    }

    // Comes after the docking or undocking, since becomeFloating would unroll the panel again.
    setRolledUp (shouldBeRolledUp);
    setVisible (element.getProperty (visibleProperty, true));
    // setVisible does not restack the column, so it is asked to do so once size and visibility are
    // both final.
    updateDockArea();
}

//==============================================================================
void DockablePanelComponent::paint (juce::Graphics& g)
{
    g.fillAll (bodyColour);

    if (! iconView)
    {
        const auto titleBar = juce::Rectangle<int> (0, 0, getWidth(), titleBarHeight);
        g.setColour (titleBarColour);
        g.fillRect (titleBar);
        g.setColour (juce::Colours::black);
        g.drawRect (titleBar, 1);
        g.drawRect (getLocalBounds(), 1);

        // The name stops short of the close button rather than running under it.
        g.setColour (juce::Colours::white);
        g.setFont (OrvelleLookAndFeel::makeFont (16.0f));
        // At a width of 224 the name may use x = 20 to 204, while the close button starts at 209.
        // jmax keeps the width from turning negative in a very narrow panel.
        g.drawText (panelName, juce::Rectangle<int> (20, 0, juce::jmax (0, getWidth() - 40), titleBarHeight),
                    juce::Justification::centredLeft, true);
        return;
    }

    const bool popOutShown = iconFloater.isVisible();

    // In a 55 × 55 square the 6-pixel margins leave 43 × 43 for the picture. Without an icon just
    // the background shows.
    if (icon != nullptr)
        icon->drawWithin (g, juce::Rectangle<float> (6.0f, 6.0f, (float) getWidth() - 12.0f, (float) getHeight() - 12.0f),
                          juce::RectanglePlacement::centred, popOutShown ? 1.0f : 0.9f);

    if (! popOutShown)
    {
        // A veil of white at 51 of 255, one fifth, marks an icon whose pop-out is closed.
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x33));
        g.fillRect (1, 1, getWidth() - 1, getHeight() - 1);
    }
}

void DockablePanelComponent::resized()
{
    // In icon view the content has the pop-out as its parent and must not be given the panel's
    // bounds.
    if (content->getParentComponent() == this)
        content->setBounds (0, titleBarHeight, getWidth(), getHeight() - titleBarHeight);

    if (iconView)
        closeButton.setBounds (juce::roundToInt (getWidth() - 13.2), 1, 13, 13);
    else
        closeButton.setBounds (getWidth() - 15, 4, 15, 15);

    resizer->setBounds (getWidth() - 11, getHeight() - 11, 10, 10);
}

//==============================================================================
void DockablePanelComponent::mouseDown (const juce::MouseEvent& e)
{
    const auto local = e.getEventRelativeTo (this);

    // The title bar is the handle of a full panel, while an icon reacts over its whole area.
    if (! iconView && local.y >= titleBarHeight)
        return;

    if (! docked)
        dragger.startDraggingComponent (this, local);
    else if (iconView && ! dragging)
        showIconFloater (! iconFloater.isVisible());
}

void DockablePanelComponent::mouseDrag (const juce::MouseEvent& e)
{
    const auto local = e.getEventRelativeTo (this);

    // Tests where the button went down rather than where the mouse is now, so a drag begun on the
    // title bar continues when the pointer leaves it.
    if (! iconView && local.getMouseDownY() >= titleBarHeight)
        return;

    if (docked)
    {
        // Tells mouseUp that this was a drag and not a plain click.
        dragging = true;

        if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
            if (! container->isDragAndDropActive())
                container->startDragging (dragDescriptionFor (panelName), this, juce::ScaledImage(), true);
    }
    else
    {
        // No constrainer is passed, so the window follows the mouse without limits.
        dragger.dragComponent (this, local, nullptr);
    }
}

void DockablePanelComponent::mouseUp (const juce::MouseEvent& e)
{
    const auto screenPosition = e.getScreenPosition();

    if (! docked)
    {
        // A floating window that is not released on a column simply stays where it was dragged.
        dockIntoAreaAt (screenPosition);
        return;
    }

    if (dragging)
    {
        // Cleared before undocking, so the next press on the panel starts as a fresh click.
        dragging = false;

        // A release over a column is that column's drop.
        if (! isOverADockArea (screenPosition))
            undockAt (screenPosition);
    }
}

bool DockablePanelComponent::dockIntoAreaAt (juce::Point<int> screenPosition)
{
    // Screen coordinates are turned into the manager's. The floating panel is a window of its own
    // and not the manager's child, so it does not hide what lies under the mouse.
    auto* under = manager.getComponentAt (manager.getLocalPoint (nullptr, screenPosition));

    for (auto* area : { &manager.getLeftArea(), &manager.getRightArea() })
    {
        if (under == area)
        {
            area->dropPanelAt (this, screenPosition);
            return true;
        }
    }

    return false;
}

bool DockablePanelComponent::isOverADockArea (juce::Point<int> screenPosition) const
{
    // Compares whole rectangles, so a point over a panel inside the column counts too. A column
    // that is not on screen does not.
    for (auto* area : { &manager.getLeftArea(), &manager.getRightArea() })
        if (area->isShowing() && area->getScreenBounds().contains (screenPosition))
            return true;

    return false;
}

void DockablePanelComponent::buttonClicked (juce::Button* button)
{
    if (button == &rollUpButton)
    {
        setRolledUp (! rolledUp);
    }
    else if (button == &closeButton)
    {
        if (iconView)
            iconFloater.setVisible (false);

        // Closing just hides the panel: it keeps its column and its place in the order, and
        // togglePanel can show it again.
        hidePanel();
    }
}
