#include "cues/CueList.h"

CueGroup::~CueGroup()
{
    while (! cues.empty())
        cues.pop_back();
}

Cue* CueGroup::addCue (std::unique_ptr<Cue> cue)
{
    if (cue == nullptr)
        return nullptr;

    cues.push_back (std::move (cue));
    return cues.back().get();
}

Cue* CueGroup::getCue (int index) const
{
    return juce::isPositiveAndBelow (index, (int) cues.size()) ? cues[(size_t) index].get() : nullptr;
}

Cue* CueGroup::findCueByNumber (const juce::String& cueNumber) const
{
    for (auto& cue : cues)
    {
        if (cue->getNumber() == cueNumber)
            return cue.get();

        if (auto* group = dynamic_cast<CueGroup*> (cue.get()))
            if (auto* found = group->findCueByNumber (cueNumber))
                return found;
    }

    return nullptr;
}

//==============================================================================
CueList::~CueList() = default;

namespace
{
    /** Every cue of the group, depth first, in firing order. */
    void flatten (const CueGroup& group, juce::Array<Cue*>& result)
    {
        for (int i = 0; i < group.getNumCues(); ++i)
        {
            auto* cue = group.getCue (i);
            result.add (cue);

            if (auto* inner = dynamic_cast<CueGroup*> (cue))
                flatten (*inner, result);
        }
    }
}

bool CueList::contains (const Cue* cue) const
{
    juce::Array<Cue*> all;
    flatten (*this, all);
    return cue != nullptr && all.contains (const_cast<Cue*> (cue));
}

Cue* CueList::cueAfter (const Cue* cue) const
{
    juce::Array<Cue*> all;
    flatten (*this, all);
    const auto index = all.indexOf (const_cast<Cue*> (cue));
    return index >= 0 ? all[index + 1] : nullptr;
}

void CueList::fireCue (Cue* cue, bool advance)
{
    if (! contains (cue))
        return;

    current = cue;
    cue->fire();

    if (advance)
        next = cueAfter (cue);
}
