#include "ui/AudioChannelSelectionList.h"

#include "engine/AudioCore.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/ThemeColours.h"
#include "ui/paintTableRowBackground.h"
#include "ui/tableEditLabel.h"

AudioChannelSelectionList::ChannelListModel::ChannelListModel (AudioCore& c, Direction d, juce::TableListBox& l)
    : core (c), direction (d), list (l)
{
}

bool AudioChannelSelectionList::ChannelListModel::isChannelActive (int channel) const
{
    return direction == Direction::inputs ? core.isInputChannelActive (channel)
                                          : core.isOutputChannelActive (channel);
}

void AudioChannelSelectionList::ChannelListModel::setChannelActive (int channel, bool shouldBeActive)
{
    if (direction == Direction::inputs)
        core.setInputChannelActive (channel, shouldBeActive);
    else
        core.setOutputChannelActive (channel, shouldBeActive);
}

juce::String AudioChannelSelectionList::ChannelListModel::getChannelName (int channel) const
{
    return direction == Direction::inputs ? core.getInputChannelName (channel, false)
                                          : core.getOutputChannelName (channel, false);
}

juce::String AudioChannelSelectionList::ChannelListModel::getDeviceChannelName (int channel) const
{
    if (auto* device = core.getCurrentAudioDevice())
        return (direction == Direction::inputs ? device->getInputChannelNames()
                                               : device->getOutputChannelNames())[channel];

    return {};
}

int AudioChannelSelectionList::ChannelListModel::getNumRows()
{
    return direction == Direction::inputs ? core.getNumDeviceInputChannels()
                                          : core.getNumDeviceOutputChannels();
}

void AudioChannelSelectionList::ChannelListModel::paintRowBackground (juce::Graphics& g, int rowNumber, int width,
                                                                      int height, bool rowIsSelected)
{
    paintTableRowBackground (g, rowNumber, width, height, rowIsSelected);
}

void AudioChannelSelectionList::ChannelListModel::paintCell (juce::Graphics& g, int rowNumber, int columnId,
                                                             int width, int height, bool rowIsSelected)
{
    g.setFont (OrvelleLookAndFeel::makeFont (13.0f));
    g.setColour (rowIsSelected ? juce::Colours::black : ThemeColours::text);

    if (columnId == useColumn)
    {
        if (isChannelActive (rowNumber))
            g.drawImageAt (getTickImage(), 6, 5);
    }
    else if (columnId == deviceLabelColumn)
    {
        g.drawText (getDeviceChannelName (rowNumber), 0, 0, width, height, juce::Justification::centredLeft, true);
    }
}

juce::Component* AudioChannelSelectionList::ChannelListModel::refreshComponentForCell (int rowNumber, int columnId, bool isRowSelected,
                                                                                       juce::Component* existing)
{
    if (columnId != userLabelColumn)
    {
        delete existing;
        return nullptr;
    }

    auto* label = dynamic_cast<tableEditLabel*> (existing);

    if (label == nullptr)
    {
        delete existing;
        label = new tableEditLabel();
        label->addListener (this);
    }

    label->setRowAndColumn (rowNumber, userLabelColumn);
    label->setColour (juce::Label::textColourId, isRowSelected ? juce::Colours::black : ThemeColours::text);
    label->setText (getChannelName (rowNumber), juce::dontSendNotification);
    return label;
}

void AudioChannelSelectionList::ChannelListModel::cellClicked (int rowNumber, int columnId, const juce::MouseEvent&)
{
    if (columnId != useColumn)
        return;

    const auto newState = ! isChannelActive (rowNumber);

    if (list.isRowSelected (rowNumber))
        setSelectedRowsActive (newState);
    else
        setChannelActive (rowNumber, newState);

    list.repaint();
}

void AudioChannelSelectionList::ChannelListModel::labelTextChanged (juce::Label* label)
{
    auto* editLabel = dynamic_cast<tableEditLabel*> (label);

    if (editLabel == nullptr || editLabel->getRow() < 0)
        return;

    // The core grows its label list up to the row, so a label never lands on another channel.
    if (direction == Direction::inputs)
        core.setInputChannelLabel (editLabel->getRow(), editLabel->getText());
    else
        core.setOutputChannelLabel (editLabel->getRow(), editLabel->getText());
}

void AudioChannelSelectionList::ChannelListModel::setSelectedRowsActive (bool shouldBeActive)
{
    const auto selected = list.getSelectedRows();

    for (int i = 0; i < selected.size(); ++i)
        setChannelActive (selected[i], shouldBeActive);

    list.repaint();
}

//==============================================================================
AudioChannelSelectionList::AudioChannelSelectionList (AudioCore& c, Direction d)
    : core (c), direction (d)
{
    channelModel = std::make_unique<ChannelListModel> (core, direction, *this);
    setModel (channelModel.get());
    setMultipleSelectionEnabled (true);

    const auto flags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable
                     | juce::TableHeaderComponent::draggable | juce::TableHeaderComponent::appearsOnColumnMenu;
    auto& header = getHeader();
    header.addColumn (TRANS ("Use"), useColumn, 32, 32, -1, flags);
    header.addColumn (TRANS ("User Label"), userLabelColumn, 220, 50, -1, flags);
    header.addColumn (TRANS ("Device Label"), deviceLabelColumn, 220, 50, -1, flags);
    header.setPopupMenuActive (false);

    core.addChangeListener (this);
    updateContent();
}

AudioChannelSelectionList::~AudioChannelSelectionList()
{
    core.removeChangeListener (this);
    setModel (nullptr);
}

void AudioChannelSelectionList::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateContent();
}

void AudioChannelSelectionList::enableAllChannels()
{
    for (int row = 0; row < channelModel->getNumRows(); ++row)
        channelModel->setChannelActive (row, true);

    repaint();
}

void AudioChannelSelectionList::setSelectedChannelsActive (bool shouldBeActive)
{
    channelModel->setSelectedRowsActive (shouldBeActive);
}

const juce::Image& AudioChannelSelectionList::getTickImage()
{
    static const juce::Image tick = []
    {
        juce::Image image (juce::Image::ARGB, 13, 13, true);
        juce::Graphics g (image);
        juce::Path path;
        path.startNewSubPath (2.0f, 7.0f);
        path.lineTo (5.5f, 10.5f);
        path.lineTo (11.0f, 2.5f);
        g.setColour (juce::Colour (0xff00e461));
        g.strokePath (path, juce::PathStrokeType (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        return image;
    }();

    return tick;
}
