/*
 * Keeps a dock panel tied to the first processor of the plug-in selection. A change message leads
 * to followProcessor(), which lets the old processor go, takes the new one and ends in update(),
 * where the panel is filled or blanked. When the processor is deleted the weak reference turns
 * null, but isFollowing stays true until stopFollowing() clears both.
 */
#include "pluginwindows/PluginEditorBase.h"

#include "engine/PluginContainer.h"
#include "pluginwindows/PluginWindowManager.h"

PluginEditorBase::PluginEditorBase (PluginWindowManager& manager, DataModule& dm)
    : windowManager (manager),
      model (dm)
{
    windowManager.getPluginSelection().addChangeListener (this);
}

PluginEditorBase::~PluginEditorBase()
{
    windowManager.getPluginSelection().removeChangeListener (this);

    // The derived panel has detached already; only our own registration is left.
    if (auto* p = followed.get())
        p->removeProcessorListener (this);
}

PluginContainer* PluginEditorBase::getShownPlugin() const noexcept
{
    return dynamic_cast<PluginContainer*> (followed.get());
}

void PluginEditorBase::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto& selection = windowManager.getPluginSelection();

    if (source != &selection)
        return;

    followProcessor (selection.getNumSelected() > 0 ? selection.getSelectedItem (0) : nullptr);
}

void PluginEditorBase::stopFollowing()
{
    if (! isFollowing)
        return;

    // A processor deleted meanwhile took our listener entry and the panel's extra
    // registrations with it.
    if (auto* p = followed.get())
    {
        p->removeProcessorListener (this);
        detachFromProcessor();
    }

    followed = nullptr;
    isFollowing = false;
}

void PluginEditorBase::followProcessor (QvProcessorBase* processor)
{
    stopFollowing();

    // Set before attachToProcessor() runs, so that hook can already reach the new processor
    // through getProcessor().
    followed = processor;
    isFollowing = processor != nullptr;

    if (processor != nullptr)
    {
        processor->addProcessorListener (this);
        attachToProcessor();
    }

    // Runs for null too, so an emptied selection blanks the panel.
    update();
}

void PluginEditorBase::update()
{
    auto* p = followed.get();

    // Unless acceptsAnyProcessor is set, a followed processor that is not a PluginContainer blanks
    // the panel.
    if (p != nullptr && (acceptsAnyProcessor || dynamic_cast<PluginContainer*> (p) != nullptr))
        showProcessor();
    else
        showNoProcessor();
}

void PluginEditorBase::structureChanged (QvProcessorBase*, int kind)
{
    if (kind == 0)
        update();
}
