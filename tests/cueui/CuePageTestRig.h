#pragma once

// What the tests of the cue pages, the cue-lists panel and the live view share: a data
// module with the main content component (view sets, workspaces and the global
// snapshot list come with it), cues placed in a real cue list of the project, clicks
// on list rows as the mouse gives them, and pictures for build/artifacts/.

#include "app/DataModuleTestRig.h"

#include "common/ChangeCounter.h"
#include "cues/CueFactory.h"
#include "cues/CueList.h"
#include "cues/CueListManager.h"
#include "ui/UiComponent.h"
#include "views/BarTestHelpers.h"

namespace CuePageTestRig
{
    using DataModuleTestRig::pumpUntil;
    using DataModuleTestRig::SettingsFolderTest;

    struct Rig : DataModuleTestRig::Rig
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
}
