#include "scanner/MainComponent.h"

#include "app/DisplayCheck.h"

#include <cstdio>

/** The scanner program: scans one plug-in format (or the files the host names) in a
    process of its own, so that a plug-in that crashes or hangs takes only this down. */
class NewScannerApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override       { return "Vettrix"; }
    const juce::String getApplicationVersion() override    { return "1.0.2"; }
    bool moreThanOneInstanceAllowed() override             { return true; }

    /** 0 VST, 1 VST3, -1 none; "scanVST3" wins over the "scanVST" inside it. */
    static int formatIndexFor (const juce::String& commandLine)
    {
        if (commandLine.isEmpty())
            return -1;

        if (commandLine.contains ("scanVST3"))
            return 1;

        if (commandLine.contains ("scanAudioUnit") || commandLine.contains ("scanVST"))
            return 0;

        return -1;
    }

    void initialise (const juce::String& commandLine) override
    {
        // The look first: the folder dialog opens while the scan is set up.
        auto look = std::make_unique<OrvelleLookAndFeel>();
        juce::LookAndFeel::setDefaultLookAndFeel (look.get());

        // Files named with "--file=" (the host's re-scan and dropped files) are scanned
        // alone; "--record-failures" lists those that yield nothing.
        juce::StringArray files;
        bool recordFailures = false;

        for (const auto& arg : getCommandLineParameterArray())
        {
            if (arg.startsWith ("--file="))
                files.add (arg.fromFirstOccurrenceOf ("=", false, false));
            else if (arg == "--record-failures")
                recordFailures = true;
        }

        auto master = files.isEmpty() ? std::make_unique<ScanMaster> (formatIndexFor (commandLine))
                                      : std::make_unique<ScanMaster> (files, recordFailures);
        master->onFinished = [] { quitSoon(); };

        mainWindow = std::make_unique<MainWindow> (getApplicationName(),
                                                   std::make_unique<MainComponent> (std::move (look), std::move (master)));
    }

    void shutdown() override
    {
        mainWindow.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override    { quitSoon(); }

    /** The framework's Linux loop can miss a quit posted from inside a nested loop and
        then sleep for good; asking again from a timer until it ends is reliable. */
    static void quitSoon()
    {
        struct QuitTimer : juce::Timer
        {
            void timerCallback() override   { juce::JUCEApplicationBase::quit(); }
        };

        static QuitTimer timer;
        juce::JUCEApplicationBase::quit();
        timer.startTimer (100);
    }

    class MainWindow : public juce::DocumentWindow
    {
    public:
        MainWindow (const juce::String& name, std::unique_ptr<MainComponent> content)
            : juce::DocumentWindow (name, juce::Colour (0xffd3d3d3), juce::DocumentWindow::allButtons)
        {
            setUsingNativeTitleBar (true);
            setContentOwned (content.release(), true);
            centreWithSize (getWidth(), getHeight());
            setVisible (true);
            setAlwaysOnTop (true);
        }

        void closeButtonPressed() override
        {
            juce::JUCEApplication::getInstance()->systemRequestedQuit();
        }

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    std::unique_ptr<MainWindow> mainWindow;
};

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new NewScannerApplication(); }

int main (int argc, char* argv[])
{
    if (! DisplayCheck::canConnectToDisplay())
    {
        std::fprintf (stderr, "%s\n", DisplayCheck::noDisplayMessage ("Vettrix").toRawUTF8());
        return DisplayCheck::noDisplayExitCode;
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
