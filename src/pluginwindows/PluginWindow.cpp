/*
 * Shows one plug-in's editor as a pair of top-level windows: a header with name, state buttons and
 * meters, and below it the window holding the plug-in's own editor. Size flows upwards, since a
 * resize of the editor window sets the header's width; position flows downwards, since a move of
 * the header window places the editor window. Clicks and focus on either window go to the shared
 * plug-in selection, whose change message repaints the header. Button clicks change the processor,
 * and its listener calls bring the new state back to the buttons. The pair holds plain pointers to
 * the plug-in and must be deleted before it.
 */
#include "pluginwindows/PluginWindow.h"

#include "app/DataModule.h"
#include "app/UiComponent.h"
#include "engine/PluginContainer.h"
#include "engine/ProcessorChain.h"
#include "engine/SnapshotUserPrompts.h"
#include "engine/UserPrompts.h"
#include "plugins/PluginManager.h"
#include "pluginwindows/PluginWindowManager.h"
#include "ui/CorvaneIcons.h"
#include "ui/DraggableListBoxItem.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/RepaintUnder.h"
#include "ui/ThemeColours.h"
#include "ui/X11WindowHints.h"

namespace
{
    // Gives none until the main window has a native window of its own, since the transient hint
    // ties two native windows together.
    juce::Component* findMainWindow (DataModule* dataModule)
    {
        auto* ui = dataModule != nullptr ? dataModule->getUiComponent() : nullptr;
        auto* top = ui != nullptr ? ui->getTopLevelComponent() : nullptr;
        return top != nullptr && top->isOnDesktop() ? top : nullptr;
    }

    // None without a user interface; the plug-in window then opens without the program's keyboard
    // shortcuts.
    juce::ApplicationCommandManager* findCommandManager (DataModule* dataModule)
    {
        auto* ui = dataModule != nullptr ? dataModule->getUiComponent() : nullptr;
        return ui != nullptr ? ui->getCommandManager() : nullptr;
    }

    // A top-level window, never a child of the main window's native window: that would
    // clip it on X11. Transient, so the window manager keeps it above the main window.
    void putOnDesktop (juce::Component& window, int styleFlags, DataModule* dataModule)
    {
        window.addToDesktop (styleFlags, nullptr);

        if (auto* main = findMainWindow (dataModule))
            X11WindowHints::setTransientFor (window, *main);
    }

    void setIcon (IconButton& button, CorvaneIcons::Id id, juce::Colour onColour = {})
    {
        auto icon = CorvaneIcons::createDrawable (id);
        button.setImages (icon.get());

        // A default-constructed colour is transparent and stands for "not given", so the close and
        // options buttons, which have no on state, keep the colour they have.
        if (! onColour.isTransparent())
            button.setOnColour (onColour);
    }
}

//==============================================================================
PluginWindowMainComp::PluginWindowMainComp (PluginUIWindow* editorWin, PluginContainer* p,
                                            PluginWindowManager* manager, DataModule* dm)
    : editorWindow (editorWin),
      plugin (p),
      windowManager (manager),
      dataModule (dm),
      powerButton ("Power", "Toggle processing of this plugin.\nWhen processing is turned off, the plugin's DSP code is not executed, saving CPU"),
      bypassButton ("Bypass", "Toggle audio bypass.\nWhen bypass is on the audio inputs are routed directly to the outputs"),
      audioMuteButton ("Mute Audio", "Mute the audio output of this plugin"),
      midiMuteButton ("Mute Midi", "Toggle Midi Mute for this plugin.\nWhen MIDI Mute is on no new notes or controllers are sent to the plugin"),
      closeButton ("Close", "Close the editor window"),
      optionsButton ("Options", "Show options menu"),
      isoButton ("Isolate", "Excludes this plugin from all automation")
{
    setName ("pluginWindowHeader");

    nameLabel.passToParent();
    nameLabel.setFont (OrvelleLookAndFeel::makeFont (16.0f));
    nameLabel.setJustificationType (juce::Justification::topLeft);
    // Editing starts on a double click, not a single one, because a single press on the name drags
    // the window. The last argument keeps the typed text when the label loses focus.
    nameLabel.setEditable (false, true, false);
    nameLabel.setTooltip ("Double click to change name of plugin");
    nameLabel.setColour (juce::Label::textColourId, ThemeColours::text);
    nameLabel.addListener (this);
    addAndMakeVisible (nameLabel);

    typeLabel.setFont (OrvelleLookAndFeel::makeFont (11.0f));
    typeLabel.setJustificationType (juce::Justification::centredLeft);
    typeLabel.setColour (juce::Label::textColourId, ThemeColours::lightGrey);
    typeLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (typeLabel);

    powerButton.setComponentID ("powerButton");
    setIcon (powerButton, CorvaneIcons::Id::power, ThemeColours::green);
    setIcon (bypassButton, CorvaneIcons::Id::bypass, ThemeColours::alert);
    setIcon (audioMuteButton, CorvaneIcons::Id::mute, ThemeColours::alert);
    setIcon (midiMuteButton, CorvaneIcons::Id::midi, ThemeColours::alert);
    setIcon (closeButton, CorvaneIcons::Id::remove);
    setIcon (optionsButton, CorvaneIcons::Id::options);
    setIcon (isoButton, CorvaneIcons::Id::isolate, ThemeColours::alert);

    const std::pair<IconButton*, const char*> buttons[] =
    {
        { &powerButton, "powerButton" }, { &bypassButton, "bypassButton" }, { &audioMuteButton, "audioMuteButton" },
        { &midiMuteButton, "midiMuteButton" }, { &closeButton, "closeButton" }, { &optionsButton, "optionsButton" },
        { &isoButton, "isoButton" }
    };

    for (auto& [button, name] : buttons)
    {
        button->setComponentID (name);
        button->addListener (this);
        addAndMakeVisible (*button);
    }

    // The meters read from the plug-in, so a header without one has none, and the layout and width
    // queries have to cope with that.
    if (plugin != nullptr)
    {
        meter = std::make_unique<PluginWindowMeter> (*plugin);
        meter->setName ("meters");
        addAndMakeVisible (*meter);
    }

    // Read once: the header keeps this factor for its whole life, and updateSize divides the
    // editor's unscaled width by it.
    scale = (float) juce::Desktop::getInstance().getGlobalScaleFactor();

    // A press on the free area reaches the window, which drags the pair.
    setInterceptsMouseClicks (false, true);

    if (plugin != nullptr)
    {
        nameLabel.setText (plugin->getFullName(), juce::dontSendNotification);
        typeLabel.setText (plugin->getDescriptionText(), juce::dontSendNotification);
        plugin->addProcessorListener (this);
    }

    setSize (600, 400);
    updateSize();
    updateToggles();

    if (editorWindow != nullptr)
        editorWindow->addComponentListener (this);
}

// Both registrations are undone here. The editor window is held by a safe pointer and may already
// be gone, but the plug-in is a plain pointer, so the header has to be destroyed while the plug-in
// still exists.
PluginWindowMainComp::~PluginWindowMainComp()
{
    if (editorWindow != nullptr)
        editorWindow->removeComponentListener (this);

    if (plugin != nullptr)
        plugin->removeProcessorListener (this);
}

void PluginWindowMainComp::updateSize()
{
    int width = 400, height = 100;

    if (editorWindow != nullptr)
    {
        // The editor window is unscaled while the header is drawn at the interface scale, so the
        // width is converted. An editor window 398 wide gives 399 at scale 1, one row of 33; at
        // scale 1.5 it gives 266, which is below 350, so two rows and a height of 66.
        width = juce::roundToInt ((editorWindow->getWidth() + 1) / scale);
        twoRows = width < 350;
        height = twoRows ? 2 * rowHeight : rowHeight;
    }

    // twoRows is settled before this call because setSize runs resized(), which chooses the layout
    // by it. The lower limit of 30 keeps a tiny editor from shrinking the header to nothing.
    setSize (juce::jmax (width, 30), height);
}

void PluginWindowMainComp::updateToggles()
{
    if (plugin == nullptr)
        return;

    // Set without notification: a notification would count as a click, reach buttonClicked and
    // switch the state back again.
    powerButton.setToggleState (plugin->isProcessingEnabled(), juce::dontSendNotification);
    bypassButton.setToggleState (plugin->isBypassed(), juce::dontSendNotification);
    audioMuteButton.setToggleState (plugin->isAudioMuted(), juce::dontSendNotification);
    midiMuteButton.setToggleState (plugin->isMidiMuted(), juce::dontSendNotification);
    isoButton.setToggleState (plugin->isIsolated(), juce::dontSendNotification);
}

void PluginWindowMainComp::paint (juce::Graphics& g)
{
    // The window has painted the background already, so just the chain's colour strip is added
    // here. It is 15 wide, the same 15 by which resized() moves the labels to the right for a
    // plug-in in a chain.
    if (plugin == nullptr || ! plugin->isInChain())
        return;

    if (auto* chain = dynamic_cast<ProcessorChain*> (plugin->getParentChain()))
    {
        g.setColour (chain->getColour());
        g.fillRect (0, 0, 15, rowHeight);
    }
}

void PluginWindowMainComp::resized()
{
    // Buttons are placed from the right edge and labels from the left. At a width of 400 the
    // close, options and isolate buttons start at 378, 357 and 336, and the name first gets 193
    // (400 * 0.4821 rounded).
    const int w = getWidth();
    const int labelWidth = juce::roundToInt (w * 0.4821);
    const int x0 = plugin != nullptr && plugin->isInChain() ? 15 : 2;

    nameLabel.setBounds (x0, 0, labelWidth, 18);
    typeLabel.setBounds (x0, rowHeight - 14, w - 137, 12);
    closeButton.setBounds (w - 22, 1, 20, 30);
    optionsButton.setBounds (w - 43, 1, 20, 30);
    isoButton.setBounds (w - 64, 1, 20, 30);

    // The meters' width depends on their height (the MIDI lamp is square).
    auto placeMeter = [this] (int y, int height)
    {
        // Returns the x where free space for the labels ends: the left edge of the meters, or of
        // the power button when there are none. The power button must therefore have its bounds
        // before this is called.
        if (meter == nullptr)
            return powerButton.getX();

        // The height goes in first, because getRequiredWidth() answers for the height the meter
        // has at that moment; the second call then sets the final place, ending 4 left of the
        // power button.
        meter->setSize (meter->getWidth(), height);
        const int m = meter->getRequiredWidth();
        meter->setBounds (powerButton.getX() - m - 4, y, m, height);
        return meter->getX();
    };

    // In two rows the state buttons and meters move to y 32, below the type label, which ends at
    // 31 (33 - 14 + 12). They no longer compete with the labels for width, so the labels keep the
    // sizes given above.
    if (twoRows)
    {
        midiMuteButton.setBounds (w - 29, 32, 27, 27);
        audioMuteButton.setBounds (w - 56, 32, 27, 27);
        bypassButton.setBounds (w - 83, 32, 27, 27);
        powerButton.setBounds (w - 110, 32, 27, 27);
        placeMeter (32, 27);
    }
    else
    {
        powerButton.setBounds (w - 190, 1, 30, 30);
        bypassButton.setBounds (w - 159, 1, 30, 30);
        audioMuteButton.setBounds (w - 128, 1, 30, 30);
        midiMuteButton.setBounds (w - 97, 1, 30, 30);

        // In one row the labels take what the meters leave. At a width of 400 the power button is
        // at 210; with meters 60 wide they start at 146, and a name starting at 2 becomes 144
        // wide. The limit at 0 covers headers too narrow for any text.
        const int right = placeMeter (1, 30);
        nameLabel.setSize (juce::jmax (0, right - x0), nameLabel.getHeight());
        typeLabel.setSize (juce::jmax (0, right - x0), typeLabel.getHeight());
    }
}

int PluginWindowMainComp::getMeterWidth() const
{
    return meter != nullptr ? meter->getWidth() : 0;
}

void PluginWindowMainComp::buttonClicked (juce::Button* button)
{
    // Each switch is worked out from the processor's present state and not from the button's, so a
    // click also does the right thing when the state was changed elsewhere.
    if (plugin == nullptr)
        return;

    if (button == &powerButton)
        plugin->setProcessingEnabled (! plugin->isProcessingEnabled(), true);
    else if (button == &bypassButton)
        plugin->setBypassed (! plugin->isBypassed(), true);
    else if (button == &audioMuteButton)
        plugin->setAudioMuted (! plugin->isAudioMuted(), true);
    else if (button == &isoButton)
        plugin->setIsolated (! plugin->isIsolated(), true);
    else if (button == &midiMuteButton)
    {
        // The data module gets the modifier keys held during the click as well; without a data
        // module the plug-in's own flag is simply inverted.
        if (dataModule != nullptr)
            dataModule->toggleMidiMute (plugin, juce::ModifierKeys::getCurrentModifiers());
        else
            plugin->setMidiMuted (! plugin->isMidiMuted(), true);
    }
    else if (button == &optionsButton)
        plugin->showPluginMenu (this);
    else if (button == &closeButton)
    {
        // Closing deletes this header and its window: not from inside their own click.
        juce::Component::SafePointer<PluginWindowMainComp> self (this);

        juce::MessageManager::callAsync ([self]
        {
            // A second click queued before the first closed the window must not open it again.
            if (self != nullptr && self->windowManager != nullptr && self->isShowing())
                self->windowManager->togglePluginWindow (self->plugin);
        });
    }

    // The toggles follow the processor through stateChanged.
    updateToggles();
}

bool PluginWindowMainComp::isInterestedInDragSource (const SourceDetails& details)
{
    // The description text is the one mark by which a snapshot row is told from other things
    // dragged in the program.
    return details.description.toString() == "PluginSnapshotListItem";
}

PluginSnapshot* PluginWindowMainComp::findDroppedSnapshot (const SourceDetails& details) const
{
    // A snapshot row stands for the snapshot at its row in the list of the plug-in the
    // snapshot panel follows: the selected one.
    auto* row = dynamic_cast<DraggableListBoxItem*> (details.sourceComponent.get());
    auto* shown = windowManager != nullptr ? dynamic_cast<PluginContainer*> (windowManager->getSelectedProcessor()) : nullptr;

    // The selection may have changed or the dragged row gone since the drag began, and another
    // component could carry the same description. In all these cases there is no snapshot to give.
    if (row == nullptr || shown == nullptr || row->getDragDescription() != details.description.toString())
        return nullptr;

    return shown->getSnapshotList().getSnapshot (row->getRow());
}

void PluginWindowMainComp::itemDropped (const SourceDetails& details)
{
    if (plugin == nullptr || ! isInterestedInDragSource (details))
        return;

    auto& list = plugin->getSnapshotList();
    auto* snapshot = findDroppedSnapshot (details);

    // A refused type is told through the program's dialogs when the list has none.
    if (dataModule != nullptr)
    {
        // The loan is declared after the prompts, so it is destroyed first and does not outlast
        // the object it was given.
        SnapshotUserPrompts prompts (dataModule->getUserPrompts());
        SnapshotUserPrompts::ScopedLoan loan (list, prompts);
        list.addCopyOf (snapshot);
    }
    else
    {
        list.addCopyOf (snapshot);
    }
}

void PluginWindowMainComp::processorChanged (QvProcessorBase*)
{
    if (plugin != nullptr)
        typeLabel.setText (plugin->getDescriptionText(), juce::dontSendNotification);
}

void PluginWindowMainComp::nameChanged (QvProcessorBase*)
{
    // Without notification, or the label would call labelTextChanged and set the name on the
    // plug-in that has just reported it.
    if (plugin != nullptr)
        nameLabel.setText (plugin->getFullName(), juce::dontSendNotification);
}

void PluginWindowMainComp::stateChanged (QvProcessorBase*)
{
    updateToggles();
}

void PluginWindowMainComp::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    // Plain moves are ignored: the editor window is moved to follow the header, and the header's
    // size depends on the editor's width alone.
    if (wasResized)
        updateSize();
}

void PluginWindowMainComp::labelTextChanged (juce::Label* label)
{
    // Reached after an edit by the user, since the texts set by this class are sent without
    // notification. The plug-in then reports the new name through nameChanged.
    if (label == &nameLabel && plugin != nullptr)
        plugin->setName (nameLabel.getText(), true);
}

void PluginWindowMainComp::mouseDown (const juce::MouseEvent& e)
{
    // The event is converted to the window's coordinates, because the window starts its drag from
    // the position in the event. The same holds for the drag and release below; the three must all
    // be passed on for a drag to work.
    if (auto* window = findParentComponentOfClass<PluginWindow>())
        window->mouseDown (e.getEventRelativeTo (window));
}

void PluginWindowMainComp::mouseDrag (const juce::MouseEvent& e)
{
    if (auto* window = findParentComponentOfClass<PluginWindow>())
        window->mouseDrag (e.getEventRelativeTo (window));
}

void PluginWindowMainComp::mouseUp (const juce::MouseEvent& e)
{
    if (auto* window = findParentComponentOfClass<PluginWindow>())
        window->mouseUp (e.getEventRelativeTo (window));
}

//==============================================================================
PluginUIWindow::PluginUIWindow (const juce::String& title, juce::Component* ownerWindow)
    : juce::ResizableWindow (title, false),
      owner (dynamic_cast<PluginWindow*> (ownerWindow))
{
}

PluginUIWindow::~PluginUIWindow() = default;

void PluginUIWindow::focusGained (FocusChangeType)
{
    // The owner is null if the window was made with something other than a PluginWindow. Raising
    // the header does not take the keyboard focus, so the plug-in's editor keeps the focus it has
    // just gained.
    if (owner != nullptr)
        owner->bringToFrontAndSelect();
}

int PluginUIWindow::getDesktopWindowStyleFlags() const
{
    return PluginWindow::getStyleFlags();
}

//==============================================================================
ThumbnailTimer::ThumbnailTimer (juce::WeakReference<PluginContainer> p, PluginManager* manager)
    : plugin (std::move (p)),
      pluginManager (manager)
{
}

void ThumbnailTimer::timerCallback()
{
    // A juce timer repeats until stopped; stopping it first makes this a single shot. The weak
    // reference then tells whether the plug-in is still there to be pictured.
    stopTimer();

    if (auto* p = plugin.get(); p != nullptr && pluginManager != nullptr)
        pluginManager->saveEditorThumbnail (p);
}

//==============================================================================
int PluginWindow::getStyleFlags()
{
    return juce::ComponentPeer::windowHasDropShadow;
}

PluginWindow::PluginWindow (PluginContainer* p, PluginWindowManager* manager, DataModule* dm)
    : juce::ResizableWindow (p != nullptr ? p->getName() : juce::String(), false),
      plugin (p),
      windowManager (manager)
{
    setName ("pluginWindow");
    setUsingNativeTitleBar (true);   // no frame of our own: the header is the title
    // Put on the desktop here and not by the base class, whose constructor was told not to, so
    // that the transient hint can be set right after the native window exists.
    putOnDesktop (*this, getStyleFlags(), dm);

    editorWindow = std::make_unique<PluginUIWindow> ((p != nullptr ? p->getName() : juce::String()) + "UI", this);
    editorWindow->setName ("pluginEditorWindow");
    editorWindow->setOpaque (true);
    editorWindow->setUsingNativeTitleBar (true);
    editorWindow->setSize (100, 100);
    putOnDesktop (*editorWindow, getStyleFlags(), dm);

    // An editor that is already active is taken over, since a processor has one active editor at a
    // time; a new one is created just when there is none. A plug-in without an editor leaves an
    // empty window of 100 by 100.
    if (auto* instance = plugin != nullptr ? plugin->getPlugin() : nullptr)
    {
        if (auto* active = instance->getActiveEditor())
            editor.reset (active);
        else if (instance->hasEditor())
            editor.reset (instance->createEditorIfNeeded());   // registers it as active under the callback lock
    }

    // Not owned, because this class deletes the editor itself at a chosen point in its destructor.
    // The second argument fits the window to the editor, so it has its real width before the
    // header is built from it.
    if (editor != nullptr)
        editorWindow->setContentNonOwned (editor.get(), true);

    header = std::make_unique<PluginWindowMainComp> (editorWindow.get(), plugin, windowManager, dm);

    if (windowManager != nullptr)
        windowManager->getPluginSelection().addChangeListener (this);

    setContentNonOwned (header.get(), true);
    header->updateSize();

    // Lets the program's shortcuts work while the header window has the keyboard focus.
    if (auto* commands = findCommandManager (dm))
        addKeyListener (commands->getKeyMappings());

    thumbnailTimer = std::make_unique<ThumbnailTimer> (juce::WeakReference<PluginContainer> (plugin),
                                                       dm != nullptr ? dm->getPluginManager() : nullptr);
    thumbnailTimer->startTimer (ThumbnailTimer::delayMs);

    // Allowed because paint() fills the whole area in both of its branches. The explicit moved()
    // then puts the editor window in place, as the earlier moves came before the header existed
    // and were ignored.
    setOpaque (true);
    moved();
}

PluginWindow::~PluginWindow()
{
    // Listening ends first, so no selection change reaches a half-destroyed window. The contents
    // are detached before they are deleted because the windows do not own them. The header goes
    // while the editor window still exists, and the editor goes before the window that held it.
    if (windowManager != nullptr)
        windowManager->getPluginSelection().removeChangeListener (this);

    clearContentComponent();
    header.reset();

    if (editorWindow != nullptr)
        editorWindow->clearContentComponent();

    editor.reset();
    editorWindow.reset();
    thumbnailTimer.reset();
}

void PluginWindow::selectPlugin()
{
    if (windowManager != nullptr && plugin != nullptr)
        windowManager->getPluginSelection().selectOnly (plugin);
}

void PluginWindow::retire()
{
    retired = true;
    // Measured before hiding: getBoundsWithEditor() counts the editor window just while it is
    // visible, and setVisible (false) hides that one too through visibilityChanged().
    const auto area = getBoundsWithEditor();
    setVisible (false);

    // what the pair covered is painted now, not once the loop gets to the exposures
    RepaintUnder::screenArea (area);

    if (thumbnailTimer != nullptr)
        thumbnailTimer->stopTimer();
}

void PluginWindow::bringToFrontAndSelect()
{
    // Raising the header calls broughtToFront(), which lifts the editor window as well. Neither
    // call takes the keyboard focus.
    toFront (false);
    selectPlugin();
}

void PluginWindow::mouseDown (const juce::MouseEvent& e)
{
    // The base class begins the window drag here; moved() then carries the editor window along at
    // each step.
    juce::ResizableWindow::mouseDown (e);
    selectPlugin();
}

void PluginWindow::mouseDrag (const juce::MouseEvent& e)
{
    juce::ResizableWindow::mouseDrag (e);
}

void PluginWindow::mouseUp (const juce::MouseEvent& e)
{
    juce::ResizableWindow::mouseUp (e);
}

juce::Rectangle<int> PluginWindow::getBoundsWithEditor() const
{
    auto area = getBounds();

    if (editorWindow != nullptr && editorWindow->isVisible())
        area = area.getUnion (editorWindow->getBounds());

    return area;
}

void PluginWindow::centreWithEditor (juce::Rectangle<int> area)
{
    const auto pair = getBoundsWithEditor();
    auto placed = pair.withCentre (area.getCentre());

    // a pair taller or wider than the area keeps its title in it
    placed.setPosition (juce::jmax (area.getX(), placed.getX()), juce::jmax (area.getY(), placed.getY()));
    // The pair's corner is what gets centred, so the header's offset within the pair is added
    // back. At scale 1, a pair 400 by 1233 in an area of 1920 by 1080 would land at (760, -76);
    // the limit above turns that into (760, 0).
    setTopLeftPosition (placed.getPosition() + (getPosition() - pair.getPosition()));
}

void PluginWindow::centreWithEditor()
{
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        centreWithEditor (display->userArea);
}

void PluginWindow::placeAt (juce::Point<int> topLeft)
{
    // Judged by the centre of the title bar. For a header 400 by 33 and a single display 1920
    // wide, a stored x of 1700 puts the centre at 1900 and is kept, although part hangs over the
    // edge. A stored x of 2000 puts it at 2200, and the pair is centred instead.
    const auto title = getBounds().withPosition (topLeft).withHeight (juce::jmax (1, header != nullptr ? header->getHeaderHeight() : 1));

    for (auto& display : juce::Desktop::getInstance().getDisplays().displays)
    {
        if (display.userArea.contains (title.getCentre()))
        {
            setTopLeftPosition (topLeft);
            return;
        }
    }

    centreWithEditor();
}

void PluginWindow::visibilityChanged()
{
    // The editor window shows and hides with its header.
    if (editorWindow != nullptr)
        editorWindow->setVisible (isVisible());
}

void PluginWindow::paint (juce::Graphics& g)
{
    // The header component leaves its background unpainted, so this fill and the blue outline show
    // through it.
    if (plugin != nullptr && plugin->isSelected())
    {
        g.fillAll (ThemeColours::panelBackground.brighter (0.19f));
        g.setColour (ThemeColours::blue);
        g.drawRect (getLocalBounds(), 1);
    }
    else
    {
        g.fillAll (ThemeColours::panelBackground.darker (0.05f));
    }
}

void PluginWindow::focusGained (FocusChangeType)
{
    selectPlugin();
}

void PluginWindow::moved()
{
    juce::ResizableWindow::moved();

    // Moves also arrive from the base class and the desktop while the constructor is still
    // building the pair; there is nothing to place yet.
    if (editorWindow == nullptr || header == nullptr)
        return;

    // The header's position is in scaled units and the editor window's is not, so it is multiplied
    // out. With the header at (100, 50), a height of 33 and a scale of 1.5, the editor window goes
    // to (151, 124), fractions cut off.
    const auto s = getDesktopScaleFactor();
    editorWindow->setTopLeftPosition ((int) ((getX() + 1) * s), (int) ((getY() + header->getHeaderHeight()) * s));
}

void PluginWindow::broughtToFront()
{
    if (editorWindow != nullptr)
        editorWindow->toFront (false);
}

int PluginWindow::getDesktopWindowStyleFlags() const
{
    return getStyleFlags();
}

void PluginWindow::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // paint() asks the plug-in whether it is selected, so a repaint is enough to show the change.
    repaint();
}
