// quenmoor-desktop-entry: writes the desktop entry from its template at build time, with the
// MIME types of every picture type the imaging kit loads, so that "Open With" offers the program
// for each of them.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/imaging/image_type.h"

namespace {

// The newer formats go by more than one name on desktops (HEIC files are image/heif in
// shared-mime-info, image/heic elsewhere): each is claimed under every name.
constexpr const char* kAlsoClaimed[] = {"image/heic", "image/heif", "image/avif", "image/webp",
                                        "image/jxl"};

std::string MimeTypeList() {
  std::vector<std::string> list;
  std::set<std::string> seen;
  const auto add = [&](const char* type) {
    if (type != nullptr && seen.insert(type).second) list.emplace_back(type);
  };
  for (const quenmoor::imaging::KnownExtension& e : quenmoor::imaging::KnownExtensions())
    add(e.mime);
  for (const char* type : kAlsoClaimed) add(type);
  std::string out;
  for (const std::string& type : list) out += type + ";";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("Usage: quenmoor-desktop-entry TEMPLATE OUT\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "quenmoor-desktop-entry: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string marker = "@MIME_TYPES@";
  const size_t at = text.find(marker);
  if (at == std::string::npos) {
    std::fprintf(stderr, "quenmoor-desktop-entry: %s has no %s\n", argv[1], marker.c_str());
    return 1;
  }
  text.replace(at, marker.size(), MimeTypeList());
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "quenmoor-desktop-entry: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
