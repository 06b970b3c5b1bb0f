#include "Platform/KeyboardEventTap.h"

#include "Platform/X11KeyboardEventTap.h"

std::unique_ptr<KeyboardEventTap> KeyboardEventTap::createForDesktop()
{
    return std::make_unique<X11KeyboardEventTap>();
}
