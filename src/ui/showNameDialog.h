#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Asks for a name in the program's name box: one text editor ("NameBox") holding the
    current name, "OK" (Return) and "Cancel" (Escape). Shown without waiting, as a show
    may be running: the callback gets the typed name (which may be empty) on OK only,
    and must find out whether what it acts on is still there. Title and label come
    translated from the caller. Goes through WidgetPrompts. Message thread. */
void showNameDialogAsync (const juce::String& title, const juce::String& label, const juce::String& name,
                          std::function<void (const juce::String& typedName)> onOk);
