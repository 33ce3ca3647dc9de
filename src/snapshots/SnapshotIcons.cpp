#include "snapshots/SnapshotIcons.h"

namespace
{
    // 24 x 24 boxes, one filled path each; the colour is put in when drawn.
    const char* svgFor (SnapshotIcons::Id id)
    {
        using Id = SnapshotIcons::Id;

        switch (id)
        {
            case Id::create:
                return R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M10.5 4h3v6.5H20v3h-6.5V20h-3v-6.5H4v-3h6.5z"/></svg>)";
            case Id::update:
                return R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M10.5 3h3v8h3.5L12 16 7 11h3.5zM4 15h2.5v3.5h11V15H20v6H4z"/></svg>)";
            case Id::recall:
                return R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M7 4l12 8-12 8z"/></svg>)";
            case Id::rename:
                return R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M15.5 3.5l5 5L9 20H4v-5zM4 21.5h16V23H4z"/></svg>)";
            case Id::remove:
                return R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M6.1 4L12 9.9 17.9 4 20 6.1 14.1 12 20 17.9 17.9 20 12 14.1 6.1 20 4 17.9 9.9 12 4 6.1z"/></svg>)";
            case Id::filter:
                return R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M3 4h18l-7 8.5V19l-4 2v-8.5z"/></svg>)";
            case Id::options:
                return R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M3 10h4v4H3zM10 10h4v4h-4zM17 10h4v4h-4z"/></svg>)";
            case Id::presets:
                return R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M3 5h3v3H3zM8 5h13v3H8zM3 10.5h3v3H3zM8 10.5h13v3H8zM3 16h3v3H3zM8 16h13v3H8z"/></svg>)";
        }

        return "";
    }
}

std::unique_ptr<juce::Drawable> SnapshotIcons::create (Id id, juce::Colour colour)
{
    auto xml = juce::parseXML (juce::String (svgFor (id)));

    if (xml == nullptr)
        return {};

    for (auto* path : xml->getChildWithTagNameIterator ("path"))
        path->setAttribute ("fill", "#" + colour.toDisplayString (false));

    auto drawable = juce::Drawable::createFromSVG (*xml);

    // Buttons fit the icon by its box, not by its ink.
    if (auto* composite = dynamic_cast<juce::DrawableComposite*> (drawable.get()))
        composite->setBoundingBox (juce::Rectangle<float> (0.0f, 0.0f, 24.0f, 24.0f));

    return drawable;
}
