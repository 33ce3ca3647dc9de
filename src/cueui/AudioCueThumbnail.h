#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include "cues/Cue.h"

#include <memory>

class AudioCue;
class AudioCueFileReader;
class AudioCueOpeningThread;
class DataModule;

/** The waveform of an audio cue's sound file on its "Source" page: a time grid of whole
    seconds, the parts before the in point and after the end shaded, and three markers
    to drag: the in point, the end (out point) and the play position. A 50 ms timer
    keeps the markers on the stored values while the sound plays.

    The framework's thumbnail draws the waveform from the data module's thumbnail cache;
    the file is opened through the audio cues' checks (AudioCueFileReader) on the
    engine's opening thread and read by the cache's own thread, so neither a damaged nor
    a long file holds up the message thread; every read waits a bounded time
    (AudioCueWaveformReader), so neither does a share that stops answering, when the
    page paints or closes. Everything here runs on the message thread.
*/
class AudioCueThumbnail  : public juce::Component,
                           public juce::ChangeListener,
                           public juce::Timer
{
public:
    /** One draggable marker: a head image in the strip above the waveform and a line
        down through it. */
    class MarkerHead  : public juce::Component
    {
    public:
        MarkerHead (AudioCueThumbnail& owner, std::unique_ptr<juce::Drawable> headImage);
        ~MarkerHead() override;

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

    private:
        std::unique_ptr<juce::Drawable> image;
        juce::ComponentDragger dragger;
        AudioCueThumbnail& owner;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarkerHead)
    };

    /** Height of the strip above the waveform, and width of every marker. */
    static constexpr int headSize = 20;
    /** Source samples per thumbnail sample. */
    static constexpr int samplesPerThumbSample = 512;

    AudioCueThumbnail (Cue* cueToShow, DataModule* dataModule);
    ~AudioCueThumbnail() override;

    /** The page calls this on every refresh: the waveform follows the cue's file and the
        marker timer runs. A file the thumbnail already shows is not read again, so that
        refreshes while a long file is still being read do not start it over. */
    void updateSource();

    /** A marker was dragged: the in point, out point or play position follows it. */
    void markerMoved (MarkerHead& marker);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    double getLength() const noexcept                       { return length; }
    juce::Rectangle<int> getArea() const noexcept           { return area; }
    const juce::AudioThumbnail& getThumbnail() const noexcept { return *thumbnail; }
    MarkerHead& getStartMarker() const noexcept             { return *startMarker; }
    MarkerHead& getEndMarker() const noexcept               { return *endMarker; }
    MarkerHead& getPositionMarker() const noexcept          { return *positionMarker; }

    /** The x of a time in the waveform area, and the time of an x. */
    int timeToPixel (double seconds) const noexcept;
    double pixelToTime (double x) const noexcept;

private:
    struct ReaderJob;

    AudioCue* getAudioCue() const;
    void placeMarkers();
    /** Has the file opened off the message thread; readerOpened shows it. */
    void requestReader (const juce::String& path);
    void readerOpened (std::unique_ptr<AudioCueFileReader> reader, juce::int64 hash, juce::uint64 number);

    juce::WeakReference<Cue> cue;
    DataModule* dataModule;
    juce::AudioFormatManager formatManager;
    std::unique_ptr<juce::AudioThumbnailCache> ownCache;   // only without a data module
    std::unique_ptr<AudioCueOpeningThread> ownOpener;     // only without an audio-cue engine
    std::unique_ptr<juce::AudioThumbnail> thumbnail;
    std::unique_ptr<MarkerHead> startMarker, endMarker, positionMarker;
    juce::Rectangle<int> area;
    double length = 0.0;
    juce::int64 sourceLength = 0;   // frames of the file shown
    juce::String shownPath;
    juce::uint64 readerRequests = 0;   // the newest; a reader of an earlier one is dropped
    bool readerPending = false;

    // A read that gave silence (its file was late) leaves a waveform that is not the
    // file's: it is read again when shown again, and the cache keeps none of it.
    bool waveformLost() const noexcept      { return readGaveSilence != nullptr && readGaveSilence->load(); }
    juce::AudioThumbnailCache* thumbCache = nullptr;
    std::shared_ptr<std::atomic<bool>> readGaveSilence;
    juce::int64 shownHash = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioCueThumbnail)
};
