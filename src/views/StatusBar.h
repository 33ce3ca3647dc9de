#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

class AudioCore;
class ControllerMapBarComp;
class DataModule;
class GraphProcessor;
class QvProject;

/** The middle of the view bar: the project's name (with the project menu), the audio
    device's DSP load with its block size and rate, the controller-map field and the
    project tempo, which can be edited. Every 2000 ms it samples the device manager's
    CPU usage into a ring of 600 values (20 minutes), which a click on the load display
    shows as a graph (DSPlogComp) in a call-out box, and reads the block size and rate
    again (a JACK server changes them without a change message).

    Listens to the project, the audio core and its graph player while attached.
    Message thread only.
*/
class StatusBar  : public juce::Component,
                   public juce::Timer,
                   public juce::ChangeListener,
                   public juce::Slider::Listener,
                   public juce::Label::Listener
{
public:
    static constexpr int historySize = 600;
    static constexpr int timerIntervalMs = 2000;
    static constexpr double alarmOnLoad = 0.9;
    static constexpr double alarmOffLoad = 0.75;
    static constexpr juce::uint32 barThumbColour = 0xff4e74b5;
    static constexpr juce::uint32 barTrackColour = 0x7f323232;
    /** The widths of the parts that give way in a narrow bar: the project's name at the
        left end, first down to its short width, then the controller map's name down to
        its short width, then the rest of the project's name. The load display and the
        tempo keep their size. */
    static constexpr int projectNameWidth = 150, shortProjectNameWidth = 90;
    static constexpr int controllerMapWidth = 120, shortControllerMapWidth = 80;
    static constexpr int fullWidth = 455;
    static constexpr int widthWithShortName = fullWidth - (projectNameWidth - shortProjectNameWidth);
    static constexpr int widthWithShortNames = widthWithShortName - (controllerMapWidth - shortControllerMapWidth);
    static constexpr juce::uint32 alarmColour = 0xfffb407d;
    static constexpr int firstRecentProjectResult = 100;
    static constexpr int lastRecentProjectResult = 129;

    /** Without a command manager the application's is used, when there is one; the
        project menu's command items need it. */
    explicit StatusBar (DataModule* dataModule, juce::ApplicationCommandManager* commandManager = nullptr);
    ~StatusBar() override;

    /** Takes the audio core and the project from the data module, starts the timer and
        starts listening. Called once, right after construction. */
    void attach (DataModule* dataModule);

    //==============================================================================
    /** "DSP:12.3%\nBuffer:512 @ 48": the load in per cent with one decimal, then the
        block size and the rate in kHz as short as it can be written. While the graph
        renders on the device thread alone, its workers kept out, the first line says
        "DSP:12.3% 1 thread". */
    static juce::String formatDspText (double load, int bufferSize, float sampleRateKHz,
                                       bool renderingOnDeviceThreadOnly = false);

    /** One sample of the timer: the load (limited to 0 to 1) sets the alarm colour, the
        text and the bar, and goes into the history. */
    void addLoadSample (double load, bool renderingOnDeviceThreadOnly = false);

    const std::array<double, historySize>& getLoadHistory() const noexcept  { return loadHistory; }
    /** The slot the next sample goes to; the newest sits just before it. */
    int getHistoryPosition() const noexcept     { return historyPosition; }
    bool isLoadAlarmOn() const noexcept         { return loadAlarm; }
    int getBufferSize() const noexcept          { return bufferSize; }
    float getSampleRateKHz() const noexcept     { return sampleRateKHz; }

    /** The name, or as much of its start as fits the width with an ellipsis after it;
        nothing when not even one character does. */
    static juce::String fitProjectName (const juce::String& name, const juce::Font& font, float width);

    /** The project menu of the project name, with the application's commands. */
    juce::PopupMenu createProjectMenu();
    /** What a choice from the project menu does beyond the commands, which the menu
        runs itself: 100 to 129 open that recent project. */
    void projectMenuItemChosen (int result);

    /** How the project menu is shown; tests replace it. The default shows it at the
        mouse and hands the choice to projectMenuItemChosen. */
    std::function<void (juce::PopupMenu)> showProjectMenu;

    //==============================================================================
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void sliderValueChanged (juce::Slider*) override {}
    void labelTextChanged (juce::Label* label) override;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void detach();
    void refreshFromDevice();
    /** The project's name in its label, shortened to what the label can show whole. */
    void showProjectName();
    void setBarColours (juce::uint32 track, juce::uint32 thumb);

    std::array<double, historySize> loadHistory {};
    int historyPosition = 0;
    bool loadAlarm = false;
    int bufferSize = 512;
    float sampleRateKHz = 48.0f;
    juce::String projectName;
    AudioCore* audioCore = nullptr;
    QvProject* project = nullptr;
    GraphProcessor* player = nullptr;
    juce::ApplicationCommandManager* commandManager = nullptr;

    std::unique_ptr<juce::Label> labelDSP;
    std::unique_ptr<juce::Label> projectLabel;
    std::unique_ptr<juce::Slider> loadBar;
    std::unique_ptr<ControllerMapBarComp> controllerMapBar;
    std::unique_ptr<juce::Label> tempoCaption;
    std::unique_ptr<juce::Label> tempoLabel;

    JUCE_DECLARE_WEAK_REFERENCEABLE (StatusBar)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusBar)
};
