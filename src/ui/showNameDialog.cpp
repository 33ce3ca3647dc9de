/*
 * Packs the texts into a NameBox and hands it to the asynchronous prompt. The answer comes back
 * through a lambda that drops a cancelled one.
 */
#include "ui/showNameDialog.h"
#include "ui/WidgetPrompts.h"

namespace
{
    WidgetPrompts::NameBox nameBoxOf (const juce::String& title, const juce::String& label)
    {
        WidgetPrompts::NameBox box;
        box.title = title;
        box.label = label;
        box.okText = TRANS ("OK");
        box.cancelText = TRANS ("Cancel");
        return box;
    }
}

void showNameDialogAsync (const juce::String& title, const juce::String& label, const juce::String& name,
                          std::function<void (const juce::String&)> onOk)
{
    // The callback is moved into the lambda, which then owns it for as long as the prompt keeps
    // the lambda.
    WidgetPrompts::get().askForNameAsync (nameBoxOf (title, label), name,
                                          [onOk = std::move (onOk)] (bool accepted, const juce::String& typed)
                                          {
                                              // Calling an empty std::function would throw, so a
                                              // caller may pass nullptr.
                                              if (accepted && onOk != nullptr)
                                                  onOk (typed);
                                          });
}
