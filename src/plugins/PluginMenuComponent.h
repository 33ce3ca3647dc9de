#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "plugins/PluginListTree.h"
#include "plugins/RecentPluginsComp.h"

#include <memory>

class DataModule;
class PluginManager;

/** The plug-in chooser: the panel in which the user picks one installed plug-in, to
    add it, to insert it beside another or to replace one. It shows the known plug-ins
    as a tree (by folder, name, category or vendor; as text rows or thumbnails), a
    search field that narrows the tree, and the recently used plug-ins beside it. The
    sort order and the view are kept in the settings.

    The data module makes one for a single use, sizes it, has it shown in a call-out
    box that runs modally and then reads getChosenPlugin(). A click on a plug-in row,
    a thumbnail or a recent cell, or Return on a selected row, closes the box as a
    pick; Escape or a click outside dismisses it, and a dismissed box picked nothing.

    Message thread only.
*/
class PluginMenuComponent  : public juce::Component,
                             public juce::ComponentListener,
                             public juce::ComboBox::Listener
{
public:
    /** Builds the tree (folder order, text rows), then applies the stored sort order and
        view asynchronously; the size is 600 x 400 (callers resize it before showing it). */
    PluginMenuComponent (DataModule& dataModule, PluginManager& pluginManager);
    ~PluginMenuComponent() override;

    /** What the user picked last: a recent cell's own plug-in when the box was closed
        through the strip; otherwise the first selected plug-in row, else the thumbnail
        last clicked, else the recent cell last clicked; none when there is nothing. */
    std::unique_ptr<juce::PluginDescription> getChosenPlugin() const;

    /** The size the chooser asks for when nothing else decides it. */
    virtual void getPreferredSize (int& width, int& height);

    /** The chooser in a call-out box pointing at the area, without waiting: the box owns
        it, and the callback gets the plug-in picked: none when the box was dismissed
        rather than closed by a pick, and for any component that is not a
        PluginMenuComponent. */
    static void launchInCallOutBox (std::unique_ptr<juce::Component> chooser, juce::Rectangle<int> area,
                                    std::function<void (std::unique_ptr<juce::PluginDescription>)> answer);

    /** The result a call-out box ends with when the chooser in it made a pick. */
    static constexpr int pickedResult = 1;

    /** Ends the modal run of the call-out box the component sits in, if any, as a pick. */
    static void closeAsPick (juce::Component* component);

    static constexpr int preferredWidth = 600;
    static constexpr int preferredHeight = 600;

    /** The items of the two combo boxes, by id. */
    enum SortItem { folderItem = 1, nameItem = 2, categoryItem = 3, vendorItem = 4 };
    enum ViewItem { textItem = 1, thumbnailsItem = 2 };

    PluginListTree& getTree() noexcept              { return tree; }
    RecentPluginsComp& getRecentStrip() noexcept    { return recent; }

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void comboBoxChanged (juce::ComboBox*) override;

private:
    enum class Pick { none, tree, recent };

    static void setUpLabel (juce::Label& label, const juce::String& name, const juce::String& text);
    static void setUpComboBox (juce::ComboBox& box);

    PluginListTree tree;
    juce::TextEditor searchField;
    juce::Label sortLabel;
    RecentPluginsComp recent;
    juce::ComboBox sortCombo;
    juce::Label viewLabel;
    juce::ComboBox viewCombo;
    Pick lastPick = Pick::none;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginMenuComponent)
};
