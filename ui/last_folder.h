// The folder of the last picture, remembered across runs so that the open-file dialog opens
// there again. Kept as the folder's bytes in a small state file.
#pragma once

#include <string>
#include <string_view>

namespace quenmoor::ui {

// "$XDG_STATE_HOME/quenmoor/last-folder", or under "$HOME/.local/state" when XDG_STATE_HOME is
// unset or not absolute; empty when neither gives an absolute folder.
std::string DefaultStateFile();

// The remembered folder; empty when there is none or it is no longer a folder.
std::wstring ReadLastFolder(const std::string& stateFile);

// Remembers the folder that holds `picture` (a full path). Writes a new file and renames it over
// the old one, so a crash never leaves half a path. False when it could not be written.
bool RememberFolderOf(const std::string& stateFile, std::wstring_view picture);

}  // namespace quenmoor::ui
