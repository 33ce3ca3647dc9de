#include "plugins/PluginMenuComponent.h"

#include "plugins/PluginManager.h"

namespace
{
    // The box's own dismissal (Escape, a click outside) ends it with 0.
    constexpr int pickedResult = 1;

    /** Ends the modal run of the call-out box the component sits in, if any, as a pick. */
    void closeCallOutBoxAround (juce::Component* component)
    {
        if (component == nullptr)
            return;

        if (auto* box = component->findParentComponentOfClass<juce::CallOutBox>())
            box->exitModalState (pickedResult);
    }
}

//==============================================================================
/** The list of plug-ins, one text row per plug-in of the known list, by name. It
    rebuilds itself from every edit of the search field.
*/
class PluginMenuComponent::PluginListTree  : public juce::TreeView,
                                             public juce::TextEditor::Listener
{
public:
    /** One plug-in as a text row. The row keeps its own copy of the description: the
        framework's plug-in tree, which the list is built from, holds copies that go
        away with it. */
    class PluginListItem  : public juce::TreeViewItem
    {
    public:
        explicit PluginListItem (const juce::PluginDescription& d) : description (d) {}

        bool mightContainSubItems() override    { return false; }
        bool canBeSelected() const override     { return true; }
        int getItemHeight() const override      { return 20; }
        juce::String getUniqueName() const override { return description.descriptiveName; }

        void paintItem (juce::Graphics& g, int width, int height) override
        {
            g.setColour (juce::Colours::white);
            g.setFont (16.0f);
            g.drawText (description.descriptiveName, 5, 0, width, height,
                        juce::Justification::centredLeft, true);
        }

        void itemClicked (const juce::MouseEvent&) override    { choose(); }

        /** Closes the chooser; the caller then reads this row's plug-in. */
        void choose()   { closeCallOutBoxAround (getOwnerView()); }

        const juce::PluginDescription description;
    };

    PluginListTree (PluginManager& manager)  : pluginManager (manager)
    {
        setName ("pluginList");
        setRootItemVisible (false);
        setMultiSelectEnabled (true);
        setOpenCloseButtonsVisible (false);
        setIndentSize (10);
        setRootItem (&root);
        rebuild ({});
    }

    ~PluginListTree() override
    {
        setRootItem (nullptr);
        root.clearSubItems();
    }

    void rebuild (const juce::String& filter)
    {
        root.clearSubItems();

        const auto plugins = juce::KnownPluginList::createTree (pluginManager.getKnownPluginList().getTypes(),
                                                                juce::KnownPluginList::sortAlphabetically);

        if (plugins != nullptr)
            addTreeLevel (*plugins, filter);

        root.treeHasChanged();
    }

    PluginListItem* getSelectedPluginItem() const
    {
        if (getNumSelectedItems() > 0)
            return dynamic_cast<PluginListItem*> (getSelectedItem (0));

        return nullptr;
    }

    void chooseSelectedPlugin()
    {
        if (auto* item = getSelectedPluginItem())
            item->choose();
    }

    void textEditorTextChanged (juce::TextEditor& editor) override
    {
        rebuild (editor.getText());

        if (root.getNumSubItems() > 0)
            if (auto* first = root.getSubItem (0); first->canBeSelected())
                first->setSelected (true, true);
    }

private:
    /** A plain item that holds the rows; hidden. */
    struct RootItem  : juce::TreeViewItem
    {
        bool mightContainSubItems() override    { return true; }
    };

    void addTreeLevel (const juce::KnownPluginList::PluginTree& level, const juce::String& filter)
    {
        for (auto* sub : level.subFolders)
            addTreeLevel (*sub, filter);

        for (auto& d : level.plugins)
            if (filter.isEmpty() || d.descriptiveName.containsIgnoreCase (filter))
                root.addSubItem (new PluginListItem (d));
    }

    PluginManager& pluginManager;
    RootItem root;
};

//==============================================================================
PluginMenuComponent::PluginMenuComponent (DataModule& dataModule, PluginManager& pluginManager)
    : tree (std::make_unique<PluginListTree> (pluginManager))
{
    juce::ignoreUnused (dataModule);

    addAndMakeVisible (*tree);

    searchField.setName ("searchField");
    searchField.setMultiLine (false);
    searchField.setReturnKeyStartsNewLine (false);
    searchField.setReadOnly (false);
    searchField.setScrollbarsShown (true);
    searchField.setCaretVisible (true);
    searchField.setPopupMenuEnabled (true);
    searchField.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    searchField.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff636363));
    searchField.setColour (juce::TextEditor::highlightColourId, juce::Colour (0x409d9dc6));
    searchField.setColour (juce::CaretComponent::caretColourId, juce::Colour (0xffd5d5d5));
    searchField.setTextToShowWhenEmpty (juce::translate ("Search"), juce::Colour (0xffb2b2b2));
    searchField.setSelectAllWhenFocused (true);
    // Return and Escape go on to the chooser and the call-out box.
    searchField.setEscapeAndReturnKeysConsumed (false);
    searchField.addListener (tree.get());
    searchField.setExplicitFocusOrder (1);
    addAndMakeVisible (searchField);

    setSize (600, 400);
}

PluginMenuComponent::~PluginMenuComponent()
{
    searchField.removeListener (tree.get());
}

std::unique_ptr<juce::PluginDescription> PluginMenuComponent::getChosenPlugin() const
{
    if (auto* item = tree->getSelectedPluginItem())
        return std::make_unique<juce::PluginDescription> (item->description);

    return {};
}

void PluginMenuComponent::getPreferredSize (int& width, int& height)
{
    width = preferredWidth;
    height = preferredHeight;
}

std::unique_ptr<juce::PluginDescription> PluginMenuComponent::showInCallOutBox (juce::Component& chooser,
                                                                                juce::Rectangle<int> area)
{
   #if JUCE_MODAL_LOOPS_PERMITTED
    auto* menu = dynamic_cast<PluginMenuComponent*> (&chooser);
    int result = 0;

    {
        juce::CallOutBox box (chooser, area, nullptr);
        result = box.runModalLoop();
    }

    // A dismissed box picked nothing, even when a search had selected a row.
    if (menu != nullptr && result == pickedResult)
        return menu->getChosenPlugin();
   #else
    juce::ignoreUnused (chooser, area);
   #endif

    return {};
}

//==============================================================================
void PluginMenuComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff313131));
}

void PluginMenuComponent::resized()
{
    tree->setBounds (0, 26, getWidth(), getHeight() - 27);
    searchField.setBounds (1, 2, 150, 20);
}

bool PluginMenuComponent::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::returnKey))
        tree->chooseSelectedPlugin();

    return false;
}
