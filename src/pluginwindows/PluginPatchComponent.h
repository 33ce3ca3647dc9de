#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/PatchContainer.h"
#include "ui/DrawableLedMeter.h"

class DataModule;
class QvProcessorBase;
class Router;

/** One list of audio pins: the input or the output channels of one processor, each
    with its present connection and, in live mode, an activity light fed by the
    audio thread through the processor's meter lists. A click on a pin opens the
    routing menu for it; in live mode the choice edits the graph, in patch mode (a
    stored patch given) it edits the patch.

    Listens to the router to keep the texts current. The processor is held weakly:
    once it is deleted the pins read as channel numbers and no menu opens. Message
    thread only; the light registrations take the processor's meter lock.
*/
class PluginPatchComponent : public juce::Component,
                             public juce::ChangeListener
{
public:
    PluginPatchComponent (bool isInput, DataModule& dataModule);
    ~PluginPatchComponent() override;

    /** Shows the processor's pins (none: no pins). With a patch the pins edit it. */
    void setProcessor (QvProcessorBase* processor, PatchContainer* patch);

    int getNumPins() const noexcept                 { return pinLabels.size(); }
    juce::Label* getPinLabel (int channel) const    { return pinLabels[channel]; }
    int getNumPinMeters() const noexcept            { return pinMeters.size(); }
    DrawableLedMeter* getPinMeter (int index) const { return pinMeters[index]; }
    bool isInputSide() const noexcept               { return isInput; }

    /** 12 per pin, 6 between buses; at least 10. */
    int getContentHeight() const;

    /** Applies a menu choice for the pin as a click would (0: nothing chosen). */
    void applyMenuResult (int channel, int itemId);

    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    void rebuildPins (int count);
    void updatePinTexts();
    void addPinMeter (int channel);
    void removePinMeters();
    int getNumBusesOfSide() const;
    int getChannelsOfBus (int bus) const;
    Router& getRouter() const;
    bool isPatchGone() const        { return editsPatch && patch == nullptr; }

    juce::OwnedArray<juce::Label> pinLabels;
    juce::OwnedArray<DrawableLedMeter> pinMeters;
    const bool isInput;
    juce::AudioProcessor::BusesLayout busLayout;
    DataModule& dataModule;
    juce::WeakReference<QvProcessorBase> processor;
    juce::WeakReference<PatchContainer> patch;     // its cue may go while the list shows
    bool editsPatch = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginPatchComponent)
};
