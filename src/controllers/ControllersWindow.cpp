/*
 * Lays out the controller strip, the editor and the close button, and opens them in a dialog. The
 * strip gets a reference to the editor, so a controller chosen there reaches the editor directly;
 * closing goes through the dialog found among the parents.
 */
#include "controllers/ControllersWindow.h"
#include "ui/DialogLaunch.h"

// The editor must be a member before the list: the list's constructor already asks it for its
// controller.
ControllersWindow::ControllersWindow (ControllerManager& manager, DataModule* dataModule)
    : editor (manager, dataModule),
      list (manager, dataModule, editor)
{
    setName ("controllersWindow");
    editor.setName ("controllerEditor");
    list.setName ("controllerList");
    closeButton.setName ("closeButton");

    addAndMakeVisible (list);
    addAndMakeVisible (editor);
    closeButton.addListener (this);
    addAndMakeVisible (closeButton);

    setSize (900, 800);
}

ControllersWindow::~ControllersWindow() = default;

juce::DialogWindow* ControllersWindow::launch (ControllerManager& manager, DataModule* dataModule, bool inMapMode,
                                juce::Component* centreAround)
{
    auto window = std::make_unique<ControllersWindow> (manager, dataModule);

    if (inMapMode)
        window->getEditor().setMapMode (true);

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = title;
    options.dialogBackgroundColour = juce::Colour (0xffd3d3d3);
    // Ownership passes on here, so map mode has to be set before this line.
    options.content.setOwned (window.release());
    options.componentToCentreAround = centreAround;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = true;
    options.useBottomRightCornerResizer = false;
    return DialogLaunch::launchAbove (options);
}

void ControllersWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff151515));
}

void ControllersWindow::resized()
{
    const int w = getWidth(), h = getHeight();
    list.setBounds (0, 0, w, 60);
    // At 900 by 800 the editor ends at 765 and the button spans 771 to 795.
    editor.setBounds (0, 62, w, h - 97);
    closeButton.setBounds (w - 152, h - 29, 150, 24);
}

void ControllersWindow::buttonClicked (juce::Button* button)
{
    if (button != &closeButton)
        return;

    if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
        dialog->exitModalState (1);
}
