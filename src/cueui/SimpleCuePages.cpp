/*
 * Builds the editor page for cue types that have a single page here, from a table of type id,
 * title and maker function. The first entry whose type and title both match makes the page, which
 * the caller then owns. With no match the result is null.
 */
#include "cueui/CueKindPages.h"

#include "cues/CueFactory.h"
#include "cueui/CommentCueEditor.h"
#include "cueui/ControllerMapCueEditor.h"
#include "cueui/GlobalsnapshotCueEditor.h"
#include "cueui/TempoCueContent.h"
#include "cueui/ViewSetCueEditor.h"
#include "cueui/WorkspaceCueEditor.h"

std::unique_ptr<juce::Component> CueKindPages::createSimplePage (int cueTypeId, const juce::String& title,
                                                                 Cue* cue, DataModule* dataModule)
{
    struct Page
    {
        int typeId;
        const char* title;
        std::function<std::unique_ptr<juce::Component>()> create;
    };

    // Entries hold functions, not pages, so only the matching editor is constructed. The lambdas
    // capture the parameters by reference, so the table must not outlive this call.
    const Page pages[] = {
        { CueFactory::globalSnapshotCue, "Global Snapshot",  [&] { return std::make_unique<GlobalsnapshotCueEditor> (cue, dataModule); } },
        { CueFactory::tempoChangeCue,    "Tempo Settings",   [&] { return std::make_unique<TempoCueContent> (cue, dataModule); } },
        { CueFactory::commentCue,        "Comment",          [&] { return std::make_unique<CommentCueEditor> (cue, dataModule); } },
        { CueFactory::workspaceCue,      "Change Workspace", [&] { return std::make_unique<WorkspaceCueEditor> (cue, dataModule); } },
        { CueFactory::viewSetCue,        "Recall View Set",  [&] { return std::make_unique<ViewSetCueEditor> (cue, dataModule); } },
        { CueFactory::controllerMapCue,  "Controller Map",   [&] { return std::make_unique<ControllerMapCueEditor> (cue, dataModule); } }
    };

    for (const auto& page : pages)
        if (page.typeId == cueTypeId && title == page.title)
            return page.create();

    return {};
}
