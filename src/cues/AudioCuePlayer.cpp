#include "cues/AudioCuePlayer.h"

#include "cues/AudioCue.h"
#include "cues/AudioCueFileReader.h"
#include "engine/DebugLog.h"

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <limits>
#include <unistd.h>
#include <utility>

namespace
{
    // What a file opened for a start that waits is filled with before it is handed over.
    constexpr int startFillFrames = 2 * AudioCueStream::chunkFrames;
    // How long a late file's hand-over to the device is reckoned to take, so that it
    // is made from about where the sounds started with it will be.
    constexpr double handOverSeconds = 0.05;

    /** Reads only the length of a cue's file, for a cue that lost its player before the
        player had opened the file, and hands it to the cue if it is still there. */
    struct LengthJob  : AudioCueOpeningThread::Job
    {
        juce::WeakReference<Cue> cue;

        void perform (juce::AudioFormatManager& formats) override
        {
            juce::String whyNot;   // said by the player that plays it, when one does

            if (auto reader = AudioCueFileReader::open (juce::File (path), formats, whyNot, [this] { return isGivenUp(); }))
            {
                const auto seconds = reader->sampleRate > 0.0 ? (double) reader->lengthInSamples / reader->sampleRate : 0.0;

                juce::MessageManager::callAsync ([target = cue, p = path, seconds]
                {
                    if (auto* audioCue = dynamic_cast<AudioCue*> (target.get()))
                        audioCue->fileLengthRead (p, seconds);
                });
            }
        }

        juce::String describe() const override   { return "the length of \"" + path + "\""; }
    };
}

//==============================================================================
/** One request to the opening thread: what to open and from where, made on the message
    thread; the stream or the reason it failed, made on the opening thread; handed back
    to the message thread, which alone looks at it then.
*/
struct AudioCuePlayer::Opening  : AudioCueOpeningThread::Job,
                                  std::enable_shared_from_this<Opening>
{
    enum class Purpose { standby, live };

    juce::WeakReference<AudioCuePlayer> player;
    std::weak_ptr<Wait> wait;   // message thread: the player's cue gave the wait up, and it is this
    Purpose purpose = Purpose::standby;
    juce::uint64 number = 0;
    juce::File file;
    Fit fit;
    double startSeconds = -1.0, inPoint = 0.0, outPoint = 0.0, deviceRate = 44100.0;
    bool looping = false;
    std::shared_ptr<const AudioCueLevelMatrix::Gains> gains;
    std::shared_ptr<const AudioCueStartClock> clock;

    // Message thread: the standby cues the player when it arrives.
    bool armsCue = false;
    // A start waiting for this standby; set by the message thread while the job waits.
    std::atomic<juce::uint64> startTicket { 0 };

    std::unique_ptr<Stream> stream;
    juce::String error;
    double fileRate = 0.0;
    juce::int64 fileLength = 0, fileDeclaredLength = 0;
    int fileChannels = 0;
    juce::int64 joinOffset = 0;

    /** Opening thread. */
    void perform (juce::AudioFormatManager& formats) override
    {
        open (formats);

        // The player looks at the result on the message thread, if it is still there;
        // the request, its stream and its reader are freed there too.
        juce::MessageManager::callAsync ([done = shared_from_this()]
        {
            if (! done->wasGivenUp)
                done->finished (done);
        });
    }

    /** Message thread: to the wait it now is, or else to the player. */
    void finished (const std::shared_ptr<Opening>& done)
    {
        if (auto w = wait.lock())
        {
            w->result = done;

            if (w->onFileCame != nullptr)
                w->onFileCame (*w);
        }
        else if (auto* p = player.get())
        {
            p->openingFinished (*done);
        }
    }

    /** Message thread: the file took too long. The player hears of it as of any file
        that cannot be opened, through a result of its own: perform may still be
        writing this one. */
    void givenUp() override
    {
        wasGivenUp = true;

        auto refusal = std::make_shared<Opening>();
        refusal->number = number;
        refusal->startSeconds = startSeconds;
        refusal->purpose = purpose;
        const auto limit = getTimeLimitMs();
        const auto seconds = (limit % 1000 == 0 ? juce::String (limit / 1000) : juce::String (limit / 1000.0, 1)) + " seconds";

        // A share that does not answer is named, so that the operator knows which cues go with it.
        if (getGiveUpReason() == AudioCueOpeningThread::GiveUp::ranTooLong)
            refusal->error = "the file \"" + file.getFullPathName() + "\" was still opening after " + seconds;
        else
            refusal->error = "its folder \"" + getFolder() + "\" has not answered for " + seconds;

        finished (refusal);
    }

    bool wasGivenUp = false;   // message thread

    juce::String describe() const override   { return "opening \"" + file.getFullPathName() + "\""; }

    void open (juce::AudioFormatManager& formats)
    {
        // The identity is taken from a descriptor of its own, and the file the reader
        // opened is checked to be that one: replaced in between, it is opened again.
        std::unique_ptr<AudioCueFileReader> reader;
        int watched = -1;
        FileIdentity id;

        for (int attempt = 0; attempt < 3 && reader == nullptr && ! isGivenUp(); ++attempt)
        {
            watched = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            id = FileIdentity::ofDescriptor (watched);
            reader = AudioCueFileReader::open (file, formats, error, [this] { return isGivenUp(); });

            if (reader == nullptr)
                break;

            if (watched >= 0 && id.isValid() && FileIdentity::ofPath (file.getFullPathName()) == id)
                break;

            reader.reset();
            error = "the file \"" + file.getFullPathName() + "\" kept changing while it was being opened";

            if (watched >= 0)
                ::close (watched);

            watched = -1;
        }

        if (reader == nullptr || isGivenUp())
        {
            if (watched >= 0)
                ::close (watched);

            return;
        }

        fileRate = reader->sampleRate;
        fileLength = reader->lengthInSamples;
        fileDeclaredLength = reader->getDeclaredLength();
        fileChannels = (int) reader->numChannels;

        const auto toFrame = [this] (double seconds)
        {
            if (! std::isfinite (seconds) || seconds <= 0.0)
                return (juce::int64) 0;

            return (juce::int64) juce::jmin ((double) fileLength, std::round (seconds * fileRate));
        };

        const auto end = outPoint > 0.0 ? juce::jlimit ((juce::int64) 0, fileLength, toFrame (outPoint)) : fileLength;
        const auto in = juce::jlimit ((juce::int64) 0, end, toFrame (inPoint));
        auto start = startSeconds < 0.0 ? in : juce::jlimit ((juce::int64) 0, end, toFrame (startSeconds));

        // The sounds started with this one have gone without it: it starts where they
        // will have got to by the time it is handed over, and joins them exactly there.
        if (const auto ticket = startTicket.load(); ticket != 0 && clock != nullptr)
        {
            const auto released = clock->getReleaseSample (ticket);

            if (released != AudioCueStartClock::notYet && fileRate > 0.0)
            {
                const auto lead = (juce::int64) (handOverSeconds * deviceRate);
                joinOffset = juce::jmax ((juce::int64) 0, clock->getNextBlockStart() - released + lead);
                auto fileOffset = (juce::int64) std::llround ((double) joinOffset * fileRate / deviceRate);

                if (looping && end > in)
                    fileOffset %= (end - in);

                start = juce::jmin (end, in + fileOffset);
            }
        }

        stream = std::make_unique<Stream> (std::move (reader), gains, deviceRate, start, in, end, looping);
        stream->fit = fit;
        stream->identity = id;
        stream->watchFile (watched, id);

        // A start that waits takes what it needs to begin; the streaming thread reads
        // the rest once it plays. A standby is filled in full: nothing fills it later.
        stream->fill (urgency == AudioCueOpeningThread::Urgency::start ? startFillFrames : std::numeric_limits<int>::max());
    }
};

//==============================================================================
AudioCuePlayer::AudioCuePlayer (AudioCueOpeningThread& opener, FileIdentityCheck& checker,
                                std::shared_ptr<AudioCueStartClock> startClock, std::shared_ptr<FileSystemAccounting> fileSystemsToCount)
    : PlainAudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::discreteChannels (numOutputs), true)),
      openingThread (opener),
      identityCheck (checker),
      clock (std::move (startClock)),
      fileSystems (fileSystemsToCount),
      streamer (std::move (fileSystemsToCount))
{
    jassert (clock != nullptr);
}

AudioCuePlayer::~AudioCuePlayer()
{
    stopTimer();

    if (startPending)
        clock->memberLeft (startTicket);

    masterReference.clear();
    live.store (nullptr);
    streamer.stop();

    // A thread still in a read keeps that stream: it frees it when it returns.
    std::vector<std::unique_ptr<Stream>> all;
    all.push_back (std::move (liveOwner));
    all.push_back (std::move (standby));
    all.push_back (std::move (standbyBeingChecked));

    for (auto& r : retired)
        all.push_back (std::move (r));

    streamer.keepAliveWhileHeld (all);
    all.clear();
    retired.clear();
}

void AudioCuePlayer::watchStreamer()
{
    const auto limit = stuckReadLimitMs > 0 ? stuckReadLimitMs : stuckReadMs;
    const auto* s = streamer.leaveBehindIfStuck (limit);

    if (s == nullptr)
        return;

    // The read has not returned for the stuck limit: the sound is dropped (the player
    // falls silent), the thread is left to come back on its own, and a fresh one reads
    // for this player's next sound.
    const auto path = s->fit.path;
    const auto wasLive = s == liveOwner.get();

    if (! wasLive)
        return;

    playing = false;
    cued = false;
    paused = false;
    publish (nullptr);
    sendChangeMessage();

    if (onReadStuck != nullptr)
        onReadStuck (*this, path);
}

//==============================================================================
juce::Result AudioCuePlayer::bindPlayerToCue (AudioCue& cue, AudioCuePlayer* player)
{
    const juce::MessageManagerLock lock;

    if (auto* old = cue.getPlayer())
        old->removeChangeListener (&cue);

    cue.setPlayerReference (player);

    if (player == nullptr)
        return juce::Result::ok();

    const auto result = player->setCue (&cue);
    player->addChangeListener (&cue);
    return result;
}

Cue* AudioCuePlayer::getCue() const
{
    return cue.get();
}

AudioCue* AudioCuePlayer::getAudioCue() const
{
    return dynamic_cast<AudioCue*> (cue.get());
}

juce::Result AudioCuePlayer::setCue (Cue* newCue)
{
    cue = newCue;

    if (newCue == nullptr)
    {
        unload (false);
        return juce::Result::ok();
    }

    return loadCueFile();
}

bool AudioCuePlayer::holdsStandbyFor (const AudioCue& audioCue) const
{
    return releasedCue.get() == &audioCue && standby != nullptr && standby->fit == fitFor (audioCue);
}

//==============================================================================
bool AudioCuePlayer::Wait::fileOpened() const noexcept
{
    return result != nullptr && result->stream != nullptr;
}

juce::String AudioCuePlayer::Wait::whyNotOpened() const
{
    return result != nullptr ? result->error : juce::String();
}

double AudioCuePlayer::Wait::getFileLengthSeconds() const noexcept
{
    return result != nullptr && result->fileRate > 0.0 ? (double) result->fileLength / result->fileRate : 0.0;
}

bool AudioCuePlayer::Wait::isFor (const AudioCue& audioCue) const
{
    if (request == nullptr)
        return false;

    const auto& f = request->fit;
    return f.path == audioCue.getAudioFileName() && f.inPoint == audioCue.getInPoint() && f.outPoint == audioCue.getOutPoint()
        && f.looping == audioCue.isLooping() && f.gains == audioCue.getLevelMatrix().getSharedGains().get();
}

void AudioCuePlayer::Wait::askStart (AudioCueStartClock& startClock, AudioCueOpeningThread& opener)
{
    cancelStart (startClock);
    startSerial = startClock.takeStartSerial();
    startTicket = startClock.join (false);
    startPending = true;
    tellOwner = true;

    if (request != nullptr)
    {
        request->startTicket = startTicket;
        opener.hurry (this, AudioCueOpeningThread::Urgency::start);
    }
}

void AudioCuePlayer::Wait::cancelStart (AudioCueStartClock& startClock)
{
    if (startPending)
        startClock.memberLeft (startTicket);

    startPending = false;
    startTicket = 0;

    if (request != nullptr)
        request->startTicket = 0;
}

bool AudioCuePlayer::isWaitingForItsFile() const
{
    auto* audioCue = getAudioCue();

    if (audioCue == nullptr || playing.load() || paused.load())
        return false;

    if (! (startPending || audioCue->isActive()))
        return false;

    // Past the late-file bound the sounds fired with it go without it: it holds up no
    // start, and a cue that can play meanwhile is not kept waiting behind it.
    if (auto request = openingStandby && standby == nullptr ? standbyOnItsWay.lock() : nullptr)
        return juce::Time::getMillisecondCounter() - request->queuedAt >= (juce::uint32) (clock->getLateFileBound() * 1000.0);

    return identityCheckRequest != nullptr && identityCheckRequest->hasTimedOut();
}

std::shared_ptr<AudioCuePlayer::Wait> AudioCuePlayer::giveUpWait()
{
    auto wait = std::make_shared<Wait>();
    wait->cue = cue;
    wait->startPending = std::exchange (startPending, false);
    wait->startTicket = std::exchange (startTicket, 0);
    wait->tellOwner = std::exchange (tellOwnerAtStart, false);
    wait->startSerial = startSerial;

    // A standby on its way goes on for the wait; one being checked is opened again, as a
    // check that does not answer in time has it.
    auto request = openingStandby ? standbyOnItsWay.lock() : nullptr;
    const auto anew = request == nullptr;

    if (anew)
    {
        request = makeRequest();
        request->purpose = Opening::Purpose::standby;
        request->urgency = wait->startPending ? AudioCueOpeningThread::Urgency::start : AudioCueOpeningThread::Urgency::cue;
        request->armsCue = true;
        request->startTicket = wait->startTicket;
    }

    request->player = nullptr;
    request->wait = wait;
    request->owner = wait.get();
    wait->request = request;

    if (anew)
        openingThread.add (request);

    identityCheckRequest.reset();
    standbyBeingChecked.reset();
    dropStandby();

    if (auto* audioCue = getAudioCue())
        bindPlayerToCue (*audioCue, nullptr);

    cue = nullptr;
    unload (false);
    return wait;
}

void AudioCuePlayer::takeUpWait (Wait& wait)
{
    auto* audioCue = dynamic_cast<AudioCue*> (wait.cue.get());

    if (audioCue == nullptr || ! wait.fileOpened())
        return;

    auto& done = *wait.result;
    unload (true);
    dropStandby();
    file = done.file;
    takeFileDetails (done);
    standby = std::move (done.stream);
    bindPlayerToCue (*audioCue, this);   // the standby fits: the cue is cued at once

    if (audioCue->takeFileHoldsLessNotice() && onFileHoldsLess != nullptr)
        onFileHoldsLess (*this);

    if (wait.startPending)
    {
        startSerial = wait.startSerial;
        startPending = true;
        startTicket = std::exchange (wait.startTicket, 0);
        tellOwnerAtStart = wait.tellOwner;
        wait.startPending = false;

        if (standbyFits())
            startPendingWith (std::move (standby), done.joinOffset);
        else
            waitForFileOpenedAgain();   // the cue changed meanwhile
    }

    sendChangeMessage();
}

juce::String AudioCuePlayer::getFolderItWaitsFor() const
{
    auto* s = liveOwner.get();

    if (! playing.load() || s == nullptr || s->hasEnded() || s->isWritingDone() || s->getNumReady() > 0)
        return {};

    // Its read has not come back in time: it waits for the folder its file lies in.
    const auto where = fileSystems->fileSystemOf (s->fit.path, 0);
    return where.folder.isNotEmpty() ? where.folder : juce::File (s->fit.path).getParentDirectory().getFullPathName();
}

//==============================================================================
AudioCuePlayer::Fit AudioCuePlayer::fitFor (const AudioCue& audioCue) const
{
    Fit f;
    f.path = audioCue.getAudioFileName();
    f.gains = audioCue.getLevelMatrix().getSharedGains().get();
    f.inPoint = audioCue.getInPoint();
    f.outPoint = audioCue.getOutPoint();
    f.looping = audioCue.isLooping();
    f.deviceRate = deviceRate.load();
    return f;
}

bool AudioCuePlayer::standbyFits() const
{
    auto* audioCue = getAudioCue();
    return audioCue != nullptr && standby != nullptr && ! standby->hasStarted() && standby->fit == fitFor (*audioCue);
}

bool AudioCuePlayer::standbyOnItsWayFits() const
{
    auto* audioCue = getAudioCue();
    auto request = standbyOnItsWay.lock();
    return audioCue != nullptr && openingStandby && request != nullptr && request->fit == fitFor (*audioCue);
}

juce::Result AudioCuePlayer::loadCueFile()
{
    unload (false, KeepStandby::yes);
    paused = false;
    stopping = false;

    auto* audioCue = getAudioCue();

    if (audioCue == nullptr)
    {
        dropStandby();
        forgetFile();
        return juce::Result::fail ("no audio cue is bound to the player");
    }

    levels = &audioCue->getLevelMatrix();
    inPoint = audioCue->getInPoint();
    outPoint = audioCue->getOutPoint();
    looping = audioCue->isLooping();

    const auto path = audioCue->getAudioFileName();
    const auto whyNot = AudioCueFileReader::checkPath (path);

    if (whyNot.isNotEmpty())
    {
        dropStandby();
        forgetFile();
        return juce::Result::fail (whyNot);
    }

    releasedCue = nullptr;

    // The file is cued already, or on its way: nothing is opened again.
    if (standbyFits())
    {
        loaded = true;
        cued = true;
        endTime = outPoint > 0.0 ? juce::jmin (outPoint, getLengthSeconds()) : getLengthSeconds();
        startTimerHz (50);
        audioCue->playerOpened();
        return juce::Result::ok();
    }

    if (standbyOnItsWayFits())
    {
        if (auto request = standbyOnItsWay.lock())
            request->armsCue = true;

        return juce::Result::ok();
    }

    dropStandby();
    forgetFile();
    file = juce::File (path);
    requestStandby (AudioCueOpeningThread::Urgency::cue, true);
    return juce::Result::ok();
}

void AudioCuePlayer::recue()
{
    auto* audioCue = getAudioCue();

    if (audioCue == nullptr || ! (loaded.load() || openingStandby) || standbyFits() || standbyOnItsWayFits())
        return;

    // Cued or not, the player stays so: only the stream it would start with changes.
    standby.reset();
    requestStandby (AudioCueOpeningThread::Urgency::cue, cued.load());
}

void AudioCuePlayer::forgetFile() noexcept
{
    file = juce::File();
    fileRate = 0.0;
    fileLength = 0;
    fileDeclaredLength = 0;
    fileChannels = 0;
    endTime = 0.0;
}

void AudioCuePlayer::dropStandby()
{
    ++standbyRequestCount;
    openingStandby = false;
    standbyOnItsWay.reset();
    standby.reset();
}

void AudioCuePlayer::unload (bool releaseCue)
{
    unload (releaseCue, KeepStandby::no);
}

void AudioCuePlayer::unload (bool releaseCue, KeepStandby keep)
{
    stopping = true;
    playing = false;
    cued = false;
    paused = false;

    // A stream on its way is no longer wanted.
    ++liveRequestCount;
    openingLive = false;
    cancelPendingStart();

    if (keep == KeepStandby::no)
        dropStandby();

    publish (nullptr);

    if (releaseCue)
    {
        if (auto* audioCue = getAudioCue())
        {
            // Taken before the file was read: the cue still learns how long it is.
            if (! loaded.load() && audioCue->getDuration() == 0 && juce::File::isAbsolutePath (audioCue->getAudioFileName()))
            {
                auto job = std::make_shared<LengthJob>();
                job->owner = audioCue;
                job->cue = audioCue;
                job->path = audioCue->getAudioFileName();
                openingThread.add (std::move (job));
            }

            bindPlayerToCue (*audioCue, nullptr);
        }

        cue = nullptr;
    }

    loaded = false;
    stopTimer();
}

void AudioCuePlayer::cancelPendingStart()
{
    if (startPending)
        clock->memberLeft (startTicket);

    startPending = false;
    startTicket = 0;
    tellOwnerAtStart = false;

    if (auto request = standbyOnItsWay.lock())
        request->startTicket = 0;

    // A start given up while its file was being checked: the standby waits for the next
    // start, which checks it again.
    identityCheckRequest.reset();

    if (standbyBeingChecked != nullptr && standby == nullptr)
        standby = std::move (standbyBeingChecked);

    standbyBeingChecked.reset();
}

//==============================================================================
std::shared_ptr<AudioCuePlayer::Opening> AudioCuePlayer::makeRequest() const
{
    auto request = std::make_shared<Opening>();
    request->player = const_cast<AudioCuePlayer*> (this);
    request->file = file;
    request->path = file.getFullPathName();
    request->inPoint = inPoint;
    request->outPoint = outPoint;
    request->looping = looping;
    request->deviceRate = deviceRate.load();
    request->clock = clock;

    if (auto* audioCue = getAudioCue())
    {
        request->fit = fitFor (*audioCue);
        request->inPoint = audioCue->getInPoint();
        request->outPoint = audioCue->getOutPoint();
        request->looping = audioCue->isLooping();
    }

    if (auto* matrix = levels.get())
        request->gains = matrix->getSharedGains();
    else
        request->gains = std::make_shared<AudioCueLevelMatrix::Gains>();

    return request;
}

void AudioCuePlayer::requestStream (double startSeconds)
{
    auto request = makeRequest();
    request->purpose = Opening::Purpose::live;
    request->owner = this;
    request->urgency = AudioCueOpeningThread::Urgency::start;
    request->number = ++liveRequestCount;
    request->startSeconds = startSeconds;
    request->inPoint = inPoint;
    request->outPoint = outPoint;
    request->looping = looping;

    openingLive = true;
    openingThread.add (std::move (request));
}

void AudioCuePlayer::requestStandby (AudioCueOpeningThread::Urgency urgency, bool armsCue)
{
    auto request = makeRequest();
    request->purpose = Opening::Purpose::standby;
    request->owner = &standby;   // replaces only a standby waiting, never a move
    request->urgency = urgency;
    request->number = ++standbyRequestCount;
    request->armsCue = armsCue;
    request->startTicket = startPending ? startTicket : 0;

    openingStandby = true;
    standbyOnItsWay = request;
    openingThread.add (std::move (request));
}

void AudioCuePlayer::openingFinished (Opening& done)
{
    if (done.purpose == Opening::Purpose::live)
    {
        if (done.number != liveRequestCount)   // an earlier request, overtaken by a later one
            return;

        openingLive = false;

        if (done.stream == nullptr)
        {
            openingFailed (done.error);
            return;
        }

        takeFileDetails (done);
        publish (std::move (done.stream));   // sounds from the first block that sees it

        // The device rate changed while the stream was being made.
        if (! juce::approximatelyEqual (done.deviceRate, deviceRate.load()))
            rateChanged = true;

        sendChangeMessage();
        return;
    }

    if (done.number != standbyRequestCount)
        return;

    openingStandby = false;
    standbyOnItsWay.reset();

    // Freed meanwhile at the end of the file: the standby waits for its cue to come back.
    if (getAudioCue() == nullptr)
    {
        if (releasedCue != nullptr && done.stream != nullptr)
            standby = std::move (done.stream);

        return;
    }

    if (done.stream == nullptr)
    {
        // A sound that plays goes on; its next start will tell what is wrong.
        if (playing.load() && ! startPending)
            return;

        openingFailed (done.error);
        return;
    }

    takeFileDetails (done);
    loaded = true;
    startTimerHz (50);

    if (auto* audioCue = getAudioCue())
    {
        audioCue->playerOpened();

        if (audioCue->takeFileHoldsLessNotice() && onFileHoldsLess != nullptr)
            onFileHoldsLess (*this);
    }

    if (startPending)
    {
        startPendingWith (std::move (done.stream), done.joinOffset);
        return;
    }

    standby = std::move (done.stream);

    if (done.armsCue && ! playing.load())
        cued = true;

    sendChangeMessage();
}

void AudioCuePlayer::takeFileDetails (const Opening& done)
{
    fileRate = done.fileRate;
    fileLength = done.fileLength;
    fileDeclaredLength = done.fileDeclaredLength;
    fileChannels = done.fileChannels;
    endTime = outPoint > 0.0 ? juce::jmin (outPoint, getLengthSeconds()) : getLengthSeconds();
}

void AudioCuePlayer::openingFailed (const juce::String& why)
{
    cancelPendingStart();
    playing = false;
    cued = false;
    dropStandby();
    ++liveRequestCount;
    openingLive = false;
    publish (nullptr);
    forgetFile();
    loaded = false;
    stopTimer();
    sendChangeMessage();

    if (onOpenFailed != nullptr)
        onOpenFailed (*this, why);
}

void AudioCuePlayer::publish (std::unique_ptr<Stream> stream)
{
    auto* raw = stream.get();

    if (liveOwner != nullptr)
        retired.push_back (std::move (liveOwner));

    liveOwner = std::move (stream);
    live.store (raw);
    endPending = false;

    streamer.read (raw);
    collectGarbage();
}

void AudioCuePlayer::collectGarbage()
{
    const auto* heldByDevice = deviceHolds.load();

    retired.erase (std::remove_if (retired.begin(), retired.end(), [&] (const std::unique_ptr<Stream>& s)
                                   {
                                       return s.get() != heldByDevice && ! isHeldByAStreamer (s.get());
                                   }),
                   retired.end());
}


//==============================================================================
void AudioCuePlayer::play (StartNotice notice)
{
    const auto tellOwner = notice == StartNotice::toOwner;
    startSerial = clock->takeStartSerial();

    if (paused.load() && loaded.load() && liveOwner != nullptr && ! liveOwner->hasEnded())
    {
        if (tellOwner && onStarting != nullptr)
            onStarting (*this);

        // Goes on with the others that start in this tick.
        liveOwner->startWith (clock->join (true));
        paused = false;
        stopping = false;
        playing = true;
        sendChangeMessage();
        return;
    }

    paused = false;
    auto* audioCue = getAudioCue();

    if (audioCue == nullptr || ! (loaded.load() || isOpening()))
        return;

    inPoint = audioCue->getInPoint();
    outPoint = audioCue->getOutPoint();
    looping = audioCue->isLooping();
    endTime = outPoint > 0.0 ? juce::jmin (outPoint, getLengthSeconds()) : getLengthSeconds();

    // The standby stream, cued at the in point, starts once its file is found to be the
    // version it was opened on.
    if (standbyFits())
    {
        startCheckedStandby (tellOwner);
        return;
    }

    // The file is still being opened (or points have changed): the start waits for
    // it, and those started with it wait too, for a while.
    cancelPendingStart();
    startPending = true;
    startTicket = clock->join (false);
    tellOwnerAtStart = tellOwner;
    waitForFileOpenedAgain();
    sendChangeMessage();
}

void AudioCuePlayer::waitForFileOpenedAgain()
{
    if (standbyOnItsWayFits())
    {
        if (auto request = standbyOnItsWay.lock())
            request->startTicket = startTicket;

        openingThread.hurry (&standby, AudioCueOpeningThread::Urgency::start);
        return;
    }

    standby.reset();
    requestStandby (AudioCueOpeningThread::Urgency::start, false);
}

void AudioCuePlayer::startCheckedStandby (bool tellOwner)
{
    // The message thread asks nothing of the file system: the file's identity is taken on
    // a thread of its file system's, and the start waits for it as for a file being
    // opened, so that those started with it wait too.
    cancelPendingStart();
    startPending = true;
    startTicket = clock->join (false);
    tellOwnerAtStart = tellOwner;
    standbyBeingChecked = std::move (standby);

    const juce::WeakReference<AudioCuePlayer> self (this);
    identityCheckRequest = identityCheck.check (standbyBeingChecked->fit.path,
                                                [self] (const std::shared_ptr<FileIdentityCheck::Request>& request)
                                                {
                                                    if (auto* p = self.get())
                                                        p->identityChecked (request);
                                                });

    // Outside a tick the start is a group of its own, and its check is waited for here;
    // in a tick, at its end, together with the others'.
    if (! clock->isGathering())
        FileIdentityCheck::waitForAnswers ({ identityCheckRequest }, FileIdentityCheck::goWaitMs);

    startTimerHz (50);   // looks for a check that does not come back in time
    settleIdentityCheck();
    sendChangeMessage();
}

void AudioCuePlayer::settleIdentityCheck()
{
    if (auto request = identityCheckRequest)
        if (request->getState() != FileIdentityCheck::Request::State::pending || request->hasTimedOut())
            identityChecked (request);
}

void AudioCuePlayer::identityChecked (const std::shared_ptr<FileIdentityCheck::Request>& request)
{
    // An earlier check, or one whose start was stopped meanwhile, or one settled already.
    if (request == nullptr || request != identityCheckRequest)
        return;

    const auto answered = request->getState() == FileIdentityCheck::Request::State::answered;

    if (! answered && ! request->hasTimedOut() && request->getState() == FileIdentityCheck::Request::State::pending)
        return;

    identityCheckRequest.reset();
    auto stream = std::move (standbyBeingChecked);
    auto* audioCue = getAudioCue();

    // The file as it is on disk now, from its in point; saved again, replaced, gone or not
    // answering in time, it is opened again and the start waits for that.
    if (answered && stream != nullptr && audioCue != nullptr && stream->identity == request->getFound()
         && stream->fit == fitFor (*audioCue))
    {
        startPendingWith (std::move (stream), 0);
        return;
    }

    if (! answered)
        writeToDebugLog ("Audio cue file did not answer in time: \"" + request->getPath() + "\"");

    waitForFileOpenedAgain();
    sendChangeMessage();
}

void AudioCuePlayer::startPendingWith (std::unique_ptr<Stream> stream, juce::int64 joinOffset)
{
    const auto ticket = startTicket;
    const auto late = clock->hasGone (ticket);
    startPending = false;
    startTicket = 0;

    if (std::exchange (tellOwnerAtStart, false) && onStarting != nullptr)
        onStarting (*this);

    // Live before it counts as ready: the group may go in the very next block, and
    // this sound must be there to go with it.
    stream->startWith (ticket, joinOffset);
    startStream (std::move (stream));
    clock->memberReady (ticket);

    if (late && onCameLate != nullptr)
        onCameLate (*this);

    requestStandby (AudioCueOpeningThread::Urgency::cue, false);   // for the next start
}

void AudioCuePlayer::startStream (std::unique_ptr<Stream> stream)
{
    publish (std::move (stream));
    stopping = false;
    playing = true;
    cued = false;
    paused = false;
    sendChangeMessage();
}

void AudioCuePlayer::pause()
{
    paused = true;
    playing = false;
    loaded = true;
    cancelPendingStart();
    sendChangeMessage();
}

void AudioCuePlayer::stop()
{
    stopping = true;
    playing = false;
    cued = false;
    paused = false;
    cancelPendingStart();
    sendChangeMessage();
}

void AudioCuePlayer::setPlayPosition (double seconds)
{
    if (! loaded.load())
        return;

    requestStream (juce::jmax (0.0, std::isfinite (seconds) ? seconds : 0.0));
}

double AudioCuePlayer::getPlayPosition() const
{
    if (auto* s = liveOwner.get())
        return s->getPositionSeconds();

    return 0.0;
}

double AudioCuePlayer::getProgress() const
{
    const auto span = endTime - inPoint;

    if (span <= 0.0)
        return 0.0;

    return (getPlayPosition() - inPoint) / span;
}

double AudioCuePlayer::getLengthSeconds() const noexcept
{
    return fileRate > 0.0 ? (double) fileLength / fileRate : 0.0;
}

double AudioCuePlayer::getDeclaredLengthSeconds() const noexcept
{
    return fileRate > 0.0 ? (double) juce::jmax (fileLength, fileDeclaredLength) / fileRate : 0.0;
}

juce::int64 AudioCuePlayer::getLengthMs() const noexcept
{
    return (juce::int64) (getLengthSeconds() * 1000.0);
}

int AudioCuePlayer::getNumChannels() const noexcept
{
    return fileChannels > 0 ? fileChannels : 1;
}

bool AudioCuePlayer::isActive() const noexcept
{
    if (paused.load() || startPending)
        return true;

    // Only a running device ends a stop; without one there is no block to leave out.
    if (stopping.load() && clock->isDeviceRunning())
        return true;

    if (! playing.load())
        return false;

    auto* s = live.load();
    return s != nullptr && ! s->hasEnded();
}

int AudioCuePlayer::getNumFramesReadAhead() const
{
    auto* s = liveOwner.get();
    return s != nullptr ? s->getNumReady() : 0;
}

bool AudioCuePlayer::isReadAheadReady (int numFrames) const
{
    if (isOpening() || isCheckingFile())
        return false;

    auto* s = liveOwner.get();
    return s == nullptr || s->isWritingDone() || s->getNumReady() >= numFrames;
}

//==============================================================================
void AudioCuePlayer::prepareToPlay (double sampleRate, int blockSize)
{
    setRateAndBufferSizeDetails (sampleRate, blockSize);

    if (sampleRate > 0.0 && ! juce::approximatelyEqual (sampleRate, deviceRate.exchange (sampleRate)))
        rateChanged = true;
}

void AudioCuePlayer::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (stopping.exchange (false))
        return;

    if (! playing.load() || paused.load())
        return;

    if (auto* s = Stream::acquire (live, deviceHolds))
        if (s->render (buffer, buffer.getNumSamples(), *clock, underruns))
            endPending.store (true);

    deviceHolds.store (nullptr);
}

void AudioCuePlayer::watchDrySpell()
{
    // A spell is over once the device found all it needed for a whole timer interval.
    auto* s = liveOwner.get();

    if (s == nullptr || ! playing.load())
    {
        dryStream = nullptr;
        return;
    }

    const auto missed = s->getFramesMissed();

    if (s != dryStream)
    {
        dryStream = s;
        dryMissedTold = dryMissedSeen = missed;
        return;
    }

    if (missed == dryMissedSeen && missed > dryMissedTold && s->getNumReady() > 0)
    {
        const auto ms = (int) ((missed - dryMissedTold) * 1000 / juce::jmax ((juce::int64) 1, (juce::int64) s->getDeviceRate()));
        dryMissedTold = missed;

        if (ms >= minDryMsTold && onRanDry != nullptr)
            onRanDry (*this, s->fit.path, ms);
    }

    dryMissedSeen = missed;
}

void AudioCuePlayer::timerCallback()
{
    watchStreamer();
    watchDrySpell();
    settleIdentityCheck();   // one that has not come back in time

    if (endPending.exchange (false))
        handleEndOfStream();

    // Written over while it played: the rest is read from the file as it is now.
    if (! openingLive && liveOwner != nullptr && liveOwner->hasFileChanged() && playing.load() && ! liveOwner->hasEnded())
    {
        writeToDebugLog ("Audio cue file changed while playing: \"" + file.getFullPathName() + "\"");
        requestStream (getPlayPosition());
    }

    if (rateChanged.exchange (false))
    {
        // A new device rate: the sound goes on from where it is, read for the new rate,
        // and the next start is cued for it.
        if (! openingLive && loaded.load() && liveOwner != nullptr && ! liveOwner->hasEnded()
            && ! juce::approximatelyEqual (liveOwner->getDeviceRate(), deviceRate.load()))
            requestStream (getPlayPosition());

        recue();
    }

    collectGarbage();
}

void AudioCuePlayer::handleEndOfStream()
{
    auto* s = liveOwner.get();

    if (s == nullptr || ! s->hasEnded() || ! playing.load())
        return;

    playing = false;
    cued = false;
    paused = false;

    // Played to the end of the file: the cue lets the player go for other cues. It no
    // longer listens then, so it is told directly. The standby stays, so that the cue
    // starts at once should it get this player back.
    if (s->endsAtFileEnd() && ! looping)
    {
        auto* audioCue = getAudioCue();
        unload (true, KeepStandby::yes);
        releasedCue = audioCue;

        if (audioCue != nullptr)
            audioCue->playerReleased();
    }

    sendChangeMessage();
}
