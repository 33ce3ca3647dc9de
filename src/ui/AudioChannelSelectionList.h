#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class AudioCore;

/** One direction of the open device's channels as a table: a tick in "Use" for an
    active channel, the user's label (edited with a double-click) and the device's own
    name. The table holds no copy of either: it shows the audio core's state at every
    paint and re-reads its row count on the core's change messages.
    Message thread only.
*/
class AudioChannelSelectionList  : public juce::TableListBox,
                                   public juce::ChangeListener
{
public:
    enum class Direction { inputs = 0, outputs = 1 };

    enum ColumnIds
    {
        useColumn = 1,
        userLabelColumn = 2,
        deviceLabelColumn = 3
    };

    /** Rows are device channels; every edit goes through the audio core. */
    class ChannelListModel  : public juce::TableListBoxModel,
                              public juce::Label::Listener
    {
    public:
        ChannelListModel (AudioCore& core, Direction direction, juce::TableListBox& list);

        int getNumRows() override;
        void paintRowBackground (juce::Graphics&, int rowNumber, int width, int height, bool rowIsSelected) override;
        void paintCell (juce::Graphics&, int rowNumber, int columnId, int width, int height, bool rowIsSelected) override;
        juce::Component* refreshComponentForCell (int rowNumber, int columnId, bool isRowSelected,
                                                  juce::Component* existingComponentToUpdate) override;

        /** "Use": a row among the selected ones takes all of them along with it. */
        void cellClicked (int rowNumber, int columnId, const juce::MouseEvent&) override;
        void labelTextChanged (juce::Label*) override;

        /** Switches every selected channel on or off, lowest first; the core keeps the
            last active channel of a direction on. */
        void setSelectedRowsActive (bool shouldBeActive);

        bool isChannelActive (int channel) const;
        void setChannelActive (int channel, bool shouldBeActive);
        juce::String getChannelName (int channel) const;
        juce::String getDeviceChannelName (int channel) const;

    private:
        AudioCore& core;
        const Direction direction;
        juce::TableListBox& list;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelListModel)
    };

    AudioChannelSelectionList (AudioCore& core, Direction direction);
    ~AudioChannelSelectionList() override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** Switches every channel on, one device change per channel, in channel order. */
    void enableAllChannels();
    void setSelectedChannelsActive (bool shouldBeActive);

    ChannelListModel& getChannelModel() noexcept    { return *channelModel; }

    /** The 13 x 13 green tick of an active channel. */
    static const juce::Image& getTickImage();

private:
    AudioCore& core;
    const Direction direction;
    std::unique_ptr<ChannelListModel> channelModel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioChannelSelectionList)
};
