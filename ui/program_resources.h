// Hands the program's embedded resources (pictures, icon, main dialog template) to the window
// system, once, before any window is made.
#pragma once

namespace quenmoor::ui {

void RegisterProgramResources();

}  // namespace quenmoor::ui
