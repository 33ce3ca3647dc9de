// What opening an audio cue's editor costs the message thread when its file is long: a
// WAV file of 10 minutes in 8 channels (44.1 kHz, 16 bits) is chosen for an audio cue,
// and the cue is then selected in a cue editor area, which builds the "Source" page with
// its waveform. A probe thread posts a message every millisecond; the longest a message
// waited for the message thread, from the selection until the waveform is complete, is
// the longest stall the user could notice. The area is painted into an image every 50 ms
// meanwhile, as a window would repaint it. Each open is timed with the thumbnail cache
// emptied first (the file is read by the cache's thread) and again with the waveform in
// the cache; for comparison the same waveform is built once on the message thread.
// Run with --help for the options.

#include <juce_gui_basics/juce_gui_basics.h>

#include "BenchSupport.h"
#include "app/DataModule.h"
#include "cues/AudioCue.h"
#include "cues/CueList.h"
#include "cueui/AudioCueSourceEditor.h"
#include "cueui/CueEditorArea.h"
#include "cueui/CueEditorBase.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
    using BenchSupport::Clock;
    using BenchSupport::msSince;

    struct Options
    {
        double minutes = 10.0;
        int channels = 8;
        int opens = 3;
    };

    void printUsage()
    {
        std::printf ("audiocue_page_bench [options]\n"
                     "  --minutes M    length of the sound file (default 10)\n"
                     "  --channels N   its channels, 1 to 8 (default 8)\n"
                     "  --opens N      opens timed with an empty cache and with a full one (default 3)\n"
                     "  --quick        a 30 s file opened once each way: a smoke test\n"
                     "Bad options end the program with exit code 2.\n");
    }

    enum class Parsed { run, help, bad };

    Parsed parseOptions (int argc, char** argv, Options& o)
    {
        for (int i = 1; i < argc; ++i)
        {
            const juce::String arg (argv[i]);
            const bool hasValue = i + 1 < argc;
            const auto value = hasValue ? juce::String (argv[i + 1]).trim() : juce::String();
            const auto isNumber = value.isNotEmpty() && value.containsOnly ("0123456789.");

            if (arg == "--help")
                return Parsed::help;

            if (arg == "--quick")
            {
                o.minutes = 0.5;
                o.opens = 1;
            }
            else if (arg == "--minutes" && isNumber && value.getDoubleValue() >= 0.05 && value.getDoubleValue() <= 60.0)
            {
                o.minutes = value.getDoubleValue();
                ++i;
            }
            else if (arg == "--channels" && isNumber && value.getIntValue() >= 1 && value.getIntValue() <= 8
                     && value.containsOnly ("0123456789"))
            {
                o.channels = value.getIntValue();
                ++i;
            }
            else if (arg == "--opens" && isNumber && value.getIntValue() >= 1 && value.getIntValue() <= 100
                     && value.containsOnly ("0123456789"))
            {
                o.opens = value.getIntValue();
                ++i;
            }
            else
            {
                std::fprintf (stderr, "audiocue_page_bench: bad option %s%s (--help lists the options)\n",
                              arg.toRawUTF8(), hasValue ? (" " + value).toRawUTF8() : "");
                return Parsed::bad;
            }
        }

        return Parsed::run;
    }

    using BenchSupport::StallProbe;

    /** Paints the component into an image every 50 ms, as a window would repaint it. */
    struct Painter  : juce::Timer
    {
        explicit Painter (juce::Component& c) : component (c) { startTimer (50); }
        ~Painter() override { stopTimer(); }

        void timerCallback() override
        {
            const auto start = Clock::now();
            juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
            juce::Graphics g (image);
            component.paintEntireComponent (g, false);
            longest = juce::jmax (longest, msSince (start));
        }

        juce::Component& component;
        double longest = 0.0;
    };

    struct OpenFigures { double build, complete, stall, p99, paint, close; };

    /** Selects the cue in a new editor area and waits until its waveform is complete, or
        with closeAfterMs at least 0, closes the page that long after the selection. */
    OpenFigures openEditor (DataModule& dm, AudioCue& cue, StallProbe& probe, bool emptyCache, double closeAfterMs = -1.0)
    {
        if (emptyCache)
            dm.getThumbnailCache()->clear();

        CueEditorArea area (&dm);
        area.setSize (640, 400);
        Painter painter (area);
        OpenFigures f {};

        // Let the probe's messages flow before the selection.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        probe.begin();
        const auto start = Clock::now();
        area.selectedCuesChanged ({ &cue });
        f.build = msSince (start);

        auto* page = area.getEditor() != nullptr ? dynamic_cast<AudioCueSourceEditor*> (area.getEditor()->getTabContentComponent (0))
                                                 : nullptr;

        auto waiting = [&]
        {
            if (closeAfterMs >= 0.0)
                return msSince (start) < closeAfterMs;

            return page != nullptr && ! page->getThumbnail().getThumbnail().isFullyLoaded() && msSince (start) < 120000.0;
        };

        while (waiting())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        f.complete = msSince (start);

        if (closeAfterMs < 0.0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (60);   // one more paint of the whole waveform

        const auto closeStart = Clock::now();
        area.selectedCuesChanged ({});
        f.close = msSince (closeStart);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        probe.end();

        const auto waits = probe.figures();
        f.stall = waits.longest;
        f.p99 = waits.p99;
        f.paint = painter.longest;
        return f;
    }

    /** The same waveform built on the message thread, as a stall of that length. */
    double buildOnMessageThread (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        juce::AudioThumbnailCache cache (1);
        juce::AudioThumbnail thumbnail (512, formats, cache);
        const auto start = Clock::now();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        if (reader == nullptr)
            return 0.0;

        thumbnail.reset ((int) reader->numChannels, reader->sampleRate, reader->lengthInSamples);
        juce::AudioBuffer<float> block ((int) reader->numChannels, 65536);

        for (juce::int64 done = 0; done < reader->lengthInSamples;)
        {
            const auto n = (int) juce::jmin ((juce::int64) block.getNumSamples(), reader->lengthInSamples - done);
            reader->read (&block, 0, n, done, true, true);
            thumbnail.addBlock (done, block, 0, n);
            done += n;
        }

        return msSince (start);
    }

    void printRow (const char* what, const std::vector<OpenFigures>& runs)
    {
        OpenFigures worst {};

        for (auto& f : runs)
        {
            worst.build = juce::jmax (worst.build, f.build);
            worst.complete = juce::jmax (worst.complete, f.complete);
            worst.stall = juce::jmax (worst.stall, f.stall);
            worst.p99 = juce::jmax (worst.p99, f.p99);
            worst.paint = juce::jmax (worst.paint, f.paint);
            worst.close = juce::jmax (worst.close, f.close);
        }

        std::printf ("%-30s %8.2f %14.1f %14.2f %9.2f %14.2f %7.2f\n", what, worst.build, worst.complete,
                     worst.stall, worst.p99, worst.paint, worst.close);
    }
}

int main (int argc, char** argv)
{
    Options options;

    switch (parseOptions (argc, argv, options))
    {
        case Parsed::help: printUsage(); return 0;
        case Parsed::bad:  return 2;
        case Parsed::run:  break;
    }

    return BenchSupport::runWithScratchSettings ("audiocue_page_bench", false, [&] (const juce::File& home)
    {
        int result = 0;

        std::printf ("audiocue_page_bench: load average %s\n", BenchSupport::loadAverage().toRawUTF8());
        const auto file = home.getChildFile ("long.wav");
        std::printf ("writing %.1f minutes of %d channels (%s) ...\n", options.minutes, options.channels,
                     juce::File::descriptionOfSizeInBytes ((juce::int64) (options.minutes * 60.0 * 44100.0) * options.channels * 2).toRawUTF8());

        if (! BenchSupport::writeToneFile (file, options.minutes, options.channels, 44100.0))
        {
            std::fprintf (stderr, "audiocue_page_bench: cannot write %s\n", file.getFullPathName().toRawUTF8());
            result = 1;
        }
        else
        {
            DataModule::Ptr dm (new DataModule());
            {
                CueList list (dm.get());
                auto* cue = dynamic_cast<AudioCue*> (list.addSubCue (std::make_unique<AudioCue>(), -1, false));

                const auto chooseStart = Clock::now();
                cue->setAudioFile (dm.get(), file.getFullPathName());
                const auto chooseMs = msSince (chooseStart);

                StallProbe probe;
                std::vector<OpenFigures> cold, warm, closed;

                // The first page of the process also loads fonts and look-and-feel images:
                // not the waveform's cost, so it is left out.
                openEditor (*dm, *cue, probe, true);

                for (int i = 0; i < options.opens; ++i)
                {
                    cold.push_back (openEditor (*dm, *cue, probe, true));
                    warm.push_back (openEditor (*dm, *cue, probe, false));
                    closed.push_back (openEditor (*dm, *cue, probe, true, 300.0));
                }

                std::printf ("\nworst of %d, ms:               %8s %14s %14s %9s %14s %7s\n", options.opens, "build",
                             "waveform done", "longest stall", "p99 wait", "longest paint", "close");
                printRow ("opened, thumbnail cache empty", cold);
                printRow ("opened, waveform in the cache", warm);
                printRow ("closed 300 ms after opening", closed);
                std::printf ("\nchoosing the file (the player opens it and reads ahead): %.2f ms\n", chooseMs);
                std::printf ("the same waveform built on the message thread instead: %.0f ms\n", buildOnMessageThread (file));
            }
            dm = nullptr;
        }

        std::printf ("load average %s\n", BenchSupport::loadAverage().toRawUTF8());
        return result;
    });
}
