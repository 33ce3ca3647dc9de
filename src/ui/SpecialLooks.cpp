#include "ui/SpecialLooks.h"

namespace
{
    std::unique_ptr<SpecialLooks>& globalInstance()
    {
        static std::unique_ptr<SpecialLooks> instance;
        return instance;
    }
}

SpecialLooks::SpecialLooks() = default;
SpecialLooks::~SpecialLooks() = default;

SpecialLooks& SpecialLooks::createGlobal()
{
    globalInstance() = std::make_unique<SpecialLooks>();
    return *globalInstance();
}

SpecialLooks* SpecialLooks::getGlobal() noexcept
{
    return globalInstance().get();
}

void SpecialLooks::deleteGlobal()
{
    globalInstance().reset();
}
