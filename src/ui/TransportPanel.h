#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/IconButton.h"
#include "ui/LiquidButtonBar.h"
#include "ui/PropertiesPanelBase.h"

class GraphProcessor;

/** The content of the "Transport & Tempo" dock panel: the project tempo and time
    signature (editable by double-click), the transport's time position, and return
    to zero, play/stop, tap tempo and MIDI clock sync. Everything it shows lives in
    the graph player; it re-reads it on the player's change messages and, only while
    the transport plays, once a second. Message thread only.
*/
class TransportPanel : public PropertiesPanelBase,
                       public juce::ChangeListener,
                       public juce::Button::Listener,
                       public juce::Label::Listener,
                       private juce::Timer
{
public:
    static constexpr int timerIntervalMs = 1000;

    /** Without a command manager the application's is used; without either the three
        command buttons are left unbound. */
    explicit TransportPanel (DataModule& dataModule, juce::ApplicationCommandManager* commandManager = nullptr);
    ~TransportPanel() override;

    /** "h:mm:ss" with two digits at least per part; hours are not limited. A time that
        is not a finite positive number (no sample rate) shows as zero. */
    static juce::String formatTimePosition (double seconds);

    /** Whether the once-a-second update runs. */
    bool isUpdatingTime() const noexcept            { return isTimerRunning(); }

    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void buttonClicked (juce::Button* button) override;
    void labelTextChanged (juce::Label* label) override;
    /** While playing: the time, and with MIDI clock sync also the tempo. */
    void timerCallback() override;

private:
    void showTimePosition();
    void showTempo();

    GraphProcessor& player;

    juce::Label tempoLabel { "tempoLabel", "120.0" };
    juce::Label upperTimeLabel { "upperTimeLabel", "4" };
    juce::Label lowerTimeLabel { "lowerTimeLabel", "4" };
    LiquidButtonBar upperBar;
    juce::Label timeLabel { "timeLabel", "00:00:00" };
    juce::Label labelTempoLabel { "labelTempoLabel", "Tempo:" };
    juce::Label labelTimeLabel { {}, "Time:" };
    IconButton midiSyncButton { "midiSyncButton", {} };
    IconButton tapTempoButton { "tapTempoButton", {} };
    IconButton returnToZeroButton { "returnToZeroButton", {} };
    IconButton playButton { "playButton", {} };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransportPanel)
};
