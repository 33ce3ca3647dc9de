// The waveform's reader: its reads are made on a thread of its own and waited for a
// bounded time, so that the framework's thumbnail, cleared on the message thread while
// its cache's thread is in a read that does not return, costs the message thread no
// more than that bound; and a short file's waveform is painted without reading it.

#include "cueui/AudioCuePageRig.h"

#include "cueui/AudioCueThumbnail.h"
#include "cueui/AudioCueWaveformReader.h"

#include <atomic>
#include <thread>

using namespace AudioCuePageRig;

namespace
{
    /** A mono reader of a second of full-scale samples whose reads, once held, do not
        return until released; it counts the reads made and which thread made them. */
    struct HeldReader  : juce::AudioFormatReader
    {
        HeldReader() : juce::AudioFormatReader (nullptr, "held")
        {
            sampleRate = 48000.0;
            bitsPerSample = 32;
            lengthInSamples = 48000;
            numChannels = 1;
            usesFloatingPointData = true;
        }

        bool readSamples (int* const* dest, int numDest, int offset, juce::int64, int numSamples) override
        {
            ++reads;
            onMessageThread = onMessageThread || juce::MessageManager::existsAndIsCurrentThread();

            if (held.load())
            {
                inHeldRead.signal();
                release.wait (20000);
            }

            for (int c = 0; c < numDest; ++c)
                if (dest[c] != nullptr)
                    for (int i = 0; i < numSamples; ++i)
                        reinterpret_cast<float*> (dest[c])[offset + i] = 1.0f;

            ++returned;   // the last touch of this reader: it may go once this is counted
            return true;
        }

        std::atomic<bool> held { false }, onMessageThread { false };
        std::atomic<int> reads { 0 }, returned { 0 };
        juce::WaitableEvent inHeldRead, release { true };
    };

    using AudioCueWaveformReaderTest = ModelTestRig::SettingsFolderTest;
}

TEST_F (AudioCueWaveformReaderTest, AReadThatDoesNotReturnIsGivenUpAndTheThumbnailIsClearedWithoutWaitingForIt)
{
    juce::AudioFormatManager formats;
    juce::AudioThumbnailCache cache (1);
    juce::AudioThumbnail thumbnail (AudioCueThumbnail::samplesPerThumbSample, formats, cache);

    auto* source = new HeldReader();
    std::unique_ptr<HeldReader> keptSource (source);   // the reader's thread frees what it owns: this one outlives it
    source->held = true;

    struct Borrowed  : juce::AudioFormatReader
    {
        explicit Borrowed (HeldReader& r) : juce::AudioFormatReader (nullptr, "held"), held (r)
        {
            sampleRate = r.sampleRate;
            bitsPerSample = r.bitsPerSample;
            lengthInSamples = r.lengthInSamples;
            numChannels = r.numChannels;
            usesFloatingPointData = r.usesFloatingPointData;
        }

        bool readSamples (int* const* d, int n, int o, juce::int64 s, int num) override  { return held.readSamples (d, n, o, s, num); }
        HeldReader& held;
    };

    auto* reader = new AudioCueWaveformReader (std::make_unique<Borrowed> (*source));
    thumbnail.setReader (reader, 1);

    // The cache's thread is in the read that does not return.
    ASSERT_TRUE (source->inHeldRead.wait (10000));

    // Cleared on the message thread: it waits for the read's bound, not for the read.
    std::atomic<bool> cleared { false };
    std::thread guard ([&] { for (int i = 0; i < 200 && ! cleared.load(); ++i) juce::Thread::sleep (100); source->release.signal(); });
    thumbnail.clear();
    cleared = true;
    EXPECT_EQ (source->reads.load(), 1) << "the clear waited for the read to return";
    guard.join();
    EXPECT_FALSE (source->onMessageThread.load());

    // The thread returns from its read on its own, before the reader it reads goes.
    EXPECT_TRUE (TestWait::until ([&] { return source->returned.load() == 1; }, 5000, [] { juce::Thread::sleep (5); }));
}

TEST_F (AudioCueWaveformReaderTest, ReadsGiveTheSourcesSamplesAfterAStuckReadSilenceAtOnceAndOnceItReturnsSamplesAgain)
{
    auto held = std::make_unique<HeldReader>();
    auto& source = *held;
    AudioCueWaveformReader reader (std::move (held));
    EXPECT_EQ (reader.lengthInSamples, 48000);
    EXPECT_EQ (reader.numChannels, 1u);
    EXPECT_DOUBLE_EQ (reader.sampleRate, 48000.0);

    juce::AudioBuffer<float> buffer (1, 256);
    buffer.clear();
    EXPECT_TRUE (reader.read (&buffer, 0, 256, 0, true, false));
    EXPECT_EQ (buffer.getSample (0, 0), 1.0f);
    EXPECT_EQ (buffer.getSample (0, 255), 1.0f);
    EXPECT_FALSE (reader.hasStopped());

    // A read that does not come back: silence, and every later read silence at once
    // while it is out.
    // Asked on the message thread (as a paint asks), it is waited for only a little.
    ASSERT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
    source.held = true;
    source.release.reset();
    buffer.clear();
    const auto heldAt = juce::Time::getMillisecondCounter();
    EXPECT_FALSE (reader.read (&buffer, 0, 256, 0, true, false));
    EXPECT_LT (juce::Time::getMillisecondCounter() - heldAt, (juce::uint32) AudioCueWaveformReader::readLimitMs);
    EXPECT_TRUE (reader.hasStopped());
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
    const auto readsBefore = source.reads.load();
    const auto askedAt = juce::Time::getMillisecondCounter();
    EXPECT_FALSE (reader.read (&buffer, 0, 256, 256, true, false));
    EXPECT_LT (juce::Time::getMillisecondCounter() - askedAt, (juce::uint32) AudioCueWaveformReader::readLimitMs);
    EXPECT_EQ (source.reads.load(), readsBefore);

    // Come back (a slow share), it gave up only that read: the next ones read again.
    source.held = false;
    source.release.signal();
    ASSERT_TRUE (TestWait::sleepUntil ([&] { return ! reader.hasStopped(); }));
    buffer.clear();
    EXPECT_TRUE (reader.read (&buffer, 0, 256, 512, true, false));
    EXPECT_EQ (buffer.getSample (0, 0), 1.0f);
    EXPECT_EQ (buffer.getSample (0, 255), 1.0f);
    EXPECT_EQ (source.reads.load(), readsBefore + 1);
}

TEST_F (AudioCueWaveformReaderTest, AShortFilesWaveformIsPaintedWithoutReadingTheFileOnTheMessageThread)
{
    // Half a second at 600 pixels: finer than the thumbnail keeps.
    Rig r;
    r.audioCue->setAudioFile (r.dm(), r.writeFile ("short", 1, 0.5, sine (440.0, 0.5f)).getFullPathName());
    AudioCueThumbnail thumbnail (r.audioCue, r.dm());
    thumbnail.setSize (600, 200);
    thumbnail.updateSource();
    ASSERT_TRUE (pumpUntil ([&] { return thumbnail.getThumbnail().isFullyLoaded() && thumbnail.getLength() > 0.0; }, 20000));

    std::atomic<int> readsOnTheMessageThread { 0 };
    AudioCueWaveformReader::ReadHook hook = [&]
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
            ++readsOnTheMessageThread;
    };

    AudioCueWaveformReader::setReadHookForTests (&hook);
    const auto image = thumbnail.createComponentSnapshot (thumbnail.getLocalBounds());
    AudioCueWaveformReader::setReadHookForTests (nullptr);
    EXPECT_EQ (readsOnTheMessageThread.load(), 0);

    // The waveform is drawn across the whole area all the same.
    int columnsWithWaveform = 0;

    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = AudioCueThumbnail::headSize; y < image.getHeight(); ++y)
            if (image.getPixelAt (x, y).getBlue() > 150 && image.getPixelAt (x, y).getRed() < 100)
            {
                ++columnsWithWaveform;
                break;
            }

    EXPECT_GT (columnsWithWaveform, image.getWidth() * 9 / 10);
}
