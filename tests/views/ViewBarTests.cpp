// The bar above the main views in the main content component: the selected plug-in's
// name (followed and renamable), the layout, and the view-mode buttons with their
// commands. Needs a display (run under Xvfb).

#include "app/DataModuleTestRig.h"

#include "app/CommandIDs.h"
#include "app/QvProject.h"
#include "app/UiComponent.h"
#include "app/qvMainWindow.h"
#include "pluginwindows/PluginWindowManager.h"
#include "pluginwindows/ViewSetBar.h"
#include "common/ArtifactPng.h"
#include "common/TestMainWindow.h"
#include "ui/CorvaneLook.h"
#include "ui/QVPanelManager.h"
#include "ui/ThemeColours.h"
#include "views/BarTestHelpers.h"
#include "views/StatusBar.h"
#include "views/ViewBar.h"
#include "views/ViewModeBar.h"
#include "common/ProjectWaits.h"

using namespace DataModuleTestRig;
using namespace BarTestHelpers;

namespace
{
    using ViewBarTest = SettingsFolderTest;

    // The program's look, as the application installs it; outlives what it paints.
    struct ScopedDefaultLook
    {
        // The member is fully built before the constructor's body runs, so JUCE gets a finished
        // look.
        ScopedDefaultLook()   { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
        // Runs before the look is destroyed, so JUCE is not left with a dead default. Null brings
        // back JUCE's own look.
        ~ScopedDefaultLook()  { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
        CorvaneLook look;
    };

    // The whole main content component with its own command manager, so the bar is tested where it
    // really sits, together with the panels and views around it. Selection changes wait for
    // settle(); the button states and view modes need the message loop.
    struct BarRig : Rig
    {
        BarRig()
        {
            ui.setSize (1280, 700);
            // Key presses and mode buttons go through the command manager, which passes their
            // commands to this target.
            commands.setFirstCommandTarget (&ui);
        }

        ~BarRig()
        {
            // The manager is declared before the content component and so outlives it. Without
            // this it would still point at a destroyed target.
            commands.setFirstCommandTarget (nullptr);
        }

        ViewBar& bar() const                { return *ui.getViewBar(); }
        juce::Label& name() const           { return *bar().getSelectedLabel(); }
        // The selection the bar follows belongs to the plug-in window manager. Tests change it
        // here and then call settle().
        pluginSelection& selection() const  { return ui.getPluginWindowManager()->getPluginSelection(); }

        /** Delivers the selection's change message. */
        void settle()                       { selection().dispatchPendingMessages(); }

        // Both flags are checked because the label has two editable states: a single click for a
        // followed plug-in, a double click for the dash shown at the start.
        bool isEditableBySingleClick() const { return name().isEditableOnSingleClick() && ! name().isEditableOnDoubleClick(); }
        bool isNotEditable() const           { return ! name().isEditableOnSingleClick() && ! name().isEditableOnDoubleClick(); }

        juce::ApplicationCommandManager commands;
        UiComponent ui { dm, &commands };
    };
}

namespace
{
    /** The project saved as name.rack2 and opened from there, as the bar names it. */
    bool openProjectNamed (BarRig& rig, const juce::File& folder, const juce::String& name)
    {
        const auto file = folder.getChildFile (name + ".rack2");
        auto& project = *rig.dm->getProject();
        // The steps run in this order and stop at the first failure, so nothing is opened after a
        // failed save. The last comparison makes sure that the project now stands on the new file.
        return ProjectWaits::saveNow (project, file, true, false).wasOk() && ProjectWaits::openNow (project, file)
                 && project.getProjectFile() == file;
    }
}

TEST_F (ViewBarTest, LaysOutTheNameTheViewSetsTheStatusBarAndTheModeButtonsAcrossTheTop)
{
    BarRig rig;
    auto& bar = rig.bar();
    // Across 1280 pixels: the name to 220, a gap of 4, the view sets from 224 to 500, the status
    // bar to 955, a gap of 6, and the mode buttons from 961 to the right edge.
    EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (0, 0, 1280, 30));

    EXPECT_EQ (rig.name().getBounds(), juce::Rectangle<int> (0, 0, 220, 30));
    EXPECT_EQ (bar.getViewSetBar()->getBounds(), juce::Rectangle<int> (224, 0, 276, 30));
    EXPECT_EQ (bar.getStatusBar()->getBounds(), juce::Rectangle<int> (500, 0, 455, 30));
    EXPECT_EQ (bar.getViewModeBar()->getBounds(), juce::Rectangle<int> (961, 0, 319, 30));

    // Right to left: Chains, Cue List, Audio Patch, Wire; the last starts a pixel early.
    struct Case { const char* name; const char* text; int x; };
    // Four buttons of 80 need 320 pixels, but the bar has 319. Counted from the right edge they
    // start at 239, 159, 79 and -1, so the last one loses a pixel at the left.
    const Case buttons[] = { { "chainModeButton", "Chains", 239 }, { "cueListModeButton", "Cue List", 159 },
                             { "patchGridModeButton", "Audio Patch", 79 }, { "wireViewModeButton", "Wire", -1 } };

    auto& modes = *bar.getViewModeBar();
    ASSERT_EQ (modes.getNumButtons(), 4);

    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        auto* button = modes.getButton (i);
        EXPECT_EQ (button->getName(), buttons[i].name);
        EXPECT_EQ (button->getButtonText(), buttons[i].text);
        EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (buttons[i].x, 0, 80, 30));
        EXPECT_EQ (button->findColour (juce::TextButton::buttonOnColourId).getARGB(), ThemeColours::highlight.getARGB());
    }

    // The status bar's own children at its fixed places.
    auto& status = *bar.getStatusBar();
    // The places follow on from one another: 150, then 110, then 120, then 72 pixels for the
    // tempo, which ends at 452 of the 455.
    EXPECT_EQ (findNamed (status, "projectLabel")->getBounds(), juce::Rectangle<int> (0, 0, 150, 30));
    EXPECT_EQ (findNamed (status, "labelDSP")->getBounds(), juce::Rectangle<int> (150, 0, 110, 30));
    EXPECT_EQ (findNamed (status, "controllerMapBarComp")->getBounds(), juce::Rectangle<int> (260, 0, 120, 30));
    EXPECT_EQ (findNamed (status, "tempoLabel")->getBounds(), juce::Rectangle<int> (380, 10, 72, 19));
}

TEST_F (ViewBarTest, InANarrowWindowTheViewSetsKeepRoomAndNothingOverlaps)
{
    BarRig rig;
    auto& bar = rig.bar();
    auto& status = *bar.getStatusBar();
    auto& modes = *bar.getViewModeBar();
    // The room the view sets keep at every width tested here, however much the other parts shrink.
    const auto viewSetsRoom = 31 + ViewSetBar::buttonWidth + 62;
    const auto narrowestModes = modes.getNarrowestWidth (30);
    // Makes sure that the mode buttons can shrink at all, as the two narrowest groups of cases
    // assume.
    ASSERT_LT (narrowestModes, ViewModeBar::fullWidth);

    struct Case { int width; int name; int projectName; int map; int modes; };

    // Wide enough, every part stands at its place; narrower, the plug-in's name gives way to
    // 80, the project's name to 90, the view-mode buttons to their texts, the controller
    // map's name to 80, then the rest of the plug-in's name, which goes when it would show
    // no more than dots.
    const auto full = ViewModeBar::fullWidth;
    // The parts just fit at 1167, and each narrower case hands out the missing pixels in turn. At
    // 1100, 67 are missing: 220 - 67 = 153. At 1024, 143 are missing: the name gives 140 and the
    // project 3, leaving 147. At 967, 200 are missing: 140 and 60, leaving 80 and 90. At 900, 67
    // more are needed, first from the mode buttons and then from the map. At 850 the map has given
    // its 40, and the plug-in's name gives the rest.
    for (auto c : { Case { 1600, 220, 150, 120, full }, Case { 1280, 220, 150, 120, full }, Case { 1167, 220, 150, 120, full },
                    Case { 1100, 153, 150, 120, full }, Case { 1024, 80, 147, 120, full }, Case { 967, 80, 90, 120, full },
                    Case { 900, 80, 90, juce::jlimit (80, 120, 120 - (267 - 200 - (full - narrowestModes))), narrowestModes },
                    Case { 850, 80 - (317 - 200 - (full - narrowestModes) - 40), 90, 80, narrowestModes },
                    Case { 800, 0, 90, 80, narrowestModes } })
    {
        SCOPED_TRACE (c.width);
        rig.ui.setSize (c.width, 700);
        ASSERT_EQ (bar.getWidth(), c.width);

        const auto viewSets = bar.getViewSetBar()->getBounds();
        const auto statusBounds = status.getBounds();
        EXPECT_EQ (rig.name().getBounds(), juce::Rectangle<int> (0, 0, c.name, 30));
        // The gap of 4 stays even when the name has shrunk to nothing.
        EXPECT_EQ (viewSets.getX(), c.name + 4);
        EXPECT_GE (viewSets.getWidth(), viewSetsRoom);
        // The view sets take up whatever is left between the name and the status bar, so the two
        // share an edge without a gap or an overlap.
        EXPECT_EQ (viewSets.getRight(), statusBounds.getX());
        EXPECT_EQ (statusBounds.getRight(), c.width - c.modes - 6);
        EXPECT_EQ (modes.getBounds(), juce::Rectangle<int> (c.width - c.modes, 0, c.modes, 30));

        // Inside the status bar the project's and the controller map's names give way.
        const auto project = findNamed (status, "projectLabel")->getBounds();
        EXPECT_EQ (project.getWidth(), c.projectName);
        // The load text and the tempo keep their sizes and only move left as the names before them
        // shrink.
        EXPECT_EQ (findNamed (status, "labelDSP")->getBounds(), juce::Rectangle<int> (project.getRight(), 0, 110, 30));
        EXPECT_EQ (findNamed (status, "controllerMapBarComp")->getBounds(), juce::Rectangle<int> (project.getRight() + 110, 0, c.map, 30));
        EXPECT_EQ (findNamed (status, "tempoLabel")->getBounds(), juce::Rectangle<int> (project.getRight() + 110 + c.map, 10, 72, 19));
        EXPECT_LE (findNamed (status, "tempoLabel")->getBounds().getRight(), statusBounds.getWidth());

        // The mode buttons side by side from the right edge, none squeezing its text more
        // than at full width: the framework keeps 9 pixels from either edge of a 30-pixel
        // button and squeezes a text that is wider than the rest.
        auto right = modes.getWidth();

        // Button 0 is the rightmost. Each button has to end where the one before it began, so
        // right carries that edge along.
        for (int i = 0; i < modes.getNumButtons(); ++i)
        {
            SCOPED_TRACE (i);
            auto& button = *dynamic_cast<juce::TextButton*> (modes.getButton (i));
            EXPECT_EQ (button.getRight(), right);
            EXPECT_LE (button.getWidth(), ViewModeBar::buttonWidth);
            const auto font = button.getLookAndFeel().getTextButtonFont (button, 30);
            const auto text = (int) std::ceil (font.getStringWidthFloat (button.getButtonText()));
            // A button needs its text plus 9 pixels on either side, 18 in all. A text that would
            // need more than the full button width is held to that width, since it is squeezed
            // there at full size too.
            EXPECT_GE (button.getWidth(), juce::jmin (ViewModeBar::buttonWidth, text + 18));
            right = button.getX();
        }

        // The last button starts a pixel early at each width, just as in the full layout.
        EXPECT_EQ (right, -1);
    }
}

TEST_F (ViewBarTest, TheProjectsNameStaysReadableFromItsStartDownToTheSmallestWindow)
{
    BarRig rig;
    auto& label = *findNamed<juce::Label> (*rig.bar().getStatusBar(), "projectLabel");
    const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
    // Ends with the window's own minimum, so the test follows if that limit is changed.
    const int widths[] = { 1280, 1024, 967, 900, 850, qvMainWindow::minimumWidth };

    // Without a project, at every width.
    for (int width : widths)
    {
        SCOPED_TRACE (width);
        rig.ui.setSize (width, 700);
        EXPECT_EQ (label.getText(), "No Project");
    }

    for (const juce::String name : { "Hamlet", "Friday Show", "A Midsummer Night's Dream - second tech run" })
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (openProjectNamed (rig, configHome, name));
        // Waits for the tooltip, because it holds the whole name while the label's text may
        // already be shortened.
        ASSERT_TRUE (pumpUntil ([&] { return label.getTooltip() == name; }));

        for (int width : widths)
        {
            SCOPED_TRACE (width);
            // Resizing lays the bar out again at once, so the new text can be read without
            // pumping.
            rig.ui.setSize (width, 700);
            const auto shown = label.getText();

            // All of it, or its start with an ellipsis: a few letters, never dots alone.
            if (shown != name)
            {
                ASSERT_TRUE (shown.endsWith (ellipsis)) << shown;
                // The ellipsis is one character in a juce::String, whatever its length in UTF-8,
                // so dropping one character leaves the bare start of the name.
                const auto start = shown.dropLastCharacters (1);
                EXPECT_TRUE (name.startsWith (start)) << shown;
                EXPECT_GE (start.length(), 6) << shown;
            }

            // Whole in the label, so that the framework draws it as it is.
            const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
            EXPECT_LE (label.getFont().getStringWidthFloat (shown), (float) area.getWidth()) << shown;
            EXPECT_EQ (label.getTooltip(), name);
        }
    }
}

TEST_F (ViewBarTest, TheF7KeyShowsThePatchGridAndLightsItsButtonWithoutAClickOnTheBar)
{
    BarRig rig;
    auto& modes = *rig.bar().getViewModeBar();
    auto* chains = modes.getButton (0);
    auto* patch = modes.getButton (2);

    // The button states are brought up to date through the message loop, so the starting state has
    // to arrive before it can be compared.
    ASSERT_TRUE (pumpUntil ([&] { return chains->getToggleState(); }));
    EXPECT_FALSE (patch->getToggleState());
    EXPECT_TRUE (patch->isEnabled());
    EXPECT_EQ (patch->getTooltip(), "Patch Grid View [F7]");

    // Goes straight to the key mappings, with the content component as the origin, so no keyboard
    // focus is needed. True means that a command took the key.
    EXPECT_TRUE (rig.commands.getKeyMappings()->keyPressed (juce::KeyPress (juce::KeyPress::F7Key), &rig.ui));
    ASSERT_TRUE (pumpUntil ([&] { return rig.ui.getViewMode() == UiComponent::patchViewMode; }));
    ASSERT_TRUE (pumpUntil ([&] { return patch->getToggleState() && ! chains->getToggleState(); }));
    // The mode and the view shown are separate things: the panel manager must really have put the
    // patch view in the middle.
    EXPECT_EQ (rig.ui.getPanelManager()->getMainComponent(), rig.ui.getViewForMode (UiComponent::patchViewMode));

    // A click on a button runs its command the same way.
    modes.getButton (3)->triggerClick();
    // triggerClick only posts the click, so the change of mode comes in a later pass of the
    // message loop.
    ASSERT_TRUE (pumpUntil ([&] { return rig.ui.getViewMode() == UiComponent::wireViewMode; }));
    ASSERT_TRUE (pumpUntil ([&] { return modes.getButton (3)->getToggleState() && ! patch->getToggleState(); }));
}

TEST_F (ViewBarTest, StartsWithADashThatRenamesNothing)
{
    BarRig rig;
    EXPECT_EQ (rig.name().getText(), "-");
    // The label can be edited although no plug-in is behind it, so a finished edit has to be
    // harmless, which the rest of the test checks.
    EXPECT_TRUE (rig.name().isEditableOnDoubleClick());
    EXPECT_EQ (rig.bar().getFollowedPlugin(), nullptr);

    rig.name().setText ("Renamed", juce::sendNotificationSync);   // as a finished edit
    EXPECT_EQ (rig.bar().getFollowedPlugin(), nullptr);
}

#if CORVANE_HAVE_TEST_PLUGINS
TEST_F (ViewBarTest, FollowsTheFirstSelectedPluginAndRenamesItFromTheLabel)
{
    BarRig rig;
    auto* a = rig.dm->loadPlugin (rig.gain(), 0, true, nullptr);
    auto* b = rig.dm->loadPlugin (rig.gain(), 0, true, nullptr);
    ASSERT_TRUE (a != nullptr && b != nullptr);
    // The second argument says whether listeners are told. The names are set silently here because
    // nothing follows the plug-ins yet.
    a->setName ("Lead Vox", false);
    b->setName ("Backing", false);

    // The dock panels follow the selection too: count against the unselected plug-in.
    const auto listenersOfA = a->getNumProcessorListeners();

    rig.selection().selectOnly (a);
    // Two plug-ins are selected, and the bar follows the one selected first.
    rig.selection().addToSelection (b);
    rig.settle();
    EXPECT_EQ (rig.bar().getFollowedPlugin(), a);
    EXPECT_EQ (rig.name().getText(), "Lead Vox");
    EXPECT_TRUE (rig.isEditableBySingleClick());

    // Renamed elsewhere with notification, the label follows.
    a->setName ("Lead Vocal", true);
    // No pumping in between: a rename with notification reaches the label before setName returns.
    EXPECT_EQ (rig.name().getText(), "Lead Vocal");
    b->setName ("Choir", true);
    // The second plug-in is selected too but not followed, so its rename leaves the label alone.
    EXPECT_EQ (rig.name().getText(), "Lead Vocal");

    // A finished edit renames the plug-in.
    rig.name().setText ("Vocal 1", juce::sendNotificationSync);
    EXPECT_EQ (a->getName(), "Vocal 1");
    EXPECT_EQ (b->getName(), "Choir");

    // A new selection lets go of the old plug-in.
    rig.selection().selectOnly (b);
    rig.settle();
    EXPECT_EQ (rig.bar().getFollowedPlugin(), b);
    EXPECT_EQ (a->getNumProcessorListeners(), listenersOfA);
    a->setName ("Unfollowed", true);
    // The old plug-in was renamed with notification, so a listener left on it would have changed
    // the label.
    EXPECT_EQ (rig.name().getText(), "Choir");

    rig.selection().deselectAll();
    rig.settle();
    // An emptied selection has its own text, different from the dash shown before anything was
    // selected.
    EXPECT_EQ (rig.name().getText(), "No selection");
    EXPECT_TRUE (rig.isNotEditable());
    EXPECT_EQ (rig.bar().getFollowedPlugin(), nullptr);
}

TEST_F (ViewBarTest, AChainIsNamedButNeitherFollowedNorRenamed)
{
    BarRig rig;
    auto* chain = rig.chains().createChain ("Keys");
    ASSERT_NE (chain, nullptr);

    rig.selection().selectOnly (chain);
    rig.settle();
    EXPECT_EQ (rig.name().getText(), "Keys");
    EXPECT_TRUE (rig.isNotEditable());
    EXPECT_EQ (rig.bar().getFollowedPlugin(), nullptr);

    chain->setName ("Piano", true);
    // The label shows the chain's name from the moment it was selected. The bar does not listen to
    // chains, so a later rename does not appear.
    EXPECT_EQ (rig.name().getText(), "Keys");
    rig.name().setText ("Synth", juce::sendNotificationSync);
    EXPECT_EQ (chain->getName(), "Piano");
}

TEST_F (ViewBarTest, DeletingTheSelectedPluginThenSelectingAnotherIsSafe)
{
    BarRig rig;
    auto* a = rig.dm->loadPlugin (rig.gain(), 0, true, nullptr);
    auto* b = rig.dm->loadPlugin (rig.gain(), 0, true, nullptr);
    ASSERT_TRUE (a != nullptr && b != nullptr);

    rig.selection().selectOnly (a);
    rig.settle();
    ASSERT_EQ (rig.bar().getFollowedPlugin(), a);

    // Told before the plug-in goes, the bar lets go of it at once.
    rig.dm->removePlugin (a, false);
    // Checked without settle(), since the plug-in may already be destroyed and the bar must not
    // keep its pointer until the next message.
    EXPECT_EQ (rig.bar().getFollowedPlugin(), nullptr);

    // Counted after the first plug-in is gone and before the second is selected, so the increase
    // below comes from this selection.
    const auto listenersOfB = b->getNumProcessorListeners();
    rig.selection().selectOnly (b);
    rig.settle();
    EXPECT_EQ (rig.bar().getFollowedPlugin(), b);
    EXPECT_GT (b->getNumProcessorListeners(), listenersOfB);   // the bar, and the dock panels
    EXPECT_EQ (rig.name().getText(), b->getName());
}

TEST_F (ViewBarTest, APluginDeletedWithItsChainIsDroppedToo)
{
    BarRig rig;
    auto* chain = rig.chains().createChain ("Guitar");
    ASSERT_NE (chain, nullptr);
    auto* member = rig.loadIntoChain (rig.gain(), *chain);
    auto* other = rig.dm->loadPlugin (rig.gain(), 0, true, nullptr);
    ASSERT_TRUE (member != nullptr && other != nullptr);

    rig.selection().selectOnly (member);
    rig.settle();
    ASSERT_EQ (rig.bar().getFollowedPlugin(), member);

    rig.chains().removeChain (chain, false);
    // Only the chain was named in the removal, yet the bar must drop the plug-in inside it within
    // the same call, again without settle().
    EXPECT_EQ (rig.bar().getFollowedPlugin(), nullptr);

    rig.selection().selectOnly (other);
    rig.settle();
    EXPECT_EQ (rig.bar().getFollowedPlugin(), other);
}
#endif

#if CORVANE_HAVE_TEST_PLUGINS
TEST_F (ViewBarTest, LeavesAScreenshotOfTheMainContentWithTheBar)
{
    // Declared before the rig, so it is destroyed after the components that paint with it.
    ScopedDefaultLook look;
    BarRig rig;
    rig.openVirtual ("Virtual Stereo", 2, 2);

    auto* vocals = rig.chains().createChain ("Vocals");
    auto* keys = rig.chains().createChain ("Keys");
    ASSERT_TRUE (vocals != nullptr && keys != nullptr);
    auto* lead = rig.loadIntoChain (rig.gain(), *vocals);
    ASSERT_TRUE (lead != nullptr && rig.loadIntoChain (rig.midi(), *keys) != nullptr);
    lead->setName ("Lead Vox", true);

    rig.selection().selectOnly (lead);
    rig.settle();
    ASSERT_EQ (rig.name().getText(), "Lead Vox");

    // A few real samples of the running graph's load.
    auto& status = *rig.bar().getStatusBar();
    // Waits for a first load estimate and for the bar to take over the device's buffer size, so
    // that the picture shows real values.
    ASSERT_TRUE (pumpUntil ([&] { return rig.core().getCpuUsage() > 0.0 && status.getBufferSize() == rig.core().getCurrentBufferSize(); }));
    for (int i = 0; i < 3; ++i)
        status.timerCallback();

    // The Chains button lights up through the message loop. Without this wait the picture could
    // show no mode selected.
    ASSERT_TRUE (pumpUntil ([&] { return rig.bar().getViewModeBar()->getButton (0)->getToggleState(); }));

    const auto folder = juce::File (CORVANE_BUILD_DIR).getChildFile ("artifacts");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("corvane-view-bar.png");
    // juce::FileOutputStream appends to an existing file, so a picture from an earlier run has to
    // go first. The size check below then also speaks for this run alone.
    file.deleteFile();

    const auto image = rig.ui.createComponentSnapshot (rig.ui.getLocalBounds());
    {
        // The stream closes at the end of the block, so everything is on disk before the size is
        // read.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    EXPECT_GT (file.getSize(), 1000);
}

TEST_F (ViewBarTest, LeavesPicturesOfTheTopBarInA900By700AndInTheSmallestWindow)
{
    ScopedDefaultLook look;
    BarRig rig;
    const juce::String name ("A Midsummer Night's Dream");
    ASSERT_TRUE (openProjectNamed (rig, configHome, name));
    rig.openVirtual ("Virtual Stereo", 2, 2);

    auto* vocals = rig.chains().createChain ("Vocals");
    ASSERT_NE (vocals, nullptr);
    auto* lead = rig.loadIntoChain (rig.gain(), *vocals);
    ASSERT_NE (lead, nullptr);
    lead->setName ("Lead Vocal Compressor", true);
    rig.selection().selectOnly (lead);
    rig.settle();

    auto& status = *rig.bar().getStatusBar();
    auto& label = *findNamed<juce::Label> (status, "projectLabel");
    ASSERT_TRUE (pumpUntil ([&] { return label.getTooltip() == name; }));

    // Puts the rig's content component into a window. Declared after the rig, so the window goes
    // first.
    TestMainWindow window (rig.ui);

    struct Size { const char* file; int width, height; };

    for (auto size : { Size { "main-window-top-bar-900x700.png", 900, 700 },
                       Size { "main-window-top-bar-800x600.png", qvMainWindow::minimumWidth, qvMainWindow::minimumHeight } })
    {
        SCOPED_TRACE (size.file);
        window.setBounds (0, 0, size.width, size.height);
        // The content may be smaller than the window around it, so the bar is compared with the
        // content and not with the requested width.
        ASSERT_EQ (rig.bar().getWidth(), rig.ui.getWidth());

        for (int i = 0; i < 3; ++i)
            status.timerCallback();

        // Gives messages still waiting 100 ms to arrive before the label is read and the picture
        // is taken.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        // At both sizes at least the first seven characters of the project's name have to remain,
        // even beside a long plug-in name.
        EXPECT_TRUE (label.getText().startsWith ("A Midsu")) << label.getText();
        EXPECT_TRUE (writeArtifactPng (window, size.file));
    }
}
#endif
