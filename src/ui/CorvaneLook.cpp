#include "ui/CorvaneLook.h"

CorvaneLook::CorvaneLook() = default;
CorvaneLook::~CorvaneLook() = default;
