// The keys the program's dialogs answer themselves, before the dialog manager sees them.
#pragma once

#include "platform/win/window.h"

namespace quenmoor::ui {

// Whether key `vk` is held down now.
bool KeyHeld(int vk);

// Ctrl with `key` pressed, and not Alt: Ctrl+Alt is AltGr on many keyboards.
bool IsCtrlKey(const win::MSG& msg, win::WPARAM key);

// Ctrl+C that the dialog answers with a copy of its own text: not when the focus is on an edit
// field with selected text, which copies that selection itself.
bool IsDialogCopy(const win::MSG& msg);

}  // namespace quenmoor::ui
