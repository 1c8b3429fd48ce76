// quenmoor-info: the print calculator's answers on the command line.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "analysis/format_text.h"
#include "analysis/print_analysis.h"
#include "analysis/print_entry.h"
#include "app/info_jobs.h"
#include "app/info_report.h"
#include "app/info_walk.h"
#include "platform/imaging/image_type.h"
#include "platform/imaging/load_failure.h"
#include "platform/imaging/probe.h"
#include "platform/imaging/ximage.h"
#include "platform/text/wide_text.h"

namespace {

using quenmoor::NameList;
using quenmoor::OrderedJobs;
using quenmoor::PathWalker;
using quenmoor::WalkItem;

constexpr const char* kUsage =
    "Usage: quenmoor-info [OPTIONS] FILE|FOLDER...\n"
    "       quenmoor-info [--json|--csv] [--sizes] [--print WxH] [--distance D]\n"
    "                     [--acuity MINUTES] --pixels W H [--bytes N]\n"
    "\n"
    "Tells how large a picture can be printed at high quality.\n"
    "\n"
    "  FILE          a picture file; each is checked and loaded as the program's\n"
    "                window loads it (by the last three letters of its name, or\n"
    "                a longer extension: .jpeg, .tiff, .jfif, .heic, .heif, .hif,\n"
    "                .avif, .webp or .jxl), then its Format, Size,\n"
    "                Location, Dimensions, Aspect ratio and largest print are\n"
    "                printed, a blank line between files\n"
    "  -r, --recursive\n"
    "                a FOLDER is searched, with its sub-folders, for files with a\n"
    "                picture's extension; hidden files and folders are skipped, and\n"
    "                the files are reported sorted by their paths\n"
    "                  quenmoor-info -r ~/Pictures\n"
    "  --files-from LIST\n"
    "                also analyse the files LIST names, one per line, after those\n"
    "                on the command line (- reads the names from standard input);\n"
    "                a name is the line's bytes, a CR at its end included, and\n"
    "                empty lines are skipped. The names are read as the work\n"
    "                goes, so a list may be of any length\n"
    "                  find ~/Pictures -name '*.jpg' -print0 |\n"
    "                    quenmoor-info --json --files-from - -0 > pictures.jsonl\n"
    "  -0, --null    with --files-from: each name ends in a NUL byte, as\n"
    "                find -print0 writes them, so names may hold newlines\n"
    "  -j N, --jobs N\n"
    "                analyse N files at once (default: one per processor core);\n"
    "                the reports still come in the order of the files\n"
    "                  quenmoor-info -j 2 -r ~/Pictures\n"
    "  --fast        read each picture's size from its file's header alone,\n"
    "                without decoding its pixels (orientation included); a file\n"
    "                whose pixels are damaged may then pass\n"
    "                  quenmoor-info --fast -r ~/Pictures\n"
    "  --sizes       add, for each standard print size (10 x 15 to 80 x 120 cm,\n"
    "                4 x 6 to 24 x 36 in, A4 to A0), turned to the picture's\n"
    "                orientation: the pixels per cm (or inch) when the picture\n"
    "                fills the print, the share cropped off, and the verdict of\n"
    "                the quality graph: Excellent, Good, Not Recommended or Too\n"
    "                Small, and the distance the print looks sharp from (sharp_from_cm)\n"
    "                  quenmoor-info --sizes photo.jpg\n"
    "  --print WxH[cm|mm|in]\n"
    "                judge a size of your own as the standard ones (centimetres\n"
    "                when no unit is given; 1 mm to 100 m a side); repeatable. With\n"
    "                --print alone only those sizes are listed, with --sizes too\n"
    "                the standard ones follow\n"
    "                  quenmoor-info --print 40x60cm --print 8x10in photo.jpg\n"
    "  --distance D[cm|m|in|ft]\n"
    "                the largest print, in the picture's shape, that looks sharp\n"
    "                from D (1 cm to 1 km; centimetres when no unit is given):\n"
    "                each pixel spans at most the eye's acuity angle from there,\n"
    "                so a side is its pixel count x D x tan(acuity)\n"
    "                  quenmoor-info --distance 3m photo.jpg\n"
    "  --acuity MINUTES\n"
    "                the smallest angle the eye resolves, in minutes of arc, for\n"
    "                the sharp-from distances and --distance: 1 (the default,\n"
    "                20/20 vision), 0.75 (20/15) or 0.5 (20/10), as sellers of fine\n"
    "                prints assume; 0.1 to 10. A print looks sharp from\n"
    "                1 / (pixels per cm x tan(acuity)) cm, 3438 / ppi inches at 1'\n"
    "  --pixels W H  no file: the picture's width and height in pixels, whole\n"
    "                numbers from 1 to 2147483647\n"
    "  --bytes N     with --pixels: the size of the picture's file in bytes, a\n"
    "                whole number from 0 to 9223372036854775807; adds the Size line\n"
    "  --json        print one JSON object per picture, one per line, with the keys\n"
    "                format, location, size, width, height, orientation,\n"
    "                colour_profile and bit_depth (files; width and height as\n"
    "                displayed, orientation the EXIF value 1-8 applied,\n"
    "                colour_profile the name of the colour the file states, such\n"
    "                as \"Display P3\" or \"BT.2100 PQ\", \"sRGB\" when it states\n"
    "                none, bit_depth the bits per sample as stored), size (with\n"
    "                --bytes), dimensions, aspect_ratio,\n"
    "                max_print_cm, max_print_in, max_print_width, printable and\n"
    "                portrait; \"checked\": \"header\" with --fast; \"dpi\" [x, y],\n"
    "                \"print_at_file_dpi_cm\" and \"print_at_file_dpi_in\" [w, h] when\n"
    "                the file states its resolution; a \"sizes\" array with --sizes\n"
    "                or --print and \"sharp_at_distance\" with --distance. A file that\n"
    "                fails gives an object with \"error\" and \"reason\". A name that\n"
    "                is not UTF-8 has U+FFFD in \"location\" and its exact bytes,\n"
    "                base64, in \"location_bytes\"\n"
    "                  quenmoor-info --json -r ~/Pictures > pictures.jsonl\n"
    "  --csv         print a header row and one row per picture (RFC 4180; on a\n"
    "                terminal, control characters in names show as \\xNN);\n"
    "                colour_profile and bit_depth are the last columns\n"
    "                  quenmoor-info --csv -r ~/Pictures > pictures.csv\n"
    "  --help        show this text\n"
    "\n"
    "Files (or --files-from) and --pixels cannot be mixed. Without --json or\n"
    "--csv, each answer is printed on its own line, labelled as the program's\n"
    "window labels it. A file that cannot be analysed is reported on stderr with\n"
    "the window's two status lines, its path and the reason (for example \"Sorry.\n"
    "Cant load. PATH: the PNG data ends early\"); the other files are still\n"
    "analysed and the exit status is 1. On a terminal, stderr shows the progress\n"
    "of many files and a summary at the end. A wrong argument, or a list of files\n"
    "that cannot be read, is reported on stderr and the exit status is 2.\n";

constexpr int kUsageError = 2;

// Results done but not yet printed, per job: enough to keep every thread busy, few enough that
// any number of files costs the same memory.
constexpr std::size_t kWindowPerJob = 16;
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

enum class Output { kText, kJson, kCsv };

struct Options {
  Output output = Output::kText;
  bool recursive = false;
  bool fast = false;
  bool sizes = false;
  unsigned jobs = 0;
  bool terminal = false;  // standard output is a terminal
  // The judged prints: --print's sizes, then the standard ones with --sizes.
  std::vector<quenmoor::StandardPrint> prints;
  std::optional<quenmoor::Length> distance;
  double acuity = quenmoor::kDefaultAcuityMinutes;
};

// A whole decimal number from `low` to `high`, nothing else (no sign, no blanks).
std::optional<std::uint64_t> ParseWhole(std::string_view text, std::uint64_t low,
                                        std::uint64_t high) {
  // Rejects very long text before any digit is read; leading zeros still count, so "0005" reads as
  // 5.
  if (text.empty() || text.size() > 40) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Checks for overflow before multiplying. With high 1024: value 102 and digit 5 give (1024 -
    // 5) / 10 = 101, and 102 > 101 refuses 1025, while digit 4 gives 102, which is not above it,
    // so 1024 passes.
    if (value > (high - digit) / 10) return std::nullopt;  // would pass `high`
    value = value * 10 + digit;
  }
  if (value < low) return std::nullopt;
  return value;
}

// Checks and loads one file as the preview does (or reads its header alone with --fast).
quenmoor::InfoEntry AnalyseFile(const WalkItem& item, const Options& options) {
  using namespace quenmoor;
  InfoEntry entry;
  entry.path = item.path;
  const std::wstring path = WideFromBytes(item.path);
  // A folder the walk could not read arrives as an item that already carries its failure.
  if (item.failure) {
    entry.line1 = SorryStatusLine, entry.line2 = CantLoadStatusLine;
    entry.reason = *item.failure;
    return entry;
  }
  imaging::PathType type;
  // A name shorter than five wide characters is refused before its type is looked up; "a.jpg" is
  // just long enough.
  if (path.size() < 5) {
    entry.line1 = InvalidFileStatusLine, entry.line2 = TryAgainStatusLine;
    entry.reason = imaging::kShortNameReason;
    return entry;
  }
  type = imaging::PathTypeOf(path);
  if (type.type == imaging::kTypeUnknown) {
    entry.line1 = InvalidFormatStatusLine, entry.line2 = TryAgainStatusLine;
    entry.reason = imaging::RefusedNameReason(item.path);
    // A folder given without -r gets a hint about -r.
    if (entry.reason == imaging::kFolderReason) entry.reason += " (-r looks inside folders)";
    return entry;
  }
  entry.format = type.extension;
  // The size is measured before the load, as the window does.
  const std::int64_t bytes = imaging::FileByteCount(path.c_str());
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int orientation = 1;
  FileResolution dpi;
  std::string colourProfile;
  // Both branches overwrite these values; a failure returns before any of them is used.
  int bitDepth = 8;
  if (options.fast) {
    const imaging::ProbeResult probe = imaging::ProbeFile(item.path, type.type);
    if (!probe.ok) {
      entry.line1 = SorryStatusLine, entry.line2 = CantLoadStatusLine;
      entry.reason = imaging::LoadFailureReason(item.path, probe.reason);
      return entry;
    }
    width = probe.width;
    height = probe.height;
    orientation = probe.orientation;
    dpi = {probe.xDpi, probe.yDpi};
    colourProfile = probe.colourProfile;
    bitDepth = probe.bitDepth;
    entry.headerOnly = true;
  } else {
    imaging::CxImage image;
    // Asks the loader not to keep decoded pixels; only the size, orientation, resolution and
    // colour data are read back.
    image.SetKeepPixels(false);  // nothing is drawn
    if (!image.LoadFromFile(path.c_str(), type.type)) {
      entry.line1 = SorryStatusLine, entry.line2 = CantLoadStatusLine;
      entry.reason = imaging::LoadFailureReason(item.path, image.LastError());
      return entry;
    }
    width = image.PixelWidth();
    height = image.PixelHeight();
    orientation = image.Orientation();
    dpi = {image.XDpi(), image.YDpi()};
    colourProfile = image.ColourProfile();
    bitDepth = image.BitDepth();
  }
  entry.ok = true;
  entry.report = MakeReport(width, height, bytes);
  entry.report.format = type.extension;
  entry.report.location = path;
  entry.report.orientation = orientation;
  // A resolution is reported only when its horizontal value is positive; otherwise report.dpi
  // stays unset.
  if (dpi.xDpi > 0.0) entry.report.dpi = dpi;
  entry.colourProfile = colourProfile;
  entry.bitDepth = bitDepth;
  return entry;
}

// The planner's answers for an analysed picture: the judged prints and the print sharp from the
// distance.
void Plan(quenmoor::InfoEntry& entry, const Options& options) {
  using namespace quenmoor;
  // Failures have no size, so no prints are judged for them.
  if (!entry.ok) return;
  const std::uint32_t width = entry.report.width;
  const std::uint32_t height = entry.report.height;
  // The prints are judged in the order of options.prints: custom sizes first, then the standard
  // ones.
  if (!options.prints.empty()) {
    entry.sizes.emplace();
    for (const StandardPrint& print : options.prints) {
      entry.sizes->push_back(FitPrint(width, height, print, options.acuity));
    }
  }
  if (options.distance) {
    entry.sharp = SharpAtDistance(width, height, options.distance->centimetres, options.acuity);
    // The unit is kept so that the print sharp from the distance can be written in the unit the
    // user gave.
    entry.distanceUnit = options.distance->family;
  }
}

std::string CsvHeader(const Options& options) {
  return quenmoor::CsvHeader(options.prints, options.distance.has_value());
}

// A result rendered inside a job: its stdout and stderr text are made there, and written later by
// the main loop in the walk's order.
struct Written {
  std::string out;
  std::string err;
  bool ok = false;
};

// A failure gives a line for stderr in every output; JSON and CSV also give it an object or row on
// stdout, while text gives nothing there.
Written Render(const quenmoor::InfoEntry& entry, const Options& options) {
  Written w;
  w.ok = entry.ok;
  if (!entry.ok) w.err = quenmoor::FailureLine(entry);
  switch (options.output) {
    case Output::kJson:
      w.out = quenmoor::EntryAsJson(entry);
      break;
    case Output::kCsv:
      w.out = quenmoor::EntryAsCsv(entry, options.prints.size(), options.distance.has_value(),
                                   options.terminal);
      break;
    case Output::kText:
      if (entry.ok) w.out = quenmoor::EntryAsText(entry);
      break;
  }
  return w;
}

// The one-line progress display and the closing summary, on a terminal only.
class Progress {
 public:
  // The clock starts when the object is made, so rates and the summary time cover the whole run.
  explicit Progress(bool shown) : shown_(shown), start_(Clock::now()) {}

  void Count(bool ok) {
    ++done_;
    if (!ok) ++failed_;
  }
  void SetTotal(std::uint64_t total) { total_ = total; }
  // Clears the line before something else is written to stderr.
  void Clear() {
    // Carriage return, then the ANSI erase to the end of the line, removes the progress text.
    if (shown_ && drawn_) std::fputs("\r\033[K", stderr), drawn_ = false;
  }
  void Draw(bool force = false) {
    if (!shown_) return;
    const auto now = Clock::now();
    // Redraws at most every 100 ms unless forced, so a fast run does not flood the terminal.
    if (!force && now - lastDraw_ < kProgressInterval) return;
    lastDraw_ = now;
    const double seconds = Seconds();
    std::string line = "\r\033[K" + std::to_string(done_);
    // The total is known only once the walk has ended, so until then only the count is shown.
    if (total_) line += " / " + std::to_string(*total_);
    line += " files";
    // The rate waits for 0.2 s of running so that it is not taken from a few milliseconds: 50
    // files in 0.5 s show as 100 files/s.
    if (seconds > 0.2) {
      line += ", " +
              std::to_string(static_cast<std::uint64_t>(static_cast<double>(done_) / seconds)) +
              " files/s";
    }
    if (failed_) line += ", " + std::to_string(failed_) + " failed";
    std::fputs(line.c_str(), stderr);
    drawn_ = true;
  }
  void Summary() {
    if (!shown_) return;
    Clear();
    const std::string seconds = quenmoor::FormatFixed(Seconds(), 1);
    // The analysed count is done minus failed: 10 files with 2 failures print "8 analysed, 2
    // failed".
    std::fprintf(stderr, "%llu analysed, %llu failed, %s s\n",
                 static_cast<unsigned long long>(done_ - failed_),
                 static_cast<unsigned long long>(failed_), seconds.c_str());
  }

 private:
  using Clock = std::chrono::steady_clock;
  double Seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }
  bool shown_;
  Clock::time_point start_;
  Clock::time_point lastDraw_{};
  bool drawn_ = false;
  std::uint64_t done_ = 0;
  std::uint64_t failed_ = 0;
  std::optional<std::uint64_t> total_;
};

// Writes the bytes unformatted, so a name holding '%' or a NUL byte passes through as it is.
void WriteOut(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

// Analyses every file the walk finds, `jobs` at once, and prints the results in the walk's order
// as they come. False when a file failed.
bool AnalyseAll(std::vector<std::string> arguments, NameList* list, const Options& options) {
  const std::size_t argumentCount = arguments.size();
  PathWalker walker(std::move(arguments), options.recursive, list);
  // Progress is shown only when stderr is a terminal and more than one file may come: with -r,
  // several arguments or a list.
  Progress progress(isatty(STDERR_FILENO) == 1 &&
                    (options.recursive || argumentCount > 1 || list != nullptr));
  // The second argument is the room for done but unprinted results, so memory does not grow with
  // the number of files: 4 jobs give 64.
  OrderedJobs<WalkItem, Written> jobs(options.jobs, std::size_t{options.jobs} * kWindowPerJob,
                                      [&options](const WalkItem& item) {
                                        quenmoor::InfoEntry entry = AnalyseFile(item, options);
                                        Plan(entry, options);
                                        return Render(entry, options);
                                      });

  if (options.output == Output::kCsv) WriteOut(CsvHeader(options));
  bool allAnalysed = true;
  bool reported = false;
  bool walked = false;
  std::uint64_t found = 0;
  WalkItem item;
  for (;;) {
    // The walk is advanced only while there is room, so a huge tree or list is never read far
    // ahead of the printing.
    while (!walked && jobs.HasRoom()) {
      if (!walker.Next(item)) {
        walked = true;
        // Set once, when the walk ends, so the display then switches to "done / total".
        progress.SetTotal(found);
        break;
      }
      ++found;
      jobs.Submit(item);
    }
    // The loop ends when the jobs report Idle; this is its only exit.
    if (jobs.Idle()) break;
    // Waits at most one progress interval; no result means nothing is ready yet, and the display
    // is redrawn.
    std::optional<Written> written = jobs.Next(kProgressInterval);
    if (!written) {
      progress.Draw();
      continue;
    }
    progress.Count(written->ok);
    allAnalysed = allAnalysed && written->ok;
    if (!written->err.empty()) {
      // The progress line is cleared and stdout flushed first, so the failure line is not mixed
      // into the progress text or ahead of earlier reports on a shared terminal.
      progress.Clear();
      std::fflush(stdout);
      std::fwrite(written->err.data(), 1, written->err.size(), stderr);
    }
    if (!written->out.empty()) {
      // Text reports are separated by a blank line, never led by one; failures write nothing to
      // stdout here, so they add no blank line.
      if (options.output == Output::kText && reported) WriteOut("\n");
      reported = true;
      WriteOut(written->out);
    }
    // Flushed after every result, so reports appear as they come even through a pipe.
    std::fflush(stdout);
    progress.Draw();
  }
  progress.Summary();
  return allAnalysed;
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "quenmoor-info: %s (see --help)\n", message.c_str());
  return kUsageError;
}

// The list of files as a failure names it.
std::string ListName(const std::string& path) {
  // A path name is escaped, so control characters in it do not reach the terminal raw.
  if (path == "-") return "on standard input";
  return "'" + quenmoor::EscapedForTerminal(quenmoor::WideFromBytes(path)) + "'";
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  std::optional<std::int64_t> bytes;
  std::vector<std::string> files;
  std::optional<std::string> listPath;  // --files-from
  bool nulSeparated = false;
  // Owns the names of --print's sizes for the whole run.
  std::deque<quenmoor::CustomPrint> customPrints;

  // The largest side fits a signed 32-bit integer and the largest byte count a signed 64-bit one,
  // so the casts after parsing keep the value.
  constexpr std::uint64_t kMaxSide = 2147483647u;
  constexpr std::uint64_t kMaxBytes = 9223372036854775807u;
  constexpr std::uint64_t kMaxJobs = 1024;

  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--json" || arg == "--csv") {
      const Output output = arg == "--json" ? Output::kJson : Output::kCsv;
      // Giving the same format twice is accepted; only the two formats together are refused.
      if (options.output != Output::kText && options.output != output) {
        return UsageError("--json and --csv cannot be mixed");
      }
      options.output = output;
    } else if (arg == "-r" || arg == "--recursive") {
      options.recursive = true;
    } else if (arg == "--fast") {
      options.fast = true;
    } else if (arg == "--sizes") {
      options.sizes = true;
    } else if (arg == "-j" || arg == "--jobs" || arg.starts_with("--jobs=") ||
               (arg.starts_with("-j") && arg.size() > 2)) {
      std::string_view count;
      if (arg == "-j" || arg == "--jobs") {
        if (i + 1 >= argc) return UsageError(std::string(arg) + " needs a number of jobs");
        count = argv[++i];
      } else {
        // Skips the two characters of "-j" or the seven of "--jobs=".
        count = arg.substr(arg.starts_with("-j") ? 2 : 7);
      }
      const auto n = ParseWhole(count, 1, kMaxJobs);
      if (!n) {
        return UsageError("the number of jobs must be a whole number from 1 to 1024, not '" +
                          std::string(count) + "'");
      }
      options.jobs = static_cast<unsigned>(*n);
    } else if (arg == "--files-from" || arg.starts_with("--files-from=")) {
      if (listPath) return UsageError("--files-from is given twice");
      if (arg == "--files-from") {
        if (i + 1 >= argc) {
          return UsageError("--files-from needs a file that lists names, or - for standard input");
        }
        listPath = argv[++i];
      } else {
        // 13 is the length of "--files-from=".
        listPath = std::string(arg.substr(13));
      }
    } else if (arg == "-0" || arg == "--null") {
      nulSeparated = true;
    } else if (arg == "--pixels") {
      // A width that is already set means --pixels was given before.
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
      // Skips the width and height just read.
      i += 2;
    } else if (arg == "--bytes") {
      if (bytes) return UsageError("--bytes is given twice");
      if (i + 1 >= argc) return UsageError("--bytes needs a byte count");
      const auto n = ParseWhole(argv[i + 1], 0, kMaxBytes);
      if (!n) {
        return UsageError(
            "the byte count must be a whole number from 0 to 9223372036854775807, "
            "not '" +
            std::string(argv[i + 1]) + "'");
      }
      bytes = static_cast<std::int64_t>(*n);
      i += 1;
    } else if (arg == "--print" || arg == "--distance" || arg == "--acuity") {
      if (i + 1 >= argc) {
        return UsageError(std::string(arg) + (arg == "--print" ? " needs a size, such as 40x60cm"
                                              : arg == "--distance"
                                                  ? " needs a distance, such as 3m"
                                                  : " needs minutes of arc, such as 1"));
      }
      const std::wstring value = quenmoor::WideFromBytes(argv[++i]);
      std::wstring error;
      if (arg == "--print") {
        auto entry = quenmoor::ParseCustomPrint(value);
        // A deque keeps its elements in place as more are added, so the prints made from them keep
        // valid names for the whole run.
        if (entry.value) customPrints.push_back(std::move(*entry.value));
        error = entry.error;
      } else if (arg == "--distance") {
        // Only --distance is refused when repeated; a later --acuity replaces an earlier one, and
        // each --print adds a size.
        if (options.distance) return UsageError("--distance is given twice");
        auto entry = quenmoor::ParseDistance(value, quenmoor::PrintUnit::kCentimetre);
        options.distance = entry.value;
        error = entry.error;
      } else {
        auto entry = quenmoor::ParseAcuity(value);
        if (entry.value) options.acuity = *entry.value;
        error = entry.error;
      }
      if (!error.empty())
        return UsageError(std::string(arg) + ": " + quenmoor::BytesFromWide(error));
    } else if (arg == "--") {
      // After "--" every argument is a file, even one starting with '-'.
      for (++i; i < argc; ++i) files.emplace_back(argv[i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError("unknown option '" + std::string(arg) + "'");
    } else {
      files.emplace_back(arg);
    }
  }
  // hardware_concurrency may return 0, so at least one job is used.
  if (options.jobs == 0) options.jobs = std::max(1u, std::thread::hardware_concurrency());
  options.terminal = isatty(STDOUT_FILENO) == 1;
  // Custom sizes come first, then the standard ones, matching the order of the CSV columns and the
  // "sizes" array.
  for (const quenmoor::CustomPrint& print : customPrints) options.prints.push_back(print.AsPrint());
  if (options.sizes) {
    const auto standard = quenmoor::StandardPrints();
    options.prints.insert(options.prints.end(), standard.begin(), standard.end());
  }

  if (nulSeparated && !listPath) return UsageError("-0 needs --files-from");
  if (!files.empty() || listPath) {
    // The width is set only by --pixels, so either option given together with files is refused.
    if (width || bytes) return UsageError("files and --pixels or --bytes cannot be mixed");
    // Held in an optional so that the list, which cannot be copied, is built in place only when
    // --files-from was given.
    std::optional<NameList> list;
    if (listPath) {
      list.emplace(*listPath, nulSeparated);
      if (!list->IsOpen()) {
        return UsageError("the list of files " + ListName(*listPath) +
                          " cannot be opened: " + list->Failure());
      }
    }
    const bool allAnalysed = AnalyseAll(std::move(files), list ? &*list : nullptr, options);
    // A failed flush, such as a full disk, makes the exit status 1 even when every file was
    // analysed.
    const bool written = std::fflush(stdout) == 0;
    // The files named before the list failed are reported; the run still counts as wrong.
    if (list && !list->Failure().empty()) {
      std::fprintf(stderr, "quenmoor-info: the list of files %s could not be read to its end: %s\n",
                   ListName(*listPath).c_str(), list->Failure().c_str());
      return kUsageError;
    }
    return written && allAnalysed ? 0 : 1;
  }
  if (!width) {
    return UsageError(bytes ? "--bytes needs --pixels W H"
                            : "no picture given: name a FILE or use --pixels W H");
  }
  // Recursion and header reading need files, so they are refused with --pixels alone.
  if (options.recursive || options.fast) {
    return UsageError("-r and --fast need files, not --pixels");
  }

  // The entry built from --pixels has no path, format or colour data; only the size and the
  // optional byte count are filled in.
  quenmoor::InfoEntry entry;
  entry.ok = true;
  entry.report = quenmoor::MakeReport(*width, *height, bytes);
  Plan(entry, options);
  if (options.output == Output::kCsv) WriteOut(CsvHeader(options));
  // Only the stdout text is used, since an entry marked ok gives no failure line.
  WriteOut(Render(entry, options).out);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
