#include "ui/showNameDialog.h"
#include "ui/WidgetPrompts.h"

bool showNameDialog (const juce::String& title, const juce::String& label, juce::String& name)
{
    WidgetPrompts::NameBox box;
    box.title = title;
    box.label = label;
    box.okText = TRANS ("OK");
    box.cancelText = TRANS ("Cancel");

    auto edited = name;

    if (! WidgetPrompts::get().askForName (box, edited))
        return false;

    name = edited;
    return true;
}
