/*
 * Places three buttons at the right end of a tree row and turns their clicks into calls on the
 * owning tree, passing along the controllable id read from the row's node at construction. No map
 * is touched here, since the tree finds the active map and the current control itself. The "Only
 * If Selected" button mirrors the tree's answer and holds no state of its own.
 */
#include "controllers/ControllerMapParentItem.h"

#include "controllers/ControllerIcons.h"
#include "controllers/ControllerMapTree.h"
#include "engine/Identifiers.h"
#include "engine/InputChecks.h"

ControllerMapParentItem::ControllerMapParentItem (ControllerMapTree& owner, const juce::ValueTree& n)
    : tree (owner),
      node (n),
      controllableId (n.getProperty (IDs::ctrl_ControllableId, "unknown").toString()),
      parameterId (InputChecks::readInt (n.getProperty (IDs::ctrl_ParameterId), 0))
{
    setName ("parentItem");
    setInterceptsMouseClicks (false, true);

    selectedModeButton.setButtonText ("Only If Selected");
    selectedModeButton.setColour (IconButton::backgroundColourId, juce::Colour (0xff3c3c3c));
    selectedModeButton.setOnColour (juce::Colour (0xff99eb3f));
    selectedModeButton.setToggleState (tree.isSelectMode (controllableId), juce::dontSendNotification);
    selectedModeButton.addListener (this);
    addChildComponent (selectedModeButton);
    // The button was added hidden, so this line alone decides whether it shows.
    selectedModeButton.setVisible (controllableId != "ProgramActions");

    const auto save = ControllerIcons::createDrawable (ControllerIcons::Id::savePreset);
    const auto apply = ControllerIcons::createDrawable (ControllerIcons::Id::applyPreset);

    for (auto [button, image] : { std::pair<IconButton*, juce::Drawable*> { &saveButton, save.get() },
                                  std::pair<IconButton*, juce::Drawable*> { &loadButton, apply.get() } })
    {
        button->setImages (image);
        button->setColour (IconButton::backgroundColourId, juce::Colour (0xffb2b2b2));
        button->addListener (this);
        addAndMakeVisible (*button);
    }
}

ControllerMapParentItem::~ControllerMapParentItem() = default;

void ControllerMapParentItem::resized()
{
    const int w = getWidth(), h = getHeight();
    // In a row of 300 by 20 the mode button spans x 195 to 295, load 175 to 195 and save 155 to
    // 175. The mode button's space stays reserved even where it is hidden.
    selectedModeButton.setBounds (w - 105, 0, 100, h);
    loadButton.setBounds (w - h - 105, 0, h, h);
    saveButton.setBounds (w - 2 * h - 105, 0, h, h);
}

void ControllerMapParentItem::buttonClicked (juce::Button* button)
{
    if (button == &selectedModeButton)
    {
        tree.toggleSelectMode (controllableId);
        // Read back instead of flipped: without an active map the toggle does nothing, and the
        // button must then show off.
        selectedModeButton.setToggleState (tree.isSelectMode (controllableId), juce::dontSendNotification);
    }
    else if (button == &saveButton)
    {
        tree.savePreset (controllableId);
    }
    else if (button == &loadButton)
    {
        tree.showPresetList (controllableId, loadButton);
    }
}
