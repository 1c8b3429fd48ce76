// GDK key values to the window system's virtual keys.
#pragma once

#include "platform/win/types.h"

namespace quenmoor::host {

// The virtual key (VK_*) of a GDK key value, or 0 when none stands for it. Letters map to
// 'A'..'Z' whatever their case, digits to '0'..'9'; Shift+Tab's ISO_Left_Tab is Tab; the
// left and right Shift, Control and Alt keys map to the generic VK_SHIFT, VK_CONTROL, VK_MENU.
win::UINT VirtualKeyFromKeyval(unsigned int keyval);

// True when TranslateMessage makes the character of this key itself, so the host must not feed
// the character again.
bool KeyMakesOwnChar(win::UINT vk);

}  // namespace quenmoor::host
