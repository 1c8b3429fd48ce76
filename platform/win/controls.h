// The standard controls drawn by the platform: "Button", "Static", "Edit" and the tooltip
// control "tooltips_class32". Their classes are registered through the class installer, so they
// exist whenever a window or a dialog template asks for them.
#pragma once

#include "platform/win/messages.h"
#include "platform/win/styles.h"
#include "platform/win/types.h"

namespace quenmoor::win {

inline const LPCWSTR WC_BUTTONW = L"Button";
inline const LPCWSTR WC_STATICW = L"Static";
inline const LPCWSTR WC_EDITW = L"Edit";
inline const LPCWSTR TOOLTIPS_CLASSW = L"tooltips_class32";

// Registers the four classes (once; later calls do nothing). The window system calls it on
// the first class lookup that misses.
void InstallStandardControls();

}  // namespace quenmoor::win
