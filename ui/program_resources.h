// Hands the program's embedded resources (pictures, icon, main dialog template) to the window
// system, once, before any window is made.
#pragma once

namespace quenmoor::ui {

// The resource type of a picture's render at twice the size; same id as its "PNG" resource.
inline constexpr const wchar_t* kDensePngType = L"PNG@2x";

void RegisterProgramResources();

}  // namespace quenmoor::ui
