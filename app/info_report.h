// What quenmoor-info writes for one file or picture: the labelled lines, one JSON object per line
// (always valid UTF-8), or one CSV row; and the line on stderr for a file that failed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/print_sizes.h"
#include "analysis/report.h"

namespace quenmoor {

struct InfoEntry {
  std::optional<std::string> path;  // the name's bytes; unset for --pixels
  bool ok = false;
  PictureReport report;                        // when ok
  bool headerOnly = false;                     // the size was read from the header alone (--fast)
  std::optional<std::string> colourProfile;    // files: the colour the file states, by name
  std::optional<int> bitDepth;                 // files: bits per sample as stored
  std::optional<std::vector<PrintFit>> sizes;  // with --sizes or --print: custom sizes first
  std::optional<SharpPrint> sharp;             // with --distance
  PrintUnit distanceUnit = PrintUnit::kCentimetre;  // the unit --distance was given in
  std::optional<std::wstring> format;  // failures: the extension, when the name has one
  std::wstring line1, line2;           // failures: the window's two status lines
  std::string reason;                  // failures: why, in plain words
};

// The labelled lines, the file's resolution, one line per judged print and the print sharp from
// the distance; names with control characters or bytes that are not UTF-8 are shown escaped
// (\xNN).
std::string EntryAsText(const InfoEntry& entry);
// The failure's line for stderr: the status lines, the (escaped) path and the reason.
std::string FailureLine(const InfoEntry& entry);
// One JSON object and '\n'. A name that is not valid UTF-8 is written with U+FFFD for each bad
// byte in "location" and its exact bytes, base64, in "location_bytes".
std::string EntryAsJson(const InfoEntry& entry);
// RFC 4180: the header row, then one row per entry, each ending in CR LF. Each judged print has
// two columns, its verdict (named as the print) and its sharp-from distance in centimetres;
// `withDistance` adds the three columns of the print sharp from --distance. For a terminal, names
// are escaped as in the text output, so that no control character reaches it raw.
std::string CsvHeader(std::span<const StandardPrint> prints, bool withDistance);
std::string EntryAsCsv(const InfoEntry& e, std::size_t printCount, bool withDistance,
                       bool forTerminal = false);

// A wide text as UTF-8 with control characters and undecodable bytes written as \xNN.
std::string EscapedForTerminal(const std::wstring& text);
// A wide text as a JSON string literal; undecodable bytes become U+FFFD.
std::string JsonString(const std::wstring& text);
std::string Base64(const std::string& bytes);

// The shortest decimal text that reads back to the same 32-bit float.
std::string FloatText(float value);

}  // namespace quenmoor
