/*
 * Builds the page that shows the handler's input and output nodes in two tables, with buttons to
 * add and remove nodes and to load or store the default set. Each table reads its rows from a
 * model made over one of the handler's lists, so a button changes the handler first and then tells
 * the table to count its rows again. Loading the defaults waits for an answer that arrives later,
 * possibly after the page is gone. The page keeps references to the handler and the prompts, so
 * both must outlive it.
 */
#include "ui/MidiOptionsComponent.h"

#include "engine/MidiHandler.h"
#include "engine/MidiInputDeviceList.h"
#include "engine/MidiOutputDeviceList.h"
#include "engine/UserPrompts.h"
#include "ui/MidiInputDeviceTableModel.h"
#include "ui/MidiOutputDeviceTableModel.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/ThemeColours.h"

const juce::String MidiOptionsComponent::loadDefaultTitle { "Load Default Midi Devices" };
const juce::String MidiOptionsComponent::loadDefaultMessage {
    "Loading the default midi devices will clear all midi routing in the current project\n"
    "Are you sure you want to reset the patch and load the default devices?" };

namespace
{
    /** The 21 x 21 add or remove sign: a dark disc with a green plus or a pink bar,
        lighter and glowing under the mouse. */
    juce::Image makeSignImage (bool isAdd, bool isOver)
    {
        // The image starts fully transparent, so the corners outside the disc let the page show
        // through.
        juce::Image image (juce::Image::ARGB, 21, 21, true);
        juce::Graphics g (image);
        g.setColour (isOver ? ThemeColours::titleBar.brighter (0.3f) : ThemeColours::titleBar.darker (0.2f));
        g.fillEllipse (0.5f, 0.5f, 20.0f, 20.0f);

        juce::Path sign;
        // The bar spans 4.5 to 16.5 across and 9 to 12 down, which centres it on 10.5, the middle
        // of the 21 pixel image.
        sign.addRoundedRectangle (4.5f, 9.0f, 12.0f, 3.0f, 1.0f);

        // The upright is the same bar with its axes swapped. The path fills by non-zero winding,
        // so the crossing of the two bars stays solid.
        if (isAdd)
            sign.addRoundedRectangle (9.0f, 4.5f, 3.0f, 12.0f, 1.0f);

        const auto colour = isAdd ? ThemeColours::active : ThemeColours::alert;

        // The glow has to be drawn before the sign, or it would cover it.
        if (isOver)
            juce::DropShadow (colour.withAlpha (0.9f), 4, {}).drawForPath (g, sign);

        g.setColour (isOver ? colour.brighter (0.3f) : colour);
        g.fillPath (sign);
        return image;
    }

    // Gives a table the shared columns, and the thru column for inputs only. The column ids must
    // be those of MidiDeviceTableModel, because the models decide by id what to paint and what a
    // click does. A maximum width of -1 means no limit.
    void addColumns (juce::TableListBox& table, bool withThru)
    {
        // The sortable flag is left out: a row number is used directly as an index into the device
        // list, so the rows have to stay in list order.
        const auto flags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable
                         | juce::TableHeaderComponent::draggable | juce::TableHeaderComponent::appearsOnColumnMenu;
        auto& header = table.getHeader();
        header.addColumn (TRANS ("Use"), MidiDeviceTableModel::useColumn, 30, withThru ? 30 : 60, -1, flags);
        header.addColumn (TRANS ("User Label"), MidiDeviceTableModel::labelColumn, 155, 60, -1, flags);
        header.addColumn (TRANS ("Hardware Device"), MidiDeviceTableModel::hardwareColumn, 155, 60, -1, flags);

        if (withThru)
            header.addColumn (TRANS ("MIDI Thru / Direct Out"), MidiDeviceTableModel::thruColumn, 155, 60, -1, flags);

        // Turns off the header's own menu, through which columns could be hidden.
        header.setPopupMenuActive (false);
    }
}

// Creates the models first, because the tables take them as constructor arguments, then the
// tables, columns and buttons. The tables are filled and the page sized last.
MidiOptionsComponent::MidiOptionsComponent (MidiHandler& h, UserPrompts& p)
    : handler (h), prompts (p)
{
    inputModel = std::make_unique<MidiInputDeviceTableModel> (handler.getInputDeviceList());
    outputModel = std::make_unique<MidiOutputDeviceTableModel> (handler.getOutputDeviceList());

    // Walks over the addresses of the two empty pointers, so that one body can create both labels;
    // the address also tells which of them is being made.
    for (auto* label : { &midiInputPatchLabel, &midiOutputPatchLabel })
    {
        const bool isInput = label == &midiInputPatchLabel;
        *label = std::make_unique<juce::Label> (isInput ? "midiInputPatchLabel" : "midiOutputPatchLabel",
                                                isInput ? TRANS ("MIDI Input Patch") : TRANS ("MIDI Output Patch"));
        (*label)->setFont (OrvelleLookAndFeel::makeFont (15.0f));
        (*label)->setColour (juce::Label::textColourId, ThemeColours::text);
        (*label)->setJustificationType (juce::Justification::centredLeft);
        (*label)->setEditable (false, false, false);
        addAndMakeVisible (**label);
    }

    inputPatchList = std::make_unique<juce::TableListBox> ("inputPatchList", inputModel.get());
    outputPatchList = std::make_unique<juce::TableListBox> ("outputPatchList", outputModel.get());
    // The link goes both ways: the table asks the model for rows and cells, and the model needs
    // the table to repaint it and to place menus over its cells.
    inputModel->setTable (inputPatchList.get());
    outputModel->setTable (outputPatchList.get());
    addColumns (*inputPatchList, true);
    addColumns (*outputPatchList, false);
    addAndMakeVisible (*inputPatchList);
    addAndMakeVisible (*outputPatchList);

    addImageButton (buttonAddInputDevice, "buttonAddInputDevice", TRANS ("Add a new input device"), true);
    addImageButton (buttonRemoveInputDevice, "buttonRemoveInputDevice", TRANS ("Remove the selected input device"), false);
    addImageButton (buttonAddOutputDevice, "buttonAddOutputDevice", TRANS ("Add a new output device"), true);
    addImageButton (buttonRemoveOutputDevice, "buttonRemoveOutputDevice", TRANS ("Remove the selected output device"), false);
    addTextButton (restoreDefaultButton, "RestoreDefaultButton", TRANS ("Load Default"), TRANS ("Restores the patch to the default settings"));
    addTextButton (saveDefaultButton, "SaveDefaultButton", TRANS ("Use As Default"), TRANS ("Sets the current patch as the default"));

    refreshTables();
    // Must stay last: setSize calls resized() at once, and that dereferences the labels, tables
    // and buttons created above.
    setSize (555, 400);
}

// Cuts the links between models and tables in both directions before the members go, so neither
// side can reach the other during teardown. The tables are declared after the models and are
// therefore destroyed before them.
MidiOptionsComponent::~MidiOptionsComponent()
{
    inputModel->setTable (nullptr);
    outputModel->setTable (nullptr);
    inputPatchList->setModel (nullptr);
    outputPatchList->setModel (nullptr);
}

juce::ImageButton& MidiOptionsComponent::addImageButton (std::unique_ptr<juce::ImageButton>& button, const juce::String& name,
                                                         const juce::String& tooltip, bool isAdd)
{
    button = std::make_unique<juce::ImageButton> (name);
    button->setTooltip (tooltip);
    // The button takes the size of its image. No image is given for the pressed state, so
    // ImageButton shows the mouse-over one there, and the transparent overlay colours leave the
    // images untinted.
    button->setImages (true, true, true,
                       makeSignImage (isAdd, false), 1.0f, juce::Colours::transparentBlack,
                       makeSignImage (isAdd, true), 1.0f, juce::Colours::transparentBlack,
                       {}, 1.0f, juce::Colours::transparentBlack);
    button->addListener (this);
    addAndMakeVisible (*button);
    return *button;
}

juce::TextButton& MidiOptionsComponent::addTextButton (std::unique_ptr<juce::TextButton>& button, const juce::String& name,
                                                       const juce::String& text, const juce::String& tooltip)
{
    // The constructor's first argument becomes the visible text. The component name is set
    // separately, so it stays the same whatever language the text is translated to.
    button = std::make_unique<juce::TextButton> (text, tooltip);
    button->setName (name);
    button->addListener (this);
    addAndMakeVisible (*button);
    return *button;
}

void MidiOptionsComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff4a4a4a));
}

// Only the table widths follow the page: at a width of 555 both tables are 535 wide. Other
// positions and sizes are fixed, with each row of add and remove buttons 7 pixels below its table,
// as in 29 + 187 + 7 = 223.
void MidiOptionsComponent::resized()
{
    const auto w = getWidth();
    midiInputPatchLabel->setBounds (4, 3, 150, 24);
    inputPatchList->setBounds (10, 29, w - 20, 187);
    buttonAddInputDevice->setBounds (9, 223, 21, 21);
    buttonRemoveInputDevice->setBounds (36, 223, 21, 21);
    midiOutputPatchLabel->setBounds (4, 271, 150, 24);
    outputPatchList->setBounds (9, 296, w - 20, 160);
    buttonAddOutputDevice->setBounds (9, 463, 21, 21);
    buttonRemoveOutputDevice->setBounds (37, 463, 21, 21);
    restoreDefaultButton->setBounds (4, 506, 109, 24);
    saveDefaultButton->setBounds (120, 506, 109, 24);
}

// Finds the button by comparing pointers, so names and translated texts play no part. After a node
// is added or removed, updateContent() makes the table ask its model for the new row count.
void MidiOptionsComponent::buttonClicked (juce::Button* button)
{
    if (button == buttonAddInputDevice.get())
    {
        handler.addNewInputDevice();
        inputPatchList->updateContent();
    }
    else if (button == buttonRemoveInputDevice.get())
    {
        // The selected row is also the index in the device list; with nothing selected
        // getLastRowSelected() gives -1.
        handler.removeInputDevice (inputPatchList->getLastRowSelected());
        inputPatchList->updateContent();
    }
    else if (button == buttonAddOutputDevice.get())
    {
        handler.addNewOutputDevice();
        outputPatchList->updateContent();
    }
    else if (button == buttonRemoveOutputDevice.get())
    {
        handler.removeOutputDevice (outputPatchList->getLastRowSelected());
        outputPatchList->updateContent();
    }
    else if (button == restoreDefaultButton.get())
    {
        // The question shows without waiting: the page may be gone by the answer.
        prompts.askOkCancelAsync (loadDefaultTitle, loadDefaultMessage, {}, {},
                                  [safeThis = juce::Component::SafePointer<MidiOptionsComponent> (this)] (bool yes)
                                  {
                                      if (safeThis == nullptr)
                                          return;

                                      if (yes)
                                          safeThis->handler.loadDefaultDeviceSetup();

                                      // Runs after a refusal as well, which merely redraws
                                      // unchanged rows.
                                      safeThis->refreshTables();
                                  });
    }
    else if (button == saveDefaultButton.get())
    {
        // Stores the current set without changing it, so the tables need no refresh.
        handler.saveDefaultDeviceSetup();
    }
}

// updateContent() picks up a changed number of rows. The repaint is needed besides, since a newly
// loaded set may have as many rows as before but different names and ports.
void MidiOptionsComponent::refreshTables()
{
    inputPatchList->updateContent();
    inputPatchList->repaint();
    outputPatchList->updateContent();
    outputPatchList->repaint();
}
