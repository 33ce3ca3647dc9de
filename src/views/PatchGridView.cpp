/*
 * Lays out the patch grid: source labels, destination labels and crosspoints in three linked
 * viewports, with five buttons that hide groups of labels. Processors announced by the data module
 * and the chain manager end up in the same two functions, which add or remove their nodes in both
 * label areas. The setters and the button clicks all go through setGroupShown(), which updates the
 * setting, the nodes and the button together. Groups and buttons are matched by position, so both
 * keep the order of getGroups().
 */
#include "views/PatchGridView.h"

#include "app/DataModule.h"
#include "cues/AudioCueEngine.h"
#include "engine/AppSettings.h"
#include "engine/AudioCore.h"
#include "engine/Identifiers.h"
#include "engine/PluginContainer.h"
#include "engine/ProcessorChain.h"
#include "engine/Router.h"
#include "ui/IconButton.h"
#include "ui/ThemeColours.h"
#include "views/PatchGridIcons.h"

/** One show/hide group: its setting, its button and what it governs. */
struct PatchGridView::Group
{
    // Tells the switch in setGroupShown() what to do. The order here differs from the table's, so
    // a kind must not be used as an index.
    enum Kind { hardwareInputs, chainOutputs, audioCueOutputs, chainInputs, hardwareOutputs };

    Kind kind;
    juce::String key;
    // Also the component name by which resized() finds the button to place.
    const char* buttonName;
    const char* tooltip;
    PatchGridIcons::Icon icon;
};

// The order matters: the public setters use the positions 0 to 4, and button n belongs to group n.
// Moving an entry means changing the setters to match.
const std::array<PatchGridView::Group, 5>& PatchGridView::getGroups()
{
    // Made on first use: the keys are constants of another translation unit.
    static const std::array<Group, 5> groups
    {{
        { Group::hardwareInputs,  IDs::PatchGridShowHWI,      "showHwInputsButton",        "Show the hardware inputs",         PatchGridIcons::hardwareInputs },
        { Group::hardwareOutputs, IDs::PatchGridShowHWO,      "showHwOutputsButton",       "Show the hardware outputs",        PatchGridIcons::hardwareOutputs },
        { Group::chainInputs,     IDs::PatchGridShowChainIn,  "showChainInputsButton",     "Show the inputs of chains",        PatchGridIcons::chainInputs },
        { Group::chainOutputs,    IDs::PatchGridShowChainOut, "showChainOutputsButton",    "Show the outputs of chains",       PatchGridIcons::chainOutputs },
        { Group::audioCueOutputs, IDs::PatchGridShowAudioCue, "showAudiocueOutputsButton", "Show the outputs from audio cues", PatchGridIcons::audioCueOutputs },
    }};

    return groups;
}

// The data module must have its audio core by now and keep it until the destructor has run, as
// both use it unchecked.
PatchGridView::PatchGridView (DataModule& dm)
    : dataModule (dm),
      sourceLabels (PatchGridNode::rows, dm),
      destinationLabels (PatchGridNode::columns, dm),
      xpoints (dm, sourceLabels, destinationLabels)
{
    setName ("patchGridView");

    for (auto* viewport : { &rowViewport, &columnViewport, &xpointViewport })
        addAndMakeVisible (viewport);

    // The false leaves ownership with this view: the areas are members, and the viewports must not
    // delete them.
    rowViewport.setViewedComponent (&sourceLabels, false);
    columnViewport.setViewedComponent (&destinationLabels, false);
    xpointViewport.setViewedComponent (&xpoints, false);

    rowViewport.setVerticalSource (&xpointViewport);
    columnViewport.setHorizontalSource (&xpointViewport);
    xpointViewport.setVerticalSource (&rowViewport);
    xpointViewport.setHorizontalSource (&columnViewport);

    // The labels scroll with the crosspoints: the rows carry the only vertical bar,
    // the crosspoints the only horizontal one.
    rowViewport.setScrollBarsShown (true, false, true, false);
    // The last two arguments allow scrolling along an axis without its bar: the columns still move
    // sideways and the crosspoints up and down.
    columnViewport.setScrollBarsShown (false, false, false, true);
    xpointViewport.setScrollBarsShown (false, true, true, true);

    auto& audioCore = *dataModule.getAudioCore();
    dataModule.addProcessorAddRemoveListener (this);
    audioCore.getChainManager().addListener (this);
    audioCore.addChangeListener (this);

    sourceLabels.addHardwareNode();
    destinationLabels.addHardwareNode();
    // The cue engine is added by hand and to the sources alone; it gets no columns.
    sourceLabels.addProcessorNode (dataModule.getAudioCueEngine());
    addExistingProcessors();

    xpoints.addChangeListener (&destinationLabels);
    xpoints.addChangeListener (&sourceLabels);

    for (auto& group : getGroups())
    {
        auto button = std::make_unique<IconButton> (group.buttonName, group.tooltip);
        auto icon = PatchGridIcons::create (group.icon);
        button->setImages (icon.get(), nullptr, nullptr);
        button->setColour (IconButton::backgroundOnColourId, ThemeColours::panelBackground);   // a hidden group's button
        button->addListener (this);
        addAndMakeVisible (*button);
        buttons.add (button.release());
    }

    // Sets the label areas' depth of 150 pixels before the loop below has them lay out their
    // nodes.
    resized();

    // A missing setting counts as shown, and the call then stores that.
    for (auto& group : getGroups())
        setGroupShown (group, AppSettings::get().getBoolValue (group.key, true));
}

PatchGridView::~PatchGridView()
{
    auto& audioCore = *dataModule.getAudioCore();
    audioCore.removeChangeListener (this);
    audioCore.getChainManager().removeListener (this);
    dataModule.removeProcessorAddRemoveListener (this);

    xpoints.removeChangeListener (&sourceLabels);
    xpoints.removeChangeListener (&destinationLabels);

    // Buttons go first, the last made first.
    while (! buttons.isEmpty())
        buttons.removeLast();
}

void PatchGridView::addExistingProcessors()
{
    // Processors that came before the view (normally none: it is made at start-up).
    auto& router = dataModule.getAudioCore()->getRouter();

    for (int i = 0; i < router.getNumNodes(); ++i)
        if (auto* node = router.getNode (i))
            if (auto* p = dynamic_cast<QvProcessorBase*> (node->getProcessor()))
                if (dynamic_cast<ProcessorChain*> (p) != nullptr || dynamic_cast<PluginContainer*> (p) != nullptr)
                    processorAdded (p);
}

//==============================================================================
juce::Button& PatchGridView::buttonFor (const Group& group)
{
    // Finds the index by pointer distance, so group must be a reference into the table itself, not
    // a copy: the third entry is 2 places from the start and gets button 2. The index is not
    // checked, so the button must exist already.
    return *buttons.getUnchecked ((int) (&group - getGroups().data()));
}

void PatchGridView::setGroupShown (const Group& group, bool shown)
{
    AppSettings::get().setValue (group.key, shown);

    switch (group.kind)
    {
        case Group::hardwareInputs:     sourceLabels.setHardwareNodesVisible (shown); sourceLabels.resized(); break;
        case Group::hardwareOutputs:    destinationLabels.setHardwareNodesVisible (shown); destinationLabels.resized(); break;
        case Group::chainInputs:        destinationLabels.setChainNodesVisible (shown); destinationLabels.resized(); break;
        case Group::chainOutputs:       sourceLabels.setChainNodesVisible (shown); sourceLabels.resized(); break;
        case Group::audioCueOutputs:
            if (auto* node = sourceLabels.findNode (AudioCueEngine::nodeId))
                node->setVisible (shown);

            sourceLabels.resized();
            break;
    }

    // With a notification, JUCE would report the change as a click and buttonClicked() would flip
    // the setting back.
    buttonFor (group).setToggleState (! shown, juce::dontSendNotification);
}

void PatchGridView::setHardwareInputsShown (bool shown)     { setGroupShown (getGroups()[0], shown); }
void PatchGridView::setHardwareOutputsShown (bool shown)    { setGroupShown (getGroups()[1], shown); }
void PatchGridView::setChainInputsShown (bool shown)        { setGroupShown (getGroups()[2], shown); }
void PatchGridView::setChainOutputsShown (bool shown)       { setGroupShown (getGroups()[3], shown); }
void PatchGridView::setAudioCueOutputsShown (bool shown)    { setGroupShown (getGroups()[4], shown); }

// Flips the stored setting and leaves the button's own state to setGroupShown(). With true stored,
// a click stores false, hides the nodes and turns the button on.
void PatchGridView::buttonClicked (juce::Button* button)
{
    const auto index = buttons.indexOf (button);

    if (index < 0)
        return;

    auto& group = getGroups()[(size_t) index];
    setGroupShown (group, ! AppSettings::get().getBoolValue (group.key, true));
}

//==============================================================================
void PatchGridView::processorAdded (PluginContainer* plugin)
{
    // The cast selects the QvProcessorBase overload; without it this function would call itself
    // without end.
    processorAdded (static_cast<QvProcessorBase*> (plugin));
}

void PatchGridView::processorAboutToBeRemoved (PluginContainer* plugin)
{
    processorAboutToBeRemoved (static_cast<QvProcessorBase*> (plugin));
}

void PatchGridView::processorAdded (QvProcessorBase* processor)
{
    // Chain members are not graph nodes and get no rows or columns.
    if (processor == nullptr || ! dataModule.getAudioCore()->getRouter().hasNode (processor->getId()))
        return;

    sourceLabels.addProcessorNode (processor);
    destinationLabels.addProcessorNode (processor);
}

// Unlike adding, this does not ask the router, so the processor need not be in the graph any more.
// Null is passed on and makes each area drop the nodes whose processors are gone.
void PatchGridView::processorAboutToBeRemoved (QvProcessorBase* processor)
{
    sourceLabels.removeProcessorNode (processor);
    destinationLabels.removeProcessorNode (processor);
}

void PatchGridView::refreshHardwareChannels()
{
    for (auto* area : { &sourceLabels, &destinationLabels })
    {
        if (auto* node = area->getHardwareNode())
        {
            // The node renews its bus copy, then the area lays out again: going from 2 to 8 device
            // channels moves the nodes behind it by 6 * 25 = 150 pixels.
            node->updateChannelLayout();
            area->resized();
        }
    }
}

// Triggers that arrive before the update has run are merged into one refresh.
void PatchGridView::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The audio core rebuilds its channel names on the same message: follow it after.
    if (source == dataModule.getAudioCore())
        triggerAsyncUpdate();
}

void PatchGridView::handleAsyncUpdate()
{
    refreshHardwareChannels();
}

//==============================================================================
void PatchGridView::paint (juce::Graphics& g)
{
    g.fillAll (ThemeColours::darkBackground);
}

void PatchGridView::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto thickness = rowViewport.getScrollBarThickness();

    sourceLabels.setSize (labelDepth, sourceLabels.getHeight());
    destinationLabels.setSize (destinationLabels.getWidth(), labelDepth);

    // The extra width holds the rows' scroll bar. In a view of 1000 by 700 with a bar of 10, the
    // rows get 160 by 550, the columns 840 by 150 and the crosspoints 840 by 550, so linked
    // viewports match along the axis they share.
    rowViewport.setBounds (0, 0, thickness + labelDepth, height - labelDepth);
    columnViewport.setBounds (thickness + labelDepth, height - labelDepth, width - thickness - labelDepth, labelDepth);
    xpointViewport.setBounds (thickness + labelDepth, 0, width - thickness - labelDepth, height - labelDepth);

    if (buttons.size() < (int) getGroups().size())
        return;

    auto place = [this] (const char* name, int x, int y)
    {
        for (auto* b : buttons)
            if (b->getName() == name)
                b->setBounds (x, y, buttonSize, buttonSize);
    };

    // The corner below the rows: three buttons side by side at x 0, 38 and 76.
    const auto sourceButtonsY = rowViewport.getBottom() + 2;
    place ("showHwInputsButton", 0, sourceButtonsY);
    place ("showChainOutputsButton", buttonSize + 1, sourceButtonsY);
    place ("showAudiocueOutputsButton", 2 * (buttonSize + 1), sourceButtonsY);

    // Two buttons stacked from the bottom, against the columns' left edge: at a height of 700 they
    // sit at y 662 and 624.
    const auto destinationButtonsX = columnViewport.getX() - (buttonSize + 1);
    place ("showChainInputsButton", destinationButtonsX, height - (buttonSize + 1));
    place ("showHwOutputsButton", destinationButtonsX, height - 2 * (buttonSize + 1));
}
