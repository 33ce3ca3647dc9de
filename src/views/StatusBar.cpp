/*
 * Shows the project name, audio load, controller map and tempo in one strip and offers the project
 * menu and a load graph. The constructor builds the children; live values need attach(), which
 * starts the timer and listens to the project, audio core and player until detach(). Each timer
 * tick reads the device settings and adds a load sample to the text, the bar and a ring buffer.
 * Change messages refresh the names and the tempo between ticks. Space is shared out in resized(),
 * after which the project name is cut to fit.
 */
#include "views/StatusBar.h"
#include "ui/ShowThroughBoxes.h"

#include "app/CommandIDs.h"
#include "app/Corvane2Application.h"
#include "app/DataModule.h"
#include "app/MainMenuModel.h"
#include "app/QvProject.h"
#include "engine/AudioCore.h"
#include "engine/GraphProcessor.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/ThemeColours.h"
#include "views/ControllerMapBarComp.h"
#include "views/DSPlogComp.h"

namespace
{
    // Labels start out read-only; the tempo label is made editable afterwards.
    std::unique_ptr<juce::Label> makeLabel (const char* name, const juce::String& text, float fontHeight,
                                            juce::Justification justification)
    {
        auto label = std::make_unique<juce::Label> (name, text);
        label->setFont (OrvelleLookAndFeel::makeFont (fontHeight));
        label->setJustificationType (justification);
        label->setEditable (false, false, false);
        return label;
    }
}

// Takes the application's command manager when none is given. That may be null as well, which
// createProjectMenu() allows for. The data module is used here for the controller map alone.
StatusBar::StatusBar (DataModule* dataModule, juce::ApplicationCommandManager* manager)
    : commandManager (manager != nullptr ? manager : Corvane2Application::getCommandManager())
{
    setName ("statusBar");

    labelDSP = makeLabel ("labelDSP", "DSP\n", 12.0f, juce::Justification::centred);
    labelDSP->setTooltip (juce::translate ("Shows an estimate of the DSP resources used"));
    labelDSP->setColour (juce::Label::backgroundColourId, juce::Colour (0x5d808080));
    labelDSP->setColour (juce::Label::textColourId, ThemeColours::text);
    labelDSP->setColour (juce::Label::outlineColourId, ThemeColours::outline);
    // Lets mouse presses through to the bar, where mouseDown() opens the load graph. The load bar
    // on top does the same.
    labelDSP->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*labelDSP);

    projectName = juce::translate ("No Project");
    projectLabel = makeLabel ("projectLabel", projectName, 17.0f, juce::Justification::centred);
    projectLabel->setMinimumHorizontalScale (1.0f);   // shortened by showProjectName(), never squeezed
    projectLabel->setTooltip (juce::translate ("The Loaded Project"));
    projectLabel->setColour (juce::Label::backgroundColourId, juce::Colour (0x5dbdbdbd));
    projectLabel->setColour (juce::Label::textColourId, ThemeColours::text);
    projectLabel->setColour (juce::Label::outlineColourId, ThemeColours::outline);
    addAndMakeVisible (*projectLabel);

    loadBar = std::make_unique<juce::Slider> ("new slider");
    loadBar->setSliderStyle (juce::Slider::LinearBar);
    loadBar->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // The range caps the value that addLoadSample() sets, which can reach 105.
    loadBar->setRange (0.0, 100.0, 0.0);
    // Fully transparent, because the bar lies over the DSP label and the text has to show through.
    loadBar->setColour (juce::Slider::backgroundColourId, juce::Colour (0x00808080));
    setBarColours (barTrackColour, barThumbColour);
    loadBar->setInterceptsMouseClicks (false, false);
    loadBar->addListener (this);
    addAndMakeVisible (*loadBar);

    controllerMapBar = std::make_unique<ControllerMapBarComp> (dataModule != nullptr ? dataModule->getControllerManagerObject()
                                                                                     : nullptr);
    addAndMakeVisible (*controllerMapBar);

    tempoCaption = makeLabel ("new label", juce::translate ("Project Tempo:"), 10.0f, juce::Justification::centredLeft);
    tempoCaption->setColour (juce::Label::textColourId, juce::Colour (0xffbebebe));
    tempoCaption->setBorderSize ({ 0, 1, 0, 1 });   // the 10-pixel caption has no room for a top and bottom border
    addAndMakeVisible (*tempoCaption);

    tempoLabel = makeLabel ("tempoLabel", "120.0", 17.0f, juce::Justification::centred);
    // Editing starts on a double click. The last argument keeps what was typed when the label
    // loses the focus.
    tempoLabel->setEditable (false, true, false);
    tempoLabel->setColour (juce::Label::textColourId, ThemeColours::text);
    tempoLabel->addListener (this);
    addAndMakeVisible (*tempoLabel);

    // The label receives its own mouse presses, so the bar listens in and recognises them in
    // mouseDown() by the event's component.
    projectLabel->addMouseListener (this, false);

    // The menu is opened through this function object, so another one can be put in its place
    // without a change to mouseDown().
    showProjectMenu = [this] (juce::PopupMenu menu)
    {
        // The menu answers later, and the bar may have been deleted by then. The safe pointer
        // turns null in that case and the choice is dropped.
        juce::Component::SafePointer<StatusBar> self (this);
        ShowThroughBoxes::showMenuAsync (menu, juce::PopupMenu::Options().withMousePosition(), [self] (int result)
        {
            if (self != nullptr)
                self->projectMenuItemChosen (result);
        });
    };

    // Comes last because it calls resized(), which uses all the children made above.
    setSize (600, 400);
}

StatusBar::~StatusBar()
{
    // Stops the timer and the change messages first, since their callbacks write to labels that
    // are about to go.
    detach();
    projectLabel->removeMouseListener (this);
    tempoLabel->removeListener (this);
    loadBar->removeListener (this);
}

void StatusBar::attach (DataModule* dataModule)
{
    // Drops the old connections first, so attaching twice does not leave the bar listening to a
    // former project or core. A null data module therefore just detaches.
    detach();

    if (dataModule == nullptr)
        return;

    audioCore = dataModule->getAudioCore();
    project = dataModule->getProject();
    // The graph processor is reached through the audio core, so without a core there is no player
    // either.
    player = audioCore != nullptr ? &audioCore->getGraphProcessor() : nullptr;

    startTimer (timerIntervalMs);

    if (project != nullptr)
        project->addChangeListener (this);

    if (audioCore != nullptr)
        audioCore->addChangeListener (this);

    if (player != nullptr)
        player->addChangeListener (this);
}

void StatusBar::detach()
{
    stopTimer();

    if (player != nullptr)
        player->removeChangeListener (this);

    if (audioCore != nullptr)
        audioCore->removeChangeListener (this);

    if (project != nullptr)
        project->removeChangeListener (this);

    // Null pointers turn the timer and tempo handlers into no-ops and make a second detach()
    // harmless.
    player = nullptr;
    audioCore = nullptr;
    project = nullptr;
}

//==============================================================================
juce::String StatusBar::formatDspText (double load, int blockSize, float rateKHz, bool renderingOnDeviceThreadOnly)
{
    // The load is a fraction: 0.256 reads as "DSP:25.6%", with " 1 thread" added when the device's
    // thread renders alone.
    return "DSP:" + juce::String (load * 100.0, 1) + (renderingOnDeviceThreadOnly ? "% 1 thread" : "%")
         + "\nBuffer:" + juce::String (blockSize) + " @ " + juce::String (rateKHz);
}

void StatusBar::setBarColours (juce::uint32 track, juce::uint32 thumb)
{
    loadBar->setColour (juce::Slider::trackColourId, juce::Colour (track));
    loadBar->setColour (juce::Slider::thumbColourId, juce::Colour (thumb));
}

void StatusBar::addLoadSample (double load, bool renderingOnDeviceThreadOnly)
{
    // A reading above 1 counts as full load in the alarm, the text, the bar and the history alike.
    load = juce::jlimit (0.0, 1.0, load);

    // Two thresholds, so that a load around one of them does not make the bar flicker.
    if (load < alarmOffLoad && loadAlarm)
    {
        loadAlarm = false;
        setBarColours (barTrackColour, barThumbColour);
    }

    // Between the two thresholds neither branch runs and the colours stay as they are. The flag
    // also saves setting the same colours again on every sample.
    if (load > alarmOnLoad && ! loadAlarm)
    {
        loadAlarm = true;
        setBarColours (alarmColour, alarmColour);
    }

    labelDSP->setText (formatDspText (load, bufferSize, sampleRateKHz, renderingOnDeviceThreadOnly), juce::dontSendNotification);
    labelDSP->setTooltip (renderingOnDeviceThreadOnly
                              ? juce::translate ("Shows an estimate of the DSP resources used. The audio runs on the device's "
                                                 "thread alone: the program may not give its worker threads the device's priority")
                              : juce::translate ("Shows an estimate of the DSP resources used"));

    // The bar is full from about 95 % on.
    loadBar->setValue (load * 105.0, juce::dontSendNotification);

    // A ring buffer: historyPosition is the slot written next and, once the buffer has filled,
    // also the oldest sample. After the last slot it wraps to 0. The stored value is the limited
    // fraction, not the bar's enlarged one.
    loadHistory[(size_t) historyPosition] = load;
    historyPosition = (historyPosition + 1) % historySize;
}

void StatusBar::timerCallback()
{
    // An attached data module may have no audio core. The ticks then do nothing, and the project
    // name follows change messages alone.
    if (audioCore == nullptr)
        return;

    // A JACK server changes its buffer size without a word to the device manager.
    refreshFromDevice();
    // Comes after the refresh because the text it writes uses bufferSize and sampleRateKHz.
    addLoadSample (audioCore->getCpuUsage(), audioCore->isRenderingOnDeviceThreadOnly());
}

void StatusBar::refreshFromDevice()
{
    projectName = project != nullptr ? project->getProjectName() : juce::translate ("No Project");
    // Set before the activity text goes in front, so the tooltip holds the plain, full name
    // however much the label is shortened.
    projectLabel->setTooltip (projectName);

    // A save runs without holding the show: the line says so, first, so that a long name
    // never hides it.
    if (const auto activity = project != nullptr ? project->getActivityText() : juce::String(); activity.isNotEmpty())
        projectName = activity + " " + projectName;

    showProjectName();

    if (audioCore != nullptr)
    {
        // Both read 512 and 48000 without a device.
        bufferSize = audioCore->getCurrentBufferSize();
        // From Hz to kHz: 44100 becomes 44.1.
        sampleRateKHz = (float) (audioCore->getCurrentSampleRate() / 1000.0);
    }
}

void StatusBar::showProjectName()
{
    // The text has the label's bounds less its border to itself, so the name is measured against
    // that.
    const auto area = projectLabel->getBorderSize().subtractedFrom (projectLabel->getLocalBounds());
    projectLabel->setText (fitProjectName (projectName, projectLabel->getFont(), (float) area.getWidth()),
                           juce::dontSendNotification);
}

juce::String StatusBar::fitProjectName (const juce::String& name, const juce::Font& font, float width)
{
    if (font.getStringWidthFloat (name) <= width)
        return name;

    // The start names the show; the framework's own fitting would cut it to dots.
    const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));

    // Tries the longest start first and drops one character at a time, so the first that fits is
    // the longest. For "Summer Show 2024" with 12 characters kept, the trailing space is trimmed
    // and "Summer Show" plus the ellipsis is measured.
    for (int kept = name.length() - 1; kept > 0; --kept)
    {
        const auto shortened = name.substring (0, kept).trimEnd() + ellipsis;

        // The length test rejects a lone ellipsis, which is what remains when the kept start is
        // nothing but spaces.
        if (shortened.length() > 1 && font.getStringWidthFloat (shortened) <= width)
            return shortened;
    }

    // Not even one character and the ellipsis fit, so the label stays empty.
    return {};
}

void StatusBar::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The tempo is rewritten for the player's messages only. The refresh below runs for every
    // source, so a project or device change shows before the next tick.
    if (player != nullptr && source == player)
        tempoLabel->setText (juce::String (player->getTempo(), 1), juce::dontSendNotification);

    refreshFromDevice();
}

void StatusBar::labelTextChanged (juce::Label* label)
{
    // Reached after the user's edits; the tempo written by changeListenerCallback() is set without
    // notification and does not come back here. Text that does not begin with a number reads as 0,
    // which the player refuses.
    if (label != tempoLabel.get() || player == nullptr)
        return;

    // The player refuses what is not above 0 and answers with a change message in any
    // case, so the label shows the tempo in force again.
    player->setTempo ((double) label->getText().getFloatValue());
}

//==============================================================================
juce::PopupMenu StatusBar::createProjectMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader (project != nullptr ? project->getProjectName() : juce::translate ("No Project"));

    auto addCommand = [this, &menu] (juce::CommandID id)
    {
        // Without a command manager the menu keeps its header and the recent projects. Command
        // items are carried out by the manager itself, so their results need no handling in
        // projectMenuItemChosen().
        if (commandManager != nullptr)
            menu.addCommandItem (commandManager, id);
    };

    addCommand (CommandIDs::newProject);
    menu.addSeparator();
    addCommand (CommandIDs::openProject);
    addCommand (CommandIDs::closeProject);

    // Built by hand: addSubMenu() would disable the sub-menu while it is empty.
    juce::PopupMenu::Item recent (juce::translate ("Recent Projects"));
    // Without a project the list of names is empty, and the sub-menu is still offered.
    recent.subMenu = std::make_unique<juce::PopupMenu> (MainMenuModel::createRecentProjectsMenu (
        project != nullptr ? project->getRecentProjectNames() : juce::StringArray()));
    recent.isEnabled = true;
    menu.addItem (std::move (recent));

    menu.addSeparator();
    addCommand (CommandIDs::saveProject);
    addCommand (CommandIDs::saveProjectAs);
    addCommand (CommandIDs::renameProject);
    menu.addSeparator();
    addCommand (CommandIDs::projectOptions);
    return menu;
}

void StatusBar::projectMenuItemChosen (int result)
{
    // The first recent project has index 0, so the start of the range is subtracted. The range
    // must agree with the item ids that createRecentProjectsMenu() gives out. The project is
    // tested again because the bar may have been detached while the menu was open.
    if (project != nullptr && result >= firstRecentProjectResult && result <= lastRecentProjectResult)
        project->openRecentProject (result - firstRecentProjectResult);
}

void StatusBar::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent == projectLabel.get())
    {
        // The framework's pop-up-menu test ignores Ctrl on Linux.
        if ((e.mods.isRightButtonDown() || e.mods.isCtrlDown()) && showProjectMenu != nullptr)
            showProjectMenu (createProjectMenu());

        // A plain click on the project name ends here and does not open the load graph.
        return;
    }

    auto graph = std::make_unique<DSPlogComp> (this);
    graph->setSize (600, 120);
    // With no parent component given, the area to point at is in screen coordinates.
    ShowThroughBoxes::launchCallOut (std::move (graph), getScreenBounds(), nullptr);
}

//==============================================================================
void StatusBar::paint (juce::Graphics& g)
{
    // Fades from the outline colour at the top edge to nothing at 20 pixels down. The fill has a
    // fixed width of 940, and whatever exceeds the bar is clipped.
    g.setGradientFill (juce::ColourGradient (ThemeColours::outline, 0.0f, 0.0f,
                                             juce::Colours::transparentBlack, 0.0f, 20.0f, false));
    g.fillRect (0, 0, 940, 20);

    // The tempo's box, where the tempo is.
    const auto tempoX = tempoLabel->getX();
    g.setColour (juce::Colour (0x75202020));
    // The width of 72 must match the one resized() gives the tempo label.
    g.fillRect (tempoX, 0, 72, getHeight());
    g.setColour (ThemeColours::outline);
    g.drawRect (tempoX, 0, 72, getHeight(), 1);
}

void StatusBar::resized()
{
    const auto h = getHeight();

    // Narrower than its full width, the project's name gives way to its short width, then
    // the controller map's name to its own, then the project's name the rest.
    const auto namesRoom = getWidth() - (fullWidth - projectNameWidth - controllerMapWidth);
    // The room for both names is what remains after the fixed parts, and can be negative on a very
    // narrow bar. Suppose the project name may take 300 or a short 120, and the map 200 or a short
    // 80. With 260 to share, the name would get 60, which is under 120, so the map shrinks to 140
    // and the name gets 120. With 150, the map stops at 80 and the name gets the remaining 70.
    auto mapWidth = controllerMapWidth;
    auto x = juce::jlimit (0, projectNameWidth, namesRoom - mapWidth);

    if (x < shortProjectNameWidth)
    {
        mapWidth = juce::jlimit (shortControllerMapWidth, controllerMapWidth, namesRoom - shortProjectNameWidth);
        // Keeps the project name's width from going negative when even the short map width does
        // not fit.
        x = juce::jmax (0, namesRoom - mapWidth);
    }

    labelDSP->setBounds (x, 0, 110, h);
    projectLabel->setBounds (0, 0, x, h);
    // The same bounds as the DSP label. The bar was added later, so it lies in front of the text.
    loadBar->setBounds (x, 0, 110, h);
    controllerMapBar->setBounds (x + 110, 0, mapWidth, h);
    tempoCaption->setBounds (x + 110 + mapWidth + 1, 1, 72, 10);
    // Starts below the caption and ends one pixel above the bottom, which leaves the lower line of
    // the frame from paint() visible.
    tempoLabel->setBounds (x + 110 + mapWidth, 10, 72, h - 11);
    // The label's width may have changed, so the name is fitted again, from the full projectName
    // and not from the shortened text. It needs the label's new bounds set above.
    showProjectName();
}
