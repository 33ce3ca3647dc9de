// Plug-in windows under Xvfb with the real editors of our VST3 and VST2 test plug-ins:
// the header's size rules, the editor window kept under the header, selection by click
// and focus, top-level windows transient for the main window, and a screenshot of two
// window pairs for build/artifacts/.

#include "app/DataModuleTestRig.h"
#include "common/ScreenPicture.h"
#include "common/StatePluginProbe.h"
#include "common/XTestInput.h"

#include "app/UiComponent.h"
#include "engine/PluginContainer.h"
#include "engine/ProcessorChain.h"
#include "plugins/PluginThumbnail.h"
#include "pluginwindows/PluginWindow.h"
#include "pluginwindows/PluginWindowManager.h"
#include "ui/CorvaneLook.h"
#include "ui/DraggableListBoxItem.h"
#include "ui/MeterUpdater.h"
#include "ui/ThemeColours.h"
#include "ui/X11WindowHints.h"
#include "views/BarTestHelpers.h"

using namespace DataModuleTestRig;

namespace
{
    struct WindowsRig : Rig
    {
        WindowsRig()
        {
            juce::LookAndFeel::setDefaultLookAndFeel (&look);
            windows.addViewSet (false);
            windows.recallViewSet (0);
            dm->addProcessorAddRemoveListener (&windows);
        }

        ~WindowsRig()
        {
            dm->removeProcessorAddRemoveListener (&windows);
            windows.hideAllPluginWindows();
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        }

        CorvaneLook look;
        PluginWindowManager windows { *dm };
    };

    class PluginWindowTest : public SettingsFolderTest
    {
    protected:
        WindowsRig rig;
        PluginWindowManager& w = rig.windows;
    };

    /** Tests that click through the X server or look at the screen: they run on a
        display of their own, away from other tests' windows. */
    using PluginWindowOnOwnDisplay = PluginWindowTest;

    /** A row of the snapshot panel as a drag source: it stands for the snapshot at its
        row in the selected plug-in's list. */
    struct SnapshotRow : DraggableListBoxItem
    {
        SnapshotRow (juce::ListBox& list, int rowNumber) : DraggableListBoxItem (list)  { setRow (rowNumber); }
        juce::String getText() override             { return {}; }
        juce::String getDragDescription() override  { return "PluginSnapshotListItem"; }
    };

    struct MessagePrompts : DataModuleTestRig::ScriptedPrompts
    {
        void showMessage (const juce::String& title, const juce::String& message) override
        {
            messages.add (title + "|" + message);
        }

        juce::StringArray messages;
    };

    /** The header of a stand-alone editor window of that width. */
    struct HeaderCase { int editorWidth; float scale; int headerWidth; int headerHeight; bool twoRows; };
}

TEST (PluginWindowHeader, TakesItsWidthFromTheEditorAndTheScaleAndItsRowsFromTheWidth)
{
    const HeaderCase cases[] =
    {
        { 348, 1.0f, 349, 66, true },
        { 349, 1.0f, 350, 33, false },
        { 799, 2.0f, 400, 33, false },
        { 10,  1.0f, 30,  66, true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.editorWidth);
        juce::Desktop::getInstance().setGlobalScaleFactor (c.scale);
        PluginUIWindow editorWindow ("UI", nullptr);
        editorWindow.setSize (c.editorWidth, 200);
        PluginWindowMainComp header (&editorWindow, nullptr, nullptr, nullptr);
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);

        EXPECT_EQ (header.getWidth(), c.headerWidth);
        EXPECT_EQ (header.getHeight(), c.headerHeight);
        EXPECT_EQ (header.hasTwoRows(), c.twoRows);
        EXPECT_EQ (header.getHeaderHeight(), c.twoRows ? 66 : 33);
    }

    // Without an editor window.
    PluginWindowMainComp bare (nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ (bare.getBounds().getWidth(), 400);
    EXPECT_EQ (bare.getBounds().getHeight(), 100);

    // The header follows a resized editor window.
    PluginUIWindow editorWindow ("UI", nullptr);
    editorWindow.setSize (500, 100);
    PluginWindowMainComp header (&editorWindow, nullptr, nullptr, nullptr);
    editorWindow.setSize (300, 100);
    EXPECT_EQ (header.getWidth(), 301);
    EXPECT_TRUE (header.hasTwoRows());
}

TEST (PluginWindowHeader, LaysOutOneRowAndTwoRowsAsDrawn)
{
    PluginUIWindow editorWindow ("UI", nullptr);
    editorWindow.setSize (499, 100);
    PluginWindowMainComp header (&editorWindow, nullptr, nullptr, nullptr);
    ASSERT_EQ (header.getWidth(), 500);

    auto bounds = [&] (const char* name) { return BarTestHelpers::findNamed<juce::Component> (header, name) != nullptr
                                                    ? BarTestHelpers::findNamed<juce::Component> (header, name)->getBounds() : juce::Rectangle<int>(); };
    auto byId = [&] (const char* id) { auto* c = header.findChildWithID (id); return c != nullptr ? c->getBounds() : juce::Rectangle<int>(); };

    EXPECT_EQ (byId ("powerButton"), juce::Rectangle<int> (310, 1, 30, 30));
    EXPECT_EQ (byId ("closeButton"), juce::Rectangle<int> (478, 1, 20, 30));
    EXPECT_EQ (header.getMeter(), nullptr);   // no plug-in, no meters
    EXPECT_EQ (bounds ("plugNameLabel").getX(), 2);   // not in a chain: no colour strip
    EXPECT_EQ (bounds ("plugNameLabel").getRight(), 310);

    editorWindow.setSize (299, 100);
    ASSERT_EQ (header.getWidth(), 300);
    EXPECT_EQ (byId ("midiMuteButton"), juce::Rectangle<int> (271, 32, 27, 27));
    EXPECT_EQ (byId ("powerButton"), juce::Rectangle<int> (190, 32, 27, 27));
    EXPECT_EQ (byId ("isoButton"), juce::Rectangle<int> (236, 1, 20, 30));
}

#if CORVANE_HAVE_TEST_PLUGINS

TEST_F (PluginWindowTest, RealEditorsOfBothFormatsOpenInAWindowPairThatMovesTogether)
{
    for (auto* format : { "VST3", "VST" })
    {
        SCOPED_TRACE (format);
        auto* p = rig.dm->loadPlugin (rig.describe (format, juce::String (format) == "VST3" ? TestPluginPaths::gainVst3
                                                                                          : TestPluginPaths::gainVst),
                                      0, true, nullptr);
        ASSERT_NE (p, nullptr);

        w.showPluginWindow (p);
        auto* window = w.getPluginWindow (p);
        ASSERT_NE (window, nullptr);
        auto* editorWindow = window->getEditorWindow();
        ASSERT_NE (editorWindow, nullptr);
        ASSERT_NE (window->getEditor(), nullptr);
        EXPECT_EQ (p->getPlugin()->getActiveEditor(), window->getEditor());

        // Both are top-level windows, the editor window sized by the editor.
        EXPECT_TRUE (window->isOnDesktop());
        EXPECT_TRUE (editorWindow->isOnDesktop());
        EXPECT_EQ (window->getParentComponent(), nullptr);
        EXPECT_TRUE (editorWindow->isVisible());
        EXPECT_EQ (editorWindow->getWidth(), window->getEditor()->getWidth());
        EXPECT_EQ (window->getWidth(), editorWindow->getWidth() + 1);
        EXPECT_EQ (window->getPeer()->getStyleFlags() & juce::ComponentPeer::windowHasTitleBar, 0);
        EXPECT_EQ (window->getPeer()->getStyleFlags() & juce::ComponentPeer::windowAppearsOnTaskbar, 0);

        window->setTopLeftPosition (100, 50);
        const int headerHeight = window->getHeader()->getHeaderHeight();
        EXPECT_EQ (editorWindow->getPosition(), juce::Point<int> (101, 50 + headerHeight));

        w.hidePluginWindow (p);
        ASSERT_TRUE (pumpUntil ([&] { return w.getNumClosedWindows() == 0; }));
        EXPECT_EQ (p->getPlugin()->getActiveEditor(), nullptr);   // the editor went with the window
    }
}

// A new window is centred with its editor, not by its header alone, and an editor taller
// than the screen leaves the title on it; a stored place off every display is not used.
TEST_F (PluginWindowTest, AWindowIsPlacedWithItsEditorAndKeepsItsTitleOnTheScreen)
{
    auto* p = rig.dm->loadPlugin (rig.gain(), 0, true, nullptr);
    ASSERT_NE (p, nullptr);
    w.showPluginWindow (p);
    auto* window = w.getPluginWindow (p);
    ASSERT_NE (window, nullptr);

    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    const auto screen = display->userArea;
    const auto pair = window->getBoundsWithEditor();
    EXPECT_GT (pair.getHeight(), window->getHeight());   // the editor is part of it
    EXPECT_TRUE (screen.contains (pair)) << pair.toString();
    EXPECT_LE (pair.getCentre().getDistanceFrom (screen.getCentre()), 2) << pair.toString();

    struct Case { const char* name; juce::Rectangle<int> area; };

    for (auto c : { Case { "room enough", { 0, 0, 1200, 900 } }, Case { "shorter than the pair", { 50, 40, 1200, pair.getHeight() / 2 } } })
    {
        SCOPED_TRACE (c.name);
        window->centreWithEditor (c.area);
        const auto placed = window->getBoundsWithEditor();
        EXPECT_EQ (placed.getCentreX(), c.area.getCentreX());

        if (c.area.getHeight() >= placed.getHeight())
            EXPECT_NEAR (placed.getCentreY(), c.area.getCentreY(), 1);
        else
            EXPECT_EQ (window->getY(), c.area.getY());   // the title stays in the area
    }

    window->placeAt ({ 120, 70 });
    EXPECT_EQ (window->getPosition(), juce::Point<int> (120, 70));
    window->placeAt ({ 9000, 9000 });
    EXPECT_TRUE (screen.contains (window->getBounds()));

    w.hidePluginWindow (p);
}

// A press on the plug-in's name and a drag move the window with its editor, as the
// free part of the header does; the name still takes its double-click for renaming.
TEST_F (PluginWindowTest, AWindowIsDraggedByItsTitle)
{
    auto* p = rig.dm->loadPlugin (rig.gain(), 0, true, nullptr);
    ASSERT_NE (p, nullptr);
    w.showPluginWindow (p);
    auto* window = w.getPluginWindow (p);
    ASSERT_NE (window, nullptr);
    // the X server's answers to the first placement come in first
    window->setTopLeftPosition (200, 150);
    TestWait::pumpUntil ([] { return false; }, 500);
    window->setTopLeftPosition (200, 150);
    ASSERT_TRUE (pumpUntil ([&] { return window->getPosition() == juce::Point<int> (200, 150); }));

    auto* name = BarTestHelpers::findNamed<juce::Label> (*window, "plugNameLabel");
    ASSERT_NE (name, nullptr);
    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);

    // points on the screen, handed to the window where it is at that moment; the pointer
    // itself goes there too, as the framework's dragger reads the real pointer
    const auto start = name->localPointToGlobal (name->getLocalBounds().getCentre()).toFloat();
    auto time = juce::Time::currentTimeMillis();
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    auto send = [&] (juce::Point<float> at, juce::ModifierKeys mods)
    {
        juce::Desktop::setMousePosition (at.roundToInt());
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at - window->getScreenPosition().toFloat(), mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time += 20);
    };

    send (start, {});
    send (start, left);
    send (start + juce::Point<float> (20.0f, 15.0f), left);
    send (start + juce::Point<float> (40.0f, 30.0f), left);
    send (start + juce::Point<float> (40.0f, 30.0f), {});

    EXPECT_EQ (window->getPosition(), juce::Point<int> (240, 180));
    EXPECT_EQ (window->getEditorWindow()->getPosition(),
               juce::Point<int> (241, 180 + window->getHeader()->getHeaderHeight()));
    EXPECT_FALSE (name->isBeingEdited());

    w.hidePluginWindow (p);
}

TEST_F (PluginWindowTest, AClosedWindowHidesAtOnceAndGoesOnceNoModalLoopRuns)
{
    auto* p = rig.dm->loadPlugin (rig.gain(), 0, true, nullptr);
    ASSERT_NE (p, nullptr);

    w.showPluginWindow (p);
    juce::Component::SafePointer<juce::Component> window (w.getPluginWindow (p));
    juce::Component::SafePointer<juce::Component> editorWindow (w.getPluginWindow (p)->getEditorWindow());
    ASSERT_TRUE (window != nullptr && editorWindow != nullptr);

    // Closed: hidden now, deleted later; a modal component holds the deletion back.
    juce::Component modal;
    modal.enterModalState (false);
    w.hidePluginWindow (p);
    EXPECT_EQ (w.getPluginWindow (p), nullptr);
    EXPECT_FALSE (p->isWindowOpen());
    ASSERT_NE (window, nullptr);
    EXPECT_FALSE (window->isVisible());
    EXPECT_FALSE (editorWindow->isVisible());
    EXPECT_EQ (w.getNumClosedWindows(), 1);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (4 * PluginWindowManager::closedWindowSweepMs);
    EXPECT_NE (window, nullptr);

    modal.exitModalState (0);
    ASSERT_TRUE (pumpUntil ([&] { return w.getNumClosedWindows() == 0; }));
    EXPECT_EQ (window, nullptr);
    EXPECT_EQ (editorWindow, nullptr);
    EXPECT_EQ (p->getPlugin()->getActiveEditor(), nullptr);

    // Opened again at once: the closed window gives up the editor first.
    w.showPluginWindow (p);
    w.hidePluginWindow (p);
    w.showPluginWindow (p);
    EXPECT_EQ (w.getNumClosedWindows(), 0);
    ASSERT_NE (w.getPluginWindow (p), nullptr);
    EXPECT_EQ (w.getPluginWindow (p)->getEditor(), p->getPlugin()->getActiveEditor());

    // Removed at once after closing: the editor goes before the plug-in.
    w.hidePluginWindow (p);
    EXPECT_EQ (w.getNumClosedWindows(), 1);
    rig.dm->removePlugin (p, false);
    EXPECT_EQ (w.getNumClosedWindows(), 0);
}

TEST_F (PluginWindowTest, AClickOrFocusSelectsThePluginAndTheFramesFollowTheSelection)
{
    auto* p = rig.dm->loadPlugin (rig.gain(), 0, true, nullptr);
    auto* q = rig.dm->loadPlugin (rig.midi(), 0, true, nullptr);
    ASSERT_TRUE (p != nullptr && q != nullptr);

    w.showPluginWindow (p);
    w.showPluginWindow (q);
    auto* pw = w.getPluginWindow (p);
    auto* qw = w.getPluginWindow (q);
    ASSERT_TRUE (pw != nullptr && qw != nullptr);

    pw->mouseDown (BarTestHelpers::mouseDownOn (*pw, BarTestHelpers::leftButton));
    pw->mouseUp (BarTestHelpers::mouseDownOn (*pw, BarTestHelpers::leftButton));
    EXPECT_EQ (w.getSelectedProcessor(), p);
    EXPECT_TRUE (p->isSelected());

    // The selected frame is bright with a blue outline, the other dark.
    ASSERT_TRUE (pumpUntil ([&] { return BarTestHelpers::pixelAt (*pw, 0, 0) == juce::Colour (0xff29aae1); }));
    EXPECT_EQ (BarTestHelpers::pixelAt (*qw, 0, 0), juce::Colour (0xff383838));

    // Focus on the other plug-in's editor window selects it.
    qw->getEditorWindow()->focusGained (juce::Component::focusChangedDirectly);
    EXPECT_EQ (w.getSelectedProcessor(), q);
    EXPECT_FALSE (p->isSelected());

    w.setSelectedProcessor (nullptr);
}

TEST_F (PluginWindowTest, HeaderButtonsActOnThePluginAndFollowItsState)
{
    auto* p = rig.dm->loadPlugin (rig.gain(), 0, true, nullptr);
    ASSERT_NE (p, nullptr);
    w.showPluginWindow (p);
    auto* header = w.getPluginWindow (p)->getHeader();

    auto click = [&] (const char* id) { dynamic_cast<juce::Button*> (header->findChildWithID (id))->triggerClick(); };
    auto toggled = [&] (const char* id) { return dynamic_cast<juce::Button*> (header->findChildWithID (id))->getToggleState(); };

    click ("bypassButton");
    click ("isoButton");
    ASSERT_TRUE (pumpUntil ([&] { return p->isBypassed() && p->isIsolated(); }));
    EXPECT_TRUE (toggled ("bypassButton"));

    p->setAudioMuted (true, false);
    EXPECT_TRUE (toggled ("audioMuteButton"));

    // Renaming from the name label renames the plug-in.
    auto* name = BarTestHelpers::findNamed<juce::Label> (*header, "plugNameLabel");
    ASSERT_NE (name, nullptr);
    name->setText ("Lead", juce::sendNotificationSync);
    EXPECT_EQ (p->getName(), "Lead");

    // What the close button asks of the window manager after its click.
    w.togglePluginWindow (p);
    EXPECT_FALSE (p->isWindowOpen());
    EXPECT_EQ (w.getPluginWindow (p), nullptr);
}

TEST_F (PluginWindowTest, TheHeaderMetersShowThePluginsLevelsWhereTheLayoutLeavesThem)
{
    MeterUpdater updater;
    auto* p = rig.dm->loadPlugin (rig.gain(), 0, true, nullptr);
    ASSERT_NE (p, nullptr);
    w.showPluginWindow (p);
    auto* header = w.getPluginWindow (p)->getHeader();
    auto* meter = header->getMeter();
    ASSERT_NE (meter, nullptr);
    ASSERT_FALSE (header->hasTwoRows());

    EXPECT_EQ (meter->getName(), "meters");
    EXPECT_EQ (meter->getParentComponent(), header);
    EXPECT_EQ (meter->getNumInputBars(), p->getTotalNumInputChannels());
    EXPECT_EQ (meter->getNumOutputBars(), p->getTotalNumOutputChannels());
    ASSERT_GT (meter->getNumOutputBars(), 0);

    const auto power = header->findChildWithID ("powerButton")->getBounds();
    const int m = meter->getRequiredWidth();
    EXPECT_EQ (meter->getBounds(), juce::Rectangle<int> (power.getX() - m - 4, 1, m, 30));
    EXPECT_EQ (BarTestHelpers::findNamed<juce::Label> (*header, "plugNameLabel")->getRight(), meter->getX());

    // A block through the plug-in reaches the header's bars through its meter source.
    juce::AudioBuffer<float> buffer (juce::jmax (p->getTotalNumInputChannels(), p->getTotalNumOutputChannels()), 256);
    buffer.clear();
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.5f, buffer.getNumSamples());
    juce::MidiBuffer midi;
    p->processBlock (buffer, midi);
    EXPECT_GT (meter->getOutputBar (0)->getLevel(), 0.0f);
    EXPECT_GT (meter->getInputBar (0)->getLevel(), 0.0f);
    EXPECT_EQ (updater.getNumMeters(), meter->getNumInputBars() + meter->getNumOutputBars() + (p->acceptsMidi() ? 1 : 0));

    // Closing the window takes the meters off the plug-in and the updater.
    w.hidePluginWindow (p);
    ASSERT_TRUE (pumpUntil ([&] { return w.getNumClosedWindows() == 0; }));
    EXPECT_EQ (updater.getNumMeters(), 0);
    p->processBlock (buffer, midi);   // nobody left to reach
}

TEST_F (PluginWindowOnOwnDisplay, AnEditorThumbnailIsStoredOnceAfterTheWindowOpens)
{
    auto* p = rig.dm->loadPlugin (rig.gain(), 0, true, nullptr);
    ASSERT_NE (p, nullptr);
    const auto file = PluginThumbnail::getFile (p->getPluginDescription());
    ASSERT_NE (file, juce::File());
    file.deleteFile();

    w.showPluginWindow (p);
    auto* editor = w.getPluginWindow (p)->getEditor();
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (TestWait::until ([&] { return file.existsAsFile(); }, 10000,
                                  [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (5); }));

    std::unique_ptr<juce::FileInputStream> in (file.createInputStream());
    ASSERT_NE (in, nullptr);
    const auto image = juce::JPEGImageFormat().decodeImage (*in);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), editor->getWidth());
    EXPECT_EQ (image.getHeight(), editor->getHeight());

    // The plug-in's own window is in the picture (its controls), not one flat colour.
    float darkest = 1.0f, brightest = 0.0f;
    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2)
        {
            const auto b = image.getPixelAt (x, y).getBrightness();
            darkest = juce::jmin (darkest, b);
            brightest = juce::jmax (brightest, b);
        }
    EXPECT_GT (brightest - darkest, 0.3f);

    // A window opened again leaves the stored one alone.
    const auto written = file.getLastModificationTime();
    w.hidePluginWindow (p);
    w.showPluginWindow (p);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ThumbnailTimer::delayMs + 400);
    EXPECT_EQ (file.getLastModificationTime(), written);
}

TEST_F (PluginWindowTest, AThumbnailTimerOfARemovedPluginStoresNothing)
{
    auto* p = rig.dm->loadPlugin (rig.gain(), 0, true, nullptr);
    ASSERT_NE (p, nullptr);
    const auto file = PluginThumbnail::getFile (p->getPluginDescription());
    file.deleteFile();

    ThumbnailTimer timer (juce::WeakReference<PluginContainer> (p), rig.dm->getPluginManager());
    rig.dm->removePlugin (p, false);
    timer.timerCallback();
    EXPECT_FALSE (file.existsAsFile());
    EXPECT_FALSE (timer.isTimerRunning());
}

TEST_F (PluginWindowTest, ADroppedSnapshotRowAddsACopyToTheHeadersPlugin)
{
    auto* source = rig.dm->loadPlugin (rig.gain(), 0, true, nullptr);
    auto* sameType = rig.dm->loadPlugin (rig.gain(), 0, true, nullptr);
    auto* otherType = rig.dm->loadPlugin (rig.midi(), 0, true, nullptr);
    ASSERT_TRUE (source != nullptr && sameType != nullptr && otherType != nullptr);

    juce::String name ("Verse");
    source->getSnapshotList().createSnapshot (name);
    ASSERT_EQ (source->getSnapshotList().getNumSnapshots(), 1);
    auto* original = source->getSnapshotList().getSnapshot (0);

    // The snapshot panel follows the selected plug-in; its rows are dragged from there.
    w.setSelectedProcessor (source);
    juce::ListBox list;
    SnapshotRow row (list, 0), pastTheEnd (list, 5);
    juce::Component notARow;

    MessagePrompts prompts;
    rig.dm->setUserPrompts (&prompts);

    auto drop = [&] (PluginContainer* target, juce::Component& from, const juce::String& description)
    {
        PluginWindowMainComp header (nullptr, target, &w, rig.dm.get());
        const juce::DragAndDropTarget::SourceDetails details (description, &from, { 10, 10 });

        if (header.isInterestedInDragSource (details))
            header.itemDropped (details);

        return target->getSnapshotList().getNumSnapshots();
    };

    struct Case { const char* what; PluginContainer* target; juce::Component* from; const char* description; int count; };
    const Case cases[] =
    {
        { "another description",   sameType,  &row,        "GridDrag",               0 },
        { "not a row",             sameType,  &notARow,    "PluginSnapshotListItem", 0 },
        { "a row past the end",    sameType,  &pastTheEnd, "PluginSnapshotListItem", 0 },
        { "onto its own plug-in",  source,    &row,        "PluginSnapshotListItem", 1 },
        { "another type",          otherType, &row,        "PluginSnapshotListItem", 0 },
        { "the same type",         sameType,  &row,        "PluginSnapshotListItem", 1 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (drop (c.target, *c.from, c.description), c.count);
    }

    auto* copy = sameType->getSnapshotList().getSnapshot (0);
    ASSERT_NE (copy, nullptr);
    EXPECT_EQ (copy->getName(), "Verse");
    EXPECT_NE (copy->getId(), original->getId());
    EXPECT_EQ (sameType->getSnapshotList().getActiveSnapshot(), nullptr);   // appended, not made active

    // The other type was refused through the program's message, and the list keeps
    // no prompts of the header's.
    ASSERT_EQ (prompts.messages.size(), 1);
    EXPECT_TRUE (prompts.messages[0].startsWith ("Wrong Snapshot Type|This Plugin Snapshot was made with a different plugin type and can not be copied to "));
    EXPECT_EQ (otherType->getSnapshotList().getPrompts(), nullptr);

    rig.dm->setUserPrompts (&rig.prompts);
    w.setSelectedProcessor (nullptr);
}

TEST_F (PluginWindowOnOwnDisplay, TheHeaderCloseButtonClosesARealVst3EditorThroughTheXServer)
{
    if (! XTestInput::isAvailable())
        GTEST_SKIP() << "no XTEST on this display";

    auto* p = rig.dm->loadPlugin (rig.gain(), 0, true, nullptr);
    ASSERT_NE (p, nullptr);

    // Several rounds: the editor's own event sources are often ready in the same
    // pass of the message loop as the click.
    for (int round = 0; round < 6; ++round)
    {
        SCOPED_TRACE (round);
        w.showPluginWindow (p);
        auto* window = w.getPluginWindow (p);
        ASSERT_NE (window, nullptr);
        ASSERT_NE (window->getEditor(), nullptr);
        window->setTopLeftPosition (200 + 20 * round, 120);
        window->toFront (false);
        auto* close = window->getHeader()->findChildWithID ("closeButton");
        ASSERT_NE (close, nullptr);
        ASSERT_TRUE (pumpUntil ([&] { return close->isShowing() && window->getPeer() != nullptr; }));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (150);

        ASSERT_TRUE (XTestInput::clickOn (*close));
        ASSERT_TRUE (pumpUntil ([&] { return w.getPluginWindow (p) == nullptr; }));
        EXPECT_FALSE (p->isWindowOpen());

        // Whatever the closed editor left in the loop runs now.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        EXPECT_EQ (p->getPlugin()->getActiveEditor(), nullptr);
    }
}

TEST_F (PluginWindowOnOwnDisplay, WindowsAreTransientForTheMainWindowAndTheScreenshotShowsTwoPairs)
{
    // The program's main content in a window of its own, with its own window manager.
    Rig uiRig;
    auto gain = uiRig.gain();
    auto midiVst = uiRig.describe ("VST", TestPluginPaths::midiVst);
    juce::DocumentWindow main ("Corvane 2", ThemeColours::darkBackground, 0, true);
    main.setUsingNativeTitleBar (false);
    auto ui = std::make_unique<UiComponent> (uiRig.dm);
    main.setContentNonOwned (ui.get(), false);
    main.setBounds (0, 0, 1280, 800);
    main.setVisible (true);

    auto& windows = *ui->getPluginWindowManager();
    auto* chain = uiRig.core().getChainManager().createChain ("Keys");
    ASSERT_NE (chain, nullptr);
    auto* p = uiRig.loadIntoChain (gain, *chain);
    auto* q = uiRig.dm->loadPlugin (midiVst, 0, true, nullptr);
    ASSERT_TRUE (p != nullptr && q != nullptr);

    windows.showPluginWindow (p);
    windows.showPluginWindow (q);
    auto* pw = windows.getPluginWindow (p);
    auto* qw = windows.getPluginWindow (q);
    ASSERT_TRUE (pw != nullptr && qw != nullptr);

    // Top-level, not inside the main window, and transient for it.
    const auto mainWindow = (juce::uint64) (juce::pointer_sized_uint) main.getWindowHandle();
    EXPECT_EQ (pw->getParentComponent(), nullptr);
    EXPECT_EQ (X11WindowHints::getTransientFor (*pw), mainWindow);
    EXPECT_EQ (X11WindowHints::getTransientFor (*pw->getEditorWindow()), mainWindow);

    pw->setTopLeftPosition (300, 160);
    qw->setTopLeftPosition (pw->getRight() + 40, 160);
    windows.setSelectedProcessor (p);
    pw->toFront (false);
    qw->toFront (false);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (800);

    const auto folder = juce::File (CORVANE_BUILD_DIR).getChildFile ("artifacts");
    folder.createDirectory();
    const auto file = folder.getChildFile ("plugin-windows.png");
    file.deleteFile();
    juce::ChildProcess shot;
    ASSERT_TRUE (shot.start (juce::StringArray { "import", "-window", "root", file.getFullPathName() }));
    ASSERT_TRUE (shot.waitForProcessToFinish (20000));
    EXPECT_TRUE (file.existsAsFile());

    windows.setSelectedProcessor (nullptr);
    windows.hideAllPluginWindows();
    main.clearContentComponent();
    ui.reset();
}

// The test state plug-in's own button changes its stored state and tells the host nothing,
// as a file loaded through a plug-in's own editor does; its slider for a parameter it does
// not offer for automation is an edit the host counts. What tests of a show's changes
// click on.
TEST_F (PluginWindowOnOwnDisplay, TheStatePluginsOwnButtonChangesItsStateSilentlyAndItsHiddenSliderCounts)
{
    if (! XTestInput::isAvailable())
        GTEST_SKIP() << "no XTEST on this display";

    for (auto* format : { "VST3", "VST" })
    {
        SCOPED_TRACE (format);
        const bool isVst3 = juce::String (format) == "VST3";
        StatePluginProbe probe (isVst3);
        ASSERT_TRUE (probe.isValid());
        auto* p = rig.dm->loadPlugin (rig.describe (format, isVst3 ? TestPluginPaths::stateVst3 : TestPluginPaths::stateVst),
                                      0, true, nullptr);
        ASSERT_NE (p, nullptr);
        const auto instance = StatePluginProbe::instanceOf (*p->getPlugin());

        w.showPluginWindow (p);
        auto* window = w.getPluginWindow (p);
        ASSERT_NE (window, nullptr);
        auto* editor = window->getEditor();
        ASSERT_NE (editor, nullptr);
        window->setTopLeftPosition (200, 120);
        window->toFront (false);
        ASSERT_TRUE (pumpUntil ([&] { return editor->isShowing() && window->getPeer() != nullptr; }));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
        const auto count = p->getStateChangeCount();
        juce::MemoryBlock before;
        p->getPlugin()->getStateInformation (before);

        const auto& displays = juce::Desktop::getInstance().getDisplays();
        const auto clickAt = [&] (int x, int y)
        {
            return XTestInput::moveTo (displays.logicalToPhysical (editor->localPointToGlobal (juce::Point<int> (x, y))))
                && XTestInput::click();
        };

        ASSERT_TRUE (clickAt (TestPluginPaths::stateSilentButtonX, TestPluginPaths::stateSilentButtonY));
        EXPECT_TRUE (pumpUntil ([&] { return probe.silentValue (instance) == 1; }));

        if (isVst3)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
            EXPECT_TRUE (writeScreenToArtifacts ("state-plugin-editor.png"));
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
        EXPECT_EQ (p->getStateChangeCount(), count);
        juce::MemoryBlock after;
        p->getPlugin()->getStateInformation (after);
        EXPECT_NE (after, before);

        // Its slider for "Hidden", not offered for automation: an edit all the same.
        const auto track = editor->getWidth() - TestPluginPaths::stateHiddenTrackRightInset - TestPluginPaths::stateHiddenTrackLeft;
        ASSERT_TRUE (clickAt (TestPluginPaths::stateHiddenTrackLeft + track * 3 / 4, TestPluginPaths::stateHiddenSliderY));
        EXPECT_TRUE (pumpUntil ([&] { return probe.hiddenValue (instance) > 0.5f; }));
        EXPECT_TRUE (pumpUntil ([&] { return p->getStateChangeCount() != count; }));

        w.hidePluginWindow (p);
        ASSERT_TRUE (pumpUntil ([&] { return w.getNumClosedWindows() == 0; }));
    }
}

#endif
