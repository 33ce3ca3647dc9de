/*
 * Builds the pictures of the processor buttons and applies the common settings to a button.
 * setUp() turns two Icon values into drawables through create(), hands them to the button together
 * with its name, tooltip, listener and on colour, and puts it into its parent. setUpStateButtons()
 * is a fixed series of four such calls. Nothing is kept here between calls.
 */
#include "views/ProcessorButtonIcons.h"

#include "ui/CorvaneIcons.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/ThemeColours.h"

namespace ProcessorButtonIcons
{
    namespace
    {
        // On pictures are the same glyph, dark on the button's lit background.
        const juce::Colour onGlyph { ThemeColours::deepBackground };
        // A light green glyph of its own. ProcessorView gives the editor button a transparent on
        // colour, so the picture itself has to show the open state.
        const juce::Colour editorOnGlyph { 0xff8fe954 };
    }

    std::unique_ptr<juce::Drawable> create (Icon icon)
    {
        using Id = CorvaneIcons::Id;

        switch (icon)
        {
            case Icon::power:        return CorvaneIcons::createDrawable (Id::power);
            case Icon::bypass:       return CorvaneIcons::createDrawable (Id::bypass);
            case Icon::bypassOn:     return CorvaneIcons::createDrawable (Id::bypass, onGlyph);
            case Icon::audioMute:    return CorvaneIcons::createDrawable (Id::mute);
            case Icon::audioMuteOn:  return CorvaneIcons::createDrawable (Id::mute, onGlyph);
            case Icon::midiMute:     return CorvaneIcons::createDrawable (Id::midi);
            case Icon::midiMuteOn:   return CorvaneIcons::createDrawable (Id::midi, onGlyph);
            case Icon::isolate:      return CorvaneIcons::createDrawable (Id::isolate);
            case Icon::options:      return CorvaneIcons::createDrawable (Id::options);
            case Icon::editor:       return CorvaneIcons::createDrawable (Id::editor);
            case Icon::editorOn:     return CorvaneIcons::createDrawable (Id::editor, editorOnGlyph);
            case Icon::delay:        return CorvaneIcons::createDrawable (Id::delay);
            // Leaves the switch for the null result below. Without a default case, a compiler that
            // warns about switches can point out an Icon value added later and not handled here.
            case Icon::none:         break;
        }

        return nullptr;
    }

    void setUp (IconButton& button, const juce::String& componentName, const juce::String& tooltip,
                Icon normal, Icon on, juce::Colour onColour, juce::Component& parent,
                juce::Button::Listener& listener)
    {
        button.setName (componentName);
        // The same text serves as the component ID, so the button can also be found among its
        // parent's children by that ID.
        button.setComponentID (componentName);

        // This function owns both drawables until it returns and passes plain pointers on. For
        // Icon::none the pointer is null.
        const auto normalImage = create (normal);
        const auto onImage = create (on);
        button.setImages (normalImage.get(), nullptr, onImage.get());
        // The tooltip arrives untranslated and is the key for the translation, so callers should
        // not translate it first.
        button.setTooltip (juce::translate (tooltip));

        button.addListener (&listener);

        // A fully transparent colour stands for no choice and leaves the button's on colour as it
        // was.
        if (! onColour.isTransparent())
            button.setOnColour (onColour);

        parent.addAndMakeVisible (button);
    }

    void setUpStateButtons (IconButton& power, IconButton& bypass, IconButton& audioMute, IconButton& midiMute,
                            juce::Component& parent, juce::Button::Listener& listener)
    {
        // Power has no on picture: its on state is told by the active colour, while the other
        // three change to the dark glyph on the warning colour.
        setUp (power, "powerButton", powerTooltip, Icon::power, Icon::none, ThemeColours::active, parent, listener);
        setUp (bypass, "bypassButton", bypassTooltip, Icon::bypass, Icon::bypassOn, ThemeColours::warning, parent, listener);
        setUp (audioMute, "audioMuteButton", audioMuteTooltip, Icon::audioMute, Icon::audioMuteOn, ThemeColours::warning, parent, listener);
        setUp (midiMute, "midiMuteButton", midiMuteTooltip, Icon::midiMute, Icon::midiMuteOn, ThemeColours::warning, parent, listener);
    }

    void setAddImage (IconButton& button)
    {
        const auto image = CorvaneIcons::createDrawable (CorvaneIcons::Id::add);
        button.setImages (image.get());
    }

    std::unique_ptr<juce::Drawable> createBusWarning()
    {
        return OrvelleLookAndFeel::createAlertIcon (OrvelleLookAndFeel::AlertIcon::warning);
    }
}
