/*
 * Defines opaque colours as namespace constants, written as alpha, red, green and blue bytes. Each
 * source file that includes them gets its own copy, so a changed value reaches a view only when
 * its file is compiled again. Several names share a value and are still independent of each other.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

/** The program's shared colours. Views of every user-interface subsystem read these
    directly: they are not framework colour ids and do not follow the look-and-feel.
*/
namespace ThemeColours
{
    const juce::Colour selection          { 0xffa9b3c2 };
    // SpecialLooks fills its tabs with this value, the back ones at reduced opacity, so a change
    // here recolours them too.
    const juce::Colour panelBackground    { 0xff3b3b3b };
    const juce::Colour highlight          { 0xff379bc0 };
    const juce::Colour brightBlue         { 0xff25a7fc };
    const juce::Colour text               { 0xffffffff };
    const juce::Colour folderBackground   { 0xff282828 };
    const juce::Colour alert              { 0xffff097a };
    const juce::Colour magenta            { 0xfff53fd6 };
    const juce::Colour active             { 0xff99eb3f };
    // Same value as alert, yet separate: changing one leaves the other as it is.
    const juce::Colour warning            { 0xffff097a };
    const juce::Colour outline            { 0xff000000 };
    const juce::Colour darkBackground     { 0xff212125 };
    const juce::Colour toolbarBackground  { 0xff3b3b3b };
    const juce::Colour editorBackground   { 0xff565759 };
    const juce::Colour orange             { 0xfffca525 };
    const juce::Colour lightGrey          { 0xffb2b2b2 };
    const juce::Colour textHighlight      { 0xffa9b3c2 };
    const juce::Colour meterBackground    { 0xff1f1f1f };
    const juce::Colour deepBackground     { 0xff151515 };
    const juce::Colour progressBackground { 0xff202020 };
    const juce::Colour titleBar           { 0xff464646 };
    const juce::Colour blue               { 0xff29aae1 };
    const juce::Colour logoMagenta        { 0xfff300ff };
    const juce::Colour green              { 0xff99eb3f };

    // The wire view's boxes and audio wires.
    const juce::Colour wireBox            { 0xffafafaf };
    const juce::Colour wireBoxSelected    { 0xffd4d4d4 };
    const juce::Colour audioWire          { 0xff65d7e7 };
}
