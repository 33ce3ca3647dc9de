/*
 * Draws an audio cue's waveform with draggable markers for the in point, the end and the play
 * position, and writes drags and clicks back to the cue. updateSource notices a new path and
 * requestReader queues a job; the job opens the file on another thread and posts the reader back
 * to readerOpened, which hands it to the thumbnail. The thumbnail then loads and its change
 * messages cause repaints, while a timer keeps the markers in place. Drawing and mouse handling
 * share length: it is 0 until a reader has arrived, and both time conversions depend on it.
 */
#include "cueui/AudioCueThumbnail.h"

#include "app/DataModule.h"
#include "cues/AudioCue.h"
#include "cues/AudioCueEngine.h"
#include "cues/AudioCueFileReader.h"
#include "cues/AudioCueOpeningThread.h"
#include "cues/AudioCuePlayer.h"
#include "cueui/AudioCueWaveformReader.h"

namespace
{
    const juce::Colour editorBackground (0xff3b3b3b);
    const juce::Colour waveformColour (0xff379bc0);
    const juce::Colour frameColour (0xff808080);
    const juce::Colour shadeColour (0xb3000000);
    const juce::Colour lineShadow (0xff696969);

    const juce::Colour inPointColour (143, 233, 84);
    const juce::Colour endColour (255, 10, 123);
    const juce::Colour positionColour (37, 167, 252);

    /** A small head pointing down at the waveform, black-edged, in a 20 x 20 box. */
    std::unique_ptr<juce::Drawable> createHeadImage (juce::Colour fill)
    {
        // The tip at x = 10 is the middle of the box, so it stands on the line that
        // MarkerHead::paint draws below it.
        juce::Path head;
        head.startNewSubPath (3.0f, 1.5f);
        head.lineTo (17.0f, 1.5f);
        head.lineTo (17.0f, 11.0f);
        head.lineTo (10.0f, 18.5f);
        head.lineTo (3.0f, 11.0f);
        head.closeSubPath();

        auto image = std::make_unique<juce::DrawablePath>();
        image->setPath (head);
        image->setFill (fill);
        image->setStrokeFill (juce::Colours::black);
        image->setStrokeThickness (1.0f);
        return image;
    }
}

//==============================================================================
AudioCueThumbnail::MarkerHead::MarkerHead (AudioCueThumbnail& o, std::unique_ptr<juce::Drawable> headImage)
    : image (std::move (headImage)), owner (o)
{
}

AudioCueThumbnail::MarkerHead::~MarkerHead()
{
    image.reset();
}

void AudioCueThumbnail::MarkerHead::mouseDown (const juce::MouseEvent& e)
{
    dragger.startDraggingComponent (this, e);
}

void AudioCueThumbnail::MarkerHead::mouseDrag (const juce::MouseEvent& e)
{
    // With no constrainer the head follows the mouse in any direction; only its x is used, and the
    // next placeMarkers call puts it back on the top edge.
    dragger.dragComponent (this, e, nullptr);
    owner.markerMoved (*this);
}

void AudioCueThumbnail::MarkerHead::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    // A marker is just a head until placeMarkers makes it taller. Black, white and grey columns
    // side by side keep the line visible on light and dark ground.
    if (h > headSize)
    {
        g.setColour (juce::Colours::black);
        g.fillRect (w / 2 - 1, headSize, 1, h - headSize);
        g.setColour (juce::Colours::white);
        g.fillRect (w / 2, headSize, 1, h - headSize);
        g.setColour (lineShadow);
        g.fillRect (w / 2 + 1, headSize, 1, h - headSize);
    }

    if (image != nullptr)
        image->drawWithin (g, { 0.0f, 0.0f, (float) headSize, (float) headSize }, juce::RectanglePlacement::centred, 1.0f);
}

//==============================================================================
AudioCueThumbnail::AudioCueThumbnail (Cue* cueToShow, DataModule* dm)
    : cue (cueToShow), dataModule (dm)
{
    startMarker = std::make_unique<MarkerHead> (*this, createHeadImage (inPointColour));
    endMarker = std::make_unique<MarkerHead> (*this, createHeadImage (endColour));
    positionMarker = std::make_unique<MarkerHead> (*this, createHeadImage (positionColour));

    for (auto* marker : { startMarker.get(), endMarker.get(), positionMarker.get() })
    {
        marker->setSize (headSize, headSize);
        addAndMakeVisible (marker);
    }

    formatManager.registerBasicFormats();

    auto* cache = dataModule != nullptr ? dataModule->getThumbnailCache() : nullptr;

    if (cache == nullptr)
    {
        // Room for one entry is enough, as this cache serves this waveform alone.
        ownCache = std::make_unique<juce::AudioThumbnailCache> (1);
        cache = ownCache.get();
    }

    thumbCache = cache;
    thumbnail = std::make_unique<juce::AudioThumbnail> (samplesPerThumbSample, formatManager, *cache);
    thumbnail->addChangeListener (this);

    setOpaque (true);
}

AudioCueThumbnail::~AudioCueThumbnail()
{
    // Stopped before the markers go, since its callback moves them.
    stopTimer();
    positionMarker.reset();
    endMarker.reset();
    startMarker.reset();
    thumbnail->removeChangeListener (this);
    thumbnail.reset();   // from here on the cache stores nothing of it

    // An entry built from silence must not stay in a shared cache, where the next waveform of this
    // file would load it.
    if (waveformLost())
        thumbCache->removeThumb (shownHash);

    cue = nullptr;
}

AudioCue* AudioCueThumbnail::getAudioCue() const
{
    return dynamic_cast<AudioCue*> (cue.get());
}

//==============================================================================
void AudioCueThumbnail::updateSource()
{
    if (cue.get() == nullptr)
        return;

    auto* audioCue = getAudioCue();

    if (audioCue == nullptr)
    {
        stopTimer();
        return;
    }

    const auto& path = audioCue->getAudioFileName();

    // The cache knows a file by its path, so a file shown already would only be read
    // again from the start; one that could not be read is tried again.
    if (path != shownPath || (thumbnail->getTotalLength() <= 0.0 && ! readerPending)
         || (waveformLost() && thumbnail->isFullyLoaded()))
    {
        // The old drawing goes at once. For an absolute path requestReader marks the request as
        // pending, so later updates do not ask again just because the length is still 0.
        shownPath = path;
        sourceLength = 0;
        thumbnail->clear();
        requestReader (path);
    }

    startTimer (50);
    length = thumbnail->getTotalLength();
    placeMarkers();
    repaint();   // the shaded parts follow the points
}

//==============================================================================
/** Opens the shown file on the opening thread and hands the reader back to the
    waveform on the message thread, if the waveform is still there. */
struct AudioCueThumbnail::ReaderJob  : AudioCueOpeningThread::Job
{
    juce::Component::SafePointer<AudioCueThumbnail> waveform;
    juce::File file;
    juce::uint64 number = 0;

    void perform (juce::AudioFormatManager& formats) override
    {
        juce::String whyNot;   // the cue's player tells the user; the waveform stays empty
        // callAsync stores a copyable function, and a unique_ptr cannot be copied, so a shared_ptr
        // carries it.
        auto reader = std::make_shared<std::unique_ptr<AudioCueFileReader>> (AudioCueFileReader::open (file, formats, whyNot,
                                                                                                       [this] { return isGivenUp(); }));
        // With false the file's time is left out and the hash depends on the path alone.
        const auto hash = juce::FileInputSource (file, false).hashCode();

        juce::MessageManager::callAsync ([target = waveform, reader, hash, n = number]
        {
            if (auto* w = target.getComponent())
                w->readerOpened (std::move (*reader), hash, n);
        });
    }
};

void AudioCueThumbnail::requestReader (const juce::String& path)
{
    // Raised before the path is tested, so that clearing the path also makes a reader on its way
    // out of date.
    ++readerRequests;
    readerPending = false;

    if (! juce::File::isAbsolutePath (path))
        return;

    // The engine's thread is shared when there is one. Otherwise a thread of its own is started at
    // the first request and kept for later ones.
    auto* opener = dataModule != nullptr && dataModule->getAudioCueEngine() != nullptr
                       ? &dataModule->getAudioCueEngine()->getOpeningThread()
                       : ownOpener.get();

    if (opener == nullptr)
    {
        ownOpener = std::make_unique<AudioCueOpeningThread>();
        ownOpener->start();
        opener = ownOpener.get();
    }

    auto job = std::make_shared<ReaderJob>();
    job->owner = this;
    job->path = path;
    job->waveform = this;
    job->file = juce::File (path);
    job->number = readerRequests;
    readerPending = true;
    opener->add (std::move (job));
}

void AudioCueThumbnail::readerOpened (std::unique_ptr<AudioCueFileReader> reader, juce::int64 hash, juce::uint64 number)
{
    // If A was request 1 and B is request 2, A's reader arriving late is dropped here, and
    // readerPending stays set for B.
    if (number != readerRequests)
        return;

    readerPending = false;

    if (reader != nullptr)
    {
        // What a read that gave silence left in the cache is no waveform of the file.
        if (waveformLost())
            thumbCache->removeThumb (hash);

        sourceLength = reader->lengthInSamples;
        shownHash = hash;
        // A fresh flag for each reader: an earlier reader that still holds the old one cannot mark
        // this file's waveform.
        readGaveSilence = std::make_shared<std::atomic<bool>> (false);
        thumbnail->setReader (new AudioCueWaveformReader (std::move (reader), readGaveSilence), hash);
    }

    length = thumbnail->getTotalLength();
    placeMarkers();
    repaint();
}

//==============================================================================
int AudioCueThumbnail::timeToPixel (double seconds) const noexcept
{
    if (length <= 0.0)
        return area.getX();

    // In an area 600 wide, 12 s of a 30 s file lies at 600 / 30 * 12 = 240.
    return area.getX() + juce::roundToInt ((double) area.getWidth() / length * seconds);
}

double AudioCueThumbnail::pixelToTime (double x) const noexcept
{
    // resized sets the area's x to 0, so this is the reverse of timeToPixel: 240 / 600 * 30 = 12
    // s. The result is not limited; x = -6 gives -0.3 s.
    const auto span = (double) (area.getWidth() + area.getX());
    return span > 0.0 ? x / span * length : 0.0;
}

void AudioCueThumbnail::placeMarkers()
{
    auto* audioCue = getAudioCue();

    if (audioCue == nullptr)
        return;

    const auto half = positionMarker->getWidth() / 2;
    const auto height = headSize + area.getHeight();

    // Moved left by half a head so that the marker's middle, not its edge, stands at the time.
    positionMarker->setBounds (timeToPixel (audioCue->getPlayPosition()) - half, 0, headSize, height);
    startMarker->setBounds (timeToPixel (audioCue->getInPoint()) - half, 0, headSize, height);
    endMarker->setBounds (timeToPixel (audioCue->getEndTimeSeconds()) - half, 0, headSize, height);
}

void AudioCueThumbnail::markerMoved (MarkerHead& marker)
{
    auto* audioCue = getAudioCue();

    if (audioCue == nullptr)
        return;

    const auto t = pixelToTime ((double) (positionMarker->getWidth() / 2 + marker.getX()));

    if (&marker == positionMarker.get())
        audioCue->setPlayPosition (t);
    else if (&marker == startMarker.get())
        audioCue->setInPoint (t);
    else if (&marker == endMarker.get())
        audioCue->setOutPoint (t);   // at or below 0 it means the end of the file

    audioCue->edited();
    repaint();
}

//==============================================================================
void AudioCueThumbnail::mouseDown (const juce::MouseEvent& e)
{
    auto* audioCue = getAudioCue();

    // Clicks on a marker go to that child component and do not come here.
    if (audioCue == nullptr || audioCue->getPlayer() == nullptr)
        return;

    audioCue->setPlayPosition (pixelToTime ((double) e.getPosition().x));
}

void AudioCueThumbnail::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();

    g.fillAll (editorBackground.darker (0.5f));
    g.setColour (editorBackground.brighter (0.4f));
    g.fillRect (0, 0, width, headSize);
    g.setColour (frameColour);
    g.drawRect (0, 0, width, height, 1);

    if (length > 0.0 && height > 0)
    {
        g.setColour (editorBackground);

        // One line for each second: 30 s over 600 pixels puts them 20 apart.
        for (int s = 0; s < length; ++s)
            g.fillRect (juce::roundToInt (s * (double) area.getWidth() / length), 0, 1, height);
    }

    auto* audioCue = getAudioCue();

    if (audioCue == nullptr)
        return;

    const auto numChannels = thumbnail->getNumChannels();
    const auto h = area.getHeight();

    // Drawn no finer than the thumbnail keeps, and stretched to the area: finer, the
    // framework would read the file itself here, on the message thread.
    const auto drawWidth = juce::jmin (area.getWidth(), (int) (sourceLength / (samplesPerThumbSample + 1)));

    if (numChannels > 0 && length > 0.0 && drawWidth > 0)
    {
        // The saved state keeps the transform from reaching the shading below. With drawWidth 300
        // in an area of 600, x is scaled by 2.
        const juce::Graphics::ScopedSaveState state (g);
        g.addTransform (juce::AffineTransform::scale ((float) area.getWidth() / (float) drawWidth, 1.0f)
                            .translated ((float) area.getX(), 0.0f));
        g.setColour (waveformColour);

        for (int i = 0; i < numChannels; ++i)
        {
            // Each edge is computed from the whole height, so channels meet without a gap: two
            // channels in 101 pixels take 0 to 50 and 50 to 101 below the area's top.
            const auto top = area.getY() + i * h / numChannels;
            const auto bottom = area.getY() + (i + 1) * h / numChannels;
            thumbnail->drawChannel (g, { 0, top, drawWidth, bottom - top }, 0.0, length, i, 1.0f);
        }
    }

    const auto w = area.getWidth();
    // While the length is unknown both are 0, and the whole component is shaded.
    const auto inX = juce::jlimit (0, w, timeToPixel (audioCue->getInPoint()));
    const auto outX = juce::jlimit (0, w, timeToPixel (audioCue->getEndTimeSeconds()));

    g.setColour (shadeColour);
    g.fillRect (0, 0, inX, height);
    g.fillRect (outX, 0, width - outX, height);
}

void AudioCueThumbnail::resized()
{
    // The waveform lies below the strip for the heads; a component lower than that strip gets an
    // empty area, not a negative height.
    area = { 0, headSize, getWidth(), juce::jmax (0, getHeight() - headSize) };
    placeMarkers();
}

void AudioCueThumbnail::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Comes while the thumbnail loads, so the waveform fills in step by step.
    repaint();
}

void AudioCueThumbnail::timerCallback()
{
    placeMarkers();
}
