/*
 * Builds and paints the rows of a tree that mirrors a ValueTree of mappable parameters, and turns
 * clicks on them into mappings. The constructor makes a node's row and, recursively, the rows of
 * its children. A row stores no assignments: painting and clicking ask the owning tree, passing it
 * a controllable id and a parameter id. The colour tests walk the node's whole branch, so a group
 * shows what is mapped below it. paintItem and itemClicked rely on the same row geometry, so their
 * numbers must change together.
 */
#include "controllers/ControllerMapTreeItem.h"

#include "controllers/ControllerMapParentItem.h"
#include "controllers/ControllerMapTree.h"
#include "engine/Identifiers.h"
#include "engine/InputChecks.h"
#include "ui/OrvelleLookAndFeel.h"

namespace
{
    const juce::Colour green (0xff99eb3f);
    const juce::Colour orange (0xfffca525);
    const juce::Colour rowBackground (0xff282828);
    const juce::Colour groupBackground (0xff595959);     // the row colour brightened by 0.3
    const juce::Colour elsewhere (0xff4e7820);           // green darkened by 0.95
    const juce::Colour mapBox (0xff3c3c3c);
    const juce::Colour mapBoxMine (0xff646464);

    const juce::String unknownId ("unknown");
}

ControllerMapTreeItem::ControllerMapTreeItem (ControllerMapTree& owner, const juce::ValueTree& n)
    : tree (owner),
      node (n),
      controllableId (n.getProperty (IDs::ctrl_ControllableId, unknownId).toString()),
      parameterId (InputChecks::readInt (n.getProperty (IDs::ctrl_ParameterId), 0))
{
    // The default above only covers a missing property; one that is present but empty gets the
    // marker here, which hasRealTarget and anyNode test for.
    if (controllableId.isEmpty())
        controllableId = unknownId;

    for (auto child : node)
        addSubItem (new ControllerMapTreeItem (tree, child));
}

ControllerMapTreeItem::~ControllerMapTreeItem() = default;

bool ControllerMapTreeItem::mightContainSubItems()
{
    return node.getNumChildren() > 0;
}

juce::String ControllerMapTreeItem::getParameterName() const
{
    return node.getProperty (IDs::ctrl_ParameterName, "Unknown").toString();
}

juce::String ControllerMapTreeItem::getUniqueName() const
{
    // For id "abc", parameter 3 and name "Gain" this gives "abc-3Gain". TreeView uses these names
    // to save and restore which rows are open, so a new format would not fit a state saved
    // earlier.
    return controllableId + "-" + juce::String (parameterId) + getParameterName();
}

std::unique_ptr<juce::Component> ControllerMapTreeItem::createItemComponent()
{
    if ((bool) node.getProperty (IDs::ctrl_isProcessor, false) || getParameterName() == "Corvane Commands")
        return std::make_unique<ControllerMapParentItem> (tree, node);

    return {};
}

bool ControllerMapTreeItem::hasRealTarget() const
{
    return controllableId != unknownId && parameterId >= 0;
}

bool ControllerMapTreeItem::anyNode (const juce::ValueTree& n, const std::function<bool (const juce::String&, int)>& test)
{
    const auto id = n.getProperty (IDs::ctrl_ControllableId, unknownId).toString();
    const int parameter = InputChecks::readInt (n.getProperty (IDs::ctrl_ParameterId), 0);

    // A node without a target of its own fails here and is not passed to the test; the search then
    // goes down into the children and stops at the first hit.
    if (id.isNotEmpty() && id != unknownId && parameter >= 0 && test (id, parameter))
        return true;

    for (auto child : n)
        if (anyNode (child, test))
            return true;

    return false;
}

bool ControllerMapTreeItem::isMine() const
{
    return anyNode (node, [this] (const juce::String& id, int parameter) { return tree.isAssignedToCurrentControl (id, parameter); });
}

bool ControllerMapTreeItem::isMappedToAny() const
{
    return anyNode (node, [this] (const juce::String& id, int parameter) { return tree.isAssignedToAnyControl (id, parameter); });
}

juce::Colour ControllerMapTreeItem::getBackgroundColour() const
{
    const bool mine = isMine();

    // A mapping to the current control wins: a group holding one parameter mapped to it and
    // another mapped to a different control turns orange. The second walk of the branch runs only
    // when the first finds nothing.
    if (! mine && isMappedToAny())
        return elsewhere;

    if (isLeaf())
        return mine ? green : rowBackground;

    return mine ? orange : groupBackground;
}

void ControllerMapTreeItem::paintItem (juce::Graphics& g, int width, int height)
{
    const bool mine = isMine();
    const auto w = (float) width, h = (float) height;
    const bool leaf = isLeaf();
    const bool mapBoxShown = leaf && hasRealTarget();

    g.setColour (getBackgroundColour());
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);
    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (0.0f, 0.0f, w, h, 4.0f, 1.0f);

    int nameRight = width - 4;

    if (mapBoxShown)
    {
        g.setColour (mine ? mapBoxMine : mapBox);
        g.fillRoundedRectangle (1.0f, 1.0f, 53.0f, h - 2.0f, 2.0f);
        g.setColour (mine ? juce::Colours::black : green);
        g.setFont (OrvelleLookAndFeel::makeFont (0.6f * h));
        g.drawText ("Map", juce::Rectangle<float> (1.0f, 1.0f, 53.0f, h - 2.0f), juce::Justification::centred, false);

        if (mine)
        {
            // In a row 400 wide and 24 high the box starts at 400 - 96 - 4 = 300 and ends at 396,
            // which leaves the name up to 296.
            const juce::Rectangle<float> box (w - 4.0f * h - 4.0f, 1.0f, 4.0f * h, h - 2.0f);
            g.setColour (mapBox);
            g.fillRoundedRectangle (box, 2.0f);
            g.setColour (juce::Colours::white);
            g.drawText ("Transform", box, juce::Justification::centred, false);
            nameRight = (int) box.getX() - 4;
        }
    }
    else if (! leaf && ((bool) node.getProperty (IDs::ctrl_isProcessor, false) || getParameterName() == "Corvane Commands"))
    {
        nameRight = width - 2 * height - 110;   // the preset and only-if-selected buttons
    }

    // The name starts clear of what stands to its left: the "Map" box ends at 54, the open sign of
    // a group at 14.
    const int nameX = leaf ? (mapBoxShown ? 60 : 5) : 17;
    g.setColour (mine ? juce::Colours::black : juce::Colours::white);
    g.setFont (OrvelleLookAndFeel::makeFont (0.7f * h));
    g.drawFittedText (getParameterName(), nameX, 0, juce::jmax (0, nameRight - nameX), height,
                      juce::Justification::centredLeft, 1, 0.8f);

    if (! leaf)
        g.drawText (isOpen() ? "-" : "+", 0, 0, 14, height, juce::Justification::centred, false);
}

void ControllerMapTreeItem::itemClicked (const juce::MouseEvent& e)
{
    // The "Transform" test below uses this width with rowHeight: at 400 the zone starts at 300,
    // where paintItem draws the box.
    const int width = getItemWidth() > 0 ? getItemWidth() : getItemPosition (false).getWidth();

    if (e.x < mapZoneWidth)
    {
        if (! isLeaf())
        {
            setOpen (! isOpen());
            return;
        }

        // Either key makes the last argument false; a plain click passes true. The repaint then
        // shows the result, since rows look up their assignments while painting.
        const bool adding = e.mods.isShiftDown() || e.mods.isCtrlDown();
        tree.toggleMapping (controllableId, parameterId, ! adding);
        tree.repaint();
        return;
    }

    // the "Transform" box, drawn only on a leaf mapped to the current control
    if (isLeaf() && e.x >= width - 4 * rowHeight - 4 && tree.isAssignedToCurrentControl (controllableId, parameterId))
        tree.showTransformEditor (controllableId, parameterId, tree.localAreaToGlobal (getItemPosition (true)));
}

void ControllerMapTreeItem::itemDoubleClicked (const juce::MouseEvent& e)
{
    // The map zone already took both clicks; elsewhere a double-click opens a group.
    if (e.x >= mapZoneWidth)
        juce::TreeViewItem::itemDoubleClicked (e);
}
