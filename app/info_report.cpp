/*
 * Renders one analysed or failed picture entry as terminal text, a JSON object or a CSV row, and
 * writes the CSV header that those rows must match. Texts arrive as wide strings in which
 * surrogate code points stand for bytes that did not decode. Each output handles them its own way:
 * hex escapes for a terminal, and U+FFFD for JSON and CSV, plus a Base64 copy of the raw path
 * bytes when the location holds any. EntryAsCsv and CsvHeader must be given the same print count
 * and distance flag, so that every row has as many fields as the header.
 */
#include "app/info_report.h"

#include <charconv>
#include <cstdio>

#include "analysis/format_text.h"
#include "platform/text/wide_text.h"

namespace quenmoor {

namespace {

// Surrogates from U+DC80 to U+DCFF carry one undecodable byte each, and subtracting 0xDC00 gives
// the byte back: U+DCE9 is byte 0xE9.
bool IsUndecodableByte(char32_t c) {
  return c >= 0xDC80 && c <= 0xDCFF;
}
bool IsSurrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}
// C0 controls, DEL and C1 controls are the characters written as hex rather than raw for a
// terminal.
bool IsControl(char32_t c) {
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
}

// Writes \xNN from the low eight bits only. The eight-char buffer holds those four chars and the
// terminator.
void AppendHex(std::string& out, unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02X", value & 0xFFu);
  out += text;
}

// Any surrogate counts, not only the undecodable-byte range, because ValidUtf8 and JsonString
// replace all of them and so lose the original text.
bool HasUndecodableBytes(const std::wstring& text) {
  for (wchar_t wc : text) {
    if (IsSurrogate(static_cast<char32_t>(wc))) return true;
  }
  return false;
}

const char* UnitName(const StandardPrint& print) {
  return print.unit == PrintUnit::kInch ? "in" : "cm";
}

// "[50.8, 33.9]"
std::string JsonPair(double a, double b, int decimals) {
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "[" + a temporary string.
  std::string out = "[";
  out += FormatTrimmed(a, decimals);
  out += ", ";
  out += FormatTrimmed(b, decimals);
  out += ']';
  return out;
}

// Quotes only fields that hold a comma, quote, CR or LF, and doubles each quote inside: a"b,c
// becomes "a""b,c".
std::string CsvField(const std::string& field) {
  if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
  std::string out = "\"";
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

// UTF-8 with U+FFFD for each undecodable byte: what JSON and CSV readers accept.
std::string ValidUtf8(const std::wstring& text) {
  std::wstring clean = text;
  for (wchar_t& wc : clean) {
    if (IsSurrogate(static_cast<char32_t>(wc))) wc = L'\uFFFD';
  }
  return BytesFromWide(clean);
}

// A successful analysis shows the report's location. Otherwise the raw path is decoded, and an
// entry with neither gives an empty location.
std::wstring LocationOf(const InfoEntry& e) {
  if (e.ok && e.report.location) return *e.report.location;
  return e.path ? WideFromBytes(*e.path) : std::wstring();
}

}  // namespace

// Each character is written on its own. Undecodable-byte surrogates become the original byte
// (U+DCFF as \xFF), controls and other surrogates become hex of their low byte (a tab as \x09),
// and everything else is written as its UTF-8 bytes.
std::string EscapedForTerminal(const std::wstring& text) {
  std::string out;
  for (wchar_t wc : text) {
    const auto c = static_cast<char32_t>(wc);
    if (IsUndecodableByte(c)) {
      AppendHex(out, static_cast<unsigned>(c - 0xDC00));
    } else if (IsControl(c) || IsSurrogate(c)) {
      AppendHex(out, static_cast<unsigned>(c));
    } else {
      out += BytesFromWide(std::wstring(1, wc));
    }
  }
  return out;
}

std::string JsonString(const std::wstring& text) {
  std::string out = "\"";
  char escape[8];
  for (wchar_t wc : text) {
    const auto c = static_cast<char32_t>(wc);
    if (c == U'"') {
      out += "\\\"";
    } else if (c == U'\\') {
      out += "\\\\";
    } else if (c == U'\n') {
      out += "\\n";
    } else if (c == U'\r') {
      out += "\\r";
    } else if (c == U'\t') {
      out += "\\t";
    } else if (c < 0x20) {
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    } else if (IsSurrogate(c)) {
      out += "\xEF\xBF\xBD";  // U+FFFD; the exact bytes go into their own key
    } else {
      out += BytesFromWide(std::wstring(1, wc));
    }
  }
  out += '"';
  return out;
}

// Uses the standard alphabet with padding. Each whole group of three bytes gives four digits. A
// trailing single byte gives two digits and "==" ("M" gives "TQ=="), and a trailing pair gives
// three digits and "=".
std::string Base64(const std::string& bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned n = static_cast<unsigned char>(bytes[i]) << 16 |
                       static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[n >> 18 & 63], out += kDigits[n >> 12 & 63];
    out += kDigits[n >> 6 & 63], out += kDigits[n & 63];
  }
  if (i < bytes.size()) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kDigits[n >> 18 & 63], out += kDigits[n >> 12 & 63];
    out += i + 1 < bytes.size() ? kDigits[n >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

std::string FloatText(float value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string EntryAsText(const InfoEntry& e) {
  // The lines are the window's report; only the name needs escaping for a terminal.
  PictureReport shown = e.report;
  // The escaped bytes are decoded back into wide text because PlanLines works on wide strings. The
  // whole result is encoded to bytes once, at the end.
  if (shown.location) shown.location = WideFromBytes(EscapedForTerminal(*shown.location));
  // An entry without judged sizes passes an empty span, so PlanLines prints no size lines.
  const std::span<const PrintFit> sizes =
      e.sizes ? std::span<const PrintFit>(*e.sizes) : std::span<const PrintFit>();
  return BytesFromWide(PlanLines(shown, sizes, e.sharp, e.distanceUnit));
}

std::string FailureLine(const InfoEntry& e) {
  return BytesFromWide(FailureReportLine(
      e.line1, e.line2, WideFromBytes(EscapedForTerminal(LocationOf(e))), WideFromBytes(e.reason)));
}

std::string EntryAsJson(const InfoEntry& e) {
  std::string out = "{";
  // Adds the separating comma before every key but the first; out starts as "{", hence the size
  // check. Each use joins the key and its value with the comma operator, so one if guards both.
  const auto key = [&out](const char* name) {
    if (out.size() > 1) out += ", ";
    out += '"';
    out += name;
    out += "\": ";
  };
  // A failed entry can still know its format, which is kept on the entry rather than in the
  // report.
  const std::optional<std::wstring> format = e.ok ? e.report.format : e.format;
  if (format) key("format"), out += JsonString(*format);
  if (e.path) {
    const std::wstring location = LocationOf(e);
    key("location"), out += JsonString(location);
    // The location then holds replacement characters, so the raw path bytes go alongside in
    // Base64.
    if (HasUndecodableBytes(location)) key("location_bytes"), out += '"' + Base64(*e.path) + '"';
  }
  // A failure closes the object after the error and reason, so no report fields follow.
  if (!e.ok) {
    key("error"), out += JsonString(e.line1 + L" " + e.line2);
    key("reason"), out += JsonString(WideFromBytes(e.reason));
    out += "}\n";
    return out;
  }
  const PictureReport& r = e.report;
  if (r.size) key("size"), out += JsonString(*r.size);
  if (e.path) {
    key("width"), out += std::to_string(r.width);
    key("height"), out += std::to_string(r.height);
  }
  if (r.orientation) key("orientation"), out += std::to_string(*r.orientation);
  if (e.colourProfile) key("colour_profile"), out += JsonString(WideFromBytes(*e.colourProfile));
  if (e.bitDepth) key("bit_depth"), out += std::to_string(*e.bitDepth);
  key("dimensions"), out += JsonString(r.dimensions);
  key("aspect_ratio"), out += JsonString(r.aspectRatio);
  key("max_print_cm"), out += JsonString(r.maxPrintCm);
  key("max_print_in"), out += JsonString(r.maxPrintIn);
  key("max_print_width"), out += FloatText(r.maxPrintWidth);
  key("printable"), out += r.printable ? "true" : "false";
  key("portrait"), out += r.portrait ? "true" : "false";
  if (e.headerOnly) key("checked"), out += "\"header\"";
  if (r.dpi) {
    // The three resolution keys appear only when the stated dpi gives a finite print size. An
    // unusable dpi leaves all of them out.
    if (const std::optional<FilePrint> print = PrintAtFileResolution(r.width, r.height, *r.dpi)) {
      key("dpi"), out += JsonPair(r.dpi->xDpi, r.dpi->yDpi, 2);
      key("print_at_file_dpi_cm"), out += JsonPair(print->widthCm, print->heightCm, 1);
      key("print_at_file_dpi_in"), out += JsonPair(print->widthCm / kExactCentimetresPerInch,
                                                   print->heightCm / kExactCentimetresPerInch, 1);
    }
  }
  if (e.sizes) {
    key("sizes"), out += '[';
    bool first = true;
    for (const PrintFit& fit : *e.sizes) {
      if (!first) out += ", ";
      first = false;
      out += "{\"print\": " + JsonString(fit.print->name) + ", \"unit\": \"" +
             UnitName(*fit.print) + "\", \"width\": " + FormatTrimmed(fit.width, 1) +
             ", \"height\": " + FormatTrimmed(fit.height, 1) +
             ", \"pixels_per_unit\": " + FormatFixed(fit.pixelsPerUnit, 1) +
             ", \"crop_percent\": " + FormatFixed(fit.cropPercent, 1) +
             ", \"quality\": " + std::to_string(fit.quality) +
             ", \"verdict\": " + JsonString(fit.verdict) +
             ", \"sharp_from_cm\": " + FormatFixed(fit.sharpFromCm, 1) + "}";
    }
    out += ']';
  }
  if (e.sharp) {
    key("sharp_at_distance"),
        out += "{\"distance_cm\": " + FormatTrimmed(e.sharp->distanceCm, 1) +
               ", \"max_print_cm\": " + JsonPair(e.sharp->widthCm, e.sharp->heightCm, 1) +
               ", \"max_print_in\": " +
               JsonPair(e.sharp->widthCm / kExactCentimetresPerInch,
                        e.sharp->heightCm / kExactCentimetresPerInch, 1) +
               "}";
  }
  out += "}\n";
  return out;
}

// Twenty fixed columns, then two per print (its verdict and its sharp distance), three distance
// columns when asked, and the two later columns. Print names go through CsvField because a name
// may hold a comma.
std::string CsvHeader(std::span<const StandardPrint> prints, bool withDistance) {
  std::string out =
      "format,location,location_bytes,size,width,height,dimensions,aspect_ratio,max_print_cm,"
      "max_print_in,max_print_width,printable,portrait,checked,error,reason,dpi_x,dpi_y,"
      "print_at_file_dpi_width_cm,print_at_file_dpi_height_cm";
  for (const StandardPrint& print : prints) {
    const std::string name = BytesFromWide(print.name);
    out += ',' + CsvField(name) + ',' + CsvField(name + " sharp_from_cm");
  }
  if (withDistance) out += ",distance_cm,sharp_max_print_width_cm,sharp_max_print_height_cm";
  // Columns added later go last, so that readers of the older columns find them in place.
  out += ",colour_profile,bit_depth";
  out += "\r\n";
  return out;
}

std::string EntryAsCsv(const InfoEntry& e, std::size_t printCount, bool withDistance,
                       bool forTerminal) {
  // The fields must line up with CsvHeader: three naming fields, thirteen for the report or the
  // failure, four for the file resolution, two per print, three for the distance when asked, then
  // two more.
  std::vector<std::string> fields;
  const std::optional<std::wstring> format = e.ok ? e.report.format : e.format;
  const std::wstring location = LocationOf(e);
  // For any surrogate in a name, a terminal gets hex escapes and a file gets U+FFFD.
  const auto name = [forTerminal](const std::wstring& text) {
    return forTerminal ? EscapedForTerminal(text) : ValidUtf8(text);
  };
  fields.push_back(format ? name(*format) : "");
  fields.push_back(name(location));
  fields.push_back(e.path && HasUndecodableBytes(location) ? Base64(*e.path) : "");
  const PictureReport& r = e.report;
  if (e.ok) {
    fields.push_back(r.size ? BytesFromWide(*r.size) : "");
    fields.push_back(std::to_string(r.width));
    fields.push_back(std::to_string(r.height));
    fields.push_back(BytesFromWide(r.dimensions));
    fields.push_back(BytesFromWide(r.aspectRatio));
    fields.push_back(BytesFromWide(r.maxPrintCm));
    fields.push_back(BytesFromWide(r.maxPrintIn));
    fields.push_back(FloatText(r.maxPrintWidth));
    fields.push_back(r.printable ? "true" : "false");
    fields.push_back(r.portrait ? "true" : "false");
    // Empty without a path, otherwise "header" or "pixels" as headerOnly says. The two empty
    // fields after it fill the error and reason columns.
    fields.push_back(!e.path ? "" : e.headerOnly ? "header" : "pixels");
    fields.push_back("");
    fields.push_back("");
  } else {
    // Eleven blanks stand for size through checked, so error and reason land in the same columns
    // as for a success.
    for (int i = 0; i < 11; ++i) fields.push_back("");
    fields.push_back(BytesFromWide(e.line1 + L" " + e.line2));
    fields.push_back(e.reason);
  }
  const std::optional<FilePrint> filePrint =
      e.ok && r.dpi ? PrintAtFileResolution(r.width, r.height, *r.dpi) : std::nullopt;
  fields.push_back(filePrint ? FormatTrimmed(r.dpi->xDpi, 2) : "");
  fields.push_back(filePrint ? FormatTrimmed(r.dpi->yDpi, 2) : "");
  fields.push_back(filePrint ? FormatFixed(filePrint->widthCm, 1) : "");
  fields.push_back(filePrint ? FormatFixed(filePrint->heightCm, 1) : "");
  for (std::size_t i = 0; i < printCount; ++i) {
    // A print past the end of the entry's sizes, or any print of a failed entry, gets two empty
    // fields, which keeps the column count fixed.
    const PrintFit* fit = e.ok && e.sizes && i < e.sizes->size() ? &(*e.sizes)[i] : nullptr;
    fields.push_back(fit ? BytesFromWide(fit->verdict) : "");
    fields.push_back(fit ? FormatFixed(fit->sharpFromCm, 1) : "");
  }
  if (withDistance) {
    const bool shown = e.ok && e.sharp;
    fields.push_back(shown ? FormatTrimmed(e.sharp->distanceCm, 1) : "");
    fields.push_back(shown ? FormatFixed(e.sharp->widthCm, 1) : "");
    fields.push_back(shown ? FormatFixed(e.sharp->heightCm, 1) : "");
  }
  fields.push_back(e.ok && e.colourProfile ? ValidUtf8(WideFromBytes(*e.colourProfile)) : "");
  fields.push_back(e.ok && e.bitDepth ? std::to_string(*e.bitDepth) : "");
  std::string out;
  // Every field is quoted here, once, so the pushes above hold raw text. The row ends in CRLF like
  // the header.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    out += CsvField(fields[i]);
  }
  out += "\r\n";
  return out;
}

}  // namespace quenmoor
