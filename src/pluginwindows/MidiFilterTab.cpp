/*
 * Shows whether a MIDI filter is on and how many entries it has, switches it, and opens its
 * editor. Each use goes through the binding, which may yield no properties; the tab then collapses
 * and clicks do nothing. A click on the power button writes to the filter without touching the
 * display, which follows when refresh is next called. Closing the editor runs refresh by itself,
 * if the tab still exists.
 */
#include "pluginwindows/MidiFilterTab.h"

#include "app/DialogUserPrompts.h"

#include "app/DataModule.h"
#include "engine/UserPrompts.h"
#include "pluginwindows/MidiFilterEditor.h"
#include "ui/CorvaneIcons.h"
#include "ui/OrvelleLookAndFeel.h"

MidiFilterTab::MidiFilterTab()
{
    filterButton.setTooltip (TRANS ("Turn Midi Filter On/Off"));
    // The button doesn't flip on its own click; refresh sets it from the filter, so it shows the
    // filter's real state.
    filterButton.setClickingTogglesState (false);
    filterButton.setOnColour (juce::Colour (0xff99eb3f));
    filterButton.setImages (CorvaneIcons::createDrawable (CorvaneIcons::Id::power, juce::Colours::black).get());

    filterLabel.setText (TRANS ("Filter"), juce::dontSendNotification);
    filterLabel.setTooltip (TRANS ("Filter out midi events going to this plugin"));
    filterLabel.setFont (OrvelleLookAndFeel::makeFont (15.0f));
    filterLabel.setColour (juce::Label::textColourId, juce::Colours::white);

    editFilterButton.setName ("editFilterButton");
    editFilterButton.setTooltip (TRANS ("Edit the list of midi filters"));

    filterContent.setText (TRANS ("Filter is empty"), juce::dontSendNotification);
    filterContent.setTooltip (TRANS ("Click Edit to change the filter"));
    filterContent.setFont (OrvelleLookAndFeel::makeFont (15.0f));
    filterContent.setColour (juce::Label::textColourId, juce::Colours::white);

    filterButton.addListener (this);
    editFilterButton.addListener (this);

    for (auto* c : std::initializer_list<juce::Component*> { &filterButton, &filterLabel, &editFilterButton, &filterContent })
        addAndMakeVisible (c);

    setSize (233, 80);
}

MidiFilterTab::~MidiFilterTab() = default;

void MidiFilterTab::setMidiProperties (MidiProperties* properties, std::function<bool()> isOwnerAlive)
{
    binding.bind (properties, std::move (isOwnerAlive));
    refresh();
}

void MidiFilterTab::setProcessor (QvProcessorBase* processor)
{
    binding.bind (processor);
    refresh();
}

void MidiFilterTab::setExpanded (bool expanded)
{
    // Nothing is hidden when collapsing. At a height of 30 the summary and the Edit button, which
    // start at y 32 and 33, simply fall outside the bounds.
    setSize (getWidth(), expanded ? 80 : 30);
}

juce::String MidiFilterTab::getSummary (int numEntries)
{
    if (numEntries <= 0)
        return TRANS ("Filter is empty");

    return TRANS ("Filter has ") + juce::String (numEntries) + " " + TRANS ("Items");
}

void MidiFilterTab::refresh()
{
    auto* properties = binding.get();

    if (properties == nullptr)
    {
        // The summary keeps its old text here, but it lies in the part that collapsing cuts off.
        setExpanded (false);
        filterButton.setToggleState (false, juce::dontSendNotification);
        return;
    }

    const auto& filter = properties->getFilterList();
    setExpanded (filter.isEnabled());
    filterButton.setToggleState (filter.isEnabled(), juce::dontSendNotification);
    filterContent.setText (getSummary (filter.getNumEntries()), juce::dontSendNotification);
}

void MidiFilterTab::buttonClicked (juce::Button* button)
{
    auto* properties = binding.get();

    if (properties == nullptr)
        return;

    if (button == &filterButton)
    {
        auto& filter = properties->getFilterList();
        // filterButton isn't updated at this point and keeps its old look until refresh.
        filter.setEnabled (! filter.isEnabled(), true);
    }
    else if (button == &editFilterButton)
    {
        runEditor();
    }
}

void MidiFilterTab::runEditor()
{
    auto* properties = binding.get();

    if (properties == nullptr)
        return;

    // The editor keeps to the list it was opened on, even if the tab is bound to
    // another processor or deleted while the dialog shows.
    auto editor = std::make_unique<MidiFilterEditor>();
    // The lambda owns a copy of the binding and asks it on every call. Once that copy yields no
    // properties, the editor finds no list and its edits have no effect.
    editor->setFilterSource ([opened = binding]() -> MidiFilterList*
    {
        auto* p = opened.get();
        return p != nullptr ? &p->getFilterList() : nullptr;
    });

    // The dialog shows without waiting: the tab may be gone when it closes.
    auto closed = [self = juce::Component::SafePointer<MidiFilterTab> (this)] (int, juce::Component&)
    {
        if (self != nullptr)
            self->refresh();
    };

    const auto title = TRANS ("Midi Filter Editor");

    if (dataModule != nullptr)
    {
        // Both the editor and the callback are moved away here, so this branch has to return
        // before the code below uses them.
        dataModule->getUserPrompts().runDialogAsync (std::move (editor), title, std::move (closed));
        return;
    }

    juce::DialogWindow::LaunchOptions options;
    // Ownership passes to the launch options; the unique_ptr is empty from here on.
    options.content.setOwned (editor.release());
    options.dialogTitle = title;
    options.dialogBackgroundColour = juce::Colour (DialogUserPrompts::dialogBackground);
    options.componentToCentreAround = this;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = true;
    DialogUserPrompts::launchDialog (options, std::move (closed));
}

void MidiFilterTab::resized()
{
    const int w = getWidth();

    filterButton.setBounds (4, 1, 25, 25);
    filterLabel.setBounds (28, 1, 150, 25);
    // Tied to the right edge with a margin of 4: at a width of 233 it runs from 169 to 229.
    editFilterButton.setBounds (w - 64, 33, 60, 22);
    filterContent.setBounds (0, 32, 150, 24);
}

void MidiFilterTab::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff6e7078));
    // The rule covers y 28 and 29, the last two rows of the collapsed tab, so it closes the header
    // in both states.
    g.fillRect (4, 28, getWidth() - 4, 2);
}
