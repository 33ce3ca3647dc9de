// Plug-in windows under Xvfb with the real editors of our VST3 and VST2 test plug-ins:
// the header's size rules, the editor window kept under the header, selection by click
// and focus, top-level windows transient for the main window, and a screenshot of two
// window pairs for build/artifacts/.

#include "app/DataModuleTestRig.h"

#include "engine/ProcessorChain.h"
#include "pluginwindows/PluginWindow.h"
#include "pluginwindows/PluginWindowManager.h"
#include "ui/CorvaneLook.h"
#include "ui/ThemeColours.h"
#include "ui/UiComponent.h"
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
    EXPECT_EQ (bounds ("meters"), juce::Rectangle<int> (310 - PluginWindowMainComp::meterWidth - 4, 1, PluginWindowMainComp::meterWidth, 30));
    EXPECT_EQ (bounds ("plugNameLabel").getX(), 2);   // not in a chain: no colour strip
    EXPECT_EQ (bounds ("plugNameLabel").getRight(), bounds ("meters").getX());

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
        EXPECT_EQ (p->getPlugin()->getActiveEditor(), nullptr);   // the editor went with the window
    }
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

TEST_F (PluginWindowTest, WindowsAreTransientForTheMainWindowAndTheScreenshotShowsTwoPairs)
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

#endif
