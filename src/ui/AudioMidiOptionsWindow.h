#pragma once

#include "ui/OptionsDialog.h"

class AudioCore;
class DataModule;
class MidiHandler;

/** The "Audio & Midi Options" window: the device settings, the device's channels, the
    MIDI devices and the default patch of new plug-ins, one tab each. Every page applies
    its changes at once, so closing the window in any way keeps them.
    Message thread only.
*/
class AudioMidiOptionsWindow  : public OptionsDialog
{
public:
    AudioMidiOptionsWindow (AudioCore& audioCore, MidiHandler& midiHandler, DataModule& dataModule);
    ~AudioMidiOptionsWindow() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioMidiOptionsWindow)
};
