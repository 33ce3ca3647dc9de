/*
 * Builds the options dialog by adding four tabbed pages, each constructed with the object it works
 * on, and then showing the first.
 */
#include "ui/AudioMidiOptionsWindow.h"

#include "app/DataModule.h"
#include "engine/AudioCore.h"
#include "ui/AudioChannelOptionsComp.h"
#include "ui/AudioHardwareOptionsComp.h"
#include "ui/DefaultPatchOptions.h"
#include "ui/MidiOptionsComponent.h"

AudioMidiOptionsWindow::AudioMidiOptionsWindow (AudioCore& audioCore, MidiHandler& midiHandler, DataModule& dataModule)
{
    auto& prompts = dataModule.getUserPrompts();

    getTabs().setTabBarDepth (180);
    // audioCore binds to the page's AudioDeviceManager reference; the prompts go by address
    // because that page can do without them.
    addPage ("Audio Device Settings", std::make_unique<AudioHardwareOptionsComp> (audioCore, &prompts));

    addPage ("Audio Inputs & Outputs", std::make_unique<AudioChannelOptionsComp> (audioCore, prompts));

    addPage ("MIDI Devices", std::make_unique<MidiOptionsComponent> (midiHandler, prompts));
    addPage ("Default Audio & Midi Patch", std::make_unique<DefaultPatchOptions> (dataModule));
    getTabs().setCurrentTabIndex (0);
    setSize (720, 700);
}

AudioMidiOptionsWindow::~AudioMidiOptionsWindow() = default;
