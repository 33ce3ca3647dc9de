/*
 * Turns an icon's id into a drawable: svgOf picks the SVG text, and create parses it and builds
 * the drawable. Nothing is cached, so each call parses again and the caller owns the result.
 */
#include "views/PatchGridIcons.h"

namespace
{
    // 32 x 32 artwork; the buttons fit it to their size.
    constexpr const char* hardwareInputsSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32">
  <circle cx="20" cy="16" r="10" fill="#6f798a" stroke="#000" stroke-width="1"/>
  <path d="M2 13 H11 V8.5 L19 16 L11 23.5 V19 H2 Z" fill="#25a7fc" stroke="#000" stroke-width="1"/>
</svg>)";

    // The input icon's disc and arrow with the disc moved to the left, so that the arrow leads out
    // of it instead of into it.
    constexpr const char* hardwareOutputsSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32">
  <circle cx="12" cy="16" r="10" fill="#6f798a" stroke="#000" stroke-width="1"/>
  <path d="M13 13 H22 V8.5 L30 16 L22 23.5 V19 H13 Z" fill="#fca525" stroke="#000" stroke-width="1"/>
</svg>)";

    constexpr const char* chainInputsSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32">
  <path d="M6 3 H14 L10 10 Z" fill="#25a7fc" stroke="#000" stroke-width="1"/>
  <path d="M18 3 H26 L22 10 Z" fill="#25a7fc" stroke="#000" stroke-width="1"/>
  <rect x="3" y="13" width="26" height="9" rx="1.5" fill="#fccb56" stroke="#000" stroke-width="1"/>
</svg>)";

    // The bar sits above the triangles here and below them in the chain input icon.
    constexpr const char* chainOutputsSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32">
  <rect x="3" y="6" width="26" height="9" rx="1.5" fill="#fccb56" stroke="#000" stroke-width="1"/>
  <path d="M6 19 H14 L10 26 Z" fill="#fccb56" stroke="#000" stroke-width="1"/>
  <path d="M18 19 H26 L22 26 Z" fill="#fccb56" stroke="#000" stroke-width="1"/>
</svg>)";

    // Both shapes are outlines without a fill, so the background shows through.
    constexpr const char* audioCueOutputsSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32">
  <rect x="3" y="3" width="26" height="26" rx="5" fill="none" stroke="#8fe954" stroke-width="2.5"/>
  <path d="M6 16 H9 L11 10 L14 22 L17 7 L20 25 L23 11 L25 16 H27" fill="none" stroke="#8fe954" stroke-width="2" stroke-linejoin="round"/>
</svg>)";

    const char* svgOf (PatchGridIcons::Icon icon)
    {
        // There is no default case, so a compiler can warn when a new icon has no artwork here.
        // The return below serves values outside the enum.
        switch (icon)
        {
            case PatchGridIcons::hardwareInputs:    return hardwareInputsSvg;
            case PatchGridIcons::hardwareOutputs:   return hardwareOutputsSvg;
            case PatchGridIcons::chainInputs:       return chainInputsSvg;
            case PatchGridIcons::chainOutputs:      return chainOutputsSvg;
            case PatchGridIcons::audioCueOutputs:   return audioCueOutputsSvg;
        }

        return hardwareInputsSvg;
    }
}

std::unique_ptr<juce::Drawable> PatchGridIcons::create (Icon icon)
{
    // parseXML and createFromSVG both return null on failure, and either failure leads to the
    // empty drawable below, so callers need no null test.
    if (auto xml = juce::parseXML (juce::String (svgOf (icon))))
        if (auto drawable = juce::Drawable::createFromSVG (*xml))
            return drawable;

    return std::make_unique<juce::DrawableComposite>();   // never reached with the artwork above
}
