// quenmoor-info: the print calculator's answers on the command line.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/info_report.h"
#include "platform/imaging/image_type.h"
#include "platform/imaging/ximage.h"
#include "platform/text/wide_text.h"

namespace {

constexpr const char* kUsage =
    "Usage: quenmoor-info [--json] FILE...\n"
    "       quenmoor-info [--json] --pixels W H [--bytes N]\n"
    "\n"
    "Tells how large a picture can be printed at high quality.\n"
    "\n"
    "  FILE          a picture file; each is checked and loaded as the program's\n"
    "                window loads it (by the last three letters of its name, or\n"
    "                a .jpeg, .tiff or .jfif extension), then its Format, Size,\n"
    "                Location, Dimensions, Aspect ratio and largest print are\n"
    "                printed, a blank line between files\n"
    "  --pixels W H  no file: the picture's width and height in pixels, whole\n"
    "                numbers from 1 to 2147483647\n"
    "  --bytes N     with --pixels: the size of the picture's file in bytes, a\n"
    "                whole number from 0 to 9223372036854775807; adds the Size line\n"
    "  --json        print one JSON object per picture, one per line, with the keys\n"
    "                format, location, size, width, height and orientation (files;\n"
    "                width and height as displayed, orientation the EXIF value 1-8\n"
    "                applied), size (with --bytes), dimensions, aspect_ratio,\n"
    "                max_print_cm, max_print_in, max_print_width, printable and\n"
    "                portrait\n"
    "  --help        show this text\n"
    "\n"
    "Files and --pixels cannot be mixed. Without --json, each answer is printed\n"
    "on its own line, labelled as the program's window labels it. A file that\n"
    "cannot be analysed is reported on stderr with the window's two status\n"
    "lines and its path (for example \"Sorry. Cant load. PATH\"); the other\n"
    "files are still analysed and the exit status is 1. A wrong argument is\n"
    "reported on stderr and the exit status is 2.\n";

constexpr int kUsageError = 2;

// A whole decimal number from `low` to `high`, nothing else (no sign, no blanks).
std::optional<std::uint64_t> ParseWhole(std::string_view text, std::uint64_t low,
                                        std::uint64_t high) {
  if (text.empty() || text.size() > 40) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (high - digit) / 10) return std::nullopt;  // would pass `high`
    value = value * 10 + digit;
  }
  if (value < low) return std::nullopt;
  return value;
}

// Checks and loads one file as the preview does; prints its report, or its two status lines and
// its path on stderr. Returns false when the file could not be analysed.
bool AnalyseFile(const std::string& arg, bool json, bool& reported) {
  using namespace quenmoor;
  const std::wstring path = WideFromBytes(arg);
  const wchar_t* line1 = nullptr;
  const wchar_t* line2 = nullptr;
  imaging::PathType type;
  if (path.size() < 5) {
    line1 = InvalidFileStatusLine, line2 = TryAgainStatusLine;
  } else if ((type = imaging::PathTypeOf(path)).type == imaging::kTypeUnknown) {
    line1 = InvalidFormatStatusLine, line2 = TryAgainStatusLine;
  }
  // The size is measured before the load, as the window does.
  const std::int64_t bytes = imaging::FileByteCount(path.c_str());
  imaging::CxImage image;
  if (!line1 && !image.LoadFromFile(path.c_str(), type.type)) {
    line1 = SorryStatusLine, line2 = CantLoadStatusLine;
  }
  if (line1) {
    const std::string message =
        BytesFromWide(line1) + " " + BytesFromWide(line2) + " " + arg + "\n";
    std::fwrite(message.data(), 1, message.size(), stderr);
    return false;
  }
  PictureReport report = MakeReport(image.PixelWidth(), image.PixelHeight(), bytes);
  report.format = type.extension;
  report.location = path;
  report.orientation = image.Orientation();
  std::string out = json ? ReportAsJson(report) : ReportAsText(report);
  if (!json && reported) out.insert(out.begin(), '\n');
  reported = true;
  std::fwrite(out.data(), 1, out.size(), stdout);
  return true;
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "quenmoor-info: %s (see --help)\n", message.c_str());
  return kUsageError;
}

}  // namespace

int main(int argc, char** argv) {
  bool json = false;
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  std::optional<std::int64_t> bytes;
  std::vector<std::string> files;

  constexpr std::uint64_t kMaxSide = 2147483647u;
  constexpr std::uint64_t kMaxBytes = 9223372036854775807u;

  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--json") {
      json = true;
    } else if (arg == "--pixels") {
      if (width) return UsageError("--pixels is given twice");
      if (i + 2 >= argc) return UsageError("--pixels needs a width and a height");
      const auto w = ParseWhole(argv[i + 1], 1, kMaxSide);
      if (!w) {
        return UsageError("the width must be a whole number from 1 to 2147483647, not '" +
                          std::string(argv[i + 1]) + "'");
      }
      const auto h = ParseWhole(argv[i + 2], 1, kMaxSide);
      if (!h) {
        return UsageError("the height must be a whole number from 1 to 2147483647, not '" +
                          std::string(argv[i + 2]) + "'");
      }
      width = static_cast<std::uint32_t>(*w);
      height = static_cast<std::uint32_t>(*h);
      i += 2;
    } else if (arg == "--bytes") {
      if (bytes) return UsageError("--bytes is given twice");
      if (i + 1 >= argc) return UsageError("--bytes needs a byte count");
      const auto n = ParseWhole(argv[i + 1], 0, kMaxBytes);
      if (!n) {
        return UsageError("the byte count must be a whole number from 0 to 9223372036854775807, "
                          "not '" + std::string(argv[i + 1]) + "'");
      }
      bytes = static_cast<std::int64_t>(*n);
      i += 1;
    } else if (arg == "--") {
      for (++i; i < argc; ++i) files.emplace_back(argv[i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError("unknown option '" + std::string(arg) + "'");
    } else {
      files.emplace_back(arg);
    }
  }

  if (!files.empty()) {
    if (width || bytes) return UsageError("files and --pixels or --bytes cannot be mixed");
    bool allAnalysed = true;
    bool reported = false;
    for (const std::string& file : files) {
      allAnalysed = AnalyseFile(file, json, reported) && allAnalysed;
      std::fflush(stdout);
    }
    return std::fflush(stdout) == 0 && allAnalysed ? 0 : 1;
  }
  if (!width) {
    return UsageError(bytes ? "--bytes needs --pixels W H"
                            : "no picture given: name a FILE or use --pixels W H");
  }

  const quenmoor::PictureReport report = quenmoor::MakeReport(*width, *height, bytes);
  const std::string out = json ? quenmoor::ReportAsJson(report) : quenmoor::ReportAsText(report);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
