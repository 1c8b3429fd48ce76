/*
 * Turns an open-file request into a modal GtkFileChooserNative and turns the user's answer back
 * into a path. The request's wide texts become UTF-8 for the title and filter names. Each filter's
 * pattern list becomes case-insensitive globs. The start folder falls back from the asked folder
 * to pictures, then to home. An accepted name may get the default extension appended, and the
 * dialog is destroyed before the result is returned.
 */
#include "platform/host/gtk/file_chooser.h"

#include <sys/stat.h>

#include "platform/owners/glib_owners.h"
#include "platform/text/wide_text.h"

namespace quenmoor::host {

std::string Utf8ForGtk(std::wstring_view text) {
  const std::string bytes = BytesFromWide(text);
  // The byte length is passed, so the whole converted text is checked; invalid sequences are
  // replaced in the returned copy.
  const GlibString valid{g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()))};
  return valid.get();
}

std::string CaseInsensitiveGlob(std::string_view pattern) {
  std::string out;
  // Each ASCII letter becomes four bytes, such as 'J' to "[jJ]", so four times the input is the
  // most the result can need.
  out.reserve(pattern.size() * 4);
  for (const char c : pattern) {
    const bool lower = c >= 'a' && c <= 'z';
    const bool upper = c >= 'A' && c <= 'Z';
    // Bytes of multi-byte UTF-8 characters fall outside both ranges and are copied unchanged.
    if (!lower && !upper) {
      out += c;
      continue;
    }
    out += '[';
    out += lower ? c : static_cast<char>(c - 'A' + 'a');
    out += lower ? static_cast<char>(c - 'a' + 'A') : c;
    out += ']';
  }
  return out;
}

std::vector<std::string> GlobsFromPatternList(std::wstring_view list) {
  std::vector<std::string> globs;
  size_t start = 0;
  // The `<=` also visits the empty piece after a trailing semicolon, or the single piece of an
  // empty list; empty pieces are skipped below. For example "*.bmp; *wmf" gives "*.[bB][mM][pP]"
  // and "*[wW][mM][fF]".
  while (start <= list.size()) {
    size_t end = list.find(L';', start);
    if (end == std::wstring_view::npos) end = list.size();
    std::wstring_view one = list.substr(start, end - start);
    while (!one.empty() && (one.front() == L' ' || one.front() == L'\t')) one.remove_prefix(1);
    while (!one.empty() && (one.back() == L' ' || one.back() == L'\t')) one.remove_suffix(1);
    // Only the exact trimmed text "*.*" is widened; other patterns with dots keep their literal
    // dot.
    if (one == L"*.*") {
      // Every file, as the classic dialog reads it: names without a dot too.
      globs.emplace_back("*");
    } else if (!one.empty()) {
      globs.push_back(CaseInsensitiveGlob(BytesFromWide(one)));
    }
    start = end + 1;
  }
  return globs;
}

std::string WithDefaultExtension(std::string path, std::wstring_view defaultExtension) {
  if (defaultExtension.empty() || path.empty()) return path;
  const size_t slash = path.find_last_of('/');
  const std::string_view name =
      std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  // Any dot counts, so "archive.tar" and ".profile" are kept as chosen, and a path ending in '/'
  // has an empty name and is kept too.
  if (name.empty() || name.find('.') != std::string_view::npos) return path;
  struct stat info {};
  // An existing dotless file such as "Makefile" is returned unchanged. Otherwise "/home/u/photo"
  // with default "jpg" becomes "/home/u/photo.jpg".
  if (stat(path.c_str(), &info) == 0) return path;
  return path + "." + BytesFromWide(defaultExtension);
}

std::string StartFolder(const std::string& asked) {
  if (!asked.empty() && g_path_is_absolute(asked.c_str()) &&
      g_file_test(asked.c_str(), G_FILE_TEST_IS_DIR)) {
    return asked;
  }
  const gchar* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
  if (pictures != nullptr && g_file_test(pictures, G_FILE_TEST_IS_DIR)) return pictures;
  const gchar* home = g_get_home_dir();
  // An empty result tells the caller to leave the chooser's folder unset.
  return home != nullptr && g_file_test(home, G_FILE_TEST_IS_DIR) ? std::string(home)
                                                                  : std::string();
}

std::optional<std::string> RunFileChooser(GtkWindow* parent, const win::OpenFileRequest& request) {
  const std::string title = request.title.empty() ? std::string("Open") : Utf8ForGtk(request.title);
  const ObjectRef<GtkFileChooserNative> native{gtk_file_chooser_native_new(
      title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel")};
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native.get());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native.get()), TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_select_multiple(chooser, FALSE);

  GtkFileFilter* selected = nullptr;
  // Filters are added in request order. A selectedFilter outside the range leaves `selected` null,
  // so no filter is chosen explicitly.
  for (size_t i = 0; i < request.filters.size(); ++i) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, Utf8ForGtk(request.filters[i].first).c_str());
    for (const std::string& glob : GlobsFromPatternList(request.filters[i].second)) {
      gtk_file_filter_add_pattern(filter, glob.c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);  // the chooser takes the floating reference
    if (i == request.selectedFilter) selected = filter;
  }
  if (selected != nullptr) gtk_file_chooser_set_filter(chooser, selected);
  // GTK's own chooser opens on "Recent" when told no folder, which is empty at first use.
  const std::string folder = StartFolder(BytesFromWide(request.initialFolder));
  if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  if (!request.initialName.empty()) {
    const std::string initial = BytesFromWide(request.initialName);
    // A relative initial name is ignored, and the chooser keeps the folder set above.
    if (g_path_is_absolute(initial.c_str()))
      gtk_file_chooser_set_filename(chooser, initial.c_str());
  }

  std::optional<std::string> chosen;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(native.get())) == GTK_RESPONSE_ACCEPT) {
    // A null filename leaves `chosen` empty, the same as a cancel.
    if (const GlibString name{gtk_file_chooser_get_filename(chooser)}) {
      chosen = WithDefaultExtension(name.get(), request.defaultExtension);
    }
  }
  gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(native.get()));
  return chosen;
}

}  // namespace quenmoor::host
