// The open-file dialog on GTK: GtkFileChooserNative (the desktop portal's chooser where there is
// one, GTK's own elsewhere) with the request's filters.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/host.h"

namespace quenmoor::host {

// A text for GTK: UTF-8, with anything that is not valid UTF-8 replaced.
std::string Utf8ForGtk(std::wstring_view text);

// "*.jpg" -> "*.[jJ][pP][gG]": users expect "PHOTO.JPG" to match, and GTK 3 globs (and the
// portal's) are case-sensitive. Everything but ASCII letters stays as it is.
std::string CaseInsensitiveGlob(std::string_view pattern);

// A pattern list such as "*.bmp;*.jpg; *wmf" split at the semicolons, blanks around each pattern
// dropped, each made case-insensitive. Patterns are kept as written otherwise.
std::vector<std::string> GlobsFromPatternList(std::wstring_view list);

// The chosen path with the default extension appended when its name has none and the path as
// chosen names no file (the user typed "photo" meaning "photo.JPG").
std::string WithDefaultExtension(std::string path, std::wstring_view defaultExtension);

// The folder the chooser opens in: `asked` when it is a folder, else the user's pictures folder
// (XDG_PICTURES_DIR), else the home folder; empty when none exists.
std::string StartFolder(const std::string& asked);

// Runs the chooser modally, transient for `parent` (may be null). The chosen path comes back as
// the file system's bytes; nullopt when the user cancelled.
std::optional<std::string> RunFileChooser(GtkWindow* parent, const win::OpenFileRequest& request);

}  // namespace quenmoor::host
