#pragma once

// What the tests of the cue pages, the cue-lists panel and the live view share. Two rigs:
// a data module with a gain plug-in of its own in the graph, a chain "Keys" holding a
// second gain plug-in and an empty chain "Pads" (PageRig); and a data module with the
// main content component, cues placed in a real cue list of the project (UiRig). Then
// finding a child by name, clicks on buttons and list rows, row colours and pictures
// for build/artifacts/.

#include "app/DataModuleTestRig.h"
#include "common/ChildNamed.h"

#include "app/UiComponent.h"
#include "cues/WorkspaceCue.h"
#include "cues/CueControlCue.h"
#include "app/WorkspaceManager.h"
#include "app/Workspace.h"
#include "common/ArtifactPng.h"
#include "common/ChangeCounter.h"
#include "cues/CueFactory.h"
#include "cues/CueList.h"
#include "cues/CueListManager.h"
#include "views/BarTestHelpers.h"

namespace CuePageTestRig
{
    using namespace DataModuleTestRig;

    struct PageRig : DataModuleTestRig::Rig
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

    /** A data module with the main content component: view sets, workspaces and the
        global snapshot list come with it. */
    struct UiRig : DataModuleTestRig::Rig
    {
        juce::ApplicationCommandManager commands;
        UiComponent ui { dm, &commands };

        CueListManager& lists() const           { return *dm->getCueListManager(); }

        /** A cue of the kind at the end of the project's first cue list. */
        template <typename Kind>
        Kind& addCue (int typeId)
        {
            if (lists().getNumCueLists() == 0)
                lists().addNewCueList();

            auto* cue = lists().getCueList (0)->addSubCue (CueFactory::createCue (typeId), -1, true);
            auto* kind = dynamic_cast<Kind*> (cue);

            if (kind == nullptr)
                throw std::runtime_error ("the factory made another kind");

            return *kind;
        }
    };

    /** A press and release on the row, as the list box's row component receives them:
        the row is selected, then the model hears the click. */
    inline void clickRow (juce::ListBox& list, int row)
    {
        // The row component is the framework's own: the one under the row's centre.
        auto* rowComponent = list.getComponentAt (list.getRowPosition (row, true).getCentre());

        if (rowComponent == nullptr || rowComponent == &list)
            throw std::runtime_error ("the row is not on show");

        const auto press = BarTestHelpers::mouseDownOn (*rowComponent, BarTestHelpers::leftButton);
        rowComponent->mouseDown (press);
        rowComponent->mouseUp (press.withNewPosition (press.position));
    }

    /** The row's pixel colour at the point (x, row centre) of the list's own picture. */
    inline juce::Colour rowColourAt (juce::ListBox& list, int row, int x)
    {
        const auto image = list.createComponentSnapshot (list.getLocalBounds(), true, 1.0f);
        const int y = row * list.getRowHeight() + list.getRowHeight() / 2;
        return image.getPixelAt (x, y);
    }

    /** The darkest pixel of the row in the list's picture, by brightness. */
    inline float darkestInRow (juce::ListBox& list, int row)
    {
        const auto image = list.createComponentSnapshot (list.getLocalBounds(), true, 1.0f);
        float darkest = 1.0f;

        for (int y = row * list.getRowHeight(); y < (row + 1) * list.getRowHeight(); ++y)
            for (int x = 0; x < juce::jmin (120, image.getWidth()); ++x)
                darkest = juce::jmin (darkest, image.getPixelAt (x, y).getBrightness());

        return darkest;
    }

    /** Lets posted messages and timers of the last few milliseconds run. */
    inline void settle()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    /** A direct child with that component name; none. */
    template <typename Type>
    Type* child (juce::Component& page, const juce::String& name)
    {
        return directChildNamed<Type> (page, name);
    }

    /** A named group, or plain cue, at the end of a group. */
    inline CueGroup* addGroup (CueGroup& parent, const juce::String& name)
    {
        auto* g = static_cast<CueGroup*> (parent.addSubCue (std::make_unique<CueGroup>(), -1, false));
        g->setName (name);
        return g;
    }

    inline Cue* addPlain (CueGroup& parent, const juce::String& name)
    {
        auto* c = parent.addSubCue (std::make_unique<Cue>(), -1, false);
        c->setName (name);
        return c;
    }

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


    using PageTest = SettingsFolderTest;

    /** What a running show does under an open box: a workspace stored from the layout as it
        is now, and in the control list an "Arm List" cue that arms that list and a
        workspace cue that recalls the workspace. */
    struct Disturbers
    {
        Cue* arm = nullptr;
        Cue* recall = nullptr;
    };

    inline Disturbers addDisturbers (CueList& control, WorkspaceManager& workspaces)
    {
        workspaces.addWorkspace();
        workspaces.getWorkspace (0)->storeCurrentLayout();

        auto arm = std::make_unique<CueControlCue>();
        arm->setControlAction (CueControlCue::armList);
        arm->setExternalListId (control.getUid());

        auto recall = std::make_unique<WorkspaceCue>();
        recall->setWorkspace (workspaces.getWorkspace (0));

        Disturbers made;
        made.arm = control.addSubCue (std::move (arm), -1, false);
        made.recall = control.addSubCue (std::move (recall), -1, false);
        return made;
    }
}
