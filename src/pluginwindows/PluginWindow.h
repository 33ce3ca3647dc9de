#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/qvProcessorListener.h"
#include "ui/IconButton.h"
#include "ui/PassMouseLabel.h"
#include "ui/PluginWindowMeter.h"

class DataModule;
class PluginContainer;
class PluginManager;
class PluginSnapshot;
class PluginUIWindow;
class PluginWindow;
class PluginWindowManager;

/** The header of a plug-in window: name and description, the state buttons, options,
    close and the level meters. Its width follows the editor window below it; a
    narrow editor puts the state buttons into a second row. Message thread.
*/
class PluginWindowMainComp  : public juce::Component,
                              public juce::Button::Listener,
                              public juce::DragAndDropTarget,
                              public qvProcessorListener,
                              public juce::ComponentListener,
                              public juce::Label::Listener
{
public:
    PluginWindowMainComp (PluginUIWindow* editorWindow, PluginContainer* plugin,
                          PluginWindowManager* windowManager, DataModule* dataModule);
    ~PluginWindowMainComp() override;

    /** Width from the editor window and the interface scale (400 without one), one
        row of 33 or two rows below 350. */
    void updateSize();
    int getHeaderHeight() const noexcept        { return twoRows ? 2 * rowHeight : rowHeight; }
    bool hasTwoRows() const noexcept            { return twoRows; }

    /** The width the level meters take now (none without a plug-in). */
    int getMeterWidth() const;
    PluginWindowMeter* getMeter() const noexcept  { return meter.get(); }

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    /** The snapshot a dragged snapshot row stands for, or none. */
    PluginSnapshot* findDroppedSnapshot (const SourceDetails&) const;

    void processorChanged (QvProcessorBase*) override;
    void nameChanged (QvProcessorBase*) override;
    void stateChanged (QvProcessorBase*) override;

    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void labelTextChanged (juce::Label*) override;

    /** Presses and drags on the name (which hands them here) move the window, as the
        free header area does. */
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    void updateToggles();

    const int rowHeight = 33;
    juce::Component::SafePointer<juce::Component> editorWindow;
    PluginContainer* plugin;
    PluginWindowManager* windowManager;
    DataModule* dataModule;
    float scale = 1.0f;
    bool twoRows = false;

    PassMouseLabel nameLabel { "plugNameLabel" };
    juce::Label typeLabel { "typeLabel" };
    IconButton powerButton, bypassButton, audioMuteButton, midiMuteButton;
    IconButton closeButton, optionsButton, isoButton;
    std::unique_ptr<PluginWindowMeter> meter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginWindowMainComp)
};

/** The window of the plug-in's own editor, kept right below its header window. The
    editor is never scaled by the program's interface scale. */
class PluginUIWindow  : public juce::ResizableWindow
{
public:
    PluginUIWindow (const juce::String& title, juce::Component* owner);
    ~PluginUIWindow() override;

    float getDesktopScaleFactor() const override   { return 1.0f; }
    void focusGained (FocusChangeType) override;
    int getDesktopWindowStyleFlags() const override;

private:
    PluginWindow* owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginUIWindow)
};

/** Has the plug-in manager store a thumbnail of the editor a while after the window
    opened; nothing when the plug-in went meanwhile. */
class ThumbnailTimer  : public juce::Timer
{
public:
    ThumbnailTimer (juce::WeakReference<PluginContainer> plugin, PluginManager* pluginManager);
    void timerCallback() override;

    static constexpr int delayMs = 1200;

private:
    juce::WeakReference<PluginContainer> plugin;
    PluginManager* pluginManager;
};

/** One open plug-in editor: a borderless header window with the editor window below
    it, both top-level windows that move together (transient for the main window, never
    inside it). A click or focus selects the plug-in; the header shows the selection.
    A view-set item creates, shows, places and deletes it. Message thread.
*/
class PluginWindow  : public juce::ResizableWindow,
                      public juce::ChangeListener
{
public:
    /** Builds the pair; the caller makes it visible and places it. */
    PluginWindow (PluginContainer* plugin, PluginWindowManager* windowManager, DataModule* dataModule);
    ~PluginWindow() override;

    PluginContainer* getPlugin() const noexcept             { return plugin; }
    PluginUIWindow* getEditorWindow() const noexcept        { return editorWindow.get(); }
    PluginWindowMainComp* getHeader() const noexcept        { return header.get(); }
    juce::Component* getEditor() const noexcept             { return editor.get(); }

    void selectPlugin();
    void bringToFrontAndSelect();

    /** The header and the editor window below it, as one area on the screen. */
    juce::Rectangle<int> getBoundsWithEditor() const;

    /** Centres header and editor together in the display's free area; an editor taller
        than the area starts at its top, so that the title can always be reached. */
    void centreWithEditor (juce::Rectangle<int> area);
    void centreWithEditor();

    /** Puts the header at a stored place, or centres the pair when that place would
        leave the title off every display. */
    void placeAt (juce::Point<int> topLeft);

    /** Closed, waiting for deletion: hidden, and no thumbnail is taken. */
    void retire();
    bool isRetired() const noexcept                         { return retired; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void focusGained (FocusChangeType) override;
    void moved() override;
    void broughtToFront() override;
    int getDesktopWindowStyleFlags() const override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** Both windows get these: no title bar, no taskbar entry, the framework's shadow. */
    static int getStyleFlags();

private:
    PluginContainer* plugin;
    PluginWindowManager* windowManager;
    std::unique_ptr<PluginWindowMainComp> header;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<ThumbnailTimer> thumbnailTimer;
    std::unique_ptr<PluginUIWindow> editorWindow;
    bool retired = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginWindow)
};
