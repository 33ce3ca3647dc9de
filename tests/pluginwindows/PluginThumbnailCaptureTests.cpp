// The thumbnail of a plug-in's editor is taken from the editor's own window on a
// display of its own: whole and uncovered it is stored (and offered to the database
// with the user's consent); covered by another window or reaching past the screen's
// edge nothing is stored.

#include "app/DataModuleTestRig.h"

#include "common/ScopedSetting.h"
#include "engine/PluginContainer.h"
#include "plugins/LoopbackHttpServer.h"
#include "plugins/PluginManager.h"
#include "plugins/PluginThumbnail.h"
#include "plugins/thumbnailDbAccess.h"
#include "pluginwindows/PluginWindow.h"
#include "pluginwindows/PluginWindowManager.h"
#include "ui/CorvaneLook.h"

#if CORVANE_HAVE_TEST_PLUGINS

using namespace DataModuleTestRig;

namespace
{
    using ThumbnailCaptureOnOwnDisplay = SettingsFolderTest;

    /** An opaque top-level window of one colour, standing in for any other program's. */
    struct CoveringWindow : juce::Component
    {
        // Added to the desktop without style flags, so it has no title bar and covers just the
        // given area. It comes to the front without taking the focus.
        explicit CoveringWindow (juce::Rectangle<int> screenArea)
        {
            setOpaque (true);
            setBounds (screenArea);
            addToDesktop (0);
            setVisible (true);
            toFront (false);
        }

        // Leaving the scope is what uncovers the editor again, so the later cases start without
        // this window.
        ~CoveringWindow() override   { removeFromDesktop(); }

        void paint (juce::Graphics& g) override     { g.fillAll (juce::Colours::magenta); }
    };

    // Moving, raising and painting windows takes effect through the message loop and the window
    // system, so a capture made at once could still see the old picture.
    void settle()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    }

    // Looks at each second pixel both ways, which is fine enough for the 20 by 15 patch the cover
    // would leave. The limits leave some room around pure magenta, which is 255, 0, 255.
    bool holdsMagenta (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); y += 2)
            for (int x = 0; x < image.getWidth(); x += 2)
            {
                const auto c = image.getPixelAt (x, y);

                if (c.getRed() > 200 && c.getBlue() > 200 && c.getGreen() < 60)
                    return true;
            }

        return false;
    }
}

TEST_F (ThumbnailCaptureOnOwnDisplay, OnlyAnUncoveredEditorWhollyOnScreenIsStoredAndOffered)
{
    // A local server that answers "no" to each request, so nothing leaves the machine. The address
    // setting is declared after it and is therefore restored first.
    LoopbackHttpServer server ([] (const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response::text ("no"); });
    ScopedSetting address (thumbnailDbAccess::serverAddressKey, server.getAddress());
    ScopedSetting consent (thumbnailDbAccess::uploadThumbnailsKey, true);

    CorvaneLook look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    {
        Rig rig;
        PluginWindowManager windows { *rig.dm };
        windows.addViewSet (false);
        windows.recallViewSet (0);
        auto& manager = *rig.dm->getPluginManager();

        auto* p = rig.dm->loadPlugin (rig.gain(), 0, true, nullptr);
        ASSERT_NE (p, nullptr);
        const auto file = PluginThumbnail::getFile (p->getPluginDescription());
        ASSERT_NE (file, juce::File());

        windows.showPluginWindow (p);
        auto* window = windows.getPluginWindow (p);
        ASSERT_NE (window, nullptr);
        auto* editor = window->getEditor();
        ASSERT_NE (editor, nullptr);
        window->setTopLeftPosition (100, 80);

        // The window's own timer takes one after it opens; the cases start from none.
        ASSERT_TRUE (TestWait::until ([&] { return file.existsAsFile(); }, 10000,
                                      [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (5); }));
        // The first thumbnail may have started an exchange. It has to end before the request count
        // is taken, or a late request could pass for the one expected at the end.
        ASSERT_TRUE (TestWait::sleepUntil ([&] { return ! manager.isImageExchangeRunning(); }, 10000));
        file.deleteFile();
        const auto offeredBefore = server.getRequests().size();

        const auto display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;

        {
            SCOPED_TRACE ("a window over a corner of the editor");
            const auto area = editor->getScreenBounds();
            // The size is 40 by 30 and the shift is the editor's size less 20 and 15. For an
            // editor of 200 by 100 it starts at 180, 85, so 20 by 15 pixels of the editor's lower
            // right corner are hidden.
            CoveringWindow cover (area.withSize (40, 30).translated (area.getWidth() - 20, area.getHeight() - 15));
            settle();
            manager.saveEditorThumbnail (p);
            // The file was deleted before the cases began, so its mere existence would show that
            // something was stored.
            EXPECT_FALSE (file.exists());
        }

        struct Case { const char* what; juce::Point<int> topLeft; };
        // Half the editor's width lies beyond the right or left edge. At the bottom only the top
        // 40 pixels of the window stay on screen.
        const Case offScreen[] = {
            { "past the right edge",  { display.getRight() - editor->getWidth() / 2, 80 } },
            { "past the bottom edge", { 100, display.getBottom() - 40 } },
            { "past the left edge",   { -editor->getWidth() / 2, 80 } },
        };

        for (auto& c : offScreen)
        {
            SCOPED_TRACE (c.what);
            window->setTopLeftPosition (c.topLeft);
            settle();
            manager.saveEditorThumbnail (p);
            EXPECT_FALSE (file.exists());
        }

        // Back in full view, with the covering window gone: the editor alone.
        window->setTopLeftPosition (100, 80);
        settle();
        manager.saveEditorThumbnail (p);
        ASSERT_TRUE (file.existsAsFile());
        const auto image = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (image.isValid());
        // The picture has exactly the editor's size, so the window's frame is not part of it.
        EXPECT_EQ (image.getWidth(), editor->getWidth());
        EXPECT_EQ (image.getHeight(), editor->getHeight());
        EXPECT_FALSE (holdsMagenta (image));

        // With the user's consent the new picture is offered to the service.
        ASSERT_TRUE (TestWait::sleepUntil ([&] { return server.getRequests().size() > offeredBefore
                                                         && ! manager.isImageExchangeRunning(); }, 10000));
        // The last request is the one that counts, since earlier ones came from the window's own
        // first thumbnail.
        const auto requests = server.getRequests();
        EXPECT_EQ (requests.getReference (requests.size() - 1).getFormValue ("action"), "queryPlugin");
        EXPECT_EQ (requests.getReference (requests.size() - 1).getFormValue ("pluginId"), p->getPluginIdentifierString());

        // Closes the plug-in's window while the plug-in, the window manager and the look all still
        // exist.
        windows.hideAllPluginWindows();
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

#endif
