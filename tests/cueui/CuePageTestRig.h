#pragma once

// A data module with a rig for the cue kinds' pages: a gain plug-in of its own in the
// graph, a chain "Keys" holding a second gain plug-in and an empty chain "Pads"; and
// what the page tests share: finding a child by name, a click on a list row, painting
// one list row and writing a page's picture into build/artifacts/.

#include "app/DataModuleTestRig.h"
#include "common/ChangeCounter.h"

namespace CuePageTestRig
{
    using namespace DataModuleTestRig;

    struct PageRig : Rig
    {
        PageRig()
        {
            keys = chains().createChain ("Keys");
            pads = chains().createChain ("Pads");
#if CORVANE_HAVE_TEST_PLUGINS
            // The VST2 form: 300 parameters, no bypass or program parameters of its own.
            solo = dm->loadPlugin (describe ("VST", TestPluginPaths::gainVst), 0, true, nullptr);
            member = loadIntoChain (describe ("VST3", TestPluginPaths::gainVst3), *keys);
#endif
        }

        ProcessorChain* keys = nullptr;
        ProcessorChain* pads = nullptr;
        PluginContainer* solo = nullptr;
        PluginContainer* member = nullptr;
    };

    /** The first child, at any depth, with that component name; none. */
    template <typename ComponentType>
    ComponentType* findChild (juce::Component& parent, const juce::String& name)
    {
        for (auto* child : parent.getChildren())
        {
            if (child->getName() == name)
                if (auto* found = dynamic_cast<ComponentType*> (child))
                    return found;

            if (auto* deeper = findChild<ComponentType> (*child, name))
                return deeper;
        }

        return nullptr;
    }

    /** The ids of a combo's items in order (separators left out). */
    inline std::vector<int> itemIds (const juce::ComboBox& combo)
    {
        std::vector<int> ids;

        for (int i = 0; i < combo.getNumItems(); ++i)
            ids.push_back (combo.getItemId (i));

        return ids;
    }

    /** A click on the button, delivered (the framework posts it) with the change
        messages it causes. */
    inline void click (juce::Button& button)
    {
        button.triggerClick();
        deliverMessages();
    }

    inline juce::MouseEvent clickOn (juce::Component& c)
    {
        const juce::Point<float> position (5.0f, 5.0f);
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, now, position, now, 1, false);
    }

    /** The colour in the middle of the right half of a row the model paints, 200 x 20. */
    inline juce::Colour rowColour (juce::ListBoxModel& model, int row, bool selected = false)
    {
        juce::Image image (juce::Image::ARGB, 200, 20, true);
        {
            juce::Graphics g (image);
            model.paintListBoxItem (row, g, 200, 20, selected);
        }
        return image.getPixelAt (190, 10);
    }

    inline bool writePng (juce::Component& component, const juce::String& fileName)
    {
        const auto folder = juce::File (CORVANE_BUILD_DIR).getChildFile ("artifacts");
        folder.createDirectory();
        const auto file = folder.getChildFile (fileName);
        file.deleteFile();

        juce::FileOutputStream out (file);
        return out.openedOk()
            && juce::PNGImageFormat().writeImageToStream (component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f), out);
    }

    using PageTest = SettingsFolderTest;
}
