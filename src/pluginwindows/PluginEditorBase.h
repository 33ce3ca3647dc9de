#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/QvProcessorBase.h"

class DataModule;
class PluginContainer;
class PluginWindowManager;

/** The bookkeeping shared by the dock panels that show the current processor: it
    follows the first processor of the window manager's selection, listens to it,
    and tells the panel when to fill itself, go blank, and attach or detach its own
    extra listeners.

    The processor is held through a weak reference: a chain can be deleted before
    the selection's asynchronous change message arrives, and the panel must then
    neither remove a listener from it nor call its panel hooks for it. Message
    thread only.

    A derived panel calls stopFollowing() in its own destructor, while its
    detachFromProcessor() can still run.
*/
class PluginEditorBase : public juce::ChangeListener,
                         public qvProcessorListener
{
public:
    PluginEditorBase (PluginWindowManager& windowManager, DataModule& dataModule);
    ~PluginEditorBase() override;

    /** Follows the selection's first processor when the source is the selection. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** The follow step: lets go of the present processor, takes the new one (none
        allowed), listens to it and refreshes. Runs even for the same processor. */
    void followProcessor (QvProcessorBase* processor);

    /** Fills the panel when a processor of a kind it shows is followed, else blanks it. */
    virtual void update();

    /** The followed processor; none when nothing is followed or it was deleted. */
    QvProcessorBase* getProcessor() const noexcept          { return followed.get(); }
    /** The followed processor when it is a plug-in container, else none. */
    PluginContainer* getShownPlugin() const noexcept;

    bool acceptsAny() const noexcept                        { return acceptsAnyProcessor; }

    // qvProcessorListener
    void processorChanged (QvProcessorBase*) override       {}
    /** A replaced plug-in instance (kind 0) refills the panel; other kinds are ignored. */
    void structureChanged (QvProcessorBase*, int kind) override;

protected:
    virtual void showProcessor() = 0;
    virtual void showNoProcessor() = 0;
    virtual void attachToProcessor() = 0;
    virtual void detachFromProcessor() = 0;

    /** Lets go of the followed processor (step 1 of the follow step). */
    void stopFollowing();

    DataModule& getModel() const noexcept   { return model; }

    PluginWindowManager& windowManager;
    bool acceptsAnyProcessor = false;

private:
    DataModule& model;
    juce::WeakReference<QvProcessorBase> followed;
    bool isFollowing = false;

    JUCE_DECLARE_NON_COPYABLE (PluginEditorBase)
};
