#include "app/info_report.h"

#include <charconv>
#include <cstdio>

#include "platform/text/wide_text.h"

namespace quenmoor {

PictureReport MakeReport(std::uint32_t width, std::uint32_t height,
                         std::optional<std::int64_t> bytes) {
  PictureReport report;
  report.width = width;
  report.height = height;
  wchar_t text[kTextCapacity];
  if (bytes) {
    FormatSizeText(text, kTextCapacity, *bytes);
    report.size = text;
  }

  PrintAnalysisState record;
  AnalysisTexts texts;
  AnalyzePicture(record, width, height, texts);
  report.dimensions = texts.dimensions;
  report.aspectRatio = texts.aspectRatio;
  record.units = 0;
  record.MaxPrintText(text, kTextCapacity);
  report.maxPrintCm = text;
  record.units = 1;
  record.MaxPrintText(text, kTextCapacity);
  report.maxPrintIn = text;
  report.maxPrintWidth = record.maxPrintWidth;
  report.printable = record.printable == 1;
  report.portrait = record.portrait == 1;
  return report;
}

std::string ReportAsText(const PictureReport& r) {
  std::string out;
  const auto line = [&out](const char* label, const std::wstring& value) {
    out += label;
    out += ": ";
    out += BytesFromWide(value);
    out += '\n';
  };
  if (r.format) line("Format", *r.format);
  if (r.size) line("Size", *r.size);
  if (r.location) line("Location", *r.location);
  line("Dimensions", r.dimensions);
  line("Aspect ratio", r.aspectRatio);
  line("Max High quality print possible (Centimeter)", r.maxPrintCm);
  line("Max High quality print possible (Inch)", r.maxPrintIn);
  return out;
}

namespace {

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
    } else if (c < 0x20 || (c >= 0xD800 && c <= 0xDFFF)) {
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    } else {
      out += BytesFromWide(std::wstring(1, wc));
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::string FloatText(float value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string ReportAsJson(const PictureReport& r) {
  std::string out = "{";
  const auto key = [&out](const char* name) {
    if (out.size() > 1) out += ", ";
    out += '"';
    out += name;
    out += "\": ";
  };
  if (r.format) key("format"), out += JsonString(*r.format);
  if (r.location) key("location"), out += JsonString(*r.location);
  if (r.size) key("size"), out += JsonString(*r.size);
  if (r.format) {
    key("width"), out += std::to_string(r.width);
    key("height"), out += std::to_string(r.height);
  }
  if (r.orientation) key("orientation"), out += std::to_string(*r.orientation);
  key("dimensions"), out += JsonString(r.dimensions);
  key("aspect_ratio"), out += JsonString(r.aspectRatio);
  key("max_print_cm"), out += JsonString(r.maxPrintCm);
  key("max_print_in"), out += JsonString(r.maxPrintIn);
  key("max_print_width"), out += FloatText(r.maxPrintWidth);
  key("printable"), out += r.printable ? "true" : "false";
  key("portrait"), out += r.portrait ? "true" : "false";
  out += "}\n";
  return out;
}

}  // namespace quenmoor
