#pragma once

// A catalogue of real plug-ins in several folders for the chooser's tests: our VST3 and
// VST2 test builds, three of Debian's plug-ins in /usr/lib/vst and a copy of a fourth
// alone in a folder of its own. With helpers that read the chooser's tree as text.

#include "app/DataModuleTestRig.h"
#include "common/ChildNamed.h"
#include "plugins/PluginMenuComponent.h"

#include <functional>

#if CORVANE_HAVE_TEST_PLUGINS

namespace ChooserTestRig
{
    using namespace DataModuleTestRig;

    inline const char* const debianPlugins[] { "3BandEQ-vst.so", "Kars-vst.so", "MVerb-vst.so" };
    inline constexpr const char* soloPlugin = "PingPongPan-vst.so";

    inline bool hasDisplay()
    {
        return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
    }

    /** A folder of its own with a copy of one of Debian's plug-ins, deleted afterwards. */
    struct SoloFolder
    {
        SoloFolder()
        {
            folder.createDirectory();
            juce::File (TestPluginPaths::systemVstFolder).getChildFile (soloPlugin).copyFileTo (file);
        }

        ~SoloFolder()   { root.deleteRecursively(); }

        juce::File root { juce::File::createTempFile ("chooser") };
        juce::File folder { root.getChildFile ("solo") };
        juce::File file { folder.getChildFile (soloPlugin) };
    };

    enum Scan
    {
        ourBuilds = 1,
        debian = 2,
        solo = 4,
        everything = 7
    };

    /** A data module whose catalogue holds the plug-ins asked for. */
    struct Catalogue : Rig
    {
        explicit Catalogue (int what = everything)
        {
            using namespace TestPluginPaths;

            if (what & ourBuilds)
            {
                for (auto* path : { gainVst3, latencyVst3, midiVst3, busesVst3 })
                    describe ("VST3", path);

                for (auto* path : { gainVst, latencyVst, midiVst, busesVst })
                    describe ("VST", path);
            }

            if (what & debian)
                for (auto* name : debianPlugins)
                    describe ("VST", juce::File (systemVstFolder).getChildFile (name).getFullPathName());

            if (what & solo)
                describe ("VST", soloFolder.file.getFullPathName());
        }

        juce::Array<juce::PluginDescription> types() { return plugins().getKnownPluginList().getTypes(); }

        /** The known plug-in of that name and format. */
        juce::PluginDescription find (const juce::String& name, const juce::String& format = "VST")
        {
            for (auto& d : types())
                if (d.descriptiveName == name && d.pluginFormatName == format)
                    return d;

            ADD_FAILURE() << "no " << format << " plug-in " << name;
            return {};
        }

        SoloFolder soloFolder;
    };

    template <typename Type>
    Type* childNamed (juce::Component& parent, const juce::String& name)
    {
        return directChildNamed<Type> (parent, name);
    }

    /** A folder's name by its last two path parts, so that the build's own path drops out. */
    inline juce::String shortFolderName (const juce::String& name)
    {
        auto parts = juce::StringArray::fromTokens (name, "/", {});
        parts.removeEmptyStrings();

        while (parts.size() > 2)
            parts.remove (0);

        return parts.joinIntoString ("/");
    }

    /** The tree as lines: "[folder]" with its contents indented below, "name FORMAT" for a
        plug-in row, "grid: a, b" for a thumbnail row. */
    inline juce::StringArray dump (juce::TreeViewItem& parent, int depth = 0)
    {
        juce::StringArray lines;
        const auto indent = juce::String::repeatedString ("  ", depth);

        for (int i = 0; i < parent.getNumSubItems(); ++i)
        {
            auto* sub = parent.getSubItem (i);

            if (auto* folder = dynamic_cast<PluginListTree::PluginListFolder*> (sub))
            {
                lines.add (indent + "[" + shortFolderName (folder->folderName) + "]");
                lines.addArray (dump (*sub, depth + 1));
            }
            else if (auto* row = dynamic_cast<PluginListTree::PluginListItem*> (sub))
            {
                lines.add (indent + row->description.descriptiveName + " " + row->description.pluginFormatName);
            }
            else if (auto* grid = dynamic_cast<PluginListTree::ThumbnailListItem*> (sub))
            {
                juce::StringArray names;

                for (auto& d : grid->plugins)
                    names.add (d.descriptiveName + " " + d.pluginFormatName);

                lines.add (indent + "grid: " + names.joinIntoString (", "));
            }
        }

        return lines;
    }

    inline juce::String dumpText (PluginListTree& tree)
    {
        return dump (tree.getRootFolder()).joinIntoString ("\n");
    }

    /** The dump with its top-level folders in name order. Where the framework puts a folder
        depends on how deep the build and the system folders lie on this machine, so a test
        of folder order compares folder by folder. */
    inline juce::String withFoldersInNameOrder (const juce::String& text)
    {
        juce::StringArray folders, rows;

        for (auto& line : juce::StringArray::fromLines (text))
        {
            if (line.startsWith ("["))
                folders.add (line);
            else if (line.startsWith (" ") && ! folders.isEmpty())
                folders.getReference (folders.size() - 1) << "\n" << line;
            else
                rows.add (line);
        }

        folders.sort (false);
        folders.addArray (rows);
        return folders.joinIntoString ("\n");
    }

    inline juce::String dumpTextFoldersByName (PluginListTree& tree)
    {
        return withFoldersInNameOrder (dumpText (tree));
    }

    /** Every plug-in row of the tree, depth first. */
    inline juce::Array<PluginListTree::PluginListItem*> pluginRows (juce::TreeViewItem& parent)
    {
        juce::Array<PluginListTree::PluginListItem*> rows;

        for (int i = 0; i < parent.getNumSubItems(); ++i)
        {
            auto* sub = parent.getSubItem (i);

            if (auto* row = dynamic_cast<PluginListTree::PluginListItem*> (sub))
                rows.add (row);
            else
                rows.addArray (pluginRows (*sub));
        }

        return rows;
    }

    /** Runs the message loop until the chooser has taken its stored sort order and view. */
    inline bool settle()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        return true;
    }

    /** Runs the chooser in a real call-out box; the script acts from inside the modal
        loop. A box still open after ten seconds is dismissed and the test fails. */
    inline std::unique_ptr<juce::PluginDescription> runInCallOutBox (PluginMenuComponent& chooser,
                                                                    std::function<void (juce::CallOutBox&)> script)
    {
        struct Guard : juce::Timer
        {
            void timerCallback() override
            {
                stopTimer();
                fired = true;

                if (auto* modal = juce::Component::getCurrentlyModalComponent())
                    modal->exitModalState (0);
            }

            bool fired = false;
        };

        juce::Component::SafePointer<PluginMenuComponent> safe (&chooser);
        juce::MessageManager::callAsync ([safe, script]
        {
            if (safe != nullptr)
                if (auto* box = safe->findParentComponentOfClass<juce::CallOutBox>())
                    script (*box);
        });

        Guard guard;
        guard.startTimer (10000);
        int result = 0;

        {
            juce::CallOutBox box (chooser, { 300, 300, 40, 20 }, nullptr);
            result = box.runModalLoop();
        }

        // A dismissed box picked nothing, even when a search had selected a row.
        auto chosen = result == PluginMenuComponent::pickedResult ? chooser.getChosenPlugin() : nullptr;
        guard.stopTimer();
        EXPECT_FALSE (guard.fired) << "the call-out box did not close";
        EXPECT_EQ (chooser.getParentComponent(), nullptr);
        return chosen;
    }

    /** A press and a release of the left button through the box's window, at a point of
        the component; the release may be elsewhere. */
    inline void clickThroughPeer (juce::Component& box, juce::Component& target, juce::Point<int> at,
                                  juce::Point<int> releaseAt)
    {
        auto* peer = box.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto down = box.getLocalPoint (&target, at).toFloat();
        const auto up = box.getLocalPoint (&target, releaseAt).toFloat();
        const auto time = juce::Time::currentTimeMillis();
        using Source = juce::MouseInputSource;

        peer->handleMouseEvent (Source::InputSourceType::mouse, down, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                Source::defaultPressure, Source::defaultOrientation, time);
        peer->handleMouseEvent (Source::InputSourceType::mouse, up, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                Source::defaultPressure, Source::defaultOrientation, time + 5);
        peer->handleMouseEvent (Source::InputSourceType::mouse, up, juce::ModifierKeys(),
                                Source::defaultPressure, Source::defaultOrientation, time + 10);
    }

    /** Types the text into the component with the keyboard focus, key by key, through the
        window; then, once the text's change has been handled, presses Return, and Escape
        after it for a box still open (Return on no match picks nothing). */
    inline void typeThenReturn (juce::Component& box, const juce::String& text)
    {
        // A box launched on its own takes the keyboard when its window gets the X focus,
        // which a loaded machine hands over late: keys sent before would reach no field.
        juce::Component::SafePointer<juce::Component> shown (&box);
        ASSERT_TRUE (pumpUntil ([&] { auto* focused = juce::Component::getCurrentlyFocusedComponent();
                                      return shown == nullptr || (focused != nullptr && shown->isParentOf (focused)); }))
            << "no field of the box took the keyboard";
        ASSERT_NE (shown, nullptr);

        auto* peer = box.getPeer();
        ASSERT_NE (peer, nullptr);

        for (auto c : text)
            peer->handleKeyPress (juce::KeyPress ((int) c, juce::ModifierKeys(), c));

        juce::MessageManager::callAsync ([safe = shown]
        {
            if (safe != nullptr)
                if (auto* p = safe->getPeer())
                    p->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));

            juce::MessageManager::callAsync ([safe]
            {
                if (safe != nullptr && safe->isCurrentlyModal())
                    if (auto* p = safe->getPeer())
                        p->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
            });
        });
    }
}

#endif
