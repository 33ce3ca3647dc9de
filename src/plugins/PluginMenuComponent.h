#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class DataModule;
class PluginManager;

/** The plug-in chooser: the panel in which the user picks one installed plug-in, to
    add it, to insert it beside another or to replace one. It lists the plug-ins of the
    plug-in manager's known list by name, narrowed by the text of its search field.

    The data module makes one for a single use, sizes it, has it shown in a call-out
    box that runs modally and then reads getChosenPlugin(). A click on a plug-in, or
    Return with one selected, closes the box; Escape or a click outside dismisses it.

    Message thread only.
*/
class PluginMenuComponent  : public juce::Component
{
public:
    /** Builds the list and sets the size to 600 x 400 (callers resize it before
        showing it). */
    PluginMenuComponent (DataModule& dataModule, PluginManager& pluginManager);
    ~PluginMenuComponent() override;

    /** The plug-in of the first selected row, or none when no plug-in row is selected. */
    std::unique_ptr<juce::PluginDescription> getChosenPlugin() const;

    /** The size the chooser asks for when nothing else decides it. */
    virtual void getPreferredSize (int& width, int& height);

    /** Shows the chooser in a framework call-out box pointing at the screen area,
        runs the box modally and returns what was chosen: none when the box was
        dismissed rather than closed by a pick, and for any component that is not a
        PluginMenuComponent. The chooser stays the caller's. */
    static std::unique_ptr<juce::PluginDescription> showInCallOutBox (juce::Component& chooser,
                                                                      juce::Rectangle<int> area);

    static constexpr int preferredWidth = 600;
    static constexpr int preferredHeight = 600;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    class PluginListTree;

private:
    std::unique_ptr<PluginListTree> tree;
    juce::TextEditor searchField;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginMenuComponent)
};
